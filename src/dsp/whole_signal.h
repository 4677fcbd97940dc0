// The whole signal a start would play with given choices, rendered piece by
// piece through the same code the window plays from (RenderFastSweep, the
// stream plan and ChunkStream), and the header of the RIFF WAVE file that
// carries it. Pure; no Qt; any one thread.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <vector>

#include "dsp/chunk_stream.h"
#include "dsp/signal_choices.h"
#include "dsp/signal_types.h"

// Frames the signal has at choices.rate, or -1 when the choices cannot be
// played (rate not an output rate, F1 or F2 not above 0 or above half the
// rate: RangePlayable; seconds not within 0 < s <= kMaxSignalSeconds). Fast sweeps:
// the fewest whole loops lasting at least `seconds`; Slow: the whole sweep,
// markers included (seconds unused); Manual, No sweep: the fewest whole
// 250 ms chunks lasting at least `seconds`.
std::int64_t SignalFrames(const SignalChoices& choices);

// A run as Start begins it, for anything that plays or writes the signal
// without the window: the two sine tables built for the choices and the
// engine set up, so that every caller drives the one engine from the same
// start.
struct SignalRun {
    std::vector<audio_sample> left = std::vector<audio_sample>(kSineTableLength);
    std::vector<audio_sample> right = std::vector<audio_sample>(kSineTableLength);
    ChunkStream stream;
    StreamChoices streamChoices;   // what fillChunk and chunkQueued are given
    std::int32_t loopFrames = 0;   // [frames] a fast sweep's loop, rendered at the start
    std::int32_t chunkFrames = 0;  // [frames] one chunk of a streamed run
};

// Sets `run` up for `choices` at choices.rate: a fast sweep's loop rendered
// into `loop` (loop_samples long, which must be at least
// BufferSamples(choices.rate); kMaxBufferSamples serves every rate); a
// streamed run planned, Manual at the sliders' frequencies with its step
// asked for. False when the choices cannot be played as SignalFrames says
// (the duration is not looked at) or the loop buffer is too short for the rate.
bool BeginSignalRun(const SignalChoices& choices, SignalRun& run, PBuffer loop, std::int32_t loop_samples);

// Receives one piece of interleaved stereo samples, `frames` frames; false
// stops the rendering.
using SignalSink = std::function<bool(const audio_sample* samples, std::size_t frames)>;

// Renders SignalFrames(choices) frames at choices.rate, in order, into `sink`.
// False when the choices cannot be played (nothing is sent) or the sink said stop.
bool RenderSignal(const SignalChoices& choices, const SignalSink& sink);

inline constexpr std::size_t kWaveHeaderBytes = 44;

// The 44 bytes before the samples of a RIFF WAVE file in the output format
// (kChannels, kBitsPerSample) at `rate` [Hz], BytesPerSecond(rate), of
// `frames` frames; frames must keep the file within 4 GiB.
std::array<std::uint8_t, kWaveHeaderBytes> WaveFileHeader(std::uint32_t frames, std::int32_t rate = kSampleRate);
