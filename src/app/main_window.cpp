#include "app/main_window.h"

#include <QCloseEvent>
#include <QComboBox>
#include <QCoreApplication>
#include <QDialog>
#include <QDialogButtonBox>
#include <QDoubleSpinBox>
#include <QFileDialog>
#include <QFileInfo>
#include <QFormLayout>
#include <QLayout>
#include <QMenuBar>
#include <QMessageBox>
#include <QProgressDialog>
#include <QPushButton>
#include <QShortcut>

#include "app/level_status.h"
#include "app/measure_window.h"
#include "app/noise_menu.h"
#include "app/output_menu.h"
#include "app/wav_export.h"
#include "platform/qt/dialogs.h"
#include "platform/device/output_devices.h"
#include "player/signal_player.h"
#include "ui/generator_window.h"

MainWindow::MainWindow(QWidget* parent)
    : QMainWindow(parent),
      m_walk([this](Speaker speaker) {
                 m_levelStatus->setSpeakerText(QStringLiteral("Identifying: %1").arg(QString::fromLatin1(speakerLabel(speaker))));
             },
             [this] { stopSpeakers(); }, [this](const PlayerFailure& failure) { speakerFailed(failure); }),
      m_calibration([this](const PlayerFailure& failure) { speakerFailed(failure); }) {
    setObjectName(QStringLiteral("mainWindow"));
    m_vireno = new TfVireno;
    setWindowTitle(m_vireno->windowTitle());
    setCentralWidget(m_vireno);

    m_fileMenu = menuBar()->addMenu(QStringLiteral("&File"));
    m_fileMenu->setObjectName(QStringLiteral("fileMenu"));
    m_exportAction = m_fileMenu->addAction(QStringLiteral("&Export WAV…"), this, &MainWindow::exportWavInteractively);
    m_exportAction->setObjectName(QStringLiteral("actionExportWav"));
    // Often enough for the progress bar; the end is noticed within this too.
    m_exportPoll.setInterval(50);
    connect(&m_exportPoll, &QTimer::timeout, this, &MainWindow::pollExport);
    m_fileMenu->addSeparator();
    QAction* exitAction = m_fileMenu->addAction(QStringLiteral("E&xit"), this, &QWidget::close);
    exitAction->setObjectName(QStringLiteral("actionExit"));

    // The device is chosen like the other choices: a running output restarts
    // on it, and the noise, playing, starts again there.
    m_outputMenu = new OutputMenu(this);
    menuBar()->addMenu(m_outputMenu);
    connect(m_outputMenu, &OutputMenu::outputChosen, m_vireno, [this] {
        m_vireno->RestartIfRunning();
        if (m_vireno->WhiteRunning()) m_vireno->playChosenNoise();
    });

    // White or pink for the noise button, at the level chosen last time.
    m_vireno->chooseNoise(rememberedNoise());
    m_vireno->chooseNoiseLevel(rememberedNoiseLevel());
    m_noiseMenu = new NoiseMenu(m_vireno, this);
    menuBar()->addMenu(m_noiseMenu);

    // Measuring sits beside the generator, in a window of its own.
    m_measureMenu = menuBar()->addMenu(QStringLiteral("&Measure"));
    m_measureMenu->setObjectName(QStringLiteral("measureMenu"));
    QAction* measureAction = m_measureMenu->addAction(QStringLiteral("Measure &response…"), this, &MainWindow::showMeasureWindow);
    measureAction->setObjectName(QStringLiteral("actionMeasureResponse"));

    m_helpMenu = menuBar()->addMenu(QStringLiteral("&Help"));
    m_helpMenu->setObjectName(QStringLiteral("helpMenu"));
    QAction* aboutAction = m_helpMenu->addAction(QStringLiteral("&About Kestrane"), this,
                                                 [this] { QMessageBox::about(this, QStringLiteral("About Kestrane"), aboutText()); });
    aboutAction->setObjectName(QStringLiteral("actionAbout"));

    m_levelStatus = new LevelStatus(m_vireno, this);
    setStatusBar(m_levelStatus);
    // The output and the rate the signal plays (or would play) at, kept up to date.
    connect(m_vireno, &TfVireno::outputChanged, this, &MainWindow::showOutput);
    connect(m_outputMenu, &OutputMenu::outputChosen, this, &MainWindow::showOutput);
    connect(m_outputMenu, &OutputMenu::listChanged, this, &MainWindow::showOutput);
    showOutput();

    // Finding and levelling a rig's speakers, below the client area: the
    // status line names the speaker; Esc and Stop end it.
    connect(m_outputMenu, &OutputMenu::identifyChosen, this, &MainWindow::identifySpeakers);
    connect(m_outputMenu, &OutputMenu::calibrateChosen, this, &MainWindow::stepCalibration);
    addAction(m_outputMenu->calibrateAction());
    m_escape = new QShortcut(QKeySequence(Qt::Key_Escape), this);
    m_escape->setEnabled(false);
    connect(m_escape, &QShortcut::activated, this, &MainWindow::stopSpeakers);
    if (auto* stop = m_vireno->findChild<QPushButton*>(QStringLiteral("btnStop")))
        connect(stop, &QAbstractButton::clicked, this, &MainWindow::stopSpeakers);
    // The noise button takes the one sound player back: a session ends, the noise plays.
    connect(m_vireno, &TfVireno::noiseChanged, this, [this] {
        if (!m_vireno->WhiteRunning() || !speakerPlaying()) return;
        stopSpeakers();
        m_vireno->playChosenNoise();
    });
    // Another output: the speakers stepped through are no longer its.
    connect(m_outputMenu, &OutputMenu::outputChosen, this, &MainWindow::stopSpeakers);
    // A file is offered at the rate the output runs at: what Start plays there.
    setExportRateSource([] { return outputPlayRate(); });

    // The client area keeps its fixed size; the window grows by the menu bar and the status line.
    layout()->setSizeConstraint(QLayout::SetFixedSize);
    adjustSize();
}

