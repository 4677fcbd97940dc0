// Which output the wave-out device and the sound player play to: the system's
// default output (nothing selected) or one output device of the audio backend,
// selected for the whole process. Device 0 of waveOutOpen stays "the system
// default" in name; it is the selection that says where it plays. A name given
// by the user only ever selects among enumerated devices.
//
// Threads: enumerateOutputDevices runs on the UI thread (it talks to the sound
// server, a few milliseconds); the selection may be read and changed from any
// thread, never from an audio callback (it takes a lock).
#pragma once

#include <cubeb/cubeb.h>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

struct OutputDevice {
    std::string id;    // the backend's stable identifier (PulseAudio: the sink name)
    std::string name;  // readable, for menus and --list-devices (PulseAudio: the description)
    bool operator==(const OutputDevice&) const = default;
};

// UI thread. The output devices the audio backend lists now, in its order;
// empty when there is no sound server or the backend cannot list them.
std::vector<OutputDevice> enumerateOutputDevices();

// The device whose readable name is `nameOrId`, else the one whose id is:
// a name is what a user types, an id what settings keep.
std::optional<OutputDevice> findOutputDevice(const std::vector<OutputDevice>& devices, const std::string& nameOrId);

// Any thread. Outputs opened from now on play to the device with this id;
// empty: the system's default output, following it when it changes. An
// output already open stays where it is (the window restarts it).
void selectOutputDevice(const std::string& id);
// Any thread. The id selected; empty for the system default.
std::string selectedOutputDevice();

// The selected device resolved on one cubeb context, for cubeb_stream_init.
// UI thread (or the thread that owns `context`); lives until the stream is made.
class CubebOutputChoice {
public:
    explicit CubebOutputChoice(cubeb* context);
    ~CubebOutputChoice();
    CubebOutputChoice(const CubebOutputChoice&) = delete;
    CubebOutputChoice& operator=(const CubebOutputChoice&) = delete;

    // A device is selected and the context does not list it (gone, or never there).
    bool missing() const { return !m_id.empty() && m_devid == nullptr; }
    // What to open: nullptr for the system default.
    cubeb_devid devid() const { return m_devid; }
    // The selected id, empty for the system default.
    const std::string& id() const { return m_id; }

private:
    cubeb* m_context;
    cubeb_device_collection m_collection{};
    bool m_enumerated = false;
    std::string m_id;
    cubeb_devid m_devid = nullptr;
};

// UI thread. Whether `context` still lists an output device with this id.
bool cubebListsOutputDevice(cubeb* context, const std::string& id);

// UI thread. Watches the backend's list of output devices for the rest of the
// process, on a context of its own that is never destroyed (cubeb would have
// the watch withdrawn first, which races with a change arriving). Each change
// adds one to outputDeviceListChanges() and writes 1 to the eventfd `wakeFd`.
// `id`, a device the caller just found listed, tells whether the watch still
// hears the server; when it does not (the server went and came back) it is
// made anew.
void watchOutputDeviceList(int wakeFd, const std::string& id);
// Any thread. Changes seen so far (devices added or removed).
std::uint64_t outputDeviceListChanges();
