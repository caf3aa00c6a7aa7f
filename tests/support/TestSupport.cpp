/*
 * Holds the process-wide state of the test helpers: the temporary root that main() sets, the
 * requested screen size, and a count of expected modal windows. The watchdog is installed on the
 * application and reads that count on each Show event. ExpectModalWindows raises the count, and
 * ExpectNoModalWindows saves it and sets it to zero until it ends. ScriptedMessages swaps the
 * program's message handler for a queue of answers, checking each question that destroys data
 * against a fixed list of patterns.
 */
#include "TestSupport.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QDialog>
#include <QDir>
#include <QFile>
#include <QMessageBox>
#include <QRegularExpression>
#include <QTimer>
#include <QUuid>

#include <sys/stat.h>

#include <utility>

namespace testing_support {

namespace {
QString& rootPath()
{
    static QString root;
    return root;
}

// Number of ExpectModalWindows guards alive; any value above zero lets modal windows show, and two
// nested guards give 2.
int g_modalExpected = 0;

// An unexpected modal window would wait for input until the time-out of the whole test.
class ModalWatchdog : public QObject {
protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        // Every path returns false, so the Show event always goes on; only top-level modal widgets
        // are examined.
        if (event->type() != QEvent::Show || g_modalExpected > 0 || !watched->isWidgetType())
            return false;
        auto* window = static_cast<QWidget*>(watched);
        if (!window->isWindow() || !window->isModal())
            return false;
        QString shown = window->windowTitle();
        if (auto* box = qobject_cast<QMessageBox*>(window))
            shown += QStringLiteral(": ") + box->text();
        // The close is deferred by a zero timer with the window as context, so it runs inside the
        // dialog's own event loop once that starts, and is dropped if the window is destroyed
        // first.
        ADD_FAILURE() << "unexpected modal window \"" << shown.toStdString() << "\" ("
                      << window->metaObject()->className() << ")";
        // closed from inside its own message loop, once that runs
        QTimer::singleShot(0, window, [window] {
            // A dialog is rejected so that its exec() returns Rejected to the code under test;
            // other windows are just closed.
            if (auto* dialog = qobject_cast<QDialog*>(window))
                dialog->done(QDialog::Rejected);
            else
                window->close();
        });
        return false;
    }
};
} // namespace

namespace {
// Function-local static, so a namespace-scope TestScreen in another file can write it during
// static initialisation before main() reads it.
QSize& requestedScreen()
{
    static QSize size;
    return size;
}
} // namespace

TestScreen::TestScreen(int width, int height)
{
    requestedScreen() = QSize(width, height);
}

QSize TestScreen::Requested()
{
    return requestedScreen();
}

ExpectModalWindows::ExpectModalWindows()
{
    ++g_modalExpected;
}

ExpectModalWindows::~ExpectModalWindows()
{
    --g_modalExpected;
}

// Saving the outer count and zeroing it makes the watchdog fail modals even inside a fixture's
// ExpectModalWindows; a nested ExpectModalWindows raises it back to 1.
ExpectNoModalWindows::ExpectNoModalWindows() : m_outer(std::exchange(g_modalExpected, 0)) {}

ExpectNoModalWindows::~ExpectNoModalWindows()
{
    g_modalExpected = m_outer;
}

void InstallModalWatchdog()
{
    qApp->installEventFilter(new ModalWatchdog);
}

void SetTempRoot(const QString& root)
{
    rootPath() = root;
}

QString TempRoot()
{
    return rootPath();
}

QString NewTempDir(const QString& hint)
{
    // Hint, a dash, then the first 12 of the 32 hex digits of a new UUID, e.g.
    // "<root>/dir-3f2a9c1b7e44".
    const QString path = rootPath() + QLatin1Char('/') + hint + QLatin1Char('-') + QUuid::createUuid().toString(QUuid::Id128).left(12);
    QDir().mkpath(path);
    return path;
}

