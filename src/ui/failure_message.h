// The window's words for a player's failure (player_failure.h): the dialog's
// text, and whether it is a plain message or a warning. UI thread (the user's
// decimal separator and the output names the window last listed).
#pragma once

#include <QString>

#include "player/player_failure.h"

// A plain message (ShowMessage) rather than a warning.
bool IsPlainMessage(const PlayerFailure& failure);
// The window's text of the failure, to the letter; empty for one the window
// does not report (unplayable, and a sound failure of no output's reason).
// An output not connected is named as it was listed, and another is chosen
// in the Output menu.
QString FailureMessage(const PlayerFailure& failure);
