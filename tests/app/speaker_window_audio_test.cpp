// The window's Identify speakers and Calibrate speakers on a 6-channel null
// sink of the private sound server: the status line names each speaker as it
// plays, the sink hears it there alone, F7 steps and Esc ends. Needs
// PULSE_SERVER (scripts/sound-server.sh), pactl and parec.
#include <QAction>
#include <QApplication>
#include <QEventLoop>
#include <QMenu>
#include <QPushButton>
#include <QTimer>
#include <QTest>

#include <gtest/gtest.h>

#include "app/level_status.h"
#include "app/main_window.h"
#include "app/output_menu.h"
#include "ui/generator_window.h"
#include "widgets/widgets.h"
#include "platform/qt/dialogs.h"
#include "platform/qt/noise_loop.h"
#include "surround_output.h"
#include "window_fixture.h"

namespace {

using namespace std::chrono_literals;
using namespace surround;

// Records each message and holds it open for a while, its own event loop
// running, as a modal box does: a failure that comes meanwhile would stack on it.
class ModalDialogs : public Dialogs {
public:
    explicit ModalDialogs(std::vector<RecordedDialog>* log) : m_log(log) {}
    void showMessage(const std::wstring& text) override { hold({false, text}); }
    void messageDlgWarning(const std::wstring& text) override { hold({true, text}); }

private:
    void hold(RecordedDialog shown) {
        m_log->push_back(std::move(shown));
        QEventLoop open;
        QTimer::singleShot(1500, &open, &QEventLoop::quit);
        open.exec();
    }
    std::vector<RecordedDialog>* m_log;
};

class SpeakerWindow : public SurroundOutput {
protected:
    void SetUp() override {
        SurroundOutput::SetUp();
        setDialogs(std::make_unique<DialogRecorder>(&shown));
        window = std::make_unique<MainWindow>();
        window->show();
        // Shortcuts reach the active window only.
        activate();
    }
    // As the window is again once a menu closes (the offscreen platform leaves it to us).
    void activate() {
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
    // As a user opens it: once the server's list (with the six-channel sink)
    // has reached the menu, Alt+O on the window; the menu shown, or null.
    QMenu* openOutputMenu() {
        const auto listed = [] {
            const auto devices = lastOutputDevices();
            return std::any_of(devices.begin(), devices.end(), [](const auto& d) { return d.id == kSixSink; });
        };
        if (!QTest::qWaitFor(listed, 5000)) return nullptr;
        // The menu's own rebuild on the list's arrival, then the one at opening.
        QTest::qWait(100);
        activate();
        QTest::keyClick(window.get(), Qt::Key_O, Qt::AltModifier);
        QTest::qWaitFor([&] { return window->outputMenu()->isVisible(); }, 2000);
        return window->outputMenu()->isVisible() ? window->outputMenu() : nullptr;
    }

    std::vector<RecordedDialog> shown;
    std::unique_ptr<MainWindow> window;
};

TEST_F(SpeakerWindow, IdentifyNamesEachSpeakerInTurnAndEscEndsIt) {
    QAction* identify = action("actionIdentifySpeakers");
    ASSERT_NE(identify, nullptr);
    QMenu* menu = openOutputMenu();
    ASSERT_NE(menu, nullptr);
    EXPECT_TRUE(menu->actions().contains(identify));
    QTest::keyClick(menu, Qt::Key_I);  // its mnemonic
    EXPECT_FALSE(menu->isVisible());
    activate();
    // Named once the server plays it.
    ASSERT_TRUE(QTest::qWaitFor([&] { return status() == QStringLiteral("Identifying: Front left"); }, 3000)) << status().toStdString();
    // What reaches the sink meanwhile: the front left alone.
    const std::size_t from = recorder->frames();
    const std::size_t span = 44100 * 3 / 4;
    ASSERT_TRUE(recorder->waitForFrames(from + span, 5s));
    const auto all = recorder->samples();
    const std::vector<std::int16_t> heard(all.begin() + static_cast<std::ptrdiff_t>(from * kSix),
                                          all.begin() + static_cast<std::ptrdiff_t>((from + span) * kSix));
    EXPECT_FALSE(channelSilent(heard, FL));
    for (std::size_t channel : {FR, FC, LFE, RL, RR}) EXPECT_TRUE(channelSilent(heard, channel)) << "channel " << channel;
    EXPECT_TRUE(QTest::qWaitFor([&] { return status() == QStringLiteral("Identifying: Front right"); }, 5000));
    EXPECT_EQ(window->speakerPlaying(), Speaker::frontRight);
    activate();
    QTest::keyClick(window.get(), Qt::Key_Escape);
    EXPECT_EQ(status(), QString());
    EXPECT_FALSE(window->speakerPlaying());

    // Again, and the noise button takes the sound player back from it.
    menu = openOutputMenu();
    ASSERT_NE(menu, nullptr);
    QTest::keyClick(menu, Qt::Key_I);
    activate();
    ASSERT_TRUE(window->speakerPlaying());
    window->vireno()->btnAddWhiteNoise->click();
    EXPECT_FALSE(window->speakerPlaying());
    EXPECT_EQ(status(), QString());
    EXPECT_TRUE(window->vireno()->WhiteRunning());
    EXPECT_TRUE(shown.empty());
}

TEST_F(SpeakerWindow, CalibrateStepsSpeakerBySpeakerOnF7WithTheCalibrationNoiseThereAlone) {
    QAction* calibrate = action("actionCalibrateSpeakers");
    ASSERT_NE(calibrate, nullptr);
    EXPECT_EQ(calibrate->shortcut(), QKeySequence(Qt::Key_F7));
    // The menu opened and closed first, as a user looks before pressing the key.
    QMenu* menu = openOutputMenu();
    ASSERT_NE(menu, nullptr);
    QTest::keyClick(menu, Qt::Key_Escape);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !menu->isVisible(); }, 2000));
    activate();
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

// The output unplugged while the signal and the noise play on it: one
// message, and the noise button and the status line say the noise is off, so
// that one press plays it again.
TEST_F(SpeakerWindow, AnUnpluggedOutputStopsBothWithOneMessageAndTheNoiseButtonOff) {
    setDialogs(std::make_unique<ModalDialogs>(&shown));
    TfVireno* w = window->vireno();
    w->btnStart->click();
    ASSERT_TRUE(QTest::qWaitFor([&] { return w->player().running(); }, 5000));
    w->btnAddWhiteNoise->click();
    ASSERT_TRUE(w->WhiteRunning());
    ASSERT_FALSE(window->levelStatus()->noiseText().isEmpty());
    ASSERT_TRUE(recorder->waitForFrames(recorder->frames() + 44100 / 5, 5s));
    ASSERT_TRUE(six->unload());
    EXPECT_TRUE(QTest::qWaitFor([&] { return !w->WhiteRunning() && !w->player().running(); }, 5000));
    QTest::qWait(2000);  // a second message would have come by now
    ASSERT_EQ(shown.size(), 1u);
    EXPECT_NE(shown.front().text.find(L"Kestrane Six"), std::wstring::npos) << std::string(shown.front().text.begin(), shown.front().text.end());
    EXPECT_FALSE(w->WhiteRunning());
    EXPECT_EQ(w->btnAddWhiteNoise->text(), QStringLiteral("White Noise OFF"));
    EXPECT_EQ(window->levelStatus()->noiseText(), QString());
    EXPECT_EQ(window->levelStatus()->clipText(), QString());
}

}  // namespace
