// What went wrong with a run or a sound, as the player reports it: a kind,
// the device layer's code and the output it concerns. Each view says it in
// its own words (the window's message, the shell's line); what they say
// alike of an output's failure is OutputCause. Pure; any thread.
#pragma once

#include <QString>

#include <cstdint>
#include <string>

#include "platform/device/mmsystem.h"

struct PlayerFailure {
    enum class Kind {
        bufferMemory,   // the output buffers could not be had
        tableMemory,    // the sine tables could not be had
        relockHeader1,  // a header's block could not be locked again at the close
        relockHeader2,
        unusableRange,  // F1 or F2 not above 0: `value` is the one refused, `f1` says which
        aboveHalfRate,  // F1 or F2 above half the output's `rate`: `value`, `f1` as above
        unplayable,     // the choices gave no plan at the open: closed, nothing played
        badFormat,      // the output refuses 16-bit stereo at the rate
        open,           // the device could not be opened (at once, or answered so)
        play,           // the device stopped on a failure while playing
        stalled,        // a streamed run's buffers stopped coming back
        sound,          // the noise could not start: `code` is the output's reason
        noNoise,        // the noise loop is not stored in this program
    };
    Kind kind = Kind::play;
    MMRESULT code = 0;
    std::int32_t value = 0;  // [Hz] unusableRange
    bool f1 = true;          // unusableRange, aboveHalfRate: F1 (else F2)
    std::int32_t rate = 0;   // [Hz] aboveHalfRate: the output's
    // open, play, sound: the id of the output the failed stream was for
    // (empty: the system default), whatever is selected since.
    std::string device = {};
};

// The noise's failure to start or to go on: soundPlayFailure's code and the
// output it concerns (sound_player.h).
PlayerFailure SoundFailure(MMRESULT code);

// Any thread. An output's failure in plain words, the same in every view and
// naming no menu and no option: the device layer's own cause for `code` (the
// sound server does not answer, stopped answering, was lost; the output
// `device` is not connected, by the name it was listed under), else the
// system's text for the code, with its cause beside it where it is known (no
// sound server answers). For kOutputMissing the view adds where another is
// chosen.
QString OutputCause(MMRESULT code, const std::string& device);
