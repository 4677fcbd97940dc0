// The command line: choices read from options, bad lines refused with one
// line and nothing written, and the built program exporting without a display.
#include <QProcess>
#include <QTemporaryDir>

#include <QDir>
#include <QFileInfo>

#include <gtest/gtest.h>
#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <csignal>
#include <cmath>
#include <cerrno>
#include <cstring>

#include "app/command_line.h"
#include "dsp/levels.h"
#include "export_support.h"
#include "platform/qt/noise_loop.h"
#include "platform/qt/resources.h"

namespace {

// Puts a program name in front of the options, where argv has one, so that the cases below list
// options alone. A line with no options therefore reaches the parser as a list of one entry, not
// as an empty list.
CommandLine parse(const QStringList& args) { return ParseCommandLine(QStringList{QStringLiteral("kestrane")} + args); }

// Cuts at blanks and knows no quoting, so a case line cannot carry a value with a blank in it; a
// test that needs one builds its list by hand. Skipping empty parts turns the line "" into no
// arguments at all, where a plain split would give one empty argument.
QStringList split(const char* line) { return QString::fromLatin1(line).split(QLatin1Char(' '), Qt::SkipEmptyParts); }

// Pins the defaults an export falls back on when nothing else is given. They are written out as
// literals here, so a changed default shows up in this test and not only in rows that happen to
// rely on it.
TEST(CommandLine, UnsetOptionsTakeTheWindowsStartUpChoices) {
    const CommandLine c = parse({QStringLiteral("--export"), QStringLiteral("out.wav")});
    ASSERT_EQ(c.action, CommandLine::Action::exportFile);
    EXPECT_EQ(c.exportPath, QStringLiteral("out.wav"));
    EXPECT_EQ(c.choices.f_min, 20);
    EXPECT_EQ(c.choices.f_max, 20000);
    EXPECT_EQ(c.choices.log_lin, logarithmic);
    EXPECT_EQ(c.choices.speed, fast_smooth);
    EXPECT_FALSE(c.choices.do_markers);
    EXPECT_EQ(c.choices.out_level, phase_normal);
    // 12 dB below full scale: 10 to the power -0.6, about 0.251. Both channels must start there,
    // and other tests in this file use the same amplitude as LevelToAmplitude(12, 20).
    EXPECT_DOUBLE_EQ(c.choices.left_amplitude, std::pow(10.0, -12.0 / 20.0));
    EXPECT_DOUBLE_EQ(c.choices.right_amplitude, std::pow(10.0, -12.0 / 20.0));
    EXPECT_EQ(c.choices.seconds, 10.0);
    // With no option at all there is no export and no playing: the program is to open its window.
    // This differs from a line such as "--range hf" alone, which is refused.
    EXPECT_EQ(parse({}).action, CommandLine::Action::window);
}

// Checks each row's options against the whole set of choices they should lead to, not just the one
// option named, so an option that disturbs a neighbouring choice is caught too.
TEST(CommandLine, OptionsBecomeTheChoicesTheWindowWouldMake) {
    // One command line and the choices expected from it. The line leaves out --export, which the
    // loop adds, and the fields stand in the order the rows fill them, so a field added here has
    // to be added at the same place in each row.
    struct Case {
        const char* args;
        std::int32_t f_min, f_max;
        modes law;
        speeds speed;
        out_levels channels;
        double left, right;  // amplitudes
        bool markers;
        double seconds;
    };
    // The amplitude where no level is given: slider position 12 at a scale of 20. The rows with
    // plain numbers show the law, 10 to the power -level/scale: 10 at scale 10 and 20 at scale 20
    // both give 0.1, and 0 gives 1.0 at the default scale.
    const double l12 = LevelToAmplitude(12, 20);
    // A range sets both frequencies and a frequency given beside it replaces its own end only:
    // "--range hf --f2 4000" keeps 1000 from the range and takes 4000 in place of 15000. A channel
    // that is off has amplitude 0.0 whatever its level.
    const Case cases[] = {
        {"--range hf --speed slow --markers", 1000, 15000, logarithmic, slow, phase_normal, l12, l12, true, 10},
        {"--range speech --law linear --speed fast-stepped", 300, 3000, linear, fast_stepped, phase_normal, l12, l12, false, 10},
        {"--range lf --speed none --seconds 2.5", 50, 1000, logarithmic, no_sweep, phase_normal, l12, l12, false, 2.5},
        {"--f1 440 --f2 880 --speed manual", 440, 880, logarithmic, manual, phase_normal, l12, l12, false, 10},
        {"--range hf --f2 4000", 1000, 4000, logarithmic, fast_smooth, phase_normal, l12, l12, false, 10},
        // Coupled sliders: the one given drags the other, as in the window.
        {"--left-level 5", 20, 20000, logarithmic, fast_smooth, phase_normal, LevelToAmplitude(5, 20), LevelToAmplitude(5, 20), false, 10},
        {"--right-level 0 --channels reversed", 20, 20000, logarithmic, fast_smooth, phase_reverse, 1.0, 1.0, false, 10},
        {"--left-level 10 --right-level 10 --scale 10", 20, 20000, logarithmic, fast_smooth, phase_normal, 0.1, 0.1, false, 10},
        {"--channels independent --left-level 5 --right-level 15 --scale 30", 20, 20000, logarithmic, fast_smooth, independent,
         LevelToAmplitude(5, 30), LevelToAmplitude(15, 30), false, 10},
        {"--left-off --right-level 20", 20, 20000, logarithmic, fast_smooth, phase_normal, 0.0, 0.1, false, 10},
        {"--right-off --channels independent", 20, 20000, logarithmic, fast_smooth, independent, l12, 0.0, false, 10},
    };
    for (const Case& k : cases) {
        // The export is added to each row because choices alone, without an action to use them,
        // are refused as a bad line. ASSERT stops the test at the first refused row and prints the
        // parser's own message, which says more than a list of wrong choices would.
        const CommandLine c = parse(split(k.args) + QStringList{QStringLiteral("--export"), QStringLiteral("x.wav")});
        ASSERT_EQ(c.action, CommandLine::Action::exportFile) << k.args << ": " << c.text.toStdString();
        EXPECT_EQ(c.choices.f_min, k.f_min) << k.args;
        EXPECT_EQ(c.choices.f_max, k.f_max) << k.args;
        EXPECT_EQ(c.choices.log_lin, k.law) << k.args;
        EXPECT_EQ(c.choices.speed, k.speed) << k.args;
        EXPECT_EQ(c.choices.out_level, k.channels) << k.args;
        // Compared with a tolerance because a literal such as 0.1 and the same amplitude worked
        // out through a power of ten may differ in the last bits. The frequencies are integers and
        // are compared exactly.
        EXPECT_NEAR(c.choices.left_amplitude, k.left, 1e-12) << k.args;
        EXPECT_NEAR(c.choices.right_amplitude, k.right, 1e-12) << k.args;
        EXPECT_EQ(c.choices.do_markers, k.markers) << k.args;
        EXPECT_EQ(c.choices.seconds, k.seconds) << k.args;
        EXPECT_EQ(c.choices.manual_fl, double(k.f_min)) << k.args;  // Manual starts at F1
    }
}

// Lines that must be refused, shared by two tests: one hands them to the parser, the other runs
// the built program on them. A new row has to keep to what both rely on: values without blanks,
// since the line is cut there, and x.wav as the file name, since the program's test moves that
// name into its temporary folder. A row with another name would be written outside the folder that
// is checked.
const char* const kBadLines[] = {
    "--export x.wav --bogus",
    "--export x.wav --f1 0",
    "--export x.wav --f1 -20",
    "--export x.wav --f2 abc",
    "--export x.wav --f1 12.5",
    "--export x.wav --f1 99999999999",
    "--export x.wav --left-level 27",
    "--export x.wav --right-level -1",
    "--export x.wav --left-level ten",
    "--export x.wav --scale 0",
    "--export x.wav --scale 31",
    "--export x.wav --seconds 0",
    "--export x.wav --seconds -3",
    "--export x.wav --seconds abc",
    "--export x.wav --seconds 3601",
    "--export x.wav --seconds nan",
    "--export x.wav --range mid",
    "--export x.wav --speed fast",
    "--export x.wav --law exp",
    "--export x.wav --channels mono",
    "--export x.wav --left-level 3 --right-level 4",
    "--export x.wav stray",
    "--export",
    "--range hf",
    "--markers",
    // Whole numbers in decimal digits only, as the help says.
    "--export x.wav --f1 0x1B8",
    "--export x.wav --f2 $1F4",
    "--export x.wav --left-level +3",
    // An option given twice.
    "--export x.wav --range hf --range lf",
    "--export x.wav --markers --markers",
    "--export x.wav --export x.wav",
    "--list-devices --list-devices",
    // Options that cannot go together.
    "--list-devices --export x.wav",
    "--list-devices --range hf",
    "--list-inputs --list-inputs",
    "--list-inputs --list-devices",
    "--list-inputs --device Speakers",
    "--list-inputs --export x.wav",
    "--device Speakers --export x.wav",
    // Not listed by --help.
    "--help-all",
    "--export x.wav --noise brown",
    "--export x.wav --noise pink --range hf",
    "--export x.wav --noise white --speed slow",
    "--export x.wav --noise pink --left-level 3",
    "--export x.wav --noise pink --seconds 0",
    "--noise pink",
    "--play --export x.wav",
    "--play --play",
    "--play --noise white --speed slow",
    "--play --seconds 0",
    // Options that would do nothing with the others given.
    "--export x.wav --speed fast-smooth --markers",
    "--export x.wav --speed slow --seconds 5",
    "--export x.wav --range hf --f1 100 --f2 200",
    "--export x.wav --speed none --f2 500",
    "--export x.wav --speed none --law linear",
    "--export x.wav --left-off --channels independent --left-level 3",
    "--export x.wav --right-off --channels independent --right-level 3",
    "--export x.wav --left-off --right-off --left-level 3",
    "--export x.wav --left-off --right-off --scale 10",
    "--export x.wav --left-off --right-off --channels reversed",
    "--export x.wav --noise-level -6",
    "--play --speakers front-left,front-right",
    "--speakers front-left,front-right",
    // One speaker alone is the noise's, played; --identify walks them all, played.
    "--play --device k6 --speakers lfe",
    "--device k6 --speakers centre",
    "--device k6 --speakers front-center",
    "--export x.wav --noise calibration-band --speakers lfe",
    "--play --noise calibration-band --device k6 --speakers lfe,",
    "--play --noise calibration-band --device k6 --speakers woofer",
    "--play --noise calibration-band --speakers lfe",
    "--identify",
    "--export x.wav --identify",
    "--play --identify --noise pink",
    "--play --identify --seconds 4",
    "--play --identify --device k6 --speakers lfe,lfe",
    "--play --identify --speed slow",
    "--play --noise calibration",
    // The noise's level: 0 down to -60 dB.
    "--export x.wav --noise pink --noise-level -61",
    "--export x.wav --noise pink --noise-level 1",
    "--export x.wav --noise pink --noise-level abc",
    "--export x.wav --noise pink --noise-level nan",
    "--play --noise white --noise-level -70",
    // Shorter than one frame: an empty file.
    "--export x.wav --noise pink --seconds 0.00001",
    "--export x.wav --speed none --seconds 0.00002",
};

// The calibration noises go wherever a noise goes; one speaker alone only
// with a noise played; --identify alone with --play and --device.
TEST(CommandLine, CalibrationNoisesOneSpeakerAloneAndTheWalk) {
    // A line and what it should ask for. An empty optional is an expectation of its own: no noise,
    // or no single speaker, so a value that turns up where none was asked for fails the row.
    struct Case {
        const char* args;
        CommandLine::Action action;
        std::optional<NoiseKind> noise;
        std::optional<Speaker> solo;
        bool identify;
    };
    using A = CommandLine::Action;
    // These rows carry their own action, so nothing is added to them in the loop. Two speakers
    // named in one option, as in "front-center,lfe", are a pair and leave the single speaker
    // unset; one name alone sets it.
    const Case cases[] = {
        {"--export x.wav --noise calibration-band", A::exportFile, NoiseKind::calibrationBand, std::nullopt, false},
        {"--export x.wav --noise calibration-wide --seconds 3", A::exportFile, NoiseKind::calibrationWide, std::nullopt, false},
        {"--play --noise calibration-wide --device k6 --speakers lfe", A::play, NoiseKind::calibrationWide, Speaker::lfe, false},
        {"--play --noise pink --device k6 --speakers rear-right", A::play, NoiseKind::pink, Speaker::rearRight, false},
        {"--play --noise calibration-band --device k6 --speakers front-center,lfe", A::play, NoiseKind::calibrationBand,
         std::nullopt, false},
        {"--play --identify", A::play, std::nullopt, std::nullopt, true},
        {"--play --identify --device k6", A::play, std::nullopt, std::nullopt, true},
    };
    for (const Case& k : cases) {
        const CommandLine c = parse(split(k.args));
        ASSERT_EQ(c.action, k.action) << k.args << ": " << c.text.toStdString();
        EXPECT_EQ(c.noise, k.noise) << k.args;
        EXPECT_EQ(c.soloSpeaker, k.solo) << k.args;
        // A single speaker is also stored as a pair with the same speaker on both sides, so
        // "--speakers lfe" gives {lfe, lfe}. The pair is compared just for the rows with a single
        // speaker; the others leave it unchecked.
        if (k.solo) {
            EXPECT_EQ(c.speakers, (SpeakerPair{*k.solo, *k.solo})) << k.args;
        }
        EXPECT_EQ(c.identify, k.identify) << k.args;
    }
}

// Beside the refused ones above: the same options where they do something.
TEST(CommandLine, AnOptionIsTakenWhereItDoesSomething) {
    // Amplitudes are all that is compared here. For the rows about frequencies, markers or
    // seconds, the point is that the line is accepted at all, and the amplitudes merely stay at
    // their default.
    struct Case {
        const char* args;
        double left, right;  // amplitudes
    };
    const double l12 = LevelToAmplitude(12, 20);
    // Near neighbours of refused lines. With the left channel off and the sliders coupled,
    // "--left-level 3" still moves the right one, so it is accepted; with independent channels the
    // same option would change nothing and is refused. The last row is just long enough: 0.0000227
    // s at 44100 Hz is 1.001 frames, while the refused 0.00002 s is 0.88.
    const Case cases[] = {
        // Coupled, the left level drags the right channel, which is on.
        {"--left-off --left-level 3", 0.0, LevelToAmplitude(3, 20)},
        {"--right-off --right-level 3", LevelToAmplitude(3, 20), 0.0},
        {"--left-off --scale 10", 0.0, LevelToAmplitude(12, 10)},
        {"--range hf --f1 100", l12, l12},
        {"--speed manual --f2 500 --law linear", l12, l12},
        {"--speed slow --markers", l12, l12},
        {"--speed none --seconds 0.0000227", l12, l12},  // one frame
    };
    for (const Case& k : cases) {
        const CommandLine c = parse(split(k.args) + QStringList{QStringLiteral("--export"), QStringLiteral("x.wav")});
        ASSERT_EQ(c.action, CommandLine::Action::exportFile) << k.args << ": " << c.text.toStdString();
        EXPECT_NEAR(c.choices.left_amplitude, k.left, 1e-12) << k.args;
        EXPECT_NEAR(c.choices.right_amplitude, k.right, 1e-12) << k.args;
    }
}

// Covers both ends of the range, 0 and -60, a fraction and the default of 0. The refused list
// holds the values just beyond, 1 and -61.
TEST(CommandLine, TheNoiseTakesALevelFromZeroDownToMinusSixty) {
    struct Case {
        const char* args;
        double level;
    };
    // The values start with a minus sign and must still be read as values and not as options. One
    // row puts the level before the noise it belongs to, since the order of options must not
    // matter.
    const Case cases[] = {
        {"--noise pink", 0.0},
        {"--noise pink --noise-level 0", 0.0},
        {"--noise white --noise-level -12", -12.0},
        {"--noise-level -0.5 --noise pink", -0.5},
        {"--noise pink --noise-level -60", -60.0},
    };
    for (const Case& k : cases) {
        // The level has to be taken alike whether the noise is played or exported. The action is
        // split like the rest of the line, because "--export x.wav" is two arguments and "--play"
        // is one.
        for (const char* action : {"--play", "--export x.wav"}) {
            const CommandLine c = parse(split(k.args) + split(action));
            ASSERT_NE(c.action, CommandLine::Action::error) << k.args << " " << action << ": " << c.text.toStdString();
            EXPECT_EQ(c.noiseLevel, k.level) << k.args << " " << action;
        }
    }
}

// Parses each row twice, once with --play and once with --export, and compares the two results, so
// the rows need not spell out the choices. What differs between the two, the playing time and the
// device, is checked against the row itself.
TEST(CommandLine, PlayTakesTheExportsChoicesPlaysUntilStoppedUnlessGivenSecondsAndTakesADevice) {
    // A line, its playing time and its device. An empty device string stands for no --device
    // given.
    struct Case {
        const char* args;
        double seconds;  // 0: until stopped
        const char* device;
    };
    const Case cases[] = {
        {"--speed slow --markers --range hf", 0.0, ""},
        {"--range lf --speed none --seconds 2.5 --left-level 3", 2.5, ""},
        {"--speed manual --f1 440 --device Speakers", 0.0, "Speakers"},
        {"--noise pink --seconds 30", 30.0, ""},
    };
    for (const Case& k : cases) {
        const CommandLine played = parse(split(k.args) + QStringList{QStringLiteral("--play")});
        ASSERT_EQ(played.action, CommandLine::Action::play) << k.args << ": " << played.text.toStdString();
        EXPECT_EQ(played.playSeconds, k.seconds) << k.args;
        EXPECT_EQ(played.device, QString::fromLatin1(k.device)) << k.args;
        QStringList exportArgs = split(k.args);
        // An export refuses --device, so the option and everything after it is cut before the
        // second parse. A row must therefore have --device last: "--speed manual --f1 440 --device
        // Speakers" becomes "--speed manual --f1 440", but an option placed after the device would
        // be lost from the comparison.
        if (exportArgs.contains(QStringLiteral("--device"))) exportArgs = exportArgs.mid(0, exportArgs.indexOf(QStringLiteral("--device")));
        const CommandLine exported = parse(exportArgs + QStringList{QStringLiteral("--export"), QStringLiteral("x.wav")});
        ASSERT_EQ(exported.action, CommandLine::Action::exportFile) << k.args;
        const SignalChoices &p = played.choices, &e = exported.choices;
        // Exact comparison is right even for the amplitudes, since both sides come from the same
        // options through the same parser. The fields are listed one by one, so a new field in
        // SignalChoices is not covered until it is added here. The rate is left out: --rate goes
        // only with an export.
        EXPECT_TRUE(p.f_min == e.f_min && p.f_max == e.f_max && p.log_lin == e.log_lin && p.speed == e.speed &&
                    p.do_markers == e.do_markers && p.left_amplitude == e.left_amplitude &&
                    p.right_amplitude == e.right_amplitude && p.out_level == e.out_level && p.manual_fl == e.manual_fl &&
                    p.manual_fr == e.manual_fr && p.seconds == e.seconds)
            << k.args;
        EXPECT_EQ(played.noise, exported.noise) << k.args;
    }
}

// A noise length of 0 stands for no length given, which the export takes as one pass of the loop.
// The row without a noise expects 0 too, so the seconds of a noise are kept apart from the 10
// seconds a signal defaults to.
TEST(CommandLine, NoiseReplacesTheSignalForTheSecondsGivenOrOnePass) {
    struct Case {
        const char* args;
        std::optional<NoiseKind> noise;
        double seconds;
    };
    // Noise and seconds appear in both orders, because the length belongs to the noise wherever it
    // stands on the line.
    const Case cases[] = {
        {"", std::nullopt, 0.0},
        {"--noise pink", NoiseKind::pink, 0.0},
        {"--noise white --seconds 2.5", NoiseKind::white, 2.5},
        {"--seconds 30 --noise pink", NoiseKind::pink, 30.0},
    };
    for (const Case& k : cases) {
        const CommandLine c = parse(split(k.args) + QStringList{QStringLiteral("--export"), QStringLiteral("x.wav")});
        ASSERT_EQ(c.action, CommandLine::Action::exportFile) << k.args << ": " << c.text.toStdString();
        EXPECT_EQ(c.noise, k.noise) << k.args;
        EXPECT_EQ(c.noiseSeconds, k.seconds) << k.args;
    }
}

TEST(CommandLine, BadLinesGiveOneLineAndNoExport) {
    for (const char* line : kBadLines) {
        const CommandLine c = parse(split(line));
        EXPECT_EQ(c.action, CommandLine::Action::error) << line;
        EXPECT_TRUE(c.text.startsWith(QStringLiteral("kestrane: "))) << line << ": " << c.text.toStdString();
        EXPECT_FALSE(c.text.contains(QLatin1Char('\n'))) << line;
        // The prefix "kestrane: " is 10 characters, so more than 20 leaves at least 11 for the
        // reason itself. A message that is nothing but the prefix would pass the checks above and
        // fail here.
        EXPECT_GT(c.text.size(), 20) << line;
    }
}

// ---- The built program, with no display at all ----

// A full disk, named in the system's words, the old file kept: a 64 kB tmpfs
// mounted in a user and mount namespace of the test's own, which needs no root.
TEST(Program, AFullDiskIsNamedInTheSystemsWordsAndTheOldFileStays) {
    QTemporaryDir dir;
    // The script gets the mount point as $1 and the program as $2. Two seconds of sound are about
    // 353 kB, far more than the 64 kB disk holds. The program's stderr goes beside the mount, to
    // "$1.err", so that it needs no room on the full disk and can still be read when the mount has
    // gone with its namespace. The closing ls shows whether a partial file was left behind.
    const QString script = QStringLiteral(
        "mount -t tmpfs -o size=64k tmpfs \"$1\" || exit 77\n"
        "printf 'old contents' > \"$1/out.wav\"\n"
        "\"$2\" --speed none --seconds 2 --export \"$1/out.wav\" 2>\"$1.err\"\n"
        "echo \"status $?\"\n"
        "cat \"$1/out.wav\"; echo; ls \"$1\"\n");
    ASSERT_TRUE(QDir(dir.path()).mkdir(QStringLiteral("disk")));
    QProcess p;
    // What follows the script are its arguments: the second "sh" becomes $0, then come the mount
    // point and the program. Mapping the user to root inside the new namespace is what allows the
    // mount there.
    p.start(QStringLiteral("unshare"), {QStringLiteral("--user"), QStringLiteral("--map-root-user"), QStringLiteral("--mount"),
                                        QStringLiteral("sh"), QStringLiteral("-c"), script, QStringLiteral("sh"),
                                        dir.filePath(QStringLiteral("disk")), QStringLiteral(KESTRANE_BINARY)});
    ASSERT_TRUE(p.waitForFinished(30000));
    // A refused namespace or a failed mount (status 77) ends here as a skip. A failure of the
    // program under test does not: the script prints that status as text and goes on, and its own
    // exit status is that of its last command.
    if (p.exitStatus() != QProcess::NormalExit || p.exitCode() != 0)
        GTEST_SKIP() << "no user namespace with a tmpfs here (" << p.readAllStandardError().toStdString()
                     << "): the full-disk line of the program is not checked";
    // Status 1 for the failed write, the old contents untouched, and out.wav as the one name in
    // the folder. The old file was written without a newline, so the script's bare echo supplies
    // the one after it.
    EXPECT_EQ(p.readAllStandardOutput(), QByteArray("status 1\nold contents\nout.wav\n"));
    const QByteArray err = readAll(dir.filePath(QStringLiteral("disk.err")));
    EXPECT_EQ(err, QStringLiteral("kestrane: cannot write '%1': %2\n")
                       .arg(dir.filePath(QStringLiteral("disk/out.wav")), QString::fromLocal8Bit(std::strerror(ENOSPC)))
                       .toLocal8Bit());
}

// A file that is there but cannot be written: the reason, once, in the
// system's words after the name, never a missing file.
TEST(Program, AFileThatCannotBeWrittenIsRefusedForItsRealReason) {
    // /proc/version exists but takes no writing, which tells a refused write apart from a name
    // that is not there. A short tone keeps the run brief.
    const ProgramRun r = runProgram({QStringLiteral("--speed"), QStringLiteral("none"), QStringLiteral("--seconds"),
                                     QStringLiteral("0.1"), QStringLiteral("--export"), QStringLiteral("/proc/version")});
    EXPECT_EQ(r.status, 1);
    const QByteArray start = "kestrane: cannot write '/proc/version': ";
    ASSERT_TRUE(r.err.startsWith(start)) << r.err.toStdString();
    // What is left after the prefix is the reason and the newline that ends the line, which is why
    // the text for ENOENT below is compared with a newline added. The name must not turn up again
    // in it, since the prefix has already given it.
    const QByteArray reason = r.err.mid(start.size());
    EXPECT_FALSE(reason.contains("version")) << reason.toStdString();
    EXPECT_NE(reason, QByteArray(std::strerror(ENOENT)) + '\n');
    EXPECT_FALSE(reason.startsWith("Existing")) << reason.toStdString();
}

// Runs the same lines through the built program, to check what the parser's test cannot see: the
// exit status, an empty stdout, exactly one line on stderr and no file left behind.
TEST(Program, BadCommandLinesExitWithStatusTwoAndWriteNothing) {
    QTemporaryDir dir;
    for (const char* line : kBadLines) {
        // Split first, replaced after: the temporary folder's path goes in as part of a single
        // argument, so a blank in it could not break the line apart. Both names are replaced where
        // a line gives --export twice.
        QStringList args = split(line);
        // Every file name inside the folder checked below.
        args.replaceInStrings(QStringLiteral("x.wav"), dir.filePath(QStringLiteral("x.wav")));
        const ProgramRun r = runProgram(args);
        EXPECT_EQ(r.status, kUsageStatus) << line;
        EXPECT_TRUE(r.out.isEmpty()) << line;
        EXPECT_TRUE(r.err.startsWith("kestrane: ")) << line << ": " << r.err.toStdString();
        EXPECT_EQ(r.err.count('\n'), 1) << line << ": " << r.err.toStdString();
        EXPECT_TRUE(entries(dir.path()).isEmpty()) << line;
    }
}

TEST(Program, UnwritableFileFailsWithAClearLineAndLeavesNothing) {
    QTemporaryDir dir;
    // An empty regular file, used below as if it were a folder: "plain/out.wav" can never be
    // created beneath it. It is also the one entry that should remain in the folder after each
    // run.
    QFile plain(dir.filePath(QStringLiteral("plain")));
    ASSERT_TRUE(plain.open(QIODevice::WriteOnly));
    plain.close();
    // The path to export to, and whether the run is made with the second argument of runProgram
    // set.
    struct Case {
        QString path;
        bool full;
    };
    // Three paths where no file can be created, for three different reasons, and one ordinary name
    // in the temporary folder, whose run sets `full` and must fail as well.
    const Case cases[] = {
        {dir.filePath(QStringLiteral("no-such-folder/out.wav")), false},
        {dir.filePath(QStringLiteral("plain/out.wav")), false},
        {QStringLiteral("/proc/kestrane-out.wav"), false},
        {dir.filePath(QStringLiteral("full.wav")), true},
    };
    for (const Case& c : cases) {
        const ProgramRun r = runProgram({QStringLiteral("--export"), c.path}, c.full);
        EXPECT_EQ(r.status, kWriteFailedStatus) << c.path.toStdString();
        EXPECT_TRUE(r.err.startsWith("kestrane: cannot write '" + c.path.toLocal8Bit() + "': ")) << r.err.toStdString();
        EXPECT_EQ(r.err.count('\n'), 1) << r.err.toStdString();
        // Checked after each run and not once at the end, so a partial or temporary file is
        // reported for the case that left it.
        EXPECT_EQ(entries(dir.path()), QStringList{QStringLiteral("plain")}) << c.path.toStdString();
    }
}

// The program's file must match, byte for byte, what the test renders in its own process from the
// same options. The three rows cover a smooth sweep, a slow one with markers and a linear law, and
// a fixed manual tone with the channels reversed.
TEST(Program, ExportsWithoutADisplayWhatTheChoicesRender) {
    QTemporaryDir dir;
    struct Case {
        const char* args;
        speeds speed;
        double seconds;
    };
    const Case cases[] = {
        {"", fast_smooth, 10.0},
        {"--speed slow --markers --range hf --law linear", slow, 10.0},
        {"--speed manual --f1 440 --f2 880 --seconds 1 --channels reversed --left-level 3", manual, 1.0},
    };
    for (const Case& k : cases) {
        const QString path = dir.filePath(QStringLiteral("out.wav"));
        const ProgramRun r = runProgram(split(k.args) + QStringList{QStringLiteral("--export"), path});
        ASSERT_EQ(r.status, 0) << k.args << ": " << r.err.toStdString();
        EXPECT_TRUE(r.err.isEmpty()) << r.err.toStdString();
        // The same arguments are parsed here as well, so the expected file follows from the
        // choices the program should have read. Checking the speed first makes sure that the row
        // really selects the case it is meant for.
        const CommandLine c = parse(split(k.args) + QStringList{QStringLiteral("--export"), path});
        ASSERT_EQ(c.choices.speed, k.speed);
        const QByteArray file = readAll(path);
        // A 44-byte header, then 4 bytes a frame: two channels of 16 bits. The size is checked on
        // its own because it tells a wrong length from wrong samples, which the next check cannot.
        EXPECT_EQ(file.size(), 44 + SignalFrames(c.choices) * 4) << k.args;
        // EXPECT_TRUE on the comparison, not EXPECT_EQ, which would print both files in full when
        // they differ.
        EXPECT_TRUE(file == expectedWaveFile(c.choices)) << k.args;
        EXPECT_EQ(entries(dir.path()), QStringList{QStringLiteral("out.wav")});
        // Removed before the next row, so that a run which wrote nothing cannot pass on the file
        // of the row before.
        QFile::remove(path);
    }
}

// The noise at a level: each stored sample times the gain, rounded, on both channels.
TEST(Program, ExportsTheNoiseAtItsLevel) {
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("noise.wav"));
    const ProgramRun r = runProgram({QStringLiteral("--noise"), QStringLiteral("pink"), QStringLiteral("--noise-level"), QStringLiteral("-12"),
                                     QStringLiteral("--seconds"), QStringLiteral("1"), QStringLiteral("--export"), path});
    ASSERT_EQ(r.status, 0) << r.err.toStdString();
    const QByteArray file = readAll(path);
    // One second at the default rate: 44100 frames of 4 bytes after the header. It has to be an
    // ASSERT, as the loop below reads up to the last of these bytes without checking again.
    ASSERT_EQ(file.size(), 44 + 44100 * 4);
    const HRSRC found = FindResourceW(0, L"PINKNOISE", L"WAVE");
    const auto* stored = static_cast<const std::uint8_t*>(LockResource(LoadResource(0, found)));
    ASSERT_NE(stored, nullptr);
    // -12 dB is a gain of about 0.251, so a stored sample of 1000 becomes 251.19 and is written as
    // 251.
    const double gain = std::pow(10.0, -12.0 / 20.0);
    int differ = 0;
    for (int i = 0; i < 44100; ++i) {
        // The stored loop has one channel, so sample i lies at 44 + 2 * i with its low byte first.
        // The exported file has two, which puts the same sample at 44 + 4 * i and again 2 bytes
        // on: for i = 1, stored at 46 and exported at 48 and 50.
        const auto in = static_cast<std::int16_t>(stored[44 + 2 * i] | (stored[45 + 2 * i] << 8));
        const auto want = static_cast<std::int16_t>(std::nearbyint(in * gain));  // ties to even: the default rounding
        for (int channel = 0; channel < 2; ++channel) {
            const int at = 44 + 4 * i + 2 * channel;
            const auto got = static_cast<std::int16_t>(std::uint8_t(file[at]) | (std::uint8_t(file[at + 1]) << 8));
            // Counted and checked once after the loop, so that a wrong gain gives one failure with
            // a number and not up to 88200 of them.
            differ += got != want;
        }
    }
    EXPECT_EQ(differ, 0);
}

