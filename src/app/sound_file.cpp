#include "app/sound_file.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>

#include <fcntl.h>
#include <sndfile.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cmath>
#include <condition_variable>
#include <cstring>
#include <mutex>
#include <system_error>
#include <thread>
#include <vector>

namespace {

// The part of the progress the samples make; the rest is flushing them to the disk.
constexpr double kSamplesShare = 0.99;
// [frames] converted at a time, whatever the caller's blocks.
constexpr std::size_t kPieceFrames = 4096;
// [frames] of packed samples handed to the writing thread at a time: a few
// thousand hand-overs an hour, whose cost is nothing beside the samples'.
constexpr std::size_t kHandFrames = 16 * kPieceFrames;
// A WAVE header past this is taken for RF64's: the sizes are 32-bit and the
// header and a pad byte have to fit beside the samples.
constexpr std::int64_t kRiffLimit = 0xFFFFFFFFLL - 1024;
// [bytes] a header may take; libsndfile's WAVE and RF64 headers are far shorter.
constexpr std::int64_t kHeaderRoom = 4096;

// Links followed before a chain is taken for a loop, as the system's own limit.
constexpr int kMaxLinks = 40;

QString systemText(int code) { return QString::fromLocal8Bit(std::strerror(code)); }

bool writeAll(int fd, const char* data, std::size_t bytes) {
    while (bytes > 0) {
        const ssize_t n = ::write(fd, data, bytes);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) {
            if (n == 0) errno = EIO;
            return false;
        }
        data += n;
        bytes -= static_cast<std::size_t>(n);
    }
    return true;
}

// What libsndfile writes into: the file itself; nowhere, keeping the header
// (to learn its final bytes before the samples); or a descriptor that cannot
// seek, which gets every byte from `headerBytes` on, in order. The system's
// error of a failed write is kept: libsndfile's own texts would replace it.
struct Target {
    enum class Kind { file, count, pass };
    Kind kind = Kind::file;
    int fd = -1;
    sf_count_t position = 0;
    sf_count_t length = 0;
    sf_count_t headerBytes = 0;  // pass: bytes sent before libsndfile starts
    sf_count_t sent = 0;         // pass: the stream's length so far
    std::vector<char> header;    // count: the first kHeaderRoom bytes
    int error = 0;               // errno of the first failed write

    sf_count_t write(const char* data, sf_count_t count) {
        if (error != 0) return 0;
        switch (kind) {
        case Kind::file:
            if (!writeAll(fd, data, static_cast<std::size_t>(count))) {
                error = errno;
                return 0;
            }
            break;
        case Kind::count:
            if (position < kHeaderRoom) {
                const auto kept = std::min<sf_count_t>(count, kHeaderRoom - position);
                if (static_cast<sf_count_t>(header.size()) < position + kept) header.resize(position + kept);
                std::memcpy(header.data() + position, data, static_cast<std::size_t>(kept));
            }
            break;
        case Kind::pass: {
            // The header went first; libsndfile's own copies of it are dropped.
            const sf_count_t skip = std::clamp<sf_count_t>(headerBytes - position, 0, count);
            if (skip < count) {
                if (position + skip != sent) {
                    error = ESPIPE;  // a write behind the stream: it cannot go back
                    return 0;
                }
                if (!writeAll(fd, data + skip, static_cast<std::size_t>(count - skip))) {
                    error = errno;
                    return 0;
                }
                sent += count - skip;
            }
            break;
        }
        }
        position += count;
        length = std::max(length, position);
        return count;
    }

    sf_count_t seek(sf_count_t offset, int whence) {
        if (kind == Kind::file) {
            const off_t at = ::lseek(fd, offset, whence);
            if (at < 0) return -1;
            position = at;
            return at;
        }
        const sf_count_t base = whence == SEEK_SET ? 0 : whence == SEEK_CUR ? position : length;
        position = base + offset;
        return position;
    }

    sf_count_t fileLength() const {
        if (kind != Kind::file) return length;
        struct stat info {};
        return ::fstat(fd, &info) == 0 ? info.st_size : -1;
    }
};

