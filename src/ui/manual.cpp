// The manual frequency sliders, their lock, keyboard steps and the chirp.
#include "ui/generator_window.h"

#include <cmath>

#include "text/number_format.h"
#include "player/user_locale.h"
#include "widgets/widgets.h"

namespace {
constexpr std::uint16_t VK_PRIOR = 33;  // Page Up
constexpr std::uint16_t VK_NEXT = 34;   // Page Down
}  // namespace

void TfVireno::recordManualFrequencies() {
    // As a start used to take them from the two slider handlers: the right
    // slider's frequency, or while locked the left one's, which it is moved to.
    double left = m_choices.f_min;
    double right = m_choices.f_min;
    if (SliderFrequency(tkbLeftFrequency, left)) {
        right = left;
        if (!m_choices.locked_frequencies) SliderFrequency(tkbRightFrequency, right);
        if (cbChirp->checked()) left = left + FChirpCum;
    }
    m_choices.manual_fl = left;
    m_choices.manual_fr = right;
}

bool TfVireno::SliderFrequency(const TrackBar* slider, double& frequency) const {
    const std::int64_t k = slider->max() - slider->position();
    const std::int64_t n = slider->max() - slider->min();
    if (m_choices.log_lin == linear) {
        // The product in 64 bits: typed F1 and F2 may be anything in 32 bits.
        const std::int64_t span = static_cast<std::int64_t>(m_choices.f_max) - m_choices.f_min;
        frequency = m_choices.f_min + (n != 0 ? static_cast<double>(span * k) / static_cast<double>(n) : 0.0);
        return true;
    }
    // The logarithmic law needs F1 and F2 above 0; otherwise the frequency
    // and its read-out stay as they were (such a range cannot be started).
    if (m_choices.f_min <= 0 || m_choices.f_max <= 0) return false;
    frequency = m_choices.f_min * std::exp(std::log(static_cast<double>(m_choices.f_max) / m_choices.f_min) * static_cast<double>(k) /
                                 static_cast<double>(n != 0 ? n : 1));
    return true;
}

void TfVireno::tkbLeftFrequencyChange(QObject*) {
    double frequency = 0.0;
    if (!SliderFrequency(tkbLeftFrequency, frequency)) return;
    if (cbChirp->checked()) frequency = frequency + FChirpCum;
    m_player->setLeftFrequency(frequency);
    lblFLeft->setCaption(QString::fromStdString(FormatHz(frequency)));
    if (m_choices.locked_frequencies && tkbLeftFrequency->position() != tkbRightFrequency->position()) {
        tkbRightFrequency->setPosition(tkbLeftFrequency->position());
        tkbRightFrequencyChange(this);
        m_player->setRightFrequency(m_player->stream().fl());
    }
    recordManualFrequencies();
}

void TfVireno::tkbRightFrequencyChange(QObject*) {
    double frequency = 0.0;
    if (!SliderFrequency(tkbRightFrequency, frequency)) return;
    m_player->setRightFrequency(frequency);
    lblFRight->setCaption(QString::fromStdString(FormatHz(frequency)));
    if (m_choices.locked_frequencies && tkbLeftFrequency->position() != tkbRightFrequency->position()) {
        tkbLeftFrequency->setPosition(tkbRightFrequency->position());
        tkbLeftFrequencyChange(this);
        m_player->setLeftFrequency(m_player->stream().fr());
    }
    recordManualFrequencies();
}

void TfVireno::cbLockFreqClick(QObject*) {
    m_choices.locked_frequencies = cbLockFreq->checked();
    recordManualFrequencies();
}

void TfVireno::btnStartKeyDown(QObject*, std::uint16_t& Key, Qt::KeyboardModifiers) {
    if (Key == VK_PRIOR) m_player->askStep(up);
    if (Key == VK_NEXT) m_player->askStep(down);
}

void TfVireno::cbChirpClick(QObject*) {
    timerChirp->setEnabled(cbChirp->checked());
    if (!cbChirp->checked()) FChirpCum = 0;
    recordManualFrequencies();
}

void TfVireno::timerChirpTimer(QObject*) {
    FChirpCum = FChirpCum + nsChirp->value();
    lblChirpCum->setCaption(QStringLiteral("Cum:") + QString::fromStdString(FormatGeneral(FChirpCum, 4, decimalSeparator())));
    tkbLeftFrequencyChange(this);
}
