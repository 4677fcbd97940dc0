// The Output menu of the main window against the private sound server with a
// second null sink; the generator plays on the virtual sink.
#include <QAction>
#include <QActionGroup>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QSettings>
#include <QTest>

#include <gtest/gtest.h>

#include <cstdlib>
#include <functional>
#include <memory>

#include "app/level_status.h"
#include "app/main_window.h"
#include "app/output_menu.h"
#include "app/settings.h"
#include "platform/qt/dialogs.h"
#include "platform/device/output_devices.h"
#include "platform/device/wave_out.h"
#include "second_sink.h"
#include "wave_monitor.h"
#include "widgets/widgets.h"
#include "ui/failure_message.h"
#include "ui/generator_window.h"
#include "../player/player_test_access.h"

namespace {

constexpr const char* kSecondSink = "kestrane_second";
constexpr const char* kSecondName = "Kestrane Second Output";

void pump() {
    for (int i = 0; i < 3; ++i) QCoreApplication::processEvents();
}

QStringList texts(const QMenu* menu) {
    QStringList out;
    for (const QAction* action : menu->actions()) out << (action->isSeparator() ? QStringLiteral("-") : action->text());
    return out;
}

QAction* actionNamed(const QMenu* menu, const QString& text) {
    for (QAction* action : menu->actions())
        if (action->text() == text) return action;
    return nullptr;
}

class OutputMenuTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_NE(std::getenv("PULSE_SERVER"), nullptr) << "start the private sound server";
        useVirtualWaveSink();
        rememberOutputDevice({});
        selectOutputDevice({});
        second = std::make_unique<SecondSink>(kSecondSink, kSecondName);
        ASSERT_TRUE(second->loaded());
        window = std::make_unique<MainWindow>();
        menu = window->outputMenu();
        ASSERT_NE(menu, nullptr);
    }
    void TearDown() override {
        window->vireno()->StopOutput();
        window.reset();
        pump();
        selectOutputDevice({});
        rememberOutputDevice({});
    }
    void open() {
        emit menu->aboutToShow();
        pump();
    }
    // The menu opens with the last list and follows the new one it asked
    // for as it arrives: waits (bounded) until `shows` holds.
    bool openUntil(const std::function<bool()>& shows) {
        open();
        QElapsedTimer waited;
        waited.start();
        while (!shows() && waited.elapsed() < 3000) QTest::qWait(10);
        return shows();
    }
    bool lists(const char* name) { return actionNamed(menu, QString::fromLatin1(name)) != nullptr; }
    // The menu's texts below the outputs: the speakers' commands.
    static QStringList speakerCommands() {
        return {QStringLiteral("-"), QStringLiteral("&Identify speakers"), QStringLiteral("&Calibrate speakers (F7: next speaker)")};
    }

    std::unique_ptr<SecondSink> second;
    std::unique_ptr<MainWindow> window;
    OutputMenu* menu = nullptr;
};

TEST_F(OutputMenuTest, SitsInTheMenuBarAndListsTheSystemDefaultThenEveryDeviceByName) {
    EXPECT_EQ(menu->title(), QStringLiteral("&Output"));
    openUntil([&] { return lists(kSecondName); });
    EXPECT_EQ(texts(menu),
              (QStringList{QStringLiteral("System default"), QStringLiteral("-"), QStringLiteral("Kestrane_null"),
                           QString::fromLatin1(kSecondName)} +
               speakerCommands()));
    EXPECT_TRUE(actionNamed(menu, QStringLiteral("System default"))->isChecked());
}

TEST_F(OutputMenuTest, OutputsOfOneDescriptionAreToldApartByTheirNames) {
    SecondSink twin("kestrane_twin", kSecondName);
    ASSERT_TRUE(twin.loaded());
    const QString first = QString::fromLatin1(kSecondName) + QStringLiteral(" (kestrane_second)");
    const QString other = QString::fromLatin1(kSecondName) + QStringLiteral(" (kestrane_twin)");
    ASSERT_TRUE(openUntil([&] { return actionNamed(menu, other) != nullptr; }));
    EXPECT_EQ(texts(menu), (QStringList{QStringLiteral("System default"), QStringLiteral("-"), QStringLiteral("Kestrane_null"), first, other} +
                            speakerCommands()));
    actionNamed(menu, other)->trigger();
    EXPECT_EQ(selectedOutputDevice(), "kestrane_twin");
    // The status line names it as the menu does.
    pump();
    EXPECT_TRUE(window->levelStatus()->outputText().startsWith(other)) << window->levelStatus()->outputText().toStdString();
}

