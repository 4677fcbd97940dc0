#include "platform/sound_player.h"

#include <cubeb/cubeb.h>

#include <algorithm>
#include <atomic>
#include <cstring>
#include <memory>
#include <mutex>
#include <thread>

#include "platform/audio_backend.h"
#include "platform/output_devices.h"
#include "platform/wave_image.h"

namespace {

// What the audio thread reads: the immutable image and a read position that
// only the audio thread moves.
class Playback {
public:
    Playback(const WaveImage& image, bool loop) : m_image(image), m_loop(loop) {}

    // Backend thread, before the stream is made: a surround stream's channels
    // and where the sound's left and right go (a mono sound goes to both, as
    // the server spreads it on a stereo output).
    void route(const ChannelRoute& route) { m_route = route; }

    long render(std::uint8_t* output, long frames) {
        const std::size_t bytes = frames > 0 ? static_cast<std::size_t>(frames) * streamBlock() : 0;
        if (m_busy.exchange(true, std::memory_order_acquire)) {
            // silence() holds it: the image may not be read now.
            std::memset(output, 0, bytes);
            return frames;
        }
        if (m_silenced) {
            m_busy.store(false, std::memory_order_release);
            std::memset(output, 0, bytes);
            return frames;
        }
        const long written = copyOut(output, frames);
        if (spread()) spreadStereo(reinterpret_cast<std::int16_t*>(output), static_cast<std::uint32_t>(written), m_route);
        m_busy.store(false, std::memory_order_release);
        return written;
    }

    // UI thread. Once it returns, render() never reads the image again and
    // plays silence: the caller may free the image while the stream is still
    // being torn down. Waits for at most one render() in progress.
    void silence() {
        while (m_busy.exchange(true, std::memory_order_acquire)) std::this_thread::yield();
        m_silenced = true;
        m_busy.store(false, std::memory_order_release);
    }

private:
    long copyOut(std::uint8_t* output, long frames) {
        std::size_t position = m_position.load(std::memory_order_relaxed);
        const std::size_t wanted = frames > 0 ? static_cast<std::size_t>(frames) : 0;
        std::size_t written = 0;
        while (written < wanted) {
            if (position == m_image.frames) {
                if (!m_loop) {
                    break;
                }
                position = 0;
            }
            const std::size_t count = std::min(m_image.frames - position, wanted - written);
            copyFrames(output + written * outputBlock(), position, count);
            position += count;
            written += count;
        }
        m_position.store(position, std::memory_order_relaxed);
        return static_cast<long>(written);
    }

    // A surround stream: the frames are copied out as stereo, then spread.
    bool spread() const { return m_route.channels > 2; }
    // [bytes] of a frame as copied out, and of one of the stream's frames.
    std::size_t outputBlock() const { return std::size_t{2} * (spread() ? 2 : m_image.channels); }
    std::size_t streamBlock() const { return std::size_t{2} * (spread() ? m_route.channels : m_image.channels); }

    // Sample `index` of the image as 16 bits.
    std::int16_t sampleAt(std::size_t index) const {
        if (m_image.bitsPerSample != 16) return static_cast<std::int16_t>((m_image.data[index] ^ 0x80u) << 8);
        std::int16_t sample = 0;
        std::memcpy(&sample, m_image.data + 2 * index, sizeof sample);
        return sample;
    }

    // The stream takes 16-bit little-endian samples, the image's own 16-bit
    // layout; 8-bit unsigned samples are widened on the way.
    void copyFrames(std::uint8_t* out, std::size_t first, std::size_t count) const {
        if (spread()) {
            auto* stereo = reinterpret_cast<std::int16_t*>(out);
            const std::size_t channels = m_image.channels;
            for (std::size_t i = 0; i < count; ++i) {
                const std::size_t at = (first + i) * channels;
                stereo[2 * i] = sampleAt(at);
                stereo[2 * i + 1] = sampleAt(at + channels - 1);
            }
            return;
        }
        const std::uint8_t* in = m_image.data + first * m_image.blockAlign;
        if (m_image.bitsPerSample == 16) {
            std::memcpy(out, in, count * m_image.blockAlign);
            return;
        }
        const std::size_t samples = count * m_image.channels;
        for (std::size_t i = 0; i < samples; ++i) {
            out[2 * i] = 0;
            out[2 * i + 1] = static_cast<std::uint8_t>(in[i] ^ 0x80u);
        }
    }

