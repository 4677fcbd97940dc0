#include "platform/audio_backend.h"

#include <dlfcn.h>
#include <sys/eventfd.h>
#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <condition_variable>
#include <cstdlib>
#include <deque>
#include <filesystem>
#include <map>
#include <mutex>
#include <thread>

namespace {

struct Backend {
    std::mutex mutex;
    std::condition_variable wanted;
    std::deque<AudioJob> jobs;                  // guarded by mutex
    bool listingWanted = false;                 // guarded by mutex
    std::vector<OutputDevice> last;             // guarded by mutex
    std::map<std::string, std::string> names;   // guarded by mutex: every id listed in this run
    std::atomic<std::uint64_t> listings{0};
    const int listFd = ::eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
    std::array<std::atomic<int>, 4> wakeFds{-1, -1, -1, -1};
    std::atomic<unsigned> nextWakeFd{0};
    std::once_flag started;
    // Backend thread only.
    std::shared_ptr<AudioContext> context;
};

Backend& backend() {
    // Never destroyed, like its thread and context: at exit the thread may
    // still wait on a hung server, and destroying the context would wait too.
    static auto* instance = new Backend;
    return *instance;
}

void signal(int fd) {
    if (fd < 0) return;
    const std::uint64_t one = 1;
    const ssize_t written = ::write(fd, &one, sizeof one);
    static_cast<void>(written);
}

void signalListeners(Backend& b) {
    signal(b.listFd);
    for (const auto& fd : b.wakeFds) signal(fd.load(std::memory_order_relaxed));
}

// On the backend's own thread (PulseAudio's mainloop): a device was added or
// removed. Brief: the mutex is only ever held for queue operations.
void deviceListChanged(cubeb*, void* user) {
    auto& b = *static_cast<Backend*>(user);
    {
        const std::lock_guard lock(b.mutex);
        b.listingWanted = true;
    }
    b.wanted.notify_one();
    signalListeners(b);
}

void makeContext(Backend& b) {
    cubeb* context = nullptr;
    if (cubeb_init(&context, "Kestrane", nullptr) != CUBEB_OK || context == nullptr) return;
    const bool watched =
        cubeb_register_device_collection_changed(context, CUBEB_DEVICE_TYPE_OUTPUT, &deviceListChanged, &b) == CUBEB_OK;
    b.context = std::make_shared<AudioContext>(context, watched);
}

// A context that lists nothing has lost its server (or never had one): the
// next use makes a new one, so that a server started or restarted is found.
void retireContext(Backend& b) {
    if (b.context == nullptr) return;
    b.context->retire();
    b.context.reset();
}

std::vector<OutputDevice> listAnew(Backend& b) {
    if (b.context == nullptr) makeContext(b);
    auto devices = b.context != nullptr ? listOutputDevicesOn(b.context->get()) : std::vector<OutputDevice>{};
    if (devices.empty() && b.context != nullptr) {
        retireContext(b);
        makeContext(b);
        if (b.context != nullptr) devices = listOutputDevicesOn(b.context->get());
    }
    if (b.context == nullptr) {
        // No server: the list is empty now, and says so.
        const std::lock_guard lock(b.mutex);
        b.last.clear();
        b.listings.fetch_add(1, std::memory_order_acq_rel);
        signalListeners(b);
    }
    return devices;
}

void run(Backend& b) {
    for (;;) {
        AudioJob job;
        {
            std::unique_lock lock(b.mutex);
            b.wanted.wait(lock, [&] { return !b.jobs.empty() || b.listingWanted; });
            if (!b.jobs.empty()) {
                job = std::move(b.jobs.front());
                b.jobs.pop_front();
            } else {
                b.listingWanted = false;
            }
        }
        if (job) {
            if (b.context == nullptr) makeContext(b);
            job(b.context);
        } else {
            listAnew(b);
        }
    }
}

struct Waiter {
    std::mutex mutex;
    std::condition_variable finished;
    bool done = false;
};

bool readable(const std::string& path) { return !path.empty() && ::access(path.c_str(), R_OK) == 0; }

// The file libpulse would read for the client configuration, in its order of
// preference; empty when there is none.
std::string clientConfigPath() {
    if (const char* env = std::getenv("PULSE_CLIENTCONFIG"); env != nullptr && *env != '\0') return env;
    std::vector<std::string> candidates;
    if (const char* dir = std::getenv("PULSE_CONFIG_PATH"); dir != nullptr && *dir != '\0')
        candidates.push_back(std::string(dir) + "/client.conf");
    if (const char* dir = std::getenv("XDG_CONFIG_HOME"); dir != nullptr && *dir != '\0')
        candidates.push_back(std::string(dir) + "/pulse/client.conf");
    if (const char* home = std::getenv("HOME"); home != nullptr && *home != '\0') {
        candidates.push_back(std::string(home) + "/.config/pulse/client.conf");
        candidates.push_back(std::string(home) + "/.pulse/client.conf");
    }
    candidates.emplace_back("/etc/pulse/client.conf");
    for (const auto& path : candidates)
        if (readable(path)) return path;
    return {};
}

// The settings of `path` and of its drop-in folder, as libpulse reads them,
// followed by the one setting this process insists on.
std::string wrappedClientConfig(const std::string& path) {
    std::string text;
    if (readable(path)) {
        text += ".include " + path + "\n";
        std::vector<std::string> dropIns;
        std::error_code error;
        for (const auto& entry : std::filesystem::directory_iterator(path + ".d", error)) {
            const auto& file = entry.path();
            if (file.extension() == ".conf" && readable(file.string())) dropIns.push_back(file.string());
        }
        std::sort(dropIns.begin(), dropIns.end());
        for (const auto& file : dropIns) text += ".include " + file + "\n";
    }
    text += "autospawn = no\n";
    return text;
}

}  // namespace