TEST_F(OutputMenuTest, IsListedAnewEachTimeItOpens) {
    ASSERT_TRUE(openUntil([&] { return lists(kSecondName); }));
    ASSERT_TRUE(second->unload());
    EXPECT_TRUE(openUntil([&] { return !lists(kSecondName); }));
    SecondSink again(kSecondSink, kSecondName);
    EXPECT_TRUE(openUntil([&] { return lists(kSecondName); }));
    // One group for the menu's life, however often it is listed.
    EXPECT_EQ(menu->findChildren<QActionGroup*>().size(), 1);
}

// The window with a hung sound server (kill -STOP): Stop, the Output menu and
// Exit answer at once, Start within its bound with a message that says why;
// once the server goes on, Start plays again. The bounds are generous: an
// unbounded wait would last until ServerFreeze's own limit (10 s).
TEST_F(OutputMenuTest, AHungServerNeverFreezesTheWindow) {
    ServerFreeze server;
    ASSERT_TRUE(server.known());
    useServerWaveSink();
    auto dialogs = std::make_unique<RecordingDialogs>();
    RecordingDialogs* shown = dialogs.get();
    setDialogs(std::move(dialogs));
    ASSERT_TRUE(openUntil([&] { return lists(kSecondName); }));
    TfVireno* w = window->vireno();
    auto startPlaying = [&] {
        w->btnStart->click();
        QElapsedTimer waited;
        waited.start();
        while (w->btnStart->text() != QStringLiteral("&STOP") && waited.elapsed() < 3000) QTest::qWait(10);
        return w->btnStart->text() == QStringLiteral("&STOP");
    };
    ASSERT_TRUE(startPlaying());

    server.freeze();
    QElapsedTimer took;
    took.start();
    w->btnStart->click();
    EXPECT_EQ(w->btnStart->text(), QStringLiteral("&Start"));
    EXPECT_LT(took.elapsed(), 1000) << "Stop waited on the server";

    took.restart();
    open();
    EXPECT_LT(took.elapsed(), 1000) << "the Output menu waited on the server";
    EXPECT_TRUE(lists(kSecondName)) << "the menu lost the last list";

    // Start returns at once; the open's failure follows once its bound has passed.
    took.restart();
    w->btnStart->click();
    EXPECT_LT(took.elapsed(), 1000) << "Start waited on the server";
    EXPECT_TRUE(QTest::qWaitFor([&] { return !w->player().running() && !shown->shown().empty(); }, 4000));
    ASSERT_EQ(shown->shown().size(), 1u);
    EXPECT_EQ(shown->shown()[0].text, L"Error opening waveform audio.\rthe sound server does not answer");

    server.resume();
    MonitorRecorder onMain("kestrane_null");
    ASSERT_TRUE(onMain.waitUntilLive());
    ASSERT_TRUE(startPlaying());
    QElapsedTimer waited;
    waited.start();
    while (!onMain.firstSoundAt() && waited.elapsed() < 3000) QTest::qWait(20);
    EXPECT_TRUE(onMain.firstSoundAt().has_value()) << "Start did not play once the server went on";

    server.freeze();
    took.restart();
    w->btnExit->click();
    EXPECT_LT(took.elapsed(), 1000) << "Exit waited on the server";
    EXPECT_FALSE(w->player().running());
    server.resume();
    setDialogs(nullptr);
    useVirtualWaveSink();
}

// A chosen device that goes away stays the choice, marked: nothing plays
// elsewhere meanwhile. Start and the noise say which device is missing.
TEST_F(OutputMenuTest, AChosenDeviceThatIsMissingStaysCheckedMarkedUnavailableAndStartNamesIt) {
    useServerWaveSink();
    auto dialogs = std::make_unique<RecordingDialogs>();
    RecordingDialogs* shown = dialogs.get();
    setDialogs(std::move(dialogs));
    ASSERT_TRUE(openUntil([&] { return lists(kSecondName); }));
    actionNamed(menu, QString::fromLatin1(kSecondName))->trigger();
    pump();
    ASSERT_TRUE(second->unload());
    const QString marked = QString::fromLatin1(kSecondName) + QString::fromLatin1(kUnavailableSuffix);
    ASSERT_TRUE(openUntil([&] { return lists(kSecondName) == false && actionNamed(menu, marked) != nullptr; }));
    QAction* unavailable = actionNamed(menu, marked);
    EXPECT_TRUE(unavailable->isChecked());
    EXPECT_FALSE(unavailable->isEnabled());
    EXPECT_FALSE(actionNamed(menu, QStringLiteral("System default"))->isChecked());
    EXPECT_EQ(selectedOutputDevice(), kSecondSink);

    TfVireno* w = window->vireno();
    // Both answer at once; the server's answers follow as messages.
    w->btnStart->click();
    w->btnAddWhiteNoise->click();
    EXPECT_TRUE(QTest::qWaitFor([&] { return !w->player().running() && shown->shown().size() == 2u; }, 4000));
    ASSERT_EQ(shown->shown().size(), 2u);
    for (const auto& message : shown->shown()) EXPECT_NE(message.text.find(L"Kestrane Second Output"), std::wstring::npos);
    EXPECT_EQ(std::count_if(shown->shown().begin(), shown->shown().end(),
                            [](const auto& m) { return m.text.rfind(L"Error opening waveform audio.\r", 0) == 0; }),
              1);
    w->btnAddWhiteNoise->click();
    pump();
    setDialogs(nullptr);
    useVirtualWaveSink();
}

