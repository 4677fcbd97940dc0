// The wave-out device on the sound server against the private sound server: what the
// null sink plays, recorded from its monitor, is what was written, sample for
// sample. Needs PULSE_SERVER (scripts/test.sh starts the server).
#include <gtest/gtest.h>
#include <stdlib.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "platform/device/output_devices.h"
#include "platform/device/pulse_context.h"
#include "platform/device/wave_out.h"
#include "sound_server_script.h"
#include "wave_monitor.h"
#include "wave_test_support.h"

namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

constexpr DWORD kLoop = WHDR_BEGINLOOP | WHDR_ENDLOOP;
constexpr std::size_t kRate = 44100;


class AudioPath : public ::testing::Test {
protected:
    void SetUp() override {
        useServerWaveSink();
        std::string why;
        sinkName = testSink(why);
        ASSERT_FALSE(sinkName.empty()) << why;
    }
    // A close may report later (a run heard to its end, at most 250 ms): the
    // log it reports to must outlive that, and the next test must not share
    // the server with it.
    void TearDown() override {
        waveOutClose(hwo);
        playFor(300ms);
    }

    void openDevice() {
        const WAVEFORMATEX format = outputFormat();
        ASSERT_EQ(waveOutOpen(&hwo, 0, &format, log.callback(), 0, CALLBACK_WINDOW), MMSYSERR_NOERROR);
        // The server's answer comes as a message.
        ASSERT_TRUE(pumpNoticesUntil([&] { return log.count(MM_WOM_OPEN) == 1; }, 5s));
        ASSERT_EQ(waveOutRate(hwo), kRate);
    }
    // A new stream makes the idle null sink rewind what it had rendered
    // ahead; the monitor cannot take back what it already passed on, so the
    // first milliseconds of the stream never reach the recording. The device
    // (which starts on its first write) plays silence for a while first, so
    // that only silence is lost: a short silent buffer starts it, then it runs
    // dry (silence) for 200 ms.
    void openDeviceForRecording() {
        openDevice();
        quiet.assign(kRate / 50 * 2, 0);
        lead = headerFor(quiet);
        queue(lead);
        ASSERT_TRUE(waitForDone(1));
        playFor(200ms);
        log.messages.clear();
    }
    void queue(WAVEHDR& header) {
        ASSERT_EQ(waveOutPrepareHeader(hwo, &header, kWaveHdrSize), MMSYSERR_NOERROR);
        ASSERT_EQ(waveOutWrite(hwo, &header, kWaveHdrSize), MMSYSERR_NOERROR);
    }
    bool waitForDone(std::size_t count, std::chrono::milliseconds timeout = 5s) {
        return pumpNoticesUntil([&] { return log.count(MM_WOM_DONE) >= count; }, timeout);
    }
    // Lets the device play on (silence, once its queue is empty).
    void playFor(std::chrono::milliseconds time) { pumpNoticesUntil([] { return false; }, time); }
    // From its first sound on the recording is `expected` unchanged, then
    // silence: nothing played twice or after its time.
    static void expectHeardExactlyThenSilence(const std::vector<std::int16_t>& recorded,
                                              const std::vector<std::int16_t>& expected) {
        const std::size_t start = firstSoundFrame(recorded);
        ASSERT_LT(start, recorded.size() / 2) << "the sink heard nothing";
        EXPECT_EQ(matchingFrames(recorded, start, expected), expected.size() / 2);
        const std::size_t end = start + expected.size() / 2;
        ASSERT_GE(recorded.size() / 2, end + kRate / 10) << "recording too short";
        EXPECT_EQ(firstSoundFrame(recorded, end), recorded.size() / 2);
    }

    std::string sinkName;
    MessageLog log;
    HWAVEOUT hwo = 0;
    std::vector<std::int16_t> quiet;  // the silence played ahead of a recording
    WAVEHDR lead{};
};

