// The program's top-level window: a menu bar (File, Output, Noise, Help) above the generator
// window, which it hosts unchanged as its client area. UI thread.
#pragma once

#include <QMainWindow>
#include <QString>

class TfVireno;
class QAction;
class QMenu;
class OutputMenu;
class NoiseMenu;

class MainWindow : public QMainWindow {
    Q_OBJECT
public:
    explicit MainWindow(QWidget* parent = nullptr);

    TfVireno* vireno() const { return m_vireno; }
    QMenu* fileMenu() const { return m_fileMenu; }
    QMenu* helpMenu() const { return m_helpMenu; }
    OutputMenu* outputMenu() const { return m_outputMenu; }
    NoiseMenu* noiseMenu() const { return m_noiseMenu; }

    // Asks for a duration (not for Slow, which is always the whole sweep) and a
    // file name, then writes the file.
    void exportWavInteractively();
    // Writes what Start would play with the present choices to `path`
    // ([s] `seconds` for all but Slow). A failure is shown in a warning and
    // leaves no file behind; returns whether the file was written.
    bool exportWav(const QString& path, double seconds);

    // The About box's text: the program, its version and its licence.
    static QString aboutText();

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    TfVireno* m_vireno = nullptr;
    QMenu* m_fileMenu = nullptr;
    QMenu* m_helpMenu = nullptr;
    OutputMenu* m_outputMenu = nullptr;
    NoiseMenu* m_noiseMenu = nullptr;
};
