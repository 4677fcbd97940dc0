/*
 * Gives a captioned group box the shared form style and passes background colours to the common
 * colour helper.
 */
#include "widgets/group_box.h"

#include "widgets/colors.h"
#include "widgets/form_style.h"

GroupBox::GroupBox(QWidget* parent) : GroupBox(QString(), parent) {}

GroupBox::GroupBox(const QString& caption, QWidget* parent) : QGroupBox(caption, parent) { setStyle(formStyle()); }

void GroupBox::setBackgroundColor(const QColor& color) { setWidgetBackgroundColor(this, color); }
