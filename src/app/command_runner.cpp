#include "app/command_runner.h"

#include <QCoreApplication>
#include <QFile>

#include <algorithm>
#include <csignal>
#include <cstdio>

#include <unistd.h>

#include "app/measure_command.h"
#include "app/noise_export.h"
#include "app/wav_export.h"
#include "platform/device/input_devices.h"
#include "platform/device/output_devices.h"

namespace {

void printLine(std::FILE* to, const QString& text) {
    const QByteArray bytes = text.toLocal8Bit();
    std::fwrite(bytes.constData(), 1, static_cast<std::size_t>(bytes.size()), to);
    if (!text.endsWith(QLatin1Char('\n'))) std::fputc('\n', to);
    std::fflush(to);
}

// The arguments as text; nullopt after one line on stderr for one that no
// text carries.
std::optional<QStringList> argumentsOf(int argc, char** argv) {
    QStringList arguments;
    for (int i = 0; i < argc; ++i) {
        // A file name is its bytes: one that no text carries (not UTF-8) would
        // be written under another name, so it is refused.
        const QByteArray raw(argv[i]);
        arguments << QFile::decodeName(raw);
        if (QFile::encodeName(arguments.last()) != raw) {
            printLine(stderr, ErrorLine(QStringLiteral("'%1' is not valid UTF-8, which file names here must be").arg(arguments.last())));
            return std::nullopt;
        }
    }
    return arguments;
}

// --list-devices, --list-inputs: the id, which no two share, then the
// description a menu shows. A sound server always has an output and an input
// (a null sink and its monitor at least): none listed means none answered.
template <typename Device>
int printDevices(const std::vector<Device>& devices, const char* what) {
    if (devices.empty()) {
        printLine(stderr, ErrorLine(QStringLiteral("no %1 devices: no sound server answers").arg(QLatin1String(what))));
        return kNoDevicesStatus;
    }
    for (const auto& listed : devices)
        printLine(stdout, QString::fromStdString(listed.id) + QLatin1Char('\t') + QString::fromStdString(listed.name));
    return 0;
}

// The window's part: --device looked up now, so that a name no output has is
// refused before any window shows.
CommandOutcome windowChoice(const CommandLine& command) {
    WindowChoice choice{std::nullopt, command.speakers};
    if (!command.device.isEmpty()) {
        int status = 0;
        const auto chosen = FindCommandLineDevice(command.device, command.speakers, kUsageStatus, status);
        if (!chosen) return status;
        choice.deviceId = chosen->id;
    }
    return choice;
}

int exportFile(int argc, char** argv, const CommandLine& command) {
    const bool toStdout = command.exportPath == QStringLiteral("-");
    if (toStdout && ::isatty(STDOUT_FILENO) == 1) {
        printLine(stderr, ErrorLine(QStringLiteral("--export - writes binary audio to standard output, which is a terminal here; "
                                                   "redirect it to a file or a pipe")));
        return kUsageStatus;
    }
    QCoreApplication app(argc, argv);
    // Progress for a person watching; nothing in a pipe or a log.
    WriteProgress progress;
    int percentShown = -1;
    const QByteArray name = QFile::encodeName(command.exportPath);
    if (::isatty(STDERR_FILENO) == 1) {
        progress = [&](double done) {
            const int percent = static_cast<int>(done * 100.0);
            if (percent != percentShown) {
                percentShown = percent;
                std::fprintf(stderr, "\rkestrane: writing %s: %d%%", name.constData(), percent);
                std::fflush(stderr);
            }
            return true;
        };
    }
    QString reason;
    bool written = false;
    if (toStdout) {
        // A reader that goes away is a failed write with its reason, not a
        // death by signal that no one is told of.
        std::signal(SIGPIPE, SIG_IGN);
        const auto& noise = command.noise;
        const std::int64_t frames = noise ? NoiseFrames(*noise, command.noiseSeconds, command.choices.rate) : SignalFrames(command.choices);
        if (frames < 0) {
            reason = QStringLiteral("these choices cannot be played");
        } else {
            written = noise ? WriteWaveStream(
                                  STDOUT_FILENO, frames, command.choices.rate,
                                  [&](const SignalSink& sink) {
                                      return RenderNoise(*noise, command.noiseSeconds, sink, command.choices.rate,
                                                         command.noiseLevel);
                                  },
                                  &reason, command.format.format)
                            : WriteSignalStream(STDOUT_FILENO, command.choices, command.format, &reason);
        }
    } else {
        written = command.noise ? WriteNoiseFile(command.exportPath, *command.noise, command.noiseSeconds,
                                                 command.choices.rate, &reason, progress, command.noiseLevel,
                                                 command.format.format)
                                : WriteSignalFile(command.exportPath, command.choices, &reason, progress, command.format);
    }
    if (percentShown >= 0) std::fputc('\n', stderr);
    if (!written) {
        const QString where = toStdout ? QStringLiteral("standard output") : QStringLiteral("'%1'").arg(command.exportPath);
        printLine(stderr, ErrorLine(QStringLiteral("cannot write %1: %2").arg(where, reason)));
        return kWriteFailedStatus;
    }
    return 0;
}

}  // namespace

