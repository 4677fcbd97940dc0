#include "dsp/signal.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "dsp/rounding.h"
#include "dsp/tone_writers.h"
#include "dsp/vector_state.h"

namespace {

constexpr double kTwoPi = 6.283185307179586;
constexpr double kFullScale = 32767.0;
constexpr double kPhaseUnits = 1073741824.0;  // 2^30 phase units per period
constexpr int kQuarter = kSineTableLength / 4;
constexpr int kHalf = kSineTableLength / 2;
constexpr int kIndexShift = 15;  // a 30-bit phase keeps its top 15 bits as table index

}  // namespace

void BuildSineTable(double amplitude, PSineTable table)
{
    // Outside -1..1 a product would not fit 16 bits (converting it would be
    // undefined), and NaN would poison every entry: hold the amplitude to
    // the range, NaN to silence.
    const double a = std::isnan(amplitude) ? 0.0 : std::clamp(amplitude, -1.0, 1.0);

    // 8191 calls of sin and round: each would pay a state transition.
    ClearUpperVectorState();

    const auto peak = static_cast<audio_sample>(RoundTiesToEven(a * kFullScale));
    table[0] = 0;
    table[kQuarter] = peak;
    table[kHalf] = 0;
    table[kHalf + kQuarter] = static_cast<audio_sample>(-peak);

    // One quarter is computed, the other three mirror it, so the symmetry
    // holds exactly and a negated amplitude gives the exact negated table.
    for (int i = 1; i < kQuarter; ++i) {
        const double angle = (i * kTwoPi) / 32768.0;
        const auto v = static_cast<audio_sample>(RoundTiesToEven((a * std::sin(angle)) * kFullScale));
        table[i] = v;
        table[kHalf - i] = v;
        table[kHalf + i] = static_cast<audio_sample>(-v);
        table[kSineTableLength - i] = static_cast<audio_sample>(-v);
    }
}

std::uint32_t PhaseIncrement(double frequency, std::int32_t rate)
{
    const double increment = RoundTiesToEven(frequency * kPhaseUnits / rate);
    if (!std::isfinite(increment)) {
        return 0;
    }
    // fmod is exact, so even increments far beyond 64 bits reduce correctly;
    // a negative one wraps to the same phase step taken forwards.
    double reduced = std::fmod(increment, kPhaseUnits);
    if (reduced < 0.0) {
        reduced += kPhaseUnits;
    }
    return static_cast<std::uint32_t>(reduced) & kPhaseMask;
}

void RenderTone(PSineTable table, PSineTable right_sine_table, PBuffer buffer, double frequency,
                std::uint32_t& phase, std::int32_t start, std::int32_t count, std::int32_t rate)
{
    if (count <= 0) {
        return;
    }
    const std::uint32_t increment = PhaseIncrement(frequency, rate);
    audio_sample* out = buffer + start + (table == right_sine_table ? 1 : 0);
    // Masking on entry keeps a stray accumulator inside the table.
    std::uint32_t p = phase & kPhaseMask;
    for (std::int32_t k = 0; k < count; ++k) {
        *out = table[p >> kIndexShift];
        out += 2;
        p = (p + increment) & kPhaseMask;
    }
    phase = p;
}

template <typename Tones>
FastSweepResult FastSweepWith(const Tones& tones, std::int32_t steps, std::int32_t f_min, std::int32_t f_max,
                              modes log_lin, std::int32_t buffer_bytes, std::int32_t rate)
{
    const double f1 = f_min;
    const double f2 = f_max;
    FastSweepResult result{0, 0.0, 1.0, f1, f1};
    if (!UsableRange(f_min, f_max) || steps < 1 || buffer_bytes <= 0) {
        return result;
    }

    // A single step has no spacing; 0 and 1 keep it at F1 instead of
    // dividing by zero.
    if (steps > 1) {
        result.f_step = (f2 - f1 + 0.01) / (steps - 1);
        result.f_ratio = std::exp(std::log(f2 / f1) / (steps - 1));
    }

    // 64 bits: steps + steps / 3 overflows 32 bits near the top of the range.
    const std::int64_t silentSlots = steps / 3;
    const std::int64_t slots = steps + silentSlots;
    const std::int64_t framesPerSlot = buffer_bytes / (2 * slots);
    if (framesPerSlot == 0) {
        return result;
    }
    const auto n = static_cast<std::int32_t>(framesPerSlot);

    const auto silentSamples = static_cast<std::size_t>(2 * silentSlots * framesPerSlot);
    tones.silence(0, silentSamples);

    std::uint32_t leftPhase = 0;
    std::uint32_t rightPhase = 0;
    auto j = static_cast<std::int32_t>(silentSamples);  // write index [samples]
    double fl = f1;
    double fr = f1;

    for (std::int32_t i = 0; i < steps; ++i) {
        tones.tone(false, fl, leftPhase, j, n, rate);
        tones.tone(true, fr, rightPhase, j, n, rate);
        j += 2 * n;
        fl = log_lin == linear ? fl + result.f_step : fl * result.f_ratio;
        fr = fl;
    }

    result.frames = j / 2;
    result.fl = fl;
    result.fr = fr;
    return result;
}

template FastSweepResult FastSweepWith<TableTones>(const TableTones&, std::int32_t, std::int32_t, std::int32_t, modes,
                                                   std::int32_t, std::int32_t);
template FastSweepResult FastSweepWith<HighResolutionTones>(const HighResolutionTones&, std::int32_t, std::int32_t,
                                                            std::int32_t, modes, std::int32_t, std::int32_t);

FastSweepResult RenderFastSweep(PBuffer buffer, std::int32_t steps, std::int32_t f_min, std::int32_t f_max,
                                modes log_lin, PSineTable left_sine_table, PSineTable right_sine_table,
                                std::int32_t buffer_bytes, std::int32_t rate)
{
    return FastSweepWith(TableTones{left_sine_table, right_sine_table, buffer}, steps, f_min, f_max, log_lin,
                         buffer_bytes, rate);
}
