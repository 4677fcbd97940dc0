/*
 * Turns the argument list into one CommandLine result: an action, with the signal choices, file
 * format, noise and device that go with it, or a single error line. Parsing runs in stages, each
 * relying on the ones before: syntax and repeats, the options that stand alone, pairs that exclude
 * each other, then the values. The value readers throw a Failure, which ParseCommandLine catches
 * and turns into the error result. An option that would have no effect is refused rather than
 * ignored, so many checks compare options with each other instead of looking at one value.
 */
#include "app/command_line.h"

#include <QCommandLineParser>

#include <algorithm>
#include <cmath>
#include <limits>

#include "dsp/frequency_range.h"
#include "dsp/levels.h"
#include "dsp/noise_level.h"
#include "text/level_text.h"

namespace {

// One name and value of an option that takes a word.
template <typename T>
struct Word {
    // Both the text the user must type, compared exactly and with case, and the text shown in help
    // and error lines.
    const char* name;
    T value;
};

// These tables feed the help, the parsing and the error lines alike, so a word added here appears
// in all three. The word and the enumerator may differ: "speech" selects mf.
constexpr Word<ranges> kRangeWords[] = {{"wide", wide}, {"hf", hf}, {"speech", mf}, {"lf", lf}};
constexpr Word<modes> kLawWords[] = {{"log", logarithmic}, {"linear", linear}};
constexpr Word<speeds> kSpeedWords[] = {{"fast-smooth", fast_smooth}, {"fast-stepped", fast_stepped}, {"slow", slow},
                                        {"manual", manual},           {"none", no_sweep}};
constexpr Word<out_levels> kChannelWords[] = {{"in-phase", phase_normal}, {"reversed", phase_reverse}, {"independent", independent}};

// Joins the words in table order, as in "log|linear" for kLawWords. The array is taken by
// reference so that its length N is known.
template <typename T, std::size_t N>
QString wordList(const Word<T> (&words)[N]) {
    QStringList names;
    for (const auto& w : words) names << QString::fromLatin1(w.name);
    return names.join(QLatin1Char('|'));
}

// The output rates, joined by `separator`.
QString rateList(const QString& separator) {
    QStringList rates;
    for (const std::int32_t r : kOutputRates) rates << QString::number(r);
    return rates.join(separator);
}

// The options, their value names and help lines.
struct Options {
    // Each option is a member, so the code refers to it by name and a misspelt option fails to
    // compile. One added here must also go into all(), or the parser does not know it.
    QCommandLineOption exportFile{QStringLiteral("export"), QStringLiteral("Write the signal to FILE (RIFF WAVE, stereo, at --rate, in --format) instead of showing the window; - writes it to standard output (not a terminal). FILE must be a regular file or a new one; a symbolic link is written through to its target."), QStringLiteral("FILE")};
    QCommandLineOption rate{QStringLiteral("rate"), QStringLiteral("Sample rate of the --export file: ") + rateList(QStringLiteral("|")) + QStringLiteral(" (default %1). F1 and F2 must be at most half of it. --play always plays at the rate the output runs at.").arg(kSampleRate), QStringLiteral("HZ")};
    QCommandLineOption range{QStringLiteral("range"), QStringLiteral("Frequency range: ") + wordList(kRangeWords) + QStringLiteral(" (default wide)."), QStringLiteral("RANGE")};
    QCommandLineOption f1{QStringLiteral("f1"), QStringLiteral("F1 in whole hertz, above 0 (default: the range's)."), QStringLiteral("HZ")};
    QCommandLineOption f2{QStringLiteral("f2"), QStringLiteral("F2 in whole hertz, above 0 (default: the range's)."), QStringLiteral("HZ")};
    QCommandLineOption law{QStringLiteral("law"), QStringLiteral("Sweep law: ") + wordList(kLawWords) + QStringLiteral(" (default log)."), QStringLiteral("LAW")};
    QCommandLineOption speed{QStringLiteral("speed"), QStringLiteral("Sweep speed: ") + wordList(kSpeedWords) + QStringLiteral(" (default fast-smooth)."), QStringLiteral("SPEED")};
    QCommandLineOption markers{QStringLiteral("markers"), QStringLiteral("Half-octave markers in the slow sweep (with --speed slow only).")};
    // The limits in these help texts are written out, while the checks use kLevelMin, kLevelMax
    // and their like; a change to one has to be carried to the other.
    QCommandLineOption leftLevel{QStringLiteral("left-level"), QStringLiteral("Left attenuation in steps, 0-26 (default 12)."), QStringLiteral("N")};
    QCommandLineOption rightLevel{QStringLiteral("right-level"), QStringLiteral("Right attenuation in steps, 0-26 (default 12). Unless the channels are independent the levels move together."), QStringLiteral("N")};
    QCommandLineOption scale{QStringLiteral("scale"), QStringLiteral("Steps per 20 dB, 1-30 (default 20: one step is 1 dB)."), QStringLiteral("P")};
    QCommandLineOption leftOff{QStringLiteral("left-off"), QStringLiteral("Switch the left channel off.")};
    QCommandLineOption rightOff{QStringLiteral("right-off"), QStringLiteral("Switch the right channel off.")};
    QCommandLineOption channels{QStringLiteral("channels"), QStringLiteral("Channels: ") + wordList(kChannelWords) + QStringLiteral(" (default in-phase)."), QStringLiteral("RELATION")};
    QCommandLineOption seconds{QStringLiteral("seconds"), QStringLiteral("Duration of a fast sweep (whole loops), manual or steady tone (whole 250 ms chunks), up to 3600 (default 10; with --play until stopped). The slow sweep is always whole: 45 s, and takes no --seconds."), QStringLiteral("S")};

