// The run of a signal on the wave-out device: the memory the device reads
// from, the open, the device's messages, the refill cycle and the stop.
#include "player/signal_player.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QSocketNotifier>

#include <sys/mman.h>
#include <unistd.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <new>

#include "dsp/levels.h"
#include "dsp/signal.h"
#include "dsp/whole_signal.h"
#include "platform/sound/global_memory.h"
#include "text/number_format.h"

namespace {
constexpr UINT kMemoryFlags = GMEM_MOVEABLE | GMEM_ZEROINIT | GMEM_DDESHARE;  // 0x2042

// Maps the pages of the zeroed block of `bytes` at `block` writable, in one
// call for its whole pages where the kernel has MADV_POPULATE_WRITE (5.14 on),
// else by writing its zeros again.
void PopulatePages(void* block, std::size_t bytes) {
    if (block == nullptr) return;
    const auto page = static_cast<std::uintptr_t>(::sysconf(_SC_PAGESIZE));
    const auto from = (reinterpret_cast<std::uintptr_t>(block) + page - 1) / page * page;
    const auto to = (reinterpret_cast<std::uintptr_t>(block) + bytes) / page * page;
    if (to > from && ::madvise(reinterpret_cast<void*>(from), to - from, MADV_POPULATE_WRITE) == 0) return;
    std::memset(block, 0, bytes);
}

QString hzText(double frequency) { return QString::fromStdString(FormatHz(frequency)); }

// The changes a run may make; anything else is a fault of the player's own.
bool TransitionAllowed(PlayerState from, PlayerState to) {
    switch (to) {
    case PlayerState::opening:
        return from == PlayerState::idle;
    case PlayerState::playing:
    case PlayerState::refusing:
        return from == PlayerState::opening;
    case PlayerState::ending:
        return from == PlayerState::playing;
    case PlayerState::stopping:
        return from == PlayerState::opening || from == PlayerState::playing;
    case PlayerState::idle:
        return from != PlayerState::released;
    case PlayerState::released:
        return true;
    }
    return false;
}
}  // namespace

SignalPlayer::SignalPlayer(PlayerListener& listener, QObject* parent) : QObject(parent), m_listener(listener) {
    // Every player watches the device's wake-ups: handling them is harmless
    // twice, and a view then needs nothing of the device's own.
    m_notices = new QSocketNotifier(waveOutNoticeFd(), QSocketNotifier::Read, this);
    connect(m_notices, &QSocketNotifier::activated, this, [] { waveOutProcessNotices(); });
    m_stall.setSingleShot(true);
    connect(&m_stall, &QTimer::timeout, this, [this] {
        if (m_state == PlayerState::playing) failRun({PlayerFailure::Kind::stalled});
    });
}

SignalPlayer::~SignalPlayer() { release(); }

void SignalPlayer::moveTo(PlayerState next) {
    Q_ASSERT(TransitionAllowed(m_state, next));
    // Only a playing run has buffers that must keep coming back.
    if (next != PlayerState::playing) m_stall.stop();
    m_state = next;
}

void SignalPlayer::closeDevice(bool handledNow) {
    // Both are no-ops on a handle already closed.
    waveOutReset(hWave_out);
    waveOutClose(hWave_out);
    if (handledNow) WomClose();
}

