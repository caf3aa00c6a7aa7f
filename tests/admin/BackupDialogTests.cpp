// The backup wizard, the backup settings and the list of active workstations.
#include "Controls.h"
#include "DmFixture.h"
#include "SecondProcess.h"
#include "ServerDataDir.h"
#include "ShotWindow.h"
#include "ZipReader.h"

#include "BackupArchive.h"
#include "DBActiveUsers.h"
#include "DBTables.h"
#include "DSConfig.h"
#include "Datensicherung.h"
#include "DirectoryEdit.h"

#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QStackedWidget>
#include <QTest>
#include <QTimer>
#include <QTreeWidget>

using testing_support::NewDataDir;
using testing_support::NewTempDir;
using testing_support::ScriptedMessages;

namespace {

// Because ASSERT macros in a void helper return only from the helper, a failed open or a short
// write marks the test failed, but the caller goes on.
void WriteFile(const QString& path, const QByteArray& data)
{
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    ASSERT_EQ(file.write(data), data.size());
}

// Clicks through QTest, so everything the button's handler does, including any message boxes, has
// finished when this returns.
void Click(QWidget* dlg, const char* name)
{
    QTest::mouseClick(ctl<QPushButton>(dlg, name), Qt::LeftButton);
}

// Index of the wizard's current page: 0 is the hint, 1 the folder, 2 the start and progress page,
// matching the titles "Seite 1 von 3" to "Seite 3 von 3".
int Page(QWidget* dlg)
{
    return ctl<QStackedWidget>(dlg, "PageControl")->currentIndex();
}

QString Text(QWidget* dlg, const char* label)
{
    return ctl<QLabel>(dlg, label)->text();
}


// Returns the first column of the first row as an integer; meant for count(*) and max(...) queries
// that give one row.
int SqlCount(TDatabase& db, const QString& sql)
{
    TQuery q;
    q.SetDatabase(&db);
    q.SQL().SetText(sql);
    q.Open();
    return q.Fields(0)->AsInteger();
}

} // namespace

using BackupWizardTest = DmFixture;

// The whole way through the wizard while another workstation keeps posting; the
// archive, unpacked by hand as the README says, opens with every row committed
// before the start and without half a transaction. A server's database counts as
// one file, "hotel.db", and comes out as an embedded database.
class BackupWizardEngines : public DmFixture, public ::testing::WithParamInterface<bool> {};

