// The vertical track bar: minimum at the top, Windows-like keys, and when its
// change handler runs.
#include <QImage>
#include <QTest>

#include <gtest/gtest.h>

#include "widgets/track_bar.h"

namespace {

// Each test gets a fresh window, bar and counter, with the counter raised by every run of the
// bar's change handler.
class TrackBarTest : public ::testing::Test {
protected:
    void SetUp() override {
        window.resize(200, 220);
        // The window is the parent and deletes the bar, so the fixture holds a plain pointer and
        // never frees it.
        bar = new TrackBar(&window);
        bar->setGeometry(8, 16, 33, 161);
        bar->onChange = [this] { ++changes; };
    }

    QWidget window;
    TrackBar* bar = nullptr;
    int changes = 0;
};

TEST_F(TrackBarTest, StartsWithThePlatformDefaults) {
    EXPECT_EQ(bar->orientation(), Qt::Vertical);
    EXPECT_EQ(bar->min(), 0);
    EXPECT_EQ(bar->max(), 10);
    EXPECT_EQ(bar->position(), 0);
    EXPECT_EQ(bar->lineSize(), 1);
    EXPECT_EQ(bar->pageSize(), 2);
}

TEST_F(TrackBarTest, ProgramChangesRunTheHandlerOnlyWhenThePositionMoves) {
    struct Step {
        const char* what;
        std::function<void()> change;
        // These are the values expected after the change has run; the notice count is the running
        // total, not the number caused by this row.
        int min, max, position, changes;
    };
    // The rows form one sequence, each starting from the state the previous one left, so they
    // cannot be reordered or removed singly. For instance, "max 3 clamps" pulls the 5 set earlier
    // down to 3 and brings the total to 2. The setRange row goes from 180 to 12 with one notice,
    // where setMax(26) followed by setPosition(12) would move the position twice.
    const Step steps[] = {
        {"set 5", [&] { bar->setPosition(5); }, 0, 10, 5, 1},
        {"set 5 again", [&] { bar->setPosition(5); }, 0, 10, 5, 1},
        {"max 3 clamps", [&] { bar->setMax(3); }, 0, 3, 3, 2},
        {"max below min ignored", [&] { bar->setMax(-1); }, 0, 3, 3, 2},
        {"min above max ignored", [&] { bar->setMin(4); }, 0, 3, 3, 2},
        {"min 2 keeps the position", [&] { bar->setMin(2); }, 2, 3, 3, 2},
        {"max 180 keeps the position", [&] { bar->setMax(180); }, 2, 180, 3, 2},
        {"min 10 clamps", [&] { bar->setMin(10); }, 10, 180, 10, 3},
        {"set beyond max goes to max", [&] { bar->setPosition(500); }, 10, 180, 180, 4},
        {"set max again", [&] { bar->setPosition(180); }, 10, 180, 180, 4},
        {"range at once: one notice", [&] { bar->setRange(0, 26, 12); }, 0, 26, 12, 5},
        {"range keeping the position", [&] { bar->setRange(1, 30, 12); }, 1, 30, 12, 5},
    };
    for (const Step& s : steps) {
        s.change();
        EXPECT_EQ(bar->min(), s.min) << s.what;
        EXPECT_EQ(bar->max(), s.max) << s.what;
        EXPECT_EQ(bar->position(), s.position) << s.what;
        EXPECT_EQ(changes, s.changes) << s.what;
    }
}

// Unlike setPosition, a scroll key runs the handler even when the position cannot move: Down at 26
// stays at 26 and still counts once.
TEST_F(TrackBarTest, EveryScrollKeyNotifiesOnceEvenAtTheEnds) {
    bar->setRange(0, 26, 0);
    bar->setPageSize(3);
    struct Case {
        int from;
        Qt::Key key;
        int to;
    };
    // With the minimum at the top, Down and PageDown raise the position. Pages are cut off at the
    // range: 25 + 3 stops at 26, and 1 - 3 stops at 0.
    const Case cases[] = {
        {12, Qt::Key_PageDown, 15}, {12, Qt::Key_PageUp, 9}, {12, Qt::Key_Down, 13}, {12, Qt::Key_Up, 11},
        {12, Qt::Key_Right, 13},    {12, Qt::Key_Left, 11},  {12, Qt::Key_Home, 0},  {12, Qt::Key_End, 26},
        {25, Qt::Key_PageDown, 26}, {26, Qt::Key_PageDown, 26}, {26, Qt::Key_Down, 26}, {1, Qt::Key_PageUp, 0},
        {0, Qt::Key_Up, 0},
    };
    for (const Case& c : cases) {
        bar->setPosition(c.from);
        // Moving to the starting position may itself notify, so the counter is cleared only
        // afterwards.
        changes = 0;
        QTest::keyClick(bar, c.key);
        EXPECT_EQ(bar->position(), c.to) << c.from << " key " << c.key;
        EXPECT_EQ(changes, 1) << c.from << " key " << c.key;
    }
    changes = 0;
    QTest::keyClick(bar, Qt::Key_Return);  // not a scroll key: left for the window
    EXPECT_EQ(changes, 0);
}

TEST_F(TrackBarTest, DragNotifiesEachPositionAndOnceMoreAtTheEnd) {
    bar->setRange(0, 26, 0);
    window.show();
    changes = 0;
    // Pressing on the centre of the handle starts a drag; a press elsewhere on the groove would
    // page instead.
    const QPoint grip = bar->handleRect().center();
    QTest::mousePress(bar, Qt::LeftButton, {}, grip);
    QTest::mouseRelease(bar, Qt::LeftButton, {}, grip);
    EXPECT_EQ(bar->position(), 0);
    EXPECT_EQ(changes, 1);  // the end of the drag, although nothing moved

    changes = 0;
    // The earlier click moved nothing, so the grip point still lies on the handle.
    QTest::mousePress(bar, Qt::LeftButton, {}, grip);
    QTest::mouseMove(bar, QPoint(grip.x(), bar->height() / 2));
    const int middle = bar->position();
    // Half way along 0 to 26 is 13; accepting 6 to 20 leaves room for the handle size and margins
    // of different styles.
    EXPECT_GT(middle, 5);
    EXPECT_LT(middle, 21);
    // The pointer goes 40 pixels past the bottom edge, and the position must stop at the maximum.
    QTest::mouseMove(bar, QPoint(grip.x(), bar->height() + 40));
    EXPECT_EQ(bar->position(), 26);
    EXPECT_EQ(changes, 2);
    QTest::mouseRelease(bar, Qt::LeftButton, {}, QPoint(grip.x(), bar->height() + 40));
    // Two moves gave two notices, and the release adds the third.
    EXPECT_EQ(changes, 3);
}

TEST_F(TrackBarTest, PagingAlongTheGrooveNotifiesEachPageAndTheRelease) {
    bar->setRange(0, 26, 0);
    bar->setPageSize(3);
    window.show();
    changes = 0;
    // At position 0 the handle is at the top, so a point 20 pixels above the bottom edge lies on
    // the groove beneath it.
    const QPoint below(bar->handleRect().center().x(), bar->height() - 20);
    QTest::mousePress(bar, Qt::LeftButton, {}, below);
    // The press moves one page, from 0 to 3, rather than jumping to the clicked point.
    EXPECT_EQ(bar->position(), 3);  // one page towards the click, downwards
    EXPECT_EQ(changes, 1);
    QTest::mouseRelease(bar, Qt::LeftButton, {}, below);
    EXPECT_EQ(bar->position(), 3);
    EXPECT_EQ(changes, 2);
}

TEST_F(TrackBarTest, MinimumIsDrawnAtTheTop) {
    bar->setRange(0, 26, 0);
    window.show();
    const QRect atMin = bar->handleRect();
    const QImage minImage = bar->grab().toImage();
    // Only the position changes between the two pictures, so differences where the handle used to
    // be come from its leaving.
    bar->setPosition(26);
    const QRect atMax = bar->handleRect();
    const QImage maxImage = bar->grab().toImage();
    EXPECT_LT(atMin.center().y(), bar->height() / 4);
    EXPECT_GT(atMax.center().y(), bar->height() * 3 / 4);
    // The handle really is painted there: those pixels change when it leaves.
    int differing = 0;
    // Clipping to the image keeps the pixel reads in bounds if the handle rectangle reaches past
    // the widget.
    const QRect inside = atMin.intersected(minImage.rect());
    for (int y = inside.top(); y <= inside.bottom(); ++y)
        for (int x = inside.left(); x <= inside.right(); ++x)
            if (minImage.pixel(x, y) != maxImage.pixel(x, y)) ++differing;
    // A quarter of the area is enough, since parts of the handle may have the same colour as what
    // lies behind it.
    EXPECT_GT(differing, inside.width() * inside.height() / 4);
}

}  // namespace
