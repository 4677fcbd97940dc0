/*
 * Converts speaker positions to and from their words and labels, and widens stereo buffers to
 * surround frames. The word, label and pair functions search one constant table, so an entry there
 * serves both directions. For playback, surroundLayout gives a set of speaker bits, channelRoute
 * turns that set and a chosen pair into channel indexes, and spreadStereo applies those indexes to
 * each buffer.
 */
#include "platform/device/speakers.h"

#include <algorithm>

const std::vector<SpeakerName>& speakerNames() {
    static const std::vector<SpeakerName> names = {
        {Speaker::frontLeft, "front-left", "Front left"},     {Speaker::frontRight, "front-right", "Front right"},
        {Speaker::frontCenter, "front-center", "Centre"},     {Speaker::lfe, "lfe", "LFE"},
        {Speaker::rearLeft, "rear-left", "Rear left"},        {Speaker::rearRight, "rear-right", "Rear right"},
        {Speaker::sideLeft, "side-left", "Side left"},        {Speaker::sideRight, "side-right", "Side right"},
    };
    return names;
}

std::optional<Speaker> speakerFromWord(const std::string& word) {
    for (const auto& n : speakerNames())
        if (word == n.word) return n.speaker;
    return std::nullopt;
}

const char* speakerWord(Speaker speaker) {
    for (const auto& n : speakerNames())
        if (n.speaker == speaker) return n.word;
    return "";
}

const char* speakerLabel(Speaker speaker) {
    for (const auto& n : speakerNames())
        if (n.speaker == speaker) return n.label;
    return "";
}

std::optional<SpeakerPair> speakerPairFromText(const std::string& text) {
    // Splits at the first comma only, so a second comma ends up in the right word, which then
    // matches nothing. Spaces are not trimmed: "lfe, lfe" is rejected, while "lfe,lfe" is a valid
    // pair.
    const auto comma = text.find(',');
    if (comma == std::string::npos) return std::nullopt;
    const auto left = speakerFromWord(text.substr(0, comma));
    const auto right = speakerFromWord(text.substr(comma + 1));
    if (!left || !right) return std::nullopt;
    return SpeakerPair{*left, *right};
}

std::string speakerPairText(const SpeakerPair& pair) {
    return std::string(speakerWord(pair.left)) + "," + speakerWord(pair.right);
}

namespace {
constexpr SpeakerLayout bits(std::initializer_list<Speaker> speakers) {
    SpeakerLayout layout = 0;
    for (const Speaker s : speakers) layout |= static_cast<SpeakerLayout>(s);
    return layout;
}
}  // namespace

SpeakerLayout surroundLayout(std::uint32_t channels) {
    using S = Speaker;
    switch (channels) {
    case 4:
        return bits({S::frontLeft, S::frontRight, S::rearLeft, S::rearRight});
    case 6:
        return bits({S::frontLeft, S::frontRight, S::frontCenter, S::lfe, S::rearLeft, S::rearRight});
    case 8:
        return bits({S::frontLeft, S::frontRight, S::frontCenter, S::lfe, S::rearLeft, S::rearRight, S::sideLeft,
                     S::sideRight});
    default:
        return kLayoutUndefined;
    }
}

std::vector<Speaker> layoutSpeakers(SpeakerLayout layout) {
    std::vector<Speaker> speakers;
    // Ascending bits give channel order. The quad layout has bits 0, 1, 4 and 5 set, so rear left
    // is bit 4 but channel 2.
    for (std::uint32_t bit = 0; bit < 32; ++bit)
        if ((layout & (1u << bit)) != 0) speakers.push_back(static_cast<Speaker>(1u << bit));
    return speakers;
}

ChannelRoute channelRoute(SpeakerLayout layout, const SpeakerPair& pair) {
    const auto speakers = layoutSpeakers(layout);
    // An undefined or stereo layout gets the default route 2, 0, 1, whatever the pair, and
    // spreadStereo then leaves the buffer untouched.
    if (speakers.size() <= 2) return {};
    // Relies on the layout holding the fallback speaker, as each surround layout above does.
    auto index = [&](Speaker wanted, Speaker fallback) {
        auto at = std::find(speakers.begin(), speakers.end(), wanted);
        if (at == speakers.end()) at = std::find(speakers.begin(), speakers.end(), fallback);
        return static_cast<std::uint32_t>(at - speakers.begin());
    };
    return {static_cast<std::uint32_t>(speakers.size()), index(pair.left, Speaker::frontLeft),
            index(pair.right, Speaker::frontRight)};
}

void spreadStereo(std::int16_t* buffer, std::uint32_t frames, const ChannelRoute& route) {
    const std::uint32_t channels = route.channels;
    if (channels == 2 && route.left == 0 && route.right == 1) return;
    // The test comes before the decrement, so zero frames do nothing and the unsigned index ends
    // at 0.
    for (std::uint32_t i = frames; i-- > 0;) {
        // Both samples are copied out before the fill, because frame 0 covers its own stereo
        // samples.
        const std::int32_t left = buffer[2 * i];
        const std::int32_t right = buffer[2 * i + 1];
        std::int16_t* frame = buffer + static_cast<std::size_t>(i) * channels;
        std::fill(frame, frame + channels, std::int16_t{0});
        if (route.left == route.right) {
            // Added in 32 bits: 30000 + 10000 gives 40000, stored as 32767.
            frame[route.left] = static_cast<std::int16_t>(std::clamp(left + right, -32768, 32767));
        } else {
            frame[route.left] = static_cast<std::int16_t>(left);
            frame[route.right] = static_cast<std::int16_t>(right);
        }
    }
}
