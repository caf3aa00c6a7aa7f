// The action dispatcher, the menu rights and the maintenance entry points of the main window.
#include "DMBuchungen.h"
#include "DMRechDruck.h"
#include "DMRechnung.h"
#include "ConfigStatus.h"
#include "DBTables.h"
#include "DataDirFixture.h"
#include "DialogScript.h"
#include "Datenbank.h"
#include "MainForm.h"
#include "ServerConfig.h"
#include "OutlookBar.h"
#include "QuarnelWrapper.h"
#include "SecondProcess.h"
#include "ServerDataDir.h"
#include "TestSupport.h"
#include "UserVerw.h"

#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QDialog>
#include <QFile>
#include <QLineEdit>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QPushButton>
#include <QTabWidget>
#include <QTest>
#include <QTimer>
#include <QToolButton>

using testing_support::ScriptedMessages;

namespace {

// The action's tag fills %1 through QString::arg, so for tag 20006 the expected text reads
// "Funktion in dieser Version nicht verfügbar. (Aktion 20006).".
const char* kNotAvailable = "Funktion in dieser Version nicht verfügbar. (Aktion %1).";

// Each test gets a new main window on a new data directory, with a second user "ANNA" besides
// ADMIN, and starts logged in as ADMIN.
class DispatcherTest : public ::testing::Test {
    testing_support::ExpectModalWindows m_modalWindows; // these tests drive modal dialogs
protected:
    // The order matters: the config module must exist before CfgStatus->DatabaseDir is set, and
    // the directory must be set before TfrmMain is built, because DM->OpenError is read only after
    // the window's construction.
    void SetUp() override
    {
        InitConfigStatusModule();
        SetQuarnelLibraryPath(testing_support::NewTempDir("nolib") + "/libquarnel.so");
        dir = testing_support::NewDataDir();
        ASSERT_FALSE(dir.isEmpty());
        CfgStatus->DatabaseDir = dir;
        form = new TfrmMain();
        ASSERT_EQ(DM->OpenError, 0);
        // ANNA gets no rights entries here. Tests withdraw single rights later with AddRight(...,
        // false), and a right never recorded counts as granted.
        auto anna = std::make_unique<TUser>();
        anna->User = "ANNA";
        anna->Name = "Anna Berg";
        anna->SetPassword("ANNA1234");
        ASSERT_TRUE(DM->UserVerwaltung->Users.AddUser(anna));
        loginAs("ADMIN");
    }
    // Tests set these static hooks to lambdas that capture their own locals by reference. Clearing
    // them keeps a later main window from calling into a finished test's stack.
    void TearDown() override
    {
        TfrmMain::RebuildDialog = nullptr;
        TfrmMain::ExecuteBackup = nullptr;
        TfrmMain::ExecuteBackupAtEnd = nullptr;
        // The form is deleted before the config module goes, the reverse of SetUp. A test that
        // already deleted the form sets it to nullptr, so this delete does nothing.
        delete form;
        DoneConfigStatusModule();
        SetQuarnelLibraryPath(QString());
    }
    // This switches the user directly, without a login dialog.
    void loginAs(const QString& name) { DM->UserVerwaltung->CurrentUser = DM->UserVerwaltung->Users.FindUser(name); }

    QString dir;
    TfrmMain* form = nullptr;
};

// Cancels every modal dialog that opens while it lives.
struct CancelDialogs {
    QTimer timer;
    int cancelled = 0;
    CancelDialogs()
    {
        QObject::connect(&timer, &QTimer::timeout, [this] {
            if (auto* d = qobject_cast<QDialog*>(QApplication::activeModalWidget())) {
                ++cancelled;
                d->reject();
            }
        });
        timer.start(10);
    }
};

} // namespace

// With only the fixture's modules, these tags have no target. Each shows exactly one error message
// with its tag, answered by the single scripted OK.
TEST_F(DispatcherTest, EntriesWithoutTargetShowTheNotAvailableText)
{
    const int tags[] = {20006, 20007,
                        60081, 10002, 60052};
    for (int tag : tags) {
        ScriptedMessages messages;
        messages.Answer(mrOk);
        QAction* action = form->ActionByTag(tag);
        ASSERT_NE(action, nullptr) << tag;
        form->ActionList1Execute(action);
        EXPECT_EQ(messages.Texts(), QStringList({QString(kNotAvailable).arg(tag)})) << tag;
        EXPECT_EQ(messages.Shown().value(0).type, mtError);
    }
}

