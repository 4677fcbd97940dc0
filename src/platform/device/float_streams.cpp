#include "platform/device/float_streams.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <cstring>
#include <mutex>

#include <fcntl.h>
#include <unistd.h>

#include "platform/device/output_devices.h"
#include "platform/device/pulse_context.h"
#include "platform/device/pulse_stream.h"

namespace {

using Clock = std::chrono::steady_clock;

// A float stream as its threads share it: the atomics are read by the
// handle's thread; everything else is touched under the loop's lock only.
// Set-up (serverReady, connect) and teardown (release) mirror each other.
class FloatClient : public pulse::ServerClient {
public:
    // The client writes to a descriptor of its own on the caller's eventfd:
    // its callbacks may run after the handle went and its caller closed the
    // fd, until the connection's thread has taken the close in.
    FloatClient(std::string deviceId, std::uint32_t rate, int wakeFd)
        : m_deviceId(std::move(deviceId)), m_requestedRate(rate),
          m_wakeFd(wakeFd >= 0 ? ::fcntl(wakeFd, F_DUPFD_CLOEXEC, 0) : -1),
          m_openDeadline(Clock::now() + std::chrono::milliseconds(kServerAnswerMs)) {}
    ~FloatClient() override {
        if (m_wakeFd >= 0) ::close(m_wakeFd);
    }
    FloatClient(const FloatClient&) = delete;
    FloatClient& operator=(const FloatClient&) = delete;

    MMRESULT failure() const { return m_failure.load(std::memory_order_acquire); }
    bool opened() const { return m_opened.load(std::memory_order_acquire); }
    std::uint32_t rate() const { return m_rate.load(std::memory_order_acquire); }
    std::uint64_t frames() const { return m_frames.load(std::memory_order_acquire); }
    std::uint64_t underruns() const { return m_underruns.load(std::memory_order_acquire); }

    std::optional<StreamClock> clock() const {
        const std::lock_guard lock(m_clockMutex);
        return m_clock;
    }

    // Any thread, real-time safe: the first failure wins.
    void fail(MMRESULT code) {
        MMRESULT none = MMSYSERR_NOERROR;
        if (m_failure.compare_exchange_strong(none, code, std::memory_order_acq_rel)) pulse::wakeFd(m_wakeFd);
    }

    void serverGone() override {
        if (m_finished) return;
        fail(opened() ? kOutputServerLost : MMSYSERR_BADDEVICEID);
        release();
    }

    void tick(Clock::time_point now) override {
        if (m_finished) return;
        if (m_closed || failure() != MMSYSERR_NOERROR) return release();
        if (!opened()) {
            if (now >= m_openDeadline) failAndRelease(kOutputNoAnswer);
            return;
        }
        if (!deviceListed()) return failAndRelease(kOutputMissing);
        // A stopped or hung server makes no more callbacks.
        if (m_callbacks != m_callbacksSeen) {
            m_callbacksSeen = m_callbacks;
            m_lastCallback = now;
        } else {
            const auto limit = std::chrono::milliseconds(m_callbacksSeen > 0 ? kFloatStallMs : kFloatFirstCallbackMs);
            if (now - m_lastCallback > limit) return failAndRelease(kOutputStalled);
        }
        pa_usec_t position = 0;
        if (m_callbacksSeen > 0 && pa_stream_get_time(m_stream, &position) == 0) {
            const std::lock_guard lock(m_clockMutex);
            m_clock = StreamClock{static_cast<std::int64_t>(pa_rtclock_now()), static_cast<std::int64_t>(position)};
        }
    }

    bool finished() const override { return m_finished; }

    // Loop lock, posted by the handle's destructor.
    void close() {
        m_closed = true;
        release();
    }

protected:
    // Loop lock: makes the stream with its format and callbacks; false after
    // failing when that could not be done.
    virtual bool connect(pa_context* context, std::uint32_t rate) = 0;
    // Whether the chosen device is still listed (always, for the default).
    virtual bool deviceListed() const = 0;

