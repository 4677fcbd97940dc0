#include "widgets/label.h"

#include <QEvent>
#include <QFontMetrics>

#include <algorithm>

#include "widgets/colors.h"

Label::Label(QWidget* parent) : Label(QString(), parent) {}

Label::Label(const QString& caption, QWidget* parent) : QLabel(parent) {
    // Plain text: a caption is shown as written, never read as markup.
    setTextFormat(Qt::PlainText);
    QLabel::setAlignment(Qt::AlignLeft | Qt::AlignTop);
    setCaption(caption);
}

void Label::setCaption(const QString& caption) {
    // The same caption again (a read-out reported on every buffer often
    // repeats) needs neither measuring nor a repaint, unless the label was
    // moved or resized since it last fitted itself to its text.
    if (caption == m_caption && (!m_autoSize || geometry() == m_fitted)) return;
    m_caption = caption;
    // Qt breaks lines only at "\n"; a lone "\r" would draw as a blank.
    QString shown = caption;
    shown.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    shown.replace(QLatin1Char('\r'), QLatin1Char('\n'));
    QLabel::setText(shown);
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
    int textWidth = 0;
    for (const QString& line : measured.split(QLatin1Char('\n')))
        textWidth = std::max(textWidth, metrics.horizontalAdvance(line));
    // Height as the label lays its lines out when it draws them.
    const int textHeight = metrics.boundingRect(QRect(), Qt::AlignLeft | Qt::AlignTop, measured).height();
    const int width = textWidth + 2 * margin();
    const int height = std::max(textHeight, metrics.height()) + 2 * margin();
    int left = x();
    if (alignment() & Qt::AlignRight) left = x() + this->width() - width;
    setGeometry(left, y(), width, height);
    m_fitted = geometry();
}

void Label::changeEvent(QEvent* event) {
    QLabel::changeEvent(event);
    if (event->type() == QEvent::FontChange) adjustBounds();
}
