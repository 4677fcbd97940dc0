// The fixture of the surround tests: a 6-channel null sink (5.1, PulseAudio's
// own channel order) on the private sound server, selected as the output and
// recorded from its monitor with all six channels, and what to read in the
// recording. Needs PULSE_SERVER, pactl and parec.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <memory>
#include <string>
#include <vector>

#include "platform/device/output_devices.h"
#include "platform/sound/sound_player.h"
#include "platform/device/wave_out.h"
#include "second_sink.h"
#include "wave_monitor.h"
#include "wave_test_support.h"

namespace surround {

using namespace std::chrono_literals;

inline constexpr std::size_t kSix = 6;
inline constexpr const char* kSixSink = "k6";
inline constexpr const char* kSixMap = "front-left,front-right,front-center,lfe,rear-left,rear-right";
// The sink's channels in its own order, as the recording has them.
enum SinkChannel : std::size_t { FL, FR, FC, LFE, RL, RR };

// Where `channel` of the 6-channel recording holds `expected` (one channel)
// from `frame` on: the number of frames that match.
inline std::size_t matching(const std::vector<std::int16_t>& recorded, std::size_t frame, std::size_t channel,
                     const std::vector<std::int16_t>& expected, std::size_t stride, std::size_t offset) {
    const std::size_t frames = expected.size() / stride;
    for (std::size_t i = 0; i < frames; ++i) {
        const std::size_t at = (frame + i) * kSix + channel;
        if (at >= recorded.size() || recorded[at] != expected[i * stride + offset]) return i;
    }
    return frames;
}

inline std::size_t firstSound(const std::vector<std::int16_t>& recorded) {
    const auto at = std::find_if(recorded.begin(), recorded.end(), [](std::int16_t s) { return s != 0; });
    return static_cast<std::size_t>(at - recorded.begin()) / kSix;
}

inline bool channelSilent(const std::vector<std::int16_t>& recorded, std::size_t channel) {
    for (std::size_t at = channel; at < recorded.size(); at += kSix)
        if (recorded[at] != 0) return false;
    return true;
}

class SurroundOutput : public ::testing::Test {
protected:
    void SetUp() override {
        std::string why;
        ASSERT_FALSE(testSink(why).empty()) << why;
        useServerWaveSink();
        six = std::make_unique<SecondSink>(kSixSink, "Kestrane Six", kSixMap);
        ASSERT_TRUE(six->loaded()) << "pactl could not load a 6-channel null sink";
        const auto devices = enumerateOutputDevices();
        const auto listed = std::find_if(devices.begin(), devices.end(), [](const auto& d) { return d.id == kSixSink; });
        ASSERT_NE(listed, devices.end());
        EXPECT_EQ(listed->channels, kSix);
        recorder = std::make_unique<MonitorRecorder>(kSixSink, kMonitorBlockMs, static_cast<int>(kSix), kSixMap);
        ASSERT_TRUE(recorder->waitUntilLive());
        selectOutputDevice(kSixSink);
    }
    void TearDown() override {
        waveOutClose(hwo);
        PlaySoundW(nullptr, 0, SND_SYNC);
        selectOutputDevice("");
        selectSpeakers({});
        recorder.reset();
        six.reset();
    }

    // Plays `signal` after some silence (a new stream on an idle null sink
    // loses its first milliseconds) and returns what the sink's six channels heard.
    std::vector<std::int16_t> play(std::vector<std::int16_t>& signal) {
        const WAVEFORMATEX format = outputFormat();
        EXPECT_EQ(waveOutOpen(&hwo, 0, &format, log.callback(), 0, CALLBACK_WINDOW), MMSYSERR_NOERROR);
        std::vector<std::int16_t> quiet(44100 / 5 * 2, 0);
        WAVEHDR lead = headerFor(quiet);
        WAVEHDR header = headerFor(signal);
        for (WAVEHDR* h : {&lead, &header}) {
            EXPECT_EQ(waveOutPrepareHeader(hwo, h, kWaveHdrSize), MMSYSERR_NOERROR);
            EXPECT_EQ(waveOutWrite(hwo, h, kWaveHdrSize), MMSYSERR_NOERROR);
        }
        EXPECT_TRUE(pumpNoticesUntil([&] { return log.count(MM_WOM_DONE) >= 2; }, 10s));
        pumpNoticesUntil([] { return false; }, 300ms);
        EXPECT_FALSE(waveOutFailed(hwo));
        EXPECT_EQ(waveOutClose(hwo), MMSYSERR_NOERROR);
        hwo = 0;
        recorder->stop();
        return recorder->samples();
    }

    // The sweep's left and right on `left` and `right`, zeros on the rest.
    void expectRouted(const std::vector<std::int16_t>& heard, const std::vector<std::int16_t>& signal,
                      std::size_t left, std::size_t right) {
        const std::size_t signalStart = firstSoundFrame(signal);
        const std::size_t start = firstSound(heard);
        ASSERT_LT(start, heard.size() / kSix) << "the sink heard nothing";
        ASSERT_GE(start, signalStart);
        const std::size_t frames = signal.size() / 2;
        EXPECT_EQ(matching(heard, start - signalStart, left, signal, 2, 0), frames) << "left signal, channel " << left;
        EXPECT_EQ(matching(heard, start - signalStart, right, signal, 2, 1), frames) << "right signal, channel " << right;
        for (std::size_t channel = 0; channel < kSix; ++channel)
            if (channel != left && channel != right) {
                EXPECT_TRUE(channelSilent(heard, channel)) << "channel " << channel;
            }
    }

    std::unique_ptr<SecondSink> six;
    std::unique_ptr<MonitorRecorder> recorder;
    MessageLog log;
    HWAVEOUT hwo = 0;
};

}  // namespace surround
