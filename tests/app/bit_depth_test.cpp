// Bit depth: the sound-file writer read back by libsndfile's reader, 16-bit
// exports against fixtures made before the writer changed, the purity of the
// double-precision tone measured from the file by another program, and the
// options that choose a depth, a dither and a level.
#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QTemporaryDir>

#include <gtest/gtest.h>
#include <sndfile.h>
#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <csignal>
#include <cstring>
#include <thread>
#include <vector>

#include "app/command_line.h"
#include "app/sound_file.h"
#include "app/wav_export.h"
#include "export_support.h"

namespace {

// What libsndfile's reader finds in a file: its header and every sample as a double.
struct ReadBack {
    SF_INFO info{};
    std::vector<double> samples;
};

// Opening fills in the header first, and its frame and channel counts size the buffer. A file that
// cannot be opened comes back with no samples, so it is the caller's comparison that fails.
ReadBack readBack(const QString& path) {
    ReadBack r;
    SNDFILE* f = sf_open(QFile::encodeName(path).constData(), SFM_READ, &r.info);
    if (!f) return r;
    r.samples.resize(static_cast<std::size_t>(r.info.frames * r.info.channels));
    // The readf call counts frames, not single values: 100 stereo frames fill 200 doubles, which
    // is why the buffer is sized by frames times channels.
    sf_readf_double(f, r.samples.data(), r.info.frames);
    sf_close(f);
    return r;
}

// A renderer sending `blocks` in order.
template <typename T>
SoundRender blocksOf(const std::vector<std::vector<T>>& blocks, int channels) {
    // The blocks are captured by reference, so the caller's vector must outlive the renderer. The
    // sink is given a count of frames, and the division drops a partial frame, so each block
    // should hold a multiple of `channels` samples.
    return [&blocks, channels](SoundBlockSink& sink) {
        for (const auto& b : blocks)
            if (!sink.write(b.data(), b.size() / static_cast<std::size_t>(channels))) return false;
        // Reached only when the sink took every block; a refused block ends the rendering with
        // false above.
        return true;
    };
}

// The two lists run in parallel: kSubtypes[f] is what the reader must report for a file written as
// kFormats[f]. A format added to one needs its partner at the same place in the other, and the
// loop bound of 3 in the test below raised.
constexpr int kSubtypes[] = {SF_FORMAT_PCM_16, SF_FORMAT_PCM_24, SF_FORMAT_FLOAT};
constexpr SampleFormat kFormats[] = {SampleFormat::s16, SampleFormat::s24, SampleFormat::f32};

TEST(SoundFile, SixteenBitSamplesAreExactAtEveryDepthAndChannelCount) {
    QTemporaryDir dir;
    for (int channels : {1, 2, 6}) {
        for (int f = 0; f < 3; ++f) {
            // Every 16-bit value once, in two blocks of different sizes.
            std::vector<std::vector<std::int16_t>> blocks(2);
            for (int v = -32768; v <= 32767; ++v)
                blocks[v < 1000 ? 0 : 1].push_back(static_cast<std::int16_t>(v));
            const std::size_t total = blocks[0].size() + blocks[1].size();
            // Each block must hold whole frames. The blocks start with 33768 and 31768 values; at
            // six channels the second loses 4, so 32764 to 32767 are not sent and 65532 samples
            // make 10922 frames. At one and two channels nothing is cut.
            for (auto& b : blocks) b.resize(b.size() - b.size() % channels);
            const std::int64_t frames = static_cast<std::int64_t>((blocks[0].size() + blocks[1].size()) / channels);
            ASSERT_GT(total, 0u);
            const QString path = dir.filePath(QStringLiteral("int.wav"));
            QString error;
            ASSERT_TRUE(WriteSoundFile(path, SoundFormat{96000, channels, kFormats[f]}, frames, blocksOf(blocks, channels), &error))
                << error.toStdString();
            const ReadBack r = readBack(path);
            EXPECT_EQ(r.info.format, SF_FORMAT_WAV | kSubtypes[f]) << channels << " " << f;
            EXPECT_EQ(r.info.samplerate, 96000);
            EXPECT_EQ(r.info.channels, channels);
            ASSERT_EQ(r.info.frames, frames);
            // The reader scales integers to a full scale of 1.0. A 16-bit value is exact at 24
            // bits, as v * 256 of 8388608, and exact as a float, so one list serves all three
            // formats and is compared without a tolerance.
            std::vector<double> expected;
            for (const auto& b : blocks)
                for (const std::int16_t v : b) expected.push_back(v / 32768.0);
            EXPECT_TRUE(r.samples == expected) << channels << " channels, format " << f;
        }
    }
}

TEST(SoundFile, DoublesAreRoundedToTheNearestAndHeldBelowFullScaleWithoutDither) {
    QTemporaryDir dir;
    // The inputs sit on the edges of the conversion: 1.0, -1.0 and 2.0 must stop one step inside
    // full scale, 1.5 and 2.5 steps of 16 bits are ties that must both go to the even neighbour 2,
    // and a NaN must come out as 0.
    const std::vector<double> in = {0.0, 1.0, -1.0, 2.0, 0.5, -0.25, 1.5 / 32768.0, 2.5 / 32768.0, -0.49 / 8388608.0, std::nan("")};
    struct Case {
        SampleFormat format;
        std::vector<double> out;  // as the reader gives them, full scale ±1.0
    };
    // One step at 16 and at 24 bits. The values that are ties at 16 bits are whole at 24, where
    // 1.5 * s is 384 * t, so the second row expects them back unchanged.
    const double s = 1.0 / 32768.0, t = 1.0 / 8388608.0;
    const Case cases[] = {
        {SampleFormat::s16, {0, 32767 * s, -32767 * s, 32767 * s, 0.5, -0.25, 2 * s, 2 * s, 0, 0}},
        {SampleFormat::s24, {0, 8388607 * t, -8388607 * t, 8388607 * t, 0.5, -0.25, 1.5 * s, 2.5 * s, 0, 0}},
    };
    for (const Case& c : cases) {
        const QString path = dir.filePath(QStringLiteral("d.wav"));
        const std::vector<std::vector<double>> blocks{in};
        // The last field switches the dither off; with noise added, a tie could land on either
        // side and no exact list could be expected.
        SoundFormat format{48000, 1, c.format, false};
        ASSERT_TRUE(WriteSoundFile(path, format, std::int64_t(in.size()), blocksOf(blocks, 1)));
        EXPECT_EQ(readBack(path).samples, c.out) << SampleFormatWord(c.format);
    }
    // Float holds each double as the nearest float, beyond full scale too.
    const QString path = dir.filePath(QStringLiteral("f.wav"));
    const std::vector<std::vector<double>> blocks{{0.1, -2.0, 1.0 / 3.0}};
    ASSERT_TRUE(WriteSoundFile(path, SoundFormat{48000, 1, SampleFormat::f32}, 3, blocksOf(blocks, 1)));
    // 0.1 and a third have no exact float, so the expected values are the floats widened to double
    // again, not the doubles that were sent.
    EXPECT_EQ(readBack(path).samples, (std::vector<double>{double(0.1f), -2.0, double(1.0f / 3.0f)}));
}

// TPDF of ±1 LSB: with the rounding an error of variance 1/6 + 1/12 LSB²
// (a rectangular dither would give 1/6), unbiased, never beyond 1.5 LSB;
// without it a level below half a step rounds away.
TEST(SoundFile, TheDitherIsTriangularOfOneLsbAndUnbiased) {
    QTemporaryDir dir;
    for (const SampleFormat format : {SampleFormat::s16, SampleFormat::s24}) {
        const double lsb = format == SampleFormat::s16 ? 1.0 / 32768.0 : 1.0 / 8388608.0;
        // A constant 0.3 of a step makes the expected error easy to state. The 200000 samples are
        // written as 100000 stereo frames.
        const std::vector<std::vector<double>> blocks{std::vector<double>(200000, 0.3 * lsb)};
        for (const bool dither : {true, false}) {
            const QString path = dir.filePath(QStringLiteral("dither.wav"));
            ASSERT_TRUE(WriteSoundFile(path, SoundFormat{48000, 2, format, dither}, 100000, blocksOf(blocks, 2)));
            const ReadBack r = readBack(path);
            double sum = 0.0, squares = 0.0, worst = 0.0;
            for (const double v : r.samples) {
                // The error in steps. With a dither within ±1 the sum lies between -0.7 and 1.3
                // and rounds to -1, 0 or 1, so the errors possible here are -1.3, -0.3 and 0.7,
                // all inside the 1.5 allowed below.
                const double e = v / lsb - 0.3;
                sum += e;
                squares += e * e;
                worst = std::max(worst, std::abs(e));
            }
            const double n = double(r.samples.size());
            if (dither) {
                // With a standard deviation of 0.5 and 200000 independent samples the mean strays
                // by about 0.0011, so 0.01 leaves ample room for chance while still showing a
                // bias.
                EXPECT_NEAR(sum / n, 0.0, 0.01) << SampleFormatWord(format);
                // The mean square stands for the variance because the mean error was just found to
                // be near zero; 1/6 + 1/12 is 0.25.
                EXPECT_NEAR(squares / n, 0.25, 0.01) << SampleFormatWord(format);
                EXPECT_LE(worst, 1.5) << SampleFormatWord(format);
            } else {
                EXPECT_NEAR(sum / n, -0.3, 1e-9) << SampleFormatWord(format);  // every sample rounds to 0
            }
        }
    }
}

// The stream is the file byte for byte, header included: its sizes are
// right before a single sample is sent, through a pipe that cannot seek.
TEST(SoundFile, TheStreamHoldsTheFilesBytes) {
    QTemporaryDir dir;
    // Blocks of many pieces, and more than one frame that spans two.
    std::vector<std::vector<double>> blocks(3, std::vector<double>(3 * 30001));
    // Only the middle block carries a signal, between two blocks of silence, so a block lost or
    // out of place would move the sine and change the bytes.
    for (std::size_t i = 0; i < blocks[1].size(); ++i) blocks[1][i] = std::sin(0.01 * double(i));
    for (const SampleFormat format : kFormats) {
        for (const int channels : {1, 3}) {
            const SoundFormat f{44100, channels, format};
            // The three blocks hold 270009 samples together, which make 270009 mono frames or
            // 90003 frames of three channels. Each block divides evenly by both counts, so no
            // block ends in a partial frame.
            const std::int64_t frames = 3 * 3 * 30001 / channels;
            const QString path = dir.filePath(QStringLiteral("file.wav"));
            ASSERT_TRUE(WriteSoundFile(path, f, frames, blocksOf(blocks, channels)));
            int fds[2];
            ASSERT_EQ(::pipe(fds), 0);
            QByteArray streamed;
            // A pipe holds only a limited amount, so the stream must be drained while it is
            // written; with no reader running, the writer would block for good once the pipe was
            // full.
            std::thread reader([&] {
                char buffer[65536];
                for (ssize_t n; (n = ::read(fds[0], buffer, sizeof buffer)) > 0;) streamed.append(buffer, n);
            });
            QString error;
            // An expectation and not an assertion: returning from here would destroy a thread that
            // is still joinable, which terminates the whole test program.
            EXPECT_TRUE(WriteSoundStream(fds[1], f, frames, blocksOf(blocks, channels), &error)) << error.toStdString();
            ::close(fds[1]);
            // The reader stops when read returns 0, and that needs the write end closed first;
            // joining before the close would hang. Only after the join may this thread look at
            // `streamed`.
            reader.join();
            ::close(fds[0]);
            // File and stream come from two separate runs of the same renderer, so equal bytes
            // also mean that any dither repeats from one run to the next.
            EXPECT_TRUE(streamed == readAll(path)) << SampleFormatWord(format) << " " << channels << ": "
                                                   << streamed.size() << " bytes against " << readAll(path).size();
        }
    }
}

TEST(SoundFile, ARendererThatSendsAnotherCountLeavesNoFile) {
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("count.wav"));
    const std::vector<std::vector<std::int16_t>> blocks{std::vector<std::int16_t>(200, 7)};
    // The block holds 200 samples, which is 100 stereo frames; the announced counts are one too
    // few and one too many.
    for (const std::int64_t frames : {99, 101}) {
        QString error;
        EXPECT_FALSE(WriteSoundFile(path, SoundFormat{48000, 2, SampleFormat::s24}, frames, blocksOf(blocks, 2), &error))
            << frames;
        EXPECT_FALSE(error.isEmpty()) << frames;
        // The whole folder must be empty, not just free of count.wav.
        EXPECT_TRUE(entries(dir.path()).isEmpty()) << frames;
    }
}

