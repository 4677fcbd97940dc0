#include "widgets/default_button.h"

#include <QAbstractButton>
#include <QApplication>
#include <QKeyEvent>
#include <QPushButton>
#include <QWidget>

DefaultButtonFilter::DefaultButtonFilter(QWidget* window, QAbstractButton* defaultButton)
    : QObject(window), m_window(window) {
    setDefaultButton(defaultButton);
    // A key press the focused control leaves unused travels up its parents to
    // the window, where this filter sees it; a QDialog does the same in its own
    // keyPressEvent.
    window->installEventFilter(this);
}

void DefaultButtonFilter::setDefaultButton(QAbstractButton* button) {
    if (auto* old = qobject_cast<QPushButton*>(m_button.data())) old->setDefault(false);
    m_button = button;
    // Drawn as the default; a focused default push button also clicks itself on Enter.
    if (auto* push = qobject_cast<QPushButton*>(button)) push->setDefault(true);
}

bool DefaultButtonFilter::eventFilter(QObject* watched, QEvent* event) {
    if (watched != m_window || event->type() != QEvent::KeyPress) return false;
    auto* key = static_cast<QKeyEvent*>(event);
    if (key->key() != Qt::Key_Return && key->key() != Qt::Key_Enter) return false;
    if (key->modifiers() & (Qt::ShiftModifier | Qt::ControlModifier | Qt::AltModifier)) return false;

    QAbstractButton* target = m_button;
    // Outside a dialog a focused push button ignores Enter; here it is the one clicked.
    QWidget* focus = QApplication::focusWidget();
    if (auto* focused = qobject_cast<QPushButton*>(focus); focused && m_window->isAncestorOf(focused)) target = focused;
    if (!target || !target->isEnabled() || !target->isVisibleTo(m_window)) return false;
    target->click();
    return true;
}
