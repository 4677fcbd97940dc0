/*
 * Carries out the measuring commands of the command line and turns their outcome into printed
 * lines and an exit status. RunMeasureCommand() takes --measure itself and passes --sweep on to
 * runSweepExport(), which writes the signal to files or, for --play, leaves it to runSweepPlay().
 * Each path parses its options, settles a sample rate and has the sweep checked against it before
 * a sound plays or a file is written, since the highest frequency allowed depends on that rate. A
 * measurement then runs in a session that reports to an Answer through the event loop; its result
 * is printed first and written to files after. Refused requests end through usage(), failed
 * devices and files through failure().
 */
#include "app/measure_command.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QFile>
#include <QSaveFile>

#include <cmath>
#include <cstdio>
#include <thread>

#include <sys/eventfd.h>
#include <unistd.h>
#include <optional>

#include "app/command_runner.h"
#include "app/failure_line.h"
#include "app/sound_file.h"
#include "dsp/signal_types.h"
#include "platform/device/float_streams.h"
#include "platform/device/input_devices.h"
#include "platform/device/output_devices.h"
#include "player/measurement_session.h"
#include "player/player_failure.h"

namespace {

// Ends the line and flushes at once, so that lines sent to stdout and stderr appear in the order
// they were printed even when stdout is a pipe or a file, which would otherwise be buffered.
void printLine(std::FILE* to, const QString& text) {
    std::fputs(text.toLocal8Bit().constData(), to);
    std::fputc('\n', to);
    std::fflush(to);
}

// Returns the status as well as printing, so that a caller can refuse a request with a single
// `return usage(...)`.
int usage(const QString& line) {
    printLine(stderr, QStringLiteral("kestrane: ") + line);
    return kUsageStatus;
}

// As usage(), but for a request that was well formed and then failed on a device, in the run or on
// a file: only the status differs.
int failure(const QString& line) {
    printLine(stderr, QStringLiteral("kestrane: ") + line);
    return kWriteFailedStatus;
}

// Thrown by number() with the finished message for the user. Code that reads options through
// number() or sweepOptions() has to catch it and hand its line to usage().
struct BadValue {
    QString line;
};

// A decimal number within low..high, else the line naming the limits.
double number(const QCommandLineParser& parser, const QString& name, double low, double high, double fallback,
              const QString& unit) {
    // The fallback is returned as it is, without the range check: the limits apply to what the
    // user typed.
    if (!parser.isSet(name)) return fallback;
    const QString given = parser.value(name);
    bool ok = false;
    const double value = given.toDouble(&ok);
    if (!ok || !std::isfinite(value) || value < low || value > high)
        throw BadValue{QStringLiteral("--%1 takes %2 to %3 %4, not '%5'").arg(name).arg(low).arg(high).arg(unit, given)};
    return value;
}

// --f1, --f2, --seconds and --level, each within its range, the defaults
// for those not given; BadValue names the one refused.
measure::SweepParams sweepOptions(const QCommandLineParser& parser) {
    // Starts from the defaults of SweepParams, which each call passes back as its own fallback.
    // Only single values are checked here; how they relate to each other and to the rate is left
    // to checkSweep().
    measure::SweepParams sweep;
    sweep.f1 = number(parser, QStringLiteral("f1"), 0.001, 1e6, sweep.f1, QStringLiteral("Hz"));
    sweep.f2 = number(parser, QStringLiteral("f2"), 0.001, 1e6, sweep.f2, QStringLiteral("Hz"));
    sweep.seconds =
        number(parser, QStringLiteral("seconds"), measure::kMinSeconds, measure::kMaxSeconds, sweep.seconds, QStringLiteral("s"));
    sweep.levelDb =
        number(parser, QStringLiteral("level"), measure::kMinLevelDb, measure::kMaxLevelDb, sweep.levelDb, QStringLiteral("dBFS"));
    return sweep;
}

// The line for a sweep the output's rate refuses, naming the limit.
QString refusalLine(const measure::SweepCheck& check, const measure::SweepParams& sweep, std::uint32_t rate) {
    using R = measure::SweepRefusal;
    // `check.limit` means something different in each case: f2 itself for f1NotBelowF2, half the
    // rate for f2AboveNyquist, and the bound overstepped for the length and the level. With f2 at
    // 30000 and a rate of 48000, the line gives 24000 Hz as the limit.
    switch (check.refusal) {
    case R::f1NotPositive:
        return QStringLiteral("--f1 %1 Hz must be above 0 Hz").arg(sweep.f1);
    case R::f1NotBelowF2:
        return QStringLiteral("--f1 %1 Hz must be below --f2, %2 Hz").arg(sweep.f1).arg(check.limit);
    case R::f2AboveNyquist:
        return QStringLiteral("--f2 %1 Hz is above %2 Hz, half the output's rate of %3 Hz").arg(sweep.f2).arg(check.limit).arg(rate);
    case R::lengthOutOfRange:
        return QStringLiteral("--seconds %1 is beyond %2 s").arg(sweep.seconds).arg(check.limit);
    case R::levelOutOfRange:
        return QStringLiteral("--level %1 dBFS is beyond %2 dBFS").arg(sweep.levelDb).arg(check.limit);
    case R::rateInvalid:
    case R::none:
        break;
    }
    // Reached for rateInvalid, and for none, which callers do not pass since they ask only after a
    // check that was not ok.
    return QStringLiteral("the output reports no rate");
}

// The failure in the words playback uses for the same causes; the input's
// own in the same words, named.
QString failureLine(const MeasurementSessionFailure& f, const QString& outputName, const QString& inputName) {
    using K = MeasurementSessionFailure::Kind;
    // The first three causes need no device wording from FailureLine(), so they are answered
    // before one is worked out.
    if (f.kind == K::silentInput)
        return QStringLiteral("The input %1 recorded nothing: check what it is connected to").arg(inputName);
    if (f.kind == K::noMemory) return QStringLiteral("not enough memory to analyse the recording");
    if (f.kind == K::invalidSweep) return QStringLiteral("these sweep settings cannot be measured");
    const bool input = f.device == MeasurementFailure::Device::input;
    // A missing input gets its own line because the advice differs: it points to --input and
    // --list-inputs. A missing output goes on to the playback wording below.
    if (f.kind == K::deviceMissing && input)
        return QStringLiteral("the input %1 is not connected; connect it, or choose another with --input (--list-inputs lists them)")
            .arg(inputName);
    PlayerFailure player;
    player.code = f.code;
    // Only an output's id is handed on; for an input the field stays unset, so that the playback
    // wording does not take the input for an output device.
    if (!input) player.device = f.deviceId;
    // Maps the session's causes onto the fewer kinds playback knows: what kept a stream from
    // starting becomes open, a stall stays a stall, and the rest counts as a failure while
    // playing.
    switch (f.kind) {
    case K::noServer:
    case K::deviceMissing:
    case K::noAnswer:
    case K::badFormat:
    case K::other:
        player.kind = PlayerFailure::Kind::open;
        break;
    case K::stalled:
        player.kind = PlayerFailure::Kind::stalled;
        break;
    default:
        player.kind = PlayerFailure::Kind::play;
        break;
    }
    // Replaces the open that the switch has just set for badFormat, so this line has to stay after
    // the switch.
    if (f.kind == K::badFormat) player.kind = PlayerFailure::Kind::badFormat;
    // Names both devices, since this cause does not tell which of them lost frames. It returns
    // before FailureLine() is asked, so the kind set above plays no part.
    if (f.kind == K::incomplete)
        return QStringLiteral("the recording from %1 lost frames, or the output %2 ran dry: nothing was kept")
            .arg(inputName, outputName);
    const QString line = FailureLine(player);
    if (input) return QStringLiteral("the input %1: %2").arg(inputName, line);
    return QStringLiteral("the output %1: %2").arg(outputName, line);
}

QString decibels(double db) { return QString::number(db, 'f', 2); }

// `referenced` tells how the delay was found and only changes the note after it; the figures come
// from the result as they are.
void printResult(const measure::AnalysisResult& r, bool referenced) {
    printLine(stdout, QStringLiteral("delay: %1 ms (%2 samples)%3")
                          .arg(QString::number(r.delayMs, 'f', 3))
                          .arg(r.delaySamples)
                          .arg(referenced ? QStringLiteral(", against the reference channel")
                                          : QStringLiteral(", by the sound server's timing")));
    printLine(stdout, QStringLiteral("peak: %1 dBFS").arg(decibels(r.peakDbfs)));
    // An infinite ratio means that no noise was found, and is put in words rather than printed as
    // "inf dB".
    printLine(stdout, std::isinf(r.snrDb) ? QStringLiteral("signal-to-noise ratio: no noise at all")
                                          : QStringLiteral("signal-to-noise ratio: %1 dB").arg(QString::number(r.snrDb, 'f', 1)));
    if (r.clipped)
        printLine(stdout, QStringLiteral("warning: the recording clipped (peak %1 dBFS): lower --level or the input's gain")
                              .arg(decibels(r.peakDbfs)));
    // Band names switch to kHz from 1000 up: 31.5 reads "31.5 Hz", 1000 reads "1 kHz" and 16000
    // reads "16 kHz". A NaN level marks a band the sweep did not cover; the band is still listed,
    // so that the list keeps its length.
    for (const measure::OctaveLevel& o : r.octaves) {
        const QString name = o.nominal < 1000.0 ? QString::number(o.nominal) + QStringLiteral(" Hz")
                                                : QString::number(o.nominal / 1000.0) + QStringLiteral(" kHz");
        printLine(stdout, std::isnan(o.levelDb) ? QStringLiteral("%1: outside the measured band").arg(name)
                                                : QStringLiteral("%1: %2 dB").arg(name, decibels(o.levelDb)));
    }
}

// Writes the files asked for, the CSV kept back until the impulse response
// is written so that a failure leaves neither.
bool writeFiles(const measure::AnalysisResult& r, const QString& irPath, const QString& responsePath) {
    // Stays empty when no response file is asked for; the later steps test it before they cancel
    // or commit.
    std::optional<QSaveFile> csv;
    if (!responsePath.isEmpty()) {
        QString why;
        const QString target = ExportTarget(responsePath, &why);
        if (target.isEmpty()) {
            failure(QStringLiteral("cannot write '%1': %2").arg(responsePath, why));
            return false;
        }
        // QSaveFile writes to a temporary file and puts it in the target's place only on commit().
        // Until then a file already at the target is untouched, and leaving this function without
        // a commit discards the new text.
        csv.emplace(target);
        const QByteArray text = ResponseCsv(r);
        // Comparing the count with the whole size catches a short write, such as on a full disk,
        // as well as an outright error.
        if (!csv->open(QIODevice::WriteOnly) || csv->write(text) != text.size()) {
            failure(QStringLiteral("cannot write '%1': %2").arg(responsePath, csv->errorString()));
            csv->cancelWriting();
            return false;
        }
    }
    if (!irPath.isEmpty()) {
        QString why;
        // The whole linear response, the time before its peak included: cut at
        // time zero, a delay the server's clocks put late would cut its peak's
        // first half away, and the spectrum with it.
        if (!WriteMonoFile(irPath, r.impulse, SoundFormat{r.rate, 1, SampleFormat::f32, false}, &why)) {
            if (csv) csv->cancelWriting();
            failure(QStringLiteral("cannot write '%1': %2").arg(irPath, why));
            return false;
        }
    }
    // Comes last on purpose: this is the moment the CSV appears under its name. commit() can
    // itself fail, so its answer decides the return value too.
    if (csv && !csv->commit()) {
        failure(QStringLiteral("cannot write '%1': %2").arg(responsePath, csv->errorString()));
        return false;
    }
    return true;
}

// Receives the session's one outcome and ends the event loop that RunMeasureCommand() waits in.
// The loop's exit code is 0 either way and is not read: the caller looks at which of the two
// fields is filled. Progress is ignored, as the command prints only the end result.
struct Answer final : MeasurementSessionListener {
    void progress(MeasurementSessionState, double) override {}
    void failed(const MeasurementSessionFailure& f) override {
        failure = f;
        QCoreApplication::exit(0);
    }
    void measured(measure::AnalysisResult r) override {
        result = std::move(r);
        QCoreApplication::exit(0);
    }
    std::optional<MeasurementSessionFailure> failure;
    std::optional<measure::AnalysisResult> result;
};

}  // namespace

