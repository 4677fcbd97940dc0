// Telling outputs apart by what a user sees and types: a description two
// outputs may share, and the sink name (the id) each has alone. Pure; any thread.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "platform/device/sound_server.h"

struct OutputMatch {
    std::optional<OutputDevice> device;  // the one output meant
    std::vector<OutputDevice> alike;     // several share the description given: none is chosen
};

// The only output whose readable name is `nameOrId` (what a user types),
// else the one whose id is (unique, what settings keep); when several have
// that name, none, and `alike` lists them.
OutputMatch matchOutputDevice(const std::vector<OutputDevice>& devices, const std::string& nameOrId);

// What a menu shows for `device`: its readable name, with its id in
// parentheses where another of `devices` has the same name.
std::string outputDeviceLabel(const std::vector<OutputDevice>& devices, const OutputDevice& device);
