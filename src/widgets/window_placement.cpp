#include "widgets/window_placement.h"

#include <QEvent>
#include <QGuiApplication>
#include <QScreen>
#include <QWidget>

namespace {
void centreFrame(QWidget* window) {
    QScreen* screen = window->screen() ? window->screen() : QGuiApplication::primaryScreen();
    if (!screen) return;
    const QRect area = screen->availableGeometry();
    const QRect frame = window->frameGeometry();
    // Move places the frame's top-left corner.
    window->move(area.x() + (area.width() - frame.width()) / 2, area.y() + (area.height() - frame.height()) / 2);
}

// Re-centres once, when the window manager has put its frame around the
// window: before that the frame is not known and counts as nothing.
class LateFrameCentring : public QObject {
public:
    explicit LateFrameCentring(QWidget* window) : QObject(window), m_window(window) {
        window->installEventFilter(this);
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (watched == m_window && (event->type() == QEvent::Move || event->type() == QEvent::Resize) &&
            m_window->frameGeometry() != m_window->geometry()) {
            m_window->removeEventFilter(this);
            centreFrame(m_window);
            deleteLater();
        }
        return false;
    }

private:
    QWidget* m_window;
};
}  // namespace

void showCentred(QWidget* window) {
    window->show();
    centreFrame(window);
    if (window->frameGeometry() == window->geometry()) new LateFrameCentring(window);
}
