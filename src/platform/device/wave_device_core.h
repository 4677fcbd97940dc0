// The logic of one open wave-out device, shared by every sink: the queue of
// written buffers, loops, reset, the list of finished headers and the underrun
// count. A sink only calls render() for each period it plays.
//
// Threads: queue(), takeFinished() and reset() run on the UI thread; render()
// runs on the sink's audio thread (the stream's write callback, on the sound
// server connection's thread) or on the thread that pumps a virtual sink. render() is real-time safe: no allocation, no lock,
// no wait; its only system call is the wake-up write when a header finished.
// The core never writes a WAVEHDR, and render() never reads one: what it plays
// was copied into a WaveBlock when the buffer was written.
#pragma once

#include <atomic>
#include <cstdint>
#include <vector>

#include "platform/device/mmsystem.h"
#include "platform/device/wave_ring.h"

// A written buffer as the audio side sees it: a snapshot taken at write time.
struct WaveBlock {
    WAVEHDR* header = nullptr;  // handed back when finished; never dereferenced by the core
    const char* data = nullptr;
    std::uint32_t frames = 0;   // [frames] of 4 bytes: 16-bit left, 16-bit right
    std::uint32_t plays = 1;    // how many times the block is played in a row (>= 1)
};

class WaveDeviceCore {
public:
    // Buffers that may be queued at once, finished ones not yet taken included.
    static constexpr std::uint32_t kMaxQueued = 64;
    static constexpr int kChannels = 2;

    // wakeFd: an eventfd that render() increments when headers have finished;
    // -1 for none.
    explicit WaveDeviceCore(int wakeFd = -1);
    WaveDeviceCore(const WaveDeviceCore&) = delete;
    WaveDeviceCore& operator=(const WaveDeviceCore&) = delete;

    // UI thread. Appends a block to the queue; false when kMaxQueued are queued.
    bool queue(const WaveBlock& block);
    // UI thread. Appends the headers render() finished since the last call, in
    // the order they were queued.
    void takeFinished(std::vector<WAVEHDR*>& out);
    // UI thread. Stops playing at once and appends every header not yet taken,
    // finished or not, in queue order. When it returns, render() never reads
    // those buffers again. Waits for at most one render() in progress.
    void reset(std::vector<WAVEHDR*>& out);
    // UI thread. Headers queued and not yet taken back.
    std::uint32_t queued() const { return m_outstanding; }
    // UI thread. The last reset cut sound off (it took back blocks not yet
    // played to their end) and nothing was queued since.
    bool cutOff() const { return m_cutOff; }

    // Audio thread. Fills `frames` interleaved stereo frames: the queued
    // blocks in order, then silence, counting an underrun when the queue ran
    // dry. Plays silence, without counting, while a reset holds the device.
    void render(std::int16_t* out, std::int32_t frames);

    // Any thread. The eventfd given at construction (-1 for none), for a sink
    // that has its own reason to wake the UI thread.
    int wakeFd() const { return m_wakeFd; }

    // Any thread, real-time safe (one write to the eventfd, no wait): makes
    // the UI thread look at the device again. render() calls it when headers
    // finished; a sink calls it when its stream failed or finished draining.
    void wake() const;

    // Any thread. render() calls that found nothing more to play.
    std::int64_t underruns() const { return m_underruns.load(std::memory_order_relaxed); }

private:
    void acquireExclusive();
    void releaseExclusive();

    WaveRing<WaveBlock, kMaxQueued> m_queue;      // UI -> audio: blocks to play, front = playing
    WaveRing<WAVEHDR*, kMaxQueued> m_finished;    // audio -> UI: headers played to the end
    // Held by render() for the length of one call, and by reset() while it
    // empties both rings. render() only tries it; reset() waits for it.
    std::atomic<bool> m_busy{false};
    std::atomic<std::int64_t> m_underruns{0};
    const int m_wakeFd;

    // Audio side, guarded by m_busy: where in the front block playing stands.
    std::uint32_t m_position = 0;    // [frames] into the front block
    std::uint32_t m_playsLeft = 0;   // 0 = the front block has not started
    // UI side only.
    std::uint32_t m_outstanding = 0;
    bool m_cutOff = false;
};
