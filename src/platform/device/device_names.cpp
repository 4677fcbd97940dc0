/*
 * Resolves a string to one output by exact, case-sensitive comparison, names before ids, and
 * builds labels that tell same-named outputs apart.
 */
#include "platform/device/device_names.h"

#include <algorithm>

OutputMatch matchOutputDevice(const std::vector<OutputDevice>& devices, const std::string& nameOrId) {
    OutputMatch match;
    if (nameOrId.empty()) return match;
    for (const auto& device : devices)
        if (device.name == nameOrId) match.alike.push_back(device);
    // Picking the first of two alike would play on an output the user may not mean.
    if (match.alike.size() == 1) {
        match.device = match.alike.front();
        // The device was copied out first; a non-empty `alike` now means only an ambiguous name.
        match.alike.clear();
    }
    // A shared name ends the search here, so ids are tried only when no name matched.
    if (!match.alike.empty() || match.device) return match;
    for (const auto& device : devices)
        if (device.id == nameOrId) {
            match.device = device;
            break;
        }
    return match;
}

std::string outputDeviceLabel(const std::vector<OutputDevice>& devices, const OutputDevice& device) {
    const auto sharing = std::count_if(devices.begin(), devices.end(),
                                       [&](const OutputDevice& other) { return other.name == device.name; });
    // A listed `device` counts itself, hence above 1: two named "HDMI" with ids a and b become
    // "HDMI (a)" and "HDMI (b)".
    return sharing > 1 ? device.name + " (" + device.id + ")" : device.name;
}