TEST_P(BackupWizardEngines, BacksUpARunningDataDirectoryThatRestoresByHand)
{
    // true runs against a database server, false against an embedded database.
    const bool onServer = GetParam();
    if (onServer && !dbtest::ServerAvailable())
        GTEST_SKIP() << "no test server (HOTEL_TEST_PG)";
    std::unique_ptr<testing_support::ServerDataDir> server;
    const QString data = testing_support::NewDataDirOn(onServer, server);
    ASSERT_FALSE(data.isEmpty());
    // The network control file is counted on the start page but, as checked below, it is not
    // stored in the archive.
    WriteFile(data + "pdoxusrs.net", "netz");
    // a second workstation that commits numbered rows, each number printed once committed
    testing_support::SecondProcess poster(QStringLiteral(BACKUP_SECOND_PROCESS), {data}, {});
    // Every row numbered up to before is committed before the wizard starts, so the restored
    // database must hold at least that many rows.
    const int before = poster.NumberAtLeast(100);
    ASSERT_GE(before, 100);

    // Neither "Sicherungen" nor "neu" exists yet, so leaving the folder page has to ask whether to
    // create them.
    const QString target = NewTempDir("ziel") + "/Sicherungen/neu";
    TDlgBackup dlg(nullptr, data, "VlxBasic_", target + "/");
    dlg.show();
    EXPECT_EQ(Page(&dlg), 0);
    EXPECT_EQ(dlg.windowTitle(), "Datensicherung (Seite 1 von 3)");
    EXPECT_FALSE(ctl<QPushButton>(&dlg, "btnBack")->isEnabled());
    ShotWindow(&dlg, "backup_1_hinweis.png");
    Click(&dlg, "btnNext");
    EXPECT_EQ(dlg.windowTitle(), "Datensicherung (Seite 2 von 3)");
    // Only the first 27 characters are compared, because the drive kind that follows depends on
    // the machine.
    EXPECT_EQ(ctl<QLabel>(&dlg, "lbDriveType")->text().left(27), "Das gewählte Laufwerk ist e");
    // The remark becomes the zip archive's comment, checked after unpacking.
    ctl<QPlainTextEdit>(&dlg, "meBemerkung")->setPlainText("Vor dem Jahresabschluß");
    ShotWindow(&dlg, "backup_2_laufwerk.png");
    {
        // Scoped so that the one question asked when leaving the folder page is checked before the
        // start page is used.
        ScriptedMessages messages;
        messages.Answer(mrYes);
        Click(&dlg, "btnNext");
        EXPECT_EQ(messages.Texts(), QStringList({"Das angegebene Verzeichnis existiert nicht.\nWollen Sie es neu erstellen?"}));
    }
    ASSERT_EQ(Page(&dlg), 2);
    EXPECT_TRUE(QDir(target).exists());
    const QStringList files = CollectBackupFiles(data);
    EXPECT_TRUE(files.contains("hotel.db"));
    // The count on the start page includes pdoxusrs.net, so it equals the full length of files.
    EXPECT_EQ(Text(&dlg, "lbFileCount"), QString::number(files.size())); // the network control file counts here
    EXPECT_TRUE(Text(&dlg, "lbTotalSize").endsWith(" Bytes"));
    const QString zipName = Text(&dlg, "lbBackupFile");
    // The archive name is the prefix, eight digits, an underscore, four digits and ".zip".
    EXPECT_TRUE(QRegularExpression("^VlxBasic_\\d{8}_\\d{4}\\.zip$").match(zipName).hasMatch()) << zipName.toStdString();
    EXPECT_EQ(visibleText(ctl<QPushButton>(&dlg, "btnNext")->text()), "Starten");
    ShotWindow(&dlg, "backup_3_start.png");

    ScriptedMessages messages;
    messages.Answer(mrOk);
    Click(&dlg, "btnNext");
    // One fewer than counted because the network control file is left out: with 5 files counted,
    // the message says "4 Dateien".
    const int stored = static_cast<int>(files.size()) - 1;
    EXPECT_EQ(messages.Texts(), QStringList({QString("%1 Dateien wurden erfolgreich gesichert.").arg(stored)}));
    EXPECT_TRUE(dlg.Succeeded());
    EXPECT_EQ(dlg.ZipFile(), target + "/" + zipName);
    // After a finished run only closing is offered: both navigation buttons are disabled and
    // Cancel reads "Schließen".
    EXPECT_FALSE(ctl<QPushButton>(&dlg, "btnBack")->isEnabled());
    EXPECT_FALSE(ctl<QPushButton>(&dlg, "btnNext")->isEnabled());
    EXPECT_EQ(ctl<QPushButton>(&dlg, "btnCancel")->text(), "Schließen");
    // done: both bars full
    EXPECT_EQ(ctl<QProgressBar>(&dlg, "pbFile")->value(), 100);
    EXPECT_EQ(ctl<QProgressBar>(&dlg, "pbTotal")->value(), 100);
    ShotWindow(&dlg, "backup_4_fertig.png");
    // The other process committed more rows after the backup, so the backup ran while it kept
    // working.
    EXPECT_GT(poster.NumberAtLeast(before + 1), before) << "the other workstation went on posting";
    poster.Kill();
    Click(&dlg, "btnCancel");
    // Closing after a success gives Accepted; closing after a failure, tested below, gives
    // Rejected.
    EXPECT_EQ(dlg.result(), QDialog::Accepted);

    const ReadArchive archive = ReadZip(dlg.ZipFile());
    ASSERT_TRUE(archive.Ok);
    EXPECT_EQ(archive.Comment, "Vor dem Jahresabschluß");
    EXPECT_EQ(archive.Files.size(), stored);
    EXPECT_FALSE(archive.Files.contains("pdoxusrs.net"));
    const QString restored = NewTempDir("zurueck") + "/Daten/";
    ASSERT_TRUE(QDir().mkpath(restored));
    ASSERT_TRUE(UnzipInto(archive, restored));
    // hotel-server.ini is in the archive only in the server case; removing it makes the restored
    // folder open as an embedded database.
    EXPECT_EQ(QFile::exists(restored + "hotel-server.ini"), onServer);
    if (onServer) {
        ASSERT_TRUE(QFile::remove(restored + "hotel-server.ini"));
    }
    testing_support::WithDatabase(restored, [&](TDatabase& db) {
        const int rows = SqlCount(db, "select count(*) from Posten");
        // max(Nr) equal to the row count means the numbers have no gap, for example 150 rows with
        // 150 as the highest number.
        EXPECT_GE(rows, before);
        EXPECT_EQ(SqlCount(db, "select max(Nr) from Posten"), rows) << "no committed row missing";
        // Every complete posting ends in " gebucht", so any other text would come from a
        // transaction that was cut off.
        EXPECT_EQ(SqlCount(db, "select count(*) from Posten where Text not like '% gebucht'"), 0) << "no half transaction";
        EXPECT_EQ(SqlCount(db, "select count(*) from \"Version\""), 1);
    });
    // The restored directory is one the program opens.
    CfgStatus->DatabaseDir = restored;
    EXPECT_TRUE(newDM()->OpenDatabase()) << DM->OpenErrorText.toStdString();
}

