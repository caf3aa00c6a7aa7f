// Verification and rebuild of the tables of a data directory, through the dialog's controls.
#include "Controls.h"
#include "DmFixture.h"
#include "ServerDataDir.h"
#include "SecondProcess.h"
#include "ShotWindow.h"

#include "BDEUtil.h"
#include "DBTables.h"
#include "RestructDlg.h"
#include "SysUtils.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QRegularExpression>
#include <QTest>
#include <QTimer>

#include <sqlite3.h>
#include <sys/stat.h>

using testing_support::NewDataDir;
using testing_support::NewTempDir;
using testing_support::ScriptedMessages;

namespace {

// Runs statements on the database file directly, as a damage from outside would.
void Damage(const QString& dir, const QString& sql)
{
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open(QFile::encodeName(TDatabase::DatabaseFile(dir)).constData(), &db), SQLITE_OK);
    // The program's collation, so that its indexes stay in their order.
    sqlite3_create_collation_v2(db, "HOTELDE", SQLITE_UTF8, nullptr,
                                [](void*, int na, const void* a, int nb, const void* b) {
                                    return CompareTextGermanUtf8(static_cast<const unsigned char*>(a), na,
                                                                 static_cast<const unsigned char*>(b), nb);
                                },
                                nullptr);
    char* error = nullptr;
    const int rc = sqlite3_exec(db, sql.toUtf8().constData(), nullptr, nullptr, &error);
    EXPECT_EQ(rc, SQLITE_OK) << (error ? error : "");
    sqlite3_free(error);
    ASSERT_EQ(sqlite3_close(db), SQLITE_OK);
}

// The country rows as one text, in key order.
QString Countries(const QString& dir)
{
    QString all;
    testing_support::WithDatabase(dir, [&](TDatabase& db) {
        TQuery q;
        q.SetDatabase(&db);
        q.SQL().SetText("select \"Kuerzel\", \"Name\" from \"LAND\" order by \"Kuerzel\"");
        q.Open();
        for (; !q.Eof(); q.Next())
            all += q.Fields(0)->AsString() + "=" + q.Fields(1)->AsString() + ";";
    });
    return all;
}

// A damaged primary-key index of the countries: its stored entries no longer match its definition.
void BreakCountryIndex(const QString& dir)
{
    Damage(dir, "PRAGMA writable_schema = ON;"
                "UPDATE sqlite_master SET sql = sql || ' WHERE 0' WHERE name = 'LAND$PK';");
}

// The tables whose check ran while action did, in order: each once the first phase of its check ended.
QStringList CheckedTables(TDlgRestruct* dlg, const std::function<void()>& action)
{
    QStringList checked;
    auto* tables = ctl<QComboBox>(dlg, "cbTables");
    const auto c = QObject::connect(ctl<QProgressBar>(dlg, "PBHeader"), &QProgressBar::valueChanged, dlg, [&](int value) {
        if (value == 100)
            checked << tables->currentText();
    });
    action();
    QObject::disconnect(c);
    return checked;
}

// The name of the country put aside into a work database (problem.db, keyviol.db) under key.
QString PutAside(const QString& workDir, const char* key, const char* file = "problem.db")
{
    QString name = "<keine Zeile>";
    sqlite3* problems = nullptr;
    if (sqlite3_open_v2(QFile::encodeName(workDir + "/" + file).constData(), &problems, SQLITE_OPEN_READONLY, nullptr) == SQLITE_OK) {
        sqlite3_stmt* st = nullptr;
        sqlite3_prepare_v2(problems, "SELECT \"Name\" FROM LAND WHERE \"Kuerzel\" = ?", -1, &st, nullptr);
        sqlite3_bind_text(st, 1, key, -1, SQLITE_STATIC);
        if (st && sqlite3_step(st) == SQLITE_ROW)
            name = QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(st, 0)));
        sqlite3_finalize(st);
    }
    sqlite3_close(problems);
    return name;
}

