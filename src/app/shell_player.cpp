#include "app/shell_player.h"

#include <QCoreApplication>
#include <QSocketNotifier>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <vector>

#include <fcntl.h>
#include <unistd.h>

#include "app/noise_export.h"
#include "platform/output_devices.h"
#include "text/number_format.h"
#include "ui/choice_captions.h"

namespace {

// [ms] longest a stop waits for the device's close before giving it up.
constexpr int kStopWaitMs = 1000;
// [ms] after a run that ended by itself the output plays what the server
// still holds (at most 250 ms, wave_out.h) on a thread of its own; the
// process waits that out, or the end of the signal would go unheard.
constexpr int kPlayOutMs = 400;
// [ms] a streamed run gets a buffer back every 250 ms; none for this long
// means the sound server stopped answering. The first may take longer: an
// idle sink wakes up first.
constexpr int kStallMs = 1200;
constexpr int kFirstStallMs = 2500;

// Written by the signal handler, read by the event loop: the handler does
// nothing else, the stop runs on the loop.
int g_signalPipe[2] = {-1, -1};

void onSignal(int number) {
    const int saved = errno;
    const auto byte = static_cast<unsigned char>(number);
    const ssize_t written = ::write(g_signalPipe[1], &byte, 1);
    static_cast<void>(written);
    errno = saved;
}

void printError(const QString& reason) {
    const QByteArray bytes = (QStringLiteral("kestrane: ") + reason + QLatin1Char('\n')).toLocal8Bit();
    std::fwrite(bytes.constData(), 1, static_cast<std::size_t>(bytes.size()), stderr);
    std::fflush(stderr);
}

// The device layer's own text (a chosen device missing, a server that does
// not answer), else the system's.
QString deviceErrorText(MMRESULT code) {
    QString text = QString::fromStdString(outputErrorText(code));
    if (code == MMSYSERR_BADDEVICEID) text += QStringLiteral(" (no sound server, or no output device)");
    return text;
}

}  // namespace

ShellPlayer::ShellPlayer(const CommandLine& command, bool readout) : m_command(command), m_readout(readout) {
    m_secondsTimer.setSingleShot(true);
    m_stallTimer.setSingleShot(true);
    m_stopDeadline.setSingleShot(true);
    QObject::connect(&m_secondsTimer, &QTimer::timeout, this, [this] { stop(0); });
    QObject::connect(&m_stallTimer, &QTimer::timeout, this, [this] {
        report(QStringLiteral("error playing waveform audio: the sound server stopped answering"));
        stop(kPlayFailedStatus);
    });
    QObject::connect(&m_stopDeadline, &QTimer::timeout, this, [this] {
        // The close never came: give the device up, as the window does.
        waveOutClose(m_device);
        m_device = 0;
        finish();
    });
}

bool ShellPlayer::start() {
    const SignalChoices& c = m_command.choices;
    if (m_command.noise) {
        // One pass of the stored loop on both channels, looped by the device.
        const bool rendered = RenderNoise(*m_command.noise, 0.0, [this](const audio_sample* samples, std::size_t frames) {
            m_buffer1.insert(m_buffer1.end(), samples, samples + 2 * frames);
            return true;
        });
        if (!rendered) return fail(QStringLiteral("the noise loop is not stored in this program"));
        m_loopFrames = static_cast<std::int32_t>(m_buffer1.size() / 2);
    } else {
        m_buffer1.assign(kBufferSamples, 0);
        m_buffer2.assign(kBufferSamples, 0);
        if (!BeginSignalRun(c, m_run, m_buffer1.data())) return fail(QStringLiteral("these choices cannot be played"));
        m_loopFrames = m_run.loopFrames;
    }
    m_looping = m_command.noise.has_value() || IsLoopingSpeed(c.speed);

    const WAVEFORMATEX pcm{WAVE_FORMAT_PCM, kChannels, kSampleRate, kBytesPerSecond, kFrameBytes, kBitsPerSample, 0};
    const MMRESULT code =
        waveOutOpen(&m_device, 0, &pcm, reinterpret_cast<DWORD_PTR>(static_cast<WaveMessageTarget*>(this)), 0, CALLBACK_WINDOW);
    if (code != MMSYSERR_NOERROR) {
        m_device = 0;
        return fail(QStringLiteral("error opening waveform audio: ") + deviceErrorText(code));
    }
    if (m_command.noise) return true;
    // What the window's lblFnow shows once Start has opened the device.
    if (!m_looping) {
        show(QString::number(c.f_min) + QStringLiteral(" Hz"));
    } else {
        for (const SpeedCaption& choice : kSpeedCaptions)
            if (choice.speed == c.speed) show(QString::fromUtf8(choice.caption).toLower());
    }
    return true;
}