void SignalPlayer::allocate() {
    hWave_hdr1 = GlobalAlloc(kMemoryFlags, kWaveHdrSize);
    p_wave_hdr1 = static_cast<WAVEHDR*>(GlobalLock(hWave_hdr1));
    hWave_hdr2 = GlobalAlloc(kMemoryFlags, kWaveHdrSize);
    p_wave_hdr2 = static_cast<WAVEHDR*>(GlobalLock(hWave_hdr2));

    chunk_ms = kChunkMs;
    slow_sweep_time = kSlowSweepTimeMs;
    slow_sweep_chunks = slow_sweep_time / chunk_ms;
    buffer_bytes = kBufferSamples;

    // Room for the fast loop at the highest rate an output may run at: the
    // rate is known only once the device has opened.
    hBuffer1 = GlobalAlloc(kMemoryFlags, static_cast<std::size_t>(kMaxBufferSamples) * 2);
    p_buffer1 = static_cast<PBuffer>(GlobalLock(hBuffer1));
    hBuffer2 = GlobalAlloc(kMemoryFlags, static_cast<std::size_t>(kMaxBufferSamples) * 2);
    p_buffer2 = static_cast<PBuffer>(GlobalLock(hBuffer2));
    if (hBuffer1 == 0 || hBuffer2 == 0) m_listener.failed({PlayerFailure::Kind::bufferMemory});
    // Zeroed blocks get their pages at the first write, a fault each (up to
    // 0.1 ms on a virtual machine): mapped here, not in a Start's first render,
    // and in one call each rather than a fault a page (writing the blocks took
    // about 8 ms of the window's start-up on this machine). Mapped on a thread
    // of its own they made the first restart block for a millisecond or so.
    for (PBuffer buffer : {p_buffer1, p_buffer2}) PopulatePages(buffer, static_cast<std::size_t>(kMaxBufferSamples) * 2);

    hWave_out = 0;
    left_sine_table = new (std::nothrow) audio_sample[kSineTableLength]();
    right_sine_table = new (std::nothrow) audio_sample[kSineTableLength]();
    if (left_sine_table == nullptr || right_sine_table == nullptr) m_listener.failed({PlayerFailure::Kind::tableMemory});

    left_sine_table_valid = false;
    right_sine_table_valid = false;
    present_left_amplitude = -1.0;
    present_right_amplitude = -1.0;
    pcm = WAVEFORMATEX{WAVE_FORMAT_PCM, kChannels, kSampleRate, kBytesPerSecond, kFrameBytes, kBitsPerSample, 0};
}

void SignalPlayer::release() {
    if (m_state == PlayerState::released) return;
    stop();
    // An ending or refused run's close may not have come yet: the device
    // lets go of the buffers before they are freed.
    if (hWave_out != 0) closeDevice(true);
    m_playedOut.cancel();
    moveTo(PlayerState::released);
    for (HGLOBAL block : {hWave_hdr1, hBuffer1, hWave_hdr2, hBuffer2}) {
        if (block == 0) continue;
        GlobalUnlock(block);
        GlobalFree(block);
    }
    hWave_hdr1 = hBuffer1 = hWave_hdr2 = hBuffer2 = 0;
    p_wave_hdr1 = p_wave_hdr2 = nullptr;
    p_buffer1 = p_buffer2 = nullptr;
    delete[] left_sine_table;
    left_sine_table = nullptr;
    delete[] right_sine_table;
    right_sine_table = nullptr;
}

void SignalPlayer::start(const SignalChoices& choices) {
    stop();
    m_playedOut.cancel();
    // A device this player has let go (a slow sweep that ended by itself, a
    // run closed from WomOpen) is closed but may not have reported it yet.
    // Once hWave_out names another device, or none after a refused open, that
    // report would be ignored and the view left as if playing: restore it now.
    if (hWave_out != 0) closeDevice(true);

    // Without its memory the player cannot play; say so instead of handing
    // the device a null buffer.
    if (p_wave_hdr1 == nullptr || p_wave_hdr2 == nullptr || p_buffer1 == nullptr || p_buffer2 == nullptr) {
        m_listener.failed({PlayerFailure::Kind::bufferMemory});
        return;
    }
    if (left_sine_table == nullptr || right_sine_table == nullptr) {
        m_listener.failed({PlayerFailure::Kind::tableMemory});
        return;
    }

    // Every run takes the logarithm of F2 / F1: refuse a range where that is
    // undefined rather than open a device with nothing to play.
    if (!UsableRange(choices.f_min, choices.f_max)) {
        const bool f1Bad = choices.f_min <= 0;
        m_listener.failed({PlayerFailure::Kind::unusableRange, 0, f1Bad ? choices.f_min : choices.f_max, f1Bad});
        return;
    }

    m_choices = choices;
    m_listener.markerShown(QStringLiteral("Last at:"));
    m_stream.rewind();
    m_chunkBudget = -1;

    // The run's choices are final from here: the signal is made at the rate
    // the output runs at, so that no sound server resamples it. Above half of
    // it a tone would fold to another frequency: refused, nothing opened.
    m_choices.rate = outputPlayRate();
    if (!refuseAboveHalfRate(m_choices, m_choices.rate)) return;
    WAVEFORMATEX format = pcm;
    format.nSamplesPerSec = static_cast<DWORD>(m_choices.rate);
    format.nAvgBytesPerSec = format.nSamplesPerSec * kFrameBytes;
    const MMRESULT code = waveOutOpen(&hWave_out, 0, &format,
                                      reinterpret_cast<DWORD_PTR>(static_cast<WaveMessageTarget*>(this)), 0, CALLBACK_WINDOW);
    if (code == MMSYSERR_NOERROR) {
        moveTo(PlayerState::opening);
        m_listener.opened();
        if (!IsLoopingSpeed(m_choices.speed)) m_listener.frequencyShown(QString::number(m_choices.f_min) + QStringLiteral(" Hz"));
        return;
    }

    hWave_out = 0;
    m_listener.failed({.kind = code == WAVERR_BADFORMAT ? PlayerFailure::Kind::badFormat : PlayerFailure::Kind::open,
                       .code = code,
                       .device = selectedOutputDevice()});
}

