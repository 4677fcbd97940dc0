// Known answers for the Measure window's tests: a recording made by passing the measurement signal through them in
// double precision, and the reader of what the window saved.
#pragma once

#include <QProcess>
#include <QString>
#include <QStringList>

#include <string>
#include <vector>

#include "known_filters.h"
#include "measure/analysis.h"
#include "measure/measurement_sweep.h"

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
