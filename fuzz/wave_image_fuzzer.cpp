// ParseWaveImage on arbitrary bytes: AddressSanitizer catches any read outside
// them (libFuzzer hands over a heap block of exactly `size` bytes), every
// sample the result points at is read, and the result must agree with a
// plain reference walk of the same rules in 64-bit offsets.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <optional>

#include "platform/sound/wave_image.h"

namespace {

// Reads a little-endian number of up to 8 bytes, starting from the last, most significant one: 44
// AC gives 0xAC44, 44100.
std::uint64_t le(const std::uint8_t* at, int bytes) {
    std::uint64_t v = 0;
    for (int i = bytes - 1; i >= 0; --i) {
        v = (v << 8) | at[i];
    }
    return v;
}

struct Expected {
    std::uint64_t channels, rate, bits, blockAlign, dataOffset, frames;
};

// Walks the chunks in order and stops at the first "data" chunk, which must follow exactly one
// valid "fmt " chunk; whatever comes after it is not looked at. The size test comes first, so that
// a short input is never compared past its end.
std::optional<Expected> referenceParse(const std::uint8_t* image, std::uint64_t size) {
    if (size < 12 || std::memcmp(image, "RIFF", 4) != 0 || std::memcmp(image + 8, "WAVE", 4) != 0) {
        return std::nullopt;
    }
    // The RIFF size does not count its own 8-byte header. Bytes between this end and the input's
    // size are allowed and ignored, but an end before byte 12 would cut off "WAVE".
    const std::uint64_t end = 8 + le(image + 4, 4);
    if (end < 12 || end > size) {
        return std::nullopt;
    }
    bool haveFormat = false;
    Expected found{};
    for (std::uint64_t at = 12; at + 8 <= end;) {
        const std::uint8_t* id = image + at;
        const std::uint64_t length = le(image + at + 4, 4);
        const std::uint64_t body = at + 8;
        // A length has at most 32 bits, so this 64-bit sum cannot wrap and let an oversized chunk
        // through.
        if (body + length > end) {
            return std::nullopt;
        }
        if (std::memcmp(id, "fmt ", 4) == 0) {
            if (haveFormat || length < 16) {
                return std::nullopt;
            }
            haveFormat = true;
            const std::uint8_t* f = image + body;
            const std::uint64_t tag = le(f, 2);
            found.channels = le(f + 2, 2);
            found.rate = le(f + 4, 4);
            found.blockAlign = le(f + 12, 2);
            found.bits = le(f + 14, 2);
            // The block size must match the other fields: 16-bit stereo needs 4, as 4 * 8 = 2 *
            // 16. This also rules out zero, which the frame count below divides by.
            const bool playable = tag == 1 && (found.channels == 1 || found.channels == 2) &&
                                  (found.bits == 8 || found.bits == 16) &&
                                  found.blockAlign * 8 == found.channels * found.bits && found.rate >= 1000 &&
                                  found.rate <= 192000;
            if (!playable) {
                return std::nullopt;
            }
        } else if (std::memcmp(id, "data", 4) == 0) {
            if (!haveFormat) {
                return std::nullopt;
            }
            found.dataOffset = body;
            // Only whole frames count: 7 bytes in blocks of 4 make one frame, and 3 bytes make
            // none, which is refused.
            found.frames = length / found.blockAlign;
            if (found.frames == 0) {
                return std::nullopt;
            }
            return found;
        }
        // Chunks start on even offsets, so an odd length is followed by a pad byte: a length of 5
        // moves 6 bytes past the body.
        at = body + length + (length % 2);
    }
    return std::nullopt;
}

// Where the samples' sum goes, so that the reads are not optimised away.
volatile unsigned g_sink;

[[noreturn]] void fail(const char* what) {
    std::fprintf(stderr, "wave image fuzzer: %s\n", what);
    std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::optional<WaveImage> parsed = ParseWaveImage(size == 0 ? nullptr : data, size);
    const std::optional<Expected> expected = referenceParse(data, size);
    if (parsed.has_value() != expected.has_value()) {
        fail(parsed ? "accepted an image the reference refuses" : "refused an image the reference accepts");
    }
    // WaveImageExtent gets no size, so it is called only when the 8 header bytes exist.
    if (size >= 8) {
        // Reads the first 8 bytes at most.
        const std::size_t extent = WaveImageExtent(data);
        if (parsed && extent != 8 + le(data + 4, 4)) {
            fail("extent differs from the RIFF size of a playable image");
        }
        if (extent > kMaxWaveImageBytes || (extent != 0 && extent < 12)) {
            fail("extent out of its range");
        }
    }
    if (!parsed) {
        return 0;
    }
    // Both results hold a value here, since a disagreement has already failed. The data pointer
    // must point into the input itself, not to a copy.
    if (parsed->channels != expected->channels || parsed->samplesPerSec != expected->rate ||
        parsed->bitsPerSample != expected->bits || parsed->blockAlign != expected->blockAlign ||
        parsed->frames != expected->frames || parsed->data != data + expected->dataOffset) {
        fail("fields differ from the reference");
    }
    if (parsed->blockAlign != parsed->channels * parsed->bitsPerSample / 8 || parsed->frames < 1) {
        fail("inconsistent format");
    }
    // Every byte the player would read; ASan reports any beyond the image.
    unsigned sum = 0;
    const std::size_t bytes = parsed->frames * parsed->blockAlign;
    for (std::size_t i = 0; i < bytes; ++i) {
        sum += parsed->data[i];
    }
    if (parsed->data + bytes > data + size) {
        fail("samples run past the image");
    }
    g_sink = sum;
    return 0;
}
