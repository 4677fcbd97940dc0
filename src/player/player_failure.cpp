#include "player/player_failure.h"

#include "platform/device/sound_server.h"
#include "platform/device/output_devices.h"
#include "platform/sound/sound_player.h"
#include "text/mmErrMsg.h"

PlayerFailure SoundFailure(MMRESULT code) {
    PlayerFailure failure;
    failure.kind = PlayerFailure::Kind::sound;
    failure.code = code;
    failure.device = soundPlayFailedDevice();
    return failure;
}

QString OutputCause(MMRESULT code, const std::string& device) {
    switch (code) {
    case kOutputNoAnswer:
        return QStringLiteral("the sound server does not answer");
    case kOutputStalled:
        return QStringLiteral("the sound server stopped answering");
    case kOutputServerLost:
        return QStringLiteral("the sound server was lost");
    case kOutputMissing:
        // By the name the output had when listed: a device gone is no longer listed.
        return QStringLiteral("the output \u201C%1\u201D is not connected; connect it")
            .arg(QString::fromStdString(lastOutputDeviceName(device)));
    default:
        break;
    }
    // The system's texts are plain ASCII.
    QString text = QString::fromWCharArray(mmErrorText(static_cast<std::uint16_t>(code & 0xFFFF)));
    // No usable output: say which of the two it is. A server always lists an
    // output (a null one at least), so an empty list means none answers.
    if (code == MMSYSERR_BADDEVICEID)
        text += lastOutputDevices().empty() ? QStringLiteral(" (no sound server answers)")
                                            : QStringLiteral(" (the sound server offers no output)");
    return text;
}
