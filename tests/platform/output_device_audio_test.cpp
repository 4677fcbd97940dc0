// Output device choice against the private sound server with a second null
// sink: the device list, a chosen device heard on its own monitor only, the
// system default followed when the user changes it, a chosen device that goes
// away, and the noise on the same device as the generator. Needs PULSE_SERVER
// (scripts/test.sh starts the server) and pactl, parec.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "dsp/whole_signal.h"
#include "platform/device/sound_server.h"
#include "platform/device/output_devices.h"
#include "platform/sound/sound_player.h"
#include "platform/device/wave_out.h"
#include "second_sink.h"
#include "wave_monitor.h"
#include "wave_test_support.h"

namespace {

using namespace std::chrono_literals;

constexpr DWORD kLoop = WHDR_BEGINLOOP | WHDR_ENDLOOP;
constexpr std::size_t kRate = 44100;
constexpr const char* kSecondSink = "kestrane_second";
constexpr const char* kSecondName = "Kestrane Second Output";


bool silent(const std::vector<std::int16_t>& recorded) { return firstSoundFrame(recorded) == recorded.size() / 2; }

// A RIFF/WAVE image of 16-bit stereo PCM at 44100 Hz holding `samples`.
std::vector<std::uint8_t> waveImage(const std::vector<std::int16_t>& samples) {
    const auto header = WaveFileHeader(static_cast<std::uint32_t>(samples.size() / 2));
    std::vector<std::uint8_t> image(header.size() + samples.size() * 2);
    std::copy(header.begin(), header.end(), image.begin());
    std::memcpy(image.data() + header.size(), samples.data(), samples.size() * 2);
    return image;
}

class OutputDevicePath : public ::testing::Test {
protected:
    // A stream opened without a device goes where PULSE_SINK says, if set; a
    // user normally has no PULSE_SINK, so the streams here go to the server's
    // default as theirs do. The recorders name their sinks explicitly.
    static void SetUpTestSuite() {
        std::string why;
        mainSink = testSink(why);
        if (const char* old = std::getenv("PULSE_SINK")) savedSink = old;
        ::unsetenv("PULSE_SINK");
    }
    static void TearDownTestSuite() {
        if (!savedSink.empty()) ::setenv("PULSE_SINK", savedSink.c_str(), 1);
    }

    void SetUp() override {
        ASSERT_FALSE(mainSink.empty()) << "PULSE_SERVER is not set: start the private sound server";
        useServerWaveSink();
        ASSERT_TRUE(setDefaultSink(mainSink));
        second = std::make_unique<SecondSink>(kSecondSink, kSecondName);
        ASSERT_TRUE(second->loaded()) << "pactl could not load a second null sink";
    }
    void TearDown() override {
        waveOutClose(hwo);
        PlaySoundW(nullptr, 0, SND_SYNC);
        selectOutputDevice("");
        setDefaultSink(mainSink);
        second.reset();
    }

    void openDevice() {
        const WAVEFORMATEX format = outputFormat();
        ASSERT_EQ(waveOutOpen(&hwo, 0, &format, log.callback(), 0, CALLBACK_WINDOW), MMSYSERR_NOERROR);
    }
    void queue(WAVEHDR& header) {
        ASSERT_EQ(waveOutPrepareHeader(hwo, &header, kWaveHdrSize), MMSYSERR_NOERROR);
        ASSERT_EQ(waveOutWrite(hwo, &header, kWaveHdrSize), MMSYSERR_NOERROR);
    }
    // A signal looped until reset, held by the fixture: the device, closed
    // in TearDown, may read it to the end of the test whatever happens.
    void playLoopUntilReset(std::uint32_t seed) {
        loop = testSignal(kRate / 10, seed);
        loopHeader = headerFor(loop, kLoop, 0xFFFFFFFF);
        queue(loopHeader);
    }
    void playFor(std::chrono::milliseconds time) { pumpNoticesUntil([] { return false; }, time); }
    static bool hears(MonitorRecorder& recorder, std::chrono::milliseconds timeout = 5s) {
        return pumpNoticesUntil([&] { return recorder.firstSoundAt().has_value(); }, timeout);
    }

