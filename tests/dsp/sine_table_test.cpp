#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <memory>

#include "dsp/signal.h"

namespace {

struct Table {
    std::unique_ptr<audio_sample[]> data = std::make_unique<audio_sample[]>(kSineTableLength);
    audio_sample& operator[](int i) { return data[i]; }
    PSineTable get() { return data.get(); }
};

Table Built(double amplitude)
{
    Table t;
    // A fill the build must overwrite everywhere.
    std::fill(t.get(), t.get() + kSineTableLength, audio_sample{12345});
    BuildSineTable(amplitude, t.get());
    return t;
}

TEST(SineTable, FullScaleHasItsEndValuesAndQuarterWaveSymmetry)
{
    Table t = Built(1.0);
    EXPECT_EQ(t[0], 0);
    EXPECT_EQ(t[8192], 32767);
    EXPECT_EQ(t[16384], 0);
    EXPECT_EQ(t[24576], -32767);
    // sin(2π/32768) × 32767 = 6.28 and sin(π/4) × 32767 = 23169.77.
    EXPECT_EQ(t[1], 6);
    EXPECT_EQ(t[4096], 23170);
    for (int k = 1; k < 8192; ++k) {
        ASSERT_EQ(t[16384 - k], t[k]) << k;
        ASSERT_EQ(t[16384 + k], -t[k]) << k;
        ASSERT_EQ(t[32768 - k], -t[k]) << k;
        ASSERT_GT(t[k], 0) << k;
    }
}

TEST(SineTable, ZeroAmplitudeIsSilent)
{
    Table t = Built(0.0);
    for (int k = 0; k < kSineTableLength; ++k) {
        ASSERT_EQ(t[k], 0) << k;
    }
}

TEST(SineTable, NegatedAmplitudeGivesTheExactNegation)
{
    const double amplitude = std::pow(10.0, -12.0 / 20.0);
    Table positive = Built(amplitude);
    Table negative = Built(0.0 - amplitude);
    EXPECT_EQ(positive[8192], 8231);  // 0.2512 × 32767
    for (int k = 0; k < kSineTableLength; ++k) {
        ASSERT_EQ(negative[k], -positive[k]) << k;
    }
}

TEST(SineTable, PeakRoundsHalfToEven)
{
    // 16382.5 / 32767 × 32767 is exactly 16382.5: ties away would give 16383.
    Table t = Built(16382.5 / 32767.0);
    EXPECT_EQ(t[8192], 16382);
    EXPECT_EQ(t[24576], -16382);
}

TEST(SineTable, AmplitudeOutsideTheRangeStaysWithinSixteenBits)
{
    Table full = Built(1.0);
    Table over = Built(3.0);
    Table under = Built(-3.0);
    Table nan = Built(std::numeric_limits<double>::quiet_NaN());
    for (int k = 0; k < kSineTableLength; ++k) {
        ASSERT_EQ(over[k], full[k]) << k;
        ASSERT_EQ(under[k], -full[k]) << k;
        ASSERT_EQ(nan[k], 0) << k;
        ASSERT_GE(full[k], -32767) << k;
    }
}

}  // namespace

// Every entry against the sine worked out in long double, independently of
// the build's double arithmetic: a table computed in single precision is off
// by one in a handful of entries and fails here. Values within 1e-6 of a tie
// could go either way in double and are not judged.
TEST(SineTable, EveryEntryMatchesTheSineInLongDouble)
{
    const long double pi = 3.141592653589793238462643383279502884L;
    for (const double amplitude : {1.0, std::pow(10.0, -12.0 / 20.0), -0.1, 0.73}) {
        Table t = Built(amplitude);
        int judged = 0;
        for (int k = 0; k < kSineTableLength; ++k) {
            const long double exact = amplitude * sinl(2.0L * pi * k / 32768.0L) * 32767.0L;
            const long double nearest = std::nearbyint(exact);
            if (std::fabs(std::fabs(exact - nearest) - 0.5L) < 1e-6L) continue;
            ++judged;
            ASSERT_EQ(t[k], static_cast<int>(nearest)) << "amplitude " << amplitude << ", entry " << k;
        }
        EXPECT_GT(judged, kSineTableLength - 8) << amplitude;
    }
}
