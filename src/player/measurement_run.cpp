/*
 * Plays a signal while recording it, then hands the listener the recording split into channels.
 * start() opens the input alone; both streams are given one eventfd, whose notifier leads to
 * check(), and check() opens the output, reports progress and ends the run through finish() or
 * fail(). A timer bounds the playback. The listener's final call comes last, after the streams are
 * gone and the state is set, so it may start another run from there.
 */
#include "player/measurement_run.h"

#include <QSocketNotifier>

#include <sys/eventfd.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>

#include "platform/device/output_devices.h"

namespace {

// Code 0 does not come here: fail() turns it into `incomplete` first.
MeasurementFailure::Kind kindOf(MMRESULT code) {
    switch (code) {
    case MMSYSERR_BADDEVICEID:
        return MeasurementFailure::Kind::noServer;
    case kOutputMissing:
        return MeasurementFailure::Kind::deviceMissing;
    case kOutputNoAnswer:
        return MeasurementFailure::Kind::noAnswer;
    case kOutputServerLost:
        return MeasurementFailure::Kind::serverLost;
    case kOutputStalled:
        return MeasurementFailure::Kind::stalled;
    case WAVERR_BADFORMAT:
        return MeasurementFailure::Kind::badFormat;
    default:
        return MeasurementFailure::Kind::other;
    }
}

}  // namespace

MeasurementRun::MeasurementRun(MeasurementListener& listener, QObject* parent)
    : QObject(parent), m_listener(listener), m_wakeFd(::eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC)) {
    if (m_wakeFd >= 0) {
        m_notices = new QSocketNotifier(m_wakeFd, QSocketNotifier::Read, this);
        connect(m_notices, &QSocketNotifier::activated, this, &MeasurementRun::woken);
    }
    // Armed by check() when the output is opened and disarmed by stopStreams(), so it times the
    // playback and not the wait for the input.
    m_deadline.setSingleShot(true);
    connect(&m_deadline, &QTimer::timeout, this, [this] {
        if (m_state == MeasurementState::running) fail(kOutputStalled, MeasurementFailure::Device::output);
    });
}

MeasurementRun::~MeasurementRun() {
    // The streams hold the descriptor and the notifier watches it, so both go before it is closed.
    stopStreams();
    delete m_notices;
    if (m_wakeFd >= 0) ::close(m_wakeFd);
}

// Replaces a run in progress without telling the listener. A request that cannot be run is
// reported through failed() before this returns.
void MeasurementRun::start(const MeasurementRequest& request) {
    cancel();
    m_request = request;
    m_recorded.clear();
    // No real percentage equals -1, so the first one, even 0, is reported.
    m_shownPercent = -1;
    if (!m_request.signal || m_request.signal->empty() || m_request.rate == 0 || m_wakeFd < 0) {
        m_state = MeasurementState::starting;
        return fail(WAVERR_BADFORMAT, MeasurementFailure::Device::output);
    }
    // Room for the whole signal and a second's latency, so that the reads
    // of the run seldom grow it.
    m_recorded.reserve((m_request.signal->size() + m_request.rate) * RecordStream::kChannels);
    m_state = MeasurementState::starting;
    // The recording first: the signal's first frame must find it running.
    m_input = openRecordStream(RecordRequest{m_request.inputId, m_request.rate, m_wakeFd});
}

// Makes no listener call. A run that is already done or failed keeps that state.
void MeasurementRun::cancel() {
    stopStreams();
    m_recorded.clear();
    m_recorded.shrink_to_fit();
    if (m_state == MeasurementState::starting || m_state == MeasurementState::running)
        m_state = MeasurementState::cancelled;
}

void MeasurementRun::woken() {
    std::uint64_t count = 0;
    // Reading sets the eventfd's counter back to zero, or the notifier would keep firing. Several
    // wakes may merge into one, so check() looks at everything; one that arrives after the read
    // fires again.
    const ssize_t got = ::read(m_wakeFd, &count, sizeof count);
    static_cast<void>(got);
    check();
}

void MeasurementRun::check() {
    if (m_state != MeasurementState::starting && m_state != MeasurementState::running) return;
    // The input is asked first, so it is the one named when both have failed.
    if (m_input && m_input->failure() != MMSYSERR_NOERROR)
        return fail(m_input->failure(), MeasurementFailure::Device::input);
    if (m_output && m_output->failure() != MMSYSERR_NOERROR)
        return fail(m_output->failure(), MeasurementFailure::Device::output);
    // Comes before the completeness test, which counts the frames in m_recorded.
    drain();
    // A hole in either stream puts the signal out of place: nothing of it is kept.
    if (m_input->lostFrames() > 0) return fail(0, MeasurementFailure::Device::input);
    if (m_output && m_output->underruns() > 0) return fail(0, MeasurementFailure::Device::output);
    if (!m_output) {
        // The playback starts once frames arrive: the input runs by then.
        if (!m_input->opened() || m_input->frames() == 0) return;
        std::vector<Speaker> speakers{m_request.speaker};
        // The reference speaker is added only when it differs, so that no speaker is listed twice.
        if (m_request.referenceSpeaker && *m_request.referenceSpeaker != m_request.speaker)
            speakers.push_back(*m_request.referenceSpeaker);
        m_output = openFloatPlayback(
            FloatPlayRequest{m_request.outputId, m_request.rate, std::move(speakers), m_request.signal, m_wakeFd});
        m_state = MeasurementState::running;
        const double seconds = static_cast<double>(m_request.signal->size()) / m_request.rate;
        // A signal of 480000 frames at 48000 Hz gives 10000 ms, plus the two allowances.
        m_deadline.start(static_cast<int>(seconds * 1000.0) + kServerAnswerMs + kOverrunMs);
        return;
    }
    const double played = static_cast<double>(std::min<std::uint64_t>(m_output->frames(), m_request.signal->size()));
    // Rounded down, so 100 appears only when the whole signal has been taken: 479999 of 480000
    // frames is still 99.
    const int percent = static_cast<int>(std::floor(100.0 * played / static_cast<double>(m_request.signal->size())));
    if (percent != m_shownPercent) {
        m_shownPercent = percent;
        m_listener.progress(percent / 100.0);
        // A cancel() or start() made inside progress() has already reset m_output, which
        // complete() would dereference.
        if (m_state != MeasurementState::running) return;  // the listener cancelled
    }
    if (complete()) finish();
}

