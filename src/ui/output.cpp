// Output control: opening the device, the stop-and-wait, the device's
// messages and their dispatch, and the memory the device reads from.
#include "ui/vireno.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QTimer>

#include <cstring>
#include <new>

#include "dsp/signal.h"
#include "platform/dialogs.h"
#include "platform/global_memory.h"
#include "platform/output_devices.h"
#include "text/int_text.h"
#include "text/number_format.h"
#include "ui/user_locale.h"
#include "widgets/widgets.h"

namespace {
constexpr UINT kMemoryFlags = GMEM_MOVEABLE | GMEM_ZEROINIT | GMEM_DDESHARE;  // 0x2042
// F1 and F2 when their text is not a number.
constexpr std::int32_t kF1Fallback = 150;  // [Hz]
constexpr std::int32_t kF2Fallback = 300;  // [Hz]

// The device layer's own text for the output (a chosen device missing, named;
// a sound server that does not answer), else the system's for the code.
std::wstring deviceErrorText(MMRESULT code) { return QString::fromStdString(outputErrorText(code)).toStdWString(); }
}  // namespace

std::int32_t TfVireno::typedF1() const {
    return ReadInt32(edtF1->text().toStdString()).value_or(kF1Fallback);
}

std::int32_t TfVireno::typedF2() const {
    return ReadInt32(edtF2->text().toStdString()).value_or(kF2Fallback);
}

void TfVireno::allocateDeviceMemory() {
    hWave_hdr1 = GlobalAlloc(kMemoryFlags, kWaveHdrSize);
    p_wave_hdr1 = static_cast<WAVEHDR*>(GlobalLock(hWave_hdr1));
    hWave_hdr2 = GlobalAlloc(kMemoryFlags, kWaveHdrSize);
    p_wave_hdr2 = static_cast<WAVEHDR*>(GlobalLock(hWave_hdr2));

    chunk_ms = kChunkMs;
    slow_sweep_time = kSlowSweepTimeMs;
    slow_sweep_chunks = slow_sweep_time / chunk_ms;
    buffer_bytes = kBufferSamples;

    hBuffer1 = GlobalAlloc(kMemoryFlags, static_cast<std::size_t>(buffer_bytes) * 2);
    p_buffer1 = static_cast<PBuffer>(GlobalLock(hBuffer1));
    hBuffer2 = GlobalAlloc(kMemoryFlags, static_cast<std::size_t>(buffer_bytes) * 2);
    p_buffer2 = static_cast<PBuffer>(GlobalLock(hBuffer2));
    if (hBuffer1 == 0 || hBuffer2 == 0) ShowMessage(L"Failed to get memory for output buffers");

    hWave_out = 0;
    left_sine_table = new (std::nothrow) audio_sample[kSineTableLength];
    right_sine_table = new (std::nothrow) audio_sample[kSineTableLength];
    if (left_sine_table == nullptr || right_sine_table == nullptr) ShowMessage(L"Failed to get memory for sine-wave tables");

    left_sine_table_valid = false;
    right_sine_table_valid = false;
    m_choices.locked_frequencies = true;
    present_left_amplitude = -1.0;
    present_right_amplitude = -1.0;
    m_choices.out_level = phase_normal;
    pcm = WAVEFORMATEX{WAVE_FORMAT_PCM, kChannels, kSampleRate, kBytesPerSecond, kFrameBytes, kBitsPerSample, 0};
    shutoff = false;
    sweep_running = false;
}

