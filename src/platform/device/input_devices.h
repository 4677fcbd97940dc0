// The sound server's input devices (sources, the outputs' monitors among
// them), for a measurement's input: listed with the outputs on the one
// connection (sound_server.h). Any thread; nothing here waits longer than
// kServerAnswerMs.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "platform/device/sound_server.h"

// The input devices the server lists now, in its order; empty when no server
// answers within kServerAnswerMs.
std::vector<InputDevice> enumerateInputDevices();

// The one input whose readable name is `nameOrId`, else the one whose id is;
// nullopt when none is, or several share that name.
std::optional<InputDevice> findInputDevice(const std::vector<InputDevice>& devices, const std::string& nameOrId);
