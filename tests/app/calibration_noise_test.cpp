// The two calibration noises as the export writes them: pink (3 dB less per
// octave) inside their band and nothing outside, -20 dBFS RMS by AES17, the
// same on both channels, and a loop whose wrap is as smooth as any two
// neighbours, at the rates an output runs at.
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "../platform/noise_spectrum.h"
#include "app/noise_export.h"

namespace {

struct Expected {
    NoiseKind kind;
    double low, high;  // [Hz]
};

// The file's left channel, after checking the right one is the same.
std::vector<std::int16_t> exportedLoop(NoiseKind kind, std::int32_t rate) {
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("cal.wav"));
    QString error;
    EXPECT_TRUE(WriteNoiseFile(path, kind, 0.0, rate, &error)) << error.toStdString();
    QFile file(path);
    EXPECT_TRUE(file.open(QIODevice::ReadOnly));
    const QByteArray bytes = file.readAll();
    std::vector<std::int16_t> left;
    for (qsizetype at = 44; at + 3 < bytes.size(); at += 4) {
        const auto l = static_cast<std::int16_t>(static_cast<std::uint8_t>(bytes[at]) | (static_cast<std::uint8_t>(bytes[at + 1]) << 8));
        const auto r = static_cast<std::int16_t>(static_cast<std::uint8_t>(bytes[at + 2]) | (static_cast<std::uint8_t>(bytes[at + 3]) << 8));
        EXPECT_EQ(l, r);
        if (l != r) return {};
        left.push_back(l);
    }
    return left;
}

// Third-octave bands from `low` up to `high`, the last one cut off there.
std::vector<Band> bandsWithin(const std::vector<double>& power, std::size_t length, double rate, double low, double high) {
    const double binHz = rate / static_cast<double>(length);
    std::vector<Band> bands;
    for (double from = low; from < high - 1.0; from *= std::cbrt(2.0)) {
        const double to = std::min(from * std::cbrt(2.0), high);
        double sum = 0;
        std::size_t bins = 0;
        for (auto k = static_cast<std::size_t>(std::ceil(from / binHz)); k * binHz < to; ++k, ++bins) sum += power[k];
        bands.push_back({std::sqrt(from * to), 10.0 * std::log10(sum / static_cast<double>(bins))});
    }
    return bands;
}

TEST(CalibrationNoise, PinkInItsBandNothingOutsideMinus20DbfsAndASmoothWrap) {
    const Expected cases[] = {{NoiseKind::calibrationBand, 500.0, 2000.0}, {NoiseKind::calibrationWide, 20.0, 20000.0}};
    for (const std::int32_t rate : {44100, 48000, 96000}) {
        for (const Expected& k : cases) {
            const std::vector<std::int16_t> loop = exportedLoop(k.kind, rate);
            ASSERT_EQ(loop.size(), 524288u) << NoiseWord(k.kind) << " at " << rate;

            double squares = 0;
            int peak = 0, step = 0;
            for (std::size_t i = 0; i < loop.size(); ++i) {
                squares += double(loop[i]) * loop[i];
                peak = std::max(peak, std::abs(int(loop[i])));
                if (i + 1 < loop.size()) step = std::max(step, std::abs(loop[i + 1] - loop[i]));
            }
            const double rms = std::sqrt(squares / double(loop.size()));
            // AES17: a full-scale sine reads 0 dBFS.
            const double dbfs = 20.0 * std::log10(rms / 32767.0) + 10.0 * std::log10(2.0);
            EXPECT_NEAR(dbfs, -20.0, 0.1) << NoiseWord(k.kind) << " at " << rate;
            EXPECT_LT(peak, 32767) << "clipped";
            // The wrap is one more pair of neighbours.
            EXPECT_LE(std::abs(loop.front() - loop.back()), step) << NoiseWord(k.kind) << " at " << rate;

            const auto power = powerSpectrum(loop);
            const double binHz = double(rate) / double(loop.size());
            double inside = 0, outside = 0, lowest = 0, highest = 0;
            for (std::size_t b = 1; b < power.size(); ++b) {
                const double f = double(b) * binHz;
                (f >= k.low && f <= k.high ? inside : outside) += power[b];
            }
            // The band as a meter finds it: the bins above a millionth of
            // the mean power of the band's bins.
            const double floor = 1e-6 * inside / ((k.high - k.low) / binHz);
            for (std::size_t b = 1; b < power.size(); ++b)
                if (power[b] > floor) {
                    if (lowest == 0) lowest = double(b) * binHz;
                    highest = double(b) * binHz;
                }
            EXPECT_LT(10.0 * std::log10(outside / inside), -60.0) << NoiseWord(k.kind) << " at " << rate;
            EXPECT_NEAR(lowest, k.low, 1.0) << NoiseWord(k.kind) << " at " << rate;
            EXPECT_NEAR(highest, k.high, 1.0) << NoiseWord(k.kind) << " at " << rate;
            const auto bands = bandsWithin(power, loop.size(), rate, k.low, k.high);
            EXPECT_LE(deviationFromPink(bands), 0.5) << NoiseWord(k.kind) << " at " << rate;
            EXPECT_NEAR(slopeOf(bands), -10.0 * std::log10(2.0), 0.5) << NoiseWord(k.kind) << " at " << rate;
            std::printf("%s at %d Hz: band %.1f..%.1f Hz, slope %.3f dB/oct (worst band %.3f dB off pink), "
                        "%.3f dBFS RMS, crest factor %.2f dB, out of band %.1f dB\n",
                        NoiseWord(k.kind), rate, lowest, highest, slopeOf(bands), deviationFromPink(bands), dbfs,
                        20.0 * std::log10(peak / rms), 10.0 * std::log10(outside / inside));
        }
    }
}

}  // namespace
