/*
 * Drives a measurement as a chain of callbacks on the UI thread, with m_state naming the stage.
 * start() checks and renders the sweep and hands it to the run, whose recorded() lines the samples
 * up and starts the analysis. A repeating timer then looks for the worker's end in poll(), which
 * turns the outcome into measured() or failed(). A cancelled analysis moves to m_leaving and keeps
 * the timer going until its worker has ended, so a new measurement can start beside it.
 */
#include "player/measurement_session.h"

#include <cmath>
#include <thread>
#include <utility>

MeasurementSession::MeasurementSession(MeasurementSessionListener& listener, QObject* parent)
    : QObject(parent), m_listener(listener), m_run(*this)
{
    m_poll.setInterval(kPollMs);
    connect(&m_poll, &QTimer::timeout, this, [this] { poll(); });
}

MeasurementSession::~MeasurementSession()
{
    cancel();
    // A worker may still be ending its stage (up to seconds for a long
    // sweep): a thread of its own waits for it, never the UI thread.
    if (!m_leaving.empty()) std::thread([leaving = std::move(m_leaving)] {}).detach();
}

double MeasurementSession::signalSeconds(const MeasurementSettings& settings)
{
    const auto timing = measure::sweepTiming(settings.sweep, static_cast<int>(settings.rate));
    // A rate of 0 returns 0 here instead of dividing by it; 96000 frames at 48000 Hz give 2.0 s.
    return settings.rate == 0 ? 0.0 : static_cast<double>(timing.totalFrames()) / settings.rate;
}

void MeasurementSession::start(const MeasurementSettings& settings)
{
    cancel();
    m_settings = settings;
    const measure::SweepCheck check = measure::checkSweep(settings.sweep, static_cast<int>(settings.rate));
    if (!check.ok()) {
        MeasurementSessionFailure failure;
        failure.kind = MeasurementSessionFailure::Kind::invalidSweep;
        failure.deviceId = settings.outputId;
        failure.sweepCheck = check;
        fail(failure);
        return;
    }
    const std::vector<double> rendered = measure::renderMeasurementSignal(settings.sweep, static_cast<int>(settings.rate));
    auto signal = std::make_shared<std::vector<float>>(rendered.begin(), rendered.end());

    MeasurementRequest request;
    request.outputId = settings.outputId;
    request.inputId = settings.inputId;
    request.rate = settings.rate;
    request.speaker = settings.speaker;
    request.signal = std::move(signal);
    if (settings.referenceChannel) {
        // Any value other than 0 counts as the right channel. With 0, the signal also plays on
        // frontLeft, input channel 0 is the reference and channel 1 is measured.
        const int reference = *settings.referenceChannel == 0 ? 0 : 1;
        request.referenceChannel = reference;
        request.referenceSpeaker = reference == 0 ? Speaker::frontLeft : Speaker::frontRight;
        request.measuredChannel = 1 - reference;
    }
    // Set before the run starts, because a request the run refuses at once calls failed() from
    // within start(), and setting the state afterwards would overwrite that failure.
    m_state = MeasurementSessionState::measuring;
    m_run.start(request);
}

void MeasurementSession::cancel()
{
    if (m_state == MeasurementSessionState::measuring) m_run.cancel();
    letAnalysisGo();
    if (m_state == MeasurementSessionState::measuring || m_state == MeasurementSessionState::analysing)
        m_state = MeasurementSessionState::cancelled;
}

void MeasurementSession::letAnalysisGo()
{
    if (m_analysis) {
        m_analysis->cancel();
        m_leaving.push_back(std::move(m_analysis));
    }
    // Whatever has ended goes now (its join is immediate); the rest at the
    // next look.
    std::erase_if(m_leaving, [](const auto& run) { return run->finished(); });
    // cancel() calls this while the state is still analysing, so the timer may be started with
    // nothing left to wait for; the next poll() then sees the changed state and stops it.
    if (m_leaving.empty() && m_state != MeasurementSessionState::analysing) m_poll.stop();
    else m_poll.start();
}

void MeasurementSession::progress(double fraction)
{
    if (m_state == MeasurementSessionState::measuring) m_listener.progress(m_state, fraction);
}

