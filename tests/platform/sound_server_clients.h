// Test clients of the private sound server beside the sink recorder
// (wave_monitor.h): an independent player (pacat) and frames to compare
// with. Test thread only.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <string>
#include <thread>
#include <vector>

#include "child_process.h"
#include "test_sink.h"

struct StereoFrame {
    std::int16_t left;
    std::int16_t right;
    bool operator==(const StereoFrame&) const = default;
};

// Interleaved stereo samples (as the sink recorder gives them) as frames.
std::vector<StereoFrame> stereoFrames(const std::vector<std::int16_t>& samples);

// Plays `frame` over and over (s16le stereo 44100 Hz) into the sink as a
// stream of its own, until destroyed.
class PacatPlayer {
public:
    PacatPlayer(const std::string& sink, StereoFrame frame);
    ~PacatPlayer();
    bool running() const { return m_pacat.started(); }

private:
    ChildProcess m_pacat;
    std::atomic<bool> m_stop{false};
    std::thread m_writer;
};

// The first index at which `pattern` occurs in `frames` at or after `from`;
// frames.size() when it does not.
std::size_t findFrames(const std::vector<StereoFrame>& frames, const std::vector<StereoFrame>& pattern,
                       std::size_t from = 0);
