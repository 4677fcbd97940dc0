// What the measurement tests share on the private sound server: its sink as
// a loopback (played to, recorded from its monitor), the rate they run at and
// known values a 16-bit sink carries unchanged. Qt-free. Test thread only.
#pragma once

#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "test_sink.h"

// [Hz] the measurement tests run at: KESTRANE_TEST_RATE, else 44100.
inline std::uint32_t testRate() {
    const char* given = std::getenv("KESTRANE_TEST_RATE");
    return given != nullptr ? static_cast<std::uint32_t>(std::strtoul(given, nullptr, 10)) : 44100;
}

// `frames` pseudo-random values (from `seed`) between `before` and `after`
// frames of silence: multiples of 1/32768 well inside full scale, which a
// 16-bit sink carries unchanged, and no shift of them matches.
inline std::vector<float> knownNoise(std::size_t before, std::size_t frames, std::size_t after, std::uint32_t seed) {
    std::vector<float> signal(before + frames + after, 0.0F);
    std::uint32_t state = seed;
    for (std::size_t i = before; i < before + frames; ++i) {
        state = state * 1664525u + 1013904223u;
        const int k = static_cast<int>(state >> 17) % 16000 - 8000;
        signal[i] = static_cast<float>(k == 0 ? 1 : k) / 32768.0F;
    }
    return signal;
}

// A test on the private server's sink; skipped without a server. A fixture
// that derives sets up after it only when !IsSkipped().
class LoopbackTest : public ::testing::Test {
protected:
    void SetUp() override {
        std::string why;
        sink = testSink(why);
        if (sink.empty()) GTEST_SKIP() << why;
    }

    std::string sink;
};
