// The WAVE image parser: what it accepts, where the samples are, and that no
// malformed image gets through or makes it read outside the bytes it is given.
#include <gtest/gtest.h>

#include <optional>
#include <random>
#include <string>
#include <vector>

#include "platform/sound/wave_image.h"

namespace {

using Bytes = std::vector<std::uint8_t>;

// Writes the low byte first, the byte order of RIFF fields, and drops everything above bit 15.
// 44100 is 0xAC44 and goes out as 44 AC.
void put16(Bytes& out, std::uint32_t v) {
    out.push_back(static_cast<std::uint8_t>(v));
    out.push_back(static_cast<std::uint8_t>(v >> 8));
}

// The low half goes first, so the four bytes come out little-endian: 176400 is 0x0002B110 and
// becomes 10 B1 02 00.
void put32(Bytes& out, std::uint32_t v) {
    put16(out, v & 0xFFFFu);
    put16(out, v >> 16);
}

struct Chunk {
    std::string id;
    Bytes body;
    // When set, this goes into the chunk's size field while the body stays as it is, so a header
    // can claim more or fewer bytes than follow it.
    std::optional<std::uint32_t> declaredSize = std::nullopt;  // instead of body.size()
};

struct Fmt {
    std::uint16_t tag = 1;
    std::uint16_t channels = 2;
    std::uint32_t rate = 44100;
    std::uint16_t blockAlign = 4;
    std::uint16_t bits = 16;
    std::size_t extraBytes = 0;
};

// Lays out the 16 bytes of a plain PCM format body, then f.extraBytes zeros. The byte rate is
// derived from rate and blockAlign, 44100 * 4 = 176400 by default, so a case that changes either
// one keeps that field consistent and is judged on the field it names.
Chunk fmt(const Fmt& f) {
    Bytes body;
    put16(body, f.tag);
    put16(body, f.channels);
    put32(body, f.rate);
    put32(body, f.rate * f.blockAlign);
    put16(body, f.blockAlign);
    put16(body, f.bits);
    body.resize(body.size() + f.extraBytes);
    return {"fmt ", body};
}

// A format chunk cut before its bits-per-sample field.
Chunk shortFmt() {
    Chunk chunk = fmt({});
    // 2 + 2 + 4 + 4 + 2 = 14 bytes reach through the block align; the two bytes of bits per sample
    // are gone, and the chunk's declared size shrinks with the body.
    chunk.body.resize(14);
    return chunk;
}

Chunk data(std::size_t bytes) {
    Bytes body(bytes);
    for (std::size_t i = 0; i < bytes; ++i) {
        body[i] = static_cast<std::uint8_t>(i * 7 + 1);
    }
    return {"data", body};
}

struct Riff {
    std::vector<Chunk> chunks;
    std::optional<std::uint32_t> declaredSize = std::nullopt;
    std::string tag = "RIFF";
    std::string form = "WAVE";
};

// Assembles the image from the inside out: the form and the chunks first, since the RIFF size in
// front counts all of them, pad bytes included. For kCanonical that is 4 + 24 + 408 = 436, and the
// image is 8 bytes longer, 444.
Bytes build(const Riff& riff) {
    Bytes body(riff.form.begin(), riff.form.end());
    for (const Chunk& c : riff.chunks) {
        body.insert(body.end(), c.id.begin(), c.id.end());
        put32(body, c.declaredSize.value_or(static_cast<std::uint32_t>(c.body.size())));
        body.insert(body.end(), c.body.begin(), c.body.end());
        // RIFF chunks start at even offsets. The pad byte is not part of the chunk's own size, so
        // a body of 3 declares 3 but takes up 4.
        if (c.body.size() % 2 != 0) {
            body.push_back(0);
        }
    }
    Bytes out(riff.tag.begin(), riff.tag.end());
    put32(out, riff.declaredSize.value_or(static_cast<std::uint32_t>(body.size())));
    out.insert(out.end(), body.begin(), body.end());
    return out;
}

// Where the data chunk's body sits in `image`, found independently of the parser.
std::size_t dataOffset(const Bytes& image) {
    const std::string text(image.begin(), image.end());
    // Skips the four bytes of the id and the four of the size. The search runs from the end, so
    // the image must hold a data chunk and nothing later may spell its id.
    return text.rfind("data") + 8;
}

const Bytes kCanonical = build({{fmt({}), data(400)}});

TEST(ParseWaveImage, CanonicalStereoImage) {
    const auto parsed = ParseWaveImage(kCanonical.data(), kCanonical.size());
    ASSERT_TRUE(parsed);
    EXPECT_EQ(parsed->channels, 2);
    EXPECT_EQ(parsed->samplesPerSec, 44100u);
    EXPECT_EQ(parsed->bitsPerSample, 16);
    EXPECT_EQ(parsed->blockAlign, 4);
    // 12 bytes of RIFF header, 24 of format chunk and 8 of data chunk header come before the
    // samples. The pointer leads into the caller's buffer, so that buffer must outlive the result.
    EXPECT_EQ(parsed->data, kCanonical.data() + 44);
    EXPECT_EQ(parsed->frames, 100u);
    EXPECT_EQ(WaveImageExtent(kCanonical.data()), kCanonical.size());
}

struct Accepted {
    const char* name;
    Riff riff;
    std::uint16_t channels;
    std::uint16_t bits;
    std::size_t frames;
};

// googletest finds this overload by argument lookup and names the case in its messages; without it
// the parameter would be printed as raw bytes.
void PrintTo(const Accepted& accepted, std::ostream* out) {
    *out << accepted.name;
}

class AcceptedImages : public testing::TestWithParam<Accepted> {};

TEST_P(AcceptedImages, FindsFormatAndSamples) {
    const Bytes image = build(GetParam().riff);
    const auto parsed = ParseWaveImage(image.data(), image.size());
    ASSERT_TRUE(parsed);
    EXPECT_EQ(parsed->channels, GetParam().channels);
    EXPECT_EQ(parsed->bitsPerSample, GetParam().bits);
    EXPECT_EQ(parsed->frames, GetParam().frames);
    EXPECT_EQ(parsed->data, image.data() + dataOffset(image));
}

// Each case gives the expected channels, bits and frames after its image. PartialLastFrameLeftOut
// has 10 bytes at 4 per frame: two frames, and 2 bytes not counted. OddFormatChunkPadded has a
// format body of 19 bytes, so the data chunk is found only if the pad byte is stepped over.
// AnythingAfterDataIgnored ends in a chunk with an impossible size, which must not matter once the
// data chunk is found.
INSTANTIATE_TEST_SUITE_P(
    WaveImage, AcceptedImages,
    testing::Values(
        Accepted{"Mono8Bit", {{fmt({.channels = 1, .blockAlign = 1, .bits = 8}), data(7)}}, 1, 8, 7},
        Accepted{"Mono16Bit", {{fmt({.channels = 1, .blockAlign = 2}), data(8)}}, 1, 16, 4},
        Accepted{"Stereo8Bit", {{fmt({.blockAlign = 2, .bits = 8}), data(8)}}, 2, 8, 4},
        Accepted{"LowestRate", {{fmt({.rate = 1000}), data(8)}}, 2, 16, 2},
        Accepted{"HighestRate", {{fmt({.rate = 192000}), data(8)}}, 2, 16, 2},
        Accepted{"FormatWithExtensionBytes", {{fmt({.extraBytes = 2}), data(8)}}, 2, 16, 2},
        Accepted{"OddFormatChunkPadded", {{fmt({.extraBytes = 3}), data(8)}}, 2, 16, 2},
        Accepted{"PartialLastFrameLeftOut", {{fmt({}), data(10)}}, 2, 16, 2},
        Accepted{"UnknownChunksSkipped",
                 {{{"LIST", Bytes(3, 'x')}, fmt({}), {"fact", Bytes(4, 0)}, {"junk", Bytes(1, 0)}, data(8)}},
                 2,
                 16,
                 2},
        Accepted{"EmptyUnknownChunk", {{{"junk", {}}, fmt({}), data(8)}}, 2, 16, 2},
        Accepted{"AnythingAfterDataIgnored", {{fmt({}), data(8), {"bad!", {}, 0xFFFFFFF0u}}}, 2, 16, 2}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(ParseWaveImage, BytesBeyondTheRiffExtentAreIgnored) {
    Bytes image = kCanonical;
    // The RIFF size still says 436, so the buffer is now longer than the image it declares, and
    // the frame count must not grow with it.
    image.resize(image.size() + 100, 0xAA);
    const auto parsed = ParseWaveImage(image.data(), image.size());
    ASSERT_TRUE(parsed);
    EXPECT_EQ(parsed->frames, 100u);
}

struct Refused {
    const char* name;
    Riff riff;
};

void PrintTo(const Refused& refused, std::ostream* out) {
    *out << refused.name;
}

class RefusedImages : public testing::TestWithParam<Refused> {};

TEST_P(RefusedImages, GiveNothing) {
    const Bytes image = build(GetParam().riff);
    EXPECT_FALSE(ParseWaveImage(image.data(), image.size()));
}

// Where possible a case breaks one rule and keeps the other fields consistent: TwelveBits has the
// block align 2 * 12 / 8 = 3 that its format implies, so only the sample width can refuse it. The
// true RIFF size of the usual image is 4 + 24 + 16 = 44; the size cases go one above it, below the
// form's 4 bytes, or to 40, four bytes into the samples. UnknownChunkHidesTheRest declares 36
// bytes, which swallows the format chunk and the data header.
INSTANTIATE_TEST_SUITE_P(
    WaveImage, RefusedImages,
    testing::Values(
        Refused{"NotRiff", {{fmt({}), data(8)}, std::nullopt, "RIFX"}},
        Refused{"NotWave", {{fmt({}), data(8)}, std::nullopt, "RIFF", "AVI "}},
        Refused{"NoChunks", {{}}},
        Refused{"NoFormat", {{data(8)}}},
        Refused{"NoData", {{fmt({})}}},
        Refused{"DataBeforeFormat", {{data(8), fmt({})}}},
        Refused{"MisspelledFormat", {{{"FMT ", fmt({}).body}, data(8)}}},
        Refused{"MisspelledData", {{fmt({}), {"DATA", data(8).body}}}},
        Refused{"TwoFormats", {{fmt({}), fmt({}), data(8)}}},
        Refused{"ShortFormat", {{shortFmt(), data(8)}}},
        Refused{"EmptyData", {{fmt({}), data(0)}}},
        Refused{"DataShorterThanAFrame", {{fmt({}), data(3)}}},
        Refused{"FloatFormat", {{fmt({.tag = 3, .blockAlign = 8, .bits = 32}), data(8)}}},
        Refused{"ExtensibleFormat", {{fmt({.tag = 0xFFFE, .extraBytes = 24}), data(8)}}},
        Refused{"NoChannels", {{fmt({.channels = 0, .blockAlign = 0}), data(8)}}},
        Refused{"ThreeChannels", {{fmt({.channels = 3, .blockAlign = 6}), data(12)}}},
        Refused{"TwentyFourBits", {{fmt({.blockAlign = 6, .bits = 24}), data(12)}}},
        Refused{"TwelveBits", {{fmt({.blockAlign = 3, .bits = 12}), data(12)}}},
        Refused{"BlockAlignMismatch", {{fmt({.blockAlign = 2}), data(8)}}},
        Refused{"ZeroBlockAlign", {{fmt({.blockAlign = 0}), data(8)}}},
        Refused{"RateTooLow", {{fmt({.rate = 999}), data(8)}}},
        Refused{"RateTooHigh", {{fmt({.rate = 192001}), data(8)}}},
        Refused{"ZeroRate", {{fmt({.rate = 0}), data(8)}}},
        Refused{"HugeRiffSize", {{fmt({}), data(8)}, 0xFFFFFFFFu}},
        Refused{"RiffSizeOneTooMany", {{fmt({}), data(8)}, 4 + 24 + 16 + 1}},
        Refused{"RiffSizeBelowForm", {{fmt({}), data(8)}, 3}},
        Refused{"RiffSizeEndsInsideData", {{fmt({}), data(8)}, 4 + 24 + 8 + 4}},
        Refused{"HugeFormatSize", {{{"fmt ", fmt({}).body, 0xFFFFFFFFu}, data(8)}}},
        Refused{"HugeDataSize", {{fmt({}), {"data", data(8).body, 0xFFFFFFFFu}}}},
        Refused{"DataOneByteTooLong", {{fmt({}), {"data", data(8).body, 9}}}},
        Refused{"HugeUnknownChunk", {{{"LIST", Bytes(4, 0), 0xFFFFFFF0u}, fmt({}), data(8)}}},
        Refused{"UnknownChunkHidesTheRest", {{{"LIST", Bytes(4, 0), 4 + 24 + 8}, fmt({}), data(8)}}}),
    [](const auto& info) { return std::string(info.param.name); });

// Cuts the canonical image at 0 to 443 bytes. In the plain cut the RIFF size claims more than is
// there; in the relabelled one it agrees, so the refusal has to come from the chunks, such as a
// data chunk that still declares 400 bytes.
TEST(ParseWaveImage, EveryTruncationIsRefused) {
    for (std::size_t size = 0; size < kCanonical.size(); ++size) {
        // Exactly `size` bytes of heap, so that a sanitizer sees any overread.
        const Bytes cut(kCanonical.begin(), kCanonical.begin() + static_cast<std::ptrdiff_t>(size));
        EXPECT_FALSE(ParseWaveImage(cut.data(), cut.size())) << "cut at " << size;
        // The same with the RIFF size rewritten to agree with the cut.
        if (size >= 8) {
            Bytes relabelled = cut;
            const auto riffSize = static_cast<std::uint32_t>(size - 8);
            for (int i = 0; i < 4; ++i) {
                // Bytes 4 to 7 hold the RIFF size, lowest byte first.
                relabelled[4 + i] = static_cast<std::uint8_t>(riffSize >> (8 * i));
            }
            EXPECT_FALSE(ParseWaveImage(relabelled.data(), relabelled.size())) << "relabelled cut at " << size;
        }
    }
    EXPECT_FALSE(ParseWaveImage(nullptr, 0));
}

TEST(ParseWaveImage, RandomDamageStaysInsideTheImage) {
    // A fixed seed makes the damage the same in every run, so a failing round can be repeated.
    std::mt19937 random(20240611);
    std::size_t accepted = 0;
    for (int round = 0; round < 20000; ++round) {
        Bytes image = build({{{"LIST", Bytes(5, 'i')}, fmt({}), data(40)}});
        const int hits = 1 + static_cast<int>(random() % 4);
        for (int h = 0; h < hits; ++h) {
            // The right side of an assignment is evaluated first since C++17, so the order of the
            // two draws is fixed too.
            image[random() % image.size()] = static_cast<std::uint8_t>(random());
        }
        // Cuts off 0 to 7 bytes and leaves the RIFF size alone, so damage and truncation also
        // occur together.
        image.resize(image.size() - random() % 8);
        const auto parsed = ParseWaveImage(image.data(), image.size());
        if (parsed) {
            ++accepted;
            ASSERT_GE(parsed->data, image.data());
            ASSERT_GE(parsed->frames, 1u);
            // The whole run of frames must end inside the shortened buffer, not merely start
            // there.
            ASSERT_LE(parsed->data + parsed->frames * parsed->blockAlign, image.data() + image.size());
            ASSERT_EQ(parsed->blockAlign, parsed->channels * parsed->bitsPerSample / 8);
        }
    }
    // Damage to the samples alone leaves a playable image: the walk was exercised.
    EXPECT_GT(accepted, 0u);
}

TEST(WaveImageExtent, ReadsTheRiffSizeWithinBounds) {
    // Builds only the 12 bytes up to the form, although the size field promises 40 more. The
    // extent is that size plus the 8 bytes before it, 48. The function is given no length, so it
    // cannot check that the bytes are there.
    Bytes header = build({{}, 40});
    EXPECT_EQ(WaveImageExtent(header.data()), 48u);
    EXPECT_EQ(WaveImageExtent(build({{}, 3}).data()), 0u);                   // smaller than "WAVE"
    EXPECT_EQ(WaveImageExtent(build({{}, 0xFFFFFFFFu}).data()), 0u);         // beyond the player's limit
    EXPECT_EQ(WaveImageExtent(build({{}, std::nullopt, "RIFX"}).data()), 0u);
    EXPECT_EQ(WaveImageExtent(nullptr), 0u);
}

}  // namespace
