// The start-up handler against real data directories: error report, directory
// dialog retries, login, rights registration.
#include "ConfigStatus.h"
#include "DBTables.h"
#include "DataDirFixture.h"
#include "DialogScript.h"
#include "Datenbank.h"
#include "DirectoryEdit.h"
#include "MainForm.h"
#include "QuarnelWrapper.h"
#include "StatusBar.h"
#include "TestSupport.h"
#include "UserVerw.h"

#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QDir>
#include <QFile>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QElapsedTimer>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QTabWidget>
#include <QTest>
#include <QTimer>

using testing_support::ScriptedMessages;

namespace {

// This fills the directory edit of the database-configuration dialog and presses OK, as a user
// choosing that folder would.
void chooseDirectory(QWidget* dlg, const QString& dir)
{
    dlg->findChild<TDirectoryEdit*>("edDatabase")->SetText(dir);
    QTest::mouseClick(dlg->findChild<QPushButton*>("pbOk"), Qt::LeftButton);
}

void cancel(QWidget* dlg)
{
    QTest::mouseClick(dlg->findChild<QPushButton*>("pbCancel"), Qt::LeftButton);
}

// The name and password are typed as given, so a test controls their letter case.
void login(QWidget* dlg, const QString& user, const QString& password)
{
    dlg->findChild<QLineEdit*>("edUser")->setText(user);
    dlg->findChild<QLineEdit*>("edPassword")->setText(password);
    QTest::mouseClick(dlg->findChild<QPushButton*>("pbOk"), Qt::LeftButton);
}

// Besides the module setup, each test gets `good`, a fresh data directory. An empty path from
// NewDataDir stops the test before any form is built.
class StartupTest : public ::testing::Test {
    testing_support::ExpectModalWindows m_modalWindows; // these tests drive modal dialogs
protected:
    void SetUp() override
    {
        InitConfigStatusModule();
        SetQuarnelLibraryPath(testing_support::NewTempDir("nolib") + "/libquarnel.so");
        TfrmMain::SplashWaitMs = 0;
        good = testing_support::NewDataDir();
        ASSERT_FALSE(good.isEmpty());
    }
    void TearDown() override
    {
        DoneConfigStatusModule();
        SetQuarnelLibraryPath(QString());
    }
    // This polls `pred` every 10 ms, letting queued events and modal dialogs run through qWait,
    // until it holds or `ms` has passed. Its result is `pred` checked once more, so a condition
    // met right at the deadline still counts.
    template <class Pred>
    static bool waitFor(Pred pred, int ms = 10000)
    {
        QElapsedTimer t;
        t.start();
        while (!pred() && t.elapsed() < ms)
            QTest::qWait(10);
        return pred();
    }
    QString good;
};

} // namespace

TEST_F(StartupTest, WrongDirectoryThenRightOneThenLogin)
{
    // An empty temporary folder makes the opening in the constructor fail with OpenError 1, before
    // the form is shown.
    CfgStatus->DatabaseDir = testing_support::NewTempDir("leer") + "/";
    ScriptedMessages messages;
    // Two answers are queued: one for the opening error and one for the new-menu-entries message
    // after the login.
    messages.Answer(mrOk).Answer(mrOk);
    DialogScript script;
    int pages = -1;
    // The dialog handler records how many pages the configuration dialog offers, then picks the
    // good directory.
    script.Add("TDlgDBConfig", [&](QWidget* d) {
        pages = d->findChild<QTabWidget*>("PageControl1")->count();
        chooseDirectory(d, good);
    });
    // The user name is typed in lower case, yet the current user is afterwards expected as ADMIN.
    script.Add("TUserVerwLoginDlg", [](QWidget* d) { login(d, "admin", "GEHEIM"); });

    TfrmMain form;
    const QString initialCaption = form.windowTitle();
    // The first opening happens while the form is constructed, so its error code is already set
    // before show.
    EXPECT_EQ(DM->OpenError, 1);
    form.show();
    ASSERT_TRUE(waitFor([&] { return form.SysTimer->isActive(); }));
    EXPECT_EQ(script.Pending(), 0);
    EXPECT_EQ(pages, 1); // the start-up offers the data directory only
    EXPECT_EQ(messages.Texts(),
              QStringList({"Fehler beim Öffnen der Datenbank! Dateien sind fehlerhaft oder das Datenverzeichnis ist "
                           "falsch gesetzt.\n\nCode(1)\nOperation abgebrochen",
                           "Es wurden neue Menüpunkte hinzugefügt.Bitte überprüfen Sie die Benutzerrechte"}));
    EXPECT_EQ(DM->OpenError, 0);
    EXPECT_EQ(CfgStatus->DatabaseDir, good);
    EXPECT_EQ(DM->UserVerwaltung->CurrentUser->User, "ADMIN");
    EXPECT_EQ(form.StatusLine()->PanelText(1), DM->UserVerwaltung->CurrentUser->Name);
    EXPECT_EQ(form.windowTitle(), initialCaption); // the caption is set only when the first opening works

    // The right of the telephone menu entry is registered and saved.
    TUserVerw onDisk;
    ASSERT_TRUE(onDisk.Load(good));
    // FindRight yields nullptr for a missing right. It is asserted first so the description check
    // never dereferences null.
    ASSERT_NE(FindRight(onDisk.Users.Rights, "204"), nullptr);
    EXPECT_EQ(FindRight(onDisk.Users.Rights, "204")->Description, "Telefonanlagen (Karvell)...");

    // "Aktive Benutzer..." only for ADMIN.
    form.ActionList1Update();
    EXPECT_TRUE(form.ActionByTag(10001)->isEnabled());

    // A change of user logs in again without the registration message.
    script.Add("TUserVerwLoginDlg", [](QWidget* d) { login(d, "ADMIN", "GEHEIM"); });
    // ChangeUser consumes the newly added login entry. The message count staying at 2 shows no
    // registration message appeared again.
    form.ChangeUser();
    EXPECT_EQ(messages.Shown().size(), 2);
    EXPECT_EQ(script.Pending(), 0);
}

