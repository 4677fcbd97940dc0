// The test relay (test_relay.cpp) as a child process of a test, between two
// sinks of the private sound server, stopped and reaped with the object.
// The target that uses it defines KESTRANE_RELAY, the relay's path. Test
// thread only.
#pragma once

#include <chrono>
#include <cstdint>
#include <string>
#include <vector>

#include "child_process.h"

class Relay {
public:
    // Relays `from`'s monitor to `to` at `rate` [Hz], applying `effect` (the
    // relay's own options) to the left channel.
    Relay(const std::string& from, const std::string& to, std::uint32_t rate, const std::vector<std::string>& effect)
        : m_relay(arguments(from, to, rate, effect), ChildProcess::Pipe::Stdout) {
        // It says "ready" once it has both streams, so that a measurement
        // measures the relay and not its start.
        m_ready = m_relay.started() && m_relay.waitForOutput("ready", std::chrono::seconds(10));
    }

    bool started() const { return m_relay.started() && m_ready; }

private:
    static std::vector<std::string> arguments(const std::string& from, const std::string& to, std::uint32_t rate,
                                              const std::vector<std::string>& effect) {
        std::vector<std::string> argv{KESTRANE_RELAY, from, to, std::to_string(rate)};
        argv.insert(argv.end(), effect.begin(), effect.end());
        return argv;
    }

    ChildProcess m_relay;
    bool m_ready = false;
};