// The two runs are named "Embedded" and "Server" after the parameter.
INSTANTIATE_TEST_SUITE_P(Engines, BackupWizardEngines, ::testing::Values(false, true),
                         [](const ::testing::TestParamInfo<bool>& info) { return info.param ? "Server" : "Embedded"; });

TEST_F(BackupWizardTest, HintSwitchedOffStartsOnTheFolderPageAndQuotesAreDropped)
{
    const QString data = NewDataDir();
    const QString target = NewTempDir("ziel");
    testing_support::ExpectModalWindows expected;
    bool startedOnPage2 = false;
    // ExecuteBackup shows the wizard modally, so the steps are queued with a zero timer and run
    // once the dialog is the active modal widget.
    QTimer::singleShot(0, [&] {
        auto* dlg = qobject_cast<TDlgBackup*>(QApplication::activeModalWidget());
        ASSERT_NE(dlg, nullptr);
        // With showHint false the wizard skips the hint page and its "no hint" box is already
        // checked.
        startedOnPage2 = Page(dlg) == 1 && ctl<QCheckBox>(dlg, "cbNoHint")->isChecked();
        // The quotes around the typed folder are dropped, and the folder shown on the start page
        // carries a trailing "/".
        ctl<TDirectoryEdit>(dlg, "edBackupDir")->SetText("\"" + target + "\"");
        ScriptedMessages messages;
        messages.Answer(mrOk);
        Click(dlg, "btnNext");
        EXPECT_EQ(ctl<QLabel>(dlg, "lbBackupDirValue")->toolTip(), target + "/");
        Click(dlg, "btnNext");
        // The folder exists, so no question comes up; the only message is the success report.
        EXPECT_EQ(messages.Texts().size(), 1);
        Click(dlg, "btnCancel");
    });
    bool showHint = false;
    QString zipName;
    // The default folder "/nirgends/" is replaced by the edit, and the empty prefix gives names
    // starting with "Backup_".
    EXPECT_TRUE(ExecuteBackup(nullptr, data, QString(), "/nirgends/", showHint, zipName));
    EXPECT_TRUE(startedOnPage2);
    EXPECT_FALSE(showHint);
    EXPECT_TRUE(zipName.startsWith(target + "/Backup_")) << zipName.toStdString();
    EXPECT_TRUE(QFile::exists(zipName));
}

