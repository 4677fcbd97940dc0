// Which noise the noise button plays, and the WAVE resource that holds its
// loop. Pure; any thread.
#pragma once

#include <optional>
#include <string_view>

#include "platform/qt/noise_loop.h"

// The word for the noise in the settings and on the command line.
constexpr const char* NoiseWord(NoiseKind kind) {
    switch (kind) {
    case NoiseKind::pink: return "pink";
    case NoiseKind::calibrationBand: return "calibration-band";
    case NoiseKind::calibrationWide: return "calibration-wide";
    case NoiseKind::white: break;
    }
    return "white";
}

inline std::optional<NoiseKind> NoiseFromWord(std::string_view word) {
    for (const NoiseKind kind :
         {NoiseKind::white, NoiseKind::pink, NoiseKind::calibrationBand, NoiseKind::calibrationWide})
        if (word == NoiseWord(kind)) return kind;
    return std::nullopt;
}
