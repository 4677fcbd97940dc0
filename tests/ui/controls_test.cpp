// Choices, levels, manual frequency, chirp and the noise button; the window's
// controls as a user sees them and the keyboard's order.
#include <QApplication>
#include <QCheckBox>
#include <QFontMetrics>
#include <QGroupBox>
#include <QImage>
#include <QRadioButton>
#include <QStyle>
#include <QStyleOptionButton>
#include <QStyleOptionGroupBox>
#include <QStyleOptionSpinBox>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "window_fixture.h"

// F1 starts with a typed 123 to show that a range choice overwrites the edits as well as the
// stored limits and the labels at the slider ends. The read-out names the latest choice, whichever
// group it came from, so it goes from "mf" to "lf" to "linear".
TEST_F(WindowTest, RangeChoiceWritesLimitsEditsAndLabels) {
    w->edtF1->setText(QStringLiteral("123"));
    choose(w->gbFrequencyRange, "Speech  (300Hz .. 3KHz)");
    EXPECT_EQ(w->choices().range, mf);
    EXPECT_EQ(w->choices().f_min, 300);
    EXPECT_EQ(w->choices().f_max, 3000);
    EXPECT_EQ(w->edtF1->text(), QStringLiteral("300"));
    EXPECT_EQ(w->edtF2->text(), QStringLiteral("3000"));
    for (Label* label : {w->lblFMinL, w->lblFMinR}) EXPECT_EQ(label->caption(), QStringLiteral("300"));
    for (Label* label : {w->lblFMaxL, w->lblFMaxR}) EXPECT_EQ(label->caption(), QStringLiteral("3000"));
    EXPECT_EQ(w->lblFnow->caption(), QStringLiteral("mf"));
    choose(w->gbFrequencyRange, "LF  (50Hz .. 1KHz)");
    EXPECT_EQ(w->lblFnow->caption(), QStringLiteral("lf"));
    choose(w->grpSweepMode, "Linear");
    EXPECT_EQ(w->choices().log_lin, linear);
    EXPECT_EQ(w->lblFnow->caption(), QStringLiteral("linear"));
    EXPECT_EQ(w->edtF1->text(), QStringLiteral("50"));  // a law leaves F1 and F2 alone
    EXPECT_FALSE(w->player().running());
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
    // The start-up speed comes last, so each row is a real change of speed. Manual is followed by
    // two rows that expect its controls disabled again, and Slow by three that expect the marker
    // controls disabled, which checks the way back as well as the way in.
    const Case cases[] = {
        {"Fast (stepped)", fast_stepped, true, false, false, "fast (stepped)"},
        {"Slow", slow, true, true, false, "slow"},
        {"Manual", manual, true, false, true, "manual"},
        {"No sweep", no_sweep, false, false, false, "no sweep"},
        {"Fast (smooth)", fast_smooth, true, false, false, "fast (smooth)"},
    };
    // isVisible() is false for the children of a hidden window, so the F1 and F2 checks below need
    // the window shown.
    w->show();
    for (const Case& c : cases) {
        std::uint16_t pageUp = 33;  // a step asked for, which a new speed cancels
        w->btnStartKeyDown(w->btnStart, pageUp, Qt::NoModifier);
        // Confirms that the key really left a step pending. Otherwise the check for holding at the
        // end of the loop would pass without the speed choice having cancelled anything.
        ASSERT_EQ(w->player().stream().direction(), up);
        choose(w->grpSweepSpeed, c.caption);
        EXPECT_EQ(w->choices().speed, c.speed) << c.caption;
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
        EXPECT_EQ(w->player().stream().direction(), holding);
    }
    // Manual left the sliders on 1..180 at the bottom.
    EXPECT_EQ(w->tkbLeftFrequency->min(), 1);
    // The sliders are vertical with their maximum at the bottom, so position 180 stands for F1 and
    // position 1 for F2.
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
    // The amplitude is 10^(-level / scale), and the attenuation shown is scale - 20. Scale 30 with
    // level 26 gives 10^(-26/30), about 0.136, and "10 dB"; scale 1 with level 26 gives 1e-26 and
    // "-19 dB". Level 0 gives 1.0 at either scale. The last three rows keep the level at 26, so
    // there the scale slider alone has to bring about the new amplitude.
    const Case cases[] = {
        {20, 0, 1.0, "Left Attn: 0 dB"},           {1, 0, 1.0, "Left Attn: -19 dB"},
        {20, 20, 0.1, "Left Attn: 0 dB"},          {20, 26, std::pow(10.0, -1.3), "Left Attn: 0 dB"},
        {30, 26, std::pow(10.0, -26.0 / 30.0), "Left Attn: 10 dB"}, {1, 26, 1e-26, "Left Attn: -19 dB"},
    };
    for (const Case& c : cases) {
        w->tbLowPower->setPosition(c.scale);
        w->tkbLeftLevel->setPosition(c.level);
        EXPECT_DOUBLE_EQ(w->choices().left_amplitude, c.amplitude) << c.scale << "/" << c.level;
        // Just the left slider is moved here; the right amplitude follows through the coupling
        // that is in force at start-up.
        EXPECT_DOUBLE_EQ(w->choices().right_amplitude, c.amplitude);
        EXPECT_EQ(w->tkbRightLevel->position(), c.level);  // coupled
        EXPECT_EQ(w->lblLeftLevel->caption(), QStringLiteral("-%1").arg(c.level));
        EXPECT_EQ(w->lblLeftAttn->caption(), QString::fromLatin1(c.attn));
    }
    // The scale is still 1 from the last row. An exponent of zero gives exactly 1, so this
    // compares without a tolerance.
    EXPECT_EQ(w->LevelToAmplitude(0), 1.0);

    // Switching a channel off zeroes its amplitude but leaves its slider working: further down,
    // moving it to 3 still carries the right slider along while the left amplitude stays 0.
    w->chkLeft->setChecked(false);
    EXPECT_EQ(w->choices().left_amplitude, 0.0);
    EXPECT_EQ(w->lblLeftLevel->caption(), QStringLiteral("Off"));
    w->tbLowPower->setPosition(10);
    // The -19 dB comes from scale 1 in the last row of the table. A refreshed label would show 10
    // - 20 = -10 dB.
    EXPECT_EQ(w->lblLeftAttn->caption(), QStringLiteral("Left Attn: -19 dB"));  // not refreshed while off
    w->tkbLeftLevel->setPosition(3);
    EXPECT_EQ(w->choices().left_amplitude, 0.0);
    EXPECT_EQ(w->tkbRightLevel->position(), 3);
}

