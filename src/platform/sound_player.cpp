#include "platform/sound_player.h"

#include <cubeb/cubeb.h>

#include <algorithm>
#include <atomic>
#include <cstring>
#include <memory>
#include <mutex>

#include "platform/output_devices.h"
#include "platform/wave_image.h"

namespace {

// What the audio thread reads: the immutable image and a read position that
// only the audio thread moves.
class Playback {
public:
    Playback(const WaveImage& image, bool loop) : m_image(image), m_loop(loop) {}

    long render(std::uint8_t* output, long frames) {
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
        // Released so that the UI thread, loading it after the stream is
        // destroyed, sees every write of the audio thread before it frees this.
        m_position.store(position, std::memory_order_release);
        return static_cast<long>(written);
    }

    std::size_t position() const { return m_position.load(std::memory_order_acquire); }

private:
    std::size_t outputBlock() const { return std::size_t{2} * m_image.channels; }

    // The stream takes 16-bit little-endian samples, the image's own 16-bit
    // layout; 8-bit unsigned samples are widened on the way.
    void copyFrames(std::uint8_t* out, std::size_t first, std::size_t count) const {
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
    std::atomic<std::size_t> m_position{0};  // [frames]
};

long dataCallback(cubeb_stream*, void* user, const void*, void* output, long frames) {
    return static_cast<Playback*>(user)->render(static_cast<std::uint8_t*>(output), frames);
}

// A sound that fails while playing goes unnoticed, as the program wants it.
void stateCallback(cubeb_stream*, void*, cubeb_state) {}

class SoundPlayer {
public:
    ~SoundPlayer() {
        stop();
        if (m_context != nullptr) {
            cubeb_destroy(m_context);
        }
    }

    bool play(const WaveImage& image, bool loop) {
        stop();
        // The context is made on first use and kept: a later call after a
        // failure tries again, so a sound server started late is found.
        if (m_context == nullptr && cubeb_init(&m_context, "Kestrane", nullptr) != CUBEB_OK) {
            m_context = nullptr;
            return false;
        }
        auto playback = std::make_unique<Playback>(image, loop);
        cubeb_stream_params params{};
        params.format = CUBEB_SAMPLE_S16LE;
        params.rate = image.samplesPerSec;
        params.channels = image.channels;
        params.layout = image.channels == 1 ? CUBEB_LAYOUT_MONO : CUBEB_LAYOUT_STEREO;
        params.prefs = CUBEB_STREAM_PREF_NONE;
        // Latency does not matter for a background sound: it starts as soon
        // as the buffer is filled and stops when the stream goes. A quarter
        // of a second of buffering keeps it clear of underruns on a busy
        // machine (cubeb takes at most 96000 frames).
        const std::uint32_t latency = image.samplesPerSec / 4;
        // The device the generator plays to, so that the two are heard together.
        const CubebOutputChoice choice(m_context);
        if (choice.missing()) {
            return false;
        }
        cubeb_stream* stream = nullptr;
        if (cubeb_stream_init(m_context, &stream, "Kestrane sound", nullptr, nullptr, choice.devid(), &params, latency,
                              dataCallback, stateCallback, playback.get()) != CUBEB_OK) {
            return false;
        }
        if (cubeb_stream_start(stream) != CUBEB_OK) {
            cubeb_stream_destroy(stream);
            return false;
        }
        m_stream = stream;
        m_playback = std::move(playback);
        return true;
    }

    void stop() {
        if (m_stream == nullptr) {
            return;
        }
        cubeb_stream_stop(m_stream);
        cubeb_stream_destroy(m_stream);
        m_stream = nullptr;
        // The callback has run for the last time; this load pairs with its
        // final store before the playback state goes.
        static_cast<void>(m_playback->position());
        m_playback.reset();
    }

private:
    cubeb* m_context = nullptr;
    cubeb_stream* m_stream = nullptr;
    std::unique_ptr<Playback> m_playback;
};

std::mutex& playerMutex() {
    static std::mutex mutex;
    return mutex;
}

SoundPlayer& player() {
    static SoundPlayer instance;
    return instance;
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
