// The top-level window: the menu bar above the unchanged client area, the
// export through the menu's code path, its failures, About, Exit and Enter.
#include <QComboBox>
#include <QDialog>
#include <QLabel>
#include <QMenuBar>
#include <QTimer>
#include <QProgressDialog>
#include <QPushButton>
#include <QStatusBar>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>
#include <sys/resource.h>

#include <cerrno>
#include <csignal>
#include <cstring>
#include <functional>
#include <limits>

#include "app/level_status.h"
#include "app/main_window.h"
#include "player/signal_player.h"
#include "platform/device/output_devices.h"
#include "player/signal_player.h"
#include "dsp/high_resolution.h"
#include "export_support.h"
#include "platform/qt/dialogs.h"
#include "platform/device/wave_out.h"
#include "ui/generator_window.h"
#include "widgets/widgets.h"

namespace {

// Drives the real top-level window against a virtual wave sink and recorded dialogs, so playing
// and warnings can be checked without a device or a user. The fixture builds a fresh window per
// test; tests move the controls reached through vireno() or trigger menu actions, let the event
// loop run, then read back the status line, the player or the files in a temporary directory.
// Exports end asynchronously, so tests wait for exportFinished before looking at the disk. The
// sink and dialogs must be installed before the window exists, and the window must go before the
// dialogs do.
class MainWindowTest : public ::testing::Test {
protected:
    void SetUp() override {
        useVirtualWaveSink();
        virtualWaveSink().clearRecording();
        recorder = &installRecordingDialogs();
        window = std::make_unique<MainWindow>();
    }
    void TearDown() override {
        // Destroying the window may still cancel an export, so the recording dialogs stay
        // installed until it is gone. A test that has already reset the window leaves null here,
        // which reset() accepts.
        window.reset();
        setDialogs(nullptr);
        for (int i = 0; i < 3; ++i) QCoreApplication::processEvents();
    }
    static void pump() {
        // Three bounded rounds let work queued by one round run in the next, without waiting on a
        // condition. Use qWaitFor instead for anything that another thread has to finish.
        for (int i = 0; i < 3; ++i) QCoreApplication::processEvents();
    }
    // Looks up by object name, not by menu text, and gives nullptr when no such action exists.
    QAction* action(const char* name) { return window->findChild<QAction*>(QString::fromLatin1(name)); }
    // Starts an export as the menu does and lets the event loop run until it
    // has ended; whether the file was written.
    bool exportAndWait(const QString& path, double seconds, std::int32_t rate = kSampleRate,
                       SampleFormat format = SampleFormat::s16) {
        bool ended = false;
        bool written = false;
        // Connected before the export starts, so the signal cannot be missed however soon it
        // comes.
        const auto connection = QObject::connect(window.get(), &MainWindow::exportFinished, [&](bool w) {
            ended = true;
            written = w;
        });
        // EXPECT and not ASSERT, since a fatal assertion can only return from a void function. A
        // refused start therefore runs into the 60 s wait below and returns false.
        EXPECT_TRUE(window->startExport(path, seconds, rate, format));
        EXPECT_TRUE(QTest::qWaitFor([&] { return ended; }, 60000));
        // The lambda holds references to this call's locals. Without the disconnect, a second
        // export on the same window, as in the failure test's loop, would write to variables that
        // no longer exist.
        QObject::disconnect(connection);
        return written;
    }

