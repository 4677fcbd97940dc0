// Runs a parsed command line (command_line.h) without a window: --help and
// --version printed, the devices listed, the export written, --play handed to
// the shell's player, the measurement's commands (measure_command.h) run, a
// refusal printed. What the window needs of it (--device, --speakers) goes
// back to main as a value. The only thread.
#pragma once

#include <QString>

#include <functional>
#include <optional>
#include <string>
#include <variant>

#include "app/command_line.h"
#include "platform/device/sound_server.h"
#include "platform/device/device_names.h"
#include "platform/device/speakers.h"

// The window's part of the command line, for this run only (nothing of it is
// remembered): the output --device chose, by its id, and the speakers
// --speakers chose for it. Nullopt: not given.
struct WindowChoice {
    std::optional<std::string> deviceId;
    std::optional<SpeakerPair> speakers;
};

// Reads the program's arguments before any window exists, so that an export,
// --help, --version and a bad option need no display. A WindowChoice: no
// arguments (or none but the window's, --device and --speakers among them),
// go on and show the window with it; otherwise the exit status, after
// printing the help, the version or the error line, or writing the file
// (with its progress on stderr when that is a terminal). Arguments are file
// names' bytes (QFile::decodeName); one that is not valid UTF-8 is refused
// rather than written under another name.
// --export - writes the WAVE file to standard output, refused on a terminal
// (kUsageStatus); a failed write there (a closed pipe, a full disk) is one
// line and kWriteFailedStatus, never a silent death by SIGPIPE.
// --list-devices prints each output device's id (the sink name), a tab and
// its readable name (the description), a line each; with none listed (no
// sound server answers) one line on stderr and kNoDevicesStatus.
// --list-inputs prints the input devices (sources, the outputs' monitors
// among them) the same way. --device is looked up among the devices listed
// (never otherwise used); an unknown one is an error. --play hands the
// parsed command to `play` (RunShellPlay, shell_player.h), which plays until
// the signal ends.
using PlayRunner = std::function<int(int argc, char** argv, const CommandLine& command)>;
using CommandOutcome = std::variant<int, WindowChoice>;
CommandOutcome RunCommandLine(int argc, char** argv, const PlayRunner& play);

// With --device and --speakers: the reason (one line, without the program's
// name) why `device`, given as `given`, cannot play `pair`, a speaker it lacks
// (a stereo device has none to choose); empty when it can. Checked where the
// device is known, since a speaker it lacks would silently play elsewhere.
QString SpeakersLackedBy(const OutputDevice& device, const QString& given, const SpeakerPair& pair);

// The line (without the program's name) for a --device `given` that
// matchOutputDevice did not resolve: none has that name, or several share it
// (their ids listed, any of which --device takes).
QString UnmatchedDeviceLine(const OutputMatch& match, const QString& given);

// The output device --device `given` names, among those the sound server
// lists now (waiting for its list at most kServerAnswerMs); the speakers of
// `speakers`, if given, checked against it. Nullopt after one line on stderr,
// with `status` set: kNoDevicesStatus when no sound server answers,
// `unmatchedStatus` when none has that name, kUsageStatus when several share
// it or it lacks a speaker.
std::optional<OutputDevice> FindCommandLineDevice(const QString& given, const std::optional<SpeakerPair>& speakers,
                                                  int unmatchedStatus, int& status);
