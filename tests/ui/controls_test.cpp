// Choices, levels, manual frequency, chirp and the noise button.
#include <cmath>

#include "window_fixture.h"

TEST_F(WindowTest, RangeChoiceWritesLimitsEditsAndLabels) {
    w->edtF1->setText(QStringLiteral("123"));
    choose(w->gbFrequencyRange, "Speech  (300Hz .. 3KHz)");
    EXPECT_EQ(w->range, mf);
    EXPECT_EQ(w->f_min, 300);
    EXPECT_EQ(w->f_max, 3000);
    EXPECT_EQ(w->edtF1->text(), QStringLiteral("300"));
    EXPECT_EQ(w->edtF2->text(), QStringLiteral("3000"));
    for (Label* label : {w->lblFMinL, w->lblFMinR}) EXPECT_EQ(label->caption(), QStringLiteral("300"));
    for (Label* label : {w->lblFMaxL, w->lblFMaxR}) EXPECT_EQ(label->caption(), QStringLiteral("3000"));
    EXPECT_EQ(w->lblFnow->caption(), QStringLiteral("mf"));
    choose(w->gbFrequencyRange, "LF  (50Hz .. 1KHz)");
    EXPECT_EQ(w->lblFnow->caption(), QStringLiteral("lf"));
    choose(w->grpSweepMode, "Linear");
    EXPECT_EQ(w->log_lin, linear);
    EXPECT_EQ(w->lblFnow->caption(), QStringLiteral("linear"));
    EXPECT_EQ(w->edtF1->text(), QStringLiteral("50"));  // a law leaves F1 and F2 alone
    EXPECT_FALSE(w->sweep_running);
}

TEST_F(WindowTest, SpeedChoiceSetsTheControlsOfEachSpeed) {
    struct Case {
        const char* caption;
        speeds speed;
        bool f2Shown;
        bool markers;
        bool manualControls;
        const char* readOut;
    };
    const Case cases[] = {
        {"Fast (stepped)", fast_stepped, true, false, false, "fast (stepped)"},
        {"Slow", slow, true, true, false, "slow"},
        {"Manual", manual, true, false, true, "manual"},
        {"No sweep", no_sweep, false, false, false, "no sweep"},
        {"Fast (smooth)", fast_smooth, true, false, false, "fast (smooth)"},
    };
    w->show();
    for (const Case& c : cases) {
        w->direction = up;
        choose(w->grpSweepSpeed, c.caption);
        EXPECT_EQ(w->speed, c.speed) << c.caption;
        EXPECT_TRUE(w->edtF1->isVisible());
        EXPECT_EQ(w->edtF2->isVisible(), c.f2Shown) << c.caption;
        EXPECT_EQ(w->chkOctaveMarker->isEnabled(), c.markers) << c.caption;
        EXPECT_EQ(w->lblLastMarker->isEnabled(), c.markers) << c.caption;
        for (QWidget* control : {static_cast<QWidget*>(w->tkbLeftFrequency), static_cast<QWidget*>(w->tkbRightFrequency),
                                 static_cast<QWidget*>(w->cbLockFreq), static_cast<QWidget*>(w->lblFMinL),
                                 static_cast<QWidget*>(w->lblFMinR), static_cast<QWidget*>(w->lblFMaxL),
                                 static_cast<QWidget*>(w->lblFMaxR), static_cast<QWidget*>(w->lblFLeft),
                                 static_cast<QWidget*>(w->lblFRight)})
            EXPECT_EQ(control->isEnabled(), c.manualControls) << c.caption << " " << control->objectName().toStdString();
        EXPECT_EQ(w->lblFnow->caption(), QString::fromLatin1(c.readOut));
        EXPECT_EQ(w->direction, holding);
    }
    // Manual left the sliders on 1..180 at the bottom.
    EXPECT_EQ(w->tkbLeftFrequency->min(), 1);
    EXPECT_EQ(w->tkbLeftFrequency->max(), 180);
    EXPECT_EQ(w->tkbRightFrequency->position(), 180);
    // Sliders already at their maximum run nothing: the labels keep F1's text.
    EXPECT_EQ(w->lblFLeft->caption(), QStringLiteral("20"));
}