MainWindow::~MainWindow() {
    m_export.reset();
    // The window's last reports (its run closing as it goes) come while this
    // object is half gone: they no longer reach it.
    m_vireno->disconnect(this);
}

QString OutputStatusText(const std::string& selected, std::int32_t rate) {
    const QString name = selected.empty() ? QStringLiteral("System default") : QString::fromStdString(outputLabel(selected));
    if (rate <= 0) return name;
    return name + QStringLiteral(" \u00B7 ") + QString::number(rate / 1000.0) + QStringLiteral(" kHz");
}

void MainWindow::showOutput() {
    std::int32_t rate = m_vireno->player().playingRate();
    if (rate == 0) rate = static_cast<std::int32_t>(outputRate().value_or(0));
    m_levelStatus->setOutputText(OutputStatusText(selectedOutputDevice(), rate));
}

void MainWindow::quietSpeakers() {
    stopSpeakers();
    if (m_vireno->WhiteRunning()) m_vireno->btnAddWhiteNoiseClick(nullptr);
}

void MainWindow::identifySpeakers() {
    quietSpeakers();
    m_escape->setEnabled(true);
    if (!m_walk.start()) stopSpeakers();
}

void MainWindow::stepCalibration() {
    if (!m_calibration.stepping()) quietSpeakers();
    const NoiseKind kind =
        m_vireno->noiseKind() == NoiseKind::calibrationWide ? NoiseKind::calibrationWide : NoiseKind::calibrationBand;
    const std::optional<Speaker> speaker = m_calibration.step(kind);
    if (!speaker) {
        stopSpeakers();
        return;
    }
    m_escape->setEnabled(true);
    m_levelStatus->setSpeakerText(QStringLiteral("Calibrating: %1 (F7: %2)")
                                      .arg(QString::fromLatin1(speakerLabel(*speaker)),
                                           m_calibration.atLast() ? QStringLiteral("end") : QStringLiteral("next")));
}

void MainWindow::stopSpeakers() {
    m_walk.stop();
    m_calibration.stop();
    if (m_escape != nullptr) m_escape->setEnabled(false);
    if (m_levelStatus != nullptr) m_levelStatus->setSpeakerText({});
}

std::optional<Speaker> MainWindow::speakerPlaying() const {
    if (m_walk.walking()) return m_walk.speaker();
    return m_calibration.speaker();
}

void MainWindow::speakerFailed(const PlayerFailure& failure) {
    stopSpeakers();
    ShowPlayerFailure(failure);
}

void MainWindow::closeEvent(QCloseEvent* event) {
    // The writer stops at its next piece; waiting for it here could wait on the disk.
    if (m_export) {
        m_closeAfterExport = true;
        m_export->cancel();
        event->ignore();
        return;
    }
    // The generator window's own close handling stops the output first.
    if (m_vireno->close())
        event->accept();
    else
        event->ignore();
}

std::int32_t MainWindow::exportRate() const {
    const std::int32_t rate = m_exportRateSource ? m_exportRateSource() : kSampleRate;
    return IsOutputRate(rate) ? rate : kSampleRate;
}

