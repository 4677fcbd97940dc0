// kestrane --play's signal on the virtual sink (the noise: noise_menu_test):
// it drives the device as the window does, so what the device plays is, sample for sample, what the
// export renders; a signal, a failure or a device that never answers ends it
// with the device closed and its status.
#include <QCoreApplication>
#include <QElapsedTimer>

#include <gtest/gtest.h>

#include <algorithm>
#include <csignal>

#include "app/failure_line.h"
#include "app/shell_player.h"
#include "platform/device/output_devices.h"
#include "platform/device/wave_out.h"
#include "player/player_failure.h"
#include "ui/failure_message.h"

namespace {

using Samples = std::vector<audio_sample>;

CommandLine playLine(const QString& args) {
    return ParseCommandLine(QStringList{QStringLiteral("kestrane"), QStringLiteral("--play")} +
                            args.split(QLatin1Char(' '), Qt::SkipEmptyParts));
}

Samples rendered(const CommandLine& c, double seconds) {
    Samples out;
    auto sink = [&](const audio_sample* s, std::size_t frames) {
        out.insert(out.end(), s, s + 2 * frames);
        return true;
    };
    SignalChoices choices = c.choices;
    choices.seconds = seconds;
    EXPECT_TRUE(RenderSignal(choices, sink));
    return out;
}

class ShellPlayerTest : public ::testing::Test {
protected:
    void SetUp() override {
        useVirtualWaveSink();
        virtualWaveSink().clearRecording();
    }
    void TearDown() override { pump(); }
    static void pump() {
        for (int i = 0; i < 3; ++i) QCoreApplication::processEvents();
    }
    // Plays a chunk at a time (streamed buffers come back and are refilled)
    // until `frames` have played or the device is closed.
    static void play(std::int64_t frames) {
        pump();
        for (std::int64_t done = 0; done < frames && virtualWaveSink().isOpen(); done += kChunkFrames) {
            virtualWaveSink().play(kChunkFrames);
            pump();
        }
    }
    // Lets the event loop run until the player is finished; false after `ms`.
    static bool waitFinished(const ShellPlayer& player, int ms) {
        QElapsedTimer clock;
        clock.start();
        while (!player.finished() && clock.elapsed() < ms) QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 50);
        return player.finished();
    }
};

TEST_F(ShellPlayerTest, EverySpeedPlaysWhatTheExportRenders) {
    struct Case {
        const char* args;
        double seconds;  // [s] of the export that must have played
        bool endsByItself;
    };
    const Case cases[] = {
        {"--speed slow --markers", 45.0, true},
        {"--speed slow --law linear --range speech", 45.0, true},
        {"--speed none --range lf --seconds 1.1", 1.1, true},  // five whole chunks, then the end
        {"--speed manual --f1 440 --f2 880 --channels reversed", 2.0, false},
        {"--speed fast-stepped --law linear --range hf --left-level 3", 2.6, false},
        {"--channels independent --right-level 20", 2.6, false},
    };
    for (const Case& k : cases) {
        virtualWaveSink().clearRecording();
        const CommandLine command = playLine(QString::fromLatin1(k.args));
        ASSERT_EQ(command.action, CommandLine::Action::play) << k.args << ": " << command.text.toStdString();
        const Samples expected = rendered(command, k.seconds);
        ASSERT_FALSE(expected.empty()) << k.args;
        ShellPlayer player(command, {});
        ASSERT_TRUE(player.start()) << k.args;
        const auto frames = static_cast<std::int64_t>(expected.size() / 2);
        play(frames);
        if (k.endsByItself) {
            EXPECT_FALSE(virtualWaveSink().isOpen()) << k.args << ": did not end by itself";
            play(2 * kChunkFrames);  // nothing more comes
        } else {
            EXPECT_TRUE(virtualWaveSink().isOpen()) << k.args << ": ended by itself";
            player.interrupt(SIGINT);
            pump();
        }
        EXPECT_TRUE(waitFinished(player, 2000)) << k.args;
        EXPECT_EQ(player.status(), k.endsByItself ? 0 : 130) << k.args;
        const auto& rec = virtualWaveSink().recorded();
        ASSERT_GE(rec.size(), expected.size()) << k.args;
        const auto diff = std::mismatch(expected.begin(), expected.end(), rec.begin());
        EXPECT_EQ(diff.first, expected.end()) << k.args << ": first difference at sample " << (diff.first - expected.begin());
        if (k.endsByItself) {
            EXPECT_EQ(rec.size(), expected.size()) << k.args << ": played on after its end";
        }
    }
}

