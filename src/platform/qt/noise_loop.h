// The noise loops at an output rate: the looping white or pink noise that the
// noise button, --play and the export play, as mono samples and as a WAVE
// image for the sound player. One loop is 524288 samples at every rate. White
// noise is the stored loop's samples at any rate (flat to half the rate,
// samples spread evenly). Pink noise is made at the rate: 1/sqrt(f) over
// 20 Hz..20 kHz with phases drawn from the stored loop's seed, one inverse FFT of the whole
// loop, so it falls 3 dB per octave and repeats without a click at every
// rate; at 44100 Hz it is the stored loop itself. Nothing is resampled.
// Any thread (the UI thread, the command line's, a file writer's, a worker
// making a loop ahead of its play): the loops made are kept for the whole run.
// A loop is made by its first caller; a second one waits for it, and a reader
// of another loop never does.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "dsp/noise_level.h"

// The calibration noises, for matching the levels of a rig's speakers: pink
// over 500 Hz..2 kHz (calibrationBand) or over 20 Hz..20 kHz
// (calibrationWide), -20 dBFS RMS (AES17), made at every rate from a seed of
// their own (MakeCalibrationNoiseLoop); nothing of them is stored.
enum class NoiseKind { white, pink, calibrationBand, calibrationWide };

// Whether the loop of `kind` is a stored resource (white, pink).
constexpr bool NoiseStored(NoiseKind kind) { return kind == NoiseKind::white || kind == NoiseKind::pink; }

// The resource's name as the button asks for it (names ignore case:
// "WhiteNoise" finds "WHITENOISE"); nullptr for a noise not stored.
constexpr const wchar_t* NoiseResourceName(NoiseKind kind) {
    return kind == NoiseKind::pink ? L"PinkNoise" : kind == NoiseKind::white ? L"WhiteNoise" : nullptr;
}

// The RIFF WAVE image (PCM, mono, 16-bit, `rate` [Hz]) of the loop of `kind`
// at `rate`: at 44100 Hz the stored resource's bytes, at another output rate
// bytes made once, on the first call, in some 50-80 ms (the pink loop's FFT).
// The bytes stay valid and unchanged for the whole run, as a locked resource
// does, so the sound player may play them in place. Empty when `rate` is not
// one of kOutputRates or the stored loop is missing.
std::span<const std::uint8_t> NoiseImage(NoiseKind kind, std::int32_t rate);

// Whether NoiseImage(kind, rate) answers at once: the loop is stored or made
// already (or there is none to make). Never waits.
bool NoiseImageMade(NoiseKind kind, std::int32_t rate);

// The samples of NoiseImage(kind, rate), in order; empty when it is empty.
std::vector<std::int16_t> NoiseLoop(NoiseKind kind, std::int32_t rate);

// NoiseImage(kind, rate) with every sample at `db` (ApplyNoiseLevel): a copy
// for the sound player, which the caller keeps while it plays. At 0 dB the
// same bytes. Empty when NoiseImage is.
std::vector<std::uint8_t> LeveledNoiseImage(NoiseKind kind, std::int32_t rate, double db);

// Peak and RMS [sample] of the loop of `kind` at `rate` and `db`; nullopt when
// there is no loop.
std::optional<SampleLevels> MeasureNoise(NoiseKind kind, std::int32_t rate, double db);