    QCommandLineOption noise{QStringLiteral("noise"), QStringLiteral("Write (or --play) the noise loop white|pink|calibration-band|calibration-wide instead of a signal, sample for sample as the noise button plays it, on both channels, for --seconds (default one whole pass, 11.889 s, which loops seamlessly). Takes no signal option."), QStringLiteral("NOISE")};
    QCommandLineOption noiseLevel{QStringLiteral("noise-level"), QStringLiteral("With --noise: its level in dB, 0 (the stored loop, sample for sample) down to -60, a decimal number (default 0)."), QStringLiteral("DB")};

    QCommandLineOption format{QStringLiteral("format"), QStringLiteral("Sample format of the --export file: s16 (16-bit PCM, the default: the samples that play), s24 (24-bit PCM) or f32 (32-bit float); s24 and f32 compute every sine in double precision. A noise keeps its 16-bit samples."), QStringLiteral("FORMAT")};
    QCommandLineOption dither{QStringLiteral("dither"), QStringLiteral("tpdf (the default) or none: the TPDF dither of +-1 LSB added before a double-precision signal is rounded (s24, or s16 with --level)."), QStringLiteral("DITHER")};
    QCommandLineOption level{QStringLiteral("level"), QStringLiteral("With --export --speed none: the steady tone's peak level in dBFS, 0 down to -60, a decimal number, in place of --left-level and --right-level; computed in double precision at every --format (dithered at s16 and s24)."), QStringLiteral("DB")};

