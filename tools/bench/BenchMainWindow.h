#pragma once
// The program's main window on a data directory, as the program block starts it: every data
// module, the window shown and the user ADMIN (password "geheim" of the setup routine) logged
// in through the login dialog. For the benchmarks that time what the user does in windows.
#include <QString>
#include <QtGlobal>
#include <QStringList>

#include <functional>
#include <memory>

class QAction;
class QObject;
class QWidget;
class TfrmMain;

namespace bench {

class MainWindowRun {
public:
    // Wires the data modules and the seams as the program block does; root holds a folder
    // without the telephone library, so that no real link starts.
    explicit MainWindowRun(const QString& root);
    ~MainWindowRun();
    MainWindowRun(const MainWindowRun&) = delete;
    MainWindowRun& operator=(const MainWindowRun&) = delete;

    // Opens the main window on dir and logs in; false with the reason in *error.
    bool Open(const QString& dir, QString* error);
    // Ends the program as the program block does (every window, the data module).
    void Close();
    TfrmMain* Form() const { return m_form; }
    // The main menu's action of a tag, null when there is none.
    QAction* Action(int tag) const;

    // Message boxes of the run: each printed, kept and answered with its first button.
    const QStringList& Messages() const { return m_messages; }

private:
    QString m_root;
    TfrmMain* m_form = nullptr;
    QStringList m_messages;
};

// Runs the message loop until done() or timeoutMs passed; whether done() came true.
bool WaitUntil(const std::function<bool()>& done, int timeoutMs = 20000);

// Counts the paint events of the widgets `which` picks (the board's grid, a list's grid), also
// of those made later, from now on, and notes when the last one ended.
class PaintCounter {
public:
    explicit PaintCounter(std::function<bool(QObject*)> which);
    ~PaintCounter();
    int Count() const;
    // Nanoseconds on the counter's clock: now, and the end of the last paint.
    qint64 Now() const;
    qint64 LastPaintEnd() const;
    // Runs after each paint counted (a benchmark releases a held button there).
    void SetOnPaint(std::function<void()> onPaint);
    // Runs the message loop until a paint after the count `after` came; false after 20 s.
    bool WaitForPaint(int after) const;

private:
    struct Filter;
    std::unique_ptr<Filter> m_filter;
};

} // namespace bench