SF_VIRTUAL_IO virtualIo() {
    SF_VIRTUAL_IO io{};
    io.get_filelen = [](void* t) { return static_cast<Target*>(t)->fileLength(); };
    io.seek = [](sf_count_t offset, int whence, void* t) { return static_cast<Target*>(t)->seek(offset, whence); };
    io.read = [](void* ptr, sf_count_t count, void* t) -> sf_count_t {
        // A file being written is never read back; nothing there to read.
        std::memset(ptr, 0, static_cast<std::size_t>(count));
        (void)t;
        return 0;
    };
    io.write = [](const void* ptr, sf_count_t count, void* t) {
        return static_cast<Target*>(t)->write(static_cast<const char*>(ptr), count);
    };
    io.tell = [](void* t) { return static_cast<Target*>(t)->position; };
    return io;
}

int subtypeOf(SampleFormat format) {
    switch (format) {
    case SampleFormat::s24:
        return SF_FORMAT_PCM_24;
    case SampleFormat::f32:
        return SF_FORMAT_FLOAT;
    case SampleFormat::s16:
        break;
    }
    return SF_FORMAT_PCM_16;
}

// TPDF dither: the sum of two independent uniform values of ±0.5 LSB, from a
// fixed seed so that the same choices always make the same file.
struct Tpdf {
    std::uint64_t state = 0x4B65737472616E65ULL;

    double next() {
        // splitmix64, whose 64 bits make both uniform values: fast, and far
        // longer than any file.
        std::uint64_t z = (state += 0x9E3779B97F4A7C15ULL);
        z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ULL;
        z = (z ^ (z >> 27)) * 0x94D049BB133111EBULL;
        z ^= z >> 31;
        // The halves' sum (33 bits) is exact as a double: one conversion.
        return static_cast<double>((z >> 32) + (z & 0xFFFFFFFFu)) * 0x1.0p-32 - 1.0;
    }
};

// `v` rounded to the nearest integer (ties to even) within ±top; NaN is silence.
inline std::int32_t rounded(double v, double top) {
    // Adding and taking away 1.5·2^52 rounds any |v| < 2^51 to the nearest
    // integer, ties to even, without a call into libm.
    constexpr double kRound = 6755399441055744.0;
    v = v == v ? v : 0.0;
    v = std::min(std::max(v, -top), top);
    return static_cast<std::int32_t>((v + kRound) - kRound);
}

// `n` samples × `scale`, plus the next values of `dither` (none when null),
// rounded into `out` within ±(scale − 1): two branch-free loops a compiler
// turns into vector code.
[[gnu::always_inline]] inline void quantizeLoop(const double* in, std::int32_t* out, std::size_t n, double scale,
                                                Tpdf* dither) {
    const double top = scale - 1.0;
    if (!dither) {
        for (std::size_t i = 0; i < n; ++i) out[i] = rounded(in[i] * scale, top);
        return;
    }
    Tpdf d = *dither;  // a local: the stores to `out` could otherwise alias it
    for (std::size_t i = 0; i < n; ++i) out[i] = rounded(in[i] * scale + d.next(), top);
    *dither = d;
}

#if defined(__x86_64__) && defined(__GNUC__) && !defined(__clang__)
// The same loops for processors with AVX-512, whose 64-bit products and
// conversions the dither needs to run as vectors. Every step is exact or one
// IEEE rounding (a product by a power of two is exact, so a fused
// multiply-add rounds the same), so both make the same samples.
[[gnu::target("arch=x86-64-v4")]] void quantizeWide(const double* in, std::int32_t* out, std::size_t n, double scale,
                                                     Tpdf* dither) {
    quantizeLoop(in, out, n, scale, dither);
}
#endif

void quantizeSamples(const double* in, std::int32_t* out, std::size_t n, double scale, Tpdf* dither) {
#if defined(__x86_64__) && defined(__GNUC__) && !defined(__clang__)
    // Chosen when first called rather than by the loader (an ifunc), which
    // sanitizers cannot follow.
    static const bool wide = __builtin_cpu_supports("x86-64-v4");
    if (wide) return quantizeWide(in, out, n, scale, dither);
#endif
    quantizeLoop(in, out, n, scale, dither);
}

