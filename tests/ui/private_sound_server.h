// A PulseAudio server of the test's own (scripts/sound-server.sh, one null
// sink), which the test may kill and start again; while it lives, PULSE_SERVER
// and PULSE_SINK point this process and its children at it. Test thread only.
#pragma once

#include <string>

class PrivateSoundServer {
public:
    PrivateSoundServer();
    // Stops the server, removes its folder and restores the environment.
    ~PrivateSoundServer();
    PrivateSoundServer(const PrivateSoundServer&) = delete;
    PrivateSoundServer& operator=(const PrivateSoundServer&) = delete;

    // Starts the server (again, on the same socket); false with the reason in
    // `why` when it does not come up.
    bool start(std::string& why);
    // Sends `signal` to the server process and waits until it has gone.
    bool kill(int signal);
    const std::string& sink() const { return m_sink; }

private:
    std::string m_dir;
    std::string m_sink = "kestrane_null";
    std::string m_oldServer;
    std::string m_oldSink;
    bool m_hadServer = false;
    bool m_hadSink = false;
};