    static inline std::string mainSink;
    static inline std::string savedSink;
    std::unique_ptr<SecondSink> second;
    MessageLog log;
    std::vector<std::int16_t> loop;
    WAVEHDR loopHeader{};
    HWAVEOUT hwo = 0;
};

TEST_F(OutputDevicePath, TheListNamesEveryOutputByItsReadableNameAndFollowsTheServer) {
    const auto devices = enumerateOutputDevices();
    auto listed = [&](const std::string& id, const std::string& name) {
        return std::find_if(devices.begin(), devices.end(), [&](const OutputDevice& d) {
                   return d.id == id && d.name == name && d.rate > 0 && d.channelMap.size() == d.channels;
               }) != devices.end();
    };
    EXPECT_TRUE(listed(kSecondSink, kSecondName));
    EXPECT_TRUE(listed(mainSink, "Kestrane_null"));

    ASSERT_TRUE(second->unload());
    const auto after = enumerateOutputDevices();
    EXPECT_EQ(std::count_if(after.begin(), after.end(), [](const auto& d) { return d.id == kSecondSink; }), 0);
    EXPECT_EQ(after.size() + 1, devices.size());
}

TEST_F(OutputDevicePath, AChosenDeviceIsHeardOnItsOwnMonitorOnly) {
    MonitorRecorder onMain(mainSink), onSecond(kSecondSink);
    ASSERT_TRUE(onMain.waitUntilLive());
    ASSERT_TRUE(onSecond.waitUntilLive());
    selectOutputDevice(kSecondSink);
    openDevice();
    // Silence first: a new stream on an idle null sink loses its first
    // milliseconds, and the device starts on its first write.
    std::vector<std::int16_t> quiet(kRate / 5 * 2, 0);
    WAVEHDR lead = headerFor(quiet);
    queue(lead);
    auto signal = testSignal(kRate * 3 / 10, 7);
    WAVEHDR header = headerFor(signal);
    queue(header);
    ASSERT_TRUE(pumpNoticesUntil([&] { return log.count(MM_WOM_DONE) >= 2; }, 5s));
    playFor(300ms);
    EXPECT_FALSE(waveOutFailed(hwo));
    ASSERT_EQ(waveOutClose(hwo), MMSYSERR_NOERROR);
    onMain.stop();
    onSecond.stop();

    const auto heard = onSecond.samples();
    const std::size_t start = firstSoundFrame(heard);
    ASSERT_LT(start, heard.size() / 2) << "the chosen sink heard nothing";
    EXPECT_EQ(matchingFrames(heard, start, signal), signal.size() / 2);
    EXPECT_TRUE(silent(onMain.samples())) << "the default sink heard the chosen device's sound";
}

TEST_F(OutputDevicePath, TheSystemDefaultIsFollowedWhenTheUserChangesItMidRun) {
    MonitorRecorder onMain(mainSink), onSecond(kSecondSink);
    ASSERT_TRUE(onMain.waitUntilLive());
    ASSERT_TRUE(onSecond.waitUntilLive());
    openDevice();
    playLoopUntilReset(8);
    ASSERT_TRUE(hears(onMain)) << "the default sink heard nothing";
    ASSERT_FALSE(onSecond.firstSoundAt().has_value());

    ASSERT_TRUE(setDefaultSink(kSecondSink));
    EXPECT_TRUE(hears(onSecond)) << "the sound stayed on the old default";
    // The server moved onMain's recording too (it read the default sink's
    // monitor, and the default source follows the default sink): the old
    // default is listened to anew, on its monitor named while not the default.
    MonitorRecorder onOldDefault(mainSink);
    ASSERT_TRUE(onOldDefault.waitUntilLive());
    playFor(400ms);
    EXPECT_FALSE(onOldDefault.firstSoundAt().has_value()) << "the old default still hears the sound";
    EXPECT_FALSE(waveOutFailed(hwo));
}

// The server would move the streams of a device that goes away to its
// default sink: neither the generator nor the noise may be heard there, not
// even for a moment, and the generator's failure names the device.
TEST_F(OutputDevicePath, AChosenDeviceThatGoesAwayEndsTheGeneratorAndTheNoiseAndNothingMovesElsewhere) {
    MonitorRecorder onMain(mainSink), onSecond(kSecondSink);
    ASSERT_TRUE(onMain.waitUntilLive());
    ASSERT_TRUE(onSecond.waitUntilLive());
    ASSERT_FALSE(enumerateOutputDevices().empty());  // as the Output menu lists it before it is chosen
    selectOutputDevice(kSecondSink);
    openDevice();
    playLoopUntilReset(9);
    auto noise = testSignal(kRate / 10, 12);
    const auto image = waveImage(noise);
    ASSERT_TRUE(sndPlaySoundImage(image.data(), image.size(), SND_ASYNC | SND_MEMORY | SND_LOOP));
    ASSERT_TRUE(hears(onSecond));
    EXPECT_FALSE(waveOutFailed(hwo));

    ASSERT_TRUE(second->unload());
    // Another output chosen meanwhile: the failures concern the one that went.
    selectOutputDevice({});
    EXPECT_TRUE(pumpNoticesUntil([&] { return waveOutFailed(hwo); }, 5s)) << "the vanished device went unnoticed";
    EXPECT_EQ(waveOutFailure(hwo), kOutputMissing);
    EXPECT_EQ(lastOutputDeviceName(waveOutDevice(hwo)), kSecondName);
    EXPECT_TRUE(pumpNoticesUntil([] { return soundPlayFailure() == kOutputMissing; }, 5s));
    EXPECT_EQ(soundPlayFailedDevice(), kSecondSink);
    playFor(500ms);
    EXPECT_FALSE(onMain.firstSoundAt().has_value()) << "our sound moved to the default sink";
    EXPECT_EQ(waveOutReset(hwo), MMSYSERR_NOERROR);
    EXPECT_EQ(waveOutClose(hwo), MMSYSERR_NOERROR);
    hwo = 0;
}

// Missing when asked for: refused with a code that names it, nothing played
// on the default in its place, and played there once it is back.
TEST_F(OutputDevicePath, AChosenDeviceThatIsMissingIsRefusedByNameAndPlayedOnceItIsBack) {
    ASSERT_FALSE(enumerateOutputDevices().empty());
    selectOutputDevice(kSecondSink);
    ASSERT_TRUE(second->unload());
    MonitorRecorder onMain(mainSink);
    ASSERT_TRUE(onMain.waitUntilLive());
    const WAVEFORMATEX format = outputFormat();
    // The open answers at once; the server's answer comes as kWomFailed, never MM_WOM_OPEN.
    ASSERT_EQ(waveOutOpen(&hwo, 0, &format, log.callback(), 0, CALLBACK_WINDOW), MMSYSERR_NOERROR);
    EXPECT_TRUE(pumpNoticesUntil([&] { return log.count(kWomFailed) == 1; }, 5s));
    EXPECT_EQ(log.count(MM_WOM_OPEN), 0u);
    EXPECT_EQ(waveOutFailure(hwo), kOutputMissing);
    EXPECT_EQ(lastOutputDeviceName(waveOutDevice(hwo)), kSecondName);
    EXPECT_EQ(waveOutRate(hwo), 0u);
    EXPECT_EQ(waveOutClose(hwo), MMSYSERR_NOERROR);
    hwo = 0;
    EXPECT_EQ(log.count(MM_WOM_CLOSE), 1u);
    log.messages.clear();

    auto samples = testSignal(kRate / 10, 10);
    const auto image = waveImage(samples);
    EXPECT_TRUE(sndPlaySoundImage(image.data(), image.size(), SND_ASYNC | SND_MEMORY | SND_LOOP));
    EXPECT_TRUE(pumpNoticesUntil([] { return soundPlayFailure() == kOutputMissing; }, 5s));
    EXPECT_EQ(soundPlayFailedDevice(), kSecondSink);
    playFor(300ms);
    EXPECT_FALSE(onMain.firstSoundAt().has_value()) << "the default sink played in the missing device's place";

    second = std::make_unique<SecondSink>(kSecondSink, kSecondName);
    ASSERT_TRUE(second->loaded());
    MonitorRecorder onSecond(kSecondSink);
    ASSERT_TRUE(onSecond.waitUntilLive());
    openDevice();
    playLoopUntilReset(13);
    EXPECT_TRUE(hears(onSecond)) << "the device back did not play";
}

TEST_F(OutputDevicePath, TheNoisePlaysToTheChosenDeviceToo) {
    MonitorRecorder onMain(mainSink), onSecond(kSecondSink);
    ASSERT_TRUE(onMain.waitUntilLive());
    ASSERT_TRUE(onSecond.waitUntilLive());
    selectOutputDevice(kSecondSink);
    auto samples = testSignal(kRate / 10, 11);
    const auto image = waveImage(samples);
    ASSERT_TRUE(sndPlaySoundImage(image.data(), image.size(), SND_ASYNC | SND_MEMORY | SND_LOOP));
    EXPECT_TRUE(hears(onSecond)) << "the chosen sink did not hear the noise";
    playFor(300ms);
    PlaySoundW(nullptr, 0, SND_SYNC);
    EXPECT_FALSE(onMain.firstSoundAt().has_value()) << "the noise played to the default sink";
}

}  // namespace

