#include "player/noise_player.h"

#include "dsp/signal_types.h"
#include "platform/qt/noise_loop.h"
#include "platform/device/output_devices.h"
#include "platform/qt/resources.h"
#include "platform/sound/sound_player.h"
#include "platform/sound/wave_image.h"

namespace {
// The loop made for a rate or a level that the sound player was last given.
// The sound may outlive its player (the window's noise ends with the
// program): it is let go only once another plays, and never at exit.
std::vector<std::uint8_t>& playedImage() {
    static auto* image = new std::vector<std::uint8_t>;
    return *image;
}

// The noise player whose handlers the sound player holds now, if any.
const NoisePlayer* g_watcher = nullptr;
}  // namespace

NoisePlayer::~NoisePlayer() {
    // The sound may play on (the window's noise ends with the program), but
    // its later notices must not reach a player that is gone.
    if (g_watcher != this) return;
    g_watcher = nullptr;
    onSoundPlayFailure({});
    onSoundPlayEnd({});
}

std::int32_t NoisePlayer::rate() { return static_cast<std::int32_t>(outputRate().value_or(kSampleRate)); }

bool NoisePlayer::play(NoiseKind kind, double levelDb, std::optional<Speaker> speaker) {
    const std::int32_t r = rate();
    // The stored loop as it is stored, through the resource, as ever.
    if (!speaker && NoiseStored(kind) && r == kSampleRate && levelDb == 0.0) return PlayWaveResource(NoiseResourceName(kind));
    std::vector<std::uint8_t> image = LeveledNoiseImage(kind, r, levelDb);
    if (image.empty()) {
        m_playing = false;
        m_report({PlayerFailure::Kind::noNoise});
        return false;
    }
    if (!playImage(image.data(), speaker)) return false;
    playedImage().swap(image);  // the one before is no longer played
    return true;
}

void NoisePlayer::stop() {
    m_playedOut.cancel();
    PlaySoundW(nullptr, 0, SND_SYNC);
    m_playing = false;
}

bool NoisePlayer::PlayWaveResource(const wchar_t* name) {
    // A missing loop plays nothing; the window never said so, the command
    // line does.
    m_playing = false;
    const HRSRC found = FindResourceW(0, name, L"WAVE");
    const HRESLOAD loaded = found != 0 ? LoadResource(0, found) : 0;
    const void* image = loaded != 0 ? LockResource(loaded) : nullptr;
    if (image == nullptr) {
        m_report({PlayerFailure::Kind::noNoise});
        return false;
    }
    return playImage(image);
}

void NoisePlayer::watchFailures() {
    // The server's answer to the start, and a failure while it plays (the
    // device gone, the server lost or hung), come later, by message.
    g_watcher = this;
    onSoundPlayStart({});  // a walk's, if one played before
    onSoundPlayFailure([this](MMRESULT why) {
        m_playing = false;
        m_report(SoundFailure(why));
    });
}

bool NoisePlayer::playFor(NoiseKind kind, double levelDb, std::int64_t frames, std::function<void()> ended,
                          std::optional<Speaker> speaker) {
    m_playedOut.cancel();
    m_playing = false;
    std::vector<std::uint8_t> image = LeveledNoiseImage(kind, rate(), levelDb);
    if (image.empty() || frames <= 0) {
        m_report({PlayerFailure::Kind::noNoise});
        return false;
    }
    watchFailures();
    onSoundPlayEnd([this, ended = std::move(ended)] {
        m_playing = false;
        m_playedOut.await(ended);
    });
    if (!playSoundFrames(image.data(), image.size(), static_cast<std::uint64_t>(frames), speaker)) {
        m_report(SoundFailure(soundPlayFailure()));
        return false;
    }
    playedImage().swap(image);
    m_playing = true;
    return true;
}

bool NoisePlayer::playImage(const void* image, std::optional<Speaker> speaker) {
    // An image of ours or a stored one: its RIFF header bounds it.
    m_playedOut.cancel();
    m_playing = false;
    watchFailures();
    constexpr UINT kFlags = SND_ASYNC | SND_MEMORY | SND_LOOP;
    const auto* bytes = static_cast<const std::uint8_t*>(image);
    if (speaker ? playSoundOnSpeaker(image, WaveImageExtent(bytes), *speaker, kFlags) : sndPlaySoundW(image, kFlags)) {
        m_playing = true;
        return true;
    }
    m_report(SoundFailure(soundPlayFailure()));
    return false;
}
