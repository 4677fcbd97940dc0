// Helpers of the device tests and the device benchmark: a message target that
// records what the device posts, a pump of the device's notices, the output
// format and a recognisable test signal. Test thread only.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <vector>

#include "platform/device/wave_out.h"

struct PostedMessage {
    UINT msg;
    HWAVEOUT device;
    WAVEHDR* header;
    std::chrono::steady_clock::time_point at;
};

class MessageLog : public WaveMessageTarget {
public:
    void postMessage(UINT msg, HWAVEOUT device, WAVEHDR* header) override;
    DWORD_PTR callback() { return reinterpret_cast<DWORD_PTR>(static_cast<WaveMessageTarget*>(this)); }
    std::size_t count(UINT msg) const;
    // The headers of the MM_WOM_DONE messages, in the order posted.
    std::vector<WAVEHDR*> doneHeaders() const;

    std::vector<PostedMessage> messages;
};

// 16-bit stereo PCM at 44100 Hz.
WAVEFORMATEX outputFormat();

// Interleaved stereo frames, different from one frame to the next and from
// one seed to another, never 0 in either channel: a frame lost, repeated or
// changed shows, and the first frame stands out of silence.
std::vector<std::int16_t> testSignal(std::size_t frames, std::uint32_t seed);

// A header over `samples` (interleaved stereo), not yet prepared.
WAVEHDR headerFor(std::vector<std::int16_t>& samples, DWORD flags = 0, DWORD loops = 1);

// Waits on waveOutNoticeFd and runs waveOutProcessNotices until `done` holds;
// false when `timeout` passes first.
bool pumpNoticesUntil(const std::function<bool()>& done, std::chrono::milliseconds timeout);
