// The window's Identify speakers and Calibrate speakers on a 6-channel null
// sink of the private sound server: the status line names each speaker as it
// plays, the sink hears it there alone, F7 steps and Esc ends. Needs
// PULSE_SERVER (scripts/sound-server.sh), pactl and parec.
#include <QAction>
#include <QApplication>
#include <QTest>

#include <gtest/gtest.h>

#include "app/level_status.h"
#include "app/main_window.h"
#include "app/output_menu.h"
#include "ui/vireno.h"
#include "widgets/widgets.h"
#include "platform/dialogs.h"
#include "platform/noise_loop.h"
#include "surround_output.h"
#include "window_fixture.h"

namespace {

using namespace std::chrono_literals;
using namespace surround;

class SpeakerWindow : public SurroundOutput {
protected:
    void SetUp() override {
        SurroundOutput::SetUp();
        setDialogs(std::make_unique<DialogRecorder>(&shown));
        window = std::make_unique<MainWindow>();
        window->show();
        // Shortcuts reach the active window only.
        QApplication::setActiveWindow(window.get());
        ASSERT_TRUE(QTest::qWaitForWindowActive(window.get()));
    }
    void TearDown() override {
        window.reset();
        SurroundOutput::TearDown();
    }
    QAction* action(const char* name) {
        return window->outputMenu()->findChild<QAction*>(QString::fromLatin1(name));
    }
    QString status() const { return window->levelStatus()->speakerText(); }

    std::vector<RecordedDialog> shown;
    std::unique_ptr<MainWindow> window;
};

TEST_F(SpeakerWindow, IdentifyNamesEachSpeakerInTurnAndEscEndsIt) {
    QAction* identify = action("actionIdentifySpeakers");
    ASSERT_NE(identify, nullptr);
    identify->trigger();
    EXPECT_EQ(status(), QStringLiteral("Identifying: Front left"));
    EXPECT_TRUE(QTest::qWaitFor([&] { return status() == QStringLiteral("Identifying: Front right"); }, 5000));
    EXPECT_EQ(window->speakerPlaying(), Speaker::frontRight);
    QTest::keyClick(window.get(), Qt::Key_Escape);
    EXPECT_EQ(status(), QString());
    EXPECT_FALSE(window->speakerPlaying());

    // Again, and the noise button takes the sound player back from it.
    identify->trigger();
    ASSERT_TRUE(window->speakerPlaying());
    window->vireno()->btnAddWhiteNoise->click();
    EXPECT_FALSE(window->speakerPlaying());
    EXPECT_EQ(status(), QString());
    EXPECT_TRUE(window->vireno()->WhiteRunning);
    EXPECT_TRUE(shown.empty());
}

TEST_F(SpeakerWindow, CalibrateStepsSpeakerBySpeakerOnF7WithTheCalibrationNoiseThereAlone) {
    QAction* calibrate = action("actionCalibrateSpeakers");
    ASSERT_NE(calibrate, nullptr);
    EXPECT_EQ(calibrate->shortcut(), QKeySequence(Qt::Key_F7));
    const std::vector<const char*> names = {"Front left", "Front right", "Centre", "LFE", "Rear left", "Rear right"};
    for (std::size_t i = 0; i < names.size(); ++i) {
        QTest::keyClick(window.get(), Qt::Key_F7);
        EXPECT_TRUE(status().startsWith(QStringLiteral("Calibrating: %1 (F7: ").arg(QString::fromLatin1(names[i]))))
            << status().toStdString();
        if (i == 2) {
            // The centre: the band noise's loop there, nothing elsewhere, once
            // what the speaker before handed the server (some 100 ms) is past.
            const std::size_t from = recorder->frames() + 44100 / 5;
            ASSERT_TRUE(recorder->waitForFrames(from + 44100 / 2, 5s));
            QTest::keyClick(window.get(), Qt::Key_F7);
            recorder->stop();
            const auto all = recorder->samples();
            const std::vector<std::int16_t> heard(all.begin() + static_cast<std::ptrdiff_t>(from * kSix), all.end());
            for (std::size_t channel : {FL, FR, LFE, RL, RR})
                EXPECT_TRUE(channelSilent(heard, channel)) << "channel " << channel;
            const auto loop = NoiseLoop(NoiseKind::calibrationBand, 44100);
            const std::size_t start = firstSound(heard);
            ASSERT_LT(start + 4410, heard.size() / kSix);
            // Placed by its first eight samples heard: one value alone recurs in the loop.
            std::vector<std::int16_t> opening;
            for (std::size_t f = start; f < start + 8; ++f) opening.push_back(heard[f * kSix + FC]);
            const auto first = std::search(loop.begin(), loop.end(), opening.begin(), opening.end());
            ASSERT_NE(first, loop.end());
            std::vector<std::int16_t> run(first, first + 4410);
            EXPECT_EQ(matching(heard, start, FC, run, 1, 0), run.size());
            ++i;
            EXPECT_TRUE(status().startsWith(QStringLiteral("Calibrating: LFE"))) << status().toStdString();
        }
    }
    QTest::keyClick(window.get(), Qt::Key_F7);  // after the last: the end
    EXPECT_EQ(status(), QString());
    EXPECT_FALSE(window->calibrating());
    EXPECT_TRUE(shown.empty());
}

}  // namespace
