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
