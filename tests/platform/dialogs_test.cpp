// The dialogs: the recorder tests install, and the Qt message boxes the
// program shows, inspected while they are open.
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QDeadlineTimer>
#include <QMessageBox>
#include <QTimer>

#include <functional>
#include <optional>

#include "platform/qt/dialogs.h"

namespace {

// Checks the two message calls against both implementations that can stand behind dialogs(): the
// installed recorder, read back as a list, and the Qt boxes, opened for real. The choice of
// implementation outlives a test, so the fixture resets it after each one; the box tests rely on
// that, since they install nothing themselves. They go through inspectBox, which reads the box
// from a timer while the call that opened it is still blocked.
class DialogsTest : public testing::Test {
protected:
    void TearDown() override { setDialogs(nullptr); }
};

TEST_F(DialogsTest, RecorderKeepsKindAndTextInOrder) {
    RecordingDialogs& recorder = installRecordingDialogs();
    ShowMessage(L"Failed to get memory for output buffers");
    MessageDlgWarning(L"Error opening waveform audio.\rdevice ID out of range");
    ShowMessage(L"Failed to re-lock buffer p_wave_hdr1!");
    using Kind = RecordingDialogs::Kind;
    // The recorder keeps the text as passed, with the bare \r still in it; line breaks change only
    // on the way into a Qt box.
    const std::vector<RecordingDialogs::Shown> expected{
        {Kind::message, L"Failed to get memory for output buffers"},
        {Kind::warning, L"Error opening waveform audio.\rdevice ID out of range"},
        {Kind::message, L"Failed to re-lock buffer p_wave_hdr1!"},
    };
    EXPECT_EQ(recorder.shown(), expected);
    EXPECT_EQ(&dialogs(), &recorder);
}

TEST_F(DialogsTest, ResettingGoesBackToMessageBoxes) {
    installRecordingDialogs();
    setDialogs(nullptr);
    // The cast gives null for any other implementation, so this proves which type answers after
    // the reset.
    EXPECT_NE(dynamic_cast<QtDialogs*>(&dialogs()), nullptr);
}

struct OpenBox {
    QString title;
    QString text;
    QMessageBox::Icon icon = QMessageBox::NoIcon;
    QMessageBox::StandardButtons buttons;
    int buttonCount = 0;
    bool modal = false;
};

// Runs `show`, which must open a modal message box; reads the box and
// presses its OK button. Nothing when no box opened within a few seconds.
std::optional<OpenBox> inspectBox(const std::function<void()>& show) {
    std::optional<OpenBox> seen;
    QTimer poll;
    QDeadlineTimer deadline(5000);
    // Runs inside the event loop of the modal box, while show() has not yet returned; the locals
    // captured by reference are therefore still alive.
    QObject::connect(&poll, &QTimer::timeout, [&] {
        auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        if (box == nullptr) {
            if (deadline.hasExpired()) {
                poll.stop();
            }
            return;
        }
        // Stopped before the click so that the box is read once; its properties are copied out
        // first because it may be gone once closed.
        poll.stop();
        seen = OpenBox{box->windowTitle(), box->text(),         box->icon(),
                       box->standardButtons(), static_cast<int>(box->buttons().size()), box->isModal()};
        // A box without an OK button is closed all the same, or show() would never return; the
        // caller then fails on the copied buttons instead of hanging.
        if (QAbstractButton* ok = box->button(QMessageBox::Ok)) {
            ok->click();
        } else {
            box->reject();
        }
    });
    // Must start before show(), which blocks until the box is closed.
    poll.start(10);
    show();
    return seen;
}

TEST_F(DialogsTest, ShowMessageIsAPlainBoxTitledWithTheApplication) {
    QGuiApplication::setApplicationDisplayName(QStringLiteral("Kestrane"));
    const auto box = inspectBox([] { ShowMessage(L"Failed to get memory for sine-wave tables"); });
    ASSERT_TRUE(box) << "no message box opened";
    EXPECT_EQ(box->title, QStringLiteral("Kestrane"));
    EXPECT_EQ(box->text, QStringLiteral("Failed to get memory for sine-wave tables"));
    EXPECT_EQ(box->icon, QMessageBox::NoIcon);
    EXPECT_EQ(box->buttons, QMessageBox::Ok);
    EXPECT_EQ(box->buttonCount, 1);
    EXPECT_TRUE(box->modal);
}

TEST_F(DialogsTest, WarningHasItsIconOneOkButtonAndPlatformLineBreaks) {
    QGuiApplication::setApplicationDisplayName(QStringLiteral("Kestrane"));
    const auto box = inspectBox([] {
        MessageDlgWarning(L"Sorry, your sound card does not support\r\nstereo, 16-bit, 44.1KHz audio");
    });
    ASSERT_TRUE(box) << "no message box opened";
    EXPECT_EQ(box->title, QStringLiteral("Kestrane"));
    EXPECT_EQ(box->text, QStringLiteral("Sorry, your sound card does not support\nstereo, 16-bit, 44.1KHz audio"));
    EXPECT_EQ(box->icon, QMessageBox::Warning);
    EXPECT_EQ(box->buttons, QMessageBox::Ok);
    EXPECT_EQ(box->buttonCount, 1);

    // A lone \r becomes one \n, just as the \r\n above became one and not two.
    const auto lone = inspectBox([] { MessageDlgWarning(L"Error opening waveform audio.\r<unknown>"); });
    ASSERT_TRUE(lone) << "no message box opened";
    EXPECT_EQ(lone->text, QStringLiteral("Error opening waveform audio.\n<unknown>"));
}

}  // namespace
