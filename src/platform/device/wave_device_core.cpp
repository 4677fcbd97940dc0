#include "platform/device/wave_device_core.h"

#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <thread>

namespace {
constexpr std::size_t kFrameBytes = sizeof(std::int16_t) * WaveDeviceCore::kChannels;
}

WaveDeviceCore::WaveDeviceCore(int wakeFd) : m_wakeFd(wakeFd) {}

bool WaveDeviceCore::queue(const WaveBlock& block) {
    // Counting here, not asking the ring, keeps room in m_finished for every
    // block render() may finish: a block is in one ring or the other until taken.
    if (m_outstanding == kMaxQueued) return false;
    WaveBlock copy = block;
    copy.plays = std::max<std::uint32_t>(copy.plays, 1);
    if (!m_queue.push(copy)) return false;
    ++m_outstanding;
    m_cutOff = false;
    return true;
}

void WaveDeviceCore::takeFinished(std::vector<WAVEHDR*>& out) {
    while (const auto* header = m_finished.front()) {
        out.push_back(*header);
        m_finished.pop();
        --m_outstanding;
    }
}

void WaveDeviceCore::reset(std::vector<WAVEHDR*>& out) {
    acquireExclusive();
    // With render() shut out this thread may act as the consumer of the
    // queue: the exchange on m_busy orders it after render()'s last pop.
    takeFinished(out);
    if (m_queue.front() != nullptr) m_cutOff = true;
    while (const auto* block = m_queue.front()) {
        out.push_back(block->header);
        m_queue.pop();
        --m_outstanding;
    }
    m_position = 0;
    m_playsLeft = 0;
    releaseExclusive();
}

void WaveDeviceCore::acquireExclusive() {
    // render() holds the flag for one period's copying at most, so this waits
    // microseconds; yielding lets a render() preempted on this core finish.
    while (m_busy.exchange(true, std::memory_order_acquire)) std::this_thread::yield();
}

void WaveDeviceCore::releaseExclusive() { m_busy.store(false, std::memory_order_release); }

void WaveDeviceCore::render(std::int16_t* out, std::int32_t frames) {
    if (frames <= 0) return;
    auto* dest = reinterpret_cast<char*>(out);
    if (m_busy.exchange(true, std::memory_order_acquire)) {
        // A reset is emptying the queue: nothing queued may be read now.
        std::memset(dest, 0, static_cast<std::size_t>(frames) * kFrameBytes);
        return;
    }

    std::uint32_t done = 0;
    const auto wanted = static_cast<std::uint32_t>(frames);
    bool finishedAny = false;
    while (done < wanted) {
        const WaveBlock* block = m_queue.front();
        if (block == nullptr) break;
        if (m_playsLeft == 0) {
            m_playsLeft = block->plays;
            m_position = 0;
        }
        const std::uint32_t take = std::min(wanted - done, block->frames - m_position);
        if (take > 0) {
            std::memcpy(dest + done * kFrameBytes, block->data + std::size_t{m_position} * kFrameBytes,
                        std::size_t{take} * kFrameBytes);
            done += take;
            m_position += take;
        }
        if (m_position < block->frames) continue;
        // The block's last frame is out. An empty block ends at once, even
        // when looping, so that it cannot spin here.
        if (--m_playsLeft > 0 && block->frames > 0) {
            m_position = 0;
            continue;
        }
        m_playsLeft = 0;
        m_position = 0;
        m_finished.push(block->header);
        m_queue.pop();
        finishedAny = true;
    }
    if (done < wanted) {
        std::memset(dest + done * kFrameBytes, 0, std::size_t{wanted - done} * kFrameBytes);
        m_underruns.fetch_add(1, std::memory_order_relaxed);
    }
    m_busy.store(false, std::memory_order_release);
    if (finishedAny) wake();
}

void WaveDeviceCore::wake() const {
    if (m_wakeFd < 0) return;
    const std::uint64_t one = 1;
    // Cannot block (the counter would have to reach 2^64 - 1); a failure
    // only delays the notice to the next wake-up.
    const ssize_t written = ::write(m_wakeFd, &one, sizeof one);
    static_cast<void>(written);
}
