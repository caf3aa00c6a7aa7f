/*
 * Checks how the database-and-folders dialog handles the folder the user enters: a folder without
 * a database, or with one that cannot be opened now, is refused with a message and leaves
 * CfgStatus as it was, while a good folder is stored and a new reports folder is created. The
 * current folder is taken without any check, the second argument of TDlgDBConfig decides whether
 * the reports page is shown, and cancelling through ShowDBConfig stores nothing. Message boxes are
 * answered in advance through ScriptedMessages.
 */
#include "DmFixture.h"

#include "DBConfig.h"
#include "DirectoryEdit.h"
#include "PgTestServer.h"
#include "ServerConfig.h"

#include <QLineEdit>
#include <QPushButton>
#include <QScopeGuard>
#include <QTabWidget>
#include <QTest>
#include <QTimer>

using testing_support::ScriptedMessages;

using DBConfigTest = DmFixture;

namespace {
// Unlike ctl, these lookups return null for a missing control without recording a failure.
TDirectoryEdit* edit(QWidget* dlg, const char* name)
{
    return dlg->findChild<TDirectoryEdit*>(name);
}
QTabWidget* pages(QWidget* dlg)
{
    return dlg->findChild<QTabWidget*>("PageControl1");
}
QPushButton* button(QWidget* dlg, const char* name)
{
    return dlg->findChild<QPushButton*>(name);
}

} // namespace

TEST_F(DBConfigTest, RefusesAFolderWithoutDatabaseAndTakesAGoodOne)
{
    const QString current = makeDataDir();
    const QString other = makeDataDir();
    CfgStatus->DatabaseDir = current;
    const QString empty = testing_support::NewTempDir("leer");

    // With false the dialog has two pages; with true, as in the test further down, only one.
    TDlgDBConfig dlg(nullptr, false);
    EXPECT_EQ(dlg.windowTitle(), "Datenbank und Verzeichnisse");
    EXPECT_EQ(edit(&dlg, "edDatabase")->Text(), current);
    EXPECT_EQ(pages(&dlg)->count(), 2);

    ScriptedMessages messages;
    messages.Answer(mrOk);
    // The second page is shown first so that the refusal can be seen to switch back to page 0,
    // where the database folder is edited.
    pages(&dlg)->setCurrentIndex(1);
    edit(&dlg, "edDatabase")->SetText(empty);
    QTest::mouseClick(button(&dlg, "pbOk"), Qt::LeftButton);
    EXPECT_EQ(messages.Texts(), QStringList({"Bitte geben Sie ein gültiges Datenbankverzeichnis ein."}));
    EXPECT_EQ(pages(&dlg)->currentIndex(), 0);
    EXPECT_EQ(dlg.result(), 0);
    EXPECT_EQ(CfgStatus->DatabaseDir, current);

    const QString reports = testing_support::NewTempDir("rep") + "/neu/Reports";
    // Given without the trailing delimiter, the folder is still stored as other, that is, with it.
    edit(&dlg, "edDatabase")->SetText(ExcludeTrailingPathDelimiter(other));
    // The reports folder and its parent "neu" do not exist yet; accepting the dialog creates them
    // and stores the path with a trailing "/".
    edit(&dlg, "edReport")->SetText(reports);
    QTest::mouseClick(button(&dlg, "pbOk"), Qt::LeftButton);
    EXPECT_EQ(dlg.result(), QDialog::Accepted);
    EXPECT_EQ(CfgStatus->DatabaseDir, other);
    EXPECT_EQ(CfgStatus->ReportsDir, reports + "/");
    EXPECT_TRUE(DirectoryExists(reports));
}

