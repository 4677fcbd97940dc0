// Short English texts for the result codes of the multimedia services.
// Pure; any thread.
#pragma once

#include <cstdint>

// The constant text for `code` (a caller holding a wider result passes its low
// 16 bits); unknown codes give the default text. Never freed by the caller.
const wchar_t* mmErrorText(std::uint16_t code);