void ShellPlayer::postMessage(UINT msg, HWAVEOUT device, WAVEHDR* header) {
    // Queued, as the window's: handled from the event loop in the order
    // posted, never inside a device call.
    QMetaObject::invokeMethod(
        this, [this, msg, device, header] { dispatch(msg, device, header); }, Qt::QueuedConnection);
}

void ShellPlayer::report(const QString& reason) {
    // The read-out's line ends first, so that the error stands on its own.
    if (m_shownWidth > 0) {
        std::fputc('\n', stdout);
        std::fflush(stdout);
        m_shownWidth = 0;
    }
    printError(reason);
}

bool ShellPlayer::fail(const QString& reason) {
    report(reason);
    m_status = kPlayFailedStatus;
    return false;
}

void ShellPlayer::dispatch(UINT msg, HWAVEOUT device, WAVEHDR* header) {
    // A device given up by a stop that timed out may still report.
    if (device == 0 || device != m_device) return;
    switch (msg) {
    case MM_WOM_OPEN:
        womOpen();
        break;
    case MM_WOM_DONE:
        womDone(header);
        break;
    case MM_WOM_CLOSE:
        womClose();
        break;
    case kWomFailed: {
        MMRESULT code = waveOutFailure(m_device);
        if (code == MMSYSERR_NOERROR) code = MMSYSERR_ERROR;
        // Before MM_WOM_OPEN (no rate known yet) the failure is the open's.
        const QString what = waveOutRate(m_device) != 0 ? QStringLiteral("error playing waveform audio: ")
                                                        : QStringLiteral("error opening waveform audio: ");
        if (!m_stopping) report(what + deviceErrorText(code));
        stop(kPlayFailedStatus);
        break;
    }
    default:
        break;
    }
}

void ShellPlayer::womOpen() {
    // Stopped before the device was ready: nothing was queued to come back.
    if (m_shutoff) {
        waveOutReset(m_device);
        waveOutClose(m_device);
        return;
    }
    m_header1 = WAVEHDR{reinterpret_cast<char*>(m_buffer1.data()), 0, 0, 0, 0, 1, nullptr, 0};
    m_header2 = m_header1;
    m_header2.lpData = reinterpret_cast<char*>(m_buffer2.data());
    if (m_looping) {
        m_header1.dwBufferLength = static_cast<DWORD>(m_loopFrames) * kFrameBytes;
        m_header1.dwFlags = WHDR_BEGINLOOP | WHDR_ENDLOOP;
        m_header1.dwLoops = 0xFFFFFFFF;
        waveOutPrepareHeader(m_device, &m_header1, kWaveHdrSize);
        waveOutPrepareHeader(m_device, &m_header2, kWaveHdrSize);
        waveOutWrite(m_device, &m_header1, kWaveHdrSize);
        if (m_command.playSeconds > 0.0) {
            const std::int64_t frames = m_command.noise ? NoiseFrames(*m_command.noise, m_command.playSeconds)
                                                        : SignalFrames(m_command.choices);
            m_secondsTimer.start(static_cast<int>(std::llround(1000.0 * static_cast<double>(frames) / kSampleRate)));
        }
        return;
    }
    // --seconds: the whole chunks an export of the same choices holds;
    // the run then ends as a slow sweep does, when all have come back.
    if (m_command.playSeconds > 0.0 && m_command.choices.speed != slow)
        m_chunkBudget = SignalFrames(m_command.choices) / m_run.chunkFrames;
    m_header1.dwBufferLength = static_cast<DWORD>(m_run.chunkFrames) * kFrameBytes;
    m_header2.dwBufferLength = m_header1.dwBufferLength;
    waveOutPrepareHeader(m_device, &m_header1, kWaveHdrSize);
    queueChunk(&m_header1);
    waveOutPrepareHeader(m_device, &m_header2, kWaveHdrSize);
    queueChunk(&m_header2);
    m_stallTimer.start(kFirstStallMs);
}

void ShellPlayer::queueChunk(WAVEHDR* header) {
    if (m_chunkBudget >= 0 && m_run.stream.buffers_written() >= m_chunkBudget) return;
    const ChunkStream::Chunk chunk =
        m_run.stream.fillChunk(m_run.streamChoices, m_run.left.data(), m_run.right.data(),
                               reinterpret_cast<PBuffer>(header->lpData),
                               static_cast<std::int32_t>(header->dwBufferLength / kFrameBytes), m_shutoff);
    if (chunk == ChunkStream::Chunk::none) return;
    waveOutWrite(m_device, header, kWaveHdrSize);
    m_run.stream.chunkQueued(m_run.streamChoices);
}

