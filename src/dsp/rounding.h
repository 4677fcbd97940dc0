// Rounding of doubles to whole numbers, nearest with ties to even, the rule
// of every sample value and phase increment. Pure; any thread.
#pragma once

#include <cmath>

// Nearest whole number, ties to even, whatever the floating-point
// environment's rounding mode is. NaN and infinities come back unchanged.
inline double RoundTiesToEven(double x)
{
    const double nearest = std::round(x);  // ties away from zero
    if (std::fabs(x - std::trunc(x)) == 0.5) {
        return 2.0 * std::round(x * 0.5);
    }
    return nearest;
}
