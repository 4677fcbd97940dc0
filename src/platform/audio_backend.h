// The process's one cubeb context and the thread that talks to the sound
// server through it. A sound server can hang (a stopped process, a stuck
// driver) as well as die, and every cubeb call that asks the server something
// waits for its answer without a bound: such calls run on the backend thread
// (opening, starting, listing) or on a teardown thread of their own
// (stopping and destroying a stream), never on the UI thread. The backend
// also keeps the last list of output devices, so that a menu can show it at
// once. No Qt.
#pragma once

#include <cubeb/cubeb.h>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

struct OutputDevice {
    std::string id;    // the backend's stable identifier (PulseAudio: the sink name)
    std::string name;  // readable, for menus and --list-devices (PulseAudio: the description)
    std::uint32_t channels = 2;  // the device's own channel count (speakers.h maps the surround ones)
    bool operator==(const OutputDevice&) const = default;
};

// One cubeb context as the streams made on it see it. A context the backend
// gave up (its server went away) is destroyed by whoever lets go of its last
// stream, never while one lives; one that watches the device list is never
// destroyed (cubeb will not destroy it with a watch, and withdrawing the
// watch asks a server that may be gone).
class AudioContext {
public:
    AudioContext(cubeb* context, bool watched) : m_context(context), m_watched(watched) {}
    cubeb* get() const { return m_context; }
    // Backend thread: a stream was made on it. Any thread: that stream is destroyed.
    void streamMade() { m_streams.fetch_add(1, std::memory_order_acq_rel); }
    void streamDestroyed();
    // Any thread but cubeb's: stops `stream` (if `started`), destroys it
    // (waiting for a callback in progress), sets it to nullptr and counts it
    // gone. Nothing for a null stream.
    void destroyStream(cubeb_stream*& stream, bool started);
    // Backend thread: no new stream will be made on it. It is destroyed once
    // its last stream is, unless its device-list watch is set: that one is
    // kept, reachable, for the life of the process.
    void retire();

private:
    cubeb* const m_context;
    const bool m_watched;
    std::atomic<int> m_streams{0};
    std::atomic<bool> m_retired{false};
};

// Any thread. Starts the backend thread once; it makes the context (the first
// job or listing waits for it). Later calls do nothing.
void startAudioBackend();

// Any thread. Runs `job` on the backend thread, after the jobs posted before
// it, with the context (nullptr when no context can be made: no server).
// Returns at once. A job may wait on the server without a bound; it must
// never wait on the UI thread.
using AudioJob = std::function<void(const std::shared_ptr<AudioContext>&)>;
void postAudioJob(AudioJob job);
// As postAudioJob, then waits at most `timeout` for the job to finish. False
// when it has not: the job still runs whenever the backend gets to it, and
// must then clean up after itself (the caller has stopped waiting).
bool runAudioJob(AudioJob job, std::chrono::milliseconds timeout);

// Backend thread. `context` failed in a way that a new one may not (no
// server when it was made, a server gone since): the next job gets a new one.
void retireAudioContext(const std::shared_ptr<AudioContext>& context);

// Backend thread. The output devices `context` lists now; also becomes the
// last list. Empty when there is no server or it cannot list them.
std::vector<OutputDevice> listOutputDevicesOn(cubeb* context);

// Any thread. The output devices as last listed (empty before the first list
// arrives), and how many lists have arrived so far.
std::vector<OutputDevice> lastOutputDevices();
std::uint64_t outputDeviceListings();
// Any thread. The readable name last listed for `id`, in this run; `id`
// itself when it never was.
std::string lastOutputDeviceName(const std::string& id);
// Any thread. Asks for a new list (the backend thread makes it); returns at once.
void refreshOutputDevices();
// Any thread. A new list, waiting at most `timeout` for it; nullopt when the
// server did not answer in time.
std::optional<std::vector<OutputDevice>> listOutputDevices(std::chrono::milliseconds timeout);
// Any thread. An eventfd made readable each time a list arrives or the
// server reports a device added or removed: a UI thread watches it.
int outputDeviceListFd();
// Any thread. Also wakes `fd` (an eventfd) on those occasions; for a device
// layer that checks what it plays. At most a few are kept, the latest win.
void wakeOnOutputDeviceChanges(int fd);

// Keeps every PulseAudio client of this process (cubeb's included) from
// starting a sound server when none runs, which would stall an open for
// seconds: points PULSE_CLIENTCONFIG at an in-memory copy of the client
// configuration that libpulse would read, with autospawn turned off. Does
// nothing when PULSE_SERVER is set (libpulse then never spawns) or on a
// second call. The program calls it first thing in main, before any thread
// exists (setenv racing another thread's getenv is undefined);
// startAudioBackend calls it too for hosts that did not (the tests).
void keepSoundServerFromAutospawning();
