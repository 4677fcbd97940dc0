/*
 * Turns samples into a WAVE file image held in memory: a seeded generator supplies the samples,
 * and small append helpers lay down the header and then the data. The helpers split values by
 * shifts, low byte first, so the bytes come out little-endian on any host.
 */
#include "white_noise_image.h"

#include "pcg32.h"

namespace {

constexpr std::uint64_t kWhiteNoiseSeed = 0x4B657374'72616E65ull;

// A tag is four letters; the literal's terminating zero makes the array five long and is left out.
void putTag(std::vector<std::uint8_t>& out, const char (&tag)[5]) {
    out.insert(out.end(), tag, tag + 4);
}

void put16(std::vector<std::uint8_t>& out, std::uint16_t value) {
    out.push_back(static_cast<std::uint8_t>(value));
    out.push_back(static_cast<std::uint8_t>(value >> 8));
}

void put32(std::vector<std::uint8_t>& out, std::uint32_t value) {
    put16(out, static_cast<std::uint16_t>(value));
    put16(out, static_cast<std::uint16_t>(value >> 16));
}

}  // namespace

std::vector<std::int16_t> MakeWhiteNoise(std::size_t count, std::uint64_t seed) {
    Pcg32 random(seed);
    std::vector<std::int16_t> samples(count);
    for (auto& sample : samples) {
        // The top 16 bits of each draw: every 16-bit value equally likely.
        sample = static_cast<std::int16_t>(static_cast<std::uint16_t>(random.next() >> 16));
    }
    return samples;
}

std::vector<std::uint8_t> MakeWaveImage(const std::vector<std::int16_t>& samples, std::uint16_t channels,
                                        std::uint32_t rate) {
    // RIFF sizes are 32-bit. For 524288 mono samples this is 1048576.
    const auto dataBytes = static_cast<std::uint32_t>(2 * samples.size());
    const auto blockAlign = static_cast<std::uint16_t>(2 * channels);
    std::vector<std::uint8_t> out;
    out.reserve(kWaveHeaderBytes + dataBytes);
    putTag(out, "RIFF");
    // Counts what follows this field, hence the header less 8: 36 + 1048576 = 1048612.
    put32(out, static_cast<std::uint32_t>(kWaveHeaderBytes - 8) + dataBytes);
    putTag(out, "WAVE");
    putTag(out, "fmt ");
    put32(out, 16);
    put16(out, 1);  // PCM
    put16(out, channels);
    put32(out, rate);
    // Bytes per second: 44100 * 2 = 88200 for mono.
    put32(out, rate * blockAlign);
    put16(out, blockAlign);
    put16(out, 16);
    putTag(out, "data");
    put32(out, dataBytes);
    for (const std::int16_t sample : samples) {
        put16(out, static_cast<std::uint16_t>(sample));
    }
    return out;
}

std::vector<std::uint8_t> MakeWhiteNoiseImage() {
    return MakeWaveImage(MakeWhiteNoise(kWhiteNoiseSamples, kWhiteNoiseSeed), 1, kWhiteNoiseRate);
}
