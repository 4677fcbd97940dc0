// The measurement sweep: a synchronized exponential sine sweep, the silence
// around it, and its inverse filter. Pure functions of the parameters and the
// rate; no Qt; any thread. The same functions feed the export, the played
// measurement and the deconvolution, so all three hold the same samples.
//
// x(t) = A·sin(2π·f1·L·e^(t/L)), L = round(f1·T / ln(f2/f1)) / f1: with f1·L
// a whole number the sweep starts at phase 0, and harmonic m of a nonlinear
// device arrives L·ln(m) before the linear response, in phase with it.
#pragma once

#include <cstdint>
#include <vector>

namespace measure {

struct SweepParams {
    double f1 = 20.0;        // [Hz] start frequency
    double f2 = 20000.0;     // [Hz] end frequency; at most half the rate
    double seconds = 8.0;    // [s] asked length T; the sweep lasts T' = L·ln(f2/f1)
    double levelDb = -12.0;  // [dBFS] peak level, full scale = 1.0
    bool operator==(const SweepParams&) const = default;
};

inline constexpr double kMinSeconds = 1.0;     // [s]
inline constexpr double kMaxSeconds = 60.0;    // [s]
inline constexpr double kMaxLevelDb = 0.0;     // [dBFS]
inline constexpr double kMinLevelDb = -60.0;   // [dBFS]
inline constexpr double kSilenceBefore = 0.5;  // [s] before the sweep: the noise floor is read there
inline constexpr double kSilenceAfter = 1.5;   // [s] after the sweep: the room's tail

// Why parameters are refused. Each view writes its own words from the kind
// and the limit.
enum class SweepRefusal {
    none,
    f1NotPositive,       // f1 <= 0 (or not a number); limit 0 [Hz]
    f1NotBelowF2,        // f1 >= f2; limit f2 [Hz]
    f2AboveNyquist,      // f2 > rate/2; limit rate/2 [Hz]
    lengthOutOfRange,    // T outside [kMinSeconds, kMaxSeconds]; limit: the bound passed [s]
    levelOutOfRange,     // level outside [kMinLevelDb, kMaxLevelDb]; limit: the bound passed [dBFS]
    rateInvalid,         // rate <= 0; limit 0 [Hz]
};
struct SweepCheck {
    SweepRefusal refusal = SweepRefusal::none;
    double limit = 0.0;  // unit as the kind says
    bool ok() const { return refusal == SweepRefusal::none; }
};
// The first thing wrong with the parameters at this rate, or none.
SweepCheck checkSweep(const SweepParams& params, int rate);

// Where things fall in time for valid parameters at a rate.
struct SweepTiming {
    double L = 0.0;                    // [s] the sweep's rate constant
    double duration = 0.0;             // [s] T' = L·ln(f2/f1)
    std::int64_t sweepFrames = 0;      // [frames] samples of the sweep: t = n/rate for n < sweepFrames
    std::int64_t framesBefore = 0;     // [frames] silence before the sweep
    std::int64_t framesAfter = 0;      // [frames] silence after the sweep
    std::int64_t totalFrames() const { return framesBefore + sweepFrames + framesAfter; }
    // [frames] how long before the linear response harmonic m (>= 1) arrives: L·ln(m)·rate
    double harmonicLead(int m, int rate) const;
};
// All zero when checkSweep(params, rate) fails.
SweepTiming sweepTiming(const SweepParams& params, int rate);

// The sweep alone at its peak level, faded in by a half cosine over its first
// octave and out over its last 1/24 octave; double precision. Every render
// function gives nothing when checkSweep(params, rate) fails.
std::vector<double> renderSweep(const SweepParams& params, int rate);
// What a measurement plays: the silence before, the sweep, the silence after.
std::vector<double> renderMeasurementSignal(const SweepParams& params, int rate);
// The inverse filter: the time-reversed sweep under an envelope falling 6 dB
// per octave, scaled so that the sweep convolved with it has 0 dB gain from
// 2·f1 to f2/2 (mean power over those FFT bins). Its length is sweepFrames;
// the sweep convolved with it peaks at index sweepFrames - 1.
std::vector<double> renderInverse(const SweepParams& params, int rate);

}  // namespace measure
