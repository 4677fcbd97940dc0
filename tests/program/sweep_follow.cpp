/*
 * Checks a recording of the sink against the program's own export, sample for sample, and puts the
 * result into words. exportedSamples() runs the built program to get the reference; followStereo()
 * splits both signals into channels and lets follow() walk each pair on its own, so a hole in one
 * channel does not disturb the other. rms() measures level instead and skips the frames
 * holeFrames() marks. Nothing is kept between calls; the rate is read from the environment each
 * time.
 */
#include "sweep_follow.h"

#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <sstream>

#include "dsp/signal.h"

// An empty variable counts as unset. The text must be a plain number, since atol() turns anything
// else into 0.
std::int32_t sinkRate() {
    const char* given = std::getenv("KESTRANE_TEST_RATE");
    return given && *given ? std::int32_t(std::atol(given)) : kSampleRate;
}

// With an odd sample count the left channel comes out one longer: 5 samples give 3 left and 2
// right.
std::vector<std::int16_t> channel(const std::vector<std::int16_t>& stereo, std::size_t which) {
    std::vector<std::int16_t> out;
    out.reserve(stereo.size() / 2);
    for (std::size_t i = which; i < stereo.size(); i += 2) out.push_back(stereo[i]);
    return out;
}

namespace {
// A run reaching past either end is no match, which also keeps std::equal inside both vectors.
bool sameRun(const std::vector<std::int16_t>& recorded, std::size_t at, const std::vector<std::int16_t>& sweep,
             std::size_t from, std::size_t length) {
    if (at + length > recorded.size() || from + length > sweep.size()) return false;
    return std::equal(sweep.begin() + long(from), sweep.begin() + long(from + length), recorded.begin() + long(at));
}
}  // namespace

Followed follow(const std::vector<std::int16_t>& recorded, const std::vector<std::int16_t>& sweep) {
    constexpr std::size_t kResume = 64;  // [frames] that must match where the sweep resumes
    Followed out;
    // Set before the search so that both early returns, an all-silent recording and one whose
    // start matches nowhere, report a break at frame 0.
    out.brokenAt = 0;
    const auto first = std::find_if(recorded.begin(), recorded.end(), [](std::int16_t v) { return v != 0; });
    if (first == recorded.end()) return out;
    std::size_t at = std::size_t(first - recorded.begin());
    // A stream starting on an idle sink loses its first milliseconds.
    std::optional<std::size_t> k;
    // The recording starts on a non-zero sample, so silence opening the sweep has to be skipped
    // here too and counts as lost. At 44100 the offsets tried are 0 to 4409.
    for (std::size_t j = 0; j < std::size_t(sinkRate()) / 10 && !k; ++j)
        if (sameRun(recorded, at, sweep, j, 256)) k = j;
    if (!k) return out;
    out.lostAtStart = *k;
    out.brokenAt.reset();
    for (std::size_t i = *k; i < sweep.size();) {
        if (at < recorded.size() && recorded[at] == sweep[i]) {
            ++i;
            ++at;
            continue;
        }
        // If the sweep resumes on a sample that is itself zero, that zero is counted as silence
        // and `resumes` moves on by one as well, so gained() stays the same.
        std::size_t silence = 0;
        while (at + silence < recorded.size() && recorded[at + silence] == 0) ++silence;
        if (at + silence + kResume > recorded.size()) {
            out.ranOut = true;
            out.brokenAt = i;
            return out;
        }
        std::optional<std::size_t> resumes;
        // The nearest resumption wins. Leaving the sweep at 1000 with 512 silent frames tries 1000
        // (silence inserted, 512 gained), goes through 1512 (frames replaced, none gained) and
        // ends at 3560. Without silence, frame i has just failed to match, so the search starts
        // one later. Near the sweep's end fewer than kResume frames are compared.
        for (std::size_t j = i + (silence == 0 ? 1 : 0); j <= i + silence + kMaxLost && j < sweep.size() && !resumes; ++j)
            if (sameRun(recorded, at + silence, sweep, j, std::min(kResume, sweep.size() - j))) resumes = j;
        if (!resumes) {
            out.brokenAt = i;
            return out;
        }
        out.holes.push_back({i, silence, *resumes});
        at += silence;
        i = *resumes;
    }
    // Reached only when the whole sweep was followed; after a break endAt stays 0, so compare the
    // channels' ends only when neither is broken.
    out.endAt = at;
    return out;
}