// The rows of a table of a work database, each "Kuerzel|Name", sorted.
QStringList WorkRows(const QString& file, const char* table)
{
    QStringList rows;
    sqlite3* db = nullptr;
    if (sqlite3_open_v2(QFile::encodeName(file).constData(), &db, SQLITE_OPEN_READONLY, nullptr) == SQLITE_OK) {
        sqlite3_stmt* st = nullptr;
        sqlite3_prepare_v2(db, QString("SELECT \"Kuerzel\", \"Name\" FROM \"%1\"").arg(table).toUtf8().constData(), -1, &st, nullptr);
        while (st && sqlite3_step(st) == SQLITE_ROW) {
            QStringList values;
            for (int i = 0; i < 2; ++i)
                values << (sqlite3_column_type(st, i) == SQLITE_NULL
                               ? QString("<null>")
                               : QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(st, i))));
            rows << values.join('|');
        }
        sqlite3_finalize(st);
    }
    sqlite3_close(db);
    rows.sort();
    return rows;
}

// The mode bits of a file or folder.
unsigned Mode(const QString& path)
{
    struct stat st {};
    return ::stat(QFile::encodeName(path).constData(), &st) == 0 ? (st.st_mode & 07777) : 0;
}

// The closing note of a run that put rows aside into the named work databases (as the message seam shows it).
QString KeptNote(const QString& folder, const QString& files)
{
    return QString("\n\nDatensätze, die nicht übernommen werden konnten, liegen in \"%1\" im Ordner \"%2\".").arg(files, folder);
}