TEST_F(AudioPath, WrittenBuffersReachTheSinkSampleForSample) {
    MonitorRecorder recorder(sinkName);
    ASSERT_TRUE(recorder.waitUntilLive()) << "parec recorded nothing from " << sinkName << ".monitor";
    openDeviceForRecording();
    // Three buffers back to back: the joins must show no gap and no repeat.
    auto a = testSignal(kRate * 3 / 10, 1), b = testSignal(kRate / 10, 2), c = testSignal(kRate / 2, 3);
    WAVEHDR ha = headerFor(a), hb = headerFor(b), hc = headerFor(c);
    queue(ha);
    queue(hb);
    queue(hc);
    ASSERT_TRUE(waitForDone(3));
    EXPECT_EQ(log.doneHeaders(), (std::vector<WAVEHDR*>{&ha, &hb, &hc}));
    playFor(300ms);
    EXPECT_FALSE(waveOutFailed(hwo));
    ASSERT_EQ(waveOutClose(hwo), MMSYSERR_NOERROR);
    recorder.stop();

    std::vector<std::int16_t> expected = a;
    expected.insert(expected.end(), b.begin(), b.end());
    expected.insert(expected.end(), c.begin(), c.end());
    expectHeardExactlyThenSilence(recorder.samples(), expected);
}

TEST_F(AudioPath, ARunThatEndedByItselfIsHeardToItsEndWithoutTheCloseWaiting) {
    MonitorRecorder recorder(sinkName);
    ASSERT_TRUE(recorder.waitUntilLive());
    openDeviceForRecording();
    auto a = testSignal(kRate / 5, 8);
    WAVEHDR ha = headerFor(a);
    queue(ha);
    // Handed back when its last frame went to the server, which still holds
    // up to a latency of it: the close reports at once and lets that play on
    // the stream's own teardown thread.
    ASSERT_TRUE(waitForDone(1));
    ASSERT_EQ(waveOutClose(hwo), MMSYSERR_NOERROR);
    EXPECT_EQ(log.count(MM_WOM_CLOSE), 1u) << "the close did not report at once";
    EXPECT_EQ(waveOutReset(hwo), MMSYSERR_INVALHANDLE);  // the handle is gone at once
    hwo = 0;
    playFor(300ms);
    recorder.stop();
    expectHeardExactlyThenSilence(recorder.samples(), a);
}

// The close of a run that ended by itself counts the device as playing out
// until the server has played what it held (the drain, bounded at 250 ms); a
// run cut off by a reset has nothing to play out.
TEST_F(AudioPath, APlayOutLastsUntilTheServerHasPlayedItAndACutOffRunHasNone) {
    openDeviceForRecording();
    auto a = testSignal(kRate / 5, 8);
    WAVEHDR ha = headerFor(a);
    queue(ha);
    ASSERT_TRUE(waitForDone(1));
    ASSERT_EQ(waveOutClose(hwo), MMSYSERR_NOERROR);
    hwo = 0;
    EXPECT_TRUE(waveOutPlayingOut());
    EXPECT_TRUE(pumpNoticesUntil([] { return !waveOutPlayingOut(); }, 2s)) << "the play-out never ended";

    log.messages.clear();
    openDevice();
    auto b = testSignal(kRate, 9);
    WAVEHDR hb = headerFor(b);
    queue(hb);
    playFor(100ms);
    ASSERT_EQ(waveOutReset(hwo), MMSYSERR_NOERROR);
    ASSERT_EQ(waveOutClose(hwo), MMSYSERR_NOERROR);
    hwo = 0;
    EXPECT_FALSE(waveOutPlayingOut());
}

TEST_F(AudioPath, ALoopingHeaderArrivesRepeatedItsLoopCount) {
    MonitorRecorder recorder(sinkName);
    ASSERT_TRUE(recorder.waitUntilLive());
    openDeviceForRecording();
    auto loop = testSignal(kRate / 10, 4);
    WAVEHDR header = headerFor(loop, kLoop, 4);
    queue(header);
    ASSERT_TRUE(waitForDone(1));
    playFor(300ms);
    ASSERT_EQ(waveOutClose(hwo), MMSYSERR_NOERROR);
    recorder.stop();

    std::vector<std::int16_t> expected;
    for (int i = 0; i < 4; ++i) expected.insert(expected.end(), loop.begin(), loop.end());
    expectHeardExactlyThenSilence(recorder.samples(), expected);
}

