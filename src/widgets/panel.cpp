/*
 * Draws a thin raised frame and passes background colours to the shared helper.
 */
#include "widgets/panel.h"

#include "widgets/colors.h"

Panel::Panel(QWidget* parent) : QFrame(parent) {
    setFrameStyle(QFrame::Panel | QFrame::Raised);
    setLineWidth(1);
}

void Panel::setBackgroundColor(const QColor& color) { setWidgetBackgroundColor(this, color); }
