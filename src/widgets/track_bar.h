// A vertical slider with its minimum at the top and its maximum at the bottom.
// Down, Right and Page Down increase the position, Up, Left and Page Up
// decrease it, Home and End go to the ends.
//
// onChange runs
// - when the program sets a different position, or a new range forces the
//   position inside it (setting the position it already has runs nothing);
// - once for every keyboard scroll, even when the position stays (at an end);
// - for every position passed while the mouse drags the handle or pages along
//   the groove, and once more when the mouse button is released.
//
// Defaults: range 0..10, position 0, line size 1, page size 2, a tick at every
// position on the right. UI thread only.
#pragma once

#include <QSlider>

#include <functional>

class TrackBar : public QSlider {
    Q_OBJECT
public:
    // TicksLeft and TicksRight are QSlider's own.
    static constexpr TickPosition TicksNone = NoTicks;

    explicit TrackBar(QWidget* parent);

    int min() const { return minimum(); }
    int max() const { return maximum(); }
    int position() const { return value(); }
    int lineSize() const { return singleStep(); }
    int pageSize() const { return pageStep(); }

    // A new maximum below the minimum, or a new minimum above the maximum, is ignored.
    void setMin(int min);
    void setMax(int max);
    void setPosition(int position);
    // The range and the position at once (the position is held to the range).
    void setRange(int min, int max, int position);
    using QAbstractSlider::setRange;
    void setLineSize(int size) { setSingleStep(size); }
    void setPageSize(int size) { setPageStep(size); }
    // A tick every `frequency` positions on the given side; frequency 0 or
    // TicksNone draws none.
    void setTicks(int frequency, TickPosition side);

    // Where the style draws the handle, in widget coordinates.
    QRect handleRect() const;

    std::function<void()> onChange;

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    void notify();

    bool m_quiet = false;        // a keyboard scroll is being applied: it notifies once itself
    bool m_mouseScroll = false;  // the mouse button went down on the handle or the groove
    int m_actions = 0;           // slider actions triggered so far
};
