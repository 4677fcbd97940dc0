#include "dsp/levels.h"

#include <cmath>

double LevelToAmplitude(std::int32_t steps, std::int32_t scale)
{
    if (steps == 0) {
        return 1.0;
    }
    // A real quotient of the two integers, not an integer division.
    return std::pow(10.0, static_cast<double>(-steps) / static_cast<double>(scale));
}
