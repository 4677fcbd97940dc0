// The range, law and speed choices and the two frequency edits.
#include "ui/generator_window.h"

#include "dsp/frequency_range.h"
#include "dsp/signal_types.h"
#include "ui/choice_captions.h"
#include "widgets/widgets.h"

namespace {
// Lower case of A to Z only, as the read-out shows a choice.
QString asciiLower(QString text) {
    for (QChar& c : text)
        if (c >= QLatin1Char('A') && c <= QLatin1Char('Z')) c = QChar(c.unicode() + ('a' - 'A'));
    return text;
}

// Whether `f` [Hz] can be played at `rate` [Hz] (0: only its sign is known).
bool playableEnd(std::int32_t f, std::int32_t rate) { return f > 0 && (rate == 0 || f <= HighestFrequency(rate)); }

}  // namespace

void TfVireno::gbFrequencyRangeClick(QObject*) {
    const QString caption = gbFrequencyRange->selectedCaption();
    const char* shortName = "wide";
    for (const RangeCaption& choice : kRangeCaptions)
        if (caption == QString::fromUtf8(choice.caption)) m_choices.range = choice.range;
    for (const RangeCaption& choice : kRangeCaptions)
        if (choice.range == m_choices.range) shortName = choice.shortName;
    const FrequencyRange limits = RangeFrequencies(m_choices.range);
    m_choices.f_min = limits.f_min;
    m_choices.f_max = limits.f_max;
    m_scaleF1 = limits.f_min;
    m_scaleF2 = limits.f_max;
    edtF1->setText(QString::number(m_choices.f_min));
    edtF2->setText(QString::number(m_choices.f_max));
    lblFnow->setCaption(QString::fromLatin1(shortName));
    RestartIfRunning();
}

void TfVireno::grpSweepModeClick(QObject*) {
    const QString caption = grpSweepMode->selectedCaption();
    for (const LawCaption& choice : kLawCaptions)
        if (caption == QString::fromUtf8(choice.caption)) m_choices.log_lin = choice.log_lin;
    lblFnow->setCaption(asciiLower(caption));
    recordManualFrequencies();
    RestartIfRunning();
}

void TfVireno::grpSweepSpeedClick(QObject*) {
    const QString caption = grpSweepSpeed->selectedCaption();
    for (const SpeedCaption& choice : kSpeedCaptions)
        if (caption == QString::fromUtf8(choice.caption)) m_choices.speed = choice.speed;

    edtF1->setVisible(true);
    edtF2->setVisible(m_choices.speed != no_sweep);
    stabilize();
    lblFLeft->setCaption(edtF1->text());
    lblFRight->setCaption(edtF1->text());

    if (m_choices.speed == manual) {
        for (TrackBar* slider : {tkbLeftFrequency, tkbRightFrequency}) {
            slider->setMax(slider == tkbLeftFrequency ? m_player->slowSweepChunks() : tkbLeftFrequency->max());
            slider->setMin(1);
            slider->setLineSize(1);
            slider->setPageSize(10 * slider->lineSize());
        }
    }

    tkbLeftFrequency->setPosition(tkbLeftFrequency->max());
    tkbRightFrequency->setPosition(tkbRightFrequency->max());
    lblFnow->setCaption(asciiLower(caption));
    m_player->askStep(holding);
    recordManualFrequencies();
    RestartIfRunning();
}

void TfVireno::edtF1Change(QObject*) {
    lblFMinR->setCaption(edtF1->text());
    lblFMinL->setCaption(edtF1->text());
    m_choices.f_min = typedF1();
    recordManualFrequencies();
}

void TfVireno::edtF2Change(QObject*) {
    lblFMaxR->setCaption(edtF2->text());
    lblFMaxL->setCaption(edtF2->text());
    m_choices.f_max = typedF2();
    recordManualFrequencies();
}

void TfVireno::showPlayableScale(std::int32_t rate) {
    // The edits keep what was typed, for the user to mend; the scale shows a
    // range the sliders can play. A remembered end out of reach at this rate
    // (it played on another output) gives way to the range choice's.
    const FrequencyRange chosen = RangeFrequencies(m_choices.range);
    const auto mend = [rate](std::int32_t typed, std::int32_t kept, std::int32_t fallback, Label* right, Label* left) {
        if (playableEnd(typed, rate)) return;
        const QString text = QString::number(playableEnd(kept, rate) ? kept : fallback);
        right->setCaption(text);
        left->setCaption(text);
    };
    mend(m_choices.f_min, m_scaleF1, chosen.f_min, lblFMinR, lblFMinL);
    mend(m_choices.f_max, m_scaleF2, chosen.f_max, lblFMaxR, lblFMaxL);
}

void TfVireno::chkOctaveMarkerClick(QObject*) { m_choices.do_markers = chkOctaveMarker->checked(); }