    // Not owned here: it points at the recorder that installRecordingDialogs() put in place, and
    // is of use only until TearDown calls setDialogs(nullptr).
    RecordingDialogs* recorder = nullptr;
    std::unique_ptr<MainWindow> window;
    // New for every test and deleted with its contents at the end, so checks of the whole
    // directory listing see only what that test wrote.
    QTemporaryDir dir;
};

TEST_F(MainWindowTest, MenuBarSitsAboveTheUnchangedClientArea) {
    window->show();
    pump();
    TfVireno* v = window->vireno();
    ASSERT_NE(v, nullptr);
    EXPECT_EQ(window->centralWidget(), v);
    EXPECT_EQ(window->windowTitle(), QStringLiteral("   K e s t r a n e   V 2.0"));
    EXPECT_EQ(v->size(), QSize(443, 388));
    const int bar = window->menuBar()->height();
    EXPECT_GT(bar, 0);
    EXPECT_EQ(v->pos(), QPoint(0, bar));
    // The status line right below it, as wide as it: the window grows by the two bars only.
    QStatusBar* status = window->statusBar();
    ASSERT_EQ(status, static_cast<QStatusBar*>(window->levelStatus()));
    EXPECT_EQ(status->height(), LevelStatus::kHeight);
    EXPECT_EQ(status->geometry(), QRect(0, bar + 388, 443, status->height()));
    EXPECT_EQ(window->size(), QSize(443, 388 + bar + status->height()));
    // No text there widens it: a long output name, the noise and the clip note shown.
    window->levelStatus()->setOutputText(QString(300, QLatin1Char('x')));
    // Position 0 is full scale (0.0 dBFS in the level test below), so adding noise on top is what
    // brings up the clip note.
    v->tkbLeftLevel->setPosition(0);
    v->btnAddWhiteNoise->click();
    pump();
    EXPECT_EQ(window->size(), QSize(443, 388 + bar + status->height()));
    // The button toggles: this second click takes the noise off again.
    v->btnAddWhiteNoise->click();
    EXPECT_EQ(window->minimumSize(), window->maximumSize());  // fixed, as the client area is

    const QList<QAction*> top = window->menuBar()->actions();
    ASSERT_EQ(top.size(), 5);
    EXPECT_EQ(top[0]->text(), QStringLiteral("&File"));
    EXPECT_EQ(top[1]->text(), QStringLiteral("&Output"));
    EXPECT_EQ(top[2]->text(), QStringLiteral("&Noise"));
    EXPECT_EQ(top[3]->text(), QStringLiteral("&Measure"));
    EXPECT_EQ(top[4]->text(), QStringLiteral("&Help"));
    ASSERT_NE(action("actionExportWav"), nullptr);
    EXPECT_EQ(action("actionExportWav")->text(), QStringLiteral("&Export WAV…"));
    ASSERT_NE(action("actionAbout"), nullptr);
    EXPECT_TRUE(MainWindow::aboutText().contains(QStringLiteral("Kestrane 2.0")));
    EXPECT_TRUE(MainWindow::aboutText().contains(QStringLiteral("GPL-3.0")));
    EXPECT_FALSE(MainWindow::aboutText().contains(QStringLiteral("MIT License")));
    // What the program does now, not what it first did.
    for (const char* does : {"pink", "calibration", "export", "surround", "speaker identification"})
        EXPECT_TRUE(MainWindow::aboutText().contains(QString::fromLatin1(does), Qt::CaseInsensitive)) << does;
}

TEST_F(MainWindowTest, TheExportDialogOffersTheOutputsRateAndTheFileIsWrittenAtTheRateChosen) {
    EXPECT_EQ(window->exportRate(), kSampleRate);
    // A source may report any number; one that is not an offered output rate falls back to
    // kSampleRate rather than reaching the file.
    window->setExportRateSource([] { return 12345; });  // not an output rate
    EXPECT_EQ(window->exportRate(), kSampleRate);
    window->setExportRateSource([] { return 96000; });
    EXPECT_EQ(window->exportRate(), 96000);

    // The dialog opens on the source's rate and lists every output rate.
    QList<int> offered;
    int shown = 0;
    // exportWavInteractively() does not return while its dialog is open, so the inspection is
    // queued first and runs inside the dialog's own event loop. The reject() at the end is what
    // lets the call return.
    QTimer::singleShot(0, [&] {
        auto* ask = window->findChild<QDialog*>(QStringLiteral("exportSettings"));
        ASSERT_NE(ask, nullptr);
        auto* rate = ask->findChild<QComboBox*>(QStringLiteral("exportRate"));
        ASSERT_NE(rate, nullptr);
        shown = rate->currentData().toInt();
        for (int i = 0; i < rate->count(); ++i) offered << rate->itemData(i).toInt();
        ask->reject();
    });
    window->exportWavInteractively();
    EXPECT_EQ(shown, 96000);
    EXPECT_EQ(offered, (QList<int>{44100, 48000, 88200, 96000, 176400, 192000}));

    TfVireno* v = window->vireno();
    v->grpSweepSpeed->setItemIndex(v->grpSweepSpeed->items().indexOf(QStringLiteral("No sweep")));
    pump();
    const QString path = dir.filePath(QStringLiteral("tone48k.wav"));
    ASSERT_TRUE(exportAndWait(path, 1.0, 48000));
    SignalChoices expected = v->CurrentSignalChoices(1.0);
    // The window's choices do not carry the rate picked for the export, so it is set by hand
    // before rendering the expected bytes.
    expected.rate = 48000;
    const QByteArray file = readAll(path);
    // One second is 48000 frames of two 16-bit samples, 4 bytes a frame: 192000 bytes after the
    // 44-byte header.
    EXPECT_EQ(file.size(), 44 + 4 * 48000);
    // Compared inside EXPECT_TRUE so that a mismatch does not print two files of 192 kB.
    EXPECT_TRUE(file == expectedWaveFile(expected));
}

// The dialog offers the sample formats, 16-bit first; a 24-bit file holds
// the double-precision tone: within the dither of the exact sine, where the
// tables' samples stand up to 6 of their steps away.
TEST_F(MainWindowTest, TheExportDialogOffersTheFormatsAndA24BitFileHoldsTheDoublePrecisionTone) {
    QList<int> offered;
    int shown = -1;
    QTimer::singleShot(0, [&] {
        auto* ask = window->findChild<QDialog*>(QStringLiteral("exportSettings"));
        ASSERT_NE(ask, nullptr);
        auto* format = ask->findChild<QComboBox*>(QStringLiteral("exportFormat"));
        ASSERT_NE(format, nullptr);
        shown = format->currentData().toInt();
        for (int i = 0; i < format->count(); ++i) offered << format->itemData(i).toInt();
        ask->reject();
    });
    window->exportWavInteractively();
    EXPECT_EQ(shown, int(SampleFormat::s16));
    EXPECT_EQ(offered, (QList<int>{int(SampleFormat::s16), int(SampleFormat::s24), int(SampleFormat::f32)}));

    TfVireno* v = window->vireno();
    v->grpSweepSpeed->setItemIndex(v->grpSweepSpeed->items().indexOf(QStringLiteral("No sweep")));
    pump();
    const QString path = dir.filePath(QStringLiteral("tone24.wav"));
    ASSERT_TRUE(exportAndWait(path, 0.5, 48000, SampleFormat::s24));
    SignalChoices expected = v->CurrentSignalChoices(0.5);
    expected.rate = 48000;
    std::vector<double> exact;
    RenderSignalHighResolution(expected, [&](const double* s, std::size_t n) {
        // The callback gets n frames, not n values: left and right alternate, so 2 * n doubles are
        // copied.
        exact.insert(exact.end(), s, s + 2 * n);
        return true;
    });
    const QByteArray file = readAll(path);
    // Half a second at 48000 is 24000 frames, each two samples of 3 bytes: 144044 bytes with the
    // header.
    ASSERT_EQ(file.size(), 44 + 6 * 24000);
    ASSERT_EQ(exact.size(), 2u * 24000);
    for (std::size_t i = 0; i < exact.size(); ++i) {
        const auto* b = reinterpret_cast<const unsigned char*>(file.constData()) + 44 + 3 * i;
        // The three little-endian bytes go into the top of a 32-bit word, and the shift back down
        // by 8 extends the sign. Bytes FF FF FF become FFFFFF00, which is -256, and then -1; bytes
        // 00 00 80 give -8388608.
        const std::int32_t v24 = static_cast<std::int32_t>(std::uint32_t(b[0]) << 8 | std::uint32_t(b[1]) << 16 | std::uint32_t(b[2]) << 24) >> 8;
        // Full scale 1.0 is 2^23 = 8388608 steps. An exact value of 0.5 stands for 4194304, so a
        // stored 4194303 to 4194305 passes.
        ASSERT_LE(std::abs(v24 - exact[i] * 8388608.0), 1.5) << i;
    }
}

// The status line names the output and the rate it plays at: the device's
// own once it has opened, and it follows a restart on another rate.
TEST_F(MainWindowTest, TheStatusLineNamesTheOutputAndTheRateItPlaysAt) {
    // An empty device name reads as the system default, and a rate of 0 means not known, so the
    // separator and the rate are left out.
    EXPECT_EQ(OutputStatusText("", 48000), QStringLiteral("System default \u00B7 48 kHz"));
    EXPECT_EQ(OutputStatusText("", 44100), QStringLiteral("System default \u00B7 44.1 kHz"));
    EXPECT_EQ(OutputStatusText("", 0), QStringLiteral("System default"));

    TfVireno* v = window->vireno();
    for (const DWORD rate : {96000u, 44100u}) {
        // Set before Start, because the device takes its rate when it opens. The same click
        // handler starts the output and, when called again below, stops it, so the next rate meets
        // a closed device.
        virtualWaveSink().setRate(rate);
        v->btnStartClick(v->btnStart);
        pump();
        ASSERT_TRUE(v->player().running());
        EXPECT_EQ(window->levelStatus()->outputText(), OutputStatusText(selectedOutputDevice(), static_cast<std::int32_t>(rate)));
        v->btnStartClick(v->btnStart);
        pump();
    }
    // The sink is shared and not built by the fixture, so its rate is put back for the tests that
    // follow.
    virtualWaveSink().setRate(kSampleRate);
}

// The signal's peak on each channel, at every position of the level and
// scale sliders and the channel switches, the moment they move.
TEST_F(MainWindowTest, TheStatusLineReadsTheSignalsPeakLevels) {
    TfVireno* v = window->vireno();
    LevelStatus* status = window->levelStatus();
    ASSERT_NE(status, nullptr);
    EXPECT_EQ(status->signalText(), QStringLiteral("L -12.0  R -12.0 dBFS"));
    EXPECT_TRUE(status->noiseText().isEmpty());
    EXPECT_TRUE(status->clipText().isEmpty());
    struct Step {
        const char* what;
        std::function<void()> move;
        const char* shows;
    };
    // The steps build on each other, so their order matters. The level shown is -20 * position /
    // scale: position 26 at scale 10 gives -52.0, position 3 gives -6.0 there and -2.0 at scale
    // 30. Moving either level slider moves both channels here. At scale 1 a step is 20 dB, which
    // takes the last row under -90.3 dBFS, the size of one 16-bit step (1/32768).
    const Step steps[] = {
        {"left level 0 (the right follows)", [&] { v->tkbLeftLevel->setPosition(0); }, "L 0.0  R 0.0 dBFS"},
        {"right level 26", [&] { v->tkbRightLevel->setPosition(26); }, "L -26.0  R -26.0 dBFS"},
        {"scale 10 steps per 20 dB", [&] { v->tbLowPower->setPosition(10); }, "L -52.0  R -52.0 dBFS"},
        {"level 3", [&] { v->tkbLeftLevel->setPosition(3); }, "L -6.0  R -6.0 dBFS"},
        {"left off", [&] { v->chkLeft->setChecked(false); }, "L off  R -6.0 dBFS"},
        {"right off too", [&] { v->chkRight->setChecked(false); }, "L off  R off"},
        {"left on", [&] { v->chkLeft->setChecked(true); }, "L -6.0  R off dBFS"},
        {"scale 30", [&] { v->tbLowPower->setPosition(30); }, "L -2.0  R off dBFS"},
        // On, but every sample rounds to 0: not "off", which is a switch.
        {"both on at scale 1, the lowest level", [&] { v->chkRight->setChecked(true); v->tbLowPower->setPosition(1); v->tkbLeftLevel->setPosition(v->tkbLeftLevel->max()); },
         "L below -90.3  R below -90.3 dBFS"},
    };
    for (const Step& step : steps) {
        // No pump() follows the move: the text has to change within the control's own signal, not
        // on a later timer or repaint.
        step.move();
        EXPECT_EQ(status->signalText(), QString::fromLatin1(step.shows)) << step.what;
    }
    // Room on the right for the output and its rate.
    status->setOutputText(QStringLiteral("Kestrane_null, 44100 Hz"));
    EXPECT_EQ(status->outputText(), QStringLiteral("Kestrane_null, 44100 Hz"));
    EXPECT_EQ(window->findChild<QLabel*>(QStringLiteral("outputStatus"))->text(), status->outputText());
}

TEST(DbfsFigure, OneDecimalAndOffForNone) {
    EXPECT_EQ(DbfsFigure(-12.04), QStringLiteral("-12.0"));
    // Rounds to zero from below, and must not come out as "-0.0".
    EXPECT_EQ(DbfsFigure(-0.04), QStringLiteral("0.0"));
    EXPECT_EQ(DbfsFigure(-3.0103), QStringLiteral("-3.0"));
    // Minus infinity is the level of a peak of zero, 20 * log10(0).
    EXPECT_EQ(DbfsFigure(-std::numeric_limits<double>::infinity()), QStringLiteral("off"));
}

TEST_F(MainWindowTest, ExportWritesWhatStartWouldPlay) {
    TfVireno* v = window->vireno();
    v->grpSweepSpeed->setItemIndex(v->grpSweepSpeed->items().indexOf(QStringLiteral("Slow")));
    v->chkOctaveMarker->setChecked(true);
    pump();
    const QString path = dir.filePath(QStringLiteral("slow.wav"));
    ASSERT_TRUE(exportAndWait(path, 3.0));
    const QByteArray file = readAll(path);
    EXPECT_EQ(file.size(), 44 + 180 * kChunkFrames * 4);
    EXPECT_TRUE(file == expectedWaveFile(v->CurrentSignalChoices(3.0)));
    // The listing includes hidden files, so this also shows that no temporary file was left beside
    // the export.
    EXPECT_EQ(entries(dir.path()), QStringList{QStringLiteral("slow.wav")});
    EXPECT_TRUE(recorder->shown().empty());
}

TEST_F(MainWindowTest, FailedExportWarnsAndLeavesNoFile) {
    // Root may write anywhere; these cannot be written by anyone.
    QFile plain(dir.filePath(QStringLiteral("plain")));
    ASSERT_TRUE(plain.open(QIODevice::WriteOnly));
    plain.close();
    // In turn: a directory that does not exist, a regular file standing where a directory is
    // needed, a file system that takes no new files, and a path that is itself a directory.
    const QString paths[] = {dir.filePath(QStringLiteral("missing/out.wav")), dir.filePath(QStringLiteral("plain/out.wav")),
                             QStringLiteral("/proc/kestrane-out.wav"), dir.path()};
    for (const QString& path : paths) {
        // Emptied for each path, so that the count of one below belongs to this export alone.
        recorder->clear();
        EXPECT_FALSE(exportAndWait(path, 1.0)) << path.toStdString();
        ASSERT_EQ(recorder->shown().size(), 1u) << path.toStdString();
        EXPECT_EQ(recorder->shown()[0].kind, RecordingDialogs::Kind::warning);
        EXPECT_NE(recorder->shown()[0].text.find(L"Could not write the file"), std::wstring::npos);
        EXPECT_NE(recorder->shown()[0].text.find(path.toStdWString()), std::wstring::npos);
    }
    EXPECT_EQ(entries(dir.path()), QStringList{QStringLiteral("plain")});
}

TEST_F(MainWindowTest, DiskFilledMidWayLeavesNoPartialFileAndKeepsTheOldOne) {
    const QString path = dir.filePath(QStringLiteral("out.wav"));
    QFile old(path);
    ASSERT_TRUE(old.open(QIODevice::WriteOnly));
    old.write("old contents");
    old.close();
    // A file-size limit makes the write fail part way, as a full disk does.
    rlimit saved{};
    ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &saved), 0);
    // By default SIGXFSZ kills the process. Ignored, it lets the write past the limit fail with
    // EFBIG, which the export can report.
    const auto savedSignal = std::signal(SIGXFSZ, SIG_IGN);
    rlimit small = saved;
    // Only the soft limit is lowered. An unprivileged process may raise it again up to the hard
    // limit, but could not raise a lowered hard limit.
    small.rlim_cur = 100000;
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
    // Ten seconds come to about 1.76 MB, so the 100000-byte limit strikes after writing has begun.
    const bool written = exportAndWait(path, 10.0);
    // Limit and signal handler apply to the whole process, so both are restored before any
    // assertion can leave the test early.
    setrlimit(RLIMIT_FSIZE, &saved);
    std::signal(SIGXFSZ, savedSignal);
    EXPECT_FALSE(written);
    ASSERT_EQ(recorder->shown().size(), 1u);
    EXPECT_EQ(recorder->shown()[0].kind, RecordingDialogs::Kind::warning);
    // The system's own words for it, not "Unknown error".
    const std::wstring cause = QString::fromLocal8Bit(std::strerror(EFBIG)).toStdWString();
    EXPECT_NE(recorder->shown()[0].text.find(cause), std::wstring::npos);
    EXPECT_EQ(entries(dir.path()), QStringList{QStringLiteral("out.wav")});
    EXPECT_EQ(readAll(path), QByteArray("old contents"));
}

