#include "pink_noise_image.h"

#include <cmath>
#include <complex>

#include "dsp/vector_state.h"
#include "fft.h"
#include "pcg32.h"
#include "white_noise_image.h"

namespace {

constexpr std::uint64_t kPinkNoiseSeed = 0x50696E6B'4E6F6973ull;
constexpr std::uint64_t kCalibrationSeed = 0x43616C69'62726174ull;

}  // namespace

std::vector<std::int16_t> MakePinkNoise(std::size_t count, std::uint64_t seed, double rmsDb, std::uint32_t rate) {
    return MakePinkBandNoise(count, seed, kPinkNoiseLowHz, kPinkNoiseHighHz, 32768.0 * std::pow(10.0, rmsDb / 20.0),
                             rate);
}

std::vector<std::int16_t> MakePinkBandNoise(std::size_t count, std::uint64_t seed, double lowHz, double highHz,
                                            double rmsSample, std::uint32_t rate) {
    // Half a million calls of libm (sqrt, sin, cos, nearbyint) follow.
    ClearUpperVectorState();
    const double pi = std::acos(-1.0);
    const double binHz = static_cast<double>(rate) / static_cast<double>(count);
    Pcg32 random(seed);
    std::vector<std::complex<double>> spectrum(count);
    for (std::size_t k = 1; k < count / 2; ++k) {
        // A phase drawn for every bin, so the band edges do not shift the phases inside.
        const double phase = 2.0 * pi * static_cast<double>(random.next()) / 4294967296.0;
        const double f = static_cast<double>(k) * binHz;
        if (f < lowHz || f > highHz) continue;
        // Power 1/f: the same power in every octave, 3 dB less per octave per hertz.
        spectrum[k] = std::polar(1.0 / std::sqrt(f), phase);
        spectrum[count - k] = std::conj(spectrum[k]);  // a real signal
    }
    InverseFft(spectrum);

    double squares = 0.0;
    for (const auto& value : spectrum) squares += value.real() * value.real();
    const double rms = std::sqrt(squares / static_cast<double>(count));
    const double gain = rms > 0.0 ? rmsSample / rms : 0.0;
    std::vector<std::int16_t> samples(count);
    for (std::size_t i = 0; i < count; ++i) {
        const double value = std::nearbyint(gain * spectrum[i].real());
        samples[i] = static_cast<std::int16_t>(std::fmax(-32767.0, std::fmin(32767.0, value)));
    }
    return samples;
}

std::vector<std::int16_t> MakePinkNoiseLoop(std::uint32_t rate) {
    return MakePinkNoise(kWhiteNoiseSamples, kPinkNoiseSeed, kPinkNoiseRmsDb, rate);
}

std::vector<std::int16_t> MakeCalibrationNoiseLoop(bool wide, std::uint32_t rate) {
    // AES17: a full-scale sine's RMS, 32767/sqrt(2), is the 0 dB the level counts from.
    const double rms = 32767.0 / std::sqrt(2.0) * std::pow(10.0, kCalibrationRmsDbfs / 20.0);
    return wide ? MakePinkBandNoise(kWhiteNoiseSamples, kCalibrationSeed, kPinkNoiseLowHz, kPinkNoiseHighHz, rms, rate)
                : MakePinkBandNoise(kWhiteNoiseSamples, kCalibrationSeed, kCalibrationBandLowHz, kCalibrationBandHighHz,
                                    rms, rate);
}

std::vector<std::uint8_t> MakePinkNoiseImage() { return MakeWaveImage(MakePinkNoiseLoop(kWhiteNoiseRate), 1, kWhiteNoiseRate); }