TEST_F(WindowTest, ChannelRelationDecidesTheCouplingAndThePhase) {
    // With independent channels the sliders can be set apart, to 5 and 15. The steps after this
    // need that difference to show when, and in which direction, they are brought together again.
    choose(w->grpChannels, "Independent");
    EXPECT_EQ(w->choices().out_level, independent);
    w->tkbLeftLevel->setPosition(5);
    w->tkbRightLevel->setPosition(15);
    EXPECT_EQ(w->tkbLeftLevel->position(), 5);
    choose(w->grpChannels, "In phase");
    EXPECT_EQ(w->tkbRightLevel->position(), 15);  // nothing aligns until a slider moves
    w->tbLowPower->setPosition(21);
    EXPECT_EQ(w->tkbRightLevel->position(), 5);  // the scale slider copies left to right
    // Coupling works from either side: here the right slider is moved and the left one follows.
    // Both levels are then 9, which the comparison of the two tables below depends on.
    w->tkbRightLevel->setPosition(9);
    EXPECT_EQ(w->tkbLeftLevel->position(), 9);

    choose(w->grpChannels, "180° phase");
    EXPECT_EQ(w->choices().out_level, phase_reverse);
    // A new channel relation makes both sine tables out of date, so both flags must drop. Nothing
    // is playing that would rebuild them, which is why the test calls buildTables itself.
    EXPECT_FALSE(PlayerTestAccess::leftTableValid(w->player()));
    EXPECT_FALSE(PlayerTestAccess::rightTableValid(w->player()));
    PlayerTestAccess::buildTables(w->player(), w->choices());
    // Both channels are at level 9, so their amplitudes match and each right entry has to be the
    // exact negative of the left one. With unequal levels this would not hold.
    for (int i = 0; i < kSineTableLength; ++i) ASSERT_EQ(PlayerTestAccess::rightTable(w->player())[i], -PlayerTestAccess::leftTable(w->player())[i]) << i;
    // The reversal is carried by the table's entries. The amplitude keeps its positive sign, so it
    // can still be compared with the chosen amplitude.
    EXPECT_GT(PlayerTestAccess::presentRightAmplitude(w->player()), 0.0);
    EXPECT_EQ(PlayerTestAccess::presentRightAmplitude(w->player()), w->choices().right_amplitude);
}

TEST_F(WindowTest, BurstOfLevelChangesRestartsOnceASecondAfterItsFirstChange) {
    // The timer must have switched itself off before the first change, so that the change is what
    // begins the one-second period. If it were still running from start-up, the period could end
    // early and the restart would come before the lower limit of 800 ms.
    ASSERT_TRUE(QTest::qWaitFor([&] { return !w->Timer_->enabled(); }, 3000));
    start();
    play(1000);
    // The device handle stands for the run: a restart shows as a different handle, and an
    // unchanged one means that the same run is still playing.
    const HWAVEOUT first = PlayerTestAccess::device(w->player());
    ASSERT_TRUE(PlayerTestAccess::leftTableValid(w->player()));
    QElapsedTimer clock;
    clock.start();
    // The changes come at about 0, 300 and 600 ms. A period counted from the first ends near 1000
    // ms; one started afresh by the last would end near 1600 ms, the upper limit checked below.
    w->tkbLeftLevel->setPosition(13);
    QTest::qWait(300);
    w->tkbLeftLevel->setPosition(14);
    QTest::qWait(300);
    w->tkbLeftLevel->setPosition(20);
    ASSERT_TRUE(QTest::qWaitFor([&] { return PlayerTestAccess::device(w->player()) != first; }, 3000));
    const qint64 restartedAfter = clock.elapsed();
    EXPECT_GT(restartedAfter, 800);
    EXPECT_LT(restartedAfter, 1600);  // from the first change, not the last
    const HWAVEOUT second = PlayerTestAccess::device(w->player());
    // This is longer than a whole period, so a second restart left over from the later changes
    // would have happened by the time the handle is compared.
    QTest::qWait(1300);
    EXPECT_EQ(PlayerTestAccess::device(w->player()), second);  // one restart for the burst
    EXPECT_TRUE(w->player().running());
    // Level 20 at the start-up scale of 20 gives 10^-1 = 0.1. The single restart therefore took
    // the last level of the burst, not the 13 or 14 before it.
    EXPECT_DOUBLE_EQ(PlayerTestAccess::presentLeftAmplitude(w->player()), 0.1);

    // Moved away and back within a period: nothing restarts.
    w->tkbLeftLevel->setPosition(4);
    // Back at 20 the chosen amplitude is again the one being played. The wait outlasts the timer's
    // period, so the handle is compared after the tick has had its chance to restart.
    w->tkbLeftLevel->setPosition(20);
    QTest::qWait(1300);
    EXPECT_EQ(PlayerTestAccess::device(w->player()), second);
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
    // With 20 Hz and 20000 Hz as limits, the slider's share is s = (180 - position) / 179. Linear
    // gives 20 + 19980 * s and Log gives 20 * 1000^s. Position 91 has s = 89/179, about 0.497,
    // hence 9954.19 Hz under the first law and 620.37 Hz under the second.
    const Case cases[] = {
        {"Linear", 1, 20000.0, "20000 Hz"},  {"Linear", 91, 9954.19, "9954 Hz"}, {"Linear", 179, 131.62, "132 Hz"},
        {"Linear", 180, 20.0, "20 Hz"},      {"Log", 1, 20000.0, "20000 Hz"},    {"Log", 91, 620.37, "620 Hz"},
        {"Log", 179, 20.79, "21 Hz"},        {"Log", 180, 20.0, "20 Hz"},
    };
    for (const Case& c : cases) {
        choose(w->grpSweepMode, c.law);
        // A slider set to the position it already has runs no handler. Moving to 1 first, or to 2
        // when 1 is the target, makes the next line a real change, so the frequency is computed
        // under the law just chosen.
        w->tkbLeftFrequency->setPosition(c.position == 1 ? 2 : 1);
        w->tkbLeftFrequency->setPosition(c.position);
        // The expected values are written to two decimals, so half a hundredth is the rounding
        // they may carry.
        EXPECT_NEAR(w->player().stream().fl(), c.frequency, 0.005) << c.law << " " << c.position;
        EXPECT_EQ(w->lblFLeft->caption(), QString::fromLatin1(c.readOut));
    }
}

