/*
 * Feeds the sweep analysis recordings whose right answer is known in advance: a plain loopback,
 * delays, filters with an analytic response, added harmonics, an echo, clipping and noise. Most
 * tests render the measurement signal with played, alter it, pass it through analyseMono and
 * compare the delay, rows, octaves or flags with figures derived independently. Rows near the ends
 * of the sweep are often left out or given no exact figure. One test adds a reference channel,
 * against which delay and response are then measured.
 */
#include "measure/analysis.h"

#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <numbers>
#include <random>

#include "sweep_reference.h"

using namespace measure;

namespace {

constexpr int kRate = 48000;

// Takes an amplitude ratio, not a power: 0.5 gives -6.02 dB, and 0 gives minus infinity.
double dB(double amplitude)
{
    return 20.0 * std::log10(amplitude);
}

// The measurement signal as a device would return it, `delay` samples late.
std::vector<double> played(const SweepParams& p, std::size_t delay = 0)
{
    std::vector<double> x(delay, 0.0);
    const auto s = renderMeasurementSignal(p, kRate);
    x.insert(x.end(), s.begin(), s.end());
    return x;
}

AnalysisResult analyseMono(const std::vector<double>& recording, const SweepParams& p)
{
    // The empty second channel means no reference, so the delay is counted from the start of the
    // recording.
    return analyse(Recording<double>{recording, {}}, p, kRate);
}

// A biquad section from its coefficients: applied sample by sample, and its
// response evaluated on the unit circle.
struct Biquad {
    // The coefficients are kept unnormalised; apply and at each divide by a0, so the two always
    // describe the same filter.
    double b0, b1, b2, a0, a1, a2;