class RestructTest : public DmFixture {
protected:
    void SetUp() override
    {
        DmFixture::SetUp();
        use(NewDataDir());
    }
    void use(const QString& dataDir)
    {
        dir = dataDir;
        ASSERT_FALSE(dir.isEmpty());
        work = NewTempDir("arbeit");
        database.SetDatabaseName("dbHotel");
        database.SetDirectory(dir);
    }
    // A shown dialog on the closed database.
    std::unique_ptr<TDlgRestruct> dialog()
    {
        auto dlg = std::make_unique<TDlgRestruct>(nullptr);
        dlg->SetDatabase(&database);
        dlg->SetWorkDir(work);
        dlg->show();
        return dlg;
    }
    void choose(TDlgRestruct* dlg, const QString& table)
    {
        ctl<QCheckBox>(dlg, "cbAllTables")->setChecked(false);
        auto* tables = ctl<QComboBox>(dlg, "cbTables");
        tables->setCurrentIndex(tables->findText(table));
        ASSERT_EQ(tables->currentText(), table);
    }
    // Clicks a button and gives every message shown meanwhile (all answered with OK).
    QStringList press(TDlgRestruct* dlg, const char* button)
    {
        ScriptedMessages messages;
        for (int i = 0; i < 40; ++i)
            messages.Answer(mrOk);
        QTest::mouseClick(ctl<QPushButton>(dlg, button), Qt::LeftButton);
        return messages.Texts();
    }
    QString path(const QString& table) const { return dir + table; }
    // A run that kept nothing leaves nothing in the work folder.
    void expectNothingLeft(TDlgRestruct* dlg)
    {
        EXPECT_FALSE(QFileInfo::exists(dlg->RunFolder()));
        EXPECT_TRUE(QDir(work).isEmpty()) << QDir(work).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden).join(' ').toStdString();
    }
    // A run that put rows aside keeps only the files holding them, in its private folder.
    void expectKept(TDlgRestruct* dlg, const QStringList& files)
    {
        const QString folder = dlg->RunFolder();
        EXPECT_EQ(QFileInfo(folder).absolutePath(), QFileInfo(work).absoluteFilePath());
        EXPECT_EQ(Mode(folder), 0700u);
        EXPECT_EQ(QDir(folder).entryList(QDir::Files | QDir::Hidden, QDir::Name), files);
        EXPECT_EQ(QDir(work).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden).size(), 1);
    }
    // A run killed part-way leaves its work folder with whole-table copies: the next run removes
    // it, never the folder of a run still going on nor the rows an ended run put aside (insert
    // adds a row too long for the countries). The other runs are processes that make their
    // folder as a run does ("<prefix><process id>-XXXXXX").
    void killedRunLeftoversGoWithTheNextRun(const std::function<void(const QString&)>& insert)
    {
        insert("('LANG', 'Zu langes Kürzel')");
        auto dlg = dialog();
        choose(dlg.get(), "LAND.DB");
        press(dlg.get(), "btnRebuild");
        expectKept(dlg.get(), {"problem.db"});
        const QString putAside = QFileInfo(dlg->RunFolder()).fileName();
        // without a process id in its name, no run takes it for a killed one's after this process ended
        EXPECT_TRUE(QRegularExpression("^hotel-reorganisation-[A-Za-z0-9]{6}$").match(putAside).hasMatch()) << putAside.toStdString();

        const QString run = "d=\"$1/hotel-reorganisation-$$-AbC123\"; mkdir -m 700 \"$d\" && head -c 65536 /dev/zero > \"$d/backup.db\""
                            " && echo READY && read line";
        testing_support::SecondProcess killed("/bin/sh", {"-c", run, "sh", work});
        ASSERT_TRUE(killed.Ready()) << killed.FirstLine().toStdString() << killed.Errors().toStdString();
        const QString ofTheKilled = QString("hotel-reorganisation-%1-AbC123").arg(killed.ProcessId());
        killed.Kill();
        testing_support::SecondProcess running("/bin/sh", {"-c", run, "sh", work});
        ASSERT_TRUE(running.Ready()) << running.FirstLine().toStdString() << running.Errors().toStdString();
        const QString ofTheRunning = QString("hotel-reorganisation-%1-AbC123").arg(running.ProcessId());
        auto sorted = [](QStringList names) {
            names.sort();
            return names.join(' ').toStdString();
        };
        auto folders = [&] { return sorted(QDir(work).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden)); };
        ASSERT_EQ(folders(), sorted({ofTheKilled, ofTheRunning, putAside}));

        EXPECT_EQ(press(dlg.get(), "btnVerify"), QStringList({"Prüfung ist erfolgreich verlaufen."}));
        EXPECT_EQ(folders(), sorted({ofTheRunning, putAside}));
        EXPECT_EQ(PutAside(work + "/" + putAside, "LANG"), "Zu langes Kürzel");
    }
    // The rebuild of the countries with a second row of the first key, the index that keeps
    // the key unique gone first (dropIndex runs the damage), and a key too long: the work
    // databases hold every row the table had, the rebuilt table one of the pair.
    void rebuildWithADuplicatedKey(const std::function<void()>& dropIndex,
                                   const std::function<void(const QString&)>& insert)
    {
        const QString before = Countries(dir);
        ASSERT_FALSE(before.isEmpty());
        const QString firstKey = before.section('=', 0, 0);
        dropIndex();
        insert(QString("('%1', 'Doppelt')").arg(firstKey));
        insert("('LANG', 'Zu langes Kürzel')");
        QStringList damaged;
        testing_support::WithDatabase(dir, [&](TDatabase& db) { damaged = testing_support::TableRows(db, "LAND", {"Kuerzel", "Name"}); });
        ASSERT_EQ(damaged.size(), before.count(';') + 2);

        auto dlg = dialog();
        choose(dlg.get(), "LAND.DB");
        const QStringList shown = press(dlg.get(), "btnRebuild");
        const QString folder = dlg->RunFolder();
        EXPECT_EQ(shown.join('\n').toStdString(),
                  ("Reorganisation ist erfolgreich verlaufen." + KeptNote(folder, "keyviol.db\", \"problem.db")).toStdString());
        expectKept(dlg.get(), {"keyviol.db", "problem.db"});
        EXPECT_EQ(Countries(dir), before);
        EXPECT_EQ(PutAside(folder, firstKey.toUtf8().constData(), "keyviol.db"), "Doppelt");
        EXPECT_EQ(PutAside(folder, "LANG"), "Zu langes Kürzel");
        QStringList all = WorkRows(folder + "/keyviol.db", "LAND") + WorkRows(folder + "/problem.db", "LAND");
        testing_support::WithDatabase(dir, [&](TDatabase& db) { all += testing_support::TableRows(db, "LAND", {"Kuerzel", "Name"}); });
        all.sort();
        EXPECT_EQ(all, damaged) << "no row lost";

        // the work copy of the table as it was, through the rebuild itself
        const QString own = NewTempDir("werk");
        dlg.reset();
        dropIndex();
        insert(QString("('%1', 'Noch einmal')").arg(firstKey));
        testing_support::WithDatabase(dir, [&](TDatabase& db) { damaged = testing_support::TableRows(db, "LAND", {"Kuerzel", "Name"}); });
        TBDEUtil util(dir);
        TableDef def;
        ASSERT_TRUE(util.FillCRTblDesc("LAND.DB", def, own + "/rebuild.db"));
        QString error;
        ASSERT_EQ(util.RebuildTable("LAND.DB", def, own + "/backup.db", own + "/keyviol.db", own + "/problem.db", &error), 0)
            << error.toStdString();
        EXPECT_EQ(WorkRows(own + "/backup.db", "LAND"), damaged);
    }

    QString dir;
    QString work;
    TDatabase database;
};

} // namespace