// Writes packed samples through libsndfile on a thread of its own, one
// buffer behind the caller: the next buffer is computed while the last is
// written. Made, used and ended on one thread; libsndfile and the Target are
// touched by the writing thread only between hand() and the next wait.
class BehindWriter {
public:
    BehindWriter(SNDFILE* file, std::size_t bytes)
        : m_file(file), m_buffers{std::vector<unsigned char>(bytes), std::vector<unsigned char>(bytes)} {}
    ~BehindWriter() {
        if (!m_thread.joinable()) return;
        {
            const std::lock_guard lock(m_mutex);
            m_stop = true;
        }
        m_changed.notify_all();
        m_thread.join();
    }

    // The buffer to fill next, never the one being written, and its size [bytes].
    unsigned char* buffer() { return m_buffers[m_filling].data(); }
    std::size_t capacity() const { return m_buffers[0].size(); }

    // Starts writing the first `bytes` of buffer(); false if an earlier write failed.
    bool hand(std::size_t bytes) {
        if (!m_thread.joinable()) {
            try {
                m_thread = std::thread([this] { run(); });
            } catch (const std::system_error&) {
                // No thread to be had: written here and now, as slowly as that is.
                const auto size = static_cast<sf_count_t>(bytes);
                m_failed = m_failed || sf_write_raw(m_file, buffer(), size) != size;
                return !m_failed;
            }
        }
        std::unique_lock lock(m_mutex);
        m_changed.wait(lock, [this] { return m_handed == 0; });
        if (m_failed) return false;
        m_handed = bytes;
        m_writing = m_filling;
        m_filling ^= 1;
        lock.unlock();
        m_changed.notify_all();
        return true;
    }

    // Waits for the buffer being written; false if any write failed.
    bool wait() {
        std::unique_lock lock(m_mutex);
        m_changed.wait(lock, [this] { return m_handed == 0; });
        return !m_failed;
    }

private:
    void run() {
        std::unique_lock lock(m_mutex);
        for (;;) {
            m_changed.wait(lock, [this] { return m_handed != 0 || m_stop; });
            if (m_handed == 0) return;
            const auto bytes = static_cast<sf_count_t>(m_handed);
            const unsigned char* data = m_buffers[m_writing].data();
            lock.unlock();
            const bool ok = sf_write_raw(m_file, data, bytes) == bytes;
            lock.lock();
            m_failed = m_failed || !ok;
            m_handed = 0;
            m_changed.notify_all();
        }
    }

    SNDFILE* m_file;
    std::vector<unsigned char> m_buffers[2];
    int m_filling = 0;
    int m_writing = 0;
    std::mutex m_mutex;
    std::condition_variable m_changed;
    std::size_t m_handed = 0;  // [bytes] of m_buffers[m_writing] being written; 0 when none
    bool m_failed = false;
    bool m_stop = false;
    std::thread m_thread;
};

// Converts the caller's blocks to what libsndfile takes at the format and
// counts the frames, with the progress and the cancel between pieces.
class Sink final : public SoundBlockSink {
public:
    Sink(SNDFILE* file, const SoundFormat& format, std::int64_t frames, const WriteProgress& progress)
        : m_file(file), m_format(format), m_frames(frames), m_progress(progress),
          m_ints(kPieceFrames * static_cast<std::size_t>(format.channels)),
          m_behind(file, kHandFrames * static_cast<std::size_t>(format.channels) * 3),
          m_floats(kPieceFrames * static_cast<std::size_t>(format.channels)) {}

    bool write(const std::int16_t* samples, std::size_t frames) override {
        return pieces(frames, [&](std::size_t at, std::size_t count) -> sf_count_t {
            if (!drain()) return 0;
            const std::int16_t* in = samples + at * channels();
            if (m_format.format == SampleFormat::f32) {
                // At full scale ±1.0 (libsndfile would write the integers' values), exactly.
                const std::size_t n = count * channels();
                for (std::size_t i = 0; i < n; ++i) m_floats[i] = static_cast<float>(in[i]) / 32768.0f;
                return sf_writef_float(m_file, m_floats.data(), static_cast<sf_count_t>(count));
            }
            // libsndfile widens them exactly to 24 bits: x·256.
            return sf_writef_short(m_file, in, static_cast<sf_count_t>(count));
        });
    }