// `expected` maps the outlook bar's button index to the tag it runs. Index 5 runs 20006, so it
// gives the same not-available text as that menu entry.
TEST_F(DispatcherTest, OutlookButtonsExecuteTheirActions)
{
    const int expected[] = {20002, 20003, 20004, 20001, 20005, 20006, 40001};
    for (int i : {5}) { // the others open their windows (below)
        ScriptedMessages messages;
        messages.Answer(mrOk);
        QTest::mouseClick(form->JvOutlookBar1()->Button(0, i), Qt::LeftButton);
        EXPECT_EQ(messages.Texts(), QStringList({QString(kNotAvailable).arg(expected[i])})) << i;
    }
}

// The program's booking module, as main() wires it.
class DispatcherBuchungTest : public DispatcherTest {
protected:
    void SetUp() override
    {
        m_saved = TDM::DataModuleFactories();
        TDM::DataModuleFactories() = {{QStringLiteral("DMBuchung"), CreateDMBuchung, true}};
        DispatcherTest::SetUp();
    }
    // The base TearDown deletes the form before the factory list is restored.
    void TearDown() override
    {
        DispatcherTest::TearDown();
        TDM::DataModuleFactories() = m_saved;
    }
    QList<TDataModuleFactory> m_saved;
};

// Check-In and Check-Out open their windows once each; "Leistungen" and "Gast suchen..." their dialogs.
TEST_F(DispatcherBuchungTest, FrontDeskWindowsFromTheOutlookBarAndTheMenu)
{
    // The timer logs each modal dialog's class and rejects it, so the order of `opened` is the
    // order in which the dialogs appeared.
    QStringList opened;
    QTimer timer;
    QObject::connect(&timer, &QTimer::timeout, [&opened] {
        if (auto* d = qobject_cast<QDialog*>(QApplication::activeModalWidget())) {
            opened << d->metaObject()->className();
            d->reject();
        }
    });
    timer.start(10);
    ScriptedMessages messages;
    // By `expected`, buttons 1, 2, 1 and 4 run 20003, 20004, 20003 and 20005. The second click on
    // button 1 opens no second window, which leaves exactly two children. Button 4 gives the first
    // dialog, and tag 50001 the second.
    for (int button : {1, 2, 1, 4})
        QTest::mouseClick(form->JvOutlookBar1()->Button(0, button), Qt::LeftButton);
    form->ActionList1Execute(form->ActionByTag(50001));
    QStringList children;
    for (QMdiSubWindow* sub : form->MDIClient()->subWindowList(QMdiArea::CreationOrder))
        children << sub->widget()->metaObject()->className();
    EXPECT_EQ(children, (QStringList{"TfrmCheckIn", "TfrmCheckOut"}));
    EXPECT_EQ(opened, (QStringList{"TdlgLeistErfassung", "TdlgGastSuche"}));
    EXPECT_EQ(messages.Texts(), QStringList{});
}

// "Statistik" from the outlook bar and the menu opens the parameter dialog; "Beherbergungsstatistik"
// its window once, which asks for the period.
TEST_F(DispatcherTest, StatisticsFromTheOutlookBarAndTheMenu)
{
    ScriptedMessages messages;
    // Button 6 runs 40001, like the menu call after it. Each opens the parameter dialog once, so
    // two rejections are counted synchronously.
    CancelDialogs cancel;
    QTest::mouseClick(form->JvOutlookBar1()->Button(0, 6), Qt::LeftButton);
    form->ActionList1Execute(form->ActionByTag(40001));
    EXPECT_EQ(cancel.cancelled, 2);
    // Two calls leave a single statistics window. Its question for the period comes after the call
    // returns, which is why the third rejection is awaited with QTRY_COMPARE and not checked at
    // once.
    for (int i = 0; i < 2; ++i)
        form->ActionList1Execute(form->ActionByTag(40004));
    QStringList children;
    for (QMdiSubWindow* sub : form->MDIClient()->subWindowList(QMdiArea::CreationOrder))
        children << sub->widget()->metaObject()->className();
    EXPECT_EQ(children, QStringList{"TfrmBeherbergstat"});
    QTRY_COMPARE(cancel.cancelled, 3);
    EXPECT_EQ(messages.Texts(), QStringList{});
}

