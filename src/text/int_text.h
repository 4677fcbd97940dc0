// Reading an integer typed by the user, with the desktop platform's rules.
// Pure; any thread.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

// Leading blanks and one sign are allowed; decimal digits, or hexadecimal
// after "$" or "0x"/"0X". Empty text, trailing blanks, any stray character and
// values outside the 32-bit signed range give nullopt. Never throws.
std::optional<std::int32_t> ReadInt32(std::string_view text);
