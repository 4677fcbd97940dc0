#include "platform/cubeb_sink.h"

#include <cubeb/cubeb.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <cstring>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "dsp/signal_types.h"
#include "platform/output_devices.h"

namespace {

// [ms] longest a closed stream plays on for the sound it still holds.
constexpr int kPlayOutLimitMs = 250;

// One stream as its threads share it: cubeb's audio thread renders, the
// backend thread makes and starts it, a teardown thread stops and destroys it,
// and the UI thread reads whether it failed.
struct CubebStream {
    CubebStream(WaveDeviceCore& core, MMRESULT lostCode) : core(core), wakeFd(core.wakeFd()), lostCode(lostCode) {}

    // Any thread, real-time safe: the first failure wins and wakes the UI thread.
    void fail(MMRESULT code) {
        MMRESULT none = MMSYSERR_NOERROR;
        if (failure.compare_exchange_strong(none, code, std::memory_order_acq_rel) && wakeFd >= 0) {
            const std::uint64_t one = 1;
            const ssize_t written = ::write(wakeFd, &one, sizeof one);
            static_cast<void>(written);
        }
    }

    // Read by the audio thread only once the stream was started; the core
    // outlives the stream (it is destroyed after the teardown).
    WaveDeviceCore& core;
    // Kept apart from the core: a stream whose open was abandoned may still
    // report an error after the core is gone.
    const int wakeFd;
    // What a stream that broke while playing reports: the chosen device went
    // away (kOutputMissing), or on the system default the server did; on the
    // system whose codes these are, a device that goes away under a playing
    // handle answers with MMSYSERR_NODRIVER.
    const MMRESULT lostCode;
    std::atomic<MMRESULT> failure{MMSYSERR_NOERROR};
    // The stream's channels and where the stereo frames go among them; set
    // on the backend thread before the stream is made, read-only after.
    ChannelRoute route;
    std::uint64_t framesOut = 0;                 // [frames] handed to cubeb; audio thread only
    std::atomic<std::uint64_t> soundEnd{0};      // [frames] end of the last sound handed to cubeb

    // Backend and teardown threads only, under `lifecycle`; never the UI
    // thread, since a call holding it may wait on the server.
    std::mutex lifecycle;
    std::shared_ptr<AudioContext> context;
    cubeb_stream* stream = nullptr;
    bool started = false;
    bool closed = false;
};

long dataCallback(cubeb_stream*, void* user, const void*, void* output, long frames) {
    auto& s = *static_cast<CubebStream*>(user);
    auto* samples = static_cast<std::int16_t*>(output);
    const long channels = static_cast<long>(s.route.channels);
    if (s.failure.load(std::memory_order_acquire) != MMSYSERR_NOERROR) {
        // A failed output plays nothing more, wherever the server put it.
        std::memset(samples, 0, static_cast<std::size_t>(frames * channels) * sizeof(std::int16_t));
        return frames;
    }
    // The core renders stereo at the buffer's start; a surround stream's
    // frames are then spread out in place to the chosen channels.
    s.core.render(samples, static_cast<std::int32_t>(frames));
    spreadStereo(samples, static_cast<std::uint32_t>(frames), s.route);
    // Where the sound handed over so far ends, counted in the stream's
    // frames: trailing silence needs no playing out.
    long last = frames * channels - 1;
    while (last >= 0 && samples[last] == 0) --last;
    if (last >= 0)
        s.soundEnd.store(s.framesOut + static_cast<std::uint64_t>(last / channels) + 1, std::memory_order_release);
    s.framesOut += static_cast<std::uint64_t>(frames);
    return frames;
}

// On cubeb's thread: only atomics and the wake-up.
void stateCallback(cubeb_stream*, void* user, cubeb_state state) {
    auto& s = *static_cast<CubebStream*>(user);
    if (state == CUBEB_STATE_ERROR) s.fail(s.lostCode);
}

// Backend thread.
MMRESULT openStream(CubebStream& s, const std::shared_ptr<AudioContext>& context) {
    if (context == nullptr) return MMSYSERR_BADDEVICEID;
    cubeb_stream_params params{};
    params.format = CUBEB_SAMPLE_S16LE;
    params.rate = kSampleRate;
    params.prefs = CUBEB_STREAM_PREF_NONE;
    int rv = CUBEB_OK;
    {
        // No device for the system default: the server then moves the stream
        // whenever the user changes the default output. The choice holds the
        // context's device list, so it goes before the context may be retired.
        const CubebOutputChoice choice(context->get());
        if (choice.missing()) return kOutputMissing;
        // A surround device gets all its channels, in a layout whose positions
        // match its own, so that the server passes each through untouched.
        params.layout = choice.layout();
        s.route = choice.route();
        params.channels = s.route.channels;
        const std::lock_guard lock(s.lifecycle);
        rv = cubeb_stream_init(context->get(), &s.stream, "Kestrane signal", nullptr, nullptr, choice.devid(), &params,
                               kCubebLatencyFrames, &dataCallback, &stateCallback, &s);
        if (rv != CUBEB_OK) s.stream = nullptr;
    }
    if (rv != CUBEB_OK) {
        // The next open gets a new context, so that a server started or
        // restarted since is found; this one may be past use (cubeb's
        // PulseAudio backend may have dropped its connection for good).
        if (rv != CUBEB_ERROR_INVALID_FORMAT) retireAudioContext(context);
        return mmResultOfCubebOpen(rv);
    }
    const std::lock_guard lock(s.lifecycle);
    context->streamMade();
    s.context = context;
    return MMSYSERR_NOERROR;
}

// Teardown or backend thread, under s.lifecycle.
void destroyStream(CubebStream& s) {
    if (s.stream != nullptr) s.context->destroyStream(s.stream, s.started);
}

bool heardToTheEnd(CubebStream& s) {
    std::uint64_t position = 0;
    return cubeb_stream_get_position(s.stream, &position) != CUBEB_OK ||
           position >= s.soundEnd.load(std::memory_order_acquire);
}

class CubebWaveOutput final : public WaveOutput {
public:
    CubebWaveOutput(std::shared_ptr<CubebStream> stream, std::string deviceId, std::uint64_t listingsSeen)
        : m_stream(std::move(stream)), m_deviceId(std::move(deviceId)), m_listingsSeen(listingsSeen) {}

