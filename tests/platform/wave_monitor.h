// What the private sound server's sink plays, recorded from its monitor by a
// parec child process: the one recorder of the sink for every test and
// benchmark (audio path, window, program, sound player, perf probe). The
// recorder's reader thread only appends under its own lock; everything else
// runs on the test thread. Needs no Qt and no library of the program.
#pragma once

#include <chrono>
#include <cstdint>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "child_process.h"
#include "test_sink.h"

// [ms] of the recorder's blocks. At 5 ms PipeWire's capture dropped blocks
// under load, and the recording, not the sink, had holes of silence.
inline constexpr int kMonitorBlockMs = 50;

class MonitorRecorder {
public:
    using Clock = std::chrono::steady_clock;

    // Records `sink`'s monitor, s16le stereo at `rate` [Hz] (the sink's, so
    // that nothing is resampled), asking parec for blocks of `latencyMs` [ms].
    // A surround sink is recorded with its own `channels` and `channelMap`
    // (PulseAudio's names, comma-separated), so that the server hands over
    // each channel as it is, unmixed.
    explicit MonitorRecorder(const std::string& sink, int latencyMs = kMonitorBlockMs, int channels = 2,
                             const std::string& channelMap = {}, int rate = 44100);
    ~MonitorRecorder();
    MonitorRecorder(const MonitorRecorder&) = delete;
    MonitorRecorder& operator=(const MonitorRecorder&) = delete;

    // False when parec could not be started.
    bool started() const { return m_parec.started(); }

    // Waits until audio flows from the monitor; false after `timeout`.
    bool waitUntilLive(std::chrono::milliseconds timeout = std::chrono::seconds(5));
    // Waits until `frames` frames have been recorded; false after `timeout`.
    bool waitForFrames(std::size_t frames, std::chrono::milliseconds timeout);
    // When the first frame that is not silent arrived since the last
    // forgetSound(), if one did.
    std::optional<Clock::time_point> firstSoundAt();
    void forgetSound();
    // Ends the recording; samples() then holds all of it.
    void stop();
    // Interleaved samples recorded so far (stereo unless other channels were asked for).
    std::vector<std::int16_t> samples();
    // Frames recorded so far.
    std::size_t frames();
    // Interleaved samples from frame `from` to what has arrived.
    std::vector<std::int16_t> since(std::size_t from);
    // When the block holding `frame` was read; now when it has not arrived.
    Clock::time_point arrivalOf(std::size_t frame);
    // Drops what has been recorded so far; frames count from here on.
    void clear();

private:
    struct Arrival {
        std::size_t framesAfter;  // frames recorded once the block was in
        Clock::time_point at;
    };
    void readLoop();

    const std::size_t m_channels;
    ChildProcess m_parec;
    std::mutex m_mutex;
    std::vector<std::int16_t> m_samples;
    std::vector<Arrival> m_arrivals;
    std::optional<Clock::time_point> m_firstSound;
    std::size_t m_soundSearchFrom = 0;
    std::thread m_reader;
};

// The first frame of `samples` (interleaved stereo) that is not silent;
// samples.size() / 2 when all are.
std::size_t firstSoundFrame(const std::vector<std::int16_t>& samples, std::size_t fromFrame = 0);

// Where `expected` (interleaved stereo) starts to differ from the recording
// at `frame`, in frames; expected.size() / 2 when all of it is there.
std::size_t matchingFrames(const std::vector<std::int16_t>& recorded, std::size_t frame,
                           const std::vector<std::int16_t>& expected);