namespace {

using Clock = std::chrono::steady_clock;

// A server that stops answering (kill -STOP) holds up nothing of the caller's:
// a close reports at once, the noise stops at once, the last device list is
// at hand, an open and a sound's start give up with kOutputNoAnswer in a
// bounded time. Once the server goes on, the next open plays exactly. The
// bounds are generous: without them each call here would wait for as long as
// the server stays stopped.
TEST_F(OutputDevicePath, AHungServerHoldsNothingUpAndTheNextOpenPlaysExactlyOnceItGoesOn) {
    ServerFreeze server;
    ASSERT_TRUE(server.known()) << "KESTRANE_SOUND_SERVER_DIR names no running server";
    const auto listed = enumerateOutputDevices();
    ASSERT_FALSE(listed.empty());
    openDevice();
    playLoopUntilReset(14);
    auto noise = testSignal(kRate / 10, 15);
    const auto image = waveImage(noise);
    ASSERT_TRUE(sndPlaySoundImage(image.data(), image.size(), SND_ASYNC | SND_MEMORY | SND_LOOP));
    playFor(200ms);

    server.freeze();
    auto before = Clock::now();
    EXPECT_EQ(waveOutReset(hwo), MMSYSERR_NOERROR);
    EXPECT_EQ(waveOutClose(hwo), MMSYSERR_NOERROR);
    EXPECT_EQ(log.count(MM_WOM_CLOSE), 1u);
    hwo = 0;
    EXPECT_TRUE(PlaySoundW(nullptr, 0, SND_SYNC));
    EXPECT_EQ(lastOutputDevices(), listed);
    refreshOutputDevices();
    EXPECT_LT(Clock::now() - before, 1s) << "a close, a stop or the list waited on the server";

    const WAVEFORMATEX format = outputFormat();
    before = Clock::now();
    log.messages.clear();
    ASSERT_EQ(waveOutOpen(&hwo, 0, &format, log.callback(), 0, CALLBACK_WINDOW), MMSYSERR_NOERROR);
    EXPECT_TRUE(sndPlaySoundImage(image.data(), image.size(), SND_ASYNC | SND_MEMORY | SND_LOOP));
    EXPECT_LT(Clock::now() - before, 500ms) << "an open or a sound's start waited on the server";
    EXPECT_TRUE(pumpNoticesUntil([&] { return log.count(kWomFailed) == 1 && soundPlayFailure() != 0; }, 6s));
    EXPECT_EQ(log.count(MM_WOM_OPEN), 0u);
    EXPECT_EQ(waveOutFailure(hwo), kOutputNoAnswer);
    EXPECT_EQ(soundPlayFailure(), kOutputNoAnswer);
    EXPECT_EQ(waveOutClose(hwo), MMSYSERR_NOERROR);
    hwo = 0;

    server.resume();
    MonitorRecorder onMain(mainSink);
    ASSERT_TRUE(onMain.waitUntilLive());
    log.messages.clear();
    openDevice();
    std::vector<std::int16_t> quiet(kRate / 5 * 2, 0);
    WAVEHDR lead = headerFor(quiet);
    queue(lead);
    auto signal = testSignal(kRate * 3 / 10, 16);
    WAVEHDR header = headerFor(signal);
    queue(header);
    ASSERT_TRUE(pumpNoticesUntil([&] { return log.count(MM_WOM_DONE) >= 2; }, 5s));
    playFor(300ms);
    ASSERT_EQ(waveOutClose(hwo), MMSYSERR_NOERROR);
    hwo = 0;
    onMain.stop();
    const auto heard = onMain.samples();
    const std::size_t start = firstSoundFrame(heard);
    ASSERT_LT(start, heard.size() / 2) << "nothing was heard once the server went on";
    EXPECT_EQ(matchingFrames(heard, start, signal), signal.size() / 2);
}

}  // namespace

