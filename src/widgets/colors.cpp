#include "widgets/colors.h"

#include <QPalette>
#include <QWidget>

void setWidgetFontColor(QWidget* widget, const QColor& color) {
    QPalette pal = widget->palette();
    // Only the enabled groups: the disabled group keeps the style's grey, so a
    // disabled control still reads as disabled.
    for (QPalette::ColorGroup group : {QPalette::Active, QPalette::Inactive}) {
        pal.setColor(group, QPalette::WindowText, color);
        pal.setColor(group, QPalette::ButtonText, color);
        pal.setColor(group, QPalette::Text, color);
    }
    widget->setPalette(pal);
}

void setWidgetBackgroundColor(QWidget* widget, const QColor& color) {
    QPalette pal = widget->palette();
    // A widget fills from its own background role: a check box from Button, not
    // Window. Every group, so a disabled control keeps its colour too.
    pal.setColor(QPalette::Window, color);
    pal.setColor(widget->backgroundRole(), color);
    widget->setPalette(pal);
    widget->setAutoFillBackground(true);
}
