// --list-devices and --device: parsed, and run in the built program against
// the private sound server with a second null sink.
#include <QProcess>

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "app/command_line.h"
#include "app/command_runner.h"
#include "platform/device/output_devices.h"
#include "second_sink.h"

namespace {

// One row of the parse table: the arguments after the program name and what ParseCommandLine must
// give for them. The device is compared in refused rows too, so an error has to leave it empty
// even where a name was given, as with --device=HDMI 1 beside --export.
struct ParseCase {
    QStringList arguments;
    CommandLine::Action action;
    QString device;
};

class DeviceOptions : public ::testing::TestWithParam<ParseCase> {};

// The program name goes in front because the parser takes the whole argument list, as main
// receives it. command.text is printed on a mismatch, so a failing row shows what the parser said.
TEST_P(DeviceOptions, Parse) {
    const CommandLine command = ParseCommandLine(QStringList{QStringLiteral("kestrane")} + GetParam().arguments);
    EXPECT_EQ(command.action, GetParam().action) << command.text.toStdString();
    EXPECT_EQ(command.device, GetParam().device);
}

using A = CommandLine::Action;
// Both spellings, "--device X" and "--device=X", are covered. A --device at the end of the line
// and one followed by an empty value are both refused, so an empty name cannot pass for a choice
// of the default.
INSTANTIATE_TEST_SUITE_P(
    Cases, DeviceOptions,
    ::testing::Values(ParseCase{{QStringLiteral("--list-devices")}, A::listDevices, {}},
                      ParseCase{{QStringLiteral("--list-inputs")}, A::listInputs, {}},
                      // A device for a run of the window; an export plays nothing.
                      ParseCase{{QStringLiteral("--device"), QStringLiteral("HDMI 1")}, A::window, QStringLiteral("HDMI 1")},
                      ParseCase{{QStringLiteral("--device=HDMI 1"), QStringLiteral("--export"), QStringLiteral("a.wav")},
                                A::error, {}},
                      ParseCase{{QStringLiteral("--device")}, A::error, {}},
                      ParseCase{{QStringLiteral("--device"), QString()}, A::error, {}}));

// What one finished run left behind. A status of -1 stands for a run that did not start, did not
// end in time or crashed, so none of these can pass for an exit status of 0.
struct ProgramRun {
    int status;
    QString out;
    QString err;
};

// Blocks until the program ends, so it suits runs that end by themselves: lists, help, refusals
// and playing for a set time. A window that stays open would use up the 30 seconds and come back
// as -1; tests that expect one drive QProcess directly.
ProgramRun runProgram(const QStringList& arguments) {
    QProcess program;
    program.setProgram(QStringLiteral(KESTRANE_BINARY));
    program.setArguments(arguments);
    program.start();
    if (!program.waitForFinished(30000)) {
        program.kill();
        // Waits for the killed process to be gone before the QProcess is destroyed at the return.
        program.waitForFinished();
        return {-1, {}, {}};
    }
    // An exit code means something only after a normal exit, so a crash is turned into -1 here.
    return {program.exitStatus() == QProcess::NormalExit ? program.exitCode() : -1,
            QString::fromLocal8Bit(program.readAllStandardOutput()), QString::fromLocal8Bit(program.readAllStandardError())};
}

class DeviceOptionsInTheProgram : public ::testing::Test {
protected:
    // A fatal failure here keeps the test body from running, so a missing server or sink shows up
    // as that and not as a wrong device list.
    void SetUp() override {
        ASSERT_FALSE(qEnvironmentVariableIsEmpty("PULSE_SERVER")) << "start the private sound server";
        ASSERT_TRUE(second.loaded());
    }
    // A member, so it is constructed before SetUp asks whether it loaded, and anew for each test,
    // as GoogleTest makes a fixture object per test. The first string is the name --list-devices
    // prints before the tab, the second the description after it.
    SecondSink second{"kestrane_second", "Kestrane Second Output"};
};

TEST_F(DeviceOptionsInTheProgram, ListDevicesPrintsEachNameAndDescriptionOnALine) {
    const ProgramRun run = runProgram({QStringLiteral("--list-devices")});
    EXPECT_EQ(run.status, 0) << run.err.toStdString();
    // The whole output is compared, order included, so any further sink on the private server
    // makes this fail.
    EXPECT_EQ(run.out, QStringLiteral("kestrane_null\tKestrane_null\nkestrane_second\tKestrane Second Output\n"));
}

// The window's --device and --speakers come back to main as a value, the
// device looked up among those listed; the command line selects nothing
// itself, and a name no output has ends the program before any window.
TEST_F(DeviceOptionsInTheProgram, TheWindowsDeviceAndSpeakersComeBackAsAValue) {
    struct Case {
        std::vector<const char*> args;
        std::optional<std::string> device;
        std::optional<SpeakerPair> speakers;
    };
    // The third row gives a description and expects the name: "Kestrane Second Output" comes back
    // as kestrane_second. The second row shows that Qt's own -platform is let through and is no
    // choice of a device.
    const Case cases[] = {
        {{"kestrane"}, std::nullopt, std::nullopt},
        {{"kestrane", "-platform", "offscreen"}, std::nullopt, std::nullopt},
        {{"kestrane", "--device", "Kestrane Second Output"}, "kestrane_second", std::nullopt},
        {{"kestrane", "--device", "kestrane_second", "--speakers", "front-left,front-right"}, "kestrane_second",
         SpeakerPair{Speaker::frontLeft, Speaker::frontRight}},
    };
    // Stands in for playing and fails the test if it is called, as no row here asks for --play.
    const PlayRunner noPlay = [](int, char**, const CommandLine&) {
        ADD_FAILURE() << "played";
        return 0;
    };
    // A known selection made beforehand. Rows that ask for kestrane_second must still find
    // kestrane_null selected after the call, which shows that the choice was returned and not
    // applied.
    selectOutputDevice("kestrane_null");
    for (const Case& c : cases) {
        std::vector<char*> argv;
        for (const char* a : c.args) argv.push_back(const_cast<char*>(a));
        const CommandOutcome outcome = RunCommandLine(static_cast<int>(argv.size()), argv.data(), noPlay);
        // Null when the outcome holds an exit status instead of a window's choice; the assertion
        // stops the test before the pointer is used.
        const auto* window = std::get_if<WindowChoice>(&outcome);
        ASSERT_NE(window, nullptr) << c.args.size();
        EXPECT_EQ(window->deviceId, c.device) << c.args.size();
        EXPECT_EQ(window->speakers, c.speakers) << c.args.size();
        EXPECT_EQ(selectedOutputDevice(), "kestrane_null") << c.args.size();
    }
    // The refusal comes back as the other alternative of the outcome, an int for main to exit
    // with.
    std::vector<char*> unknown{const_cast<char*>("kestrane"), const_cast<char*>("--device"), const_cast<char*>("kestrane_gone")};
    const CommandOutcome refused = RunCommandLine(static_cast<int>(unknown.size()), unknown.data(), noPlay);
    ASSERT_TRUE(std::holds_alternative<int>(refused));
    EXPECT_EQ(std::get<int>(refused), kUsageStatus);
    // The selection outlives the test within this process, so it is emptied again for the tests
    // that follow.
    selectOutputDevice({});
}

// The inputs as the outputs are listed: the null sinks' monitors, named by
// the server (no real input on the private server).
TEST_F(DeviceOptionsInTheProgram, ListInputsPrintsEachNameAndDescriptionOnALine) {
    const ProgramRun run = runProgram({QStringLiteral("--list-inputs")});
    EXPECT_EQ(run.status, 0) << run.err.toStdString();
    // The output ends in a newline; without SkipEmptyParts the empty piece after it would count as
    // a line and fail the tab check.
    const QStringList lines = run.out.split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    QStringList ids;
    for (const QString& line : lines) {
        EXPECT_EQ(line.count(QLatin1Char('\t')), 1) << line.toStdString();
        // Section 1 to the end is the description, section 0 alone the name. The description's
        // wording is the server's, so it need only be there, while the names are compared exactly
        // below.
        EXPECT_FALSE(line.section(QLatin1Char('\t'), 1).isEmpty()) << line.toStdString();
        ids << line.section(QLatin1Char('\t'), 0, 0);
    }
    EXPECT_EQ(ids, (QStringList{QStringLiteral("kestrane_null.monitor"), QStringLiteral("kestrane_second.monitor")}));
}

// Two outputs of one description: that description names neither (the line
// lists their names), each name names its own.
TEST_F(DeviceOptionsInTheProgram, ASharedDescriptionIsRefusedAndTheNamesTellThemApart) {
    SecondSink twin("kestrane_twin", "Kestrane Second Output");
    ASSERT_TRUE(twin.loaded());
    // If the shared description were accepted, the window would stay open and runProgram would
    // give -1 after its timeout, so the usage status also shows that no window was left running.
    const ProgramRun shared = runProgram({QStringLiteral("--device"), QStringLiteral("Kestrane Second Output"),
                                          QStringLiteral("-platform"), QStringLiteral("offscreen")});
    EXPECT_EQ(shared.status, kUsageStatus);
    EXPECT_EQ(shared.err, QStringLiteral("kestrane: 2 outputs are called 'Kestrane Second Output'; give one of their names: "
                                         "kestrane_second, kestrane_twin\n"));
    // Playing must refuse with the very same text as the window, hence the comparison with
    // shared.err.
    const ProgramRun played = runProgram({QStringLiteral("--play"), QStringLiteral("--device"), QStringLiteral("Kestrane Second Output"),
                                          QStringLiteral("--seconds"), QStringLiteral("0.25")});
    EXPECT_EQ(played.status, kUsageStatus);
    EXPECT_EQ(played.err, shared.err);
    for (const QString& name : {QStringLiteral("kestrane_second"), QStringLiteral("kestrane_twin")}) {
        // --seconds bounds the run, so an accepted name ends with status 0 well within
        // runProgram's wait.
        const ProgramRun run = runProgram({QStringLiteral("--play"), QStringLiteral("--device"), name, QStringLiteral("--speed"),
                                           QStringLiteral("none"), QStringLiteral("--seconds"), QStringLiteral("0.25")});
        EXPECT_EQ(run.status, 0) << name.toStdString() << ": " << run.err.toStdString();
    }
}

// The window runs offscreen (Qt's -platform reaches Qt), without a display.
TEST_F(DeviceOptionsInTheProgram, AnUnknownDeviceIsAnErrorAndNothingRuns) {
    const ProgramRun run = runProgram({QStringLiteral("--device"), QStringLiteral("Kestrane Third Output"),
                                       QStringLiteral("-platform"), QStringLiteral("offscreen")});
    EXPECT_EQ(run.status, kUsageStatus);
    EXPECT_EQ(run.err, QStringLiteral("kestrane: no output device 'Kestrane Third Output' (--list-devices lists them)\n"));
}

TEST_F(DeviceOptionsInTheProgram, AListedDeviceIsTakenByNameOrId) {
    for (const QString& name : {QStringLiteral("Kestrane Second Output"), QStringLiteral("kestrane_second")}) {
        // Success here means that the program does not end, which runProgram would report as -1,
        // so the process is started and ended by hand.
        QProcess program;
        program.start(QStringLiteral(KESTRANE_BINARY),
                      {QStringLiteral("--device"), name, QStringLiteral("-platform"), QStringLiteral("offscreen")});
        ASSERT_TRUE(program.waitForStarted());
        // Taken: the window comes up and stays until it is ended.
        EXPECT_FALSE(program.waitForFinished(2000)) << name.toStdString() << ": "
                                                     << program.readAllStandardError().toStdString();
        program.terminate();
        // Checks that the window ends when asked, and keeps the QProcess from being destroyed with
        // its program still running.
        EXPECT_TRUE(program.waitForFinished(10000));
    }
}

}  // namespace

