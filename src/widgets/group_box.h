// A captioned frame around other controls, with its own background colour.
// UI thread only.
#pragma once

#include <QGroupBox>

class GroupBox : public QGroupBox {
    Q_OBJECT
public:
    explicit GroupBox(QWidget* parent);
    GroupBox(const QString& caption, QWidget* parent);

    void setBackgroundColor(const QColor& color);
};
