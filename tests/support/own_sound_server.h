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

#include <filesystem>
#include <fstream>
#include <string>

#include "sound_server_script.h"

class OwnSoundServer {
public:
    explicit OwnSoundServer(unsigned rate) {
        char templ[] = "/tmp/kestrane-own-server-XXXXXX";
        if (::mkdtemp(templ) == nullptr) return;
        m_dir = templ;
        m_started = soundServerScript("start", m_dir, m_kind, rate);
        ::setenv("PULSE_SERVER", soundServerAddress(m_dir, m_kind).c_str(), 1);
        ::setenv("KESTRANE_SOUND_SERVER_DIR", m_dir.c_str(), 1);
    }
    ~OwnSoundServer() {
        if (m_dir.empty()) return;
        soundServerScript("stop", m_dir, m_kind);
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
    const std::string m_kind = soundServerKind();
    std::string m_dir;
    bool m_started = false;
};
