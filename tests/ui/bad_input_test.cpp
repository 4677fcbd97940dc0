// Bad frequency texts through the window, at every speed and law: each start
// either plays with finite generator values (the text's value, or the 150/300
// fallback) or is refused with a warning naming the edit; the window is usable
// afterwards. The manual sliders and the chirp stay finite on unusable ranges.
#include <algorithm>
#include <cmath>
#include <sstream>

#include "window_fixture.h"

namespace {

struct TextCase {
    const char* f1;
    const char* f2;
    // Refused starts: which edit the warning names; nullptr when it starts.
    const wchar_t* refusedFor;
    std::int32_t f_min;  // [Hz] read at start (also when refused)
    std::int32_t f_max;  // [Hz]
};

const TextCase kTextCases[] = {
    {"", "", nullptr, 150, 300},
    {"abc", "xyz", nullptr, 150, 300},
    {" 440", "880", nullptr, 440, 880},
    {"440 Hz", "1000", nullptr, 150, 1000},
    {"$1F4", "2000", nullptr, 500, 2000},
    {"0x1f4", "$3E8", nullptr, 500, 1000},
    {"2147483648", "99999999999", nullptr, 150, 300},
    {"20000", "20", nullptr, 20000, 20},  // F1 above F2: the sweep runs down
    {"500", "500", nullptr, 500, 500},
    {"1", "1000", nullptr, 1, 1000},
    {"20", "30000", L"F2", 20, 30000},  // above half the output's rate: it would fold
    {"1", "2147483647", L"F2", 1, 2147483647},
    {"0", "1000", L"F1", 0, 1000},
    {"-20", "1000", L"F1", -20, 1000},
    {"-2147483648", "10", L"F1", -2147483647 - 1, 10},
    {"100", "0", L"F2", 100, 0},
    {"100", "-20", L"F2", 100, -20},
    {"0", "-5", L"F1", 0, -5},
};

const char* const kSpeeds[] = {"Fast (smooth)", "Fast (stepped)", "Slow", "Manual", "No sweep"};
const char* const kLaws[] = {"Log", "Linear"};

bool finite(double v) { return std::isfinite(v); }

bool anySound(const std::vector<std::int16_t>& samples) {
    return std::any_of(samples.begin(), samples.end(), [](std::int16_t s) { return s != 0; });
}

class BadInputTest : public WindowTest {
protected:
    // The fields the renderer is fed from, as far as the run uses them.
    void expectFiniteGenerator() {
        EXPECT_TRUE(finite(w->player().stream().fl())) << w->player().stream().fl();
        EXPECT_TRUE(finite(w->player().stream().fr())) << w->player().stream().fr();
        EXPECT_TRUE(finite(w->player().stream().f_ratio())) << w->player().stream().f_ratio();
        EXPECT_TRUE(finite(w->player().stream().f_step())) << w->player().stream().f_step();
        if (!IsLoopingSpeed(w->choices().speed)) {
            EXPECT_TRUE(finite(w->player().stream().f_inv_ratio())) << w->player().stream().f_inv_ratio();
        }
        if (w->choices().speed == slow) {
            ASSERT_NE(w->player().stream().chunk_freq(), nullptr);
            for (int i = 0; i < PlayerTestAccess::slowSweepChunks(w->player()); ++i) ASSERT_TRUE(finite(w->player().stream().chunk_freq()[i])) << "entry " << i;
        } else {
            EXPECT_EQ(w->player().stream().chunk_freq(), nullptr);
        }
    }
    void expectIdleAndRestored() {
        EXPECT_FALSE(w->player().running());
        EXPECT_FALSE(w->stopping());
        EXPECT_EQ(PlayerTestAccess::device(w->player()), 0u);
        EXPECT_FALSE(virtualWaveSink().isOpen());
        EXPECT_EQ(w->btnStart->text(), QStringLiteral("&Start"));
        for (QWidget* on : {static_cast<QWidget*>(w->edtF1), static_cast<QWidget*>(w->edtF2),
                            static_cast<QWidget*>(w->grpChannels), static_cast<QWidget*>(w->grpOctaveMarkers),
                            static_cast<QWidget*>(w->grpSweepSpeed)})
            EXPECT_TRUE(on->isEnabled()) << on->objectName().toStdString();
        EXPECT_EQ(w->chkOctaveMarker->isEnabled(), w->choices().speed == slow);
    }
    // One chunk of a streamed run, or one pass of a loop and a little more.
    void playSome() { play(IsLoopingSpeed(w->choices().speed) ? kBufferFrames + 1000 : kChunkFrames); }
    void stop() {
        w->btnStartClick(w->btnStart);
        pump();
    }
};

TEST_F(BadInputTest, EveryFrequencyTextAtEverySpeedPlaysFiniteValuesOrIsRefusedByName) {
    for (const char* law : kLaws) {
        choose(w->grpSweepMode, law);
        for (const char* speedCaption : kSpeeds) {
            choose(w->grpSweepSpeed, speedCaption);
            if (w->choices().speed == slow) w->chkOctaveMarker->setChecked(true);
            for (const TextCase& c : kTextCases) {
                std::ostringstream where;
                where << law << " / " << speedCaption << " / F1 \"" << c.f1 << "\" F2 \"" << c.f2 << "\"";
                SCOPED_TRACE(where.str());
                shown.clear();
                virtualWaveSink().clearRecording();
                w->edtF1->setText(QString::fromLatin1(c.f1));
                w->edtF2->setText(QString::fromLatin1(c.f2));
                start();
                EXPECT_EQ(w->choices().f_min, c.f_min);
                EXPECT_EQ(w->choices().f_max, c.f_max);
                EXPECT_EQ(w->edtF1->text(), QString::fromLatin1(c.f1));
                EXPECT_EQ(w->edtF2->text(), QString::fromLatin1(c.f2));

                if (c.refusedFor != nullptr) {
                    ASSERT_EQ(shown.size(), 1u);
                    EXPECT_TRUE(shown[0].warning);
                    const std::wstring other = std::wstring(c.refusedFor) == L"F1" ? L"F2" : L"F1";
                    EXPECT_NE(shown[0].text.find(c.refusedFor), std::wstring::npos);
                    EXPECT_EQ(shown[0].text.find(other), std::wstring::npos);
                    expectIdleAndRestored();
                } else {
                    ASSERT_TRUE(shown.empty()) << std::string(shown[0].text.begin(), shown[0].text.end());
                    ASSERT_TRUE(w->player().running());
                    EXPECT_EQ(w->btnStart->text(), QStringLiteral("&STOP"));
                    expectFiniteGenerator();
                    for (int round = 0; round < 3; ++round) playSome();
                    EXPECT_TRUE(w->player().running());
                    EXPECT_TRUE(finite(w->player().stream().fl()) && finite(w->player().stream().fr())) << w->player().stream().fl() << " " << w->player().stream().fr();
                    if (!IsLoopingSpeed(w->choices().speed)) {
                        EXPECT_EQ(w->player().stream().buffers_written() - w->player().stream().buffers_played(), 2);
                    }
                    EXPECT_EQ(virtualWaveSink().underruns(), 0);
                    EXPECT_TRUE(anySound(virtualWaveSink().recorded()));
                    stop();
                    expectIdleAndRestored();
                    EXPECT_TRUE(shown.empty());
                }

                // A normal start works afterwards.
                w->edtF1->setText(QStringLiteral("20"));
                w->edtF2->setText(QStringLiteral("20000"));
                start();
                ASSERT_TRUE(w->player().running());
                EXPECT_EQ(w->choices().f_min, 20);
                expectFiniteGenerator();
                playSome();
                stop();
                expectIdleAndRestored();
                EXPECT_EQ(shown.size(), c.refusedFor != nullptr ? 1u : 0u);
            }
        }
    }
}

// After a refused start F1 and F2 hold values the logarithmic slider law has
// no answer for: the sliders and the chirp then leave fl alone under that law,
// and compute finite values under the linear one.
TEST_F(BadInputTest, ManualSlidersAndChirpStayFiniteOnUnusableRanges) {
    struct Case {
        const char* f1;
        const char* f2;
    };
    const Case cases[] = {{"0", "1000"}, {"-20", "1000"}, {"100", "0"}, {"100", "-20"}, {"0", "0"}, {"-5", "-500"}};
    choose(w->grpSweepSpeed, "Manual");
    w->nsChirp->setValue(0.5);
    w->cbChirp->setChecked(true);
    for (const char* law : kLaws) {
        choose(w->grpSweepMode, law);
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(law) + " / F1 \"" + c.f1 + "\" F2 \"" + c.f2 + "\"");
            w->cbLockFreq->setChecked(true);
            w->tkbLeftFrequency->setPosition(100);
            w->tkbRightFrequency->setPosition(100);
            w->edtF1->setText(QString::fromLatin1(c.f1));
            w->edtF2->setText(QString::fromLatin1(c.f2));
            shown.clear();
            start();
            ASSERT_EQ(shown.size(), 1u);
            ASSERT_FALSE(w->player().running());
            ASSERT_TRUE(w->choices().f_min <= 0 || w->choices().f_max <= 0);

            const double fl = w->player().stream().fl();
            const double fr = w->player().stream().fr();
            const QString leftText = w->lblFLeft->caption();
            const QString rightText = w->lblFRight->caption();
            w->tkbLeftFrequency->setPosition(91);
            // Under the logarithmic law the handler ends before it changes
            // anything, the lock's alignment of the other slider included.
            EXPECT_EQ(w->tkbRightFrequency->position(), w->choices().log_lin == logarithmic ? 100 : 91);
            w->timerChirpTimer(w->timerChirp);
            w->cbLockFreq->setChecked(false);
            w->tkbRightFrequency->setPosition(10);
            w->tkbLeftFrequency->setPosition(180);
            w->timerChirpTimer(w->timerChirp);

            if (w->choices().log_lin == logarithmic) {
                EXPECT_EQ(w->player().stream().fl(), fl);
                EXPECT_EQ(w->player().stream().fr(), fr);
                EXPECT_EQ(w->lblFLeft->caption(), leftText);
                EXPECT_EQ(w->lblFRight->caption(), rightText);
            } else {
                // Bottom position: F1 plus the chirp offset; position 10 of 1..180.
                EXPECT_DOUBLE_EQ(w->player().stream().fl(), w->choices().f_min + w->FChirpCum);
                const double span = static_cast<double>(w->choices().f_max) - w->choices().f_min;
                EXPECT_DOUBLE_EQ(w->player().stream().fr(), w->choices().f_min + span * 170 / 179);
            }
            EXPECT_TRUE(finite(w->player().stream().fl()) && finite(w->player().stream().fr())) << w->player().stream().fl() << " " << w->player().stream().fr();
        }
    }

    // Usable again: a Manual run with the chirp drifting the left tone far
    // below 0 Hz plays, restarts and stops with finite values.
    w->cbLockFreq->setChecked(true);
    w->edtF1->setText(QStringLiteral("20"));
    w->edtF2->setText(QStringLiteral("20000"));
    shown.clear();
    start();
    ASSERT_TRUE(w->player().running());
    w->nsChirp->setValue(-1.0e6);
    w->timerChirpTimer(w->timerChirp);
    EXPECT_LT(w->player().stream().fl(), 0.0);
    for (int round = 0; round < 3; ++round) play(kChunkFrames);
    choose(w->grpSweepMode, "Log");  // restarts from the sliders, offset included
    choose(w->grpSweepMode, "Linear");
    ASSERT_TRUE(w->player().running());
    EXPECT_LT(w->player().stream().fl(), 0.0);
    EXPECT_TRUE(finite(w->player().stream().fl()) && finite(w->player().stream().fr()) && finite(w->player().stream().f_ratio()) && finite(w->player().stream().f_step()));
    play(kChunkFrames);
    EXPECT_EQ(virtualWaveSink().underruns(), 0);
    stop();
    EXPECT_FALSE(w->player().running());
    EXPECT_EQ(PlayerTestAccess::device(w->player()), 0u);
    EXPECT_TRUE(shown.empty());
    w->cbChirp->setChecked(false);
}

}  // namespace
