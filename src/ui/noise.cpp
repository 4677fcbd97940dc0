// The white-noise overlay: a looping sound of its own, mixed by the sound
// server with whatever the generator plays.
#include "ui/vireno.h"

#include "platform/resources.h"
#include "platform/sound_player.h"
#include "widgets/widgets.h"

void TfVireno::btnAddWhiteNoiseClick(QObject*) {
    if (WhiteRunning) {
        PlaySoundW(nullptr, 0, SND_SYNC);
        btnAddWhiteNoise->setText(QStringLiteral("White Noise OFF"));
        WhiteRunning = false;
    } else {
        PlayWaveResource(L"WhiteNoise");
        btnAddWhiteNoise->setText(QStringLiteral("White Noise ON"));
        WhiteRunning = true;
    }
}

void TfVireno::PlayWaveResource(const wchar_t* name) {
    // A failure at any step plays nothing and is not reported.
    const HRSRC found = FindResourceW(0, name, L"WAVE");
    if (found == 0) return;
    const HRESLOAD loaded = LoadResource(0, found);
    if (loaded == 0) return;
    const void* image = LockResource(loaded);
    if (image == nullptr) return;
    sndPlaySoundW(image, SND_ASYNC | SND_MEMORY | SND_LOOP);
}
