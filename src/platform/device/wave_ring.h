// A bounded single-producer/single-consumer ring of trivially copyable values,
// lock-free and allocation-free once built: the path between the UI thread and
// the audio thread of one wave-out device. One thread pushes, one thread peeks
// and pops; another thread may take over either role only while it holds an
// exclusion that orders it after the usual owner (see WaveDeviceCore::reset).
#pragma once

#include <array>
#include <atomic>
#include <cstddef>
#include <type_traits>

template <typename T, std::size_t Capacity>
class WaveRing {
    static_assert(Capacity >= 2 && (Capacity & (Capacity - 1)) == 0, "capacity must be a power of two");
    static_assert(std::is_trivially_copyable_v<T>);

public:
    static constexpr std::size_t kCapacity = Capacity;

    // Producer. False when the ring is full; nothing is stored then.
    bool push(const T& value) {
        const std::size_t head = m_head.load(std::memory_order_relaxed);
        if (head - m_tail.load(std::memory_order_acquire) == Capacity) return false;
        m_slots[head & (Capacity - 1)] = value;
        m_head.store(head + 1, std::memory_order_release);
        return true;
    }

    // Consumer: the oldest value, or nullptr when empty. Valid until pop().
    const T* front() const {
        const std::size_t tail = m_tail.load(std::memory_order_relaxed);
        if (tail == m_head.load(std::memory_order_acquire)) return nullptr;
        return &m_slots[tail & (Capacity - 1)];
    }

    // Consumer: drops the oldest value; only after front() returned one.
    void pop() { m_tail.store(m_tail.load(std::memory_order_relaxed) + 1, std::memory_order_release); }

private:
    // Head and tail on separate cache lines so the two threads do not share one.
    alignas(64) std::atomic<std::size_t> m_head{0};
    alignas(64) std::atomic<std::size_t> m_tail{0};
    alignas(64) std::array<T, Capacity> m_slots{};
};
