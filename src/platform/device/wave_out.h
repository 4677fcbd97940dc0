// The wave-out device: open, queue, reset and close a stereo PCM output, with
// its three messages posted to a target supplied at open. Every function here
// is called on the UI thread only and never waits on the sound server; the
// audio itself is produced on the sound server connection's thread
// (pulse_sink.h) or by the test pumping a virtual sink. Another platform's
// sound goes behind the same seam (wave_sink.h).
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "dsp/signal_types.h"
#include "platform/device/mmsystem.h"
#include "platform/device/output_devices.h"

// Stand-in for the window handle given to waveOutOpen with CALLBACK_WINDOW.
// postMessage is called on the UI thread and must only queue the message: the
// target handles it later, from its event loop, in the order posted.
class WaveMessageTarget {
public:
    virtual ~WaveMessageTarget() = default;
    virtual void postMessage(UINT msg, HWAVEOUT device, WAVEHDR* header) = 0;
};

// uDeviceID 0 (or the mapper, 0xFFFFFFFF) is the system's default output, or
// the output device selected for the process (output_devices.h). With
// CALLBACK_WINDOW in fdwOpen, dwCallback is a WaveMessageTarget*; with
// no callback flag (0) nothing is posted. Only 16-bit stereo PCM is accepted,
// at one of kOutputRates, which the sink opens at exactly (a caller that
// wants no resampling asks outputRate() which rate that is);
// nAvgBytesPerSec and nBlockAlign must agree with the rest.
//
// The open never waits on the sound server. It checks its arguments and
// answers at once: MMSYSERR_INVALPARAM, MMSYSERR_INVALFLAG,
// MMSYSERR_BADDEVICEID (a device id other than 0), WAVERR_BADFORMAT (a format
// not as above), or the virtual sink's refusal (refuseNextOpen,
// MMSYSERR_ALLOCATED while it plays a device); *phwo is then 0 and nothing is
// posted. Otherwise it returns 0 with *phwo set, and the server's answer
// comes later as a message (from waveOutProcessNotices): MM_WOM_OPEN once the
// stream is ready (the virtual sink posts it from the open itself), or, when
// the open fails on the server's side, kWomFailed before any MM_WOM_OPEN, with
// waveOutFailure saying why: MMSYSERR_BADDEVICEID (no sound server answers),
// kOutputMissing (the selected device is not there), kOutputNoAnswer (the
// server did not answer within kServerAnswerMs), WAVERR_BADFORMAT (the server
// refused the format). After such a failure the handle is reset and closed
// as after any other (the close posts MM_WOM_CLOSE). Blocks may be queued
// before MM_WOM_OPEN: they play once the stream is ready.
//
// Handles are never reused and never point anywhere: every call below on a
// closed or unknown handle returns MMSYSERR_INVALHANDLE and does nothing.
MMRESULT waveOutOpen(HWAVEOUT* phwo, UINT uDeviceID, const WAVEFORMATEX* pwfx, DWORD_PTR dwCallback,
                     DWORD_PTR dwInstance, DWORD fdwOpen);
// waveOutOpen on the selected output through the sound server whatever sink
// devices are played by otherwise (useVirtualWaveSink), with the name mixers
// show for the stream, posting to `target`: the sound player's, whose sound
// the server mixes with the generator's. `speakers`, when given, places the
// two sides on a surround output in place of selectedSpeakers() for this
// stream alone (a stereo output plays the stereo pair as ever).
MMRESULT waveOutOpenOnServer(HWAVEOUT* phwo, const WAVEFORMATEX* pwfx, WaveMessageTarget* target,
                             const char* mediaName, const std::optional<SpeakerPair>& speakers = std::nullopt);
// [Hz] the rate the open device plays at: known once MM_WOM_OPEN was posted;
// 0 before, and for an unknown handle.
DWORD waveOutRate(HWAVEOUT hwo);
// Sets WHDR_PREPARED. WAVERR_STILLPLAYING while the header is queued.
MMRESULT waveOutPrepareHeader(HWAVEOUT hwo, WAVEHDR* pwh, UINT cbwh);
// Queues dwBufferLength bytes (whole frames) of lpData after what is queued;
// the header is flagged WHDR_INQUEUE, its WHDR_DONE cleared. With both
// WHDR_BEGINLOOP and WHDR_ENDLOOP the buffer plays dwLoops times in a row
// (0xFFFFFFFF: until reset). lpData, length and loops are read here, once:
// the header may change while queued, the buffer must not. When its last
// frame has been handed to the output the header is flagged WHDR_DONE and
// MM_WOM_DONE posted with its address (from waveOutProcessNotices).
// WAVERR_UNPREPARED, WAVERR_STILLPLAYING (already queued), MMSYSERR_NOMEM
// (64 headers already queued).
MMRESULT waveOutWrite(HWAVEOUT hwo, WAVEHDR* pwh, UINT cbwh);
// Stops at once and hands every queued header back, in order, each flagged
// WHDR_DONE and posted as MM_WOM_DONE; the device stays open and plays
// silence. Once it returns the output never reads those buffers again.
MMRESULT waveOutReset(HWAVEOUT hwo);
// Clears WHDR_PREPARED. WAVERR_STILLPLAYING while the header is queued.
MMRESULT waveOutUnprepareHeader(HWAVEOUT hwo, WAVEHDR* pwh, UINT cbwh);
// Hands back what is still queued as waveOutReset does, then posts
// MM_WOM_CLOSE at once; the handle is invalid at once. The output itself is
// stopped on a thread of its own, whenever the sound server answers: after a
// reset it stops at once; sound handed over and not yet heard (a run that
// ended by itself) is played to its end first (at most 250 ms).
MMRESULT waveOutClose(HWAVEOUT hwo);
// A device closed after a run that ended by itself still plays what it held
// (any such device, of any target). Its end wakes waveOutNoticeFd.
bool waveOutPlayingOut();

