// The Noise menu: white by default, pink chosen there plays the pink loop,
// the choice survives a restart, and a move to another output replays the
// chosen noise. The sound player's calls go to a recorder (setSoundOutput,
// as in the window's noise tests); the settings live in a folder of the run's
// own.
#include <QAction>
#include <QApplication>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QMenu>
#include <QLabel>
#include <QMenuBar>
#include <QSettings>
#include <QTest>

#include <gtest/gtest.h>

#include <cstring>

#include <csignal>
#include <cmath>
#include <cstdlib>
#include <memory>
#include <optional>
#include <vector>

#include "app/level_status.h"
#include "app/main_window.h"
#include "app/noise_export.h"
#include "app/noise_menu.h"
#include "app/shell_player.h"
#include "app/output_menu.h"
#include "app/settings.h"
#include "platform/qt/dialogs.h"
#include "platform/qt/resources.h"
#include "platform/sound/sound_player.h"
#include "platform/sound/wave_image.h"
#include "platform/device/wave_out.h"
#include "platform/qt/noise_loop.h"
#include "player/noise_player.h"
#include "player/signal_player.h"
#include "player/sound_output.h"
#include "ui/generator_window.h"
#include "widgets/widgets.h"

namespace {

std::vector<const void*>& played() {  // nil: a stop
    static std::vector<const void*> calls;
    return calls;
}

// The frames of the last playFrames.
std::uint64_t& framesPlayed() {
    static std::uint64_t frames = 0;
    return frames;
}

// The end handler last given: a test calls it as the player would at the end.
std::function<void()>& endHandler() {
    static std::function<void()> handler;
    return handler;
}

class RecordingOutput final : public SoundOutput {
public:
    bool play(const void* sound, UINT) override {
        played().push_back(sound);
        return true;
    }
    bool playFrames(const void* sound, std::size_t, std::uint64_t frames, std::optional<Speaker>) override {
        played().push_back(sound);
        framesPlayed() = frames;
        return true;
    }
    // The window's speaker walk and calibration call these; not this test's subject.
    bool playOnSpeaker(const void* sound, std::size_t, Speaker, UINT) override {
        played().push_back(sound);
        return true;
    }
    void stop() override { played().push_back(nullptr); }
    void onEnd(std::function<void()> handler) override { endHandler() = std::move(handler); }
};

const void* image(const wchar_t* name) { return LockResource(LoadResource(0, FindResourceW(0, name, L"WAVE"))); }

class NoiseMenuTest : public ::testing::Test {
protected:
    void SetUp() override {
        useVirtualWaveSink();
        installRecordingDialogs();
        rememberNoise(NoiseKind::white);
        rememberNoiseLevel(0.0);
        played().clear();
        setSoundOutput(std::make_unique<RecordingOutput>());
        window = std::make_unique<MainWindow>();
    }
    void TearDown() override {
        window.reset();
        setSoundOutput(nullptr);
        setDialogs(nullptr);
        pump();
    }
    static void pump() {
        for (int i = 0; i < 3; ++i) QCoreApplication::processEvents();
    }
    QAction* action(const char* name) { return window->findChild<QAction*>(QString::fromLatin1(name)); }
    // The menu as the user opens it.
    void open() { emit window->noiseMenu()->aboutToShow(); }