TEST_F(MainWindowTest, CancelFromTheProgressDialogLeavesNoFileAndKeepsTheOldOne) {
    // An hour of samples: far longer to write than the cancel takes to arrive.
    const QString path = dir.filePath(QStringLiteral("out.wav"));
    QFile old(path);
    ASSERT_TRUE(old.open(QIODevice::WriteOnly));
    old.write("old contents");
    old.close();
    bool ended = false;
    // Starts as true, so the check for false below passes only if the signal delivered it.
    bool written = true;
    QObject::connect(window.get(), &MainWindow::exportFinished, [&](bool w) {
        ended = true;
        written = w;
    });
    ASSERT_TRUE(window->startExport(path, kMaxSignalSeconds));
    EXPECT_FALSE(action("actionExportWav")->isEnabled());
    // One export at a time: while the first runs, another start is refused and its file never
    // appears in the listing below.
    EXPECT_FALSE(window->startExport(dir.filePath(QStringLiteral("second.wav")), 1.0));
    auto* progress = window->findChild<QProgressDialog*>(QStringLiteral("exportProgress"));
    ASSERT_NE(progress, nullptr);
    // Waits for real progress, so the cancel lands in the middle of writing and not before it.
    ASSERT_TRUE(QTest::qWaitFor([&] { return progress->value() > 0; }, 10000));
    auto* cancel = progress->findChild<QPushButton*>();
    ASSERT_NE(cancel, nullptr);
    EXPECT_EQ(cancel->text(), QStringLiteral("Cancel"));
    cancel->click();
    ASSERT_TRUE(QTest::qWaitFor([&] { return ended; }, 10000));
    EXPECT_FALSE(written);
    EXPECT_TRUE(recorder->shown().empty());  // the user asked for it: no warning
    EXPECT_EQ(entries(dir.path()), QStringList{QStringLiteral("out.wav")});
    EXPECT_EQ(readAll(path), QByteArray("old contents"));
    EXPECT_TRUE(action("actionExportWav")->isEnabled());
    EXPECT_FALSE(window->exportRunning());
}

