// A box with a caption to its right (or to its left). onClick runs whenever its
// checked state changes, by the user or by the program. UI thread only.
#pragma once

#include <QCheckBox>

#include <functional>

class CheckBox : public QCheckBox {
    Q_OBJECT
public:
    explicit CheckBox(QWidget* parent);
    CheckBox(const QString& caption, QWidget* parent);

    bool checked() const { return isChecked(); }

    void setCaptionOnLeft(bool onLeft);
    bool captionOnLeft() const { return m_captionOnLeft; }
    void setFontColor(const QColor& color);
    void setBackgroundColor(const QColor& color);

    std::function<void()> onClick;

private:
    bool m_captionOnLeft = false;
};