    bool write(const double* samples, std::size_t frames) override {
        return pieces(frames, [&](std::size_t at, std::size_t count) -> sf_count_t {
            const double* in = samples + at * channels();
            const std::size_t n = count * channels();
            switch (m_format.format) {
            case SampleFormat::f32:
                if (!drain()) return 0;
                for (std::size_t i = 0; i < n; ++i) m_floats[i] = static_cast<float>(in[i]);
                return sf_writef_float(m_file, m_floats.data(), static_cast<sf_count_t>(count));
            case SampleFormat::s24:
                return quantize(in, count, 8388608.0, 3);
            case SampleFormat::s16:
                return quantize(in, count, 32768.0, 2);
            }
            return 0;
        });
    }

    // Writes what waits to be written; false if a write failed. Due before
    // written() counts and before the file is closed.
    bool drain() {
        const bool handed = m_held == 0 || m_behind.hand(m_held);
        m_held = 0;
        return m_behind.wait() && handed;
    }

    std::int64_t written() const { return m_written; }
    bool cancelled() const { return m_cancelled; }

private:
    std::size_t channels() const { return static_cast<std::size_t>(m_format.channels); }

    // Rounds to the nearest step of `scale` (ties to even) after the dither,
    // held to ±(scale − 1) as the tables hold 16-bit samples to ±32767, and
    // packs `count` frames of them as the file holds them, `bytes` bytes
    // each, little-endian: libsndfile takes them as they are, with no
    // conversion of its own, and writes them while the next are computed.
    // Returns the frames taken, 0 when an earlier write failed.
    sf_count_t quantize(const double* in, std::size_t count, double scale, int bytes) {
        const std::size_t n = count * channels();
        quantizeSamples(in, m_ints.data(), n, scale, m_format.dither ? &m_dither : nullptr);
        unsigned char* packed = m_behind.buffer() + m_held;
        for (std::size_t i = 0; i < n; ++i) {
            const auto sample = static_cast<std::uint32_t>(m_ints[i]);
            for (int b = 0; b < bytes; ++b) *packed++ = static_cast<unsigned char>(sample >> (8 * b));
        }
        m_held += n * static_cast<std::size_t>(bytes);
        if (m_held + kPieceFrames * channels() * static_cast<std::size_t>(bytes) > m_behind.capacity()) {
            const std::size_t held = m_held;
            m_held = 0;
            if (!m_behind.hand(held)) return 0;
        }
        return static_cast<sf_count_t>(count);
    }

    template <typename Write>
    bool pieces(std::size_t frames, Write&& write) {
        if (m_cancelled || m_written + static_cast<std::int64_t>(frames) > m_frames) return false;
        for (std::size_t at = 0; at < frames; at += kPieceFrames) {
            const std::size_t count = std::min(kPieceFrames, frames - at);
            if (write(at, count) != static_cast<sf_count_t>(count)) return false;
            m_written += static_cast<std::int64_t>(count);
        }
        // Once a block, as the caller sees its progress.
        if (m_progress && !m_progress(kSamplesShare * double(m_written) / double(std::max<std::int64_t>(m_frames, 1)))) {
            m_cancelled = true;
            return false;
        }
        return true;
    }

    SNDFILE* m_file;
    SoundFormat m_format;
    std::int64_t m_frames;
    const WriteProgress& m_progress;
    std::int64_t m_written = 0;
    bool m_cancelled = false;
    Tpdf m_dither;
    std::vector<std::int32_t> m_ints;
    BehindWriter m_behind;  // 3 bytes a sample at most
    std::size_t m_held = 0;  // [bytes] packed in m_behind.buffer(), not yet handed
    std::vector<float> m_floats;
};

SNDFILE* openOn(Target& target, const SoundFormat& format, std::int64_t frames) {
    SF_VIRTUAL_IO io = virtualIo();
    SF_INFO info{};
    info.samplerate = format.rate;
    info.channels = format.channels;
    info.format = (NeedsRf64(format, frames) ? SF_FORMAT_RF64 : SF_FORMAT_WAV) | subtypeOf(format.format);
    SNDFILE* file = sf_open_virtual(&io, SFM_WRITE, &info, &target);
    if (file) {
        // The peak chunk would carry the time of writing: the same choices
        // must make the same file, and the header must be known before the samples.
        sf_command(file, SFC_SET_ADD_PEAK_CHUNK, nullptr, SF_FALSE);
    }
    return file;
}

