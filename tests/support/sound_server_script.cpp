#include "sound_server_script.h"

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <vector>

#include "child_process.h"

std::string soundServerKind() {
    const char* kind = std::getenv("KESTRANE_SOUND_SERVER");
    return kind != nullptr && std::string(kind) == "pipewire" ? "pipewire" : "pulseaudio";
}

std::string soundServerAddress(const std::string& dir, const std::string& kind) {
    return "unix:" + dir + (kind == "pipewire" ? "/runtime/pulse/native" : "/runtime/native");
}

bool soundServerScript(const std::string& command, const std::string& dir, const std::string& kind, unsigned rate) {
    // env(1) sets the rate for the script alone, as the shell's prefix did.
    std::vector<std::string> argv{"env"};
    if (rate != 0) argv.push_back("KESTRANE_SINK_RATE=" + std::to_string(rate));
    argv.insert(argv.end(), {KESTRANE_SOURCE_DIR "/scripts/sound-server.sh", command, dir, kind});
    std::string output;
    // A start waits for the server to answer; a minute is far beyond that.
    const bool done = runTool(argv, output, std::chrono::minutes(1), true);
    std::ofstream(dir + "/script.log", std::ios::app) << output;
    return done;
}
