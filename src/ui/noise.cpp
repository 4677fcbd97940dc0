// The noise overlay: a looping sound of its own, white or pink, mixed by the
// sound server with whatever the generator plays.
#include "ui/vireno.h"

#include <algorithm>
#include <cmath>

#include "dsp/noise_level.h"
#include "widgets/widgets.h"

void TfVireno::btnAddWhiteNoiseClick(QObject*) {
    if (WhiteRunning) {
        m_noise.stop();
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

void TfVireno::playChosenNoise() { m_noise.play(m_noiseKind, m_noiseLevel); }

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

void TfVireno::PlayWaveResource(const wchar_t* name) { m_noise.PlayWaveResource(name); }