// The backup of the program's end: no pages to go through; the folder is made, the
// progress page shows while the archive is written, the result is said, the window closes.
TEST_F(BackupWizardTest, DirectBackupWritesIntoTheFolderWithProgressAndResult)
{
    const QString data = NewDataDir();
    const QString target = NewTempDir("ende") + "/neu/";
    testing_support::ExpectModalWindows expected;
    QStringList texts;
    int page = -1;
    bool pagesOffered = true;
    QString title;
    // Each message records which page was showing, whether navigation was offered and the window
    // title at that moment.
    SetMessageHandler([&](const MessageRequest& request) {
        texts << request.text;
        if (auto* dlg = qobject_cast<TDlgBackup*>(QApplication::activeModalWidget())) {
            page = Page(dlg);
            pagesOffered = ctl<QPushButton>(dlg, "btnNext")->isVisible() || ctl<QPushButton>(dlg, "btnBack")->isVisible();
            title = dlg->windowTitle();
        }
        return static_cast<int>(mrOk);
    });
    QString zipName;
    // target already ends in "/", so the archive name is target followed directly by the prefix.
    const bool ok = ExecuteBackupDirect(nullptr, data, "VlxBasic_", target, zipName);
    SetMessageHandler({});
    EXPECT_TRUE(ok);
    ASSERT_EQ(texts.size(), 1);
    EXPECT_TRUE(texts[0].endsWith("Dateien wurden erfolgreich gesichert.")) << texts[0].toStdString();
    EXPECT_EQ(page, 2);
    EXPECT_FALSE(pagesOffered);
    EXPECT_EQ(title, "Datensicherung");
    EXPECT_TRUE(zipName.startsWith(target + "VlxBasic_")) << zipName.toStdString();
    EXPECT_TRUE(QFile::exists(zipName));
    // After the result message the window has closed by itself.
    EXPECT_EQ(QApplication::activeModalWidget(), nullptr);

    // a folder that cannot be made is said so; nothing else shows
    const QString blocker = NewTempDir("datei") + "/keinordner";
    // A file stands where the folder should go, so the folder cannot be created.
    WriteFile(blocker, "x");
    ScriptedMessages messages;
    messages.Answer(mrOk);
    // Fails with only the message that the folder could not be created; no window shows.
    EXPECT_FALSE(ExecuteBackupDirect(nullptr, data, "VlxBasic_", blocker, zipName));
    EXPECT_EQ(messages.Texts(), QStringList{"Das Verzeichnis \"" + blocker + "\" konnte nicht erstellt werden."});
}

TEST_F(BackupWizardTest, RefusedOrImpossibleFolderStaysOnTheFolderPage)
{
    const QString data = NewDataDir();
    const QString blocker = NewTempDir("datei") + "/keinordner";
    WriteFile(blocker, "x");
    struct Case {
        QString folder;
        int answer;
        QStringList texts;
    };
    // In the first case the user refuses to create the folder; in the second they agree, but the
    // parent is a file, so creation fails with a second message.
    const Case cases[] = {
        {NewTempDir("abgelehnt") + "/neu", mrNo, {"Das angegebene Verzeichnis existiert nicht.\nWollen Sie es neu erstellen?"}},
        {blocker + "/unter", mrYes,
         {"Das angegebene Verzeichnis existiert nicht.\nWollen Sie es neu erstellen?",
          QString("Das Verzeichnis \"%1/unter\" konnte nicht erstellt werden.").arg(blocker)}},
    };
    for (const Case& c : cases) {
        TDlgBackup dlg(nullptr, data, "X_", c.folder);
        // Switching the hint off makes the wizard open on the folder page, index 1.
        dlg.SetHintSwitchedOff(true);
        dlg.show();
        ASSERT_EQ(Page(&dlg), 1);
        ScriptedMessages messages;
        // Answers are used in order: the first answers the question, the second the error message
        // that only the second case shows.
        messages.Answer(c.answer).Answer(mrOk);
        Click(&dlg, "btnNext");
        EXPECT_EQ(messages.Texts(), c.texts);
        EXPECT_EQ(Page(&dlg), 1);
        // Neither refusal nor failure leaves a folder behind, and the wizard stays on the folder
        // page.
        EXPECT_FALSE(QDir(c.folder).exists());
        // Back to the hint page, even when the wizard started on the folder page.
        Click(&dlg, "btnBack");
        EXPECT_EQ(Page(&dlg), 0);
    }
}

