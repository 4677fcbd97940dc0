// Many runs in a row on the virtual sink: starts, stops, restarts by every
// choice, level changes applied by the level timer and the chirp ticking,
// with the device pumped a little each time. The window must end idle and
// restored, and no device may ever run dry while the window keeps up.
#include <QTimer>

#include <sstream>

#include "window_fixture.h"

namespace {

const char* const kSpeedCaptions[] = {"Fast (smooth)", "Slow", "Manual", "Fast (stepped)", "No sweep"};
const char* const kRangeCaptions[] = {"HF  (1KHz .. 15KHz)", "Speech  (300Hz .. 3KHz)", "LF  (50Hz .. 1KHz)",
                                      "Wide  (20Hz .. 20KHz)"};
constexpr double kChirpRate = 0.25;  // [Hz/s]

class SoakTest : public WindowTest {
protected:
    // Handles events until the run state is consistent: a device opened has
    // been set up (its open handled) and no stop is waiting.
    void settle() {
        for (int round = 0; round < 200; ++round) {
            QCoreApplication::processEvents();
            const bool opened = w->btnStart->text() == QStringLiteral("&STOP");
            if (w->player().running() == opened && !w->stopping()) return;
        }
    }
    void playSettled(std::int32_t frames) {
        settle();
        virtualWaveSink().play(frames);
        settle();
    }
    void clickStart() {
        w->btnStartClick(w->btnStart);
        settle();
    }

