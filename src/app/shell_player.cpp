#include "app/shell_player.h"

#include <QCoreApplication>
#include <QSocketNotifier>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <csignal>
#include <cstdio>
#include <cstring>

#include <fcntl.h>
#include <unistd.h>

#include "app/command_runner.h"
#include "app/failure_line.h"
#include "app/noise_export.h"
#include "platform/device/output_devices.h"
#include "ui/choice_captions.h"

namespace {

// [ms] longest a stop waits for the device's close before giving it up: with
// a stall noticed first, a failure ends the program within 3 s.
constexpr int kStopWaitMs = 1000;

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

}  // namespace

ShellPlayer::ShellPlayer(const CommandLine& command, ReadoutWriter readout, LineWriter lines)
    : m_command(command), m_readout(std::move(readout)), m_lines(std::move(lines)),
      m_player(std::make_unique<SignalPlayer>(static_cast<PlayerListener&>(*this))),
      m_noise([this](const PlayerFailure& failure) { failedAndEnded(failure); }),
      m_walk([this](Speaker speaker) { printLine(QString::fromLatin1(speakerLabel(speaker))); },
             [this] { finish(); }, [this](const PlayerFailure& failure) { failedAndEnded(failure); }) {
    m_player->setStopWait(kStopWaitMs);
    m_player->setLimitedToSeconds(command.playSeconds > 0.0);
}

ShellPlayer::~ShellPlayer() {
    // While this view is whole: a run still playing reports its close to it.
    m_player->release();
    if (m_noise.playing()) m_noise.stop();
}

bool ShellPlayer::start() {
    if (m_command.identify) return m_walk.start();
    if (m_command.noise) {
        if (m_command.playSeconds <= 0.0)
            return m_noise.play(*m_command.noise, m_command.noiseLevel, m_command.soloSpeaker);
        // As long as the export of the same noise at the output's rate, to
        // the frame, played out before the exit.
        const std::int64_t frames = NoiseFrames(*m_command.noise, m_command.playSeconds, NoisePlayer::rate());
        return m_noise.playFor(*m_command.noise, m_command.noiseLevel, frames, [this] { finish(); },
                               m_command.soloSpeaker);
    }
    const SignalChoices& c = m_command.choices;
    m_player->allocate();
    if (m_status != 0) return false;
    // As the window's speed group leaves it: a step only where one was asked.
    m_player->askStep(c.speed == manual ? c.manual_direction : holding);
    m_player->start(c);
    if (m_player->idle()) {
        if (m_status == 0) failed({PlayerFailure::Kind::open, MMSYSERR_ERROR});
        return false;
    }
    // A looping speed shows its name, as the window's lblFnow does once chosen.
    if (IsLoopingSpeed(c.speed)) {
        for (const SpeedCaption& choice : kSpeedCaptions)
            if (choice.speed == c.speed) show(QString::fromUtf8(choice.caption).toLower());
    }
    return true;
}

void ShellPlayer::interrupt(int signal) {
    m_status = 128 + signal;
    if (m_command.identify) {
        m_walk.stop();
        finish();
        return;
    }
    if (m_command.noise) {
        m_noise.stop();
        finish();
        return;
    }
    // As the window's Stop: the device reset, every buffer let come back,
    // which closes it; bounded, for a device that never reports its closing.
    if (m_player->running())
        m_player->stop();
    else if (m_player->idle())
        finish();
}

void ShellPlayer::closed(bool endedByItself) {
    // A run that ended by itself ends the play once the server has played
    // what it held (playedOut), or the end of the signal would go unheard.
    if (!endedByItself) finish();
}

void ShellPlayer::failed(const PlayerFailure& failure) {
    // The read-out's line ends first, so that the error stands on its own.
    if (m_shownWidth > 0) {
        if (m_readout) m_readout(QByteArray("\n"));
        m_shownWidth = 0;
    }
    printError(FailureLine(failure));
    m_status = kPlayFailedStatus;
    // A failure that ended a run was reported after its close, which already
    // ended the play; one at the start ends nothing that runs.
}

void ShellPlayer::failedAndEnded(const PlayerFailure& failure) {
    // The noise and the walk report no close of their own: their failure ends the play.
    failed(failure);
    finish();
}

void ShellPlayer::finish() {
    if (m_finishing) return;
    m_finishing = true;
    // Queued: a failure reported right after the close sets the status first.
    QTimer::singleShot(0, this, [this] {
        m_finished = true;
        QCoreApplication::exit(m_status);
    });
}

void ShellPlayer::printLine(const QString& text) {
    if (!m_lines) return;
    m_lines((text + QLatin1Char('\n')).toLocal8Bit());
}

void ShellPlayer::show(const QString& text) {
    m_shownText = text;
    if (!m_readout) return;
    QByteArray line = text.toLocal8Bit();
    const int width = static_cast<int>(line.size());
    if (width < m_shownWidth) line.append(QByteArray(m_shownWidth - width, ' '));
    m_shownWidth = std::max(m_shownWidth, width);
    m_readout(QByteArray("\r") + line);
}

int RunShellPlay(int argc, char** argv, const CommandLine& command) {
    if (!command.device.isEmpty()) {
        int status = 0;
        const auto chosen = FindCommandLineDevice(command.device, command.speakers, kPlayFailedStatus, status);
        if (!chosen) return status;
        // One speaker alone is the noise's to place, not a choice of the pair.
        if (command.speakers && !command.soloSpeaker) selectSpeakers(*command.speakers);
        selectOutputDevice(chosen->id);
    } else if (!listOutputDevices(std::chrono::milliseconds(kServerAnswerMs))) {
        // The signal and the noise are made at the output's rate, which the
        // server tells with its list of outputs. A server that did not answer
        // that within the bound is said now: an open would wait as long again.
        printError(FailureLine({PlayerFailure::Kind::open, kOutputNoAnswer}));
        return kPlayFailedStatus;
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

    ShellPlayer::ReadoutWriter toTerminal;
    if (::isatty(STDOUT_FILENO) == 1)
        toTerminal = [](const QByteArray& bytes) {
            std::fwrite(bytes.constData(), 1, static_cast<std::size_t>(bytes.size()), stdout);
            std::fflush(stdout);
        };
    const ShellPlayer::LineWriter toStdout = [](const QByteArray& bytes) {
        std::fwrite(bytes.constData(), 1, static_cast<std::size_t>(bytes.size()), stdout);
        std::fflush(stdout);
    };
    ShellPlayer player(command, toTerminal, toStdout);
    QSocketNotifier interrupts(g_signalPipe[0], QSocketNotifier::Read);
    QObject::connect(&interrupts, &QSocketNotifier::activated, &player, [&player] {
        unsigned char byte = 0;
        while (::read(g_signalPipe[0], &byte, 1) == 1) player.interrupt(byte);
    });

    int status = player.start() ? QCoreApplication::exec() : player.status();
    if (player.shown()) std::fputc('\n', stdout);
    std::fflush(stdout);
    // A signal arriving from here on ends the program as it would have.
    action.sa_handler = SIG_DFL;
    sigaction(SIGINT, &action, nullptr);
    sigaction(SIGTERM, &action, nullptr);
    return status;
}