TEST_F(StartupTest, ThreeFailedRetriesCloseTheProgram)
{
    // The same empty folder is used, and three configuration-dialog entries are queued; the
    // program is expected to give up after the third.
    CfgStatus->DatabaseDir = testing_support::NewTempDir("leer") + "/";
    const QString other = testing_support::NewTempDir("auch-leer");
    ScriptedMessages messages;
    messages.Answer(mrOk);
    DialogScript script;
    // The dialog refuses a folder without database, so each retry keeps the current (empty) one.
    for (int i = 0; i < 3; ++i)
        script.Add("TDlgDBConfig", [](QWidget* d) { QTest::mouseClick(d->findChild<QPushButton*>("pbOk"), Qt::LeftButton); });
    // With WA_DeleteOnClose the form deletes itself when the start-up closes it. The QPointer then
    // turns null, and that is what waitFor polls for.
    QPointer<TfrmMain> form = new TfrmMain();
    form->setAttribute(Qt::WA_DeleteOnClose);
    form->show();
    EXPECT_TRUE(waitFor([&] { return form.isNull(); }));
    EXPECT_EQ(script.Pending(), 0);
    // Only the first opening error is reported; the three retries add no message.
    EXPECT_EQ(messages.Shown().size(), 1);
}

TEST_F(StartupTest, CancelledLoginClosesTheProgram)
{
    // The opening succeeds, no answers are queued and the login is cancelled. Any message box
    // shown during this path would therefore fail the test.
    CfgStatus->DatabaseDir = good;
    ScriptedMessages messages;
    DialogScript script;
    script.Add("TUserVerwLoginDlg", [](QWidget* d) { cancel(d); });
    QPointer<TfrmMain> form = new TfrmMain();
    form->setAttribute(Qt::WA_DeleteOnClose);
    EXPECT_EQ(DM->OpenError, 0);
    // Because the opening in the constructor worked, the caption already carries the product name
    // before show.
    EXPECT_TRUE(form->windowTitle().startsWith("Tolvex Hotel Basic"));
    form->show();
    EXPECT_TRUE(waitFor([&] { return form.isNull(); }));
    EXPECT_TRUE(messages.Shown().isEmpty());
}

TEST_F(StartupTest, DeclinedUpgradeClosesWithoutTheErrorMessage)
{
    // This directory leads the opening to the upgrade question, which is answered No; OpenError
    // then holds 99.
    const QString old = testing_support::NewDataDir(201003);
    ASSERT_FALSE(old.isEmpty());
    CfgStatus->DatabaseDir = old;
    ScriptedMessages messages;
    messages.Answer(mrNo);
    ShowSplash(30);
    QPointer<TfrmMain> form = new TfrmMain();
    form->setAttribute(Qt::WA_DeleteOnClose);
    EXPECT_FALSE(SplashShown()); // closed before the question
    EXPECT_EQ(DM->OpenError, 99);
    form->show();
    EXPECT_TRUE(waitFor([&] { return form.isNull(); }));
    EXPECT_EQ(messages.Shown().size(), 1); // only the upgrade question
}

