#include "app/wav_export.h"

#include <chrono>

namespace {

// A renderer of 16-bit stereo pieces as the writer takes them.
SoundRender pieces(const std::function<bool(const SignalSink&)>& render) {
    return [&render](SoundBlockSink& sink) {
        return render([&sink](const audio_sample* samples, std::size_t frames) { return sink.write(samples, frames); });
    };
}

}  // namespace

bool WriteWaveStream(int fd, std::int64_t frames, std::int32_t rate,
                     const std::function<bool(const SignalSink&)>& render, QString* error) {
    return WriteSoundStream(fd, SoundFormat{rate, kChannels, SampleFormat::s16}, frames, pieces(render), error);
}

bool WriteWaveFile(const QString& path, std::int64_t frames, std::int32_t rate,
                   const std::function<bool(const SignalSink&)>& render, QString* error, const WriteProgress& progress) {
    return WriteSoundFile(path, SoundFormat{rate, kChannels, SampleFormat::s16}, frames, pieces(render), error,
                          progress);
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
