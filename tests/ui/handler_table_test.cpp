// The window's handlers, table by table: choices made while playing, level
// coupling and channel switches per channel relation, the frequency lock with
// the chirp on, the slider read-outs a speed choice writes, what a refused open
// leaves, Exit, and a typed chirp rate.
#include <cmath>
#include <functional>

#include "stream_model.h"
#include "window_fixture.h"

namespace {

class HandlerTableTest : public WindowTest {
protected:
    void SetUp() override {
        WindowTest::SetUp();
        // Apply the start-up levels now, so the level timer cannot restart a
        // run behind the test's back.
        w->TimerTimer(w->Timer_);
    }
};

TEST_F(HandlerTableTest, EachRadioChoiceWhilePlayingRestartsTheOutput) {
    struct Row {
        RadioGroup* TfVireno::*group;
        const char* caption;
    };
    const Row rows[] = {
        {&TfVireno::gbFrequencyRange, "LF  (50Hz .. 1KHz)"}, {&TfVireno::grpSweepMode, "Linear"},
        {&TfVireno::grpSweepSpeed, "No sweep"},             {&TfVireno::gbFrequencyRange, "Speech  (300Hz .. 3KHz)"},
        {&TfVireno::grpSweepMode, "Log"},                    {&TfVireno::grpSweepSpeed, "Fast (stepped)"},
    };
    start();
    for (const Row& row : rows) {
        SCOPED_TRACE(row.caption);
        const HWAVEOUT before = PlayerTestAccess::device(w->player());
        ASSERT_NE(before, 0u);
        choose(w->*row.group, row.caption);
        EXPECT_TRUE(w->player().running());
        EXPECT_NE(PlayerTestAccess::device(w->player()), 0u);
        EXPECT_NE(PlayerTestAccess::device(w->player()), before) << "not restarted";
        EXPECT_EQ(w->btnStart->text(), QStringLiteral("&STOP"));
        EXPECT_TRUE(virtualWaveSink().isOpen());
    }
    // The last restart read the range's limits back from the edits.
    EXPECT_EQ(w->choices().f_min, 300);
    EXPECT_EQ(w->choices().f_max, 3000);
}

TEST_F(HandlerTableTest, LevelCouplingAndChannelSwitchesPerRelation) {
    struct Row {
        const char* relation;
        bool coupled;
    };
    const Row rows[] = {{"In phase", true}, {"180° phase", true}, {"Independent", false}};
    for (const Row& row : rows) {
        SCOPED_TRACE(row.relation);
        choose(w->grpChannels, row.relation);
        w->tkbLeftLevel->setPosition(10);
        w->tkbRightLevel->setPosition(10);

        w->tkbLeftLevel->setPosition(5);
        EXPECT_EQ(w->tkbRightLevel->position(), row.coupled ? 5 : 10);
        w->tkbRightLevel->setPosition(17);
        EXPECT_EQ(w->tkbLeftLevel->position(), row.coupled ? 17 : 5);
        const int left = w->tkbLeftLevel->position();
        const int right = w->tkbRightLevel->position();
        EXPECT_DOUBLE_EQ(w->choices().left_amplitude, std::pow(10.0, -left / 20.0));
        EXPECT_DOUBLE_EQ(w->choices().right_amplitude, std::pow(10.0, -right / 20.0));

        // Each switch silences its own channel and no other.
        struct Switch {
            CheckBox* box;
            double SignalChoices::*off;
            double SignalChoices::*on;
            Label* offLabel;
            Label* onLabel;
            int onLevel;
        };
        const Switch switches[] = {
            {w->chkRight, &SignalChoices::right_amplitude, &SignalChoices::left_amplitude, w->lblRightLevel, w->lblLeftLevel, left},
            {w->chkLeft, &SignalChoices::left_amplitude, &SignalChoices::right_amplitude, w->lblLeftLevel, w->lblRightLevel, right},
        };
        for (const Switch& s : switches) {
            SCOPED_TRACE(s.box->objectName().toStdString());
            s.box->setChecked(false);
            EXPECT_EQ(w->choices().*s.off, 0.0);
            EXPECT_EQ(s.offLabel->caption(), QStringLiteral("Off"));
            EXPECT_DOUBLE_EQ(w->choices().*s.on, std::pow(10.0, -s.onLevel / 20.0));
            EXPECT_EQ(s.onLabel->caption(), QStringLiteral("-%1").arg(s.onLevel));
            s.box->setChecked(true);
            EXPECT_GT(w->choices().*s.off, 0.0);
            EXPECT_NE(s.offLabel->caption(), QStringLiteral("Off"));
        }
    }
}

TEST_F(HandlerTableTest, LockWithTheChirpOn) {
    choose(w->grpSweepSpeed, "Manual");
    ASSERT_TRUE(w->choices().locked_frequencies);
    auto slider = [](int position) { return SliderLaw(logarithmic, 20, 20000, 1, 180, position); };
    w->nsChirp->setValue(0.5);
    w->cbChirp->setChecked(true);
    w->timerChirp->setEnabled(false);  // ticked by hand
    auto tick = [&] { w->timerChirpTimer(w->timerChirp); };
    for (int i = 0; i < 3; ++i) tick();  // offset 1.5 Hz
    ASSERT_DOUBLE_EQ(w->FChirpCum, 1.5);

    struct Row {
        const char* what;
        std::function<void()> act;
        int position;      // both sliders afterwards
        double fl;         // [Hz]
        double fr;         // [Hz]
        double leftShown;  // [Hz] in lblFLeft
        double rightShown; // [Hz] in lblFRight
    };
    const Row rows[] = {
        // The left slider drags the right one; fr then takes fl, offset included.
        {"left slider moved", [&] { w->tkbLeftFrequency->setPosition(91); }, 91, slider(91) + 1.5, slider(91) + 1.5,
         slider(91) + 1.5, slider(91)},
        // The right slider drags the left one; fl then takes fr, without the offset.
        {"right slider moved", [&] { w->tkbRightFrequency->setPosition(100); }, 100, slider(100), slider(100),
         slider(100) + 1.5, slider(100)},
        // A tick with the sliders together moves the left frequency only.
        {"tick", tick, 100, slider(100) + 2.0, slider(100), slider(100) + 2.0, slider(100)},
        // Locked again with the sliders apart: the next tick brings them together.
        {"relocked apart, tick",
         [&] {
             w->cbLockFreq->setChecked(false);
             w->tkbLeftFrequency->setPosition(50);
             w->cbLockFreq->setChecked(true);
             tick();
         },
         50, slider(50) + 2.5, slider(50) + 2.5, slider(50) + 2.5, slider(50)},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        row.act();
        EXPECT_EQ(w->tkbLeftFrequency->position(), row.position);
        EXPECT_EQ(w->tkbRightFrequency->position(), row.position);
        EXPECT_NEAR(w->player().stream().fl(), row.fl, 1e-9);
        EXPECT_NEAR(w->player().stream().fr(), row.fr, 1e-9);
        EXPECT_EQ(w->lblFLeft->caption().toStdString(), HzText(row.leftShown));
        EXPECT_EQ(w->lblFRight->caption().toStdString(), HzText(row.rightShown));
    }
    w->cbChirp->setChecked(false);
}

TEST_F(HandlerTableTest, SpeedChoiceWritesF1IntoBothSliderReadOuts) {
    choose(w->grpSweepSpeed, "Manual");
    w->edtF1->setText(QStringLiteral("123"));
    // The sliders stand at their maximum already, so no slider handler
    // overwrites what the speed choice copied.
    for (const char* speed : {"Slow", "Fast (stepped)", "No sweep"}) {
        w->lblFLeft->setCaption(QStringLiteral("x"));
        w->lblFRight->setCaption(QStringLiteral("x"));
        choose(w->grpSweepSpeed, speed);
        EXPECT_EQ(w->lblFLeft->caption(), QStringLiteral("123")) << speed;
        EXPECT_EQ(w->lblFRight->caption(), QStringLiteral("123")) << speed;
    }
}

TEST_F(HandlerTableTest, RefusedOpenKeepsWhatTheStartHadSet) {
    choose(w->grpSweepSpeed, "No sweep");
    start();
    play(kChunkFrames);
    w->btnStartClick(w->btnStart);
    ASSERT_EQ(w->player().state(), PlayerState::idle);  // the stop ended the run
    ASSERT_NE(w->player().stream().left_angle(), 0u);
    w->lblLastMarker->setCaption(QStringLiteral("Last at:\r99 Hz"));
    w->edtF1->setText(QStringLiteral("440"));
    w->chkOctaveMarker->setChecked(true);

    virtualWaveSink().refuseNextOpen(MMSYSERR_ALLOCATED);
    start();
    ASSERT_EQ(shown.size(), 1u);
    EXPECT_FALSE(w->player().running());
    EXPECT_EQ(PlayerTestAccess::device(w->player()), 0u);
    EXPECT_EQ(w->choices().f_min, 440);
    EXPECT_TRUE(w->choices().do_markers);
    EXPECT_EQ(w->lblLastMarker->caption(), QStringLiteral("Last at:"));
    EXPECT_EQ(w->player().stream().left_angle(), 0u);
    EXPECT_EQ(w->player().stream().right_angle(), 0u);
    EXPECT_EQ(w->player().state(), PlayerState::idle);
    EXPECT_EQ(w->btnStart->text(), QStringLiteral("&Start"));
}

TEST_F(HandlerTableTest, ExitStopsTheOutputAndClosesTheWindow) {
    w->show();
    start();
    ASSERT_TRUE(virtualWaveSink().isOpen());
    w->btnExit->click();
    EXPECT_FALSE(w->player().running());
    EXPECT_TRUE((w->player().state() == PlayerState::idle));
    EXPECT_FALSE(virtualWaveSink().isOpen());
    EXPECT_FALSE(w->isVisible());
}

TEST_F(HandlerTableTest, TypedChirpRateReachesTheChirp) {
    const QString point = w->nsChirp->locale().decimalPoint();
    w->nsChirp->setFocus();
    QTest::keyClick(w->nsChirp, Qt::Key_A, Qt::ControlModifier);
    QTest::keyClicks(w->nsChirp, QStringLiteral("2") + point + QStringLiteral("25"));
    ASSERT_EQ(w->nsChirp->value(), 2.25);
    w->cbChirp->setChecked(true);
    w->timerChirp->setEnabled(false);  // ticked by hand
    w->timerChirpTimer(w->timerChirp);
    w->timerChirpTimer(w->timerChirp);
    EXPECT_EQ(w->FChirpCum, 4.5);
    EXPECT_EQ(w->lblChirpCum->caption(), QStringLiteral("Cum:4") + point + QStringLiteral("5"));
    EXPECT_DOUBLE_EQ(w->player().stream().fl(), 20.0 + 4.5);  // the sliders stand at F1
    w->cbChirp->setChecked(false);
}

}  // namespace
