// One line of text entry. onChange runs on every change of its text, by typing
// or because the program sets a different text; setting the text it already
// has runs nothing. UI thread only.
#pragma once

#include <QLineEdit>

#include <functional>

class Edit : public QLineEdit {
    Q_OBJECT
public:
    explicit Edit(QWidget* parent);

    std::function<void()> onChange;
};