// PulseAudio moves a stream whose device goes away to another device, where
// the user did not send it, unless the stream was connected with
// PA_STREAM_DONT_MOVE: then the server ends it, cubeb reports the stream's
// error, and nothing of ours is heard elsewhere (pipewire-pulse does the
// same). cubeb offers no way to ask for that flag, and libcubeb calls libpulse
// directly, so the program provides the function itself: a stream connected
// to a named device gets the flag, one on the system default (no device) is
// left to follow the system as before; the call then goes on to libpulse.
extern "C" int pa_stream_connect_playback(void* stream, const char* device, const void* bufferAttributes,
                                          unsigned flags, const void* volume, void* syncStream) {
    using Connect = int (*)(void*, const char*, const void*, unsigned, const void*, void*);
    // libpulse's value for PA_STREAM_DONT_MOVE.
    constexpr unsigned kDontMove = 0x0200;
    static const auto next = reinterpret_cast<Connect>(::dlsym(RTLD_NEXT, "pa_stream_connect_playback"));
    if (next == nullptr) return -1;
    if (device != nullptr && *device != '\0') flags |= kDontMove;
    return next(stream, device, bufferAttributes, flags, volume, syncStream);
}

// cubeb's PulseAudio backend asks for the writable size once when a stream
// starts, and aborts the process on libpulse's error value, (size_t) -1,
// which a stream whose server has just died returns. Nothing is writable on
// such a stream: 0 says so, and cubeb's error callback follows as usual.
extern "C" std::size_t pa_stream_writable_size(const void* stream) {
    using WritableSize = std::size_t (*)(const void*);
    static const auto next = reinterpret_cast<WritableSize>(::dlsym(RTLD_NEXT, "pa_stream_writable_size"));
    if (next == nullptr) return 0;
    const std::size_t size = next(stream);
    return size == static_cast<std::size_t>(-1) ? 0 : size;
}

void AudioContext::streamDestroyed() {
    if (m_streams.fetch_sub(1, std::memory_order_acq_rel) == 1 && m_retired.exchange(false, std::memory_order_acq_rel))
        cubeb_destroy(m_context);
}

void AudioContext::destroyStream(cubeb_stream*& stream, bool started) {
    if (stream == nullptr) return;
    if (started) cubeb_stream_stop(stream);
    cubeb_stream_destroy(stream);
    stream = nullptr;
    streamDestroyed();
}

void AudioContext::retire() {
    // A watched context is left as it is, once per server gone: cubeb aborts
    // when one is destroyed with its watch set, and withdrawing the watch may
    // ask a server that is gone. Its target, the backend, is never destroyed
    // either. Kept in a list so that it stays reachable.
    if (m_watched) {
        static auto* kept = new std::vector<cubeb*>;
        static auto* keptMutex = new std::mutex;
        const std::lock_guard lock(*keptMutex);
        kept->push_back(m_context);
        return;
    }
    m_retired.store(true, std::memory_order_release);
    if (m_streams.load(std::memory_order_acquire) == 0 && m_retired.exchange(false, std::memory_order_acq_rel))
        cubeb_destroy(m_context);
}

void retireAudioContext(const std::shared_ptr<AudioContext>& context) {
    auto& b = backend();
    if (context != nullptr && b.context == context) retireContext(b);
}

void startAudioBackend() {
    auto& b = backend();
    std::call_once(b.started, [&b] {
        keepSoundServerFromAutospawning();
        std::thread(run, std::ref(b)).detach();
    });
}