// Samples are written while the next are computed; a write that fails there
// still stops the rendering within a few blocks, with the system's words, and
// leaves no file. The size limit stands for a full disk.
TEST(SoundFile, AFailedWriteStopsTheRenderingSoon) {
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("full.wav"));
    const std::vector<double> block(2 * 4800, 0.25);  // 0.1 s of stereo at 48 kHz
    constexpr int kBlocks = 600;                       // a minute: 17 MB at 24 bits
    rlimit saved{};
    ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &saved), 0);
    // By default this signal ends the process when a write passes the size limit. Ignored, it lets
    // the write fail with EFBIG instead, the error the test looks for.
    const auto savedSignal = std::signal(SIGXFSZ, SIG_IGN);
    // Only the soft limit is lowered. The hard limit keeps its value, since an unprivileged
    // process could not raise it again afterwards.
    const rlimit small{1000000, saved.rlim_max};
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
    for (const SampleFormat format : {SampleFormat::s16, SampleFormat::s24}) {
        // Counts the blocks the sink accepted. A block takes 19200 bytes at 16 bits and 28800 at
        // 24, so the limit is reached after about 52 or 34 blocks; the bound of 100 below leaves
        // the rest for blocks already handed over.
        int sent = 0;
        QString error;
        const bool written = WriteSoundFile(path, SoundFormat{48000, 2, format}, std::int64_t{kBlocks} * 4800,
                                            [&](SoundBlockSink& sink) {
                                                for (; sent < kBlocks; ++sent)
                                                    if (!sink.write(block.data(), 4800)) return false;
                                                return true;
                                            },
                                            &error);
        EXPECT_FALSE(written) << SampleFormatWord(format);
        EXPECT_EQ(error, QString::fromLocal8Bit(std::strerror(EFBIG))) << SampleFormatWord(format);
        // 1 MB is under 6 s; a few more blocks may be on their way.
        EXPECT_LT(sent, kBlocks / 6) << SampleFormatWord(format);
        EXPECT_TRUE(entries(dir.path()).isEmpty()) << SampleFormatWord(format);
    }
    // Limit and signal handling belong to the whole process, so later tests would inherit them.
    // The checks inside the loop do not return early, so that this point is reached even when one
    // of them fails.
    setrlimit(RLIMIT_FSIZE, &saved);
    std::signal(SIGXFSZ, savedSignal);
}

