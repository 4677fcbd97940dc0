// The connection's close at exit against a sound server of the test's own:
// after the server was lost and came back, with streams running, the close
// lets go of everything the connection made (the server sees its client go,
// the connection's thread ends, and under AddressSanitizer nothing leaked);
// a hung server holds it up no longer than a live one; and afterwards
// nothing waits for a server that will never answer. Each test runs as its
// own process (ctest), since the close is for good.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#if defined(__SANITIZE_ADDRESS__)
#include <sanitizer/lsan_interface.h>
#endif

#include "own_sound_server.h"
#include "platform/device/sound_server.h"
#include "platform/device/float_streams.h"
#include "platform/device/output_devices.h"
#include "platform/device/wave_out.h"
#include "second_sink.h"
#include "wave_test_support.h"

namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

constexpr std::uint32_t kRate = 44100;
constexpr const char* kSink = "kestrane_null";  // scripts/sound-server.sh's

// Whether the connection's thread (named by the connection) is running.
bool connectionThreadRuns() {
    std::error_code error;
    for (auto it = std::filesystem::directory_iterator("/proc/self/task", error);
         !error && it != std::filesystem::directory_iterator(); it.increment(error)) {
        std::ifstream comm(it->path() / "comm");
        std::string name;
        if (std::getline(comm, name) && name == "kestrane-pulse") return true;
    }
    return false;
}

// Whether the server lists a client of ours, as pactl reads it.
bool serverListsUs() {
    std::string clients;
    return runTool({"pactl", "list", "clients"}, clients) &&
           clients.find("application.name = \"Kestrane\"") != std::string::npos;
}

template <typename F>
bool waitUntil(F done, std::chrono::milliseconds limit) {
    const auto until = Clock::now() + limit;
    while (!done()) {
        if (Clock::now() > until) return false;
        std::this_thread::sleep_for(20ms);
    }
    return true;
}

// The streams a measurement and a signal run at once: a 16-bit output (the
// wave-out device), a float output and a float input.
class Streams {
public:
    Streams()
        : m_signal(testSignal(kRate, 3)), m_header(headerFor(m_signal, WHDR_BEGINLOOP | WHDR_ENDLOOP, 0xFFFFFFFF)) {
        const WAVEFORMATEX format = outputFormat();
        m_opened = waveOutOpen(&m_device, 0, &format, m_log.callback(), 0, CALLBACK_WINDOW) == MMSYSERR_NOERROR &&
                   waveOutPrepareHeader(m_device, &m_header, kWaveHdrSize) == MMSYSERR_NOERROR &&
                   waveOutWrite(m_device, &m_header, kWaveHdrSize) == MMSYSERR_NOERROR;
        FloatPlayRequest play;
        play.rate = kRate;
        play.speakers = {Speaker::frontLeft};
        play.signal = std::make_shared<const std::vector<float>>(kRate, 0.25F);
        m_play = openFloatPlayback(play);
        RecordRequest record;
        record.sourceId = std::string(kSink) + ".monitor";
        record.rate = kRate;
        m_record = openRecordStream(record);
    }
    ~Streams() { close(); }
    Streams(const Streams&) = delete;
    Streams& operator=(const Streams&) = delete;

    // Every stream opened within `limit`.
    bool allOpened(std::chrono::milliseconds limit) {
        return m_opened &&
               pumpNoticesUntil(
                   [this] { return m_log.count(MM_WOM_OPEN) == 1 && m_play->opened() && m_record->opened(); }, limit);
    }
    // Every stream failed with `code` within `limit`, the device's failure reported once.
    bool allFailedWith(MMRESULT code, std::chrono::milliseconds limit) {
        return pumpNoticesUntil(
            [&] {
                return waveOutFailure(m_device) == code && m_play->failure() == code && m_record->failure() == code &&
                       m_log.count(kWomFailed) == 1;
            },
            limit);
    }
    void close() {
        if (m_device != 0) waveOutClose(m_device);
        m_device = 0;
        m_play.reset();
        m_record.reset();
    }

private:
    MessageLog m_log;
    std::vector<std::int16_t> m_signal;
    WAVEHDR m_header;
    HWAVEOUT m_device = 0;
    bool m_opened = false;
    std::unique_ptr<FloatStream> m_play;
    std::unique_ptr<RecordStream> m_record;
};

