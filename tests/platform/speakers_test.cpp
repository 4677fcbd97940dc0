// The speakers of a surround output: layouts by channel count, the channel
// indexes of a choice, the words of the command line, and the spreading of
// stereo frames in place.
#include <gtest/gtest.h>

#include <vector>

#include "platform/device/speakers.h"

namespace {

// The comparison covers order as well as membership, because a speaker's position in the list is
// the channel index that a route uses.
TEST(Speakers, EachSurroundCountHasALayoutWhoseChannelsFollowItsBitsAndOtherCountsHaveNone) {
    struct Case {
        std::uint32_t channels;
        std::vector<Speaker> speakers;
    };
    using S = Speaker;
    // In the six-channel row frontCenter stands at 2 and rearLeft at 4. The eight-channel row only
    // appends the sides at 6 and 7, so the first six indexes agree.
    const Case cases[] = {
        {4, {S::frontLeft, S::frontRight, S::rearLeft, S::rearRight}},
        {6, {S::frontLeft, S::frontRight, S::frontCenter, S::lfe, S::rearLeft, S::rearRight}},
        {8, {S::frontLeft, S::frontRight, S::frontCenter, S::lfe, S::rearLeft, S::rearRight, S::sideLeft, S::sideRight}},
    };
    for (const auto& c : cases) EXPECT_EQ(layoutSpeakers(surroundLayout(c.channels)), c.speakers) << c.channels;
    // Two channels count as no surround layout either, although kLayoutStereo exists for the
    // routes of a stereo output.
    for (std::uint32_t channels : {0u, 1u, 2u, 3u, 5u, 7u, 9u, 32u})
        EXPECT_EQ(surroundLayout(channels), kLayoutUndefined) << channels;
}

TEST(Speakers, AChoiceBecomesChannelIndexesAndASpeakerTheLayoutLacksFallsBackToTheStereoPair) {
    const auto six = surroundLayout(6);
    const ChannelRoute centreRearLeft = channelRoute(six, {Speaker::frontCenter, Speaker::rearLeft});
    EXPECT_EQ(centreRearLeft.channels, 6u);
    EXPECT_EQ(centreRearLeft.left, 2u);
    EXPECT_EQ(centreRearLeft.right, 4u);
    // Six channels have rear speakers but no side ones, so the pair lands on 0 and 1, not on the
    // rear channels.
    const ChannelRoute sideOnSix = channelRoute(six, {Speaker::sideLeft, Speaker::sideRight});
    EXPECT_EQ(sideOnSix.left, 0u);
    EXPECT_EQ(sideOnSix.right, 1u);
    // The pair's order is kept: the left signal goes to the right side speaker, index 7.
    const ChannelRoute side = channelRoute(surroundLayout(8), {Speaker::sideRight, Speaker::lfe});
    EXPECT_EQ(side.left, 7u);
    EXPECT_EQ(side.right, 3u);
    const ChannelRoute stereo = channelRoute(kLayoutStereo, {Speaker::frontCenter, Speaker::rearLeft});
    EXPECT_EQ(stereo.channels, 2u);
    EXPECT_EQ(stereo.left, 0u);
    EXPECT_EQ(stereo.right, 1u);
}

TEST(Speakers, ThePairTextReadsBackAndAnythingElseIsRefused) {
    // The pairs include the same speaker twice, which is a valid choice: both signals then share
    // one channel.
    for (const auto& left : speakerNames())
        for (const auto& right : speakerNames()) {
            const SpeakerPair pair{left.speaker, right.speaker};
            EXPECT_EQ(speakerPairFromText(speakerPairText(pair)), pair);
        }
    EXPECT_EQ(speakerPairFromText("front-center,rear-left"), (SpeakerPair{Speaker::frontCenter, Speaker::rearLeft}));
    // Refused are an empty text, a missing or third name, capitals, a space after the comma and an
    // unknown name.
    for (const char* bad : {"", "front-left", "front-left,", ",front-right", "front-left,front-right,lfe",
                            "Front-Left,front-right", "front-left, front-right", "centre,lfe"})
        EXPECT_FALSE(speakerPairFromText(bad).has_value()) << bad;
}

// Each frame's left and right go to their channels, in place; every other
// channel of the frame is 0, whatever the buffer held there before.
TEST(Speakers, SpreadingPutsEachFrameOnItsTwoChannelsAndSilenceOnTheRest) {
    struct Case {
        ChannelRoute route;
        std::vector<std::int16_t> expected;  // 3 frames
    };
    // Routes read channels, left, right. With six channels, frame 0 fills samples 0 to 5, where
    // the stereo input of frames 1 and 2 still lies, so that input must be read before it is
    // overwritten.
    const Case cases[] = {
        {{6, 2, 4}, {0, 0, 1, 0, -1, 0, 0, 0, 2, 0, -2, 0, 0, 0, 32767, 0, -32768, 0}},
        {{6, 4, 2}, {0, 0, -1, 0, 1, 0, 0, 0, -2, 0, 2, 0, 0, 0, -32768, 0, 32767, 0}},
        {{4, 0, 1}, {1, -1, 0, 0, 2, -2, 0, 0, 32767, -32768, 0, 0}},
        {{2, 1, 0}, {-1, 1, -2, 2, -32768, 32767}},
        {{2, 0, 1}, {1, -1, 2, -2, 32767, -32768}},
        // Both on one channel: their sum, clipped.
        {{6, 3, 3}, {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, -1, 0, 0}},
    };
    for (const auto& c : cases) {
        // The 99s beyond the six input samples would show up in any channel left unwritten.
        std::vector<std::int16_t> buffer(3 * c.route.channels, 99);
        const std::int16_t stereo[] = {1, -1, 2, -2, 32767, -32768};
        std::copy(std::begin(stereo), std::end(stereo), buffer.begin());
        spreadStereo(buffer.data(), 3, c.route);
        EXPECT_EQ(buffer, c.expected) << c.route.channels << " channels, " << c.route.left << "," << c.route.right;
    }
    // The sums in the table never leave the 16-bit range; here 30000 + 30000 = 60000 must stop at
    // 32767, where wrapping would give -5536.
    std::vector<std::int16_t> loud(6 * 1, 7);
    loud[0] = 30000;
    loud[1] = 30000;
    spreadStereo(loud.data(), 1, {6, 5, 5});
    EXPECT_EQ(loud, (std::vector<std::int16_t>{0, 0, 0, 0, 0, 32767}));
}

}  // namespace
