// The range, law and speed choices and the two frequency edits.
#include "ui/vireno.h"

#include "dsp/frequency_range.h"
#include "widgets/widgets.h"

namespace {
// Lower case of A to Z only, as the read-out shows a choice.
QString asciiLower(QString text) {
    for (QChar& c : text)
        if (c >= QLatin1Char('A') && c <= QLatin1Char('Z')) c = QChar(c.unicode() + ('a' - 'A'));
    return text;
}

struct RangeChoice {
    const char* caption;
    ranges range;
};
constexpr RangeChoice kRanges[] = {
    {"Wide  (20Hz .. 20KHz)", wide},
    {"HF  (1KHz .. 15KHz)", hf},
    {"Speech  (300Hz .. 3KHz)", mf},
    {"LF  (50Hz .. 1KHz)", lf},
};

struct RangeLimits {
    std::int32_t low;   // [Hz]
    std::int32_t high;  // [Hz]
    const char* shortName;
};
RangeLimits limitsOf(ranges r) {
    const FrequencyRange f = RangeFrequencies(r);
    switch (r) {
    case lf: return {f.f_min, f.f_max, "lf"};
    case mf: return {f.f_min, f.f_max, "mf"};
    case hf: return {f.f_min, f.f_max, "hf"};
    case wide: break;
    }
    return {f.f_min, f.f_max, "wide"};
}

struct SpeedChoice {
    const char* caption;
    speeds speed;
};
constexpr SpeedChoice kSpeeds[] = {
    {"Fast (smooth)", fast_smooth}, {"Fast (stepped)", fast_stepped}, {"Slow", slow},
    {"Manual", manual},             {"No sweep", no_sweep},
};
}  // namespace

void TfVireno::gbFrequencyRangeClick(QObject*) {
    const QString caption = gbFrequencyRange->selectedCaption();
    for (const RangeChoice& choice : kRanges)
        if (caption == QString::fromUtf8(choice.caption)) range = choice.range;
    const RangeLimits limits = limitsOf(range);
    f_min = limits.low;
    f_max = limits.high;
    edtF1->setText(QString::number(f_min));
    edtF2->setText(QString::number(f_max));
    lblFnow->setCaption(QString::fromLatin1(limits.shortName));
    RestartIfRunning();
}

void TfVireno::grpSweepModeClick(QObject*) {
    const QString caption = grpSweepMode->selectedCaption();
    if (caption == QLatin1String("Linear")) log_lin = linear;
    if (caption == QLatin1String("Log")) log_lin = logarithmic;
    lblFnow->setCaption(asciiLower(caption));
    RestartIfRunning();
}

void TfVireno::grpSweepSpeedClick(QObject*) {
    const QString caption = grpSweepSpeed->selectedCaption();
    for (const SpeedChoice& choice : kSpeeds)
        if (caption == QString::fromLatin1(choice.caption)) speed = choice.speed;

    edtF1->setVisible(true);
    edtF2->setVisible(speed != no_sweep);
    if (speed == slow) {
        chkOctaveMarker->setEnabled(true);
        lblLastMarker->setEnabled(true);
    } else {
        lblLastMarker->setEnabled(false);
        chkOctaveMarker->setEnabled(false);
    }
    lblFLeft->setCaption(edtF1->text());
    lblFRight->setCaption(edtF1->text());

    QWidget* manualControls[] = {tkbLeftFrequency, tkbRightFrequency, cbLockFreq, lblFMinL, lblFMinR,
                                 lblFMaxL,         lblFMaxR,          lblFLeft,   lblFRight};
    if (speed == manual) {
        for (TrackBar* slider : {tkbLeftFrequency, tkbRightFrequency}) {
            slider->setMax(slider == tkbLeftFrequency ? slow_sweep_chunks : tkbLeftFrequency->max());
            slider->setMin(1);
            slider->setLineSize(1);
            slider->setPageSize(10 * slider->lineSize());
        }
        for (QWidget* control : manualControls) control->setEnabled(true);
    } else {
        for (QWidget* control : manualControls) control->setEnabled(false);
    }

    tkbLeftFrequency->setPosition(tkbLeftFrequency->max());
    tkbRightFrequency->setPosition(tkbRightFrequency->max());
    lblFnow->setCaption(asciiLower(caption));
    direction = holding;
    RestartIfRunning();
}

void TfVireno::edtF1Change(QObject*) {
    lblFMinR->setCaption(edtF1->text());
    lblFMinL->setCaption(edtF1->text());
}

void TfVireno::edtF2Change(QObject*) {
    lblFMaxR->setCaption(edtF2->text());
    lblFMaxL->setCaption(edtF2->text());
}
