/*
 * Labels streams for mixers and turns libpulse errors into MMRESULT codes, with the connection's
 * state deciding first whether the server or the stream failed.
 */
#include "platform/device/pulse_stream.h"

#include "platform/device/output_devices.h"

namespace pulse {

pa_proplist* streamProperties(const char* mediaName) {
    pa_proplist* props = pa_proplist_new();
    // pa_proplist_sets copies its strings, so mediaName need only outlive this call.
    pa_proplist_sets(props, PA_PROP_MEDIA_ROLE, "test");
    pa_proplist_sets(props, PA_PROP_MEDIA_NAME, mediaName);
    pa_proplist_sets(props, PA_PROP_APPLICATION_NAME, "Kestrane");
    pa_proplist_sets(props, PA_PROP_APPLICATION_ICON_NAME, "kestrane");
    pa_proplist_sets(props, PA_PROP_APPLICATION_ID, "kestrane");
    return props;
}

MMRESULT openError(int error) {
    switch (error) {
    case PA_ERR_NOENTITY:
        return kOutputMissing;
    case PA_ERR_INVALID:
    case PA_ERR_NOTSUPPORTED:
        return WAVERR_BADFORMAT;
    case PA_ERR_BUSY:
        return MMSYSERR_ALLOCATED;
    default:
        return MMSYSERR_BADDEVICEID;
    }
}

MMRESULT failedStreamCode(pa_stream* stream, bool opened, bool named) {
    pa_context* context = pa_stream_get_context(stream);
    const bool serverThere = pa_context_get_state(context) == PA_CONTEXT_READY;
    if (!opened) return serverThere ? openError(pa_context_errno(context)) : MMSYSERR_BADDEVICEID;
    if (!serverThere) return kOutputServerLost;
    // Once opened, the context's error number is not consulted: on a live connection, named alone
    // picks the code.
    if (named) return kOutputMissing;
    return MMSYSERR_NODRIVER;
}

// Passing named as false gives MMSYSERR_NODRIVER on a live connection, even for a chosen device.
MMRESULT failedWriteCode(pa_stream* stream) { return failedStreamCode(stream, true, false); }

}  // namespace pulse