// --export -: the same bytes as a file, into a pipe; refused on a terminal;
// a reader that goes away ends it with one line and status 1, not SIGPIPE.
TEST(Program, ExportsToStandardOutput) {
    QTemporaryDir dir;
    const QStringList tone = {QStringLiteral("--speed"), QStringLiteral("none"), QStringLiteral("--seconds"), QStringLiteral("1")};
    const ProgramRun piped = runProgram(tone + QStringList{QStringLiteral("--export"), QStringLiteral("-")});
    ASSERT_EQ(piped.status, 0) << piped.err.toStdString();
    EXPECT_TRUE(piped.err.isEmpty()) << piped.err.toStdString();
    // Both the program and the parser are given "-" as the path, and the bytes on the pipe must be
    // the complete file, header included.
    EXPECT_TRUE(piped.out == expectedWaveFile(parse(tone + QStringList{QStringLiteral("--export"), QStringLiteral("-")}).choices));

    // On a terminal: refused before a byte is written.
    int master = -1;
    int slave = -1;
    ASSERT_EQ(::openpty(&master, &slave, nullptr, nullptr, nullptr), 0);
    QProcess onTerminal;
    // The modifier runs in the child process before the program is started, and puts the
    // pseudo-terminal in place of the stdout that QProcess had set up. Stderr stays a pipe, which
    // is how the refusal can be read afterwards.
    onTerminal.setChildProcessModifier([slave] { ::dup2(slave, STDOUT_FILENO); });
    onTerminal.start(QStringLiteral(KESTRANE_BINARY), tone + QStringList{QStringLiteral("--export"), QStringLiteral("-")});
    ASSERT_TRUE(onTerminal.waitForFinished(60000));
    ::close(slave);
    EXPECT_EQ(onTerminal.exitCode(), kUsageStatus);
    const QByteArray said = onTerminal.readAllStandardError();
    EXPECT_TRUE(said.startsWith("kestrane: ") && said.contains("terminal")) << said.toStdString();
    // Nothing to read: the terminal's other end closed, a read ends at once.
    char sample[64];
    ::fcntl(master, F_SETFL, O_NONBLOCK);
    // A count above 0 would mean that sound had reached the terminal. An error or an end of file
    // both pass, and the non-blocking mode keeps the read from waiting if there is nothing.
    EXPECT_LE(::read(master, sample, sizeof sample), 0) << "wrote to the terminal";
    ::close(master);

    // A reader that has gone: the pipe's read end closed before the program writes.
    int ends[2];
    ASSERT_EQ(::pipe(ends), 0);
    QProcess broken;
    broken.setChildProcessModifier([ends] {
        ::dup2(ends[1], STDOUT_FILENO);
        ::close(ends[0]);
        ::close(ends[1]);
    });
    ::close(ends[0]);
    // Started after this process has closed its own read end. As long as any read end is open,
    // writes to a pipe do not fail with EPIPE: they fill it, and then the writer waits for a
    // reader that never reads.
    broken.start(QStringLiteral(KESTRANE_BINARY), tone + QStringList{QStringLiteral("--export"), QStringLiteral("-")});
    ASSERT_TRUE(broken.waitForFinished(60000));
    ::close(ends[1]);
    // Death by SIGPIPE would be reported as a crash exit. A normal exit shows that the program saw
    // the failed write itself and could still print its line and choose its status.
    EXPECT_EQ(broken.exitStatus(), QProcess::NormalExit) << "killed by a signal";
    EXPECT_EQ(broken.exitCode(), kWriteFailedStatus);
    const QByteArray err = broken.readAllStandardError();
    EXPECT_EQ(err, "kestrane: cannot write standard output: " + QByteArray(std::strerror(EPIPE)) + "\n");
}

