// The noise loops outside the window: the loop the noise button plays at a
// rate (NoiseLoop), sample for sample, repeated for a duration on both
// channels of the program's stereo format, written to a file or handed to any
// other sink.
// UI thread or the command line's only thread.
#pragma once

#include <QString>

#include <cstdint>

#include "app/wav_export.h"
#include "dsp/whole_signal.h"
#include "player/noise_kind.h"

// Frames for `seconds` [s] at `rate` [Hz]: the nearest whole number of
// frames, or one whole pass of the loop (524288 frames, 11.889 s at 44100 Hz)
// for seconds == 0; -1 for seconds below 0, above kMaxSignalSeconds or not
// finite, and for a rate NoiseLoop has no loop for.
std::int64_t NoiseFrames(NoiseKind kind, double seconds, std::int32_t rate = kSampleRate);

// Renders NoiseFrames(kind, seconds, rate) frames of NoiseLoop(kind, rate),
// from its first sample and round again, each sample on both channels, in
// order, into `sink`, each sample at `levelDb` (ApplyNoiseLevel). False when
// there is no loop, the duration is invalid (nothing is sent) or the sink
// said stop.
bool RenderNoise(NoiseKind kind, double seconds, const SignalSink& sink, std::int32_t rate = kSampleRate,
                 double levelDb = 0.0);

// Writes RenderNoise(kind, seconds, rate, levelDb) to `path` as a stereo RIFF
// WAVE file at `rate`, 16-bit PCM unless `format` says otherwise (the loop's
// 16-bit samples exactly at any depth), all or nothing as WriteSignalFile writes.
// On failure `error` (if given) gets a short reason.
bool WriteNoiseFile(const QString& path, NoiseKind kind, double seconds, std::int32_t rate, QString* error = nullptr,
                    const WriteProgress& progress = {}, double levelDb = 0.0,
                    SampleFormat format = SampleFormat::s16);
