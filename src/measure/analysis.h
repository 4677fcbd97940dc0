// The analysis of a measurement's recording: impulse response, delay,
// magnitude and phase response, harmonic distortion H2..H5, peak, clipping,
// signal-to-noise ratio, octave levels and the silent-input verdict. Pure;
// no Qt. analyse() runs on any thread; AnalysisRun runs it on a worker
// thread of its own and can be cancelled.
#pragma once

#include <array>
#include <atomic>
#include <chrono>
#include <cmath>
#include <complex>
#include <cstdint>
#include <functional>
#include <memory>
#include <span>
#include <vector>

#include "measure/measurement_sweep.h"

namespace measure {

inline constexpr int kHighestHarmonic = 5;        // H2..H5
inline constexpr double kSilentPeakDb = -90.0;    // [dBFS] a recording never above this is silent
inline constexpr double kSilentSnrDb = 20.0;      // [dB] below this SNR it is silent too
inline constexpr double kClipLevel = 0.999;       // full scale = 1.0; a peak at or above it clipped

// A recording made while renderMeasurementSignal() played: sample 0 is the
// frame recorded when the signal's first frame (the start of the silence
// before the sweep) left for the output. `reference`, when not empty, is the
// channel wired straight back from the output; then the delay and the
// response are taken against it and the alignment of sample 0 does not
// matter.
template <typename Sample>
struct Recording {
    std::span<const Sample> measured;
    std::span<const Sample> reference;  // empty: none
};

enum class AnalysisStatus {
    ok,
    cancelled,   // nothing else in the result is meaningful
    tooShort,    // the recording ends before the sweep could have: nothing else is meaningful
    tooLarge,    // memory ran out: nothing else is meaningful
    invalidSweep,  // the parameters fail checkSweep(): nothing else is meaningful
};

enum class Smoothing { none, third, sixth, twelfth, twentyFourth };
// 1/n octave of a smoothing (0 for none).
int smoothingFraction(Smoothing s);

struct OctaveLevel {
    double nominal = 0.0;  // [Hz] 31.5, 63, 125, ... 16000: the name
    double centre = 0.0;   // [Hz] 1000·2^k: where it is taken
    double levelDb = 0.0;  // [dB] mean power of the response over the octave; NaN outside the measured band
};

struct AnalysisResult {
    AnalysisStatus status = AnalysisStatus::ok;
    int rate = 0;              // [Hz]
    SweepParams params;

    // The linear impulse response; impulse[i] is at time (i + impulseOffset)/rate
    // after time zero: the sweep's first sample leaving (or, with a reference,
    // its arrival on the reference channel). Its peak is at delaySamples.
    std::vector<double> impulse;
    std::int64_t impulseOffset = 0;  // [samples] <= 0
    std::int64_t delaySamples = 0;   // [samples] time zero to the impulse response's peak
    double delayMs = 0.0;            // [ms]

    double peakDbfs = -INFINITY;     // [dBFS] the measured channel's highest |sample|
    bool clipped = false;            // peak at or above kClipLevel
    double snrDb = 0.0;              // [dB] sweep power over the power of the silence before it; +inf for digital silence
    bool silent = false;             // nothing above kSilentPeakDb, or SNR below kSilentSnrDb
    std::array<OctaveLevel, 10> octaves{};

    // Spectra on a linear grid, bin k at k·binHz: the linear response with the
    // delay taken out (its phase is relative to the impulse's peak; with a
    // reference, divided by the reference's); the measured channel's own
    // fundamental; and each harmonic at its own output frequency
    // (harmonic[m-2] for Hm, so Hm of a fundamental at f is at m·f), on the
    // fundamental's scale.
    double binHz = 0.0;                                 // [Hz]
    std::vector<std::complex<double>> linear;
    std::vector<std::complex<double>> fundamental;
    std::array<std::vector<std::complex<double>>, kHighestHarmonic - 1> harmonic;
    double bandLow = 0.0;   // [Hz] the response holds from here (f1)
    double bandHigh = 0.0;  // [Hz] to here (f2, or less when the rate cannot carry it)
};

// One line of the response as it is plotted and saved.
struct ResponseRow {
    double frequency = 0.0;       // [Hz]
    double magnitudeDb = 0.0;     // [dB]
    double phaseDeg = 0.0;        // [degrees] in (-180, 180], relative to the impulse's peak
    std::array<double, kHighestHarmonic - 1> harmonicDb{};  // [dB] H2..H5 relative to the fundamental at
                                                            // `frequency`; NaN where m·frequency is outside the band
};

// Analyses a recording. cancel, when given, is polled between the stages
// and inside the long loops; once set the result comes back `cancelled`
// soon. Parameters that fail checkSweep() give `invalidSweep`; with a
// reference, the longer channel is cut to the shorter.
AnalysisResult analyse(const Recording<float>& recording, const SweepParams& params, int rate,
                       const std::atomic<bool>* cancel = nullptr);
AnalysisResult analyse(const Recording<double>& recording, const SweepParams& params, int rate,
                       const std::atomic<bool>* cancel = nullptr);

// The response at points spaced 1/48 octave from bandLow to bandHigh (both
// included), smoothed over the given fraction of an octave (power means; the
// phase is not smoothed). Empty unless result.status is ok.
std::vector<ResponseRow> responseRows(const AnalysisResult& result, Smoothing smoothing);
// The magnitude [dB] at one frequency, smoothed as asked; NaN outside the band.
double magnitudeAt(const AnalysisResult& result, double frequency, Smoothing smoothing);

// One analysis on a worker thread of its own. Construct and use from one
// thread (the UI thread); onDone runs once on the worker thread when the
// result is ready (cancelled or not): post from there to the view's thread.
class AnalysisRun {
public:
    AnalysisRun(std::vector<float> measured, std::vector<float> reference, const SweepParams& params, int rate,
                std::function<void()> onDone = {});
    // Cancels and waits for the worker, which gives up at the end of the
    // stage it is in (the longest is making the inverse filter): about a
    // tenth of a second for the default sweep at 48 kHz, up to 3 s for a
    // 60 s sweep at 96 kHz. A view that must not wait calls cancel() and
    // lets the worker end on its own.
    ~AnalysisRun();
    AnalysisRun(const AnalysisRun&) = delete;
    AnalysisRun& operator=(const AnalysisRun&) = delete;

    // Asks the worker to stop; the result becomes `cancelled`. Never waits.
    void cancel();
    // The result is ready. Never waits.
    bool finished() const;
    // Waits up to `timeout` for the result; true when it is ready.
    bool waitFor(std::chrono::milliseconds timeout);
    // The result; precondition: finished(). Moves it out: call once.
    AnalysisResult takeResult();

private:
    struct State;
    std::shared_ptr<State> m_state;
};

}  // namespace measure
