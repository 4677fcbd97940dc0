#include "platform/device/input_devices.h"

#include <algorithm>

#include "platform/device/output_devices.h"

std::vector<InputDevice> enumerateInputDevices() {
    return listInputDevices(std::chrono::milliseconds(kServerAnswerMs)).value_or(std::vector<InputDevice>{});
}

std::optional<InputDevice> findInputDevice(const std::vector<InputDevice>& devices, const std::string& nameOrId) {
    // A name is what a user types; two inputs may share one, and then only
    // the id, which no two share, tells them apart.
    const auto named = std::count_if(devices.begin(), devices.end(),
                                     [&](const InputDevice& d) { return d.name == nameOrId; });
    if (named == 1)
        return *std::find_if(devices.begin(), devices.end(), [&](const InputDevice& d) { return d.name == nameOrId; });
    for (const auto& d : devices)
        if (d.id == nameOrId) return d;
    return std::nullopt;
}
