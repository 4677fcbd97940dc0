// A child process of a test, started without a shell (argv[0] searched in
// PATH), with its stdin or stdout on a pipe held here. Nothing here waits for
// it without a bound: a child that does not end when asked is killed, so that
// a stuck tool fails its test instead of hanging it. Test thread only.
#pragma once

#include <sys/types.h>

#include <chrono>
#include <csignal>
#include <string>
#include <vector>

class ChildProcess {
public:
    // Output: stdout and stderr on the one pipe.
    enum class Pipe { Nothing, Stdin, Stdout, Output };

    explicit ChildProcess(const std::vector<std::string>& argv, Pipe pipe = Pipe::Nothing);
    // stop(SIGTERM).
    ~ChildProcess();
    ChildProcess(const ChildProcess&) = delete;
    ChildProcess& operator=(const ChildProcess&) = delete;

    // True from a successful start until the child has been reaped.
    bool started() const { return m_pid > 0; }
    // Our end of the pipe; -1 without one.
    int pipe() const { return m_pipe; }
    void closePipe();
    // Sends `signal` and returns at once.
    void signal(int signal);
    // Sends `signal` and waits up to `limit` for the child to end, then kills
    // it (SIGKILL) and reaps it. The pipe stays open (a reader then sees its
    // end) until closePipe() or destruction.
    void stop(int signal = SIGTERM, std::chrono::milliseconds limit = std::chrono::seconds(5));
    // Waits up to `limit` for the child to end by itself and reaps it; its
    // exit code, or -1 when a signal ended it or it still runs.
    int wait(std::chrono::milliseconds limit);
    // Reads the child's stdout until it has said `text` or `limit` passes;
    // true when it said it.
    bool waitForOutput(const std::string& text, std::chrono::milliseconds limit);

private:
    pid_t m_pid = -1;
    int m_pipe = -1;
    int m_status = -1;
};

// Runs `argv` to its end with its stdout (and its stderr, `withErrors`) in
// `output`, killed when it takes longer than `limit`; true when it exited
// with 0.
bool runTool(const std::vector<std::string>& argv, std::string& output,
             std::chrono::milliseconds limit = std::chrono::seconds(10), bool withErrors = false);
