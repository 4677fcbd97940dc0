#include "widgets/radio_group.h"

#include <QButtonGroup>
#include <QEvent>
#include <QFontMetrics>
#include <QRadioButton>

#include <algorithm>

#include "widgets/colors.h"
#include "widgets/form_style.h"

RadioGroup::RadioGroup(const QString& caption, const QStringList& items, QWidget* parent)
    : QGroupBox(caption, parent), m_items(items), m_group(new QButtonGroup(this)) {
    setStyle(formStyle());
    for (int i = 0; i < m_items.size(); ++i) {
        auto* button = new QRadioButton(this);
        // setText would turn "&" into an access key; an item's text is shown as written.
        QString shown = m_items[i];
        shown.replace(QLatin1Char('&'), QStringLiteral("&&"));
        button->setText(shown);
        m_group->addButton(button, i);
        button->setStyle(formStyle());
        m_buttons.push_back(button);
    }
    connect(m_group, &QButtonGroup::idToggled, this, &RadioGroup::buttonToggled);
    arrangeButtons();
    updateTabStop();
}

void RadioGroup::setItemIndex(int index) {
    if (index < 0 || index >= static_cast<int>(m_buttons.size())) index = -1;
    if (index == m_itemIndex) return;
    m_itemIndex = index;
    showSelection();
    if (onClick) onClick();
}

QString RadioGroup::selectedCaption() const { return m_itemIndex < 0 ? QString() : m_items[m_itemIndex]; }

QRadioButton* RadioGroup::button(int index) const {
    return index < 0 || index >= static_cast<int>(m_buttons.size()) ? nullptr : m_buttons[index];
}

void RadioGroup::setBackgroundColor(const QColor& color) { setWidgetBackgroundColor(this, color); }

void RadioGroup::buttonToggled(int index, bool checked) {
    // Only a user's choice arrives here unguarded; the program's own changes go
    // through setItemIndex, which has run the handler already.
    if (m_updating || !checked || index == m_itemIndex) return;
    m_itemIndex = index;
    updateTabStop();
    if (onClick) onClick();
}

void RadioGroup::updateTabStop() {
    // Qt lets Tab stop at every item until one has had the focus; the group is
    // one stop, at its selection.
    const int stop = m_itemIndex < 0 ? 0 : m_itemIndex;
    for (int i = 0; i < static_cast<int>(m_buttons.size()); ++i)
        m_buttons[i]->setFocusPolicy(i == stop ? Qt::StrongFocus : Qt::ClickFocus);
}

void RadioGroup::showSelection() {
    m_updating = true;
    if (m_itemIndex < 0) {
        // An exclusive group refuses to uncheck its last checked button.
        m_group->setExclusive(false);
        for (QRadioButton* button : m_buttons) button->setChecked(false);
        m_group->setExclusive(true);
    } else {
        m_buttons[m_itemIndex]->setChecked(true);
    }
    m_updating = false;
    updateTabStop();
}

void RadioGroup::arrangeButtons() {
    if (m_buttons.empty()) return;
    // One column below the caption line, the rows sharing the height equally and
    // the remainder split above and below.
    const int count = static_cast<int>(m_buttons.size());
    const int lineHeight = QFontMetrics(font()).height();
    const int available = height() - lineHeight - 5;
    const int rowHeight = std::max(0, available / count);
    const int topMargin = lineHeight + 1 + std::max(0, available % count) / 2;
    const int rowWidth = std::max(0, width() - 10);
    for (int i = 0; i < count; ++i) m_buttons[i]->setGeometry(8, topMargin + i * rowHeight, rowWidth, rowHeight);
}

void RadioGroup::resizeEvent(QResizeEvent* event) {
    QGroupBox::resizeEvent(event);
    arrangeButtons();
}

void RadioGroup::changeEvent(QEvent* event) {
    QGroupBox::changeEvent(event);
    if (event->type() == QEvent::FontChange) arrangeButtons();
}
