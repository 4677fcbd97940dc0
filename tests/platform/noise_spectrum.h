// Measurements of a noise loop's spectrum as a listener's meter would take
// them, for the tests of the pink loops: third-octave bands, their slope and
// their distance from pink. Pure; any thread.
#pragma once

#include <algorithm>
#include <cmath>
#include <complex>
#include <cstdint>
#include <vector>

#include "fft.h"

// The power of each bin of the whole loop's spectrum. The loop repeats, so
// one pass is one period and its spectrum is the looped sound's.
inline std::vector<double> powerSpectrum(const std::vector<std::int16_t>& s) {
    std::vector<std::complex<double>> x(s.begin(), s.end());
    ForwardFft(x);
    std::vector<double> power(x.size() / 2 + 1);
    for (std::size_t k = 0; k < power.size(); ++k) power[k] = std::norm(x[k]);
    return power;
}

struct Band {
    double centre;   // [Hz] geometric
    double density;  // [dB] mean power per bin
};

// Third-octave bands from 20 Hz up to 20 kHz (the last one cut off there),
// each the mean of its bins: the averaged spectrum.
inline std::vector<Band> thirdOctaveBands(const std::vector<double>& power, std::size_t loopLength, double rate) {
    const double binHz = rate / static_cast<double>(loopLength);
    std::vector<Band> bands;
    for (double low = 20.0; low < 20000.0 - 1.0; low *= std::cbrt(2.0)) {
        const double high = std::min(low * std::cbrt(2.0), 20000.0);
        double sum = 0;
        std::size_t bins = 0;
        for (auto k = static_cast<std::size_t>(std::ceil(low / binHz)); k * binHz < high; ++k, ++bins) sum += power[k];
        bands.push_back({std::sqrt(low * high), 10.0 * std::log10(sum / static_cast<double>(bins))});
    }
    return bands;
}

// The least-squares slope of density over octaves [dB per octave].
inline double slopeOf(const std::vector<Band>& bands) {
    double sx = 0, sy = 0, sxx = 0, sxy = 0;
    for (const Band& b : bands) {
        const double x = std::log2(b.centre);
        sx += x;
        sy += b.density;
        sxx += x * x;
        sxy += x * b.density;
    }
    const double n = static_cast<double>(bands.size());
    return (n * sxy - sx * sy) / (n * sxx - sx * sx);
}

// The largest distance of a band from the line falling exactly 3 dB per
// octave (10 log10 2) that best fits them all [dB].
inline double deviationFromPink(const std::vector<Band>& bands) {
    const double pinkSlope = -10.0 * std::log10(2.0);
    double offset = 0;
    for (const Band& b : bands) offset += b.density - pinkSlope * std::log2(b.centre);
    offset /= static_cast<double>(bands.size());
    double worst = 0;
    for (const Band& b : bands) worst = std::max(worst, std::abs(b.density - offset - pinkSlope * std::log2(b.centre)));
    return worst;
}

