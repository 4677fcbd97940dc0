// Test clients of the private sound server: a recorder of the null sink's
// monitor (parec) and an independent player (pacat), each a child process of
// the test, ended by its own pid. Test thread only.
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

// Records s16le stereo 44100 Hz from the sink's monitor.
class MonitorRecorder {
public:
    explicit MonitorRecorder(const std::string& sink);
    // Waits for the first audio from the monitor: from then on nothing the
    // sink plays is missed. False after a generous deadline.
    bool waitUntilLive();
    // Appends `frames` more frames to frames(); false after a generous deadline.
    bool record(std::size_t frames);
    const std::vector<StereoFrame>& frames() const { return m_frames; }
    void clear() { m_frames.clear(); }

private:
    ChildProcess m_parec;
    std::vector<StereoFrame> m_frames;
    std::vector<std::uint8_t> m_partial;
};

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
