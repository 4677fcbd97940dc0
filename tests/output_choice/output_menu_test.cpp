// The Output menu of the main window against the private sound server with a
// second null sink; the generator plays on the virtual sink.
#include <QAction>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTest>

#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>

#include "app/main_window.h"
#include "app/output_menu.h"
#include "platform/output_devices.h"
#include "platform/wave_out.h"
#include "second_sink.h"
#include "wave_monitor.h"
#include "widgets/widgets.h"
#include "ui/vireno.h"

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

    std::unique_ptr<SecondSink> second;
    std::unique_ptr<MainWindow> window;
    OutputMenu* menu = nullptr;
};

TEST_F(OutputMenuTest, SitsInTheMenuBarAndListsTheSystemDefaultThenEveryDeviceByName) {
    EXPECT_EQ(menu->title(), QStringLiteral("&Output"));
    open();
    EXPECT_EQ(texts(menu),
              (QStringList{QStringLiteral("System default"), QStringLiteral("-"), QStringLiteral("Kestrane_null"),
                           QString::fromLatin1(kSecondName)}));
    EXPECT_TRUE(actionNamed(menu, QStringLiteral("System default"))->isChecked());
}

TEST_F(OutputMenuTest, IsListedAnewEachTimeItOpens) {
    open();
    ASSERT_NE(actionNamed(menu, QString::fromLatin1(kSecondName)), nullptr);
    ASSERT_TRUE(second->unload());
    open();
    EXPECT_EQ(actionNamed(menu, QString::fromLatin1(kSecondName)), nullptr);
    SecondSink again(kSecondSink, kSecondName);
    open();
    EXPECT_NE(actionNamed(menu, QString::fromLatin1(kSecondName)), nullptr);
}

TEST_F(OutputMenuTest, AChoiceRestartsARunningOutputOnItAndIsRemembered) {
    TfVireno* w = window->vireno();
    w->StartOutput();
    pump();
    ASSERT_TRUE(w->sweep_running);
    const HWAVEOUT before = w->hWave_out;
    ASSERT_NE(before, 0u);

    open();
    actionNamed(menu, QString::fromLatin1(kSecondName))->trigger();
    pump();
    EXPECT_EQ(selectedOutputDevice(), kSecondSink);
    EXPECT_EQ(rememberedOutputDevice(), kSecondSink);
    EXPECT_TRUE(w->sweep_running);
    EXPECT_NE(w->hWave_out, 0u);
    EXPECT_NE(w->hWave_out, before) << "the running output was not reopened";
    open();
    EXPECT_TRUE(actionNamed(menu, QString::fromLatin1(kSecondName))->isChecked());

    // Choosing what is chosen already changes nothing.
    const HWAVEOUT onSecond = w->hWave_out;
    actionNamed(menu, QString::fromLatin1(kSecondName))->trigger();
    pump();
    EXPECT_EQ(w->hWave_out, onSecond);

    open();
    actionNamed(menu, QStringLiteral("System default"))->trigger();
    pump();
    EXPECT_EQ(selectedOutputDevice(), "");
    EXPECT_EQ(rememberedOutputDevice(), "");
    EXPECT_NE(w->hWave_out, onSecond);
}

TEST_F(OutputMenuTest, AChoiceWhileStoppedStartsNothing) {
    TfVireno* w = window->vireno();
    open();
    actionNamed(menu, QString::fromLatin1(kSecondName))->trigger();
    pump();
    EXPECT_EQ(selectedOutputDevice(), kSecondSink);
    EXPECT_FALSE(w->sweep_running);
    EXPECT_EQ(w->hWave_out, 0u);
}

TEST_F(OutputMenuTest, TheNoiseMovesToTheChosenDeviceToo) {
    TfVireno* w = window->vireno();
    MonitorRecorder onSecond(kSecondSink);
    ASSERT_TRUE(onSecond.waitUntilLive());
    w->btnAddWhiteNoise->click();
    pump();
    ASSERT_TRUE(w->WhiteRunning);
    open();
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

struct RestoreCase {
    const char* remembered;
    const char* selected;
};

class RestoreOutputDevice : public ::testing::TestWithParam<RestoreCase> {};

TEST_P(RestoreOutputDevice, SelectsTheRememberedDeviceOnlyWhenListedAndKeepsWhatIsRemembered) {
    const std::vector<OutputDevice> listed = {{"kestrane_null", "Kestrane_null"}, {kSecondSink, kSecondName}};
    int asked = 0;
    selectOutputDevice("something_else");
    rememberOutputDevice(GetParam().remembered);
    restoreOutputDevice([&] {
        ++asked;
        return listed;
    });
    EXPECT_EQ(selectedOutputDevice(), GetParam().selected);
    EXPECT_EQ(rememberedOutputDevice(), GetParam().remembered);
    EXPECT_EQ(asked, *GetParam().remembered != '\0' ? 1 : 0);
    selectOutputDevice({});
    rememberOutputDevice({});
}

INSTANTIATE_TEST_SUITE_P(Cases, RestoreOutputDevice,
                         ::testing::Values(RestoreCase{kSecondSink, kSecondSink}, RestoreCase{"kestrane_gone", ""},
                                           RestoreCase{"", ""},
                                           // The readable name is not an id.
                                           RestoreCase{kSecondName, ""}));

}  // namespace