    bool ready(pa_context* context, std::uint32_t rate) {
        if (m_closed || m_stream != nullptr || failure() != MMSYSERR_NOERROR) return false;
        m_lastCallback = Clock::now();
        if (!connect(context, rate)) return false;
        pa_stream_set_state_callback(m_stream, &FloatClient::onState, this);
        pa_stream_set_underflow_callback(m_stream, &FloatClient::onUnderflow, this);
        return true;
    }

    pa_stream* makeStream(pa_context* context, const char* mediaName, const pa_sample_spec& format,
                          const pa_channel_map& map) {
        if (!pa_sample_spec_valid(&format) || !pa_channel_map_valid(&map)) {
            failAndRelease(WAVERR_BADFORMAT);
            return nullptr;
        }
        pa_proplist* props = pulse::streamProperties(mediaName);
        m_stream = pa_stream_new_with_proplist(context, mediaName, &format, &map, props);
        pa_proplist_free(props);
        if (m_stream == nullptr) failAndRelease(WAVERR_BADFORMAT);
        return m_stream;
    }

    pa_stream_flags_t flags() const {
        // Interpolated timing: the stream's clock is read between the
        // server's updates, for the delay the server's reports give.
        auto f = static_cast<pa_stream_flags_t>(PA_STREAM_ADJUST_LATENCY | PA_STREAM_INTERPOLATE_TIMING |
                                                PA_STREAM_AUTO_TIMING_UPDATE);
        if (!m_deviceId.empty()) f = static_cast<pa_stream_flags_t>(f | PA_STREAM_DONT_MOVE);
        return f;
    }

    void failAndRelease(MMRESULT code) {
        fail(code);
        release();
    }

    // Lets go of the stream; the connection drops this client afterwards.
    void release() {
        if (m_stream != nullptr) {
            pa_stream_set_state_callback(m_stream, nullptr, nullptr);
            pa_stream_set_underflow_callback(m_stream, nullptr, nullptr);
            pa_stream_set_read_callback(m_stream, nullptr, nullptr);
            pa_stream_set_write_callback(m_stream, nullptr, nullptr);
            pa_stream_disconnect(m_stream);
            pa_stream_unref(m_stream);
            m_stream = nullptr;
        }
        m_finished = m_closed || failure() != MMSYSERR_NOERROR;
    }

    // Real-time: one more callback from the server, `frames` more frames.
    void counted(std::uint64_t frames) {
        ++m_callbacks;
        m_frames.fetch_add(frames, std::memory_order_acq_rel);
    }

    bool running() const { return !m_closed && m_stream != nullptr && failure() == MMSYSERR_NOERROR; }

    const std::string m_deviceId;         // empty: the server's default
    const std::uint32_t m_requestedRate;  // [Hz]
    const int m_wakeFd;
    pa_stream* m_stream = nullptr;

private:
    static void onState(pa_stream*, void* self) { static_cast<FloatClient*>(self)->stateChanged(); }
    static void onUnderflow(pa_stream*, void* self) {
        auto& client = *static_cast<FloatClient*>(self);
        client.m_underruns.fetch_add(1, std::memory_order_acq_rel);
        pulse::wakeFd(client.m_wakeFd);
    }

    void stateChanged() {
        switch (pa_stream_get_state(m_stream)) {
        case PA_STREAM_READY:
            m_rate.store(pa_stream_get_sample_spec(m_stream)->rate, std::memory_order_release);
            m_opened.store(true, std::memory_order_release);
            m_lastCallback = Clock::now();
            pulse::wakeFd(m_wakeFd);
            break;
        case PA_STREAM_FAILED:
            failAndRelease(pulse::failedStreamCode(m_stream, opened(), !m_deviceId.empty()));
            break;
        default:
            break;
        }
    }