namespace {

// A server that stops answering while streams run (kill -STOP) is noticed in
// every mode: a device looping a short header, on the default output and on a
// chosen one, and the sound player, all fail with kOutputStalled within 3 s.
TEST_F(OutputDevicePath, AStoppedServerIsNoticedWithinThreeSecondsByALoopingDeviceAndTheNoise) {
    ServerFreeze server;
    ASSERT_TRUE(server.known()) << "KESTRANE_SOUND_SERVER_DIR names no running server";
    for (const std::string& device : {std::string(), std::string(kSecondSink)}) {
        SCOPED_TRACE(device.empty() ? "system default" : device);
        ASSERT_FALSE(enumerateOutputDevices().empty());
        selectOutputDevice(device);
        log.messages.clear();
        openDevice();
        // A fast loop: a header of 10 ms repeated until reset.
        loop = testSignal(kRate / 100, 31);
        loopHeader = headerFor(loop, kLoop, 0xFFFFFFFF);
        queue(loopHeader);
        auto noise = testSignal(kRate / 10, 32);
        const auto image = waveImage(noise);
        ASSERT_TRUE(sndPlaySoundImage(image.data(), image.size(), SND_ASYNC | SND_MEMORY | SND_LOOP));
        ASSERT_TRUE(pumpNoticesUntil([&] { return log.count(MM_WOM_OPEN) == 1; }, 5s));
        playFor(500ms);
        ASSERT_EQ(log.count(kWomFailed), 0u);
        ASSERT_EQ(soundPlayFailure(), MMSYSERR_NOERROR);

        server.freeze();
        const auto frozen = std::chrono::steady_clock::now();
        EXPECT_TRUE(pumpNoticesUntil(
            [&] { return log.count(kWomFailed) == 1 && soundPlayFailure() == kOutputStalled; }, 3s));
        EXPECT_EQ(waveOutFailure(hwo), kOutputStalled);
        EXPECT_EQ(soundPlayFailure(), kOutputStalled);
        EXPECT_LT(std::chrono::steady_clock::now() - frozen, 3s);
        EXPECT_EQ(waveOutReset(hwo), MMSYSERR_NOERROR);
        EXPECT_EQ(waveOutClose(hwo), MMSYSERR_NOERROR);
        hwo = 0;
        server.resume();
        playFor(300ms);
    }
}

// Starts the connection, waits `delay`, asks for the list and exits 0 when it
// came: a list asked at any moment of the connection's start, while its first
// list is under way among others, is answered rather than left to time out.
[[noreturn]] void listAfter(std::chrono::microseconds delay) {
    startAudioBackend();
    const auto until = std::chrono::steady_clock::now() + delay;
    while (std::chrono::steady_clock::now() < until) {
    }
    std::_Exit(enumerateOutputDevices().empty() ? 1 : 0);
}

TEST(OutputDeviceList, AListAskedAtAnyMomentOfTheConnectionsStartIsAnswered) {
    std::string why;
    ASSERT_FALSE(testSink(why).empty()) << why;
    // Each ask in a process of its own, whose connection is new.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    for (auto delay = 0us; delay <= 8000us; delay += 200us)
        EXPECT_EXIT(listAfter(delay), ::testing::ExitedWithCode(0), "") << "asked " << delay.count() << " us in";
}

}  // namespace
