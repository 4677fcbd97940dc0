// Faults a user meets, with what the window then shows. On the virtual sink: a
// device that fails mid-run, buffers that stop coming back, a failure ahead
// of the open, and a Start queued behind a slow sweep's last done notice. On the real device (the sound server's sink) against a sound server of the
// test's own, which dies while a signal plays and later comes back: the window
// stops by itself and says so once, a start without a server is refused with
// the error's text, and once the server is back a start plays.
#include <signal.h>

#include <algorithm>
#include <sstream>
#include <string>

#include "private_sound_server.h"
#include "text/mmErrMsg.h"
#include "wave_monitor.h"
#include "window_fixture.h"

namespace {

const std::wstring kLostDevice = std::wstring(L"Error playing waveform audio.\r") + mmErrorText(MMSYSERR_NODRIVER);

// The window as it is after a run: nothing playing, every run control usable.
void expectIdleAndRestored(TfVireno* w) {
    EXPECT_FALSE(w->player().running());
    EXPECT_FALSE(w->stopping());
    EXPECT_EQ(PlayerTestAccess::device(w->player()), 0u);
    EXPECT_EQ(w->btnStart->text(), QStringLiteral("&Start"));
    EXPECT_FALSE(w->lblFnow->isVisibleTo(w));
    for (QWidget* on : {static_cast<QWidget*>(w->edtF1), static_cast<QWidget*>(w->edtF2),
                        static_cast<QWidget*>(w->grpChannels), static_cast<QWidget*>(w->grpOctaveMarkers),
                        static_cast<QWidget*>(w->grpSweepSpeed), static_cast<QWidget*>(w->tkbLeftLevel)})
        EXPECT_TRUE(on->isEnabled()) << on->objectName().toStdString();
}

using DeviceFaultTest = WindowTest;

TEST_F(DeviceFaultTest, ADeviceFailingMidRunStopsTheRunAndSaysSoOnce) {
    for (const char* speed : {"Slow", "Fast (smooth)", "Manual", "No sweep"}) {
        SCOPED_TRACE(speed);
        choose(w->grpSweepSpeed, speed);
        shown.clear();
        start();
        ASSERT_EQ(w->btnStart->text(), QStringLiteral("&STOP"));
        play(3 * kChunkFrames);
        ASSERT_TRUE(w->player().running());

        ASSERT_TRUE(virtualWaveSink().failPlaying(MMSYSERR_NODRIVER));
        // The wake-up reaches the window through its notice descriptor, as
        // the done notices do: the test only runs the event loop.
        EXPECT_TRUE(QTest::qWaitFor([&] { return !w->player().running() && PlayerTestAccess::device(w->player()) == 0; }, 2000));
        pump();
        expectIdleAndRestored(w);
        EXPECT_FALSE(virtualWaveSink().isOpen());
        ASSERT_EQ(shown.size(), 1u);
        EXPECT_TRUE(shown[0].warning);
        EXPECT_EQ(shown[0].text, kLostDevice);

        // Nothing else to do: the next Start plays.
        shown.clear();
        virtualWaveSink().clearRecording();
        start();
        play(2 * kChunkFrames);  // past a fast sweep's leading silence
        EXPECT_EQ(w->btnStart->text(), QStringLiteral("&STOP"));
        EXPECT_TRUE(std::any_of(virtualWaveSink().recorded().begin(), virtualWaveSink().recorded().end(),
                                [](std::int16_t v) { return v != 0; }));
        start();  // Stop
        expectIdleAndRestored(w);
        EXPECT_TRUE(shown.empty());
    }
}

// A streamed run whose buffers stop coming back (a server that hangs without
// failing) is noticed by the player: within 3 s of the last buffer back the
// window shows the message and Start comes back. A looping run hands nothing
// back while it plays, and is not taken for stalled.
TEST_F(DeviceFaultTest, AStreamedRunWhoseBuffersStopComingBackStopsWithinThreeSeconds) {
    const std::wstring kStalled = L"Error playing waveform audio.\rthe sound server stopped answering";
    for (const char* speed : {"Slow", "Manual", "No sweep", "Fast (smooth)"}) {
        SCOPED_TRACE(speed);
        const bool looping = std::string(speed) == "Fast (smooth)";
        choose(w->grpSweepSpeed, speed);
        shown.clear();
        start();
        play(2 * kChunkFrames);
        ASSERT_TRUE(w->player().running());
        QElapsedTimer clock;
        clock.start();
        const bool stopped = QTest::qWaitFor([&] { return !shown.empty() && PlayerTestAccess::device(w->player()) == 0; }, 3000);
        if (looping) {
            EXPECT_FALSE(stopped) << "a looping run taken for stalled";
            EXPECT_TRUE(shown.empty());
            start();  // Stop
            expectIdleAndRestored(w);
            continue;
        }
        ASSERT_TRUE(stopped) << "no message within 3 s";
        EXPECT_LT(clock.elapsed(), 3000);
        pump();
        expectIdleAndRestored(w);
        EXPECT_FALSE(virtualWaveSink().isOpen());
        ASSERT_EQ(shown.size(), 1u);
        EXPECT_TRUE(shown[0].warning);
        EXPECT_EQ(shown[0].text, kStalled);
    }
}

// The open can be answered with a failure instead of MM_WOM_OPEN (the server
// refused the stream after waveOutOpen returned): that is an open error, said
// as a refused open is, with the device reset and closed and nothing played.
TEST_F(DeviceFaultTest, AFailureBeforeTheOpenIsHandledIsAnOpenError) {
    for (const char* speed : {"Slow", "Fast (smooth)"}) {
        SCOPED_TRACE(speed);
        choose(w->grpSweepSpeed, speed);
        shown.clear();
        virtualWaveSink().clearRecording();
        w->btnStartClick(w->btnStart);  // opened; MM_WOM_OPEN not yet handled
        ASSERT_TRUE(w->player().running());
        ASSERT_TRUE(virtualWaveSink().failPlaying(MMSYSERR_NODRIVER));
        PlayerTestAccess::deliver(w->player(), kWomFailed);  // ahead of MM_WOM_OPEN
        pump();          // the late MM_WOM_OPEN and the failure's own notice change nothing
        expectIdleAndRestored(w);
        EXPECT_FALSE(virtualWaveSink().isOpen());
        ASSERT_EQ(shown.size(), 1u);
        EXPECT_TRUE(shown[0].warning);
        EXPECT_EQ(shown[0].text, std::wstring(L"Error opening waveform audio.\r") + mmErrorText(MMSYSERR_NODRIVER));
        EXPECT_TRUE(std::all_of(virtualWaveSink().recorded().begin(), virtualWaveSink().recorded().end(),
                                [](std::int16_t v) { return v == 0; }));
        // The next Start plays.
        shown.clear();
        start();
        EXPECT_EQ(w->btnStart->text(), QStringLiteral("&STOP"));
        start();  // Stop
        expectIdleAndRestored(w);
        EXPECT_TRUE(shown.empty());
    }
}

TEST_F(DeviceFaultTest, AFailureWhileAStopWaitsIsNotReported) {
    choose(w->grpSweepSpeed, "No sweep");
    start();
    play(kChunkFrames);
    // The failure's message is waiting when Stop is pressed: the stop's wait
    // handles it first, and the stop finishes as it would have.
    ASSERT_TRUE(virtualWaveSink().failPlaying(MMSYSERR_NODRIVER));
    waveOutProcessNotices();
    start();  // Stop
    pump();
    expectIdleAndRestored(w);
    EXPECT_TRUE(shown.empty());
}

// A Start or Stop click that the event loop holds behind the last done
// notice of a slow sweep runs after that notice closed the device and before
// the device's close notice is handled.
TEST_F(DeviceFaultTest, AClickQueuedBehindASlowSweepsLastChunkLeavesTheWindowUsable) {
    const struct {
        MMRESULT refusal;
        const wchar_t* text;
    } cases[] = {{MMSYSERR_ALLOCATED, L"device already allocated"}, {MMSYSERR_NOERROR, nullptr}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.refusal);
        choose(w->grpSweepSpeed, "Slow");
        shown.clear();
        start();
        for (int chunk = 1; chunk < PlayerTestAccess::slowSweepChunks(w->player()); ++chunk) play(kChunkFrames);
        ASSERT_TRUE(w->player().running());
        ASSERT_EQ(w->player().stream().buffers_played(), PlayerTestAccess::slowSweepChunks(w->player()) - 1);

        virtualWaveSink().refuseNextOpen(c.refusal);
        virtualWaveSink().play(kChunkFrames);  // posts the last done notice
        bool runningAtClick = true;
        bool deviceAtClick = false;
        QMetaObject::invokeMethod(
            w,
            [&] {
                runningAtClick = w->player().running();
                deviceAtClick = PlayerTestAccess::device(w->player()) != 0;
                w->btnStartClick(w->btnStart);
            },
            Qt::QueuedConnection);
        pump();
        // The click came exactly there: the run over, its device not yet
        // reported closed.
        EXPECT_FALSE(runningAtClick);
        EXPECT_TRUE(deviceAtClick);

        if (c.text != nullptr) {
            expectIdleAndRestored(w);
            ASSERT_EQ(shown.size(), 1u);
            EXPECT_EQ(shown[0].text, std::wstring(L"Error opening waveform audio.\r") + c.text);
            EXPECT_TRUE(w->chkOctaveMarker->isEnabled());
        } else {
            EXPECT_TRUE(w->player().running());
            EXPECT_EQ(w->btnStart->text(), QStringLiteral("&STOP"));
            EXPECT_FALSE(w->edtF1->isEnabled());
            play(kChunkFrames);
            EXPECT_EQ(w->player().stream().buffers_played(), 1);
            start();  // Stop
            expectIdleAndRestored(w);
            EXPECT_TRUE(shown.empty());
        }
        // And the window starts again as usual.
        start();
        EXPECT_EQ(w->btnStart->text(), QStringLiteral("&STOP"));
        start();
        expectIdleAndRestored(w);
    }
}