// The lock is on from start-up, so the first half needs no click on it. Moving either slider has
// to carry the other slider and its frequency along.
TEST_F(WindowTest, LockCouplesTheFrequencySlidersAndChirpTicksSynchronise) {
    choose(w->grpSweepSpeed, "Manual");
    w->tkbLeftFrequency->setPosition(91);
    EXPECT_EQ(w->tkbRightFrequency->position(), 91);
    EXPECT_EQ(w->player().stream().fr(), w->player().stream().fl());
    w->tkbRightFrequency->setPosition(100);
    EXPECT_EQ(w->tkbLeftFrequency->position(), 100);
    EXPECT_EQ(w->player().stream().fl(), w->player().stream().fr());

    w->cbLockFreq->setChecked(false);
    EXPECT_FALSE(w->choices().locked_frequencies);
    w->tkbLeftFrequency->setPosition(50);
    EXPECT_EQ(w->tkbRightFrequency->position(), 100);
    EXPECT_NE(w->player().stream().fl(), w->player().stream().fr());

    // Locked again with the sliders apart: nothing moves until the chirp ticks.
    w->cbLockFreq->setChecked(true);
    EXPECT_EQ(w->tkbRightFrequency->position(), 100);
    w->nsChirp->setValue(0.5);
    w->cbChirp->setChecked(true);
    // The handler is called directly, so the test does not wait for a real tick. With the lock on,
    // it aligns the right slider with the left one at 50 and gives both channels the same
    // frequency.
    w->timerChirpTimer(w->timerChirp);
    EXPECT_EQ(w->tkbRightFrequency->position(), 50);
    EXPECT_EQ(w->player().stream().fr(), w->player().stream().fl());  // offset included
    // Stops the chirp timer again, so no tick follows the end of the checks.
    w->cbChirp->setChecked(false);
}

TEST_F(WindowTest, ChirpAccumulatesOncePerSecondOnTheLeftFrequency) {
    choose(w->grpSweepSpeed, "Manual");
    w->tkbLeftFrequency->setPosition(91);
    // The slider's own frequency is kept as the base. Later checks measure the chirp as an offset
    // from it.
    const double slider = w->player().stream().fl();
    w->nsChirp->setValue(0.5);
    w->cbChirp->setChecked(true);
    EXPECT_TRUE(w->timerChirp->enabled());
    const char* readOuts[] = {"Cum:0.5", "Cum:1", "Cum:1.5"};
    // Here the real timer does the work. Its period is one second, so 2500 ms leaves room for a
    // late tick, and waiting for each caption in turn shows that the sum grows by 0.5 at a time.
    // The index in the message tells which tick failed to arrive.
    for (int tick = 0; tick < 3; ++tick) {
        const QString expected = QString::fromLatin1(readOuts[tick]);
        ASSERT_TRUE(QTest::qWaitFor([&] { return w->lblChirpCum->caption() == expected; }, 2500)) << tick;
    }
    // Read straight after the third caption appears. A fourth tick, a second later, would already
    // have raised the offset to 2.
    EXPECT_DOUBLE_EQ(w->player().stream().fl(), slider + 1.5);

    // Switching off stops the timer and clears the sum, but neither the frequency nor the caption
    // is recomputed at that moment. Both keep the last offset, as the next checks show.
    w->cbChirp->setChecked(false);
    EXPECT_FALSE(w->timerChirp->enabled());
    EXPECT_EQ(w->FChirpCum, 0.0);
    EXPECT_DOUBLE_EQ(w->player().stream().fl(), slider + 1.5);  // until the slider moves
    EXPECT_EQ(w->lblChirpCum->caption(), QStringLiteral("Cum:1.5"));
    // The slider already stands at 91, so it has to leave and come back for its handler to run and
    // compute the frequency without the offset.
    w->tkbLeftFrequency->setPosition(90);
    w->tkbLeftFrequency->setPosition(91);
    EXPECT_DOUBLE_EQ(w->player().stream().fl(), slider);
}

TEST_F(WindowTest, PageKeysStepTheManualToneOnceAtTheNextChunk) {
    choose(w->grpSweepSpeed, "Manual");
    start();
    const double f0 = w->player().stream().fl();
    const double ratio = w->player().stream().f_ratio();
    // One step is one slider position under the logarithmic law: (20000 / 20)^(1/179) = 1.0393451.
    ASSERT_NEAR(ratio, 1.0393451, 1e-6);
    w->btnStart->setFocus();
    // A key press only records the wanted direction, and three presses record the same one. The
    // step itself is taken once when a chunk is queued, so the frequency is multiplied by the
    // ratio once, not by its cube.
    for (int i = 0; i < 3; ++i) QTest::keyClick(w->btnStart, Qt::Key_PageUp);
    EXPECT_EQ(w->player().stream().direction(), up);
    play(kChunkFrames);  // a buffer comes back: the next chunk is queued, then the step
    EXPECT_DOUBLE_EQ(w->player().stream().fl(), f0 * ratio);
    EXPECT_EQ(w->player().stream().fr(), w->player().stream().fl());
    // The step uses up the request. If the direction stayed at up, the tone would climb again with
    // the next chunk.
    EXPECT_EQ(w->player().stream().direction(), holding);

    const double f1 = w->player().stream().fl();
    std::uint16_t pageUp = 33;
    std::uint16_t pageDown = 34;
    w->btnStartKeyDown(w->btnStart, pageUp, Qt::NoModifier);
    // Page Down arrives before a chunk has taken up the Page Up, and the later key replaces the
    // earlier one. The result is one step down, not a step up and then down again.
    w->btnStartKeyDown(w->btnStart, pageDown, Qt::NoModifier);
    play(kChunkFrames);
    EXPECT_DOUBLE_EQ(w->player().stream().fl(), f1 * w->player().stream().f_inv_ratio());
    EXPECT_EQ(w->tkbLeftFrequency->position(), 180);  // the step moves no slider
}

