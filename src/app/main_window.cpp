#include "app/main_window.h"

#include <QCloseEvent>
#include <QCoreApplication>
#include <QFileDialog>
#include <QInputDialog>
#include <QLayout>
#include <QMenuBar>
#include <QMessageBox>

#include "app/noise_menu.h"
#include "app/output_menu.h"
#include "app/wav_export.h"
#include "platform/dialogs.h"
#include "ui/vireno.h"

MainWindow::MainWindow(QWidget* parent) : QMainWindow(parent) {
    setObjectName(QStringLiteral("mainWindow"));
    m_vireno = new TfVireno;
    setWindowTitle(m_vireno->windowTitle());
    setCentralWidget(m_vireno);

    m_fileMenu = menuBar()->addMenu(QStringLiteral("&File"));
    m_fileMenu->setObjectName(QStringLiteral("fileMenu"));
    QAction* exportAction = m_fileMenu->addAction(QStringLiteral("&Export WAV…"), this, &MainWindow::exportWavInteractively);
    exportAction->setObjectName(QStringLiteral("actionExportWav"));
    m_fileMenu->addSeparator();
    QAction* exitAction = m_fileMenu->addAction(QStringLiteral("E&xit"), this, &QWidget::close);
    exitAction->setObjectName(QStringLiteral("actionExit"));

    // The device is chosen like the other choices: a running output restarts
    // on it, and the noise, playing, starts again there.
    m_outputMenu = new OutputMenu(this);
    menuBar()->addMenu(m_outputMenu);
    connect(m_outputMenu, &OutputMenu::outputChosen, m_vireno, [this] {
        m_vireno->RestartIfRunning();
        if (m_vireno->WhiteRunning) m_vireno->playChosenNoise();
    });

    // White or pink for the noise button, as chosen last time.
    m_vireno->chooseNoise(rememberedNoise());
    m_noiseMenu = new NoiseMenu(m_vireno, this);
    menuBar()->addMenu(m_noiseMenu);

    m_helpMenu = menuBar()->addMenu(QStringLiteral("&Help"));
    m_helpMenu->setObjectName(QStringLiteral("helpMenu"));
    QAction* aboutAction = m_helpMenu->addAction(QStringLiteral("&About Kestrane"), this,
                                                 [this] { QMessageBox::about(this, QStringLiteral("About Kestrane"), aboutText()); });
    aboutAction->setObjectName(QStringLiteral("actionAbout"));

    // The client area keeps its fixed size; the window grows by the menu bar.
    layout()->setSizeConstraint(QLayout::SetFixedSize);
    adjustSize();
}

void MainWindow::closeEvent(QCloseEvent* event) {
    // The generator window's own close handling stops the output first.
    if (m_vireno->close())
        event->accept();
    else
        event->ignore();
}

void MainWindow::exportWavInteractively() {
    double seconds = kDefaultSignalSeconds;
    if (m_vireno->speed != slow) {
        bool ok = false;
        seconds = QInputDialog::getDouble(this, QStringLiteral("Export WAV"), QStringLiteral("Duration [s]:"),
                                          kDefaultSignalSeconds, 0.25, kMaxSignalSeconds, 2, &ok);
        if (!ok) return;
    }
    QFileDialog dialog(this, QStringLiteral("Export WAV"), QString(), QStringLiteral("WAVE audio (*.wav);;All files (*)"));
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    dialog.setDefaultSuffix(QStringLiteral("wav"));
    dialog.selectFile(QStringLiteral("kestrane.wav"));
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return;
    exportWav(dialog.selectedFiles().first(), seconds);
}

bool MainWindow::exportWav(const QString& path, double seconds) {
    QString error;
    if (WriteSignalFile(path, m_vireno->CurrentSignalChoices(seconds), &error)) return true;
    MessageDlgWarning((QStringLiteral("Could not write the file\r") + path + QStringLiteral("\r") + error).toStdWString());
    return false;
}

QString MainWindow::aboutText() {
    return QStringLiteral("Kestrane " KESTRANE_VERSION "\n"
                          "Audio test-signal generator: sweeps, steady and manual tones, white noise.\n\n"
                          "Copyright (c) 2026 The Kestrane developers\n"
                          "Released under the MIT License.");
}
