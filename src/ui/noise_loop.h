// The stored noise loops at the noise's own level: the image the noise button
// plays and the read-out of its level. UI thread or the command line's only thread.
#pragma once

#include <cstdint>
#include <optional>
#include <vector>

#include "dsp/noise_level.h"
#include "ui/noise_kind.h"

// The loop's samples (mono, in order) at `db` (ApplyNoiseLevel); empty when
// the loop is not stored as the program stores it (mono, 16-bit, at the output rate).
std::vector<audio_sample> LeveledNoiseLoop(NoiseKind kind, double db);

// A copy of the loop's stored RIFF WAVE image with its samples at `db`, for the
// sound player; empty as for LeveledNoiseLoop.
std::vector<std::uint8_t> LeveledNoiseImage(NoiseKind kind, double db);

// Peak and RMS [sample] of the loop at `db`; nullopt when it is not stored.
std::optional<SampleLevels> MeasureNoise(NoiseKind kind, double db);
