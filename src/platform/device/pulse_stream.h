// What every stream of ours on the connection shares, whatever it carries:
// its properties for mixers, and the device layer's code for a stream the
// server refused or ended. Called under the loop's lock (pulse_context.h);
// none waits.
#pragma once

#include <pulse/pulseaudio.h>

#include "platform/device/mmsystem.h"

namespace pulse {

// The properties mixers show and policies match: Kestrane, a test signal,
// `mediaName` for the stream. The caller frees them (pa_proplist_free).
pa_proplist* streamProperties(const char* mediaName);

// The code for a libpulse error `error` (pa_context_errno) of an open or a
// connect: the device missing, a refused format, a busy device, else no
// device at all.
MMRESULT openError(int error);

// The code for `stream` in PA_STREAM_FAILED: while opening, why the open
// failed; once `opened`, the server lost, or a named device (`named`, played
// with PA_STREAM_DONT_MOVE, whose stream the server ends) gone.
MMRESULT failedStreamCode(pa_stream* stream, bool opened, bool named);

// The code for an opened `stream` that refused a write (pa_stream_write):
// the server lost, else the stream broken. Real-time safe.
MMRESULT failedWriteCode(pa_stream* stream);

}  // namespace pulse