class WindowOnServerTest : public ::testing::Test {
protected:
    void SetUp() override {
        std::string why;
        ASSERT_TRUE(server.start(why)) << why;
        useServerWaveSink();
        setDialogs(std::make_unique<DialogRecorder>(&shown));
        window = std::make_unique<TfVireno>();
        w = window.get();
    }
    void TearDown() override {
        window.reset();
        QCoreApplication::processEvents();
        useVirtualWaveSink();
    }
    void clickStart() {
        w->btnStartClick(w->btnStart);
        QCoreApplication::processEvents();
    }
    void choose(RadioGroup* group, const char* caption) {
        const int index = group->items().indexOf(QString::fromUtf8(caption));
        ASSERT_GE(index, 0) << caption;
        group->setItemIndex(index);
    }
    void expectIdleAndRestored() { ::expectIdleAndRestored(w); }
    // Started, its open handled and, for a streamed run, chunks coming back.
    bool playing() {
        return QTest::qWaitFor(
            [&] {
                return w->btnStart->text() == QStringLiteral("&STOP") &&
                       (IsLoopingSpeed(w->choices().speed) || w->player().stream().buffers_played() >= 2);
            },
            5000);
    }

    PrivateSoundServer server;
    std::vector<RecordedDialog> shown;
    std::unique_ptr<TfVireno> window;
    TfVireno* w = nullptr;
};

