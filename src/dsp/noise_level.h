// The noise's own level, in dB below the stored loop, and the level read-outs
// in dBFS. Full scale is the sine tables' peak, 32767: a sine of that peak is
// 0 dBFS, in peak and (AES17) in RMS alike. Pure; any thread.
#pragma once

#include <cstddef>

#include "dsp/signal_types.h"

inline constexpr double kNoiseLevelMax = 0.0;    // [dB] the stored loop, sample for sample
inline constexpr double kNoiseLevelMin = -60.0;  // [dB]
inline constexpr double kFullScalePeak = 32767.0;  // [sample] the sine tables' peak

// Whether `db` is a level the noise takes: kNoiseLevelMin..kNoiseLevelMax, finite.
bool ValidNoiseLevel(double db);

// 10^(db/20): exactly 1 at 0 dB.
double NoiseLevelGain(double db);

// Applies `db` to `count` samples in place: each times the gain, rounded to
// nearest with ties to even, held to ±32767. At 0 dB nothing changes, so the
// stored loop plays sample for sample.
void ApplyNoiseLevel(audio_sample* samples, std::size_t count, double db);

// The peak [sample] of a sine table built with `amplitude` (0..1, as
// BuildSineTable rounds it): what a channel plays at its loudest.
double SinePeak(double amplitude);

// Peak and RMS [sample] of `count` samples.
struct SampleLevels {
    double peak = 0.0;
    double rms = 0.0;
};
SampleLevels MeasureSamples(const audio_sample* samples, std::size_t count);

// 20·log10(peak/32767); -infinity for 0.
double PeakDbfs(double peak);
// 20·log10(rms/32767) + 3.01 (AES17: a full-scale sine's RMS reads 0 dBFS); -infinity for 0.
double RmsDbfs(double rms);
