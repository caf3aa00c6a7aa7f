#pragma once
// Shared helpers of the test programs: temporary folders, scripted message boxes.
#include "Dialogs.h"

#include <QSize>
#include <QString>
#include <QStringList>
#include <deque>

namespace testing_support {

// Root of this test program's private folders (HOME, XDG folders); made by main().
QString TempRoot();
// A new empty folder below the root.
QString NewTempDir(const QString& hint = QStringLiteral("dir"));

// The permission bits of a file (0 when it is missing).
unsigned FileMode(const QString& path);
// The process's umask for one test.
class UmaskGuard {
public:
    explicit UmaskGuard(unsigned mask);
    ~UmaskGuard();
    UmaskGuard(const UmaskGuard&) = delete;
    UmaskGuard& operator=(const UmaskGuard&) = delete;

private:
    unsigned m_old;
};

// Answers every message box from a queue and records what was shown.
// A message with no answer left fails the test and returns mrCancel. A question whose
// "Ja" or "OK" destroys data (DestroyingQuestion) fails the test unless its default
// button is "Nein", or "Abbrechen" where it has no "Nein": Enter never destroys.
class ScriptedMessages {
public:
    ScriptedMessages();
    ~ScriptedMessages();
    ScriptedMessages& Answer(int modalResult);
    const QList<MessageRequest>& Shown() const { return m_shown; }
    QStringList Texts() const;
    int Pending() const { return static_cast<int>(m_answers.size()); }

private:
    std::deque<int> m_answers;
    QList<MessageRequest> m_shown;
};

// Whether a message is one of the program's questions whose "Ja" or "OK" deletes,
// cancels or overwrites data.
bool DestroyingQuestion(const QString& text);

// A modal window that no test step expects fails the running test at once, named
// by its title, and is closed; a test that drives a modal dialog holds this while
// the dialog may show.
class ExpectModalWindows {
public:
    ExpectModalWindows();
    ~ExpectModalWindows();
    ExpectModalWindows(const ExpectModalWindows&) = delete;
    ExpectModalWindows& operator=(const ExpectModalWindows&) = delete;
};

// The opposite, for steps that must open no modal window: while held, every modal window
// fails the running test at once and is closed, also inside an ExpectModalWindows (a
// fixture's); an ExpectModalWindows taken inside it lets dialogs show again.
class ExpectNoModalWindows {
public:
    ExpectNoModalWindows();
    ~ExpectNoModalWindows();
    ExpectNoModalWindows(const ExpectNoModalWindows&) = delete;
    ExpectNoModalWindows& operator=(const ExpectNoModalWindows&) = delete;

private:
    int m_outer;
};

// A test program whose windows must be measured on a front-desk screen rather than the offscreen
// platform's small default one declares, at namespace scope in one of its files,
//     const testing_support::TestScreen screen(1280, 800);
// main() then starts the offscreen platform with one screen of that size.
class TestScreen {
public:
    TestScreen(int width, int height);
    static QSize Requested();   // invalid when no file asked
};

// Watches every window of the test program for unexpected modal ones (test main).
void InstallModalWatchdog();

} // namespace testing_support