void SignalPlayer::stop() {
    if (!running()) return;
    moveTo(PlayerState::stopping);
    waveOutReset(hWave_out);

    // Wait for the device's closing, handling every message meanwhile (that is
    // how the close arrives). The wait sleeps in the event loop and is bounded,
    // so a device that never answers cannot hang the view.
    QElapsedTimer waited;
    waited.start();
    // The deadline timer only wakes the loop; it is re-armed for the rest of
    // the wait whenever it fires early, so the loop never sleeps past it.
    QTimer deadline;
    deadline.setSingleShot(true);
    deadline.setTimerType(Qt::PreciseTimer);
    while (m_state == PlayerState::stopping && waited.elapsed() < m_stopWaitMs) {
        if (!deadline.isActive()) deadline.start(static_cast<int>(m_stopWaitMs - waited.elapsed()));
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    }

    // Give the device up: close it and restore the view ourselves. A late
    // message of that device is ignored, since it no longer is hWave_out.
    if (m_state == PlayerState::stopping) closeDevice(true);
}

void SignalPlayer::restartIfRunning(const SignalChoices& choices) {
    if (running()) start(choices);
}

void SignalPlayer::invalidateTables() {
    left_sine_table_valid = false;
    right_sine_table_valid = false;
}

bool SignalPlayer::invalidateChangedTables(const SignalChoices& choices) {
    const bool left = present_left_amplitude != choices.left_amplitude;
    const bool right = present_right_amplitude != choices.right_amplitude;
    if (left) left_sine_table_valid = false;
    if (right) right_sine_table_valid = false;
    return left || right;
}

SignalChoices SignalPlayer::withTableAmplitudes(SignalChoices choices) const {
    if (left_sine_table_valid) choices.left_amplitude = present_left_amplitude;
    if (right_sine_table_valid) choices.right_amplitude = present_right_amplitude;
    return choices;
}

void SignalPlayer::BuildLeftTable() {
    if (left_sine_table_valid) return;
    BuildSineTable(m_choices.left_amplitude, left_sine_table);
    present_left_amplitude = m_choices.left_amplitude;
    left_sine_table_valid = true;
}

void SignalPlayer::BuildRightTable() {
    if (right_sine_table_valid) return;
    BuildSineTable(RightTableAmplitude(m_choices.out_level, m_choices.right_amplitude), right_sine_table);
    present_right_amplitude = m_choices.right_amplitude;
    right_sine_table_valid = true;
}

StreamChoices SignalPlayer::streamChoices() const {
    return {m_choices.speed, m_choices.log_lin, m_choices.do_markers, slow_sweep_chunks};
}

bool SignalPlayer::refuseAboveHalfRate(const SignalChoices& choices, std::int32_t rate) {
    if (RangePlayable(choices.f_min, choices.f_max, rate)) return true;
    const bool f1Bad = choices.f_min > HighestFrequency(rate);
    m_listener.failed({PlayerFailure::Kind::aboveHalfRate, 0, f1Bad ? choices.f_min : choices.f_max, f1Bad, rate});
    return false;
}

