#include "app/level_status.h"

#include <QFontMetrics>
#include <QLabel>
#include <QPainter>

#include <algorithm>
#include <cmath>

#include "dsp/noise_level.h"
#include "platform/qt/noise_loop.h"
#include "player/noise_player.h"
#include "player/signal_player.h"
#include "ui/generator_window.h"

QString DbfsFigure(double dbfs) {
    if (std::isinf(dbfs) && dbfs < 0) return QStringLiteral("off");
    // -0.04 would read "-0.0".
    const double shown = std::round(dbfs * 10.0) / 10.0;
    return QString::number(shown == 0.0 ? 0.0 : shown, 'f', 1);
}

QString ChannelPeakFigure(double amplitude) {
    if (amplitude <= 0.0) return QStringLiteral("off");
    const double peak = SinePeak(amplitude);
    if (peak <= 0.0) return QStringLiteral("below ") + DbfsFigure(PeakDbfs(1.0));
    return DbfsFigure(PeakDbfs(peak));
}

// Holds "name · rate" whole and paints it in the room it is given, the name
// elided in the middle: the rate, and the levels beside it, are the line's point.
class OutputLabel : public QLabel {
public:
    using QLabel::QLabel;
    void setWhole(const QString& text) {
        setText(text);
        setToolTip(text);
    }
    // As painted now.
    QString shown() const {
        const QString whole = text();
        const qsizetype at = whole.lastIndexOf(QStringLiteral(" \u00B7 "));
        const QString kept = at < 0 ? QString() : whole.mid(at);
        const QFontMetrics metrics(font());
        const int room = std::max(0, contentsRect().width() - metrics.horizontalAdvance(kept));
        return metrics.elidedText(at < 0 ? whole : whole.left(at), Qt::ElideMiddle, room) + kept;
    }
    // It asks for no width: the window's size is fixed by what its parts ask
    // for, and this one takes what the levels leave.
    QSize sizeHint() const override { return {0, QLabel::sizeHint().height()}; }
    QSize minimumSizeHint() const override { return {0, QLabel::minimumSizeHint().height()}; }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.setPen(palette().color(foregroundRole()));
        painter.drawText(contentsRect(), static_cast<int>(alignment()), shown());
    }
};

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
    m_output = new OutputLabel(this);
    m_output->setObjectName(QStringLiteral("outputStatus"));
    m_output->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    m_speaker = label("speakerStatus");
    m_speaker->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    m_speaker->hide();
    m_signal->setToolTip(QStringLiteral("The signal's peak level on each channel (a full-scale sine is 0 dBFS)"));
    m_noise->setToolTip(QStringLiteral("The noise's RMS and peak level (AES17: a full-scale sine's RMS is 0 dBFS)"));
    m_clip->setToolTip(QStringLiteral("The signal's peak plus the noise's peak passes full scale: the mix may clip"));
    // The window's width is the client area's: no text here may widen it. The
    // levels and the clip note are short and shown whole; the output's name
    // takes what is left.
    addWidget(m_signal);
    addWidget(m_noise);
    addWidget(m_clip);
    addWidget(m_speaker, 1);
    addPermanentWidget(m_output, 1);
    connect(window, &TfVireno::levelsChanged, this, &LevelStatus::showLevels);
    // Nothing is mixed while the signal is stopped.
    connect(window, &TfVireno::outputChanged, this, &LevelStatus::showLevels);
    connect(window, &TfVireno::noiseChanged, this, &LevelStatus::showNoise);
    showNoise();
}

void LevelStatus::setOutputText(const QString& text) { m_output->setWhole(text); }

void LevelStatus::setSpeakerText(const QString& text) {
    m_speaker->setText(text);
    m_speaker->setVisible(!text.isEmpty());
}

QString LevelStatus::speakerText() const { return m_speaker->isHidden() ? QString() : m_speaker->text(); }

QString LevelStatus::signalText() const { return m_signal->text(); }
QString LevelStatus::noiseText() const { return m_noise->isHidden() ? QString() : m_noise->text(); }
QString LevelStatus::clipText() const { return m_clip->isHidden() ? QString() : m_clip->text(); }
QString LevelStatus::outputText() const { return m_output->text(); }
QString LevelStatus::shownOutputText() const { return m_output->shown(); }

void LevelStatus::showLevels() {
    // The peak a channel's table holds, as BuildSineTable rounds it.
    const SignalChoices& c = m_window->choices();
    const bool anyOn = c.left_amplitude > 0.0 || c.right_amplitude > 0.0;
    m_signal->setText(QStringLiteral("L %1  R %2").arg(ChannelPeakFigure(c.left_amplitude), ChannelPeakFigure(c.right_amplitude)) +
                      (anyOn ? QStringLiteral(" dBFS") : QString()));
    // The signal plays from the open device's first answer to its close.
    const bool clip = m_window->player().playingRate() != 0 && MixMayClip(c, m_noisePeak);
    m_clip->setText(clip ? QStringLiteral("May clip") : QString());
    m_clip->setVisible(clip);
}

void LevelStatus::showNoise() {
    // A loop still being made is measured once it plays (noiseChanged again):
    // measuring it now would make it here, on the window's thread.
    const NoiseKind kind = m_window->noiseKind();
    const std::int32_t rate = NoisePlayer::rate();
    const auto measured = m_window->WhiteRunning() && NoiseImageMade(kind, rate)
                              ? MeasureNoise(kind, rate, m_window->noiseLevel())
                              : std::nullopt;
    m_noisePeak = measured ? measured->peak : 0.0;
    if (measured)
        m_noise->setText(QStringLiteral("Noise %1 RMS, %2 peak dBFS")
                             .arg(DbfsFigure(RmsDbfs(measured->rms)), DbfsFigure(PeakDbfs(measured->peak))));
    m_noise->setVisible(measured.has_value());
    showLevels();
}
