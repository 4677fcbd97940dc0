/*
 * Tests the tone renderer, the fast-sweep renderer and the phase increment at their default rate,
 * where 11025 Hz is exactly a quarter turn per frame. The shared fixture holds two full-scale
 * tables and a buffer filled with a marker, so a test can tell a written sample from an untouched
 * one. RenderTone is given a start in samples and a count in frames, and it moves the caller's
 * phase forward, which lets tests chain calls. The sweep tests check the layout of silence and
 * tone and the frequencies left over at the end.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

#include "dsp/signal.h"

namespace {

// The one value no table holds.
constexpr audio_sample kUntouched = -32768;

// The two tables have equal contents but separate addresses, and tests depend on both: equal
// samples on the two channels, and a channel chosen by pointer.
class Render : public ::testing::Test {
protected:
    Render() : left(kSineTableLength), right(kSineTableLength), buffer(kBufferSamples, kUntouched)
    {
        BuildSineTable(1.0, left.data());
        BuildSineTable(1.0, right.data());
    }

    std::vector<audio_sample> left;
    std::vector<audio_sample> right;
    std::vector<audio_sample> buffer;
};

TEST(PhaseIncrement, FiguresTiesAndWrapping)
{
    EXPECT_EQ(PhaseIncrement(11025.0), 268435456u);  // 2^28
    EXPECT_EQ(PhaseIncrement(1000.0), 24347887u);
    EXPECT_EQ(PhaseIncrement(0.0), 0u);
    // 0.5 and 1.5 phase units exactly: ties go to the even neighbour.
    EXPECT_EQ(PhaseIncrement(44100.0 / 2147483648.0), 0u);
    EXPECT_EQ(PhaseIncrement(3 * 44100.0 / 2147483648.0), 2u);
    // Only the value modulo 2^30 counts; negative increments wrap.
    EXPECT_EQ(PhaseIncrement(-11025.0), (1u << 30) - (1u << 28));
    // One whole turn plus a quarter: 2^30 + 2^28 masks to 2^28.
    EXPECT_EQ(PhaseIncrement(44100.0 + 11025.0), 268435456u);
    EXPECT_EQ(PhaseIncrement(-1000.0), (1u << 30) - 24347887u);
    // No particular phase is expected of so large a frequency, only one within 30 bits.
    EXPECT_EQ(PhaseIncrement(1e300), PhaseIncrement(1e300) & kPhaseMask);
    // NaN and infinity give an increment of 0, so such a tone holds its phase.
    EXPECT_EQ(PhaseIncrement(std::numeric_limits<double>::quiet_NaN()), 0u);
    EXPECT_EQ(PhaseIncrement(-std::numeric_limits<double>::infinity()), 0u);
}

TEST_F(Render, QuarterRateToneStepsThroughTheQuarterPoints)
{
    std::uint32_t phase = 0;
    // Each frame moves 2^28 >> 15 = 8192 entries, so the fifth is back at entry 0. One call writes
    // one channel, here the even samples.
    RenderTone(left.data(), right.data(), buffer.data(), 11025.0, phase, 0, 5);
    const audio_sample expected[] = {left[0], left[8192], left[16384], left[24576], left[0]};
    for (int k = 0; k < 5; ++k) {
        EXPECT_EQ(buffer[2 * k], expected[k]) << k;
        EXPECT_EQ(buffer[2 * k + 1], kUntouched) << k;
    }
    EXPECT_EQ(buffer[10], kUntouched);
    EXPECT_EQ(phase, 1u << 28);  // 5 × 2^28 modulo 2^30
}

TEST_F(Render, ChannelFollowsTheTablePointerNotItsContents)
{
    std::uint32_t phase = 0;
    // Passing the right table as the first argument selects the odd samples. The start 4 is the
    // left sample of frame 2, so three frames land at 5, 7 and 9.
    RenderTone(right.data(), right.data(), buffer.data(), 11025.0, phase, 4, 3);
    EXPECT_EQ(buffer[4], kUntouched);
    EXPECT_EQ(buffer[5], 0);
    EXPECT_EQ(buffer[7], 32767);
    EXPECT_EQ(buffer[9], 0);
    EXPECT_EQ(buffer[6], kUntouched);
    EXPECT_EQ(buffer[8], kUntouched);

    // Same contents at another address: the left samples.
    std::vector<audio_sample> copy = right;
    // The call above left the phase at 3 × 2^28; without the reset the first sample here would not
    // be 0.
    phase = 0;
    RenderTone(copy.data(), right.data(), buffer.data(), 11025.0, phase, 20, 2);
    EXPECT_EQ(buffer[20], 0);
    EXPECT_EQ(buffer[22], 32767);
    EXPECT_EQ(buffer[21], kUntouched);
}

TEST_F(Render, NoFramesWritesNothingAndKeepsThePhase)
{
    // Counts of zero and below, down to the lowest int32, must be turned away before any
    // arithmetic on them, and the phase must come back unchanged.
    for (std::int32_t count : {0, -1, std::numeric_limits<std::int32_t>::min()}) {
        std::uint32_t phase = 123456789;
        RenderTone(left.data(), right.data(), buffer.data(), 1000.0, phase, 0, count);
        EXPECT_EQ(phase, 123456789u);
    }
    for (audio_sample s : buffer) {
        ASSERT_EQ(s, kUntouched);
    }
}

TEST_F(Render, SplitRunsContinueWithoutAJump)
{
    std::vector<audio_sample> whole(2 * 1000, kUntouched);
    // A small odd start lies far below the 15 bits that pick an entry, so a call that dropped the
    // low bits would fail the phase comparison.
    std::uint32_t wholePhase = 7;
    RenderTone(left.data(), right.data(), whole.data(), 1234.5, wholePhase, 0, 1000);

    std::uint32_t phase = 7;
    RenderTone(left.data(), right.data(), buffer.data(), 1234.5, phase, 0, 600);
    // The second run starts at sample 1200, which is frame 600, and uses the phase the first one
    // left.
    RenderTone(left.data(), right.data(), buffer.data(), 1234.5, phase, 1200, 400);
    EXPECT_EQ(phase, wholePhase);
    // The product passes 2^32 and wraps, which is harmless because 2^30 divides 2^32: the low 30
    // bits stay right.
    EXPECT_EQ(phase, (7u + 1000u * PhaseIncrement(1234.5)) & kPhaseMask);
    for (int k = 0; k < 1000; ++k) {
        ASSERT_EQ(buffer[2 * k], whole[2 * k]) << k;
    }
}

TEST_F(Render, ZeroHoldsAndNegativeRunsBackwards)
{
    std::uint32_t phase = 1u << 28;  // a quarter period: the peak
    RenderTone(left.data(), right.data(), buffer.data(), 0.0, phase, 0, 4);
    EXPECT_EQ(phase, 1u << 28);
    for (int k = 0; k < 4; ++k) {
        EXPECT_EQ(buffer[2 * k], 32767) << k;
    }

    // The increment wraps to 3 × 2^28, so the entries read are 0, 24576, 16384 and 8192, and four
    // frames end at phase 0.
    phase = 0;
    RenderTone(left.data(), right.data(), buffer.data(), -11025.0, phase, 0, 4);
    EXPECT_EQ(buffer[0], 0);
    EXPECT_EQ(buffer[2], -32767);
    EXPECT_EQ(buffer[4], 0);
    EXPECT_EQ(buffer[6], 32767);
    EXPECT_EQ(phase, 0u);
}

TEST_F(Render, StrayPhaseStaysInsideTheTable)
{
    // Only the low 30 bits may index the table: 2^30 - 1 shifted by 15 is 32767, the last entry.
    // Unmasked, the index would be 131071, far outside it.
    std::uint32_t phase = 0xFFFFFFFFu;
    RenderTone(left.data(), right.data(), buffer.data(), 440.0, phase, 0, 3);
    EXPECT_LE(phase, kPhaseMask);
    EXPECT_EQ(buffer[0], left[kSineTableLength - 1]);
}

// ---- the fast-sweep loop ----

struct SweepCase {
    // Both counts below are in stereo frames, so the tests double them to index the buffer.
    std::int32_t steps;
    std::int32_t frames;
    std::int32_t silentFrames;
};

class FastSweep : public Render, public ::testing::WithParamInterface<SweepCase> {};

TEST_P(FastSweep, SilenceThenToneFillsTheFiguredFrames)
{
    const SweepCase c = GetParam();
    const FastSweepResult r =
        RenderFastSweep(buffer.data(), c.steps, 20, 20000, logarithmic, left.data(), right.data());
    EXPECT_EQ(r.frames, c.frames);
    for (int k = 0; k < 2 * c.silentFrames; ++k) {
        ASSERT_EQ(buffer[k], 0) << k;
    }
    // The tone starts at phase 0 on both channels, then moves.
    EXPECT_EQ(buffer[2 * c.silentFrames], 0);
    // 20 Hz moves about 486958 units a frame, entry 14 of the table, which is already nonzero at
    // full scale.
    EXPECT_NE(buffer[2 * c.silentFrames + 2], 0);
    for (int k = 2 * c.silentFrames; k < 2 * c.frames; ++k) {
        ASSERT_NE(buffer[k], kUntouched) << k;
    }
    // 1000 steps leave a tail, since slots are whole frames; it must keep the marker.
    for (int k = 2 * c.frames; k < kBufferSamples; ++k) {
        ASSERT_EQ(buffer[k], kUntouched) << k;
    }
    // Both channels share frequency and phase; only the tables differ.
    for (int k = 0; k < c.frames; ++k) {
        ASSERT_EQ(buffer[2 * k], buffer[2 * k + 1]) << k;
    }
    // The ratio over all steps is F2 / F1; fl ends one step beyond F2.
    EXPECT_NEAR(std::pow(r.f_ratio, c.steps - 1), 1000.0, 1e-8);
    EXPECT_NEAR(r.fl, 20000.0 * r.f_ratio, 1e-6);
    EXPECT_EQ(r.fr, r.fl);
}

// 20 steps make 26 slots of 2205 frames, 6 of them silent: 13230. 1000 steps make 1333 slots of 43
// frames, 333 of them silent: 14319.
INSTANTIATE_TEST_SUITE_P(StepCounts, FastSweep,
                         ::testing::Values(SweepCase{20, 57330, 13230}, SweepCase{1000, 57319, 14319}));

TEST_F(Render, SweepOfOneFrequencyIsOneContinuousTone)
{
    // The right channel gets a negated table, so each right sample must be exactly minus the left
    // one.
    std::vector<audio_sample> reversed(kSineTableLength);
    BuildSineTable(-1.0, reversed.data());
    const FastSweepResult r =
        RenderFastSweep(buffer.data(), 20, 1000, 1000, logarithmic, left.data(), reversed.data());
    EXPECT_EQ(r.f_ratio, 1.0);
    EXPECT_EQ(r.fl, 1000.0);

    // 20 steps of 2205 frames are 44100 frames. Matching one unbroken tone shows that the phase
    // carries over at each step boundary.
    std::vector<audio_sample> tone(2 * 44100, kUntouched);
    std::uint32_t phase = 0;
    RenderTone(left.data(), reversed.data(), tone.data(), 1000.0, phase, 0, 44100);
    for (int k = 0; k < 44100; ++k) {
        ASSERT_EQ(buffer[2 * (13230 + k)], tone[2 * k]) << k;
        ASSERT_EQ(buffer[2 * (13230 + k) + 1], -tone[2 * k]) << k;
    }
}

TEST_F(Render, LinearSweepOfOneFrequencyRisesByTheHundredthInAll)
{
    const FastSweepResult r = RenderFastSweep(buffer.data(), 20, 440, 440, linear, left.data(), right.data());
    // The linear step is (F2 - F1 + 0.01) / (steps - 1), so equal ends still leave 0.01 Hz spread
    // over 19 gaps.
    EXPECT_DOUBLE_EQ(r.f_step, 0.01 / 19);
    EXPECT_NEAR(r.fl, 440.0 + 20 * 0.01 / 19, 1e-9);
}

TEST_F(Render, DescendingRangeSweepsDownwards)
{
    const FastSweepResult log = RenderFastSweep(buffer.data(), 20, 15000, 1000, logarithmic, left.data(), right.data());
    EXPECT_LT(log.f_ratio, 1.0);
    EXPECT_NEAR(log.fl, 1000.0 * log.f_ratio, 1e-6);
    const FastSweepResult lin = RenderFastSweep(buffer.data(), 20, 15000, 1000, linear, left.data(), right.data());
    // (1000 - 15000 + 0.01) / 19 is about -736.84 Hz a step, which leaves fl at about 263.17 Hz,
    // one step beyond the end.
    EXPECT_NEAR(lin.f_step, (1000.0 - 15000.0 + 0.01) / 19, 1e-12);
    EXPECT_LT(lin.f_step, 0.0);
    EXPECT_NEAR(lin.fl, 1000.01 + lin.f_step, 1e-6);
}

TEST_F(Render, UnplayableSweepsWriteNothingAndStayFinite)
{
    struct Bad {
        std::int32_t steps, fMin, fMax, bufferBytes;
    };
    // The last column is passed as the buffer length in samples. For the largest step count, steps
    // + steps / 3 is beyond the int32 range, so the slot count needs care before any division.
    const Bad cases[] = {
        {1000, 0, 20000, kBufferSamples},  {1000, 20, 0, kBufferSamples},
        {1000, -20, 20000, kBufferSamples}, {0, 20, 20000, kBufferSamples},
        {-5, 20, 20000, kBufferSamples},   {std::numeric_limits<std::int32_t>::max(), 20, 20000, kBufferSamples},
        {20, 20, 20000, 0},                {20, 20, 20000, -100},
    };
    for (const Bad& c : cases) {
        for (modes law : {logarithmic, linear}) {
            const FastSweepResult r =
                RenderFastSweep(buffer.data(), c.steps, c.fMin, c.fMax, law, left.data(), right.data(), c.bufferBytes);
            EXPECT_EQ(r.frames, 0) << c.steps << " " << c.fMin << " " << c.fMax;
            // The figures must be finite even for a refused sweep, although a zero frequency or
            // step count would spoil a plain division.
            EXPECT_TRUE(std::isfinite(r.f_step) && std::isfinite(r.f_ratio) && std::isfinite(r.fl) &&
                        std::isfinite(r.fr));
        }
    }
    for (audio_sample s : buffer) {
        ASSERT_EQ(s, kUntouched);
    }
}

TEST_F(Render, SingleStepPlaysTheFirstFrequencyThroughTheBuffer)
{
    // One step adds 1 / 3 = 0 silent slots, so the tone fills the buffer from frame 0. With steps
    // - 1 = 0 there is no gap to divide by, hence the ratio 1 and step 0.
    const FastSweepResult r = RenderFastSweep(buffer.data(), 1, 11025, 20000, logarithmic, left.data(), right.data());
    EXPECT_EQ(r.frames, kBufferFrames);
    EXPECT_EQ(r.f_ratio, 1.0);
    EXPECT_EQ(r.f_step, 0.0);
    EXPECT_EQ(buffer[2], 32767);
    // At a quarter turn a frame, the entry depends only on the frame number modulo 4.
    EXPECT_EQ(buffer[2 * (kBufferFrames - 1)], left[((kBufferFrames - 1) % 4) * 8192]);
}

}  // namespace
