// The window on the real device (cubeb) against a sound server of the test's
// own, which dies while a signal plays and later comes back: the stop still
// ends within its bound and restores the window, a start without a server is
// refused with the error's text, and once the server is back a start plays.
#include <signal.h>

#include <sstream>

#include "private_sound_server.h"
#include "text/mmErrMsg.h"
#include "wave_monitor.h"
#include "window_fixture.h"

namespace {

class WindowOnServerTest : public ::testing::Test {
protected:
    void SetUp() override {
        std::string why;
        ASSERT_TRUE(server.start(why)) << why;
        useCubebWaveSink();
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
    void expectIdleAndRestored() {
        EXPECT_FALSE(w->sweep_running);
        EXPECT_FALSE(w->stopping());
        EXPECT_EQ(w->hWave_out, 0u);
        EXPECT_EQ(w->btnStart->text(), QStringLiteral("&Start"));
        EXPECT_FALSE(w->lblFnow->isVisibleTo(w));
        for (QWidget* on : {static_cast<QWidget*>(w->edtF1), static_cast<QWidget*>(w->edtF2),
                            static_cast<QWidget*>(w->grpChannels), static_cast<QWidget*>(w->grpOctaveMarkers),
                            static_cast<QWidget*>(w->grpSweepSpeed), static_cast<QWidget*>(w->tkbLeftLevel)})
            EXPECT_TRUE(on->isEnabled()) << on->objectName().toStdString();
    }
    // Started, its open handled and, for a streamed run, chunks coming back.
    bool playing() {
        return QTest::qWaitFor(
            [&] {
                return w->btnStart->text() == QStringLiteral("&STOP") &&
                       (IsLoopingSpeed(w->speed) || w->buffers_played >= 2);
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
        ASSERT_TRUE(w->sweep_running) << (shown.empty() ? "" : std::string(shown[0].text.begin(), shown[0].text.end()));
        ASSERT_TRUE(playing());
        EXPECT_FALSE(waveOutFailed(w->hWave_out));

        ASSERT_TRUE(server.kill(c.signal));
        // The audio thread sees the stream fail.
        EXPECT_TRUE(QTest::qWaitFor([&] { return waveOutFailed(w->hWave_out); }, 5000));

        QElapsedTimer clock;
        clock.start();
        clickStart();  // Stop
        EXPECT_LT(clock.elapsed(), TfVireno::kStopWaitMs + 1000);
        expectIdleAndRestored();
        EXPECT_TRUE(shown.empty());

        // No server: the open is refused at once with the error's text.
        clock.restart();
        clickStart();
        EXPECT_LT(clock.elapsed(), 2000);
        ASSERT_EQ(shown.size(), 1u);
        EXPECT_TRUE(shown[0].warning);
        EXPECT_EQ(shown[0].text, std::wstring(L"Error opening waveform audio.\r") + mmErrorText(MMSYSERR_BADDEVICEID));
        expectIdleAndRestored();

        // The server back: the next start is heard at the sink.
        std::string why;
        ASSERT_TRUE(server.start(why)) << why;
        MonitorRecorder recorder(server.sink());
        ASSERT_TRUE(recorder.waitUntilLive()) << "parec recorded nothing from " << server.sink() << ".monitor";
        shown.clear();
        clickStart();
        ASSERT_TRUE(w->sweep_running);
        EXPECT_TRUE(playing());
        EXPECT_TRUE(QTest::qWaitFor([&] { return recorder.firstSoundAt().has_value(); }, 5000))
            << "nothing but silence reached the sink";
        EXPECT_FALSE(waveOutFailed(w->hWave_out));
        clickStart();
        expectIdleAndRestored();
        EXPECT_TRUE(shown.empty());
    }
}

}  // namespace
