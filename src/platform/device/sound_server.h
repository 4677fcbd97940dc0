// The process's one connection to the sound server, as the rest of the
// program sees it: the output devices it lists and the server's default
// output, kept up to date by the server's own notices, and reconnected on a
// timer after the server went away (or was absent at start). Every call here
// returns at once or within the bound it names: the connection lives on a
// thread of its own (pulse_context.h), which alone talks to the server. No Qt.
#pragma once

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

struct OutputDevice {
    std::string id;    // the server's stable identifier: the sink name
    std::string name;  // readable, for menus and --list-devices: the sink's description
    std::uint32_t channels = 2;  // the device's own channel count (speakers.h maps the surround ones)
    std::uint32_t rate = 0;      // [Hz] the rate the device runs at
    // The device's channel positions in frame order, in the server's words
    // ("front-left", "lfe", ...; speakerWord uses the same).
    std::vector<std::string> channelMap;
    bool operator==(const OutputDevice&) const = default;
};

// A source of the sound server: a capture device or a sink's monitor.
struct InputDevice {
    std::string id;    // the source name, which no two share
    std::string name;  // readable: the source's description
    std::uint32_t channels = 2;
    std::uint32_t rate = 0;      // [Hz] the rate the source runs at
    bool monitor = false;        // the monitor of a sink: what that output plays
    bool operator==(const InputDevice&) const = default;
};

// Any thread. Starts the connection's thread and the connection once; later
// calls do nothing. Every call below starts it too.
void startAudioBackend();

// [ms] longest closeAudioBackend waits, at exit, for the connection's thread.
inline constexpr int kAudioBackendCloseMs = 1000;
// Any thread but the connection's own, at exit. Closes the connection for the
// rest of the process, mirroring its start: every stream of ours is let go
// (each reports the server lost), the context is disconnected, its timers and
// events freed, the loop stopped and freed. Waits on no sound server (a hung
// one changes nothing), and for the connection's thread at most `limit`;
// false when that passed, and then the loop is left as it is. Afterwards
// nothing starts the connection again: the lists are empty, a list asked for
// is empty at once and a stream opened fails at once. Nothing when it never
// started. Call it once the program's streams are closed.
bool closeAudioBackend(std::chrono::milliseconds limit = std::chrono::milliseconds(kAudioBackendCloseMs));

// Closes the connection when it goes: declared first in main, so that it
// goes last, after every stream of the window or the shell.
class AudioBackendCloser {
public:
    AudioBackendCloser() = default;
    ~AudioBackendCloser() { closeAudioBackend(); }
    AudioBackendCloser(const AudioBackendCloser&) = delete;
    AudioBackendCloser& operator=(const AudioBackendCloser&) = delete;
};

// Any thread. The output devices as last listed (empty before the first list
// arrives and while there is no server), and how many lists have arrived so
// far (a lost or absent server counts as an empty list).
std::vector<OutputDevice> lastOutputDevices();
std::uint64_t outputDeviceListings();
// Any thread. The readable name last listed for `id`, in this run; `id`
// itself when it never was.
std::string lastOutputDeviceName(const std::string& id);
// Any thread. Names `id` `name` until the server lists it: a remembered
// output missing at start is named as the user chose it, not by its id.
void nameOutputDevice(const std::string& id, const std::string& name);
// Any thread. The server's default output as last reported: its id (sink
// name) and rate [Hz]; nullopt without a server or a default output.
std::optional<std::pair<std::string, std::uint32_t>> lastDefaultOutput();
// Any thread. Asks for a new list (and, without a server, for a connection
// attempt now rather than at the next retry); returns at once.
void refreshOutputDevices();
// Any thread. A new list, waiting at most `timeout` for it; nullopt when the
// server did not answer in time. Empty at once when no server answers.
std::optional<std::vector<OutputDevice>> listOutputDevices(std::chrono::milliseconds timeout);
// Any thread. The input devices (sources, monitors included) as last listed,
// in the server's order; empty as lastOutputDevices() is. Listed with the
// outputs, by the same subscription.
std::vector<InputDevice> lastInputDevices();
// Any thread. As listOutputDevices(), for the inputs of the same new list.
std::optional<std::vector<InputDevice>> listInputDevices(std::chrono::milliseconds timeout);
// Any thread. An eventfd made readable each time a list arrives (the server
// reports a device or its default changed, or the server came or went): a UI
// thread watches it.
int outputDeviceListFd();
// Any thread. Also wakes `fd` (an eventfd) on those occasions; for a device
// layer that checks what it plays. At most a few are kept, the latest win.
void wakeOnOutputDeviceChanges(int fd);
