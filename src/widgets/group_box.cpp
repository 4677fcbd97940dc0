#include "widgets/group_box.h"

#include "widgets/colors.h"

GroupBox::GroupBox(QWidget* parent) : GroupBox(QString(), parent) {}

GroupBox::GroupBox(const QString& caption, QWidget* parent) : QGroupBox(caption, parent) {}

void GroupBox::setBackgroundColor(const QColor& color) { setWidgetBackgroundColor(this, color); }
