// Filters whose answer is known analytically, for the measurement tests: the
// audio EQ cookbook's biquads with their gain from the coefficients, and the
// test relay's arguments that apply them. Pure.
#pragma once

#include <cmath>
#include <complex>
#include <cstdio>
#include <numbers>
#include <string>
#include <vector>

struct Biquad {
    double b0, b1, b2, a1, a2;  // a0 = 1
    // |H| at `hz` [Hz], from the coefficients.
    double gainAt(double hz, double rate) const {
        const auto z1 = std::polar(1.0, -2.0 * std::numbers::pi * hz / rate);
        const auto z2 = z1 * z1;
        return std::abs((b0 + b1 * z1 + b2 * z2) / (1.0 + a1 * z1 + a2 * z2));
    }
};

// The cookbook's 2nd-order low-pass at `hz` [Hz], quality `q`.
inline Biquad lowPass(double hz, double q, double rate) {
    const double w = 2.0 * std::numbers::pi * hz / rate;
    const double alpha = std::sin(w) / (2.0 * q);
    const double a0 = 1.0 + alpha;
    const double c = std::cos(w);
    return {(1.0 - c) / 2.0 / a0, (1.0 - c) / a0, (1.0 - c) / 2.0 / a0, -2.0 * c / a0, (1.0 - alpha) / a0};
}

// The cookbook's peaking filter: `gainDb` [dB] at `hz` [Hz], quality `q`.
inline Biquad peak(double hz, double gainDb, double q, double rate) {
    const double A = std::pow(10.0, gainDb / 40.0);
    const double w = 2.0 * std::numbers::pi * hz / rate;
    const double alpha = std::sin(w) / (2.0 * q);
    const double c = std::cos(w);
    const double a0 = 1.0 + alpha / A;
    return {(1.0 + alpha * A) / a0, -2.0 * c / a0, (1.0 - alpha * A) / a0, -2.0 * c / a0, (1.0 - alpha / A) / a0};
}

// The filters the device under test applies: 1 kHz low-pass, +6 dB at 3 kHz.
inline std::vector<Biquad> knownFilters(double rate) {
    return {lowPass(1000.0, 1.0 / std::numbers::sqrt2, rate), peak(3000.0, 6.0, 1.0, rate)};
}

inline double analyticDb(const std::vector<Biquad>& filters, double hz, double rate) {
    double gain = 1.0;
    for (const Biquad& b : filters) gain *= b.gainAt(hz, rate);
    return 20.0 * std::log10(gain);
}

// The test relay's arguments for `filters`, every digit of each coefficient,
// so that it filters with the coefficients whose response the test expects.
inline std::vector<std::string> relayFilterArguments(const std::vector<Biquad>& filters) {
    const auto exact = [](double value) {
        char text[40];
        std::snprintf(text, sizeof text, "%.17g", value);
        return std::string(text);
    };
    std::vector<std::string> arguments;
    for (const Biquad& b : filters)
        arguments.insert(arguments.end(), {"--biquad", exact(b.b0), exact(b.b1), exact(b.b2), exact(b.a1), exact(b.a2)});
    return arguments;
}
