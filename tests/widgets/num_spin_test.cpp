// The numeric spin edit: its display format, its single-precision step, typed
// text and the auto-repeat timing of its buttons.
#include <QStyle>
#include <QStyleOptionSpinBox>
#include <QTest>

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "widgets/num_spin.h"

namespace {

// The third decimal appears only when it is non-zero after rounding to thousandths: 0.5 gives
// "0.50" and 1.2345 gives "1.235", while 9.9995 carries over to 10.000 and so shows "10.00".
TEST(FormatSpinValue, ShowsTwoToThreeDecimalsRoundingHalvesAwayFromZero) {
    struct Case {
        double value;
        const char* text;
    };
    const Case cases[] = {
        {0.0, "0.00"},
        {-0.0, "0.00"},
        {0.01, "0.01"},
        {0.5, "0.50"},
        {12.0, "12.00"},
        {1.2345, "1.235"},  // 1.2345 is 1.23449999... in binary, 1.23450000000000 at 15 digits
        {-1.2345, "-1.235"},
        {2.675, "2.675"},
        {1.0005, "1.001"},
        {0.0005, "0.001"},
        {0.00049, "0.00"},
        {-0.0004, "0.00"},  // shown as zero: no sign
        {0.0999999977648258, "0.10"},
        {9.9995, "10.00"},
        {999.9996, "1000.00"},
        {-0.5, "-0.50"},
        {123456.789, "123456.789"},
        {1e20, "100000000000000000000.00"},
        {1e-300, "0.00"},
        {std::numeric_limits<double>::infinity(), "INF"},
        {-std::numeric_limits<double>::infinity(), "-INF"},
        {std::nan(""), "NAN"},
    };
    // The input value is streamed into the message because one loop checks every row, so a failure
    // would not otherwise say which one broke.
    for (const Case& c : cases) EXPECT_EQ(formatSpinValue(c.value, QStringLiteral(".")), QString::fromLatin1(c.text)) << c.value;
    EXPECT_EQ(formatSpinValue(1.5, QStringLiteral(",")), QStringLiteral("1,50"));
}

TEST(NumSpin, StepsBySinglePrecisionHundredths) {
    NumSpin spin(nullptr);
    EXPECT_EQ(spin.value(), 0.0);
    EXPECT_EQ(spin.text(), QStringLiteral("0.00"));
    // This is 0.01 as a float, widened to double. The comparison is exact, so a plain double 0.01
    // fails here.
    EXPECT_EQ(spin.increment(), 0.009999999776482582);
    for (int i = 0; i < 10; ++i) QTest::keyClick(&spin, Qt::Key_Up);
    // Ten steps come to ten times the float increment. The literal stops at 15 digits, about 2e-17
    // short of that product, which the tolerance absorbs.
    EXPECT_NEAR(spin.value(), 0.0999999977648258, 1e-16);
    // The gap to 0.1 is about 2.2e-9, whereas ten double steps of 0.01 would differ only by
    // rounding error.
    EXPECT_GT(std::fabs(spin.value() - 0.1), 1e-9);  // not a double 0.01 step
    EXPECT_EQ(spin.text(), QStringLiteral("0.10"));
    // Eleven steps down from ten steps up must cross zero and end exactly one increment below it.
    for (int i = 0; i < 11; ++i) QTest::keyClick(&spin, Qt::Key_Down);
    EXPECT_NEAR(spin.value(), -0.009999999776482582, 1e-17);
    EXPECT_EQ(spin.text(), QStringLiteral("-0.01"));

    spin.setValue(-3.0);  // no limits either way
    spin.stepBy(-1);
    EXPECT_NEAR(spin.value(), -3.0099999997764826, 1e-15);
    // Doubles near 1e12 lie about 0.0001 apart, so a step of 0.01 still registers; at 1e15 the
    // spacing is 0.125 and the step would vanish.
    spin.setValue(1e12);
    spin.stepBy(1);
    EXPECT_GT(spin.value(), 1e12);
}

TEST(NumSpin, TakesTypedTextThatReadsAsANumber) {
    NumSpin spin(nullptr);
    int changes = 0;
    spin.onChange = [&] { ++changes; };
    // Selecting everything makes the first key replace "0.00" instead of being inserted into it.
    spin.selectAll();
    QTest::keyClicks(&spin, QStringLiteral("0.5"));
    EXPECT_EQ(spin.value(), 0.5);
    EXPECT_EQ(changes, 1);  // "0" keeps the value 0; "0." too; "0.5" changes it
    // Return rewrites the text from the value, turning the typed "0.5" into "0.50".
    QTest::keyClick(&spin, Qt::Key_Return);
    EXPECT_EQ(spin.text(), QStringLiteral("0.50"));

    spin.selectAll();
    // The "x" has to stay in the field: if the key were refused, "1" alone would replace the
    // selection and the value would become 1.
    QTest::keyClicks(&spin, QStringLiteral("x1"));
    EXPECT_EQ(spin.value(), 0.5);  // "x1" is no number
    QTest::keyClick(&spin, Qt::Key_Return);
    EXPECT_EQ(spin.text(), QStringLiteral("0.50"));
    EXPECT_EQ(changes, 1);

    // NaN is ignored and the former value stays.
    spin.setValue(std::numeric_limits<double>::quiet_NaN());
    EXPECT_EQ(spin.value(), 0.5);
}

TEST(NumSpin, UsesTheLocalesDecimalSeparator) {
    NumSpin spin(nullptr);
    spin.setLocale(QLocale(QLocale::German, QLocale::Germany));
    spin.setValue(1.25);
    EXPECT_EQ(spin.text(), QStringLiteral("1,25"));
    // Reading must accept the same comma that formatting writes. Both 1.25 and 2.5 are exact in
    // binary, so the value can be compared for equality.
    spin.selectAll();
    QTest::keyClicks(&spin, QStringLiteral("2,5"));
    EXPECT_EQ(spin.value(), 2.5);
}

TEST(NumSpin, SpinButtonsStepAndRepeatEvery100MsAfter500Ms) {
    NumSpin spin(nullptr);
    // The size must be set before initFrom, which copies the widget's rectangle into the option;
    // the button rectangles are computed from it.
    spin.resize(65, 22);
    QStyleOptionSpinBox option;
    option.initFrom(&spin);
    option.subControls = QStyle::SC_All;
    option.buttonSymbols = QAbstractSpinBox::UpDownArrows;
    const QRect up = spin.style()->subControlRect(QStyle::CC_SpinBox, &option, QStyle::SC_SpinBoxUp, &spin);
    const QRect down = spin.style()->subControlRect(QStyle::CC_SpinBox, &option, QStyle::SC_SpinBoxDown, &spin);
    QTest::mouseClick(&spin, Qt::LeftButton, {}, up.center());
    EXPECT_EQ(spin.value(), 0.009999999776482582);
    EXPECT_EQ(spin.text(), QStringLiteral("0.01"));
    // Two clicks down from one step up end at minus one step, so the buttons pass through zero as
    // the keys do.
    QTest::mouseClick(&spin, Qt::LeftButton, {}, down.center());
    QTest::mouseClick(&spin, Qt::LeftButton, {}, down.center());
    EXPECT_EQ(spin.text(), QStringLiteral("-0.01"));
    // The repeat timing is read from the widget's style hints, in milliseconds, so the test does
    // not have to hold a button and wait.
    EXPECT_EQ(spin.style()->styleHint(QStyle::SH_SpinBox_ClickAutoRepeatThreshold, nullptr, &spin), 500);
    EXPECT_EQ(spin.style()->styleHint(QStyle::SH_SpinBox_ClickAutoRepeatRate, nullptr, &spin), 100);
}

}  // namespace