TEST(SoundFile, RiffUpToFourGibibytesAndRf64Beyond) {
    const SoundFormat s16{192000, 2, SampleFormat::s16};
    const SoundFormat f32{192000, 2, SampleFormat::f32};
    const std::int64_t hour = 3600LL * 192000;
    EXPECT_FALSE(NeedsRf64(s16, hour));  // 2.76 GB
    EXPECT_TRUE(NeedsRf64(f32, hour));   // 5.5 GB
    // The largest count that fits a 32-bit size with 1024 bytes set aside: 536870783 frames of 8
    // bytes. Together with the 1024 bytes they come to 4294967288; one more frame makes
    // 4294967296, just past the largest 32-bit number.
    const std::int64_t fitting = (0xFFFFFFFFLL - 1024) / 8;
    EXPECT_FALSE(NeedsRf64(f32, fitting));
    EXPECT_TRUE(NeedsRf64(f32, fitting + 1));
}

// ---- The built program ----

// [ms] a run of these tests may take before it counts as hung.
constexpr int kProgramLimitMs = 120000;

// Runs the built program with the time limit above. The path macro has to be a string literal,
// because QStringLiteral accepts nothing else.
ProgramRun kestrane(const QStringList& args, bool limitFileSize = false) {
    return runProgram(args, limitFileSize, QStringLiteral(KESTRANE_BINARY), kProgramLimitMs);
}

