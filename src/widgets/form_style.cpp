/*
 * Adjusts the application's style in two places, indicator metrics and the group box frame, and
 * passes other metrics and primitives to the base style. formStyle builds the single proxy on its
 * first call and returns that same pointer afterwards.
 */
#include "widgets/form_style.h"

#include <QApplication>
#include <QPainter>
#include <QProxyStyle>
#include <QStyleOption>
#include <QStyleFactory>

namespace {
constexpr int kIndicatorSize = 13;     // [px] the platform's check box and radio circle
constexpr int kIndicatorSpacing = 3;   // [px] between the indicator and the caption

class FormStyle : public QProxyStyle {
public:
    using QProxyStyle::QProxyStyle;
    int pixelMetric(PixelMetric metric, const QStyleOption* option, const QWidget* widget) const override {
        switch (metric) {
        case PM_IndicatorWidth:
        case PM_IndicatorHeight:
        case PM_ExclusiveIndicatorWidth:
        case PM_ExclusiveIndicatorHeight:
            return kIndicatorSize;
        case PM_CheckBoxLabelSpacing:
        case PM_RadioButtonLabelSpacing:
            return kIndicatorSpacing;
        default:
            return QProxyStyle::pixelMetric(metric, option, widget);
        }
    }

    void drawPrimitive(PrimitiveElement element, const QStyleOption* option, QPainter* painter,
                       const QWidget* widget) const override {
        if (element != PE_FrameGroupBox) {
            QProxyStyle::drawPrimitive(element, option, painter, widget);
            return;
        }
        painter->save();
        // darker(150) divides the brightness by 1.5, so a window grey of 240 gives a line of 160
        // that follows the box's own colour.
        painter->setPen(option->palette.color(QPalette::Window).darker(150));
        painter->setBrush(Qt::NoBrush);
        // A one-pixel outline covers one pixel more than the rectangle's width and height; a 100
        // by 50 box is drawn as 99 by 49 to keep its right and bottom edges inside.
        painter->drawRect(option->rect.adjusted(0, 0, -1, -1));
        painter->restore();
    }
};
}  // namespace

QStyle* formStyle() {
    // Runs once and reads the application's style, so the QApplication must exist before the first
    // call.
    static QStyle* style = [] {
        // A fresh instance of the application's style: the proxy owns its base.
        auto* proxy = new FormStyle(QStyleFactory::create(QApplication::style()->name()));
        proxy->setParent(qApp);
        return proxy;
    }();
    return style;
}
