/*
 * Keeps the number in m_value and treats the edit's text as a view of it. Program sets, spin steps
 * and typed text all go through changeValue, which stores the number and runs onChange. Sets and
 * steps then rewrite the text through showValue; typing leaves the text alone until editing ends,
 * so half-typed input is not disturbed. formatSpinValue rounds on decimal digits instead of by
 * binary arithmetic.
 */
#include "widgets/num_spin.h"

#include <QEvent>
#include <QLineEdit>
#include <QLocale>
#include <QProxyStyle>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>

namespace {

constexpr int kRepeatDelay = 500;     // [ms] a held spin button starts repeating after this
constexpr int kRepeatInterval = 100;  // [ms] and then steps this often

// QAbstractSpinBox takes its auto-repeat timing from the style.
class SpinRepeatStyle : public QProxyStyle {
public:
    int styleHint(StyleHint hint, const QStyleOption* option, const QWidget* widget,
                  QStyleHintReturn* returnData) const override {
        if (hint == SH_SpinBox_ClickAutoRepeatThreshold) return kRepeatDelay;
        if (hint == SH_SpinBox_ClickAutoRepeatRate) return kRepeatInterval;
        return QProxyStyle::styleHint(hint, option, widget, returnData);
    }
};

}  // namespace

NumSpin::NumSpin(QWidget* parent) : QAbstractSpinBox(parent), m_increment(static_cast<float>(0.01)) {
    auto* style = new SpinRepeatStyle;
    // setStyle does not take ownership; the parent link is what deletes the style together with
    // the widget.
    style->setParent(this);
    setStyle(style);
    // Typing never touches the value through QAbstractSpinBox's own machinery
    // (it only knows its built-in types); the text is read here instead.
    connect(lineEdit(), &QLineEdit::textEdited, this, &NumSpin::textEdited);
    connect(this, &QAbstractSpinBox::editingFinished, this, &NumSpin::showValue);
    showValue();
}

void NumSpin::setValue(double value) {
    if (!std::isfinite(value)) return;
    changeValue(value);
    showValue();
}

void NumSpin::setIncrement(double increment) { m_increment = static_cast<float>(increment); }

void NumSpin::stepBy(int steps) {
    double value = m_value;
    // One addition per step, so that n steps give what n clicks give.
    for (int i = 0; i < std::abs(steps); ++i) {
        const double next = steps > 0 ? value + m_increment : value - m_increment;
        // A step that would overflow to infinity ends the loop: the last finite value stands and
        // the remaining steps are dropped.
        if (!std::isfinite(next)) break;
        value = next;
    }
    changeValue(value);
    showValue();
}

QAbstractSpinBox::StepEnabled NumSpin::stepEnabled() const {
    return isReadOnly() ? StepNone : (StepUpEnabled | StepDownEnabled);
}

QValidator::State NumSpin::validate(QString& input, int&) const {
    // Anything may be typed; only text that reads as a number is taken.
    double value = 0.0;
    return parse(input, value) ? QValidator::Acceptable : QValidator::Intermediate;
}

void NumSpin::fixup(QString& input) const { input = formatSpinValue(m_value, locale().decimalPoint()); }

void NumSpin::changeEvent(QEvent* event) {
    QAbstractSpinBox::changeEvent(event);
    if (event->type() == QEvent::LocaleChange) showValue();
}

bool NumSpin::parse(const QString& text, double& value) const {
    QLocale reading = locale();
    // Without this an English locale would read "1,234" as 1234; here it is refused and the value
    // stays as it was.
    reading.setNumberOptions(QLocale::RejectGroupSeparator);
    bool ok = false;
    const double parsed = reading.toDouble(text.trimmed(), &ok);
    if (!ok || !std::isfinite(parsed)) return false;
    value = parsed;
    return true;
}

void NumSpin::textEdited(const QString& text) {
    double typed = 0.0;
    if (parse(text, typed)) changeValue(typed);
}

void NumSpin::showValue() {
    const QString text = formatSpinValue(m_value, locale().decimalPoint());
    // setText moves the cursor to the end and drops the selection, so text that already matches is
    // left alone.
    if (lineEdit()->text() != text) lineEdit()->setText(text);
}

void NumSpin::changeValue(double value) {
    if (value == m_value) return;
    // Stored before the handler runs, so that onChange reads the new value.
    m_value = value;
    if (onChange) onChange();
}

QString formatSpinValue(double value, const QString& decimalSeparator) {
    if (std::isnan(value)) return QStringLiteral("NAN");
    if (std::isinf(value)) return value < 0 ? QStringLiteral("-INF") : QStringLiteral("INF");

    // 15 significant digits: d.dddddddddddddde±x.
    char buffer[40];
    std::snprintf(buffer, sizeof buffer, "%.14e", std::fabs(value));
    std::string digits;
    const char* p = buffer;
    for (; *p != 'e'; ++p)
        if (*p != '.') digits += *p;
    const int exponent = std::atoi(p + 1);

    // `thousandths` holds |value| * 1000 rounded, as decimal digits; it has
    // exponent + 4 digits before any carry.
    const int wanted = exponent + 4;
    std::string thousandths;
    if (wanted >= static_cast<int>(digits.size())) {
        thousandths = digits + std::string(wanted - digits.size(), '0');
    } else if (wanted < 0) {
        thousandths = "0";
    } else {
        // 1.2345 has exponent 0, so its first four digits, 1234, are kept and the next one, 5,
        // rounds them up to 1235.
        thousandths = digits.substr(0, wanted);
        if (digits[wanted] >= '5') {
            int i = wanted - 1;
            // A run of nines carries: 9.9996 keeps 9999, which turns to 0000 and gains a leading
            // 1, shown as 10.00. For 0.0005 no digit is kept, and the carry alone gives 1.
            for (; i >= 0 && thousandths[i] == '9'; --i) thousandths[i] = '0';
            if (i >= 0)
                ++thousandths[i];
            else
                thousandths.insert(thousandths.begin(), '1');
        }
        if (thousandths.empty()) thousandths = "0";
    }
    // Four digits guarantee a whole part before the three decimals: 1 becomes 0001, shown as
    // 0.001.
    if (thousandths.size() < 4) thousandths.insert(0, 4 - thousandths.size(), '0');

    std::string whole = thousandths.substr(0, thousandths.size() - 3);
    std::string decimals = thousandths.substr(thousandths.size() - 3);
    const std::size_t firstDigit = whole.find_first_not_of('0');
    whole = firstDigit == std::string::npos ? "0" : whole.substr(firstDigit);
    // At most one zero goes, which keeps two decimals: 500 becomes 50, 235 stays.
    if (decimals.back() == '0') decimals.pop_back();

    // -0.0004 rounds to zero and must not be shown as "-0.00".
    const bool shownAsZero = thousandths.find_first_not_of('0') == std::string::npos;
    QString text = (value < 0 && !shownAsZero) ? QStringLiteral("-") : QString();
    text += QString::fromLatin1(whole.c_str()) + decimalSeparator + QString::fromLatin1(decimals.c_str());
    return text;
}