// Empty parts are skipped, so an empty line gives no arguments at all instead of one empty
// argument. There is no quoting: a path that may contain a space has to be added to the list
// separately.
QStringList words(const QString& line) { return line.split(QLatin1Char(' '), Qt::SkipEmptyParts); }

// Each case of the fixtures, exported by the program as built now, is the
// file the program made before the writer changed, byte for byte.
TEST(SixteenBit, EveryModeExportsTodaysFileByteForByte) {
    QTemporaryDir dir;
    const QString fixtures = QStringLiteral(KESTRANE_FIXTURES);
    QFile casesFile(fixtures + QStringLiteral("/cases.txt"));
    QFile digestsFile(fixtures + QStringLiteral("/s16_digests.txt"));
    ASSERT_TRUE(casesFile.open(QIODevice::ReadOnly) && digestsFile.open(QIODevice::ReadOnly));
    QMap<QString, QByteArray> digests;
    // Here the digest comes before the tab and the name after it; in cases.txt the name comes
    // first and the options follow. Lines without exactly two parts, such as the empty one after
    // the last newline, are passed over.
    for (const QByteArray& line : digestsFile.readAll().split('\n'))
        if (const auto parts = line.split('\t'); parts.size() == 2) digests[QString::fromUtf8(parts[1])] = parts[0];
    int checked = 0;
    for (const QByteArray& line : casesFile.readAll().split('\n')) {
        const auto parts = line.split('\t');
        if (parts.size() != 2) continue;
        const QString name = QString::fromUtf8(parts[0]);
        const QString path = dir.filePath(name + QStringLiteral(".wav"));
        const ProgramRun r = kestrane(QStringList{QStringLiteral("--export"), path} + words(QString::fromUtf8(parts[1])));
        ASSERT_EQ(r.status, 0) << name.toStdString() << ": " << r.err.toStdString();
        const QByteArray bytes = readAll(path);
        // A case whose name has no digest gets an empty value from the map, and so fails here
        // instead of being skipped.
        EXPECT_EQ(QCryptographicHash::hash(bytes, QCryptographicHash::Sha256).toHex(), digests.value(name))
            << name.toStdString();
        QFile kept(fixtures + QLatin1Char('/') + name + QStringLiteral(".wav"));
        // The digest covers every case; a full copy of the file is compared only where the
        // fixtures keep one.
        if (kept.open(QIODevice::ReadOnly)) {
            EXPECT_TRUE(kept.readAll() == bytes) << name.toStdString();
        }
        ++checked;
    }
    // Catches a digest that no case refers to, which the loop alone would not notice.
    EXPECT_EQ(checked, digests.size());
}

