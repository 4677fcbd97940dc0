/*
 * Keeps the process-wide choice of output device and speaker pair, and answers what follows from
 * it: the rate to play at and the speakers in channel order. Setters and getters copy through one
 * mutex-guarded record. The rate and speaker queries take the id from that record and look it up
 * in the last list received, without asking the server for a new one. A replacement rate source,
 * when set, takes precedence over that lookup for the rate.
 */
#include "platform/device/output_devices.h"

#include <atomic>
#include <mutex>

#include "platform/device/device_names.h"

namespace {

struct Selection {
    std::mutex mutex;
    std::string id;
    SpeakerPair speakers;
};

std::atomic<OutputRateSource> g_rateSource{nullptr};

// Never destroyed: the connection's thread, which outlives main, may read it.
Selection& selection() {
    static auto* instance = new Selection;
    return *instance;
}

}  // namespace

std::vector<OutputDevice> enumerateOutputDevices() {
    return listOutputDevices(std::chrono::milliseconds(kServerAnswerMs)).value_or(std::vector<OutputDevice>{});
}

std::optional<OutputDevice> findOutputDevice(const std::vector<OutputDevice>& devices, const std::string& nameOrId) {
    return matchOutputDevice(devices, nameOrId).device;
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

std::optional<std::uint32_t> outputRate() {
    // Loaded once into a local, so that a switch back to nullptr on another thread cannot fall
    // between the test and the call.
    if (const OutputRateSource source = g_rateSource.load(std::memory_order_acquire)) return source();
    const std::string id = selectedOutputDevice();
    if (id.empty()) {
        if (const auto fallback = lastDefaultOutput()) return fallback->second;
        return std::nullopt;
    }
    // A selected device that is not in the list gives nullopt, not the default output's rate.
    for (const auto& device : lastOutputDevices())
        if (device.id == id) return device.rate;
    return std::nullopt;
}

std::int32_t outputPlayRate() {
    const auto rate = outputRate();
    return rate && IsOutputRate(static_cast<std::int32_t>(*rate)) ? static_cast<std::int32_t>(*rate) : kSampleRate;
}

void useOutputRateSource(OutputRateSource source) { g_rateSource.store(source, std::memory_order_release); }

void selectSpeakers(const SpeakerPair& pair) {
    auto& sel = selection();
    const std::lock_guard lock(sel.mutex);
    sel.speakers = pair;
}

SpeakerPair selectedSpeakers() {
    auto& sel = selection();
    const std::lock_guard lock(sel.mutex);
    return sel.speakers;
}

std::vector<Speaker> outputSpeakers() {
    const std::string id = selectedOutputDevice();
    // A listed device whose channel count gives kLayoutUndefined falls through to the stereo pair,
    // as an unlisted id does.
    if (!id.empty())
        for (const auto& device : lastOutputDevices())
            if (device.id == id)
                if (const SpeakerLayout surround = surroundLayout(device.channels); surround != kLayoutUndefined)
                    return layoutSpeakers(surround);
    return layoutSpeakers(kLayoutStereo);
}