// A device, a folder, a named pipe: refused with one line and left as they were.
TEST(Program, WritesOnlyARegularFile) {
    QTemporaryDir dir;
    const QString fifo = dir.filePath(QStringLiteral("fifo"));
    // Opening a named pipe for writing waits until somebody reads from it, and nobody does here. A
    // program that opened the path before looking at what it is would hang instead of refusing.
    ASSERT_EQ(::mkfifo(QFile::encodeName(fifo).constData(), 0644), 0);
    const QString folder = dir.filePath(QStringLiteral("folder"));
    ASSERT_TRUE(QDir().mkdir(folder));
    for (const QString& path : {fifo, folder}) {
        const ProgramRun r = runProgram({QStringLiteral("--export"), path});
        EXPECT_EQ(r.status, kWriteFailedStatus) << path.toStdString();
        EXPECT_TRUE(r.err.startsWith("kestrane: cannot write '" + QFile::encodeName(path) + "': ")) << r.err.toStdString();
        EXPECT_TRUE(r.err.contains("not a regular file")) << r.err.toStdString();
        EXPECT_EQ(r.err.count('\n'), 1) << r.err.toStdString();
    }
    EXPECT_TRUE(QFileInfo(folder).isDir());
    EXPECT_EQ(entries(dir.path()), (QStringList{QStringLiteral("fifo"), QStringLiteral("folder")}));
    EXPECT_TRUE(entries(folder).isEmpty());
    struct stat info {};
    // lstat looks at the entry itself. A program that wrote a new file and renamed it over the
    // path would leave a regular file under the same name, which the list of names above could not
    // show.
    ASSERT_EQ(::lstat(QFile::encodeName(fifo).constData(), &info), 0);
    EXPECT_TRUE(S_ISFIFO(info.st_mode));
}