// The high-resolution files, to a path and to standard output, are the bytes
// the program wrote before their writing was made faster: the same sines,
// the same dither from its seed, the same rounding and packing, across the
// hand-overs between the computing and the writing thread (7 s is several).
TEST(HighResolutionFiles, KeepTheirBytesToAPathAndToStandardOutput) {
    QTemporaryDir dir;
    const struct {
        const char* args;
        // Compared as text with the output of toHex, so it has to be written in lower-case
        // hexadecimal.
        QByteArray digest;  // SHA-256 of the file
    } cases[] = {
        {"--format s24 --speed none --seconds 7", "3d7d7cbd13872540179e30a65bf78d087b473d2c6f1739f69db65b317f863bff"},
        {"--format s24 --speed none --seconds 2 --level -1",
         "7c4145b184b7bbe3904768ad7dc19df9774f93c4afd76cbea10e040aa9c30aa0"},
        {"--format s24 --speed none --seconds 2 --level -60 --dither none",
         "f802e61e6521589e90b27e9e92abaf6d4922e38c9529817d4ff91035aed8bf8b"},
        {"--format s16 --speed none --seconds 3 --level -60",
         "1bd85898786234b73dfd703e7127d1681d3611abd1478f0571ecc1d4ee7d3412"},
        {"--format f32 --speed none --seconds 2 --level -1",
         "293ea2d933cc72139e607eae1dd0964ab18dbbc29d5b2555c422752da8130b10"},
        {"--format s24 --speed fast-stepped --seconds 3 --law linear",
         "51ef06c8f296bd86c262ac20398e024fca98ef1f27c47e567f9437479a54f3e1"},
        {"--format s24 --speed slow --markers --rate 48000",
         "2ea552384ff59a67d313a0925299e47f85fa3330f034562d2b647a50afe11fb0"},
        {"--format s24 --noise pink --seconds 2", "907d3c51353449f6297bbf2d9fe0feae90548bccc205982f790575c6533e9d9d"},
    };
    for (const auto& c : cases) {
        const QString path = dir.filePath(QStringLiteral("out.wav"));
        const ProgramRun toPath = kestrane(QStringList{QStringLiteral("--export"), path} + words(QString::fromLatin1(c.args)));
        ASSERT_EQ(toPath.status, 0) << c.args << ": " << toPath.err.toStdString();
        EXPECT_EQ(QCryptographicHash::hash(readAll(path), QCryptographicHash::Sha256).toHex(), c.digest) << c.args;
        // The same digest must hold for standard output, so the header has to carry its final
        // sizes there too, with no second pass to correct them.
        const ProgramRun toOut = kestrane(QStringList{QStringLiteral("--export"), QStringLiteral("-")} + words(QString::fromLatin1(c.args)));
        ASSERT_EQ(toOut.status, 0) << c.args << ": " << toOut.err.toStdString();
        EXPECT_EQ(QCryptographicHash::hash(toOut.out, QCryptographicHash::Sha256).toHex(), c.digest) << c.args << " to standard output";
    }
}

