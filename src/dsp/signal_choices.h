// The record of the user's choices: everything that shapes the samples, under
// the names the window's handlers use. The window holds the one copy its
// handlers set; Start, the file export and the command line read it. The
// defaults are the window's start-up choices. Pure data; any thread.
#pragma once

#include <cstdint>

#include "dsp/signal_types.h"

// Longest signal written [s]: an hour, about 635 MB.
inline constexpr double kMaxSignalSeconds = 3600.0;
inline constexpr double kDefaultSignalSeconds = 10.0;

struct SignalChoices {
    ranges range = wide;
    std::int32_t f_min = 20;     // [Hz] F1
    std::int32_t f_max = 20000;  // [Hz] F2
    modes log_lin = logarithmic;
    speeds speed = fast_smooth;
    bool do_markers = false;       // half-octave markers (Slow only)
    double left_amplitude = 0.0;   // 0..1, as the left table is built
    double right_amplitude = 0.0;  // 0..1, not negated
    out_levels out_level = phase_normal;
    bool locked_frequencies = true;  // the manual sliders move together
    double manual_fl = 0.0;  // [Hz] Manual: the frequencies the sliders give
    double manual_fr = 0.0;  // [Hz]
    directions manual_direction = holding;  // Manual: a step asked for before the start
    double seconds = kDefaultSignalSeconds;  // fast sweeps, Manual, No sweep [s]
    std::int32_t rate = kSampleRate;  // [Hz] the output rate rendered at, one of kOutputRates
};
