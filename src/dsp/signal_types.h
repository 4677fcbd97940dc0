// Sample, table and buffer types, the choice enumerations, the output format
// and the fixed sizes of the generator. Pure data: no Qt, any thread.
#pragma once

#include <cstdint>

// One PCM sample of one channel, kept within -32767..32767 (-32768 is never produced).
using audio_sample = std::int16_t;

inline constexpr int kSineTableLength = 32768;
using TSineTable = audio_sample[kSineTableLength];
using PSineTable = audio_sample*;  // points at the first entry of a TSineTable

inline constexpr int kBufferSamples = 114660;  // [samples] = 57330 stereo frames, 1.3 s
inline constexpr int kBufferFrames = kBufferSamples / 2;
inline constexpr int kBufferBytes = kBufferSamples * 2;  // 229320
using TBuffer = audio_sample[kBufferSamples];
using PBuffer = audio_sample*;  // points at the first sample of a TBuffer

// The program's one output format: PCM, stereo, 16-bit.
inline constexpr int kSampleRate = 44100;     // [frames/s]
inline constexpr int kChannels = 2;
inline constexpr int kBitsPerSample = 16;
inline constexpr int kFrameBytes = kChannels * kBitsPerSample / 8;    // 4
inline constexpr int kBytesPerSecond = kSampleRate * kFrameBytes;  // 176400

inline constexpr int kChunkMs = 250;          // [ms]
inline constexpr int kSlowSweepTimeMs = 45000;  // [ms]
inline constexpr int kSlowSweepChunks = kSlowSweepTimeMs / kChunkMs;  // 180
inline constexpr int kChunkFrames = kSampleRate * kChunkMs / 1000;  // [frames] of one chunk: 11025

// The output rates the engine renders at [frames/s]: those a sound server's
// output runs at, so that nothing resamples the signal on its way. One rule
// scales every length with the rate; the figures above are its values at
// kSampleRate, where every sample stays what it has always been. The phase
// increment is frequency × 2^30 / rate (PhaseIncrement); sine tables, levels,
// the frequency plan, the steps and the markers do not depend on the rate.
inline constexpr std::int32_t kOutputRates[] = {44100, 48000, 88200, 96000, 176400, 192000};
inline constexpr std::int32_t kMaxOutputRate = 192000;

constexpr bool IsOutputRate(std::int32_t rate)
{
    for (const std::int32_t r : kOutputRates) {
        if (r == rate) return true;
    }
    return false;
}

// [bytes/s] at `rate`: 176400 at 44100 Hz.
constexpr std::int32_t BytesPerSecond(std::int32_t rate) { return rate * kFrameBytes; }
// [frames] of one streamed chunk at `rate`: 250 ms, rate / 4.
constexpr std::int32_t ChunkFrames(std::int32_t rate) { return static_cast<std::int32_t>(std::int64_t{rate} * kChunkMs / 1000); }
// [frames] of the fast sweep's buffer at `rate`: 1.3 s, kBufferFrames × rate / 44100
// (62400 at 48 kHz); whole at every output rate. The loop's slots, its
// leading silence and its length all follow from it as at 44100 Hz.
constexpr std::int32_t BufferFrames(std::int32_t rate) { return static_cast<std::int32_t>(std::int64_t{kBufferFrames} * rate / kSampleRate); }
// [samples] of the fast sweep's buffer at `rate` (the renderer's buffer_bytes): 124800 at 48 kHz.
constexpr std::int32_t BufferSamples(std::int32_t rate) { return 2 * BufferFrames(rate); }
// [samples] a buffer must hold to serve every output rate: 499200.
inline constexpr std::int32_t kMaxBufferSamples = BufferSamples(kMaxOutputRate);

static_assert(BufferSamples(kSampleRate) == kBufferSamples && ChunkFrames(kSampleRate) == kChunkFrames);
static_assert(BufferSamples(48000) == 124800 && ChunkFrames(48000) == 12000);

// [Hz] the highest frequency a signal at `rate` can carry: the whole number
// below half the rate. At half the rate every sample of a sine falls on a
// zero crossing (digital silence); above it a tone folds to another frequency.
constexpr std::int32_t HighestFrequency(std::int32_t rate) { return (rate - 1) / 2; }

// True when F1 and F2 [Hz] can be played faithfully at `rate`: both above 0
// and neither above HighestFrequency(rate). Manual's sliders stay within
// F1..F2, so F2 bounds them too. Window, command line and player ask this.
constexpr bool RangePlayable(std::int32_t f_min, std::int32_t f_max, std::int32_t rate)
{
    return f_min > 0 && f_max > 0 && f_min <= HighestFrequency(rate) && f_max <= HighestFrequency(rate);
}

// Phases are 30-bit fractions of a period held in 32-bit accumulators.
inline constexpr std::uint32_t kPhaseMask = (1u << 30) - 1;

enum ranges { lf, mf, hf, wide };
enum modes { logarithmic, linear };
enum speeds { fast_stepped, fast_smooth, slow, manual, no_sweep };
enum out_levels { phase_normal, phase_reverse, independent };
enum directions { up, down, holding };

inline constexpr bool IsLoopingSpeed(speeds s) { return s == fast_stepped || s == fast_smooth; }

// Steps of the fast sweep's loop: 1000 small ones (smooth) or 20 audible ones.
inline constexpr int FastSweepSteps(speeds s) { return s == fast_smooth ? 1000 : 20; }
