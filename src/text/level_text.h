// A level in dB as a user types it: a decimal number, optionally signed, with
// blanks around it as anywhere else a number is read; one reading, so every
// option and field that takes a peak level refuses the same texts. Pure; no
// Qt; any thread.
#pragma once

#include <optional>
#include <string_view>

inline constexpr double kPeakLevelMaxDb = 0.0;    // [dBFS] the tables' full scale
inline constexpr double kPeakLevelMinDb = -60.0;  // [dBFS]

// The number `text` holds: sign, digits, at most one point, digits on at
// least one side of it ("-12", "-0.5", "-.5", "3."); spaces and tabs before
// and after are ignored. No exponent, no hexadecimal, no locale's comma.
// nullopt for anything else.
std::optional<double> ParseDecimal(std::string_view text);

// A peak level [dBFS] within kPeakLevelMinDb..kPeakLevelMaxDb; nullopt for
// another text or a number outside that range.
std::optional<double> ParsePeakLevel(std::string_view text);