void postAudioJob(AudioJob job) {
    startAudioBackend();
    auto& b = backend();
    {
        const std::lock_guard lock(b.mutex);
        b.jobs.push_back(std::move(job));
    }
    b.wanted.notify_one();
}

bool runAudioJob(AudioJob job, std::chrono::milliseconds timeout) {
    auto waiter = std::make_shared<Waiter>();
    postAudioJob([waiter, job = std::move(job)](const std::shared_ptr<AudioContext>& context) {
        job(context);
        {
            const std::lock_guard lock(waiter->mutex);
            waiter->done = true;
        }
        waiter->finished.notify_all();
    });
    std::unique_lock lock(waiter->mutex);
    return waiter->finished.wait_for(lock, timeout, [&] { return waiter->done; });
}

std::vector<OutputDevice> listOutputDevicesOn(cubeb* context) {
    std::vector<OutputDevice> devices;
    cubeb_device_collection collection{};
    if (context != nullptr && cubeb_enumerate_devices(context, CUBEB_DEVICE_TYPE_OUTPUT, &collection) == CUBEB_OK) {
        for (std::size_t i = 0; i < collection.count; ++i) {
            const cubeb_device_info& info = collection.device[i];
            if (info.type != CUBEB_DEVICE_TYPE_OUTPUT || info.device_id == nullptr) continue;
            const std::string name = info.friendly_name != nullptr ? info.friendly_name : "";
            devices.push_back({info.device_id, name.empty() ? info.device_id : name, info.max_channels});
        }
        cubeb_device_collection_destroy(context, &collection);
    }
    auto& b = backend();
    {
        const std::lock_guard lock(b.mutex);
        b.last = devices;
        for (const auto& device : devices) b.names[device.id] = device.name;
        b.listings.fetch_add(1, std::memory_order_acq_rel);
    }
    signalListeners(b);
    return devices;
}

std::vector<OutputDevice> lastOutputDevices() {
    auto& b = backend();
    const std::lock_guard lock(b.mutex);
    return b.last;
}

std::uint64_t outputDeviceListings() { return backend().listings.load(std::memory_order_acquire); }

std::string lastOutputDeviceName(const std::string& id) {
    auto& b = backend();
    const std::lock_guard lock(b.mutex);
    const auto found = b.names.find(id);
    return found != b.names.end() ? found->second : id;
}

void refreshOutputDevices() {
    startAudioBackend();
    auto& b = backend();
    {
        const std::lock_guard lock(b.mutex);
        b.listingWanted = true;
    }
    b.wanted.notify_one();
}

std::optional<std::vector<OutputDevice>> listOutputDevices(std::chrono::milliseconds timeout) {
    auto devices = std::make_shared<std::vector<OutputDevice>>();
    // The job runs on the backend thread only: it may use the backend's state.
    const bool answered = runAudioJob([devices](const std::shared_ptr<AudioContext>&) { *devices = listAnew(backend()); },
                                      timeout);
    if (!answered) return std::nullopt;
    return *devices;
}

int outputDeviceListFd() { return backend().listFd; }

void wakeOnOutputDeviceChanges(int fd) {
    auto& b = backend();
    for (const auto& slot : b.wakeFds)
        if (slot.load(std::memory_order_relaxed) == fd) return;
    const unsigned slot = b.nextWakeFd.fetch_add(1, std::memory_order_relaxed) % b.wakeFds.size();
    b.wakeFds[slot].store(fd, std::memory_order_relaxed);
}

namespace {
void setAutospawnOff() {
    if (const char* server = std::getenv("PULSE_SERVER"); server != nullptr && *server != '\0') return;

    // Held in memory rather than written to disk; the descriptor stays open
    // for the life of the process, and the /proc path by process id lets
    // child processes (which inherit the variable) read it too.
    const std::string text = wrappedClientConfig(clientConfigPath());
    const int fd = ::memfd_create("kestrane-pulse-client.conf", MFD_CLOEXEC);
    if (fd < 0) return;
    std::size_t written = 0;
    while (written < text.size()) {
        const ssize_t n = ::write(fd, text.data() + written, text.size() - written);
        if (n <= 0) {
            ::close(fd);
            return;
        }
        written += static_cast<std::size_t>(n);
    }
    const std::string path = "/proc/" + std::to_string(::getpid()) + "/fd/" + std::to_string(fd);
    ::setenv("PULSE_CLIENTCONFIG", path.c_str(), 1);
}
}  // namespace

void keepSoundServerFromAutospawning() {
    static std::once_flag done;
    std::call_once(done, setAutospawnOff);
}
