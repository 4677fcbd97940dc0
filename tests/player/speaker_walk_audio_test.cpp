// The speaker walk on a 6-channel null sink of the private sound server,
// recorded from its monitor: each speaker in the order of the channel map,
// one at a time, each turn the pink loop's samples times the bursts' raised
// cosine, nothing that clicks. Needs PULSE_SERVER (scripts/test.sh starts
// the server), pactl and parec.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <string>
#include <vector>

#include "platform/qt/noise_loop.h"
#include "player/speaker_walk.h"
#include "surround_output.h"

namespace {

using namespace std::chrono_literals;
using namespace surround;

constexpr std::int32_t kRate = 44100;  // the null sink's
// A turn as the walk is meant to play it, written out here: four bursts of
// 250 ms every 500 ms, each rising and falling over 5 ms along a raised cosine.
double envelope(std::size_t i) {
    constexpr std::size_t burst = kRate / 4, period = kRate / 2, ramp = kRate / 200;
    if (i >= 4 * period || i % period >= burst) return 0.0;
    const std::size_t edge = std::min(i % period, burst - 1 - i % period);
    return edge >= ramp ? 1.0 : 0.5 - 0.5 * std::cos(M_PI * static_cast<double>(edge) / ramp);
}

int largestStep(const std::vector<std::int16_t>& loop) {
    int step = 0;
    for (std::size_t i = 0; i < loop.size(); ++i)
        step = std::max(step, std::abs(loop[(i + 1) % loop.size()] - loop[i]));
    return step;
}

class SpeakerWalkOnSix : public SurroundOutput {};

TEST_F(SpeakerWalkOnSix, EachSpeakerInTurnAloneWithThePinkLoopInBurstsThatDoNotClick) {
    std::vector<Speaker> reported;
    bool ended = false;
    std::string failure;
    SpeakerWalk walk([&](Speaker s) { reported.push_back(s); }, [&] { ended = true; },
                     [&](const PlayerFailure& f) {
                         failure = "failure " + std::to_string(static_cast<int>(f.kind)) + ": " +
                                   OutputCause(f.code, f.device).toStdString();
                     });
    ASSERT_TRUE(walk.start()) << failure;
    ASSERT_TRUE(pumpNoticesUntil([&] { return ended || !failure.empty(); }, 30s));
    ASSERT_TRUE(failure.empty()) << failure;
    EXPECT_FALSE(walk.walking());
    pumpNoticesUntil([] { return false; }, 300ms);
    recorder->stop();
    const auto heard = recorder->samples();
    const std::size_t frames = heard.size() / kSix;

    const std::vector<Speaker> order = {Speaker::frontLeft, Speaker::frontRight, Speaker::frontCenter,
                                        Speaker::lfe,       Speaker::rearLeft,   Speaker::rearRight};
    EXPECT_EQ(reported, order);

    // One channel at a time, and the channels in the map's order.
    std::size_t lastEnd = 0;
    for (std::size_t channel = 0; channel < kSix; ++channel) {
        std::size_t first = frames, last = 0;
        for (std::size_t f = 0; f < frames; ++f)
            if (heard[f * kSix + channel] != 0) {
                first = std::min(first, f);
                last = f;
            }
        ASSERT_LT(first, frames) << "channel " << channel << " heard nothing";
        EXPECT_GE(first, lastEnd) << "channel " << channel << " began before the one before it ended";
        lastEnd = last;
    }
    for (std::size_t f = 0; f < frames; ++f) {
        int sounding = 0;
        for (std::size_t channel = 0; channel < kSix; ++channel) sounding += heard[f * kSix + channel] != 0;
        ASSERT_LE(sounding, 1) << "frame " << f;
    }

    // Each turn: the pink loop at the rate times the envelope. A new stream
    // may lose its first milliseconds, so the turn is placed by its second
    // burst and the first is compared where it was heard.
    const std::vector<std::int16_t> loop = NoiseLoop(NoiseKind::pink, kRate);
    ASSERT_FALSE(loop.empty());
    std::vector<std::int16_t> expected(2 * kRate);
    for (std::size_t i = 0; i < expected.size(); ++i)
        expected[i] = static_cast<std::int16_t>(std::lround(loop[i] * envelope(i)));
    const auto firstFrom = [](const std::vector<std::int16_t>& v, std::size_t from, std::size_t stride,
                              std::size_t offset, std::size_t end) {
        for (std::size_t i = from; i < end; ++i)
            if (v[i * stride + offset] != 0) return i;
        return end;
    };
    const int step = largestStep(loop);
    for (std::size_t channel = 0; channel < kSix; ++channel) {
        const std::size_t start = firstFrom(heard, 0, kSix, channel, frames);
        // The first burst's end: then a quarter second of silence.
        std::size_t second = start;
        for (std::size_t quiet = 0; second < frames && quiet < kRate / 8; ++second)
            quiet = heard[second * kSix + channel] == 0 ? quiet + 1 : 0;
        second = firstFrom(heard, second, kSix, channel, frames);
        const std::size_t expectedSecond = firstFrom(expected, kRate / 2, 1, 0, expected.size());
        ASSERT_GE(second, expectedSecond) << "channel " << channel;
        const std::size_t turn = second - expectedSecond;
        ASSERT_LE(turn + expected.size(), frames) << "channel " << channel << ": the turn was cut short";
        std::size_t wrong = 0;
        for (std::size_t i = 0; i < expected.size(); ++i) {
            const std::int16_t got = heard[(turn + i) * kSix + channel];
            if (got != expected[i] && !(i < kRate / 4 && got == 0 && turn + i < start)) ++wrong;
        }
        EXPECT_EQ(wrong, 0u) << "channel " << channel;
        // Where the stream's first milliseconds were lost, the recording steps
        // from that silence into the rise already under way: not a click played.
        int largest = 0;
        for (std::size_t f = 0; f + 1 < frames; ++f)
            if (f + 1 != start || start == turn)
                largest = std::max(largest, std::abs(heard[(f + 1) * kSix + channel] - heard[f * kSix + channel]));
        EXPECT_LE(largest, step) << "channel " << channel << " clicks";
    }
}

}  // namespace