void TfVireno::StartOutput() {
    if (sweep_running) StopOutput();
    // A device this window has let go (a slow sweep that ended by itself, a run
    // closed from WomOpen) is closed but may not have reported it yet. Once
    // hWave_out names another device, or none after a refused open, that report
    // would be ignored and the window left as if playing: restore it now. The
    // reset and close are no-ops on a closed handle.
    if (hWave_out != 0) {
        waveOutReset(hWave_out);
        waveOutClose(hWave_out);
        WomClose();
    }

    // Without its memory the window cannot play; say so instead of handing the
    // device a null buffer.
    if (p_wave_hdr1 == nullptr || p_wave_hdr2 == nullptr || p_buffer1 == nullptr || p_buffer2 == nullptr) {
        ShowMessage(L"Failed to get memory for output buffers");
        return;
    }
    if (left_sine_table == nullptr || right_sine_table == nullptr) {
        ShowMessage(L"Failed to get memory for sine-wave tables");
        return;
    }

    m_choices.f_min = typedF1();
    m_choices.f_max = typedF2();

    // Every run takes the logarithm of F2 / F1: refuse a range where that is
    // undefined rather than open a device with nothing to play.
    if (!UsableRange(m_choices.f_min, m_choices.f_max)) {
        const bool f1Bad = m_choices.f_min <= 0;
        MessageDlgWarning(std::wstring(f1Bad ? L"F1" : L"F2") + L" must be a frequency above 0 Hz.\r" +
                          (f1Bad ? std::to_wstring(m_choices.f_min) : std::to_wstring(m_choices.f_max)) + L" Hz cannot be played.");
        return;
    }

    m_choices.do_markers = chkOctaveMarker->checked();
    lblLastMarker->setCaption(QStringLiteral("Last at:"));
    m_stream.rewind();
    shutoff = false;

    const MMRESULT code = waveOutOpen(&hWave_out, 0, &pcm, reinterpret_cast<DWORD_PTR>(static_cast<WaveMessageTarget*>(this)),
                                      0, CALLBACK_WINDOW);
    if (code == MMSYSERR_NOERROR) {
        sweep_running = true;
        stabilize();
        closed = false;
        if (!IsLoopingSpeed(m_choices.speed)) {
            lblFnow->setCaption(QString::number(m_choices.f_min) + QStringLiteral(" Hz"));
            lblFnow->setVisible(true);
        }
        return;
    }

    sweep_running = false;
    hWave_out = 0;
    if (code == WAVERR_BADFORMAT) {
        const std::string rate = FormatGeneral(kSampleRate / 1000.0, 15, decimalSeparator());
        MessageDlgWarning(L"Sorry, your sound card does not support\r\nstereo, 16-bit, " +
                          std::wstring(rate.begin(), rate.end()) + L"KHz audio");
    } else {
        MessageDlgWarning(std::wstring(L"Error opening waveform audio.\r") + deviceErrorText(code));
    }
}

void TfVireno::stabilize() {
    // While a device is open (from a successful open to its close) the
    // choices that the run was started with stay fixed; the marker check box
    // belongs to the slow sweep, the slider group to the manual tone.
    const bool idle = hWave_out == 0;
    const bool slowSweep = m_choices.speed == slow;
    const bool manualTone = m_choices.speed == manual;
    for (QWidget* w : {static_cast<QWidget*>(grpChannels), static_cast<QWidget*>(grpOctaveMarkers),
                       static_cast<QWidget*>(edtF1), static_cast<QWidget*>(edtF2)})
        w->setEnabled(idle);
    lblLastMarker->setEnabled(slowSweep);
    chkOctaveMarker->setEnabled(idle && slowSweep);
    for (QWidget* w : {static_cast<QWidget*>(gbFrequencyRange), static_cast<QWidget*>(grpSweepMode),
                       static_cast<QWidget*>(grpSweepSpeed), static_cast<QWidget*>(tkbLeftLevel),
                       static_cast<QWidget*>(tkbRightLevel), static_cast<QWidget*>(lblLeftLevel),
                       static_cast<QWidget*>(lblRightLevel), static_cast<QWidget*>(chkLeft), static_cast<QWidget*>(chkRight)})
        w->setEnabled(true);
    for (QWidget* w : {static_cast<QWidget*>(tkbLeftFrequency), static_cast<QWidget*>(tkbRightFrequency),
                       static_cast<QWidget*>(cbLockFreq), static_cast<QWidget*>(lblFMinL), static_cast<QWidget*>(lblFMinR),
                       static_cast<QWidget*>(lblFMaxL), static_cast<QWidget*>(lblFMaxR), static_cast<QWidget*>(lblFLeft),
                       static_cast<QWidget*>(lblFRight)})
        w->setEnabled(manualTone);
}

void TfVireno::StopOutput() {
    if (!sweep_running) return;
    shutoff = true;
    waveOutReset(hWave_out);
    sweep_running = false;
    closed = false;
    // Failed before MM_WOM_OPEN (no rate known yet): nothing was queued to come back.
    if (waveOutFailed(hWave_out) && waveOutRate(hWave_out) == 0) waveOutClose(hWave_out);

    // Wait for the device's closing, handling every message meanwhile (that is
    // how the close arrives). The wait sleeps in the event loop and is bounded,
    // so a device that never answers cannot hang the window.
    m_stopWaiting = true;
    QElapsedTimer waited;
    waited.start();
    // The deadline timer only wakes the loop; it is re-armed for the rest of
    // the wait whenever it fires early, so the loop never sleeps past it.
    QTimer deadline;
    deadline.setSingleShot(true);
    deadline.setTimerType(Qt::PreciseTimer);
    while (!closed && waited.elapsed() < kStopWaitMs) {
        if (!deadline.isActive()) deadline.start(static_cast<int>(kStopWaitMs - waited.elapsed()));
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    }
    m_stopWaiting = false;

    if (!closed) {
        // Give the device up: close it and restore the window ourselves. A late
        // message of that device is ignored, since it no longer is hWave_out.
        waveOutClose(hWave_out);
        WomClose();
    }
}