void MeasurementRun::drain() {
    if (!m_input) return;
    float block[4096 * RecordStream::kChannels];
    for (;;) {
        // read() counts frames while m_recorded holds single samples, hence the factor kChannels
        // below.
        const std::size_t n = m_input->read(block, 4096);
        if (n == 0) break;
        m_recorded.insert(m_recorded.end(), block, block + n * RecordStream::kChannels);
    }
}

std::optional<double> MeasurementRun::reportedArrival() const {
    if (!m_output || !m_input) return std::nullopt;
    const auto out = m_output->clock();
    const auto in = m_input->clock();
    if (!out || !in || out->streamUs <= 0) return std::nullopt;
    // The moment the output's first frame was heard, on the common clock,
    // then where the input's position stood at that moment.
    const double firstHeardUs = static_cast<double>(out->wallUs - out->streamUs);
    const double inputUs = static_cast<double>(in->streamUs) + (firstHeardUs - static_cast<double>(in->wallUs));
    return inputUs * m_request.rate / 1e6;
}

// Needs both streams open. Three conditions in turn: the output has taken every frame, has played
// them by its clock, and the recording reaches past their arrival. The first alone is not enough,
// as frames taken may still be waiting to be heard.
bool MeasurementRun::complete() {
    const std::size_t length = m_request.signal->size();
    if (m_output->frames() < length) return false;
    const auto out = m_output->clock();
    // The server reports the whole signal heard...
    if (!out || static_cast<double>(out->streamUs) * m_request.rate / 1e6 < static_cast<double>(length)) return false;
    const auto arrival = reportedArrival();
    if (!arrival) return false;
    // ...and the recording holds where it arrives, with a margin.
    const double end = std::max(0.0, *arrival) + static_cast<double>(length) + kMarginMs * m_request.rate / 1000.0;
    // With an arrival at frame 115200 and 480000 frames of signal, `end` is 595200 plus the
    // margin.
    return static_cast<double>(m_recorded.size() / RecordStream::kChannels) >= end;
}

void MeasurementRun::finish() {
    MeasurementRecording recording;
    recording.rate = m_request.rate;
    // The arrival and both clocks are read from the streams, so they must be taken before
    // stopStreams() destroys them.
    recording.reportedArrival = reportedArrival();
    recording.outputClock = m_output->clock().value_or(StreamClock{});
    recording.inputClock = m_input->clock().value_or(StreamClock{});
    stopStreams();
    const std::size_t frames = m_recorded.size() / RecordStream::kChannels;
    recording.measured.resize(frames);
    if (m_request.referenceChannel) recording.reference.resize(frames);
    for (std::size_t f = 0; f < frames; ++f) {
        // Samples are interleaved by frame; the channel numbers must be below kChannels for the
        // index to stay within frame `f`.
        recording.measured[f] = m_recorded[f * RecordStream::kChannels + m_request.measuredChannel];
        if (m_request.referenceChannel)
            recording.reference[f] = m_recorded[f * RecordStream::kChannels + *m_request.referenceChannel];
    }
    m_recorded.clear();
    m_recorded.shrink_to_fit();
    m_state = MeasurementState::done;
    m_listener.recorded(recording);
}

// Drops whatever was recorded. A code of 0 means that no stream failed but frames were lost or ran
// short, which leaves the recording incomplete.
void MeasurementRun::fail(MMRESULT code, MeasurementFailure::Device device) {
    stopStreams();
    m_recorded.clear();
    m_recorded.shrink_to_fit();
    MeasurementFailure failure;
    failure.kind = code == 0 ? MeasurementFailure::Kind::incomplete : kindOf(code);
    failure.device = device;
    failure.deviceId = device == MeasurementFailure::Device::output ? m_request.outputId : m_request.inputId;
    failure.code = code;
    m_state = MeasurementState::failed;
    m_listener.failed(failure);
}

void MeasurementRun::stopStreams() {
    // A deadline left armed could strike the next run. Calling this with no stream open does
    // nothing more, so each way out of a run may use it.
    m_deadline.stop();
    // The output first: nothing more plays while the input lets go.
    m_output.reset();
    m_input.reset();
}
