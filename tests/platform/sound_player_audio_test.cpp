// The sound player against the private sound server: what reaches the null
// sink, recorded from its monitor, is the image's samples exactly, looped
// without a seam, mixed with another stream, and silence once stopped.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <thread>
#include <cstring>
#include <deque>
#include <memory>
#include <optional>
#include <unordered_map>

#include "platform/sound/sound_player.h"
#include "platform/device/wave_out.h"
#include "sound_server_clients.h"
#include "wave_monitor.h"
#include "white_noise_image.h"

namespace {

constexpr UINT kLoopFlags = SND_ASYNC | SND_MEMORY | SND_LOOP;
constexpr std::size_t kRate = 44100;
constexpr std::size_t kShort = 13230;  // [frames] 0.3 s: several seams in a short recording

struct TestSound {
    const char* name;
    std::vector<std::uint8_t> image;
    std::vector<StereoFrame> frames;  // as the stereo sink should receive it
};

TestSound monoNoise(std::size_t count, std::uint64_t seed) {
    const auto samples = MakeWhiteNoise(count, seed);
    std::vector<StereoFrame> frames;
    for (const std::int16_t s : samples) {
        frames.push_back({s, s});
    }
    return {"Mono16Bit", MakeWaveImage(samples, 1, kRate), frames};
}

TestSound stereoNoise() {
    const auto samples = MakeWhiteNoise(2 * kShort, 12);
    std::vector<StereoFrame> frames;
    for (std::size_t i = 0; i < samples.size(); i += 2) {
        frames.push_back({samples[i], samples[i + 1]});
    }
    return {"Stereo16Bit", MakeWaveImage(samples, 2, kRate), frames};
}

// 8-bit samples are unsigned: 128 is silence, each step is 256 in 16 bits.
TestSound stereoEightBit() {
    const auto noise = MakeWhiteNoise(2 * kShort, 13);
    std::vector<std::uint8_t> bytes;
    std::vector<StereoFrame> frames;
    for (std::size_t i = 0; i < noise.size(); i += 2) {
        const auto left = static_cast<std::uint8_t>(noise[i] >> 8);
        const auto right = static_cast<std::uint8_t>(noise[i + 1] >> 8);
        bytes.push_back(left);
        bytes.push_back(right);
        frames.push_back({static_cast<std::int16_t>((left - 128) * 256), static_cast<std::int16_t>((right - 128) * 256)});
    }
    // A 16-bit image of as many bytes, its format rewritten for 8 bits.
    std::vector<std::uint8_t> image = MakeWaveImage(std::vector<std::int16_t>(bytes.size() / 2), 2, kRate);
    image[28] = static_cast<std::uint8_t>(kRate * 2);
    image[29] = static_cast<std::uint8_t>((kRate * 2) >> 8);
    image[30] = static_cast<std::uint8_t>((kRate * 2) >> 16);
    image[32] = 2;   // block align
    image[34] = 8;   // bits
    std::copy(bytes.begin(), bytes.end(), image.begin() + kWaveHeaderBytes);
    return {"Stereo8Bit", image, frames};
}

// Where a sound is first heard: the recorded frame, and the frame of the sound it is.
struct Heard {
    std::size_t at;
    std::size_t soundFrame;
};

// The first place from `from` on where 32 recorded frames in a row are 32
// frames of `sound` in a row. When a stream joins a sink that is already
// running, the server rewinds the sink and its monitor loses the first few
// milliseconds of the new stream: a sound need not be heard from frame 0.
std::optional<Heard> findSound(const std::vector<StereoFrame>& recorded, const std::vector<StereoFrame>& sound,
                               std::size_t from = 0) {
    constexpr std::size_t kWindow = 32;
    auto key = [](const StereoFrame& f) {
        return static_cast<std::uint32_t>(static_cast<std::uint16_t>(f.left)) << 16 |
               static_cast<std::uint16_t>(f.right);
    };
    std::unordered_map<std::uint32_t, std::vector<std::size_t>> where;
    for (std::size_t j = 0; j + kWindow <= sound.size(); ++j) {
        where[key(sound[j])].push_back(j);
    }
    for (std::size_t k = from; k + kWindow <= recorded.size(); ++k) {
        const auto found = where.find(key(recorded[k]));
        if (found == where.end()) {
            continue;
        }
        for (const std::size_t j : found->second) {
            if (std::equal(recorded.begin() + static_cast<std::ptrdiff_t>(k),
                           recorded.begin() + static_cast<std::ptrdiff_t>(k + kWindow),
                           sound.begin() + static_cast<std::ptrdiff_t>(j))) {
                return Heard{k, j};
            }
        }
    }
    return std::nullopt;
}

// Every recorded frame from where the sound was heard on is the sound's next
// frame, round and round (loop) or up to its end and then silence.
testing::AssertionResult playsOn(const std::vector<StereoFrame>& recorded, Heard heard,
                                 const std::vector<StereoFrame>& sound, bool loop) {
    std::size_t mismatches = 0;
    std::size_t first = 0;
    for (std::size_t i = heard.at; i < recorded.size(); ++i) {
        const std::size_t n = heard.soundFrame + (i - heard.at);
        const StereoFrame expected = loop || n < sound.size() ? sound[n % sound.size()] : StereoFrame{0, 0};
        if (!(recorded[i] == expected) && mismatches++ == 0) {
            first = n;
        }
    }
    if (mismatches == 0) {
        return testing::AssertionSuccess();
    }
    const StereoFrame got = recorded[heard.at + first - heard.soundFrame];
    return testing::AssertionFailure() << mismatches << " of " << recorded.size() - heard.at
                                       << " frames differ; the first at sound frame " << first % sound.size()
                                       << " of pass " << first / sound.size() << ": recorded " << got.left << "/"
                                       << got.right;
}

bool silent(const std::vector<StereoFrame>& frames, std::size_t from = 0, std::size_t to = SIZE_MAX) {
    to = std::min(to, frames.size());
    return std::all_of(frames.begin() + static_cast<std::ptrdiff_t>(std::min(from, to)),
                       frames.begin() + static_cast<std::ptrdiff_t>(to),
                       [](const StereoFrame& f) { return f == StereoFrame{0, 0}; });
}

class SoundPlayerAudio : public testing::Test {
protected:
    void SetUp() override {
        std::string why;
        m_sink = testSink(why);
        if (m_sink.empty()) {
            GTEST_FAIL() << why;
        }
        m_recorder = std::make_unique<MonitorRecorder>(m_sink);
        ASSERT_TRUE(m_recorder->waitUntilLive()) << "no audio from " << m_sink << ".monitor (is parec installed?)";
        m_frames = stereoFrames(m_recorder->samples());
    }
    // Stops the sound before the images it reads go.
    void TearDown() override { PlaySoundW(nullptr, 0, SND_SYNC); }

