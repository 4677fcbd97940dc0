// The output levels: attenuation steps and the scale slider's value become
// channel amplitudes; the coupling of the two level sliders; the amplitude
// the right table is built with. Shared by the window and the command line,
// so both turn the same choices into the same samples. Pure; any thread.
#pragma once

#include <cstdint>

#include "dsp/signal_types.h"

inline constexpr std::int32_t kLevelMin = 0;    // [steps] full scale
inline constexpr std::int32_t kLevelMax = 26;   // [steps]
inline constexpr std::int32_t kScaleMin = 1;    // steps per 20 dB
inline constexpr std::int32_t kScaleMax = 30;
inline constexpr std::int32_t kStartLevel = 12;  // both sliders at start-up
inline constexpr std::int32_t kStartScale = 20;  // one step = 1 dB

// 10^(-steps/scale); exactly 1.0 for 0 steps. scale >= 1.
double LevelToAmplitude(std::int32_t steps, std::int32_t scale);

// Whether moving one level slider drags the other to its position: the
// sliders are coupled unless the channels are independent.
inline bool LevelsCoupled(out_levels out_level) { return out_level != independent; }

// The amplitude of a channel: 0 when it is switched off.
inline double ChannelAmplitude(bool on, std::int32_t steps, std::int32_t scale)
{
    return on ? LevelToAmplitude(steps, scale) : 0.0;
}

// The amplitude the right sine table is built with: negated for 180° phase.
inline double RightTableAmplitude(out_levels out_level, double right_amplitude)
{
    return out_level == phase_reverse ? 0.0 - right_amplitude : right_amplitude;
}
