// The window on the virtual sink against the whole-signal renderer: what Start
// plays is, sample for sample, what the file export renders for the present
// choices, for every speed and for levels, channel relations and manual
// sliders away from the start-up ones.
#include <QFileInfo>
#include <QPointer>
#include <QProgressDialog>
#include <QTemporaryDir>

#include <algorithm>
#include <cmath>

#include "app/main_window.h"
#include "dsp/whole_signal.h"
#include "window_fixture.h"

namespace {

using Samples = std::vector<audio_sample>;

Samples renderWhole(const SignalChoices& c) {
    Samples out;
    EXPECT_TRUE(RenderSignal(c, [&](const audio_sample* s, std::size_t frames) {
        out.insert(out.end(), s, s + 2 * frames);
        return true;
    }));
    return out;
}

class WindowExportTest : public WindowTest {
protected:
    // Starts, plays `frames` frames a chunk at a time (so streamed buffers are
    // refilled as they come back), stops, and compares with the export.
    // `rate` [Hz]: the one the output runs at, which the window plays at.
    void expectStartPlaysTheExport(double seconds, const char* what, std::int32_t rate = kSampleRate) {
        SignalChoices choices = w->CurrentSignalChoices(seconds);
        choices.rate = rate;
        const Samples expected = renderWhole(choices);
        ASSERT_FALSE(expected.empty()) << what;
        virtualWaveSink().clearRecording();
        start();
        ASSERT_TRUE(w->player().running()) << what;
        const auto frames = static_cast<std::int32_t>(expected.size() / 2);
        for (std::int32_t done = 0; done < frames && virtualWaveSink().isOpen(); done += ChunkFrames(rate))
            play(std::min(ChunkFrames(rate), frames - done));
        if (w->player().running()) w->btnStartClick(w->btnStart);
        const auto& rec = virtualWaveSink().recorded();
        ASSERT_GE(rec.size(), expected.size()) << what;
        const auto diff = std::mismatch(expected.begin(), expected.end(), rec.begin());
        EXPECT_EQ(diff.first, expected.end()) << what << ": first difference at sample " << (diff.first - expected.begin());
    }
};

TEST_F(WindowExportTest, EverySpeedPlaysWhatTheExportRenders) {
    struct Case {
        const char* speed;
        const char* law;
        const char* range;
        double seconds;
    };
    const Case cases[] = {
        {"Fast (smooth)", "Log", "Wide  (20Hz .. 20KHz)", 2.6},  {"Fast (stepped)", "Linear", "HF  (1KHz .. 15KHz)", 2.6},
        {"No sweep", "Log", "LF  (50Hz .. 1KHz)", 1.0},           {"Manual", "Linear", "Speech  (300Hz .. 3KHz)", 1.0},
        {"Slow", "Linear", "Speech  (300Hz .. 3KHz)", 1.0},
    };
    for (const Case& c : cases) {
        choose(w->grpSweepSpeed, c.speed);
        choose(w->grpSweepMode, c.law);
        choose(w->gbFrequencyRange, c.range);
        expectStartPlaysTheExport(c.seconds, c.speed);
    }
}

TEST_F(WindowExportTest, SlowSweepWithMarkersPlaysTheExportToItsEnd) {
    choose(w->grpSweepSpeed, "Slow");
    w->chkOctaveMarker->setChecked(true);
    expectStartPlaysTheExport(kDefaultSignalSeconds, "slow with markers");
    EXPECT_FALSE(w->player().running());
    EXPECT_EQ(w->player().stream().buffers_written(), 180);
}

// An output at another rate is played at its own rate: the export at that
// rate, sample for sample; what folds above half of it is refused, naming the
// limit, and what fits under it plays.
TEST_F(WindowExportTest, AtTheOutputsOwnRateStartPlaysTheExportAtThatRate) {
    for (const std::int32_t rate : {48000, 96000}) {
        virtualWaveSink().setRate(static_cast<DWORD>(rate));
        const std::string at = std::to_string(rate) + " Hz: ";
        choose(w->grpSweepSpeed, "Fast (smooth)");
        expectStartPlaysTheExport(2.6, (at + "fast").c_str(), rate);
        choose(w->grpSweepSpeed, "Slow");
        w->chkOctaveMarker->setChecked(true);
        expectStartPlaysTheExport(kDefaultSignalSeconds, (at + "slow with markers").c_str(), rate);
        EXPECT_EQ(w->player().stream().buffers_written(), 180) << at;
        w->chkOctaveMarker->setChecked(false);

        choose(w->grpSweepSpeed, "No sweep");
        w->edtF1->setText(QStringLiteral("25000"));
        shown.clear();
        if (rate / 2 >= 25000) {
            expectStartPlaysTheExport(1.0, (at + "25 kHz").c_str(), rate);
            EXPECT_TRUE(shown.empty()) << at;
        } else {
            start();
            EXPECT_FALSE(w->player().running()) << at;
            EXPECT_FALSE(virtualWaveSink().isOpen()) << at;
            ASSERT_EQ(shown.size(), 1u) << at;
            EXPECT_EQ(shown[0].text, L"F1 must be at most 23999 Hz at the output's rate of 48000 Hz.\r25000 Hz cannot be played.");
            EXPECT_EQ(w->btnStart->text(), QStringLiteral("&Start"));
        }
        w->edtF1->setText(QStringLiteral("20"));
    }
    virtualWaveSink().setRate(kSampleRate);
}

TEST_F(WindowExportTest, LevelsChannelsAndTypedFrequenciesReachTheExport) {
    struct Case {
        int channels;  // item of the channel group
        int left, right, scale;
        bool leftOn, rightOn;
        const char* f1;
    };
    const Case cases[] = {
        {1, 3, 3, 20, true, true, "440"},     // 180° phase
        {2, 0, 26, 7, true, true, "1000"},    // independent, full scale and deep
        {2, 5, 15, 30, false, true, "abc"},   // left off; F1 falls back to 150
        {0, 26, 26, 1, true, true, "$1F4"},   // all-zero tables, hexadecimal F1
    };
    choose(w->grpSweepSpeed, "No sweep");
    for (const Case& c : cases) {
        w->grpChannels->setItemIndex(c.channels);
        w->tbLowPower->setPosition(c.scale);
        w->tkbLeftLevel->setPosition(c.left);
        w->tkbRightLevel->setPosition(c.right);
        w->chkLeft->setChecked(c.leftOn);
        w->chkRight->setChecked(c.rightOn);
        w->edtF1->setText(QString::fromLatin1(c.f1));
        pump();
        expectStartPlaysTheExport(0.5, c.f1);
        w->chkLeft->setChecked(true);
        w->chkRight->setChecked(true);
    }
}

TEST_F(WindowExportTest, ALevelNotYetAppliedIsNotInTheExportEither) {
    // Tables built at 12 steps; a move the apply timer has not yet seen does
    // not reach a start made at once, and must not reach the export.
    choose(w->grpSweepSpeed, "No sweep");
    start();
    w->btnStartClick(w->btnStart);
    ASSERT_TRUE(PlayerTestAccess::leftTableValid(w->player()));
    w->tkbLeftLevel->setPosition(2);
    pump();
    ASSERT_TRUE(PlayerTestAccess::leftTableValid(w->player()));
    expectStartPlaysTheExport(0.5, "level pending");
}

TEST_F(WindowExportTest, ManualSlidersChirpAndAPendingStepReachTheExport) {
    choose(w->gbFrequencyRange, "HF  (1KHz .. 15KHz)");
    choose(w->grpSweepSpeed, "Manual");
    struct Case {
        bool locked;
        int left, right;
        double chirp;  // [Hz] offset added to the left frequency
        std::uint16_t key;  // 0, or Page Up (33) / Page Down (34) pressed before Start
    };
    const Case cases[] = {
        {true, 120, 120, 0.0, 0}, {false, 150, 40, 0.0, 0}, {true, 90, 90, 7.5, 0}, {false, 100, 20, 3.0, 33},
        {true, 60, 60, 0.0, 34},
    };
    for (const Case& c : cases) {
        w->cbLockFreq->setChecked(c.locked);
        w->tkbLeftFrequency->setPosition(c.left);
        if (!c.locked) w->tkbRightFrequency->setPosition(c.right);
        w->cbChirp->setChecked(c.chirp != 0.0);
        w->timerChirp->setEnabled(false);  // the offset holds still for the comparison
        w->FChirpCum = c.chirp;
        pump();
        if (c.key != 0) {
            std::uint16_t key = c.key;
            w->btnStartKeyDown(w->btnStart, key, Qt::NoModifier);
        }
        expectStartPlaysTheExport(1.0, c.locked ? "locked" : "unlocked");
    }
}

// The export from the window's menu: once the file is written its progress
// dialog goes, whether or not it had come up by itself.
TEST(WindowExportProgress, ASuccessfulExportClosesItsProgressDialog) {
    useVirtualWaveSink();
    RecordingDialogs& recorder = installRecordingDialogs();
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("out.wav"));
    {
        MainWindow window;
        window.show();
        bool ended = false;
        bool written = false;
        QObject::connect(&window, &MainWindow::exportFinished, [&](bool w) {
            ended = true;
            written = w;
        });
        ASSERT_TRUE(window.startExport(path, 5.0));
        QPointer<QProgressDialog> progress = window.findChild<QProgressDialog*>(QStringLiteral("exportProgress"));
        ASSERT_NE(progress, nullptr);
        progress->show();  // as it shows itself when the writing takes a while
        ASSERT_TRUE(QTest::qWaitFor([&] { return ended; }, 60000));
        EXPECT_TRUE(written);
        QTest::qWait(50);  // a deferred close has its turn
        EXPECT_TRUE(progress.isNull() || !progress->isVisible()) << "the progress dialog is left standing";
        EXPECT_FALSE(window.exportRunning());
        EXPECT_TRUE(recorder.shown().empty());
    }
    EXPECT_TRUE(QFileInfo(path).size() > 44);
    setDialogs(nullptr);
}

}  // namespace
