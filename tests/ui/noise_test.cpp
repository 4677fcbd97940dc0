// The noise button, white or pink, against a recorder standing in for the
// sound player (setSoundOutput). What the window asks of the player (which
// image, which flags, when it stops) is then checked exactly, with no sound
// server and no 12-second wait for a second pass of the noise.
#include <QSignalSpy>

#include <cstring>
#include <memory>

#include "platform/qt/noise_loop.h"
#include "platform/qt/resources.h"
#include "platform/sound/wave_image.h"
#include "platform/sound/sound_player.h"
#include "player/sound_output.h"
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

class RecordingOutput final : public SoundOutput {
public:
    bool play(const void* sound, UINT flags) override {
        playerCalls().push_back({sound == nullptr, sound, flags});
        return true;
    }
    bool playFrames(const void* sound, std::size_t, std::uint64_t, std::optional<Speaker>) override {
        // The window's noise plays until stopped: never a count of frames.
        playerCalls().push_back({false, sound, 0});
        return true;
    }
    // The noise of one speaker alone; the window's noise button never asks for it.
    bool playOnSpeaker(const void* sound, std::size_t, Speaker, UINT flags) override {
        playerCalls().push_back({false, sound, flags});
        return true;
    }
    void stop() override { playerCalls().push_back({true, nullptr, SND_SYNC}); }
    void onEnd(std::function<void()>) override {}
};

class NoiseTest : public WindowTest {
protected:
    void SetUp() override {
        setSoundOutput(std::make_unique<RecordingOutput>());
        WindowTest::SetUp();
        playerCalls().clear();
    }
    void TearDown() override {
        WindowTest::TearDown();
        setSoundOutput(nullptr);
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

// At a rate whose pink loop is not made yet, the button answers at once,
// nothing played, while a worker makes the loop; the noise starts once it is
// made (and the status line is told), unless a stop or another choice came
// first: the latest wins, and nothing sounds after a stop. Each case at a rate
// of its own, so that its loop is not made yet.
TEST_F(NoiseTest, APinkLoopNotMadeYetStartsWhenMadeAndALaterStopOrChoiceWins) {
    enum Then { waits, stops, choosesWhite };
    struct Case {
        const char* what;
        DWORD rate;
        Then then;
        bool heard;             // a loop played in the end
        NoiseKind loop;         // which
        const char* caption;    // in the end
        int startedReports;     // noiseChanged once the loop played
    };
    const Case cases[] = {
        {"left to start", 48000, waits, true, NoiseKind::pink, "Pink Noise ON", 1},
        {"stopped before it is made", 88200, stops, false, NoiseKind::pink, "Pink Noise OFF", 0},
        {"white chosen before it is made", 96000, choosesWhite, true, NoiseKind::white, "White Noise ON", 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        virtualWaveSink().setRate(c.rate);
        ASSERT_FALSE(NoiseImageMade(NoiseKind::pink, static_cast<std::int32_t>(c.rate)));
        w->chooseNoise(NoiseKind::pink);
        playerCalls().clear();
        w->btnAddWhiteNoise->click();
        EXPECT_TRUE(playerCalls().empty()) << "played before its loop was made";
        EXPECT_TRUE(w->WhiteRunning());
        EXPECT_EQ(w->btnAddWhiteNoise->text(), QStringLiteral("Pink Noise ON"));
        if (c.then == stops) w->btnAddWhiteNoise->click();
        if (c.then == choosesWhite) w->chooseNoise(NoiseKind::white);
        QSignalSpy changed(w, &TfVireno::noiseChanged);

        const auto made = [&] {
            return NoiseImageMade(NoiseKind::pink, static_cast<std::int32_t>(c.rate)) &&
                   NoiseImageMade(c.loop, static_cast<std::int32_t>(c.rate));
        };
        ASSERT_TRUE(QTest::qWaitFor(made, 5000));
        // The worker's answer, queued once the loop is made.
        QTest::qWait(100);
        std::vector<const void*> sounds;
        for (const PlayerCall& call : playerCalls())
            if (!call.stop) sounds.push_back(call.sound);
        ASSERT_EQ(sounds.size(), c.heard ? 1u : 0u);
        if (c.heard) {
            const auto* bytes = static_cast<const std::uint8_t*>(sounds[0]);
            const auto wave = ParseWaveImage(bytes, WaveImageExtent(bytes));
            ASSERT_TRUE(wave);
            EXPECT_EQ(wave->samplesPerSec, c.rate);
            const std::vector<std::int16_t> loop = NoiseLoop(c.loop, static_cast<std::int32_t>(c.rate));
            ASSERT_EQ(wave->frames, loop.size());
            EXPECT_EQ(std::memcmp(wave->data, loop.data(), loop.size() * 2), 0);
            EXPECT_FALSE(playerCalls().back().stop);
        }
        EXPECT_EQ(w->WhiteRunning(), c.heard);
        EXPECT_EQ(w->btnAddWhiteNoise->text(), QString::fromLatin1(c.caption));
        EXPECT_EQ(changed.count(), c.startedReports);
        if (w->WhiteRunning()) w->btnAddWhiteNoise->click();
    }
    virtualWaveSink().setRate(44100);
}

}  // namespace