FollowedStereo followStereo(const std::vector<std::int16_t>& recorded, const std::vector<std::int16_t>& sweep) {
    return {follow(channel(recorded, 0), channel(sweep, 0)), follow(channel(recorded, 1), channel(sweep, 1))};
}

std::string describe(const Followed& f, bool inChunks) {
    const std::size_t chunk = std::size_t(ChunkFrames(sinkRate()));
    std::ostringstream text;
    std::size_t silence = 0;
    for (const Hole& h : f.holes) silence += h.silence;
    text << f.holes.size() << " holes, " << silence << " silent frames, " << f.gained() << " frames gained overall";
    for (std::size_t i = 0; i < f.holes.size() && i < 8; ++i) {
        const Hole& h = f.holes[i];
        text << (i == 0 ? " (" : "; ") << "at " << h.frame;
        if (inChunks) text << " = chunk " << h.frame / chunk << "+" << h.frame % chunk;
        text << ": " << h.silence << " silent";
        if (h.resumes > h.frame) text << " for " << h.resumes - h.frame;
    }
    if (!f.holes.empty()) text << (f.holes.size() > 8 ? "; ...)" : ")");
    text << "; " << f.lostAtStart << " frames lost at the start";
    // Tested first because running out sets brokenAt as well.
    if (f.ranOut) text << "; the recording ended at frame " << *f.brokenAt;
    else if (f.brokenAt) text << "; LEFT THE SWEEP at frame " << *f.brokenAt << " (chunk " << *f.brokenAt / chunk << ")";
    return text.str();
}

std::string describe(const FollowedStereo& f, bool inChunks) {
    return "left: " + describe(f.left, inChunks) + "\n    right: " + describe(f.right, inChunks) +
           (f.inStep() ? "" : "\n    channels out of step");
}

std::vector<bool> holeFrames(const std::vector<std::int16_t>& s) {
    std::vector<bool> hole(s.size() / 2, false);
    std::size_t run = 0;
    // Goes one step past the last frame so that a run lasting to the end is closed too. Silence in
    // frames 100 to 163 is marked when f reaches 164; both channels must be silent.
    for (std::size_t f = 0; f <= hole.size(); ++f) {
        if (f < hole.size() && s[2 * f] == 0 && s[2 * f + 1] == 0) {
            ++run;
            continue;
        }
        if (run >= kHoleFrames) std::fill(hole.begin() + long(f - run), hole.begin() + long(f), true);
        run = 0;
    }
    return hole;
}

double rms(const std::vector<std::int16_t>& s, std::size_t from, std::size_t count) {
    const std::vector<bool> hole = holeFrames(s);
    double sum = 0;
    std::size_t n = 0;
    for (std::size_t i = from; i < from + count && i < s.size(); ++i) {
        // `from` and `count` are in samples, two to a frame, hence i / 2.
        if (i / 2 >= hole.size() || hole[i / 2]) continue;  // a half-written last frame, or a hole
        sum += double(s[i]) * s[i];
        ++n;
    }
    return n == 0 ? 0.0 : std::sqrt(sum / double(n));
}

std::vector<std::int16_t> exportedSamples(const QStringList& args, const QProcessEnvironment& environment) {
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("export.wav"));
    QProcess p;
    p.setProcessEnvironment(environment);
    p.start(QStringLiteral(KESTRANE_BINARY), args + QStringList{QStringLiteral("--export"), path, QStringLiteral("--rate"),
                                                                 QString::number(sinkRate())});
    if (!p.waitForFinished(60000) || p.exitCode() != 0) return {};
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) return {};
    const QByteArray data = file.readAll();
    if (data.size() <= 44) return {};
    // An odd last byte is dropped by the division. The copy below takes the bytes in the machine's
    // own order, so it relies on a little-endian host.
    std::vector<std::int16_t> out(static_cast<std::size_t>(data.size() - 44) / 2);
    std::memcpy(out.data(), data.constData() + 44, out.size() * 2);
    return out;
}
