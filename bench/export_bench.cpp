// An hour of the steady tone, stereo at 48 kHz, exported at 24 bits (double
// precision, TPDF dither) against the same hour at 16 bits (the tables), in
// one run: to a file on the disk (EXPORT_BENCH_DIR, default /tmp) and to
// /dev/null (the rendering and converting alone). Prints each pair's ratio.
#include <QString>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <map>
#include <string>

#include "app/wav_export.h"

namespace {

SignalChoices hour() {
    SignalChoices c;
    c.speed = no_sweep;
    c.f_min = 1000;
    c.rate = 48000;
    c.left_amplitude = 0.5;
    c.right_amplitude = 0.5;
    c.seconds = 3600.0;
    return c;
}

SignalFileFormat formatOf(int bits) {
    SignalFileFormat f;
    f.format = bits == 24 ? SampleFormat::s24 : SampleFormat::s16;
    return f;
}

void toFile(benchmark::State& state) {
    const char* where = std::getenv("EXPORT_BENCH_DIR");
    QTemporaryDir dir(QString::fromLocal8Bit(where ? where : "/tmp") + QStringLiteral("/kestrane-bench-XXXXXX"));
    const SignalChoices c = hour();
    for (auto _ : state) {
        QString error;
        if (!WriteSignalFile(dir.filePath(QStringLiteral("hour.wav")), c, &error, {}, formatOf(int(state.range(0)))))
            state.SkipWithError(error.toLocal8Bit().constData());
    }
}

void toNull(benchmark::State& state) {
    const int fd = ::open("/dev/null", O_WRONLY);
    const SignalChoices c = hour();
    for (auto _ : state) {
        QString error;
        if (!WriteSignalStream(fd, c, formatOf(int(state.range(0))), &error))
            state.SkipWithError(error.toLocal8Bit().constData());
    }
    ::close(fd);
}

BENCHMARK(toFile)->Arg(16)->Arg(24)->Unit(benchmark::kSecond)->Iterations(1)->Repetitions(3)->ReportAggregatesOnly(true);
BENCHMARK(toNull)->Arg(16)->Arg(24)->Unit(benchmark::kSecond)->Iterations(1)->Repetitions(3)->ReportAggregatesOnly(true);

// Keeps each benchmark's median time, to print the ratios after the table.
class RatioReporter : public benchmark::ConsoleReporter {
public:
    void ReportRuns(const std::vector<Run>& runs) override {
        for (const Run& r : runs)
            if (r.aggregate_name == "median") medians[r.run_name.function_name + "/" + r.run_name.args] = r.GetAdjustedRealTime();
        ConsoleReporter::ReportRuns(runs);
    }
    std::map<std::string, double> medians;
};

}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    for (const char* name : {"toFile", "toNull"}) {
        const auto s16 = reporter.medians.find(std::string(name) + "/16");
        const auto s24 = reporter.medians.find(std::string(name) + "/24");
        if (s16 != reporter.medians.end() && s24 != reporter.medians.end())
            std::printf("%s: an hour at s24 takes %.2f x the time at s16 (median of 3)\n", name, s24->second / s16->second);
    }
    return 0;
}