TEST_F(WindowOnServerTest, ServerDyingMidRunThenComingBack) {
    struct Case {
        const char* speed;
        int signal;
    };
    const Case cases[] = {{"Slow", SIGKILL}, {"Fast (smooth)", SIGTERM}, {"Manual", SIGKILL}};
    for (const Case& c : cases) {
        std::ostringstream where;
        where << c.speed << ", server ended by signal " << c.signal;
        SCOPED_TRACE(where.str());
        choose(w->grpSweepSpeed, c.speed);
        shown.clear();

        clickStart();
        ASSERT_TRUE(w->player().running()) << (shown.empty() ? "" : std::string(shown[0].text.begin(), shown[0].text.end()));
        ASSERT_TRUE(playing());
        EXPECT_FALSE(waveOutFailed(PlayerTestAccess::device(w->player())));

        ASSERT_TRUE(server.kill(c.signal));
        // The window learns of it by itself, stops as a Stop would and says
        // so once.
        EXPECT_TRUE(QTest::qWaitFor([&] { return !shown.empty() && PlayerTestAccess::device(w->player()) == 0; }, 5000));
        QTest::qWait(100);
        expectIdleAndRestored();
        ASSERT_EQ(shown.size(), 1u);
        EXPECT_TRUE(shown[0].warning);
        EXPECT_EQ(shown[0].text, L"Error playing waveform audio.\rthe sound server was lost");
        shown.clear();

        // No server: Start returns at once, and the open's failure follows
        // within a second, with the error's text and its cause beside it.
        QElapsedTimer clock;
        clock.start();
        clickStart();
        EXPECT_LT(clock.elapsed(), 500);
        EXPECT_TRUE(QTest::qWaitFor([&] { return !shown.empty() && PlayerTestAccess::device(w->player()) == 0; }, 1000));
        QTest::qWait(100);
        ASSERT_EQ(shown.size(), 1u);
        EXPECT_TRUE(shown[0].warning);
        EXPECT_EQ(shown[0].text, std::wstring(L"Error opening waveform audio.\r") + mmErrorText(MMSYSERR_BADDEVICEID) +
                                     L" (no sound server answers)");
        expectIdleAndRestored();

        // The server back: the next start is heard at the sink.
        std::string why;
        ASSERT_TRUE(server.start(why)) << why;
        MonitorRecorder recorder(server.sink());
        ASSERT_TRUE(recorder.waitUntilLive()) << "parec recorded nothing from " << server.sink() << ".monitor";
        shown.clear();
        clickStart();
        ASSERT_TRUE(w->player().running());
        EXPECT_TRUE(playing());
        EXPECT_TRUE(QTest::qWaitFor([&] { return recorder.firstSoundAt().has_value(); }, 5000))
            << "nothing but silence reached the sink";
        EXPECT_FALSE(waveOutFailed(PlayerTestAccess::device(w->player())));
        clickStart();
        expectIdleAndRestored();
        EXPECT_TRUE(shown.empty());
    }
}

}  // namespace
