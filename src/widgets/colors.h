// Named colours of the window and the two palette settings the controls share.
// UI thread only.
#pragma once

#include <QColor>

class QWidget;

inline const QColor clMoneyGreen{192, 220, 192};
inline const QColor clCream{255, 251, 240};
inline const QColor clSilver{192, 192, 192};
inline const QColor clNavy{0, 0, 128};
inline const QColor clGreen{0, 128, 0};
inline const QColor clRed{255, 0, 0};
inline const QColor clYellow{255, 255, 0};
inline const QColor clBlack{0, 0, 0};

// Text colour of an enabled widget; a disabled one keeps the style's grey.
void setWidgetFontColor(QWidget* widget, const QColor& color);
// Fills the widget's own rectangle with `color` instead of showing its parent.
void setWidgetBackgroundColor(QWidget* widget, const QColor& color);
