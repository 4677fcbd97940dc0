// An edit for a floating-point value with up and down spin buttons.
// - value(): the value last set, stepped, or typed (typed text counts as soon as
//   it reads as a number in the widget's locale; other text is replaced by the
//   value's own text when editing ends).
// - Each spin step adds or subtracts the increment once, in double arithmetic;
//   the increment is held in single precision (0.01 becomes 0.00999999977648258).
// - Shown in the format "#0.00#" (see formatSpinValue) with the locale's
//   decimal separator.
// - No limits. Held spin buttons repeat every 100 ms after 500 ms.
// UI thread only.
#pragma once

#include <QAbstractSpinBox>

#include <functional>

class NumSpin : public QAbstractSpinBox {
    Q_OBJECT
public:
    explicit NumSpin(QWidget* parent);

    double value() const { return m_value; }
    // A value that is not finite is ignored.
    void setValue(double value);
    double increment() const { return m_increment; }
    void setIncrement(double increment);

    void stepBy(int steps) override;

    // Runs whenever the value changes (set, stepped or typed).
    std::function<void()> onChange;

protected:
    StepEnabled stepEnabled() const override;
    QValidator::State validate(QString& input, int& pos) const override;
    void fixup(QString& input) const override;
    void changeEvent(QEvent* event) override;

private:
    bool parse(const QString& text, double& value) const;
    void textEdited(const QString& text);
    void showValue();
    void changeValue(double value);

    double m_value = 0.0;
    double m_increment;
};

// The format "#0.00#": at least one whole digit, at least two and at most three
// decimals, no group separators, a leading "-" for a negative value that is not
// shown as zero. The value is first taken to 15 significant digits, then
// rounded to three decimals with halves away from zero (1.2345 gives "1.235",
// 0.0005 "0.001"). Non-finite values give "NAN", "INF" and "-INF".
QString formatSpinValue(double value, const QString& decimalSeparator);