TEST_F(DispatcherBuchungTest, NewBookingFromTheMenuAndTheOutlookButton)
{
    ASSERT_NE(DMBuchung, nullptr);
    ScriptedMessages messages;
    CancelDialogs cancel;
    // Tag 20002 and button 0 (which `expected` also maps to 20002) each run the new-booking dialog
    // to its end, so the count rises by one per call.
    form->ActionList1Execute(form->ActionByTag(20002));
    EXPECT_EQ(cancel.cancelled, 1);
    QTest::mouseClick(form->JvOutlookBar1()->Button(0, 0), Qt::LeftButton);
    EXPECT_EQ(cancel.cancelled, 2);
    EXPECT_EQ(messages.Texts(), QStringList{});
    EXPECT_EQ(DMBuchung->tbBuchung->RecordCount(), 0); // cancelled new bookings leave nothing
}

// "Rechnung erstellen..." and the outlook button "Rechnungen" with the invoice modules.
class DispatcherRechnungTest : public DispatcherTest {
protected:
    // Besides the booking module, the invoice printing and invoice modules are registered, so
    // 20006 now has a target instead of the not-available text.
    void SetUp() override
    {
        m_saved = TDM::DataModuleFactories();
        TDM::DataModuleFactories() = {{QStringLiteral("DMBuchung"), CreateDMBuchung, true},
                                      {QStringLiteral("DMRechnungDruck"), CreateDMRechnungDruck, true},
                                      {QStringLiteral("DMRech"), CreateDMRech, true}};
        DispatcherTest::SetUp();
    }
    void TearDown() override
    {
        DispatcherTest::TearDown();
        TDM::DataModuleFactories() = m_saved;
    }
    QList<TDataModuleFactory> m_saved;
};

TEST_F(DispatcherRechnungTest, NewInvoiceNeedsTheInvoiceRight)
{
    ASSERT_NE(DMRech, nullptr);
    TUser* anna = DM->UserVerwaltung->Users.FindUser("ANNA");
    // Withdrawing right 307 for ANNA blocks both entry points. Each shows the rights message (two
    // OK answers are scripted), while ADMIN reaches a dialog from each, so two are cancelled.
    AddRight(anna->Rights, "307", "Rechnungen", false);
    struct Case {
        const char* user;
        int dialogs;
        QStringList messages;
    } cases[] = {{"ANNA", 0, {"Sie haben keine Berechtigung für diese Funktion.", "Sie haben keine Berechtigung für diese Funktion."}},
                 {"ADMIN", 2, {}}};
    for (const Case& c : cases) {
        loginAs(c.user);
        ScriptedMessages messages;
        messages.Answer(mrOk).Answer(mrOk);
        CancelDialogs cancel;
        form->ActionList1Execute(form->ActionByTag(20006));
        QTest::mouseClick(form->JvOutlookBar1()->Button(0, 5), Qt::LeftButton);
        EXPECT_EQ(cancel.cancelled, c.dialogs) << c.user;
        EXPECT_EQ(messages.Texts(), c.messages) << c.user;
    }
}

TEST_F(DispatcherBuchungTest, PlanningBoardOnceFromTheMenuAndTheOutlookButton)
{
    ScriptedMessages messages;
    // Tag 20001 and button 3 lead to the same planning board, so the second call adds no
    // sub-window.
    form->ActionList1Execute(form->ActionByTag(20001));
    QTest::mouseClick(form->JvOutlookBar1()->Button(0, 3), Qt::LeftButton);
    QStringList boards;
    for (QMdiSubWindow* sub : form->MDIClient()->subWindowList())
        boards << sub->widget()->objectName();
    EXPECT_EQ(boards, QStringList{"frmBuchung"});
    EXPECT_EQ(messages.Texts(), QStringList{});
}