// Why a write through libsndfile failed: the system's words where a write
// failed, libsndfile's otherwise.
QString failure(const Target& target, SNDFILE* file) {
    if (target.error != 0) return systemText(target.error);
    return QString::fromLocal8Bit(sf_strerror(file));
}

bool usable(const SoundFormat& format, std::int64_t frames, QString* error) {
    if (format.channels >= 1 && format.rate > 0 && frames >= 0) return true;
    if (error) *error = systemText(EINVAL);
    return false;
}

// Writes the whole file into `target`; false with `reason` set on a failure,
// with `cancelled` set (reason empty) on a cancel.
bool writeThrough(Target& target, const SoundFormat& format, std::int64_t frames, const SoundRender& render,
                  const WriteProgress& progress, QString& reason, bool& cancelled) {
    SNDFILE* file = openOn(target, format, frames);
    if (!file) {
        reason = failure(target, nullptr);
        return false;
    }
    Sink sink(file, format, frames, progress);
    const bool rendered = render(sink);
    // Every sample handed is written, and libsndfile is this thread's again,
    // before the checks and the close: after a stop too.
    const bool drained = sink.drain();
    cancelled = sink.cancelled();
    bool written = rendered && drained && sink.written() == frames;
    if (!written && !cancelled) {
        reason = target.error != 0 || sf_error(file) != SF_ERR_NO_ERROR ? failure(target, file) : systemText(EINVAL);
    }
    // Closing writes the header's final sizes.
    if (sf_close(file) != 0 && written) {
        written = false;
        reason = failure(target, nullptr);
    }
    if (written && target.error != 0) {
        written = false;
        reason = systemText(target.error);
    }
    return written;
}

QString fileKind(mode_t mode) {
    if (S_ISDIR(mode)) return QStringLiteral("a folder");
    if (S_ISCHR(mode) || S_ISBLK(mode)) return QStringLiteral("a device");
    if (S_ISFIFO(mode)) return QStringLiteral("a named pipe");
    if (S_ISSOCK(mode)) return QStringLiteral("a socket");
    return QStringLiteral("not a regular file");
}

// Why `target` could not be opened for saving, in the system's words: Qt's
// own text names the file again, or tells of the temporary file beside it.
QString openFailure(const QString& target, const QString& qtText) {
    const QByteArray name = QFile::encodeName(target);
    if (::access(name.constData(), F_OK) == 0) {
        // Opened for writing only to learn whether it may be: no truncation, nothing changes.
        const int fd = ::open(name.constData(), O_WRONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
        if (fd < 0) return systemText(errno);
        ::close(fd);
    }
    // The new contents go to a file made beside it first.
    const QByteArray folder = QFile::encodeName(QFileInfo(target).absolutePath());
    if (::access(folder.constData(), W_OK) != 0) return QStringLiteral("its folder: ") + systemText(errno);
    return QStringLiteral("no new file can be made in its folder (%1)").arg(qtText);
}

}  // namespace

QString ExportTarget(const QString& path, QString* error) {
    auto fail = [error](const QString& reason) {
        if (error) *error = reason;
        return QString();
    };
    QString at = path;
    for (int hops = 0;; ++hops) {
        const QByteArray name = QFile::encodeName(at);
        struct stat info {};
        if (::lstat(name.constData(), &info) != 0) {
            if (errno != ENOENT) return fail(systemText(errno));
            // Nothing there: a new file, in a folder that must exist for a
            // link's target (the write itself names a missing folder of the path given).
            if (at != path && !QFileInfo(QFileInfo(at).absolutePath()).isDir())
                return fail(QStringLiteral("'%1' is a link to '%2', whose folder does not exist").arg(path, at));
            return at;
        }
        if (S_ISREG(info.st_mode)) return at;
        if (!S_ISLNK(info.st_mode)) {
            const QString kind = fileKind(info.st_mode);
            return fail(at == path ? QStringLiteral("it is %1, not a regular file").arg(kind)
                                   : QStringLiteral("it links to '%1', which is %2, not a regular file").arg(at, kind));
        }
        if (hops == kMaxLinks) return fail(systemText(ELOOP));
        const QString target = QFile::symLinkTarget(at);  // absolute, one link further
        if (target.isEmpty()) return fail(systemText(EINVAL));
        at = QDir::cleanPath(target);
    }
}

