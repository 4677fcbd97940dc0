// The "PINKNOISE" sound: a complete RIFF/WAVE image of mono 16-bit PCM pink
// noise at 44100 Hz, 524288 samples (11.889 s), the same format and length as
// the white noise. Made from a fixed seed, so every build compiles in the same
// bytes. Pure; any thread.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "white_noise_image.h"

// The band that is pink: power falls 3 dB per octave from the low edge to the
// high edge; nothing outside it (no sub-sonic rumble to move cones). [Hz]
inline constexpr double kPinkNoiseLowHz = 20.0;
inline constexpr double kPinkNoiseHighHz = 20000.0;
// The loop's RMS level against full scale (32768) [dB]. Noise of this kind
// peaks some 14.4 dB above its RMS, so this is about as loud as it can be
// without clipping (its peak stands at -0.55 dB).
inline constexpr double kPinkNoiseRmsDb = -15.0;

// `count` samples (a power of two) of pink noise at `rate` [Hz] whose RMS is
// `rmsDb` [dB] below full scale, the same for the same seed and rate. Built in the
// frequency domain: every bin of the band gets the magnitude 1/sqrt(f) and a
// pseudo-random phase, and one inverse FFT of the whole length gives the
// samples. So the loop is exactly periodic: its last sample runs on into its
// first as smoothly as any two neighbours. Samples beyond +-32767 are clipped.
std::vector<std::int16_t> MakePinkNoise(std::size_t count, std::uint64_t seed, double rmsDb,
                                        std::uint32_t rate = kWhiteNoiseRate);

// The program's pink loop at `rate` [Hz]: MakePinkNoise(524288, fixed seed,
// kPinkNoiseRmsDb, rate). The same band and level at every rate, from one
// inverse FFT of the whole loop, so it repeats without a click; at 44100 Hz
// the samples of MakePinkNoiseImage().
std::vector<std::int16_t> MakePinkNoiseLoop(std::uint32_t rate);

// The calibration noises' level: RMS against a full-scale sine (AES17: a sine
// of peak 32767 reads 0 dB, so a level is 20*log10(rms/32767) + 3.01) [dB].
inline constexpr double kCalibrationRmsDbfs = -20.0;
// The narrow calibration band, where a sound level meter and a room agree
// best [Hz]; the wide one is the pink band.
inline constexpr double kCalibrationBandLowHz = 500.0;
inline constexpr double kCalibrationBandHighHz = 2000.0;

// `count` samples (a power of two) at `rate` [Hz] with power 1/f (3 dB less
// per octave) from `lowHz` to `highHz` and nothing outside, phases from
// `seed`, one inverse FFT, scaled to the RMS `rmsSample` [sample]: an exactly
// periodic loop. Samples beyond +-32767 are clipped.
std::vector<std::int16_t> MakePinkBandNoise(std::size_t count, std::uint64_t seed, double lowHz, double highHz,
                                            double rmsSample, std::uint32_t rate);

// The program's calibration loops at `rate` [Hz], 524288 samples each, at
// kCalibrationRmsDbfs: pink over kCalibrationBandLowHz..kCalibrationBandHighHz
// (`wide` false) or over the pink band (`wide` true).
std::vector<std::int16_t> MakeCalibrationNoiseLoop(bool wide, std::uint32_t rate);

// The program's pink noise: the WAVE image of MakePinkNoise(524288, fixed seed,
// kPinkNoiseRmsDb), mono, 44100 Hz.
std::vector<std::uint8_t> MakePinkNoiseImage();
