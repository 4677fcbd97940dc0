// The Noise menu of the menu bar: which noise the window's noise button plays,
// white (as ever) or pink, and at which level, both remembered across runs. UI thread.
#pragma once

#include <QMenu>

#include "player/noise_kind.h"

class TfVireno;

// "White noise", "Pink noise" and the two calibration noises ("Calibration
// noise, 500 Hz-2 kHz", "Calibration noise, 20 Hz-20 kHz", its mnemonic the figure 2), the window's
// present choice checked, and a
// "Noise level" submenu of kNoiseLevelSteps. Choosing one hands it to the
// window (a noise playing switches at once) and remembers it.
class NoiseMenu : public QMenu {
    Q_OBJECT
public:
    NoiseMenu(TfVireno* window, QWidget* parent = nullptr);

    // The levels offered [dB], loudest first.
    static constexpr double kNoiseLevelSteps[] = {0, -3, -6, -10, -12, -20, -30, -40, -60};

private:
    void choose(NoiseKind kind);
    void chooseLevel(double db);

    TfVireno* m_window;
    QAction* m_white;
    QAction* m_pink;
    QAction* m_calibrationBand;
    QAction* m_calibrationWide;
    QMenu* m_levels;
};

// The noise remembered (white when none is, or what is stored is unknown).
NoiseKind rememberedNoise();
void rememberNoise(NoiseKind kind);
// The noise level remembered [dB] (0 when none is, or what is stored is not a level the noise takes).
double rememberedNoiseLevel();
void rememberNoiseLevel(double db);
