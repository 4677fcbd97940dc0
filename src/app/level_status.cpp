#include "app/level_status.h"

#include <QLabel>

#include <algorithm>
#include <cmath>

#include "dsp/noise_level.h"
#include "platform/noise_loop.h"
#include "player/noise_player.h"
#include "ui/vireno.h"

QString DbfsFigure(double dbfs) {
    if (std::isinf(dbfs) && dbfs < 0) return QStringLiteral("off");
    // -0.04 would read "-0.0".
    const double shown = std::round(dbfs * 10.0) / 10.0;
    return QString::number(shown == 0.0 ? 0.0 : shown, 'f', 1);
}

bool MixMayClip(const SignalChoices& choices, double noisePeak) {
    const double signalPeak = std::max(SinePeak(choices.left_amplitude), SinePeak(choices.right_amplitude));
    return signalPeak + noisePeak > kFullScalePeak;
}

LevelStatus::LevelStatus(TfVireno* window, QWidget* parent) : QStatusBar(parent), m_window(window) {
    setObjectName(QStringLiteral("levelStatus"));
    setSizeGripEnabled(false);
    setFont(window->font());
    setFixedHeight(kHeight);
    auto label = [this](const char* name) {
        auto* l = new QLabel(this);
        l->setObjectName(QString::fromLatin1(name));
        return l;
    };
    m_signal = label("signalLevel");
    m_noise = label("noiseLevel");
    m_clip = label("clipWarning");
    m_output = label("outputStatus");
    m_speaker = label("speakerStatus");
    m_speaker->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    m_speaker->hide();
    m_signal->setToolTip(QStringLiteral("The signal's peak level on each channel (a full-scale sine is 0 dBFS)"));
    m_noise->setToolTip(QStringLiteral("The noise's RMS and peak level (AES17: a full-scale sine's RMS is 0 dBFS)"));
    m_clip->setToolTip(QStringLiteral("The signal's peak plus the noise's peak passes full scale: the mix may clip"));
    // The window's width is the client area's: no text here may widen it. The
    // signal's and the clip note's are short and shown whole; the noise's
    // takes what is left; the output's at most kOutputWidth.
    m_noise->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    m_output->setMaximumWidth(kOutputWidth);
    addWidget(m_signal);
    addWidget(m_noise, 1);
    addWidget(m_clip);
    addWidget(m_speaker, 1);
    addPermanentWidget(m_output);
    connect(window, &TfVireno::levelsChanged, this, &LevelStatus::showLevels);
    connect(window, &TfVireno::noiseChanged, this, &LevelStatus::showNoise);
    showNoise();
}

void LevelStatus::setOutputText(const QString& text) { m_output->setText(text); }

void LevelStatus::setSpeakerText(const QString& text) {
    m_speaker->setText(text);
    m_speaker->setVisible(!text.isEmpty());
}

QString LevelStatus::speakerText() const { return m_speaker->isHidden() ? QString() : m_speaker->text(); }

QString LevelStatus::signalText() const { return m_signal->text(); }
QString LevelStatus::noiseText() const { return m_noise->isHidden() ? QString() : m_noise->text(); }
QString LevelStatus::clipText() const { return m_clip->isHidden() ? QString() : m_clip->text(); }
QString LevelStatus::outputText() const { return m_output->text(); }

void LevelStatus::showLevels() {
    // The peak a channel's table holds, as BuildSineTable rounds it.
    const SignalChoices& c = m_window->choices();
    const double left = PeakDbfs(SinePeak(c.left_amplitude));
    const double right = PeakDbfs(SinePeak(c.right_amplitude));
    const bool anyOn = std::isfinite(left) || std::isfinite(right);
    m_signal->setText(QStringLiteral("L %1  R %2").arg(DbfsFigure(left), DbfsFigure(right)) +
                      (anyOn ? QStringLiteral(" dBFS") : QString()));
    const bool clip = MixMayClip(c, m_noisePeak);
    m_clip->setText(clip ? QStringLiteral("May clip") : QString());
    m_clip->setVisible(clip);
}

void LevelStatus::showNoise() {
    const auto measured = m_window->WhiteRunning ? MeasureNoise(m_window->noiseKind(), NoisePlayer::rate(), m_window->noiseLevel()) : std::nullopt;
    m_noisePeak = measured ? measured->peak : 0.0;
    if (measured)
        m_noise->setText(QStringLiteral("Noise %1 RMS, %2 peak dBFS")
                             .arg(DbfsFigure(RmsDbfs(measured->rms)), DbfsFigure(PeakDbfs(measured->peak))));
    m_noise->setVisible(measured.has_value());
    showLevels();
}
