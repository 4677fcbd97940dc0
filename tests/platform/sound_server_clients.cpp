#include "sound_server_clients.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>

extern char** environ;

std::string testSink(std::string& why) {
    if (std::getenv("PULSE_SERVER") == nullptr) {
        why = "PULSE_SERVER is not set: start the private sound server with scripts/sound-server.sh start DIR "
              "and source DIR/env (scripts/test.sh does both)";
        return {};
    }
    const char* sink = std::getenv("PULSE_SINK");
    return sink != nullptr && *sink != '\0' ? sink : "kestrane_null";
}

ChildProcess::ChildProcess(const std::vector<std::string>& argv, bool readStdout) {
    int ends[2];
    if (::pipe2(ends, O_CLOEXEC) != 0) {
        return;
    }
    const int childEnd = readStdout ? ends[1] : ends[0];
    const int ourEnd = readStdout ? ends[0] : ends[1];
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, childEnd, readStdout ? STDOUT_FILENO : STDIN_FILENO);
    std::vector<char*> args;
    for (const std::string& arg : argv) {
        args.push_back(const_cast<char*>(arg.c_str()));
    }
    args.push_back(nullptr);
    pid_t pid = -1;
    const int failed = posix_spawnp(&pid, args[0], &actions, nullptr, args.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    ::close(childEnd);
    if (failed != 0) {
        ::close(ourEnd);
        return;
    }
    m_pid = pid;
    m_pipe = ourEnd;
}

ChildProcess::~ChildProcess() {
    // Ended before its pipe closes, so that it does not complain of a broken pipe.
    if (m_pid > 0) {
        terminate();
        int status = 0;
        while (::waitpid(m_pid, &status, 0) < 0 && errno == EINTR) {
        }
    }
    closePipe();
}

void ChildProcess::terminate() {
    if (m_pid > 0) {
        ::kill(m_pid, SIGTERM);
    }
}

void ChildProcess::closePipe() {
    if (m_pipe >= 0) {
        ::close(m_pipe);
        m_pipe = -1;
    }
}

std::vector<StereoFrame> stereoFrames(const std::vector<std::int16_t>& samples) {
    std::vector<StereoFrame> frames(samples.size() / 2);
    for (std::size_t i = 0; i < frames.size(); ++i) frames[i] = {samples[2 * i], samples[2 * i + 1]};
    return frames;
}

PacatPlayer::PacatPlayer(const std::string& sink, StereoFrame frame)
    : m_pacat({"pacat", "--playback", "--raw", "--format=s16le", "--rate=44100", "--channels=2", "-d", sink},
              false) {
    if (!m_pacat.running()) {
        return;
    }
    // A write into a pipe whose reader has gone must fail, not end the test.
    ::signal(SIGPIPE, SIG_IGN);
    // pacat reads only as fast as it plays: the writes block, hence a thread.
    m_writer = std::thread([this, frame] {
        const std::vector<StereoFrame> block(1024, frame);
        while (!m_stop.load()) {
            if (::write(m_pacat.pipe(), block.data(), block.size() * sizeof(StereoFrame)) < 0 && errno != EINTR) {
                return;
            }
        }
    });
}

PacatPlayer::~PacatPlayer() {
    m_stop.store(true);
    m_pacat.terminate();
    if (m_writer.joinable()) {
        m_writer.join();
    }
}

std::size_t findFrames(const std::vector<StereoFrame>& frames, const std::vector<StereoFrame>& pattern,
                       std::size_t from) {
    const auto begin = frames.begin() + static_cast<std::ptrdiff_t>(std::min(from, frames.size()));
    return static_cast<std::size_t>(std::search(begin, frames.end(), pattern.begin(), pattern.end()) -
                                    frames.begin());
}
