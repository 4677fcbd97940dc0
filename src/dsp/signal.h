// Sine tables, the phase-accumulator renderer, the fast-sweep loop, the plan
// of a streamed run and the half-octave band number. Pure functions with
// explicit inputs; called on the UI thread, never on the audio thread.
#pragma once

#include <cstdint>
#include <vector>

#include "dsp/signal_types.h"

// Fills `table` with one period of amplitude × sin, scaled to 32767, ties to even,
// with exact quarter-wave symmetry. amplitude in -1..1; a value outside is held
// to that range and NaN gives a silent table.
void BuildSineTable(double amplitude, PSineTable table);

// Phase increment per frame for `frequency` [Hz] at `rate` [frames/s]:
// frequency × 2^30 / rate, ties to even, reduced modulo 2^30 (negative
// frequencies wrap). NaN and infinities give 0, and so does a rate of 0.
std::uint32_t PhaseIncrement(double frequency, std::int32_t rate = kSampleRate);

// Writes `count` frames of one channel into `buffer`, starting at sample index
// `start` (the first frame's left sample). The channel follows from the table:
// when `table` is the very pointer `right_sine_table`, the odd (right) samples
// are written, otherwise the even (left) ones. `phase` is left after the last frame,
// within 0..2^30-1. A frequency of 0 holds the phase, a negative one runs it
// backwards. count <= 0 writes nothing and leaves `phase` alone. The caller keeps
// start + 2 × count within the buffer. The phase steps by PhaseIncrement(frequency, rate).
void RenderTone(PSineTable table, PSineTable right_sine_table, PBuffer buffer, double frequency,
                std::uint32_t& phase, std::int32_t start, std::int32_t count, std::int32_t rate = kSampleRate);

struct FastSweepResult {
    std::int32_t frames;  // [frames] written: (a + a div 3) × (buffer_bytes div (2 × (a + a div 3)))
    double f_step;        // [Hz] per step, linear law
    double f_ratio;       // per step, logarithmic law
    double fl;            // [Hz] one step beyond the last step rendered
    double fr;
};

// Renders the looping fast sweep of `steps` steps from f_min to f_max into buffer
// (buffer_bytes samples long) at `rate`: a third of the slots silent, then the
// sweep. At an output rate the buffer is BufferSamples(rate) samples, so the
// loop lasts as long at every rate.
// Writes nothing and returns 0 frames (f_step 0, f_ratio 1, fl = fr = f_min) for a
// range UsableRange refuses, for steps < 1, and when a slot would be shorter than
// one frame. One step has no spacing: it plays f_min with f_step 0 and f_ratio 1.
FastSweepResult RenderFastSweep(PBuffer buffer, std::int32_t steps, std::int32_t f_min, std::int32_t f_max,
                                modes log_lin, PSineTable left_sine_table, PSineTable right_sine_table,
                                std::int32_t buffer_bytes = kBufferSamples, std::int32_t rate = kSampleRate);

// True when f_min and f_max can be planned: both above 0, so the logarithms of
// the plan and of the half-octave band are defined.
bool UsableRange(std::int32_t f_min, std::int32_t f_max);

struct StreamPlan {
    bool usable = false;     // false: refused (see PlanStream); nothing else is set
    std::int32_t rate = kSampleRate;  // [frames/s] the run's output rate
    std::int32_t chunkBytes = 0;  // [bytes] of one chunk: BytesPerSecond(rate) / 4 for 250 ms
    double f_ratio = 0.0;
    double f_inv_ratio = 0.0;
    double f_step = 0.0;     // [Hz]
    double fl = 0.0;         // [Hz] first chunk
    double fr = 0.0;
    std::vector<double> chunk_freq;  // slow sweep only: slow_sweep_chunks entries [Hz]
    std::int32_t current_octave = 0;
    std::int32_t next_octave = 0;
};

// The plan of a streamed run (slow, manual, no_sweep). For manual the caller
// then sets fl and fr from the sliders (the octaves here are those of f_min;
// the band is unused in a manual run). Refuses (usable = false) a range whose
// logarithms are undefined (UsableRange), a rate outside 1..kMaxOutputRate, a
// chunk_ms whose chunk does not fit one buffer of BufferFrames(rate) frames
// (1..1300 ms fit), and a slow sweep of fewer than one chunk.
StreamPlan PlanStream(speeds speed, modes log_lin, std::int32_t f_min, std::int32_t f_max,
                      std::int32_t slow_sweep_chunks = kSlowSweepChunks, std::int32_t chunk_ms = kChunkMs,
                      std::int32_t rate = kSampleRate);

// Half-octave band: trunc(log10(f) / 0.150514997832). For f <= 0 and NaN (a manual
// chirp can get there; the band is unused then) the result is INT32_MIN; +inf
// gives INT32_MAX.
std::int32_t HalfOctaveIndex(double frequency);
