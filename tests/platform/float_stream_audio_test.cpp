// The measurement's two float streams against the private sound server
// (scripts/sound-server.sh): a signal played to its null sink and recorded
// from the sink's monitor arrives whole and in place, run after run; a
// missing device, a stopped server and a killed one end the streams with
// their codes within a bound. Qt-free, so that the ThreadSanitizer build
// runs the callbacks. Needs PULSE_SERVER, pactl.
#include <gtest/gtest.h>

#include <poll.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <chrono>
#include <cmath>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>

#include "platform/device/float_streams.h"
#include "platform/device/input_devices.h"
#include "platform/device/output_devices.h"
#include "loopback.h"
#include "own_sound_server.h"
#include "second_sink.h"
#include "wave_monitor.h"

namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

// [frames] of silence before a known signal. A null sink that starts a new
// stream mixes it in over sound it already rendered (a rewind), which its
// monitor had passed on as silence: the first tens of ms of a stream never
// reach the monitor. A measurement starts with silence for that reason too.
std::size_t leadIn(std::uint32_t rate) { return rate / 5; }

// Known values after leadIn.
std::vector<float> knownSignal(std::size_t frames, std::uint32_t rate) { return knownNoise(leadIn(rate), frames, 0, 12345); }

class FloatStreams : public LoopbackTest {
protected:
    void SetUp() override {
        LoopbackTest::SetUp();
        if (IsSkipped()) return;
        ASSERT_GE(fd, 0);
    }
    void TearDown() override {
        if (fd >= 0) ::close(fd);
    }

    // Waits on the streams' wake-up for `done`, at most `limit`; reads the
    // recording meanwhile when one is given.
    bool until(const std::function<bool()>& done, std::chrono::milliseconds limit, RecordStream* input = nullptr) {
        const auto end = Clock::now() + limit;
        for (;;) {
            if (input != nullptr) take(*input);
            if (done()) return true;
            if (Clock::now() >= end) return false;
            pollfd p{fd, POLLIN, 0};
            if (::poll(&p, 1, 20) > 0) {
                std::uint64_t count = 0;
                static_cast<void>(::read(fd, &count, sizeof count));
            }
        }
    }
    void take(RecordStream& input) {
        float block[1024 * RecordStream::kChannels];
        while (const std::size_t n = input.read(block, 1024))
            recorded.insert(recorded.end(), block, block + n * RecordStream::kChannels);
    }
    std::size_t recordedFrames() const { return recorded.size() / RecordStream::kChannels; }

    const std::uint32_t rate = testRate();
    const int fd = ::eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
    std::vector<float> recorded;
};

// The signal on the speakers asked for, silence on the rest, every sample in
// place against the other channel, twice over.
TEST_F(FloatStreams, ASignalRecordedFromTheMonitorArrivesWholeAndInPlace) {
    const auto signal = std::make_shared<const std::vector<float>>(knownSignal(rate / 4, rate));
    struct Case {
        std::vector<Speaker> speakers;
        bool left, right;
    };
    const Case cases[] = {{{Speaker::frontLeft}, true, false},
                          {{Speaker::frontRight}, false, true},
                          {{Speaker::frontLeft, Speaker::frontRight}, true, true}};
    for (int run = 0; run < 2; ++run) {
        for (const Case& c : cases) {
            SCOPED_TRACE(testing::Message() << "run " << run << ", " << c.speakers.size() << " speaker(s), left "
                                            << c.left);
            recorded.clear();
            auto input = openRecordStream(RecordRequest{sink + ".monitor", rate, fd});
            ASSERT_TRUE(until([&] { return input->failure() != 0 || input->frames() > 0; }, 5s, input.get()));
            ASSERT_EQ(input->failure(), MMSYSERR_NOERROR);
            auto output = openFloatPlayback(FloatPlayRequest{sink, rate, c.speakers, signal, fd});
            // The whole signal handed over and 400 ms of silence after it recorded.
            const std::size_t startFrames = recordedFrames();
            ASSERT_TRUE(until(
                [&] {
                    return output->failure() != 0 || input->failure() != 0 ||
                           (output->frames() > signal->size() && recordedFrames() > startFrames + signal->size() + rate * 6 / 10);
                },
                10s, input.get()));
            ASSERT_EQ(output->failure(), MMSYSERR_NOERROR);
            ASSERT_EQ(input->failure(), MMSYSERR_NOERROR);
            EXPECT_EQ(input->lostFrames(), 0u);
            EXPECT_EQ(output->rate(), rate);
            EXPECT_EQ(input->rate(), rate);
            ASSERT_TRUE(output->clock().has_value());
            ASSERT_TRUE(input->clock().has_value());
            output.reset();
            input.reset();

            const int channel = c.left ? 0 : 1;
            std::size_t first = 0;
            while (first < recordedFrames() && recorded[first * 2 + channel] == 0.0F) ++first;
            ASSERT_GE(first, leadIn(rate));
            first -= leadIn(rate);
            ASSERT_LT(first + signal->size(), recordedFrames()) << "the signal did not arrive whole";
            std::size_t wrong = 0;
            for (std::size_t i = leadIn(rate); i < signal->size(); ++i)
                for (int ch = 0; ch < 2; ++ch) {
                    const bool carries = ch == 0 ? c.left : c.right;
                    const float expected = carries ? (*signal)[i] : 0.0F;
                    if (std::fabs(recorded[(first + i) * 2 + ch] - expected) > 1.5F / 32768.0F) ++wrong;
                }
            EXPECT_EQ(wrong, 0u) << "from frame " << first;
            // Nothing after it on either channel.
            for (std::size_t f = first + signal->size(); f < recordedFrames(); ++f)
                ASSERT_EQ(recorded[f * 2] + recorded[f * 2 + 1], 0.0F) << "sound after the signal at " << f;
        }
    }
}

