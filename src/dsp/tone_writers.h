// How the samples of a tone are made along the one trajectory (phase
// accumulator, fast-sweep slots, chunks): read from the 16-bit tables, or
// computed in double precision. The fast sweep and the streaming engine take
// either, so both depths follow the same frequencies, phases and silences.
// Private to src/dsp; pure; one thread at a time.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "dsp/high_resolution.h"
#include "dsp/signal.h"

// The tables' samples into a 16-bit buffer.
struct TableTones {
    PSineTable left;
    PSineTable right;
    PBuffer buffer;

    void tone(bool rightChannel, double frequency, std::uint32_t& phase, std::int32_t start, std::int32_t count,
              std::int32_t rate) const {
        RenderTone(rightChannel ? right : left, right, buffer, frequency, phase, start, count, rate);
    }
    // `samples` samples from `start` [samples] silent.
    void silence(std::size_t start, std::size_t samples) const {
        std::memset(buffer + start, 0, samples * sizeof(audio_sample));
    }
};

// Double-precision sines at each channel's peak [full scale] into a buffer of doubles.
struct HighResolutionTones {
    double leftPeak;
    double rightPeak;
    double* buffer;

    void tone(bool rightChannel, double frequency, std::uint32_t& phase, std::int32_t start, std::int32_t count,
              std::int32_t rate) const {
        RenderToneHighResolution(rightChannel ? rightPeak : leftPeak, rightChannel, buffer, frequency, phase, start,
                                 count, rate);
    }
    void silence(std::size_t start, std::size_t samples) const {
        std::fill(buffer + start, buffer + start + samples, 0.0);
    }
};

// RenderFastSweep with any writer; `buffer_samples` is the loop buffer's length.
template <typename Tones>
FastSweepResult FastSweepWith(const Tones& tones, std::int32_t steps, std::int32_t f_min, std::int32_t f_max,
                              modes log_lin, std::int32_t buffer_samples, std::int32_t rate);
