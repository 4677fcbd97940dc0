// The build-time pink noise, measured as a listener's meter would: its
// spectrum falls 3 dB per octave from 20 Hz to 20 kHz, it loops without a
// click or a change of level, and its RMS is the one stated. And the FFT it
// is built with, against the plain sum.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <complex>
#include <cstring>
#include <vector>

#include "fft.h"
#include "noise_spectrum.h"
#include "pink_noise_image.h"
#include "white_noise_image.h"

namespace {

constexpr double kRate = 44100.0;  // [Hz]

using Samples = std::vector<std::int16_t>;

Samples samplesOf(const std::vector<std::uint8_t>& image) {
    Samples samples((image.size() - kWaveHeaderBytes) / 2);
    std::memcpy(samples.data(), image.data() + kWaveHeaderBytes, 2 * samples.size());
    return samples;
}

double rmsOf(const Samples& s, std::size_t from, std::size_t count) {
    double squares = 0;
    for (std::size_t i = from; i < from + count; ++i) squares += static_cast<double>(s[i]) * s[i];
    return std::sqrt(squares / static_cast<double>(count));
}

double dbFs(double value) { return 20.0 * std::log10(value / 32768.0); }

// The loop as it plays, over and over, cut down to what lies above `aboveHz`:
// where the noise itself has nothing, so whatever is left is rounding or a click.
std::vector<double> loopedAbove(const Samples& s, double aboveHz) {
    std::vector<std::complex<double>> x(s.begin(), s.end());
    ForwardFft(x);
    const double binHz = kRate / static_cast<double>(s.size());
    for (std::size_t k = 0; k < x.size(); ++k)
        if (static_cast<double>(std::min(k, x.size() - k)) * binHz < aboveHz) x[k] = 0;
    InverseFft(x);
    std::vector<double> out(x.size());
    for (std::size_t i = 0; i < x.size(); ++i) out[i] = x[i].real();
    return out;
}

class PinkNoiseImage : public testing::Test {
protected:
    static void SetUpTestSuite() {
        s_image = MakePinkNoiseImage();
        s_samples = samplesOf(s_image);
    }
    static inline std::vector<std::uint8_t> s_image;
    static inline Samples s_samples;
};

TEST_F(PinkNoiseImage, HasTheWhiteNoisesFormatAndLengthAndIsTheSameEveryTime) {
    const auto white = MakeWhiteNoiseImage();
    ASSERT_EQ(s_image.size(), white.size());
    EXPECT_EQ(0, std::memcmp(s_image.data(), white.data(), kWaveHeaderBytes));
    EXPECT_EQ(MakePinkNoiseImage(), s_image);
}

TEST_F(PinkNoiseImage, FallsThreeDecibelsPerOctaveFrom20HzTo20kHz) {
    const auto bands = thirdOctaveBands(powerSpectrum(s_samples), s_samples.size(), kRate);
    ASSERT_EQ(bands.size(), 30u);
    const double slope = slopeOf(bands);
    const double deviation = deviationFromPink(bands);
    RecordProperty("slope_dB_per_octave", std::to_string(slope));
    RecordProperty("largest_deviation_dB", std::to_string(deviation));
    EXPECT_NEAR(slope, -3.01, 0.1);
    EXPECT_LE(deviation, 0.5);
}

TEST_F(PinkNoiseImage, LoopsWithoutAClickOrAChangeOfLevel) {
    const std::size_t n = s_samples.size();
    // The step from the last sample to the first is an ordinary one.
    std::vector<int> steps;
    for (std::size_t i = 1; i < n; ++i) steps.push_back(std::abs(s_samples[i] - s_samples[i - 1]));
    std::sort(steps.begin(), steps.end());
    EXPECT_LE(std::abs(s_samples.front() - s_samples.back()), steps[steps.size() * 99 / 100]);

    // A jump where the loop repeats is a click, heard as a tick of every
    // frequency. Above 20 kHz the noise has nothing, so there the click stands
    // out from the rounding: its peak at the wrap is no higher than anywhere else.
    const std::vector<double> high = loopedAbove(s_samples, 20200.0);
    constexpr std::size_t kWindow = 128;
    auto peak = [&](std::size_t from) {
        double p = 0;
        for (std::size_t i = from; i < from + kWindow; ++i) p = std::max(p, std::abs(high[i % n]));
        return p;
    };
    std::vector<double> elsewhere;
    for (std::size_t from = kWindow; from + 2 * kWindow <= n; from += kWindow) elsewhere.push_back(peak(from));
    std::sort(elsewhere.begin(), elsewhere.end());
    const double atWrap = peak(n - kWindow / 2);
    RecordProperty("peak_above_20kHz_at_wrap", std::to_string(atWrap));
    EXPECT_LE(atWrap, 2.0 * elsewhere[elsewhere.size() / 2]);

    // The last second is as loud as the first.
    const auto second = static_cast<std::size_t>(kRate);
    EXPECT_NEAR(dbFs(rmsOf(s_samples, n - second, second)), dbFs(rmsOf(s_samples, 0, second)), 0.5);
}

TEST_F(PinkNoiseImage, HasTheStatedLevelAndNeverClips) {
    const double rms = rmsOf(s_samples, 0, s_samples.size());
    int peak = 0;
    for (const std::int16_t s : s_samples) peak = std::max(peak, std::abs(static_cast<int>(s)));
    RecordProperty("rms_dBFS", std::to_string(dbFs(rms)));
    RecordProperty("crest_factor_dB", std::to_string(20.0 * std::log10(peak / rms)));
    EXPECT_NEAR(dbFs(rms), kPinkNoiseRmsDb, 0.01);
    EXPECT_NEAR(dbFs(rms), -15.0, 0.01) << "the level the README states";
    EXPECT_LT(peak, 32767) << "clipped";
    // The crest factor the README states.
    EXPECT_NEAR(20.0 * std::log10(peak / rms), 14.4, 0.05);
}

TEST(Fft, MatchesThePlainSumAndInvertsItself) {
    const double pi = std::acos(-1.0);
    for (const std::size_t n : {1u, 2u, 8u, 64u}) {
        std::vector<std::complex<double>> x(n);
        for (std::size_t i = 0; i < n; ++i) x[i] = {std::sin(0.7 * i + 0.3) + 0.1 * i, std::cos(1.3 * i)};
        std::vector<std::complex<double>> expected(n);
        for (std::size_t k = 0; k < n; ++k)
            for (std::size_t i = 0; i < n; ++i)
                expected[k] += x[i] * std::polar(1.0, -2.0 * pi * static_cast<double>(k * i) / static_cast<double>(n));
        auto y = x;
        ForwardFft(y);
        for (std::size_t k = 0; k < n; ++k) EXPECT_LT(std::abs(y[k] - expected[k]), 1e-9) << "n " << n << " bin " << k;
        InverseFft(y);
        for (std::size_t i = 0; i < n; ++i) EXPECT_LT(std::abs(y[i] - x[i]), 1e-12) << "n " << n << " sample " << i;
    }
    std::vector<std::complex<double>> notAPowerOfTwo(12);
    EXPECT_THROW(ForwardFft(notAPowerOfTwo), std::invalid_argument);
}

}  // namespace