// The tone as measured from the file by tone_purity.py (soundfile and numpy).
QJsonObject measure(const QString& path, double fundamental) {
    const ProgramRun r = runProgram({QStringLiteral(KESTRANE_PURITY_SCRIPT), path, QString::number(fundamental)}, false,
                                    QStringLiteral("/usr/bin/python3"), kProgramLimitMs);
    // An expectation, because an assertion can only be used in a function returning void. If the
    // script fails, its output parses to an empty object whose numbers read as 0, and the callers'
    // checks on subtype, rate or frames fail as well.
    EXPECT_EQ(r.status, 0) << r.err.toStdString();
    return QJsonDocument::fromJson(r.out).object();
}

double worstHarmonic(const QJsonObject& m) {
    // A starting point far below each limit used here; an empty list returns it unchanged.
    double worst = -400.0;
    for (const QJsonValue v : m.value(QStringLiteral("harmonics_dbc")).toArray()) worst = std::max(worst, v.toDouble());
    return worst;
}

TEST(Purity, TheToneMeasuredFromTheFileAtEachDepth) {
    QTemporaryDir dir;
    struct Case {
        const char* args;
        const char* subtype;
        double seconds;
        double thdn;      // [dB] at most; 0: not asked
        double harmonic;  // [dBc] every harmonic at most
    };
    // The harmonic limits are relative to the tone itself: -75 dBc for a tone at -60 dBFS means
    // that each harmonic stays at or below -135 dBFS. That row has 0 for thdn, which leaves the
    // noise unchecked.
    const Case cases[] = {
        {"--format s24 --level -1", "PCM_24", 1, -139.5, -160.0},
        // The design's levels (-12 dB) at 24 bits: computed in double
        // precision too, the 24-bit limit 11 dB closer.
        {"--format s24", "PCM_24", 1, -128.5, -150.0},
        {"--format f32 --level -1", "FLOAT", 1, -150.0, -160.0},
        {"--format s16 --level -60", "PCM_16", 20, 0.0, -75.0},
    };
    for (const Case& c : cases) {
        const QString path = dir.filePath(QStringLiteral("tone.wav"));
        const ProgramRun r = kestrane(QStringList{QStringLiteral("--export"), path, QStringLiteral("--speed"), QStringLiteral("none"),
                                           QStringLiteral("--f1"), QStringLiteral("1000"), QStringLiteral("--rate"),
                                           QStringLiteral("48000"), QStringLiteral("--seconds"), QString::number(c.seconds)} +
                               words(QString::fromLatin1(c.args)));
        ASSERT_EQ(r.status, 0) << c.args << ": " << r.err.toStdString();
        const QJsonObject m = measure(path, 1000.0);
        EXPECT_EQ(m.value(QStringLiteral("subtype")).toString(), QString::fromLatin1(c.subtype)) << c.args;
        EXPECT_EQ(m.value(QStringLiteral("rate")).toInt(), 48000) << c.args;
        EXPECT_EQ(m.value(QStringLiteral("channels")).toInt(), 2) << c.args;
        // One second is 48000 frames and twenty seconds 960000, so a file that is cut short or
        // padded is found before its purity is judged.
        EXPECT_EQ(m.value(QStringLiteral("frames")).toInt(), int(c.seconds * 48000)) << c.args;
        if (c.thdn != 0.0) {
            EXPECT_LE(m.value(QStringLiteral("thdn_db")).toDouble(), c.thdn) << c.args;
        }
        EXPECT_LE(worstHarmonic(m), c.harmonic) << c.args;
        // -1 dBFS peak against the tables' full scale, 32767 of 32768.
        if (QString::fromLatin1(c.args).contains(QStringLiteral("-1"))) {
            // Reached by the two rows with --level -1. The choice is made by searching the text,
            // so a new row with a level such as -12 would be held to this peak too. The expected
            // peak is 0.89125 * 32767 / 32768, about 0.89122.
            EXPECT_NEAR(20 * std::log10(m.value(QStringLiteral("peak")).toDouble() * 32768.0 / 32767.0), -1.0, 0.001) << c.args;
        }
    }
    // Without the dither the -60 dBFS tone's rounding error is a distortion:
    // the dither is what removes it.
    const QString path = dir.filePath(QStringLiteral("bare.wav"));
    // The path is appended after the split, right behind --export, so that a temporary folder with
    // a space in its name stays one argument.
    ASSERT_EQ(kestrane(words(QStringLiteral("--speed none --f1 1000 --rate 48000 --seconds 20 --level -60 --dither none --export ")) << path)
                  .status,
              0);
    // The opposite bound to the dithered row above: there each harmonic is at most -75 dBc, here
    // at least one must rise above -60 dBc.
    EXPECT_GT(worstHarmonic(measure(path, 1000.0)), -60.0);
}