    const Clock::time_point m_openDeadline;
    std::atomic<MMRESULT> m_failure{MMSYSERR_NOERROR};
    std::atomic<bool> m_opened{false};
    std::atomic<std::uint32_t> m_rate{0};
    std::atomic<std::uint64_t> m_frames{0};
    std::atomic<std::uint64_t> m_underruns{0};
    // Taken by the tick and by the handle's thread, never by a callback.
    mutable std::mutex m_clockMutex;
    std::optional<StreamClock> m_clock;
    bool m_closed = false;
    bool m_finished = false;
    std::uint64_t m_callbacks = 0;      // read or write callbacks so far
    std::uint64_t m_callbacksSeen = 0;  // as of the last tick
    Clock::time_point m_lastCallback;   // when m_callbacks last moved, or the opening
};

class RecordClient final : public FloatClient {
public:
    explicit RecordClient(const RecordRequest& request)
        : FloatClient(request.sourceId, request.rate, request.wakeFd),
          m_ring(std::make_unique<float[]>(kRecordRingFrames * RecordStream::kChannels)) {}

    void serverReady(pa_context* context) override {
        if (!m_deviceId.empty() && !pulse::listedInput(m_deviceId)) return failAndRelease(kOutputMissing);
        if (!ready(context, m_requestedRate)) return;
        pa_buffer_attr attr;
        attr.maxlength = static_cast<std::uint32_t>(-1);
        attr.tlength = static_cast<std::uint32_t>(-1);
        attr.prebuf = static_cast<std::uint32_t>(-1);
        attr.minreq = static_cast<std::uint32_t>(-1);
        attr.fragsize = static_cast<std::uint32_t>(pa_usec_to_bytes(kRecordFragmentMs * PA_USEC_PER_MSEC, &m_format));
        if (pa_stream_connect_record(m_stream, m_deviceId.empty() ? nullptr : m_deviceId.c_str(), &attr, flags()) < 0)
            return failAndRelease(pulse::openError(pa_context_errno(context)));
    }

    // Handle's thread: the consumer side of the ring.
    std::size_t read(float* out, std::size_t frames) {
        const std::uint64_t head = m_head.load(std::memory_order_acquire);
        const std::uint64_t tail = m_tail.load(std::memory_order_relaxed);
        const std::size_t n = static_cast<std::size_t>(std::min<std::uint64_t>(frames, head - tail));
        for (std::size_t i = 0; i < n; ++i) {
            const std::size_t slot = static_cast<std::size_t>((tail + i) % kRecordRingFrames) * RecordStream::kChannels;
            std::memcpy(out + i * RecordStream::kChannels, &m_ring[slot], sizeof(float) * RecordStream::kChannels);
        }
        m_tail.store(tail + n, std::memory_order_release);
        return n;
    }

    std::uint64_t lostFrames() const { return m_lost.load(std::memory_order_acquire); }

protected:
    bool connect(pa_context* context, std::uint32_t rate) override {
        m_format = pa_sample_spec{PA_SAMPLE_FLOAT32LE, rate, RecordStream::kChannels};
        pa_channel_map map;
        pa_channel_map_init_stereo(&map);
        if (makeStream(context, "Measurement input", m_format, map) == nullptr) return false;
        pa_stream_set_read_callback(m_stream, &RecordClient::onRead, this);
        return true;
    }

    bool deviceListed() const override { return m_deviceId.empty() || pulse::listedInput(m_deviceId).has_value(); }

private:
    static void onRead(pa_stream*, std::size_t, void* self) { static_cast<RecordClient*>(self)->readable(); }

    // Real-time: copies what the server holds into the ring.
    void readable() {
        if (!running()) return;
        constexpr std::size_t frameBytes = sizeof(float) * RecordStream::kChannels;
        std::uint64_t taken = 0;
        while (pa_stream_readable_size(m_stream) > 0) {
            const void* data = nullptr;
            std::size_t bytes = 0;
            if (pa_stream_peek(m_stream, &data, &bytes) < 0 || bytes == 0) break;
            const std::size_t frames = bytes / frameBytes;
            // A hole (no data) keeps its place as silence: what follows stays in time.
            if (data == nullptr) m_lost.fetch_add(frames, std::memory_order_acq_rel);
            push(static_cast<const float*>(data), frames);
            taken += frames;
            pa_stream_drop(m_stream);
        }
        counted(taken);
        pulse::wakeFd(m_wakeFd);
    }