    // On the teardown thread (closeOffThread), where waiting on the server
    // holds up nothing else.
    ~CubebWaveOutput() override {
        auto& s = *m_stream;
        const std::lock_guard lock(s.lifecycle);
        s.closed = true;
        // A header comes back once its frames are handed to the server, which
        // still holds up to a latency of them; stopping the stream would throw
        // those away, the last milliseconds of a run. So the stream plays on
        // (silence after them) until its position has passed them, bounded.
        if (m_playOut && s.stream != nullptr && s.started && failure() == MMSYSERR_NOERROR) {
            const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(kPlayOutLimitMs);
            while (!heardToTheEnd(s) && std::chrono::steady_clock::now() < deadline)
                std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
        destroyStream(s);
    }

    MMRESULT failure() const override { return m_stream->failure.load(std::memory_order_acquire); }

    void queued() override {
        if (m_startAsked || failure() != MMSYSERR_NOERROR) return;
        m_startAsked = true;
        postAudioJob([stream = m_stream](const std::shared_ptr<AudioContext>&) {
            auto& s = *stream;
            const std::lock_guard lock(s.lifecycle);
            if (s.closed || s.stream == nullptr || s.started) return;
            s.started = true;
            if (cubeb_stream_start(s.stream) != CUBEB_OK) s.fail(s.lostCode);
        });
    }

    bool closeOffThread(bool playOut) override {
        m_playOut = playOut;
        return true;
    }

    // The server ends a stream on a chosen device that goes away (see
    // audio_backend.cpp); should one be moved instead, the backend's list of
    // devices, made anew on every change, shows the device gone: the output
    // then fails and renders silence wherever it was put.
    void recheck() override {
        if (m_deviceId.empty() || failure() != MMSYSERR_NOERROR) return;
        const std::uint64_t listings = outputDeviceListings();
        if (listings == m_listingsSeen) return;
        m_listingsSeen = listings;
        const auto devices = lastOutputDevices();
        const bool listed =
            std::any_of(devices.begin(), devices.end(), [&](const OutputDevice& d) { return d.id == m_deviceId; });
        if (!listed) m_stream->fail(kOutputMissing);
    }

private:
    const std::shared_ptr<CubebStream> m_stream;
    const std::string m_deviceId;     // the chosen device; empty: the system default
    std::uint64_t m_listingsSeen;     // device lists already checked; those before the open are not
    bool m_startAsked = false;        // UI thread only
    bool m_playOut = false;           // set before the teardown thread exists
};

struct OpenOutcome {
    std::mutex mutex;
    bool answered = false;   // the backend finished the open in time
    bool abandoned = false;  // the UI thread stopped waiting first
    MMRESULT result = MMSYSERR_NOERROR;
};

}  // namespace

MMRESULT mmResultOfCubebOpen(int cubebResult) {
    switch (cubebResult) {
    case CUBEB_OK:
        return MMSYSERR_NOERROR;
    case CUBEB_ERROR_INVALID_FORMAT:
        return WAVERR_BADFORMAT;
    case CUBEB_ERROR_DEVICE_UNAVAILABLE:
        return MMSYSERR_ALLOCATED;
    default:
        return MMSYSERR_BADDEVICEID;
    }
}

std::unique_ptr<WaveOutput> openCubebWaveOutput(WaveDeviceCore& core, MMRESULT& result) {
    const std::string id = selectedOutputDevice();
    auto stream = std::make_shared<CubebStream>(core, id.empty() ? MMSYSERR_NODRIVER : kOutputMissing);
    const std::uint64_t listingsAtOpen = outputDeviceListings();
    auto outcome = std::make_shared<OpenOutcome>();
    runAudioJob(
        [stream, outcome](const std::shared_ptr<AudioContext>& context) {
            const MMRESULT opened = openStream(*stream, context);
            const std::lock_guard lock(outcome->mutex);
            if (outcome->abandoned) {
                // Nobody waits for this stream any more; it never started.
                const std::lock_guard streamLock(stream->lifecycle);
                stream->closed = true;
                destroyStream(*stream);
                return;
            }
            outcome->answered = true;
            outcome->result = opened;
        },
        std::chrono::milliseconds(kServerAnswerMs));
    {
        const std::lock_guard lock(outcome->mutex);
        if (!outcome->answered) {
            outcome->abandoned = true;
            result = kOutputNoAnswer;
            return nullptr;
        }
        result = outcome->result;
    }
    if (result != MMSYSERR_NOERROR) return nullptr;
    if (!id.empty()) wakeOnOutputDeviceChanges(core.wakeFd());
    return std::make_unique<CubebWaveOutput>(std::move(stream), id, listingsAtOpen);
}
