// The noise overlay: a looping sound of its own, white or pink, mixed by the
// sound server with whatever the generator plays.
#include "ui/generator_window.h"

#include <algorithm>
#include <cmath>

#include "dsp/noise_level.h"
#include "widgets/widgets.h"

void TfVireno::btnAddWhiteNoiseClick(QObject*) {
    if (WhiteRunning()) {
        m_noise.stop();
    } else {
        // A failure, now or later, is the noise player's to report (noiseFailed).
        m_noiseClicked = true;
        playChosenNoise();
    }
    m_noiseClicked = true;
    showNoiseCaption();
    emit noiseChanged();
}

void TfVireno::chooseNoise(NoiseKind kind) {
    if (kind == m_noiseKind) return;
    m_noiseKind = kind;
    // The player plays one sound at a time: the new loop replaces the old.
    if (WhiteRunning()) playChosenNoise();
    showNoiseCaption();
    emit noiseChanged();
}

void TfVireno::chooseNoiseLevel(double db) {
    db = std::isnan(db) ? kNoiseLevelMax : std::clamp(db, kNoiseLevelMin, kNoiseLevelMax);
    if (db == m_noiseLevel) return;
    m_noiseLevel = db;
    if (WhiteRunning()) playChosenNoise();
    emit noiseChanged();
}

void TfVireno::playChosenNoise() { m_noise.play(m_noiseKind, m_noiseLevel); }

void TfVireno::showNoiseCaption() {
    // With white chosen these are the button's captions of old, to the letter;
    // every other noise is named the same way, in as few letters, to fit the button.
    const QString name = m_noiseKind == NoiseKind::pink              ? QStringLiteral("Pink Noise")
                         : m_noiseKind == NoiseKind::calibrationBand ? QStringLiteral("Band Noise")
                         : m_noiseKind == NoiseKind::calibrationWide ? QStringLiteral("Wide Noise")
                                                                     : QStringLiteral("White Noise");
    QString caption;
    if (!m_noiseClicked)
        caption = QStringLiteral(" Add ") + name;
    else if (WhiteRunning())
        caption = name + QStringLiteral(" ON");
    else
        caption = name + QStringLiteral(" OFF");
    btnAddWhiteNoise->setText(caption);
}

void TfVireno::PlayWaveResource(const wchar_t* name) { m_noise.PlayWaveResource(name); }
