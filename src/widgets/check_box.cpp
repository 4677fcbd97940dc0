#include "widgets/check_box.h"

#include "widgets/colors.h"
#include "widgets/form_style.h"

CheckBox::CheckBox(QWidget* parent) : CheckBox(QString(), parent) {}

CheckBox::CheckBox(const QString& caption, QWidget* parent) : QCheckBox(caption, parent) {
    setStyle(formStyle());
    connect(this, &QAbstractButton::toggled, this, [this] {
        if (onClick) onClick();
    });
}

void CheckBox::setCaptionOnLeft(bool onLeft) {
    m_captionOnLeft = onLeft;
    // Mirrored layout puts the box at the right end and the caption before it.
    setLayoutDirection(onLeft ? Qt::RightToLeft : Qt::LeftToRight);
}

void CheckBox::setFontColor(const QColor& color) { setWidgetFontColor(this, color); }

void CheckBox::setBackgroundColor(const QColor& color) { setWidgetBackgroundColor(this, color); }
