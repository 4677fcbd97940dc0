// Calls the sound player refuses before it opens any stream; these hold with
// or without a sound server.
#include <gtest/gtest.h>

#include "platform/sound/sound_player.h"
#include "white_noise_image.h"

namespace {

TEST(SoundPlayer, StopCallsSucceedWithNothingPlaying) {
    EXPECT_TRUE(PlaySoundW(nullptr, 0, SND_SYNC));
    EXPECT_TRUE(sndPlaySoundW(nullptr, SND_ASYNC));
}

TEST(SoundPlayer, RefusesWhatItCannotPlay) {
    const auto image = MakeWaveImage(MakeWhiteNoise(100, 3), 1, 44100);
    // The player plays images from memory, asynchronously, and nothing else.
    EXPECT_FALSE(sndPlaySoundW(image.data(), SND_ASYNC | SND_LOOP));
    EXPECT_FALSE(sndPlaySoundW(image.data(), SND_SYNC | SND_MEMORY));
    EXPECT_FALSE(PlaySoundW(L"SystemAsterisk", 0, SND_ASYNC));

    auto notRiff = image;
    notRiff[3] = 'X';
    EXPECT_FALSE(sndPlaySoundW(notRiff.data(), SND_ASYNC | SND_MEMORY | SND_LOOP));
    auto stereoClaim = image;
    stereoClaim[22] = 2;  // channels no longer match the block alignment
    EXPECT_FALSE(sndPlaySoundW(stereoClaim.data(), SND_ASYNC | SND_MEMORY | SND_LOOP));
    EXPECT_FALSE(PlaySoundW(reinterpret_cast<const wchar_t*>(stereoClaim.data()), 0,
                            SND_ASYNC | SND_MEMORY | SND_LOOP));
    // Cut inside the samples: the explicit size wins over the RIFF size field.
    EXPECT_FALSE(sndPlaySoundImage(image.data(), image.size() - 1, SND_ASYNC | SND_MEMORY | SND_LOOP));
}

}  // namespace