    const WaveImage m_image;
    const bool m_loop;
    ChannelRoute m_route;                    // set before the stream is made
    std::atomic<std::size_t> m_position{0};  // [frames]
    // Held by render() for one call and by silence(); render() only tries it.
    std::atomic<bool> m_busy{false};
    bool m_silenced = false;                 // guarded by m_busy
};

long dataCallback(cubeb_stream*, void* user, const void*, void* output, long frames) {
    return static_cast<Playback*>(user)->render(static_cast<std::uint8_t*>(output), frames);
}

// A sound that fails while playing goes unnoticed, as the program wants it.
void stateCallback(cubeb_stream*, void*, cubeb_state) {}

// One sound's stream as its threads share it: the backend thread makes and
// starts it, a teardown thread stops and destroys it, cubeb's audio thread
// renders the playback.
struct PlayingSound {
    PlayingSound(const WaveImage& image, bool loop) : playback(image, loop) {}

    Playback playback;
    // Backend and teardown threads only: a call holding it may wait on the server.
    std::mutex lifecycle;
    std::shared_ptr<AudioContext> context;
    cubeb_stream* stream = nullptr;
    bool started = false;
};

// Under sound.lifecycle.
void destroySound(PlayingSound& sound) {
    if (sound.stream != nullptr) sound.context->destroyStream(sound.stream, sound.started);
}

// Backend thread: makes the stream on the selected output; 0 or why not.
MMRESULT openSound(PlayingSound& sound, const WaveImage& image, const std::shared_ptr<AudioContext>& context) {
    if (context == nullptr) return MMSYSERR_BADDEVICEID;
    cubeb_stream_params params{};
    params.format = CUBEB_SAMPLE_S16LE;
    params.rate = image.samplesPerSec;
    params.prefs = CUBEB_STREAM_PREF_NONE;
    // Latency does not matter for a background sound: it starts as soon
    // as the buffer is filled and stops when the stream goes. A quarter
    // of a second of buffering keeps it clear of underruns on a busy
    // machine (cubeb takes at most 96000 frames).
    const std::uint32_t latency = image.samplesPerSec / 4;
    bool made = false;
    {
        // The device the generator plays to, so that the two are heard together;
        // never another one in its place. The choice holds the context's device
        // list, so it goes before the context may be retired.
        const CubebOutputChoice choice(context->get());
        if (choice.missing()) return kOutputMissing;
        // On a surround device it plays on the speakers the generator plays on.
        const ChannelRoute& route = choice.route();
        sound.playback.route(route);
        params.channels = route.channels > 2 ? route.channels : image.channels;
        const cubeb_channel_layout imageLayout = image.channels == 1 ? CUBEB_LAYOUT_MONO : CUBEB_LAYOUT_STEREO;
        params.layout = route.channels > 2 ? choice.layout() : imageLayout;
        const std::lock_guard lock(sound.lifecycle);
        made = cubeb_stream_init(context->get(), &sound.stream, "Kestrane sound", nullptr, nullptr, choice.devid(),
                                 &params, latency, dataCallback, stateCallback, &sound.playback) == CUBEB_OK;
        if (!made) sound.stream = nullptr;
    }
    if (!made) {
        retireAudioContext(context);
        return MMSYSERR_BADDEVICEID;
    }
    const std::lock_guard lock(sound.lifecycle);
    context->streamMade();
    sound.context = context;
    return MMSYSERR_NOERROR;
}

struct PlayOutcome {
    std::mutex mutex;
    bool answered = false;   // the backend finished in time
    bool abandoned = false;  // the UI thread stopped waiting first
    MMRESULT result = MMSYSERR_NOERROR;
};

class SoundPlayer {
public:
    bool play(const WaveImage& image, bool loop) {
        stop();
        auto sound = std::make_shared<PlayingSound>(image, loop);
        auto outcome = std::make_shared<PlayOutcome>();
        runAudioJob(
            [sound, outcome, image](const std::shared_ptr<AudioContext>& context) {
                MMRESULT result = openSound(*sound, image, context);
                {
                    const std::lock_guard lock(outcome->mutex);
                    if (outcome->abandoned) result = MMSYSERR_ERROR;
                }
                {
                    const std::lock_guard lock(sound->lifecycle);
                    if (result == MMSYSERR_NOERROR) {
                        sound->started = true;
                        if (cubeb_stream_start(sound->stream) != CUBEB_OK) result = MMSYSERR_BADDEVICEID;
                    }
                }
                bool keep = false;
                {
                    const std::lock_guard lock(outcome->mutex);
                    keep = !outcome->abandoned && result == MMSYSERR_NOERROR;
                    if (!outcome->abandoned) {
                        outcome->answered = true;
                        outcome->result = result;
                    }
                }
                if (!keep) {
                    // Nobody waits for it, or it cannot play: it goes.
                    const std::lock_guard lock(sound->lifecycle);
                    destroySound(*sound);
                }
            },
            std::chrono::milliseconds(kServerAnswerMs));
        const std::lock_guard lock(outcome->mutex);
        if (!outcome->answered) {
            // It may yet start before the backend learns of this: silent then.
            outcome->abandoned = true;
            sound->playback.silence();
            noteSoundPlayFailure(kOutputNoAnswer);
            return false;
        }
        noteSoundPlayFailure(outcome->result);
        if (outcome->result != MMSYSERR_NOERROR) return false;
        m_sound = std::move(sound);
        return true;
    }