    // Holds `sound` until the test has stopped playing.
    const TestSound& keep(TestSound sound) { return m_sounds.emplace_back(std::move(sound)); }

    // Records `seconds` more and finds `sound` in what was recorded from `from` on.
    std::optional<Heard> recordAndFind(double seconds, const std::vector<StereoFrame>& sound, std::size_t from = 0) {
        EXPECT_TRUE(record(static_cast<std::size_t>(seconds * kRate)));
        return findSound(m_frames, sound, from);
    }

    // Plays `sound` looped and records until it is heard.
    testing::AssertionResult playUntilHeard(const TestSound& sound) {
        const std::size_t from = recorded().size();
        if (!sndPlaySoundImage(sound.image.data(), sound.image.size(), kLoopFlags)) {
            return testing::AssertionFailure() << "the player refused " << sound.name;
        }
        if (!recordAndFind(0.8, sound.frames, from)) {
            return testing::AssertionFailure() << sound.name << " never arrived";
        }
        return testing::AssertionSuccess();
    }

    const std::vector<StereoFrame>& recorded() const { return m_frames; }

    // Records `frames` more frames; false after a generous deadline.
    bool record(std::size_t frames) {
        const auto timeout = std::chrono::seconds(20) + std::chrono::seconds(frames / kRate);
        const bool got = m_recorder->waitForFrames(m_frames.size() + frames, timeout);
        m_frames = stereoFrames(m_recorder->samples());
        return got;
    }
    // Forgets what has been recorded so far.
    void clearRecording() {
        m_recorder->clear();
        m_frames.clear();
    }

