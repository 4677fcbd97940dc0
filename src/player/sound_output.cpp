/*
 * Hands out the one sound output that the callers share: an installed replacement if there is one,
 * otherwise a built-in object that forwards each call to the platform's sound functions.
 */
#include "player/sound_output.h"

#include "platform/sound/sound_player.h"

namespace {

class SoundPlayerOutput final : public SoundOutput {
public:
    bool play(const void* image, UINT flags) override { return sndPlaySoundW(image, flags); }
    bool playFrames(const void* image, std::size_t size, std::uint64_t frames,
                    std::optional<Speaker> speaker) override {
        return playSoundFrames(image, size, frames, speaker);
    }
    bool playOnSpeaker(const void* image, std::size_t size, Speaker speaker, UINT flags) override {
        return playSoundOnSpeaker(image, size, speaker, flags);
    }
    void stop() override { PlaySoundW(nullptr, 0, SND_SYNC); }
    void onEnd(std::function<void()> handler) override { onSoundPlayEnd(std::move(handler)); }
};

// Never destroyed: a sound may outlive every window (it ends with the program).
std::unique_ptr<SoundOutput>& installed() {
    static auto* output = new std::unique_ptr<SoundOutput>;
    return *output;
}

}  // namespace

SoundOutput& soundOutput() {
    static SoundPlayerOutput player;
    // The slot is looked at on each call, so emptying it brings the built-in player back.
    return installed() ? *installed() : player;
}

// The previous replacement is destroyed here, so a reference soundOutput() gave to it must not be
// used afterwards.
void setSoundOutput(std::unique_ptr<SoundOutput> replacement) { installed() = std::move(replacement); }