    std::unique_ptr<MainWindow> window;
};

TEST_F(NoiseMenuTest, PinkChosenThereIsPlayedAndRememberedAndWhiteIsTheDefault) {
    ASSERT_NE(action("actionWhiteNoise"), nullptr);
    ASSERT_NE(action("actionPinkNoise"), nullptr);
    EXPECT_EQ(action("actionWhiteNoise")->text(), QStringLiteral("&White noise"));
    EXPECT_EQ(action("actionPinkNoise")->text(), QStringLiteral("&Pink noise"));
    open();
    EXPECT_TRUE(action("actionWhiteNoise")->isChecked());
    EXPECT_FALSE(action("actionPinkNoise")->isChecked());
    EXPECT_EQ(window->vireno()->btnAddWhiteNoise->text(), QStringLiteral(" Add White Noise"));

    open();
    action("actionPinkNoise")->trigger();
    EXPECT_EQ(rememberedNoise(), NoiseKind::pink);
    window->vireno()->btnAddWhiteNoise->click();
    ASSERT_EQ(played().size(), 1u);
    EXPECT_EQ(played().back(), image(L"PINKNOISE"));

    // Next start: pink again, in the menu and on the button.
    window.reset();
    played().clear();
    window = std::make_unique<MainWindow>();
    open();
    EXPECT_TRUE(action("actionPinkNoise")->isChecked());
    EXPECT_EQ(window->vireno()->btnAddWhiteNoise->text(), QStringLiteral(" Add Pink Noise"));
    window->vireno()->btnAddWhiteNoise->click();
    ASSERT_EQ(played().size(), 1u);
    EXPECT_EQ(played().back(), image(L"PINKNOISE"));

    // Back to white while it plays: the white loop at once, and remembered.
    action("actionWhiteNoise")->trigger();
    ASSERT_EQ(played().size(), 2u);
    EXPECT_EQ(played().back(), image(L"WHITENOISE"));
    EXPECT_EQ(rememberedNoise(), NoiseKind::white);
    EXPECT_EQ(window->vireno()->btnAddWhiteNoise->text(), QStringLiteral("White Noise ON"));
}

// The calibration noises: chosen in the menu, checked there, remembered, and
// played by the button as their loop at the output's rate (made, not stored).
TEST_F(NoiseMenuTest, TheCalibrationNoisesArePlayedByTheButtonAndRemembered) {
    struct Case {
        const char* action;
        NoiseKind kind;
        const char* caption;
    };
    const Case cases[] = {{"actionCalibrationBandNoise", NoiseKind::calibrationBand, "Band Noise ON"},
                          {"actionCalibrationWideNoise", NoiseKind::calibrationWide, "Wide Noise ON"}};
    for (const Case& k : cases) {
        ASSERT_NE(action(k.action), nullptr) << k.action;
        const std::size_t before = played().size();
        open();
        action(k.action)->trigger();
        EXPECT_EQ(rememberedNoise(), k.kind);
        open();
        EXPECT_TRUE(action(k.action)->isChecked());
        if (!window->vireno()->WhiteRunning()) window->vireno()->btnAddWhiteNoise->click();
        // Its loop is made on a worker the first time: it plays once made.
        ASSERT_TRUE(QTest::qWaitFor([&] { return played().size() > before; }, 5000));
        ASSERT_FALSE(played().empty());
        const auto* bytes = static_cast<const std::uint8_t*>(played().back());
        ASSERT_NE(bytes, nullptr);
        const auto wave = ParseWaveImage(bytes, WaveImageExtent(bytes));
        ASSERT_TRUE(wave);
        const std::vector<std::int16_t> loop = NoiseLoop(k.kind, NoisePlayer::rate());
        ASSERT_EQ(wave->frames, loop.size());
        EXPECT_EQ(std::memcmp(wave->data, loop.data(), loop.size() * 2), 0) << k.action;
        EXPECT_EQ(window->vireno()->btnAddWhiteNoise->text(), QString::fromLatin1(k.caption));
    }
}

// Each noise by its own key on the menu opened with Alt+N, as a user picks
// it; the calibration noises by the letter and the figure that tell them apart.
TEST_F(NoiseMenuTest, EachNoiseIsChosenByItsKeyOnTheShownMenu) {
    window->show();
    QApplication::setActiveWindow(window.get());
    ASSERT_TRUE(QTest::qWaitForWindowActive(window.get()));
    const struct {
        Qt::Key key;
        NoiseKind kind;
    } cases[] = {{Qt::Key_P, NoiseKind::pink},
                 {Qt::Key_C, NoiseKind::calibrationBand},
                 {Qt::Key_2, NoiseKind::calibrationWide},
                 {Qt::Key_W, NoiseKind::white}};
    for (const auto& k : cases) {
        QTest::keyClick(window.get(), Qt::Key_N, Qt::AltModifier);
        ASSERT_TRUE(QTest::qWaitFor([&] { return window->noiseMenu()->isVisible(); }, 2000));
        QTest::keyClick(window->noiseMenu(), k.key);
        EXPECT_TRUE(QTest::qWaitFor([&] { return !window->noiseMenu()->isVisible(); }, 2000)) << k.key;
        EXPECT_EQ(window->vireno()->noiseKind(), k.kind) << k.key;
    }
}

TEST_F(NoiseMenuTest, AnotherOutputReplaysTheChosenNoise) {
    open();
    action("actionPinkNoise")->trigger();
    window->vireno()->btnAddWhiteNoise->click();
    emit window->outputMenu()->outputChosen();
    pump();
    ASSERT_EQ(played().size(), 2u);
    EXPECT_EQ(played().back(), image(L"PINKNOISE"));
}

// The samples of a RIFF WAVE image the player was given (mono, 16-bit: the loops).
std::vector<std::int16_t> samplesOf(const void* played) {
    const auto image = ParseWaveImage(static_cast<const std::uint8_t*>(played), kMaxWaveImageBytes);
    if (!image) return {};
    std::vector<std::int16_t> samples(image->frames);
    for (std::size_t i = 0; i < samples.size(); ++i)
        samples[i] = static_cast<std::int16_t>(image->data[2 * i] | (image->data[2 * i + 1] << 8));
    return samples;
}

TEST_F(NoiseMenuTest, ALevelChosenThereIsPlayedAtOnceAndRemembered) {
    rememberNoiseLevel(0.0);
    window = std::make_unique<MainWindow>();
    QMenu* levels = window->findChild<QMenu*>(QStringLiteral("noiseLevelMenu"));
    ASSERT_NE(levels, nullptr);
    QStringList texts;
    for (const QAction* a : levels->actions()) texts << a->text();
    EXPECT_EQ(texts, (QStringList{QStringLiteral("0 dB (as stored)"), QStringLiteral("-3 dB"), QStringLiteral("-6 dB"),
                                  QStringLiteral("-10 dB"), QStringLiteral("-12 dB"), QStringLiteral("-20 dB"),
                                  QStringLiteral("-30 dB"), QStringLiteral("-40 dB"), QStringLiteral("-60 dB")}));
    open();
    EXPECT_TRUE(action("actionNoiseLevel0")->isChecked());

    // 0 dB: the stored loop itself.
    played().clear();
    window->vireno()->btnAddWhiteNoise->click();
    ASSERT_EQ(played().size(), 1u);
    EXPECT_EQ(played().back(), image(L"WHITENOISE"));
    const std::vector<std::int16_t> stored = samplesOf(image(L"WHITENOISE"));
    ASSERT_EQ(stored.size(), 524288u);

    // -12 dB while it plays: a copy at that level replaces it at once.
    action("actionNoiseLevel12")->trigger();
    ASSERT_EQ(played().size(), 2u);
    EXPECT_NE(played().back(), image(L"WHITENOISE"));
    const std::vector<std::int16_t> leveled = samplesOf(played().back());
    ASSERT_EQ(leveled.size(), stored.size());
    const double gain = std::pow(10.0, -12.0 / 20.0);
    std::size_t differ = 0;
    for (std::size_t i = 0; i < stored.size(); ++i) differ += leveled[i] != std::nearbyint(stored[i] * gain);
    EXPECT_EQ(differ, 0u);
    EXPECT_EQ(rememberedNoiseLevel(), -12.0);

    // The next start plays at it.
    window.reset();
    played().clear();
    window = std::make_unique<MainWindow>();
    open();
    EXPECT_TRUE(action("actionNoiseLevel12")->isChecked());
    EXPECT_FALSE(action("actionNoiseLevel0")->isChecked());
    window->vireno()->btnAddWhiteNoise->click();
    ASSERT_EQ(played().size(), 1u);
    EXPECT_TRUE(samplesOf(played().back()) == leveled);
    rememberNoiseLevel(0.0);
}

// The noise's RMS and peak while it plays, and a note when the signal's
// peak and the noise's together can pass full scale.
TEST_F(NoiseMenuTest, TheStatusLineReadsTheNoiseAndWhetherTheMixMayClip) {
    TfVireno* v = window->vireno();
    LevelStatus* status = window->levelStatus();
    EXPECT_TRUE(status->noiseText().isEmpty());
    v->btnAddWhiteNoise->click();
    // The loop's own figures: peak and RMS at 0 dB and 20 dB down.
    const auto measured = MeasureNoise(NoiseKind::white, kSampleRate, 0.0);
    ASSERT_TRUE(measured.has_value());
    const auto rms = [](double r) { return 20.0 * std::log10(r / 32767.0) + 3.0103; };
    const auto peak = [](double p) { return 20.0 * std::log10(p / 32767.0); };
    auto shows = [&](double db) {
        const auto m = MeasureNoise(NoiseKind::white, kSampleRate, db);
        return QStringLiteral("Noise %1 RMS, %2 peak dBFS").arg(DbfsFigure(rms(m->rms)), DbfsFigure(peak(m->peak)));
    };
    EXPECT_EQ(status->noiseText(), shows(0.0));
    action("actionNoiseLevel20")->trigger();
    EXPECT_EQ(status->noiseText(), shows(-20.0));
    EXPECT_NEAR(MeasureNoise(NoiseKind::white, kSampleRate, -20.0)->rms, measured->rms / 10.0, 1.0);

    // The noise alone, the signal stopped at full scale: nothing is mixed.
    v->tkbLeftLevel->setPosition(0);
    EXPECT_TRUE(status->clipText().isEmpty());
    v->tkbLeftLevel->setPosition(12);
    // The signal playing at -12 dBFS (8231) with the noise 20 dB down: room to spare.
    v->btnStartClick(v->btnStart);
    pump();
    ASSERT_TRUE(v->player().running());
    EXPECT_TRUE(status->clipText().isEmpty());
    // At full scale any noise at all passes it.
    v->tkbLeftLevel->setPosition(0);
    EXPECT_EQ(status->clipText(), QStringLiteral("May clip"));
    // One channel is enough.
    v->chkLeft->setChecked(false);
    EXPECT_EQ(status->clipText(), QStringLiteral("May clip"));
    v->chkRight->setChecked(false);
    EXPECT_TRUE(status->clipText().isEmpty());
    // The noise at 0 dB with the signal back at -12 dBFS: past full scale when its peak is above 32767 - 8231.
    v->chkLeft->setChecked(true);
    v->tkbLeftLevel->setPosition(12);
    action("actionNoiseLevel0")->trigger();
    EXPECT_EQ(status->clipText().isEmpty(), measured->peak + 8231.0 <= 32767.0);
    // The signal stopped, the noise playing on: nothing is mixed, the note goes.
    v->tkbLeftLevel->setPosition(0);
    EXPECT_EQ(status->clipText(), QStringLiteral("May clip"));
    v->btnStartClick(v->btnStart);
    pump();
    ASSERT_FALSE(v->player().running());
    EXPECT_TRUE(status->clipText().isEmpty()) << "after Stop";
    EXPECT_FALSE(status->noiseText().isEmpty());
    v->btnStartClick(v->btnStart);
    pump();
    // Stopped, the noise is neither read nor counted.
    v->btnAddWhiteNoise->click();
    EXPECT_TRUE(status->noiseText().isEmpty());
    EXPECT_TRUE(status->clipText().isEmpty());
    v->btnStartClick(v->btnStart);
    pump();
    rememberNoiseLevel(0.0);
}

// A realistic long output name beside the noise's levels: the levels and the
// rate whole, the name elided in the middle, whole in the tooltip; the window
// keeps its width.
TEST_F(NoiseMenuTest, ALongOutputNameIsElidedAndTheLevelsAndRateStayWhole) {
    window->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));
    const QSize size = window->size();
    TfVireno* v = window->vireno();
    v->tkbLeftLevel->setPosition(0);
    v->btnAddWhiteNoise->click();
    // The sink's change of state as the noise starts brings a new device
    // list, which writes the status line's output anew: let it come first.
    QTRY_VERIFY(window->levelStatus()->outputText().contains(QStringLiteral("kHz")));
    QTest::qWait(500);
    const QString whole = QStringLiteral("Built-in Audio Analog Surround 5.1 Output \u00B7 44.1 kHz");
    window->levelStatus()->setOutputText(whole);
    pump();
    QTest::qWait(50);
    EXPECT_EQ(window->size(), size);
    for (const char* name : {"signalLevel", "noiseLevel"}) {
        const auto* label = window->findChild<QLabel*>(QString::fromLatin1(name));
        ASSERT_NE(label, nullptr);
        EXPECT_TRUE(label->text().endsWith(QStringLiteral("dBFS"))) << name;
        EXPECT_GE(label->contentsRect().width(), label->fontMetrics().horizontalAdvance(label->text()))
            << name << ": " << label->text().toStdString() << " cut";
    }
    const auto* output = window->findChild<QLabel*>(QStringLiteral("outputStatus"));
    ASSERT_NE(output, nullptr);
    const QString shown = window->levelStatus()->shownOutputText();
    EXPECT_TRUE(shown.startsWith(QStringLiteral("Built"))) << shown.toStdString();
    EXPECT_TRUE(shown.endsWith(QStringLiteral(" Output \u00B7 44.1 kHz"))) << shown.toStdString();
    EXPECT_TRUE(shown.contains(QChar(0x2026))) << shown.toStdString();
    EXPECT_LE(output->fontMetrics().horizontalAdvance(shown), output->contentsRect().width());
    EXPECT_GT(output->x(), window->findChild<QLabel*>(QStringLiteral("noiseLevel"))->geometry().right());
    EXPECT_EQ(output->toolTip(), whole);
    EXPECT_EQ(window->levelStatus()->outputText(), whole);
    v->btnAddWhiteNoise->click();
}

