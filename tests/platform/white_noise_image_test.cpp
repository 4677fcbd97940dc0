// The build-time noise image: its exact bytes up to the samples, and samples
// that are white noise spread over the whole 16-bit range.
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstring>

#include "platform/sound/wave_image.h"
#include "white_noise_image.h"

namespace {

// The image must be at least as long as its header, or the unsigned subtraction wraps. The bytes
// are copied as they stand, which gives the right values on a little-endian machine.
std::vector<std::int16_t> samplesOf(const std::vector<std::uint8_t>& image) {
    std::vector<std::int16_t> samples((image.size() - kWaveHeaderBytes) / 2);
    std::memcpy(samples.data(), image.data() + kWaveHeaderBytes, 2 * samples.size());
    return samples;
}

class WhiteNoiseImage : public testing::Test {
protected:
    // Runs once before the first test of the suite. The tests share the image and its samples and
    // only read them, so their order does not matter.
    static void SetUpTestSuite() {
        s_image = MakeWhiteNoiseImage();
        s_samples = samplesOf(s_image);
    }
    static inline std::vector<std::uint8_t> s_image;
    static inline std::vector<std::int16_t> s_samples;
};

TEST_F(WhiteNoiseImage, HeaderIsTheCanonicalMono16Bit44100Header) {
    // 44 bytes of header and 1048576 of samples. The RIFF size in the header is 8 less, 1048612,
    // and the samples make 1048576 / 2 = 524288 mono frames.
    ASSERT_EQ(s_image.size(), 1048620u);
    const std::array<std::uint8_t, 44> expected{
        'R', 'I', 'F', 'F', 0x24, 0x00, 0x10, 0x00,  // 1048612
        'W', 'A', 'V', 'E', 'f',  'm',  't',  ' ',  0x10, 0x00, 0x00, 0x00,  // 16
        0x01, 0x00,                                  // PCM
        0x01, 0x00,                                  // mono
        0x44, 0xAC, 0x00, 0x00,                      // 44100
        0x88, 0x58, 0x01, 0x00,                      // 88200
        0x02, 0x00,                                  // block align
        0x10, 0x00,                                  // 16 bits
        'd', 'a', 't', 'a', 0x00, 0x00, 0x10, 0x00,  // 1048576
    };
    EXPECT_EQ(0, std::memcmp(s_image.data(), expected.data(), expected.size()));

    const auto parsed = ParseWaveImage(s_image.data(), s_image.size());
    ASSERT_TRUE(parsed);
    EXPECT_EQ(parsed->frames, 524288u);
    EXPECT_EQ(parsed->data, s_image.data() + 44);
}

TEST_F(WhiteNoiseImage, IsTheSameEveryTime) {
    EXPECT_EQ(MakeWhiteNoiseImage(), s_image);
}

TEST_F(WhiteNoiseImage, SpreadsEvenlyOverTheWholeRange) {
    std::int32_t low = 0;
    std::int32_t high = 0;
    double sum = 0;
    double squares = 0;
    std::array<std::int32_t, 64> bins{};  // 1024 values each
    for (const std::int16_t s : s_samples) {
        low = std::min<std::int32_t>(low, s);
        high = std::max<std::int32_t>(high, s);
        sum += s;
        squares += static_cast<double>(s) * s;
        // Shifts the range to 0 to 65535 and keeps the top 6 bits: -32768 falls in bin 0, 0 in bin
        // 32 and 32767 in bin 63, so the index stays within the array.
        ++bins[static_cast<std::size_t>((s + 32768) >> 10)];
    }
    const double n = static_cast<double>(s_samples.size());
    EXPECT_LE(low, -32700);
    EXPECT_GE(high, 32700);
    // The mean of uniform noise has a spread of 18918 / sqrt(n) = 26.
    EXPECT_LT(std::abs(sum / n), 150.0);
    // Uniform noise over the full range has an RMS of full scale / sqrt(3), which is 20 *
    // log10(1.732) = 4.8 dB below it.
    const double belowFullScale = -20.0 * std::log10(std::sqrt(squares / n) / 32768.0);
    EXPECT_NEAR(belowFullScale, 4.8, 0.3);
    // 8192 expected per bin, spread about 90.
    for (std::size_t bin = 0; bin < bins.size(); ++bin) {
        // 524288 samples over 64 bins make 8192 each; the tolerance of 600 is more than six times
        // the spread.
        EXPECT_NEAR(bins[bin], 8192, 600) << "bin " << bin;
    }
}

// Divides the sum of products at each lag by the sum of squares, taking the mean as zero. The few
// products missing at the start do not matter among half a million, and the limit of 0.01 is about
// seven spreads.
TEST_F(WhiteNoiseImage, NeighbouringSamplesAreUncorrelated) {
    double squares = 0;
    for (const std::int16_t s : s_samples) {
        squares += static_cast<double>(s) * s;
    }
    // For independent samples each coefficient spreads about 1 / sqrt(n) = 0.0014.
    for (std::size_t lag = 1; lag <= 4; ++lag) {
        double products = 0;
        for (std::size_t i = lag; i < s_samples.size(); ++i) {
            products += static_cast<double>(s_samples[i]) * s_samples[i - lag];
        }
        EXPECT_LT(std::abs(products / squares), 0.01) << "lag " << lag;
    }
}

TEST(WaveImageBuilder, DifferentSeedsGiveDifferentNoise) {
    EXPECT_NE(MakeWhiteNoise(64, 1), MakeWhiteNoise(64, 2));
    // Two calls with one seed must agree, so no generator state may carry over from one call to
    // the next.
    EXPECT_EQ(MakeWhiteNoise(64, 7), MakeWhiteNoise(64, 7));
}

}  // namespace
