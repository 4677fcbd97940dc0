// The two streams of a measurement, beside the 16-bit output (pulse_sink.h)
// on the process's one connection (pulse_context.h): a 32-bit float record
// stream from an input device, and a 32-bit float output stream that plays a
// given signal on chosen speakers of an output, digital silence on the rest.
// The server converts to and from the devices' own formats.
//
// Threads: the handles are for one thread (the UI thread); every call on
// them returns at once, none waits on the sound server or on the loop's
// lock. The streams are made, fed and watched on the connection's thread;
// their read and write callbacks are real-time: they copy samples (into a
// lock-free ring, or from the given signal), count frames and write to the
// wake-up eventfd; no allocation, no lock, no logging. The failure codes are
// the output's (output_devices.h), whatever the device concerned.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/device/mmsystem.h"
#include "platform/device/speakers.h"

// [ms] of the record stream's fragments: PipeWire dropped 5 ms blocks of a
// capture under load.
inline constexpr int kRecordFragmentMs = 50;
// [ms] of sound the float output asks the server to hold. A measurement
// needs no quick answer, and an output that runs dry drops a piece of its
// signal: at 100 ms a busy machine (two cores compiling) did that in one
// loopback in five.
inline constexpr int kFloatOutputLatencyMs = 300;
// [ms] a running stream may go without a callback from the server before it
// fails with kOutputStalled; the first may take longer (an idle device wakes).
inline constexpr int kFloatStallMs = 1500;
inline constexpr int kFloatFirstCallbackMs = 2500;
// [frames] the record ring holds: over 2.5 s of stereo at 192 kHz, so that
// a reader that drains it on each wake-up never loses a frame.
inline constexpr std::size_t kRecordRingFrames = std::size_t{1} << 19;

// The server's clock of one stream at one moment: the stream's position
// (pa_stream_get_time: for an output, the sample being heard; for an input,
// the sample being captured), and when that was read on the monotonic clock
// that libpulse uses (pa_rtclock_now).
struct StreamClock {
    std::int64_t wallUs = 0;    // [us]
    std::int64_t streamUs = 0;  // [us] from the stream's first frame
};

// What both streams have in common, as the opening thread sees them.
class FloatStream {
public:
    // Closes the stream: asks the connection's thread to let go of it; never waits.
    virtual ~FloatStream() = default;
    // 0 while it works; else the output's code for what failed (no server,
    // device missing, no answer within kServerAnswerMs, server lost, stalled,
    // format refused). The stream then stops and the wake-up fd was written.
    virtual MMRESULT failure() const = 0;
    // The server made the stream (the wake-up fd was written).
    virtual bool opened() const = 0;
    // [Hz] the stream's rate, once opened.
    virtual std::uint32_t rate() const = 0;
    // [frames] handed to the server (output) or taken from it (input) so far.
    virtual std::uint64_t frames() const = 0;
    // The latest reading of the stream's clock, once the server reported one.
    virtual std::optional<StreamClock> clock() const = 0;
    // Times an output ran dry (the server then skips what comes late, so the
    // signal lost a piece); 0 for an input and for a whole playback.
    virtual std::uint64_t underruns() const = 0;
};

class RecordStream : public FloatStream {
public:
    // Channels of each frame read(): 2, the source's left and right (a mono
    // source's one channel on both).
    static constexpr int kChannels = 2;
    // Moves up to `frames` recorded frames (interleaved, kChannels each) into
    // `out`, oldest first; returns how many.
    virtual std::size_t read(float* out, std::size_t frames) = 0;
    // Frames lost because the ring was full, and holes the server reported
    // (stored as silence); 0 for a whole recording.
    virtual std::uint64_t lostFrames() const = 0;
};

struct RecordRequest {
    std::string sourceId;      // the source's name; empty: the server's default input
    std::uint32_t rate = 0;    // [Hz] required
    // An eventfd written on data, opening and failure; the stream keeps a
    // duplicate of it, so the caller may close it at any time.
    int wakeFd = -1;
};

// Starts recording at once. A named source is recorded with
// PA_STREAM_DONT_MOVE: when it goes away the stream fails (kOutputMissing)
// and never moves to another input.
std::unique_ptr<RecordStream> openRecordStream(const RecordRequest& request);

struct FloatPlayRequest {
    std::string deviceId;      // the sink's name; empty: the server's default output (stereo)
    std::uint32_t rate = 0;    // [Hz] required
    // The speakers of the output that play the signal; each one must be one
    // of the output's (else WAVERR_BADFORMAT). Every other channel plays
    // digital silence.
    std::vector<Speaker> speakers;
    // Mono, [-1, 1]; after its last frame the stream plays silence.
    std::shared_ptr<const std::vector<float>> signal;
    int wakeFd = -1;  // as RecordRequest's
};

// Starts playing `signal` as soon as the server made the stream. A named
// output is played with PA_STREAM_DONT_MOVE.
std::unique_ptr<FloatStream> openFloatPlayback(const FloatPlayRequest& request);
