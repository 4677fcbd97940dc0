// F1 and F2 of each frequency range choice. Shared by the window and the
// command line. Pure; any thread.
#pragma once

#include <cstdint>

#include "dsp/signal_types.h"

struct FrequencyRange {
    std::int32_t f_min;  // [Hz]
    std::int32_t f_max;  // [Hz]
};

constexpr FrequencyRange RangeFrequencies(ranges r)
{
    switch (r) {
    case lf: return {50, 1000};
    case mf: return {300, 3000};
    case hf: return {1000, 15000};
    case wide: break;
    }
    return {20, 20000};
}