    void push(const float* samples, std::size_t frames) {
        const std::uint64_t tail = m_tail.load(std::memory_order_acquire);
        std::uint64_t head = m_head.load(std::memory_order_relaxed);
        for (std::size_t i = 0; i < frames; ++i) {
            if (head - tail == kRecordRingFrames) {
                m_lost.fetch_add(frames - i, std::memory_order_acq_rel);
                break;
            }
            float* slot = &m_ring[static_cast<std::size_t>(head % kRecordRingFrames) * RecordStream::kChannels];
            if (samples != nullptr)
                std::memcpy(slot, samples + i * RecordStream::kChannels, sizeof(float) * RecordStream::kChannels);
            else
                std::fill(slot, slot + RecordStream::kChannels, 0.0F);
            ++head;
        }
        m_head.store(head, std::memory_order_release);
    }

    pa_sample_spec m_format{};
    const std::unique_ptr<float[]> m_ring;
    alignas(64) std::atomic<std::uint64_t> m_head{0};  // frames pushed (callback)
    alignas(64) std::atomic<std::uint64_t> m_tail{0};  // frames read (handle)
    std::atomic<std::uint64_t> m_lost{0};
};

class PlayClient final : public FloatClient {
public:
    explicit PlayClient(const FloatPlayRequest& request)
        : FloatClient(request.deviceId, request.rate, request.wakeFd), m_speakers(request.speakers),
          m_signal(request.signal ? request.signal : std::make_shared<const std::vector<float>>()) {}

    void serverReady(pa_context* context) override {
        if (!m_deviceId.empty()) {
            m_device = pulse::listedDevice(m_deviceId);
            if (!m_device) return failAndRelease(kOutputMissing);
        }
        if (!ready(context, m_requestedRate)) return;
        pa_buffer_attr attr;
        attr.maxlength = static_cast<std::uint32_t>(-1);
        attr.tlength = static_cast<std::uint32_t>(pa_usec_to_bytes(kFloatOutputLatencyMs * PA_USEC_PER_MSEC, &m_format));
        attr.prebuf = static_cast<std::uint32_t>(-1);
        attr.minreq = static_cast<std::uint32_t>(-1);
        attr.fragsize = static_cast<std::uint32_t>(-1);
        if (pa_stream_connect_playback(m_stream, m_deviceId.empty() ? nullptr : m_deviceId.c_str(), &attr, flags(),
                                       nullptr, nullptr) < 0)
            return failAndRelease(pulse::openError(pa_context_errno(context)));
    }

protected:
    bool connect(pa_context* context, std::uint32_t rate) override {
        // The output's own channels in its own order, so that the server
        // passes each through unmixed; the default output is stereo, since
        // the server may move the stream to whichever output becomes it.
        pa_channel_map map;
        pa_channel_map_init(&map);
        if (m_device) {
            for (const auto& word : m_device->channelMap)
                if (map.channels < PA_CHANNELS_MAX) map.map[map.channels++] = pa_channel_position_from_string(word.c_str());
        } else {
            pa_channel_map_init_stereo(&map);
        }
        m_channels = map.channels;
        m_playing.fill(false);
        for (const Speaker s : m_speakers) {
            bool found = false;
            for (unsigned i = 0; i < map.channels; ++i)
                if (map.map[i] == pa_channel_position_from_string(speakerWord(s))) m_playing[i] = found = true;
            if (!found) {
                failAndRelease(WAVERR_BADFORMAT);
                return false;
            }
        }
        m_format = pa_sample_spec{PA_SAMPLE_FLOAT32LE, rate, static_cast<std::uint8_t>(m_channels)};
        if (makeStream(context, "Measurement", m_format, map) == nullptr) return false;
        pa_stream_set_write_callback(m_stream, &PlayClient::onWrite, this);
        return true;
    }

