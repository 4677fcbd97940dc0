// With no sound server the player starts at once and gives up at once, saying
// why: the caller's window must not stall. Run with PULSE_SERVER pointing
// nowhere.
#include <gtest/gtest.h>
#include <poll.h>

#include <chrono>
#include <cstdlib>
#include <string>

#include "platform/sound/sound_player.h"
#include "platform/device/wave_out.h"
#include "white_noise_image.h"

namespace {

TEST(SoundPlayerWithoutServer, ReturnsFalseAtOnce) {
    const char* server = std::getenv("PULSE_SERVER");
    ASSERT_TRUE(server != nullptr && std::string(server).find("kestrane-no-server") != std::string::npos)
        << "run through ctest, which points PULSE_SERVER at a socket that does not exist";
    const auto image = MakeWhiteNoiseImage();
    const auto started = std::chrono::steady_clock::now();
    for (int attempt = 0; attempt < 2; ++attempt) {  // a retry fails the same way
        EXPECT_TRUE(sndPlaySoundW(image.data(), SND_ASYNC | SND_MEMORY | SND_LOOP));
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
        while (soundPlayFailure() == MMSYSERR_NOERROR && std::chrono::steady_clock::now() < deadline) {
            pollfd fd{waveOutNoticeFd(), POLLIN, 0};
            ::poll(&fd, 1, 50);
            waveOutProcessNotices();
        }
        EXPECT_EQ(soundPlayFailure(), MMSYSERR_BADDEVICEID);
    }
    EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(10));
    EXPECT_TRUE(PlaySoundW(nullptr, 0, SND_SYNC));
}

}  // namespace
