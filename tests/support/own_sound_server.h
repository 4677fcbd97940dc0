// A private sound server of one test's own (scripts/sound-server.sh), of the
// kind the main one is (KESTRANE_SOUND_SERVER), at `rate` [Hz], for a test
// that stops or kills its server, so that the shared one stays as the tests
// after it expect. The process is pointed at it (PULSE_SERVER, and
// KESTRANE_SOUND_SERVER_DIR for ServerFreeze) before anything of it talks
// to a server: make it first in a test run as its own process (ctest does).
// Stopped and removed with the object. Test thread only.
#pragma once

#include <signal.h>
#include <stdlib.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

class OwnSoundServer {
public:
    explicit OwnSoundServer(unsigned rate) {
        char templ[] = "/tmp/kestrane-own-server-XXXXXX";
        if (::mkdtemp(templ) == nullptr) return;
        m_dir = templ;
        const char* kind = std::getenv("KESTRANE_SOUND_SERVER");
        const std::string server = kind != nullptr ? kind : "pulseaudio";
        m_started = std::system(("KESTRANE_SINK_RATE=" + std::to_string(rate) + " " + script() + "start " + m_dir + " " +
                                 server + " >/dev/null 2>&1").c_str()) == 0;
        const std::string socket = server == "pipewire" ? "/runtime/pulse/native" : "/runtime/native";
        ::setenv("PULSE_SERVER", ("unix:" + m_dir + socket).c_str(), 1);
        ::setenv("KESTRANE_SOUND_SERVER_DIR", m_dir.c_str(), 1);
    }
    ~OwnSoundServer() {
        if (m_dir.empty()) return;
        static_cast<void>(std::system((script() + "stop " + m_dir + " >/dev/null 2>&1").c_str()));
        std::error_code error;
        std::filesystem::remove_all(m_dir, error);
    }
    OwnSoundServer(const OwnSoundServer&) = delete;
    OwnSoundServer& operator=(const OwnSoundServer&) = delete;

    bool started() const { return m_started; }
    // Kills every process of the server at once, as a crash does.
    void kill() const {
        std::ifstream pids(m_dir + "/pid");
        for (int pid = 0; pids >> pid;)
            if (pid > 0) ::kill(pid, SIGKILL);
    }

private:
    static std::string script() { return KESTRANE_SOURCE_DIR "/scripts/sound-server.sh "; }

    std::string m_dir;
    bool m_started = false;
};