// Both listings must fail in the same way: their own status, nothing on stdout that a script could
// take for a device, and one line on stderr. The trace adds the listing's name to a failure inside
// the loop.
TEST(Program, ListingDevicesWithoutASoundServerFailsWithOneLine) {
    for (const char* listing : {"--list-devices", "--list-inputs"}) {
        SCOPED_TRACE(listing);
        const ProgramRun r = runProgram({QString::fromLatin1(listing)});
        EXPECT_EQ(r.status, kNoDevicesStatus);
        EXPECT_TRUE(r.out.isEmpty());
        EXPECT_TRUE(r.err.startsWith("kestrane: ")) << r.err.toStdString();
        EXPECT_EQ(r.err.count('\n'), 1) << r.err.toStdString();
    }
}

// Through sh, which hands the program a file name's bytes as printf makes
// them; QProcess would pass text.
TEST(Program, FileNamesAreTakenByteForByte) {
    QTemporaryDir dir;
    // The name is given twice: `name` with octal escapes that the shell's printf turns into bytes,
    // and `bytes` as those same bytes, used to look for the file afterwards. The two must be kept
    // in step by hand.
    struct Case {
        const char* name;  // printf's escapes
        const char* bytes;
        int status;
    };
    const Case cases[] = {
        {"t\\303\\251l\\303\\251 \\342\\200\\223 1.wav", "t\xc3\xa9l\xc3\xa9 \xe2\x80\x93 1.wav", 0},  // valid UTF-8
        {"latin\\351.wav", "latin\xe9.wav", kUsageStatus},  // not UTF-8: refused, never renamed
    };
    for (const Case& c : cases) {
        // After -c and the script, sh takes the program as $0 and the folder as $1. The %1 is
        // filled in by QString before the shell sees the line, and the quotes around the path keep
        // the blanks of the first name together. Through exec the program takes the shell's place,
        // so the status returned is the program's own.
        const QString script = QStringLiteral("exec \"$0\" --seconds 0.25 --speed none --export \"$1/$(printf '%1')\"")
                                   .arg(QString::fromLatin1(c.name));
        const ProgramRun r = runProgram({QStringLiteral("-c"), script, QStringLiteral(KESTRANE_BINARY), dir.path()},
                                        false, QStringLiteral("/bin/sh"));
        EXPECT_EQ(r.status, c.status) << c.name << ": " << r.err.toStdString();
        // Joined as bytes and looked up with access(), because the second name is not valid UTF-8
        // and going through a QString could change it.
        const QByteArray path = QFile::encodeName(dir.path()) + "/" + c.bytes;
        EXPECT_EQ(::access(path.constData(), F_OK) == 0, c.status == 0) << c.name;
        // Counting the entries catches what the lookup above misses: a file written under an
        // altered name, such as one with a replacement character.
        EXPECT_EQ(entries(dir.path()).size(), c.status == 0 ? 1 : 0) << c.name;
        if (c.status != 0) {
            EXPECT_EQ(r.err.count('\n'), 1) << r.err.toStdString();
        }
        // The folder is removed with all it holds and made again, so the next row starts counting
        // from an empty one, whatever the file in it was called.
        QDir(dir.path()).removeRecursively();
        QDir().mkpath(dir.path());
    }
}

