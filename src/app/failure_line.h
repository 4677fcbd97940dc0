// The shell's words for a player's failure (player_failure.h): one line on
// stderr, without the program's name, in the words of options: a shell user
// has no menu to look at. The only thread.
#pragma once

#include <QString>

#include "player/player_failure.h"

// The line for `failure`; an output not connected is named as it was listed,
// and another is chosen with --device.
QString FailureLine(const PlayerFailure& failure);