TEST_F(AudioPath, AfterAResetTheSinkHearsSilenceWhileTheDeviceStaysOpen) {
    MonitorRecorder recorder(sinkName);
    ASSERT_TRUE(recorder.waitUntilLive());
    openDeviceForRecording();
    auto loop = testSignal(kRate / 20, 5);
    WAVEHDR header = headerFor(loop, kLoop, 0xFFFFFFFF);
    queue(header);
    playFor(300ms);
    EXPECT_EQ(log.count(MM_WOM_DONE), 0u);
    ASSERT_EQ(waveOutReset(hwo), MMSYSERR_NOERROR);
    EXPECT_EQ(log.doneHeaders(), (std::vector<WAVEHDR*>{&header}));
    playFor(400ms);
    recorder.stop();
    EXPECT_FALSE(waveOutFailed(hwo));

    const auto recorded = recorder.samples();
    const std::size_t start = firstSoundFrame(recorded);
    ASSERT_LT(start, recorded.size() / 2) << "the sink heard nothing";
    // The loop, cut off somewhere, then only silence for the rest.
    std::size_t played = 0;
    while (start + played < recorded.size() / 2) {
        const std::size_t offset = played % (loop.size() / 2);
        const std::size_t frame = start + played;
        if (recorded[2 * frame] != loop[2 * offset] || recorded[2 * frame + 1] != loop[2 * offset + 1]) break;
        ++played;
    }
    EXPECT_GT(played, kRate / 5) << "the loop was cut short";
    const std::size_t end = start + played;
    EXPECT_EQ(firstSoundFrame(recorded, end), recorded.size() / 2) << "sound after the reset, at frame " << end;
    EXPECT_GE(recorded.size() / 2 - end, kRate / 4) << "too little recorded after the reset";
}

TEST_F(AudioPath, ABufferComesBackOnlyAboutWhenItHasBeenHeard) {
    // An idle null sink renders two seconds ahead and lets a new stream wait
    // out that block; a low-latency client on its monitor keeps it running in
    // short blocks, as a sound card would.
    MonitorRecorder recorder(sinkName);
    ASSERT_TRUE(recorder.waitUntilLive());
    openDevice();
    playFor(100ms);
    auto quarter = testSignal(kRate / 4, 6);  // 250 ms
    WAVEHDR header = headerFor(quarter);
    const auto written = Clock::now();
    queue(header);
    ASSERT_TRUE(waitForDone(1, 3s));
    const auto after = log.messages.back().at - written;
    EXPECT_GE(after, 150ms) << "the server took the buffer in ahead of time";
    EXPECT_LE(after, 1500ms);
}

TEST_F(AudioPath, ResetAndCloseWhileTheCallbackIsMidBuffer) {
    // A long loop and a buffer behind it; reset and close at varying moments.
    // The device must hand back both, in order, then report its close; the
    // buffers are scribbled on at once (a late read would be a race under
    // ThreadSanitizer).
    auto loop = testSignal(kRate, 7), next = testSignal(kRate / 4, 8);
    for (int round = 0; round < 12; ++round) {
        SCOPED_TRACE(round);
        log.messages.clear();
        openDevice();
        WAVEHDR hLoop = headerFor(loop, kLoop, 0xFFFFFFFF), hNext = headerFor(next);
        queue(hLoop);
        queue(hNext);
        playFor(std::chrono::milliseconds(5 * (round % 6)));
        EXPECT_EQ(waveOutReset(hwo), MMSYSERR_NOERROR);
        EXPECT_EQ(waveOutClose(hwo), MMSYSERR_NOERROR);
        std::fill(loop.begin(), loop.end(), std::int16_t{0x5A5A});
        std::fill(next.begin(), next.end(), std::int16_t{0x5A5A});
        std::vector<UINT> kinds;
        for (const auto& m : log.messages) kinds.push_back(m.msg);
        EXPECT_EQ(kinds, (std::vector<UINT>{MM_WOM_OPEN, MM_WOM_DONE, MM_WOM_DONE, MM_WOM_CLOSE}));
        EXPECT_EQ(log.doneHeaders(), (std::vector<WAVEHDR*>{&hLoop, &hNext}));
        EXPECT_EQ(waveOutReset(hwo), MMSYSERR_INVALHANDLE);
        hwo = 0;
        loop = testSignal(kRate, 7 + round);
        next = testSignal(kRate / 4, 8 + round);
    }
}

