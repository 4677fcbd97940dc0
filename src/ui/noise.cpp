// The noise overlay: a looping sound of its own, white or pink, mixed by the
// sound server with whatever the generator plays.
#include "ui/vireno.h"

#include "platform/dialogs.h"
#include "platform/output_devices.h"
#include "platform/resources.h"
#include "platform/sound_player.h"
#include "widgets/widgets.h"

void TfVireno::btnAddWhiteNoiseClick(QObject*) {
    if (WhiteRunning) {
        PlaySoundW(nullptr, 0, SND_SYNC);
        WhiteRunning = false;
    } else {
        playChosenNoise();
        WhiteRunning = true;
    }
    m_noiseClicked = true;
    showNoiseCaption();
}

void TfVireno::chooseNoise(NoiseKind kind) {
    if (kind == m_noiseKind) return;
    m_noiseKind = kind;
    // The player plays one sound at a time: the new loop replaces the old.
    if (WhiteRunning) playChosenNoise();
    showNoiseCaption();
}

void TfVireno::playChosenNoise() { PlayWaveResource(NoiseResourceName(m_noiseKind)); }

void TfVireno::showNoiseCaption() {
    // With white chosen these are the button's captions of old, to the letter.
    const bool pink = m_noiseKind == NoiseKind::pink;
    QString caption;
    if (!m_noiseClicked)
        caption = pink ? QStringLiteral(" Add Pink Noise") : QStringLiteral(" Add White Noise");
    else if (WhiteRunning)
        caption = pink ? QStringLiteral("Pink Noise ON") : QStringLiteral("White Noise ON");
    else
        caption = pink ? QStringLiteral("Pink Noise OFF") : QStringLiteral("White Noise OFF");
    btnAddWhiteNoise->setText(caption);
}

namespace {
void warnSoundFailure(MMRESULT why) {
    if (const std::string text = outputFailureText(why); !text.empty())
        MessageDlgWarning(L"Error playing sound.\r" + QString::fromStdString(text).toStdWString());
}
}  // namespace

void TfVireno::PlayWaveResource(const wchar_t* name) {
    // A failure at any step plays nothing and is not reported, but for the
    // output's own: the user is told which device is missing, or that the
    // sound server does not answer, also when the server says so later.
    onSoundPlayFailure(&warnSoundFailure);
    const HRSRC found = FindResourceW(0, name, L"WAVE");
    if (found == 0) return;
    const HRESLOAD loaded = LoadResource(0, found);
    if (loaded == 0) return;
    const void* image = LockResource(loaded);
    if (image == nullptr) return;
    if (sndPlaySoundW(image, SND_ASYNC | SND_MEMORY | SND_LOOP)) return;
    warnSoundFailure(soundPlayFailure());
}
