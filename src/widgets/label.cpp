#include "widgets/label.h"

#include <QEvent>
#include <QFontMetrics>

#include "widgets/colors.h"

Label::Label(QWidget* parent) : Label(QString(), parent) {}

Label::Label(const QString& caption, QWidget* parent) : QLabel(parent) {
    // Plain text: a caption is shown as written, never read as markup.
    setTextFormat(Qt::PlainText);
    QLabel::setAlignment(Qt::AlignLeft | Qt::AlignTop);
    setCaption(caption);
}

void Label::setCaption(const QString& caption) {
    QLabel::setText(caption);
    adjustBounds();
}

void Label::setAutoSize(bool on) {
    m_autoSize = on;
    adjustBounds();
}

void Label::setAlignment(Qt::Alignment alignment) {
    if (!(alignment & Qt::AlignVertical_Mask)) alignment |= Qt::AlignTop;
    QLabel::setAlignment(alignment);
    adjustBounds();
}

void Label::setFontColor(const QColor& color) { setWidgetFontColor(this, color); }

void Label::setBackgroundColor(const QColor& color) { setWidgetBackgroundColor(this, color); }

void Label::setTransparent(bool transparent) { setAutoFillBackground(!transparent); }

void Label::adjustBounds() {
    if (!m_autoSize) return;
    const QFontMetrics metrics(font());
    // An empty label keeps the width of a blank, so that it can still be seen
    // and clicked at design size rather than collapsing to nothing.
    const QString measured = text().isEmpty() ? QStringLiteral(" ") : text();
    const int width = metrics.horizontalAdvance(measured) + 2 * margin();
    const int height = metrics.height() + 2 * margin();
    int left = x();
    if (alignment() & Qt::AlignRight) left = x() + this->width() - width;
    setGeometry(left, y(), width, height);
}

void Label::changeEvent(QEvent* event) {
    QLabel::changeEvent(event);
    if (event->type() == QEvent::FontChange) adjustBounds();
}