// The noise has its own on/off state, which a start and a stop of the generator must leave alone.
// The button begins with the caption " Add White Noise" and after its first click alternates
// between ON and OFF.
TEST_F(WindowTest, NoiseButtonTogglesIndependentlyOfTheGenerator) {
    EXPECT_FALSE(w->WhiteRunning());
    w->btnAddWhiteNoise->click();
    EXPECT_TRUE(w->WhiteRunning());
    EXPECT_EQ(w->btnAddWhiteNoise->text(), QStringLiteral("White Noise ON"));
    start();
    // The start button also stops, so this second press ends the run begun on the line above.
    w->btnStartClick(w->btnStart);
    EXPECT_TRUE(w->WhiteRunning());
    EXPECT_EQ(w->btnAddWhiteNoise->text(), QStringLiteral("White Noise ON"));
    w->btnAddWhiteNoise->click();
    EXPECT_FALSE(w->WhiteRunning());
    EXPECT_EQ(w->btnAddWhiteNoise->text(), QStringLiteral("White Noise OFF"));
    w->btnAddWhiteNoise->click();
    EXPECT_EQ(w->btnAddWhiteNoise->text(), QStringLiteral("White Noise ON"));
    // The fourth click switches the noise off again, so the test does not end with it playing.
    w->btnAddWhiteNoise->click();
}

// ---------------------------------------------------------------------------
// The window as a user sees it: every control where the form puts it, with its
// text, range and colours, every caption whole in its room, nothing drawn over
// another text, the keyboard in the form's order.

namespace {
const QColor kNone;  // no colour given: not checked

// Where a control's text needs room and where it has it, in its own coordinates.
struct Room {
    // Both are in pixels. A caption is whole when need fits into room; the position of room serves
    // to place the text inside the control.
    QSize need;
    QRect room;
};

QString withoutAccelerator(QString text) {
    // A doubled ampersand stands for a visible one, so it is parked under a character no caption
    // uses before the single ones are removed. "&Start" becomes "Start" and "A && B" becomes "A &
    // B".
    text.replace(QStringLiteral("&&"), QStringLiteral("\x01"));
    text.remove(QLatin1Char('&'));
    text.replace(QLatin1Char('\x01'), QLatin1Char('&'));
    return text;
}

QSize textSize(const QFont& font, const QString& text) {
    const QFontMetrics metrics(font);
    int width = 0;
    // The widest line decides the width. The advance counts leading and trailing blanks, which
    // captions such as " Hz" and " dB " have.
    for (const QString& line : text.split(QLatin1Char('\n'))) width = std::max(width, metrics.horizontalAdvance(line));
    return {width, metrics.boundingRect(QRect(), Qt::AlignLeft | Qt::AlignTop, text).height()};
}

QRect groupTitleRect(QGroupBox* box) {
    // The option is filled in by hand because QGroupBox keeps its own initStyleOption protected.
    // Title and alignment have to be copied from the box, since the style works out the label's
    // rectangle from them.
    QStyleOptionGroupBox option;
    option.initFrom(box);
    option.text = box->title();
    option.lineWidth = 1;
    option.subControls = QStyle::SC_GroupBoxLabel | QStyle::SC_GroupBoxFrame;
    option.textAlignment = box->alignment();
    return box->style()->subControlRect(QStyle::CC_GroupBox, &option, QStyle::SC_GroupBoxLabel, box);
}

// The text's room inside the control: what is left beside an indicator, inside
// a button's margins or an edit's frame; a label's own rectangle.
Room roomOf(QWidget* control) {
    // The casts run from one kind of control to the next and the first match decides. Check boxes
    // and radio buttons are also QAbstractButtons, so they share one branch. A control of no
    // listed kind gives an empty Room.
    if (auto* label = qobject_cast<Label*>(control))
        return {textSize(label->font(), label->text()), label->contentsRect()};
    if (auto* box = qobject_cast<QAbstractButton*>(control)) {
        QStyleOptionButton option;
        option.initFrom(box);
        option.text = box->text();
        // Starts from the push button's contents. Check boxes and radio buttons replace it with
        // their own element, which leaves out the indicator.
        QStyle::SubElement element = QStyle::SE_PushButtonContents;
        if (qobject_cast<QCheckBox*>(box)) element = QStyle::SE_CheckBoxContents;
        if (qobject_cast<QRadioButton*>(box)) element = QStyle::SE_RadioButtonContents;
        return {textSize(box->font(), withoutAccelerator(box->text())),
                box->style()->subElementRect(element, &option, box)};
    }
    if (auto* edit = qobject_cast<QLineEdit*>(control)) {
        // Qt's line edit keeps two pixels either side inside its frame.
        const int frame = edit->style()->pixelMetric(QStyle::PM_DefaultFrameWidth, nullptr, edit);
        return {textSize(edit->font(), edit->text()), edit->rect().adjusted(frame + 2, frame, -frame - 2, -frame)};
    }
    if (auto* spin = qobject_cast<NumSpin*>(control)) {
        QStyleOptionSpinBox option;
        option.initFrom(spin);
        option.frame = true;
        option.subControls = QStyle::SC_SpinBoxEditField | QStyle::SC_SpinBoxUp | QStyle::SC_SpinBoxDown;
        // The style's edit field excludes the up and down buttons, so a number that would run
        // under them counts as too wide.
        const QRect field = spin->style()->subControlRect(QStyle::CC_SpinBox, &option, QStyle::SC_SpinBoxEditField, spin);
        return {textSize(spin->font(), spin->text()), field.adjusted(2, 0, -2, 0)};
    }
    // The room is the whole box and says nothing about the title's fit. Callers that need that use
    // groupTitleRect instead.
    if (auto* box = qobject_cast<QGroupBox*>(control))
        return {textSize(box->font(), box->title()), box->rect()};
    return {};
}

// Where the text itself is drawn, in the window's coordinates.
QRect inkRect(QWidget* control, QWidget* window) {
    // A label's text keeps its full size even when it is larger than the label, so a caption that
    // spills over shows up as an overlap with its neighbour. For the other controls the text is
    // cut to the room they give it.
    const Room r = roomOf(control);
    QRect local;
    if (auto* box = qobject_cast<QGroupBox*>(control))
        local = groupTitleRect(box);
    else if (auto* label = qobject_cast<Label*>(control))
        local = QStyle::alignedRect(Qt::LeftToRight, label->alignment(), r.need, r.room);
    else
        local = QStyle::alignedRect(control->layoutDirection(), Qt::AlignLeft | Qt::AlignVCenter,
                                    r.need.boundedTo(r.room.size()), r.room);
    return QRect(control->mapTo(window, local.topLeft()), local.size());
}

// The colour the control paints its own background in, away from its text.
QColor fillOf(QWidget* control) {
    QImage image(control->size(), QImage::Format_RGB32);
    // Magenta is none of the expected fills, so a pixel the control leaves unpainted cannot pass
    // for one.
    image.fill(Qt::magenta);
    // With DrawChildren left out of the flags, the controls inside a group box do not cover the
    // pixel that is read.
    control->render(&image, QPoint(), QRegion(), QWidget::DrawWindowBackground);
    // Near the lower right corner, a few pixels in from the frame and clear of the caption. Labels
    // and spin boxes replace this point, the latter with one at the right end of the edit field,
    // halfway down.
    QPoint at(control->width() - 3, control->height() - 4);
    if (qobject_cast<Label*>(control)) at = QPoint(0, 0);  // above the digits
    if (auto* spin = qobject_cast<NumSpin*>(control)) {
        QStyleOptionSpinBox option;
        option.initFrom(spin);
        option.frame = true;
        option.subControls = QStyle::SC_SpinBoxEditField;
        const QRect field = spin->style()->subControlRect(QStyle::CC_SpinBox, &option, QStyle::SC_SpinBoxEditField, spin);
        at = QPoint(field.right() - 1, field.center().y());
    }
    return image.pixelColor(at);
}

// A control and its text, for messages.
std::string describe(QWidget* control) {
    return control->objectName().toStdString() + " \"" + control->property("text").toString().toStdString() + "\"";
}
}  // namespace