// --seconds of a fast sweep: its whole loops, to the frame, at the output's
// own rate, then the end by itself (status 0), as the export of the same choices.
TEST_F(ShellPlayerTest, ALimitedLoopPlaysItsWholeLoopsToTheFrameAtTheOutputsRate) {
    for (const std::int32_t rate : {44100, 48000}) {
        virtualWaveSink().setRate(static_cast<DWORD>(rate));
        virtualWaveSink().clearRecording();
        const CommandLine command = playLine(QStringLiteral("--speed fast-stepped --seconds 3"));
        SignalChoices choices = command.choices;
        choices.rate = rate;
        Samples expected;
        ASSERT_TRUE(RenderSignal(choices, [&](const audio_sample* s, std::size_t frames) {
            expected.insert(expected.end(), s, s + 2 * frames);
            return true;
        }));
        ShellPlayer player(command, {});
        ASSERT_TRUE(player.start()) << rate;
        play(static_cast<std::int64_t>(expected.size() / 2) + 4 * ChunkFrames(rate));
        EXPECT_FALSE(virtualWaveSink().isOpen()) << rate << ": did not end by itself";
        EXPECT_TRUE(waitFinished(player, 2000)) << rate;
        EXPECT_EQ(player.status(), 0) << rate;
        const auto& rec = virtualWaveSink().recorded();
        ASSERT_GE(rec.size(), expected.size()) << rate;
        EXPECT_TRUE(std::equal(expected.begin(), expected.end(), rec.begin())) << rate;
        // What played after the last loop is silence: nothing of the signal more.
        EXPECT_TRUE(std::all_of(rec.begin() + static_cast<std::ptrdiff_t>(expected.size()), rec.end(),
                                [](audio_sample v) { return v == 0; }))
            << rate;
    }
    virtualWaveSink().setRate(kSampleRate);
}

// Each failure names its cause; the window's text keeps the design's words and
// points at the Output menu, the shell's speaks of options.
TEST(FailureTexts, NameTheCauseInTheWordsOfTheirReader) {
    struct Case {
        PlayerFailure failure;
        const char* window;  // what the window's text contains
        const char* shell;   // what the shell's line contains
    };
    const Case cases[] = {
        {{PlayerFailure::Kind::open, MMSYSERR_BADDEVICEID}, "device ID out of range (", "device ID out of range ("},
        {{PlayerFailure::Kind::open, kOutputNoAnswer}, "the sound server does not answer", "the sound server does not answer"},
        {{PlayerFailure::Kind::play, kOutputServerLost}, "the sound server was lost", "the sound server was lost"},
        {{PlayerFailure::Kind::play, kOutputStalled}, "the sound server stopped answering", "the sound server stopped answering"},
        {{PlayerFailure::Kind::open, kOutputMissing}, "choose another in the Output menu", "choose another with --device"},
        {{PlayerFailure::Kind::sound, kOutputMissing}, "choose another in the Output menu", "choose another with --device"},
        {{PlayerFailure::Kind::sound, MMSYSERR_BADDEVICEID}, "device ID out of range (", "device ID out of range ("},
    };
    for (const Case& c : cases) {
        const QString window = FailureMessage(c.failure);
        const QString shell = FailureLine(c.failure);
        EXPECT_TRUE(window.contains(QString::fromUtf8(c.window))) << window.toStdString();
        EXPECT_TRUE(shell.contains(QString::fromUtf8(c.shell))) << shell.toStdString();
        EXPECT_FALSE(shell.contains(QStringLiteral("menu"))) << shell.toStdString();
    }
}

// An output that fails is named, in the window and in the shell, as the one
// its stream was for: a selection made since (the user's next choice, or a
// second stream's device) names another.
TEST(FailureTexts, NameTheOutputThatFailedNotTheOneSelectedSince) {
    nameOutputDevice("kestrane_failed_a", "Output A");
    nameOutputDevice("kestrane_chosen_b", "Output B");
    selectOutputDevice("kestrane_chosen_b");
    for (const PlayerFailure::Kind kind : {PlayerFailure::Kind::open, PlayerFailure::Kind::play, PlayerFailure::Kind::sound}) {
        const PlayerFailure failure{.kind = kind, .code = kOutputMissing, .device = "kestrane_failed_a"};
        for (const QString& text : {FailureMessage(failure), FailureLine(failure)}) {
            EXPECT_TRUE(text.contains(QStringLiteral("\u201COutput A\u201D is not connected"))) << text.toStdString();
            EXPECT_FALSE(text.contains(QStringLiteral("Output B"))) << text.toStdString();
        }
    }
    selectOutputDevice({});
}

// What a view hears of a run: the failures.
struct FailureRecorder final : PlayerListener {
    void opened() override {}
    void playing() override {}
    void frequencyShown(const QString&) override {}
    void markerShown(const QString&) override {}
    void closed(bool) override {}
    void failed(const PlayerFailure& failure) override { failures.push_back(failure); }
    std::vector<PlayerFailure> failures;
};

