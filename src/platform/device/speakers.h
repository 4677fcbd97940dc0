// The speakers of a surround output, and where the generator's two signals
// go among them. The generator and the noise make stereo; on an output with
// more channels the sink spreads each frame to the two chosen channels and
// gives every other channel digital silence. No Qt; pure, any thread; the
// spreading is real-time safe (no allocation, no lock).
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

// A speaker position: one bit of a layout, the bits in the order a frame
// carries the channels.
enum class Speaker : std::uint32_t {
    frontLeft = 1u << 0,
    frontRight = 1u << 1,
    frontCenter = 1u << 2,
    lfe = 1u << 3,
    rearLeft = 1u << 4,
    rearRight = 1u << 5,
    sideLeft = 1u << 6,
    sideRight = 1u << 7,
};

// The speakers of a stream: a set of Speaker bits; its channels follow the bits.
using SpeakerLayout = std::uint32_t;
inline constexpr SpeakerLayout kLayoutUndefined = 0;
inline constexpr SpeakerLayout kLayoutStereo =
    static_cast<SpeakerLayout>(Speaker::frontLeft) | static_cast<SpeakerLayout>(Speaker::frontRight);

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

// The layout a stream on an output of `channels` channels is opened
// with, so that the sound server passes each channel through to the speaker
// of the same position: 4 quad (FL FR RL RR), 6 5.1 (FL FR FC LFE RL RR), 8
// 7.1 (FL FR FC LFE RL RR SL SR), the positions PulseAudio's and PipeWire's
// surround profiles use. Any other count: such an
// output plays stereo, with no choice of speakers. kLayoutUndefined for any
// other count (see above).
SpeakerLayout surroundLayout(std::uint32_t channels);

// The speakers of `layout`, in the order of its channels (that of their bits).
std::vector<Speaker> layoutSpeakers(SpeakerLayout layout);

// Channel indexes of a stream in `layout` for `pair`; a speaker the layout
// lacks falls back to the stereo pair's.
struct ChannelRoute {
    std::uint32_t channels = 2;  // channels of a frame
    std::uint32_t left = 0;      // index of the channel the left signal plays on
    std::uint32_t right = 1;     // and the right
};
ChannelRoute channelRoute(SpeakerLayout layout, const SpeakerPair& pair);

// Real-time safe. `buffer` holds `frames` frames of `route.channels` channels
// and, at its start, `frames` interleaved stereo frames; afterwards each
// frame has the left sample on route.left, the right on route.right (their
// sum, clipped to 16 bits, when both are the same channel) and 0 on every
// other channel. Works backwards, so the stereo frames are read before they
// are overwritten.
void spreadStereo(std::int16_t* buffer, std::uint32_t frames, const ChannelRoute& route);