std::int32_t SignalPlayer::PrepareSignal() {
    if (!left_sine_table_valid) BuildLeftTable();
    if (!right_sine_table_valid) BuildRightTable();
    m_stream.releaseList();
    const SignalChoices& c = m_choices;
    if (!RangePlayable(c.f_min, c.f_max, c.rate)) return -1;
    buffer_bytes = BufferSamples(c.rate);

    if (IsLoopingSpeed(c.speed))
        return m_stream.renderLoop(c.speed, c.log_lin, c.f_min, c.f_max, left_sine_table, right_sine_table, p_buffer1,
                                   buffer_bytes, c.rate);

    StreamPlan plan = PlanStream(c.speed, c.log_lin, c.f_min, c.f_max, slow_sweep_chunks, chunk_ms, c.rate);
    if (!plan.usable) return -1;
    m_stream.takePlan(plan);
    if (c.speed == manual) {
        // Where the view's sliders stand; a step asked for is kept.
        m_stream.setLeftFrequency(c.manual_fl);
        m_stream.setRightFrequency(c.manual_fr);
        m_stream.holdBand();
    }
    p_wave_hdr1->dwBufferLength = static_cast<DWORD>(plan.chunkBytes);
    p_wave_hdr2->dwBufferLength = static_cast<DWORD>(plan.chunkBytes);
    return 0;
}

void SignalPlayer::WomOpen() {
    // A stop asked for before the open was handled waits for the close, and
    // nothing will be queued to come back: close the device now.
    if (m_state == PlayerState::stopping) {
        closeDevice(false);
        return;
    }
    m_listener.playing();

    if (!left_sine_table_valid) BuildLeftTable();
    if (!right_sine_table_valid) BuildRightTable();
    resetHeaders();
    const std::int32_t frames = PrepareSignal();
    if (frames < 0) {
        // Nothing could be planned: close rather than leave an open device
        // with nothing queued for a later stop to wait on.
        moveTo(PlayerState::refusing);
        closeDevice(false);
        m_listener.failed({PlayerFailure::Kind::unplayable});
        return;
    }
    moveTo(PlayerState::playing);
    queueFirst(frames);
}

void SignalPlayer::resetHeaders() {
    WAVEHDR& h1 = *p_wave_hdr1;
    h1.lpData = reinterpret_cast<char*>(p_buffer1);
    h1.dwBufferLength = 0;
    h1.dwBytesRecorded = 0;
    h1.dwUser = 0;
    h1.dwFlags = 0;
    h1.dwLoops = 1;
    h1.lpNext = nullptr;
    h1.reserved = 0;
    std::memcpy(p_wave_hdr2, p_wave_hdr1, kWaveHdrSize);
    p_wave_hdr2->lpData = reinterpret_cast<char*>(p_buffer2);
}

void SignalPlayer::queueFirst(std::int32_t loopFrames) {
    WAVEHDR& h1 = *p_wave_hdr1;
    if (IsLoopingSpeed(m_choices.speed)) {
        h1.dwBufferLength = static_cast<DWORD>(loopFrames) * kFrameBytes;
        h1.dwFlags = WHDR_BEGINLOOP | WHDR_ENDLOOP;
        // Limited: the whole loops an export of the same choices holds, to
        // the frame; the device hands the header back after the last one.
        h1.dwLoops = m_limited ? static_cast<DWORD>(SignalFrames(m_choices) / loopFrames) : 0xFFFFFFFF;
        waveOutPrepareHeader(hWave_out, p_wave_hdr1, kWaveHdrSize);
        waveOutPrepareHeader(hWave_out, p_wave_hdr2, kWaveHdrSize);
        waveOutWrite(hWave_out, p_wave_hdr1, kWaveHdrSize);
        return;
    }
    // Limited: the whole chunks an export of the same choices holds; the run
    // then ends as a slow sweep does, when all have come back.
    if (m_limited && m_choices.speed != slow)
        m_chunkBudget = SignalFrames(m_choices) / static_cast<std::int64_t>(h1.dwBufferLength / kFrameBytes);
    waveOutPrepareHeader(hWave_out, p_wave_hdr1, kWaveHdrSize);
    QueueChunk(p_wave_hdr1);
    waveOutPrepareHeader(hWave_out, p_wave_hdr2, kWaveHdrSize);
    QueueChunk(p_wave_hdr2);
    m_stall.start(kFirstBufferReturnStallMs);
}

void SignalPlayer::QueueChunk(WAVEHDR* header) {
    if (m_chunkBudget >= 0 && m_stream.buffers_written() >= m_chunkBudget) return;
    const StreamChoices choices = streamChoices();
    const ChunkStream::Chunk chunk =
        m_stream.fillChunk(choices, left_sine_table, right_sine_table, reinterpret_cast<PBuffer>(header->lpData),
                           static_cast<std::int32_t>(header->dwBufferLength / kFrameBytes), shutoff());
    if (chunk == ChunkStream::Chunk::none) return;
    if (chunk == ChunkStream::Chunk::marker) m_listener.markerShown(QStringLiteral("Last at:\r") + hzText(m_stream.fl()));
    waveOutWrite(hWave_out, header, kWaveHdrSize);
    m_stream.chunkQueued(choices);
}