// A second private server of this process's own, of the kind the main one is
// (KESTRANE_SOUND_SERVER), started (its null sink at `rate` [Hz]), stopped and
// started again; the process's connection is pointed at it.
class StoppedServer {
public:
    explicit StoppedServer(unsigned rate = 44100) : m_rate(rate) {
        char templ[] = "/tmp/kestrane-wave-server-XXXXXX";
        if (::mkdtemp(templ) == nullptr) return;
        m_dir = templ;
        if (const char* old = std::getenv("PULSE_SERVER")) m_oldServer = old;
        m_started = start();
        // Before the test starts the connection: nothing reads the environment yet.
        ::setenv("PULSE_SERVER", soundServerAddress(m_dir, m_kind).c_str(), 1);
    }
    ~StoppedServer() {
        pointAt(m_oldServer);
        stop();
        std::error_code error;
        if (!m_dir.empty()) std::filesystem::remove_all(m_dir, error);
    }
    bool started() const { return m_started; }
    bool stop() { return soundServerScript("stop", m_dir, m_kind); }
    bool start() { return soundServerScript("start", m_dir, m_kind, m_rate); }

private:
    // The connection, running by now, reads the environment on its loop's
    // thread, under the loop's lock, when it reconnects: the address is put
    // back under that lock too, never beside a read. Empty: none of our own.
    static void pointAt(const std::string& server) {
        const pulse::LoopLock lock;
        if (server.empty())
            ::unsetenv("PULSE_SERVER");
        else
            ::setenv("PULSE_SERVER", server.c_str(), 1);
    }

    const unsigned m_rate;
    const std::string m_kind = soundServerKind();
    std::string m_dir;
    std::string m_oldServer;
    bool m_started = false;
};

std::size_t entriesIn(const char* dir) {
    std::error_code error;
    std::size_t count = 0;
    for (auto it = std::filesystem::directory_iterator(dir, error); !error && it != std::filesystem::directory_iterator();
         it.increment(error))
        ++count;
    return count;
}


// The window's thread never waits for the connection's loop. The loop holds
// its lock through each callback, so a loop thread that the machine preempts
// in one holds it that long; here another thread holds it for a second. An
// open, the first write, a refresh of the list and a close each return at
// once, and the loop does what they asked once it runs again.
TEST_F(AudioPath, NoCallOfTheWindowsThreadWaitsForTheLoopsLock) {
    openDevice();  // connected, so that the calls below need no first connection
    ASSERT_EQ(waveOutClose(hwo), MMSYSERR_NOERROR);
    hwo = 0;
    log.messages.clear();
    auto holdLoopFor = [](std::chrono::milliseconds time) {
        std::atomic<bool> held{false};
        std::thread holder([&held, time] {
            const pulse::LoopLock lock;
            held = true;
            std::this_thread::sleep_for(time);
        });
        while (!held) std::this_thread::yield();
        return holder;
    };
    auto took = [](const auto& call) {
        const auto from = Clock::now();
        call();
        return Clock::now() - from;
    };

    std::thread holder = holdLoopFor(1s);
    const WAVEFORMATEX format = outputFormat();
    EXPECT_LT(took([&] { EXPECT_EQ(waveOutOpen(&hwo, 0, &format, log.callback(), 0, CALLBACK_WINDOW), MMSYSERR_NOERROR); }),
              200ms);
    auto data = testSignal(kRate / 10, 41);
    WAVEHDR header = headerFor(data);
    EXPECT_LT(took([&] { queue(header); }), 200ms);
    EXPECT_LT(took([] { refreshOutputDevices(); }), 200ms);
    holder.join();
    // The posted open and start ran: the device opens and plays the header.
    ASSERT_TRUE(pumpNoticesUntil([&] { return log.count(MM_WOM_OPEN) == 1; }, 5s));
    ASSERT_TRUE(waitForDone(1));

    holder = holdLoopFor(1s);
    EXPECT_LT(took([&] { EXPECT_EQ(waveOutClose(hwo), MMSYSERR_NOERROR); }), 200ms);
    EXPECT_EQ(log.count(MM_WOM_CLOSE), 1u);
    hwo = 0;
    holder.join();
}