TEST_F(OutputMenuTest, AChoiceRestartsARunningOutputOnItAndIsRemembered) {
    TfVireno* w = window->vireno();
    w->StartOutput();
    pump();
    ASSERT_TRUE(w->player().running());
    const HWAVEOUT before = PlayerTestAccess::device(w->player());
    ASSERT_NE(before, 0u);

    ASSERT_TRUE(openUntil([&] { return lists(kSecondName); }));
    actionNamed(menu, QString::fromLatin1(kSecondName))->trigger();
    pump();
    EXPECT_EQ(selectedOutputDevice(), kSecondSink);
    EXPECT_EQ(rememberedOutputDevice(), kSecondSink);
    EXPECT_TRUE(w->player().running());
    EXPECT_NE(PlayerTestAccess::device(w->player()), 0u);
    EXPECT_NE(PlayerTestAccess::device(w->player()), before) << "the running output was not reopened";
    open();
    EXPECT_TRUE(actionNamed(menu, QString::fromLatin1(kSecondName))->isChecked());

    // Choosing what is chosen already changes nothing.
    const HWAVEOUT onSecond = PlayerTestAccess::device(w->player());
    actionNamed(menu, QString::fromLatin1(kSecondName))->trigger();
    pump();
    EXPECT_EQ(PlayerTestAccess::device(w->player()), onSecond);

    open();
    actionNamed(menu, QStringLiteral("System default"))->trigger();
    pump();
    EXPECT_EQ(selectedOutputDevice(), "");
    EXPECT_EQ(rememberedOutputDevice(), "");
    EXPECT_NE(PlayerTestAccess::device(w->player()), onSecond);
}

TEST_F(OutputMenuTest, AChoiceWhileStoppedStartsNothing) {
    TfVireno* w = window->vireno();
    ASSERT_TRUE(openUntil([&] { return lists(kSecondName); }));
    actionNamed(menu, QString::fromLatin1(kSecondName))->trigger();
    pump();
    EXPECT_EQ(selectedOutputDevice(), kSecondSink);
    EXPECT_FALSE(w->player().running());
    EXPECT_EQ(PlayerTestAccess::device(w->player()), 0u);
}

TEST_F(OutputMenuTest, TheNoiseMovesToTheChosenDeviceToo) {
    TfVireno* w = window->vireno();
    MonitorRecorder onSecond(kSecondSink);
    ASSERT_TRUE(onSecond.waitUntilLive());
    w->btnAddWhiteNoise->click();
    pump();
    ASSERT_TRUE(w->WhiteRunning());
    ASSERT_TRUE(openUntil([&] { return lists(kSecondName); }));
    actionNamed(menu, QString::fromLatin1(kSecondName))->trigger();
    QElapsedTimer waited;
    waited.start();
    while (!onSecond.firstSoundAt() && waited.elapsed() < 5000) {
        pump();
        QTest::qWait(20);
    }
    EXPECT_TRUE(onSecond.firstSoundAt().has_value()) << "the noise stayed where it was";
    w->btnAddWhiteNoise->click();
    pump();
}

// A remembered device is selected whether or not it is there: a missing one
// must not send the sound to the system default.
TEST(RestoreOutputDevice, SelectsTheRememberedDeviceEvenWhenMissing) {
    for (const char* remembered : {kSecondSink, "kestrane_gone", ""}) {
        selectOutputDevice("something_else");
        rememberOutputDevice(remembered);
        restoreOutputDevice();
        EXPECT_EQ(selectedOutputDevice(), remembered);
        EXPECT_EQ(rememberedOutputDevice(), remembered);
    }
    selectOutputDevice({});
    rememberOutputDevice({});
}