void ShellPlayer::womDone(WAVEHDR* header) {
    if (!m_looping) {
        switch (m_run.stream.bufferReturned(m_command.choices.speed, m_shutoff)) {
        case ChunkStream::Returned::refill:
            show(QString::fromStdString(FormatHz(m_run.stream.last_f())));
            queueChunk(header);
            m_stallTimer.start(kStallMs);
            break;
        case ChunkStream::Returned::runOver:
            m_shutoff = true;
            m_endedByItself = true;
            break;
        case ChunkStream::Returned::nothing:
            break;
        }
    }
    if (m_shutoff) {
        waveOutReset(m_device);
        waveOutClose(m_device);
    }
}

void ShellPlayer::womClose() {
    waveOutUnprepareHeader(m_device, &m_header1, kWaveHdrSize);
    waveOutUnprepareHeader(m_device, &m_header2, kWaveHdrSize);
    m_run.stream.releaseList();
    m_device = 0;
    finish();
}

// As the window's Stop: the device reset, every buffer let come back, which
// closes it; bounded, for a device that never reports its closing.
void ShellPlayer::stop(int status) {
    m_secondsTimer.stop();
    m_stallTimer.stop();
    if (m_stopping) return;
    m_stopping = true;
    m_status = status;
    m_shutoff = true;
    if (m_device == 0) {
        finish();
        return;
    }
    waveOutReset(m_device);
    m_stopDeadline.start(kStopWaitMs);
    // Failed before MM_WOM_OPEN (no rate known yet): nothing was queued to come back.
    if (waveOutFailed(m_device) && waveOutRate(m_device) == 0) waveOutClose(m_device);
}

void ShellPlayer::finish() {
    m_stopDeadline.stop();
    m_stallTimer.stop();
    if (m_finishing) return;
    m_finishing = true;
    auto end = [this] {
        m_finished = true;
        QCoreApplication::exit(m_status);
    };
    if (m_endedByItself)
        QTimer::singleShot(kPlayOutMs, this, end);
    else
        end();
}

void ShellPlayer::show(const QString& text) {
    if (!m_readout) return;
    QByteArray line = text.toLocal8Bit();
    const int width = static_cast<int>(line.size());
    if (width < m_shownWidth) line.append(QByteArray(m_shownWidth - width, ' '));
    m_shownWidth = std::max(m_shownWidth, width);
    std::fputc('\r', stdout);
    std::fwrite(line.constData(), 1, static_cast<std::size_t>(line.size()), stdout);
    std::fflush(stdout);
}

int RunShellPlay(int argc, char** argv, const CommandLine& command) {
    if (!command.device.isEmpty()) {
        const auto devices = enumerateOutputDevices();
        if (devices.empty()) {
            printError(QStringLiteral("no output device '%1': no sound server answers").arg(command.device));
            return kPlayFailedStatus;
        }
        const auto chosen = findOutputDevice(devices, command.device.toStdString());
        if (!chosen) {
            printError(QStringLiteral("no output device '%1' (--list-devices lists them)").arg(command.device));
            return kPlayFailedStatus;
        }
        if (command.speakers) {
            if (const QString lacked = SpeakersLackedBy(*chosen, command.device, *command.speakers); !lacked.isEmpty()) {
                printError(lacked);
                return kUsageStatus;
            }
            selectSpeakers(*command.speakers);
        }
        selectOutputDevice(chosen->id);
    }

    QCoreApplication app(argc, argv);
    if (::pipe2(g_signalPipe, O_CLOEXEC | O_NONBLOCK) != 0) {
        printError(QStringLiteral("cannot watch for Ctrl-C: %1").arg(QString::fromLocal8Bit(std::strerror(errno))));
        return kPlayFailedStatus;
    }
    struct sigaction action {};
    action.sa_handler = onSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    sigaction(SIGINT, &action, nullptr);
    sigaction(SIGTERM, &action, nullptr);

    ShellPlayer player(command, ::isatty(STDOUT_FILENO) == 1);
    QSocketNotifier interrupts(g_signalPipe[0], QSocketNotifier::Read);
    QObject::connect(&interrupts, &QSocketNotifier::activated, &player, [&player] {
        unsigned char byte = 0;
        while (::read(g_signalPipe[0], &byte, 1) == 1) player.interrupt(byte);
    });
    QSocketNotifier notices(waveOutNoticeFd(), QSocketNotifier::Read);
    QObject::connect(&notices, &QSocketNotifier::activated, &player, [] { waveOutProcessNotices(); });

    int status = player.start() ? QCoreApplication::exec() : player.status();
    if (player.shown()) std::fputc('\n', stdout);
    std::fflush(stdout);
    // A signal arriving from here on ends the program as it would have.
    action.sa_handler = SIG_DFL;
    sigaction(SIGINT, &action, nullptr);
    sigaction(SIGTERM, &action, nullptr);
    return status;
}