    // Besides registering the options, this list drives the check for repeats, the refusal beside
    // --identify and the final refusal of options given without --export or --play.
    QList<QCommandLineOption> all() const {
        return {exportFile, rate, range, f1, f2, law, speed, markers, leftLevel, rightLevel, scale, leftOff, rightOff, channels, seconds, noise, noiseLevel, format, dither, level};
    }
    // The options that shape the generator's signal, which the noise is not.
    QList<QCommandLineOption> signalShaping() const {
        // Each of these is refused beside --noise. --seconds is left out because a noise takes it
        // too; --level is refused separately, in fileFormatFrom, with a line that points to
        // --noise-level.
        return {range, f1, f2, law, speed, markers, leftLevel, rightLevel, scale, leftOff, rightOff, channels};
    }
};

// Qt's standard options, and whether each takes a value: accepted here,
// unlisted, and left for the application object, which reads them from argv
// (a desktop session restores a program with -session, for instance).
struct QtOption {
    const char* name;
    // Must match what the option really takes: with false, the parser would leave the value behind
    // as a positional argument, and ParseCommandLine refuses those.
    bool takesValue;
};
constexpr QtOption kQtOptions[] = {
    {"platform", true}, {"platformpluginpath", true}, {"platformtheme", true}, {"plugin", true},
    {"qwindowgeometry", true}, {"qwindowicon", true}, {"qwindowtitle", true}, {"session", true},
    {"display", true}, {"geometry", true}, {"style", true}, {"stylesheet", true},
    {"qmljsdebugger", true}, {"reverse", false}, {"widgetcount", false},
};

// --speakers: the words of every speaker, for the help and the error line.
QString speakerWords() {
    QStringList words;
    for (const auto& n : speakerNames()) words << QString::fromLatin1(n.word);
    return words.join(QStringLiteral(", "));
}

// Thrown by the helpers that read or compare options and caught in ParseCommandLine. The line
// carries no program name; ErrorLine puts it in front.
struct Failure {
    QString line;
};

// A value with a blank in it is refused by every option alike, as the whole
// numbers (decimal digits only) refuse it.
bool blank(const QString& given) {
    return std::any_of(given.begin(), given.end(), [](QChar c) { return c.isSpace(); });
}

// Returns the fallback when the option is absent, and otherwise needs an exact match. "--law Log"
// fails with "--law takes log|linear, not 'Log'".
template <typename T, std::size_t N>
T wordValue(const QCommandLineParser& parser, const QCommandLineOption& option, const Word<T> (&words)[N], T fallback) {
    if (!parser.isSet(option)) return fallback;
    const QString given = parser.value(option);
    for (const auto& w : words)
        if (given == QLatin1String(w.name)) return w.value;
    throw Failure{QStringLiteral("--%1 takes %2, not '%3'").arg(option.names().first(), wordList(words), given)};
}

// A whole number within low..high in decimal digits only: the help says
// whole hertz (or steps), so "0x1B8" or "$1F4" is refused, not read as the
// window's edits would read it.
std::int32_t wholeValue(const QCommandLineParser& parser, const QCommandLineOption& option, std::int32_t low,
                        std::int32_t high, std::int32_t fallback, const QString& what) {
    if (!parser.isSet(option)) return fallback;
    const QString given = parser.value(option);
    // The empty test is needed because all_of is true for an empty text. Ten digits are enough for
    // 2147483647 and can never overflow the 64-bit conversion: 9999999999 converts and is then
    // refused by the upper limit. Leading zeros count towards the ten.
    const bool digits = !given.isEmpty() && given.size() <= 10 &&
                        std::all_of(given.begin(), given.end(), [](QChar c) { return c >= u'0' && c <= u'9'; });
    // The -1 is never returned, since a text that is not all digits throws below whatever the
    // limits are.
    const qint64 v = digits ? given.toLongLong() : -1;
    if (!digits || v < low || v > high)
        throw Failure{QStringLiteral("--%1 takes %2, not '%3'").arg(option.names().first(), what, given)};
    // Nothing is lost in narrowing: v lies between two 32-bit limits by now.
    return static_cast<std::int32_t>(v);
}

// An option that would change nothing with the others given is refused:
// whoever gave it meant something that will not happen.
void refuseIdle(const QCommandLineParser& parser, const Options& o, const SignalChoices& c) {
    // Only builds the failure; the throw stays with the caller, so each test below reads as a
    // condition and its reason.
    auto idle = [](const QCommandLineOption& option, const QString& why) {
        return Failure{QStringLiteral("--%1 does nothing here: %2").arg(option.names().first(), why)};
    };
    // Tests the resolved speed, not whether --speed was given, so --markers alone is refused under
    // the default fast-smooth sweep.
    if (parser.isSet(o.markers) && c.speed != slow) throw idle(o.markers, QStringLiteral("markers are in the slow sweep only (--speed slow)"));
    if (parser.isSet(o.seconds) && c.speed == slow)
        throw idle(o.seconds, QStringLiteral("the slow sweep always plays whole (45 s)"));
    // With just one of --f1 and --f2 the range still supplies the other frequency, so that
    // combination is accepted.
    if (parser.isSet(o.range) && parser.isSet(o.f1) && parser.isSet(o.f2))
        throw idle(o.range, QStringLiteral("--f1 and --f2 both replace its frequencies"));
    // A steady tone has one frequency and no path between two, so F2 and the law cannot matter.
    if (c.speed == no_sweep)
        for (const QCommandLineOption* option : {&o.f2, &o.law})
            if (parser.isSet(*option)) throw idle(*option, QStringLiteral("--speed none plays a steady tone at F1"));
    // A level reaches its own channel, and the other while they move together.
    const bool leftOn = !parser.isSet(o.leftOff);
    const bool rightOn = !parser.isSet(o.rightOff);
    // Coupled levels let an option for a silent channel still matter: with --left-off --left-level
    // 5 the right channel takes level 5 too, so it is accepted. With independent channels the same
    // options are refused.
    const bool coupled = LevelsCoupled(c.out_level);
    if (parser.isSet(o.leftLevel) && !leftOn && !(coupled && rightOn))
        throw idle(o.leftLevel, QStringLiteral("the channel it sets is off"));
    if (parser.isSet(o.rightLevel) && !rightOn && !(coupled && leftOn))
        throw idle(o.rightLevel, QStringLiteral("the channel it sets is off"));
    // With both channels off, a given level has already been refused above, coupled or not; the
    // scale and the channel relation are what is left to test.
    if (!leftOn && !rightOn)
        for (const QCommandLineOption* option : {&o.scale, &o.channels})
            if (parser.isSet(*option)) throw idle(*option, QStringLiteral("both channels are off"));
}

// Reads the signal options in order of dependence: the range before F1 and F2, whose defaults it
// supplies, and the channel relation before the levels it may couple. Throws Failure at the first
// bad value. --rate, --format and --level are applied later by ParseCommandLine.
SignalChoices choicesFrom(const QCommandLineParser& parser, const Options& o) {
    SignalChoices c;  // the window's start-up choices
    const FrequencyRange range = RangeFrequencies(wordValue(parser, o.range, kRangeWords, wide));
    // F1 and F2 are bounded here just by their integer type. The limit that depends on the rate is
    // tested in frequencyBeyond, once --rate has been read.
    constexpr std::int32_t kIntMax = std::numeric_limits<std::int32_t>::max();
    c.f_min = wholeValue(parser, o.f1, 1, kIntMax, range.f_min, QStringLiteral("a whole number of hertz above 0"));
    c.f_max = wholeValue(parser, o.f2, 1, kIntMax, range.f_max, QStringLiteral("a whole number of hertz above 0"));
    c.log_lin = wordValue(parser, o.law, kLawWords, logarithmic);
    c.speed = wordValue(parser, o.speed, kSpeedWords, fast_smooth);
    c.do_markers = parser.isSet(o.markers);
    c.out_level = wordValue(parser, o.channels, kChannelWords, phase_normal);

    // Built from the same constants as the check, so the error line states the limits really
    // applied.
    const QString levelRange = QStringLiteral("a level of %1 to %2").arg(kLevelMin).arg(kLevelMax);
    std::int32_t left = wholeValue(parser, o.leftLevel, kLevelMin, kLevelMax, kStartLevel, levelRange);
    std::int32_t right = wholeValue(parser, o.rightLevel, kLevelMin, kLevelMax, kStartLevel, levelRange);
    const std::int32_t scale =
        wholeValue(parser, o.scale, kScaleMin, kScaleMax, kStartScale, QStringLiteral("a scale of %1 to %2").arg(kScaleMin).arg(kScaleMax));
    if (LevelsCoupled(c.out_level)) {
        // Coupled sliders cannot stand apart: the one given drags the other.
        if (parser.isSet(o.leftLevel) && parser.isSet(o.rightLevel) && left != right)
            throw Failure{QStringLiteral("--left-level and --right-level differ, but the levels move together unless --channels independent")};
        // Right is copied to left only when it was given; the next line then copies left to right
        // in every coupled case. So --right-level 6 alone gives 6 and 6, --left-level 6 alone does
        // too, and with neither both stay at kStartLevel.
        if (parser.isSet(o.rightLevel)) left = right;
        right = left;
    }
    // Steps and scale are turned into amplitudes here and not kept in the choices. fileFormatFrom
    // later recognises a channel that is off by its amplitude of 0.0.
    c.left_amplitude = ChannelAmplitude(!parser.isSet(o.leftOff), left, scale);
    c.right_amplitude = ChannelAmplitude(!parser.isSet(o.rightOff), right, scale);
    // Manual from the command line: the sliders stand where choosing Manual puts them, at F1.
    c.manual_fl = c.f_min;
    c.manual_fr = c.f_min;

    // Without the option, c.seconds keeps the value SignalChoices starts with. ParseCommandLine
    // asks isSet again wherever "not given" must mean something else.
    if (parser.isSet(o.seconds)) {
        bool ok = false;
        const QString given = parser.value(o.seconds);
        const double s = given.toDouble(&ok);
        if (!ok || blank(given) || !std::isfinite(s) || s <= 0.0 || s > kMaxSignalSeconds)
            throw Failure{QStringLiteral("--seconds takes a duration above 0 and up to %1, not '%2'").arg(kMaxSignalSeconds).arg(given)};
        c.seconds = s;
    }
    // Runs last because it judges the resolved speed and channel relation, defaults included. A
    // malformed value is therefore reported before an option without effect.
    refuseIdle(parser, o, c);
    return c;
}

// The line refusing F1 or F2 above half of `rate`, or an empty one when
// both are within it. Names the option given, and the least rate that would
// carry the frequency when there is one.
QString frequencyBeyond(const QCommandLineParser& parser, const Options& o, const SignalChoices& c, std::int32_t rate,
                        const QString& at) {
    // For a file this is the limit at the chosen rate; for --play the caller passes the highest
    // output rate, since the real one is not known yet.
    const std::int32_t limit = HighestFrequency(rate);
    // F1 is tested first, so when both are too high the line names F1 alone.
    for (const auto& [option, f] : {std::pair{&o.f1, c.f_min}, std::pair{&o.f2, c.f_max}}) {
        // Just a frequency given by its own option is refused; one that came from the range
        // passes.
        if (f <= limit || !parser.isSet(*option)) continue;
        QString line = QStringLiteral("--%1 %2 Hz is above %3 Hz, the highest frequency %4")
                           .arg(option->names().first())
                           .arg(f)
                           .arg(limit)
                           .arg(at);
        // Stops at the first rate that carries the frequency, which is the least one as long as
        // kOutputRates ascends. When none does, the line ends without a suggestion.
        for (const std::int32_t r : kOutputRates) {
            if (HighestFrequency(r) >= f) {
                line += QStringLiteral(" (--rate %1 carries it)").arg(r);
                break;
            }
        }
        return line;
    }
    return {};
}

// A --level option's peak level [dBFS], kPeakLevelMinDb..0, as ParsePeakLevel reads it.
double peakLevel(const QCommandLineParser& parser, const QCommandLineOption& option) {
    // Unlike the other readers this one has no fallback: the caller must have checked that the
    // option is set.
    const QString given = parser.value(option);
    const auto db = ParsePeakLevel(given.toStdString());
    if (!db || blank(given))
        throw Failure{QStringLiteral("--%1 takes a peak level in dBFS from 0 down to %2, a decimal number, not '%3'")
                          .arg(option.names().first())
                          .arg(kPeakLevelMinDb)
                          .arg(given)};
    return *db;
}

// --format, --level and --dither: how the file's samples are made. Each must
// change something, as every other option must.
SignalFileFormat fileFormatFrom(const QCommandLineParser& parser, const Options& o, SignalChoices& c) {
    // Starts from the defaults of SignalFileFormat, and each option given replaces its own part.
    // The choices are changed too: --level overwrites the channel amplitudes, so this must run
    // after choicesFrom and before the choices are copied into the result.
    SignalFileFormat format;
    if (parser.isSet(o.format)) {
        const QString given = parser.value(o.format);
        const auto chosen = SampleFormatFromWord(given.toStdString());
        if (!chosen) throw Failure{QStringLiteral("--format takes s16|s24|f32, not '%1'").arg(given)};
        format.format = *chosen;
    }
    if (parser.isSet(o.level)) {
        // Tested before the speed: --speed is refused beside --noise, so the speed is the default
        // sweep here and the next test would send the user after the wrong option.
        if (parser.isSet(o.noise)) throw Failure{QStringLiteral("--level does not go with --noise: --noise-level sets its level")};
        if (c.speed != no_sweep)
            throw Failure{QStringLiteral("--level does nothing here: it sets the level of the steady tone (--speed none)")};
        // These three set the amplitude in steps, which --level is about to overwrite, so they
        // would be lost without a word.
        for (const QCommandLineOption* steps : {&o.leftLevel, &o.rightLevel, &o.scale})
            if (parser.isSet(*steps))
                throw Failure{QStringLiteral("--level and --%1 cannot go together: --level sets the level in dBFS").arg(steps->names().first())};
        // Decibels to a factor of full scale: 0 gives 1.0 and -20 gives 10^-1 = 0.1.
        const double peak = std::pow(10.0, peakLevel(parser, o.level) / 20.0);
        // A channel switched off stays off; 180° stays with the right table.
        if (c.left_amplitude != 0.0) c.left_amplitude = peak;
        if (c.right_amplitude != 0.0) c.right_amplitude = peak;
        // Must be set before the dither test below, which asks DitherApplies about this format:
        // --level is what makes dither meaningful for a 16-bit file.
        format.highResolution = true;
    }
    if (parser.isSet(o.dither)) {
        const QString given = parser.value(o.dither);
        if (given != QStringLiteral("tpdf") && given != QStringLiteral("none"))
            throw Failure{QStringLiteral("--dither takes tpdf|none, not '%1'").arg(given)};
        // DitherApplies is handed the format alone and cannot know about a noise, so that is
        // tested by itself. The message picks its reason in the same order: noise first, then
        // float, then plain 16-bit.
        if (parser.isSet(o.noise) || !DitherApplies(format))
            throw Failure{QStringLiteral("--dither does nothing here: %1 is written exactly")
                              .arg(parser.isSet(o.noise) ? QStringLiteral("the noise's 16-bit loop")
                                   : format.format == SampleFormat::f32 ? QStringLiteral("a float file")
                                                                        : QStringLiteral("the 16-bit signal without --level"))};
        // Reached only when --dither was given; otherwise the default of SignalFileFormat stands.
        format.dither = given == QStringLiteral("tpdf");
    }
    return format;
}

}  // namespace

