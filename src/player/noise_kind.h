// Which noise the noise button plays, and the WAVE resource that holds its
// loop. Pure; any thread.
#pragma once

#include <optional>
#include <string_view>

#include "platform/noise_loop.h"

// The word for the noise in the settings and on the command line.
constexpr const char* NoiseWord(NoiseKind kind) { return kind == NoiseKind::pink ? "pink" : "white"; }

inline std::optional<NoiseKind> NoiseFromWord(std::string_view word) {
    if (word == "white") return NoiseKind::white;
    if (word == "pink") return NoiseKind::pink;
    return std::nullopt;
}
