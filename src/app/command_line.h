// The command line as a plain value: the options' declarations, their help,
// and the parse of the program's arguments into a CommandLine (--help,
// --version, --list-devices, --list-inputs, --device NAME, --export FILE with
// one option for each choice of the window, --noise white|pink|
// calibration-band|calibration-wide for the noise loop instead of the
// signal, --play, --speakers, --identify). Nothing here prints, asks the
// sound server or touches a file: command_runner.h runs what was parsed.
// Qt's standard options (-session, -platform, ...) are let through to the
// window's application object. Any thread; no state.
#pragma once

#include <QString>
#include <QStringList>

#include <optional>

#include "app/wav_export.h"
#include "dsp/whole_signal.h"
#include "platform/device/speakers.h"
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

// The line for a refusal: the program's name, then `reason`.
QString ErrorLine(const QString& reason);