TEST(Program, ProgressOnATerminalOnly) {
    // stderr on a pseudo-terminal; the pipe case is ExportsWithoutADisplay's
    // empty stderr.
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("out.wav"));
    int master = -1;
    int slave = -1;
    ASSERT_EQ(::openpty(&master, &slave, nullptr, nullptr, nullptr), 0);
    QProcess p;
    // Leaves stdout alone, passing it on to the test's own, while the modifier below points stderr
    // at the pseudo-terminal. The program then sees a terminal on stderr, which is the condition
    // for showing progress.
    p.setProcessChannelMode(QProcess::ForwardedOutputChannel);
    p.setChildProcessModifier([slave] { ::dup2(slave, STDERR_FILENO); });
    // The slave end is closed here straight after the start. Were it kept open, the terminal would
    // still have a user when the program ends, and the read loop below would sit out its whole
    // timeout instead of getting an end.
    p.start(QStringLiteral(KESTRANE_BINARY), {QStringLiteral("--seconds"), QStringLiteral("120"), QStringLiteral("--export"), path});
    ::close(slave);
    QByteArray shown;
    char buffer[4096];
    for (;;) {  // read as it comes, so that a full terminal never holds the program up
        pollfd in{master, POLLIN, 0};
        // A minute without any output ends the loop, and so does an error. Neither is reported
        // here: the checks after the loop fail on what is missing from the text.
        if (::poll(&in, 1, 60000) <= 0) break;
        const ssize_t n = ::read(master, buffer, sizeof buffer);
        if (n <= 0) break;  // EIO: the program has closed the terminal
        shown.append(buffer, n);
    }
    ::close(master);
    ASSERT_TRUE(p.waitForFinished(60000));
    EXPECT_EQ(p.exitCode(), 0);
    // The carriage return at the start takes the cursor back, so each report overwrites the one
    // before it on the same line. The newline comes once, after 100%, which is what the last of
    // these checks relies on.
    const QByteArray line = "\rkestrane: writing " + QFile::encodeName(path) + ": ";
    EXPECT_TRUE(shown.startsWith(line)) << shown.toStdString();
    EXPECT_TRUE(shown.contains(line + "50%")) << shown.toStdString();
    EXPECT_TRUE(shown.endsWith(line + "100%\r\n")) << shown.toStdString();  // the terminal adds the \r
    EXPECT_EQ(QFileInfo(path).size(), 44 + SignalFrames(parse({QStringLiteral("--seconds"), QStringLiteral("120"), QStringLiteral("--export"), path}).choices) * 4);
}

