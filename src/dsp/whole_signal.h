// The whole signal a start would play with given choices, rendered piece by
// piece through the same code the window plays from (RenderFastSweep, the
// stream plan and ChunkStream), and the header of the RIFF WAVE file that
// carries it. Pure; no Qt; any one thread.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>

#include "dsp/signal_types.h"

// Longest signal written [s]: an hour, about 635 MB.
inline constexpr double kMaxSignalSeconds = 3600.0;
inline constexpr double kDefaultSignalSeconds = 10.0;

// Every choice of the window that shapes the samples.
struct SignalChoices {
    std::int32_t f_min = 20;     // [Hz] F1
    std::int32_t f_max = 20000;  // [Hz] F2
    modes log_lin = logarithmic;
    speeds speed = fast_smooth;
    bool do_markers = false;       // half-octave markers (Slow only)
    double left_amplitude = 0.0;   // 0..1, as the left table is built
    double right_amplitude = 0.0;  // 0..1, not negated
    out_levels out_level = phase_normal;
    double manual_fl = 0.0;  // [Hz] Manual: the frequencies the sliders give
    double manual_fr = 0.0;  // [Hz]
    directions manual_direction = holding;  // Manual: a step asked for before the start
    double seconds = kDefaultSignalSeconds;  // fast sweeps, Manual, No sweep [s]
};

// Frames the signal has, or -1 when the choices cannot be played (F1 or F2
// not above 0, seconds not within 0 < s <= kMaxSignalSeconds). Fast sweeps:
// the fewest whole loops lasting at least `seconds`; Slow: the whole sweep,
// markers included (seconds unused); Manual, No sweep: the fewest whole
// 250 ms chunks lasting at least `seconds`.
std::int64_t SignalFrames(const SignalChoices& choices);

// Receives one piece of interleaved stereo samples, `frames` frames; false
// stops the rendering.
using SignalSink = std::function<bool(const audio_sample* samples, std::size_t frames)>;

// Renders SignalFrames(choices) frames, in order, into `sink`. False when the
// choices cannot be played (nothing is sent) or the sink said stop.
bool RenderSignal(const SignalChoices& choices, const SignalSink& sink);

inline constexpr std::size_t kWaveHeaderBytes = 44;

// The 44 bytes before the samples of a PCM, 16-bit, 44100 Hz stereo RIFF
// WAVE file of `frames` frames; frames must keep the file within 4 GiB.
std::array<std::uint8_t, kWaveHeaderBytes> WaveFileHeader(std::uint32_t frames);
