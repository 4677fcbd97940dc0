/*
 * Starts a child with posix_spawnp, holds one end of its pipe and reaps it by polling waitpid. The
 * methods share m_pid: it is positive while there is a child to signal or reap, and wait() alone
 * sets it back to -1, so no signal goes to a pid that has been reaped. stop() and runTool() both
 * end in wait(); runTool() first reads the pipe to its end.
 */
#include "child_process.h"

#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <thread>

extern char** environ;

namespace {

using Clock = std::chrono::steady_clock;

// Never negative, because poll() takes a negative timeout as "wait for ever"; a deadline already
// past gives 0, which only looks.
int remainingMs(Clock::time_point deadline) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
    return left > 0 ? static_cast<int>(left) : 0;
}

}  // namespace

ChildProcess::ChildProcess(const std::vector<std::string>& argv, Pipe pipe) {
    if (argv.empty()) return;
    int ends[2] = {-1, -1};
    // O_CLOEXEC keeps both original ends out of the child; the dup2 copies made below do not carry
    // the flag, so only they survive the exec.
    if (pipe != Pipe::Nothing && ::pipe2(ends, O_CLOEXEC) != 0) return;
    const bool reads = pipe == Pipe::Stdout || pipe == Pipe::Output;
    const int childEnd = reads ? ends[1] : ends[0];
    const int ourEnd = reads ? ends[0] : ends[1];
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    if (pipe != Pipe::Nothing) posix_spawn_file_actions_adddup2(&actions, childEnd, reads ? STDOUT_FILENO : STDIN_FILENO);
    if (pipe == Pipe::Output) posix_spawn_file_actions_adddup2(&actions, childEnd, STDERR_FILENO);
    std::vector<char*> args;
    for (const std::string& arg : argv) args.push_back(const_cast<char*>(arg.c_str()));
    args.push_back(nullptr);
    pid_t pid = -1;
    const int failed = ::posix_spawnp(&pid, args[0], &actions, nullptr, args.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    // While this process held a copy of the write end, reading the pipe would never reach its end,
    // even after the child is gone.
    if (pipe != Pipe::Nothing) ::close(childEnd);
    if (failed != 0) {
        if (pipe != Pipe::Nothing) ::close(ourEnd);
        return;
    }
    m_pid = pid;
    m_pipe = pipe != Pipe::Nothing ? ourEnd : -1;
}

ChildProcess::~ChildProcess() {
    // Ended before its pipe closes, so that it does not complain of a broken pipe.
    stop(SIGTERM);
    closePipe();
}

void ChildProcess::closePipe() {
    if (m_pipe >= 0) ::close(m_pipe);
    m_pipe = -1;
}

void ChildProcess::signal(int signal) {
    if (m_pid > 0) ::kill(m_pid, signal);
}

void ChildProcess::stop(int signal, std::chrono::milliseconds limit) {
    if (m_pid <= 0) return;
    ::kill(m_pid, signal);
    // wait() gives -1 both for a child that a signal ended and for one still running; m_pid tells
    // them apart, being positive only for the latter.
    if (wait(limit) == -1 && m_pid > 0) {
        ::kill(m_pid, SIGKILL);
        wait(std::chrono::seconds(5));
    }
}

int ChildProcess::wait(std::chrono::milliseconds limit) {
    const auto deadline = Clock::now() + limit;
    while (m_pid > 0) {
        int status = 0;
        const pid_t done = ::waitpid(m_pid, &status, WNOHANG);
        if (done == m_pid) {
            m_status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
            m_pid = -1;
            break;
        }
        if (done < 0 && errno != EINTR) {
            m_status = -1;
            m_pid = -1;
            break;
        }
        // Checked after waitpid, so that even a limit of 0 reaps a child that has already ended.
        if (Clock::now() >= deadline) return -1;
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return m_status;
}

bool ChildProcess::waitForOutput(const std::string& text, std::chrono::milliseconds limit) {
    const auto deadline = Clock::now() + limit;
    std::string said;
    pollfd p{m_pipe, POLLIN, 0};
    char c = 0;
    while (m_pipe >= 0 && said.find(text) == std::string::npos) {
        // One byte at a time, so that whatever follows the text stays in the pipe for the next
        // reader.
        if (::poll(&p, 1, remainingMs(deadline)) <= 0 || ::read(m_pipe, &c, 1) != 1) return false;
        said += c;
    }
    return m_pipe >= 0;
}

bool runTool(const std::vector<std::string>& argv, std::string& output, std::chrono::milliseconds limit,
             bool withErrors) {
    output.clear();
    ChildProcess tool(argv, withErrors ? ChildProcess::Pipe::Output : ChildProcess::Pipe::Stdout);
    if (!tool.started()) return false;
    const auto deadline = Clock::now() + limit;
    pollfd p{tool.pipe(), POLLIN, 0};
    char buffer[512];
    for (;;) {
        if (::poll(&p, 1, remainingMs(deadline)) <= 0) {
            tool.stop(SIGKILL);
            return false;
        }
        const ssize_t got = ::read(tool.pipe(), buffer, sizeof buffer);
        if (got == 0) break;
        if (got < 0 && errno != EINTR) break;
        if (got > 0) output.append(buffer, static_cast<std::size_t>(got));
    }
    // The end of the pipe does not mean that the tool has exited, so the wait gets what is left of
    // the same limit.
    return tool.wait(std::chrono::milliseconds(remainingMs(deadline))) == 0;
}
