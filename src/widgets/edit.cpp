#include "widgets/edit.h"

Edit::Edit(QWidget* parent) : QLineEdit(parent) {
    // textChanged is emitted for typing and for setText alike, and not at all
    // when setText is given the current text.
    connect(this, &QLineEdit::textChanged, this, [this] {
        if (onChange) onChange();
    });
}