TEST_F(MainWindowTest, ClosingOrDestroyingTheWindowDuringAnExportCancelsItCleanly) {
    for (const bool destroy : {false, true}) {
        SCOPED_TRACE(destroy ? "destroyed" : "closed");
        // Both branches end with window reset to null, so the second round needs a new one; the
        // first uses the one from SetUp.
        if (!window) window = std::make_unique<MainWindow>();
        window->show();
        TfVireno* v = window->vireno();
        v->btnStartClick(v->btnStart);
        pump();
        ASSERT_TRUE(v->player().running());
        ASSERT_TRUE(window->startExport(dir.filePath(QStringLiteral("out.wav")), kMaxSignalSeconds));
        if (destroy) {
            // No event loop runs between here and the end of the destructor, so the window has to
            // stop the writer itself.
            window.reset();
        } else {
            // close() may return with the window still visible while the writer winds down, hence
            // the wait for it to hide.
            window->close();
            // Closed once the writer has stopped, the output with it.
            ASSERT_TRUE(QTest::qWaitFor([&] { return !window->isVisible(); }, 10000));
            EXPECT_FALSE(window->exportRunning());
            EXPECT_FALSE(v->player().running());
            window.reset();
        }
        pump();
        // Empty means neither out.wav nor a hidden temporary file survived the cancelled export.
        EXPECT_TRUE(entries(dir.path()).isEmpty());
        EXPECT_TRUE(recorder->shown().empty());
    }
}