// A file gone between the step to the last page and the start, and a run cancelled
// while writing: both end as a failed backup with the German error text, no archive.
TEST_F(BackupWizardTest, FailuresAreReportedAndTheWizardCannotBeClosedWhileRunning)
{
    const QString data = NewDataDir();
    // 40 files of 200000 bytes each, about 8 MB in total, give the writing enough work to be
    // cancelled partway.
    for (int i = 0; i < 40; ++i)
        WriteFile(data + QString("beleg%1.txt").arg(i), QByteArray(200000, char('a' + i % 20)));
    {
        const QString target = NewTempDir("weg");
        TDlgBackup dlg(nullptr, data, "X_", target);
        dlg.SetHintSwitchedOff(true);
        dlg.show();
        Click(&dlg, "btnNext");
        ASSERT_EQ(Page(&dlg), 2);
        // The file list was built when the start page opened; removing one file now makes the
        // writing fail on it.
        ASSERT_TRUE(QFile::remove(data + "beleg7.txt"));
        ScriptedMessages messages;
        messages.Answer(mrOk);
        Click(&dlg, "btnNext");
        ASSERT_EQ(messages.Shown().size(), 1);
        EXPECT_EQ(messages.Shown()[0].type, mtError);
        EXPECT_TRUE(messages.Texts()[0].startsWith("Fehler beim Erstellen der Datensicherung.\n(")) << messages.Texts()[0].toStdString();
        EXPECT_TRUE(messages.Texts()[0].contains("beleg7.txt"));
        EXPECT_FALSE(dlg.Succeeded());
        EXPECT_EQ(ctl<QPushButton>(&dlg, "btnCancel")->text(), "Schließen");
        // Total progress stays at 0 and no archive is left in the target.
        EXPECT_EQ(ctl<QProgressBar>(&dlg, "pbTotal")->value(), 0); // nothing done
        EXPECT_TRUE(QDir(target).isEmpty(QDir::Files | QDir::Hidden));
        Click(&dlg, "btnCancel");
        // Closing after a failure gives Rejected, unlike the Accepted after a success.
        EXPECT_EQ(dlg.result(), QDialog::Rejected);
    }
    {
        const QString target = NewTempDir("abbruch");
        TDlgBackup dlg(nullptr, data, "X_", target);
        dlg.SetHintSwitchedOff(true);
        dlg.show();
        Click(&dlg, "btnNext");
        bool stayedOpen = false;
        // The zero timer fires while the click below is still writing, since the run keeps the
        // event loop going.
        QTimer::singleShot(0, [&] {
            // Inside the run: neither Esc nor the close box ends the wizard; "Abbrechen" stops the writing.
            dlg.reject();
            dlg.close();
            // Both reject and close are ignored while running: the window is still visible and the
            // run is still going.
            stayedOpen = dlg.isVisible() && dlg.Running();
            EXPECT_FALSE(ctl<QPushButton>(&dlg, "btnNext")->isEnabled());
            EXPECT_FALSE(ctl<QPushButton>(&dlg, "btnBack")->isEnabled());
            Click(&dlg, "btnCancel");
        });
        ScriptedMessages messages;
        messages.Answer(mrOk);
        Click(&dlg, "btnNext");
        EXPECT_TRUE(stayedOpen);
        ASSERT_EQ(messages.Shown().size(), 1);
        EXPECT_TRUE(messages.Texts()[0].startsWith("Fehler beim Erstellen der Datensicherung.")) << messages.Texts()[0].toStdString();
        EXPECT_FALSE(dlg.Succeeded());
        // A cancelled run leaves no archive in the target either.
        EXPECT_TRUE(QDir(target).isEmpty(QDir::Files | QDir::Hidden));
    }
}

