/*
 * Fills a widget with a left-to-right blend of two colours, which the setters change through
 * setColors so that each change schedules a repaint.
 */
#include "widgets/gradient.h"

#include <QLinearGradient>
#include <QPainter>

Gradient::Gradient(QWidget* parent) : QWidget(parent) { setAttribute(Qt::WA_TransparentForMouseEvents); }

void Gradient::setColorFrom(const QColor& color) { setColors(color, m_to); }

void Gradient::setColorTo(const QColor& color) { setColors(m_from, color); }

void Gradient::setColors(const QColor& from, const QColor& to) {
    m_from = from;
    m_to = to;
    update();
}

void Gradient::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    // Built at each paint from the current width, so the blend spans the widget after a resize.
    QLinearGradient blend(0, 0, width(), 0);
    blend.setColorAt(0, m_from);
    blend.setColorAt(1, m_to);
    painter.fillRect(rect(), blend);
}