// sox, which reads WAVE itself, finds the format, the rate, the channels and the length.
TEST(Purity, SoxReadsEachFormat) {
    QTemporaryDir dir;
    struct Case {
        const char* format;
        const char* encoding;
    };
    const Case cases[] = {{"s16", "16-bit Signed Integer PCM"}, {"s24", "24-bit Signed Integer PCM"}, {"f32", "32-bit Floating Point PCM"}};
    for (const Case& c : cases) {
        const QString path = dir.filePath(QStringLiteral("sweep.wav"));
        ASSERT_EQ(kestrane(QStringList{QStringLiteral("--export"), path, QStringLiteral("--rate"), QStringLiteral("96000"),
                                       QStringLiteral("--format"), QString::fromLatin1(c.format)})
                      .status,
                  0);
        const ProgramRun r = runProgram({QStringLiteral("--i"), path}, false, QStringLiteral("sox"), kProgramLimitMs);
        ASSERT_EQ(r.status, 0) << r.err.toStdString();
        const QString text = QString::fromUtf8(r.out);
        // These texts match sox's own report down to the padding before the colon, so they depend
        // on its wording and layout.
        EXPECT_TRUE(text.contains(QStringLiteral("Sample Encoding: %1").arg(QString::fromLatin1(c.encoding)))) << text.toStdString();
        EXPECT_TRUE(text.contains(QStringLiteral("Channels       : 2"))) << text.toStdString();
        EXPECT_TRUE(text.contains(QStringLiteral("Sample Rate    : 96000"))) << text.toStdString();
        // The fast sweep's whole loops for 10 s.
        SignalChoices sweep;
        // The export names no speed or length, so this only holds while the defaults of
        // SignalChoices agree with those of the command line; the rate is the one option both are
        // given.
        sweep.rate = 96000;
        EXPECT_TRUE(text.contains(QStringLiteral("= %1 samples").arg(SignalFrames(sweep)))) << text.toStdString();
    }
}

TEST(BitDepthOptions, ChooseTheFormatTheDitherAndTheLevel) {
    struct Case {
        const char* args;
        SampleFormat format;
        bool highResolution, dither;
        double left, right;  // amplitudes; < 0: the window's default
    };
    const double tenth = std::pow(10.0, -20.0 / 20.0);
    // A deeper format alone does not ask for high resolution: --format s24 by itself expects
    // false, and only the rows with --level expect true.
    const Case cases[] = {
        {"", SampleFormat::s16, false, true, -1, -1},
        {"--format s24", SampleFormat::s24, false, true, -1, -1},
        {"--format s24 --dither none", SampleFormat::s24, false, false, -1, -1},
        {"--format f32", SampleFormat::f32, false, true, -1, -1},
        {"--speed none --level -20", SampleFormat::s16, true, true, tenth, tenth},
        {"--speed none --level -20 --dither none", SampleFormat::s16, true, false, tenth, tenth},
        {"--speed none --level 0 --right-off --format f32", SampleFormat::f32, true, true, 1.0, 0.0},
        {"--speed none --level -20 --channels reversed --format s24", SampleFormat::s24, true, true, tenth, tenth},
        {"--noise pink --format s24", SampleFormat::s24, false, true, -1, -1},
    };
    for (const Case& k : cases) {
        // The first entry takes the place of the program's name, as in the argument list a program
        // receives.
        QStringList args = QStringList{QStringLiteral("kestrane"), QStringLiteral("--export"), QStringLiteral("x.wav")};
        args << words(QString::fromLatin1(k.args));
        const CommandLine c = ParseCommandLine(args);
        ASSERT_EQ(c.action, CommandLine::Action::exportFile) << k.args << ": " << c.text.toStdString();
        EXPECT_EQ(c.format.format, k.format) << k.args;
        EXPECT_EQ(c.format.highResolution, k.highResolution) << k.args;
        EXPECT_EQ(c.format.dither, k.dither) << k.args;
        // A negative amplitude marks a value that is not compared. Zero is compared, so
        // --right-off really has to give a right amplitude of 0.
        if (k.left >= 0) {
            EXPECT_NEAR(c.choices.left_amplitude, k.left, 1e-15) << k.args;
        }
        if (k.right >= 0) {
            EXPECT_NEAR(c.choices.right_amplitude, k.right, 1e-15) << k.args;
        }
    }
}