// Starts the test's own server again where it ran (OwnSoundServer's folder).
bool restartServer() {
    const char* dir = std::getenv("KESTRANE_SOUND_SERVER_DIR");
    return dir != nullptr && soundServerScript("start", dir, soundServerKind(), kRate);
}

bool connected() {
    const auto devices = listOutputDevices(2s);
    return devices && !devices->empty();
}

TEST(ConnectionClose, AfterThreeLossesOfTheServerTheCloseLeavesNothingBehind) {
    OwnSoundServer server(kRate);
    ASSERT_TRUE(server.started()) << "could not start a sound server of the test's own";
    useServerWaveSink();
    ASSERT_TRUE(connected());
    for (int loss = 0; loss < 3; ++loss) {
        SCOPED_TRACE(loss);
        Streams streams;
        ASSERT_TRUE(streams.allOpened(5s));
        server.kill();
        EXPECT_TRUE(streams.allFailedWith(kOutputServerLost, 5s)) << "the loss went unnoticed";
        streams.close();
        ASSERT_TRUE(restartServer());
        ASSERT_TRUE(waitUntil(connected, 10s)) << "no reconnection";
    }

    // The program exits while everything plays.
    Streams streams;
    ASSERT_TRUE(streams.allOpened(5s));
    ASSERT_TRUE(connectionThreadRuns());
    ASSERT_TRUE(serverListsUs());
    ASSERT_TRUE(closeAudioBackend(2s)) << "the connection's thread did not end in time";
    EXPECT_FALSE(connectionThreadRuns());
    EXPECT_TRUE(waitUntil([] { return !serverListsUs(); }, 5s)) << "the server still lists our client";
    // Every stream heard of it; none waits for a server any more.
    EXPECT_TRUE(streams.allFailedWith(kOutputServerLost, 1s));
    streams.close();

    // Let the closes' threads finish, so that only what was dropped is left.
    std::this_thread::sleep_for(200ms);
#if defined(__SANITIZE_ADDRESS__)
    EXPECT_EQ(__lsan_do_recoverable_leak_check(), 0) << "LeakSanitizer found a leak (its report is above)";
#endif
}

// The server hangs (every process stopped) while a signal plays: the close
// needs nothing of it, so it ends the connection within its own bound all
// the same.
TEST(ConnectionClose, AHungServerDoesNotHoldTheCloseUp) {
    OwnSoundServer server(kRate);
    ASSERT_TRUE(server.started()) << "could not start a sound server of the test's own";
    useServerWaveSink();
    Streams streams;
    ASSERT_TRUE(streams.allOpened(5s));
    ServerFreeze freeze;
    ASSERT_TRUE(freeze.known());
    freeze.freeze(10s);
    EXPECT_TRUE(closeAudioBackend(2s)) << "the close waited on the hung server";
    EXPECT_FALSE(connectionThreadRuns());
    freeze.resume();
    EXPECT_TRUE(waitUntil([] { return !serverListsUs(); }, 5s)) << "the server still lists our client";
}

// After the close nothing starts the connection again: a list is empty at
// once, and a stream opened fails at once instead of waiting for an answer.
TEST(ConnectionClose, AfterTheCloseListsAreEmptyAndOpensFailAtOnce) {
    OwnSoundServer server(kRate);
    ASSERT_TRUE(server.started()) << "could not start a sound server of the test's own";
    useServerWaveSink();
    ASSERT_TRUE(connected());
    ASSERT_TRUE(closeAudioBackend(2s));

    const auto list = listOutputDevices(10s);
    ASSERT_TRUE(list.has_value());
    EXPECT_TRUE(list->empty());
    EXPECT_TRUE(lastOutputDevices().empty());
    Streams streams;
    EXPECT_TRUE(streams.allFailedWith(MMSYSERR_BADDEVICEID, 1s));
    EXPECT_FALSE(connectionThreadRuns());
    EXPECT_TRUE(closeAudioBackend(1s)) << "a second close is harmless";
}

// A process that never used the server closes nothing and starts nothing.
TEST(ConnectionClose, ACloseBeforeAnyUseStartsNothing) {
    EXPECT_TRUE(closeAudioBackend(1s));
    EXPECT_FALSE(connectionThreadRuns());
    const auto list = listOutputDevices(10s);
    ASSERT_TRUE(list.has_value());
    EXPECT_TRUE(list->empty());
    EXPECT_FALSE(connectionThreadRuns());
}

}  // namespace
