// The setup program as an installer runs it.
#include "DBTables.h"
#include "PgTestServer.h"
#include "TestSupport.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QProcessEnvironment>

namespace {

// Holds what one run of the tool produced. An exitCode of -1 means the process did not end
// normally, so a crash can never pass for the expected 0 or 1.
struct Result {
    int exitCode = -1;
    QString out;
    QString err;
};

// Runs the tool built at HOTEL_MKDATADIR with the given arguments and collects its exit code and
// both output streams as UTF-8. envPassword is put into the child's environment only when it is
// non-empty.
Result RunTool(const QStringList& args, const QString& envPassword = {})
{
    QProcess p;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    // The inherited environment is cleared of this variable so that a password set in the shell
    // running the tests cannot satisfy a case that expects no password.
    env.remove("HOTEL_ADMIN_PASSWORD");
    if (!envPassword.isEmpty())
        env.insert("HOTEL_ADMIN_PASSWORD", envPassword);
    p.setProcessEnvironment(env);
    p.start(QStringLiteral(HOTEL_MKDATADIR), args);
    // Waits up to 120 seconds. A timeout fails the expectation without stopping the test, and the
    // output is still read afterwards.
    EXPECT_TRUE(p.waitForFinished(120000));
    Result r;
    r.exitCode = p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
    r.out = QString::fromUtf8(p.readAllStandardOutput());
    r.err = QString::fromUtf8(p.readAllStandardError());
    return r;
}

// Opens the data directory as a database and reads DBVersion from the first row of Version.DB. An
// empty table yields 0, which matches no version the tests expect.
int StoredVersion(const QString& dir)
{
    TDatabase db;
    db.SetDatabaseName(QStringLiteral("dbToolTest"));
    db.SetDirectory(dir);
    db.Open();
    TTable t;
    t.SetDatabase(&db);
    t.SetTableName(QStringLiteral("Version.DB"));
    t.Open();
    t.First();
    return t.Eof() ? 0 : t.FieldByName(QStringLiteral("DBVersion"))->AsInteger();
}

} // namespace

TEST(MkDataDirTool, CreatesADataDirectoryWithThePasswordFromOptionOrEnvironment)
{
    const QString byOption = testing_support::NewTempDir("tool") + "/a";
    // The password comes from the option. The arguments from dbtest::ServerWordsWhenOnServer are
    // appended after the directory and options.
    Result r = RunTool(QStringList{byOption, "--admin-password", "OPTION1"} + dbtest::ServerWordsWhenOnServer());
    ASSERT_EQ(r.exitCode, 0) << r.err.toStdString();
    EXPECT_TRUE(QFileInfo::exists(byOption + "/usr.usv"));
    EXPECT_TRUE(TDatabase::DatabaseExists(byOption));
    // Without --version the tool writes 201201.
    EXPECT_EQ(StoredVersion(byOption), 201201);

    const QString byEnv = testing_support::NewTempDir("tool") + "/b";
    // No password option is given, so the tool must take it from HOTEL_ADMIN_PASSWORD. --version
    // picks the older schema 201002.
    r = RunTool(QStringList{byEnv, "--version", "201002"} + dbtest::ServerWordsWhenOnServer(), "UMGEBUNG");
    ASSERT_EQ(r.exitCode, 0) << r.err.toStdString();
    EXPECT_EQ(StoredVersion(byEnv), 201002);
}

TEST(MkDataDirTool, RefusesWithAGermanMessageAndExitCodeOne)
{
    // A directory that already holds one file, so the tool must see it as not empty.
    const QString full = testing_support::NewTempDir("tool-full");
    {
        QFile f(full + "/hotel.db");
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("alt");
    }
    // A path below a new temp directory that does not exist yet. Every refusal must leave it
    // uncreated, which is checked at the end.
    const QString fresh = testing_support::NewTempDir("tool-fresh") + "/neu";
    const struct {
        QStringList args;
        QString envPassword;
        const char* messagePart;
    } cases[] = {
        {{full, "--admin-password", "GEHEIM42"}, {}, "nicht leer"},
        {{fresh}, {}, "Passwort"},
        {{fresh, "--version", "abc", "--admin-password", "GEHEIM42"}, {}, "Version"},
        {{}, "GEHEIM42", "Datenverzeichnis"},
        {{fresh, "--admin-password", "ab"}, {}, "Passwort"},
    };
    // The cases are: a non-empty target, no password at all, a non-numeric version, no directory
    // argument, and a two-letter password. Each must exit with 1 and name its reason in German on
    // stderr.
    for (const auto& c : cases) {
        const Result r = RunTool(c.args, c.envPassword);
        EXPECT_EQ(r.exitCode, 1) << c.args.join(' ').toStdString();
        EXPECT_TRUE(r.err.contains(QString::fromUtf8(c.messagePart))) << r.err.toStdString();
    }
    // Nothing was changed or left behind.
    QFile f(full + "/hotel.db");
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    EXPECT_EQ(f.readAll(), QByteArray("alt"));
    // The foreign file is still the only file, so the tool neither wrote into the directory nor
    // left anything behind.
    EXPECT_EQ(QDir(full).entryList(QDir::Files).size(), 1);
    EXPECT_FALSE(QFileInfo::exists(fresh));
}