const char* SampleFormatWord(SampleFormat format) {
    switch (format) {
    case SampleFormat::s24:
        return "s24";
    case SampleFormat::f32:
        return "f32";
    case SampleFormat::s16:
        break;
    }
    return "s16";
}

std::optional<SampleFormat> SampleFormatFromWord(std::string_view word) {
    for (const SampleFormat f : {SampleFormat::s16, SampleFormat::s24, SampleFormat::f32})
        if (word == SampleFormatWord(f)) return f;
    return std::nullopt;
}

int SampleBits(SampleFormat format) {
    switch (format) {
    case SampleFormat::s24:
        return 24;
    case SampleFormat::f32:
        return 32;
    case SampleFormat::s16:
        break;
    }
    return 16;
}

std::int64_t SoundDataBytes(const SoundFormat& format, std::int64_t frames) {
    return frames * format.channels * (SampleBits(format.format) / 8);
}

bool NeedsRf64(const SoundFormat& format, std::int64_t frames) { return SoundDataBytes(format, frames) > kRiffLimit; }

bool WriteSoundFile(const QString& path, const SoundFormat& format, std::int64_t frames, const SoundRender& render,
                    QString* error, const WriteProgress& progress) {
    auto fail = [error](const QString& reason) {
        if (error) *error = reason;
        return false;
    };
    if (!usable(format, frames, error)) return false;
    QString why;
    const QString target = ExportTarget(path, &why);
    if (target.isEmpty()) return fail(why);
    QSaveFile file(target);
    // Written through the handle only: nothing waits in Qt's buffer.
    if (!file.open(QIODevice::WriteOnly | QIODevice::Unbuffered)) return fail(openFailure(target, file.errorString()));

    Target out;
    out.fd = file.handle();
    QString reason;
    bool cancelled = false;
    bool written = writeThrough(out, format, frames, render, progress, reason, cancelled);
    // On the disk before the rename: commit() would sync too, and could not
    // be cancelled meanwhile, seconds for an hour's file.
    if (written && ::fsync(file.handle()) != 0) {
        written = false;
        reason = systemText(errno);
    }
    cancelled = cancelled || (written && progress && !progress(1.0));
    if (!written || cancelled) {
        file.cancelWriting();
        return fail(cancelled ? QString() : reason);
    }
    if (!file.commit()) return fail(file.errorString());
    return true;
}

bool WriteSoundStream(int fd, const SoundFormat& format, std::int64_t frames, const SoundRender& render,
                      QString* error) {
    auto fail = [error](const QString& reason) {
        if (error) *error = reason;
        return false;
    };
    if (!usable(format, frames, error)) return false;
    // A pass that writes nothing learns the header libsndfile writes once
    // every sample is in: raw bytes of the right count stand for the samples.
    Target dry;
    dry.kind = Target::Kind::count;
    SNDFILE* file = openOn(dry, format, frames);
    if (!file) return fail(failure(dry, nullptr));
    const sf_count_t headerBytes = dry.length;
    static const std::array<char, 65536> kZeros{};
    // Whole frames each time, as libsndfile takes raw bytes.
    const std::int64_t piece = static_cast<std::int64_t>(kZeros.size()) / SoundDataBytes(format, 1) * SoundDataBytes(format, 1);
    for (std::int64_t left = SoundDataBytes(format, frames); left > 0;) {
        const auto n = std::min<std::int64_t>(left, piece);
        if (sf_write_raw(file, kZeros.data(), n) != n) {
            const QString reason = failure(dry, file);
            sf_close(file);
            return fail(reason);
        }
        left -= n;
    }
    if (sf_close(file) != 0 || headerBytes > kHeaderRoom || static_cast<sf_count_t>(dry.header.size()) < headerBytes)
        return fail(systemText(EIO));
    if (!writeAll(fd, dry.header.data(), static_cast<std::size_t>(headerBytes))) return fail(systemText(errno));

    Target out;
    out.kind = Target::Kind::pass;
    out.fd = fd;
    out.headerBytes = headerBytes;
    out.sent = headerBytes;
    QString reason;
    bool cancelled = false;
    if (!writeThrough(out, format, frames, render, {}, reason, cancelled)) return fail(reason);
    return true;
}