unsigned FileMode(const QString& path)
{
    struct stat st {};
    // Masking keeps only permission bits, e.g. st_mode 0100644 gives 0644; a failed stat also
    // gives 0, the same as mode 000.
    return ::stat(QFile::encodeName(path).constData(), &st) == 0 ? st.st_mode & 0777 : 0;
}

// umask returns the previous mask, which the destructor puts back.
UmaskGuard::UmaskGuard(unsigned mask) : m_old(::umask(mask)) {}

UmaskGuard::~UmaskGuard()
{
    ::umask(m_old);
}

namespace {

// Every question of the program whose "Ja" or "OK" destroys data, as the user reads it.
const char* const kDestroyingQuestions[] = {
    R"(Möchten Sie den Steuersatz wirklich löschen\?)",
    R"(Eintrag löschen \?)",
    R"(Alle Rechte von Benutzer .+ übernehmen \?)",
    R"(Datensatz löschen\?)",
    R"(Leistung stornieren\?)",
    R"(Reservierung löschen\?)",
    R"(Zimmer .+ ist eingecheckt! Möchten Sie die Reservierung trotzdem löschen\?\n.*)",
    R"((Die )?Zimmer .+ dieser Buchung (ist|sind) eingecheckt! Möchten Sie die Buchung trotzdem stornieren\?\n.*)",
    R"(Sind sie sicher, daß Sie die Rechnung stornieren wollen\?)",
    R"(Soll die Rechnung gelöscht werden\?)",
    R"(Position löschen\?)",
    R"(Die Rechnung Nr\. \d+ wurde bereits gedruckt und behält ihre Nummer\. Möchten Sie sie stornieren\?\n.*)",
    R"(Die Datei ".+" existiert bereits\. Möchten Sie sie überschreiben\?)",
    R"(Möchten Sie den Report ".+" wirklich entfernen \?)",
};

} // namespace

bool DestroyingQuestion(const QString& text)
{
    // Built once on first call; anchored, so the whole text must match, and ".*" after "\n" spans
    // all following lines.
    static const QList<QRegularExpression> patterns = [] {
        QList<QRegularExpression> list;
        for (const char* p : kDestroyingQuestions)
            list << QRegularExpression(QRegularExpression::anchoredPattern(QString::fromUtf8(p)),
                                       QRegularExpression::DotMatchesEverythingOption);
        return list;
    }();
    for (const QRegularExpression& re : patterns)
        if (re.match(text).hasMatch())
            return true;
    return false;
}

ScriptedMessages::ScriptedMessages()
{
    SetMessageHandler([this](const MessageRequest& request) {
        m_shown.append(request);
        if (DestroyingQuestion(request.text)) {
            // The safe default is "Nein" when offered, otherwise "Abbrechen"; checked before any
            // queued answer is taken.
            const TMsgDlgBtn safe = (request.buttons & mbNo) ? mbNo : mbCancel;
            EXPECT_EQ(request.defaultButton, safe)
                << "Enter would destroy data: \"" << request.text.toStdString() << "\" does not offer "
                << (safe == mbNo ? "\"Nein\"" : "\"Abbrechen\"") << " as its default button";
        }
        if (m_answers.empty()) {
            ADD_FAILURE() << "unexpected message: " << request.text.toStdString();
            return static_cast<int>(mrCancel);
        }
        const int answer = m_answers.front();
        m_answers.pop_front();
        return answer;
    });
}

ScriptedMessages::~ScriptedMessages()
{
    // Replaces the lambda, which captures this, with an empty handler.
    SetMessageHandler({});
}

ScriptedMessages& ScriptedMessages::Answer(int modalResult)
{
    // Returns *this so answers chain in order, e.g. Answer(mrYes).Answer(mrNo).
    m_answers.push_back(modalResult);
    return *this;
}

QStringList ScriptedMessages::Texts() const
{
    QStringList texts;
    for (const MessageRequest& r : m_shown)
        texts << r.text;
    return texts;
}

} // namespace testing_support
