// Radio group, edit, check box, label, gradient and timer: the behaviours the
// window's handlers rely on.
#include <QElapsedTimer>
#include <QImage>
#include <QRadioButton>
#include <QStyle>
#include <QStyleOptionButton>
#include <QTest>

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>

#include "widgets/widgets.h"

namespace {

// The closure holds this Counter's own address, so it must not run after the Counter is gone, and
// a copy of the Counter would not see the counts.
struct Counter {
    int count = 0;
    std::function<void()> handler() {
        return [this] { ++count; };
    }
};

// A point on a radio button's indicator, which every style treats as a hit.
QPoint indicatorOf(QRadioButton* button) { return QPoint(6, button->height() / 2); }

TEST(RadioGroup, RunsOnClickOnlyWhenTheSelectionChanges) {
    QWidget window;
    // The group lives on the stack although it has a parent. Declared after the window, it is
    // destroyed first and leaves the window's child list; the other order would let the window
    // delete a stack object.
    RadioGroup group(QStringLiteral(" Sweep Mode "), {QStringLiteral("Linear"), QStringLiteral("Log")}, &window);
    group.setGeometry(0, 0, 129, 57);
    Counter clicks;
    group.onClick = clicks.handler();
    EXPECT_EQ(group.itemIndex(), -1);
    EXPECT_EQ(group.selectedCaption(), QString());

    // One call and the state expected after it. The clicks field is the running total since the
    // test began, not the number of runs this step causes.
    struct Step {
        int set;
        int index;
        const char* caption;
        int clicks;
    };
    // The order of the rows matters, because each starts from the selection the row before left.
    // Index 7 follows -1, so its result of -1 is no change and the total stays at 3; the last row
    // then raises it to 4.
    const Step steps[] = {
        {1, 1, "Log", 1},    {1, 1, "Log", 1},  // the same item again: nothing
        {0, 0, "Linear", 2}, {-1, -1, "", 3},   // back to no selection is a change
        {7, -1, "", 3},                         // out of range selects nothing: no change
        {1, 1, "Log", 4},
    };
    for (const Step& s : steps) {
        group.setItemIndex(s.set);
        EXPECT_EQ(group.itemIndex(), s.index) << s.set;
        EXPECT_EQ(group.selectedCaption(), QString::fromLatin1(s.caption)) << s.set;
        EXPECT_EQ(clicks.count, s.clicks) << s.set;
        // With an expected index of -1 the comparison is false for both buttons, so clearing the
        // selection must leave neither one checked.
        for (int i = 0; i < 2; ++i) EXPECT_EQ(group.button(i)->isChecked(), i == s.index) << s.set;
    }

    // The user: clicking the selected item runs nothing, another item runs it once.
    QTest::mouseClick(group.button(1), Qt::LeftButton, {}, indicatorOf(group.button(1)));
    // The table ended on item 1, so this click lands on the selected button and the total must
    // stay at 4.
    EXPECT_EQ(clicks.count, 4);
    QTest::mouseClick(group.button(0), Qt::LeftButton, {}, indicatorOf(group.button(0)));
    EXPECT_EQ(group.itemIndex(), 0);
    EXPECT_EQ(clicks.count, 5);
    QTest::mouseClick(group.button(0), Qt::LeftButton, {}, indicatorOf(group.button(0)));
    EXPECT_EQ(clicks.count, 5);
}

TEST(RadioGroup, KeepsItemTextsExactlyAndStacksTheButtonsInOneColumn) {
    QWidget window;
    // The double spaces, the ampersand and the degree sign are there to be kept. In a Qt button's
    // text a single & marks a shortcut letter, so items() and selectedCaption() must give back the
    // string as it was passed in, whatever the button itself holds.
    const QStringList items = {QStringLiteral("Wide  (20Hz .. 20KHz)"), QStringLiteral("HF  (1KHz .. 15KHz)"),
                               QStringLiteral("A & B"), QStringLiteral("180° phase")};
    RadioGroup group(QStringLiteral(" Frequency Range "), items, &window);
    group.setGeometry(16, 9, 153, 113);
    EXPECT_EQ(group.items(), items);
    group.setItemIndex(2);
    EXPECT_EQ(group.selectedCaption(), QStringLiteral("A & B"));
    group.setItemIndex(3);
    EXPECT_EQ(group.selectedCaption(), QStringLiteral("180° phase"));

    // Carries the first free row from one button to the next, so the loop proves both the order of
    // the buttons and that no two overlap.
    int previousBottom = group.fontMetrics().height();  // below the caption line
    for (int i = 0; i < items.size(); ++i) {
        const QRect r = group.button(i)->geometry();
        EXPECT_EQ(r.left(), 8) << i;
        EXPECT_GE(r.top(), previousBottom) << i;
        EXPECT_LE(r.bottom(), group.height() - 1) << i;
        EXPECT_LE(r.right(), group.width() - 1) << i;
        EXPECT_EQ(r.height(), group.button(0)->height()) << i;
        // QRect::bottom() is the last row inside the rectangle, hence the 1 added. A button with
        // top 20 and height 17 has bottom 36, and the next may start at 37.
        previousBottom = r.bottom() + 1;
    }
}

TEST(Edit, RunsOnChangeForEveryChangeOfItsText) {
    Edit edit(nullptr);
    Counter changes;
    edit.onChange = changes.handler();
    edit.setText(QStringLiteral("20"));
    EXPECT_EQ(changes.count, 1);
    edit.setText(QStringLiteral("20"));  // the same text
    EXPECT_EQ(changes.count, 1);
    edit.setText(QStringLiteral("20000"));
    EXPECT_EQ(changes.count, 2);
    // The typed keys land after the existing text, so 20000 becomes 2000012, and two keys take the
    // count from 2 to 4.
    QTest::keyClicks(&edit, QStringLiteral("12"));  // typing: one change per key
    EXPECT_EQ(edit.text(), QStringLiteral("2000012"));
    EXPECT_EQ(changes.count, 4);
    // Clearing seven characters is a single change of the text, so the count goes up by one only.
    edit.clear();
    EXPECT_EQ(changes.count, 5);
}

TEST(CheckBox, RunsOnClickWheneverTheStateChanges) {
    QWidget window;
    CheckBox box(QStringLiteral("R"), &window);
    box.setGeometry(64, 200, 25, 17);
    Counter clicks;
    box.onClick = clicks.handler();
    box.setChecked(true);
    EXPECT_TRUE(box.checked());
    EXPECT_EQ(clicks.count, 1);
    // The box is checked already, so a handler that runs on each call instead of each change would
    // show here.
    box.setChecked(true);
    EXPECT_EQ(clicks.count, 1);
    box.setChecked(false);
    EXPECT_EQ(clicks.count, 2);
    // The box is unchecked at this point, so a user's click checks it and must run the same
    // handler as setChecked, once.
    QTest::mouseClick(&box, Qt::LeftButton, {}, QPoint(6, box.height() / 2));
    EXPECT_TRUE(box.checked());
    EXPECT_EQ(clicks.count, 3);
}

TEST(CheckBox, CaptionOnLeftPutsTheBoxAtTheRight) {
    QWidget window;
    CheckBox left(QStringLiteral("L"), &window);
    left.setGeometry(8, 200, 25, 17);
    left.setCaptionOnLeft(true);
    CheckBox right(QStringLiteral("R"), &window);
    right.setGeometry(64, 200, 25, 17);
    for (CheckBox* box : {&left, &right}) {
        QStyleOptionButton option;
        // Fills in the widget's rectangle, font metrics and layout direction, from which the style
        // works out where the parts go. The text is not among them and is set separately.
        option.initFrom(box);
        option.text = box->text();
        const QRect indicator = box->style()->subElementRect(QStyle::SE_CheckBoxIndicator, &option, box);
        const QRect caption = box->style()->subElementRect(QStyle::SE_CheckBoxContents, &option, box);
        // One loop serves both boxes: the flag picks the expected side, and comparing centres
        // leaves the style free to choose its own margins and indicator size.
        if (box->captionOnLeft())
            EXPECT_LT(caption.center().x(), indicator.center().x());
        else
            EXPECT_GT(caption.center().x(), indicator.center().x());
    }
}

TEST(Label, SizesItselfToItsTextKeepingTheRightEdgeWhenRightAligned) {
    QWidget window;
    Label left(QStringLiteral("00000"), &window);
    left.setGeometry(120, 24, 30, 13);
    Label right(QStringLiteral("00000"), &window);
    right.setGeometry(14, 24, 30, 13);
    right.setAlignment(Qt::AlignRight);
    Label fixed(QStringLiteral("to"), &window);
    fixed.setGeometry(240, 252, 25, 13);
    // In this mode the label must keep the rectangle it was given, whatever its caption, so the
    // loop below expects the same geometry for it each time.
    fixed.setFixedSizeMode();
    fixed.setAlignment(Qt::AlignHCenter);

    // The labels are given no font of their own and take the window's, so these metrics also
    // describe them.
    const QFontMetrics metrics(window.font());
    // Read after the alignment is set, so a refit made by that call is already included. The left
    // side follows from it: with an edge at 43, a text 12 pixels wide starts at 43 - 12 + 1 = 32.
    const int rightEdge = right.geometry().right();
    // The labels start with five characters, so these captions make them shrink, grow and shrink
    // again.
    for (const char* text : {"20", "20000", "1"}) {
        const QString caption = QString::fromLatin1(text);
        for (Label* label : {&left, &right, &fixed}) label->setCaption(caption);
        EXPECT_EQ(left.x(), 120) << text;
        EXPECT_EQ(left.width(), metrics.horizontalAdvance(caption)) << text;
        EXPECT_EQ(left.height(), metrics.height()) << text;
        EXPECT_EQ(right.geometry().right(), rightEdge) << text;
        EXPECT_EQ(right.width(), metrics.horizontalAdvance(caption)) << text;
        EXPECT_EQ(fixed.geometry(), QRect(240, 252, 25, 13)) << text;
        EXPECT_EQ(fixed.caption(), caption);
    }
    left.setCaption(QString());  // an empty label keeps a blank's width
    EXPECT_GT(left.width(), 0);
}

TEST(Label, BreaksTheLineAtACarriageReturnAndGrowsToBothLines) {
    QWidget window;
    Label label(QStringLiteral("Last at:"), &window);
    label.move(80, 20);
    const QFontMetrics metrics(window.font());
    const int oneLine = label.height();
    // A lone carriage return and a carriage return with line feed must both give exactly one line
    // break; turning each character into a break of its own would give two for the second caption.
    for (const char* caption : {"Last at:\r23 Hz", "Last at:\r\n16490 Hz"}) {
        label.setCaption(QString::fromLatin1(caption));
        EXPECT_EQ(label.caption(), QString::fromLatin1(caption));  // as written
        EXPECT_EQ(label.text().count(QLatin1Char('\n')), 1) << caption;
        EXPECT_FALSE(label.text().contains(QLatin1Char('\r'))) << caption;
        // The label must gain a full second line, with one pixel of tolerance.
        EXPECT_GE(label.height(), oneLine + metrics.height() - 1) << caption;
        // The wider line sets the width. Section 1 of the text is whatever follows the break, for
        // example 23 Hz, and it is measured against the first line.
        EXPECT_EQ(label.width(), std::max(metrics.horizontalAdvance(QStringLiteral("Last at:")),
                                          metrics.horizontalAdvance(label.text().section(QLatin1Char('\n'), 1))))
            << caption;
        EXPECT_EQ(label.pos(), QPoint(80, 20));
    }
    label.setCaption(QStringLiteral("Last at:"));
    EXPECT_EQ(label.height(), oneLine);
}

// A read-out set to the same text again skips its measuring, but a label moved
// or resized since it last fitted its text fits it again, as before.
TEST(Label, TheSameCaptionAgainRefitsALabelResizedSinceItFittedItsText) {
    QWidget window;
    const QFontMetrics metrics(window.font());
    const QString caption = QStringLiteral("1000 Hz");
    Label label(caption, &window);
    // The size a label should have when it fits this caption, at the place it is moved to next.
    const QRect fitted(272, 324, metrics.horizontalAdvance(caption), metrics.height());
    label.move(272, 324);
    ASSERT_EQ(label.geometry(), fitted);
    // One rectangle is too large and the other too small, so the refit has to work in both
    // directions. The first setCaption must restore the size, and the second, with nothing changed
    // since, must leave it alone.
    for (const QRect& placed : {QRect(272, 324, 200, 40), QRect(272, 324, 1, 1)}) {
        label.setGeometry(placed);
        label.setCaption(caption);
        EXPECT_EQ(label.geometry(), fitted) << placed.width();
        label.setCaption(caption);
        EXPECT_EQ(label.geometry(), fitted) << placed.width();
    }
}

// Counts pixels close to `color`.
int pixelsNear(const QImage& image, const QColor& color) {
    int n = 0;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x) {
            const QColor c = image.pixelColor(x, y);
            // Adds up the differences of the three channels. Against pure red (255, 0, 0), a pixel
            // of (250, 10, 5) differs by 20 and counts, while (230, 20, 10) differs by 55 and does
            // not, so strongly blended edge pixels are left out.
            if (std::abs(c.red() - color.red()) + std::abs(c.green() - color.green()) + std::abs(c.blue() - color.blue()) < 40)
                ++n;
        }
    return n;
}