TEST(RememberedNoiseLevel, AnythingButALevelIsZero) {
    rememberNoiseLevel(-30.0);
    EXPECT_EQ(rememberedNoiseLevel(), -30.0);
    for (const char* stored : {"-61", "3", "loud", "nan"}) {
        KestraneSettings().setValue(QStringLiteral("noise/level"), QString::fromLatin1(stored));
        EXPECT_EQ(rememberedNoiseLevel(), 0.0) << stored;
    }
}

TEST(RememberedNoise, AnythingButPinkIsWhite) {
    rememberNoise(NoiseKind::pink);
    EXPECT_EQ(rememberedNoise(), NoiseKind::pink);
    KestraneSettings().setValue(QStringLiteral("noise/kind"), QStringLiteral("brown"));
    EXPECT_EQ(rememberedNoise(), NoiseKind::white);
}

// kestrane --play --noise plays through the same noise player as the button:
// the stored loop from memory, stopped by a signal (status 128 + its number)
// or once --seconds have passed (status 0).
TEST_F(NoiseMenuTest, PlayNoiseFromTheShellLoopsTheStoredImageUntilStoppedOrItsSecondsPass) {
    struct Case {
        const char* args;
        const wchar_t* resource;
        int signal;  // 0: let --seconds end it
        int status;
    };
    const Case cases[] = {
        {"--noise pink", L"PinkNoise", SIGINT, 130},
        {"--noise white", L"WhiteNoise", SIGTERM, 143},
    };
    for (const Case& k : cases) {
        played().clear();
        const CommandLine command = ParseCommandLine(QStringList{QStringLiteral("kestrane"), QStringLiteral("--play")} +
                                                     QString::fromLatin1(k.args).split(QLatin1Char(' ')));
        ASSERT_EQ(command.action, CommandLine::Action::play) << k.args;
        ShellPlayer player(command, {});
        ASSERT_TRUE(player.start()) << k.args;
        ASSERT_EQ(played().size(), 1u) << k.args;
        EXPECT_EQ(played()[0], image(k.resource)) << k.args;
        player.interrupt(k.signal);
        QElapsedTimer clock;
        clock.start();
        while (!player.finished() && clock.elapsed() < 3000) QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 50);
        ASSERT_TRUE(player.finished()) << k.args;
        EXPECT_EQ(player.status(), k.status) << k.args;
        ASSERT_EQ(played().size(), 2u) << k.args;
        EXPECT_EQ(played()[1], nullptr) << k.args << ": not stopped";
    }
}

