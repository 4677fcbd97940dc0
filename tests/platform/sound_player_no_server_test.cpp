// With no sound server and no other usable output the player gives up at
// once: the caller's window must not stall. Run with PULSE_SERVER pointing
// nowhere and ALSA and JACK configured to have no device.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <string>

#include "platform/sound_player.h"
#include "white_noise_image.h"

namespace {

TEST(SoundPlayerWithoutServer, ReturnsFalseAtOnce) {
    const char* server = std::getenv("PULSE_SERVER");
    ASSERT_TRUE(server != nullptr && std::string(server).find("kestrane-no-server") != std::string::npos)
        << "run through ctest, which points PULSE_SERVER at a socket that does not exist";
    const auto image = MakeWhiteNoiseImage();
    const auto started = std::chrono::steady_clock::now();
    EXPECT_FALSE(sndPlaySoundW(image.data(), SND_ASYNC | SND_MEMORY | SND_LOOP));
    EXPECT_FALSE(sndPlaySoundW(image.data(), SND_ASYNC | SND_MEMORY | SND_LOOP)) << "a retry fails the same way";
    EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(10));
    EXPECT_TRUE(PlaySoundW(nullptr, 0, SND_SYNC));
}

}  // namespace
