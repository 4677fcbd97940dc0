// Modal message boxes: ShowMessage (captioned with the application title) and
// MessageDlg (a warning with one OK button). UI thread.
#pragma once

#include <memory>
#include <string>
#include <vector>

class Dialogs {
public:
    virtual ~Dialogs() = default;
    virtual void showMessage(const std::wstring& text) = 0;
    virtual void messageDlgWarning(const std::wstring& text) = 0;
};

// Qt message boxes, titled with the application's display name (the program
// sets "Kestrane"), modal, one OK button; ShowMessage without an icon,
// MessageDlg with the warning icon. A "\r\n" or a lone "\r" in the text breaks
// the line.
class QtDialogs : public Dialogs {
public:
    void showMessage(const std::wstring& text) override;
    void messageDlgWarning(const std::wstring& text) override;
};

// Records what would have been shown, in order, and shows nothing: for tests.
class RecordingDialogs : public Dialogs {
public:
    enum class Kind { message, warning };
    struct Shown {
        Kind kind;
        std::wstring text;
        bool operator==(const Shown&) const = default;
    };

    void showMessage(const std::wstring& text) override;
    void messageDlgWarning(const std::wstring& text) override;
    const std::vector<Shown>& shown() const { return m_shown; }
    void clear() { m_shown.clear(); }

private:
    std::vector<Shown> m_shown;
};

// The dialogs the program uses: Qt message boxes unless a test installed another.
Dialogs& dialogs();
// Installs `replacement`; nullptr goes back to the Qt message boxes.
void setDialogs(std::unique_ptr<Dialogs> replacement);
// Installs a fresh recorder and returns it; it lives until replaced.
RecordingDialogs& installRecordingDialogs();

void ShowMessage(const std::wstring& text);
void MessageDlgWarning(const std::wstring& text);