void SignalPlayer::WomDone(WAVEHDR* header) {
    switch (m_stream.bufferReturned(m_choices.speed, shutoff())) {
    case ChunkStream::Returned::refill:
        m_listener.frequencyShown(hzText(m_stream.last_f()));
        QueueChunk(header);
        m_stall.start(kBufferReturnStallMs);
        break;
    case ChunkStream::Returned::runOver:
        moveTo(PlayerState::ending);
        break;
    case ChunkStream::Returned::nothing:
        // A limited loop played its last time: the run is over, as a slow
        // sweep's end is.
        if (IsLoopingSpeed(m_choices.speed) && m_limited && m_state == PlayerState::playing) moveTo(PlayerState::ending);
        break;
    }
    if (shutoff()) closeDevice(false);
}

void SignalPlayer::WomFailed() {
    // The output this device was opened on, whatever is selected since.
    const std::string device = waveOutDevice(hWave_out);
    switch (m_state) {
    case PlayerState::opening: {
        // The open itself failed (the server answered so): nothing was
        // queued, so no buffer will come back to end a wait. Close now.
        MMRESULT code = waveOutFailure(hWave_out);
        if (code == MMSYSERR_NOERROR) code = MMSYSERR_ERROR;
        closeDevice(true);
        m_listener.failed({.kind = PlayerFailure::Kind::open, .code = code, .device = device});
        return;
    }
    case PlayerState::playing: {
        MMRESULT code = waveOutFailure(hWave_out);
        if (code == MMSYSERR_NOERROR) code = MMSYSERR_ERROR;
        failRun({.kind = PlayerFailure::Kind::play, .code = code, .device = device});
        return;
    }
    case PlayerState::stopping:
        // A stop under way: the failed device hands nothing more back, so
        // its close is handled now rather than at the wait's bound.
        closeDevice(true);
        return;
    default:
        // A sweep's end or a refusal already under way finishes as it is:
        // the device's close still comes.
        return;
    }
}

void SignalPlayer::failRun(const PlayerFailure& failure) {
    // As the user's Stop would: reset, wait for the close, idle again; the
    // failure is reported once the view is idle.
    stop();
    m_listener.failed(failure);
}

void SignalPlayer::WomClose() {
    const bool byItself = m_state == PlayerState::ending;
    moveTo(PlayerState::idle);
    waveOutUnprepareHeader(hWave_out, p_wave_hdr1, kWaveHdrSize);
    waveOutUnprepareHeader(hWave_out, p_wave_hdr2, kWaveHdrSize);
    p_wave_hdr1 = static_cast<WAVEHDR*>(GlobalLock(hWave_hdr1));
    if (p_wave_hdr1 == nullptr) m_listener.failed({PlayerFailure::Kind::relockHeader1});
    p_wave_hdr2 = static_cast<WAVEHDR*>(GlobalLock(hWave_hdr2));
    if (p_wave_hdr2 == nullptr) m_listener.failed({PlayerFailure::Kind::relockHeader2});
    m_stream.releaseList();
    hWave_out = 0;
    m_listener.closed(byItself);
    if (byItself && m_state == PlayerState::idle) m_playedOut.await([this] { m_listener.playedOut(); });
}

void SignalPlayer::postMessage(UINT msg, HWAVEOUT device, WAVEHDR* header) {
    // Queued, so that the device's messages are handled from the event loop in
    // the order the device produced them, never inside a device call.
    QMetaObject::invokeMethod(
        this, [this, msg, device, header] { dispatchWaveMessage(msg, device, header); }, Qt::QueuedConnection);
}

void SignalPlayer::dispatchWaveMessage(UINT msg, HWAVEOUT device, WAVEHDR* header) {
    // A device given up by a stop that timed out may still report late; its
    // messages no longer concern this player.
    if (device == 0 || device != hWave_out) return;
    switch (msg) {
    case MM_WOM_OPEN:
        WomOpen();
        break;
    case MM_WOM_DONE:
        WomDone(header);
        break;
    case MM_WOM_CLOSE:
        WomClose();
        break;
    case kWomFailed:
        WomFailed();
        break;
    default:
        break;
    }
}
