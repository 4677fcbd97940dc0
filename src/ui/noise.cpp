// The white-noise overlay: a looping sound of its own, mixed by the sound
// server with whatever the generator plays.
#include "ui/vireno.h"

#include "platform/dialogs.h"
#include "platform/output_devices.h"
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
    // A failure at any step plays nothing and is not reported, but for the
    // output's own: the user is told which device is missing, or that the
    // sound server does not answer.
    const HRSRC found = FindResourceW(0, name, L"WAVE");
    if (found == 0) return;
    const HRESLOAD loaded = LoadResource(0, found);
    if (loaded == 0) return;
    const void* image = LockResource(loaded);
    if (image == nullptr) return;
    if (sndPlaySoundW(image, SND_ASYNC | SND_MEMORY | SND_LOOP)) return;
    if (const MMRESULT why = soundPlayFailure(); why != MMSYSERR_NOERROR)
        MessageDlgWarning(L"Error playing sound.\r" + QString::fromStdString(outputFailureText(why)).toStdWString());
}