TEST_F(WindowTest, LevelsTurnStepsIntoAmplitudesAndReadOuts) {
    struct Case {
        int scale;
        int level;
        double amplitude;
        const char* attn;
    };
    const Case cases[] = {
        {20, 0, 1.0, "Left Attn: 0 dB"},           {1, 0, 1.0, "Left Attn: -19 dB"},
        {20, 20, 0.1, "Left Attn: 0 dB"},          {20, 26, std::pow(10.0, -1.3), "Left Attn: 0 dB"},
        {30, 26, std::pow(10.0, -26.0 / 30.0), "Left Attn: 10 dB"}, {1, 26, 1e-26, "Left Attn: -19 dB"},
    };
    for (const Case& c : cases) {
        w->tbLowPower->setPosition(c.scale);
        w->tkbLeftLevel->setPosition(c.level);
        EXPECT_DOUBLE_EQ(w->left_amplitude, c.amplitude) << c.scale << "/" << c.level;
        EXPECT_DOUBLE_EQ(w->right_amplitude, c.amplitude);
        EXPECT_EQ(w->tkbRightLevel->position(), c.level);  // coupled
        EXPECT_EQ(w->lblLeftLevel->caption(), QStringLiteral("-%1").arg(c.level));
        EXPECT_EQ(w->lblLeftAttn->caption(), QString::fromLatin1(c.attn));
    }
    EXPECT_EQ(w->LevelToAmplitude(0), 1.0);

    w->chkLeft->setChecked(false);
    EXPECT_EQ(w->left_amplitude, 0.0);
    EXPECT_EQ(w->lblLeftLevel->caption(), QStringLiteral("Off"));
    w->tbLowPower->setPosition(10);
    EXPECT_EQ(w->lblLeftAttn->caption(), QStringLiteral("Left Attn: -19 dB"));  // not refreshed while off
    w->tkbLeftLevel->setPosition(3);
    EXPECT_EQ(w->left_amplitude, 0.0);
    EXPECT_EQ(w->tkbRightLevel->position(), 3);
}

TEST_F(WindowTest, ChannelRelationDecidesTheCouplingAndThePhase) {
    choose(w->grpChannels, "Independent");
    EXPECT_EQ(w->out_level, independent);
    w->tkbLeftLevel->setPosition(5);
    w->tkbRightLevel->setPosition(15);
    EXPECT_EQ(w->tkbLeftLevel->position(), 5);
    choose(w->grpChannels, "In phase");
    EXPECT_EQ(w->tkbRightLevel->position(), 15);  // nothing aligns until a slider moves
    w->tbLowPower->setPosition(21);
    EXPECT_EQ(w->tkbRightLevel->position(), 5);  // the scale slider copies left to right
    w->tkbRightLevel->setPosition(9);
    EXPECT_EQ(w->tkbLeftLevel->position(), 9);

    choose(w->grpChannels, "180° phase");
    EXPECT_EQ(w->out_level, phase_reverse);
    EXPECT_FALSE(w->left_sine_table_valid);
    EXPECT_FALSE(w->right_sine_table_valid);
    w->BuildLeftTable();
    w->BuildRightTable();
    for (int i = 0; i < kSineTableLength; ++i) ASSERT_EQ(w->right_sine_table[i], -w->left_sine_table[i]) << i;
    EXPECT_GT(w->present_right_amplitude, 0.0);
    EXPECT_EQ(w->present_right_amplitude, w->right_amplitude);
}

