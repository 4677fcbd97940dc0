// Known answers for the Measure window's tests: biquads with their analytic
// gain, a recording made by passing the measurement signal through them in
// double precision, and the reader of what the window saved.
#pragma once

#include <QProcess>
#include <QString>
#include <QStringList>

#include <cmath>
#include <complex>
#include <cstdio>
#include <numbers>
#include <string>
#include <vector>

#include "measure/analysis.h"
#include "measure/measurement_sweep.h"

struct Biquad {
    double b0, b1, b2, a1, a2;  // a0 = 1
    // |H| at `hz`, from the coefficients.
    double gainAt(double hz, double rate) const {
        const auto z1 = std::polar(1.0, -2.0 * std::numbers::pi * hz / rate);
        const auto z2 = z1 * z1;
        return std::abs((b0 + b1 * z1 + b2 * z2) / (1.0 + a1 * z1 + a2 * z2));
    }
};

// The audio EQ cookbook's 2nd-order low-pass at `hz`, quality `q`.
inline Biquad lowPass(double hz, double q, double rate) {
    const double w = 2.0 * std::numbers::pi * hz / rate;
    const double alpha = std::sin(w) / (2.0 * q);
    const double a0 = 1.0 + alpha;
    const double c = std::cos(w);
    return {(1.0 - c) / 2.0 / a0, (1.0 - c) / a0, (1.0 - c) / 2.0 / a0, -2.0 * c / a0, (1.0 - alpha) / a0};
}

// The cookbook's peaking filter: `gainDb` at `hz`, quality `q`.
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

// The measurement signal delayed by `delay` samples, through `filters`, then
// y = x + square·x²: what a device under test hands back, noiseless.
inline std::vector<double> throughDevice(const measure::SweepParams& params, int rate, const std::vector<Biquad>& filters,
                                         std::size_t delay, double square = 0.0) {
    std::vector<double> x = measure::renderMeasurementSignal(params, rate);
    std::vector<double> y(delay, 0.0);
    y.insert(y.end(), x.begin(), x.end());
    for (const Biquad& b : filters) {
        double z1 = 0.0, z2 = 0.0;
        for (double& v : y) {
            const double out = b.b0 * v + z1;
            z1 = b.b1 * v - b.a1 * out + z2;
            z2 = b.b2 * v - b.a2 * out;
            v = out;
        }
    }
    for (double& v : y) v += square * v * v;
    return y;
}

inline measure::AnalysisResult analysedDevice(const measure::SweepParams& params, int rate,
                                              const std::vector<Biquad>& filters, std::size_t delay, double square = 0.0) {
    const std::vector<double> y = throughDevice(params, rate, filters, delay, square);
    return measure::analyse(measure::Recording<double>{y, {}}, params, rate);
}

// Runs the checker of saved files (measure_files.py) with /usr/bin/python3;
// its output in `output`. True when it found everything right.
inline bool savedFilesCheck(const QString& ir, const QString& csv, const QString& png, int rate, long long delay,
                            double f1, double f2, QString* output, double toleranceDb = 0.1) {
    QProcess checker;
    checker.setProcessChannelMode(QProcess::MergedChannels);
    checker.start(QStringLiteral("/usr/bin/python3"),
                  {QStringLiteral(KESTRANE_MEASURE_FILES_SCRIPT), ir, csv, png, QString::number(rate),
                   QString::number(delay), QString::number(f1), QString::number(f2), QString::number(toleranceDb)});
    const bool ended = checker.waitForFinished(60000);
    *output = QString::fromLocal8Bit(checker.readAll());
    return ended && checker.exitStatus() == QProcess::NormalExit && checker.exitCode() == 0;
}