TEST_F(DispatcherTest, AdministrationOnlyForAdmin)
{
    struct Case {
        const char* user;
        bool enabled;
    } cases[] = {{"ADMIN", true}, {"ANNA", false}};
    for (const Case& c : cases) {
        loginAs(c.user);
        // The enabled state is recomputed from the current user only by this call, so it follows
        // each login before the actions are checked. 60051 stays enabled for both users.
        form->ActionList1Update();
        EXPECT_EQ(form->ActionByTag(10001)->isEnabled(), c.enabled) << c.user;
        EXPECT_EQ(form->ActionByTag(60007)->isEnabled(), c.enabled) << c.user;
        EXPECT_TRUE(form->ActionByTag(60051)->isEnabled()) << c.user;
    }
    // Even called directly, the user administration refuses anybody but ADMIN.
    ScriptedMessages messages;
    messages.Answer(mrOk);
    // EditUsers is called past the disabled action to show that it checks the user itself.
    form->EditUsers();
    EXPECT_EQ(messages.Texts(), QStringList({"Sie haben keine Berechtigung für diese Funktion."}));
}

TEST_F(DispatcherTest, TelephoneEntryChecksItsRight)
{
    TUser* anna = DM->UserVerwaltung->Users.FindUser("ANNA");
    // For ANNA without right 204, tag 60081 shows the rights message. In the base fixture the same
    // tag gives ADMIN the not-available text.
    AddRight(anna->Rights, "204", "Telefonanlagen (Karvell)...", false);
    loginAs("ANNA");
    ScriptedMessages messages;
    messages.Answer(mrOk);
    form->ActionList1Execute(form->ActionByTag(60081));
    EXPECT_EQ(messages.Texts(), QStringList({"Sie haben keine Berechtigung für diese Funktion."}));
}

TEST_F(DispatcherTest, RightsAreRegisteredOnceAndSaved)
{
    ScriptedMessages messages;
    messages.Answer(mrOk);
    // The first registration on a new directory adds entries and shows one notice. The second
    // finds nothing new, so Shown() still holds only that one message.
    form->RegisterMenuRights();
    EXPECT_EQ(messages.Texts(), QStringList({"Es wurden neue Menüpunkte hinzugefügt.Bitte überprüfen Sie die Benutzerrechte"}));
    form->RegisterMenuRights(); // nothing new: no message
    EXPECT_EQ(messages.Shown().size(), 1);

    // A separate TUserVerw loaded from the directory shows that the registered rights were written
    // to disk, in this order.
    TUserVerw onDisk;
    ASSERT_TRUE(onDisk.Load(dir));
    QStringList ids;
    for (int i = 0; i < onDisk.Users.Rights.Count(); ++i)
        ids << onDisk.Users.Rights[i]->ID;
    EXPECT_EQ(ids, QStringList({"204", "303", "304", "305", "306", "307"}));

    // A withdrawn right is refused; a right never recorded for the user is granted.
    TUser* anna = DM->UserVerwaltung->Users.FindUser("ANNA");
    // Only ANNA gets an explicit false entry for 303. She keeps 304 because no entry exists for
    // it, and ADMIN keeps 303 because nothing was withdrawn for ADMIN.
    AddRight(anna->Rights, "303", "", false);
    EXPECT_FALSE(anna->HasRight("303"));
    EXPECT_TRUE(anna->HasRight("304"));
    EXPECT_TRUE(DM->UserVerwaltung->Users.FindUser("ADMIN")->HasRight("303"));
}

TEST_F(DispatcherTest, MaintenanceRefusesWhileWindowsAreOpen)
{
    // Both hooks fail the test if reached, so the refusal must come before any maintenance work
    // starts.
    TfrmMain::RebuildDialog = [](QWidget*, TDatabase*, const QString&) { FAIL() << "must not run"; };
    TfrmMain::ExecuteBackup = [](QWidget*, const QString&, const QString&, const QString&, bool&, QString&) {
        ADD_FAILURE() << "must not run";
        return false;
    };
    // Any open sub-window, even a bare QWidget, is enough to make all three tags refuse with the
    // same message.
    form->MDIClient()->addSubWindow(new QWidget)->show();
    for (int tag : {60051, 60052, 10002}) {
        ScriptedMessages messages;
        messages.Answer(mrOk);
        form->ActionList1Execute(form->ActionByTag(tag));
        EXPECT_EQ(messages.Texts(), QStringList({"Bitte schließen Sie zuerst alle Fenster!"})) << tag;
    }
}

