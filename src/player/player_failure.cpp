#include "player/player_failure.h"

#include "dsp/signal_types.h"
#include "platform/output_devices.h"
#include "player/user_locale.h"
#include "text/number_format.h"

namespace {

QString deviceText(MMRESULT code) { return QString::fromStdString(outputErrorText(code)); }

// The output's rate as the window writes it, with the user's decimal separator.
QString rateText() { return QString::fromStdString(FormatGeneral(kSampleRate / 1000.0, 15, decimalSeparator())); }

constexpr const char* kStalled = "the sound server stopped answering";

}  // namespace

bool IsPlainMessage(const PlayerFailure& failure) {
    using K = PlayerFailure::Kind;
    return failure.kind == K::bufferMemory || failure.kind == K::tableMemory || failure.kind == K::relockHeader1 ||
           failure.kind == K::relockHeader2;
}

QString FailureMessage(const PlayerFailure& f) {
    using K = PlayerFailure::Kind;
    switch (f.kind) {
    case K::bufferMemory:
        return QStringLiteral("Failed to get memory for output buffers");
    case K::tableMemory:
        return QStringLiteral("Failed to get memory for sine-wave tables");
    case K::relockHeader1:
        return QStringLiteral("Failed to re-lock buffer p_wave_hdr1!");
    case K::relockHeader2:
        return QStringLiteral("Failed to re-lock buffer p_wave_hdr2!");
    case K::unusableRange:
        return QString::fromLatin1(f.f1 ? "F1" : "F2") + QStringLiteral(" must be a frequency above 0 Hz.\r") +
               QString::number(f.value) + QStringLiteral(" Hz cannot be played.");
    case K::aboveHalfRate:
        return QString::fromLatin1(f.f1 ? "F1" : "F2") + QStringLiteral(" must be at most %1 Hz at the output's rate of %2 Hz.\r")
                                                               .arg(HighestFrequency(f.rate))
                                                               .arg(f.rate) +
               QString::number(f.value) + QStringLiteral(" Hz cannot be played.");
    case K::unplayable:
    case K::noNoise:
        return QString();
    case K::badFormat:
        return QStringLiteral("Sorry, your sound card does not support\r\nstereo, 16-bit, ") + rateText() +
               QStringLiteral("KHz audio");
    case K::open:
        return QStringLiteral("Error opening waveform audio.\r") + deviceText(f.code);
    case K::play:
        return QStringLiteral("Error playing waveform audio.\r") + deviceText(f.code);
    case K::stalled:
        return QStringLiteral("Error playing waveform audio.\r") + QString::fromLatin1(kStalled);
    case K::sound:
        if (f.code == MMSYSERR_NOERROR) return QString();
        return QStringLiteral("Error playing sound.\r") + QString::fromStdString(outputErrorText(f.code));
    }
    return QString();
}

QString FailureLine(const PlayerFailure& f) {
    using K = PlayerFailure::Kind;
    // The device layer's own text, else the system's with its cause, in the
    // words of options: a shell user has no menu to look at.
    auto device = [](MMRESULT code) { return QString::fromStdString(outputErrorText(code, OutputTextFor::shell)); };
    switch (f.kind) {
    case K::unusableRange:
    case K::unplayable:
        return QStringLiteral("these choices cannot be played");
    case K::aboveHalfRate:
        return QStringLiteral("--%1 %2 Hz is above %3 Hz, the highest frequency at the output's rate of %4 Hz")
            .arg(QString::fromLatin1(f.f1 ? "f1" : "f2"))
            .arg(f.value)
            .arg(HighestFrequency(f.rate))
            .arg(f.rate);
    case K::badFormat:
    case K::open:
        return QStringLiteral("error opening waveform audio: ") + device(f.kind == K::badFormat ? WAVERR_BADFORMAT : f.code);
    case K::play:
        return QStringLiteral("error playing waveform audio: ") + device(f.code);
    case K::stalled:
        return QStringLiteral("error playing waveform audio: ") + QString::fromLatin1(kStalled);
    case K::sound:
        return QStringLiteral("error playing sound: ") +
               (f.code == MMSYSERR_NOERROR ? QStringLiteral("the output could not be opened") : device(f.code));
    case K::noNoise:
        return QStringLiteral("the noise loop is not stored in this program");
    default:
        return FailureMessage(f);
    }
}
