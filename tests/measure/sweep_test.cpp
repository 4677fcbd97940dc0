/*
 * Tests the measurement sweep from its parameters to its use in deconvolution. A table of
 * parameters checks which are refused and with what limit, then the rendered sweep is compared
 * with the reference in sweep_reference.h, along with its fades and surrounding silence. The last
 * tests convolve the sweep, or one of its harmonics, with the inverse and look at the level, the
 * quiet before the peak and the time at which each harmonic arrives.
 */
#include "measure/measurement_sweep.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

#include "measure/analysis.h"
#include "measure/deconvolution.h"
#include "sweep_reference.h"

using namespace measure;

namespace {

double dB(double amplitude)
{
    return 20.0 * std::log10(amplitude);
}

// The name becomes part of the test's name, so it must be unique and made of letters, digits or
// underscores. The limit is the bound the check should report, or 0 where there is none to report.
struct RefusalCase {
    const char* name;
    SweepParams params;
    int rate;
    SweepRefusal refusal;
    double limit;
};

// gtest finds this by argument lookup, so it must stay in the namespace of RefusalCase; without it
// a failure would print the struct's raw bytes.
void PrintTo(const RefusalCase& c, std::ostream* os)
{
    *os << c.name;
}

class SweepRefusals : public ::testing::TestWithParam<RefusalCase> {};

TEST_P(SweepRefusals, NameTheKindAndTheLimit)
{
    const RefusalCase& c = GetParam();
    const SweepCheck check = checkSweep(c.params, c.rate);
    EXPECT_EQ(check.refusal, c.refusal);
    EXPECT_DOUBLE_EQ(check.limit, c.limit);
    EXPECT_EQ(check.ok(), c.refusal == SweepRefusal::none);
    if (!check.ok()) {
        // Refused parameters render nothing and are never analysed.
        EXPECT_TRUE(renderSweep(c.params, c.rate).empty());
        EXPECT_TRUE(renderInverse(c.params, c.rate).empty());
        EXPECT_TRUE(renderMeasurementSignal(c.params, c.rate).empty());
        EXPECT_EQ(sweepTiming(c.params, c.rate).totalFrames(), 0);
        // A second of non-zero samples, so that the status expected below is owed to the
        // parameters and not to an empty or silent recording.
        const std::vector<float> recording(48000, 0.1f);
        EXPECT_EQ(analyse(Recording<float>{recording, {}}, c.params, c.rate).status, AnalysisStatus::invalidSweep);
    }
}

// Bounds are tried on both sides: at 48000 an f2 of 24000 passes and 24000.5 is refused with the
// limit 24000. When f1 is not below f2, the limit is f2. NaN must be refused too, though a plain
// test such as f1 <= 0 is false for it; a NaN length reports the lower bound, 1. A rate of 0 has
// its own refusal and is not reported as f2 above half the rate.
INSTANTIATE_TEST_SUITE_P(
    Table, SweepRefusals,
    ::testing::Values(
        RefusalCase{"defaults", {}, 44100, SweepRefusal::none, 0.0},
        RefusalCase{"f2AtNyquist", {20, 24000, 8, -12}, 48000, SweepRefusal::none, 0.0},
        RefusalCase{"f2AboveNyquist", {20, 24000.5, 8, -12}, 48000, SweepRefusal::f2AboveNyquist, 24000.0},
        RefusalCase{"f2AboveNyquist441", {20, 22051, 8, -12}, 44100, SweepRefusal::f2AboveNyquist, 22050.0},
        RefusalCase{"f1EqualsF2", {1000, 1000, 8, -12}, 48000, SweepRefusal::f1NotBelowF2, 1000.0},
        RefusalCase{"f1AboveF2", {2000, 1000, 8, -12}, 48000, SweepRefusal::f1NotBelowF2, 1000.0},
        RefusalCase{"f1Zero", {0, 1000, 8, -12}, 48000, SweepRefusal::f1NotPositive, 0.0},
        RefusalCase{"f1NaN", {NAN, 1000, 8, -12}, 48000, SweepRefusal::f1NotPositive, 0.0},
        RefusalCase{"shortest", {20, 20000, 1, -12}, 48000, SweepRefusal::none, 0.0},
        RefusalCase{"tooShort", {20, 20000, 0.99, -12}, 48000, SweepRefusal::lengthOutOfRange, 1.0},
        RefusalCase{"longest", {20, 20000, 60, -12}, 48000, SweepRefusal::none, 0.0},
        RefusalCase{"tooLong", {20, 20000, 60.5, -12}, 48000, SweepRefusal::lengthOutOfRange, 60.0},
        RefusalCase{"lengthNaN", {20, 20000, NAN, -12}, 48000, SweepRefusal::lengthOutOfRange, 1.0},
        RefusalCase{"fullScale", {20, 20000, 8, 0}, 48000, SweepRefusal::none, 0.0},
        RefusalCase{"aboveFullScale", {20, 20000, 8, 0.1}, 48000, SweepRefusal::levelOutOfRange, 0.0},
        RefusalCase{"quietest", {20, 20000, 8, -60}, 48000, SweepRefusal::none, 0.0},
        RefusalCase{"tooQuiet", {20, 20000, 8, -60.5}, 48000, SweepRefusal::levelOutOfRange, -60.0},
        RefusalCase{"noRate", {}, 0, SweepRefusal::rateInvalid, 0.0}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(MeasurementSweep, FollowsItsDefinitionAndStartsAtPhaseZero)
{
    struct Case {
        SweepParams params;
        int rate;
    };
    for (const Case& c : {Case{{}, 48000}, Case{{50, 15000, 3, -6}, 44100}, Case{{20, 20000, 1, 0}, 96000}}) {
        const SweepParams& p = c.params;
        // The length is adjusted to fit whole cycles. For 20 to 20000 Hz in 1 s, 20 / ln(1000) =
        // 2.895 rounds to 3, so L is 0.15 s and the sweep lasts about 1.036 s.
        const auto s = sweep_reference::shape(p.f1, p.f2, p.seconds);
        const SweepTiming t = sweepTiming(p, c.rate);
        EXPECT_DOUBLE_EQ(t.L, s.L);
        EXPECT_NEAR(t.duration, s.duration, 1e-12);
        EXPECT_NEAR(p.f1 * t.L, std::round(p.f1 * t.L), 1e-9) << "a whole number of cycles: phase 0 at t = 0";
        // The duration is seldom a whole number of frames, so either way of rounding is accepted.
        EXPECT_NEAR(static_cast<double>(t.sweepFrames), s.duration * c.rate, 1.0);
        EXPECT_EQ(t.framesBefore, c.rate / 2);
        EXPECT_EQ(t.framesAfter, c.rate * 3 / 2);

        const auto x = renderSweep(p, c.rate);
        const double amplitude = std::pow(10.0, p.levelDb / 20.0);
        const auto expected = sweep_reference::harmonic(p.f1, p.f2, p.seconds, c.rate, 1, amplitude, 0, x.size());
        double worst = 0.0;
        for (std::size_t n = 0; n < x.size(); ++n)
            worst = std::max(worst, std::abs(x[n] - expected[n]));
        // The tolerance scales with the amplitude, so a quiet sweep is held to the same relative
        // accuracy as a loud one.
        EXPECT_LT(worst, 1e-9 * amplitude);
        // Exact equality is fair here: the fade's gain is exactly 0 at t = 0, whatever rounding
        // error the sine carries.
        EXPECT_EQ(x[0], 0.0);
        EXPECT_GT(x[1], 0.0) << "rising from phase 0";
        // The largest magnitude may belong to a trough, so the comparison and the result both use
        // the absolute value.
        const double peak = std::abs(*std::max_element(x.begin(), x.end(), [](double a, double b) {
            return std::abs(a) < std::abs(b);
        }));
        EXPECT_NEAR(dB(peak), p.levelDb, 0.01);
    }
}

TEST(MeasurementSweep, FadesInOverTheFirstOctaveAndOutOverTheLastTwentyFourth)
{
    const SweepParams p;
    const int rate = 48000;
    const auto x = renderSweep(p, rate);
    const SweepTiming t = sweepTiming(p, rate);
    const double A = std::pow(10.0, p.levelDb / 20.0);
    // Largest magnitude in a span of seconds, relative to full amplitude, so the results read
    // directly as the fade's gain. The end is clamped to the sweep's last sample.
    auto peakBetween = [&](double from, double to) {
        double m = 0.0;
        for (auto n = static_cast<std::size_t>(from * rate); n < std::min(x.size(), static_cast<std::size_t>(to * rate)); ++n)
            m = std::max(m, std::abs(x[n]));
        return m / A;
    };
    // The frequency grows as e^(t/L), so it doubles every L·ln 2 seconds.
    const double octave = t.L * std::log(2.0);
    EXPECT_LT(peakBetween(0, octave * 0.25), 0.1465);       // 0.5 - 0.5·cos(π/4)
    // Across this window the half cosine runs from about 0.484 to 0.516, which the tolerance of
    // 0.02 covers.
    EXPECT_NEAR(peakBetween(octave * 0.49, octave * 0.51), 0.5, 0.02);
    EXPECT_NEAR(peakBetween(octave, octave * 1.1), 1.0, 1e-3);
    EXPECT_NEAR(peakBetween(t.duration - octave / 24 - 0.01, t.duration - octave / 24), 1.0, 1e-3);
    // The fade out lasts octave / 24, so this is its last quarter and mirrors the first quarter of
    // the fade in.
    EXPECT_LT(peakBetween(t.duration - octave / 96, t.duration), 0.1465);
}

TEST(MeasurementSweep, SignalHasItsSilenceBeforeAndAfter)
{
    const SweepParams p{100, 10000, 2, -20};
    const int rate = 44100;
    const auto signal = renderMeasurementSignal(p, rate);
    const auto sweep = renderSweep(p, rate);
    const SweepTiming t = sweepTiming(p, rate);
    // At 44100 the half second before is 22050 frames and the second and a half after is 66150.
    ASSERT_EQ(signal.size(), static_cast<std::size_t>(22050 + sweep.size() + 66150));
    ASSERT_EQ(t.totalFrames(), static_cast<std::int64_t>(signal.size()));
    EXPECT_TRUE(std::all_of(signal.begin(), signal.begin() + 22050, [](double v) { return v == 0.0; }));
    EXPECT_TRUE(std::equal(sweep.begin(), sweep.end(), signal.begin() + 22050));
    EXPECT_TRUE(std::all_of(signal.end() - 66150, signal.end(), [](double v) { return v == 0.0; }));
}

// The sweep convolved with its inverse, at the defaults.
class SweepThroughInverse : public ::testing::Test {
protected:
    // Runs once for all tests of the fixture, which share the long convolution and must only read
    // it.
    static void SetUpTestSuite()
    {
        const auto x = renderSweep(kParams, kRate);
        const auto inverse = renderInverse(kParams, kRate);
        ASSERT_EQ(inverse.size(), x.size());
        s_pulse = new std::vector<double>(convolve(x, inverse));
        // Padding the pulse to a fast length also sets the bin width, so the tests need s_n to
        // turn a bin into a frequency.
        s_n = fastFftLength(s_pulse->size());
        s_spectrum = new std::vector<std::complex<double>>(realSpectrum(*s_pulse, s_n));
    }
    static void TearDownTestSuite()
    {
        delete s_pulse;
        delete s_spectrum;
    }
    static constexpr SweepParams kParams{};
    static constexpr int kRate = 48000;
    static inline std::vector<double>* s_pulse = nullptr;
    static inline std::vector<std::complex<double>>* s_spectrum = nullptr;
    static inline std::size_t s_n = 0;
};

// The band stops an octave short of each end of the sweep, which leaves out the frequencies swept
// during the fades. The norm is a squared magnitude, hence 10 and not 20 in front of the
// logarithm.
TEST_F(SweepThroughInverse, IsZeroDecibelsAtEveryBinFromTwiceF1ToHalfF2)
{
    const double binHz = static_cast<double>(kRate) / s_n;
    double worst = 0.0;
    double worstAt = 0.0;
    std::size_t bins = 0;
    for (std::size_t k = 0; k < s_spectrum->size(); ++k) {
        const double f = k * binHz;
        if (f < 2 * kParams.f1 || f > kParams.f2 / 2)
            continue;
        const double level = 10.0 * std::log10(std::norm((*s_spectrum)[k]));
        // Keeps the sign of the worst level, so a failure is judged by size while worst still
        // tells a peak from a dip.
        if (std::abs(level) > std::abs(worst)) {
            worst = level;
            worstAt = f;
        }
        ++bins;
    }
    // Guards against a loop that passes because it compared hardly any bins.
    EXPECT_GT(bins, 100000u);
    EXPECT_LE(std::abs(worst), 0.2) << "at " << worstAt << " Hz";
}

TEST_F(SweepThroughInverse, ThirdOctaveMeansAreWithinFiveHundredthsOfADecibel)
{
    const double binHz = static_cast<double>(kRate) / s_n;
    int bands = 0;
    // Centres run from about 20 Hz to 20 kHz, and bands not wholly inside the range are skipped.
    // With f1 = 20 and f2 = 20000, b = -13 to 9 would remain, 23 bands.
    for (int b = -17; b <= 13; ++b) {
        const double centre = 1000.0 * std::pow(2.0, b / 3.0);
        const double lo = centre * std::pow(2.0, -1.0 / 6.0);
        const double hi = centre * std::pow(2.0, 1.0 / 6.0);
        if (lo < 2 * kParams.f1 || hi > kParams.f2 / 2)
            continue;
        double power = 0.0;
        int count = 0;
        // Starts at the first bin not below the lower edge. Power is averaged before the logarithm
        // is taken, so single-bin ripple evens out.
        for (auto k = static_cast<std::size_t>(std::ceil(lo / binHz)); k * binHz <= hi; ++k, ++count)
            power += std::norm((*s_spectrum)[k]);
        EXPECT_NEAR(10.0 * std::log10(power / count), 0.0, 0.05) << centre << " Hz";
        ++bands;
    }
    EXPECT_GE(bands, 23);
}

TEST_F(SweepThroughInverse, NothingAboveMinusSeventyDecibelsEarlierThanAHundredMillisecondsBeforeThePeak)
{
    const auto& y = *s_pulse;
    const auto peakAt = static_cast<std::size_t>(
        std::max_element(y.begin(), y.end(), [](double a, double b) { return std::abs(a) < std::abs(b); }) - y.begin());
    // In a full convolution of two signals of N samples, zero delay falls at index N - 1.
    EXPECT_EQ(peakAt, renderSweep(kParams, kRate).size() - 1);
    // A tenth of a second is 4800 samples. The subtraction is unsigned, so the peak must lie at
    // least that far in.
    const std::size_t before = peakAt - kRate / 10;
    double worst = 0.0;
    for (std::size_t i = 0; i < before; ++i)
        worst = std::max(worst, std::abs(y[i]));
    EXPECT_LT(dB(worst / std::abs(y[peakAt])), -70.0);
}

TEST(MeasurementSweep, HarmonicMArrivesLnMTimesLBeforeTheLinearResponse)
{
    // Harmonics above half the rate cannot be sampled: the band stays low enough for H5.
    const SweepParams p{20, 4000, 3, -12};
    const int rate = 48000;
    const auto inverse = renderInverse(p, rate);
    const auto shape = sweep_reference::shape(p.f1, p.f2, p.seconds);
    for (int m = 2; m <= 5; ++m) {
        SCOPED_TRACE(m);
        // Rendered at the inverse's length, so that the linear response would peak at
        // inverse.size() - 1, the point the lead is counted back from.
        const auto h = sweep_reference::harmonic(p.f1, p.f2, p.seconds, rate, m, 1.0, 0, inverse.size());
        const auto y = convolve(h, inverse);
        const auto at = std::max_element(y.begin(), y.end(), [](double a, double b) { return std::abs(a) < std::abs(b); }) - y.begin();
        const double expected = static_cast<double>(inverse.size() - 1) - shape.L * std::log(m) * rate;
        // The true arrival usually falls between samples, so the peak may be off by up to one.
        EXPECT_NEAR(static_cast<double>(at), expected, 1.0);
        EXPECT_NEAR(sweepTiming(p, rate).harmonicLead(m, rate), shape.L * std::log(m) * rate, 1e-6);
    }
}

}  // namespace