TEST_F(StartupTest, FailedSaveOfTheRightsIsReportedAndTheStartupFinishes)
{
    CfgStatus->DatabaseDir = good;
    ScriptedMessages messages;
    messages.Answer(mrOk).Answer(mrOk);
    DialogScript script;
    script.Add("TUserVerwLoginDlg", [](QWidget* d) { login(d, "ADMIN", "GEHEIM"); });
    TfrmMain form;
    // The rights file is replaced only after the data were loaded, so the opening itself is not
    // disturbed.
    ASSERT_EQ(DM->OpenError, 0);
    // Loaded; now the rights file cannot be replaced any more (a folder in its place).
    ASSERT_TRUE(QFile::remove(good + "uri.usv"));
    // A folder with a child folder now sits under the rights file's name, so saving the rights
    // there fails.
    ASSERT_TRUE(QDir().mkpath(good + "uri.usv/belegt"));

    form.show();
    ASSERT_TRUE(waitFor([&] { return form.SysTimer->isActive(); }));
    const QStringList texts = messages.Texts();
    // The save error comes after the registration message and is shown as mtError. The start-up
    // still finishes with the user in the status line.
    ASSERT_EQ(texts.size(), 2);
    EXPECT_EQ(texts[0], "Es wurden neue Menüpunkte hinzugefügt.Bitte überprüfen Sie die Benutzerrechte");
    EXPECT_TRUE(texts[1].startsWith("Die neuen Menüpunkte konnten nicht in den Benutzerrechten gespeichert werden.\n"))
        << texts[1].toStdString();
    EXPECT_EQ(messages.Shown()[1].type, mtError);
    EXPECT_EQ(form.StatusLine()->PanelText(1), DM->UserVerwaltung->CurrentUser->Name);
}

namespace {

// A window that reads a shared table while it is destroyed and notes what it found.
class TableReader : public QWidget {
public:
    // The log is held as a raw pointer, so it must outlive the reader. The test's log does, since
    // ShutDown runs within the test.
    TableReader(QStringList* log, const QString& name, QWidget* parent = nullptr) : QWidget(parent), m_log(log), m_name(name) {}
    ~TableReader() override
    {
        // Every link is checked before reading, so a reader destroyed after the data module logs
        // "fand keine Tabelle" instead of touching a freed table.
        const bool open = DM && DM->IsOpen && DM->tbLand->Active();
        *m_log << m_name + (open ? QString(" las %1 Länder").arg(DM->tbLand->RecordCount()) : QString(" fand keine Tabelle"));
    }

private:
    QStringList* m_log;
    QString m_name;
};

} // namespace

TEST_F(StartupTest, ShutdownDestroysEveryWindowBeforeTheDataModule)
{
    CfgStatus->DatabaseDir = good;
    ScriptedMessages messages;
    auto* form = new TfrmMain();
    ASSERT_EQ(DM->OpenError, 0);
    // The country count is taken before shutdown, so every reader's log entry can be compared with
    // it.
    const int countries = DM->tbLand->RecordCount();
    ASSERT_GT(countries, 0);

    QStringList log;
    // When DM is destroyed, this logs whether CfgStatus still exists at that moment; it is
    // expected to still be there.
    QObject::connect(DM, &QObject::destroyed, [&log] { log << (CfgStatus ? "DM frei, Konfiguration da" : "DM frei ohne Konfiguration"); });
    // Three kinds of window are created: an MDI child here, a dialog parented to the form, and a
    // separate top-level window.
    form->MDIClient()->addSubWindow(new TableReader(&log, "MDI"))->show();
    (new TableReader(&log, "Dialog", form))->setWindowFlag(Qt::Dialog);
    auto* alone = new TableReader(&log, "Fenster");
    alone->show();

    // All three readers must log the full table before DM goes, in the order top-level, MDI,
    // dialog. Afterwards DM, frmMain and CfgStatus are all null.
    ShutDown(form);
    const QString read = QString(" las %1 Länder").arg(countries);
    EXPECT_EQ(log.join(" / ").toStdString(),
              QStringList({"Fenster" + read, "MDI" + read, "Dialog" + read, "DM frei, Konfiguration da"}).join(" / ").toStdString());
    EXPECT_EQ(DM, nullptr);
    EXPECT_EQ(frmMain, nullptr);
    EXPECT_EQ(CfgStatus, nullptr);
}
