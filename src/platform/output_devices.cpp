#include "platform/output_devices.h"

#include <unistd.h>

#include <atomic>
#include <mutex>

#include "platform/cubeb_sink.h"

namespace {

struct Selection {
    std::mutex mutex;
    std::string id;
};

Selection& selection() {
    static Selection instance;
    return instance;
}

struct DeviceListWatch {
    cubeb* context = nullptr;  // UI thread only
    std::atomic<std::uint64_t> changes{0};
    std::atomic<int> wakeFd{-1};
};

DeviceListWatch& deviceListWatch() {
    // Never destroyed, like its context: a change may arrive at any time.
    static auto* watch = new DeviceListWatch;
    return *watch;
}

// On the backend's thread: no allocation, no lock; one write to wake the UI thread.
void deviceListChanged(cubeb*, void* user) {
    auto* watch = static_cast<DeviceListWatch*>(user);
    watch->changes.fetch_add(1, std::memory_order_release);
    if (const int fd = watch->wakeFd.load(std::memory_order_relaxed); fd >= 0) {
        const std::uint64_t one = 1;
        const ssize_t written = ::write(fd, &one, sizeof one);
        static_cast<void>(written);
    }
}

std::string text(const char* value) { return value != nullptr ? value : ""; }

}  // namespace

std::vector<OutputDevice> enumerateOutputDevices() {
    // Listing must not start a sound server any more than opening does.
    keepSoundServerFromAutospawning();
    std::vector<OutputDevice> devices;
    cubeb* context = nullptr;
    if (cubeb_init(&context, "Kestrane", nullptr) != CUBEB_OK) return devices;
    cubeb_device_collection collection{};
    if (cubeb_enumerate_devices(context, CUBEB_DEVICE_TYPE_OUTPUT, &collection) == CUBEB_OK) {
        for (std::size_t i = 0; i < collection.count; ++i) {
            const cubeb_device_info& info = collection.device[i];
            if (info.type != CUBEB_DEVICE_TYPE_OUTPUT || info.device_id == nullptr) continue;
            std::string name = text(info.friendly_name);
            devices.push_back({info.device_id, name.empty() ? info.device_id : name});
        }
        cubeb_device_collection_destroy(context, &collection);
    }
    cubeb_destroy(context);
    return devices;
}

std::optional<OutputDevice> findOutputDevice(const std::vector<OutputDevice>& devices, const std::string& nameOrId) {
    if (nameOrId.empty()) return std::nullopt;
    for (const auto& device : devices)
        if (device.name == nameOrId) return device;
    for (const auto& device : devices)
        if (device.id == nameOrId) return device;
    return std::nullopt;
}

void selectOutputDevice(const std::string& id) {
    auto& sel = selection();
    const std::lock_guard lock(sel.mutex);
    sel.id = id;
}

std::string selectedOutputDevice() {
    auto& sel = selection();
    const std::lock_guard lock(sel.mutex);
    return sel.id;
}

CubebOutputChoice::CubebOutputChoice(cubeb* context) : m_context(context), m_id(selectedOutputDevice()) {
    if (m_id.empty()) return;
    // The devid handed to cubeb_stream_init is only valid while the collection
    // that produced it lives, so it is looked up here and kept until then.
    m_enumerated = cubeb_enumerate_devices(m_context, CUBEB_DEVICE_TYPE_OUTPUT, &m_collection) == CUBEB_OK;
    if (!m_enumerated) return;
    for (std::size_t i = 0; i < m_collection.count; ++i) {
        const cubeb_device_info& info = m_collection.device[i];
        if (info.type == CUBEB_DEVICE_TYPE_OUTPUT && info.device_id != nullptr && m_id == info.device_id) {
            m_devid = info.devid;
            return;
        }
    }
}

CubebOutputChoice::~CubebOutputChoice() {
    if (m_enumerated) cubeb_device_collection_destroy(m_context, &m_collection);
}

bool cubebListsOutputDevice(cubeb* context, const std::string& id) {
    cubeb_device_collection collection{};
    if (cubeb_enumerate_devices(context, CUBEB_DEVICE_TYPE_OUTPUT, &collection) != CUBEB_OK) return false;
    bool found = false;
    for (std::size_t i = 0; i < collection.count && !found; ++i) {
        const cubeb_device_info& info = collection.device[i];
        found = info.type == CUBEB_DEVICE_TYPE_OUTPUT && info.device_id != nullptr && id == info.device_id;
    }
    cubeb_device_collection_destroy(context, &collection);
    return found;
}

void watchOutputDeviceList(int wakeFd, const std::string& id) {
    auto& watch = deviceListWatch();
    watch.wakeFd.store(wakeFd, std::memory_order_relaxed);
    if (watch.context != nullptr && cubebListsOutputDevice(watch.context, id)) return;
    if (watch.context != nullptr) {
        // A context that no longer lists a device the server has is cut off
        // from it and hears no more changes: withdrawing its watch is safe.
        cubeb_register_device_collection_changed(watch.context, CUBEB_DEVICE_TYPE_OUTPUT, nullptr, nullptr);
        cubeb_destroy(watch.context);
        watch.context = nullptr;
    }
    if (cubeb_init(&watch.context, "Kestrane devices", nullptr) != CUBEB_OK) {
        watch.context = nullptr;
        return;
    }
    if (cubeb_register_device_collection_changed(watch.context, CUBEB_DEVICE_TYPE_OUTPUT, &deviceListChanged,
                                                 &watch) != CUBEB_OK) {
        cubeb_destroy(watch.context);
        watch.context = nullptr;
    }
}

std::uint64_t outputDeviceListChanges() { return deviceListWatch().changes.load(std::memory_order_acquire); }