TEST(Program, QtsStandardOptionsReachQt) {
    // With no display, only -platform offscreen reaching Qt lets the window
    // come up; it then runs until ended.
    QProcess p;
    QProcessEnvironment e = QProcessEnvironment::systemEnvironment();
    // Any of these three set in the tester's environment could let the window come up without the
    // option, and the test would pass without showing anything.
    for (const char* name : {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM"}) e.remove(QString::fromLatin1(name));
    p.setProcessEnvironment(e);
    // Qt's options have a single dash, and -session takes a value of its own. The program's own
    // option checking must let all of them through, where it refuses an unknown option of its own
    // with a message and an exit.
    p.start(QStringLiteral(KESTRANE_BINARY), {QStringLiteral("-platform"), QStringLiteral("offscreen"), QStringLiteral("-session"),
                                              QStringLiteral("1234abc_session"), QStringLiteral("-reverse")});
    ASSERT_TRUE(p.waitForStarted());
    // Still running after three seconds is the success here: waitForFinished returns false on its
    // timeout. An exit within that time means an option was refused or no window could be opened,
    // and the message shows which.
    EXPECT_FALSE(p.waitForFinished(3000)) << "exited " << p.exitCode() << ": " << p.readAllStandardError().toStdString();
    // Asks the program to end and then checks just that it does within ten seconds, not with what
    // status.
    p.terminate();
    EXPECT_TRUE(p.waitForFinished(10000));
}

TEST(Program, ExportsTheStoredNoiseLoopOnBothChannels) {
    QTemporaryDir dir;
    // The options, the name of the stored loop as a resource, and the number of frames the file
    // should have.
    struct Case {
        const char* args;
        const wchar_t* loop;
        std::int64_t frames;
    };
    // Without --seconds the file is the loop once through, 524288 frames. 13 s are 13 * 44100 =
    // 573300 frames, so the second row runs past the end and takes 49012 frames from the start
    // again; the third stops well before the end.
    const Case cases[] = {
        {"--noise pink", L"PINKNOISE", 524288},                 // one whole pass
        {"--noise white --seconds 13", L"WHITENOISE", 573300},  // round again
        {"--noise pink --seconds 0.5", L"PINKNOISE", 22050},
    };
    for (const Case& k : cases) {
        const HRSRC found = FindResourceW(0, k.loop, L"WAVE");
        const auto* stored = static_cast<const std::uint8_t*>(LockResource(LoadResource(0, found)));
        ASSERT_NE(stored, nullptr);
        const QByteArray loop(reinterpret_cast<const char*>(stored) + 44, qsizetype(SizeofResource(0, found)) - 44);
        // The header comes back as a temporary, and QByteArray copies its 44 bytes before the end
        // of the statement, so nothing points into it afterwards.
        QByteArray expected(reinterpret_cast<const char*>(WaveFileHeader(std::uint32_t(k.frames)).data()), 44);
        for (std::int64_t i = 0; i < k.frames; ++i) {
            // Dividing the loop's bytes by 2 gives its samples, and the remainder starts the count
            // again at the end: frame 524288 takes sample 0. The two bytes found are then appended
            // twice, for left and right.
            const QByteArray sample = loop.mid(qsizetype(2 * (i % (loop.size() / 2))), 2);
            expected += sample + sample;
        }
        const QString path = dir.filePath(QStringLiteral("noise.wav"));
        const ProgramRun r = runProgram(split(k.args) + QStringList{QStringLiteral("--export"), path});
        ASSERT_EQ(r.status, 0) << k.args << ": " << r.err.toStdString();
        EXPECT_TRUE(r.err.isEmpty()) << r.err.toStdString();
        const QByteArray file = readAll(path);
        EXPECT_EQ(file.size(), expected.size()) << k.args;
        EXPECT_TRUE(file == expected) << k.args;
        QFile::remove(path);
    }
}

TEST(Program, HelpAndVersionNeedNoDisplay) {
    const ProgramRun help = runProgram({QStringLiteral("--help")});
    EXPECT_EQ(help.status, 0);
    // --help-all is one of the refused lines, so the help must not offer it.
    EXPECT_FALSE(help.out.contains("--help-all"));
    for (const char* option : {"--export", "--range", "--f1", "--f2", "--law", "--speed", "--markers", "--left-level",
                               "--right-level", "--scale", "--left-off", "--right-off", "--channels", "--seconds", "--noise", "--play"})
        EXPECT_TRUE(help.out.contains(option)) << option;
    const ProgramRun version = runProgram({QStringLiteral("--version")});
    EXPECT_EQ(version.status, 0);
    // The full text is pinned, newline included, so a new version number has to be changed here as
    // well.
    EXPECT_EQ(version.out, QByteArray("kestrane 2.0\n"));
}

// Compares refusals word for word, since the text carries numbers the parser works out: the
// highest frequency at the rate in use, and the next rate that would do.
TEST(CommandLine, RateChoosesTheFilesRateAndFrequenciesMustFitHalfOfIt) {
    // A rate of 0 marks a line that must be refused, and `line` is then its exact message. For an
    // accepted line, `rate` is what the choices must hold and `line` is not looked at.
    struct Case {
        const char* args;
        std::int32_t rate;  // 0: refused with `line`
        const char* line;
    };
    // The limit is 1 Hz below half the rate: 22049 at 44100. The hint names the lowest rate that
    // fits: 30000 Hz is beyond 48000 (23999), so it says 88200; no listed rate carries 100000 Hz,
    // so there the hint is left out. For --play the output's rate is not known yet, and the limit
    // is that of 192000. At 48000, 0.00002 s is 0.96 of a frame and refused; at 96000, 0.000011 s
    // is 1.06 frames and accepted.
    const Case cases[] = {
        {"--export x.wav", 44100, ""},
        {"--rate 48000 --export x.wav", 48000, ""},
        {"--rate 192000 --speed slow --export x.wav", 192000, ""},
        {"--noise pink --rate 96000 --export x.wav", 96000, ""},
        {"--f2 22049 --export x.wav", 44100, ""},
        // Half the rate itself: every sample would be 0.
        {"--f1 22050 --export x.wav", 0, "kestrane: --f1 22050 Hz is above 22049 Hz, the highest frequency at 44100 Hz (--rate 48000 carries it)"},
        {"--f2 30000 --rate 96000 --export x.wav", 96000, ""},
        {"--f1 30000 --export x.wav", 0, "kestrane: --f1 30000 Hz is above 22049 Hz, the highest frequency at 44100 Hz (--rate 88200 carries it)"},
        {"--f2 25000 --rate 48000 --export x.wav", 0, "kestrane: --f2 25000 Hz is above 23999 Hz, the highest frequency at 48000 Hz (--rate 88200 carries it)"},
        {"--f2 22051 --export x.wav", 0, "kestrane: --f2 22051 Hz is above 22049 Hz, the highest frequency at 44100 Hz (--rate 48000 carries it)"},
        {"--f2 100000 --rate 192000 --export x.wav", 0, "kestrane: --f2 100000 Hz is above 95999 Hz, the highest frequency at 192000 Hz"},
        {"--f2 100000 --play", 0, "kestrane: --f2 100000 Hz is above 95999 Hz, the highest frequency any output carries"},
        {"--rate 22050 --export x.wav", 0, "kestrane: --rate takes 44100, 48000, 88200, 96000, 176400, 192000 (Hz), not '22050'"},
        {"--rate +48000 --export x.wav", 0, "kestrane: --rate takes 44100, 48000, 88200, 96000, 176400, 192000 (Hz), not '+48000'"},
        {"--rate 48000", 0, "kestrane: --rate goes only with --export: --play and the window play at the rate the output runs at"},
        {"--play --rate 48000", 0, "kestrane: --rate goes only with --export: --play and the window play at the rate the output runs at"},
        {"--noise white --play --rate 96000", 0, "kestrane: --rate goes only with --export: --play and the window play at the rate the output runs at"},
        {"--rate 48000 --rate 48000 --export x.wav", 0, "kestrane: --rate is given 2 times; give it once"},
        // One frame at the rate the file is made at.
        {"--speed none --seconds 0.00002 --rate 48000 --export x.wav", 0, "kestrane: --seconds 0.00002 is shorter than one frame (1/48000 s)"},
        {"--speed none --seconds 0.000011 --rate 96000 --export x.wav", 96000, ""},
    };
    for (const Case& k : cases) {
        const CommandLine c = parse(split(k.args));
        if (k.rate == 0) {
            EXPECT_EQ(c.action, CommandLine::Action::error) << k.args;
            EXPECT_EQ(c.text.toStdString(), k.line) << k.args;
        } else {
            // Any action but an error will do here, since these rows are about the rate and not
            // about what is done with it.
            ASSERT_NE(c.action, CommandLine::Action::error) << k.args << ": " << c.text.toStdString();
            EXPECT_EQ(c.choices.rate, k.rate) << k.args;
        }
    }
    EXPECT_TRUE(parse({QStringLiteral("--help")}).text.contains(QStringLiteral("--rate <HZ>")));
}

// A blank in a value is refused by every option alike, a number's or a word's.
TEST(CommandLine, ABlankInAValueIsRefusedByEveryOption) {
    // A blank before, a blank after and a tab before the value. Number parsers often skip such
    // blanks, which would let " 48000" through for a number while a word like " hf" was refused.
    const QString blanks[] = {QStringLiteral(" %1"), QStringLiteral("%1 "), QStringLiteral("\t%1")};
    // The option under test is kept apart from the rest of the line, because its value is handed
    // over as one argument with the blank still in it; split would throw the blank away.
    struct Case {
        const char* others;
        const char* option;
        const char* value;
    };
    const Case cases[] = {
        {"--export x.wav", "--rate", "48000"},
        {"--export x.wav --noise pink", "--noise-level", "-6"},
        {"--export x.wav --speed none", "--seconds", "2"},
        {"--export x.wav --noise pink", "--seconds", "2"},
        {"--export x.wav", "--f1", "440"},
        {"--export x.wav", "--range", "hf"},
        {"--export x.wav --speed none", "--level", "-6"},
    };
    for (const Case& k : cases) {
        const QStringList plain = split(k.others) + QStringList{QString::fromLatin1(k.option), QString::fromLatin1(k.value)};
        // The value without a blank has to be accepted first. Otherwise a line refused for some
        // other reason would look like a blank refused.
        ASSERT_NE(parse(plain).action, CommandLine::Action::error) << k.option << " " << k.value;
        for (const QString& blank : blanks) {
            const QString given = blank.arg(QString::fromLatin1(k.value));
            const CommandLine c = parse(split(k.others) + QStringList{QString::fromLatin1(k.option), given});
            EXPECT_EQ(c.action, CommandLine::Action::error) << k.option << " '" << given.toStdString() << "'";
            // The message must quote the value as it was given, blank and all, because without the
            // quotes the reader could not see what is wrong with it.
            EXPECT_TRUE(c.text.contains(QLatin1Char('\'') + given + QLatin1Char('\''))) << c.text.toStdString();
        }
    }
}

TEST(Program, ExportsAtTheRateGivenWhatTheEngineRendersAtIt) {
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("rate.wav"));
    struct Case {
        const char* args;
        speeds speed;
    };
    const Case cases[] = {
        {"--speed fast-smooth --seconds 1", fast_smooth},
        {"--speed slow --markers --range hf", slow},
        {"--speed none --f1 997 --seconds 0.6", no_sweep},
    };
    for (const Case& k : cases) {
        const ProgramRun r = runProgram(split(k.args) + QStringList{QStringLiteral("--rate"), QStringLiteral("48000"),
                                                                      QStringLiteral("--export"), path});
        ASSERT_EQ(r.status, 0) << k.args << ": " << r.err.toStdString();
        // Parsed without --rate, and the rate is then set by hand. The expected file thus does not
        // depend on how the parser reads --rate, which is the option this test is about.
        SignalChoices c = parse(split(k.args) + QStringList{QStringLiteral("--export"), path}).choices;
        ASSERT_EQ(c.speed, k.speed);
        c.rate = 48000;
        const QByteArray expected = expectedWaveFile(c);
        // Guards the comparison: if the renderer in the test gave no samples, a program that wrote
        // a bare header would otherwise match it.
        ASSERT_GT(expected.size(), 44);
        const QByteArray file = readAll(path);
        EXPECT_EQ(file.size(), expected.size()) << k.args;
        EXPECT_TRUE(file == expected) << k.args;
        // The header says 48000 frames/s and 192000 bytes/s.
        EXPECT_EQ(file.mid(24, 8), QByteArray::fromHex("80bb0000 00ee0200")) << k.args;
        QFile::remove(path);
    }
}

TEST(Program, ExportsTheNoiseLoopMadeAtTheRateGiven) {
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("noise48k.wav"));
    for (const NoiseKind kind : {NoiseKind::white, NoiseKind::pink}) {
        const ProgramRun r = runProgram({QStringLiteral("--noise"), QString::fromLatin1(NoiseWord(kind)), QStringLiteral("--rate"),
                                         QStringLiteral("48000"), QStringLiteral("--seconds"), QStringLiteral("12"),
                                         QStringLiteral("--export"), path});
        ASSERT_EQ(r.status, 0) << r.err.toStdString();
        // At this rate the expected samples come from NoiseLoop, called in the test's own process,
        // and not from the stored resource the tests at 44100 Hz read.
        const std::vector<std::int16_t> loop = NoiseLoop(kind, 48000);
        ASSERT_FALSE(loop.empty());
        constexpr std::int64_t kFrames = 12 * 48000;  // round the loop again
        QByteArray expected(reinterpret_cast<const char*>(WaveFileHeader(std::uint32_t(kFrames), 48000).data()), 44);
        for (std::int64_t i = 0; i < kFrames; ++i) {
            // Taken as unsigned before it is cut into bytes, so that the shift brings in no sign
            // bits: -2 becomes 0xFFFE and is written as FE, then FF.
            const auto v = static_cast<std::uint16_t>(loop[std::size_t(i) % loop.size()]);
            const char sample[] = {char(v & 0xFF), char(v >> 8)};
            // The same two bytes twice, for left and right: the loop has one channel and the file
            // two.
            expected.append(sample, 2).append(sample, 2);
        }
        EXPECT_TRUE(readAll(path) == expected) << NoiseWord(kind);
        QFile::remove(path);
    }
}

// The parser's test already covers these messages. Here the program itself must pass the text on
// unchanged with a newline added, end with the usage status and leave no file at the path.
TEST(Program, RefusesAFrequencyTheFilesRateCannotCarryAndWritesNothing) {
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("folded.wav"));
    const ProgramRun r = runProgram({QStringLiteral("--f1"), QStringLiteral("30000"), QStringLiteral("--export"), path});
    EXPECT_EQ(r.status, kUsageStatus);
    EXPECT_EQ(r.err, QByteArray("kestrane: --f1 30000 Hz is above 22049 Hz, the highest frequency at 44100 Hz (--rate 88200 carries it)\n"));
    EXPECT_FALSE(QFileInfo::exists(path));
    // --rate with --play is refused on the command line, before anything is played, so this run
    // needs no sound output to give its one line.
    const ProgramRun play = runProgram({QStringLiteral("--rate"), QStringLiteral("48000"), QStringLiteral("--play")});
    EXPECT_EQ(play.status, kUsageStatus);
    EXPECT_EQ(play.err.count('\n'), 1) << play.err.toStdString();
}

}  // namespace
