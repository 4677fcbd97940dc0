// The noise loops outside the window: the stored loop the noise button plays,
// sample for sample, repeated for a duration on both channels of the
// program's stereo format, written to a file or handed to any other sink.
// UI thread or the command line's only thread.
#pragma once

#include <QString>

#include <cstdint>

#include "app/wav_export.h"
#include "dsp/whole_signal.h"
#include "ui/noise_kind.h"

// Frames for `seconds` [s]: the nearest whole number of frames, or one whole
// pass of the loop (524288 frames, 11.889 s) for seconds == 0; -1 for
// seconds below 0, above kMaxSignalSeconds or not finite.
std::int64_t NoiseFrames(NoiseKind kind, double seconds);

// Renders NoiseFrames(kind, seconds) frames of the loop, from its first
// sample and round again, each sample on both channels, in order, into
// `sink`. False when the loop is not stored, the duration is invalid (nothing
// is sent) or the sink said stop. Each sample at `levelDb` (ApplyNoiseLevel).
bool RenderNoise(NoiseKind kind, double seconds, const SignalSink& sink, double levelDb = 0.0);

// Writes RenderNoise(kind, seconds, levelDb) to `path` as a PCM, 16-bit
// stereo RIFF WAVE file, all or nothing as WriteSignalFile writes. On failure
// `error` (if given) gets a short reason.
bool WriteNoiseFile(const QString& path, NoiseKind kind, double seconds, QString* error = nullptr,
                    const WriteProgress& progress = {}, double levelDb = 0.0);
