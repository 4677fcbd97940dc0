// Modal message boxes: ShowMessage (captioned with the application title) and
// MessageDlg (a warning with one OK button). UI thread.
#pragma once

#include <memory>
#include <string>

class Dialogs {
public:
    virtual ~Dialogs() = default;
    virtual void showMessage(const std::wstring& text) = 0;
    virtual void messageDlgWarning(const std::wstring& text) = 0;
};

// The dialogs the program uses: Qt message boxes unless a test installed another.
Dialogs& dialogs();
void setDialogs(std::unique_ptr<Dialogs> replacement);

void ShowMessage(const std::wstring& text);
void MessageDlgWarning(const std::wstring& text);