TEST_F(BackupWizardTest, OneFileIsReportedInTheSingular)
{
    const QString data = NewTempDir("einzeln") + "/";
    WriteFile(data + "hotel.ini", "[Hotel]\n");
    // The upper-case spelling of the control file is counted as well and left out too, so with 2
    // counted only 1 is stored and the message uses the singular.
    WriteFile(data + "PDOXUSRS.NET", "netz");
    TDlgBackup dlg(nullptr, data, "X_", NewTempDir("ziel"));
    dlg.SetHintSwitchedOff(true);
    dlg.show();
    Click(&dlg, "btnNext");
    EXPECT_EQ(Text(&dlg, "lbFileCount"), "2");
    ScriptedMessages messages;
    messages.Answer(mrOk);
    Click(&dlg, "btnNext");
    EXPECT_EQ(messages.Texts(), QStringList({"1 Datei wurde erfolgreich gesichert."}));
}

TEST(BackupDrive, KindAndFreeSpaceOfAFolder)
{
    const QString folder = NewTempDir("laufwerk");
    const QStringList kinds = {"Das gewählte Laufwerk ist eine Diskette.", "Das gewählte Laufwerk ist eine Festplatte.",
                               "Das gewählte Laufwerk ist ein Netzwerklaufwerk.", "Das gewählte Laufwerk ist ein CD-Laufwerk.",
                               "Unbekannter Laufwerkstyp."};
    // The drive kind text is always one of these five texts.
    EXPECT_TRUE(kinds.contains(TDlgBackup::DriveTypeText(folder)));
    // A folder still to be made is judged by the drive it will be made on.
    EXPECT_EQ(TDlgBackup::DriveTypeText(folder + "/a/b"), TDlgBackup::DriveTypeText(folder));
    const QString free = TDlgBackup::FreeSpaceText(folder);
    // Free space is given in bytes with dots between groups of three digits, for example "freier
    // Speicherplatz :  1.234.567 Bytes".
    EXPECT_TRUE(QRegularExpression("^freier Speicherplatz :  \\d{1,3}(\\.\\d{3})* Bytes$").match(free).hasMatch())
        << free.toStdString();
}

using DSConfigTest = DmFixture;

