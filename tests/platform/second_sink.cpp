/*
 * Drives the test sound server from outside: pactl loads and unloads sinks, and signals stop and
 * continue the server's processes. A sink object keeps what pactl prints on loading and needs it
 * to unload, so an empty m_module means nothing to undo. PipeSink adds a thread that gathers the
 * FIFO's bytes until the destructor stops it. ServerFreeze shares a flag with a timer thread, and
 * whichever side acts first resumes the server.
 */
#include "second_sink.h"

#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

#include <algorithm>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <fstream>

SecondSink::SecondSink(std::string name, const std::string& description, const std::string& channelMap, int rate)
    : m_name(std::move(name)) {
    std::vector<std::string> argv{"pactl", "load-module", "module-null-sink", "sink_name=" + m_name, "format=s16le",
                                  "rate=" + std::to_string(rate), "sink_properties=\"device.description='" + description + "'\""};
    if (channelMap.empty()) {
        argv.emplace_back("channels=2");
    } else {
        // Names are separated by commas, so "front-left,front-right,lfe" has two commas and gives
        // channels=3.
        argv.push_back("channels=" + std::to_string(1 + std::count(channelMap.begin(), channelMap.end(), ',')));
        argv.push_back("channel_map=" + channelMap);
    }
    std::string output;
    if (runTool(argv, output)) {
        while (!output.empty() && (output.back() == '\n' || output.back() == ' ')) output.pop_back();
        m_module = output;
    }
}

SecondSink::~SecondSink() { unload(); }

bool SecondSink::unload() {
    if (m_module.empty()) return false;
    std::string output;
    const bool done = runTool({"pactl", "unload-module", m_module}, output);
    // Forgotten even when pactl failed, so the destructor does not try a second time.
    m_module.clear();
    return done;
}

PipeSink::PipeSink(std::string name, const std::string& description, int rate) : m_name(std::move(name)) {
    const char* dir = std::getenv("KESTRANE_SOUND_SERVER_DIR");
    m_fifo = std::string(dir != nullptr ? dir : "/tmp") + "/" + m_name + "-" + std::to_string(::getpid()) + ".fifo";
    ::unlink(m_fifo.c_str());
    std::string output;
    if (!runTool({"pactl", "load-module", "module-pipe-sink", "sink_name=" + m_name, "file=" + m_fifo, "format=s16le",
                  "rate=" + std::to_string(rate), "channels=2", "use_system_clock_for_timing=yes",
                  "sink_properties=\"device.description='" + description + "'\""},
                 output))
        return;
    while (!output.empty() && (output.back() == '\n' || output.back() == ' ')) output.pop_back();
    m_module = output;
    // Non-blocking, so that the reader's wait is bounded by its poll.
    m_fd = ::open(m_fifo.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (m_fd >= 0) m_reader = std::thread([this] { read(); });
}

PipeSink::~PipeSink() {
    // Stop, join, then close: the reader uses m_fd until it has ended, and its 50 ms poll bounds
    // the wait.
    m_stop = true;
    if (m_reader.joinable()) m_reader.join();
    if (m_fd >= 0) ::close(m_fd);
    std::string output;
    if (!m_module.empty()) runTool({"pactl", "unload-module", m_module}, output);
    ::unlink(m_fifo.c_str());
}

void PipeSink::read() {
    char buffer[16384];
    while (!m_stop) {
        pollfd p{m_fd, POLLIN, 0};
        if (::poll(&p, 1, 50) <= 0) continue;
        const ssize_t got = ::read(m_fd, buffer, sizeof buffer);
        // Zero means no writer has the FIFO open, and a negative result may just be EAGAIN; both
        // go back to check m_stop.
        if (got <= 0) continue;
        const std::lock_guard<std::mutex> lock(m_mutex);
        m_bytes.insert(m_bytes.end(), buffer, buffer + got);
    }
}

std::vector<std::int16_t> PipeSink::samples() {
    const std::lock_guard<std::mutex> lock(m_mutex);
    // Whole stereo frames only, four bytes each: 10 bytes give 4 samples, and the last 2 bytes
    // stay in m_bytes until their frame is complete.
    std::vector<std::int16_t> out(m_bytes.size() / 4 * 2);
    std::memcpy(out.data(), m_bytes.data(), out.size() * 2);
    return out;
}

bool setDefaultSink(const std::string& sink) {
    std::string output;
    return runTool({"pactl", "set-default-sink", sink}, output);
}

std::string defaultSink() {
    std::string output;
    if (!runTool({"pactl", "get-default-sink"}, output)) return {};
    while (!output.empty() && output.back() == '\n') output.pop_back();
    return output;
}

ServerFreeze::ServerFreeze() {
    const char* dir = std::getenv("KESTRANE_SOUND_SERVER_DIR");
    if (dir == nullptr) return;
    std::ifstream pids(std::string(dir) + "/pid");
    // Zero and negative numbers are dropped because kill() takes them as whole groups of
    // processes.
    for (int pid = 0; pids >> pid;)
        if (pid > 0) m_pids.push_back(pid);
}

void ServerFreeze::freeze(std::chrono::seconds limit) {
    for (const int pid : m_pids) ::kill(pid, SIGSTOP);
    {
        const std::lock_guard lock(m_mutex);
        m_frozen = true;
    }
    m_limit = std::thread([this, limit] {
        std::unique_lock lock(m_mutex);
        // False only when the limit ran out with the server still frozen; the lock is held again
        // by then, as cont() needs for m_frozen.
        if (!m_resumed.wait_for(lock, limit, [this] { return !m_frozen; })) cont();
    });
}

void ServerFreeze::cont() {
    for (const int pid : m_pids) ::kill(pid, SIGCONT);
    m_frozen = false;
}

void ServerFreeze::resume() {
    {
        const std::lock_guard lock(m_mutex);
        if (m_frozen) cont();
    }
    m_resumed.notify_all();
    // Joined outside the lock: the timer thread must retake m_mutex to leave its wait.
    if (m_limit.joinable()) m_limit.join();
}
