/*
 * One switch turns each failure kind into a finished text, and the kinds that concern an open
 * output add a cause looked up from the failure's code and device. An empty string means there is
 * nothing to show, so a caller has to test for it before opening a dialog. IsPlainMessage sorts
 * the same kinds on its own, so a new kind needs a decision in both functions.
 */
#include "ui/failure_message.h"

#include "dsp/signal_types.h"
#include "platform/device/output_devices.h"
#include "player/user_locale.h"
#include "text/number_format.h"

namespace {

QString deviceText(const PlayerFailure& f) {
    QString cause = OutputCause(f.code, f.device);
    // Continues the cause's sentence, hence the leading comma; only a missing output gets this
    // advice.
    if (f.code == kOutputMissing) cause += QStringLiteral(", or choose another in the Output menu");
    return cause;
}

// The output's rate as the window writes it, with the user's decimal separator.
QString rateText() { return QString::fromStdString(FormatGeneral(kSampleRate / 1000.0, 15, decimalSeparator())); }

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
        // arg() binds tighter than +, so the limit and the rate fill the literal's two places
        // before the name and the refused value are joined on.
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
        return QStringLiteral("Error opening waveform audio.\r") + deviceText(f);
    case K::play:
        return QStringLiteral("Error playing waveform audio.\r") + deviceText(f);
    case K::stalled:
        // The cause is fixed by the kind: f.code is not consulted, and the menu advice of
        // deviceText cannot appear.
        return QStringLiteral("Error playing waveform audio.\r") + OutputCause(kOutputStalled, f.device);
    case K::sound:
        // Without an error code there is no cause to name, so the text stays empty.
        if (f.code == MMSYSERR_NOERROR) return QString();
        return QStringLiteral("Error playing sound.\r") + deviceText(f);
    }
    return QString();
}