void MainWindow::exportWavInteractively() {
    QDialog ask(this);
    ask.setObjectName(QStringLiteral("exportSettings"));
    ask.setWindowTitle(QStringLiteral("Export WAV"));
    auto* form = new QFormLayout(&ask);
    auto* duration = new QDoubleSpinBox(&ask);
    duration->setObjectName(QStringLiteral("exportSeconds"));
    duration->setRange(0.25, kMaxSignalSeconds);
    duration->setDecimals(2);
    duration->setValue(kDefaultSignalSeconds);
    if (m_vireno->choices().speed != slow) form->addRow(QStringLiteral("Duration [s]:"), duration);
    else duration->hide();
    auto* rate = new QComboBox(&ask);
    rate->setObjectName(QStringLiteral("exportRate"));
    for (const std::int32_t r : kOutputRates) rate->addItem(QString::number(r), r);
    rate->setCurrentIndex(rate->findData(exportRate()));
    form->addRow(QStringLiteral("Sample rate [Hz]:"), rate);
    auto* format = new QComboBox(&ask);
    format->setObjectName(QStringLiteral("exportFormat"));
    format->addItem(QStringLiteral("16-bit PCM (as played)"), QVariant::fromValue(int(SampleFormat::s16)));
    format->addItem(QStringLiteral("24-bit PCM"), QVariant::fromValue(int(SampleFormat::s24)));
    format->addItem(QStringLiteral("32-bit float"), QVariant::fromValue(int(SampleFormat::f32)));
    form->addRow(QStringLiteral("Sample format:"), format);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, &ask);
    connect(buttons, &QDialogButtonBox::accepted, &ask, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, &ask, &QDialog::reject);
    form->addRow(buttons);
    if (ask.exec() != QDialog::Accepted) return;
    const double seconds = duration->value();
    const std::int32_t chosenRate = rate->currentData().toInt();
    const auto chosenFormat = static_cast<SampleFormat>(format->currentData().toInt());
    QFileDialog dialog(this, QStringLiteral("Export WAV"), QString(), QStringLiteral("WAVE audio (*.wav);;All files (*)"));
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    dialog.setDefaultSuffix(QStringLiteral("wav"));
    dialog.selectFile(QStringLiteral("kestrane.wav"));
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return;
    startExport(dialog.selectedFiles().first(), seconds, chosenRate, chosenFormat);
}

bool MainWindow::startExport(const QString& path, double seconds, std::int32_t rate, SampleFormat format) {
    if (m_export) return false;
    m_exportPath = path;
    SignalChoices choices = m_vireno->CurrentSignalChoices(seconds);
    choices.rate = rate;
    SignalFileFormat fileFormat;
    fileFormat.format = format;
    m_export = std::make_unique<BackgroundSignalFile>(path, choices, fileFormat);
    m_exportAction->setEnabled(false);
    auto* progress = new QProgressDialog(QStringLiteral("Writing %1…").arg(QFileInfo(path).fileName()),
                                         QStringLiteral("Cancel"), 0, 100, this);
    progress->setObjectName(QStringLiteral("exportProgress"));
    progress->setWindowTitle(QStringLiteral("Export WAV"));
    // Not modal: the window stays usable, as Stop must be.
    progress->setWindowModality(Qt::NonModal);
    progress->setAutoClose(false);
    progress->setAutoReset(false);
    progress->setMinimumDuration(300);
    // Shown after that even when the writer seems nearly done: its last step
    // (flushing the file to the disk) may still take a while.
    progress->setValue(0);
    connect(progress, &QProgressDialog::canceled, this, &MainWindow::cancelExport);
    m_exportProgress = progress;
    m_exportPoll.start();
    return true;
}

void MainWindow::cancelExport() {
    if (m_export) m_export->cancel();
}

void MainWindow::pollExport() {
    if (!m_export) return;
    if (m_exportProgress && !m_exportProgress->wasCanceled())
        m_exportProgress->setValue(static_cast<int>(m_export->progress() * 100.0));
    if (!m_export->finished()) return;
    m_exportPoll.stop();
    const bool written = m_export->written();
    const QString error = m_export->error();
    m_export.reset();  // its thread has ended: no wait
    if (m_exportProgress) m_exportProgress->deleteLater();
    m_exportAction->setEnabled(true);
    if (!written && !error.isEmpty())
        MessageDlgWarning((QStringLiteral("Could not write the file\r") + m_exportPath + QStringLiteral("\r") + error).toStdWString());
    emit exportFinished(written);
    if (m_closeAfterExport) {
        m_closeAfterExport = false;
        close();
    }
}

QString MainWindow::aboutText() {
    return QStringLiteral("Kestrane " KESTRANE_VERSION "\n"
                          "Audio test-signal generator: sweeps, steady and manual tones; white, pink and "
                          "calibration noise; WAVE export at 16 or 24 bits or in float; surround outputs, with speaker "
                          "identification and level calibration; and measurement of what comes back: frequency "
                          "response, impulse response and distortion.\n\n"
                          "Copyright (c) 2026 The Kestrane developers\n"
                          "Distributed, as built, under the GNU General Public License version 3 (GPL-3.0): it links FFTW.");
}

void MainWindow::showMeasureWindow() {
    if (!m_measureWindow) m_measureWindow = new MeasureWindow(this);
    m_measureWindow->show();
    m_measureWindow->raise();
    m_measureWindow->activateWindow();
}
