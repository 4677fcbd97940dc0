// The present choices as a whole signal, for writing it to a file.
#include "ui/vireno.h"

#include "dsp/levels.h"
#include "widgets/widgets.h"

SignalChoices TfVireno::CurrentSignalChoices(double seconds) const {
    SignalChoices c = m_choices;
    // Read as StartOutput reads them, fallbacks included.
    c.f_min = typedF1();
    c.f_max = typedF2();
    c.do_markers = chkOctaveMarker->checked();
    // A valid table is played as built; an invalid one is rebuilt at the start
    // from the present amplitude.
    c.left_amplitude = left_sine_table_valid ? present_left_amplitude : m_choices.left_amplitude;
    c.right_amplitude = right_sine_table_valid ? present_right_amplitude : m_choices.right_amplitude;
    c.seconds = seconds;
    if (m_choices.speed == manual) {
        // As PrepareSignal leaves them after the two slider handlers: the left
        // slider with the chirp's offset; the right one, or while locked the
        // left one's position it is moved to.
        double left = c.f_min;
        double right = c.f_min;
        if (SliderFrequency(tkbLeftFrequency, left)) {
            right = left;
            if (!m_choices.locked_frequencies) SliderFrequency(tkbRightFrequency, right);
            if (cbChirp->checked()) left = left + FChirpCum;
        }
        c.manual_fl = left;
        c.manual_fr = right;
        c.manual_direction = m_stream.direction();
    }
    return c;
}
