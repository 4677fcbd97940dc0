// The Noise menu: white by default, pink chosen there plays the pink loop,
// the choice survives a restart, and a move to another output replays the
// chosen noise. The sound player's two calls are replaced by a recorder at
// link time (as in the window's noise tests); the settings live in a folder
// of the run's own.
#include <QAction>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QMenuBar>
#include <QSettings>

#include <gtest/gtest.h>

#include <csignal>
#include <memory>
#include <vector>

#include "app/main_window.h"
#include "app/noise_menu.h"
#include "app/shell_player.h"
#include "app/output_menu.h"
#include "app/settings.h"
#include "platform/dialogs.h"
#include "platform/resources.h"
#include "platform/sound_player.h"
#include "platform/wave_out.h"
#include "ui/vireno.h"
#include "widgets/widgets.h"

namespace {

std::vector<const void*>& played() {  // nil: a stop
    static std::vector<const void*> calls;
    return calls;
}

}  // namespace

bool sndPlaySoundW(const void* sound, UINT) {
    played().push_back(sound);
    return true;
}

bool PlaySoundW(const wchar_t*, std::uintptr_t, UINT) {
    played().push_back(nullptr);
    return true;
}

namespace {

const void* image(const wchar_t* name) { return LockResource(LoadResource(0, FindResourceW(0, name, L"WAVE"))); }

class NoiseMenuTest : public ::testing::Test {
protected:
    void SetUp() override {
        useVirtualWaveSink();
        installRecordingDialogs();
        rememberNoise(NoiseKind::white);
        played().clear();
        window = std::make_unique<MainWindow>();
    }
    void TearDown() override {
        window.reset();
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

TEST_F(NoiseMenuTest, AnotherOutputReplaysTheChosenNoise) {
    open();
    action("actionPinkNoise")->trigger();
    window->vireno()->btnAddWhiteNoise->click();
    emit window->outputMenu()->outputChosen();
    pump();
    ASSERT_EQ(played().size(), 2u);
    EXPECT_EQ(played().back(), image(L"PINKNOISE"));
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
        {"--noise white --seconds 0.2", L"WhiteNoise", 0, 0},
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
        if (k.signal != 0) player.interrupt(k.signal);
        QElapsedTimer clock;
        clock.start();
        while (!player.finished() && clock.elapsed() < 3000) QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 50);
        ASSERT_TRUE(player.finished()) << k.args;
        EXPECT_EQ(player.status(), k.status) << k.args;
        ASSERT_EQ(played().size(), 2u) << k.args;
        EXPECT_EQ(played()[1], nullptr) << k.args << ": not stopped";
    }
}

}  // namespace
