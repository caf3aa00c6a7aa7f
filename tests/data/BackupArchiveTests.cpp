/*
 * Tests the backup archive: its file name, which files of a data directory are collected and
 * stored, failure on a vanished file, and cleanup of what a killed backup left. It also checks
 * that an archive made while another process commits restores to one consistent state on the
 * embedded and on the server engine. The second process program supplies the killed and the
 * running backups and the writing workstation. These tests talk to it through lines such as "HALF"
 * and "DONE n" and through the numbers it prints.
 */
#include "BackupArchive.h"
#include "DataDirFixture.h"
#include "SecondProcess.h"
#include "ServerDataDir.h"
#include "SqlEngine.h"
#include "ZipReader.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QScopeGuard>

#include <sys/stat.h>


using testing_support::NewDataDir;
using testing_support::NewTempDir;

namespace {

// `ASSERT_TRUE` in a void helper leaves only this helper when the file cannot be opened, and the
// calling test goes on.
void WriteFile(const QString& path, const QByteArray& data)
{
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(data);
}

// Gives an empty array when the file cannot be opened, so a comparison with archive contents fails
// instead of throwing.
QByteArray ReadAll(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// The first value of a query, run on the engine's own connection (its collation included).
QString SqlValue(TDatabase& db, const char* sql)
{
    // Errors become text such as "<Fehler: ...>", and a query without a row becomes "<keine
    // Zeile>". Either way, `EXPECT_EQ` shows the cause instead of the test stopping.
    try {
        SqlStatement st = db.Engine()->Prepare(QString::fromUtf8(sql));
        return st.Step() ? st.Column(0).toString() : QStringLiteral("<keine Zeile>");
    } catch (const EDatabaseError& e) {
        return QStringLiteral("<Fehler: %1>").arg(e.Message());
    }
}

} // namespace

TEST(BackupArchive, FileNameIsPrefixDateTimeAndZip)
{
    struct Case {
        QString prefix;
        QDateTime when;
        QString expected;
    };
    // The seconds are dropped (09:05:59 becomes 0905), an empty prefix becomes "Backup_", and a
    // prefix is used as given with no separator added ("X20300102_0000.zip").
    const Case cases[] = {
        {QStringLiteral("VlxBasic_"), QDateTime(QDate(2012, 3, 15), QTime(9, 5, 59)), QStringLiteral("VlxBasic_20120315_0905.zip")},
        {QString(), QDateTime(QDate(1999, 12, 31), QTime(23, 59)), QStringLiteral("Backup_19991231_2359.zip")},
        {QStringLiteral("X"), QDateTime(QDate(2030, 1, 2), QTime(0, 0)), QStringLiteral("X20300102_0000.zip")},
    };
    for (const Case& c : cases)
        EXPECT_EQ(BackupFileName(c.prefix, c.when), c.expected);
}

// An installed data directory in use: the archive holds every top-level file (the user
// file too) but the network control file, the database's working files and sub-folders.
TEST(BackupArchive, StoresTheTopLevelFilesWithTheComment)
{
    const QString dir = NewDataDir();
    ASSERT_FALSE(dir.isEmpty());
    // The database is kept open for the whole test, so the directory is collected while in use.
    TDatabase open;
    open.SetDatabaseName(QStringLiteral("Offen"));
    open.SetDirectory(dir);
    open.Open();
    // PDOXUSRS.NET is collected but not stored, which is why the written count below is one less
    // than the list and it is removed from the expected names.
    WriteFile(dir + QStringLiteral("PDOXUSRS.NET"), "netz");
    WriteFile(dir + QStringLiteral(".versteckt"), "v");
    ASSERT_TRUE(QDir(dir).mkdir(QStringLiteral("Unterordner")));
    WriteFile(dir + QStringLiteral("Unterordner/innen.txt"), "i");

    const QStringList files = CollectBackupFiles(dir);
    EXPECT_TRUE(files.contains(QStringLiteral("hotel.db")));
    EXPECT_TRUE(files.contains(QStringLiteral("usr.usv")));
    EXPECT_TRUE(files.contains(QStringLiteral("PDOXUSRS.NET")));
    EXPECT_TRUE(files.contains(QStringLiteral(".versteckt")));
    EXPECT_FALSE(files.contains(QStringLiteral("Unterordner")));
    EXPECT_FALSE(files.contains(QStringLiteral("hotel.db-wal")));
    EXPECT_FALSE(files.contains(QStringLiteral("hotel.db-shm")));
    // The total covers every collected file, so it must exceed the size of hotel.db alone.
    EXPECT_GT(BackupFilesSize(dir, files), QFileInfo(dir + QStringLiteral("hotel.db")).size());

    const QString zipPath = NewTempDir() + QStringLiteral("/VlxBasic_20120315_0905.zip");
    // `WriteBackup` returns the number of files it stored.
    EXPECT_EQ(WriteBackup(dir, files, zipPath, QStringLiteral("Vor dem Jahresabschluß")), files.size() - 1);
    const ReadArchive archive = ReadZip(zipPath);
    ASSERT_TRUE(archive.Ok);
    QStringList expected = files;
    expected.removeAll(QStringLiteral("PDOXUSRS.NET"));
    QStringList stored = archive.Files.keys();
    expected.sort();
    stored.sort();
    EXPECT_EQ(stored, expected);
    EXPECT_EQ(archive.Comment, QStringLiteral("Vor dem Jahresabschluß"));
    EXPECT_EQ(archive.Files.value(QStringLiteral("usr.usv")), ReadAll(dir + QStringLiteral("usr.usv")));
}

TEST(BackupArchive, FileGoneSinceCollectingFailsAndWritesNoArchive)
{
    const QString dir = NewTempDir();
    WriteFile(dir + QStringLiteral("/a.txt"), "a");
    WriteFile(dir + QStringLiteral("/b.txt"), "b");
    const QStringList files = CollectBackupFiles(dir);
    ASSERT_EQ(files.size(), 2);
    // The list from before still names b.txt, which is now gone.
    ASSERT_TRUE(QFile::remove(dir + QStringLiteral("/b.txt")));
    const QString out = NewTempDir();
    try {
        WriteBackup(dir, files, out + QStringLiteral("/s.zip"), QString());
        ADD_FAILURE() << "no exception";
    } catch (const EZipError& e) {
        EXPECT_TRUE(e.Message().contains(QStringLiteral("b.txt"))) << e.what();
    }
    // `QDir::Hidden` also counts dot files, so neither the archive nor a hidden partial archive
    // may remain.
    EXPECT_TRUE(QDir(out).isEmpty(QDir::Files | QDir::Hidden));
}

// What backups left: the hidden partial archives in the backup folder and the work folders
// in the temporary folder.
QStringList BackupLeftovers(const QString& out, const QString& temp)
{
    // In the backup folder only dot files count as left over, while everything in the temporary
    // folder counts.
    QStringList left;
    for (const QString& name : QDir(out).entryList(QDir::Files | QDir::Hidden, QDir::Name))
        if (name.startsWith('.'))
            left << "out/" + name;
    for (const QString& name : QDir(temp).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden, QDir::Name))
        left << "tmp/" + name;
    return left;
}

