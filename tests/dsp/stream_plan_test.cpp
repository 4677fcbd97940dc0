/*
 * Checks how a streamed signal is planned before a sample is rendered: PlanStream turns speed,
 * law, range, chunk count and chunk length into a step, a ratio, start frequencies and, for the
 * slow sweep, a list with one frequency per chunk. Input it cannot use must give a plan marked
 * unusable with an empty list and finite figures. HalfOctaveIndex, which supplies the plan's
 * octave fields, is then tested on its own, edges and non-finite values included.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>

#include "dsp/signal.h"

namespace {

// Looks at the figures alone and ignores usable, so it serves refused plans too; an empty list
// adds nothing to the answer.
bool AllFinite(const StreamPlan& p)
{
    bool finite = std::isfinite(p.f_ratio) && std::isfinite(p.f_inv_ratio) && std::isfinite(p.f_step) &&
                  std::isfinite(p.fl) && std::isfinite(p.fr);
    for (double f : p.chunk_freq) {
        finite = finite && std::isfinite(f);
    }
    return finite;
}

TEST(StreamPlan, DefaultLogarithmicSlowSweep)
{
    // The defaults are 180 chunks of 250 ms. With 179 gaps the ratio is 1000^(1/179) = 1.0393451
    // and the linear step is 19980.01 / 179 = 111.6201676; the plan carries both whichever law is
    // chosen.
    const StreamPlan p = PlanStream(slow, logarithmic, 20, 20000);
    ASSERT_TRUE(p.usable);
    EXPECT_EQ(p.chunkBytes, 44100);
    ASSERT_EQ(p.chunk_freq.size(), 180u);
    EXPECT_EQ(p.chunk_freq[0], 20.0);
    EXPECT_NEAR(p.chunk_freq[179], 20000.0, 1e-6);
    EXPECT_NEAR(p.chunk_freq[1], 20.0 * 1.0393451, 1e-5);
    EXPECT_NEAR(p.f_ratio, 1.0393451, 1e-7);
    EXPECT_DOUBLE_EQ(p.f_inv_ratio * p.f_ratio, 1.0);
    EXPECT_NEAR(p.f_step, 111.6201676, 1e-7);
    EXPECT_EQ(p.fl, 20.0);
    EXPECT_EQ(p.fr, 20.0);
    // 2 × log2(20) is 8.64, truncated to 8.
    EXPECT_EQ(p.current_octave, 8);
    EXPECT_EQ(p.next_octave, 8);
}

TEST(StreamPlan, DefaultLinearSlowSweepEndsAHundredthAbove)
{
    const StreamPlan p = PlanStream(slow, linear, 20, 20000);
    ASSERT_EQ(p.chunk_freq.size(), 180u);
    EXPECT_NEAR(p.chunk_freq[179], 20000.01, 1e-6);
    EXPECT_NEAR(p.chunk_freq[90] - p.chunk_freq[89], 111.6201676, 1e-6);
}

TEST(StreamPlan, EqualAndDescendingRanges)
{
    const StreamPlan flat = PlanStream(slow, logarithmic, 1000, 1000);
    EXPECT_EQ(flat.f_ratio, 1.0);
    EXPECT_EQ(flat.chunk_freq.back(), 1000.0);
    const StreamPlan flatLinear = PlanStream(slow, linear, 1000, 1000);
    // The linear law adds 0.01 Hz to the span, so even a flat range ends a hundredth higher.
    EXPECT_NEAR(flatLinear.chunk_freq.back(), 1000.01, 1e-9);

    for (modes law : {logarithmic, linear}) {
        const StreamPlan down = PlanStream(slow, law, 15000, 1000);
        ASSERT_TRUE(down.usable);
        EXPECT_LT(down.f_ratio, 1.0);
        EXPECT_LT(down.f_step, 0.0);
        for (std::size_t i = 1; i < down.chunk_freq.size(); ++i) {
            ASSERT_LT(down.chunk_freq[i], down.chunk_freq[i - 1]) << i;
        }
        // The same hundredth is added on the way down, so the linear sweep stops just above f2.
        EXPECT_NEAR(down.chunk_freq.back(), law == linear ? 1000.01 : 1000.0, 1e-6);
    }
}

TEST(StreamPlan, ManualAndSteadyToneHaveNoListAndStartAtF1)
{
    for (speeds speed : {manual, no_sweep}) {
        const StreamPlan p = PlanStream(speed, logarithmic, 300, 3000);
        ASSERT_TRUE(p.usable);
        EXPECT_TRUE(p.chunk_freq.empty());
        EXPECT_EQ(p.fl, 300.0);
        EXPECT_EQ(p.fr, 300.0);
        EXPECT_EQ(p.chunkBytes, 44100);
        // The ratio is worked out even without a list: 3000 / 300 = 10 over 179 gaps.
        EXPECT_NEAR(p.f_ratio, std::pow(10.0, 1.0 / 179), 1e-12);
        EXPECT_EQ(p.current_octave, HalfOctaveIndex(300.0));
    }
}

TEST(StreamPlan, FewChunksStillGiveTwoForTheRatio)
{
    const StreamPlan p = PlanStream(slow, logarithmic, 100, 400, 1, 100);
    ASSERT_TRUE(p.usable);
    // One chunk has no gap to divide by, so the ratio is taken as if there were two: (400 /
    // 100)^(1/1) = 4. The list still has a single entry, the start.
    EXPECT_DOUBLE_EQ(p.f_ratio, 4.0);
    EXPECT_EQ(p.chunkBytes, 17640);  // (100 × 44100 div 1000) × 4
    ASSERT_EQ(p.chunk_freq.size(), 1u);
    EXPECT_EQ(p.chunk_freq[0], 100.0);
}

TEST(StreamPlan, UnusableInputIsRefusedWithoutNaN)
{
    struct Bad {
        speeds speed;
        std::int32_t fMin, fMax, chunks, chunkMs;
    };
    // A frequency of zero or below at either end, no chunks, a zero chunk length and one of 1301
    // ms each refuse the plan. The range counts for manual and steady tones as well, though they
    // have no list.
    const Bad cases[] = {
        {slow, 0, 20000, 180, 250},   {slow, 20, 0, 180, 250},      {manual, -20, 20000, 180, 250},
        {no_sweep, 20, -1, 180, 250}, {slow, 0, 0, 180, 250},       {slow, 20, 20000, 0, 250},
        {slow, 20, 20000, 180, 0},    {no_sweep, 20, 20000, 180, 1301},
    };
    for (const Bad& c : cases) {
        for (modes law : {logarithmic, linear}) {
            const StreamPlan p = PlanStream(c.speed, law, c.fMin, c.fMax, c.chunks, c.chunkMs);
            EXPECT_FALSE(p.usable) << c.fMin << " " << c.fMax << " " << c.chunks << " " << c.chunkMs;
            EXPECT_TRUE(p.chunk_freq.empty());
            EXPECT_TRUE(AllFinite(p));
        }
    }
    EXPECT_FALSE(UsableRange(0, 20000));
    EXPECT_FALSE(UsableRange(20, -5));
    EXPECT_TRUE(UsableRange(1, 1));
    // 1300 ms is the last length accepted: 57330 frames at 44100 Hz, the 1.3 s of the fast-sweep
    // buffer.
    EXPECT_TRUE(PlanStream(no_sweep, linear, 20, 20000, 180, 1300).usable);
}

TEST(StreamPlan, ExtremeRangesStayFinite)
{
    // The ends are a factor of about 2^31 apart, once upwards and once downwards.
    const auto big = std::numeric_limits<std::int32_t>::max();
    for (modes law : {logarithmic, linear}) {
        EXPECT_TRUE(AllFinite(PlanStream(slow, law, 1, big)));
        EXPECT_TRUE(AllFinite(PlanStream(slow, law, big, 1)));
    }
}

struct BandCase {
    double frequency;
    std::int32_t band;
};

class HalfOctave : public ::testing::TestWithParam<BandCase> {};

TEST_P(HalfOctave, Band)
{
    EXPECT_EQ(HalfOctaveIndex(GetParam().frequency), GetParam().band) << GetParam().frequency;
}

constexpr auto kIntMin = std::numeric_limits<std::int32_t>::min();

// The index is 2 × log2(f) truncated toward zero: 1000 Hz gives 19.93 and so 19, 20000 Hz gives
// 28.57 and so 28. Zero, negative and NaN input give the lowest int32 and infinity the highest,
// because converting an out-of-range double to an integer is undefined in C++.
INSTANTIATE_TEST_SUITE_P(
    Figures, HalfOctave,
    ::testing::Values(BandCase{20.0, 8}, BandCase{1000.0, 19}, BandCase{1024.0, 19},  // on an edge: the band below
                      BandCase{20000.0, 28}, BandCase{1.0, 0}, BandCase{1.5, 1},
                      BandCase{0.5, -1},  // -1.99999...: truncated toward zero
                      BandCase{0.0, kIntMin}, BandCase{-0.0, kIntMin}, BandCase{-440.0, kIntMin},
                      BandCase{std::numeric_limits<double>::quiet_NaN(), kIntMin},
                      BandCase{-std::numeric_limits<double>::infinity(), kIntMin},
                      BandCase{std::numeric_limits<double>::infinity(), std::numeric_limits<std::int32_t>::max()},
                      BandCase{std::numeric_limits<double>::denorm_min(), -2147}));

}  // namespace