TEST(BitDepthOptions, BadOnesExitWithStatusTwoAndWriteNothing) {
    // Most rows differ from an accepted line in one respect. S24 shows that format names are
    // case-sensitive, -60.5 and 0.5 lie just outside levels accepted in other tests, and -1e1
    // shows that a level in exponent form is refused although it reads as -10.
    const char* const lines[] = {
        "--export x.wav --format s8",
        "--export x.wav --format S24",
        "--export x.wav --dither none",  // 16-bit tables: nothing to dither
        "--export x.wav --format s16 --dither tpdf",
        "--export x.wav --format f32 --dither none",
        "--export x.wav --noise white --format s24 --dither none",
        "--export x.wav --format s24 --dither triangular",
        "--export x.wav --speed none --level -60.5",
        "--export x.wav --speed none --level 0.5",
        "--export x.wav --speed none --level -1e1",
        "--export x.wav --speed none --level loud",
        "--export x.wav --level -6",  // a fast sweep has the design's levels
        "--export x.wav --speed slow --level -6",
        "--export x.wav --speed manual --level -6",
        "--export x.wav --noise pink --level -6",
        "--export x.wav --speed none --level -6 --left-level 3",
        "--export x.wav --speed none --level -6 --scale 10",
        "--export x.wav --speed none --level -6 --level -7",
        "--play --speed none --level -6",
        "--play --format s24",
        "--format f32",
    };
    QTemporaryDir dir;
    for (const char* line : lines) {
        QStringList args = words(QString::fromLatin1(line));
        // Moves the output into the temporary folder, so that a file written by mistake is seen by
        // the check at the end of the loop. Rows without x.wav pass through unchanged.
        args.replaceInStrings(QStringLiteral("x.wav"), dir.filePath(QStringLiteral("x.wav")));
        const ProgramRun r = kestrane(args);
        EXPECT_EQ(r.status, kUsageStatus) << line;
        EXPECT_TRUE(r.out.isEmpty()) << line;
        EXPECT_TRUE(r.err.startsWith("kestrane: ")) << line << ": " << r.err.toStdString();
        // Exactly one newline: the complaint is a single line, without a usage text after it.
        EXPECT_EQ(r.err.count('\n'), 1) << line << ": " << r.err.toStdString();
        EXPECT_TRUE(entries(dir.path()).isEmpty()) << line;
    }
}

// A full disk and a refused path say at 24 bits what they say at 16.
TEST(BitDepthOptions, FailuresKeepTheirTextsAtEveryDepth) {
    QTemporaryDir dir;
    ASSERT_TRUE(QDir(dir.path()).mkdir(QStringLiteral("folder.wav")));
    struct Case {
        QString path;
        bool full;
        QByteArray reason;
    };
    // Three ways to fail: the size limit is hit while writing, the target is an existing folder,
    // and the folder meant to hold the file does not exist.
    const Case cases[] = {
        {dir.filePath(QStringLiteral("full.wav")), true, "File too large"},
        {dir.filePath(QStringLiteral("folder.wav")), false, "it is a folder, not a regular file"},
        {dir.filePath(QStringLiteral("missing/out.wav")), false, ""},
    };
    for (const Case& c : cases) {
        QByteArray errors[2];
        for (int i = 0; i < 2; ++i) {
            const ProgramRun r = kestrane(QStringList{QStringLiteral("--export"), c.path, QStringLiteral("--format"),
                                               QString::fromLatin1(i == 0 ? "s16" : "s24")},
                                   c.full);
            EXPECT_EQ(r.status, kWriteFailedStatus) << c.path.toStdString();
            errors[i] = r.err;
        }
        // Both runs get the same path, so the messages can be compared whole. This also lets the
        // next check look at the 24-bit message alone.
        EXPECT_EQ(errors[0], errors[1]) << c.path.toStdString();
        EXPECT_TRUE(errors[1].startsWith("kestrane: cannot write '" + c.path.toLocal8Bit() + "': " + c.reason))
            << errors[1].toStdString();
        // Neither run may leave a partial file, and the folder that stood in the way must still be
        // there.
        EXPECT_EQ(entries(dir.path()), QStringList{QStringLiteral("folder.wav")}) << c.path.toStdString();
    }
}

}  // namespace
