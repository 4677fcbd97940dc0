#include "player/noise_player.h"

#include "platform/resources.h"
#include "platform/sound_player.h"

bool NoisePlayer::play(NoiseKind kind) { return PlayWaveResource(NoiseResourceName(kind)); }

void NoisePlayer::stop() {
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
    if (sndPlaySoundW(image, SND_ASYNC | SND_MEMORY | SND_LOOP)) {
        m_playing = true;
        return true;
    }
    m_report({PlayerFailure::Kind::sound, soundPlayFailure()});
    return false;
}
