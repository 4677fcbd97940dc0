// Private sound servers of a test's own, started and stopped by
// scripts/sound-server.sh in a folder of the test's: the one way every test
// runs the script, bounded, without a shell. Test thread only.
#pragma once

#include <string>

// The kind of server the suite runs on (KESTRANE_SOUND_SERVER): "pipewire" or
// "pulseaudio".
std::string soundServerKind();
// PULSE_SERVER's value for a server of `kind` in `dir`.
std::string soundServerAddress(const std::string& dir, const std::string& kind);
// Runs the script's `command` (start, stop) for the server of `kind` in
// `dir`, its sink at `rate` [Hz] (0: the script's own), its output added to
// dir/script.log. True when the script succeeded within a minute.
bool soundServerScript(const std::string& command, const std::string& dir, const std::string& kind,
                       unsigned rate = 0);
