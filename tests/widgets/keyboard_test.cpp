// Enter clicks the window's default button unless another button has the
// focus; a button's key-down handler sees keys without consuming them.
#include <QApplication>
#include <QKeyEvent>
#include <QRadioButton>
#include <QTest>

#include <gtest/gtest.h>

#include <vector>

#include "widgets/widgets.h"

namespace {

// Records the key presses that reach the window, i.e. that no control consumed.
class KeyRecorder : public QObject {
public:
    std::vector<int> keys;

protected:
    // Returning false lets each event go on to the window, so recording changes nothing. A key
    // press gets here when the focused child ignores it and Qt passes it up to the parent.
    bool eventFilter(QObject*, QEvent* event) override {
        if (event->type() == QEvent::KeyPress) keys.push_back(static_cast<QKeyEvent*>(event)->key());
        return false;
    }
};

class KeyboardTest : public ::testing::Test {
protected:
    void SetUp() override {
        window.setGeometry(100, 100, 443, 388);
        // The window owns the controls as their parent and deletes them when the fixture is
        // destroyed, so the pointers kept here must not be deleted.
        start = new Button(QStringLiteral("&Start"), &window);
        start->setGeometry(16, 344, 65, 25);
        exit = new Button(QStringLiteral("E&xit"), &window);
        exit->setGeometry(96, 344, 65, 25);
        group = new RadioGroup(QStringLiteral(" Sweep Mode "), {QStringLiteral("Linear"), QStringLiteral("Log")}, &window);
        group->setGeometry(192, 8, 129, 57);
        // Item 1 is selected so that one test can show Enter leaves the selection alone and
        // another has an item above to move up to.
        group->setItemIndex(1);
        edit = new Edit(&window);
        edit->setGeometry(192, 248, 49, 21);
        check = new CheckBox(QStringLiteral("On"), &window);
        check->setGeometry(8, 14, 41, 17);
        slider = new TrackBar(&window);
        slider->setGeometry(298, 71, 33, 154);
        spin = new NumSpin(&window);
        spin->setGeometry(56, 100, 65, 22);
        start->onClick = [this] { ++startClicks; };
        exit->onClick = [this] { ++exitClicks; };
        filter = new DefaultButtonFilter(&window, start);
        // Installed after the default-button filter, so it runs first and sees
        // every key that reaches the window.
        window.installEventFilter(&recorder);
        window.show();
        window.activateWindow();
        // Qt gives the keyboard focus to a widget only in the active window, so every press
        // depends on this. A failed assertion here keeps the test body from running.
        ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
    }

    // Gives `widget` the focus and presses `key` where the focus is.
    void press(QWidget* widget, Qt::Key key, Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
        widget->setFocus();
        // For a widget with a focus proxy, hasFocus() answers for the proxy, so the wait also
        // works for a control that hands its focus to an inner one.
        ASSERT_TRUE(QTest::qWaitFor([&] { return QApplication::focusWidget() != nullptr && widget->hasFocus(); }, 2000));
        // The key goes to the widget that really has the focus, which may be a child of the one
        // asked for, as it would from a real keyboard.
        QTest::keyClick(QApplication::focusWidget(), key, modifiers);
    }