TEST_F(WindowTest, EveryControlAsTheFormGivesItWithItsCaptionWholeInItsRoom) {
    // One row for each control, with positions relative to its container. The slider fields
    // default to zero and are read for TrackBars alone, so the other rows leave them out.
    struct Row {
        const char* name;
        const char* kind;
        QRect geometry;      // a self-sizing label: only its top and its anchored edge
        const char* text;    // shown after start-up; nullptr: no text
        bool enabled;        // after start-up
        QColor fill;         // the control's own background
        QColor font;
        int min = 0, max = 0, position = 0, line = 0, page = 0, tick = 0;
        QSlider::TickPosition ticks = QSlider::NoTicks;
    };
    // These two fills come from the window's palette, not from fixed colours, because they depend
    // on the style and platform in use.
    const QColor btnFace = w->palette().color(QPalette::Button);
    const QColor window = w->palette().color(QPalette::Base);
    // The sums in some label rows are left plus width in the form, which gives the right edge. For
    // lblLeftLevel 18 + 15 = 33, so the label has to end at x = 33 however wide its text makes it.
    const Row rows[] = {
        {"pnlMain", "Panel", {0, 0, 441, 385}, nullptr, true, kNone, kNone},
        {"Label1", "Label", {240, 252, 25, 13}, "to", true, kNone, clBlack},
        {"Label2", "Label", {312, 252, 0, 0}, " Hz", true, kNone, clBlack},
        {"lblFnow", "Label", {272, 324, 0, 0}, "fast (smooth)", true, kNone, clBlack},
        {"gradient", "Gradient", {1, 9, 439, 368}, nullptr, true, kNone, kNone},
        {"lblLeftAttn", "Label", {309, 231, 0, 0}, "Left Attn: 0 dB", true, kNone, clBlack},
        {"gbFrequencyRange", "RadioGroup", {16, 9, 153, 113}, " Frequency Range ", true, clMoneyGreen, clBlack},
        {"grpSweepMode", "RadioGroup", {192, 8, 129, 57}, " Sweep Mode ", true, clMoneyGreen, clBlack},
        {"grpSweepSpeed", "RadioGroup", {187, 72, 97, 137}, " Sweep Speed ", true, clMoneyGreen, clBlack},
        {"edtF1", "Edit", {192, 248, 49, 21}, "20", true, window, kNone},
        {"edtF2", "Edit", {264, 248, 49, 21}, "20000", true, window, kNone},
        {"grpOctaveMarkers", "GroupBox", {192, 272, 129, 49}, " Half-octave Marker ", true, clMoneyGreen, clBlack},
        {"GroupBox1", "GroupBox", {335, 8, 97, 225}, " Output Level ", true, clMoneyGreen, clBlack},
        {"grpChannels", "RadioGroup", {336, 248, 97, 73}, " Channels ", true, clMoneyGreen, clBlack},
        {"grpSetFrequency", "GroupBox", {16, 128, 153, 201}, " Manual Frequency ", true, clMoneyGreen, clBlack},
        {"btnStart", "Button", {16, 344, 65, 25}, "&Start", true, kNone, kNone},
        {"btnExit", "Button", {96, 344, 65, 25}, "E&xit", true, kNone, kNone},
        {"tbLowPower", "TrackBar", {298, 71, 33, 154}, nullptr, true, kNone, kNone, 1, 30, 20, 1, 3, 5, QSlider::TicksLeft},
        {"gbChirpControl", "GroupBox", {184, 328, 249, 41}, "Chirp Control", true, clMoneyGreen, clBlack},
        {"btnAddWhiteNoise", "Button", {187, 215, 105, 31}, " Add White Noise", true, kNone, kNone},
        // grpOctaveMarkers
        {"lblLastMarker", "Label", {80, 20, 0, 0}, "Last at:", false, kNone, clBlack},
        {"chkOctaveMarker", "CheckBox", {8, 16, 65, 25}, "Enabled", false, kNone, clBlack},
        // GroupBox1
        {"Label3", "Label", {2, 168, 93, 25}, " dB ", true, kNone, clGreen},
        {"lblLeftLevel", "Label", {18 + 15, 176, 0, 0}, "-12", true, btnFace, clBlack},  // right edge
        {"lblRightLevel", "Label", {64, 176, 0, 0}, "-12", true, kNone, clBlack},
        {"tkbLeftLevel", "TrackBar", {8, 16, 33, 161}, nullptr, true, kNone, kNone, 0, 26, 12, 1, 3, 5, QSlider::TicksLeft},
        {"tkbRightLevel", "TrackBar", {61, 16, 33, 161}, nullptr, true, kNone, kNone, 0, 26, 12, 1, 3, 5, QSlider::TicksRight},
        {"chkLeft", "CheckBox", {8, 200, 25, 17}, "L", true, kNone, clBlack},
        {"chkRight", "CheckBox", {64, 200, 25, 17}, "R", true, kNone, clBlack},
        // grpSetFrequency
        {"lblFMaxR", "Label", {120, 24, 0, 0}, "20000", false, kNone, clBlack},
        {"lblFMinR", "Label", {120, 140, 0, 0}, "20", false, kNone, clBlack},
        {"lblFMaxL", "Label", {14 + 30, 24, 0, 0}, "20000", false, kNone, clBlack},  // right edge
        {"lblFMinL", "Label", {13 + 30, 140, 0, 0}, "20", false, kNone, clBlack},     // right edge
        {"lblFLeft", "Label", {55 + 13, 160, 0, 0}, "20 Hz", false, kNone, clBlack},  // right edge
        {"lblFRight", "Label", {96, 160, 0, 0}, "20 Hz", false, kNone, clBlack},
        {"tkbLeftFrequency", "TrackBar", {49, 16, 25, 145}, nullptr, false, kNone, kNone, 0, 10, 10, 1, 2, 0, QSlider::NoTicks},
        {"tkbRightFrequency", "TrackBar", {88, 16, 25, 145}, nullptr, false, kNone, kNone, 0, 10, 10, 1, 2, 0, QSlider::NoTicks},
        {"cbLockFreq", "CheckBox", {8, 180, 137, 17}, "Lock L + R frequencies", false, clMoneyGreen, clNavy},
        // gbChirpControl
        {"lblHzPerSec", "Label", {128, 16, 0, 0}, "Hz/Sec", true, kNone, clBlack},
        {"lblChirpCum", "Label", {176, 16, 0, 0}, "Cum:", true, kNone, clBlack},
        {"nsChirp", "NumSpin", {56, 11, 65, 22}, "0.00", true, window, kNone},
        {"cbChirp", "CheckBox", {8, 14, 41, 17}, "On", true, kNone, clBlack},
    };
    // Right-aligned labels are anchored at their right edge, given as left.
    const QStringList rightAligned = {"lblLeftLevel", "lblFMaxL", "lblFMinL", "lblFLeft"};

    // Each row is looked up by object name, so a renamed control ends the test at the assertion
    // below. Most checks after that are expectations, so one run lists all the differences they
    // find.
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        auto* control = w->findChild<QWidget*>(QString::fromLatin1(row.name));
        ASSERT_NE(control, nullptr);
        EXPECT_TRUE(control->inherits(row.kind)) << control->metaObject()->className();
        auto* label = qobject_cast<Label*>(control);
        // An auto-sizing label takes its size from font and caption, so its width differs between
        // machines. What stays fixed is its top and the edge it is anchored to.
        if (label && label->autoSize()) {
            EXPECT_EQ(label->y(), row.geometry.y());
            if (rightAligned.contains(QString::fromLatin1(row.name)))
                EXPECT_EQ(label->x() + label->width(), row.geometry.x());
            else
                EXPECT_EQ(label->x(), row.geometry.x());
            // Its own size, not the form's.
            EXPECT_EQ(label->size(), textSize(label->font(), label->text())) << label->width() << "x" << label->height();
        } else {
            EXPECT_EQ(control->geometry(), row.geometry);
        }
        if (row.text) {
            QString text;
            if (label) text = label->caption();
            else if (auto* box = qobject_cast<QGroupBox*>(control)) text = box->title();
            else if (auto* button = qobject_cast<QAbstractButton*>(control)) text = button->text();
            else if (auto* edit = qobject_cast<QLineEdit*>(control)) text = edit->text();
            else if (auto* spin = qobject_cast<NumSpin*>(control)) text = spin->text();
            // Compared as std::string so that a failure prints the caption as readable text.
            EXPECT_EQ(text.toStdString(), std::string(row.text));
        }
        EXPECT_EQ(control->isEnabled(), row.enabled);
        if (auto* slider = qobject_cast<TrackBar*>(control)) {
            EXPECT_EQ(slider->orientation(), Qt::Vertical);
            EXPECT_EQ(slider->min(), row.min);
            EXPECT_EQ(slider->max(), row.max);
            EXPECT_EQ(slider->position(), row.position);
            EXPECT_EQ(slider->lineSize(), row.line);
            EXPECT_EQ(slider->pageSize(), row.page);
            EXPECT_EQ(slider->tickInterval(), row.tick);
            EXPECT_EQ(slider->tickPosition(), row.ticks);
        }
        // A default-constructed QColor is invalid, which is how kNone turns off this check and the
        // next one.
        if (row.fill.isValid()) {
            EXPECT_EQ(fillOf(control).name().toStdString(), row.fill.name().toStdString());
        }
        if (row.font.isValid()) {
            // The Active group is asked for on purpose. Several controls in the table are disabled
            // at start-up, and their current colour would be the greyed one, not the one the form
            // gives them.
            EXPECT_EQ(control->palette().color(QPalette::Active, control->foregroundRole()).name().toStdString(),
                      row.font.name().toStdString());
        }

        // The caption fits the room the control leaves for it, and the control
        // lies inside its container.
        if (row.text && !qobject_cast<QGroupBox*>(control)) {
            const Room r = roomOf(control);
            EXPECT_LE(r.need.width(), r.room.width()) << "needs " << r.need.width() << " px";
            // A control lower than one line of its font still passes if its text needs no more
            // than that one line. A caption that breaks into two lines has to find real room.
            EXPECT_LE(r.need.height(), std::max(r.room.height(), QFontMetrics(control->font()).height()));
        }
        if (auto* box = qobject_cast<QGroupBox*>(control)) {
            EXPECT_TRUE(box->rect().contains(groupTitleRect(box))) << "title needs " << roomOf(box).need.width() << " px";
            // button(i) returns null past the last item, which ends the loop. The items have no
            // rows of their own in the table, so their captions and positions are checked here.
            if (auto* group = qobject_cast<RadioGroup*>(box))
                for (int i = 0; group->button(i); ++i) {
                    SCOPED_TRACE(group->items()[i].toStdString());
                    const Room r = roomOf(group->button(i));
                    EXPECT_LE(r.need.width(), r.room.width()) << "needs " << r.need.width() << " px";
                    EXPECT_TRUE(box->rect().contains(group->button(i)->geometry()));
                }
        }
        // Controls placed directly on the window are left out; for the others the parent is the
        // panel or group box that would clip them.
        if (control->parentWidget() != w) {
            EXPECT_TRUE(control->parentWidget()->rect().contains(control->geometry()));
        }
    }

    // The two timers: both at the platform's default, which the handlers rely on.
    EXPECT_EQ(w->Timer_->objectName(), QStringLiteral("Timer"));
    EXPECT_EQ(w->Timer_->interval(), 1000);
    EXPECT_EQ(w->timerChirp->objectName(), QStringLiteral("timerChirp"));
    EXPECT_EQ(w->timerChirp->interval(), 1000);

    // The manual frequency sliders as "Manual" leaves them: ten steps a page.
    choose(w->grpSweepSpeed, "Manual");
    for (TrackBar* slider : {w->tkbLeftFrequency, w->tkbRightFrequency}) {
        SCOPED_TRACE(slider->objectName().toStdString());
        EXPECT_TRUE(slider->isEnabled());
        EXPECT_EQ(slider->min(), 1);
        EXPECT_EQ(slider->max(), 180);
        EXPECT_EQ(slider->position(), 180);
        EXPECT_EQ(slider->lineSize(), 1);
        EXPECT_EQ(slider->pageSize(), 10);
    }
    // The lock box is enabled now. Its colours must be the same as in its disabled state at
    // start-up.
    EXPECT_EQ(w->cbLockFreq->palette().color(QPalette::Active, w->cbLockFreq->foregroundRole()), clNavy);
    EXPECT_EQ(fillOf(w->cbLockFreq).name().toStdString(), clMoneyGreen.name().toStdString());
}