// The signal's device goes away after the user chose another output: the
// failure concerns the one it played on.
TEST_F(ShellPlayerTest, AFailureConcernsTheOutputTheSignalPlayedOn) {
    nameOutputDevice("kestrane_failed_a", "Output A");
    selectOutputDevice("kestrane_failed_a");
    FailureRecorder recorder;
    SignalPlayer player(recorder);
    player.setStopWait(500);
    player.allocate();
    player.start(playLine(QStringLiteral("--speed slow")).choices);
    play(2 * kChunkFrames);
    ASSERT_TRUE(virtualWaveSink().isOpen());
    selectOutputDevice("kestrane_chosen_b");
    ASSERT_TRUE(virtualWaveSink().failPlaying(kOutputMissing));
    QElapsedTimer clock;
    clock.start();
    while (recorder.failures.empty() && clock.elapsed() < 3000) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        virtualWaveSink().play(kChunkFrames);
    }
    ASSERT_EQ(recorder.failures.size(), 1u);
    const PlayerFailure& failure = recorder.failures.front();
    EXPECT_EQ(failure.kind, PlayerFailure::Kind::play);
    EXPECT_EQ(failure.code, kOutputMissing);
    EXPECT_EQ(failure.device, "kestrane_failed_a");
    EXPECT_TRUE(FailureLine(failure).contains(QStringLiteral("\u201COutput A\u201D"))) << FailureLine(failure).toStdString();
    player.release();
    selectOutputDevice({});
}

TEST_F(ShellPlayerTest, ASignalStopsAtOnceAndClosesTheDevice) {
    struct Case {
        const char* args;
        int signal;
    };
    for (const Case& k : {Case{"--speed manual", SIGINT}, Case{"", SIGTERM}}) {
        ShellPlayer player(playLine(QString::fromLatin1(k.args)), {});
        ASSERT_TRUE(player.start()) << k.args;
        play(3 * kChunkFrames);
        ASSERT_TRUE(virtualWaveSink().isOpen()) << k.args;
        player.interrupt(k.signal);
        // Silent from the signal on, before anything else has run: reset.
        virtualWaveSink().clearRecording();
        virtualWaveSink().play(kChunkFrames);
        const auto& rec = virtualWaveSink().recorded();
        EXPECT_TRUE(std::all_of(rec.begin(), rec.end(), [](std::int16_t v) { return v == 0; })) << k.args;
        pump();
        EXPECT_FALSE(virtualWaveSink().isOpen()) << k.args << ": the device was not closed";
        EXPECT_TRUE(player.finished()) << k.args;
        EXPECT_EQ(player.status(), 128 + k.signal) << k.args;
    }
}

TEST_F(ShellPlayerTest, FailuresAndADeviceThatNeverAnswersEndThePlayWithStatusOne) {
    {  // refused at the open
        virtualWaveSink().refuseNextOpen(MMSYSERR_BADDEVICEID);
        ShellPlayer player(playLine(QStringLiteral("--speed slow")), {});
        EXPECT_FALSE(player.start());
        EXPECT_EQ(player.status(), 1);
        EXPECT_FALSE(virtualWaveSink().isOpen());
    }
    {  // the device gone while playing
        ShellPlayer player(playLine(QStringLiteral("--speed slow")), {});
        ASSERT_TRUE(player.start());
        play(2 * kChunkFrames);
        ASSERT_TRUE(virtualWaveSink().failPlaying(MMSYSERR_NODRIVER));
        virtualWaveSink().play(kChunkFrames);  // the audio side's wake-up
        pump();
        // Well before a stall would be noticed.
        EXPECT_TRUE(waitFinished(player, 800)) << "the failure was not noticed";
        EXPECT_EQ(player.status(), 1);
        EXPECT_FALSE(virtualWaveSink().isOpen());
    }
    {  // buffers stop coming back (a server that hangs): the stall is noticed
        ShellPlayer player(playLine(QStringLiteral("--speed none")), {});
        ASSERT_TRUE(player.start());
        // First in real time, a chunk each 250 ms: no stall while they come.
        QElapsedTimer clock;
        clock.start();
        for (int chunk = 1; chunk <= 14; ++chunk) {
            virtualWaveSink().play(kChunkFrames);
            while (clock.elapsed() < chunk * kChunkMs) QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 10);
        }
        ASSERT_FALSE(player.finished()) << "a run whose buffers come back in time taken for stalled";
        EXPECT_TRUE(waitFinished(player, 3000)) << "a streamed run whose buffers never come back goes on";
        EXPECT_EQ(player.status(), 1);
        EXPECT_FALSE(virtualWaveSink().isOpen());
    }
    {  // a stop whose close is never reported is given up
        virtualWaveSink().neverReportNextClose();
        ShellPlayer player(playLine(QStringLiteral("--speed manual")), {});
        ASSERT_TRUE(player.start());
        play(2 * kChunkFrames);
        player.interrupt(SIGINT);
        EXPECT_TRUE(waitFinished(player, 3000)) << "waits on a close that never comes";
        EXPECT_EQ(player.status(), 130);
    }
}

}  // namespace