    // Silent at once; the stream is stopped and destroyed on a thread of its
    // own, whenever the sound server answers.
    void stop() {
        noteSoundPlayFailure(MMSYSERR_NOERROR);
        if (m_sound == nullptr) return;
        m_sound->playback.silence();
        std::thread([sound = std::move(m_sound)] {
            const std::lock_guard lock(sound->lifecycle);
            destroySound(*sound);
        }).detach();
        m_sound.reset();
    }

private:
    std::shared_ptr<PlayingSound> m_sound;
};

std::mutex& playerMutex() {
    static std::mutex mutex;
    return mutex;
}

SoundPlayer& player() {
    // Never destroyed: at exit a sound still playing is left to the process's
    // end rather than stopped on a server that may not answer.
    static auto* instance = new SoundPlayer;
    return *instance;
}

void stopSound() {
    const std::lock_guard lock(playerMutex());
    player().stop();
}

}  // namespace

bool sndPlaySoundImage(const void* image, std::size_t size, UINT flags) {
    const std::lock_guard lock(playerMutex());
    player().stop();
    if ((flags & SND_MEMORY) == 0 || (flags & SND_ASYNC) == 0) {
        return false;
    }
    const auto parsed = ParseWaveImage(static_cast<const std::uint8_t*>(image), size);
    if (!parsed) {
        return false;
    }
    return player().play(*parsed, (flags & SND_LOOP) != 0);
}

bool sndPlaySoundW(const void* sound, UINT flags) {
    if (sound == nullptr) {
        stopSound();
        return true;
    }
    const std::size_t extent = WaveImageExtent(static_cast<const std::uint8_t*>(sound));
    if (extent == 0) {
        stopSound();
        return false;
    }
    return sndPlaySoundImage(sound, extent, flags);
}

bool PlaySoundW(const wchar_t* sound, std::uintptr_t, UINT flags) {
    if (sound != nullptr && (flags & SND_MEMORY) != 0) {
        return sndPlaySoundW(sound, flags);
    }
    stopSound();
    return sound == nullptr;
}