// The one place that adds the program's name, so texts passed in must not already carry it.
QString ErrorLine(const QString& reason) { return QStringLiteral("kestrane: ") + reason; }

// The first problem found is the one reported, so the order of the checks decides which message a
// user sees. It works on the arguments alone: whether the named device exists or the file can be
// written is not tested here.
CommandLine ParseCommandLine(const QStringList& arguments) {
    CommandLine result;
    QCommandLineParser parser;
    parser.setApplicationDescription(QStringLiteral("Kestrane, an audio test-signal generator. Without --export or --play it shows its window; Qt's standard "
                                                    "options (-platform, -style, -session, ...) go to the window.\n\n"
                                                    "Measuring: --measure --device OUT --input IN [--speakers SPEAKER] [--reference left|right] "
                                                    "[--f1 HZ] [--f2 HZ] [--seconds 1-60] [--level 0..-60] [--ir FILE] [--response FILE] plays a "
                                                    "sweep on OUT, records IN and prints the delay, peak, SNR and octave levels; --export FILE "
                                                    "--sweep measure [--f1 --f2 --seconds --level --rate --format] [--inverse FILE] writes the "
                                                    "sweep and its inverse filter."));
    // Qt's own options are usually typed with one dash. In this mode -platform is one long name;
    // by default it would be split into the short options p, l, a and so on.
    parser.setSingleDashWordOptionMode(QCommandLineParser::ParseAsLongOptions);
    // Not addHelpOption(): it would list --help-all, whose Qt options only a
    // display's application object can print.
    const QCommandLineOption help{{QStringLiteral("h"), QStringLiteral("help")}, QStringLiteral("Displays this help.")};
    parser.addOption(help);
    // Registers -v and --version. Like help, it lists the short name first, which is why messages
    // that may name either of them use names().last().
    const QCommandLineOption version = parser.addVersionOption();
    const Options o;
    parser.addOptions(o.all());
    // Registered just so that the parser accepts them; their values are not read here.
    for (const QtOption& q : kQtOptions) {
        QCommandLineOption option{QString::fromLatin1(q.name)};
        // A value name is what tells the parser to take the next argument along. Without it, the
        // Fusion in "-style Fusion" would be left over and refused as an unexpected argument.
        if (q.takesValue) option.setValueName(QStringLiteral("VALUE"));
        option.setFlags(QCommandLineOption::HiddenFromHelp);
        parser.addOption(option);
    }
    // Not among o.all(): they go with the window as well as with --export.
    const QCommandLineOption listDevices{QStringLiteral("list-devices"),
                                         QStringLiteral("Print the output devices, one a line, and exit.")};
    const QCommandLineOption listInputs{QStringLiteral("list-inputs"),
                                        QStringLiteral("Print the input devices (the outputs' monitors among them), "
                                                       "one a line, and exit.")};
    const QCommandLineOption device{QStringLiteral("device"),
                                    QStringLiteral("Play to the output device NAME (as --list-devices prints it) in "
                                                   "this run, instead of the one chosen in the Output menu (with --play: "
                                                   "instead of the system's default output)."),
                                    QStringLiteral("NAME")};
    const QCommandLineOption play{QStringLiteral("play"),
                                  QStringLiteral("Play the signal (or --noise) through the sound output without a window, "
                                                 "until a slow sweep ends, --seconds pass or Ctrl-C.")};
    const QCommandLineOption speakers{QStringLiteral("speakers"),
                                      QStringLiteral("On a surround output (4, 6 or 8 channels), play the left signal "
                                                     "on the speaker LEFT and the right one on RIGHT, the noise too, "
                                                     "silence on the others, in this run; each one of ") +
                                          speakerWords() +
                                          QStringLiteral(" (default front-left,front-right). A stereo output and the "
                                                         "system default play the stereo pair. With --play --noise, "
                                                         "one speaker alone: the noise plays there and nowhere else."),
                                      QStringLiteral("LEFT,RIGHT|SPEAKER")};
    const QCommandLineOption identify{QStringLiteral("identify"),
                                      QStringLiteral("With --play: play each speaker of the output in turn, in the "
                                                     "order of its channels, some 2 s of pulsed pink noise each, "
                                                     "printing its name as it plays (a stereo output and the system "
                                                     "default: left, then right).")};
    parser.addOption(listDevices);
    parser.addOption(listInputs);
    parser.addOption(device);
    parser.addOption(play);
    parser.addOption(speakers);
    parser.addOption(identify);

    // Fills the shared result and returns a copy. Fields set before the failure, such as the
    // device, stay filled, so a caller has to look at the action first.
    auto error = [&result](const QString& reason) {
        result.action = CommandLine::Action::error;
        result.text = ErrorLine(reason);
        return result;
    };
    // parse() reports a bad option back, where process() would print a message and end the
    // program.
    if (!parser.parse(arguments)) return error(parser.errorText());
    // The program's own options, without Qt's: giving one of Qt's twice, or beside a listing, is
    // not refused here.
    QList<QCommandLineOption> ours = o.all();
    ours << help << version << listDevices << listInputs << device << play << speakers << identify;
    const QStringList given = parser.optionNames();  // an option given twice is there twice
    for (const QCommandLineOption& option : ours) {
        // Compares with all names of the option, so -h together with --help counts as two.
        const auto times = std::count_if(given.begin(), given.end(),
                                         [&](const QString& name) { return option.names().contains(name); });
        if (times > 1) return error(QStringLiteral("--%1 is given %2 times; give it once").arg(option.names().last()).arg(times));
    }
    // Help comes before any value is read, so "--help --law foo" prints the help. An unknown or
    // repeated option has already failed by now.
    if (parser.isSet(help)) {
        result.action = CommandLine::Action::help;
        // Parsed before any application object exists, so Qt cannot name the
        // program itself.
        result.text = parser.helpText().replace(QStringLiteral("<executable_name>"), QStringLiteral("kestrane"));
        return result;
    }
    if (parser.isSet(version)) {
        result.action = CommandLine::Action::version;
        // The macro must expand to a string literal, because it is joined to the text at compile
        // time.
        result.text = QStringLiteral("kestrane " KESTRANE_VERSION);
        return result;
    }
    if (!parser.positionalArguments().isEmpty())
        return error(QStringLiteral("unexpected argument '%1'").arg(parser.positionalArguments().first()));
    // A listing is refused beside any other of the program's options, the other listing and
    // --device included.
    for (const QCommandLineOption* listing : {&listDevices, &listInputs}) {
        if (!parser.isSet(*listing)) continue;
        for (const QCommandLineOption& option : ours)
            if (option.names() != listing->names() && parser.isSet(option))
                return error(QStringLiteral("--%1 goes alone, not with --%2").arg(listing->names().last(), option.names().last()));
        // Comparing addresses works because the loop runs over pointers to these two variables.
        result.action = listing == &listDevices ? CommandLine::Action::listDevices : CommandLine::Action::listInputs;
        return result;
    }
    // From here on at most one of the two is set, so later branches can test either without asking
    // about the other.
    if (parser.isSet(play) && parser.isSet(o.exportFile))
        return error(QStringLiteral("--play and --export cannot go together"));
    if (parser.isSet(device) && parser.isSet(o.exportFile))
        return error(QStringLiteral("--device and --export cannot go together: an export plays nothing"));
    // Accepted without --play too, as the window can use a chosen device. An empty name is
    // possible as "--device=" and is refused.
    if (parser.isSet(device)) {
        result.device = parser.value(device);
        if (result.device.isEmpty()) return error(QStringLiteral("--device takes a device name"));
    }
    if (parser.isSet(speakers)) {
        if (parser.isSet(o.exportFile))
            return error(QStringLiteral("--speakers and --export cannot go together: a file is stereo"));
        // The system default is always played as a stereo pair, and only a
        // device named here is checked for the speakers.
        if (!parser.isSet(device))
            return error(QStringLiteral("--speakers needs --device: the system default plays in stereo"));
        const QString given = parser.value(speakers);
        // The text is tried as a single speaker first and as a pair only when that fails. Both
        // readers give an empty result for a text they do not know, and the test after them
        // catches it.
        result.soloSpeaker = speakerFromWord(given.toStdString());
        if (result.soloSpeaker) {
            if (!parser.isSet(play) || !parser.isSet(o.noise))
                return error(QStringLiteral("--speakers takes one speaker only with --play --noise; the signal takes LEFT,RIGHT"));
            // Naming the same speaker for both sides lets code that reads just the pair work
            // unchanged; soloSpeaker still tells the two cases apart.
            result.speakers = SpeakerPair{*result.soloSpeaker, *result.soloSpeaker};
        } else {
            result.speakers = speakerPairFromText(given.toStdString());
        }
        if (!result.speakers)
            return error(QStringLiteral("--speakers takes LEFT,RIGHT, or one speaker with --play --noise, each one of %1, not '%2'")
                             .arg(speakerWords(), given));
    }
    // Returns before any signal option is read, so the result's choices and noise keep their
    // defaults. --device is not in the refused list and may be given to choose the output to walk.
    if (parser.isSet(identify)) {
        if (!parser.isSet(play)) return error(QStringLiteral("--identify needs --play"));
        // The walk plays every speaker of the output, the same noise each:
        // nothing else shapes it.
        QList<QCommandLineOption> shaping = o.all();
        shaping << speakers;
        for (const QCommandLineOption& option : shaping)
            if (parser.isSet(option))
                return error(QStringLiteral("--identify does not go with --%1: it walks every speaker").arg(option.names().first()));
        result.action = CommandLine::Action::play;
        result.identify = true;
        return result;
    }

    // Read even when a noise is asked for, because --seconds is checked there for both. The signal
    // options themselves are refused later if --noise is present.
    SignalChoices choices;
    try {
        choices = choicesFrom(parser, o);
    } catch (const Failure& failure) {
        return error(failure.line);
    }
    if (parser.isSet(o.rate)) {
        // Playing goes at the output's own rate: only a file has one to choose.
        if (!parser.isSet(o.exportFile))
            return error(QStringLiteral("--rate goes only with --export: --play and the window play at the rate the output runs at"));
        const QString given = parser.value(o.rate);
        bool ok = false;
        const int r = given.toInt(&ok);
        // toInt would also accept "+44100" or blanks around the number, which this refuses. An
        // empty text passes here, but toInt has already failed on it.
        const bool digits = std::all_of(given.begin(), given.end(), [](QChar ch) { return ch >= u'0' && ch <= u'9'; });
        if (!ok || !digits || !IsOutputRate(r))
            return error(QStringLiteral("--rate takes %1 (Hz), not '%2'").arg(rateList(QStringLiteral(", ")), given));
        // Until this point, and whenever --rate is absent, the rate is the one SignalChoices
        // starts with. The test for a duration of one frame uses it: at 44100 Hz, 0.00001 s is
        // 0.441 frames and is refused.
        choices.rate = r;
    }
    // Rounded to whole frames at the rate it is made at, a shorter one would
    // be empty (a play's output runs at 44100 Hz or faster).
    if (parser.isSet(o.seconds) && choices.seconds * choices.rate < 1.0)
        return error(QStringLiteral("--seconds %1 is shorter than one frame (1/%2 s)").arg(parser.value(o.seconds)).arg(choices.rate));
    // With neither --export nor --play no frequency is tested, since --f1 and --f2 are then
    // refused further down anyway.
    if (parser.isSet(o.exportFile)) {
        const QString beyond = frequencyBeyond(parser, o, choices, choices.rate, QStringLiteral("at %1 Hz").arg(choices.rate));
        if (!beyond.isEmpty()) return error(beyond);
    } else if (parser.isSet(play)) {
        // The output's rate is known once it opens; beyond the highest rate's
        // limit no output can carry the frequency at all.
        const QString beyond = frequencyBeyond(parser, o, choices, kMaxOutputRate, QStringLiteral("any output carries"));
        if (!beyond.isEmpty()) return error(beyond);
    }
    if (parser.isSet(o.noise)) {
        const QString given = parser.value(o.noise);
        const auto kind = NoiseFromWord(given.toStdString());
        if (!kind) return error(QStringLiteral("--noise takes white|pink|calibration-band|calibration-wide, not '%1'").arg(given));
        // Asks which options were given, not what the choices hold, because the defaults fill
        // those in either case.
        for (const QCommandLineOption& option : o.signalShaping())
            if (parser.isSet(option)) return error(QStringLiteral("--%1 does not go with --noise").arg(option.names().first()));
        result.noise = *kind;
        // 0.0 means that --seconds was not given. It cannot be mistaken for a duration, as
        // choicesFrom accepts only values above 0.
        result.noiseSeconds = parser.isSet(o.seconds) ? choices.seconds : 0.0;
        if (parser.isSet(o.noiseLevel)) {
            bool ok = false;
            const QString level = parser.value(o.noiseLevel);
            result.noiseLevel = level.toDouble(&ok);
            if (!ok || blank(level) || !ValidNoiseLevel(result.noiseLevel))
                return error(QStringLiteral("--noise-level takes a level in dB from 0 down to %1, not '%2'").arg(kNoiseLevelMin).arg(level));
        }
    } else if (parser.isSet(o.noiseLevel)) {
        return error(QStringLiteral("--noise-level does nothing here: it sets the level of --noise"));
    }
    // Comes before fileFormatFrom, so without --export that call sees none of its options, returns
    // the defaults and leaves the choices untouched.
    for (const QCommandLineOption* shaping : {&o.format, &o.dither, &o.level})
        if (parser.isSet(*shaping) && !parser.isSet(o.exportFile))
            return error(QStringLiteral("--%1 goes only with --export: the sound plays as 16-bit samples").arg(shaping->names().first()));
    // Has to come before the choices are copied into the result below, or the amplitudes set by
    // --level would be lost.
    try {
        result.format = fileFormatFrom(parser, o, choices);
    } catch (const Failure& failure) {
        return error(failure.line);
    }
    if (parser.isSet(play)) {
        result.action = CommandLine::Action::play;
        result.choices = choices;
        // As with the noise, 0.0 stands for no limit given; the default in choices.seconds is not
        // passed off as the user's wish.
        result.playSeconds = parser.isSet(o.seconds) ? choices.seconds : 0.0;
        return result;
    }
    // What remains is the window, which takes none of the options in all(). --device and
    // --speakers are not in that list and pass through with it; the action stays as CommandLine
    // initialises it.
    if (!parser.isSet(o.exportFile)) {
        for (const QCommandLineOption& option : o.all())
            if (parser.isSet(option)) return error(QStringLiteral("--%1 needs --export FILE or --play").arg(option.names().first()));
        return result;
    }
    // The name is passed on as typed, a lone dash included; only an empty one, as from
    // "--export=", is refused.
    result.exportPath = parser.value(o.exportFile);
    if (result.exportPath.isEmpty()) return error(QStringLiteral("--export takes a file name"));
    result.action = CommandLine::Action::exportFile;
    result.choices = choices;
    return result;
}

