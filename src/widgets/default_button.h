// Gives a window outside a dialog a default button: Enter or Return, pressed
// without Shift, Ctrl or Alt, clicks the default button unless the focus is on
// another push button, which is then clicked instead. Keys that a focused
// control uses itself never reach it. Lives as long as the window (its parent).
// UI thread only.
#pragma once

#include <QObject>
#include <QPointer>

class QAbstractButton;
class QWidget;

class DefaultButtonFilter : public QObject {
    Q_OBJECT
public:
    DefaultButtonFilter(QWidget* window, QAbstractButton* defaultButton);

    QAbstractButton* defaultButton() const { return m_button; }
    void setDefaultButton(QAbstractButton* button);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QWidget* m_window;
    QPointer<QAbstractButton> m_button;
};
