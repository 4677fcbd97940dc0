/*
 * Stands in for a real output: time passes only when play() is called, which pulls frames from the
 * open device's core into a recording. One shared state links the stream a device owns with
 * VirtualWaveSink, which controls it from outside. The stream enters itself there when constructed
 * and clears the entry when destroyed, so one device at a time can play. useVirtualWaveSink must
 * run before waveOutOpen for the device to land here.
 */
#include "platform/device/virtual_sink.h"

#include <atomic>

#include "platform/device/output_devices.h"

#include "platform/device/wave_device_core.h"
#include "platform/device/wave_out.h"
#include "platform/device/wave_sink.h"

namespace {

class VirtualSinkStream;

struct VirtualSinkState {
    WaveDeviceCore* core = nullptr;  // the device playing here, if any
    VirtualSinkStream* output = nullptr;
    // Kept because the core may be gone once its stream has closed.
    std::int64_t underrunsOfLast = 0;
    std::vector<std::int16_t> recorded;
    // Used up by the next attempt to open.
    MMRESULT refusal = MMSYSERR_NOERROR;
    // [Hz] the rate it runs at, as outputRate() tells it; read from any thread.
    std::atomic<DWORD> rate{44100};
    bool neverReportClose = false;
};

VirtualSinkState& state() {
    // Never destroyed, so that a device closed during static destruction
    // still finds it.
    static auto* sinkState = new VirtualSinkState;
    return *sinkState;
}

class VirtualSinkStream final : public WaveSink {
public:
    VirtualSinkStream(WaveDeviceCore& core, DWORD rate, bool reportsClose)
        : m_core(core), m_rate(rate), m_reportsClose(reportsClose) {
        state().core = &core;
        state().output = this;
        state().underrunsOfLast = 0;
    }
    ~VirtualSinkStream() override {
        // Read while the core still lives: the device's owner destroys the output before the core.
        state().underrunsOfLast = m_core.underruns();
        state().core = nullptr;
        state().output = nullptr;
    }
    MMRESULT failure() const override { return m_failure; }
    bool opened() const override { return true; }
    DWORD rate() const override { return m_rate; }
    bool reportsClose() const override { return m_reportsClose; }
    // As a stream's audio side does: stop, record why, wake the UI thread.
    void fail(MMRESULT code) {
        // Stored before the wake-up, so that waveOutProcessNotices finds the code and posts
        // kWomFailed.
        m_failure = code;
        m_core.wake();
    }

private:
    WaveDeviceCore& m_core;
    const DWORD m_rate;  // [Hz]
    const bool m_reportsClose;
    MMRESULT m_failure = MMSYSERR_NOERROR;
};

}  // namespace

std::unique_ptr<WaveSink> openVirtualWaveSink(WaveDeviceCore& core, const WaveSinkRequest& request,
                                                  MMRESULT& result) {
    auto& sink = state();
    // Tested before the check for a device already playing, so a pending refusal is spent even
    // when the sink is taken.
    if (sink.refusal != MMSYSERR_NOERROR) {
        result = sink.refusal;
        sink.refusal = MMSYSERR_NOERROR;
        return nullptr;
    }
    if (sink.core != nullptr) {
        result = MMSYSERR_ALLOCATED;
        return nullptr;
    }
    const bool reportsClose = !sink.neverReportClose;
    // Reached only when the open succeeds; a refused open leaves the request standing for a later
    // one.
    sink.neverReportClose = false;
    result = MMSYSERR_NOERROR;
    // The sink records frames only: any rate asked for is taken as given.
    return std::make_unique<VirtualSinkStream>(core, request.rate, reportsClose);
}

bool VirtualWaveSink::play(std::int32_t frames) {
    auto& sink = state();
    if (sink.core == nullptr) return false;
    // A failed stream renders nothing more, but the notices still run so that its target hears of
    // the failure.
    if (sink.output->failure() != MMSYSERR_NOERROR) {
        waveOutProcessNotices();
        return false;
    }
    if (frames > 0) {
        const std::size_t start = sink.recorded.size();
        // Two samples per frame: 480 frames add 960 values. The start is kept as an offset because
        // growing may move the storage. Silence that render() fills in is recorded too.
        sink.recorded.resize(start + static_cast<std::size_t>(frames) * WaveDeviceCore::kChannels);
        sink.core->render(sink.recorded.data() + start, frames);
    }
    // Hands back the headers this render finished before play() returns; with zero frames this is
    // all that happens.
    waveOutProcessNotices();
    return true;
}

const std::vector<std::int16_t>& VirtualWaveSink::recorded() const { return state().recorded; }

void VirtualWaveSink::clearRecording() { state().recorded.clear(); }

bool VirtualWaveSink::failPlaying(MMRESULT code) {
    auto& sink = state();
    if (sink.output == nullptr) return false;
    sink.output->fail(code);
    return true;
}

void VirtualWaveSink::refuseNextOpen(MMRESULT code) { state().refusal = code; }

// Changes only what the output rate source reports; an open stream keeps the rate it was requested
// with.
void VirtualWaveSink::setRate(DWORD rate) { state().rate.store(rate, std::memory_order_release); }

void VirtualWaveSink::neverReportNextClose() { state().neverReportClose = true; }

// Live count while a device is open, then the closed one's final count until another opens and
// resets it.
std::int64_t VirtualWaveSink::underruns() const {
    const auto& sink = state();
    return sink.core != nullptr ? sink.core->underruns() : sink.underrunsOfLast;
}

bool VirtualWaveSink::isOpen() const { return state().core != nullptr; }

void useVirtualWaveSink() {
    useWaveSinkFactory(&openVirtualWaveSink);
    // It stands in for the output: the rate it runs at is the output's.
    useOutputRateSource([]() -> std::optional<std::uint32_t> { return state().rate.load(std::memory_order_acquire); });
}

VirtualWaveSink& virtualWaveSink() {
    static VirtualWaveSink sink;
    return sink;
}