    QWidget window;
    KeyRecorder recorder;
    Button* start = nullptr;
    Button* exit = nullptr;
    RadioGroup* group = nullptr;
    Edit* edit = nullptr;
    CheckBox* check = nullptr;
    TrackBar* slider = nullptr;
    NumSpin* spin = nullptr;
    DefaultButtonFilter* filter = nullptr;
    int startClicks = 0;
    int exitClicks = 0;
};

TEST_F(KeyboardTest, EnterClicksTheDefaultButtonUnlessAnotherButtonHasTheFocus) {
    // The two counts are what this one key press should cause; the loop sets both counters to zero
    // before each row.
    struct Case {
        const char* focus;
        QWidget* widget;
        Qt::Key key;
        Qt::KeyboardModifiers modifiers;
        int startClicks, exitClicks;
    };
    // The keypad modifier only tells where the key is and must not stop the click, whereas Shift,
    // Ctrl and Alt must. Enter on the exit button clicks that button and not the default one.
    const Case cases[] = {
        {"radio button", group->button(1), Qt::Key_Return, Qt::NoModifier, 1, 0},
        {"edit", edit, Qt::Key_Return, Qt::NoModifier, 1, 0},
        {"edit, keypad Enter", edit, Qt::Key_Enter, Qt::KeypadModifier, 1, 0},
        {"check box", check, Qt::Key_Return, Qt::NoModifier, 1, 0},
        {"track bar", slider, Qt::Key_Return, Qt::NoModifier, 1, 0},
        {"numeric spin edit", spin, Qt::Key_Return, Qt::NoModifier, 1, 0},
        {"the default button", start, Qt::Key_Return, Qt::NoModifier, 1, 0},
        {"another button", exit, Qt::Key_Return, Qt::NoModifier, 0, 1},
        {"edit, Shift", edit, Qt::Key_Return, Qt::ShiftModifier, 0, 0},
        {"edit, Ctrl", edit, Qt::Key_Return, Qt::ControlModifier, 0, 0},
        {"the default button, Alt", start, Qt::Key_Return, Qt::AltModifier, 0, 0},
    };
    for (const Case& c : cases) {
        startClicks = exitClicks = 0;
        press(c.widget, c.key, c.modifiers);
        EXPECT_EQ(startClicks, c.startClicks) << c.focus;
        EXPECT_EQ(exitClicks, c.exitClicks) << c.focus;
    }
    // Enter was pressed on a radio button and on the check box above, and neither may have taken
    // it as a change of its own state.
    EXPECT_EQ(group->itemIndex(), 1);
    EXPECT_FALSE(check->checked());

    // A disabled default button must not be clicked from the edit, even though the filter still
    // watches the keys.
    start->setEnabled(false);
    startClicks = 0;
    press(edit, Qt::Key_Return);
    EXPECT_EQ(startClicks, 0);
}

TEST_F(KeyboardTest, KeyDownSeesVirtualKeyCodesAndLeavesTheKeyToOthers) {
    std::vector<int> seen;
    start->onKeyDown = [&](int key, Qt::KeyboardModifiers) { seen.push_back(key); };
    press(start, Qt::Key_PageUp);
    press(start, Qt::Key_PageDown);
    press(start, Qt::Key_A);
    press(start, Qt::Key_Down);
    // These are platform codes and not Qt's key values: Page Up is 33, Page Down 34 and Down 40.
    // For the letter A both are 65.
    EXPECT_EQ(seen, (std::vector<int>{33, 34, 65, 40}));
    // Not consumed: keys the button has no use for go on to the window (an arrow
    // key is the button's own: it moves the focus).
    EXPECT_EQ(recorder.keys, (std::vector<int>{Qt::Key_PageUp, Qt::Key_PageDown, Qt::Key_A}));
    EXPECT_EQ(startClicks, 0);

    seen.clear();
    // The Down key moved the focus away, and press brings it back first. The handler must see the
    // key as 13 and the button must still be clicked.
    press(start, Qt::Key_Return);
    EXPECT_EQ(seen, std::vector<int>{13});
    EXPECT_EQ(startClicks, 1);
    // Only the focused button hears keys.
    seen.clear();
    // The focus is in the edit now, so the start button's handler must stay silent.
    press(edit, Qt::Key_PageUp);
    EXPECT_TRUE(seen.empty());
}

TEST_F(KeyboardTest, ArrowKeysInARadioGroupChangeTheSelectionOnce) {
    int clicks = 0;
    group->onClick = [&] { ++clicks; };
    press(group->button(1), Qt::Key_Up);
    EXPECT_EQ(group->itemIndex(), 0);
    // Moving up unchecks one button and checks the other, yet this is a single change of selection
    // and must run the handler once.
    EXPECT_EQ(clicks, 1);
}

TEST(VirtualKeyCode, MapsQtKeysToThePlatformCodes) {
    struct Case {
        int key;
        Qt::KeyboardModifiers modifiers;
        int code;
    };
    // The modifiers matter only in places: 7 gives 55 on the main keys but 96 + 7 = 103 on the
    // keypad, while Enter gives 13 like Return, and Shift leaves Z at 90. An unknown key gives 0.
    const Case cases[] = {
        {Qt::Key_PageUp, Qt::NoModifier, 33}, {Qt::Key_PageDown, Qt::NoModifier, 34},
        {Qt::Key_Return, Qt::NoModifier, 13}, {Qt::Key_Enter, Qt::KeypadModifier, 13},
        {Qt::Key_Space, Qt::NoModifier, 32},  {Qt::Key_Z, Qt::ShiftModifier, 90},
        {Qt::Key_7, Qt::NoModifier, 55},      {Qt::Key_7, Qt::KeypadModifier, 103},
        {Qt::Key_F1, Qt::NoModifier, 112},    {Qt::Key_Escape, Qt::NoModifier, 27},
        {Qt::Key_unknown, Qt::NoModifier, 0},
    };
    for (const Case& c : cases) EXPECT_EQ(virtualKeyCode(c.key, c.modifiers), c.code) << c.key;
}

}  // namespace
