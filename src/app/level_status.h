// The status line below the window's client area: the signal's peak level on
// each channel and, while it plays, the noise's RMS and peak level, in dBFS;
// a note when the two together may pass full scale; and on the right a place
// for the output's name and rate. UI thread.
#pragma once

#include <QStatusBar>

#include "dsp/signal_choices.h"

class QLabel;
class OutputLabel;
class TfVireno;

// "-12.0" [dBFS] to one decimal; "off" for no level at all (-infinity).
QString DbfsFigure(double dbfs);
// A channel's peak for `amplitude` (0..1, 0: switched off) as the status line
// reads it: its figure, "off", or "below -90.3" for a channel on whose
// samples round to 0 (under one step of 16 bits).
QString ChannelPeakFigure(double amplitude);

// Whether the signal's peak on either channel plus the noise's `noisePeak`
// [sample] can pass full scale (32767): the sound server's mix would clip
// (the status line says so only while the signal plays).
bool MixMayClip(const SignalChoices& choices, double noisePeak);

class LevelStatus : public QStatusBar {
    Q_OBJECT
public:
    // Follows `window`'s levels and noise from now on.
    explicit LevelStatus(TfVireno* window, QWidget* parent = nullptr);

    // [px] Its height, fixed as the client area's size is, in the client
    // area's own font: the window is this, the menu bar and the client area high.
    static constexpr int kHeight = 20;
    // The permanent text on the right, "name · rate" (or the name alone). It
    // takes the room the levels leave: a name too long for it is elided in
    // the middle, the rate kept whole, and the whole text is its tooltip.
    void setOutputText(const QString& text);
    // The speaker playing while the speakers are identified or calibrated
    // ("Identifying: Centre"); empty hides it.
    void setSpeakerText(const QString& text);

    // What each part shows now (for a reader and the tests).
    QString signalText() const;
    QString noiseText() const;   // empty while the noise is off
    QString clipText() const;    // empty unless the mix may clip
    QString outputText() const;        // whole, as set
    QString shownOutputText() const;   // as it fits
    QString speakerText() const;  // empty while hidden

private:
    void showLevels();
    void showNoise();

    TfVireno* m_window;
    QLabel* m_signal;
    QLabel* m_noise;
    QLabel* m_clip;
    OutputLabel* m_output;
    QLabel* m_speaker;
    double m_noisePeak = 0.0;  // [sample] of the noise playing; 0 while off
};
