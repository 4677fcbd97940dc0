// One measurement's run: plays a given float signal on one speaker of an
// output (and on a reference speaker too, for a loopback cable) while it
// records an input, both at the output's rate on the process's one
// connection (float_streams.h). It owns both streams, starts the recording
// first and the playback once the recording runs, counts the frames of
// each, and ends when the whole signal has played and the span where it
// arrives has been recorded. It reports to a listener: progress, a failure
// (its kind and the device it concerns) or the recording, with the server's
// clocks of both streams. It writes no words: views say what a report means.
// UI thread only (the thread of its event loop); the streams reach it
// through an eventfd watched by a QSocketNotifier.
#pragma once

#include <QObject>
#include <QTimer>

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/device/float_streams.h"
#include "platform/device/speakers.h"

class QSocketNotifier;

struct MeasurementRequest {
    std::string outputId;       // sink name; empty: the system's default output
    std::string inputId;        // source name; empty: the system's default input
    std::uint32_t rate = 0;     // [Hz] the output's; both streams run at it
    Speaker speaker = Speaker::frontLeft;     // where the signal plays
    std::optional<Speaker> referenceSpeaker;  // plays the signal too, for a loopback cable
    int measuredChannel = 0;                  // of the input: 0 left, 1 right
    std::optional<int> referenceChannel;      // of the input, wired back from referenceSpeaker
    // Mono, [-1, 1]: the whole signal, silence before and tail after included.
    std::shared_ptr<const std::vector<float>> signal;
};

struct MeasurementRecording {
    std::uint32_t rate = 0;            // [Hz]
    std::vector<float> measured;       // the measured channel from the recording's first frame
    std::vector<float> reference;      // the reference channel; empty without one
    // [frames] where in the recording the signal's first frame arrives by
    // the server's clocks of both streams (the output's first frame heard
    // against the input's position at that moment); nullopt when the server
    // reported none. A figure of the server's, not of the recording.
    std::optional<double> reportedArrival;
    StreamClock outputClock;           // the last readings the figure came from
    StreamClock inputClock;
};

struct MeasurementFailure {
    enum class Kind {
        noServer,       // no sound server answers
        deviceMissing,  // the device is not there, or went away during the run
        noAnswer,       // the server did not answer the opening in time
        serverLost,     // the server went away during the run
        stalled,        // the server stopped answering during the run
        badFormat,      // the server refused the format, or the speaker is not the output's
        incomplete,     // the recording lost frames, or the output ran dry: a hole
        other,          // another refusal of the server's: `code`
    };
    enum class Device { output, input };
    Kind kind = Kind::other;
    Device device = Device::output;
    std::string deviceId;  // as requested: empty for the system's default
    MMRESULT code = 0;     // the stream's code (output_devices.h)
};

enum class MeasurementState { idle, starting, running, done, failed, cancelled };

class MeasurementListener {
public:
    virtual ~MeasurementListener() = default;
    // [0, 1] of the signal handed to the server; at most each hundredth.
    virtual void progress(double fraction) = 0;
    // The run ended on a failure; nothing is kept.
    virtual void failed(const MeasurementFailure& failure) = 0;
    // The run ended with the whole recording.
    virtual void recorded(const MeasurementRecording& recording) = 0;
};

class MeasurementRun final : public QObject {
public:
    // [ms] recorded past where the server's clocks put the signal's end: a
    // device under test adds its own latency, which no clock of the server's
    // knows, and those clocks were a fifth of a second off now and then.
    static constexpr int kMarginMs = 500;
    // [ms] beyond the signal's length a run may take from the playback's
    // start before it fails as stalled (the streams' own checks come first).
    static constexpr int kOverrunMs = 5000;

    // `listener` outlives the run.
    explicit MeasurementRun(MeasurementListener& listener, QObject* parent = nullptr);
    ~MeasurementRun() override;
    MeasurementRun(const MeasurementRun&) = delete;
    MeasurementRun& operator=(const MeasurementRun&) = delete;

    // Starts a run; a run under way is cancelled first. A request without a
    // signal or a rate fails at once (badFormat, output).
    void start(const MeasurementRequest& request);
    // Stops both streams at once and drops what was recorded; no report.
    void cancel();
    MeasurementState state() const { return m_state; }

private:
    void woken();
    void check();
    void drain();
    bool complete();
    void finish();
    void fail(MMRESULT code, MeasurementFailure::Device device);
    void stopStreams();
    std::optional<double> reportedArrival() const;

    MeasurementListener& m_listener;
    MeasurementRequest m_request;
    MeasurementState m_state = MeasurementState::idle;
    int m_wakeFd = -1;
    QSocketNotifier* m_notices = nullptr;
    QTimer m_deadline;
    std::unique_ptr<RecordStream> m_input;
    std::unique_ptr<FloatStream> m_output;
    std::vector<float> m_recorded;  // interleaved as read (RecordStream::kChannels)
    int m_shownPercent = -1;
};
