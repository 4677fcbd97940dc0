#include "platform/device/pulse_sink.h"

#include <algorithm>
#include <atomic>
#include <cstring>
#include <string>

#include "platform/device/output_devices.h"
#include "platform/device/pulse_context.h"
#include "platform/device/pulse_stream.h"
#include "platform/device/speakers.h"

namespace {

using Clock = std::chrono::steady_clock;

// [ms] longest a closed stream plays on for the sound it still holds.
constexpr int kPlayOutLimitMs = 250;

pa_channel_map channelMapOf(SpeakerLayout layout) {
    pa_channel_map map;
    pa_channel_map_init(&map);
    for (const Speaker s : layoutSpeakers(layout))
        map.map[map.channels++] = pa_channel_position_from_string(speakerWord(s));
    return map;
}

// One stream as its threads share it. Everything but the atomics is touched
// only under the loop's lock: by the connection's thread (callbacks, ticks,
// the UI thread's posted open and start) or by the close's thread.
class PulseStream final : public pulse::ServerClient {
public:
    PulseStream(WaveDeviceCore& core, const WaveSinkRequest& request)
        : m_core(&core), m_wakeFd(core.wakeFd()), m_deviceId(selectedOutputDevice()), m_speakers(request.speakers.value_or(selectedSpeakers())),
          m_requestedRate(request.rate), m_mediaName(request.mediaName != nullptr ? request.mediaName : "Signal"),
          m_openDeadline(Clock::now() + std::chrono::milliseconds(kServerAnswerMs)) {}

    MMRESULT failure() const { return m_failure.load(std::memory_order_acquire); }
    bool opened() const { return m_opened.load(std::memory_order_acquire); }
    DWORD rate() const { return m_rate.load(std::memory_order_acquire); }
    const std::string& deviceId() const { return m_deviceId; }

    // Any thread, real-time safe: the first failure wins, plays nothing more
    // and wakes the device layer.
    void fail(MMRESULT code) {
        MMRESULT none = MMSYSERR_NOERROR;
        if (m_failure.compare_exchange_strong(none, code, std::memory_order_acq_rel)) pulse::wakeFd(m_wakeFd);
    }

    void serverReady(pa_context* context) override {
        if (m_closed || m_stream != nullptr || failure() != MMSYSERR_NOERROR) return;
        std::optional<OutputDevice> device;
        if (!m_deviceId.empty()) {
            device = pulse::listedDevice(m_deviceId);
            if (!device) return failAndRelease(kOutputMissing);
        }
        const std::uint32_t rate = m_requestedRate;
        // A selected surround device gets all its channels, in the positions
        // of its own profile, so that the server passes each through; the
        // system default stays stereo, since the server moves its streams to
        // whatever output becomes the default.
        SpeakerLayout layout = kLayoutStereo;
        if (device) {
            if (const SpeakerLayout surround = surroundLayout(device->channels); surround != kLayoutUndefined) {
                layout = surround;
                m_route = channelRoute(surround, m_speakers);
            }
        }
        const pa_sample_spec sampleFormat{PA_SAMPLE_S16LE, rate, static_cast<std::uint8_t>(m_route.channels)};
        const pa_channel_map map = channelMapOf(layout);
        if (!pa_sample_spec_valid(&sampleFormat)) return failAndRelease(WAVERR_BADFORMAT);
        m_frameBytes = pa_frame_size(&sampleFormat);

        pa_proplist* props = pulse::streamProperties(m_mediaName.c_str());
        m_stream = pa_stream_new_with_proplist(context, m_mediaName.c_str(), &sampleFormat, &map, props);
        pa_proplist_free(props);
        if (m_stream == nullptr) return failAndRelease(WAVERR_BADFORMAT);
        pa_stream_set_state_callback(m_stream, &PulseStream::onState, this);
        pa_stream_set_write_callback(m_stream, &PulseStream::onWrite, this);

        const pa_buffer_attr attr = playbackBufferAttr(sampleFormat);
        // Corked until the first block is queued; a chosen device is never
        // left to the server to move elsewhere.
        auto flags = static_cast<pa_stream_flags_t>(PA_STREAM_START_CORKED | PA_STREAM_ADJUST_LATENCY);
        if (!m_deviceId.empty()) flags = static_cast<pa_stream_flags_t>(flags | PA_STREAM_DONT_MOVE);
        if (pa_stream_connect_playback(m_stream, m_deviceId.empty() ? nullptr : m_deviceId.c_str(), &attr, flags,
                                       nullptr, nullptr) < 0)
            return failAndRelease(pulse::openError(pa_context_errno(context)));
    }

    void serverGone() override {
        if (m_finished) return;
        fail(m_opened.load(std::memory_order_acquire) ? kOutputServerLost : MMSYSERR_BADDEVICEID);
        release();
    }

