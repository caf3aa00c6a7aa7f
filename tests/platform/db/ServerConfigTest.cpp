// The file that names a data directory's database server: reading in the usual INI
// manner, refusing what would connect somewhere else, and writing without losing the old file.
#include "ServerConfig.h"

#include "DBTables.h"
#include "SmallDisk.h"
#include "TestSupport.h"

#include <QDir>
#include <QFile>
#include <QScopeGuard>

#include <sys/stat.h>

#include <gtest/gtest.h>

namespace {

// Truncates first, so the file holds exactly these bytes. An ASSERT failing here returns only from
// this helper; the calling test goes on.
void PutFile(const QString& dir, const QByteArray& bytes)
{
    QFile f(ServerConfigFile(dir));
    ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    ASSERT_EQ(f.write(bytes), bytes.size());
}

// A file that cannot be opened reads as empty, so a comparison with the old content fails instead
// of aborting.
QByteArray FileBytes(const QString& dir)
{
    QFile f(ServerConfigFile(dir));
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

} // namespace

TEST(ServerConfigTest, ReadsTheFileInTheUsualIniManner)
{
    struct Case {
        const char* name;
        QByteArray content;
        QString host;
        int port;
        QString database;
        QString user;
    };
    // The cases show that Port defaults to 5432 and Host and User to empty. Section and key names
    // ignore case, and lines starting with ';' or '#' are skipped. CRLF endings and spaces around
    // keys and values are dropped, and double quotes around a value are removed ("" gives empty).
    // Keys in other sections or unknown keys are ignored.
    const Case cases[] = {
        {"all keys", "[Server]\nHost=db.example\nPort=6543\nDatabase=hotel\nUser=front\n", "db.example", 6543, "hotel", "front"},
        {"only the database", "[Server]\nDatabase=hotel\n", "", 5432, "hotel", ""},
        {"other case, comments, CRLF, spaces",
         "; written by hand\r\n[server]\r\n# the socket folder\r\n  HOST = /var/run/postgresql \r\nport=5433\r\nDATABASE=Hotel\r\n",
         "/var/run/postgresql", 5433, "Hotel", ""},
        {"quoted value, other sections ignored",
         "[Anderes]\nDatabase=falsch\n[Server]\nDatabase=\"hotel 2\"\nUser=\"\"\nUnknown=1\n", "", 5432, "hotel 2", ""},
        {"umlauts in UTF-8", "[Server]\nDatabase=gäste\n", "", 5432, QStringLiteral("gäste"), ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case gets its own directory, so no earlier file can be read by mistake.
        const QString dir = testing_support::NewTempDir("srvcfg");
        PutFile(dir, c.content);
        // HasServerConfig only tells that the file is there; parsing is checked separately.
        ASSERT_TRUE(HasServerConfig(dir));
        TServerConfig config;
        QString error;
        ASSERT_TRUE(ReadServerConfig(dir, config, &error)) << error.toStdString();
        EXPECT_EQ(config.Host, c.host);
        EXPECT_EQ(config.Port, c.port);
        EXPECT_EQ(config.Database, c.database);
        EXPECT_EQ(config.User, c.user);
    }
}

TEST(ServerConfigTest, RefusesFilesThatDoNotNameOneServer)
{
    struct Case {
        const char* name;
        QByteArray content;
        const char* errorPart;
    };
    // Database counts only inside [Server]. Port must be plain decimal digits in 1..65535.
    // 4294972728 is 2^32 + 5432, so reading it into 32 bits would wrap to a valid port; it must be
    // refused. A Password key is refused outright.
    const Case cases[] = {
        {"no database", "[Server]\nHost=db\nPort=5432\n", "fehlt der Name der Datenbank"},
        {"empty database", "[Server]\nDatabase=\n", "fehlt der Name der Datenbank"},
        {"database outside the section", "Database=hotel\n[Server]\nHost=db\n", "fehlt der Name der Datenbank"},
        {"empty file", "", "fehlt der Name der Datenbank"},
        {"port 0", "[Server]\nDatabase=h\nPort=0\n", "Ungültiger Port \"0\""},
        {"port 65536", "[Server]\nDatabase=h\nPort=65536\n", "Ungültiger Port \"65536\""},
        {"negative port", "[Server]\nDatabase=h\nPort=-1\n", "Ungültiger Port \"-1\""},
        {"port with a sign", "[Server]\nDatabase=h\nPort=+5432\n", "Ungültiger Port \"+5432\""},
        {"port in words", "[Server]\nDatabase=h\nPort=fünf\n", "Ungültiger Port \"fünf\""},
        {"port with a gap", "[Server]\nDatabase=h\nPort=54 32\n", "Ungültiger Port \"54 32\""},
        {"port with trailing text", "[Server]\nDatabase=h\nPort=5432x\n", "Ungültiger Port \"5432x\""},
        {"port beyond an int", "[Server]\nDatabase=h\nPort=4294972728\n", "Ungültiger Port \"4294972728\""},
        {"empty port", "[Server]\nDatabase=h\nPort=\n", "Ungültiger Port \"\""},
        {"a password", "[Server]\nDatabase=h\nPassword=geheim\n", "enthält ein Passwort"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QString dir = testing_support::NewTempDir("srvcfg");
        PutFile(dir, c.content);
        TServerConfig config;
        // A preset value shows that a refused read leaves the caller's config untouched.
        config.Database = QStringLiteral("unverändert");
        QString error;
        EXPECT_FALSE(ReadServerConfig(dir, config, &error));
        EXPECT_TRUE(error.contains(QString::fromUtf8(c.errorPart))) << error.toStdString();
        // Every refusal names the file, with native separators.
        EXPECT_TRUE(error.contains(QDir::toNativeSeparators(ServerConfigFile(dir)))) << error.toStdString();
        EXPECT_EQ(config.Database, QStringLiteral("unverändert"));
    }
}

TEST(ServerConfigTest, MissingFileIsNoServerDirectory)
{
    const QString dir = testing_support::NewTempDir("srvcfg");
    EXPECT_FALSE(HasServerConfig(dir));
    TServerConfig config;
    QString error;
    EXPECT_FALSE(ReadServerConfig(dir, config, &error));
    EXPECT_TRUE(error.contains(QStringLiteral("kann nicht gelesen werden"))) << error.toStdString();
    // The name is joined with exactly one slash even when dir already ends in one.
    EXPECT_EQ(ServerConfigFile(dir + "/"), dir + "/hotel-server.ini");
}

TEST(ServerConfigTest, WrittenFileReadsBackAndReplacesTheOld)
{
    const QString dir = testing_support::NewTempDir("srvcfg");
    // The old file carries a Password line so the test can see that it is replaced, not merged.
    PutFile(dir, "[Server]\nDatabase=alt\nPassword=vergessen\n");
    TServerConfig config;
    config.Host = QStringLiteral("/run/postgresql");
    config.Port = 5433;
    config.Database = QStringLiteral("hotel");
    config.User = QStringLiteral("rezeption");
    QString error;
    ASSERT_TRUE(WriteServerConfig(dir, config, &error)) << error.toStdString();
    // Keys come out in a fixed order (Host, Port, Database, User), without quotes or spaces.
    EXPECT_EQ(FileBytes(dir), "[Server]\nHost=/run/postgresql\nPort=5433\nDatabase=hotel\nUser=rezeption\n");
    // Hidden entries are counted too, so a leftover temporary file would fail the check.
    EXPECT_EQ(QDir(dir).entryList(QDir::Files | QDir::Hidden), QStringList{"hotel-server.ini"});

    TServerConfig back;
    ASSERT_TRUE(ReadServerConfig(dir, back, &error)) << error.toStdString();
    EXPECT_EQ(back.Host, config.Host);
    EXPECT_EQ(back.Port, config.Port);
    EXPECT_EQ(back.Database, config.Database);
    EXPECT_EQ(back.User, config.User);
}

TEST(ServerConfigTest, RefusedWritesKeepTheOldFile)
{
    struct Case {
        const char* name;
        // Initialised in order Host, Port, Database, User, as the cases below list them.
        TServerConfig config;
        const char* errorPart;
    };
    // Values are checked before the disk is touched. A line break would add a key (here Password)
    // to the file. A leading space or a leading quote would be trimmed or stripped when the file
    // is read back, so the value could not round-trip.
    const Case cases[] = {
        {"port 0", {"db", 0, "hotel", ""}, "Ungültiger Port \"0\""},
        {"port 70000", {"db", 70000, "hotel", ""}, "Ungültiger Port \"70000\""},
        {"no database", {"db", 5432, "", ""}, "fehlt der Name der Datenbank"},
        {"line break", {"db", 5432, "hotel\nPassword=x", ""}, "kann nicht in die Serverdatei"},
        {"leading space", {" db", 5432, "hotel", ""}, "kann nicht in die Serverdatei"},
        {"quote at the start", {"db", 5432, "hotel", "\"x\""}, "kann nicht in die Serverdatei"},
    };
    const QByteArray old = "[Server]\nDatabase=alt\n";
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QString dir = testing_support::NewTempDir("srvcfg");
        PutFile(dir, old);
        QString error;
        EXPECT_FALSE(WriteServerConfig(dir, c.config, &error));
        EXPECT_TRUE(error.contains(QString::fromUtf8(c.errorPart))) << error.toStdString();
        EXPECT_EQ(FileBytes(dir), old);
    }
}

TEST(ServerConfigTest, FailedWriteSaysSoAndKeepsTheOldFile)
{
    TServerConfig config;
    config.Database = QStringLiteral("hotel");
    QString error;
    // The target directory does not exist, so the write fails before anything is created.
    EXPECT_FALSE(WriteServerConfig(testing_support::NewTempDir("srvcfg") + "/fehlt", config, &error));
    EXPECT_TRUE(error.contains(QStringLiteral("kann nicht geschrieben werden"))) << error.toStdString();

    SmallDisk disk;
    // Mounting a small file system needs rights a test run may lack; then only the first half is
    // checked.
    if (!disk.Mounted())
        GTEST_SKIP() << "no right to mount a small file system";
    const QByteArray old = "[Server]\nDatabase=alt\n";
    PutFile(disk.Dir(), old);
    // With the disk full, an 8192-character host makes the new file larger than the old one, so
    // writing it cannot finish.
    ASSERT_TRUE(disk.Fill());
    config.Host = QString(8192, QLatin1Char('h'));
    error.clear();
    EXPECT_FALSE(WriteServerConfig(disk.Dir(), config, &error));
    EXPECT_TRUE(error.contains(QStringLiteral("kann nicht geschrieben werden"))) << error.toStdString();
    // The old bytes survive, so the write never truncates the file in place.
    EXPECT_EQ(FileBytes(disk.Dir()), old);
}

TEST(ServerConfigTest, ConnectionStringQuotesEveryValue)
{
    TServerConfig config;
    config.Database = QStringLiteral("hotel");
    EXPECT_EQ(config.ConnectionString(), "port=5432 dbname='hotel' application_name='hotel'");

    config.Host = QStringLiteral("/tmp/mit leer");
    config.Port = 6000;
    config.Database = QStringLiteral("o'hara\\x");
    config.User = QStringLiteral("a b");
    EXPECT_EQ(config.ConnectionString(),
              "host='/tmp/mit leer' port=6000 dbname='o\\'hara\\\\x' user='a b' application_name='hotel'");
}

// A server that cannot be reached is named in German, not in the client library's English, with
// the address of the server file and the file, so that a wrong entry is found.
TEST(ServerConfigTest, UnreachableServerIsReportedInGerman)
{
    const struct {
        const char* what;
        QString host;
        int port;
        const char* cause;
    } cases[] = {
        {"socket folder without a server", testing_support::NewTempDir("keinserver"), 5432,
         "Unter dieser Adresse nimmt kein Datenbankserver Verbindungen an. Läuft der Server?"},
        {"port nobody listens on", "127.0.0.1", 1,
         "Unter dieser Adresse nimmt kein Datenbankserver Verbindungen an. Läuft der Server?"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const QString dir = testing_support::NewTempDir("srvdir");
        TServerConfig config;
        config.Host = c.host;
        config.Port = c.port;
        config.Database = "hotel";
        QString error;
        // Writing the file first lets TDatabase::Open read it from the directory, as in normal
        // use.
        ASSERT_TRUE(WriteServerConfig(dir, config, &error)) << error.toStdString();
        TDatabase db;
        db.SetDirectory(dir);
        try {
            db.Open();
            ADD_FAILURE() << "connected to nothing";
        } catch (const EDBEngineError& e) {
            // The message joins the database name, the German cause, the file's native path and
            // the Host and Port it holds.
            EXPECT_EQ(e.Message().toStdString(),
                      QStringLiteral("Die Verbindung zum Datenbankserver der Datenbank \"hotel\" kann nicht hergestellt "
                                     "werden: %1 Eingetragen in \"%2/hotel-server.ini\": Host=%3, Port=%4.")
                          .arg(QString::fromUtf8(c.cause), QDir::toNativeSeparators(dir), c.host)
                          .arg(c.port)
                          .toStdString());
        }
    }
    TServerConfig config;
    config.Host = "db.beispiel";
    config.Port = 5433;
    config.Database = "hotel";
    // A trailing slash on the directory still yields a single slash in the path. An empty Host is
    // shown as "(leer: dieser Rechner)".
    EXPECT_EQ(ServerConnectErrorText("could not translate host name \"db.beispiel\" to address: Name or service not known",
                                     config, "/srv/hotel/daten/")
                  .toStdString(),
              "Der Name des Servers ist unbekannt. Eingetragen in \"/srv/hotel/daten/hotel-server.ini\": "
              "Host=db.beispiel, Port=5433.");
    config.Host.clear();
    EXPECT_EQ(ServerConnectErrorText("connection to server on socket \"/var/run/postgresql/.s.PGSQL.5433\" failed: "
                                     "No such file or directory",
                                     config, "/srv/hotel/daten")
                  .toStdString(),
              "Unter dieser Adresse nimmt kein Datenbankserver Verbindungen an. Läuft der Server? Eingetragen in "
              "\"/srv/hotel/daten/hotel-server.ini\": Host=(leer: dieser Rechner), Port=5433.");
    // Without a config and directory only the cause is returned, with no "Eingetragen in" part.
    EXPECT_EQ(ServerConnectErrorText("connection to server at \"db\" (10.0.0.5), port 5432 failed: FATAL:  password "
                                     "authentication failed for user \"hotel\""),
              "Die Anmeldung am Datenbankserver wurde abgelehnt: Benutzer oder Passwort stimmen nicht.");
    EXPECT_EQ(ServerConnectErrorText("connection to server at \"db\" (10.0.0.5), port 5432 failed: FATAL:  database "
                                     "\"hotel\" does not exist"),
              "Die Datenbank gibt es auf dem Server nicht.");
    // Any message not recognised falls back to a general sentence.
    EXPECT_EQ(ServerConnectErrorText("etwas ganz anderes"), "Der Datenbankserver ist nicht erreichbar.");
}

// The client library skips a password file that others may access: the cause says so, and how
// to mend it, instead of "none there". Not for a file kept private or one that is not there.
TEST(ServerConfigTest, APasswordFileOthersMayReadIsNamed)
{
    const QString home = testing_support::NewTempDir("heim");
    // The space in the name checks that the chmod hint quotes a PGPASSFILE path.
    const QString custom = testing_support::NewTempDir("eigen") + "/mein pgpass";
    // Each guard puts the variable back, or unsets it if it was unset, when the test ends, even
    // after a failed ASSERT.
    const auto restored = [](const char* name) {
        return qScopeGuard([name, was = qEnvironmentVariableIsSet(name), before = qgetenv(name)] {
            was ? qputenv(name, before) : qunsetenv(name);
        });
    };
    const auto homeBack = restored("HOME");
    const auto passFileBack = restored("PGPASSFILE");
    // Pointing HOME at a temporary folder makes ~/.pgpass a file the test controls.
    qputenv("HOME", home.toUtf8());

    const QString none =
        "Der Datenbankserver verlangt ein Passwort, es ist aber keines hinterlegt (Passwortdatei ~/.pgpass).";
    const struct {
        const char* what;
        bool custom;          // PGPASSFILE names the file, else ~/.pgpass
        int mode;             // -1: no file
        QString cause;
    } cases[] = {
        {"no file", false, -1, none},
        {"private", false, 0600, none},
        {"readable by all", false, 0644,
         "Der Datenbankserver verlangt ein Passwort. Die Passwortdatei ~/.pgpass wird nicht gelesen, weil auch andere "
         "Benutzer auf sie zugreifen dürfen. Bitte schützen Sie sie mit \"chmod 600 ~/.pgpass\"."},
        {"readable by the group", false, 0640,
         "Der Datenbankserver verlangt ein Passwort. Die Passwortdatei ~/.pgpass wird nicht gelesen, weil auch andere "
         "Benutzer auf sie zugreifen dürfen. Bitte schützen Sie sie mit \"chmod 600 ~/.pgpass\"."},
        {"named by PGPASSFILE", true, 0604,
         "Der Datenbankserver verlangt ein Passwort. Die Passwortdatei " + custom + " wird nicht gelesen, weil auch "
         "andere Benutzer auf sie zugreifen dürfen. Bitte schützen Sie sie mit \"chmod 600 '" + custom + "'\"."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const QString file = c.custom ? custom : home + "/.pgpass";
        // Both files are removed each time, so no earlier case's file is still there.
        QFile::remove(home + "/.pgpass");
        QFile::remove(custom);
        c.custom ? qputenv("PGPASSFILE", custom.toUtf8()) : qunsetenv("PGPASSFILE");
        if (c.mode >= 0) {
            QFile pgpass(file);
            // 19 is the length of the line written.
            ASSERT_TRUE(pgpass.open(QIODevice::WriteOnly) && pgpass.write("*:*:*:hotel:geheim\n") == 19);
            pgpass.close();
            // The mode is set after writing. 0644, 0640 and 0604 each give the group or others
            // access, while 0600 gives the same text as having no file.
            ASSERT_EQ(::chmod(QFile::encodeName(file).constData(), static_cast<mode_t>(c.mode)), 0);
        }
        // The same fe_sendauth message is passed in every case; only the file's mode changes the
        // text.
        EXPECT_EQ(ServerConnectErrorText("connection to server on socket \"/tmp/.s.PGSQL.5432\" failed: "
                                         "fe_sendauth: no password supplied")
                      .toStdString(),
                  c.cause.toStdString());
    }
}
