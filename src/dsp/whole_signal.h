// The whole signal a start would play with given choices, rendered piece by
// piece through the same code the window plays from (RenderFastSweep, the
// stream plan and ChunkStream), and the header of the RIFF WAVE file that
// carries it. Pure; no Qt; any one thread.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>

#include "dsp/signal_choices.h"
#include "dsp/signal_types.h"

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

// The 44 bytes before the samples of a RIFF WAVE file in the output format
// (kSampleRate, kChannels, kBitsPerSample) of `frames` frames; frames must
// keep the file within 4 GiB.
std::array<std::uint8_t, kWaveHeaderBytes> WaveFileHeader(std::uint32_t frames);