namespace {

// --speakers: two speakers by word, with the window (and --device); never
// with an export, which is a stereo file, nor with --list-devices.
TEST(SpeakerOption, TakesTwoSpeakerWordsForTheWindowAndRefusesAnythingElse) {
    struct Case {
        const char* arguments;
        std::optional<SpeakerPair> speakers;  // nullopt with A::error: refused
        CommandLine::Action action;
    };
    using A = CommandLine::Action;
    // These rows are parsed and never looked up, so k6 needs no sink. The same speaker may serve
    // both sides (lfe,lfe), but one word, three words, an unknown word or a second --speakers is
    // refused.
    const Case cases[] = {
        {"", std::nullopt, A::window},
        {"--device k6 --speakers front-center,rear-left", SpeakerPair{Speaker::frontCenter, Speaker::rearLeft}, A::window},
        {"--device k6 --speakers lfe,lfe", SpeakerPair{Speaker::lfe, Speaker::lfe}, A::window},
        {"--device k6 --speakers side-right,side-left", SpeakerPair{Speaker::sideRight, Speaker::sideLeft}, A::window},
        // Only a device named here is checked for the speakers; the default plays in stereo.
        {"--speakers front-center,rear-left", std::nullopt, A::error},
        {"--device k6 --speakers centre,lfe", std::nullopt, A::error},
        {"--device k6 --speakers front-left", std::nullopt, A::error},
        {"--device k6 --speakers front-left,front-right,lfe", std::nullopt, A::error},
        {"--device k6 --speakers lfe,lfe --speakers lfe,lfe", std::nullopt, A::error},
        {"--export x.wav --speakers front-left,front-right", std::nullopt, A::error},
        {"--list-devices --speakers front-left,front-right", std::nullopt, A::error},
        {"--play --device k6 --speakers front-center,rear-left", SpeakerPair{Speaker::frontCenter, Speaker::rearLeft}, A::play},
        {"--play --speakers front-center,rear-left", std::nullopt, A::error},  // the default plays in stereo
    };
    for (const Case& c : cases) {
        // The row is split at spaces, so no argument in this table can contain one. The empty row
        // yields no arguments at all, leaving just the program name.
        const CommandLine command = ParseCommandLine(
            QStringList{QStringLiteral("kestrane")} + QString::fromLatin1(c.arguments).split(QLatin1Char(' '), Qt::SkipEmptyParts));
        EXPECT_EQ(command.action, c.action) << c.arguments << ": " << command.text.toStdString();
        EXPECT_EQ(command.speakers, c.speakers) << c.arguments;
        if (c.action == A::error) {
            // A refusal has to fit on one line.
            EXPECT_FALSE(command.text.contains(QLatin1Char('\n'))) << c.arguments;
        }
    }
}

// A speaker the device lacks is named; a stereo device plays only its own pair.
TEST(SpeakerOption, IsCheckedAgainstTheDevicesChannels) {
    // Plain values, with no sound server involved: the channel count alone decides here, as the
    // last field is left empty in both.
    const OutputDevice stereo{"s", "Stereo", 2, 44100, {}};
    const OutputDevice six{"k6", "Six", 6, 44100, {}};
    struct Case {
        const OutputDevice* device;
        SpeakerPair pair;
        bool playable;
    };
    // The swapped stereo pair is refused although the device has both speakers. Six channels
    // include front-center and rear-left but no side-left, so the last row fails on its left
    // speaker.
    const Case cases[] = {
        {&stereo, {Speaker::frontLeft, Speaker::frontRight}, true},
        {&stereo, {Speaker::frontRight, Speaker::frontLeft}, false},
        {&stereo, {Speaker::frontCenter, Speaker::frontRight}, false},
        {&six, {Speaker::frontCenter, Speaker::rearLeft}, true},
        {&six, {Speaker::sideLeft, Speaker::frontRight}, false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(SpeakersLackedBy(*c.device, QString::fromStdString(c.device->name), c.pair).isEmpty(), c.playable)
            << c.device->name << " " << speakerWord(c.pair.left) << "," << speakerWord(c.pair.right);
}

// With --device the speakers are checked against the device: one it lacks
// is an error, before any window; the help names every speaker.
TEST_F(DeviceOptionsInTheProgram, SpeakersTheDeviceLacksAreAnErrorAndTheHelpNamesThemAll) {
    // The same layout as the six-channel device above, now as a real sink that the program can
    // find by its description.
    SecondSink six("k6", "Kestrane Six", "front-left,front-right,front-center,lfe,rear-left,rear-right");
    ASSERT_TRUE(six.loaded());
    // The window and --play alike.
    for (const char* device : {"Kestrane Six", "Kestrane Second Output"}) {
        for (const char* mode : {"-platform offscreen", "--play --seconds 1"}) {
            // The device is passed as one argument because its name contains spaces; the mode is
            // split into its separate words. Both devices have front-right, so side-left is the
            // speaker the message must name.
            const ProgramRun run = runProgram(QStringList{QStringLiteral("--device"), QString::fromLatin1(device),
                                                          QStringLiteral("--speakers"), QStringLiteral("side-left,front-right")} +
                                              QString::fromLatin1(mode).split(QLatin1Char(' ')));
            EXPECT_EQ(run.status, kUsageStatus) << device << ", " << mode;
            EXPECT_TRUE(run.err.startsWith(QStringLiteral("kestrane: the output '") + QString::fromLatin1(device) +
                                           QStringLiteral("' has no speaker side-left")))
                << run.err.toStdString();
        }
    }
    // The counterpart to the refusals: a pair the device has brings up the window, seen by the
    // program still running after two seconds.
    QProcess program;
    program.start(QStringLiteral(KESTRANE_BINARY),
                  {QStringLiteral("--device"), QStringLiteral("Kestrane Six"), QStringLiteral("--speakers"),
                   QStringLiteral("front-center,rear-left"), QStringLiteral("-platform"), QStringLiteral("offscreen")});
    ASSERT_TRUE(program.waitForStarted());
    EXPECT_FALSE(program.waitForFinished(2000)) << program.readAllStandardError().toStdString();
    program.terminate();
    EXPECT_TRUE(program.waitForFinished(10000));

    const ProgramRun help = runProgram({QStringLiteral("--help")});
    // Goes through the program's own table of speaker words, so a word added there must also
    // appear in the help.
    for (const auto& n : speakerNames()) EXPECT_TRUE(help.out.contains(QString::fromLatin1(n.word))) << n.word;
    EXPECT_TRUE(help.out.contains(QStringLiteral("--speakers")));
}

}  // namespace