void TfVireno::RestartIfRunning() {
    if (sweep_running) StartOutput();
}

void TfVireno::btnStartClick(QObject*) {
    // A press during the stop-and-wait would open a second device before the
    // first has closed.
    if (m_stopWaiting) return;
    if (sweep_running)
        StopOutput();
    else
        StartOutput();
}

void TfVireno::btnExitClick(QObject*) {
    StopOutput();
    window()->close();
}

void TfVireno::FormCloseQuery(QObject*, bool&) {
    StopOutput();
    shutoff = true;
}

void TfVireno::FormDestroy(QObject*) {
    if (m_destroyed) return;
    m_destroyed = true;
    StopOutput();
    shutoff = true;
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

void TfVireno::WomOpen() {
    // A stop asked for before the open was handled waits for a buffer to come
    // back, but with shutoff set nothing would be queued (and a loop would
    // never return): close the device now, which ends that wait.
    if (shutoff) {
        waveOutReset(hWave_out);
        waveOutClose(hWave_out);
        return;
    }
    btnStart->setText(QStringLiteral("&STOP"));
    if (!left_sine_table_valid) BuildLeftTable();
    if (!right_sine_table_valid) BuildRightTable();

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

    const std::int32_t frames = PrepareSignal();
    if (frames < 0) {
        // Nothing could be planned: close rather than leave an open device
        // with nothing queued for a later stop to wait on.
        shutoff = true;
        sweep_running = false;
        waveOutReset(hWave_out);
        waveOutClose(hWave_out);
        return;
    }

    if (IsLoopingSpeed(m_choices.speed)) {
        h1.dwBufferLength = static_cast<DWORD>(frames) * kFrameBytes;
        h1.dwFlags = WHDR_BEGINLOOP | WHDR_ENDLOOP;
        h1.dwLoops = 0xFFFFFFFF;
        waveOutPrepareHeader(hWave_out, p_wave_hdr1, kWaveHdrSize);
        waveOutPrepareHeader(hWave_out, p_wave_hdr2, kWaveHdrSize);
        waveOutWrite(hWave_out, p_wave_hdr1, kWaveHdrSize);
        return;
    }
    waveOutPrepareHeader(hWave_out, p_wave_hdr1, kWaveHdrSize);
    QueueChunk(p_wave_hdr1);
    waveOutPrepareHeader(hWave_out, p_wave_hdr2, kWaveHdrSize);
    QueueChunk(p_wave_hdr2);
}

void TfVireno::WomFailed() {
    // Only a run the failure ends is reported: a stop or a sweep's end already
    // under way finishes as it is, the device's close still comes.
    if (!sweep_running) return;
    MMRESULT code = waveOutFailure(hWave_out);
    if (code == MMSYSERR_NOERROR) code = MMSYSERR_ERROR;
    // The server's answer to the open comes as a message: a failure before
    // MM_WOM_OPEN (no rate known yet) is the open's.
    const bool opened = waveOutRate(hWave_out) != 0;
    // As the user's Stop would: reset, wait for the close, window restored;
    // the message comes once the window is idle again.
    StopOutput();
    MessageDlgWarning(std::wstring(opened ? L"Error playing waveform audio.\r" : L"Error opening waveform audio.\r") +
                      deviceErrorText(code));
}

void TfVireno::WomClose() {
    waveOutUnprepareHeader(hWave_out, p_wave_hdr1, kWaveHdrSize);
    waveOutUnprepareHeader(hWave_out, p_wave_hdr2, kWaveHdrSize);
    p_wave_hdr1 = static_cast<WAVEHDR*>(GlobalLock(hWave_hdr1));
    if (p_wave_hdr1 == nullptr) ShowMessage(L"Failed to re-lock buffer p_wave_hdr1!");
    p_wave_hdr2 = static_cast<WAVEHDR*>(GlobalLock(hWave_hdr2));
    if (p_wave_hdr2 == nullptr) ShowMessage(L"Failed to re-lock buffer p_wave_hdr2!");
    m_stream.releaseList();
    lblFnow->setVisible(false);
    btnStart->setText(QStringLiteral("&Start"));
    hWave_out = 0;
    stabilize();
    closed = true;
}

void TfVireno::postMessage(UINT msg, HWAVEOUT device, WAVEHDR* header) {
    // Queued, so that the device's messages are handled from the event loop in
    // the order the device produced them, never inside a device call.
    QMetaObject::invokeMethod(
        this, [this, msg, device, header] { dispatchWaveMessage(msg, device, header); }, Qt::QueuedConnection);
}

void TfVireno::dispatchWaveMessage(UINT msg, HWAVEOUT device, WAVEHDR* header) {
    // A device given up by a stop that timed out may still report late; its
    // messages no longer concern this window.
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
