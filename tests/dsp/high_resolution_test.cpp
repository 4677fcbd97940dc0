// The double-precision renderer: its sine, and that it follows the tables'
// trajectory (frequencies, phases, steps, markers, silences, channels) in
// every mode.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "dsp/high_resolution.h"
#include "dsp/levels.h"
#include "dsp/whole_signal.h"

namespace {

// A phase counts 2^30 to the period. The quarter points are compared exactly, as a peak even
// slightly off would shift full scale.
TEST(PhaseSine, IsTheSineOfTheAngleThePhaseStandsFor)
{
    EXPECT_EQ(PhaseSine(0), 0.0);
    EXPECT_EQ(PhaseSine(1u << 28), 1.0);  // a quarter period
    EXPECT_EQ(PhaseSine(3u << 28), -1.0);
    // Phases with both halves busy, spread over the period.
    for (std::uint32_t p = 12345; p < (1u << 30); p += 7654321) {
        const double exact = std::sin(6.283185307179586476925286766559 * p / 1073741824.0);
        ASSERT_NEAR(PhaseSine(p), exact, 1e-15) << p;
    }
}

// The right channel is 6 steps down, about 0.501 of the left, so swapped channels would not pass
// as equal.
SignalChoices choices(speeds speed, std::int32_t rate = kSampleRate)
{
    SignalChoices c;
    c.speed = speed;
    c.rate = rate;
    c.left_amplitude = 1.0;
    c.right_amplitude = LevelToAmplitude(6, 20);
    c.seconds = 1.0;
    return c;
}

TEST(HighResolution, FollowsTheTablesTrajectoryInEveryMode)
{
    struct Case {
        const char* what;
        SignalChoices c;
    };
    std::vector<Case> cases;
    cases.push_back({"fast smooth, log", choices(fast_smooth)});
    {
        SignalChoices c = choices(fast_stepped, 48000);
        c.log_lin = linear;
        c.f_min = 2000;
        c.f_max = 20000;
        cases.push_back({"fast stepped, linear, 48 kHz", c});
    }
    {
        SignalChoices c = choices(slow);
        c.do_markers = true;
        c.f_min = 20;
        c.f_max = 200;
        cases.push_back({"slow with markers", c});
    }
    {
        SignalChoices c = choices(slow, 96000);
        c.log_lin = linear;
        cases.push_back({"slow, linear, 96 kHz", c});
    }
    {
        SignalChoices c = choices(manual);
        c.manual_fl = 1000.0;
        c.manual_fr = 1000.0;
        // The pending step is carried out after the first chunk, so the rest of the second plays
        // at the raised frequency and both renderers must step at the same point.
        c.manual_direction = up;
        cases.push_back({"manual, a step up", c});
    }
    {
        SignalChoices c = choices(no_sweep, 192000);
        // The amplitude stays positive here; the channel relation turns its sign.
        c.out_level = phase_reverse;
        c.f_min = 5000;
        cases.push_back({"steady, 180 degrees, 192 kHz", c});
    }
    {
        SignalChoices c = choices(no_sweep);
        c.right_amplitude = 0.0;
        cases.push_back({"steady, right off", c});
    }
    for (const Case& k : cases) {
        std::vector<audio_sample> tables;
        std::vector<std::size_t> tablePieces;
        ASSERT_TRUE(RenderSignal(k.c, [&](const audio_sample* s, std::size_t frames) {
            tables.insert(tables.end(), s, s + 2 * frames);
            tablePieces.push_back(frames);
            return true;
        })) << k.what;
        std::vector<double> fine;
        std::vector<std::size_t> finePieces;
        ASSERT_TRUE(RenderSignalHighResolution(k.c, [&](const double* s, std::size_t frames) {
            fine.insert(fine.end(), s, s + 2 * frames);
            finePieces.push_back(frames);
            return true;
        })) << k.what;
        // Equal piece sizes show that both renderers divide the signal at the same frames. The
        // size check that follows must come before the loop, which indexes both vectors with one
        // counter.
        ASSERT_EQ(finePieces, tablePieces) << k.what;
        ASSERT_EQ(fine.size(), tables.size()) << k.what;
        // A table reads the sine at the phase's top 15 bits: it may lag the
        // exact angle by one table step, 2π/32768 of the peak, and it is rounded.
        const double peaks[2] = {k.c.left_amplitude * 32767.0, k.c.right_amplitude * 32767.0};
        double largest = 0.0;
        for (std::size_t i = 0; i < fine.size(); ++i) {
            // On the left the bound is about 6.28 + 0.5 = 6.78 sample steps, on the right about
            // 3.15 + 0.5 = 3.65. A channel that is off is left with the rounding half alone, and
            // 1e-9 allows for double arithmetic.
            const double bound = peaks[i % 2] * 6.283185307179586 / 32768.0 + 0.5 + 1e-9;
            const double diff = std::abs(fine[i] * 32768.0 - tables[i]);
            largest = std::max(largest, diff);
            ASSERT_LE(diff, bound) << k.what << ", sample " << i << ": " << fine[i] * 32768.0 << " against " << tables[i];
        }
        // Full scale in doubles is the tables' level, not 32768.
        double top = 0.0;
        // The left amplitude is 1.0 in every case, so the largest value must come within 0.1 % of
        // full scale without passing it.
        for (const double v : fine) top = std::max(top, std::abs(v));
        EXPECT_LE(top, kTableFullScale * (1 + 1e-13)) << k.what;
        EXPECT_GT(top, kTableFullScale * 0.999) << k.what;
    }
}

TEST(HighResolution, RefusesWhatTheTablesRefuse)
{
    SignalChoices c = choices(no_sweep);
    c.f_min = 30000;  // above half of 44100 Hz
    bool called = false;
    EXPECT_FALSE(RenderSignalHighResolution(c, [&](const double*, std::size_t) { return called = true; }));
    EXPECT_FALSE(called);
    // A sink that stops ends the rendering.
    int pieces = 0;
    // The sink refuses the second piece, so a count of 2 shows that the rendering ended there and
    // reported it as false.
    EXPECT_FALSE(RenderSignalHighResolution(choices(no_sweep), [&](const double*, std::size_t) { return ++pieces < 2; }));
    EXPECT_EQ(pieces, 2);
}

// The sign is kept, which a reversed right channel needs. An amplitude above 1 is held to full
// scale, and NaN becomes silence instead of spreading into the samples.
TEST(HighResolution, APeakIsTheTablesLevelOfTheAmplitude)
{
    EXPECT_EQ(HighResolutionPeak(1.0), 32767.0 / 32768.0);
    EXPECT_EQ(HighResolutionPeak(-0.5), -0.5 * 32767.0 / 32768.0);
    EXPECT_EQ(HighResolutionPeak(2.0), 32767.0 / 32768.0);
    EXPECT_EQ(HighResolutionPeak(std::nan("")), 0.0);
}

}  // namespace
