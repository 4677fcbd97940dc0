// Static text that, unless switched to a fixed size, sizes itself to its text:
// as high as its lines, as wide as the longest; a right-aligned label keeps its
// right edge when the width changes, any other keeps its left edge. A carriage
// return in the caption ("\r", or "\r\n") starts a new line, as the platform's
// labels draw it. Disabled labels draw greyed. UI thread only.
#pragma once

#include <QLabel>

class Label : public QLabel {
    Q_OBJECT
public:
    explicit Label(QWidget* parent);
    Label(const QString& caption, QWidget* parent);

    // The caption exactly as set, line breaks as written.
    QString caption() const { return m_caption; }
    void setCaption(const QString& caption);
    // Same as setCaption, so that a caption written as text also resizes.
    void setText(const QString& caption) { setCaption(caption); }

    bool autoSize() const { return m_autoSize; }
    void setAutoSize(bool on);
    void setFixedSizeMode() { setAutoSize(false); }

    // Horizontal alignment of the text; without a vertical flag the text sits at
    // the top, as the platform's labels draw it.
    void setAlignment(Qt::Alignment alignment);

    void setFontColor(const QColor& color);
    // Paints the label's rectangle in `color` (and makes it opaque).
    void setBackgroundColor(const QColor& color);
    // Transparent: the parent shows through; opaque: the background colour is painted.
    void setTransparent(bool transparent);

    // Resizes to the text now, if auto-sizing is on.
    void adjustBounds();

protected:
    void changeEvent(QEvent* event) override;

private:
    QString m_caption;
    bool m_autoSize = true;
    QRect m_fitted;  // the geometry adjustBounds last gave it
};
