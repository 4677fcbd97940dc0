/*
 * Keeps the result of the last sound start in one atomic; reading it back gives only the two
 * output-related codes, anything else as MMSYSERR_NOERROR.
 */
#include <atomic>

#include "platform/output_devices.h"
#include "platform/sound_player.h"

namespace {
std::atomic<MMRESULT> lastFailure{MMSYSERR_NOERROR};
}

void noteSoundPlayFailure(MMRESULT code) { lastFailure.store(code, std::memory_order_relaxed); }

MMRESULT soundPlayFailure() {
    const MMRESULT failure = lastFailure.load(std::memory_order_relaxed);
    return failure == kOutputMissing || failure == kOutputNoAnswer ? failure : MMSYSERR_NOERROR;
}