// The inputs are listed with the outputs: the sink's monitor, marked so.
TEST_F(FloatStreams, TheSinksMonitorIsListedAsAnInput) {
    const auto inputs = enumerateInputDevices();
    const auto monitor = findInputDevice(inputs, sink + ".monitor");
    ASSERT_TRUE(monitor.has_value());
    EXPECT_TRUE(monitor->monitor);
    EXPECT_EQ(monitor->channels, 2u);
    EXPECT_GT(monitor->rate, 0u);
    EXPECT_EQ(findInputDevice(inputs, monitor->name)->id, monitor->id);
    EXPECT_FALSE(findInputDevice(inputs, "kestrane_no_such_source").has_value());
}

TEST_F(FloatStreams, AMissingDeviceFailsEachStreamAtOnce) {
    const auto signal = std::make_shared<const std::vector<float>>(knownSignal(rate, rate));
    struct Case {
        const char* what;
        std::function<std::unique_ptr<FloatStream>()> open;
        MMRESULT code;
    };
    const Case cases[] = {
        {"input", [&] { return openRecordStream(RecordRequest{"kestrane_no_such_source", rate, fd}); }, kOutputMissing},
        {"output", [&] { return openFloatPlayback(FloatPlayRequest{"kestrane_no_such_sink", rate, {Speaker::frontLeft}, signal, fd}); },
         kOutputMissing},
        {"speaker", [&] { return openFloatPlayback(FloatPlayRequest{sink, rate, {Speaker::rearLeft}, signal, fd}); },
         WAVERR_BADFORMAT},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        auto stream = c.open();
        EXPECT_TRUE(until([&] { return stream->failure() != 0; }, 3s));
        EXPECT_EQ(stream->failure(), c.code);
        EXPECT_FALSE(stream->opened());
    }
}

// A stopped server: both streams hear nothing more and fail as stalled.
TEST_F(FloatStreams, AStoppedServerStallsBothStreams) {
    const OwnSoundServer server(rate);
    ASSERT_TRUE(server.started());
    ServerFreeze freeze;
    if (!freeze.known()) GTEST_SKIP() << "the server's processes are not known";
    const auto signal = std::make_shared<const std::vector<float>>(knownSignal(rate * 20, rate));
    // The recording first, as a measurement opens them.
    auto input = openRecordStream(RecordRequest{sink + ".monitor", rate, fd});
    ASSERT_TRUE(until([&] { return input->failure() != 0 || input->frames() > 0; }, 5s, input.get()));
    auto output = openFloatPlayback(FloatPlayRequest{sink, rate, {Speaker::frontLeft}, signal, fd});
    ASSERT_TRUE(until([&] { return output->frames() > rate / 2 && input->frames() > rate / 2; }, 5s, input.get()))
        << "output " << output->frames() << " frames, code " << output->failure() << "; input " << input->frames()
        << " frames, code " << input->failure();
    freeze.freeze(std::chrono::seconds(15));
    const auto from = Clock::now();
    EXPECT_TRUE(until([&] { return input->failure() != 0 && output->failure() != 0; }, 6s, input.get()));
    EXPECT_LT(Clock::now() - from, 4s);
    EXPECT_EQ(input->failure(), kOutputStalled);
    EXPECT_EQ(output->failure(), kOutputStalled);
    freeze.resume();
}

// A server of the test's own, killed while both streams run.
TEST_F(FloatStreams, AKilledServerIsLostToBothStreams) {
    const OwnSoundServer server(rate);
    ASSERT_TRUE(server.started());
    const auto signal = std::make_shared<const std::vector<float>>(knownSignal(rate * 20, rate));
    // The recording first, as a measurement opens them.
    auto input = openRecordStream(RecordRequest{sink + ".monitor", rate, fd});
    ASSERT_TRUE(until([&] { return input->failure() != 0 || input->frames() > 0; }, 5s, input.get()));
    auto output = openFloatPlayback(FloatPlayRequest{sink, rate, {Speaker::frontLeft}, signal, fd});
    const bool running =
        until([&] { return output->frames() > rate / 2 && input->frames() > rate / 2; }, 5s, input.get());
    server.kill();
    const auto from = Clock::now();
    const bool ended = until([&] { return input->failure() != 0 && output->failure() != 0; }, 5s, input.get());
    const auto took = Clock::now() - from;
    ASSERT_TRUE(running);
    EXPECT_TRUE(ended);
    EXPECT_LT(took, 3s);
    EXPECT_EQ(input->failure(), kOutputServerLost);
    EXPECT_EQ(output->failure(), kOutputServerLost);
}

}  // namespace
