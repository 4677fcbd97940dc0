/*
 * Gives device tests a log of posted messages, a format with a matching signal and header, and a
 * loop that drives the device's notices. The log stamps each message as it comes in and takes no
 * lock, so posting and reading belong on one thread. A test waits by passing the pump a condition,
 * which is checked between rounds of notices.
 */
#include "wave_test_support.h"

#include <poll.h>

#include <algorithm>

void MessageLog::postMessage(UINT msg, HWAVEOUT device, WAVEHDR* header) {
    messages.push_back({msg, device, header, std::chrono::steady_clock::now()});
}

std::size_t MessageLog::count(UINT msg) const {
    return static_cast<std::size_t>(
        std::count_if(messages.begin(), messages.end(), [msg](const PostedMessage& m) { return m.msg == msg; }));
}

std::vector<WAVEHDR*> MessageLog::doneHeaders() const {
    std::vector<WAVEHDR*> headers;
    for (const auto& m : messages)
        if (m.msg == MM_WOM_DONE) headers.push_back(m.header);
    return headers;
}

WAVEFORMATEX outputFormat() {
    WAVEFORMATEX format{};
    format.wFormatTag = WAVE_FORMAT_PCM;
    format.nChannels = 2;
    format.nSamplesPerSec = 44100;
    format.nAvgBytesPerSec = 176400;
    format.nBlockAlign = 4;
    format.wBitsPerSample = 16;
    return format;
}

std::vector<std::int16_t> testSignal(std::size_t frames, std::uint32_t seed) {
    std::vector<std::int16_t> samples(frames * 2);
    // The added 1 keeps seed 0 from starting at state 0, which xorshift could never leave.
    std::uint32_t state = seed * 2654435761u + 1;
    for (auto& sample : samples) {
        // xorshift: every value differs from its neighbours in practice.
        state ^= state << 13;
        state ^= state >> 17;
        state ^= state << 5;
        // Maps the state to -30000 to 30000; a 0 is then replaced by 1, so no sample is silent.
        auto value = static_cast<std::int16_t>(static_cast<int>(state % 60001) - 30000);
        sample = value == 0 ? std::int16_t{1} : value;
    }
    return samples;
}

WAVEHDR headerFor(std::vector<std::int16_t>& samples, DWORD flags, DWORD loops) {
    WAVEHDR header{};
    // The header borrows the vector's storage: `samples` must outlive it and must not be resized
    // meanwhile. The length is in bytes, 400 for 100 stereo frames.
    header.lpData = reinterpret_cast<char*>(samples.data());
    header.dwBufferLength = static_cast<DWORD>(samples.size() * sizeof(std::int16_t));
    header.dwFlags = flags;
    header.dwLoops = loops;
    return header;
}

bool pumpNoticesUntil(const std::function<bool()>& done, std::chrono::milliseconds timeout) {
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    while (!done()) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
        if (left.count() <= 0) return false;
        // Waits at most 20 ms at a time and then processes notices whether or not the descriptor
        // became readable, so a condition that changes without a notice is still seen soon.
        pollfd fd{waveOutNoticeFd(), POLLIN, 0};
        ::poll(&fd, 1, static_cast<int>(std::min<long long>(left.count(), 20)));
        waveOutProcessNotices();
    }
    return true;
}