TEST(Label, DrawsItsFontColourOnItsBackgroundAndGreyWhenDisabled) {
    QWidget window;
    window.resize(200, 50);
    Label label(QStringLiteral("-88888"), &window);
    label.move(10, 10);
    QFont big = label.font();
    // Larger glyphs have strokes with a solid core; thin smoothed ones could blend too far into
    // the background for pixelsNear to count them.
    big.setPixelSize(20);
    label.setFont(big);
    label.setFontColor(clRed);
    label.setBackgroundColor(clMoneyGreen);
    const QImage enabled = label.grab().toImage();
    EXPECT_GT(pixelsNear(enabled, clRed), 20);
    EXPECT_GT(pixelsNear(enabled, clMoneyGreen), enabled.width() * enabled.height() / 3);

    label.setEnabled(false);
    const QImage disabled = label.grab().toImage();
    // Not one pixel near the font colour may remain, so the disabled label has to replace its
    // colour and not merely draw grey beside it.
    EXPECT_EQ(pixelsNear(disabled, clRed), 0);
    EXPECT_NE(disabled, enabled);

    label.setTransparent(true);
    EXPECT_FALSE(label.autoFillBackground());
}

TEST(Gradient, BlendsLeftToRightAndLetsClicksThrough) {
    QWidget window;
    window.resize(441, 385);
    Button below(QStringLiteral("&Start"), &window);
    below.setGeometry(16, 344, 65, 25);
    Gradient gradient(&window);
    gradient.setGeometry(1, 9, 439, 368);
    gradient.setColors(clSilver, clCream);
    // The gradient has to lie above the button, or the childAt check at the end would find the
    // button without testing anything.
    gradient.raise();
    const QImage image = gradient.grab().toImage();
    const int y = image.height() / 2;
    EXPECT_LE(std::abs(image.pixelColor(0, y).red() - clSilver.red()), 2);
    EXPECT_LE(std::abs(image.pixelColor(image.width() - 1, y).blue() - clCream.blue()), 2);
    // The top and bottom pixels of one column must match, since the colour may change only from
    // left to right.
    EXPECT_EQ(image.pixelColor(image.width() / 2, 0), image.pixelColor(image.width() / 2, image.height() - 1));
    // The button's centre (48, 356) lies under the gradient. childAt skips widgets that are
    // transparent for mouse events, so it finds the button only if the gradient is one of them.
    EXPECT_EQ(window.childAt(below.geometry().center()), &below);
}

