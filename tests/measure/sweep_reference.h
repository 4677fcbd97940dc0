// The measurement sweep written out again from its textbook definition, for
// the tests to compare the library with: x(t) = A·sin(θ(t)), θ(t) = 2π·f1·L·e^(t/L),
// L = round(f1·T / ln(f2/f1)) / f1, a half cosine in over the first octave and
// out over the last 1/24 octave.
#pragma once

#include <cmath>
#include <numbers>
#include <vector>

namespace sweep_reference {

struct Shape {
    double L;         // [s]
    double duration;  // [s]
};

inline Shape shape(double f1, double f2, double seconds)
{
    const double L = std::round(f1 * seconds / std::log(f2 / f1)) / f1;
    return {L, L * std::log(f2 / f1)};
}

inline double envelope(double t, const Shape& s)
{
    const double in = s.L * std::log(2.0);
    const double out = s.L * std::log(2.0) / 24.0;
    double g = 1.0;
    if (t < in)
        g *= 0.5 - 0.5 * std::cos(std::numbers::pi * t / in);
    if (s.duration - t < out)
        g *= 0.5 - 0.5 * std::cos(std::numbers::pi * std::max(0.0, s.duration - t) / out);
    return g;
}

// Harmonic m of the sweep (m = 1: the sweep) at `amplitude`, under the sweep's
// fades, `frames` samples at `rate`, starting `offset` samples in.
inline std::vector<double> harmonic(double f1, double f2, double seconds, int rate, int m, double amplitude,
                                    std::size_t offset, std::size_t frames)
{
    const Shape s = shape(f1, f2, seconds);
    std::vector<double> x(frames, 0.0);
    for (std::size_t n = 0; n + offset < frames; ++n) {
        const double t = static_cast<double>(n) / rate;
        if (t >= s.duration)
            break;
        const double theta = 2.0 * std::numbers::pi * f1 * s.L * std::exp(t / s.L);
        x[n + offset] = amplitude * envelope(t, s) * std::sin(m * theta);
    }
    return x;
}

}  // namespace sweep_reference
