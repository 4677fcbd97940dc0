// A second null sink on the private sound server, loaded with pactl for the
// output-device tests and unloaded when the fixture goes; and the server's
// default sink, set the way a user would. pactl runs as a child process with
// fixed arguments (no shell). Test thread only.
#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <condition_variable>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "child_process.h"

class SecondSink {
public:
    // Loads a null sink `name` (s16le, 44100 Hz unless `rate` says, stereo) described as
    // `description`; with a `channelMap` (PulseAudio's channel names,
    // comma-separated), one channel for each name there instead.
    // At `rate` [Hz] when given.
    SecondSink(std::string name, const std::string& description, const std::string& channelMap = {}, int rate = 44100);
    // Unloads it if still loaded.
    ~SecondSink();
    SecondSink(const SecondSink&) = delete;
    SecondSink& operator=(const SecondSink&) = delete;

    bool loaded() const { return !m_module.empty(); }
    const std::string& name() const { return m_name; }
    // Removes the sink while clients may play to it; true when pactl did.
    bool unload();

private:
    std::string m_name;
    std::string m_module;  // module index, empty when not loaded
};

// A pipe sink `name` (s16le stereo at `rate` [Hz], timed by the system clock
// as a real output is) whose every rendered frame is read from its FIFO: what
// the server played there, to the last frame, which a monitor's recording of
// a null sink does not always hold (its last block can be missing). Unloaded,
// and its reader ended, when it goes. Test thread only.
class PipeSink {
public:
    PipeSink(std::string name, const std::string& description, int rate);
    ~PipeSink();
    PipeSink(const PipeSink&) = delete;
    PipeSink& operator=(const PipeSink&) = delete;

    // False when the module could not be loaded or its FIFO opened.
    bool loaded() const { return !m_module.empty() && m_fd >= 0; }
    // Interleaved samples the sink has written so far.
    std::vector<std::int16_t> samples();

private:
    void read();

    std::string m_name;
    std::string m_fifo;
    std::string m_module;  // module index, empty when not loaded
    int m_fd = -1;
    std::mutex m_mutex;
    std::vector<char> m_bytes;  // guarded by m_mutex
    std::atomic<bool> m_stop{false};
    std::thread m_reader;
};

// Makes `sink` the server's default output; true when pactl did.
bool setDefaultSink(const std::string& sink);
// The server's default output, empty when pactl cannot tell.
std::string defaultSink();

// The private sound server (KESTRANE_SOUND_SERVER_DIR, scripts/sound-server.sh)
// hung the way a stuck server is: every one of its processes stopped with
// SIGSTOP, so that its socket accepts and nothing answers. Goes on (SIGCONT)
// when resumed or destroyed, or by itself after a limit: a caller that waits
// on the server without a bound is then late, and its test fails instead of
// hanging.
class ServerFreeze {
public:
    ServerFreeze();
    ~ServerFreeze() { resume(); }
    ServerFreeze(const ServerFreeze&) = delete;
    ServerFreeze& operator=(const ServerFreeze&) = delete;

    // False when the server's processes are not known.
    bool known() const { return !m_pids.empty(); }
    void freeze(std::chrono::seconds limit = std::chrono::seconds(10));
    void resume();

private:
    void cont();

    std::vector<int> m_pids;
    std::mutex m_mutex;
    std::condition_variable m_resumed;
    bool m_frozen = false;  // guarded by m_mutex
    std::thread m_limit;
};
