/*
 * Checks a RIFF/WAVE image in memory and describes its samples without copying them.
 * ParseWaveImage() settles the RIFF extent, walks the chunks inside it, remembers the format it
 * meets and returns at the data chunk. WaveImageExtent() looks at the header alone and gives a
 * caller without a size the one to parse with. The image must outlive the result.
 */
#include "platform/sound/wave_image.h"

#include <cstring>

namespace {

constexpr std::size_t kChunkHeaderBytes = 8;
constexpr std::size_t kRiffHeaderBytes = 12;
constexpr std::size_t kPcmFormatBytes = 16;
constexpr std::uint16_t kFormatPcm = 1;
constexpr std::uint32_t kMinRate = 1000;
constexpr std::uint32_t kMaxRate = 192000;

bool isTag(const std::uint8_t* at, const char (&tag)[5]) {
    return std::memcmp(at, tag, 4) == 0;
}

std::uint16_t read16(const std::uint8_t* at) {
    // Built byte by byte, so neither the host's byte order nor the alignment of `at` matters: 0x44
    // 0xAC gives 0xAC44, 44100.
    return static_cast<std::uint16_t>(at[0] | (at[1] << 8));
}

std::uint32_t read32(const std::uint8_t* at) {
    return static_cast<std::uint32_t>(read16(at)) | (static_cast<std::uint32_t>(read16(at + 2)) << 16);
}

struct Format {
    std::uint16_t tag;
    std::uint16_t channels;
    std::uint32_t samplesPerSec;
    std::uint16_t blockAlign;
    std::uint16_t bitsPerSample;
};

// The block alignment must agree with the other fields, 2 × 16 / 8 = 4 for 16-bit stereo. That
// also makes it non-zero, which the division by it in ParseWaveImage() relies on.
bool playable(const Format& format) {
    return format.tag == kFormatPcm && (format.channels == 1 || format.channels == 2) &&
           (format.bitsPerSample == 8 || format.bitsPerSample == 16) &&
           format.blockAlign == format.channels * format.bitsPerSample / 8 && format.samplesPerSec >= kMinRate &&
           format.samplesPerSec <= kMaxRate;
}

}  // namespace

std::optional<WaveImage> ParseWaveImage(const std::uint8_t* image, std::size_t size) {
    if (image == nullptr || size < kRiffHeaderBytes || !isTag(image, "RIFF") || !isTag(image + 8, "WAVE")) {
        return std::nullopt;
    }
    // Compared as a remainder so that a huge size field cannot overflow.
    const std::uint32_t riffSize = read32(image + 4);
    if (riffSize < kRiffHeaderBytes - kChunkHeaderBytes || riffSize > size - kChunkHeaderBytes) {
        return std::nullopt;
    }
    const std::size_t end = kChunkHeaderBytes + riffSize;

    std::optional<Format> format;
    std::size_t at = kRiffHeaderBytes;
    // `at` never exceeds `end` here, so the unsigned difference cannot wrap; fewer than 8 bytes
    // left over hold no chunk header and are ignored.
    while (end - at >= kChunkHeaderBytes) {
        const std::uint8_t* header = image + at;
        const std::size_t chunkSize = read32(header + 4);
        const std::size_t body = at + kChunkHeaderBytes;
        if (chunkSize > end - body) {
            return std::nullopt;
        }
        if (isTag(header, "fmt ")) {
            if (format || chunkSize < kPcmFormatBytes) {
                return std::nullopt;
            }
            const std::uint8_t* f = image + body;
            format = Format{read16(f), read16(f + 2), read32(f + 4), read16(f + 12), read16(f + 14)};
            if (!playable(*format)) {
                return std::nullopt;
            }
        } else if (isTag(header, "data")) {
            if (!format) {
                return std::nullopt;
            }
            // Rounds down: 10 bytes at a block alignment of 4 are 2 frames.
            const std::size_t frames = chunkSize / format->blockAlign;
            if (frames == 0) {
                return std::nullopt;
            }
            return WaveImage{format->channels, format->samplesPerSec, format->bitsPerSample, format->blockAlign,
                             image + body, frames};
        }
        // The pad byte of an odd chunk may be missing at the very end; the
        // loop condition then ends the walk.
        const std::size_t padded = chunkSize + (chunkSize & 1u);
        // Keeps `at` below `end`. An odd chunk of 5 bytes with just 5 left pads to 6; stepping on
        // would put `at` one past `end` and wrap the loop's subtraction.
        if (padded >= end - body) {
            break;
        }
        at = body + padded;
    }
    return std::nullopt;
}

std::size_t WaveImageExtent(const std::uint8_t* image) {
    if (image == nullptr || !isTag(image, "RIFF")) {
        return 0;
    }
    const std::size_t extent = kChunkHeaderBytes + std::size_t{read32(image + 4)};
    if (extent < kRiffHeaderBytes || extent > kMaxWaveImageBytes) {
        return 0;
    }
    return extent;
}
