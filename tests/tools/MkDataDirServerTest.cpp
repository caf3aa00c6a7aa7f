// The set-up tool for several machines: a data directory whose tables lie on the database
// server, and moving an existing data directory there with every row and file.
#include "ConfigStatus.h"
#include "DBTables.h"
#include "DataDirFixture.h"
#include "Datenbank.h"
#include "PgTestServer.h"
#include "ServerConfig.h"
#include "TestSupport.h"
#include "UserVerw.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QProcess>

#include <algorithm>

namespace {

struct ToolRun {
    int exitCode = -1;
    QString out;
    QString err;
};

// Runs the set-up tool at HOTEL_MKDATADIR with the given arguments and waits up to 120 seconds. On
// a timeout the returned run keeps exitCode -1 and empty streams, so a test expecting 0 or 1 fails
// either way.
ToolRun RunTool(const QStringList& args)
{
    QProcess tool;
    tool.start(QStringLiteral(HOTEL_MKDATADIR), args);
    ToolRun run;
    if (!tool.waitForFinished(120000))
        return run;
    // A crash counts as -1 rather than whatever exit code Qt reports for it.
    run.exitCode = tool.exitStatus() == QProcess::NormalExit ? tool.exitCode() : -1;
    run.out = QString::fromUtf8(tool.readAllStandardOutput());
    run.err = QString::fromUtf8(tool.readAllStandardError());
    return run;
}

// Skips each test when no test server is available. Every database handed out through serverWords
// is recorded and dropped in TearDown, which also runs after a failed assertion.
class ServerDatabases : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (!dbtest::ServerAvailable())
            GTEST_SKIP() << "no test server (HOTEL_TEST_PG)";
    }
    void TearDown() override
    {
        for (const QString& name : m_databases)
            dbtest::DropServerDatabase(name);
    }
    // dbtest::ServerWords returns the connection words and names the database it chose through the
    // out parameter. That name is kept so TearDown can drop it.
    QStringList serverWords()
    {
        QString database;
        QStringList words = dbtest::ServerWords(&database);
        m_databases << database;
        return words;
    }

private:
    QStringList m_databases;
};

} // namespace

