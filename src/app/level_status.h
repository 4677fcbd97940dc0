// The status line below the window's client area: the signal's peak level on
// each channel and, while it plays, the noise's RMS and peak level, in dBFS;
// a note when the two together may pass full scale; and on the right a place
// for the output's name and rate. UI thread.
#pragma once

#include <QStatusBar>

#include "dsp/signal_choices.h"

class QLabel;
class TfVireno;

// "-12.0" [dBFS] to one decimal; "off" for no level at all (-infinity).
QString DbfsFigure(double dbfs);

// Whether the signal's peak on either channel plus the noise's `noisePeak`
// [sample] can pass full scale (32767): the sound server's mix would clip.
bool MixMayClip(const SignalChoices& choices, double noisePeak);

class LevelStatus : public QStatusBar {
    Q_OBJECT
public:
    // Follows `window`'s levels and noise from now on.
    explicit LevelStatus(TfVireno* window, QWidget* parent = nullptr);

    // [px] Its height, fixed as the client area's size is, in the client
    // area's own font: the window is this, the menu bar and the client area high.
    static constexpr int kHeight = 20;
    // [px] The widest the output's text is shown.
    static constexpr int kOutputWidth = 150;

    // The permanent text on the right (the output and its rate); empty hides nothing.
    void setOutputText(const QString& text);
    // The speaker playing while the speakers are identified or calibrated
    // ("Identifying: Centre"); empty hides it.
    void setSpeakerText(const QString& text);

    // What each part shows now (for a reader and the tests).
    QString signalText() const;
    QString noiseText() const;   // empty while the noise is off
    QString clipText() const;    // empty unless the mix may clip
    QString outputText() const;
    QString speakerText() const;  // empty while hidden

private:
    void showLevels();
    void showNoise();

    TfVireno* m_window;
    QLabel* m_signal;
    QLabel* m_noise;
    QLabel* m_clip;
    QLabel* m_output;
    QLabel* m_speaker;
    double m_noisePeak = 0.0;  // [sample] of the noise playing; 0 while off
};
