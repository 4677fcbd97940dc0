// The simple sound player's calls that the noise player and the speaker walk
// make (sound_player.h), behind a small interface, so that a test can record
// what the window asks of the player instead of playing it, as dialogs.h does
// for message boxes. The player's notices (start, failure) stay the sound
// player's own. UI thread only.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>

#include "platform/device/mmsystem.h"
#include "platform/device/speakers.h"

class SoundOutput {
public:
    virtual ~SoundOutput() = default;
    // sndPlaySoundW: the RIFF/WAVE image at `image`, as `flags` say.
    virtual bool play(const void* image, UINT flags) = 0;
    // playSoundFrames: exactly `frames` [frames] of the image, then its end.
    virtual bool playFrames(const void* image, std::size_t size, std::uint64_t frames,
                            std::optional<Speaker> speaker) = 0;
    // playSoundOnSpeaker: the image's first channel on `speaker` alone.
    virtual bool playOnSpeaker(const void* image, std::size_t size, Speaker speaker, UINT flags) = 0;
    // Stops whatever plays, as PlaySoundW(nullptr, 0, SND_SYNC).
    virtual void stop() = 0;
    // onSoundPlayEnd: `handler` is called once a limited sound has played out.
    virtual void onEnd(std::function<void()> handler) = 0;
};

// The sound player's calls, unless a test installed another.
SoundOutput& soundOutput();
// Installs `replacement`; nullptr goes back to the sound player.
void setSoundOutput(std::unique_ptr<SoundOutput> replacement);