    void tick(Clock::time_point now) override {
        if (m_finished) return;
        if (m_draining) {
            if (now >= m_drainDeadline) release();
            return;
        }
        if (m_closed) return;
        if (failure() != MMSYSERR_NOERROR) return release();
        if (!opened()) {
            if (now >= m_openDeadline) failAndRelease(kOutputNoAnswer);
            return;
        }
        // A selected device the server no longer lists: should the server
        // keep the stream somewhere all the same, it plays nothing more.
        if (!m_deviceId.empty() && !pulse::listedDevice(m_deviceId)) return failAndRelease(kOutputMissing);
        if (!m_started) return;
        // A stopped or hung server asks for nothing more: the stream's requests
        // stop while it runs.
        if (m_requests != m_requestsSeen) {
            m_requestsSeen = m_requests;
            m_lastRequest = now;
            return;
        }
        const auto limit = std::chrono::milliseconds(m_requestsSeen > m_requestsAtStart ? kStallMs : kFirstRequestMs);
        if (now - m_lastRequest > limit) failAndRelease(kOutputStalled);
    }

    bool finished() const override { return m_finished; }

    // Loop lock, posted by the UI thread: the first block is queued.
    void start() {
        if (m_started || m_closed) return;
        m_started = true;
        m_requestsAtStart = m_requestsSeen = m_requests;
        m_lastRequest = Clock::now();
        if (opened()) uncork();
    }

    // Loop lock, on the close's own thread: the device closes; its core goes
    // once this returns.
    void close(bool playOut) {
        m_closed = true;
        m_core = nullptr;
        m_owesPlayedOut = playOut;
        if (playOut && m_stream != nullptr && m_started && opened() && failure() == MMSYSERR_NOERROR) {
            // The server plays what it holds, then the stream goes (bounded by tick).
            m_draining = true;
            m_drainDeadline = Clock::now() + std::chrono::milliseconds(kPlayOutLimitMs);
            m_drain = pa_stream_drain(m_stream, &PulseStream::onDrained, this);
            if (m_drain != nullptr) return;
        }
        release();
    }

private:
    static void onWrite(pa_stream*, std::size_t bytes, void* self) { static_cast<PulseStream*>(self)->requested(bytes); }
    static void onState(pa_stream*, void* self) { static_cast<PulseStream*>(self)->stateChanged(); }
    static void onDrained(pa_stream*, int, void* self) { static_cast<PulseStream*>(self)->release(); }

    void requested(std::size_t bytes) {
        ++m_requests;
        write(bytes);
    }

    // Real-time: renders straight into the server's buffer.
    void write(std::size_t bytes) {
        if (!m_started || m_core == nullptr || failure() != MMSYSERR_NOERROR) return;
        while (bytes >= m_frameBytes) {
            void* data = nullptr;
            std::size_t size = bytes;
            if (pa_stream_begin_write(m_stream, &data, &size) < 0 || data == nullptr) return;
            const std::size_t frames = std::min(size, bytes) / m_frameBytes;
            if (frames == 0) {
                pa_stream_cancel_write(m_stream);
                return;
            }
            auto* samples = static_cast<std::int16_t*>(data);
            // The core renders stereo at the buffer's start; a surround
            // stream's frames are then spread out in place.
            m_core->render(samples, static_cast<std::int32_t>(frames));
            spreadStereo(samples, static_cast<std::uint32_t>(frames), m_route);
            // A write the stream refuses leaves a hole: the output has failed
            // (released on the next tick, since the callback may not free it).
            if (pa_stream_write(m_stream, data, frames * m_frameBytes, nullptr, 0, PA_SEEK_RELATIVE) < 0)
                return fail(pulse::failedWriteCode(m_stream));
            bytes -= frames * m_frameBytes;
        }
    }

    void stateChanged() {
        switch (pa_stream_get_state(m_stream)) {
        case PA_STREAM_READY:
            m_rate.store(pa_stream_get_sample_spec(m_stream)->rate, std::memory_order_release);
            m_opened.store(true, std::memory_order_release);
            pulse::wakeFd(m_wakeFd);
            if (m_started) uncork();
            break;
        case PA_STREAM_FAILED:
            failAndRelease(pulse::failedStreamCode(m_stream, opened(), !m_deviceId.empty()));
            break;
        default:
            break;
        }
    }

    void uncork() {
        if (pa_operation* op = pa_stream_cork(m_stream, 0, nullptr, nullptr)) pa_operation_unref(op);
        // The server asked for its first buffer while corked: answer it now.
        const std::size_t writable = pa_stream_writable_size(m_stream);
        if (writable != static_cast<std::size_t>(-1)) write(writable);
    }

    void failAndRelease(MMRESULT code) {
        fail(code);
        release();
    }

    // Lets go of the stream; the connection drops this client afterwards.
    void release() {
        m_core = nullptr;
        m_draining = false;
        if (m_drain != nullptr) {
            pa_operation_cancel(m_drain);
            pa_operation_unref(m_drain);
            m_drain = nullptr;
        }
        if (m_stream != nullptr) {
            pa_stream_set_state_callback(m_stream, nullptr, nullptr);
            pa_stream_set_write_callback(m_stream, nullptr, nullptr);
            pa_stream_disconnect(m_stream);
            pa_stream_unref(m_stream);
            m_stream = nullptr;
        }
        m_finished = m_closed || failure() != MMSYSERR_NOERROR;
        // Played out, given up on, or nothing to play: said once.
        if (m_owesPlayedOut) {
            m_owesPlayedOut = false;
            waveOutPlayedOut();
        }
    }

