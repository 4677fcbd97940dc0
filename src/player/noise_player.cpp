#include "player/noise_player.h"

#include <QCoreApplication>
#include <QThreadPool>

#include "dsp/signal_types.h"
#include "platform/qt/noise_loop.h"
#include "platform/device/output_devices.h"
#include "platform/qt/resources.h"
#include "platform/sound/sound_player.h"
#include "platform/sound/wave_image.h"
#include "player/sound_output.h"

namespace {
// The loop made for a rate or a level that the sound player was last given.
// The sound may outlive its player (the window's noise ends with the
// program): it is let go only once another plays, and never at exit.
std::vector<std::uint8_t>& playedImage() {
    static auto* image = new std::vector<std::uint8_t>;
    return *image;
}

// The noise player whose handlers the sound player holds now, if any.
const NoisePlayer* g_watcher = nullptr;
}  // namespace

NoisePlayer::~NoisePlayer() {
    // The sound may play on (the window's noise ends with the program), but
    // its later notices must not reach a player that is gone.
    if (g_watcher != this) return;
    g_watcher = nullptr;
    onSoundPlayFailure({});
    soundOutput().onEnd({});
}

std::int32_t NoisePlayer::rate() { return outputPlayRate(); }

bool NoisePlayer::play(NoiseKind kind, double levelDb, std::optional<Speaker> speaker) {
    cancelStart();
    const std::int32_t r = rate();
    // Without an event loop to answer on (no application) the loop is made here.
    if (m_onWorker && !NoiseImageMade(kind, r) && QCoreApplication::instance() != nullptr)
        return startWhenMade(kind, r, levelDb, speaker);
    // The stored loop as it is stored, through the resource, as ever.
    if (!speaker && NoiseStored(kind) && r == kSampleRate && levelDb == 0.0) return PlayWaveResource(NoiseResourceName(kind));
    return playLeveled(LeveledNoiseImage(kind, r, levelDb), speaker);
}

bool NoisePlayer::playLeveled(std::vector<std::uint8_t> image, std::optional<Speaker> speaker) {
    if (image.empty()) {
        m_playing = false;
        m_report({PlayerFailure::Kind::noNoise});
        return false;
    }
    if (!playImage(image.data(), speaker)) return false;
    playedImage().swap(image);  // the one before is no longer played
    return true;
}

bool NoisePlayer::startWhenMade(NoiseKind kind, std::int32_t rate, double levelDb, std::optional<Speaker> speaker) {
    m_starting = true;
    const std::uint64_t call = m_calls;
    std::weak_ptr<NoisePlayer*> self = m_self;
    QThreadPool::globalInstance()->start([kind, rate, levelDb, speaker, call, self] {
        // The copy at the level, and the levels the status line reads, are
        // made here too: the window's thread only hands the bytes over.
        auto image = std::make_shared<std::vector<std::uint8_t>>(LeveledNoiseImage(kind, rate, levelDb));
        static_cast<void>(MeasureNoise(kind, rate, levelDb));
        QCoreApplication* app = QCoreApplication::instance();
        if (app == nullptr) return;
        QMetaObject::invokeMethod(
            app,
            [kind, rate, levelDb, speaker, call, self, image] {
                // The player may be gone, or asked for something else since.
                const auto player = self.lock();
                if (!player || (*player)->m_calls != call) return;
                NoisePlayer& p = **player;
                bool played = false;
                if (NoisePlayer::rate() == rate) {
                    p.cancelStart();
                    played = p.playLeveled(std::move(*image), speaker);
                } else {
                    // The output moved to another rate meanwhile: play() makes
                    // the loop at that one, again on a worker, and that one
                    // reports the start.
                    played = p.play(kind, levelDb, speaker);
                }
                if (played && !p.m_starting && p.m_started) p.m_started();
            },
            Qt::QueuedConnection);
    });
    return true;
}

void NoisePlayer::cancelStart() {
    ++m_calls;
    m_starting = false;
}

void NoisePlayer::stop() {
    cancelStart();
    m_playedOut.cancel();
    soundOutput().stop();
    m_playing = false;
}

bool NoisePlayer::PlayWaveResource(const wchar_t* name) {
    cancelStart();
    // A missing loop plays nothing; the window never said so, the command
    // line does.
    m_playing = false;
    const HRSRC found = FindResourceW(0, name, L"WAVE");
    const HRESLOAD loaded = found != 0 ? LoadResource(0, found) : 0;
    const void* image = loaded != 0 ? LockResource(loaded) : nullptr;
    if (image == nullptr) {
        m_report({PlayerFailure::Kind::noNoise});
        return false;
    }
    return playImage(image);
}

void NoisePlayer::watchFailures() {
    // The server's answer to the start, and a failure while it plays (the
    // device gone, the server lost or hung), come later, by message.
    g_watcher = this;
    onSoundPlayStart({});  // a walk's, if one played before
    onSoundPlayFailure([this](MMRESULT why) {
        m_playing = false;
        m_report(SoundFailure(why));
    });
}

bool NoisePlayer::playFor(NoiseKind kind, double levelDb, std::int64_t frames, std::function<void()> ended,
                          std::optional<Speaker> speaker) {
    cancelStart();
    m_playedOut.cancel();
    m_playing = false;
    std::vector<std::uint8_t> image = LeveledNoiseImage(kind, rate(), levelDb);
    if (image.empty() || frames <= 0) {
        m_report({PlayerFailure::Kind::noNoise});
        return false;
    }
    watchFailures();
    soundOutput().onEnd([this, ended = std::move(ended)] {
        m_playing = false;
        m_playedOut.await(ended);
    });
    if (!soundOutput().playFrames(image.data(), image.size(), static_cast<std::uint64_t>(frames), speaker)) {
        m_report(SoundFailure(soundPlayFailure()));
        return false;
    }
    playedImage().swap(image);
    m_playing = true;
    return true;
}

bool NoisePlayer::playImage(const void* image, std::optional<Speaker> speaker) {
    // An image of ours or a stored one: its RIFF header bounds it.
    m_playedOut.cancel();
    m_playing = false;
    watchFailures();
    constexpr UINT kFlags = SND_ASYNC | SND_MEMORY | SND_LOOP;
    const auto* bytes = static_cast<const std::uint8_t*>(image);
    SoundOutput& output = soundOutput();
    if (speaker ? output.playOnSpeaker(image, WaveImageExtent(bytes), *speaker, kFlags) : output.play(image, kFlags)) {
        m_playing = true;
        return true;
    }
    m_report(SoundFailure(soundPlayFailure()));
    return false;
}