CommandOutcome RunCommandLine(int argc, char** argv, const PlayRunner& play) {
    if (argc <= 1) return WindowChoice{};
    const auto arguments = argumentsOf(argc, argv);
    if (!arguments) return kUsageStatus;
    // The measurement has options of its own, read in its own file.
    if (IsMeasureCommand(*arguments)) return RunMeasureCommand(argc, argv, *arguments);
    const CommandLine command = ParseCommandLine(*arguments);
    switch (command.action) {
    case CommandLine::Action::window:
        return windowChoice(command);
    case CommandLine::Action::listDevices:
        return printDevices(enumerateOutputDevices(), "output");
    case CommandLine::Action::listInputs:
        return printDevices(enumerateInputDevices(), "input");
    case CommandLine::Action::help:
    case CommandLine::Action::version:
        printLine(stdout, command.text);
        return 0;
    case CommandLine::Action::error:
        printLine(stderr, command.text);
        return kUsageStatus;
    case CommandLine::Action::play:
        return play(argc, argv, command);
    case CommandLine::Action::exportFile:
        return exportFile(argc, argv, command);
    }
    return kUsageStatus;
}

std::optional<OutputDevice> FindCommandLineDevice(const QString& given, const std::optional<SpeakerPair>& speakers,
                                                  int unmatchedStatus, int& status) {
    auto fail = [&status](int code, const QString& line) {
        printLine(stderr, ErrorLine(line));
        status = code;
        return std::nullopt;
    };
    const auto devices = enumerateOutputDevices();
    // A sound server always has an output, a null one at least: none listed
    // means none answered, whatever the name.
    if (devices.empty())
        return fail(kNoDevicesStatus, QStringLiteral("no output device '%1': no sound server answers").arg(given));
    const OutputMatch match = matchOutputDevice(devices, given.toStdString());
    if (!match.device)
        return fail(match.alike.empty() ? unmatchedStatus : kUsageStatus, UnmatchedDeviceLine(match, given));
    if (speakers) {
        if (const QString lacked = SpeakersLackedBy(*match.device, given, *speakers); !lacked.isEmpty())
            return fail(kUsageStatus, lacked);
    }
    return match.device;
}

QString UnmatchedDeviceLine(const OutputMatch& match, const QString& given) {
    if (match.alike.empty()) return QStringLiteral("no output device '%1' (--list-devices lists them)").arg(given);
    QStringList ids;
    for (const auto& device : match.alike) ids << QString::fromStdString(device.id);
    return QStringLiteral("%1 outputs are called '%2'; give one of their names: %3")
        .arg(match.alike.size())
        .arg(given, ids.join(QStringLiteral(", ")));
}

QString SpeakersLackedBy(const OutputDevice& device, const QString& given, const SpeakerPair& pair) {
    // A stereo output plays the stereo pair, which is what it has to offer.
    const SpeakerLayout layout = surroundLayout(device.channels);
    if (layout == kLayoutUndefined && pair.left == Speaker::frontLeft && pair.right == Speaker::frontRight) return {};
    const auto present = layoutSpeakers(layout);
    for (const Speaker s : {pair.left, pair.right})
        if (std::find(present.begin(), present.end(), s) == present.end())
            return QStringLiteral("the output '%1' has no speaker %2 (%3 channels)")
                .arg(given, QString::fromLatin1(speakerWord(s)))
                .arg(device.channels);
    return {};
}