TEST_F(WindowTest, NoTextIsDrawnOverAnother) {
    // Slow enables the marker controls, whose read-out can grow to two lines, the case with least
    // room in that box.
    choose(w->grpSweepSpeed, "Slow");
    w->show();
    // Every text of the window, the read-out with the widest it shows.
    std::vector<QWidget*> texts;
    for (QWidget* control : w->findChildren<QWidget*>()) {
        // A hidden control draws no text, so it cannot collide with another one.
        if (control->isHidden() || !control->isVisibleTo(w)) continue;
        if (qobject_cast<Label*>(control) || qobject_cast<QGroupBox*>(control) ||
            qobject_cast<QAbstractButton*>(control) || qobject_cast<QLineEdit*>(control) || qobject_cast<NumSpin*>(control))
            if (!control->objectName().startsWith(QStringLiteral("lblScale")) && !qobject_cast<NumSpin*>(control->parentWidget()))
                texts.push_back(control);
    }
    // A filter that let too few controls through would leave nothing to compare, and the loops
    // below would pass without proving anything.
    ASSERT_GT(texts.size(), 40u);
    const char* readOuts[] = {"fast (stepped)", "20000 Hz", "no sweep", "manual"};
    for (const char* readOut : readOuts) {
        // The captions are set directly, so the widest read-outs can be tried without a run that
        // would produce them.
        w->lblFnow->setCaption(QString::fromLatin1(readOut));
        w->lblLastMarker->setCaption(QStringLiteral("Last at:\r20000 Hz"));
        for (std::size_t i = 0; i < texts.size(); ++i)
            for (std::size_t j = i + 1; j < texts.size(); ++j) {
                // The rectangles are worked out anew for each read-out, because the auto-sizing
                // labels change their size with the caption. Starting j at i + 1 compares a pair
                // once and keeps a control from being compared with itself.
                const QRect a = inkRect(texts[i], w);
                const QRect b = inkRect(texts[j], w);
                EXPECT_FALSE(a.intersects(b)) << describe(texts[i]) << " over " << describe(texts[j]) << " (" << readOut << ")";
            }
    }
}

