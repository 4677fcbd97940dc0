// Paints its rectangle with a horizontal blend from colorFrom at the left edge
// to colorTo at the right edge. Mouse events pass through it to what lies
// below. UI thread only.
#pragma once

#include <QColor>
#include <QWidget>

class Gradient : public QWidget {
    Q_OBJECT
public:
    explicit Gradient(QWidget* parent);

    QColor colorFrom() const { return m_from; }
    QColor colorTo() const { return m_to; }
    void setColorFrom(const QColor& color);
    void setColorTo(const QColor& color);
    void setColors(const QColor& from, const QColor& to);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QColor m_from{Qt::black};
    QColor m_to{Qt::white};
};