// The reorganisation and the backup run on a server directory as on an embedded one:
// the data module closes, the work gets the directory, and the module opens again.
TEST_F(DispatcherTest, MaintenanceRunsForAServerDatabase)
{
    // Without a test server the test is skipped, not failed.
    if (!dbtest::ServerAvailable())
        GTEST_SKIP() << "no test server (HOTEL_TEST_PG)";
    testing_support::ServerDataDir server;
    ASSERT_FALSE(server.Dir().isEmpty());
    // The program started on the server directory.
    delete form;
    CfgStatus->DatabaseDir = server.Dir();
    form = new TfrmMain();
    ASSERT_EQ(DM->OpenError, 0) << DM->OpenErrorText.toStdString();
    ASSERT_EQ(DM->DB->Directory(), server.Dir());
    loginAs("ADMIN");
    QStringList ran;
    // Both hooks check that the data module is closed while they run. The loop after them checks
    // that it is open again once each call returns.
    TfrmMain::RebuildDialog = [&](QWidget*, TDatabase* db, const QString&) {
        EXPECT_FALSE(DM->IsOpen);
        ran << "reorganisieren " + db->Directory();
    };
    TfrmMain::ExecuteBackup = [&](QWidget*, const QString& dataDir, const QString&, const QString&, bool&, QString&) {
        EXPECT_FALSE(DM->IsOpen);
        ran << "sichern " + dataDir;
        return true;
    };
    // Going by the order of `ran`, 60052 reorganises and 10002 backs up, each without any message.
    for (int tag : {60052, 10002}) {
        ScriptedMessages messages;
        form->ActionList1Execute(form->ActionByTag(tag));
        EXPECT_EQ(messages.Texts(), QStringList()) << tag;
        EXPECT_TRUE(DM->IsOpen) << tag;
    }
    TfrmMain::ExecuteBackupAtEnd = [&](QWidget*, const QString& dataDir, const QString&, const QString&, QString&) {
        EXPECT_FALSE(DM->IsOpen);
        ran << "sichern " + dataDir;
        return true;
    };
    // With the switch on and no other session, the end-of-program backup adds the third entry.
    CfgStatus->SetBackupBeforeClose(true);
    form->BackupAtProgramEnd();
    EXPECT_EQ(ran.join('\n').toStdString(),
              QStringList({"reorganisieren " + server.Dir(), "sichern " + server.Dir(), "sichern " + server.Dir()}).join('\n').toStdString());
    DM->CloseDatabase();
}

TEST_F(DispatcherTest, ReorganisationRefusesWithASecondWorkstationOrAFailedCount)
{
    int runs = 0;
    TfrmMain::RebuildDialog = [&](QWidget*, TDatabase*, const QString&) { ++runs; };
    // A second process holds a session on the same directory, so the active-user count is 2 and
    // the reorganisation refuses before its hook runs.
    testing_support::SecondProcess other(QStringLiteral(DB_SECOND_PROCESS), {"session", dir});
    ASSERT_TRUE(other.Ready()) << other.FirstLine().toStdString();
    {
        ScriptedMessages messages;
        messages.Answer(mrOk);
        form->ReorganizeDatabase();
        ASSERT_EQ(messages.Shown().size(), 1);
        EXPECT_TRUE(messages.Texts()[0].endsWith("Momentan aktive Benutzer : 2")) << messages.Texts()[0].toStdString();
        EXPECT_TRUE(messages.Texts()[0].startsWith("Bitte sorgen Sie zuerst dafür, daß außer Ihnen kein weiterer Benutzer"));
    }
    other.Quit();
    EXPECT_EQ(runs, 0);

    // A count that fails refuses as well, and says that it could not count.
    DM->CloseDatabase();
    ScriptedMessages messages;
    messages.Answer(mrOk);
    form->ReorganizeDatabase();
    ASSERT_EQ(messages.Shown().size(), 1);
    EXPECT_TRUE(messages.Texts()[0].endsWith("\n\nDie Anzahl der aktiven Benutzer konnte nicht ermittelt werden."))
        << messages.Texts()[0].toStdString();
    EXPECT_FALSE(messages.Texts()[0].contains("-1"));
    EXPECT_EQ(runs, 0);
}

