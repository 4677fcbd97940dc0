// The signal in double precision: the same phase accumulator, fast-sweep
// loop, chunk plan, markers and steps as the 16-bit tables follow, but each
// sample the sine of the angle the accumulator stands for, computed in double
// precision and scaled to the level a table of the same amplitude holds.
// Full scale is ±1.0. Pure; no Qt; any one thread.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>

#include "dsp/signal_choices.h"
#include "dsp/signal_types.h"

// The level a table's full scale stands at: a peak of 32767 of 32768.
inline constexpr double kTableFullScale = 32767.0 / 32768.0;

// The peak [full scale] of a channel of amplitude `amplitude` (as a table is
// built with, -1..1: held there, NaN silent): amplitude × kTableFullScale.
double HighResolutionPeak(double amplitude);

// sin(2π · phase / 2^30) for a 30-bit phase, to within a few units in the
// last place of a double (the top bits of the phase are ignored).
double PhaseSine(std::uint32_t phase);

// As RenderTone, into doubles: `count` frames of one channel (the odd,
// right, samples when `right`) from sample index `start`, each
// peak × PhaseSine(phase), the phase stepping by PhaseIncrement(frequency, rate).
void RenderToneHighResolution(double peak, bool right, double* buffer, double frequency, std::uint32_t& phase,
                              std::int32_t start, std::int32_t count, std::int32_t rate = kSampleRate);

// Receives one piece of interleaved stereo samples, `frames` frames; false
// stops the rendering.
using HighResolutionSink = std::function<bool(const double* samples, std::size_t frames)>;

// RenderSignal in double precision: SignalFrames(choices) frames at
// choices.rate, in order, each channel at HighResolutionPeak of its table's
// amplitude (the right one negated for 180°). False when the choices cannot
// be played (nothing is sent) or the sink said stop.
bool RenderSignalHighResolution(const SignalChoices& choices, const HighResolutionSink& sink);