    // The gain is 1 at 0 Hz, where both coefficient sums are 2 - 2c, and equals q at f0: q =
    // 0.7071 puts f0 at -3 dB.
    static Biquad lowPass(double f0, double q)
    {
        const double w = 2.0 * std::numbers::pi * f0 / kRate;
        const double alpha = std::sin(w) / (2.0 * q);
        const double c = std::cos(w);
        return {(1 - c) / 2, 1 - c, (1 - c) / 2, 1 + alpha, -2 * c, 1 - alpha};
    }
    static Biquad peak(double f0, double gainDb, double q)
    {
        // A is the square root of the amplitude gain, hence 40 and not 20. At f0 the response is
        // (1 + alpha × A) / (1 + alpha / A) scaled by the boost on both sides, which comes to A²:
        // for 6 dB, A = 1.4125 and A² = 1.995.
        const double A = std::pow(10.0, gainDb / 40.0);
        const double w = 2.0 * std::numbers::pi * f0 / kRate;
        const double alpha = std::sin(w) / (2.0 * q);
        const double c = std::cos(w);
        return {1 + alpha * A, -2 * c, 1 - alpha * A, 1 + alpha / A, -2 * c, 1 - alpha / A};
    }
    std::vector<double> apply(const std::vector<double>& x) const
    {
        std::vector<double> y(x.size());
        // The history starts at zero, as if silence came before the recording.
        double x1 = 0, x2 = 0, y1 = 0, y2 = 0;
        for (std::size_t n = 0; n < x.size(); ++n) {
            y[n] = (b0 * x[n] + b1 * x1 + b2 * x2 - a1 * y1 - a2 * y2) / a0;
            // The older value is moved on before the newer one overwrites it; in the other order
            // both delays would hold the same sample.
            x2 = x1;
            x1 = x[n];
            y2 = y1;
            y1 = y[n];
        }
        return y;
    }
    std::complex<double> at(double f) const
    {
        // z1 is a delay of one sample at frequency f, so the fraction is the exact steady-state
        // response that the measured one is compared with.
        const auto z1 = std::polar(1.0, -2.0 * std::numbers::pi * f / kRate);
        return (b0 + b1 * z1 + b2 * z1 * z1) / (a0 + a1 * z1 + a2 * z1 * z1);
    }
};

TEST(Analysis, ALoopbackIsFlatWithNoDelayNoPhaseAndNoDistortion)
{
    const SweepParams p;
    const AnalysisResult r = analyseMono(played(p), p);
    ASSERT_EQ(r.status, AnalysisStatus::ok);
    EXPECT_EQ(r.delaySamples, 0);
    EXPECT_EQ(r.delayMs, 0.0);
    EXPECT_NEAR(r.peakDbfs, p.levelDb, 0.01);
    EXPECT_FALSE(r.clipped);
    EXPECT_FALSE(r.silent);
    EXPECT_EQ(r.snrDb, INFINITY) << "digital silence before the sweep";

    // Third-octave means over every band wholly inside 2·f1..f2/2.
    for (int b = -13; b <= 10; ++b) {
        const double f = 1000.0 * std::pow(2.0, b / 3.0);
        EXPECT_NEAR(magnitudeAt(r, f, Smoothing::third), 0.0, 0.1) << f;
    }
    double worstPhase = 0.0;
    double worstHarmonic = -INFINITY;
    for (const ResponseRow& row : responseRows(r, Smoothing::none)) {
        // An octave at each end of the sweep is skipped, where the fades and band limits disturb
        // the figures.
        if (row.frequency < 2 * p.f1 || row.frequency > p.f2 / 2)
            continue;
        EXPECT_NEAR(row.magnitudeDb, 0.0, 0.2) << row.frequency;
        worstPhase = std::max(worstPhase, std::abs(row.phaseDeg));
        // A harmonic above f2 is not measured and is NaN, so it is passed over.
        for (double h : row.harmonicDb)
            if (!std::isnan(h))
                worstHarmonic = std::max(worstHarmonic, h);
    }
    EXPECT_LT(worstPhase, 1.0);
    EXPECT_LT(worstHarmonic, -80.0);
}

TEST(Analysis, APureDelayIsFoundToTheSample)
{
    const SweepParams p{20, 20000, 2, -12};
    // The delays range from none and a single sample to 60000 samples, 1.25 s at this rate.
    for (std::size_t delay : {0u, 1u, 4801u, 60000u}) {
        SCOPED_TRACE(delay);
        const AnalysisResult r = analyseMono(played(p, delay), p);
        ASSERT_EQ(r.status, AnalysisStatus::ok);
        EXPECT_EQ(r.delaySamples, static_cast<std::int64_t>(delay));
        EXPECT_DOUBLE_EQ(r.delayMs, delay * 1000.0 / kRate);
        // The impulse response's peak sits at the delay.
        const auto at = std::max_element(r.impulse.begin(), r.impulse.end(),
                                         [](double a, double b) { return std::abs(a) < std::abs(b); }) -
                        r.impulse.begin();
        // The stored impulse response need not start at time zero; impulseOffset turns an index
        // into a sample count. The peak found is the largest in absolute value, so its sign does
        // not matter. With this band its height is 19980 / 24000 = 0.83.
        EXPECT_EQ(at + r.impulseOffset, static_cast<std::int64_t>(delay));
        // A pulse band-limited to f1..f2 peaks at the band's share of the rate's half.
        EXPECT_NEAR(r.impulse[at], (p.f2 - p.f1) / (kRate / 2.0), 0.02);
        // Taken out of the phase: a delay is no phase shift.
        EXPECT_NEAR(responseRows(r, Smoothing::none)[200].phaseDeg, 0.0, 1.0);
        EXPECT_NEAR(magnitudeAt(r, 1000, Smoothing::none), 0.0, 0.05);
    }
}

TEST(Analysis, WithAReferenceTheDelayAndResponseAreAgainstIt)
{
    // The recorder started at an unknown moment: both channels shifted
    // alike. The path back colours both (a +4 dB peak at 8 kHz); the
    // measured one passes a low-pass and 123 samples more besides.
    const SweepParams p{20, 20000, 2, -12};
    const Biquad lp = Biquad::lowPass(2000, 0.7071);
    const Biquad path = Biquad::peak(8000, 4.0, 1.0);
    // The common start differs from run to run, but it must cancel and leave the same delay each
    // time.
    for (std::size_t start : {0u, 3000u, 30000u}) {
        SCOPED_TRACE(start);
        const auto reference = path.apply(played(p, start));
        // The path filter is in both channels and drops out of their ratio, leaving the low-pass
        // and the 123 samples.
        auto measured = lp.apply(path.apply(played(p, start + 123)));
        // The extra 123 samples made this channel longer, so its tail is cut to give both channels
        // the same length.
        measured.resize(reference.size());
        const AnalysisResult r = analyse(Recording<double>{measured, reference}, p, kRate);
        ASSERT_EQ(r.status, AnalysisStatus::ok);
        const auto at = std::max_element(r.impulse.begin(), r.impulse.end(),
                                         [](double a, double b) { return std::abs(a) < std::abs(b); }) -
                        r.impulse.begin();
        EXPECT_EQ(at + r.impulseOffset, r.delaySamples) << "the IR's peak is at the delay";
        EXPECT_GE(r.delaySamples, 123);
        EXPECT_LE(r.delaySamples, 123 + 10) << "the filter's own peak comes a few samples late";
        // The expected value is the low-pass alone: at 8000 Hz the path's 4 dB must not appear.
        for (double f : {100.0, 1000.0, 2000.0, 5000.0, 8000.0})
            EXPECT_NEAR(magnitudeAt(r, f, Smoothing::none), dB(std::abs(lp.at(f))), 0.1) << f;
    }
}

TEST(Analysis, AKnownFilterIsMeasuredAsItsAnalyticResponse)
{
    // A 2nd-order low-pass at 1 kHz and a +6 dB peak at 3 kHz, Q 1.
    const SweepParams p;
    const Biquad lp = Biquad::lowPass(1000, std::sqrt(0.5));
    const Biquad pk = Biquad::peak(3000, 6.0, 1.0);
    const AnalysisResult r = analyseMono(pk.apply(lp.apply(played(p))), p);
    ASSERT_EQ(r.status, AnalysisStatus::ok);
    int checked = 0;
    for (const ResponseRow& row : responseRows(r, Smoothing::none)) {
        if (row.frequency < 50 || row.frequency > 10000)
            continue;
        // Filters in series multiply their complex responses, so the product is taken before the
        // conversion to dB.
        const double expected = dB(std::abs(lp.at(row.frequency) * pk.at(row.frequency)));
        EXPECT_NEAR(row.magnitudeDb, expected, 0.5) << row.frequency << " Hz";
        ++checked;
    }
    // 50 to 10000 Hz is 7.64 octaves, about 366 rows at 48 an octave. The count keeps the loop
    // from passing with little or nothing checked.
    EXPECT_GT(checked, 360);
}

TEST(Analysis, ASquareLawGivesTheSecondHarmonicItMustHave)
{
    // y = x + 0.01·x²: x² = A²/2·(1 - cos 2θ), so H2 = 0.01·A/2 against A.
    // The band stays below a quarter of the rate so that x² is not aliased.
    const SweepParams p{20, 10000, 4, -12};
    auto y = played(p);
    for (double& v : y)
        v = v + 0.01 * v * v;
    const AnalysisResult r = analyseMono(y, p);
    ASSERT_EQ(r.status, AnalysisStatus::ok);
    // At -12 dB, A is 0.2512, so the second harmonic is 0.01 × 0.2512 / 2 = 0.001256 of the
    // fundamental, -58.0 dB, in every row.
    const double A = std::pow(10.0, p.levelDb / 20.0);
    const double expected = dB(0.01 * A / 2);
    int checked = 0;
    for (const ResponseRow& row : responseRows(r, Smoothing::none)) {
        // A row is listed under its fundamental, so it is the doubled frequency that must stay
        // within f2 / 2.
        if (row.frequency < 2 * p.f1 || 2 * row.frequency > p.f2 / 2)
            continue;
        // Entry 0 is the second harmonic and entry 1 the third: the index is the order less two.
        EXPECT_NEAR(row.harmonicDb[0], expected, 1.0) << row.frequency << " Hz";
        EXPECT_LT(row.harmonicDb[1], expected - 30) << row.frequency << " Hz: no third harmonic";
        ++checked;
    }
    // 40 to 2500 Hz is 5.97 octaves, about 286 rows.
    EXPECT_GT(checked, 280);
}

TEST(Analysis, ATestToneOfKnownHarmonicsGivesThemAtTheirLevels)
{
    struct Case {
        double h2Db, h3Db;
    };
    // With f2 at 7000 Hz the third harmonic reaches 21000 Hz, still below half the rate, so the
    // added tones do not alias.
    const SweepParams p{20, 7000, 4, -12};
    const auto timing = sweepTiming(p, kRate);
    for (const Case c : {Case{-40, -50}, Case{-20, -60}}) {
        SCOPED_TRACE(c.h2Db);
        const double A = std::pow(10.0, p.levelDb / 20.0);
        auto y = played(p);
        // The harmonic is laid over the sweep with the same silence in front and the same total
        // length, so both stay in step. Its level is relative to the fundamental: -40 dB is A ×
        // 0.01.
        const auto h2 = sweep_reference::harmonic(p.f1, p.f2, p.seconds, kRate, 2, A * std::pow(10.0, c.h2Db / 20),
                                                  timing.framesBefore, y.size());
        const auto h3 = sweep_reference::harmonic(p.f1, p.f2, p.seconds, kRate, 3, A * std::pow(10.0, c.h3Db / 20),
                                                  timing.framesBefore, y.size());
        for (std::size_t i = 0; i < y.size(); ++i)
            y[i] += h2[i] + h3[i];
        const AnalysisResult r = analyseMono(y, p);
        ASSERT_EQ(r.status, AnalysisStatus::ok);
        for (const ResponseRow& row : responseRows(r, Smoothing::none)) {
            if (row.frequency < 2 * p.f1)
                continue;
            if (2 * row.frequency <= p.f2 / 2) {
                EXPECT_NEAR(row.harmonicDb[0], c.h2Db, 0.5) << row.frequency << " Hz";
            }
            if (3 * row.frequency <= p.f2 / 2) {
                EXPECT_NEAR(row.harmonicDb[1], c.h3Db, 0.5) << row.frequency << " Hz";
            }
            // No fourth harmonic was added, so whatever shows here has leaked from the others.
            if (4 * row.frequency <= p.f2) {
                EXPECT_LT(row.harmonicDb[2], -90) << row.frequency << " Hz";
            }
        }
        EXPECT_NEAR(magnitudeAt(r, 1000, Smoothing::none), 0.0, 0.05) << "the fundamental is untouched";
    }
}

TEST(Analysis, SmoothingAveragesThePowerOverTheFractionOfAnOctave)
{
    // An echo at half level 10 ms later: |1 + 0.5·e^(-j2πf·0.01)|² swings
    // between 0.25 and 2.25 every 100 Hz. Its mean over a band is integrated
    // here numerically.
    const SweepParams p{20, 20000, 4, -12};
    // 10 ms is 480 samples at this rate.
    const std::size_t echo = kRate / 100;
    auto y = played(p);
    // The echo is taken from an untouched copy. Reading y while it is being changed would feed
    // echoes back into themselves and give a different response from the formula.
    const auto x = y;
    for (std::size_t i = echo; i < y.size(); ++i)
        y[i] += 0.5 * x[i - echo];
    const AnalysisResult r = analyseMono(y, p);
    ASSERT_EQ(r.status, AnalysisStatus::ok);
    // std::norm gives the squared magnitude, so this is a power and is converted with 10 × log10.
    auto power = [](double f) { return std::norm(1.0 + 0.5 * std::polar(1.0, -2.0 * std::numbers::pi * f * 0.01)); };
    for (const Smoothing s : {Smoothing::third, Smoothing::sixth, Smoothing::twelfth, Smoothing::twentyFourth}) {
        const int n = smoothingFraction(s);
        for (double f : {2000.0, 3330.0, 5000.0, 8000.0}) {
            // The band is centred on f in octaves: for thirds at 2000 Hz it runs from 1781.8 to
            // 2244.9 Hz.
            const double lo = f * std::pow(2.0, -0.5 / n);
            const double hi = f * std::pow(2.0, 0.5 / n);
            double sum = 0.0;
            const int steps = 20000;
            // The mean is formed by the midpoint rule over power, not over dB, which would weigh
            // the dips more heavily.
            for (int i = 0; i < steps; ++i)
                sum += power(lo + (hi - lo) * (i + 0.5) / steps);
            EXPECT_NEAR(magnitudeAt(r, f, s), 10.0 * std::log10(sum / steps), 0.1) << "1/" << n << " at " << f;
        }
    }
    // Without smoothing the ripple itself must show: 1000 Hz is a crest at 2.25, 3.52 dB, and 1050
    // Hz a dip at 0.25, -6.02 dB.
    for (double f : {1000.0, 1050.0, 1025.0, 3333.0})
        EXPECT_NEAR(magnitudeAt(r, f, Smoothing::none), 10.0 * std::log10(power(f)), 0.1) << f;
}

TEST(Analysis, RowsRunFromF1ToF2InFortyEighthsOfAnOctave)
{
    const SweepParams p{100, 10000, 2, -12};
    const AnalysisResult r = analyseMono(played(p), p);
    const auto rows = responseRows(r, Smoothing::sixth);
    ASSERT_FALSE(rows.empty());
    EXPECT_DOUBLE_EQ(rows.front().frequency, 100.0);
    EXPECT_NEAR(rows.back().frequency, 10000.0, 1e-6);
    const double octaves = std::log2(100.0);
    // log2(100) × 48 is 318.9, so steps 0 to 318 make 319 rows, and f2 itself makes 320.
    EXPECT_EQ(rows.size(), static_cast<std::size_t>(std::floor(octaves * 48)) + 2) << "the last step, then f2";
    // The last pair is left out because the final step to f2 is shorter than the others.
    for (std::size_t i = 1; i + 1 < rows.size(); ++i)
        EXPECT_NEAR(rows[i].frequency / rows[i - 1].frequency, std::pow(2.0, 1.0 / 48), 1e-12);
    for (const ResponseRow& row : rows) {
        // A harmonic is NaN exactly when it would lie above f2: the fifth is missing above 2000
        // Hz. The tiny margin keeps rounding from deciding a row that falls on the limit.
        for (int m = 2; m <= 5; ++m)
            EXPECT_EQ(std::isnan(row.harmonicDb[m - 2]), m * row.frequency > 10000 * (1 + 1e-9))
                << m << " at " << row.frequency;
    }
}

TEST(Analysis, PeakClippingAndOctaveLevels)
{
    const SweepParams p{100, 20000, 2, -6};
    struct Case {
        double gain;
        bool clip;
    };
    for (const Case c : {Case{0.5, false}, Case{1.0, false}, Case{2.5, true}}) {
        SCOPED_TRACE(c.gain);
        auto y = played(p);
        // Limiting to full scale imitates a converter that overloads: 2.5 × 0.5012 = 1.253 is cut
        // to 1.
        for (double& v : y)
            v = std::clamp(v * c.gain, -1.0, 1.0);
        const AnalysisResult r = analyseMono(y, p);
        const double peak = std::min(1.0, c.gain * std::pow(10.0, p.levelDb / 20.0));
        EXPECT_NEAR(r.peakDbfs, dB(peak), 0.01);
        EXPECT_EQ(r.clipped, c.clip);
        // Clipping changes the level in each octave, so the octave figures are judged only for the
        // unclipped gains.
        if (c.clip)
            continue;
        ASSERT_EQ(r.octaves.size(), 10u);
        for (const OctaveLevel& o : r.octaves) {
            SCOPED_TRACE(o.nominal);
            // The octaves centred below 100 Hz lie outside the sweep and have no level. Those near
            // its ends, such as 125, 250 and 16000 Hz, have one but are not held to a figure.
            if (o.centre < 100 || o.centre > 20000) {
                EXPECT_TRUE(std::isnan(o.levelDb));
            } else if (o.centre >= 500 && o.centre <= 8000) {
                EXPECT_NEAR(o.levelDb, dB(c.gain), 0.05);
            }
        }
        EXPECT_EQ(r.octaves[0].nominal, 31.5);
        EXPECT_EQ(r.octaves[5].centre, 1000.0);
        EXPECT_EQ(r.octaves[9].nominal, 16000.0);
    }
}

TEST(Analysis, SignalToNoiseAndTheSilentInput)
{
    const SweepParams p{20, 20000, 2, -12};
    struct Case {
        const char* name;
        double sweepGain;  // of the played level
        double noiseRms;   // [full scale]
        bool silent;
    };
    // The fixed seed repeats the generator's sequence from run to run, and the cases draw from it
    // in turn, so reordering them changes their noise.
    std::mt19937 gen(11);
    // The drowned sweep is at -52 dBFS under noise at -40 dBFS. The last case has no noise at all,
    // but its peak of -92 dBFS is too low to count as a signal.
    for (const Case c : {Case{"clean", 1.0, 1e-4, false}, Case{"noisy", 1.0, 0.01, false},
                         Case{"drowned", 0.01, 0.01, true}, Case{"nothing", 0.0, 0.0, true},
                         Case{"hiss only", 0.0, 1e-3, true}, Case{"below -90 dBFS", 1e-4, 0.0, true}}) {
        SCOPED_TRACE(c.name);
        // A normal distribution needs a deviation above zero, so 1.0 fills in for the cases
        // without noise, which never draw from it.
        std::normal_distribution<double> d(0.0, c.noiseRms > 0 ? c.noiseRms : 1.0);
        auto y = played(p);
        for (double& v : y)
            v = c.sweepGain * v + (c.noiseRms > 0 ? d(gen) : 0.0);
        const AnalysisResult r = analyseMono(y, p);
        ASSERT_EQ(r.status, AnalysisStatus::ok);
        EXPECT_EQ(r.silent, c.silent);
        if (c.sweepGain == 1.0) {
            // The sweep's power is A²/2 a sine's, a little less for its fades.
            const double A = std::pow(10.0, p.levelDb / 20.0);
            // During the sweep both powers add, so the noise is in the numerator too: 0.0316 /
            // 1e-4 gives 25.0 dB for the noisy case, and 1e-8 gives 65.0 dB for the clean one.
            EXPECT_NEAR(r.snrDb, 10 * std::log10((A * A / 2 + c.noiseRms * c.noiseRms) / (c.noiseRms * c.noiseRms)), 0.5);
        }
    }
}

TEST(Analysis, FloatAndDoubleRecordingsGiveTheSameAnswer)
{
    const SweepParams p{20, 20000, 1, -12};
    const auto y = Biquad::peak(3000, 6, 1).apply(played(p, 250));
    // Narrowing to float rounds each sample, so the magnitudes are compared within 1e-3 dB while
    // the delays must be equal.
    const std::vector<float> f(y.begin(), y.end());
    const AnalysisResult a = analyse(Recording<float>{f, {}}, p, kRate);
    const AnalysisResult b = analyseMono(y, p);
    EXPECT_EQ(a.delaySamples, b.delaySamples);
    EXPECT_NEAR(magnitudeAt(a, 3000, Smoothing::none), magnitudeAt(b, 3000, Smoothing::none), 1e-3);
    EXPECT_NEAR(magnitudeAt(a, 3000, Smoothing::none), 6.0, 0.05);
}

TEST(Analysis, ARecordingTooShortForTheSweepIsSaidSo)
{
    const SweepParams p{20, 20000, 2, -12};
    auto y = played(p);
    const auto t = sweepTiming(p, kRate);
    // One sample short of the sweep's end. The silence after the sweep is not required, only the
    // lead-in and the sweep itself.
    y.resize(static_cast<std::size_t>(t.framesBefore + t.sweepFrames - 1));
    EXPECT_EQ(analyseMono(y, p).status, AnalysisStatus::tooShort);
    EXPECT_TRUE(responseRows(analyseMono(y, p), Smoothing::none).empty());
    // An empty recording gets the same status as a short one.
    EXPECT_EQ(analyseMono({}, p).status, AnalysisStatus::tooShort);
    // One more sample reaches the minimum length, so the limit is exact.
    y.push_back(0.0);
    EXPECT_EQ(analyseMono(y, p).status, AnalysisStatus::ok);
}

}  // namespace
