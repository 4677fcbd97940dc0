#include "measure/measurement_sweep.h"

#include <cmath>
#include <complex>
#include <numbers>

#include "measure/deconvolution.h"

namespace measure {

namespace {

constexpr double kFadeInOctaves = 1.0;
constexpr double kFadeOutOctaves = 1.0 / 24.0;

double rateConstant(const SweepParams& p)
{
    // f1·L a whole number (at least 1) puts the start at phase 0 and keeps
    // the harmonics in phase with the fundamental.
    const double cycles = std::max(1.0, std::round(p.f1 * p.seconds / std::log(p.f2 / p.f1)));
    return cycles / p.f1;
}

}  // namespace

SweepCheck checkSweep(const SweepParams& p, int rate)
{
    if (rate <= 0)
        return {SweepRefusal::rateInvalid, 0.0};
    if (!(p.f1 > 0.0))
        return {SweepRefusal::f1NotPositive, 0.0};
    if (!(p.f1 < p.f2))
        return {SweepRefusal::f1NotBelowF2, p.f2};
    if (!(p.f2 <= rate / 2.0))
        return {SweepRefusal::f2AboveNyquist, rate / 2.0};
    if (!(p.seconds >= kMinSeconds))
        return {SweepRefusal::lengthOutOfRange, kMinSeconds};
    if (!(p.seconds <= kMaxSeconds))
        return {SweepRefusal::lengthOutOfRange, kMaxSeconds};
    if (!(p.levelDb >= kMinLevelDb))
        return {SweepRefusal::levelOutOfRange, kMinLevelDb};
    if (!(p.levelDb <= kMaxLevelDb))
        return {SweepRefusal::levelOutOfRange, kMaxLevelDb};
    return {};
}

double SweepTiming::harmonicLead(int m, int rate) const
{
    return L * std::log(static_cast<double>(m)) * rate;
}

SweepTiming sweepTiming(const SweepParams& p, int rate)
{
    SweepTiming t;
    if (!checkSweep(p, rate).ok())
        return t;
    t.L = rateConstant(p);
    t.duration = t.L * std::log(p.f2 / p.f1);
    t.sweepFrames = static_cast<std::int64_t>(std::ceil(t.duration * rate));
    t.framesBefore = static_cast<std::int64_t>(std::llround(kSilenceBefore * rate));
    t.framesAfter = static_cast<std::int64_t>(std::llround(kSilenceAfter * rate));
    return t;
}

std::vector<double> renderSweep(const SweepParams& p, int rate)
{
    const SweepTiming t = sweepTiming(p, rate);
    const double amplitude = std::pow(10.0, p.levelDb / 20.0);
    const double cycles = std::round(t.L * p.f1);
    const double fadeIn = t.L * std::log(2.0) * kFadeInOctaves;    // [s] time to reach 2·f1
    const double fadeOut = t.L * std::log(2.0) * kFadeOutOctaves;  // [s]
    std::vector<double> x(static_cast<std::size_t>(t.sweepFrames));
    for (std::size_t n = 0; n < x.size(); ++n) {
        const double time = static_cast<double>(n) / rate;
        // expm1 keeps the phase exact near the start, where e^(t/L) - 1 is small.
        const double phase = 2.0 * std::numbers::pi * cycles * std::expm1(time / t.L);
        double gain = amplitude;
        if (time < fadeIn)
            gain *= 0.5 * (1.0 - std::cos(std::numbers::pi * time / fadeIn));
        const double left = t.duration - time;
        if (left < fadeOut)
            gain *= 0.5 * (1.0 - std::cos(std::numbers::pi * std::max(0.0, left) / fadeOut));
        x[n] = gain * std::sin(phase);
    }
    return x;
}

std::vector<double> renderMeasurementSignal(const SweepParams& p, int rate)
{
    const SweepTiming t = sweepTiming(p, rate);
    std::vector<double> out(static_cast<std::size_t>(t.totalFrames()), 0.0);
    const std::vector<double> sweep = renderSweep(p, rate);
    std::copy(sweep.begin(), sweep.end(), out.begin() + t.framesBefore);
    return out;
}

std::vector<double> renderInverse(const SweepParams& p, int rate)
{
    const SweepTiming t = sweepTiming(p, rate);
    const std::vector<double> sweep = renderSweep(p, rate);
    const std::size_t n = sweep.size();
    if (n == 0)
        return {};
    std::vector<double> inverse(n);
    // The sweep spends time in proportion to 1/f at each frequency: an
    // envelope falling 6 dB per octave of the reversed sweep evens that out.
    for (std::size_t i = 0; i < n; ++i)
        inverse[i] = sweep[n - 1 - i] * std::exp(-static_cast<double>(i) / (rate * t.L));

    // Unit gain in the band: divide by the rms of the sweep-times-inverse
    // spectrum over the bins from 2·f1 to f2/2.
    const std::size_t length = fastFftLength(2 * n - 1);
    const auto a = realSpectrum(sweep, length);
    const auto b = realSpectrum(inverse, length);
    const double binHz = static_cast<double>(rate) / length;
    double power = 0.0;
    std::size_t bins = 0;
    for (std::size_t k = 0; k < a.size(); ++k) {
        const double f = k * binHz;
        if (f < 2.0 * p.f1 || f > p.f2 / 2.0)
            continue;
        power += std::norm(a[k] * b[k]);
        ++bins;
    }
    if (bins == 0) {
        // A band narrower than two octaves: take the bin nearest its middle.
        const auto k = static_cast<std::size_t>(std::lround(std::sqrt(p.f1 * p.f2) / binHz));
        power = std::norm(a[k] * b[k]);
        bins = 1;
    }
    const double scale = 1.0 / std::sqrt(power / bins);
    for (double& v : inverse)
        v *= scale;
    return inverse;
}

}  // namespace measure
