/*
 * Gives a test its own PulseAudio server, living in a fresh temporary folder that holds its
 * socket, pid file and script log. Construction only redirects the environment; start() brings the
 * server up through the script, and kill() ends it by pid, leaving folder and variables in place
 * for another start(). Destruction undoes it all.
 */
#include "private_sound_server.h"

#include <signal.h>
#include <stdlib.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <thread>

#include "sound_server_script.h"

namespace {

// A zombie counts as gone: the server is not our child, and whoever reaps it
// may take its time.
bool alive(pid_t pid) {
    std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
    std::string text((std::istreambuf_iterator<char>(stat)), std::istreambuf_iterator<char>());
    // The process name sits in parentheses and may itself contain spaces or ')', so the last ')'
    // is the anchor: in "412 (pulseaudio) S 1" it is at 15 and the state letter at 17. A vanished
    // process gives empty text, hence false.
    const auto close = text.rfind(')');
    return close != std::string::npos && close + 2 < text.size() && text[close + 2] != 'Z';
}

// `had` keeps a variable that was set but empty apart from one that was unset.
void restore(const char* name, bool had, const std::string& value) {
    if (had)
        ::setenv(name, value.c_str(), 1);
    else
        ::unsetenv(name);
}

}  // namespace

PrivateSoundServer::PrivateSoundServer() {
    char templ[] = "/tmp/kestrane-private-sound-XXXXXX";
    // mkdtemp fills in the X's in place, so the array must be writable; on failure m_dir stays
    // empty and start() refuses.
    if (::mkdtemp(templ) != nullptr) m_dir = templ;
    if (const char* old = std::getenv("PULSE_SERVER")) m_oldServer = old, m_hadServer = true;
    if (const char* old = std::getenv("PULSE_SINK")) m_oldSink = old, m_hadSink = true;
    // Set before anything of this process talks to a server.
    ::setenv("PULSE_SERVER", ("unix:" + m_dir + "/runtime/native").c_str(), 1);
    ::setenv("PULSE_SINK", m_sink.c_str(), 1);
}

PrivateSoundServer::~PrivateSoundServer() {
    if (!m_dir.empty()) {
        soundServerScript("stop", m_dir, "pulseaudio");
        std::error_code error;
        // The error_code overload keeps a failed removal from throwing out of the destructor.
        std::filesystem::remove_all(m_dir, error);
    }
    restore("PULSE_SERVER", m_hadServer, m_oldServer);
    restore("PULSE_SINK", m_hadSink, m_oldSink);
}

bool PrivateSoundServer::start(std::string& why) {
    if (m_dir.empty()) {
        why = "no temporary folder for the sound server";
        return false;
    }
    if (!soundServerScript("start", m_dir, "pulseaudio")) {
        std::ifstream log(m_dir + "/script.log");
        why = "scripts/sound-server.sh start failed: " +
              std::string(std::istreambuf_iterator<char>(log), std::istreambuf_iterator<char>());
        return false;
    }
    return true;
}

bool PrivateSoundServer::kill(int signal) {
    std::ifstream pidFile(m_dir + "/pid");
    pid_t pid = 0;
    // kill(2) takes 0 or a negative pid as a group of processes, so only a positive one may pass.
    if (!(pidFile >> pid) || pid <= 0) return false;
    if (::kill(pid, signal) != 0) return false;
    // The server is the script's child, not ours: poll until it has gone.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (alive(pid)) {
        if (std::chrono::steady_clock::now() > deadline) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return true;
}