// A backup killed part-way leaves a hidden partial archive in the backup folder and a copy of
// the database in the temporary folder: the next backup removes them, never what a backup
// still running uses.
TEST(BackupArchive, WhatAKilledBackupLeftIsRemovedByTheNextNeverARunningOnes)
{
    const QString dir = NewDataDir();
    ASSERT_FALSE(dir.isEmpty());
    const QString out = NewTempDir(QStringLiteral("sicherung"));
    const QString temp = NewTempDir(QStringLiteral("tmp"));
    // The second processes inherit TMPDIR, so their database copies land in `temp`. The scope
    // guard restores the old value on every way out, including a failed `ASSERT`.
    const QByteArray tmpBefore = qgetenv("TMPDIR");
    qputenv("TMPDIR", temp.toUtf8());
    const auto restore = qScopeGuard([&] { qputenv("TMPDIR", tmpBefore); });
    {
        // The process stops after printing "HALF" and waits on its standard input. Killing it
        // there leaves a half-written archive and its database copy, and the block's end discards
        // the process object.
        testing_support::SecondProcess killed(QStringLiteral(BACKUP_SECOND_PROCESS), {"backup", dir, out + "/Erste.zip"}, "HALF");
        ASSERT_TRUE(killed.Ready()) << killed.FirstLine().toStdString() << killed.Errors().toStdString();
        killed.Kill();
    }
    const QStringList abandoned = BackupLeftovers(out, temp);
    // The partial archive is named with a dot before the target name, followed by more characters
    // after ".zip.".
    ASSERT_TRUE(abandoned.filter(QRegularExpression("^out/\\.Erste\\.zip\\.")).size() >= 1) << abandoned.join(' ').toStdString();
    ASSERT_EQ(abandoned.filter(QRegularExpression("^tmp/")).size(), 1) << abandoned.join(' ').toStdString();

    // The second run waits at the same point but stays alive, so its files are in use during the
    // third backup.
    testing_support::SecondProcess running(QStringLiteral(BACKUP_SECOND_PROCESS), {"backup", dir, out + "/Zweite.zip"}, "HALF");
    ASSERT_TRUE(running.Ready()) << running.FirstLine().toStdString() << running.Errors().toStdString();
    // Removing the killed run's names from the listing leaves only those of the running backup.
    QStringList ofTheRunning = BackupLeftovers(out, temp);
    for (const QString& left : abandoned)
        ofTheRunning.removeAll(left);
    ASSERT_EQ(ofTheRunning.filter(QRegularExpression("^tmp/")).size(), 1) << ofTheRunning.join(' ').toStdString();
    struct stat st {};
    // `mid(4)` removes the "tmp/" prefix from the listed name.
    ASSERT_EQ(::stat(QFile::encodeName(temp + "/" + ofTheRunning.filter("tmp/").first().mid(4)).constData(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0700u) << "the copy of the database is the user's only";

    const QStringList files = CollectBackupFiles(dir);
    // The third backup runs to its end in this process. It must remove the killed run's files,
    // keep the running one's, and leave none of its own.
    EXPECT_EQ(WriteBackup(dir, files, out + "/Dritte.zip", QString()), files.size());
    EXPECT_EQ(BackupLeftovers(out, temp), ofTheRunning) << "the killed run's files go, the running one's stay";

    // Any line lets the waiting backup go on, and it then answers "DONE" with its stored count
    // within 30000 ms.
    running.Write(QStringLiteral("weiter"));
    EXPECT_EQ(running.ReadLine(30000), QStringLiteral("DONE %1").arg(files.size())) << running.Errors().toStdString();
    EXPECT_EQ(running.Finish(), 0);
    EXPECT_TRUE(BackupLeftovers(out, temp).isEmpty()) << BackupLeftovers(out, temp).join(' ').toStdString();
    for (const char* name : {"Zweite.zip", "Dritte.zip"}) {
        const ReadArchive archive = ReadZip(out + "/" + name);
        EXPECT_TRUE(archive.Ok) << name;
        EXPECT_EQ(archive.Files.size(), files.size()) << name;
    }
    // The killed run's target archive was never created.
    EXPECT_FALSE(QFile::exists(out + "/Erste.zip"));
}

// A second workstation keeps committing while the backup runs; the archive, unpacked
// into a new data directory, opens and holds a consistent state with every row
// committed before the backup started. A server's database comes out as the embedded
// database file with every table and row; without its server file the unpacked
// directory is an embedded one.
class BackupSnapshot : public ::testing::TestWithParam<bool> {};

TEST_P(BackupSnapshot, WhileAnotherProcessPostsRestoresConsistently)
{
    // `true` selects the server engine, and that case is skipped when no test server is
    // configured.
    const bool onServer = GetParam();
    if (onServer && !dbtest::ServerAvailable())
        GTEST_SKIP() << "no test server (HOTEL_TEST_PG)";
    std::unique_ptr<testing_support::ServerDataDir> server;
    const QString dir = testing_support::NewDataDirOn(onServer, server);
    ASSERT_FALSE(dir.isEmpty());
    // Without "backup" on its command line the process commits one numbered row after another and
    // prints each number.
    testing_support::SecondProcess writer(QStringLiteral(BACKUP_SECOND_PROCESS), {dir}, {});
    // Waits until at least 200 rows are committed, so the backup starts with committed data in
    // place.
    const int before = writer.NumberAtLeast(200);
    ASSERT_GE(before, 200) << writer.Errors().toStdString();

    const QStringList files = CollectBackupFiles(dir);
    EXPECT_TRUE(files.contains(QStringLiteral("hotel.db")));
    const QString zipPath = NewTempDir() + QStringLiteral("/Sicherung.zip");
    const int stored = WriteBackup(dir, files, zipPath, QStringLiteral("laufend"));
    EXPECT_EQ(stored, files.size());
    // A commit after the backup shows that the writer kept posting while the archive was written.
    const int after = writer.NumberAtLeast(before + 1);
    EXPECT_GT(after, before) << "the second workstation went on posting";
    writer.Kill();

    const ReadArchive archive = ReadZip(zipPath);
    ASSERT_TRUE(archive.Ok);
    EXPECT_EQ(archive.Files.size(), stored);
    EXPECT_FALSE(archive.Files.contains(QStringLiteral("hotel.db-wal")));
    // The server file is stored only for a server data directory.
    EXPECT_EQ(archive.Files.contains(QStringLiteral("hotel-server.ini")), onServer);
    const QString restored = NewTempDir(QStringLiteral("restore")) + QStringLiteral("/Daten/");
    ASSERT_TRUE(QDir().mkpath(restored));
    ASSERT_TRUE(UnzipInto(archive, restored));
    if (onServer) {
        ASSERT_TRUE(QFile::remove(restored + QStringLiteral("hotel-server.ini")));
    }

    // The program opens the restored directory as it opens its own.
    TDatabase db;
    db.SetDatabaseName(QStringLiteral("Wiederhergestellt"));
    db.SetDirectory(restored);
    ASSERT_NO_THROW(db.Open());
    EXPECT_EQ(SqlValue(db, "PRAGMA integrity_check"), QStringLiteral("ok"));
    const int rows = SqlValue(db, "SELECT COUNT(*) FROM Posten").toInt();
    EXPECT_GE(rows, before);
    // Rows are numbered 1, 2, 3 and so on, one per commit, so a maximum equal to the count means
    // no committed row is missing.
    EXPECT_EQ(SqlValue(db, "SELECT MAX(Nr) FROM Posten").toInt(), rows) << "no committed row missing";
    // Each transaction appends " gebucht" in its second statement, so a row without it would come
    // from half of a transaction.
    EXPECT_EQ(SqlValue(db, "SELECT COUNT(*) FROM Posten WHERE Text NOT LIKE '% gebucht'"), QStringLiteral("0"))
        << "no half transaction";
    // `Anzahl` is raised in the same transaction as each insert, so it must equal the row count.
    EXPECT_EQ(SqlValue(db, "SELECT Anzahl FROM Stand").toInt(), rows) << "both tables of one state";
    EXPECT_EQ(archive.Files.value(QStringLiteral("usr.usv")), ReadAll(dir + QStringLiteral("usr.usv")));
    TDatabase original;
    original.SetDatabaseName(QStringLiteral("Original"));
    original.SetDirectory(dir);
    original.Open();
    EXPECT_EQ(db.GetTableNames(), original.GetTableNames());
    // Every other table whole, row for row.
    for (const QString& table : original.GetTableNames()) {
        if (table.compare(QStringLiteral("Posten"), Qt::CaseInsensitive) == 0 || table.compare(QStringLiteral("Stand"), Qt::CaseInsensitive) == 0)
            continue;
        EXPECT_EQ(testing_support::TableRows(db, table), testing_support::TableRows(original, table)) << table.toStdString();
    }
    if (onServer) {
        // Back to a server as the README says: the setup tool copies the unpacked directory.
        db.Close();
        original.Close();
        testing_support::ServerDataDir target;
        ASSERT_FALSE(target.Dir().isEmpty());
        QMap<QString, qint64> copied;
        QString error;
        ASSERT_TRUE(hotel_catalogue::CopyDataDirectoryToServer(restored, target.Dir(), copied, &error)) << error.toStdString();
        // The copy reports the rows it copied per table, and Posten must arrive complete.
        EXPECT_EQ(copied.value(QStringLiteral("Posten")), rows);
    }
}

// The instances are named Embedded and Server after their parameter.
INSTANTIATE_TEST_SUITE_P(Engines, BackupSnapshot, ::testing::Values(false, true),
                         [](const ::testing::TestParamInfo<bool>& info) { return info.param ? "Server" : "Embedded"; });
