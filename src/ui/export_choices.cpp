// The present choices as a whole signal, for writing it to a file: the
// record the handlers keep, with the tables as the player would play them.
#include "ui/generator_window.h"

SignalChoices TfVireno::CurrentSignalChoices(double seconds) const {
    SignalChoices c = m_player->withTableAmplitudes(m_choices);
    c.seconds = seconds;
    // A step asked for before the start is carried out after the first chunk.
    if (m_choices.speed == manual) c.manual_direction = m_player->stream().direction();
    return c;
}
