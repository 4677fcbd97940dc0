#include "app/wav_export.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QtEndian>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <vector>

namespace {
// The part of the progress the samples make; the rest is flushing them to the disk.
constexpr double kSamplesShare = 0.99;
// Links followed before a chain is taken for a loop, as the system's own limit.
constexpr int kMaxLinks = 40;

QString systemText(int code) { return QString::fromLocal8Bit(std::strerror(code)); }

// Writes all `bytes` to `fd`, again after an interruption; errno tells why not.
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

// The header, then the samples little-endian whatever the host's order, as
// the device takes them, straight to `fd`: Qt's own writes lose the errno
// ("Unknown error" for a full disk). False with errno set on a failed write;
// `cancelled` set when the progress said stop.
bool writeWave(int fd, std::int64_t frames, std::int32_t rate, const std::function<bool(const SignalSink&)>& render,
               const WriteProgress& progress, bool& cancelled) {
    const auto header = WaveFileHeader(static_cast<std::uint32_t>(frames), rate);
    if (!writeAll(fd, reinterpret_cast<const char*>(header.data()), header.size())) return false;
    std::vector<audio_sample> piece;
    std::int64_t done = 0;
    bool failed = false;
    const bool rendered = render([&](const audio_sample* samples, std::size_t count) {
        piece.resize(2 * count);
        qToLittleEndian<qint16>(samples, static_cast<qsizetype>(2 * count), piece.data());
        if (!writeAll(fd, reinterpret_cast<const char*>(piece.data()), piece.size() * sizeof(audio_sample))) {
            failed = true;
            return false;
        }
        done += static_cast<std::int64_t>(count);
        cancelled = progress && !progress(kSamplesShare * double(done) / double(frames));
        return !cancelled;
    });
    if (!rendered && !failed && !cancelled) errno = EINVAL;  // the renderer stopped on its own
    return rendered;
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

bool WriteWaveStream(int fd, std::int64_t frames, std::int32_t rate,
                     const std::function<bool(const SignalSink&)>& render, QString* error) {
    bool cancelled = false;
    if (writeWave(fd, frames, rate, render, {}, cancelled)) return true;
    if (error) *error = systemText(errno);
    return false;
}

bool WriteWaveFile(const QString& path, std::int64_t frames, std::int32_t rate,
                   const std::function<bool(const SignalSink&)>& render, QString* error, const WriteProgress& progress) {
    auto fail = [error](const QString& reason) {
        if (error) *error = reason;
        return false;
    };
    QString why;
    const QString target = ExportTarget(path, &why);
    if (target.isEmpty()) return fail(why);
    QSaveFile file(target);
    // Written through the handle only: nothing waits in Qt's buffer.
    if (!file.open(QIODevice::WriteOnly | QIODevice::Unbuffered)) return fail(openFailure(target, file.errorString()));

    bool cancelled = false;
    bool written = writeWave(file.handle(), frames, rate, render, progress, cancelled);
    // On the disk before the rename: commit() would sync too, and could not
    // be cancelled meanwhile, seconds for an hour's file.
    QString reason;
    if (!written) {
        reason = systemText(errno);
    } else if (::fsync(file.handle()) != 0) {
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

bool WriteSignalFile(const QString& path, const SignalChoices& choices, QString* error, const WriteProgress& progress) {
    const std::int64_t frames = SignalFrames(choices);
    if (frames < 0) {
        if (error) {
            if (!IsOutputRate(choices.rate))
                *error = QStringLiteral("%1 Hz is not a rate a file is written at.").arg(choices.rate);
            else if (UsableRange(choices.f_min, choices.f_max))
                *error = QStringLiteral("F1 and F2 must be at most %1 Hz, the highest frequency at %2 Hz.")
                             .arg(HighestFrequency(choices.rate))
                             .arg(choices.rate);
            else
                *error = QStringLiteral("These choices cannot be played (F1 and F2 must be above 0 Hz).");
        }
        return false;
    }
    return WriteWaveFile(
        path, frames, choices.rate, [&choices](const SignalSink& sink) { return RenderSignal(choices, sink); }, error,
        progress);
}

BackgroundSignalFile::BackgroundSignalFile(const QString& path, const SignalChoices& choices)
    : m_state(std::make_shared<State>()), m_thread([state = m_state, path, choices] {
          QString reason;
          const bool written = WriteSignalFile(path, choices, &reason, [&state](double done) {
              state->progress.store(done, std::memory_order_relaxed);
              return !state->cancel.load(std::memory_order_relaxed);
          });
          state->written = written;
          state->error = reason;
          {
              const std::lock_guard lock(state->mutex);
              state->finished.store(true, std::memory_order_release);
          }
          state->ended.notify_all();
      }) {}

BackgroundSignalFile::~BackgroundSignalFile() {
    cancel();
    std::unique_lock lock(m_state->mutex);
    const bool ended = m_state->ended.wait_for(lock, std::chrono::milliseconds(kLetGoMs),
                                               [this] { return m_state->finished.load(std::memory_order_acquire); });
    lock.unlock();
    if (ended)
        m_thread.join();
    else
        m_thread.detach();
}
