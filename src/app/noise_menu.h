// The Noise menu of the menu bar: which noise the window's noise button plays,
// white (as ever) or pink, remembered across runs. UI thread.
#pragma once

#include <QMenu>

#include "player/noise_kind.h"

class TfVireno;

// "White noise" and "Pink noise", the window's present choice checked.
// Choosing one hands it to the window (a noise playing switches at once) and
// remembers it.
class NoiseMenu : public QMenu {
    Q_OBJECT
public:
    NoiseMenu(TfVireno* window, QWidget* parent = nullptr);

private:
    void choose(NoiseKind kind);

    TfVireno* m_window;
    QAction* m_white;
    QAction* m_pink;
};

// The noise remembered (white when none is, or what is stored is unknown).
NoiseKind rememberedNoise();
void rememberNoise(NoiseKind kind);
