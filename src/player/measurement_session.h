// One measurement from start to answer, below the window and the command
// line: renders the measurement signal for the sweep's parameters at the
// output's rate, plays and records it through a MeasurementRun, then
// analyses the recording on an AnalysisRun's worker thread. It reports to a
// listener: progress (while the signal plays, then while it is analysed), a
// failure (its kind and the device it concerns) or the result. It writes no
// words: each view says what a report means.
// UI thread only (the thread of its event loop): nothing it does there waits
// on the sound server or on the analysis.
#pragma once

#include <QObject>
#include <QTimer>

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "measure/analysis.h"
#include "measure/measurement_sweep.h"
#include "platform/device/speakers.h"
#include "player/measurement_run.h"

struct MeasurementSettings {
    std::string outputId;    // sink name; empty: the system's default output
    std::string inputId;     // source name; empty: the system's default input
    std::uint32_t rate = 0;  // [Hz] the output's; the sweep is rendered and recorded at it
    Speaker speaker = Speaker::frontLeft;  // where the sweep plays
    // The input channel wired straight back from the output (0 left, 1
    // right): the sweep plays on the output's speaker of that side too, the
    // other input channel is measured, and the delay and the response are
    // taken against this one. nullopt: the input's left channel is measured
    // and the delay comes from the server's timing reports.
    std::optional<int> referenceChannel;
    measure::SweepParams sweep;
};

struct MeasurementSessionFailure {
    enum class Kind {
        // The run's (MeasurementFailure::Kind), one for one.
        noServer,
        deviceMissing,
        noAnswer,
        serverLost,
        stalled,
        badFormat,
        incomplete,
        other,
        silentInput,   // the input recorded nothing: no sample above -90 dBFS, or an SNR below 20 dB
        invalidSweep,  // the sweep's parameters at the rate: `sweepCheck` says why
        noMemory,      // the analysis ran out of memory
    };
    Kind kind = Kind::other;
    MeasurementFailure::Device device = MeasurementFailure::Device::output;
    std::string deviceId;         // as set: empty for the system's default
    MMRESULT code = 0;            // the run's stream code, for `other`
    measure::SweepCheck sweepCheck;  // invalidSweep
};

enum class MeasurementSessionState { idle, measuring, analysing, done, failed, cancelled };

class MeasurementSessionListener {
public:
    virtual ~MeasurementSessionListener() = default;
    // measuring: [0, 1] of the signal played, at most each hundredth;
    // analysing: once as the analysis starts, fraction 0.
    virtual void progress(MeasurementSessionState state, double fraction) = 0;
    // The measurement ended on a failure; nothing is kept.
    virtual void failed(const MeasurementSessionFailure& failure) = 0;
    // The measurement's answer. Its delay is taken against the reference
    // channel when there is one, else from the server's timing reports:
    // time zero is then the moment the server reports the sweep's first
    // frame heard from the output. The result's status is ok and it is not
    // silent (those come as failures). The result is the listener's, moved
    // to it: it holds megabytes of spectra, never copied on this thread.
    virtual void measured(measure::AnalysisResult result) = 0;
};

class MeasurementSession final : public QObject, private MeasurementListener {
public:
    // [ms] how often a running analysis is looked at.
    static constexpr int kPollMs = 10;

    // `listener` outlives the session.
    explicit MeasurementSession(MeasurementSessionListener& listener, QObject* parent = nullptr);
    // Cancels what runs; an analysis still running is let go, not waited for.
    ~MeasurementSession() override;
    MeasurementSession(const MeasurementSession&) = delete;
    MeasurementSession& operator=(const MeasurementSession&) = delete;

    // Starts a measurement; one under way is cancelled first. Parameters
    // that fail checkSweep() at the rate fail at once (invalidSweep).
    void start(const MeasurementSettings& settings);
    // Stops at once: the streams close, the analysis is let go, nothing is
    // reported or kept.
    void cancel();
    MeasurementSessionState state() const { return m_state; }
    // [s] how long the measurement signal plays for these settings; 0 when
    // the sweep's parameters fail at the rate.
    static double signalSeconds(const MeasurementSettings& settings);

private:
    void progress(double fraction) override;
    void failed(const MeasurementFailure& failure) override;
    void recorded(const MeasurementRecording& recording) override;
    void poll();
    void fail(const MeasurementSessionFailure& failure);
    void letAnalysisGo();

    MeasurementSessionListener& m_listener;
    MeasurementSettings m_settings;
    MeasurementSessionState m_state = MeasurementSessionState::idle;
    MeasurementRun m_run;
    std::unique_ptr<measure::AnalysisRun> m_analysis;
    // Cancelled analyses, dropped once their worker has ended so that
    // dropping them never waits.
    std::vector<std::unique_ptr<measure::AnalysisRun>> m_leaving;
    QTimer m_poll;
};
