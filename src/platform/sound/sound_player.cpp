#include "platform/sound/sound_player.h"

#include <cstring>
#include <optional>
#include <vector>

#include "platform/device/output_devices.h"
#include "platform/sound/wave_image.h"
#include "platform/device/wave_out.h"

namespace {

// The image's frames as the device plays them: 16-bit stereo, a mono sound
// on both sides, 8-bit samples widened; for a `solo` side (0 left, 1 right)
// the first channel there and silence on the other.
std::vector<std::int16_t> stereoFrames(const WaveImage& image, std::optional<int> solo) {
    std::vector<std::int16_t> out(image.frames * 2);
    auto sample = [&](std::size_t index) -> std::int16_t {
        if (image.bitsPerSample != 16) return static_cast<std::int16_t>((image.data[index] ^ 0x80u) << 8);
        std::int16_t value = 0;
        std::memcpy(&value, image.data + 2 * index, sizeof value);
        return value;
    };
    const std::size_t channels = image.channels;
    if (solo) {
        for (std::size_t i = 0; i < image.frames; ++i) out[2 * i + static_cast<std::size_t>(*solo)] = sample(i * channels);
        return out;
    }
    for (std::size_t i = 0; i < image.frames; ++i) {
        out[2 * i] = sample(i * channels);
        out[2 * i + 1] = sample(i * channels + channels - 1);
    }
    return out;
}

// One sound at a time on a wave-out device of its own, a single header
// looping (or played once). Its messages come here, not to the window.
class SoundPlayer final : public WaveMessageTarget {
public:
    // `speaker`: that one alone. `frames` [frames]: 0 plays the image once
    // (or, with `loop`, until stopped); otherwise exactly that many, the image
    // repeated as need be.
    bool play(const WaveImage& image, bool loop, std::optional<Speaker> speaker = std::nullopt, std::uint64_t frames = 0) {
        stop();
        if (!IsOutputRate(static_cast<std::int32_t>(image.samplesPerSec))) return false;
        // One speaker: both sides go to it on a surround output, the right
        // one silent so that nothing is summed; a stereo output keeps its sides.
        std::optional<int> solo;
        std::optional<SpeakerPair> pair;
        if (speaker) {
            solo = *speaker == Speaker::frontRight ? 1 : 0;
            pair = SpeakerPair{*speaker, *speaker};
        }
        m_frames = stereoFrames(image, solo);
        const WAVEFORMATEX format{WAVE_FORMAT_PCM, 2, image.samplesPerSec, image.samplesPerSec * 4, 4, 16, 0};
        HWAVEOUT device = 0;
        m_openedAtOnce = false;
        const MMRESULT opened = waveOutOpenOnServer(&device, &format, this, "Noise", pair);
        if (opened != MMSYSERR_NOERROR) {
            noteSoundPlayFailure(opened, selectedOutputDevice());
            m_frames.clear();
            return false;
        }
        m_device = device;
        const std::uint64_t length = m_frames.size() / 2;  // [frames] of the image
        m_header = WAVEHDR{};
        m_header.lpData = reinterpret_cast<char*>(m_frames.data());
        m_header.dwBufferLength = static_cast<DWORD>(length * 4);
        m_tail = WAVEHDR{};
        m_tail.lpData = m_header.lpData;
        m_headersLeft = 1;
        if (frames > 0) {
            // Whole passes of the image, then the start of one more: to the frame.
            const std::uint64_t passes = frames / length;
            const std::uint64_t rest = frames % length;
            m_header.dwFlags = WHDR_BEGINLOOP | WHDR_ENDLOOP;
            m_header.dwLoops = static_cast<DWORD>(passes);
            m_tail.dwBufferLength = static_cast<DWORD>(rest * 4);
            m_headersLeft = (passes > 0 ? 1 : 0) + (rest > 0 ? 1 : 0);
        } else if (loop) {
            m_header.dwFlags = WHDR_BEGINLOOP | WHDR_ENDLOOP;
            m_header.dwLoops = 0xFFFFFFFF;
        }
        const bool queued = (frames > 0 && m_header.dwLoops == 0) || queue(m_header);
        if (!queued || (m_tail.dwBufferLength > 0 && !queue(m_tail))) {
            stop();
            return false;
        }
        if (m_openedAtOnce) reportSoundPlayStart();
        return true;
    }

    void onEnded(std::function<void()> handler) { m_ended = std::move(handler); }