    bool deviceListed() const override { return m_deviceId.empty() || pulse::listedDevice(m_deviceId).has_value(); }

private:
    static void onWrite(pa_stream*, std::size_t bytes, void* self) { static_cast<PlayClient*>(self)->write(bytes); }

    // Real-time: the signal on the chosen channels, straight into the
    // server's buffer; silence after its end.
    void write(std::size_t bytes) {
        if (!running()) return;
        const std::size_t frameBytes = sizeof(float) * m_channels;
        std::uint64_t written = 0;
        while (bytes >= frameBytes) {
            void* data = nullptr;
            std::size_t size = bytes;
            if (pa_stream_begin_write(m_stream, &data, &size) < 0 || data == nullptr) break;
            const std::size_t frames = std::min(size, bytes) / frameBytes;
            if (frames == 0) {
                pa_stream_cancel_write(m_stream);
                break;
            }
            auto* out = static_cast<float*>(data);
            const std::vector<float>& signal = *m_signal;
            for (std::size_t f = 0; f < frames; ++f, ++m_position) {
                const float sample = m_position < signal.size() ? signal[m_position] : 0.0F;
                for (unsigned c = 0; c < m_channels; ++c) *out++ = m_playing[c] ? sample : 0.0F;
            }
            // A write the stream refuses leaves a hole in the measurement: it
            // fails (released on the next tick, since the callback may not free it).
            if (pa_stream_write(m_stream, data, frames * frameBytes, nullptr, 0, PA_SEEK_RELATIVE) < 0) {
                fail(pulse::failedWriteCode(m_stream));
                break;
            }
            bytes -= frames * frameBytes;
            written += frames;
        }
        counted(written);
        pulse::wakeFd(m_wakeFd);
    }

    const std::vector<Speaker> m_speakers;
    const std::shared_ptr<const std::vector<float>> m_signal;
    std::optional<OutputDevice> m_device;  // as listed at the opening; nullopt: the default
    pa_sample_spec m_format{};
    unsigned m_channels = 2;
    std::array<bool, PA_CHANNELS_MAX> m_playing{};  // channels that carry the signal
    std::size_t m_position = 0;                     // [frames] of the signal written
};

// The handle: the client lives on in the connection until it let go.
template <typename Base, typename Client>
class Handle : public Base {
public:
    explicit Handle(std::shared_ptr<Client> client) : m_client(std::move(client)) {
        // After the connection's close no server will ever answer.
        if (!pulse::post([client = m_client] { pulse::attach(client); })) m_client->fail(MMSYSERR_BADDEVICEID);
    }
    ~Handle() override {
        pulse::post([client = m_client] { client->close(); });
    }
    MMRESULT failure() const override { return m_client->failure(); }
    bool opened() const override { return m_client->opened(); }
    std::uint32_t rate() const override { return m_client->rate(); }
    std::uint64_t frames() const override { return m_client->frames(); }
    std::optional<StreamClock> clock() const override { return m_client->clock(); }
    std::uint64_t underruns() const override { return m_client->underruns(); }

protected:
    const std::shared_ptr<Client> m_client;
};

class RecordHandle final : public Handle<RecordStream, RecordClient> {
public:
    using Handle::Handle;
    std::size_t read(float* out, std::size_t frames) override { return m_client->read(out, frames); }
    std::uint64_t lostFrames() const override { return m_client->lostFrames(); }
};

}  // namespace

std::unique_ptr<RecordStream> openRecordStream(const RecordRequest& request) {
    startAudioBackend();
    return std::make_unique<RecordHandle>(std::make_shared<RecordClient>(request));
}

std::unique_ptr<FloatStream> openFloatPlayback(const FloatPlayRequest& request) {
    startAudioBackend();
    return std::make_unique<Handle<FloatStream, PlayClient>>(std::make_shared<PlayClient>(request));
}