TEST_F(MainWindowTest, ExitFromTheMenuStopsTheOutputAndCloses) {
    window->show();
    pump();
    TfVireno* v = window->vireno();
    v->btnStartClick(v->btnStart);
    pump();
    ASSERT_TRUE(v->player().running());
    action("actionExit")->trigger();
    pump();
    EXPECT_FALSE(v->player().running());
    EXPECT_FALSE(virtualWaveSink().isOpen());
    EXPECT_FALSE(window->isVisible());
}

TEST_F(MainWindowTest, ExitButtonClosesTheWholeWindow) {
    window->show();
    pump();
    // The button sits in the client area, yet the top-level window around it must close, not just
    // its own parent widget.
    window->vireno()->btnExit->click();
    pump();
    EXPECT_FALSE(window->isVisible());
}

TEST_F(MainWindowTest, EnterInTheClientAreaClicksStart) {
    window->show();
    // A widget only gains keyboard focus once its window is active, so this comes before
    // setFocus().
    window->activateWindow();
    pump();
    TfVireno* v = window->vireno();
    v->edtF1->setFocus();
    pump();
    QTest::keyClick(v->edtF1, Qt::Key_Return);
    pump();
    EXPECT_TRUE(v->player().running());
    // Stops the output that Enter started, before TearDown destroys the window.
    v->btnStartClick(v->btnStart);
}

}  // namespace