TEST_F(DispatcherTest, ReorganisationReopensAndFindsTheUserAgain)
{
    TDatabase* seen = nullptr;
    bool closedWhileRunning = false;
    // The hook sees the window's own database object, and sees it closed. After the call, the
    // module is open again and the current user is ADMIN again by name.
    TfrmMain::RebuildDialog = [&](QWidget*, TDatabase* db, const QString& work) {
        seen = db;
        closedWhileRunning = !DM->IsOpen;
        EXPECT_FALSE(work.isEmpty());
    };
    ScriptedMessages messages;
    form->ActionList1Execute(form->ActionByTag(60052));
    EXPECT_EQ(seen, DM->DB.get());
    EXPECT_TRUE(closedWhileRunning);
    EXPECT_TRUE(DM->IsOpen);
    ASSERT_NE(DM->UserVerwaltung->CurrentUser, nullptr);
    EXPECT_EQ(DM->UserVerwaltung->CurrentUser->User, "ADMIN");
}

TEST_F(DispatcherTest, FailedReopeningGoesThroughTheStartupReport)
{
    // Setting showHint to false here must reach the stored setting, as the last check shows.
    // Removing the user file makes the reopening after the backup fail.
    TfrmMain::ExecuteBackup = [&](QWidget*, const QString& folder, const QString& prefix, const QString&, bool& showHint,
                                  QString&) {
        EXPECT_EQ(prefix, "VlxBasic_");
        showHint = false;
        QFile::remove(folder + "usr.usv"); // the data directory is damaged meanwhile
        return true;
    };
    ScriptedMessages messages;
    messages.Answer(mrOk);
    CancelDialogs cancel;
    // The failed reopening shows one message containing "Code(1)" and offers the directory dialog,
    // which is cancelled. So the data module stays closed.
    form->ActionList1Execute(form->ActionByTag(10002));
    ASSERT_EQ(messages.Shown().size(), 1);
    EXPECT_TRUE(messages.Texts()[0].contains("Code(1)"));
    EXPECT_EQ(cancel.cancelled, 1); // the directory dialog was offered
    EXPECT_FALSE(DM->IsOpen);
    EXPECT_FALSE(CfgStatus->GetBackupShowHint());
}

TEST_F(DispatcherTest, ActiveUsersAndBackupSettingsOpenTheirDialogs)
{
    // The steps must match the dialogs in order. 10001 has to bring up the active-users dialog
    // first and 60053 the settings dialog second, and any other modal dialog fails the test.
    DialogScript script;
    script.Add("TDlgDBActiveUsers", [](QWidget* d) { QTest::mouseClick(d->findChild<QPushButton*>("pbClose"), Qt::LeftButton); });
    script.Add("TDlgDSConfig", [](QWidget* d) { QTest::mouseClick(d->findChild<QPushButton*>("pbCancel"), Qt::LeftButton); });
    ScriptedMessages messages;
    form->ActionList1Execute(form->ActionByTag(10001));
    form->ActionList1Execute(form->ActionByTag(60053));
    EXPECT_EQ(script.Pending(), 0);
    EXPECT_TRUE(messages.Shown().isEmpty());
}

