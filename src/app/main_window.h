// The program's top-level window: a menu bar (File, Output, Noise, Measure, Help) above the generator
// window (ui/generator_window.h, TfVireno), which it hosts unchanged as its client area, and a status line of
// levels below it. UI thread.
#pragma once

#include <QMainWindow>
#include <QPointer>
#include <QString>
#include <QTimer>

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/sound_file.h"
#include "dsp/signal_types.h"
#include "platform/device/speakers.h"
#include "player/noise_player.h"
#include "player/speaker_walk.h"

class TfVireno;
class QAction;
class QMenu;
class QProgressDialog;
class OutputMenu;
class BackgroundSignalFile;
class NoiseMenu;
class LevelStatus;
class QShortcut;
class MeasureWindow;

// The status line's output: "System default" or the chosen output's name,
// then the rate it plays at [Hz] ("48 kHz"); just the name for a rate not known (0).
QString OutputStatusText(const std::string& selected, std::int32_t rate);

class MainWindow : public QMainWindow {
    Q_OBJECT
public:
    explicit MainWindow(QWidget* parent = nullptr);
    // Cancels an export still running and joins its thread.
    ~MainWindow() override;

    TfVireno* vireno() const { return m_vireno; }
    QMenu* fileMenu() const { return m_fileMenu; }
    QMenu* helpMenu() const { return m_helpMenu; }
    QMenu* measureMenu() const { return m_measureMenu; }
    // Measure menu "Measure response…": shows the Measure window, made on
    // first use, a top-level window of its own beside this one.
    void showMeasureWindow();
    // nullptr until first shown.
    MeasureWindow* measureWindow() const { return m_measureWindow; }
    OutputMenu* outputMenu() const { return m_outputMenu; }
    NoiseMenu* noiseMenu() const { return m_noiseMenu; }
    // The status line below the client area; LevelStatus::setOutputText
    // puts the output's name and rate on its right.
    LevelStatus* levelStatus() const { return m_levelStatus; }

    // Asks in one dialog for a duration (not for Slow, which is always the
    // whole sweep), the file's rate (one of kOutputRates, exportRate()
    // chosen first) and its sample format (16-bit first), then for a file
    // name, then starts the export.
    void exportWavInteractively();
    // Where the export dialog's rate comes from: the rate the output runs at,
    // so that a file plays as the window does. Until set, and whenever it
    // gives a rate that is not an output rate, kSampleRate.
    void setExportRateSource(std::function<std::int32_t()> source) { m_exportRateSource = std::move(source); }
    // [Hz] The rate the export dialog offers first.
    std::int32_t exportRate() const;
    // Starts writing what Start would play with the present choices to `path`
    // ([s] `seconds` for all but Slow, at `rate` [Hz], in `format`: 24-bit and
    // float from the double-precision renderer, dithered at 24 bits) on a thread of its own, behind a
    // progress dialog with Cancel; the window stays usable and a signal
    // playing goes on. The choices are taken now. A failure is shown in a
    // warning; a failure or a cancel leaves no file behind. False, doing
    // nothing, while another export runs.
    bool startExport(const QString& path, double seconds, std::int32_t rate = kSampleRate,
                     SampleFormat format = SampleFormat::s16);
    bool exportRunning() const { return m_export != nullptr; }
    // As the dialog's Cancel.
    void cancelExport();

    // Output menu "Identify speakers": walks the output's speakers (a walk
    // running starts again), naming each in the status line; it ends by
    // itself, or with Esc, Stop or stopSpeakers(). Stops the noise first.
    void identifySpeakers();
    // Output menu "Calibrate speakers" and F7: the first plays the chosen
    // calibration noise (calibration-band unless calibration-wide is chosen
    // in the Noise menu) at its own level, -20 dBFS RMS, on the output's first
    // speaker; each next one steps to the next speaker; after the last it
    // ends. The speaker's name is in the status line.
    void stepCalibration();
    // Ends the identifying or the calibrating at once; harmless when neither runs.
    void stopSpeakers();
    // The speaker identified or calibrated now; nullopt when none is.
    std::optional<Speaker> speakerPlaying() const;
    bool calibrating() const { return m_calibration.stepping(); }

    // The About box's text: the program, its version and its licence.
    static QString aboutText();

signals:
    // An export has ended: written, failed (after its warning) or cancelled.
    void exportFinished(bool written);

protected:
    // During an export: cancels it and closes once its thread has stopped.
    void closeEvent(QCloseEvent* event) override;

private:
    void pollExport();
    // The output's name and rate in the status line.
    void showOutput();
    // Before a speaker session: the noise button's noise, a walk or a
    // calibration playing stop, since they share the one sound player.
    void quietSpeakers();
    void speakerFailed(const PlayerFailure& failure);

    std::unique_ptr<BackgroundSignalFile> m_export;
    QString m_exportPath;
    QPointer<QProgressDialog> m_exportProgress;
    QTimer m_exportPoll;
    bool m_closeAfterExport = false;
    QAction* m_exportAction = nullptr;
    std::function<std::int32_t()> m_exportRateSource;
    TfVireno* m_vireno = nullptr;
    QMenu* m_fileMenu = nullptr;
    QMenu* m_helpMenu = nullptr;
    QMenu* m_measureMenu = nullptr;
    MeasureWindow* m_measureWindow = nullptr;
    OutputMenu* m_outputMenu = nullptr;
    NoiseMenu* m_noiseMenu = nullptr;
    LevelStatus* m_levelStatus = nullptr;
    SpeakerWalk m_walk;
    CalibrationSteps m_calibration;
    QShortcut* m_escape = nullptr;       // ends a session; enabled only during one
};