TEST(Timer, TicksEverySecondAndEnablingAgainDoesNotRestartTheCount) {
    Timer timer(nullptr);
    EXPECT_FALSE(timer.enabled());
    EXPECT_EQ(timer.interval(), 1000);
    QElapsedTimer clock;
    qint64 firstTick = -1;
    int ticks = 0;
    timer.onTimer = [&] {
        // Only the first tick stores its time; later ones just raise the count.
        if (ticks++ == 0) firstTick = clock.elapsed();
    };
    clock.start();
    timer.setEnabled(true);
    // Shorter than the interval, so the second enable comes while the first count is still
    // running.
    QTest::qWait(600);
    timer.setEnabled(true);  // armed already: the count goes on from the first enable
    // Stops the test if no tick comes, because firstTick would still be -1 and the limits below
    // would mean nothing. The wait also runs the event loop that delivers the tick.
    ASSERT_TRUE(QTest::qWaitFor([&] { return ticks > 0; }, 3000));
    // A restarted count would tick at 1600 ms.
    EXPECT_GE(firstTick, 950);
    EXPECT_LT(firstTick, 1450);
    timer.setEnabled(false);
    EXPECT_FALSE(timer.enabled());
    const int stoppedAt = ticks;
    // Longer than one interval, so a timer that was still running would tick within it.
    QTest::qWait(1200);
    EXPECT_EQ(ticks, stoppedAt);
}

}  // namespace