TEST_F(RestructTest, SoundDatabaseIsVerifiedTableByTableWithoutMessages)
{
    auto dlg = dialog();
    auto* tables = ctl<QComboBox>(dlg.get(), "cbTables");
    EXPECT_EQ(dlg->windowTitle(), "Datenbank reorganisieren");
    ASSERT_GT(tables->count(), 20);
    EXPECT_GE(tables->findText("BUCHUNG.DB", Qt::MatchFixedString), 0);
    EXPECT_TRUE(ctl<QCheckBox>(dlg.get(), "cbAllTables")->isChecked());
    EXPECT_FALSE(tables->isEnabled());
    EXPECT_TRUE(ctl<QLineEdit>(dlg.get(), "edPath")->text().isEmpty());
    EXPECT_EQ(ctl<QLabel>(dlg.get(), "lbFields")->text(), "0");

    const QStringList checked = CheckedTables(dlg.get(), [&] {
        EXPECT_EQ(press(dlg.get(), "btnVerify"), QStringList({"Prüfung ist erfolgreich verlaufen."}));
    });
    ShotWindow(dlg.get(), "reorganisieren_alle_geprueft.png");
    QStringList listed;
    for (int i = 0; i < tables->count(); ++i)
        listed << tables->itemText(i);
    EXPECT_EQ(checked, listed) << "every table once, in list order";
    expectNothingLeft(dlg.get());
    EXPECT_EQ(ctl<QLineEdit>(dlg.get(), "edPath")->text(), path(listed.last()));
    EXPECT_TRUE(ctl<QPushButton>(dlg.get(), "btnClose")->isEnabled());
}

