// Writing a whole signal to a RIFF WAVE file (PCM, 16-bit, 44100 Hz, stereo),
// all or nothing. UI thread or the command line's only thread.
#pragma once

#include <QString>

#include "dsp/whole_signal.h"

// Writes RenderSignal(choices) to `path`: into a temporary file beside it,
// renamed over `path` only once complete, so a failure (no permission, full
// disk, unplayable choices) leaves no file, partial or temporary, and an
// existing file unchanged. On failure `error` (if given) gets a short reason.
bool WriteSignalFile(const QString& path, const SignalChoices& choices, QString* error = nullptr);