TEST_F(AudioPath, TheServerGoingAwayIsReportedAndOpenThenFailsWithinASecond) {
    StoppedServer server;
    ASSERT_TRUE(server.started()) << "could not start a second sound server";
    openDevice();  // the server is there: the device opens on it
    auto data = testSignal(kRate, 9);
    WAVEHDR header = headerFor(data, kLoop, 0xFFFFFFFF);
    queue(header);
    EXPECT_FALSE(waveOutFailed(hwo));
    ASSERT_TRUE(server.stop());
    // The connection's loss wakes the UI side, which is told once, with the
    // code of a server gone; the device still closes normally.
    EXPECT_TRUE(pumpNoticesUntil([&] { return log.count(kWomFailed) > 0; }, 3s));
    EXPECT_EQ(waveOutFailure(hwo), kOutputServerLost);
    playFor(200ms);
    EXPECT_EQ(log.count(kWomFailed), 1u);
    ASSERT_EQ(waveOutClose(hwo), MMSYSERR_NOERROR);
    EXPECT_EQ(log.doneHeaders(), (std::vector<WAVEHDR*>{&header}));
    EXPECT_EQ(log.messages.back().msg, MM_WOM_CLOSE);
    hwo = 0;

    log.messages.clear();
    const WAVEFORMATEX format = outputFormat();
    const auto before = Clock::now();
    ASSERT_EQ(waveOutOpen(&hwo, 0, &format, log.callback(), 0, CALLBACK_WINDOW), MMSYSERR_NOERROR);
    EXPECT_TRUE(pumpNoticesUntil([&] { return log.count(kWomFailed) > 0; }, 1s)) << "no answer within a second";
    EXPECT_LT(Clock::now() - before, 1s);
    EXPECT_EQ(waveOutFailure(hwo), MMSYSERR_BADDEVICEID);
    EXPECT_EQ(log.count(MM_WOM_OPEN), 0u);
}

// The connection comes back after each loss, on its timer, and nothing of a
// lost connection stays: after twenty restarts of the server the process has
// the threads and descriptors it had with the first.
TEST_F(AudioPath, TwentyServerRestartsLeaveNoThreadOrDescriptorBehind) {
    StoppedServer server;
    ASSERT_TRUE(server.started()) << "could not start a second sound server";
    auto connected = [] { return !lastOutputDevices().empty(); };
    refreshOutputDevices();
    ASSERT_TRUE(pumpNoticesUntil(connected, 5s));
    const std::size_t threads = entriesIn("/proc/self/task"), fds = entriesIn("/proc/self/fd");
    for (int round = 0; round < 20; ++round) {
        SCOPED_TRACE(round);
        ASSERT_TRUE(server.stop());
        ASSERT_TRUE(pumpNoticesUntil([&] { return !connected(); }, 5s)) << "the loss went unnoticed";
        ASSERT_TRUE(server.start());
        ASSERT_TRUE(pumpNoticesUntil(connected, 5s)) << "no reconnection";
    }
    EXPECT_EQ(entriesIn("/proc/self/task"), threads);
    EXPECT_EQ(entriesIn("/proc/self/fd"), fds);
}

// On an output at 48 kHz outputRate() says so once the server has listed it,
// an open at that rate plays at exactly it, and what it plays arrives sample
// for sample.
TEST_F(AudioPath, TheOutputsOwnRateIsTakenAndArrivesSampleForSample) {
    constexpr unsigned kOwnRate = 48000;
    StoppedServer server(kOwnRate);
    ASSERT_TRUE(server.started()) << "could not start a second sound server";
    ASSERT_FALSE(enumerateOutputDevices().empty());
    ASSERT_EQ(outputRate(), std::optional<std::uint32_t>(kOwnRate));
    WAVEFORMATEX format = outputFormat();
    format.nSamplesPerSec = *outputRate();
    format.nAvgBytesPerSec = format.nSamplesPerSec * format.nBlockAlign;
    ASSERT_EQ(waveOutOpen(&hwo, 0, &format, log.callback(), 0, CALLBACK_WINDOW), MMSYSERR_NOERROR);
    EXPECT_EQ(waveOutRate(hwo), 0u) << "known before MM_WOM_OPEN";
    ASSERT_TRUE(pumpNoticesUntil([&] { return log.count(MM_WOM_OPEN) == 1; }, 5s));
    EXPECT_EQ(waveOutRate(hwo), kOwnRate);

    MonitorRecorder recorder(sinkName, kMonitorBlockMs, 2, {}, static_cast<int>(kOwnRate));
    ASSERT_TRUE(recorder.waitUntilLive());
    quiet.assign(kOwnRate / 50 * 2, 0);
    lead = headerFor(quiet);
    queue(lead);
    ASSERT_TRUE(waitForDone(1));
    playFor(200ms);
    auto data = testSignal(kOwnRate / 2, 21);
    WAVEHDR header = headerFor(data);
    queue(header);
    ASSERT_TRUE(waitForDone(2));
    playFor(300ms);
    recorder.stop();
    expectHeardExactlyThenSilence(recorder.samples(), data);
}

}  // namespace