// Each damage with the level it gives, the table named, and the summary of the run.
TEST_F(RestructTest, DamagedTablesAreReportedWithTheirLevel)
{
    struct Case {
        const char* what;
        std::function<void(const QString&)> damage;
        QString table;
        QString message;
    };
    const Case cases[] = {
        {"broken index", BreakCountryIndex, "LAND.DB", "Prüfung für Tabelle %1 beendet."},
        {"reference violated",
         [](const QString& d) { Damage(d, "INSERT INTO KUNDE (\"Nummer\", \"Name\", \"Land\") VALUES (4711, 'Waise', 'ZZ')"); },
         "KUNDE.DB", "Prüfung für Tabelle %1 beendet."},
        {"field missing from the table",
         [](const QString& d) { Damage(d, "ALTER TABLE ANREDE DROP COLUMN \"Anredetext\""); }, "ANREDE.DB",
         "Tabelle %1 kann nicht reorganisiert werden."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        dir = NewDataDir();
        database.SetDirectory(dir);
        c.damage(dir);
        auto dlg = dialog();
        const QStringList shown = press(dlg.get(), "btnVerify");
        EXPECT_EQ(shown, QStringList({QString(c.message).arg(path(c.table)), "Prüfen beendet."}));
    }
}

// A file cut short inside the rows written last: the table behind the cut is named and the
// run fails; a file cut so short that it no longer opens says so and offers nothing to run.
TEST_F(RestructTest, TruncatedFileFailsTheRunNamingTheTable)
{
    QFile file(TDatabase::DatabaseFile(dir));
    const qint64 sound = file.size();
    QString values;
    for (int i = 0; i < 400; ++i)
        values += QString("%1(%2, '%3', 'D')").arg(i ? "," : "").arg(1000 + i).arg(QString(200, QChar('a' + i % 26)));
    Damage(dir, "INSERT INTO KUNDE (\"Nummer\", \"Name\", \"Land\") VALUES " + values);
    const qint64 grown = file.size();
    ASSERT_GT(grown, sound + 40000);
    ASSERT_TRUE(file.resize(grown - (grown - sound) / 2));
    {
        auto dlg = dialog();
        ASSERT_GT(ctl<QComboBox>(dlg.get(), "cbTables")->count(), 0);
        EXPECT_EQ(press(dlg.get(), "btnVerify"),
                  QStringList({QString("Tabelle %1 muß manuell wiederhergestellt werden.").arg(path("KUNDE.DB")), "Prüfen beendet."}));
        // Nothing can be rebuilt from a file that only opens for checking.
        choose(dlg.get(), "KUNDE.DB");
        EXPECT_EQ(press(dlg.get(), "btnRebuild"),
                  QStringList({QString("Fehler beim Erstellen der Struktur von Tabelle \"%1\" !").arg(path("KUNDE.DB")), "Prüfen beendet."}));
    }
    ASSERT_TRUE(file.resize(4096));
    ScriptedMessages messages;
    messages.Answer(mrOk);
    auto dlg = dialog();
    ASSERT_EQ(messages.Shown().size(), 1);
    EXPECT_EQ(messages.Shown()[0].type, mtError);
    EXPECT_TRUE(messages.Texts()[0].contains("beschädigt")) << messages.Texts()[0].toStdString();
    EXPECT_FALSE(ctl<QPushButton>(dlg.get(), "btnVerify")->isEnabled());
    EXPECT_FALSE(ctl<QPushButton>(dlg.get(), "btnRebuild")->isEnabled());
}

TEST_F(RestructTest, RebuildMendsADamagedTableWithItsRowsIntact)
{
    const QString before = Countries(dir);
    ASSERT_FALSE(before.isEmpty());
    BreakCountryIndex(dir);
    auto dlg = dialog();
    choose(dlg.get(), "LAND.DB");
    EXPECT_EQ(ctl<QLineEdit>(dlg.get(), "edPath")->text(), path("LAND.DB"));
    EXPECT_EQ(ctl<QLabel>(dlg.get(), "lbFields")->text(), "2");
    EXPECT_EQ(ctl<QLabel>(dlg.get(), "lbIndexes")->text(), "1");
    EXPECT_EQ(ctl<QLabel>(dlg.get(), "lbRecordSize")->text(), "53");
    ShotWindow(dlg.get(), "reorganisieren_tabelle.png");

    EXPECT_EQ(press(dlg.get(), "btnRebuild"), QStringList({"Reorganisation ist erfolgreich verlaufen."}));
    EXPECT_EQ(ctl<QProgressBar>(dlg.get(), "PBRebuild")->value(), 100);
    EXPECT_EQ(press(dlg.get(), "btnVerify"), QStringList({"Prüfung ist erfolgreich verlaufen."}));
    expectNothingLeft(dlg.get());
    dlg.reset();
    EXPECT_EQ(Countries(dir), before);
    // The data module opens the rebuilt directory and finds a country by its key.
    CfgStatus->DatabaseDir = dir;
    ASSERT_TRUE(newDM()->OpenDatabase()) << DM->OpenErrorText.toStdString();
    const QString firstKey = before.section('=', 0, 0);
    EXPECT_TRUE(DM->tbLand->Locate("Kuerzel", firstKey)) << firstKey.toStdString();
}

// Every table rebuilt in turn: the program opens the directory afterwards with the same rows.
TEST_F(RestructTest, RebuildOfAllTablesKeepsEveryRow)
{
    QMap<QString, int> counts;
    testing_support::WithDatabase(dir, [&](TDatabase& db) {
        for (const QString& table : db.GetTableNames()) {
            TQuery q;
            q.SetDatabase(&db);
            q.SQL().SetText(QString("select count(*) from \"%1\"").arg(table));
            q.Open();
            counts.insert(table, q.Fields(0)->AsInteger());
        }
    });
    auto dlg = dialog();
    EXPECT_EQ(press(dlg.get(), "btnRebuild"), QStringList({"Reorganisation ist erfolgreich verlaufen."}));
    EXPECT_EQ(press(dlg.get(), "btnVerify"), QStringList({"Prüfung ist erfolgreich verlaufen."}));
    dlg.reset();
    testing_support::WithDatabase(dir, [&](TDatabase& db) {
        QStringList names = db.GetTableNames();
        names.sort();
        EXPECT_EQ(names, counts.keys());
        for (auto it = counts.begin(); it != counts.end(); ++it) {
            TTable t;
            t.SetDatabase(&db);
            t.SetTableName(it.key());
            t.Open();
            EXPECT_EQ(t.RecordCount(), it.value()) << it.key().toStdString();
        }
    });
    CfgStatus->DatabaseDir = dir;
    EXPECT_TRUE(newDM()->OpenDatabase()) << DM->OpenErrorText.toStdString();
}

// Rows that no longer fit go aside into the work databases, never lost.
TEST_F(RestructTest, RebuildPutsRowsThatDoNotFitAside)
{
    Damage(dir, "INSERT INTO LAND (\"Kuerzel\", \"Name\") VALUES ('LANG', 'Zu langes Kürzel')");
    auto dlg = dialog();
    choose(dlg.get(), "LAND.DB");
    EXPECT_EQ(press(dlg.get(), "btnVerify"), QStringList({QString("Prüfung für Tabelle %1 beendet.").arg(path("LAND.DB")), "Prüfen beendet."}));
    expectNothingLeft(dlg.get());
    const QStringList shown = press(dlg.get(), "btnRebuild");
    EXPECT_EQ(shown.join('\n').toStdString(), ("Reorganisation ist erfolgreich verlaufen." + KeptNote(dlg->RunFolder(), "problem.db")).toStdString());
    expectKept(dlg.get(), {"problem.db"});
    const QString folder = dlg->RunFolder();
    dlg.reset();
    EXPECT_FALSE(Countries(dir).contains("LANG="));
    EXPECT_EQ(PutAside(folder, "LANG"), "Zu langes Kürzel");
}

TEST_F(RestructTest, WhatAKilledRunLeftGoesWithTheNextRun)
{
    killedRunLeftoversGoWithTheNextRun([&](const QString& values) { Damage(dir, "INSERT INTO LAND (\"Kuerzel\", \"Name\") VALUES " + values); });
}

// A second row of a unique key goes aside into "keyviol.db", the other stays: nothing is lost.
TEST_F(RestructTest, RebuildPutsADuplicatedKeyAsideAndLosesNothing)
{
    rebuildWithADuplicatedKey([&] { Damage(dir, "DROP INDEX \"LAND$PK\""); },
                              [&](const QString& values) { Damage(dir, "INSERT INTO LAND (\"Kuerzel\", \"Name\") VALUES " + values); });
}

// A call that fails marks the run unsuccessful and names the table.
TEST_F(RestructTest, FailingCallsAreReportedAsFailure)
{
    struct Case {
        const char* blocked; // a work file that cannot be written
        const char* button;
        QString message;
    };
    const Case cases[] = {
        {"backup.db", "btnRebuild", "Reorganisation der Tabelle \"%1\" ist fehlgeschlagen."},
        {"verify.db", "btnVerify", "Tabelle %1 konnte nicht geprüft werden."},
        {"verify.db", "btnRebuild", "Tabelle %1 konnte nicht geprüft werden."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.blocked);
        work = NewTempDir("arbeit");
        auto dlg = dialog();
        choose(dlg.get(), "ANREDE.DB");
        // the run's folder exists from its start; the first progress lets the block in
        bool blocked = false;
        QTimer::singleShot(0, [&] { blocked = QDir(dlg->RunFolder()).mkdir(c.blocked); });
        EXPECT_EQ(press(dlg.get(), c.button), QStringList({c.message.arg(path("ANREDE.DB")), "Prüfen beendet."}));
        EXPECT_TRUE(blocked);
        expectNothingLeft(dlg.get());
    }
}

TEST_F(RestructTest, ButtonsNeedAChosenTableAndTheRunCannotBeClosed)
{
    auto dlg = dialog();
    auto* verify = ctl<QPushButton>(dlg.get(), "btnVerify");
    auto* rebuild = ctl<QPushButton>(dlg.get(), "btnRebuild");
    EXPECT_TRUE(verify->isEnabled());
    ctl<QCheckBox>(dlg.get(), "cbAllTables")->setChecked(false);
    EXPECT_TRUE(ctl<QComboBox>(dlg.get(), "cbTables")->isEnabled());
    EXPECT_FALSE(verify->isEnabled());
    EXPECT_FALSE(rebuild->isEnabled());
    choose(dlg.get(), "BUCHUNG.DB");
    EXPECT_TRUE(verify->isEnabled());
    EXPECT_TRUE(rebuild->isEnabled());

    bool stayedOpen = false;
    bool buttonsOff = false;
    QTimer::singleShot(0, [&] {
        dlg->reject();
        dlg->close();
        stayedOpen = dlg->isVisible() && dlg->Running();
        buttonsOff = !verify->isEnabled() && !rebuild->isEnabled() && !ctl<QPushButton>(dlg.get(), "btnClose")->isEnabled();
    });
    EXPECT_EQ(press(dlg.get(), "btnVerify"), QStringList({"Prüfung ist erfolgreich verlaufen."}));
    EXPECT_TRUE(stayedOpen);
    EXPECT_TRUE(buttonsOff);
    EXPECT_TRUE(dlg->isVisible());
    QTest::mouseClick(ctl<QPushButton>(dlg.get(), "btnClose"), Qt::LeftButton);
    EXPECT_FALSE(dlg->isVisible());
}

// The same dialog on a data directory whose tables lie on a database server.
class RestructServerTest : public RestructTest {
protected:
    void SetUp() override
    {
        DmFixture::SetUp();
        if (!dbtest::ServerAvailable())
            GTEST_SKIP() << "no test server (HOTEL_TEST_PG)";
        server = std::make_unique<testing_support::ServerDataDir>();
        use(server->Dir());
    }
    // Runs statements ("; " between them) on the server directly, as a damage from outside would;
    // %1 is the table, %2 its key's index.
    void damage(const QString& table, const QString& sql)
    {
        testing_support::WithDatabase(dir, [&](TDatabase& db) {
            SqlEngine* engine = db.Engine();
            const QString name = db.GetTableDef(table).name;
            const QString statements = QString(sql).replace("%1", engine->Quote(name)).replace("%2", engine->Quote(name + "$PK"));
            for (const QString& statement : statements.split("; "))
                ASSERT_NO_THROW(engine->Exec(statement)) << statement.toStdString();
        });
    }
    std::unique_ptr<testing_support::ServerDataDir> server;
};

TEST_F(RestructServerTest, EveryTableIsCheckedAndRebuiltWithEveryRow)
{
    QMap<QString, QStringList> before;
    testing_support::WithDatabase(dir, [&](TDatabase& db) {
        for (const QString& table : db.GetTableNames())
            before.insert(table, testing_support::TableRows(db, table));
    });
    ASSERT_GT(before.size(), 20);
    auto dlg = dialog();
    auto* tables = ctl<QComboBox>(dlg.get(), "cbTables");
    ASSERT_EQ(tables->count(), before.size());
    const QStringList verified = CheckedTables(dlg.get(), [&] {
        EXPECT_EQ(press(dlg.get(), "btnVerify"), QStringList({"Prüfung ist erfolgreich verlaufen."}));
    });
    QStringList listed;
    for (int i = 0; i < tables->count(); ++i)
        listed << tables->itemText(i);
    EXPECT_EQ(verified, listed) << "every table once, in list order";
    expectNothingLeft(dlg.get());
    EXPECT_EQ(press(dlg.get(), "btnRebuild"), QStringList({"Reorganisation ist erfolgreich verlaufen."}));
    EXPECT_EQ(press(dlg.get(), "btnVerify"), QStringList({"Prüfung ist erfolgreich verlaufen."}));
    // The figures of a table as the server keeps it.
    choose(dlg.get(), "LAND.DB");
    EXPECT_EQ(ctl<QLabel>(dlg.get(), "lbFields")->text(), "2");
    EXPECT_EQ(ctl<QLabel>(dlg.get(), "lbIndexes")->text(), "1");
    EXPECT_EQ(ctl<QLabel>(dlg.get(), "lbRecordSize")->text(), "53");
    dlg.reset();
    testing_support::WithDatabase(dir, [&](TDatabase& db) {
        QStringList names = db.GetTableNames();
        names.sort();
        EXPECT_EQ(names, before.keys());
        for (auto it = before.begin(); it != before.end(); ++it)
            EXPECT_EQ(testing_support::TableRows(db, it.key()), it.value()) << it.key().toStdString();
    });
    CfgStatus->DatabaseDir = dir;
    EXPECT_TRUE(newDM()->OpenDatabase()) << DM->OpenErrorText.toStdString();
}

// Each damage on the server with the level it gives, the table named, and the summary of the run.
TEST_F(RestructServerTest, DamagedTablesAreReportedWithTheirLevel)
{
    struct Case {
        const char* what;
        QString table;
        QString sql;
        QString message;
    };
    const Case cases[] = {
        {"index missing", "LAND.DB", "DROP INDEX %2", "Prüfung für Tabelle %1 beendet."},
        {"index of other fields", "LAND.DB", "DROP INDEX %2; CREATE UNIQUE INDEX %2 ON %1 (\"Name\")",
         "Prüfung für Tabelle %1 beendet."},
        {"index no longer unique", "LAND.DB", "DROP INDEX %2; CREATE INDEX %2 ON %1 (\"Kuerzel\" NULLS FIRST)",
         "Prüfung für Tabelle %1 beendet."},
        {"value too long", "LAND.DB", "INSERT INTO %1 (\"Kuerzel\", \"Name\") VALUES ('LANG', 'Zu langes Kürzel')",
         "Prüfung für Tabelle %1 beendet."},
        {"reference violated", "KUNDE.DB", "INSERT INTO %1 (\"Nummer\", \"Name\", \"Land\") VALUES (4711, 'Waise', 'ZZ')",
         "Prüfung für Tabelle %1 beendet."},
        {"field missing from the table", "ANREDE.DB", "ALTER TABLE %1 DROP COLUMN \"Anredetext\"",
         "Tabelle %1 kann nicht reorganisiert werden."},
        {"field not in the layout", "ANREDE.DB", "ALTER TABLE %1 ADD COLUMN \"Fremd\" text", "Tabelle %1 kann nicht reorganisiert werden."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        server = std::make_unique<testing_support::ServerDataDir>();
        use(server->Dir());
        damage(c.table, c.sql);
        auto dlg = dialog();
        choose(dlg.get(), c.table);
        EXPECT_EQ(press(dlg.get(), "btnVerify"), QStringList({QString(c.message).arg(path(c.table)), "Prüfen beendet."}));
    }
}

// A rebuild brings a dropped index back and puts rows that do not fit aside, never lost; the
// work copy of the table holds every row it had.
TEST_F(RestructServerTest, RebuildMendsATableAndPutsRowsThatDoNotFitAside)
{
    const QString firstKey = Countries(dir).section('=', 0, 0);
    rebuildWithADuplicatedKey([&] { damage("LAND.DB", "DROP INDEX %2"); },
                              [&](const QString& values) { damage("LAND.DB", "INSERT INTO %1 (\"Kuerzel\", \"Name\") VALUES " + values); });
    CfgStatus->DatabaseDir = dir;
    ASSERT_TRUE(newDM()->OpenDatabase()) << DM->OpenErrorText.toStdString();
    EXPECT_TRUE(DM->tbLand->Locate("Kuerzel", firstKey)) << firstKey.toStdString();
}

TEST_F(RestructServerTest, WhatAKilledRunLeftGoesWithTheNextRun)
{
    killedRunLeftoversGoWithTheNextRun(
        [&](const QString& values) { damage("LAND.DB", "INSERT INTO %1 (\"Kuerzel\", \"Name\") VALUES " + values); });
}
