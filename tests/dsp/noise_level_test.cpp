// The noise's level and the dBFS read-outs: 0 dB leaves every sample as
// stored, other levels round ties to even and hold to ±32767; a full-scale
// sine reads 0 dBFS in peak and RMS.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

#include "dsp/levels.h"
#include "dsp/noise_level.h"
#include "dsp/signal.h"

namespace {

TEST(NoiseLevel, ZeroDecibelsLeavesEverySampleAsStored) {
    std::vector<audio_sample> samples = {-32768, -32767, -1, 0, 1, 12345, 32767};
    const auto stored = samples;
    ApplyNoiseLevel(samples.data(), samples.size(), 0.0);
    EXPECT_EQ(samples, stored);
    EXPECT_EQ(NoiseLevelGain(0.0), 1.0);
}

TEST(NoiseLevel, RoundsTiesToEvenAndHoldsToFullScale) {
    struct Case {
        double db;
        audio_sample in, out;
    };
    const double half = 20.0 * std::log10(0.5);  // gain 0.5, exact enough to land on the ties
    const Case cases[] = {
        {half, 3, 2},          // 1.5 → 2
        {half, 5, 2},          // 2.5 → 2
        {half, -5, -2},        // -2.5 → -2
        {half, 7, 4},          // 3.5 → 4
        {half, 32767, 16384},  // 16383.5 → 16384
        {-1e-9, -32768, -32767},  // -32767.99… rounds to -32768: held to -32767
        {-20.0, 10000, 1000},
        {-60.0, 32767, 33},    // 32.767
    };
    for (const Case& c : cases) {
        audio_sample s = c.in;
        ApplyNoiseLevel(&s, 1, c.db);
        EXPECT_EQ(s, c.out) << c.db << " dB on " << c.in;
    }
}

TEST(NoiseLevel, OnlyZeroDownToMinusSixtyIsALevel) {
    for (const double db : {0.0, -0.5, -12.0, -60.0}) EXPECT_TRUE(ValidNoiseLevel(db)) << db;
    for (const double db : {0.01, -60.01, std::nan(""), -std::numeric_limits<double>::infinity()})
        EXPECT_FALSE(ValidNoiseLevel(db)) << db;
}

TEST(Dbfs, AFullScaleSineReadsZeroInPeakAndRms) {
    std::vector<audio_sample> table(kSineTableLength);
    BuildSineTable(1.0, table.data());
    const SampleLevels full = MeasureSamples(table.data(), table.size());
    EXPECT_EQ(full.peak, 32767.0);
    EXPECT_EQ(SinePeak(1.0), full.peak);
    EXPECT_EQ(PeakDbfs(full.peak), 0.0);
    EXPECT_NEAR(RmsDbfs(full.rms), 0.0, 0.001);

    // A level slider's amplitude: the peak its table holds, in dBFS.
    for (const std::int32_t steps : {3, 12, 26}) {
        const double amplitude = LevelToAmplitude(steps, 20);
        BuildSineTable(amplitude, table.data());
        const SampleLevels at = MeasureSamples(table.data(), table.size());
        EXPECT_EQ(SinePeak(amplitude), at.peak) << steps;
        EXPECT_NEAR(PeakDbfs(at.peak), -steps, 0.005) << steps;  // the peak is a whole sample
        EXPECT_NEAR(RmsDbfs(at.rms), -steps, 0.005) << steps;
    }
    EXPECT_EQ(PeakDbfs(0.0), -std::numeric_limits<double>::infinity());
    EXPECT_EQ(RmsDbfs(0.0), -std::numeric_limits<double>::infinity());
}

}  // namespace
