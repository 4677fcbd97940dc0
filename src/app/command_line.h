// The command line: --help, --version, --list-devices, --device NAME (the
// output device of the window in this run), and --export FILE with one option
// for each choice of the window, or --noise white|pink|calibration-band|
// calibration-wide for the noise loop instead of the signal; --play plays the
// same through the sound output, or walks the speakers (--identify). The
// export and the play run without a window or a display. Qt's
// standard options (-session, -platform, ...) are let through to the window's
// application object. The only thread.
#pragma once

#include <QString>
#include <QStringList>

#include <functional>
#include <optional>

#include "app/wav_export.h"
#include "dsp/whole_signal.h"
#include "platform/audio_backend.h"
#include "platform/device_names.h"
#include "platform/speakers.h"
#include "player/noise_kind.h"

// Exit status of a bad option or value; nothing is written.
inline constexpr int kUsageStatus = 2;
// Exit status of a file that could not be written; nothing is left behind.
inline constexpr int kWriteFailedStatus = 1;
// Exit status of --list-devices and --list-inputs when no sound server answers.
inline constexpr int kNoDevicesStatus = 1;

struct CommandLine {
    enum class Action { window, help, version, listDevices, listInputs, exportFile, play, error };
    Action action = Action::window;
    QString text;        // help or version text; for error, the one line to print
    QString exportPath;  // exportFile; "-": standard output
    SignalChoices choices;  // exportFile, play: the window's start-up choices, changed by the options
    QString device;         // --device: a device's readable name (or id); empty: not given
    // --noise: the noise loop instead of the signal (no signal option goes with it)
    std::optional<NoiseKind> noise;
    double noiseSeconds = 0.0;  // [s] --seconds with --noise; 0: one whole pass of the loop
    double noiseLevel = 0.0;    // [dB] --noise-level with --noise, kNoiseLevelMin..0
    // exportFile: --format, --dither, and --level (whose peak is in `choices`' amplitudes)
    SignalFileFormat format;
    double playSeconds = 0.0;   // [s] --seconds with --play; 0: until stopped (a slow sweep plays whole)
    // --speakers LEFT,RIGHT: where the left and right signals play on a
    // surround output, with the window (or anything else that plays); not
    // given: the Output menu's choice for the device.
    std::optional<SpeakerPair> speakers;
    // --speakers WORD (one speaker) with --play --noise: the noise plays on
    // that speaker alone (`speakers` is then the pair WORD,WORD, for the checks).
    std::optional<Speaker> soloSpeaker;
    // --play --identify: the speakers walked in turn (player/speaker_walk.h).
    bool identify = false;
};

// Reads `arguments` (the program's name first). Unset options keep the
// window's start-up choices. Options that shape a file without --export or
// --play, options that cannot go together (--list-devices with any other,
// --device with --export, --play with --export), an option that would do
// nothing with the others given (--markers without --speed slow, --seconds
// with it, a level of a channel switched off, --speakers without --device,
// ..., --speakers with one speaker but for --play --noise, --identify but
// alone with --play and --device), a duration shorter than one frame, an option given twice, and anything
// unknown or out of range give Action::error.
CommandLine ParseCommandLine(const QStringList& arguments);

// Reads the program's arguments before any window exists, so that an export,
// --help, --version and a bad option need no display. nullopt: no arguments
// (or none but the window's), go on and show the window; otherwise the exit
// status, after printing the help, the version or the error line, or writing
// the file (with its progress on stderr when that is a terminal). Arguments
// are file names' bytes (QFile::decodeName); one that is not valid UTF-8 is
// refused rather than written under another name.
// --export - writes the WAVE file to standard output, refused on a terminal
// (kUsageStatus); a failed write there (a closed pipe, a full disk) is one
// line and kWriteFailedStatus, never a silent death by SIGPIPE.
// --list-devices prints each output device's id (the sink name), a tab and
// its readable name (the description), a line each; with none listed (no sound server answers) one line on stderr and
// kNoDevicesStatus. --list-inputs prints the input devices (sources, the
// outputs' monitors among them) the same way. --device selects that device (among those listed, never
// otherwise used) for this run without remembering it; an unknown one is an
// error. --play hands the parsed command to `play` (RunShellPlay,
// shell_player.h), which plays until the signal ends.
using PlayRunner = std::function<int(int argc, char** argv, const CommandLine& command)>;
std::optional<int> RunCommandLine(int argc, char** argv, const PlayRunner& play);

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

// True when --device chose this run's output: the remembered one is not restored.
bool OutputDeviceChosenOnCommandLine();
// The speakers --speakers chose for this run (not remembered); nullopt when not given.
std::optional<SpeakerPair> SpeakersChosenOnCommandLine();
