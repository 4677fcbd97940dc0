// A push button; "&" in its caption marks the underlined access key. onClick
// runs when it is clicked. onKeyDown sees every key pressed while the button has
// the focus, before the button itself handles it, and does not consume it.
// UI thread only.
#pragma once

#include <QPushButton>

#include <functional>

class Button : public QPushButton {
    Q_OBJECT
public:
    explicit Button(QWidget* parent);
    Button(const QString& caption, QWidget* parent);

    void setBold(bool bold);

    std::function<void()> onClick;
    // Key as the desktop platform's virtual-key code (see virtualKeyCode).
    std::function<void(int key, Qt::KeyboardModifiers modifiers)> onKeyDown;

protected:
    void keyPressEvent(QKeyEvent* event) override;
};

// The virtual-key code of a Qt key: letters and digits as their upper-case
// character codes, Page Up 33, Page Down 34, End 35, Home 36, arrows 37..40,
// Return 13, Escape 27, Space 32, function keys from 112, keypad digits 96..105
// (with the keypad modifier), and so on; 0 for a key without one.
int virtualKeyCode(int qtKey, Qt::KeyboardModifiers modifiers = Qt::NoModifier);