// The switch "Bei Programmende Datensicherung starten" is acted on at the end of the last
// workstation only: the windows go, the database is closed and the backup runs straight
// into the backup folder with the main window's values; the wizard never shows.
TEST_F(DispatcherTest, ProgramEndBacksUpOnlyWhenSwitchedOnAndTheLastWorkstation)
{
    // The wizard hook must never run at the program's end; only ExecuteBackupAtEnd may. That hook
    // records whether the windows were gone and the database closed when it started.
    int runs = 0;
    bool closedWhileRunning = false;
    QString folder, prefix, target;
    TfrmMain::ExecuteBackup = [](QWidget*, const QString&, const QString&, const QString&, bool&, QString&) {
        ADD_FAILURE() << "the wizard must not run at the end";
        return false;
    };
    TfrmMain::ExecuteBackupAtEnd = [&](QWidget*, const QString& f, const QString& p, const QString& t, QString&) {
        ++runs;
        closedWhileRunning = !DM->IsOpen && form->MDIClient()->subWindowList().isEmpty();
        folder = f;
        prefix = p;
        target = t;
        return true;
    };
    // With the switch off, nothing runs and the database stays open.
    CfgStatus->SetBackupBeforeClose(false);
    form->BackupAtProgramEnd();
    EXPECT_EQ(runs, 0);
    EXPECT_TRUE(DM->IsOpen);

    // another workstation still works on the data: no backup, nothing closed
    CfgStatus->SetBackupBeforeClose(true);
    {
        // The block limits the second session to this one check: while it is active the backup is
        // skipped and nothing is closed.
        testing_support::SecondProcess other(QStringLiteral(DB_SECOND_PROCESS), {"session", dir});
        ASSERT_TRUE(other.Ready()) << other.FirstLine().toStdString();
        form->BackupAtProgramEnd();
        EXPECT_EQ(runs, 0);
        EXPECT_TRUE(DM->IsOpen);
    }

    // An open sub-window here shows that the shutdown itself closes the windows before the backup.
    // BackupDir is read before ShutDown, which destroys the form.
    form->MDIClient()->addSubWindow(new QWidget)->show();
    const QString backupDir = CfgStatus->BackupDir;
    ShutDown(form);
    // The pointer is cleared so TearDown's delete does nothing for the form that ShutDown already
    // took down.
    form = nullptr;
    EXPECT_EQ(runs, 1);
    EXPECT_TRUE(closedWhileRunning);
    EXPECT_EQ(folder, dir);
    EXPECT_EQ(prefix, "VlxBasic_");
    EXPECT_EQ(target, backupDir);
}

TEST_F(DispatcherTest, DirectoryChangeToTheSameFolderKeepsTheDatabase)
{
    int pages = -1;
    DialogScript script;
    // Confirming the directory dialog unchanged must keep the open database and the very same
    // current-user object. The dialog has two pages, one of them the report page.
    script.Add("TDlgDBConfig", [&](QWidget* d) {
        pages = d->findChild<QTabWidget*>("PageControl1")->count();
        QTest::mouseClick(d->findChild<QPushButton*>("pbOk"), Qt::LeftButton);
    });
    ScriptedMessages messages;
    TUser* before = DM->UserVerwaltung->CurrentUser;
    form->SetDBDirectory();
    EXPECT_EQ(script.Pending(), 0);
    EXPECT_EQ(pages, 2); // with the report page
    EXPECT_TRUE(DM->IsOpen);
    EXPECT_EQ(DM->UserVerwaltung->CurrentUser, before);
}

TEST_F(DispatcherTest, ChangeUserClosesWindowsAndLogsInAgain)
{
    // Two open sub-windows show that changing the user closes every window before the login dialog
    // shows.
    form->MDIClient()->addSubWindow(new QWidget)->show();
    form->MDIClient()->addSubWindow(new QWidget)->show();
    DialogScript script;
    script.Add("TUserVerwLoginDlg", [](QWidget* d) {
        d->findChild<QLineEdit*>("edUser")->setText("ANNA");
        d->findChild<QLineEdit*>("edPassword")->setText("ANNA1234");
        QTest::mouseClick(d->findChild<QPushButton*>("pbOk"), Qt::LeftButton);
    });
    ScriptedMessages messages;
    // ANNA's first login runs the rights registration, whose notice takes this single OK.
    messages.Answer(mrOk); // the rights registration of the first login on this directory
    form->ActionList1Execute(form->ActionByTag(1001));
    EXPECT_EQ(script.Pending(), 0);
    EXPECT_TRUE(form->MDIClient()->subWindowList().isEmpty());
    ASSERT_NE(DM->UserVerwaltung->CurrentUser, nullptr);
    EXPECT_EQ(DM->UserVerwaltung->CurrentUser->User, "ANNA");
}