// --seconds: the noise's export of that length to the frame, which the sound
// player plays and then ends (played out); the play ends with status 0 then,
// not before.
TEST_F(NoiseMenuTest, PlayNoiseForSecondsPlaysItsExportsFramesAndEndsWhenTheyHavePlayed) {
    for (const char* seconds : {"0.2", "30"}) {
        played().clear();
        const CommandLine command = ParseCommandLine(
            {QStringLiteral("kestrane"), QStringLiteral("--play"), QStringLiteral("--noise"), QStringLiteral("white"),
             QStringLiteral("--seconds"), QString::fromLatin1(seconds)});
        ASSERT_EQ(command.action, CommandLine::Action::play) << seconds;
        ShellPlayer player(command, {});
        ASSERT_TRUE(player.start()) << seconds;
        ASSERT_EQ(played().size(), 1u) << seconds;
        EXPECT_EQ(framesPlayed(), static_cast<std::uint64_t>(NoiseFrames(NoiseKind::white, std::atof(seconds), NoisePlayer::rate())))
            << seconds;
        QCoreApplication::processEvents();
        EXPECT_FALSE(player.finished()) << seconds << ": ended before its frames had played";
        ASSERT_TRUE(endHandler()) << seconds;
        endHandler()();
        QElapsedTimer clock;
        clock.start();
        while (!player.finished() && clock.elapsed() < 3000) QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 50);
        ASSERT_TRUE(player.finished()) << seconds;
        EXPECT_EQ(player.status(), 0) << seconds;
    }
}

}  // namespace
