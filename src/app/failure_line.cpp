/*
 * Words a player's failure for the shell by its kind: output failures join a prefix to the cause
 * OutputCause gives, and kinds without a case here take the window's text.
 */
#include "app/failure_line.h"

#include "dsp/signal_types.h"
#include "platform/device/output_devices.h"
#include "ui/failure_message.h"

namespace {

QString deviceText(MMRESULT code, const std::string& device) {
    QString cause = OutputCause(code, device);
    // The hint continues the cause's sentence, and only for a missing output.
    if (code == kOutputMissing) cause += QStringLiteral(", or choose another with --device (--list-devices lists them)");
    return cause;
}

}  // namespace

QString FailureLine(const PlayerFailure& f) {
    using K = PlayerFailure::Kind;
    switch (f.kind) {
    case K::unusableRange:
    case K::unplayable:
        return QStringLiteral("these choices cannot be played");
    case K::aboveHalfRate:
        // Each arg() fills the lowest-numbered marker left, so the calls must keep the order %1 to
        // %4.
        return QStringLiteral("--%1 %2 Hz is above %3 Hz, the highest frequency at the output's rate of %4 Hz")
            .arg(QString::fromLatin1(f.f1 ? "f1" : "f2"))
            .arg(f.value)
            .arg(HighestFrequency(f.rate))
            .arg(f.rate);
    case K::badFormat:
    case K::open:
        // For badFormat the kind itself decides the code; f.code is read only for open.
        return QStringLiteral("error opening waveform audio: ") +
               deviceText(f.kind == K::badFormat ? WAVERR_BADFORMAT : f.code, f.device);
    case K::play:
        return QStringLiteral("error playing waveform audio: ") + deviceText(f.code, f.device);
    case K::stalled:
        return QStringLiteral("error playing waveform audio: ") + OutputCause(kOutputStalled, f.device);
    case K::sound:
        // MMSYSERR_NOERROR gives no cause to look up, so a fixed text stands in.
        return QStringLiteral("error playing sound: ") +
               (f.code == MMSYSERR_NOERROR ? QStringLiteral("the output could not be opened") : deviceText(f.code, f.device));
    case K::noNoise:
        return QStringLiteral("the noise loop is not stored in this program");
    default:
        // The memory's failures name nothing of either view: the window's texts.
        return FailureMessage(f);
    }
}