TEST_F(WindowTest, BurstOfLevelChangesRestartsOnceASecondAfterItsFirstChange) {
    ASSERT_TRUE(QTest::qWaitFor([&] { return !w->Timer_->enabled(); }, 3000));
    start();
    play(1000);
    const HWAVEOUT first = w->hWave_out;
    ASSERT_TRUE(w->left_sine_table_valid);
    QElapsedTimer clock;
    clock.start();
    w->tkbLeftLevel->setPosition(13);
    QTest::qWait(300);
    w->tkbLeftLevel->setPosition(14);
    QTest::qWait(300);
    w->tkbLeftLevel->setPosition(20);
    ASSERT_TRUE(QTest::qWaitFor([&] { return w->hWave_out != first; }, 3000));
    const qint64 restartedAfter = clock.elapsed();
    EXPECT_GT(restartedAfter, 800);
    EXPECT_LT(restartedAfter, 1600);  // from the first change, not the last
    const HWAVEOUT second = w->hWave_out;
    QTest::qWait(1300);
    EXPECT_EQ(w->hWave_out, second);  // one restart for the burst
    EXPECT_TRUE(w->sweep_running);
    EXPECT_DOUBLE_EQ(w->present_left_amplitude, 0.1);

    // Moved away and back within a period: nothing restarts.
    w->tkbLeftLevel->setPosition(4);
    w->tkbLeftLevel->setPosition(20);
    QTest::qWait(1300);
    EXPECT_EQ(w->hWave_out, second);
}

TEST_F(WindowTest, ManualSliderLawsAndReadOuts) {
    choose(w->grpSweepSpeed, "Manual");
    w->cbLockFreq->setChecked(false);
    struct Case {
        const char* law;
        int position;
        double frequency;
        const char* readOut;
    };
    const Case cases[] = {
        {"Linear", 1, 20000.0, "20000 Hz"},  {"Linear", 91, 9954.19, "9954 Hz"}, {"Linear", 179, 131.62, "132 Hz"},
        {"Linear", 180, 20.0, "20 Hz"},      {"Log", 1, 20000.0, "20000 Hz"},    {"Log", 91, 620.37, "620 Hz"},
        {"Log", 179, 20.79, "21 Hz"},        {"Log", 180, 20.0, "20 Hz"},
    };
    for (const Case& c : cases) {
        choose(w->grpSweepMode, c.law);
        w->tkbLeftFrequency->setPosition(c.position == 1 ? 2 : 1);
        w->tkbLeftFrequency->setPosition(c.position);
        EXPECT_NEAR(w->fl, c.frequency, 0.005) << c.law << " " << c.position;
        EXPECT_EQ(w->lblFLeft->caption(), QString::fromLatin1(c.readOut));
    }
}

TEST_F(WindowTest, LockCouplesTheFrequencySlidersAndChirpTicksSynchronise) {
    choose(w->grpSweepSpeed, "Manual");
    w->tkbLeftFrequency->setPosition(91);
    EXPECT_EQ(w->tkbRightFrequency->position(), 91);
    EXPECT_EQ(w->fr, w->fl);
    w->tkbRightFrequency->setPosition(100);
    EXPECT_EQ(w->tkbLeftFrequency->position(), 100);
    EXPECT_EQ(w->fl, w->fr);

    w->cbLockFreq->setChecked(false);
    EXPECT_FALSE(w->locked_frequencies);
    w->tkbLeftFrequency->setPosition(50);
    EXPECT_EQ(w->tkbRightFrequency->position(), 100);
    EXPECT_NE(w->fl, w->fr);

    // Locked again with the sliders apart: nothing moves until the chirp ticks.
    w->cbLockFreq->setChecked(true);
    EXPECT_EQ(w->tkbRightFrequency->position(), 100);
    w->nsChirp->setValue(0.5);
    w->cbChirp->setChecked(true);
    w->timerChirpTimer(w->timerChirp);
    EXPECT_EQ(w->tkbRightFrequency->position(), 50);
    EXPECT_EQ(w->fr, w->fl);  // offset included
    w->cbChirp->setChecked(false);
}

