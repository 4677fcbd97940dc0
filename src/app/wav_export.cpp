#include "app/wav_export.h"

#include <chrono>

#include "dsp/high_resolution.h"

namespace {

// A renderer of 16-bit stereo pieces as the writer takes them.
SoundRender pieces(const std::function<bool(const SignalSink&)>& render) {
    return [&render](SoundBlockSink& sink) {
        return render([&sink](const audio_sample* samples, std::size_t frames) { return sink.write(samples, frames); });
    };
}

}  // namespace

bool WriteWaveStream(int fd, std::int64_t frames, std::int32_t rate,
                     const std::function<bool(const SignalSink&)>& render, QString* error, SampleFormat format) {
    return WriteSoundStream(fd, SoundFormat{rate, kChannels, format}, frames, pieces(render), error);
}

bool WriteWaveFile(const QString& path, std::int64_t frames, std::int32_t rate,
                   const std::function<bool(const SignalSink&)>& render, QString* error, const WriteProgress& progress,
                   SampleFormat format) {
    return WriteSoundFile(path, SoundFormat{rate, kChannels, format}, frames, pieces(render), error, progress);
}

bool UsesHighResolution(const SignalFileFormat& format) {
    return format.format != SampleFormat::s16 || format.highResolution;
}

bool DitherApplies(const SignalFileFormat& format) {
    return UsesHighResolution(format) && format.format != SampleFormat::f32;
}

SoundRender SignalRender(const SignalChoices& choices, const SignalFileFormat& format) {
    if (!UsesHighResolution(format)) {
        return [&choices](SoundBlockSink& sink) {
            return RenderSignal(choices, [&sink](const audio_sample* samples, std::size_t frames) {
                return sink.write(samples, frames);
            });
        };
    }
    return [&choices](SoundBlockSink& sink) {
        return RenderSignalHighResolution(choices, [&sink](const double* samples, std::size_t frames) {
            return sink.write(samples, frames);
        });
    };
}

namespace {

// Why `choices` cannot be written, when SignalFrames refuses them.
QString refusal(const SignalChoices& choices) {
    if (!IsOutputRate(choices.rate)) return QStringLiteral("%1 Hz is not a rate a file is written at.").arg(choices.rate);
    if (UsableRange(choices.f_min, choices.f_max))
        return QStringLiteral("F1 and F2 must be at most %1 Hz, the highest frequency at %2 Hz.")
            .arg(HighestFrequency(choices.rate))
            .arg(choices.rate);
    return QStringLiteral("These choices cannot be played (F1 and F2 must be above 0 Hz).");
}

SoundFormat soundFormat(const SignalChoices& choices, const SignalFileFormat& format) {
    return SoundFormat{choices.rate, kChannels, format.format, format.dither};
}

}  // namespace

bool WriteSignalFile(const QString& path, const SignalChoices& choices, QString* error, const WriteProgress& progress,
                     const SignalFileFormat& format) {
    const std::int64_t frames = SignalFrames(choices);
    if (frames < 0) {
        if (error) *error = refusal(choices);
        return false;
    }
    return WriteSoundFile(path, soundFormat(choices, format), frames, SignalRender(choices, format), error, progress);
}

bool WriteSignalStream(int fd, const SignalChoices& choices, const SignalFileFormat& format, QString* error) {
    const std::int64_t frames = SignalFrames(choices);
    if (frames < 0) {
        if (error) *error = refusal(choices);
        return false;
    }
    return WriteSoundStream(fd, soundFormat(choices, format), frames, SignalRender(choices, format), error);
}

BackgroundSignalFile::BackgroundSignalFile(const QString& path, const SignalChoices& choices,
                                           const SignalFileFormat& format)
    : m_state(std::make_shared<State>()), m_thread([state = m_state, path, choices, format] {
          QString reason;
          const bool written = WriteSignalFile(path, choices, &reason, [&state](double done) {
              state->progress.store(done, std::memory_order_relaxed);
              return !state->cancel.load(std::memory_order_relaxed);
          }, format);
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
