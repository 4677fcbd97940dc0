#include "widgets/compact_style.h"

#include <QApplication>
#include <QProxyStyle>
#include <QStyleFactory>

namespace {
constexpr int kIndicatorSize = 13;     // [px] the platform's check box and radio circle
constexpr int kIndicatorSpacing = 4;   // [px] between the indicator and the caption

class CompactIndicatorStyle : public QProxyStyle {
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
};
}  // namespace

QStyle* compactIndicatorStyle() {
    static QStyle* style = [] {
        // A fresh instance of the application's style: the proxy owns its base.
        auto* proxy = new CompactIndicatorStyle(QStyleFactory::create(QApplication::style()->name()));
        proxy->setParent(qApp);
        return proxy;
    }();
    return style;
}
