// Writing sampled sound to a WAVE file through libsndfile: 16-bit or 24-bit
// PCM or 32-bit float, any channel count and rate, RF64 where a WAVE header
// cannot hold the size. Samples come in blocks, as 16-bit integers (written
// exactly at every depth) or as doubles (full scale ±1.0, dithered when
// written at fewer bits than they have). To a path all or nothing, or to an
// open descriptor (standard output) with the final sizes in the header.
// Any one thread; nothing is shared between calls.
#pragma once

#include <QString>

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string_view>

enum class SampleFormat { s16, s24, f32 };

// The word of a format on the command line ("s16", "s24", "f32") and back;
// nullopt for any other word.
const char* SampleFormatWord(SampleFormat format);
std::optional<SampleFormat> SampleFormatFromWord(std::string_view word);

// [bits] of one sample of `format`.
int SampleBits(SampleFormat format);

struct SoundFormat {
    std::int32_t rate = 44100;  // [Hz]
    int channels = 2;           // 1 and up, interleaved in each block
    SampleFormat format = SampleFormat::s16;
    // TPDF dither of ±1 LSB before rounding doubles to s16 or s24; never on
    // 16-bit blocks nor at f32, which hold the samples exactly.
    bool dither = true;
};

// [bytes] of the samples of `frames` frames in `format`.
std::int64_t SoundDataBytes(const SoundFormat& format, std::int64_t frames);
// Whether `frames` frames need RF64: a RIFF WAVE file counts its size in 32 bits.
bool NeedsRf64(const SoundFormat& format, std::int64_t frames);

// Where a renderer hands its blocks of interleaved frames; false: the write
// failed or was cancelled, stop rendering.
class SoundBlockSink {
public:
    virtual ~SoundBlockSink() = default;
    virtual bool write(const std::int16_t* samples, std::size_t frames) = 0;
    // Full scale ±1.0; s16 and s24 hold the result to ±(2^(bits-1) − 1).
    virtual bool write(const double* samples, std::size_t frames) = 0;
};

// Sends the frames to the sink, in order; false when it stopped early.
using SoundRender = std::function<bool(SoundBlockSink& sink)>;

// Told after each block written how much of the samples is done, 0..1; false
// cancels the write (nothing is left behind).
using WriteProgress = std::function<bool(double done)>;

// Any one thread. Where a file written to `path` lands: `path` itself, or for a
// symbolic link its final target (a chain of links followed, relative ones from
// their own folder), so that the link stays a link. Empty, with `error` (if
// given) set to one line, when that is there and is not a regular file (a
// device, a named pipe, a folder, a socket): writing beside it and renaming
// would replace it; or when a dangling link's target folder is missing.
QString ExportTarget(const QString& path, QString* error = nullptr);

// Any one thread. Writes the `frames` frames that `render` sends to `path`
// (ExportTarget: regular files only, links written through) as `format`:
// into a temporary file beside it, synced and renamed over it only once
// complete, so a failure (the system's own words in `error`), a renderer that
// stops early or sends another count, or a cancel (`error` empty) leaves no
// file, partial or temporary, and an existing file unchanged.
bool WriteSoundFile(const QString& path, const SoundFormat& format, std::int64_t frames, const SoundRender& render,
                    QString* error = nullptr, const WriteProgress& progress = {});

// Any one thread. Writes the same file to the open descriptor `fd` (a pipe,
// standard output), the header first with the final sizes, since nothing can
// be rewritten there; never synced, never closed. A write that fails (a
// closed pipe, a full disk) gives the system's reason; what was written
// stays written.
bool WriteSoundStream(int fd, const SoundFormat& format, std::int64_t frames, const SoundRender& render,
                      QString* error = nullptr);
