#include "app/level_status.h"

#include <QLabel>

#include <algorithm>
#include <cmath>

#include "dsp/noise_level.h"
#include "ui/noise_loop.h"
#include "ui/vireno.h"

QString DbfsText(double dbfs) {
    if (std::isinf(dbfs) && dbfs < 0) return QStringLiteral("off");
    // -0.04 would read "-0.0".
    const double shown = std::round(dbfs * 10.0) / 10.0;
    return QString::number(shown == 0.0 ? 0.0 : shown, 'f', 1) + QStringLiteral(" dBFS");
}

bool MixMayClip(const SignalChoices& choices, double noisePeak) {
    const double signalPeak = std::max(SinePeak(choices.left_amplitude), SinePeak(choices.right_amplitude));
    return signalPeak + noisePeak > kFullScalePeak;
}

LevelStatus::LevelStatus(TfVireno* window, QWidget* parent) : QStatusBar(parent), m_window(window) {
    setObjectName(QStringLiteral("levelStatus"));
    setSizeGripEnabled(false);
    // The window's width is the client area's: no text here may widen it.
    auto label = [this](const char* name) {
        auto* l = new QLabel(this);
        l->setObjectName(QString::fromLatin1(name));
        l->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
        return l;
    };
    m_signal = label("signalLevel");
    m_noise = label("noiseLevel");
    m_clip = label("clipWarning");
    m_output = label("outputStatus");
    m_signal->setToolTip(QStringLiteral("The signal's peak level on each channel (a full-scale sine is 0 dBFS)"));
    m_noise->setToolTip(QStringLiteral("The noise's RMS and peak level (AES17: a full-scale sine's RMS is 0 dBFS)"));
    m_clip->setToolTip(QStringLiteral("The signal's peak plus the noise's peak passes full scale: the mix may clip"));
    m_clip->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Preferred);  // two words, always whole
    addWidget(m_signal, 3);
    addWidget(m_noise, 4);
    addWidget(m_clip);
    addPermanentWidget(m_output, 2);
    connect(window, &TfVireno::levelsChanged, this, &LevelStatus::showLevels);
    connect(window, &TfVireno::noiseChanged, this, &LevelStatus::showNoise);
    showNoise();
}

void LevelStatus::setOutputText(const QString& text) { m_output->setText(text); }

QString LevelStatus::signalText() const { return m_signal->text(); }
QString LevelStatus::noiseText() const { return m_noise->isHidden() ? QString() : m_noise->text(); }
QString LevelStatus::clipText() const { return m_clip->isHidden() ? QString() : m_clip->text(); }
QString LevelStatus::outputText() const { return m_output->text(); }

void LevelStatus::showLevels() {
    // The peak a channel's table holds, as BuildSineTable rounds it.
    const SignalChoices& c = m_window->choices();
    m_signal->setText(QStringLiteral("L %1  R %2")
                          .arg(DbfsText(PeakDbfs(SinePeak(c.left_amplitude))), DbfsText(PeakDbfs(SinePeak(c.right_amplitude)))));
    const bool clip = MixMayClip(c, m_noisePeak);
    m_clip->setText(clip ? QStringLiteral("May clip") : QString());
    m_clip->setVisible(clip);
}

void LevelStatus::showNoise() {
    const auto measured = m_window->WhiteRunning ? MeasureNoise(m_window->noiseKind(), m_window->noiseLevel()) : std::nullopt;
    m_noisePeak = measured ? measured->peak : 0.0;
    if (measured)
        m_noise->setText(QStringLiteral("Noise %1 RMS, %2 peak")
                             .arg(DbfsText(RmsDbfs(measured->rms)), DbfsText(PeakDbfs(measured->peak))));
    m_noise->setVisible(measured.has_value());
    showLevels();
}
