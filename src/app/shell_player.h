// kestrane --play: the signal of the command line's choices (or the noise
// loop) played through the sound output without a window or a display, on a
// QCoreApplication. The device is driven as the window drives it, from its
// messages queued into the event loop: a fast sweep (or the noise) as one
// looping header, a streamed speed through two one-chunk buffers refilled on
// each MM_WOM_DONE from the one engine (ChunkStream), so the sink receives
// what the window would play. The only thread, but for the device layer's.
#pragma once

#include "app/command_line.h"

// Exit status of a play that could not start or broke off: no sound server,
// no such device, a server that does not answer, the device gone.
inline constexpr int kPlayFailedStatus = 1;

// Plays `command` (Action::play) and returns the exit status: 0 when the
// signal ended (a slow sweep's end, --seconds passed), 128 + the signal's
// number after SIGINT or SIGTERM (the device reset and closed first),
// kPlayFailedStatus after one line on stderr. Every wait on the sound server
// is bounded: a failure ends the program within 3 s. With stdout a terminal
// the frequency read-out refreshes one line there, as the window's lblFnow.
int RunShellPlay(int argc, char** argv, const CommandLine& command);
