// The noise overlay: a looping sound of its own, white or pink, mixed by the
// sound server with whatever the generator plays.
#include "ui/vireno.h"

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
}

void TfVireno::chooseNoise(NoiseKind kind) {
    if (kind == m_noiseKind) return;
    m_noiseKind = kind;
    // The player plays one sound at a time: the new loop replaces the old.
    if (WhiteRunning) playChosenNoise();
    showNoiseCaption();
}

void TfVireno::playChosenNoise() { m_noise.play(m_noiseKind); }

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