    // Never waits on the server: the device layer's close does not.
    void stop() {
        noteSoundPlayFailure(MMSYSERR_NOERROR);
        closeDevice();
    }

    // From waveOutProcessNotices (UI thread): a failure ends the sound and
    // says why; a sound played once ends with its header.
    void postMessage(UINT msg, HWAVEOUT device, WAVEHDR*) override {
        // An output that needs no answer says so within the open, before its handle is ours.
        if (msg == MM_WOM_OPEN && m_device == 0) m_openedAtOnce = true;
        if (device != m_device || m_device == 0) return;
        if (msg == MM_WOM_OPEN) {
            reportSoundPlayStart();
        } else if (msg == kWomFailed) {
            const MMRESULT why = waveOutFailure(device);
            const std::string output = waveOutDevice(device);
            closeDevice();
            reportSoundPlayFailure(why, output);
        } else if (msg == MM_WOM_DONE && --m_headersLeft <= 0) {
            // Played to its end: what the server still holds plays out.
            closeDevice();
            // A copy: the handler may start the next sound, which replaces it.
            if (const auto ended = m_ended) ended();
        }
    }

private:
    bool queue(WAVEHDR& header) {
        return waveOutPrepareHeader(m_device, &header, kWaveHdrSize) == MMSYSERR_NOERROR &&
               waveOutWrite(m_device, &header, kWaveHdrSize) == MMSYSERR_NOERROR;
    }

    void closeDevice() {
        if (m_device == 0) return;
        // Forgotten first: the messages the close itself posts are not ours.
        const HWAVEOUT device = m_device;
        m_device = 0;
        waveOutReset(device);
        waveOutUnprepareHeader(device, &m_header, kWaveHdrSize);
        waveOutUnprepareHeader(device, &m_tail, kWaveHdrSize);
        waveOutClose(device);
        // The reset guarantees the buffer is never read again.
        m_frames.clear();
        m_frames.shrink_to_fit();
    }

    HWAVEOUT m_device = 0;
    WAVEHDR m_header{};
    WAVEHDR m_tail{};       // a limited play's last, partial pass
    int m_headersLeft = 0;  // queued and not yet back
    bool m_openedAtOnce = false;  // the open posted its MM_WOM_OPEN before it returned
    std::vector<std::int16_t> m_frames;
    std::function<void()> m_ended;  // a sound played once reached its end
};

SoundPlayer& player() {
    // Never destroyed: a device closed at exit still finds its target.
    static auto* instance = new SoundPlayer;
    return *instance;
}

}  // namespace

bool sndPlaySoundImage(const void* image, std::size_t size, UINT flags) {
    player().stop();
    if ((flags & SND_MEMORY) == 0 || (flags & SND_ASYNC) == 0) return false;
    const auto parsed = ParseWaveImage(static_cast<const std::uint8_t*>(image), size);
    if (!parsed) return false;
    return player().play(*parsed, (flags & SND_LOOP) != 0);
}

bool playSoundFrames(const void* image, std::size_t size, std::uint64_t frames, std::optional<Speaker> speaker) {
    player().stop();
    const auto parsed = ParseWaveImage(static_cast<const std::uint8_t*>(image), size);
    if (!parsed || frames == 0 || parsed->frames == 0) return false;
    return player().play(*parsed, true, speaker, frames);
}

bool playSoundOnSpeaker(const void* image, std::size_t size, Speaker speaker, UINT flags) {
    player().stop();
    if ((flags & SND_MEMORY) == 0 || (flags & SND_ASYNC) == 0) return false;
    const auto parsed = ParseWaveImage(static_cast<const std::uint8_t*>(image), size);
    if (!parsed) return false;
    return player().play(*parsed, (flags & SND_LOOP) != 0, speaker);
}

void onSoundPlayEnd(std::function<void()> handler) { player().onEnded(std::move(handler)); }

bool sndPlaySoundW(const void* sound, UINT flags) {
    if (sound == nullptr) {
        player().stop();
        return true;
    }
    const std::size_t extent = WaveImageExtent(static_cast<const std::uint8_t*>(sound));
    if (extent == 0) {
        player().stop();
        return false;
    }
    return sndPlaySoundImage(sound, extent, flags);
}

bool PlaySoundW(const wchar_t* sound, std::uintptr_t, UINT flags) {
    if (sound != nullptr && (flags & SND_MEMORY) != 0) return sndPlaySoundW(sound, flags);
    player().stop();
    return sound == nullptr;
}