    std::string m_sink;
    std::unique_ptr<MonitorRecorder> m_recorder;
    std::vector<StereoFrame> m_frames;  // what the recorder has so far, as of the last record()
    std::deque<TestSound> m_sounds;
};

// The server drops at most this much of a stream's start (its rewind) [frames].
constexpr std::size_t kJoinLoss = kRate / 10;

TEST_F(SoundPlayerAudio, NoiseArrivesSampleForSampleOnBothChannels) {
    const auto image = MakeWhiteNoiseImage();
    std::vector<StereoFrame> frames;
    for (std::size_t i = 0; i < kWhiteNoiseSamples; ++i) {
        std::int16_t s;
        std::memcpy(&s, image.data() + kWaveHeaderBytes + 2 * i, 2);
        frames.push_back({s, s});
    }
    const TestSound& noise = keep({"WhiteNoise", image, frames});
    // From the bare address, as the program plays it: the RIFF size bounds it.
    ASSERT_TRUE(sndPlaySoundW(noise.image.data(), kLoopFlags));
    const auto heard = recordAndFind(1.5, noise.frames);
    ASSERT_TRUE(heard) << "the noise never arrived";
    EXPECT_LT(heard->soundFrame, kJoinLoss) << "the noise starts at its beginning";
    EXPECT_TRUE(silent(recorded(), 0, heard->at)) << "something played before the noise";
    ASSERT_GT(recorded().size() - heard->at, kRate / 2);
    EXPECT_TRUE(playsOn(recorded(), *heard, noise.frames, true));
}

class SoundPlayerFormats : public SoundPlayerAudio, public testing::WithParamInterface<TestSound (*)()> {};

TEST_P(SoundPlayerFormats, LoopsWithoutASeam) {
    const TestSound& sound = keep(GetParam()());
    ASSERT_TRUE(sndPlaySoundImage(sound.image.data(), sound.image.size(), kLoopFlags));
    const auto heard = recordAndFind(1.6, sound.frames);
    ASSERT_TRUE(heard) << "the sound never arrived";
    EXPECT_LT(heard->soundFrame, kJoinLoss);
    ASSERT_GT(recorded().size() - heard->at, 3 * sound.frames.size()) << "too few passes recorded";
    EXPECT_TRUE(playsOn(recorded(), *heard, sound.frames, true));
}

INSTANTIATE_TEST_SUITE_P(SoundPlayer, SoundPlayerFormats,
                         testing::Values(+[] { return monoNoise(kShort, 11); }, &stereoNoise, &stereoEightBit),
                         [](const auto& info) { return std::string(info.param().name); });

TEST_F(SoundPlayerAudio, WithoutLoopPlaysOnceThenSilence) {
    const TestSound& sound = keep(monoNoise(kShort, 21));
    ASSERT_TRUE(sndPlaySoundImage(sound.image.data(), sound.image.size(), SND_ASYNC | SND_MEMORY));
    const auto heard = recordAndFind(1.2, sound.frames);
    ASSERT_TRUE(heard) << "the sound never arrived";
    ASSERT_GT(recorded().size() - heard->at, 2 * sound.frames.size());
    EXPECT_TRUE(playsOn(recorded(), *heard, sound.frames, false));
}

// A count of frames: whole passes, then the start of one more, to the frame,
// then silence; its end is reported once the device has handed it all over.
TEST_F(SoundPlayerAudio, AGivenCountOfFramesPlaysToTheFrameThenEndsAndSaysSo) {
    const TestSound& sound = keep(monoNoise(kShort, 23));
    const std::size_t total = 2 * sound.frames.size() + 1000;
    bool ended = false;
    onSoundPlayEnd([&ended] { ended = true; });
    ASSERT_TRUE(playSoundFrames(sound.image.data(), sound.image.size(), total));
    const auto heard = recordAndFind(1.6, sound.frames);
    ASSERT_TRUE(heard) << "the sound never arrived";
    ASSERT_GT(recorded().size() - heard->at, total + kRate / 10) << "too little recorded past the end";
    std::size_t mismatches = 0;
    for (std::size_t i = heard->at; i < recorded().size(); ++i) {
        const std::size_t n = heard->soundFrame + (i - heard->at);
        const StereoFrame expected = n < total ? sound.frames[n % sound.frames.size()] : StereoFrame{0, 0};
        if (!(recorded()[i] == expected)) ++mismatches;
    }
    EXPECT_EQ(mismatches, 0u) << "not the sound's frames to the frame, then silence";
    for (int i = 0; i < 300 && !ended; ++i) {
        waveOutProcessNotices();
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    EXPECT_TRUE(ended) << "the end was never reported";
    onSoundPlayEnd({});
}

TEST_F(SoundPlayerAudio, StopLeavesSilence) {
    const TestSound& sound = keep(monoNoise(kShort, 31));
    ASSERT_TRUE(playUntilHeard(sound));

    EXPECT_TRUE(PlaySoundW(nullptr, 0, SND_SYNC));
    ASSERT_TRUE(record(kRate / 4));  // what was on its way before the stop
    clearRecording();
    ASSERT_TRUE(record(kRate / 2));
    EXPECT_TRUE(silent(recorded()));
}

TEST_F(SoundPlayerAudio, RefusedImageStopsTheSoundPlaying) {
    const TestSound& sound = keep(monoNoise(kShort, 41));
    ASSERT_TRUE(playUntilHeard(sound));

    std::vector<std::uint8_t> broken = sound.image;
    broken[22] = 3;  // three channels
    EXPECT_FALSE(sndPlaySoundW(broken.data(), kLoopFlags));
    ASSERT_TRUE(record(kRate / 4));
    clearRecording();
    ASSERT_TRUE(record(kRate / 2));
    EXPECT_TRUE(silent(recorded()));
}

TEST_F(SoundPlayerAudio, NewSoundReplacesTheOnePlaying) {
    const TestSound& first = keep(monoNoise(kShort, 51));
    const TestSound& second = keep(stereoNoise());
    ASSERT_TRUE(playUntilHeard(first));

    const std::size_t from = recorded().size();
    ASSERT_TRUE(sndPlaySoundImage(second.image.data(), second.image.size(), kLoopFlags));
    const auto heard = recordAndFind(1.2, second.frames, from);
    ASSERT_TRUE(heard) << "the second sound never arrived";
    EXPECT_LT(heard->soundFrame, kJoinLoss);
    // Exactly the second sound from then on: nothing of the first is mixed in.
    EXPECT_TRUE(playsOn(recorded(), *heard, second.frames, true));
}

TEST_F(SoundPlayerAudio, PlaysAlongsideAnIndependentStream) {
    const StereoFrame other{1000, -1000};
    PacatPlayer pacat(m_sink, other);
    ASSERT_TRUE(pacat.running()) << "pacat did not start";
    const std::vector<StereoFrame> steady(kRate / 10, other);
    std::size_t alone = recorded().size();
    for (int round = 0; round < 50 && alone == recorded().size(); ++round) {
        ASSERT_TRUE(record(kRate / 10));
        alone = findFrames(recorded(), steady);
    }
    ASSERT_LT(alone, recorded().size()) << "the independent stream never arrived";

    const TestSound& noise = keep(monoNoise(kShort, 61));
    std::vector<StereoFrame> mixed;
    for (const StereoFrame& f : noise.frames) {
        mixed.push_back({static_cast<std::int16_t>(std::clamp(f.left + other.left, -32768, 32767)),
                         static_cast<std::int16_t>(std::clamp(f.right + other.right, -32768, 32767))});
    }
    const std::size_t from = recorded().size();
    ASSERT_TRUE(sndPlaySoundImage(noise.image.data(), noise.image.size(), kLoopFlags));
    const auto heard = recordAndFind(1.2, mixed, from);
    ASSERT_TRUE(heard) << "the sum of the two streams never arrived";
    EXPECT_LT(heard->soundFrame, kJoinLoss);
    ASSERT_GT(recorded().size() - heard->at, 2 * mixed.size());
    EXPECT_TRUE(std::all_of(recorded().begin() + static_cast<std::ptrdiff_t>(from),
                            recorded().begin() + static_cast<std::ptrdiff_t>(heard->at),
                            [&](const StereoFrame& f) { return f == other; }))
        << "before the noise only the other stream plays";
    EXPECT_TRUE(playsOn(recorded(), *heard, mixed, true));
}

}  // namespace
