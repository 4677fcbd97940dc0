// The present choices as a whole signal, for writing it to a file.
#include "ui/vireno.h"

#include "dsp/levels.h"
#include "text/int_text.h"
#include "widgets/widgets.h"

SignalChoices TfVireno::CurrentSignalChoices(double seconds) const {
    SignalChoices c;
    // Read as StartOutput reads them, fallbacks included.
    c.f_min = ReadInt32(edtF1->text().toStdString()).value_or(150);
    c.f_max = ReadInt32(edtF2->text().toStdString()).value_or(300);
    c.log_lin = log_lin;
    c.speed = speed;
    c.do_markers = chkOctaveMarker->checked();
    // A valid table is played as built; an invalid one is rebuilt at the start
    // from the present amplitude.
    c.left_amplitude = left_sine_table_valid ? present_left_amplitude : left_amplitude;
    c.right_amplitude = right_sine_table_valid ? present_right_amplitude : right_amplitude;
    c.out_level = out_level;
    c.seconds = seconds;
    if (speed == manual) {
        // As PrepareSignal leaves them after the two slider handlers: the left
        // slider with the chirp's offset; the right one, or while locked the
        // left one's position it is moved to.
        double left = c.f_min;
        double right = c.f_min;
        if (SliderFrequency(tkbLeftFrequency, left)) {
            right = left;
            if (!locked_frequencies) SliderFrequency(tkbRightFrequency, right);
            if (cbChirp->checked()) left = left + FChirpCum;
        }
        c.manual_fl = left;
        c.manual_fr = right;
        c.manual_direction = direction;
    }
    return c;
}
