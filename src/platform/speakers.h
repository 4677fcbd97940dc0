// The speakers of a surround output, and where the generator's two signals
// go among them. The generator and the noise make stereo; on an output with
// more channels the sink spreads each frame to the two chosen channels and
// gives every other channel digital silence. No Qt; pure, any thread; the
// spreading is real-time safe (no allocation, no lock).
#pragma once

#include <cubeb/cubeb.h>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

// A speaker position, as cubeb's layout bits name it.
enum class Speaker : std::uint32_t {
    frontLeft = CHANNEL_FRONT_LEFT,
    frontRight = CHANNEL_FRONT_RIGHT,
    frontCenter = CHANNEL_FRONT_CENTER,
    lfe = CHANNEL_LOW_FREQUENCY,
    rearLeft = CHANNEL_BACK_LEFT,
    rearRight = CHANNEL_BACK_RIGHT,
    sideLeft = CHANNEL_SIDE_LEFT,
    sideRight = CHANNEL_SIDE_RIGHT,
};

// Where the left and the right signal play. The default is the stereo pair.
struct SpeakerPair {
    Speaker left = Speaker::frontLeft;
    Speaker right = Speaker::frontRight;
    bool operator==(const SpeakerPair&) const = default;
};

// Every speaker by its word (as the command line and the settings write it,
// PulseAudio's channel names) and its name in menus, in layout order.
struct SpeakerName {
    Speaker speaker;
    const char* word;   // "front-left", "lfe", ...
    const char* label;  // "Front left", "LFE", ...
};
const std::vector<SpeakerName>& speakerNames();
std::optional<Speaker> speakerFromWord(const std::string& word);
const char* speakerWord(Speaker speaker);
const char* speakerLabel(Speaker speaker);

// "LEFT,RIGHT" in words, e.g. "front-center,rear-left"; nullopt for anything else.
std::optional<SpeakerPair> speakerPairFromText(const std::string& text);
std::string speakerPairText(const SpeakerPair& pair);

// The cubeb layout a stream on an output of `channels` channels is opened
// with, so that the sound server passes each channel through to the speaker
// of the same position: 4 quad (FL FR RL RR), 6 5.1 (FL FR FC LFE RL RR), 8
// 7.1 (FL FR FC LFE RL RR SL SR), the positions PulseAudio's and PipeWire's
// surround profiles use. CUBEB_LAYOUT_UNDEFINED for any other count: such an
// output plays stereo, with no choice of speakers.
cubeb_channel_layout surroundLayout(std::uint32_t channels);

// The speakers of `layout`, in the order of its channels (cubeb orders them
// by their bits).
std::vector<Speaker> layoutSpeakers(cubeb_channel_layout layout);

// Channel indexes of a stream in `layout` for `pair`; a speaker the layout
// lacks falls back to the stereo pair's.
struct ChannelRoute {
    std::uint32_t channels = 2;  // channels of a frame
    std::uint32_t left = 0;      // index of the channel the left signal plays on
    std::uint32_t right = 1;     // and the right
};
ChannelRoute channelRoute(cubeb_channel_layout layout, const SpeakerPair& pair);

// Real-time safe. `buffer` holds `frames` frames of `route.channels` channels
// and, at its start, `frames` interleaved stereo frames; afterwards each
// frame has the left sample on route.left, the right on route.right (their
// sum, clipped to 16 bits, when both are the same channel) and 0 on every
// other channel. Works backwards, so the stereo frames are read before they
// are overwritten.
void spreadStereo(std::int16_t* buffer, std::uint32_t frames, const ChannelRoute& route);