TEST_F(DispatcherTest, HotelDataUpdatesTheCaption)
{
    DialogScript script;
    script.Add("TDlgFirma", [](QWidget* d) {
        auto* name = d->findChild<QWidget*>("edName1");
        ASSERT_NE(name, nullptr);
        // edName1 is either a line edit itself or a widget holding one. The text is selected first
        // so the typed name replaces it.
        auto* edit = qobject_cast<QLineEdit*>(name) ? qobject_cast<QLineEdit*>(name) : name->findChild<QLineEdit*>();
        ASSERT_NE(edit, nullptr);
        edit->setFocus();
        edit->selectAll();
        QTest::keyClicks(edit, "Hotel Seeblick");
        QTest::mouseClick(d->findChild<QPushButton*>("pbOk"), Qt::LeftButton);
    });
    ScriptedMessages messages;
    form->ActionList1Execute(form->ActionByTag(60001));
    EXPECT_EQ(script.Pending(), 0);
    EXPECT_TRUE(form->windowTitle().endsWith(" - Hotel Seeblick")) << form->windowTitle().toStdString();
}

TEST_F(DispatcherTest, AdministrationDialogsOpenByTheirTags)
{
    struct Case {
        int tag;
        const char* dialog;
    } cases[] = {{60003, "TDlgMwst"},    {60004, "TdlgNumKreis"}, {60061, "TDlgLand"},    {60062, "TDlgAnreden"},
                 {60063, "TdlgZimmTyp"}, {60064, "TDlgLeistTyp"}, {60065, "TDlgKredBank"},
                 {60066, "TdlgAusstattung"}};
    for (const Case& c : cases) {
        DialogScript script;
        // Each dialog is closed by pbClose where it has one, otherwise by pbCancel. A new
        // DialogScript per case keeps one case's step from answering the next case's dialog.
        script.Add(c.dialog, [](QWidget* d) {
            auto* close = d->findChild<QPushButton*>("pbClose");
            QTest::mouseClick(close ? close : d->findChild<QPushButton*>("pbCancel"), Qt::LeftButton);
        });
        ScriptedMessages messages;
        form->ActionList1Execute(form->ActionByTag(c.tag));
        EXPECT_EQ(script.Pending(), 0) << c.dialog;
    }
    EXPECT_TRUE(DM->IsOpen);
}

TEST_F(DispatcherTest, MasterDataAndListWindowsOpenOnceEach)
{
    struct Case {
        int tag;
        const char* windowClass;
        const char* caption;
    } cases[] = {{30001, "TfrmKunden", "Kundenstamm"},
                 {30002, "TfrmRAnschr", "Rechungsanschriften"},
                 {30003, "TfrmZimmer", "Zimmerstamm"},
                 {30004, "TfrmStdLeist", "Standardleistungen"},
                 {30005, "TfrmZusLeist", "Zusatzleistungen"},
                 {40002, "TfrmBelegListe", "Belegungsliste"},
                 {40003, "TfrmGaesteListe", "Gästeliste"},
                 {40005, "TfrmCheckInListe", "Check-In-Liste"},
                 {40006, "TfrmCheckOutListe", "Check-Out-Liste"},
                 {40007, "TfrmLeistungsListe", "Liste der gebuchten Leistungen"}};
    for (const Case& c : cases) {
        ScriptedMessages messages;
        // The second call brings the open window to the front instead of opening another.
        form->ActionList1Execute(form->ActionByTag(c.tag));
        form->ActionList1Execute(form->ActionByTag(c.tag));
        EXPECT_TRUE(messages.Texts().isEmpty()) << c.tag << messages.Texts().join("|").toStdString();
        int found = 0;
        for (QMdiSubWindow* sub : form->MDIClient()->subWindowList())
            if (qstrcmp(sub->widget()->metaObject()->className(), c.windowClass) == 0) {
                ++found;
                EXPECT_EQ(sub->widget()->windowTitle(), QString::fromUtf8(c.caption));
            }
        EXPECT_EQ(found, 1) << c.windowClass;
        EXPECT_EQ(form->MDIClient()->activeSubWindow()->widget()->metaObject()->className(), QByteArray(c.windowClass));
    }
    // The windows stay open across the loop, so the ten cases leave ten sub-windows. A stray extra
    // window from any case would break this count.
    EXPECT_EQ(form->MDIClient()->subWindowList().size(), int(std::size(cases)));
}