// A folder whose database is there but cannot be opened now is refused with the cause, not as one
// without a database: the dialog stays open and the setting as it was.
TEST_F(DBConfigTest, NamesWhyTheDatabaseOfAFolderCannotBeOpenedNow)
{
    const QString current = makeDataDir();
    // no password but from a password file, and that one holds none
    const auto restored = [](const char* name) {
        // Each guard, on leaving the test, puts the variable back as it found it: it restores the
        // old value if one was set and unsets it otherwise.
        return qScopeGuard([name, was = qEnvironmentVariableIsSet(name), before = qgetenv(name)] {
            was ? qputenv(name, before) : qunsetenv(name);
        });
    };
    const auto passFile = restored("PGPASSFILE");
    const auto password = restored("PGPASSWORD");
    // The password file lies in a fresh, empty folder and the password variable is removed, so a
    // login that needs a password finds none.
    qputenv("PGPASSFILE", (testing_support::NewTempDir("pgpass") + "/.pgpass").toUtf8());
    qunsetenv("PGPASSWORD");

    const struct {
        const char* what;
        bool server; // needs the test server
        const char* cause;
    } cases[] = {
        {"server down", false, "Unter dieser Adresse nimmt kein Datenbankserver Verbindungen an. Läuft der Server?"},
        {"no password", true, "Der Datenbankserver verlangt ein Passwort, es ist aber keines hinterlegt (Passwortdatei ~/.pgpass)."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // The password case needs the test server and is skipped without it; the server-down case
        // runs everywhere.
        if (c.server && !dbtest::OnServer())
            continue;
        QString folder;
        TServerConfig config;
        QString error;
        if (c.server) {
            // a data directory on the server, its login one that must give a password
            folder = testing_support::NewDataDir();
            ASSERT_TRUE(ReadServerConfig(folder, config, &error)) << error.toStdString();
            // The server data directory keeps its settings, but its login is switched to a role
            // that has to give a password.
            config.User = dbtest::PasswordRole(nullptr);
        } else {
            // a socket folder where no server listens
            folder = testing_support::NewTempDir("aus") + "/";
            // A fresh folder used as host is a socket folder where no server listens, so
            // connecting fails with the "Läuft der Server?" cause.
            config.Host = testing_support::NewTempDir("keinserver");
            config.Database = "hotel";
        }
        ASSERT_TRUE(WriteServerConfig(folder, config, &error)) << error.toStdString();

        TDlgDBConfig dlg(nullptr, false);
        ScriptedMessages messages;
        messages.Answer(mrOk);
        edit(&dlg, "edDatabase")->SetText(folder);
        QTest::mouseClick(button(&dlg, "pbOk"), Qt::LeftButton);
        ASSERT_EQ(messages.Texts().size(), 1);
        const QString text = messages.Texts().first();
        // The message starts with the general refusal and carries the specific cause after it.
        EXPECT_TRUE(text.startsWith("Die Datenbank in diesem Verzeichnis kann nicht geöffnet werden.")) << text.toStdString();
        EXPECT_TRUE(text.contains(c.cause)) << text.toStdString();
        EXPECT_EQ(dlg.result(), 0);
        EXPECT_EQ(CfgStatus->DatabaseDir, current);
    }
}

TEST_F(DBConfigTest, CurrentFolderNeedsNoTestAndReportPageCanBeHidden)
{
    const QString gone = testing_support::NewTempDir("weg") + "/";
    // The current folder is accepted even though it holds no database, and no message is shown.
    CfgStatus->DatabaseDir = gone; // no database there, but it is the current one
    TDlgDBConfig dlg(nullptr, true);
    EXPECT_EQ(pages(&dlg)->count(), 1);
    ScriptedMessages messages;
    QTest::mouseClick(button(&dlg, "pbOk"), Qt::LeftButton);
    EXPECT_EQ(dlg.result(), QDialog::Accepted);
    EXPECT_TRUE(messages.Shown().isEmpty());
}

TEST_F(DBConfigTest, CancelChangesNothingThroughShowDBConfig)
{
    testing_support::ExpectModalWindows expected;
    const QString current = makeDataDir();
    // ShowDBConfig runs the dialog modally, so the edits are queued with a zero timer and run once
    // the dialog is the active modal widget.
    QTimer::singleShot(0, [] {
        auto* dlg = qobject_cast<TDlgDBConfig*>(QApplication::activeModalWidget());
        ASSERT_NE(dlg, nullptr);
        edit(dlg, "edDatabase")->SetText("/tmp");
        QTest::mouseClick(button(dlg, "pbCancel"), Qt::LeftButton);
    });
    // Cancel makes ShowDBConfig return false and leaves DatabaseDir unchanged, even though "/tmp"
    // was typed.
    EXPECT_FALSE(ShowDBConfig(nullptr, false));
    EXPECT_EQ(CfgStatus->DatabaseDir, current);
}