TEST_F(WindowTest, ChirpAccumulatesOncePerSecondOnTheLeftFrequency) {
    choose(w->grpSweepSpeed, "Manual");
    w->tkbLeftFrequency->setPosition(91);
    const double slider = w->fl;
    w->nsChirp->setValue(0.5);
    w->cbChirp->setChecked(true);
    EXPECT_TRUE(w->timerChirp->enabled());
    const char* readOuts[] = {"Cum:0.5", "Cum:1", "Cum:1.5"};
    for (int tick = 0; tick < 3; ++tick) {
        const QString expected = QString::fromLatin1(readOuts[tick]);
        ASSERT_TRUE(QTest::qWaitFor([&] { return w->lblChirpCum->caption() == expected; }, 2500)) << tick;
    }
    EXPECT_DOUBLE_EQ(w->fl, slider + 1.5);

    w->cbChirp->setChecked(false);
    EXPECT_FALSE(w->timerChirp->enabled());
    EXPECT_EQ(w->FChirpCum, 0.0);
    EXPECT_DOUBLE_EQ(w->fl, slider + 1.5);  // until the slider moves
    EXPECT_EQ(w->lblChirpCum->caption(), QStringLiteral("Cum:1.5"));
    w->tkbLeftFrequency->setPosition(90);
    w->tkbLeftFrequency->setPosition(91);
    EXPECT_DOUBLE_EQ(w->fl, slider);
}

TEST_F(WindowTest, PageKeysStepTheManualToneOnceAtTheNextChunk) {
    choose(w->grpSweepSpeed, "Manual");
    start();
    const double f0 = w->fl;
    const double ratio = w->f_ratio;
    ASSERT_NEAR(ratio, 1.0393451, 1e-6);
    w->btnStart->setFocus();
    for (int i = 0; i < 3; ++i) QTest::keyClick(w->btnStart, Qt::Key_PageUp);
    EXPECT_EQ(w->direction, up);
    play(kChunkFrames);  // a buffer comes back: the next chunk is queued, then the step
    EXPECT_DOUBLE_EQ(w->fl, f0 * ratio);
    EXPECT_EQ(w->fr, w->fl);
    EXPECT_EQ(w->direction, holding);

    const double f1 = w->fl;
    std::uint16_t pageUp = 33;
    std::uint16_t pageDown = 34;
    w->btnStartKeyDown(w->btnStart, pageUp, Qt::NoModifier);
    w->btnStartKeyDown(w->btnStart, pageDown, Qt::NoModifier);
    play(kChunkFrames);
    EXPECT_DOUBLE_EQ(w->fl, f1 * w->f_inv_ratio);
    EXPECT_EQ(w->tkbLeftFrequency->position(), 180);  // the step moves no slider
}

TEST_F(WindowTest, NoiseButtonTogglesIndependentlyOfTheGenerator) {
    EXPECT_FALSE(w->WhiteRunning);
    w->btnAddWhiteNoise->click();
    EXPECT_TRUE(w->WhiteRunning);
    EXPECT_EQ(w->btnAddWhiteNoise->text(), QStringLiteral("White Noise ON"));
    start();
    w->btnStartClick(w->btnStart);
    EXPECT_TRUE(w->WhiteRunning);
    EXPECT_EQ(w->btnAddWhiteNoise->text(), QStringLiteral("White Noise ON"));
    w->btnAddWhiteNoise->click();
    EXPECT_FALSE(w->WhiteRunning);
    EXPECT_EQ(w->btnAddWhiteNoise->text(), QStringLiteral("White Noise OFF"));
    w->btnAddWhiteNoise->click();
    EXPECT_EQ(w->btnAddWhiteNoise->text(), QStringLiteral("White Noise ON"));
    w->btnAddWhiteNoise->click();
}