    WaveDeviceCore* m_core;                 // nullptr once closed or failed
    const int m_wakeFd;
    const std::string m_deviceId;           // empty: the system default
    const SpeakerPair m_speakers;
    const std::uint32_t m_requestedRate;    // [Hz] 0: the output's own
    const std::string m_mediaName;
    const Clock::time_point m_openDeadline;
    std::atomic<MMRESULT> m_failure{MMSYSERR_NOERROR};
    std::atomic<bool> m_opened{false};
    std::atomic<DWORD> m_rate{0};           // [Hz]

    pa_stream* m_stream = nullptr;
    pa_operation* m_drain = nullptr;
    ChannelRoute m_route;
    std::size_t m_frameBytes = 4;           // [bytes] of one of the stream's frames
    bool m_started = false;                 // the first block was queued
    bool m_closed = false;
    bool m_draining = false;
    bool m_owesPlayedOut = false;  // closed with playOut: waveOutPlayedOut() at the release
    bool m_finished = false;
    Clock::time_point m_drainDeadline;
    std::uint64_t m_requests = 0;           // write requests so far
    std::uint64_t m_requestsAtStart = 0;
    std::uint64_t m_requestsSeen = 0;       // as of the last tick
    Clock::time_point m_lastRequest;        // when m_requests last moved, or the start
};

class PulseWaveSink final : public WaveSink {
public:
    PulseWaveSink(std::shared_ptr<PulseStream> stream, std::uint64_t listingsSeen)
        : m_stream(std::move(stream)), m_listingsSeen(listingsSeen) {}

    // On the device layer's thread for the close (closeOffThread): the loop's
    // lock is not the window's to wait for. The core goes after this returns,
    // when the stream no longer renders from it.
    ~PulseWaveSink() override {
        const pulse::LoopLock lock;
        // A closed connection let go of every stream already.
        if (lock.open()) m_stream->close(m_playOut);
    }

    MMRESULT failure() const override { return m_stream->failure(); }
    bool opened() const override { return m_stream->opened(); }
    DWORD rate() const override { return m_stream->rate(); }

    void queued() override {
        if (m_startAsked || failure() != MMSYSERR_NOERROR) return;
        m_startAsked = true;
        pulse::post([stream = m_stream] { stream->start(); });
    }

    bool closeOffThread(bool playOut) override {
        m_playOut = playOut;
        return true;
    }

    bool playsOutAfterClose() const override { return true; }

    // The server ends a stream on a chosen device that goes away; should it
    // move one instead, the list shows the device gone, and the output fails.
    void recheck() override {
        if (m_stream->deviceId().empty() || failure() != MMSYSERR_NOERROR) return;
        const std::uint64_t listings = outputDeviceListings();
        if (listings == m_listingsSeen) return;
        m_listingsSeen = listings;
        const auto devices = lastOutputDevices();
        const bool listed = std::any_of(devices.begin(), devices.end(),
                                        [&](const OutputDevice& d) { return d.id == m_stream->deviceId(); });
        if (!listed && opened()) m_stream->fail(kOutputMissing);
    }

private:
    const std::shared_ptr<PulseStream> m_stream;
    std::uint64_t m_listingsSeen;
    bool m_startAsked = false;
    bool m_playOut = false;
};

}  // namespace

pa_buffer_attr playbackBufferAttr(const pa_sample_spec& format) {
    constexpr auto kServersChoice = static_cast<std::uint32_t>(-1);
    pa_buffer_attr attr;
    attr.maxlength = kServersChoice;
    attr.tlength = static_cast<std::uint32_t>(pa_usec_to_bytes(kStreamLatencyMs * PA_USEC_PER_MSEC, &format));
    attr.prebuf = kServersChoice;
    attr.minreq = static_cast<std::uint32_t>(pa_usec_to_bytes(kStreamRequestMs * PA_USEC_PER_MSEC, &format));
    attr.fragsize = kServersChoice;
    return attr;
}

std::unique_ptr<WaveSink> openPulseWaveSink(WaveDeviceCore& core, const WaveSinkRequest& request,
                                                MMRESULT& result) {
    auto stream = std::make_shared<PulseStream>(core, request);
    const std::uint64_t listings = outputDeviceListings();
    if (!stream->deviceId().empty()) wakeOnOutputDeviceChanges(core.wakeFd());
    // After the connection's close no server will ever answer.
    if (!pulse::post([stream] { pulse::attach(stream); })) stream->fail(MMSYSERR_BADDEVICEID);
    result = MMSYSERR_NOERROR;
    return std::make_unique<PulseWaveSink>(std::move(stream), listings);
}