TEST_F(WindowTest, TabAndShiftTabFollowTheFormsOrderContainerByContainer) {
    // A control by its name; a radio item by its group's name and its text.
    auto nameOf = [](QWidget* widget) -> std::string {
        if (!widget) return "none";
        if (auto* group = qobject_cast<RadioGroup*>(widget->parentWidget()))
            return group->objectName().toStdString() + "/" + static_cast<QAbstractButton*>(widget)->text().toStdString();
        while (widget && widget->objectName().isEmpty()) widget = widget->parentWidget();
        // A widget without a name is reported under its nearest named ancestor, or as "none" if
        // there is none.
        return widget ? widget->objectName().toStdString() : "none";
    };
    struct Case {
        const char* speed;
        std::vector<std::string> chain;
    };
    // A radio group is a single stop, at its checked item, which is why the speed's entry differs
    // between the cases. Disabled controls drop out of the chain: Manual adds the two frequency
    // sliders and the lock box, Slow adds the marker check box.
    const Case cases[] = {
        {"Fast (smooth)",
         {"gbFrequencyRange/Wide  (20Hz .. 20KHz)", "grpSweepMode/Log", "grpSweepSpeed/Fast (smooth)", "edtF1", "edtF2",
          "tkbLeftLevel", "tkbRightLevel", "chkLeft", "chkRight", "grpChannels/In phase", "btnStart", "btnExit",
          "tbLowPower", "nsChirp", "cbChirp", "btnAddWhiteNoise"}},
        {"Manual",
         {"gbFrequencyRange/Wide  (20Hz .. 20KHz)", "tkbLeftFrequency", "tkbRightFrequency", "cbLockFreq",
          "grpSweepMode/Log", "grpSweepSpeed/Manual", "edtF1", "edtF2", "tkbLeftLevel", "tkbRightLevel", "chkLeft",
          "chkRight", "grpChannels/In phase", "btnStart", "btnExit", "tbLowPower", "nsChirp", "cbChirp",
          "btnAddWhiteNoise"}},
        {"Slow",
         {"gbFrequencyRange/Wide  (20Hz .. 20KHz)", "grpSweepMode/Log", "grpSweepSpeed/Slow", "edtF1", "edtF2",
          "chkOctaveMarker", "tkbLeftLevel", "tkbRightLevel", "chkLeft", "chkRight", "grpChannels/In phase", "btnStart",
          "btnExit", "tbLowPower", "nsChirp", "cbChirp", "btnAddWhiteNoise"}},
    };
    w->show();
    QApplication::setActiveWindow(w);
    // Without an active window QApplication::focusWidget() returns null, and the key presses below
    // would have no target.
    ASSERT_TRUE(QTest::qWaitForWindowActive(w));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.speed);
        choose(w->grpSweepSpeed, c.speed);
        w->gbFrequencyRange->button(0)->setFocus(Qt::OtherFocusReason);
        pump();
        std::vector<std::string> forward{nameOf(QApplication::focusWidget())};
        // A chain of n stops takes n presses to come back to its first one, so forward holds n + 1
        // names with the same one at both ends.
        for (std::size_t i = 0; i < c.chain.size(); ++i) {
            // The focus widget is asked for again at each press, because keyClick sends the key to
            // the widget it is given, not to wherever the focus has moved.
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
            forward.push_back(nameOf(QApplication::focusWidget()));
        }
        std::vector<std::string> expected = c.chain;
        expected.push_back(c.chain.front());  // round to the start
        EXPECT_EQ(forward, expected);

        // The way back begins where the way forward ended, at the first stop. The expected list
        // has that stop at both ends, so reversing it gives the right order.
        std::vector<std::string> backward{nameOf(QApplication::focusWidget())};
        for (std::size_t i = 0; i < c.chain.size(); ++i) {
            // Qt delivers Shift+Tab as its own key, Key_Backtab, together with the Shift modifier.
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Backtab, Qt::ShiftModifier);
            backward.push_back(nameOf(QApplication::focusWidget()));
        }
        std::reverse(expected.begin(), expected.end());
        EXPECT_EQ(backward, expected);
    }
}

