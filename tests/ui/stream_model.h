// What a streamed run should sound like, built only from the pure signal
// functions: a list of chunks (left and right frequency, or a silent marker)
// rendered one after the other with phases that carry on from chunk to chunk
// and stand still during a marker. The window tests play the window against it.
#pragma once

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdint>
#include <string>
#include <vector>

#include "dsp/signal.h"

struct ModelChunk {
    double fl;  // [Hz] left channel
    double fr;  // [Hz] right channel
    bool marker = false;  // silent, and the phases do not move
};

class ChunkModel {
public:
    // Both tables built for the given amplitudes (the right one already
    // negated for "180° phase" by the caller).
    ChunkModel(double leftAmplitude, double rightAmplitude) : m_left(kSineTableLength), m_right(kSineTableLength) {
        BuildSineTable(leftAmplitude, m_left.data());
        BuildSineTable(rightAmplitude, m_right.data());
    }

    // The interleaved samples of `chunks` played in order from a fresh start.
    std::vector<std::int16_t> render(const std::vector<ModelChunk>& chunks) {
        std::vector<std::int16_t> out;
        std::vector<audio_sample> buffer(2 * kChunkFrames);
        std::uint32_t leftPhase = 0;
        std::uint32_t rightPhase = 0;
        for (const ModelChunk& c : chunks) {
            std::fill(buffer.begin(), buffer.end(), 0);
            if (!c.marker) {
                RenderTone(m_left.data(), m_right.data(), buffer.data(), c.fl, leftPhase, 0, kChunkFrames);
                RenderTone(m_right.data(), m_right.data(), buffer.data(), c.fr, rightPhase, 0, kChunkFrames);
            }
            out.insert(out.end(), buffer.begin(), buffer.end());
        }
        return out;
    }

private:
    std::vector<audio_sample> m_left;
    std::vector<audio_sample> m_right;
};

// The manual sliders' law for position p of min..max (bottom = f_min, top = f_max).
inline double SliderLaw(modes law, std::int32_t f_min, std::int32_t f_max, int min, int max, int p) {
    const double k = max - p;
    const double n = max - min;
    if (law == linear) return f_min + static_cast<double>(static_cast<std::int64_t>(f_max - f_min) * (max - p)) / n;
    return f_min * std::exp(std::log(static_cast<double>(f_max) / f_min) * k / n);
}

// The frequency read-out: whole hertz, a blank, "Hz".
inline std::string HzText(double frequency) {
    char text[64];
    std::snprintf(text, sizeof text, "%.0f Hz", frequency);
    return text;
}
