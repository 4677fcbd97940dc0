// The noise button, white or pink, against a recorder standing in for the sound player: this
// executable defines the player's two calls itself, so the linker takes these
// instead of the sound player. What the window asks of the player (which
// image, which flags, when it stops) is then checked exactly, with no sound
// server and no 12-second wait for a second pass of the noise.
#include <cstring>

#include "platform/qt/resources.h"
#include "platform/sound/sound_player.h"
#include "window_fixture.h"

namespace {

struct PlayerCall {
    bool stop;           // a call that stops whatever plays
    const void* sound;   // the image handed over (play calls)
    UINT flags;
};
std::vector<PlayerCall>& playerCalls() {
    static std::vector<PlayerCall> calls;
    return calls;
}

}  // namespace

bool sndPlaySoundW(const void* sound, UINT flags) {
    playerCalls().push_back({sound == nullptr, sound, flags});
    return true;
}

bool playSoundFrames(const void* sound, std::size_t, std::uint64_t, std::optional<Speaker>) {
    // The window's noise plays until stopped: never a count of frames.
    playerCalls().push_back({false, sound, 0});
    return true;
}

bool PlaySoundW(const wchar_t* sound, std::uintptr_t, UINT flags) {
    // Only a stop (nil sound) is expected from the window.
    playerCalls().push_back({sound == nullptr, sound, flags});
    return true;
}

// The noise of one speaker alone; the window's noise button never asks for it.
bool playSoundOnSpeaker(const void* sound, std::size_t, Speaker, UINT flags) {
    playerCalls().push_back({false, sound, flags});
    return true;
}

void onSoundPlayEnd(std::function<void()>) {}

namespace {

class NoiseTest : public WindowTest {
protected:
    void SetUp() override {
        WindowTest::SetUp();
        playerCalls().clear();
    }
    static const void* noiseImage() {
        return LockResource(LoadResource(0, FindResourceW(0, L"WHITENOISE", L"WAVE")));
    }
    static const void* pinkImage() {
        return LockResource(LoadResource(0, FindResourceW(0, L"PINKNOISE", L"WAVE")));
    }
};

TEST_F(NoiseTest, ButtonLoopsTheStoredNoiseFromMemoryAndStopsIt) {
    ASSERT_NE(noiseImage(), nullptr);
    w->btnAddWhiteNoise->click();
    ASSERT_EQ(playerCalls().size(), 1u);
    EXPECT_FALSE(playerCalls()[0].stop);
    EXPECT_EQ(playerCalls()[0].sound, noiseImage());
    // Asynchronous, from memory, and over and over until stopped.
    EXPECT_EQ(playerCalls()[0].flags, UINT{SND_ASYNC | SND_MEMORY | SND_LOOP});
    EXPECT_EQ(w->btnAddWhiteNoise->text(), QStringLiteral("White Noise ON"));

    w->btnAddWhiteNoise->click();
    ASSERT_EQ(playerCalls().size(), 2u);
    EXPECT_TRUE(playerCalls()[1].stop);
    EXPECT_EQ(w->btnAddWhiteNoise->text(), QStringLiteral("White Noise OFF"));
}

TEST_F(NoiseTest, NoiseOutlivesEveryStartStopAndRestartOfTheGenerator) {
    w->btnAddWhiteNoise->click();
    ASSERT_EQ(playerCalls().size(), 1u);
    for (const char* speed : {"Fast (smooth)", "No sweep", "Slow"}) {
        choose(w->grpSweepSpeed, speed);
        start();
        play(kChunkFrames);
        choose(w->gbFrequencyRange, "HF  (1KHz .. 15KHz)");  // a restart
        w->tkbLeftLevel->setPosition(20);
        w->chkLeft->setChecked(false);
        w->TimerTimer(w->Timer_);  // a level restart
        w->chkLeft->setChecked(true);
        w->btnStartClick(w->btnStart);
        choose(w->gbFrequencyRange, "Wide  (20Hz .. 20KHz)");
        EXPECT_FALSE(w->player().running()) << speed;
    }
    // Exit closes the window; the noise is left to end with the program.
    w->show();
    start();
    w->btnExitClick(w->btnExit);
    window.reset();
    EXPECT_EQ(playerCalls().size(), 1u) << "the player was called again";
    EXPECT_FALSE(playerCalls().back().stop);
}

TEST_F(NoiseTest, PinkChosenPlaysThePinkLoopAndASwitchWhilePlayingSwitchesTheSound) {
    ASSERT_NE(pinkImage(), nullptr);
    ASSERT_NE(pinkImage(), noiseImage());
    enum Act { pink, white, click };
    enum Heard { nothing, pinkLoop, whiteLoop, stop };
    struct Step {
        Act act;
        Heard heard;  // the player call the step makes
        const char* caption;
        bool running;
    };
    const Step steps[] = {
        {pink, nothing, " Add Pink Noise", false},
        {click, pinkLoop, "Pink Noise ON", true},
        {pink, nothing, "Pink Noise ON", true},  // chosen already
        {white, whiteLoop, "White Noise ON", true},
        {pink, pinkLoop, "Pink Noise ON", true},
        {click, stop, "Pink Noise OFF", false},
        {white, nothing, "White Noise OFF", false},
        {click, whiteLoop, "White Noise ON", true},
        {click, stop, "White Noise OFF", false},
    };
    for (std::size_t i = 0; i < std::size(steps); ++i) {
        const Step& step = steps[i];
        const std::size_t before = playerCalls().size();
        if (step.act == click)
            w->btnAddWhiteNoise->click();
        else
            w->chooseNoise(step.act == pink ? NoiseKind::pink : NoiseKind::white);
        if (step.heard == nothing) {
            EXPECT_EQ(playerCalls().size(), before) << "step " << i;
        } else {
            ASSERT_EQ(playerCalls().size(), before + 1) << "step " << i;
            const PlayerCall& call = playerCalls().back();
            EXPECT_EQ(call.stop, step.heard == stop) << "step " << i;
            if (step.heard != stop) {
                EXPECT_EQ(call.sound, step.heard == pinkLoop ? pinkImage() : noiseImage()) << "step " << i;
                EXPECT_EQ(call.flags, UINT{SND_ASYNC | SND_MEMORY | SND_LOOP}) << "step " << i;
            }
        }
        EXPECT_EQ(w->btnAddWhiteNoise->text(), QString::fromLatin1(step.caption)) << "step " << i;
        EXPECT_EQ(w->WhiteRunning(), step.running) << "step " << i;
    }
}

}  // namespace
