// The present choices as a whole signal, for writing it to a file: the
// record the handlers keep, with the tables as the player would play them.
#include "ui/vireno.h"

SignalChoices TfVireno::CurrentSignalChoices(double seconds) const {
    SignalChoices c = m_choices;
    const SignalPlayer& p = *m_player;
    // A valid table is played as built; an invalid one is rebuilt at the start
    // from the present amplitude.
    c.left_amplitude = p.left_sine_table_valid ? p.present_left_amplitude : m_choices.left_amplitude;
    c.right_amplitude = p.right_sine_table_valid ? p.present_right_amplitude : m_choices.right_amplitude;
    c.seconds = seconds;
    // A step asked for before the start is carried out after the first chunk.
    if (m_choices.speed == manual) c.manual_direction = p.stream().direction();
    return c;
}
