// The device core on its own: what only shows with a real audio thread, or
// between render() and the UI thread taking the finished headers.
#include <gtest/gtest.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <thread>
#include <vector>

#include "platform/device/wave_device_core.h"
#include "wave_test_support.h"

namespace {

WaveBlock blockOf(WAVEHDR& header, const std::vector<std::int16_t>& samples, std::uint32_t plays = 1) {
    return WaveBlock{&header, reinterpret_cast<const char*>(samples.data()),
                     static_cast<std::uint32_t>(samples.size() / 2), plays};
}

TEST(WaveDeviceCore, FinishedHeadersNotYetTakenComeBackFirstOnReset) {
    WaveDeviceCore core;
    auto a = testSignal(10, 1), b = testSignal(10, 2), c = testSignal(10, 3);
    WAVEHDR ha{}, hb{}, hc{};
    ASSERT_TRUE(core.queue(blockOf(ha, a)));
    ASSERT_TRUE(core.queue(blockOf(hb, b)));
    ASSERT_TRUE(core.queue(blockOf(hc, c)));
    std::vector<std::int16_t> out(2 * 15);
    core.render(out.data(), 15);  // a finished, b half played, nothing taken yet
    std::vector<WAVEHDR*> back;
    core.reset(back);
    EXPECT_EQ(back, (std::vector<WAVEHDR*>{&ha, &hb, &hc}));
    EXPECT_EQ(core.queued(), 0u);
    core.takeFinished(back);
    EXPECT_EQ(back.size(), 3u);  // each header comes back once
}

TEST(WaveDeviceCore, OnlyAResetThatTakesBackUnplayedBlocksCutsSoundOff) {
    WaveDeviceCore core;
    auto a = testSignal(10, 1);
    WAVEHDR ha{}, hb{};
    std::vector<std::int16_t> out(2 * 10);
    std::vector<WAVEHDR*> back;
    ASSERT_TRUE(core.queue(blockOf(ha, a)));
    core.render(out.data(), 10);  // played to its end, as a run that ends by itself
    core.reset(back);
    EXPECT_FALSE(core.cutOff());
    ASSERT_TRUE(core.queue(blockOf(hb, a)));
    core.render(out.data(), 5);
    core.reset(back);
    EXPECT_TRUE(core.cutOff());
    ASSERT_TRUE(core.queue(blockOf(ha, a)));
    EXPECT_FALSE(core.cutOff());
}

TEST(WaveDeviceCore, AFinishedHeaderWakesTheNoticeDescriptorOnce) {
    const int fd = ::eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
    ASSERT_GE(fd, 0);
    {
        WaveDeviceCore core(fd);
        auto a = testSignal(10, 4), b = testSignal(10, 5);
        WAVEHDR ha{}, hb{};
        ASSERT_TRUE(core.queue(blockOf(ha, a)));
        ASSERT_TRUE(core.queue(blockOf(hb, b)));
        std::vector<std::int16_t> out(2 * 5);
        core.render(out.data(), 5);
        pollfd p{fd, POLLIN, 0};
        EXPECT_EQ(::poll(&p, 1, 0), 0) << "nothing finished yet";
        std::vector<std::int16_t> rest(2 * 30);
        core.render(rest.data(), 30);  // finishes both in one period: one wake-up
        std::uint64_t count = 0;
        ASSERT_EQ(::read(fd, &count, sizeof count), static_cast<ssize_t>(sizeof count));
        EXPECT_EQ(count, 1u);
        std::vector<WAVEHDR*> back;
        core.takeFinished(back);
        EXPECT_EQ(back, (std::vector<WAVEHDR*>{&ha, &hb}));
    }
    ::close(fd);
}

// An audio thread renders without pause while the UI thread queues buffers
// and resets in the middle of them. After each reset the UI thread scribbles
// over its buffers: the audio thread must never play the scribble (and under
// ThreadSanitizer a late read would be reported as a race). Every header comes
// back exactly once, in the order queued.
TEST(WaveDeviceCore, ResetWhileTheAudioThreadIsMidBufferIsSafe) {
    constexpr std::int16_t kScribble = 0x5A5A;
    constexpr std::uint32_t kFrames = 300;
    constexpr int kRounds = 1500;

    WaveDeviceCore core;
    std::atomic<bool> stop{false};
    std::atomic<bool> scribbleHeard{false};
    std::atomic<std::int64_t> periods{0};
    std::thread audio([&] {
        std::vector<std::int16_t> out(2 * 64);
        while (!stop.load(std::memory_order_relaxed)) {
            core.render(out.data(), 64);
            if (std::find(out.begin(), out.end(), kScribble) != out.end()) scribbleHeard = true;
            periods.fetch_add(1, std::memory_order_relaxed);
        }
    });

    std::vector<std::int16_t> looping(2 * kFrames), once(2 * kFrames), shortOne(2 * 16);
    WAVEHDR hLoop{}, hOnce{}, hShort{};
    std::vector<WAVEHDR*> back;
    std::vector<WAVEHDR*> expected;
    for (int round = 0; round < kRounds; ++round) {
        std::fill(looping.begin(), looping.end(), std::int16_t{1000});
        std::fill(once.begin(), once.end(), std::int16_t{2000});
        std::fill(shortOne.begin(), shortOne.end(), std::int16_t{3000});
        // The short one usually finishes before the reset, sometimes not.
        ASSERT_TRUE(core.queue(blockOf(hShort, shortOne)));
        ASSERT_TRUE(core.queue(blockOf(hLoop, looping, 0xFFFFFFFF)));
        ASSERT_TRUE(core.queue(blockOf(hOnce, once)));
        expected.insert(expected.end(), {&hShort, &hLoop, &hOnce});
        const auto until = periods.load() + round % 4;
        while (periods.load() < until) std::this_thread::yield();
        if (round % 3 == 0) core.takeFinished(back);
        core.reset(back);
        std::fill(looping.begin(), looping.end(), kScribble);
        std::fill(once.begin(), once.end(), kScribble);
        std::fill(shortOne.begin(), shortOne.end(), kScribble);
    }
    stop = true;
    audio.join();

    EXPECT_FALSE(scribbleHeard.load());
    EXPECT_EQ(back, expected);
    EXPECT_EQ(core.queued(), 0u);
}

}  // namespace
