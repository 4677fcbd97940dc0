// The speakers of a surround output against the private sound server: a
// 6-channel null sink (5.1, PulseAudio's own channel order) recorded from its
// monitor with all six channels. The generator's left and right signals
// arrive on the chosen channels sample for sample and every other channel is
// digital silence; the noise follows the same choice; a stereo output is
// untouched by it. Needs PULSE_SERVER (scripts/test.sh starts the server),
// pactl and parec.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "dsp/whole_signal.h"
#include "platform/device/output_devices.h"
#include "platform/sound/sound_player.h"
#include "platform/device/wave_out.h"
#include "surround_output.h"

namespace {

using namespace std::chrono_literals;
using namespace surround;

// One loop of the fast sweep in reversed phase: left and right differ, so
// that a swap shows.
std::vector<std::int16_t> sweep() {
    SignalChoices choices;
    choices.out_level = phase_reverse;
    choices.left_amplitude = 0.5;
    choices.right_amplitude = 0.5;
    choices.seconds = 0.1;
    std::vector<std::int16_t> samples;
    RenderSignal(choices, [&](const audio_sample* piece, std::size_t frames) {
        samples.insert(samples.end(), piece, piece + 2 * frames);
        return true;
    });
    return samples;
}

// A RIFF/WAVE image of 16-bit mono PCM at 44100 Hz, as the noise is.
std::vector<std::uint8_t> monoImage(const std::vector<std::int16_t>& samples) {
    const auto stereoHeader = WaveFileHeader(static_cast<std::uint32_t>(samples.size()));
    std::vector<std::uint8_t> image(stereoHeader.begin(), stereoHeader.end());
    auto put16 = [&](std::size_t at, std::uint16_t v) {
        image[at] = static_cast<std::uint8_t>(v & 0xFF);
        image[at + 1] = static_cast<std::uint8_t>(v >> 8);
    };
    auto put32 = [&](std::size_t at, std::uint32_t v) {
        for (int i = 0; i < 4; ++i) image[at + i] = static_cast<std::uint8_t>(v >> (8 * i));
    };
    const auto bytes = static_cast<std::uint32_t>(samples.size() * 2);
    put32(4, 36 + bytes);
    put16(22, 1);          // channels
    put32(28, 44100 * 2);  // bytes per second
    put16(32, 2);          // block alignment
    put32(40, bytes);
    image.resize(44 + bytes);
    std::memcpy(image.data() + 44, samples.data(), bytes);
    return image;
}

TEST_F(SurroundOutput, TheSweepRoutedToCentreAndRearLeftArrivesThereAndNowhereElse) {
    selectSpeakers({Speaker::frontCenter, Speaker::rearLeft});
    auto signal = sweep();
    expectRouted(play(signal), signal, FC, RL);
}

TEST_F(SurroundOutput, ByDefaultTheSweepPlaysOnFrontLeftAndRight) {
    auto signal = sweep();
    expectRouted(play(signal), signal, FL, FR);
}

TEST_F(SurroundOutput, TheNoiseFollowsTheChosenSpeakers) {
    selectSpeakers({Speaker::rearRight, Speaker::lfe});
    auto noise = testSignal(44100 / 10, 21);
    noise.resize(noise.size() / 2);  // one channel's worth: the noise is mono
    const auto image = monoImage(noise);
    ASSERT_TRUE(sndPlaySoundImage(image.data(), image.size(), SND_ASYNC | SND_MEMORY | SND_LOOP));
    ASSERT_TRUE(recorder->waitForFrames(recorder->frames() + 44100 / 2, 5s));
    PlaySoundW(nullptr, 0, SND_SYNC);
    recorder->stop();
    const auto heard = recorder->samples();
    const std::size_t start = firstSound(heard);
    ASSERT_LT(start + noise.size(), heard.size() / kSix) << "the sink heard too little of the noise";
    // A new stream may lose its first milliseconds: the loop is compared
    // from the sample heard first on, once round.
    const auto first = std::find(noise.begin(), noise.end(), heard[start * kSix + RR]);
    ASSERT_NE(first, noise.end()) << "the rear right heard something else";
    std::vector<std::int16_t> loop(first, noise.end());
    loop.insert(loop.end(), noise.begin(), first);
    EXPECT_EQ(matching(heard, start, RR, loop, 1, 0), loop.size());
    EXPECT_EQ(matching(heard, start, LFE, loop, 1, 0), loop.size());
    for (std::size_t channel : {FL, FR, FC, RL}) EXPECT_TRUE(channelSilent(heard, channel)) << "channel " << channel;
}

// On a stereo output the speaker choice is not there: the sweep plays as
// always, left on the left, right on the right.
TEST(StereoOutput, AChoiceOfSpeakersChangesNothing) {
    std::string why;
    ASSERT_FALSE(testSink(why).empty()) << why;
    useServerWaveSink();
    SecondSink two("k2", "Kestrane Two");
    ASSERT_TRUE(two.loaded());
    ASSERT_FALSE(enumerateOutputDevices().empty());
    MonitorRecorder recorder("k2");
    ASSERT_TRUE(recorder.waitUntilLive());
    selectOutputDevice("k2");
    selectSpeakers({Speaker::frontCenter, Speaker::rearLeft});
    MessageLog log;
    HWAVEOUT hwo = 0;
    const WAVEFORMATEX format = outputFormat();
    ASSERT_EQ(waveOutOpen(&hwo, 0, &format, log.callback(), 0, CALLBACK_WINDOW), MMSYSERR_NOERROR);
    std::vector<std::int16_t> quiet(44100 / 5 * 2, 0);
    auto signal = sweep();
    WAVEHDR lead = headerFor(quiet);
    WAVEHDR header = headerFor(signal);
    for (WAVEHDR* h : {&lead, &header}) {
        ASSERT_EQ(waveOutPrepareHeader(hwo, h, kWaveHdrSize), MMSYSERR_NOERROR);
        ASSERT_EQ(waveOutWrite(hwo, h, kWaveHdrSize), MMSYSERR_NOERROR);
    }
    EXPECT_TRUE(pumpNoticesUntil([&] { return log.count(MM_WOM_DONE) >= 2; }, 10s));
    pumpNoticesUntil([] { return false; }, 300ms);
    EXPECT_EQ(waveOutClose(hwo), MMSYSERR_NOERROR);
    selectOutputDevice("");
    selectSpeakers({});
    recorder.stop();
    const auto heard = recorder.samples();
    const std::size_t start = firstSoundFrame(heard);
    const std::size_t signalStart = firstSoundFrame(signal);
    ASSERT_LT(start, heard.size() / 2);
    ASSERT_GE(start, signalStart);
    EXPECT_EQ(matchingFrames(heard, start - signalStart, signal), signal.size() / 2);
}

}  // namespace
