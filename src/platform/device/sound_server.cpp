#include "platform/device/sound_server.h"

#include <sys/eventfd.h>

#include <array>
#include <atomic>
#include <condition_variable>
#include <map>
#include <mutex>

#include "platform/device/pulse_context.h"

namespace {

// The last list, for readers on any thread that do not take the loop's lock.
struct Lists {
    std::mutex mutex;
    std::condition_variable listArrived;
    std::vector<OutputDevice> last;                // guarded by mutex
    std::vector<InputDevice> lastInputs;           // guarded by mutex
    std::optional<std::pair<std::string, std::uint32_t>> lastDefault;  // guarded by mutex
    std::map<std::string, std::string> names;      // guarded by mutex: every id listed in this run
    std::atomic<std::uint64_t> listings{0};
    std::uint64_t published = 0;                   // guarded by mutex: the number of the last list
    const int listFd = ::eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
    std::array<std::atomic<int>, 4> wakeFds{-1, -1, -1, -1};
    std::atomic<unsigned> nextWakeFd{0};
};

Lists& storage() {
    // Never destroyed: a stream's thread may still call in after the close.
    static auto* instance = new Lists;
    return *instance;
}

// Every reader starts the connection: a list asked for is then on its way.
Lists& lists() {
    pulse::startConnection();
    return storage();
}

}  // namespace

namespace pulse {

// `number`: the list's, so that a waiter takes no list asked before its request.
void publishList(std::uint64_t number, const std::vector<OutputDevice>& devices,
                 const std::vector<InputDevice>& inputs, const std::string& defaultName) {
    auto& c = storage();
    {
        const std::lock_guard lock(c.mutex);
        c.published = number;
        c.last = devices;
        c.lastInputs = inputs;
        c.lastDefault.reset();
        for (const auto& d : devices) {
            c.names[d.id] = d.name;
            if (d.id == defaultName) c.lastDefault = std::make_pair(d.id, d.rate);
        }
        c.listings.fetch_add(1, std::memory_order_acq_rel);
    }
    c.listArrived.notify_all();
    wakeFd(c.listFd);
    for (const auto& fd : c.wakeFds) wakeFd(fd.load(std::memory_order_acquire));
}

}  // namespace pulse

void startAudioBackend() { pulse::startConnection(); }

bool closeAudioBackend(std::chrono::milliseconds limit) { return pulse::closeConnection(limit); }

std::vector<OutputDevice> lastOutputDevices() {
    auto& c = lists();
    const std::lock_guard lock(c.mutex);
    return c.last;
}

std::uint64_t outputDeviceListings() { return lists().listings.load(std::memory_order_acquire); }

std::string lastOutputDeviceName(const std::string& id) {
    auto& c = lists();
    const std::lock_guard lock(c.mutex);
    const auto found = c.names.find(id);
    return found != c.names.end() ? found->second : id;
}

void nameOutputDevice(const std::string& id, const std::string& name) {
    if (name.empty()) return;
    auto& c = lists();
    const std::lock_guard lock(c.mutex);
    c.names.emplace(id, name);  // a name the server gave stands
}

std::optional<std::pair<std::string, std::uint32_t>> lastDefaultOutput() {
    auto& c = lists();
    const std::lock_guard lock(c.mutex);
    return c.lastDefault;
}

void refreshOutputDevices() {
    pulse::post([] { pulse::requestList(); });
}

std::optional<std::vector<OutputDevice>> listOutputDevices(std::chrono::milliseconds timeout) {
    auto& c = lists();
    std::uint64_t wanted = 0;
    {
        const pulse::LoopLock lock;
        if (!lock.open()) return std::vector<OutputDevice>{};
        wanted = pulse::requestList();
    }
    std::unique_lock lock(c.mutex);
    if (!c.listArrived.wait_for(lock, timeout, [&] { return c.published >= wanted; })) return std::nullopt;
    return c.last;
}

std::vector<InputDevice> lastInputDevices() {
    auto& c = lists();
    const std::lock_guard lock(c.mutex);
    return c.lastInputs;
}

std::optional<std::vector<InputDevice>> listInputDevices(std::chrono::milliseconds timeout) {
    auto& c = lists();
    std::uint64_t wanted = 0;
    {
        const pulse::LoopLock lock;
        if (!lock.open()) return std::vector<InputDevice>{};
        wanted = pulse::requestList();
    }
    std::unique_lock lock(c.mutex);
    if (!c.listArrived.wait_for(lock, timeout, [&] { return c.published >= wanted; })) return std::nullopt;
    return c.lastInputs;
}

int outputDeviceListFd() { return lists().listFd; }

void wakeOnOutputDeviceChanges(int fd) {
    auto& c = lists();
    for (const auto& slot : c.wakeFds)
        if (slot.load(std::memory_order_acquire) == fd) return;
    const unsigned slot = c.nextWakeFd.fetch_add(1, std::memory_order_relaxed) % c.wakeFds.size();
    // Released: the loop's thread writes to the descriptor once it reads it.
    c.wakeFds[slot].store(fd, std::memory_order_release);
}
