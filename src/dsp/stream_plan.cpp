#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>

#include "dsp/signal.h"

namespace {

constexpr double kHalfOctaveLog10 = 0.150514997832;

}  // namespace

bool UsableRange(std::int32_t f_min, std::int32_t f_max)
{
    return f_min > 0 && f_max > 0;
}

StreamPlan PlanStream(speeds speed, modes log_lin, std::int32_t f_min, std::int32_t f_max,
                      std::int32_t slow_sweep_chunks, std::int32_t chunk_ms, std::int32_t rate)
{
    StreamPlan plan;
    // A chunk must fit one output buffer, and a slow sweep needs a first entry.
    const bool chunkFits =
        rate > 0 && rate <= kMaxOutputRate && chunk_ms > 0 && std::int64_t{chunk_ms} * rate / 1000 <= std::int64_t{kBufferFrames} * rate / kSampleRate;
    if (!UsableRange(f_min, f_max) || !chunkFits || (speed == slow && slow_sweep_chunks < 1)) {
        return plan;
    }

    const std::int32_t n = std::max(slow_sweep_chunks, 2);
    const double f1 = f_min;
    const double f2 = f_max;

    plan.usable = true;
    plan.rate = rate;
    plan.chunkBytes = static_cast<std::int32_t>(std::int64_t{chunk_ms} * rate / 1000) * kFrameBytes;
    plan.f_ratio = std::exp(std::log(f2 / f1) / (n - 1));
    plan.f_inv_ratio = 1.0 / plan.f_ratio;
    plan.f_step = (f2 - f1 + 0.01) / (n - 1);
    plan.fl = f1;
    plan.fr = plan.fl;

    if (speed == slow) {
        // Repeated multiplication or addition, as the sweep is heard: the
        // last entry lands on F2 only up to the rounding of the repetitions.
        plan.chunk_freq.resize(static_cast<std::size_t>(slow_sweep_chunks));
        double v = f1;
        plan.chunk_freq[0] = v;
        for (std::size_t i = 1; i < plan.chunk_freq.size(); ++i) {
            v = log_lin == linear ? v + plan.f_step : v * plan.f_ratio;
            plan.chunk_freq[i] = v;
        }
        plan.fl = plan.chunk_freq[0];
        plan.fr = plan.fl;
    }

    plan.current_octave = HalfOctaveIndex(plan.fl);
    plan.next_octave = plan.current_octave;
    return plan;
}

std::int32_t HalfOctaveIndex(double frequency)
{
    constexpr auto kMin = std::numeric_limits<std::int32_t>::min();
    constexpr auto kMax = std::numeric_limits<std::int32_t>::max();
    if (!(frequency > 0.0)) {  // also catches NaN
        return kMin;
    }
    const double band = std::trunc(std::log10(frequency) / kHalfOctaveLog10);
    // Only +inf can get past the int32 range (log10 of the largest double is
    // about 308); converting it unclamped would be undefined.
    if (band >= static_cast<double>(kMax)) {
        return kMax;
    }
    return static_cast<std::int32_t>(band);
}
