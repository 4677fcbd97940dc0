// The command line's measurement: kestrane --measure --device OUT --input IN
// [--speakers SPEAKER] [--reference left|right] [--f1 HZ] [--f2 HZ]
// [--seconds S] [--level DB] [--ir FILE] [--response FILE]. Plays the
// measurement sweep on one speaker of the output while recording the input
// (MeasurementSession), prints the delay, the peak, the SNR, a clip warning
// and the octave levels, and writes the impulse response (32-bit float WAVE)
// and the response (CSV). The only thread.
#pragma once

#include <QString>
#include <QStringList>

#include <vector>

#include "app/sound_file.h"

#include "measure/analysis.h"

// Whether the arguments (the program's name first) ask for a measurement.
bool IsMeasureCommand(const QStringList& arguments);

// Runs the measurement the arguments ask for: 0 once it is printed and its
// files written; 1 after one line on stderr for a measurement that failed
// or a file that could not be written (then no file is left); 2 (kUsageStatus)
// for a bad option or value, with the limit named.
int RunMeasureCommand(int argc, char** argv, const QStringList& arguments);

// Any thread. The response as CSV: a header, then one line per row of
// responseRows(result, none): frequency [Hz], magnitude [dB], phase
// [degrees], H2..H5 [dB] (empty where a harmonic is outside the band).
QByteArray ResponseCsv(const measure::AnalysisResult& result);

// Any thread. Writes `samples` (mono, full scale ±1.0) to `path` in `format`
// (its channels taken as 1), all or nothing as WriteSoundFile; `error` gets
// the reason.
bool WriteMonoFile(const QString& path, const std::vector<double>& samples, SoundFormat format, QString* error);
