// Reading an integer typed by the user, with the desktop platform's rules.
// Pure; any thread.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

// Leading blanks (spaces and tabs) and one sign are allowed; then decimal
// digits, or hexadecimal digits after "$" or "0x"/"0X" (the sign goes before
// the prefix: "-$10" is -16). Empty text, a bare sign or prefix, trailing
// blanks, any stray character and values outside the 32-bit signed range give
// nullopt. Hexadecimal is read as a magnitude like decimal, so "$80000000" and
// above are out of range rather than wrapping to negative numbers, while
// "-$80000000" is INT32_MIN. Never throws.
std::optional<std::int32_t> ReadInt32(std::string_view text);