// Each case passes faulty connection words after --server. The tool must exit with 1, name the
// faulty part on stderr, and create nothing.
TEST(MkDataDirServerWords, RefusedWithoutTouchingTheDirectory)
{
    struct Case {
        const char* name;
        QStringList words;
        const char* errorPart;
    };
    const Case cases[] = {
        {"no database", {"host=db", "user=hotel"}, "dbname="},
        {"empty database", {"dbname="}, "dbname="},
        {"a password", {"dbname=hotel", "password=geheim"}, "~/.pgpass"},
        {"port 0", {"dbname=hotel", "port=0"}, "Ungültiger Port \"0\""},
        {"port in words", {"dbname=hotel", "port=fünf"}, "Ungültiger Port \"fünf\""},
        {"port too large", {"dbname=hotel", "port=65536"}, "Ungültiger Port \"65536\""},
        {"word without value", {"dbname=hotel", "localhost"}, "Ungültige Angabe \"localhost\""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The target is a subfolder of a fresh temporary folder, so if it exists afterwards only
        // the tool can have made it.
        const QString dir = testing_support::NewTempDir("words") + "/Daten";
        const ToolRun run = RunTool(QStringList{dir, "--server", "--admin-password", "GEHEIM"} + c.words);
        EXPECT_EQ(run.exitCode, 1);
        EXPECT_TRUE(run.err.contains(QString::fromUtf8(c.errorPart))) << run.err.toStdString();
        EXPECT_FALSE(QFileInfo::exists(dir));
    }
}

// The sources are an embedded data directory, an empty folder, and a folder holding only a server
// config. Each wrong pairing must end with exit code 1 and its own message.
TEST(MkDataDirCopyRefusals, NeedsAnEmbeddedSourceAndAServerTarget)
{
    const QString embedded = testing_support::NewDataDir(hotel_catalogue::CurrentDBVersion, {}, testing_support::kAdminPassword,
                                                          testing_support::Engine::Embedded);
    ASSERT_FALSE(embedded.isEmpty());
    const QString empty = testing_support::NewTempDir("leer");
    const QString server = testing_support::NewTempDir("srv");
    TServerConfig config;
    config.Database = "hotel";
    QString error;
    // A config with only Database set is enough to make this folder count as a server data
    // directory without any tables.
    ASSERT_TRUE(WriteServerConfig(server, config, &error));

    struct Case {
        const char* name;
        QString source;
        QString target;
        const char* errorPart;
    };
    const Case cases[] = {
        {"target without server file", embedded, empty, "kein Datenverzeichnis für einen Datenbankserver"},
        {"source without database", empty, server, "keine eingebettete Datenbank"},
        {"source on a server", server, server, "keine eingebettete Datenbank"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const ToolRun run = RunTool({c.source, "--copy-to-server", c.target});
        EXPECT_EQ(run.exitCode, 1);
        EXPECT_TRUE(run.err.contains(QString::fromUtf8(c.errorPart))) << run.err.toStdString();
    }
    // The empty folder served as the target in the first case and the source in the second. It
    // must still hold nothing, not even hidden files.
    EXPECT_EQ(QDir(empty).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden), QStringList());
}

TEST_F(ServerDatabases, ServerDirectoryHoldsTheFilesAndTheServerTheTables)
{
    const QString dir = testing_support::NewTempDir("server") + "/Daten";
    const QStringList words = serverWords();
    const ToolRun run = RunTool(QStringList{dir, "--admin-password", "GEHEIM"} + words);
    ASSERT_EQ(run.exitCode, 0) << run.err.toStdString();

    TServerConfig config;
    QString error;
    ASSERT_TRUE(ReadServerConfig(dir, config, &error)) << error.toStdString();
    // The fourth word from ServerWords carries the database, and the tool must have stored exactly
    // that name in the directory's server config.
    EXPECT_EQ("dbname=" + config.Database, words[3]);
    EXPECT_TRUE(QFileInfo::exists(dir + "/usr.usv"));
    // The user file lies in the folder, but no embedded database file may appear beside it.
    EXPECT_FALSE(QFileInfo::exists(TDatabase::DatabaseFile(dir)));
    // what the directory dialog asks
    EXPECT_TRUE(DataDirectoryHasDatabase(dir));

    // the version check and the opening of the program
    InitConfigStatusModule();
    // The config module must be initialised before its directory is set. DM is deleted and reset
    // to nullptr before the module is shut down, so no later test sees a stale pointer.
    CfgStatus->DatabaseDir = dir;
    DM = new TDM(nullptr);
    const bool opened = DM->OpenDatabase();
    EXPECT_TRUE(opened) << DM->OpenErrorText.toStdString();
    if (opened) {
        EXPECT_EQ(DM->DBVersion, TDM::CurrentDBVersion);
        EXPECT_NE(DM->UserVerwaltung->Users.FindUser("ADMIN"), nullptr);
        EXPECT_GT(DM->tbAnrede->RecordCount(), 0);
    }
    delete DM;
    DM = nullptr;
    DoneConfigStatusModule();

    // a database that holds the tables already is not set up twice
    const QString second = testing_support::NewTempDir("server") + "/Daten";
    const ToolRun again = RunTool(QStringList{second, "--admin-password", "GEHEIM"} + words);
    EXPECT_EQ(again.exitCode, 1);
    EXPECT_TRUE(again.err.contains("Die Datenbank kann nicht angelegt werden")) << again.err.toStdString();
    EXPECT_FALSE(QFileInfo::exists(second));
}

TEST_F(ServerDatabases, CopyBringsEveryRowAndFile)
{
    const QString source = testing_support::NewDataDir(hotel_catalogue::CurrentDBVersion, {}, testing_support::kAdminPassword,
                                                        testing_support::Engine::Embedded);
    ASSERT_FALSE(source.isEmpty());
    {
        TDatabase db;
        db.SetDatabaseName("Fill");
        db.SetDirectory(source);
        db.Open();
        TTable land;
        land.SetDatabase(&db);
        land.SetTableName("Land");
        land.Open();
        for (int i = 0; i < 40; ++i) {
            land.Append();
            land.FieldByName("Kuerzel")->SetAsString(QStringLiteral("Q%1").arg(i, 2, 10, QLatin1Char('0')));
            land.FieldByName("Name")->SetAsString(QStringLiteral("Länderß %1 'x'").arg(i));
            land.Post();
        }
        land.Close();
    }
    // A report file of the user's own, which the copy must carry over byte for byte.
    QDir(source).mkpath("Reports");
    {
        QFile report(source + "/Reports/Eigene.lst");
        ASSERT_TRUE(report.open(QIODevice::WriteOnly));
        report.write("Layout\n");
    }

    const QString target = testing_support::NewTempDir("server") + "/Daten";
    // The target is set up with the admin password ANDERS. Because usr.usv is compared with the
    // source's later, the copy must replace the target's user file.
    ASSERT_EQ(RunTool(QStringList{target, "--admin-password", "ANDERS"} + serverWords()).exitCode, 0);
    const ToolRun run = RunTool({source, "--copy-to-server", target});
    ASSERT_EQ(run.exitCode, 0) << run.err.toStdString();

    TDatabase from;
    from.SetDatabaseName("From");
    from.SetDirectory(source);
    from.Open();
    TDatabase to;
    to.SetDatabaseName("To");
    to.SetDirectory(target);
    to.Open();
    const QStringList tables = from.GetTableNames();
    ASSERT_FALSE(tables.isEmpty());
    qint64 total = 0;
    // For every source table, the rows are compared field by field. The tool's output must contain
    // a line "table: count", matched case-insensitively.
    for (const QString& table : tables) {
        SCOPED_TRACE(table.toStdString());
        QStringList fields;
        for (const FieldDef& f : from.GetTableDef(table).fields)
            fields << f.name;
        const QStringList rows = testing_support::TableRows(from, table, fields);
        EXPECT_EQ(testing_support::TableRows(to, table, fields), rows);
        EXPECT_TRUE(run.out.contains(QStringLiteral("%1: %2\n").arg(table).arg(rows.size()), Qt::CaseInsensitive))
            << run.out.toStdString();
        total += rows.size();
    }
    // At least 40 rows, because Land may already hold rows from the catalogue before the 40 added
    // above.
    EXPECT_GE(testing_support::TableRows(to, "Land", {"Kuerzel"}).size(), 40);
    // The sum of the per-table counts must appear in the output as "N Zeilen".
    EXPECT_TRUE(run.out.contains(QStringLiteral("%1 Zeilen").arg(total))) << run.out.toStdString();

    // the files of the directory, the server's file kept
    for (const QString& name : {QStringLiteral("usr.usv"), QStringLiteral("Reports/Eigene.lst")}) {
        QFile a(source + "/" + name), b(target + "/" + name);
        ASSERT_TRUE(a.open(QIODevice::ReadOnly) && b.open(QIODevice::ReadOnly)) << name.toStdString();
        EXPECT_EQ(a.readAll(), b.readAll()) << name.toStdString();
    }
    // The target keeps its server config, and the copy must not create an embedded database file
    // there.
    EXPECT_TRUE(HasServerConfig(target));
    EXPECT_FALSE(QFileInfo::exists(TDatabase::DatabaseFile(target)));
}
