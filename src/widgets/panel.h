// A raised panel without a caption that holds the window's controls.
// UI thread only.
#pragma once

#include <QFrame>

class Panel : public QFrame {
    Q_OBJECT
public:
    explicit Panel(QWidget* parent);

    void setBackgroundColor(const QColor& color);
};
