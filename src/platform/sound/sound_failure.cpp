/*
 * Holds the last play's failure code and output, and one handler each for start and failure, as
 * state shared by the whole process. A failure report stores code and device before it calls the
 * handler, which can therefore query both.
 */
#include <atomic>
#include <functional>
#include <string>

#include "platform/device/output_devices.h"
#include "platform/sound/sound_player.h"

namespace {
std::atomic<MMRESULT> lastFailure{MMSYSERR_NOERROR};
// Never destroyed, as the selection it comes from.
std::string& lastFailedDevice() {
    static auto* device = new std::string;
    return *device;
}

// Empty until a handler is set; a report before that only records.
std::function<void(MMRESULT)>& failureHandler() {
    static std::function<void(MMRESULT)> handler;
    return handler;
}

std::function<void()>& startHandler() {
    static std::function<void()> handler;
    return handler;
}
}  // namespace

void onSoundPlayStart(std::function<void()> handler) { startHandler() = std::move(handler); }

void reportSoundPlayStart() {
    // A copy: the handler may replace itself.
    if (const auto started = startHandler()) started();
}

void onSoundPlayFailure(std::function<void(MMRESULT)> handler) { failureHandler() = std::move(handler); }

void reportSoundPlayFailure(MMRESULT code, const std::string& device) {
    noteSoundPlayFailure(code, device);
    // The handler gets the filtered code: one that soundPlayFailure does not list still calls it,
    // with 0.
    if (failureHandler()) failureHandler()(soundPlayFailure());
}

// The player's stop notes 0 with the default empty device, which clears both.
void noteSoundPlayFailure(MMRESULT code, const std::string& device) {
    lastFailure.store(code, std::memory_order_relaxed);
    lastFailedDevice() = device;
}

std::string soundPlayFailedDevice() { return lastFailedDevice(); }

MMRESULT soundPlayFailure() {
    const MMRESULT failure = lastFailure.load(std::memory_order_relaxed);
    // Filtered on reading: the stored code stays as noted, and soundPlayFailedDevice still names
    // its output when this gives 0.
    switch (failure) {
    case MMSYSERR_BADDEVICEID:
    case kOutputMissing:
    case kOutputNoAnswer:
    case kOutputStalled:
    case kOutputServerLost:
        return failure;
    default:
        return MMSYSERR_NOERROR;
    }
}