TEST_F(DSConfigTest, RefusesAFolderThatCannotBeMadeAndStoresAGoodOne)
{
    const QString blocker = NewTempDir("datei") + "/datei";
    WriteFile(blocker, "x");
    const QString old = CfgStatus->BackupDir;
    // Starting checked lets the later unchecking show whether the setting was stored.
    CfgStatus->SetBackupBeforeClose(true);
    TDlgDSConfig dlg(nullptr);
    dlg.show();
    EXPECT_EQ(dlg.windowTitle(), "Datensicherung konfigurieren");
    EXPECT_EQ(ctl<TDirectoryEdit>(&dlg, "edBackupDir")->Text(), old);
    EXPECT_TRUE(ctl<QCheckBox>(&dlg, "cbBackupBeforeClose")->isChecked());
    ShotWindow(&dlg, "backup_einstellungen.png");

    ctl<QCheckBox>(&dlg, "cbBackupBeforeClose")->setChecked(false);
    ctl<TDirectoryEdit>(&dlg, "edBackupDir")->SetText(blocker + "/Backup");
    {
        ScriptedMessages messages;
        messages.Answer(mrOk);
        // The refusal shows a message, keeps the dialog open, puts the focus back into the folder
        // edit and stores neither the folder nor the unchecked box.
        Click(&dlg, "pbOk");
        EXPECT_EQ(messages.Texts(), QStringList({"Bitte geben Sie ein gültiges Backupverzeichnis ein."}));
        EXPECT_EQ(dlg.result(), 0);
        EXPECT_TRUE(ctl<TDirectoryEdit>(&dlg, "edBackupDir")->isAncestorOf(dlg.focusWidget()));
        EXPECT_EQ(CfgStatus->BackupDir, old);
        EXPECT_TRUE(CfgStatus->GetBackupBeforeClose());
    }
    const QString fresh = NewTempDir("neu") + "/Sicherung/Hotel";
    // The quotes are dropped; the folder, which does not exist yet, is created and stored with a
    // trailing "/".
    ctl<TDirectoryEdit>(&dlg, "edBackupDir")->SetText("\"" + fresh + "\"");
    // Nothing is queued, since no message is expected for a good folder.
    ScriptedMessages none;
    Click(&dlg, "pbOk");
    EXPECT_EQ(dlg.result(), QDialog::Accepted);
    EXPECT_EQ(CfgStatus->BackupDir, fresh + "/");
    EXPECT_TRUE(QDir(fresh).exists());
    EXPECT_FALSE(CfgStatus->GetBackupBeforeClose());
}

TEST_F(DSConfigTest, CancelChangesNothing)
{
    // The dialog's changes are all undone by Cancel: the folder and the box keep their old values.
    CfgStatus->SetBackupBeforeClose(false);
    const QString old = CfgStatus->BackupDir;
    TDlgDSConfig dlg(nullptr);
    ctl<QCheckBox>(&dlg, "cbBackupBeforeClose")->setChecked(true);
    ctl<TDirectoryEdit>(&dlg, "edBackupDir")->SetText(NewTempDir("anders"));
    Click(&dlg, "pbCancel");
    EXPECT_EQ(dlg.result(), QDialog::Rejected);
    EXPECT_EQ(CfgStatus->BackupDir, old);
    EXPECT_FALSE(CfgStatus->GetBackupBeforeClose());
}

using ActiveUsersTest = DmFixture;

// Two workstations of the same user on one data directory: two sessions, one name.
TEST_F(ActiveUsersTest, ListsEachUserOnceWhileASecondProcessWorks)
{
    makeDataDir();
    ASSERT_TRUE(newDM()->OpenDatabase());
    // The second process opens its own session on the same data directory; if it does not get
    // ready, its first output line is printed.
    testing_support::SecondProcess other(QStringLiteral(DB_SECOND_PROCESS), {"session", CfgStatus->DatabaseDir});
    ASSERT_TRUE(other.Ready()) << other.FirstLine().toStdString();
    // Two sessions are counted, and the name list below has two entries.
    EXPECT_EQ(DM->GetActiveUserCount(), 2);
    QStringList all;
    DM->GetActiveUserNames(all, false);
    ASSERT_EQ(all.size(), 2);
    {
        TDlgDBActiveUsers dlg(nullptr);
        EXPECT_EQ(dlg.windowTitle(), "Aktive Benutzer");
        auto* list = ctl<QTreeWidget>(&dlg, "lvUsers");
        EXPECT_EQ(list->headerItem()->text(0), "Benutzername");
        // The dialog lists each user once, so the two sessions of one user show as one row with
        // that user's name.
        ASSERT_EQ(list->topLevelItemCount(), 1);
        EXPECT_EQ(list->topLevelItem(0)->text(0), all[0]);
        dlg.show();
        ShotWindow(&dlg, "aktive_benutzer.png");
        Click(&dlg, "pbClose");
        EXPECT_EQ(dlg.result(), QDialog::Accepted);
    }
    // When the second process has exited with code 0, its session no longer counts.
    ASSERT_EQ(other.Quit(), 0);
    EXPECT_EQ(DM->GetActiveUserCount(), 1);
}
