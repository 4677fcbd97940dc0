#include "app/wav_export.h"

#include <QSaveFile>
#include <QtEndian>

#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <vector>

namespace {
// The part of the progress the samples make; the rest is flushing them to the disk.
constexpr double kSamplesShare = 0.99;
}  // namespace

bool WriteWaveFile(const QString& path, std::int64_t frames, std::int32_t rate,
                   const std::function<bool(const SignalSink&)>& render, QString* error, const WriteProgress& progress) {
    auto fail = [error](const QString& reason) {
        if (error) *error = reason;
        return false;
    };
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly)) return fail(file.errorString());

    const auto header = WaveFileHeader(static_cast<std::uint32_t>(frames), rate);
    bool written = file.write(reinterpret_cast<const char*>(header.data()), header.size()) == qint64(header.size());

    // The samples little-endian whatever the host's order, as the device takes them.
    std::vector<audio_sample> piece;
    std::int64_t done = 0;
    bool cancelled = false;
    written = written && render([&](const audio_sample* samples, std::size_t count) {
                  piece.resize(2 * count);
                  qToLittleEndian<qint16>(samples, static_cast<qsizetype>(2 * count), piece.data());
                  const qint64 bytes = qint64(piece.size() * sizeof(audio_sample));
                  if (file.write(reinterpret_cast<const char*>(piece.data()), bytes) != bytes) return false;
                  done += static_cast<std::int64_t>(count);
                  cancelled = progress && !progress(kSamplesShare * double(done) / double(frames));
                  return !cancelled;
              });
    // On the disk before the rename: commit() would sync too, and could not
    // be cancelled meanwhile, seconds for an hour's file.
    QString reason;
    if (!written) {
        reason = file.errorString();
    } else if (!file.flush()) {
        written = false;
        reason = file.errorString();
    } else if (::fsync(file.handle()) != 0) {
        written = false;
        reason = QString::fromLocal8Bit(std::strerror(errno));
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
