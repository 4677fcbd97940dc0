// The user's decimal separator, for the numbers the window writes. UI thread.
#pragma once

#include <QLocale>

// One ASCII character; a point where the locale's separator is not ASCII.
inline char decimalSeparator() {
    const QString point = QLocale().decimalPoint();
    return point.size() == 1 && point.at(0).unicode() < 128 ? static_cast<char>(point.at(0).unicode()) : '.';
}
