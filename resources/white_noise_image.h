// The "WHITENOISE" sound: a complete RIFF/WAVE image of mono 16-bit PCM white
// noise at 44100 Hz, 524288 samples (11.889 s), 1048620 bytes. Made from a
// fixed seed, so every build compiles in the same bytes. Pure; any thread.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

inline constexpr std::uint32_t kWhiteNoiseRate = 44100;        // [Hz]
inline constexpr std::size_t kWhiteNoiseSamples = 524288;       // [frames], mono
inline constexpr std::size_t kWaveHeaderBytes = 44;             // RIFF + fmt + data headers
inline constexpr std::size_t kWhiteNoiseImageBytes = kWaveHeaderBytes + 2 * kWhiteNoiseSamples;

// `count` independent samples spread evenly over -32768..32767, the same for
// the same seed.
std::vector<std::int16_t> MakeWhiteNoise(std::size_t count, std::uint64_t seed);

// The RIFF/WAVE image (PCM, 16-bit, canonical 44-byte header) of `samples`
// interleaved over `channels` channels at `rate` [Hz].
std::vector<std::uint8_t> MakeWaveImage(const std::vector<std::int16_t>& samples, std::uint16_t channels,
                                        std::uint32_t rate);

// The program's noise: MakeWaveImage(MakeWhiteNoise(524288, fixed seed), 1, 44100).
std::vector<std::uint8_t> MakeWhiteNoiseImage();