    ::testing::AssertionResult consistent() {
        const bool running = w->player().running();
        if (w->stopping()) return ::testing::AssertionFailure() << "a stop is still waiting";
        if (running != (w->btnStart->text() == QStringLiteral("&STOP")))
            return ::testing::AssertionFailure() << "caption " << w->btnStart->text().toStdString() << " while "
                                                 << (running ? "running" : "idle");
        if (running != (PlayerTestAccess::device(w->player()) != 0)) return ::testing::AssertionFailure() << "hWave_out " << PlayerTestAccess::device(w->player());
        if (running != virtualWaveSink().isOpen()) return ::testing::AssertionFailure() << "sink open mismatch";
        if (running == w->edtF1->isEnabled()) return ::testing::AssertionFailure() << "F1 edit enabled mismatch";
        if (running && !IsLoopingSpeed(w->choices().speed) && w->player().stream().buffers_written() - w->player().stream().buffers_played() != 2 && !w->player().stream().all_written())
            return ::testing::AssertionFailure() << "queued " << w->player().stream().buffers_written() - w->player().stream().buffers_played();
        if (virtualWaveSink().underruns() != 0)
            return ::testing::AssertionFailure() << virtualWaveSink().underruns() << " underruns";
        if (!shown.empty()) return ::testing::AssertionFailure() << "a dialog was shown";
        return ::testing::AssertionSuccess();
    }
};

TEST_F(SoakTest, ThousandCyclesOfStartStopRestartAndChoicesEndIdleAndRestored) {
    w->nsChirp->setValue(kChirpRate);
    w->cbChirp->setChecked(true);
    QElapsedTimer clock;
    clock.start();
    int slowSweepsEnded = 0;
    int stoppedBeforeOpen = 0;
    int levelRestarts = 0;

    for (int cycle = 0; cycle < 1000; ++cycle) {
        std::ostringstream where;
        where << "cycle " << cycle << ", speed " << kSpeedCaptions[cycle % 5];
        SCOPED_TRACE(where.str());
        virtualWaveSink().clearRecording();

        choose(w->grpSweepSpeed, kSpeedCaptions[cycle % 5]);  // restarts a run
        settle();
        if (!w->player().running()) {
            if (cycle % 37 == 0) {
                // Stopped before the device's open has been handled.
                w->btnStartClick(w->btnStart);
                w->btnStartClick(w->btnStart);
                ++stoppedBeforeOpen;
            }
            clickStart();
        }
        ASSERT_TRUE(consistent());
        ASSERT_TRUE(w->player().running());

        const bool streamed = !IsLoopingSpeed(w->choices().speed);
        for (int round = 0; round < 1 + cycle % 3; ++round)
            playSettled(streamed ? kChunkFrames : 5000 + (cycle % 7) * 3000);
        ASSERT_TRUE(consistent());

        if (cycle % 3 == 0) choose(w->grpSweepMode, cycle % 2 == 0 ? "Linear" : "Log");
        if (cycle % 11 == 0) choose(w->gbFrequencyRange, kRangeCaptions[(cycle / 11) % 4]);
        if (cycle % 13 == 0) w->tkbLeftLevel->setPosition(6 + cycle % 10);  // applied by the level timer
        if (w->choices().speed == manual) {
            std::uint16_t key = cycle % 2 == 0 ? 33 : 34;
            w->btnStartKeyDown(w->btnStart, key, Qt::NoModifier);
            w->tkbLeftFrequency->setPosition(1 + cycle % 180);
        }
        settle();
        if (w->player().running()) playSettled(streamed ? kChunkFrames : 2000);
        ASSERT_TRUE(consistent());

        if (cycle % 199 == 198 && w->player().running()) {  // at each speed in turn
            // Real time passes during a run: the chirp ticks, and a level
            // change is applied by the level timer through a restart.
            ASSERT_TRUE(QTest::qWaitFor([&] { return !w->Timer_->enabled(); }, 3000));
            settle();  // a restart by that timer has its open handled
            const HWAVEOUT before = PlayerTestAccess::device(w->player());
            w->tkbLeftLevel->setPosition(w->tkbLeftLevel->position() == 10 ? 11 : 10);
            ASSERT_TRUE(QTest::qWaitFor([&] { return PlayerTestAccess::device(w->player()) != before; }, 3000));
            settle();
            ASSERT_TRUE(w->player().running());
            EXPECT_EQ(PlayerTestAccess::presentLeftAmplitude(w->player()), w->choices().left_amplitude);
            ++levelRestarts;
            playSettled(streamed ? kChunkFrames : 2000);
            ASSERT_TRUE(consistent());
        }

        if (w->choices().speed == slow && cycle % 50 == 1) {
            // Played to its end: the sweep closes the device by itself. A
            // level change still pending would restart it on the way (on a
            // slow machine the level timer's second passes within the loop).
            ASSERT_TRUE(QTest::qWaitFor([&] { return !w->Timer_->enabled(); }, 3000));
            settle();
            for (int chunk = 0; chunk < 200 && w->player().running(); ++chunk) playSettled(kChunkFrames);
            ASSERT_FALSE(w->player().running());
            EXPECT_EQ(w->player().stream().buffers_written(), 180);
            EXPECT_EQ(w->player().stream().buffers_played(), 180);
            ++slowSweepsEnded;
        } else if (cycle % 2 == 1 && w->player().running()) {
            clickStart();  // Stop
            ASSERT_FALSE(w->player().running());
        }
        ASSERT_TRUE(consistent());
    }

    if (w->player().running()) clickStart();
    // The level timer's last arming runs out while idle.
    ASSERT_TRUE(QTest::qWaitFor([&] { return !w->Timer_->enabled(); }, 3000));
    settle();

    EXPECT_GE(slowSweepsEnded, 3);
    EXPECT_GE(stoppedBeforeOpen, 10);
    EXPECT_GE(levelRestarts, 5);
    EXPECT_GE(w->FChirpCum, 5 * kChirpRate);  // the chirp ticked
    EXPECT_LT(clock.elapsed(), 60000);

    EXPECT_TRUE(consistent());
    EXPECT_FALSE(w->player().running());
    EXPECT_TRUE((w->player().state() == PlayerState::idle));
    EXPECT_EQ(PlayerTestAccess::device(w->player()), 0u);
    EXPECT_EQ(w->player().stream().chunk_freq(), nullptr);
    EXPECT_FALSE(virtualWaveSink().isOpen());
    EXPECT_EQ(w->btnStart->text(), QStringLiteral("&Start"));
    EXPECT_FALSE(w->lblFnow->isVisibleTo(w));
    for (QWidget* on :
         {static_cast<QWidget*>(w->grpChannels), static_cast<QWidget*>(w->grpOctaveMarkers),
          static_cast<QWidget*>(w->gbFrequencyRange), static_cast<QWidget*>(w->grpSweepMode),
          static_cast<QWidget*>(w->grpSweepSpeed), static_cast<QWidget*>(w->edtF1), static_cast<QWidget*>(w->edtF2),
          static_cast<QWidget*>(w->tkbLeftLevel), static_cast<QWidget*>(w->tkbRightLevel),
          static_cast<QWidget*>(w->lblLeftLevel), static_cast<QWidget*>(w->lblRightLevel),
          static_cast<QWidget*>(w->chkLeft), static_cast<QWidget*>(w->chkRight), static_cast<QWidget*>(w->btnStart),
          static_cast<QWidget*>(w->btnExit)})
        EXPECT_TRUE(on->isEnabled()) << on->objectName().toStdString();
    EXPECT_EQ(w->chkOctaveMarker->isEnabled(), w->choices().speed == slow);

    // And it still plays what it is asked to.
    choose(w->grpSweepSpeed, "No sweep");
    clickStart();
    ASSERT_TRUE(w->player().running());
    EXPECT_EQ(PlayerTestAccess::presentLeftAmplitude(w->player()), w->choices().left_amplitude);
    playSettled(kChunkFrames);
    EXPECT_TRUE(consistent());
    clickStart();
    EXPECT_FALSE(virtualWaveSink().isOpen());
    w->cbChirp->setChecked(false);
}

// A stop that comes before the device's open has been handled: the device is
// closed as soon as the open is handled, instead of the stop waiting for a
// buffer that never comes back until its deadline.
TEST_F(SoakTest, StopBeforeTheOpenIsHandledEndsWithoutWaitingForTheDeadline) {
    for (const char* speedCaption : {"Fast (smooth)", "Slow"}) {
        SCOPED_TRACE(speedCaption);
        choose(w->grpSweepSpeed, speedCaption);
        QElapsedTimer clock;
        clock.start();
        w->btnStartClick(w->btnStart);
        w->btnStartClick(w->btnStart);
        EXPECT_LT(clock.elapsed(), TfVireno::kStopWaitMs / 2);
        settle();
        EXPECT_TRUE(consistent());
        EXPECT_FALSE(w->player().running());
        EXPECT_TRUE((w->player().state() == PlayerState::idle));
        EXPECT_EQ(w->btnStart->text(), QStringLiteral("&Start"));
        EXPECT_FALSE(virtualWaveSink().isOpen());
        clickStart();
        EXPECT_TRUE(w->player().running());
        playSettled(kChunkFrames);
        EXPECT_TRUE(consistent());
        clickStart();
    }
}

}  // namespace
