#include "widgets/track_bar.h"

#include <QKeyEvent>
#include <QMouseEvent>
#include <QStyle>
#include <QStyleOptionSlider>

#include <algorithm>

TrackBar::TrackBar(QWidget* parent) : QSlider(Qt::Vertical, parent) {
    // A vertical QSlider has its minimum at the bottom; inverted appearance puts
    // it at the top. Inverted controls make the wheel move towards the top when
    // turned away from the user, as the arrow up key does.
    setInvertedAppearance(true);
    setInvertedControls(true);
    QSlider::setRange(0, 10);
    setValue(0);
    setSingleStep(1);
    setPageStep(2);
    setTicks(1, TicksRight);
    // valueChanged comes once per real change of the position: program sets,
    // range clamps, and each step of a mouse drag or of paging along the groove.
    connect(this, &QAbstractSlider::valueChanged, this, [this] {
        if (!m_quiet) notify();
    });
    connect(this, &QAbstractSlider::actionTriggered, this, [this] { ++m_actions; });
}

void TrackBar::setMin(int min) {
    if (min > maximum()) return;
    setMinimum(min);
}

void TrackBar::setMax(int max) {
    if (max < minimum()) return;
    setMaximum(max);
}

void TrackBar::setPosition(int position) { setValue(position); }

void TrackBar::setRange(int min, int max, int position) {
    if (max < min) max = min;
    // One notice at most for the whole change: only the final position counts.
    const int before = value();
    m_quiet = true;
    QSlider::setRange(min, max);
    setValue(position);
    m_quiet = false;
    if (value() != before) notify();
}

void TrackBar::setTicks(int frequency, TickPosition side) {
    setTickInterval(std::max(0, frequency));
    setTickPosition(frequency > 0 ? side : NoTicks);
}

QRect TrackBar::handleRect() const {
    QStyleOptionSlider option;
    initStyleOption(&option);
    return style()->subControlRect(QStyle::CC_Slider, &option, QStyle::SC_SliderHandle, this);
}

void TrackBar::keyPressEvent(QKeyEvent* event) {
    // A long position plus a step could overflow int at the ends of its range.
    const long long position = value();
    long long target = position;
    switch (event->key()) {
    case Qt::Key_Up:
    case Qt::Key_Left:
        target = position - singleStep();
        break;
    case Qt::Key_Down:
    case Qt::Key_Right:
        target = position + singleStep();
        break;
    case Qt::Key_PageUp:
        target = position - pageStep();
        break;
    case Qt::Key_PageDown:
        target = position + pageStep();
        break;
    case Qt::Key_Home:
        target = minimum();
        break;
    case Qt::Key_End:
        target = maximum();
        break;
    default:
        QSlider::keyPressEvent(event);
        return;
    }
    event->accept();
    // The platform's track bar reports every scroll key, whether or not the
    // position moved; apply the move quietly and report it once.
    m_quiet = true;
    setValue(static_cast<int>(std::clamp<long long>(target, minimum(), maximum())));
    m_quiet = false;
    notify();
}

void TrackBar::mousePressEvent(QMouseEvent* event) {
    const int actionsBefore = m_actions;
    QSlider::mousePressEvent(event);
    // Grabbing the handle sets the slider down; a press on the groove pages at once.
    m_mouseScroll = m_mouseScroll || isSliderDown() || m_actions != actionsBefore;
}

void TrackBar::mouseReleaseEvent(QMouseEvent* event) {
    const bool endOfScroll = m_mouseScroll && event->buttons() == Qt::NoButton;
    if (endOfScroll) m_mouseScroll = false;
    QSlider::mouseReleaseEvent(event);
    // The end of a drag or of paging is reported even if the position stayed.
    if (endOfScroll) notify();
}

void TrackBar::notify() {
    if (onChange) onChange();
}
