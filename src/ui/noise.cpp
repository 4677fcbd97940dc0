// The noise overlay: a looping sound of its own, white or pink, mixed by the
// sound server with whatever the generator plays.
#include "ui/vireno.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <vector>

#include "dsp/noise_level.h"
#include "platform/dialogs.h"
#include "platform/output_devices.h"
#include "platform/resources.h"
#include "platform/sound_player.h"
#include "ui/noise_loop.h"
#include "widgets/widgets.h"

namespace {

// The leveled loop the player was last given. The player reads it until the
// sound is stopped or replaced, maybe after the window is gone: it is let go
// only once a new one plays, and never at exit.
std::vector<std::uint8_t>& playedNoiseImage() {
    static auto* image = new std::vector<std::uint8_t>;
    return *image;
}

// The output's own reasons for a sound that did not start; any other fails quietly.
void reportSoundFailure() {
    if (const MMRESULT why = soundPlayFailure(); why != MMSYSERR_NOERROR)
        MessageDlgWarning(L"Error playing sound.\r" + QString::fromStdString(outputFailureText(why)).toStdWString());
}

}  // namespace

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
    emit noiseChanged();
}

void TfVireno::chooseNoise(NoiseKind kind) {
    if (kind == m_noiseKind) return;
    m_noiseKind = kind;
    // The player plays one sound at a time: the new loop replaces the old.
    if (WhiteRunning) playChosenNoise();
    showNoiseCaption();
    emit noiseChanged();
}

void TfVireno::chooseNoiseLevel(double db) {
    db = std::isnan(db) ? kNoiseLevelMax : std::clamp(db, kNoiseLevelMin, kNoiseLevelMax);
    if (db == m_noiseLevel) return;
    m_noiseLevel = db;
    if (WhiteRunning) playChosenNoise();
    emit noiseChanged();
}

void TfVireno::playChosenNoise() {
    // At 0 dB the stored loop itself, as ever.
    if (m_noiseLevel == 0.0) {
        PlayWaveResource(NoiseResourceName(m_noiseKind));
        return;
    }
    std::vector<std::uint8_t> image = LeveledNoiseImage(m_noiseKind, m_noiseLevel);
    if (image.empty()) return;  // not stored: nothing to play, as PlayWaveResource
    // The copy keeps the stored image's RIFF header, which bounds it.
    if (!sndPlaySoundW(image.data(), SND_ASYNC | SND_MEMORY | SND_LOOP)) {
        reportSoundFailure();
        return;
    }
    playedNoiseImage().swap(image);  // the old one is no longer played
}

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
    reportSoundFailure();
}
