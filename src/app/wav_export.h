// Writing a whole signal to a RIFF WAVE file (stereo, at the output rate; 16-bit
// PCM as played, or 24-bit PCM or 32-bit float from the double-precision renderer),
// all or nothing: on the caller's thread (the command line's only thread), or
// on a thread of its own for the window.
#pragma once

#include <QString>

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>

#include "app/sound_file.h"
#include "dsp/whole_signal.h"

// Any one thread. Writes the `frames` stereo frames that `render` sends to its
// sink to `path` as a stereo RIFF WAVE file at `rate` [Hz], 16-bit PCM unless
// `format` says otherwise (the 16-bit samples written exactly), all or nothing
// as WriteSignalFile below; `render` returns false when it stopped early.
bool WriteWaveFile(const QString& path, std::int64_t frames, std::int32_t rate,
                   const std::function<bool(const SignalSink&)>& render, QString* error = nullptr,
                   const WriteProgress& progress = {}, SampleFormat format = SampleFormat::s16);

// Any one thread. Writes the same WAVE file to the open descriptor `fd` (a pipe,
// standard output), the header first with the final sizes, since nothing can be
// rewritten there; never synced, never closed. A write that fails (a closed
// pipe, a full disk) gives the system's reason; what was written stays written.
bool WriteWaveStream(int fd, std::int64_t frames, std::int32_t rate, const std::function<bool(const SignalSink&)>& render,
                     QString* error = nullptr, SampleFormat format = SampleFormat::s16);

// How a signal is written: its depth, and where its samples come from.
struct SignalFileFormat {
    SampleFormat format = SampleFormat::s16;
    // The double-precision renderer (high_resolution.h) at 16 bits too, for a
    // level asked for in dB; 24-bit and float files always take it, and a
    // 16-bit file otherwise holds the tables' samples.
    bool highResolution = false;
    // TPDF dither before rounding double-precision samples to s16 or s24.
    bool dither = true;
};

// Whether the samples are computed in double precision.
bool UsesHighResolution(const SignalFileFormat& format);
// Whether dither would change anything: double-precision samples written
// as integers.
bool DitherApplies(const SignalFileFormat& format);

// The renderer WriteSignalFile writes with: the tables' 16-bit samples or
// the double-precision ones, as `format` says; refers to `choices`, which
// must outlive it.
SoundRender SignalRender(const SignalChoices& choices, const SignalFileFormat& format);

// Any one thread. Writes RenderSignal(choices) to ExportTarget(path): into a
// temporary file beside it, renamed over it only once complete, so a failure
// (no permission, full disk, unplayable choices, not a regular file) or a
// cancel leaves no file, partial or temporary, and an existing file unchanged.
// On failure `error` (if given) gets a short reason, the system's own text for
// the disk's; a cancel leaves it empty.
bool WriteSignalFile(const QString& path, const SignalChoices& choices, QString* error = nullptr,
                     const WriteProgress& progress = {}, const SignalFileFormat& format = {});

// Any one thread. The same file to the open descriptor `fd`, as WriteWaveStream writes.
bool WriteSignalStream(int fd, const SignalChoices& choices, const SignalFileFormat& format, QString* error = nullptr);

// A WriteSignalFile on a thread of its own, so that whoever started it (the
// window's thread) never waits on the rendering or the disk. The choices are
// a copy taken by the caller: nothing of the window is read from the thread.
// Every method may be called from the thread that made the object.
class BackgroundSignalFile {
public:
    // Starts writing at once.
    BackgroundSignalFile(const QString& path, const SignalChoices& choices, const SignalFileFormat& format = {});
    // Cancels and waits for the writer for at most kLetGoMs: a cancel is seen
    // after the piece being written, but the final sync and rename cannot be
    // cut short, and a disk may hang. Past the bound the writer is let go and
    // finishes (or cancels) on its own.
    ~BackgroundSignalFile();
    BackgroundSignalFile(const BackgroundSignalFile&) = delete;
    BackgroundSignalFile& operator=(const BackgroundSignalFile&) = delete;

    static constexpr int kLetGoMs = 1000;  // [ms]

    // Asks the writer to stop; it then leaves no file, unless it had already
    // finished.
    void cancel() { m_state->cancel.store(true, std::memory_order_relaxed); }
    // 0..1 of the samples written.
    double progress() const { return m_state->progress.load(std::memory_order_relaxed); }
    bool finished() const { return m_state->finished.load(std::memory_order_acquire); }
    // Once finished(): whether the file is there, and why not (empty after a cancel).
    bool written() const { return m_state->written; }
    const QString& error() const { return m_state->error; }

private:
    // Shared with the writer, which may outlive this object.
    struct State {
        std::atomic<bool> cancel{false};
        std::atomic<double> progress{0.0};
        std::atomic<bool> finished{false};
        bool written = false;  // set by the writer before finished
        QString error;         // likewise
        std::mutex mutex;      // with ended: the bounded wait of the destructor
        std::condition_variable ended;
    };
    std::shared_ptr<State> m_state;
    std::thread m_thread;
};