// Posted (with no header) when an open device failed on the server's side:
// its open (see waveOutOpen), or, once open, the audio side: the sound server
// or the device went away, the server stopped answering, the stream broke. Once
// per device, from waveOutProcessNotices, after the done messages the device
// had produced; the device stays open, plays nothing more and still has to be
// reset and closed. waveOutFailure says why. This layer's own message: the
// value is outside the system's range of multimedia messages.
inline constexpr UINT kWomFailed = 0x7BD0;

// The output's audio side failed and the output has stopped (it then plays
// nothing and hands nothing back). False for an unknown handle.
bool waveOutFailed(HWAVEOUT hwo);
// Why it stopped: the wave-out code that describes the failure best: for an
// open, as listed at waveOutOpen; once open, kOutputMissing (the selected
// device went away), kOutputServerLost (the server went away),
// kOutputStalled (the server stopped answering), MMSYSERR_NODRIVER (the
// stream broke otherwise); 0 while the output works and for an unknown handle.
MMRESULT waveOutFailure(HWAVEOUT hwo);
// The id of the output device the handle plays to: the one selected at its
// open (output_devices.h), which a later selection does not change; empty for
// the system default and for an unknown handle. A failure concerns this one.
std::string waveOutDevice(HWAVEOUT hwo);
// How many periods the output played with nothing queued: silence, counted
// as an underrun (also before the first write). 0 for an unknown handle.
std::int64_t waveOutUnderruns(HWAVEOUT hwo);

// Wakes the UI thread when the audio thread has finished headers: readable
// when there is something for waveOutProcessNotices. A Qt program watches it
// with a QSocketNotifier; a plain test polls it.
int waveOutNoticeFd();
// Flags WHDR_DONE and posts MM_WOM_DONE for every header the outputs have
// finished since the last call, in order, posts kWomFailed for an output
// newly failed, and makes waveOutNoticeFd quiet until the next wake-up (UI
// thread). Never waits on the sound server.
void waveOutProcessNotices();

// The virtual sink: plays only when pumped, records every frame it played.
class VirtualWaveSink {
public:
    // Plays `frames` frames of the open device on the calling thread (silence
    // and an underrun when nothing is queued), then posts the done messages of
    // finished headers (waveOutProcessNotices). Returns false, playing
    // nothing, when no device is open or the open one has failed.
    bool play(std::int32_t frames);
    // The device playing here fails as a stream does when its server goes
    // away: it stops playing, and kWomFailed is posted with `code` as its
    // waveOutFailure (from waveOutProcessNotices, as the audio side would
    // wake it). False when no device is open.
    bool failPlaying(MMRESULT code);
    // Every stereo frame played so far, interleaved left/right.
    const std::vector<std::int16_t>& recorded() const;
    void clearRecording();
    // The next waveOutOpen that reaches the sink (valid arguments and format)
    // fails with `code` and posts nothing; 0 withdraws a refusal.
    void refuseNextOpen(MMRESULT code);
    // [Hz] the rate the sink runs at while it is used, as outputRate()
    // tells it; 44100 until set. An open plays at the rate it asks for.
    // Any thread.
    void setRate(DWORD rate);
    // The next device opened never reports its closing: its waveOutClose
    // posts no MM_WOM_CLOSE (for the bounded stop wait).
    void neverReportNextClose();
    // Underruns of the device playing here, or of the last one closed.
    std::int64_t underruns() const;
    bool isOpen() const;
};

// Selects where devices opened from now on play, and whose rate outputRate()
// tells: the virtual sink (tests; defined with it, virtual_sink.cpp) or the
// selected output through the sound server (the program; the default).
void useVirtualWaveSink();
void useServerWaveSink();
VirtualWaveSink& virtualWaveSink();
