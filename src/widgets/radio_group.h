// A captioned frame with one radio button per item, in one column, and the
// index of the selected item (-1 for none). onClick runs whenever the selection
// changes, by the user or by the program; choosing the item that is already
// selected runs nothing. Tab stops at the selected item only (the first when
// none is); the arrow keys move between the items. UI thread only.
#pragma once

#include <QGroupBox>
#include <QStringList>

#include <functional>
#include <vector>

class QButtonGroup;
class QRadioButton;

class RadioGroup : public QGroupBox {
    Q_OBJECT
public:
    RadioGroup(const QString& caption, const QStringList& items, QWidget* parent);

    const QStringList& items() const { return m_items; }
    int itemIndex() const { return m_itemIndex; }
    // Out-of-range indexes select nothing.
    void setItemIndex(int index);
    // The selected item's text exactly as given, "" when nothing is selected.
    QString selectedCaption() const;
    // The item's button, for focus and clicks; nullptr when out of range.
    QRadioButton* button(int index) const;

    void setBackgroundColor(const QColor& color);

    std::function<void()> onClick;

protected:
    void resizeEvent(QResizeEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    void arrangeButtons();
    void buttonToggled(int index, bool checked);
    void showSelection();
    void updateTabStop();

    QStringList m_items;
    std::vector<QRadioButton*> m_buttons;
    QButtonGroup* m_group;
    int m_itemIndex = -1;
    bool m_updating = false;
};