void MeasurementSession::failed(const MeasurementFailure& failure)
{
    MeasurementSessionFailure ours;
    // The cast relies on both enums listing their first eight kinds in the same order; a kind
    // added or moved in one must be matched in the other.
    ours.kind = static_cast<MeasurementSessionFailure::Kind>(static_cast<int>(failure.kind));
    ours.device = failure.device;
    ours.deviceId = failure.deviceId;
    ours.code = failure.code;
    fail(ours);
}

void MeasurementSession::recorded(const MeasurementRecording& recording)
{
    std::vector<float> measured;
    std::vector<float> reference;
    if (m_settings.referenceChannel) {
        // Both channels stay whole and unshifted, since the delay is taken between them and they
        // share the recording's first frame.
        measured = recording.measured;
        reference = recording.reference;
    } else {
        // Sample 0 of what is analysed is the frame the server's clocks say
        // the signal's first frame was heard at: the delay found is then the
        // path's beyond the server's own latency.
        const auto arrival = static_cast<std::int64_t>(std::llround(recording.reportedArrival.value_or(0.0)));
        const auto size = static_cast<std::int64_t>(recording.measured.size());
        // An arrival of 4800 drops the first 4800 samples; one at or past the recording's end
        // leaves nothing to analyse. Without a reported arrival the value is 0 and the recording
        // is used from its first frame.
        if (arrival >= 0) {
            if (arrival < size) measured.assign(recording.measured.begin() + arrival, recording.measured.end());
        } else {
            // A negative arrival means the signal was heard before the recording began: -3 puts
            // three zeros in front, so sample 0 still stands for that moment.
            measured.assign(static_cast<std::size_t>(-arrival), 0.0F);
            measured.insert(measured.end(), recording.measured.begin(), recording.measured.end());
        }
    }
    m_state = MeasurementSessionState::analysing;
    m_analysis = std::make_unique<measure::AnalysisRun>(std::move(measured), std::move(reference), m_settings.sweep,
                                                        static_cast<int>(m_settings.rate));
    m_poll.start();
    // Reported last, so a listener that cancels from this call finds the analysis in place to let
    // go.
    m_listener.progress(m_state, 0.0);
}

void MeasurementSession::poll()
{
    std::erase_if(m_leaving, [](const auto& run) { return run->finished(); });
    if (m_state != MeasurementSessionState::analysing) {
        if (m_leaving.empty()) m_poll.stop();
        return;
    }
    if (!m_analysis || !m_analysis->finished()) return;
    measure::AnalysisResult result = m_analysis->takeResult();
    // Dropped before the listener hears of the result, so a start() from its callback finds no old
    // analysis; the worker has finished, so dropping it does not wait.
    m_analysis.reset();
    if (m_leaving.empty()) m_poll.stop();

    MeasurementSessionFailure failure;
    failure.device = MeasurementFailure::Device::input;
    failure.deviceId = m_settings.inputId;
    switch (result.status) {
    case measure::AnalysisStatus::ok:
        if (!result.silent) {
            m_state = MeasurementSessionState::done;
            m_listener.measured(std::move(result));
            return;
        }
        failure.kind = MeasurementSessionFailure::Kind::silentInput;
        break;
    case measure::AnalysisStatus::tooShort:
        // The run hands over a recording that holds the whole signal; a
        // shorter one lost frames.
        failure.kind = MeasurementSessionFailure::Kind::incomplete;
        break;
    case measure::AnalysisStatus::tooLarge:
        failure.kind = MeasurementSessionFailure::Kind::noMemory;
        break;
    case measure::AnalysisStatus::invalidSweep:
        failure.kind = MeasurementSessionFailure::Kind::invalidSweep;
        failure.sweepCheck = measure::checkSweep(m_settings.sweep, static_cast<int>(m_settings.rate));
        break;
    case measure::AnalysisStatus::cancelled:
        return;
    }
    fail(failure);
}

void MeasurementSession::fail(const MeasurementSessionFailure& failure)
{
    // The state changes before the report, so the listener reads failed from state() and may start
    // again from the callback without its new state being overwritten.
    m_state = MeasurementSessionState::failed;
    m_listener.failed(failure);
}
