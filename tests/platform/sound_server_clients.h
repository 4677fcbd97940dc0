// Test clients of the private sound server beside the sink recorder
// (wave_monitor.h): an independent player (pacat), a child process of the
// test ended by its own pid, and frames to compare with. Test thread only.
#pragma once

#include <sys/types.h>

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <string>
#include <thread>
#include <vector>

struct StereoFrame {
    std::int16_t left;
    std::int16_t right;
    bool operator==(const StereoFrame&) const = default;
};

// The sink the server plays into ($PULSE_SINK, else kestrane_null); empty
// with a message in `why` when PULSE_SERVER is not set.
std::string testSink(std::string& why);

class ChildProcess {
public:
    // Starts argv[0] (searched in PATH) with its stdout (readStdout) or stdin
    // on a pipe held by this object.
    ChildProcess(const std::vector<std::string>& argv, bool readStdout);
    ~ChildProcess();
    ChildProcess(const ChildProcess&) = delete;
    ChildProcess& operator=(const ChildProcess&) = delete;

    bool running() const { return m_pid > 0; }
    int pipe() const { return m_pipe; }
    // Asks the child to end (SIGTERM); the destructor waits for it.
    void terminate();
    void closePipe();

private:
    pid_t m_pid = -1;
    int m_pipe = -1;
};

// Interleaved stereo samples (as the sink recorder gives them) as frames.
std::vector<StereoFrame> stereoFrames(const std::vector<std::int16_t>& samples);

// Plays `frame` over and over (s16le stereo 44100 Hz) into the sink as a
// stream of its own, until destroyed.
class PacatPlayer {
public:
    PacatPlayer(const std::string& sink, StereoFrame frame);
    ~PacatPlayer();
    bool running() const { return m_pacat.running(); }

private:
    ChildProcess m_pacat;
    std::atomic<bool> m_stop{false};
    std::thread m_writer;
};

// The first index at which `pattern` occurs in `frames` at or after `from`;
// frames.size() when it does not.
std::size_t findFrames(const std::vector<StereoFrame>& frames, const std::vector<StereoFrame>& pattern,
                       std::size_t from = 0);
