// Which noise the noise button plays, and the WAVE resource that holds its
// loop. Pure; any thread.
#pragma once

#include <optional>
#include <string_view>

enum class NoiseKind { white, pink };

// The resource's name as the button asks for it (names ignore case:
// "WhiteNoise" finds "WHITENOISE").
constexpr const wchar_t* NoiseResourceName(NoiseKind kind) {
    return kind == NoiseKind::pink ? L"PinkNoise" : L"WhiteNoise";
}

// The word for the noise in the settings and on the command line.
constexpr const char* NoiseWord(NoiseKind kind) { return kind == NoiseKind::pink ? "pink" : "white"; }

inline std::optional<NoiseKind> NoiseFromWord(std::string_view word) {
    if (word == "white") return NoiseKind::white;
    if (word == "pink") return NoiseKind::pink;
    return std::nullopt;
}