// --sweep counts only together with --export or --play. Whole arguments are compared, before any
// parsing, so this merely picks the command; RunMeasureCommand() checks the options properly.
bool IsMeasureCommand(const QStringList& arguments) {
    return arguments.contains(QStringLiteral("--measure")) ||
           (arguments.contains(QStringLiteral("--sweep")) &&
            (arguments.contains(QStringLiteral("--export")) || arguments.contains(QStringLiteral("--play"))));
}

namespace {

// Writes `samples` to `path` in `format`, or says why not.
bool writeMono(const QString& path, const std::vector<double>& samples, const SoundFormat& format) {
    // Prints the reason itself, so that callers need only return the status.
    QString why;
    const bool written = WriteMonoFile(path, samples, format, &why);
    if (!written) failure(QStringLiteral("cannot write '%1': %2").arg(path, why));
    return written;
}

// --export FILE --sweep measure [--f1 --f2 --seconds --level] [--inverse FILE]
// [--rate HZ] [--format FORMAT] [--dither tpdf|none]: the signal a measurement
// plays (silence, sweep, silence) and its inverse filter, for another
// program to play or record with.
// --play --sweep measure [--device OUT] [--speakers SPEAKER] [--f1 --f2
// --seconds --level]: plays the measurement signal on one speaker, for a
// user who records with another program. Returns once the server reports
// it all heard, or on a failure in playback's words.
int runSweepPlay(const QStringList& arguments) {
    QCommandLineParser parser;
    // Makes "-level" mean the same as "--level" instead of a run of one-letter options.
    parser.setSingleDashWordOptionMode(QCommandLineParser::ParseAsLongOptions);
    const QStringList valued = {QStringLiteral("sweep"), QStringLiteral("device"), QStringLiteral("speakers"),
                                QStringLiteral("f1"), QStringLiteral("f2"), QStringLiteral("seconds"),
                                QStringLiteral("level")};
    parser.addOption(QCommandLineOption(QStringLiteral("play")));
    for (const QString& name : valued) parser.addOption(QCommandLineOption(name, QString(), QStringLiteral("VALUE")));
    // parse() reports an error and returns, where process() would print in its own form and exit.
    // It skips the first argument as the program's name, so `arguments` has to begin with that.
    if (!parser.parse(arguments)) return usage(parser.errorText());
    if (!parser.positionalArguments().isEmpty())
        return usage(QStringLiteral("--sweep takes no '%1'").arg(parser.positionalArguments().first()));
    // value() gives the last of several values, so without this check an earlier one would be
    // dropped silently.
    for (const QString& name : valued)
        if (parser.values(name).size() > 1) return usage(QStringLiteral("--%1 is given twice").arg(name));
    if (parser.value(QStringLiteral("sweep")) != QStringLiteral("measure"))
        return usage(QStringLiteral("--sweep takes measure, not '%1'").arg(parser.value(QStringLiteral("sweep"))));
    measure::SweepParams sweep;
    try {
        sweep = sweepOptions(parser);
    } catch (const BadValue& bad) {
        return usage(bad.line);
    }
    // One speaker carries the whole signal: the front left unless --speakers names another.
    Speaker speaker = Speaker::frontLeft;
    if (parser.isSet(QStringLiteral("speakers"))) {
        if (!parser.isSet(QStringLiteral("device")))
            return usage(QStringLiteral("--speakers needs --device: the system default plays in stereo"));
        const QString word = parser.value(QStringLiteral("speakers"));
        const auto chosen = speakerFromWord(word.toStdString());
        if (!chosen) return usage(QStringLiteral("--speakers takes one speaker of the output, such as front-left, not '%1'").arg(word));
        speaker = *chosen;
    }
    FloatPlayRequest request;
    if (parser.isSet(QStringLiteral("device"))) {
        int status = 0;
        const QString given = parser.value(QStringLiteral("device"));
        // When nothing is found the lookup leaves the exit status in `status`, which is returned
        // unchanged.
        const auto output = FindCommandLineDevice(given, std::nullopt, kUsageStatus, status);
        if (!output) return status;
        // An undefined surround layout is what marks an output as stereo here; such an output
        // offers the two front speakers only.
        const bool stereo = surroundLayout(output->channels) == kLayoutUndefined;
        if (stereo && speaker != Speaker::frontLeft && speaker != Speaker::frontRight)
            return usage(QStringLiteral("the output '%1' is stereo: --speakers takes front-left or front-right").arg(given));
        if (!stereo) {
            // The check takes a pair of speakers, so the single one is given twice. An empty
            // answer means that the output has it.
            if (const QString lacked = SpeakersLackedBy(*output, given, {speaker, speaker}); !lacked.isEmpty())
                return usage(lacked);
        }
        request.deviceId = output->id;
        request.rate = output->rate;
    } else {
        enumerateOutputDevices();
        // 0 stands for a rate that is not known. Nothing can be rendered without one, so the
        // command ends here instead of passing 0 to the sweep.
        request.rate = outputRate().value_or(0);
        if (request.rate == 0) return failure(QStringLiteral("error opening waveform audio: no sound server answers"));
    }
    // Has to follow the choice of output: an f2 of 30000 Hz is refused at 48000 Hz but is below
    // half of 96000 Hz.
    if (const auto check = measure::checkSweep(sweep, static_cast<int>(request.rate)); !check.ok())
        return usage(refusalLine(check, sweep, request.rate));
    const std::vector<double> rendered = measure::renderMeasurementSignal(sweep, static_cast<int>(request.rate));
    // Rendered in double precision and narrowed to float for the stream, which holds the samples
    // through a shared pointer to constant data.
    request.signal = std::make_shared<const std::vector<float>>(rendered.begin(), rendered.end());
    request.speakers = {speaker};
    const int wake = ::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    request.wakeFd = wake;
    auto stream = openFloatPlayback(request);
    if (wake >= 0) ::close(wake);
    // The whole signal, and then as long again as a stalled server may take.
    const double length = static_cast<double>(rendered.size()) / request.rate;
    // For a signal of 480000 frames at 48000 Hz, `length` is 10 s and the deadline falls 15 s from
    // now.
    const auto deadline =
        std::chrono::steady_clock::now() + std::chrono::milliseconds(static_cast<int>(length * 1000) + 5000);
    PlayerFailure played;
    played.device = request.deviceId;
    // Asks the stream every 20 ms until it has failed, has played everything or has run out of
    // time. The order matters: a failure is reported before the clock is trusted, and a signal
    // heard to its end counts as success even if the deadline has just passed.
    for (;;) {
        // No stream object at all is reported as a lack of memory, as there is no stream to ask
        // for a code.
        if (!stream) {
            played.kind = PlayerFailure::Kind::open;
            played.code = MMSYSERR_NOMEM;
            break;
        }
        if (const MMRESULT code = stream->failure(); code != 0) {
            // The same code reads differently before and after the stream has opened: opened()
            // decides whether opening or playing is said to have failed.
            played.kind = stream->opened() ? PlayerFailure::Kind::play : PlayerFailure::Kind::open;
            played.code = code;
            break;
        }
        // The stream's clock counts microseconds, so a signal of 10 s is over once it reaches
        // 10000000. This is the only way to status 0.
        if (const auto clock = stream->clock(); clock && static_cast<double>(clock->streamUs) / 1e6 >= length) return 0;
        if (std::chrono::steady_clock::now() > deadline) {
            played.kind = PlayerFailure::Kind::stalled;
            break;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return failure(FailureLine(played));
}

// Writes the measurement signal to --export and, if asked, its inverse filter to --inverse, both
// at the same rate and in the same sample format so that the two fit together. No sound device is
// involved.
int runSweepExport(const QStringList& arguments) {
    if (arguments.contains(QStringLiteral("--play"))) return runSweepPlay(arguments);
    QCommandLineParser parser;
    parser.setSingleDashWordOptionMode(QCommandLineParser::ParseAsLongOptions);
    const QStringList valued = {QStringLiteral("export"), QStringLiteral("sweep"), QStringLiteral("f1"),
                                QStringLiteral("f2"), QStringLiteral("seconds"), QStringLiteral("level"),
                                QStringLiteral("inverse"), QStringLiteral("rate"), QStringLiteral("format"),
                                QStringLiteral("dither")};
    for (const QString& name : valued) parser.addOption(QCommandLineOption(name, QString(), QStringLiteral("VALUE")));
    if (!parser.parse(arguments)) return usage(parser.errorText());
    if (!parser.positionalArguments().isEmpty())
        return usage(QStringLiteral("--sweep takes no '%1'").arg(parser.positionalArguments().first()));
    for (const QString& name : valued)
        if (parser.values(name).size() > 1) return usage(QStringLiteral("--%1 is given twice").arg(name));
    if (parser.value(QStringLiteral("sweep")) != QStringLiteral("measure"))
        return usage(QStringLiteral("--sweep takes measure, not '%1'").arg(parser.value(QStringLiteral("sweep"))));
    // An empty name is refused here, before anything is rendered. An absent --inverse passes, as
    // it is optional.
    for (const char* file : {"export", "inverse"}) {
        const QString name = QString::fromLatin1(file);
        if (parser.isSet(name) && parser.value(name).isEmpty()) return usage(QStringLiteral("--%1 takes a file name").arg(name));
    }
    if (parser.value(QStringLiteral("export")) == QStringLiteral("-"))
        return usage(QStringLiteral("--sweep measure writes to a file, not to standard output"));

    // Mono 32-bit float at kSampleRate unless --rate or --format says otherwise; without --dither
    // the default of SoundFormat stands.
    SoundFormat format;
    format.channels = 1;
    format.format = SampleFormat::f32;
    format.rate = kSampleRate;
    if (parser.isSet(QStringLiteral("rate"))) {
        const QString given = parser.value(QStringLiteral("rate"));
        bool ok = false;
        const int rate = given.toInt(&ok);
        // Only the rates in kOutputRates are taken, and the refusal lists them from that same
        // table, so the message follows a change to it.
        if (!ok || !IsOutputRate(rate)) {
            QStringList rates;
            for (const std::int32_t r : kOutputRates) rates << QString::number(r);
            return usage(QStringLiteral("--rate takes %1 (Hz), not '%2'").arg(rates.join(QStringLiteral(", ")), given));
        }
        format.rate = rate;
    }
    if (parser.isSet(QStringLiteral("format"))) {
        const QString given = parser.value(QStringLiteral("format"));
        const auto chosen = SampleFormatFromWord(given.toStdString());
        if (!chosen) return usage(QStringLiteral("--format takes s16, s24 or f32, not '%1'").arg(given));
        format.format = *chosen;
    }
    if (parser.isSet(QStringLiteral("dither"))) {
        const QString given = parser.value(QStringLiteral("dither"));
        if (given != QStringLiteral("tpdf") && given != QStringLiteral("none"))
            return usage(QStringLiteral("--dither takes tpdf or none, not '%1'").arg(given));
        format.dither = given == QStringLiteral("tpdf");
    }
    measure::SweepParams sweep;
    try {
        sweep = sweepOptions(parser);
    } catch (const BadValue& bad) {
        return usage(bad.line);
    }
    if (const auto check = measure::checkSweep(sweep, format.rate); !check.ok()) {
        QString line = refusalLine(check, sweep, static_cast<std::uint32_t>(format.rate));
        // refusalLine() speaks of an output, and here the rate comes from --rate. The line then
        // reads, for example, "--f2 30000 Hz is above 24000 Hz, half the --rate of 48000 Hz". The
        // replacement depends on the exact words in refusalLine(): change both together.
        if (check.refusal == measure::SweepRefusal::f2AboveNyquist) line.replace(QStringLiteral("the output's rate"), QStringLiteral("the --rate"));
        return usage(line);
    }
    if (!writeMono(parser.value(QStringLiteral("export")), measure::renderMeasurementSignal(sweep, format.rate), format))
        return kWriteFailedStatus;
    if (parser.isSet(QStringLiteral("inverse"))) {
        if (!writeMono(parser.value(QStringLiteral("inverse")), measure::renderInverse(sweep, format.rate), format)) {
            // The two files are a pair: when the inverse cannot be written, the signal file just
            // written goes too.
            QFile::remove(parser.value(QStringLiteral("export")));
            return kWriteFailedStatus;
        }
    }
    return 0;
}

}  // namespace

// Gives one line per response row, unsmoothed. Numbers are written with a decimal point whatever
// the locale, so the comma is free to separate fields. The heading names the harmonics H2 to H5,
// so a row's harmonicDb has to hold those four in that order.
QByteArray ResponseCsv(const measure::AnalysisResult& result) {
    QByteArray text = "frequency [Hz],magnitude [dB],phase [degrees],H2 [dB],H3 [dB],H4 [dB],H5 [dB]\n";
    for (const measure::ResponseRow& row : measure::responseRows(result, measure::Smoothing::none)) {
        text += QByteArray::number(row.frequency, 'f', 3) + ',' + QByteArray::number(row.magnitudeDb, 'f', 4) + ',' +
                QByteArray::number(row.phaseDeg, 'f', 3);
        for (const double h : row.harmonicDb) {
            text += ',';
            // A harmonic without a finite level leaves its field empty, but its comma is already
            // written, so later columns keep their place: with only H2 known a line ends
            // "-60.000,,,".
            if (std::isfinite(h)) text += QByteArray::number(h, 'f', 3);
        }
        text += '\n';
    }
    return text;
}

// Returns the process's exit status. The checks run from the cheapest on: the options by
// themselves, then the output, the input, and last the sweep against the output's rate. argc and
// argv serve only the application object made once all of them have passed.
int RunMeasureCommand(int argc, char** argv, const QStringList& arguments) {
    if (!arguments.contains(QStringLiteral("--measure"))) return runSweepExport(arguments);
    QCommandLineParser parser;
    parser.setSingleDashWordOptionMode(QCommandLineParser::ParseAsLongOptions);
    const QStringList valued = {QStringLiteral("device"), QStringLiteral("input"), QStringLiteral("speakers"),
                                QStringLiteral("reference"), QStringLiteral("f1"), QStringLiteral("f2"),
                                QStringLiteral("seconds"), QStringLiteral("level"), QStringLiteral("ir"),
                                QStringLiteral("response")};
    parser.addOption(QCommandLineOption(QStringLiteral("measure")));
    for (const QString& name : valued) parser.addOption(QCommandLineOption(name, QString(), QStringLiteral("VALUE")));
    if (!parser.parse(arguments)) return usage(parser.errorText());
    if (!parser.positionalArguments().isEmpty())
        return usage(QStringLiteral("--measure takes no '%1'").arg(parser.positionalArguments().first()));
    for (const QString& name : valued)
        if (parser.values(name).size() > 1) return usage(QStringLiteral("--%1 is given twice").arg(name));
    if (!parser.isSet(QStringLiteral("device"))) return usage(QStringLiteral("--measure needs --device OUT (--list-devices lists them)"));
    if (!parser.isSet(QStringLiteral("input"))) return usage(QStringLiteral("--measure needs --input IN (--list-inputs lists them)"));

    MeasurementSettings settings;
    try {
        // The same four options and limits as in sweepOptions(): a limit changed in one place
        // needs changing in the other.
        settings.sweep.f1 = number(parser, QStringLiteral("f1"), 0.001, 1e6, settings.sweep.f1, QStringLiteral("Hz"));
        settings.sweep.f2 = number(parser, QStringLiteral("f2"), 0.001, 1e6, settings.sweep.f2, QStringLiteral("Hz"));
        settings.sweep.seconds = number(parser, QStringLiteral("seconds"), measure::kMinSeconds, measure::kMaxSeconds,
                                        settings.sweep.seconds, QStringLiteral("s"));
        settings.sweep.levelDb = number(parser, QStringLiteral("level"), measure::kMinLevelDb, measure::kMaxLevelDb,
                                        settings.sweep.levelDb, QStringLiteral("dBFS"));
    } catch (const BadValue& bad) {
        return usage(bad.line);
    }
    // This needs no rate, so it is settled before any device is looked up. The 0 passed as the
    // rate is not printed in this case; f2 serves as the limit.
    if (settings.sweep.f1 >= settings.sweep.f2)
        return usage(refusalLine({measure::SweepRefusal::f1NotBelowF2, settings.sweep.f2}, settings.sweep, 0));
    if (parser.isSet(QStringLiteral("reference"))) {
        const QString side = parser.value(QStringLiteral("reference"));
        if (side != QStringLiteral("left") && side != QStringLiteral("right"))
            return usage(QStringLiteral("--reference takes left or right, not '%1'").arg(side));
        // Channel 0 is the left and 1 the right. Without --reference the field stays empty, and
        // the delay is then reported as found by the server's timing.
        settings.referenceChannel = side == QStringLiteral("left") ? 0 : 1;
    }
    const QString given = parser.value(QStringLiteral("device"));
    if (parser.isSet(QStringLiteral("speakers"))) {
        const QString word = parser.value(QStringLiteral("speakers"));
        const auto speaker = speakerFromWord(word.toStdString());
        if (!speaker) return usage(QStringLiteral("--speakers takes one speaker of the output, such as front-left, not '%1'").arg(word));
        settings.speaker = *speaker;
    }
    // Checked now rather than in writeFiles(), where an empty name reads as "not asked for" and
    // the measurement would be made without its file.
    for (const char* file : {"ir", "response"}) {
        const QString name = QString::fromLatin1(file);
        if (parser.isSet(name) && parser.value(name).isEmpty()) return usage(QStringLiteral("--%1 takes a file name").arg(name));
    }

    int status = 0;
    const auto output = FindCommandLineDevice(given, std::nullopt, kUsageStatus, status);
    if (!output) return status;
    // A stereo output has its two speakers to offer; a surround one those of its layout.
    const bool stereo = surroundLayout(output->channels) == kLayoutUndefined;
    if (stereo && settings.speaker != Speaker::frontLeft && settings.speaker != Speaker::frontRight)
        return usage(QStringLiteral("the output '%1' is stereo: --speakers takes front-left or front-right").arg(given));
    if (!stereo) {
        if (const QString lacked = SpeakersLackedBy(*output, given, {settings.speaker, settings.speaker}); !lacked.isEmpty())
            return usage(lacked);
    }
    const QString inputGiven = parser.value(QStringLiteral("input"));
    const auto inputs = enumerateInputDevices();
    const auto input = findInputDevice(inputs, inputGiven.toStdString());
    if (!input) return usage(QStringLiteral("no input device '%1' (--list-inputs lists them)").arg(inputGiven));
    settings.outputId = output->id;
    settings.inputId = input->id;
    // The measurement runs at the output's rate; no option changes it here, and the sweep is
    // checked against it next.
    settings.rate = output->rate;
    if (const auto check = measure::checkSweep(settings.sweep, static_cast<int>(settings.rate)); !check.ok())
        return usage(refusalLine(check, settings.sweep, settings.rate));

    // The session's reports need an event loop, which needs an application object. The window's
    // own is made only when the command line gave no exit status, so the two do not meet.
    QCoreApplication app(argc, argv);
    // Declared before the session, which keeps reporting to it: locals are destroyed in reverse
    // order, so the session goes first.
    Answer answer;
    MeasurementSession session(answer);
    session.start(settings);
    // A start that fails at once has already reported, and its exit() had no loop to end. Entering
    // the loop then would wait for good, so it is entered only while a measurement is under way.
    if (session.state() == MeasurementSessionState::measuring) app.exec();
    const QString outputName = QString::fromStdString(output->name);
    const QString inputName = QString::fromStdString(input->name);
    // A failure is looked at before a result, and having neither is an error of its own, so past
    // these two lines `answer.result` is filled.
    if (answer.failure) return failure(failureLine(*answer.failure, outputName, inputName));
    if (!answer.result) return failure(QStringLiteral("the measurement ended without an answer"));
    printResult(*answer.result, settings.referenceChannel.has_value());
    return writeFiles(*answer.result, parser.value(QStringLiteral("ir")), parser.value(QStringLiteral("response")))
               ? 0
               : kWriteFailedStatus;
}

// Takes the format by value and sets its channel count to 1, whatever the caller left there. The
// frame count is given up front and equals the number of samples, as each frame holds one.
bool WriteMonoFile(const QString& path, const std::vector<double>& samples, SoundFormat format, QString* error) {
    static constexpr std::size_t kBlock = 65536;  // [frames] per block handed to the writer
    format.channels = 1;
    return WriteSoundFile(
        path, format, static_cast<std::int64_t>(samples.size()),
        [&samples](SoundBlockSink& sink) {
            // 150000 samples go out as blocks of 65536, 65536 and 18928. A block the sink refuses
            // ends the writing with false; an empty vector writes no block and still succeeds
            // here.
            for (std::size_t at = 0; at < samples.size(); at += kBlock)
                if (!sink.write(samples.data() + at, std::min(kBlock, samples.size() - at))) return false;
            return true;
        },
        error);
}
