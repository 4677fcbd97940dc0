// The noise loops at every output rate, from the samples: white noise keeps
// its stored samples, pink noise made at the rate is pink from 20 Hz to
// 20 kHz and wraps without a click, and at 44100 Hz both are the stored loops.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <thread>

#include "dsp/signal_types.h"
#include "noise_spectrum.h"
#include "pink_noise_image.h"
#include "platform/qt/noise_loop.h"
#include "platform/sound/wave_image.h"
#include "white_noise_image.h"

namespace {

using Samples = std::vector<std::int16_t>;

Samples samplesOf(const std::vector<std::uint8_t>& image) {
    Samples samples((image.size() - kWaveHeaderBytes) / 2);
    std::memcpy(samples.data(), image.data() + kWaveHeaderBytes, 2 * samples.size());
    return samples;
}

TEST(NoiseLoop, EveryRateHasAMonoLoopOfTheSameLengthThatStaysPut) {
    for (const std::int32_t rate : kOutputRates) {
        for (const NoiseKind kind : {NoiseKind::white, NoiseKind::pink}) {
            SCOPED_TRACE(testing::Message() << rate << (kind == NoiseKind::pink ? " pink" : " white"));
            const auto bytes = NoiseImage(kind, rate);
            const auto image = ParseWaveImage(bytes.data(), bytes.size());
            ASSERT_TRUE(image);
            EXPECT_EQ(image->samplesPerSec, std::uint32_t(rate));
            EXPECT_EQ(image->channels, 1);
            EXPECT_EQ(image->bitsPerSample, 16);
            EXPECT_EQ(image->frames, kWhiteNoiseSamples);
            // The player plays the bytes in place: a second call hands out the same ones.
            EXPECT_EQ(NoiseImage(kind, rate).data(), bytes.data());
            EXPECT_EQ(NoiseLoop(kind, rate).size(), kWhiteNoiseSamples);
        }
    }
    for (const std::int32_t bad : {0, 22050, 44101, 384000})
        EXPECT_TRUE(NoiseImage(NoiseKind::pink, bad).empty() && NoiseLoop(NoiseKind::white, bad).empty()) << bad;
}

// A loop not made yet is said so; two threads asking for it at once (two
// players' workers) get the same bytes, which stay put.
TEST(NoiseLoop, ALoopMadeOnTwoThreadsAtOnceIsKeptOnceAndThenSaidMade) {
    constexpr std::int32_t kRate = 192000;
    EXPECT_TRUE(NoiseImageMade(NoiseKind::pink, kSampleRate)) << "stored";
    EXPECT_TRUE(NoiseImageMade(NoiseKind::pink, 22050)) << "none to make";
    ASSERT_FALSE(NoiseImageMade(NoiseKind::calibrationWide, kRate));
    std::span<const std::uint8_t> first, second;
    std::thread other([&] { first = NoiseImage(NoiseKind::calibrationWide, kRate); });
    second = NoiseImage(NoiseKind::calibrationWide, kRate);
    other.join();
    EXPECT_TRUE(NoiseImageMade(NoiseKind::calibrationWide, kRate));
    ASSERT_FALSE(first.empty());
    EXPECT_EQ(first.data(), second.data());
    EXPECT_EQ(first.size(), second.size());
    EXPECT_EQ(NoiseImage(NoiseKind::calibrationWide, kRate).data(), first.data());
}

TEST(NoiseLoop, WhiteNoiseIsTheStoredSamplesAtEveryRateAndPinkIsStoredAt44100) {
    const Samples white = samplesOf(MakeWhiteNoiseImage());
    for (const std::int32_t rate : kOutputRates) EXPECT_TRUE(NoiseLoop(NoiseKind::white, rate) == white) << rate;
    EXPECT_TRUE(NoiseLoop(NoiseKind::pink, kSampleRate) == samplesOf(MakePinkNoiseImage()));
    // Made at the rate, not the 44.1 kHz loop played faster.
    EXPECT_FALSE(NoiseLoop(NoiseKind::pink, 48000) == NoiseLoop(NoiseKind::pink, kSampleRate));
}

TEST(NoiseLoop, PinkAtTheRateFallsThreeDecibelsPerOctaveFrom20HzTo20kHzAndWrapsWithoutAClick) {
    for (const std::int32_t rate : {48000, 96000}) {
        SCOPED_TRACE(rate);
        const Samples s = NoiseLoop(NoiseKind::pink, rate);
        ASSERT_EQ(s.size(), kWhiteNoiseSamples);
        const auto power = powerSpectrum(s);
        const auto bands = thirdOctaveBands(power, s.size(), rate);
        ASSERT_EQ(bands.size(), 30u);
        EXPECT_NEAR(slopeOf(bands), -3.01, 0.1);
        EXPECT_LE(deviationFromPink(bands), 0.5);
        // Nothing above the band but rounding: the power per bin there is far
        // below the band's top.
        const double binHz = double(rate) / double(s.size());
        double above = 0;
        std::size_t bins = 0;
        for (auto k = static_cast<std::size_t>(20500.0 / binHz); k < power.size(); ++k, ++bins) above += power[k];
        EXPECT_LT(10.0 * std::log10(above / double(bins)), bands.back().density - 40.0);

        // The step across the wrap is no larger than the largest step inside.
        int largest = 0;
        for (std::size_t i = 1; i < s.size(); ++i) largest = std::max(largest, std::abs(s[i] - s[i - 1]));
        EXPECT_LE(std::abs(s.front() - s.back()), largest);
    }
}

}  // namespace