TEST_F(WindowTest, MarkerReadOutShowsTwoLinesInsideItsBox) {
    choose(w->grpSweepSpeed, "Slow");
    w->chkOctaveMarker->setChecked(true);
    w->show();
    start();
    // Plays chunk by chunk until the first marker changes the caption, and gives up after 20
    // chunks so that a marker that does not come fails the next line instead of hanging the test.
    for (int chunk = 0; chunk < 20 && w->lblLastMarker->caption() == QStringLiteral("Last at:"); ++chunk) play(kChunkFrames);
    ASSERT_EQ(w->lblLastMarker->caption(), QStringLiteral("Last at:\r23 Hz"));
    Label* label = w->lblLastMarker;
    const QFontMetrics metrics(label->font());
    // Two lines, the longer one whole, and the whole read-out inside the box.
    EXPECT_GE(label->height(), 2 * metrics.height());
    EXPECT_GE(label->sizeHint().height(), 2 * metrics.height());
    // Between two and three line heights: both lines are there, and no third one has been added by
    // wrapping.
    EXPECT_LT(label->height(), 3 * metrics.height());
    EXPECT_GE(label->width(), metrics.horizontalAdvance(QStringLiteral("Last at:")));
    // Narrower than both parts side by side, so the carriage return in the caption really breaks
    // the line.
    EXPECT_LT(label->width(), metrics.horizontalAdvance(QStringLiteral("Last at: 23 Hz")));
    EXPECT_TRUE(w->grpOctaveMarkers->contentsRect().contains(label->geometry()));
    // Drawn: ink in two bands, one above the other, with a blank row between.
    QImage image(label->size(), QImage::Format_RGB32);
    image.fill(Qt::white);
    // Without the DrawWindowBackground flag the white fill is kept behind the text, and dark
    // pixels can be taken as ink.
    label->render(&image, QPoint(), QRegion(), QWidget::DrawChildren);
    std::vector<bool> inked(image.height(), false);
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            if (qGray(image.pixel(x, y)) < 160) inked[y] = true;
    int bands = 0;
    // A band begins at an inked row that is the first row or has a blank one above it. Two lines
    // that ran into each other would count as one band.
    for (int y = 0; y < image.height(); ++y)
        if (inked[y] && (y == 0 || !inked[y - 1])) ++bands;
    EXPECT_EQ(bands, 2);
    // Stops the run started above; the pump lets its pending events be handled before the test
    // ends.
    w->btnStartClick(w->btnStart);
    pump();
}
