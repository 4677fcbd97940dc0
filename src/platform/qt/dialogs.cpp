/*
 * Shows modal message boxes through one replaceable Dialogs object. The free functions forward to
 * whatever dialogs() returns, which is a QtDialogs created on first use unless setDialogs
 * installed another. The recorder only appends to a list, so its calls return at once.
 */
#include "platform/qt/dialogs.h"

#include <QApplication>
#include <QMessageBox>
#include <QString>

namespace {

std::unique_ptr<Dialogs>& installed() {
    static std::unique_ptr<Dialogs> instance;
    return instance;
}

// The texts are written for message boxes that break lines at "\r" as well;
// a Qt label breaks only at "\n".
QString boxText(const std::wstring& text) {
    QString result = QString::fromStdWString(text);
    // Pairs go first: otherwise "a\r\nb" would become "a\n\nb", with two breaks.
    result.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    result.replace(QLatin1Char('\r'), QLatin1Char('\n'));
    return result;
}

void showBox(QMessageBox::Icon icon, const std::wstring& text) {
    QMessageBox box(icon, QGuiApplication::applicationDisplayName(), boxText(text), QMessageBox::Ok,
                    QApplication::activeWindow());
    // Without this Qt guesses the format, and text resembling HTML would be rendered as markup.
    box.setTextFormat(Qt::PlainText);
    // Runs a nested event loop until the box is dismissed, so other events are handled before this
    // returns.
    box.exec();
}

}  // namespace

void QtDialogs::showMessage(const std::wstring& text) {
    showBox(QMessageBox::NoIcon, text);
}

void QtDialogs::messageDlgWarning(const std::wstring& text) {
    showBox(QMessageBox::Warning, text);
}

void RecordingDialogs::showMessage(const std::wstring& text) {
    m_shown.push_back({Kind::message, text});
}

void RecordingDialogs::messageDlgWarning(const std::wstring& text) {
    m_shown.push_back({Kind::warning, text});
}

Dialogs& dialogs() {
    std::unique_ptr<Dialogs>& current = installed();
    if (!current) {
        current = std::make_unique<QtDialogs>();
    }
    return *current;
}

// Destroys the previous object, so references obtained from dialogs() or installRecordingDialogs()
// end here.
void setDialogs(std::unique_ptr<Dialogs> replacement) {
    installed() = std::move(replacement);
}

RecordingDialogs& installRecordingDialogs() {
    auto recorder = std::make_unique<RecordingDialogs>();
    // Taken before the move empties `recorder`; the object itself stays at its address.
    RecordingDialogs& result = *recorder;
    setDialogs(std::move(recorder));
    return result;
}

void ShowMessage(const std::wstring& text) {
    dialogs().showMessage(text);
}

void MessageDlgWarning(const std::wstring& text) {
    dialogs().messageDlgWarning(text);
}