// An output chosen in an earlier run and missing at this start is named as
// the menu showed it then, in the menu, the status line and the message; its
// server id shows nowhere. The earlier run is its settings: an output this
// process's server never listed.
TEST(RestoreOutputDevice, AMissingRememberedDeviceKeepsTheNameItWasChosenBy) {
    const std::string gone = "kestrane_unplugged_usb";
    {
        QSettings store = KestraneSettings();
        store.setValue(QStringLiteral("output/device"), QString::fromStdString(gone));
        store.setValue(QStringLiteral("output/deviceLabel"), QStringLiteral("USB Audio Front Headphones"));
        store.sync();
    }
    restoreOutputDevice();
    EXPECT_EQ(selectedOutputDevice(), gone);
    const QString status = OutputStatusText(gone, 0);
    EXPECT_EQ(status, QStringLiteral("USB Audio Front Headphones"));
    const std::string text =
        FailureMessage({.kind = PlayerFailure::Kind::open, .code = kOutputMissing, .device = selectedOutputDevice()})
            .toStdString();
    EXPECT_NE(text.find("\u201CUSB Audio Front Headphones\u201D"), std::string::npos) << text;
    EXPECT_EQ(text.find(gone), std::string::npos) << text;
    selectOutputDevice({});
    rememberOutputDevice({});
}

}  // namespace

namespace {

QStringList checkedIn(const QMenu* menu) {
    QStringList out;
    for (const QAction* action : menu->actions())
        if (action->isChecked()) out << action->text();
    return out;
}

// A surround device shows "Left signal to" and "Right signal to" with its
// speakers by name, the stereo pair checked at first; a choice selects,
// restarts the output and is remembered for that device alone; a stereo
// device and the system default show neither.
TEST_F(OutputMenuTest, ASurroundDeviceOffersItsSpeakersAndRemembersTheChoiceForItself) {
    SecondSink six("k6", "Kestrane Six", "front-left,front-right,front-center,lfe,rear-left,rear-right");
    ASSERT_TRUE(six.loaded());
    rememberSpeakers("k6", {});
    TfVireno* w = window->vireno();
    w->StartOutput();
    pump();
    ASSERT_TRUE(w->player().running());
    auto left = [&] { return menu->findChild<QMenu*>(QStringLiteral("leftSpeakerMenu")); };
    auto right = [&] { return menu->findChild<QMenu*>(QStringLiteral("rightSpeakerMenu")); };

    ASSERT_TRUE(openUntil([&] { return lists("Kestrane Six") && lists(kSecondName); }));
    EXPECT_EQ(left(), nullptr) << "the system default offers speakers";
    actionNamed(menu, QStringLiteral("Kestrane Six"))->trigger();
    pump();
    open();
    ASSERT_NE(left(), nullptr);
    ASSERT_NE(right(), nullptr);
    EXPECT_EQ(left()->title(), QString::fromLatin1(kLeftSpeakerMenu));
    EXPECT_EQ(right()->title(), QString::fromLatin1(kRightSpeakerMenu));
    const QStringList six6{QStringLiteral("Front left"), QStringLiteral("Front right"), QStringLiteral("Centre"),
                           QStringLiteral("LFE"),        QStringLiteral("Rear left"),   QStringLiteral("Rear right")};
    EXPECT_EQ(texts(left()), six6);
    EXPECT_EQ(texts(right()), six6);
    EXPECT_EQ(checkedIn(left()), QStringList{QStringLiteral("Front left")});
    EXPECT_EQ(checkedIn(right()), QStringList{QStringLiteral("Front right")});

    const HWAVEOUT before = PlayerTestAccess::device(w->player());
    actionNamed(left(), QStringLiteral("Centre"))->trigger();
    pump();
    open();
    actionNamed(right(), QStringLiteral("Rear left"))->trigger();
    pump();
    EXPECT_EQ(selectedSpeakers(), (SpeakerPair{Speaker::frontCenter, Speaker::rearLeft}));
    EXPECT_EQ(rememberedSpeakers("k6"), (SpeakerPair{Speaker::frontCenter, Speaker::rearLeft}));
    EXPECT_NE(PlayerTestAccess::device(w->player()), before) << "the running output was not reopened";
    open();
    EXPECT_EQ(checkedIn(left()), QStringList{QStringLiteral("Centre")});
    EXPECT_EQ(checkedIn(right()), QStringList{QStringLiteral("Rear left")});

    actionNamed(menu, QString::fromLatin1(kSecondName))->trigger();
    pump();
    open();
    EXPECT_EQ(left(), nullptr) << "a stereo device offers speakers";
    EXPECT_EQ(selectedSpeakers(), SpeakerPair{});
    actionNamed(menu, QStringLiteral("Kestrane Six"))->trigger();
    pump();
    EXPECT_EQ(selectedSpeakers(), (SpeakerPair{Speaker::frontCenter, Speaker::rearLeft}));
    rememberSpeakers("k6", {});
}

}  // namespace
