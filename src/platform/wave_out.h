// The wave-out device: open, queue, reset and close a stereo PCM output, with
// its three messages posted to a target supplied at open. Every function here
// is called on the UI thread only; the audio itself is produced on the sink's
// own thread (cubeb) or by the test pumping a virtual sink.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "platform/mmsystem.h"

// Stand-in for the window handle given to waveOutOpen with CALLBACK_WINDOW.
// postMessage is called on the UI thread and must only queue the message: the
// target handles it later, from its event loop, in the order posted.
class WaveMessageTarget {
public:
    virtual ~WaveMessageTarget() = default;
    virtual void postMessage(UINT msg, HWAVEOUT device, WAVEHDR* header) = 0;
};

// uDeviceID 0 is the system's default output. dwCallback is a WaveMessageTarget*
// and fdwOpen must hold CALLBACK_WINDOW. 0 on success, then MM_WOM_OPEN is posted;
// otherwise MMSYSERR_BADDEVICEID (no usable output), WAVERR_BADFORMAT,
// MMSYSERR_ALLOCATED, and nothing is posted.
MMRESULT waveOutOpen(HWAVEOUT* phwo, UINT uDeviceID, const WAVEFORMATEX* pwfx, DWORD_PTR dwCallback,
                     DWORD_PTR dwInstance, DWORD fdwOpen);
MMRESULT waveOutPrepareHeader(HWAVEOUT hwo, WAVEHDR* pwh, UINT cbwh);
MMRESULT waveOutWrite(HWAVEOUT hwo, WAVEHDR* pwh, UINT cbwh);
// Stops at once and hands every queued header back, in order, as MM_WOM_DONE.
MMRESULT waveOutReset(HWAVEOUT hwo);
MMRESULT waveOutUnprepareHeader(HWAVEOUT hwo, WAVEHDR* pwh, UINT cbwh);
// Stops the stream, posts MM_WOM_CLOSE; the handle is invalid afterwards.
MMRESULT waveOutClose(HWAVEOUT hwo);

// Wakes the UI thread when the audio thread has finished headers: readable
// when there is something for waveOutProcessNotices. A Qt program watches it
// with a QSocketNotifier; a plain test polls it.
int waveOutNoticeFd();
// Posts MM_WOM_DONE for every header the sinks have finished since the last
// call (UI thread).
void waveOutProcessNotices();

// ---- Sinks --------------------------------------------------------------

// The virtual sink: plays only when pumped, records every frame it played.
class VirtualWaveSink {
public:
    // Plays `frames` frames of the open device (silence and an underrun when
    // nothing is queued), then posts the done messages of finished headers.
    // Returns false when no device is open.
    bool play(std::int32_t frames);
    // Every stereo frame played so far, interleaved left/right.
    const std::vector<std::int16_t>& recorded() const;
    void clearRecording();
    // The next waveOutOpen fails with `code` and posts nothing.
    void refuseNextOpen(MMRESULT code);
    // The next device opened never reports its closing (for the bounded stop wait).
    void neverReportNextClose();
    std::int64_t underruns() const;
    bool isOpen() const;
};

// Selects where opened devices play: the virtual sink (tests) or the system's
// default output through cubeb (the program; the default).
void useVirtualWaveSink();
void useCubebWaveSink();
VirtualWaveSink& virtualWaveSink();
