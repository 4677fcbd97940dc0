#include "dsp/noise_level.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <limits>

#include "dsp/rounding.h"
#include "dsp/vector_state.h"

bool ValidNoiseLevel(double db) { return std::isfinite(db) && db >= kNoiseLevelMin && db <= kNoiseLevelMax; }

double NoiseLevelGain(double db) { return db == 0.0 ? 1.0 : std::pow(10.0, db / 20.0); }

void ApplyNoiseLevel(audio_sample* samples, std::size_t count, double db) {
    // At 0 dB even a -32768 in the loop stays as stored.
    if (db == 0.0) return;
    const double gain = NoiseLevelGain(db);
    // A loop's half million roundings, libm's each.
    ClearUpperVectorState();
    for (std::size_t i = 0; i < count; ++i)
        samples[i] = static_cast<audio_sample>(
            std::clamp(RoundTiesToEven(double(samples[i]) * gain), -kFullScalePeak, kFullScalePeak));
}

double SinePeak(double amplitude) {
    // As BuildSineTable: the amplitude held to 0..1, the peak rounded like every entry.
    const double a = std::isnan(amplitude) ? 0.0 : std::clamp(std::fabs(amplitude), 0.0, 1.0);
    return RoundTiesToEven(a * kFullScalePeak);
}

SampleLevels MeasureSamples(const audio_sample* samples, std::size_t count) {
    SampleLevels levels;
    if (count == 0) return levels;
    double squares = 0.0;
    for (std::size_t i = 0; i < count; ++i) {
        const double v = samples[i];
        levels.peak = std::max(levels.peak, std::fabs(v));
        squares += v * v;
    }
    levels.rms = std::sqrt(squares / double(count));
    return levels;
}

double PeakDbfs(double peak) {
    return peak > 0.0 ? 20.0 * std::log10(peak / kFullScalePeak) : -std::numeric_limits<double>::infinity();
}

double RmsDbfs(double rms) {
    // 20·log10(√2) = 3.0103: the RMS of a sine is its peak over √2.
    return rms > 0.0 ? 20.0 * std::log10(rms / kFullScalePeak) + 20.0 * std::log10(std::sqrt(2.0))
                     : -std::numeric_limits<double>::infinity();
}
