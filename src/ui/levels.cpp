// The channel levels, the attenuation scale slider and the channel relation.
#include "ui/generator_window.h"

#include "dsp/levels.h"
#include "widgets/widgets.h"

// Turns the level sliders and channel check boxes into the two amplitudes in m_choices and gets a
// running output to take them up. The slider handlers and the left check box end in UpdateLevels,
// which stores the amplitudes, rewrites the captions and enables Timer_; the tick then restarts a
// run only if the player reports changed tables. A change of the channel relation invalidates the
// tables directly and leaves the timer alone.
double TfVireno::LevelToAmplitude(std::int32_t steps) const {
    return ::LevelToAmplitude(steps, tbLowPower->position());
}

void TfVireno::UpdateLevels() {
    // Cleared first, so a channel whose box is unchecked keeps amplitude 0.
    m_choices.left_amplitude = 0;
    m_choices.right_amplitude = 0;
    if (chkLeft->checked()) {
        m_choices.left_amplitude = LevelToAmplitude(tkbLeftLevel->position());
        // Slider position 20 reads as 0 dB, position 5 as -15 dB.
        lblLeftAttn->setCaption(QStringLiteral("Left Attn: ") + QString::number(tbLowPower->position() - 20) +
                                QStringLiteral(" dB"));
        lblLeftLevel->setCaption(QStringLiteral("-") + QString::number(tkbLeftLevel->position()));
    } else {
        lblLeftLevel->setCaption(QStringLiteral("Off"));
    }
    if (chkRight->checked()) {
        m_choices.right_amplitude = LevelToAmplitude(tkbRightLevel->position());
        lblRightLevel->setCaption(QStringLiteral("-") + QString::number(tkbRightLevel->position()));
    } else {
        lblRightLevel->setCaption(QStringLiteral("Off"));
    }
    Timer_->setEnabled(true);
    emit levelsChanged();
}

void TfVireno::tkbLeftLevelChange(QObject*) {
    if (LevelsCoupled(m_choices.out_level) && tkbLeftLevel->position() != tkbRightLevel->position()) {
        tkbRightLevel->setPosition(tkbLeftLevel->position());
        // The positions now match, so the called handler skips its own coupling branch and the two
        // do not call each other endlessly.
        tkbRightLevelChange(this);
    }
    UpdateLevels();
}

void TfVireno::tkbRightLevelChange(QObject*) {
    if (LevelsCoupled(m_choices.out_level) && tkbLeftLevel->position() != tkbRightLevel->position()) {
        tkbLeftLevel->setPosition(tkbRightLevel->position());
        tkbLeftLevelChange(this);
    }
    UpdateLevels();
}

void TfVireno::chkLeftClick(QObject*) {
    UpdateLevels();
}

void TfVireno::TimerTimer(QObject*) {
    // Switched off at its first tick, the timer fires once per UpdateLevels request.
    Timer_->setEnabled(false);
    lblFnow->setCaption(QString());
    if (!m_player->invalidateChangedTables(m_choices)) return;
    RestartIfRunning();
}

void TfVireno::grpChannelsClick(QObject*) {
    const int index = grpChannels->itemIndex();
    // An index outside this range leaves the relation unchanged.
    if (index >= phase_normal && index <= independent) m_choices.out_level = static_cast<out_levels>(index);
    m_player->invalidateTables();
}
