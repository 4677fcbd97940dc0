// What went wrong with a run or a sound, as the player reports it, and the
// two ways a view says it: the window's dialog text and the command line's
// line on stderr. Pure; any thread.
#pragma once

#include <QString>

#include <cstdint>

#include "platform/mmsystem.h"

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
};

// The window's: a plain message (ShowMessage) rather than a warning.
bool IsPlainMessage(const PlayerFailure& failure);
// The window's text of the failure, to the letter; empty for one the window
// does not report (unplayable, and a sound failure of no output's reason).
QString FailureMessage(const PlayerFailure& failure);
// The command line's line for it, without the program's name.
QString FailureLine(const PlayerFailure& failure);
