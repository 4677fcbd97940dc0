// The buffer the output stream asks the sound server for: the promised
// latency, requests large enough to wake the connection's thread seldom, and
// enough of the latency left to the output itself.
#include <gtest/gtest.h>

#include "platform/device/pulse_sink.h"

namespace {

struct Format {
    std::uint32_t rate;     // [Hz]
    std::uint8_t channels;
};

class StreamBuffer : public ::testing::TestWithParam<Format> {};

TEST_P(StreamBuffer, HoldsTheLatencyInFewLargeRequestsAndLeavesTheOutputItsShare) {
    const Format f = GetParam();
    const pa_sample_spec sampleFormat{PA_SAMPLE_S16LE, f.rate, f.channels};
    const std::uint32_t frameBytes = 2u * f.channels;
    const double msPerByte = 1000.0 / (double(f.rate) * frameBytes);
    const pa_buffer_attr attr = playbackBufferAttr(sampleFormat);

    // The latency, in whole frames.
    EXPECT_EQ(attr.tlength % frameBytes, 0u);
    EXPECT_EQ(attr.tlength / frameBytes, std::uint64_t{f.rate} * kStreamLatencyMs / 1000);

    // At most about 33 requests a second (the server's own choice, a quarter
    // of the latency, is 40), each whole frames.
    EXPECT_EQ(attr.minreq % frameBytes, 0u);
    EXPECT_GE(double(attr.minreq) * msPerByte, 30.0);

    // Under PA_STREAM_ADJUST_LATENCY the output keeps (latency - 2 requests) / 2:
    // 15 ms at least, or the server would run it at its shortest period.
    const double outputMs = (double(attr.tlength) - 2.0 * double(attr.minreq)) / 2.0 * msPerByte;
    EXPECT_GE(outputMs, 15.0);

    // The rest is the server's to choose.
    EXPECT_EQ(attr.maxlength, static_cast<std::uint32_t>(-1));
    EXPECT_EQ(attr.prebuf, static_cast<std::uint32_t>(-1));
    EXPECT_EQ(attr.fragsize, static_cast<std::uint32_t>(-1));
}

INSTANTIATE_TEST_SUITE_P(Formats, StreamBuffer,
                         ::testing::Values(Format{44100, 2}, Format{48000, 2}, Format{88200, 2}, Format{96000, 2},
                                           Format{176400, 2}, Format{192000, 2}, Format{44100, 6}, Format{48000, 8}));

}  // namespace
