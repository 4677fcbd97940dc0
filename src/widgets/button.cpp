/*
 * Passes a push button's clicks and key presses to two assignable callbacks. A key press is first
 * translated by virtualKeyCode and reported to onKeyDown, then either refused, for Enter with a
 * modifier, or handed on to Qt, whose own handling may lead to the click that runs onClick.
 */
#include "widgets/button.h"

#include <QKeyEvent>

Button::Button(QWidget* parent) : Button(QString(), parent) {}

Button::Button(const QString& caption, QWidget* parent) : QPushButton(caption, parent) {
    connect(this, &QAbstractButton::clicked, this, [this] {
        // Looked up at each click, so onClick may be set or replaced after construction; while
        // empty, a click runs nothing.
        if (onClick) onClick();
    });
}

void Button::setBold(bool bold) {
    QFont bolded = font();
    bolded.setBold(bold);
    setFont(bolded);
}

void Button::keyPressEvent(QKeyEvent* event) {
    if (onKeyDown) {
        const Qt::KeyboardModifiers modifiers = event->modifiers();
        // Reported before the Enter test below, so Shift+Enter still reaches the callback; a key
        // without a code arrives as 0.
        onKeyDown(virtualKeyCode(event->key(), modifiers), modifiers);
    }
    // Enter with Shift, Ctrl or Alt clicks nothing, not even a focused default button.
    const bool enter = event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter;
    if (enter && (event->modifiers() & (Qt::ShiftModifier | Qt::ControlModifier | Qt::AltModifier))) {
        // An ignored key press travels on to the parent widgets; DefaultButtonFilter turns down
        // the same modifiers, so it clicks nothing there either.
        event->ignore();
        return;
    }
    QPushButton::keyPressEvent(event);
}

int virtualKeyCode(int qtKey, Qt::KeyboardModifiers modifiers) {
    // Qt's digit keys already equal their character codes: 7 stays 0x37, while keypad 7 becomes
    // 0x60 + 7 = 0x67.
    if (qtKey >= Qt::Key_0 && qtKey <= Qt::Key_9)
        return (modifiers & Qt::KeypadModifier) ? 0x60 + (qtKey - Qt::Key_0) : qtKey;
    if (qtKey >= Qt::Key_A && qtKey <= Qt::Key_Z) return qtKey;
    // Both ranges are consecutive, so F5 gives 0x70 + 4 = 0x74.
    if (qtKey >= Qt::Key_F1 && qtKey <= Qt::Key_F24) return 0x70 + (qtKey - Qt::Key_F1);
    switch (qtKey) {
    case Qt::Key_Backspace: return 0x08;
    case Qt::Key_Tab:
    // Qt reports Shift+Tab as Backtab, a key of its own, so both share one code.
    case Qt::Key_Backtab: return 0x09;
    case Qt::Key_Clear: return 0x0C;
    case Qt::Key_Return:
    case Qt::Key_Enter: return 0x0D;
    case Qt::Key_Shift: return 0x10;
    case Qt::Key_Control: return 0x11;
    case Qt::Key_Alt: return 0x12;
    case Qt::Key_Pause: return 0x13;
    case Qt::Key_CapsLock: return 0x14;
    case Qt::Key_Escape: return 0x1B;
    case Qt::Key_Space: return 0x20;
    case Qt::Key_PageUp: return 0x21;
    case Qt::Key_PageDown: return 0x22;
    case Qt::Key_End: return 0x23;
    case Qt::Key_Home: return 0x24;
    case Qt::Key_Left: return 0x25;
    case Qt::Key_Up: return 0x26;
    case Qt::Key_Right: return 0x27;
    case Qt::Key_Down: return 0x28;
    case Qt::Key_Print: return 0x2C;
    case Qt::Key_Insert: return 0x2D;
    case Qt::Key_Delete: return 0x2E;
    case Qt::Key_Help: return 0x2F;
    case Qt::Key_Meta: return 0x5B;
    case Qt::Key_Menu: return 0x5D;
    // Off the keypad an asterisk has no code here, unlike plus, minus, period and slash, which
    // have two each.
    case Qt::Key_Asterisk: return (modifiers & Qt::KeypadModifier) ? 0x6A : 0;
    case Qt::Key_Plus: return (modifiers & Qt::KeypadModifier) ? 0x6B : 0xBB;
    case Qt::Key_Minus: return (modifiers & Qt::KeypadModifier) ? 0x6D : 0xBD;
    case Qt::Key_Period: return (modifiers & Qt::KeypadModifier) ? 0x6E : 0xBE;
    case Qt::Key_Slash: return (modifiers & Qt::KeypadModifier) ? 0x6F : 0xBF;
    case Qt::Key_Comma: return 0xBC;
    case Qt::Key_NumLock: return 0x90;
    case Qt::Key_ScrollLock: return 0x91;
    default: return 0;
    }
}
