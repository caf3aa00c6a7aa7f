// The set-up tool on the data directory the program is configured to use: whether it makes the
// directory, finds it in use (or there but not to be opened now, or a chosen one out of reach) or
// fails, the program's setting keeps naming that folder. The check of a named folder runs beside.
// Each case gives the tool a HOME and XDG folders of its own; on Linux the user's "registry"
// is the file $XDG_CONFIG_HOME/Velmora/Tolvex Hotel.conf.
#include "ConfigStatus.h"
#include "DataDirSetup.h"
#include "Datenbank.h"
#include "PgTestServer.h"
#include "Registry.h"
#include "ServerConfig.h"
#include "TestSupport.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QSettings>

#include <ostream>

namespace {

enum class Folder {
    Empty,
    Missing,
    Filled,
    Database,
    OnServer,          // a data directory of a database on the test server
    OnServerDown,      // the same naming a port nobody listens on
    NeedsPassword,     // the same with a login that must give a password, and no line for it in ~/.pgpass
    PasswordInPgpass,  // the same with its line there
    PasswordInOpenPgpass, // the same with the file readable by others, so that the client library skips it
    // the default place of a workstation never started: no setting yet, the folder missing
    NeverStarted,
    // the same place named by the setting (the program saves its folders), the folder empty
    DefaultInSetting,
};
enum class Run { Embedded, Server };

struct Case {
    const char* name;
    // "{server}": the words of --server for a fresh database of the test server;
    // "{unreachable}": the same with a port nobody listens on; "{folder}": the configured folder
    QStringList args;
    Folder folder;
    Run run;
    int exitCode;
    // on stdout for exit code 0, else on stderr; may be empty; "{folder}" and "{host}" as in args
    // and the server file
    const char* outputPart;
};

// test names in ctest's list instead of the case's bytes
void PrintTo(const Case& c, std::ostream* os) { *os << c.name; }

const QStringList kPassword{QStringLiteral("--admin-password"), QStringLiteral("GEHEIM")};

const Case kCases[] = {
    {"Alone", QStringList{"--configured"} + kPassword, Folder::Empty, Run::Embedded, 0, "wurde angelegt"},
    {"AloneOnFilledFolder", QStringList{"--configured"} + kPassword, Folder::Filled, Run::Embedded, 1, "nicht leer"},
    {"AloneWithoutPassword", {"--configured"}, Folder::Empty, Run::Embedded, 1, "Kein Passwort"},
    {"AloneNeverStarted", QStringList{"--configured"} + kPassword, Folder::NeverStarted, Run::Embedded, 0,
     "wurde angelegt"},
    {"ExistsWithDatabase", {"--configured", "--exists"}, Folder::Database, Run::Embedded, 0, ""},
    // only the default place of a workstation is new when it holds no database
    {"ExistsNeverStarted", {"--configured", "--exists"}, Folder::NeverStarted, Run::Embedded, 2, ""},
    {"ExistsDefaultInSetting", {"--configured", "--exists"}, Folder::DefaultInSetting, Run::Embedded, 2, ""},
    // a chosen folder without a database is out of reach now (a drive not mounted), not new: a code
    // of its own
    {"ExistsChosenMissing", {"--configured", "--exists"}, Folder::Missing, Run::Embedded, 4,
     "Das gewählte Datenverzeichnis \"{folder}/\" gibt es nicht. Ist das Laufwerk, auf dem es liegt"},
    {"ExistsChosenEmpty", {"--configured", "--exists"}, Folder::Empty, Run::Embedded, 4,
     "Das gewählte Datenverzeichnis \"{folder}/\" ist leer. Ist das Laufwerk, auf dem es liegt"},
    {"ExistsChosenFilled", {"--configured", "--exists"}, Folder::Filled, Run::Embedded, 4,
     "Im gewählten Datenverzeichnis \"{folder}/\" liegt keine Datenbank."},
    {"ExistsOnServer", {"--configured", "--exists"}, Folder::OnServer, Run::Server, 0, ""},
    // a database that cannot be opened now is no place for a new one: its own exit code and the
    // cause, with the address as the server file gives it
    {"ExistsOnServerDown", {"--configured", "--exists"}, Folder::OnServerDown, Run::Server, 3,
     "nimmt kein Datenbankserver Verbindungen an. Läuft der Server? Eingetragen in \"{folder}/hotel-server.ini\": "
     "Host={host}, Port=1."},
    {"ExistsOnServerWithoutPassword", {"--configured", "--exists"}, Folder::NeedsPassword, Run::Server, 3,
     "verlangt ein Passwort, es ist aber keines hinterlegt (Passwortdatei ~/.pgpass)"},
    {"ExistsOnServerWithPassword", {"--configured", "--exists"}, Folder::PasswordInPgpass, Run::Server, 0, ""},
    {"ExistsOnServerWithOpenPgpass", {"--configured", "--exists"}, Folder::PasswordInOpenPgpass, Run::Server, 3,
     "Die Passwortdatei ~/.pgpass wird nicht gelesen, weil auch andere Benutzer auf sie zugreifen dürfen. "
     "Bitte schützen Sie sie mit \"chmod 600 ~/.pgpass\"."},
    // a named folder is only checked, never set up, even with a password at hand
    {"NamedExistsEmpty", QStringList{"{folder}", "--exists"} + kPassword, Folder::Empty, Run::Embedded, 2, ""},
    {"NamedExistsMissing", QStringList{"{folder}", "--exists"} + kPassword, Folder::Missing, Run::Embedded, 2, ""},
    {"NamedExistsWithDatabase", {"{folder}", "--exists"}, Folder::Database, Run::Embedded, 0, ""},
    {"NamedExistsOnServer", {"{folder}", "--exists"}, Folder::OnServer, Run::Server, 0, ""},
    {"NamedExistsOnServerDown", QStringList{"{folder}", "--exists"} + kPassword, Folder::OnServerDown, Run::Server, 3,
     "nimmt kein Datenbankserver Verbindungen an"},
    {"NamedExistsWithCopy", {"{folder}", "--exists", "--copy-to-server", "{folder}"}, Folder::Database, Run::Embedded, 1,
     "Mit --exists wird nur geprüft"},
    {"FolderWithConfigured", QStringList{"--configured", "{folder}"} + kPassword, Folder::Empty, Run::Embedded, 1,
     "Mit --configured wird kein Verzeichnis angegeben."},
    {"ServerWithExists", {"--configured", "--exists", "--server", "dbname=hotel"}, Folder::Empty, Run::Embedded, 1,
     "Mit --server bitte das neue Datenverzeichnis und die Angaben zum Server angeben."},
    {"ServerWithoutDatabaseName", QStringList{"--configured", "--server", "host=db"} + kPassword, Folder::Empty,
     Run::Embedded, 1, "dbname="},
    {"Server", QStringList{"--configured", "{server}"} + kPassword, Folder::Empty, Run::Server, 0, "wurde angelegt"},
    {"ServerOnFilledFolder", QStringList{"--configured", "{server}"} + kPassword, Folder::Filled, Run::Server, 1,
     "nicht leer"},
    {"ServerUnreachable", QStringList{"--configured", "{unreachable}"} + kPassword, Folder::Empty, Run::Server, 1,
     "nimmt kein Datenbankserver Verbindungen an"},
};

class MkDataDirConfigured : public ::testing::TestWithParam<Case> {
protected:
    void SetUp() override
    {
        const Case& c = GetParam();
        if ((c.run == Run::Server) != dbtest::OnServer())
            GTEST_SKIP() << (c.run == Run::Server ? "runs against the server engine" : "runs on the embedded engine");
        m_root = testing_support::NewTempDir(QStringLiteral("configured"));
        for (const char* sub : {"home", "config", "share"})
            ASSERT_TRUE(QDir().mkpath(m_root + "/" + sub));
        // the test's own reads and writes of the registry go to the tool's file
        QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, m_root + "/config");
    }
    void TearDown() override
    {
        for (const QString& name : std::as_const(m_databases))
            dbtest::DropServerDatabase(name);
    }

    QString configFile() const { return m_root + "/config/Velmora/Tolvex Hotel.conf"; }

    QString readSetting() const
    {
        TRegistry reg(HKEY_CURRENT_USER);
        if (!reg.OpenKeyReadOnly(RegistryDirectoriesKey) || !reg.ValueExists(QStringLiteral("Database")))
            return QStringLiteral("<fehlt>");
        return reg.ReadString(QStringLiteral("Database"));
    }

    void writeSetting(const QString& value) const
    {
        TRegistry reg(HKEY_CURRENT_USER);
        ASSERT_TRUE(reg.OpenKey(RegistryDirectoriesKey, true));
        reg.WriteString(QStringLiteral("Database"), value);
    }

    QStringList serverWords(bool reachable)
    {
        QString database;
        QStringList words = dbtest::ServerWords(&database);
        m_databases << database;
        if (!reachable)
            for (QString& word : words)
                if (word.startsWith(QLatin1String("port=")))
                    word = QStringLiteral("port=1");
        return words;
    }

    // A data directory of a fresh database on the test server in folder, its file naming the
    // server as the folder kind asks.
    void makeServerDirectory(const QString& folder, Folder kind)
    {
        QString database;
        TServerConfig config = dbtest::NewServerDatabase(&database);
        m_databases << database;
        m_host = config.Host;
        QString error;
        ASSERT_TRUE(hotel_catalogue::CreateServerDataDirectory(folder, config, QStringLiteral("GEHEIM"),
                                                               hotel_catalogue::CurrentDBVersion, &error))
            << error.toStdString();
        if (kind == Folder::OnServerDown)
            config.Port = 1;
        if (kind == Folder::NeedsPassword || kind == Folder::PasswordInPgpass || kind == Folder::PasswordInOpenPgpass) {
            QString password;
            config.User = dbtest::PasswordRole(&password);
            if (kind != Folder::NeedsPassword) {
                QFile pgpass(pgpassFile());
                const QByteArray line = "*:*:*:" + config.User.toUtf8() + ":" + password.toUtf8() + "\n";
                ASSERT_TRUE(pgpass.open(QIODevice::WriteOnly) && pgpass.write(line) == line.size());
                pgpass.close();
                QFile::Permissions mode = QFile::ReadOwner | QFile::WriteOwner;
                if (kind == Folder::PasswordInOpenPgpass)
                    mode |= QFile::ReadGroup | QFile::ReadOther; // 0644: chmod 600 forgotten
                ASSERT_TRUE(pgpass.setPermissions(mode));
            }
        }
        ASSERT_TRUE(WriteServerConfig(folder, config, &error)) << error.toStdString();
    }

    QString pgpassFile() const { return m_root + "/home/.pgpass"; }

    QString m_root;
    QString m_host; // of the server file made

private:
    QStringList m_databases;
};

TEST_P(MkDataDirConfigured, LeavesTheSettingAsItWas)
{
    const Case& c = GetParam();
    const bool defaultPlace = c.folder == Folder::NeverStarted || c.folder == Folder::DefaultInSetting;
    // the place of the data directory of a workstation whose folder was never chosen
    const QString folder = defaultPlace ? m_root + "/share/Velmora/Tolvex Hotel/2012/Data" : m_root + "/Daten";
    if (c.folder != Folder::Missing && c.folder != Folder::NeverStarted) {
        ASSERT_TRUE(QDir().mkpath(folder));
    }
    const bool onServer = c.folder == Folder::OnServer || c.folder == Folder::OnServerDown
                          || c.folder == Folder::NeedsPassword || c.folder == Folder::PasswordInPgpass
                          || c.folder == Folder::PasswordInOpenPgpass;
    if (c.folder == Folder::Filled) {
        QFile file(folder + "/notiz.txt");
        ASSERT_TRUE(file.open(QIODevice::WriteOnly) && file.write("x") == 1);
    } else if (c.folder == Folder::Database) {
        QString error;
        ASSERT_TRUE(hotel_catalogue::CreateDataDirectory(folder, QStringLiteral("GEHEIM"),
                                                         hotel_catalogue::CurrentDBVersion, &error))
            << error.toStdString();
    } else if (onServer) {
        makeServerDirectory(folder, c.folder);
        if (HasFatalFailure())
            return;
    }
    const bool existed = QFileInfo::exists(folder);
    const QStringList before = QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot);
    // as the program stores a folder: with its separator; a workstation never started has none
    // yet, and the tool saves the default as the program does
    const QString setting = QDir::toNativeSeparators(folder + "/");
    if (c.folder == Folder::NeverStarted) {
        ASSERT_EQ(readSetting().toStdString(), "<fehlt>");
    } else {
        writeSetting(setting);
        ASSERT_TRUE(QFileInfo::exists(configFile()));
        ASSERT_EQ(readSetting().toStdString(), setting.toStdString());
    }

    QStringList args;
    for (const QString& arg : c.args) {
        if (arg == QLatin1String("{server}") || arg == QLatin1String("{unreachable}"))
            args << serverWords(arg == QLatin1String("{server}"));
        else if (arg == QLatin1String("{folder}"))
            args << folder;
        else
            args << arg;
    }
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("HOME"), m_root + "/home");
    env.insert(QStringLiteral("XDG_CONFIG_HOME"), m_root + "/config");
    env.insert(QStringLiteral("XDG_DATA_HOME"), m_root + "/share");
    env.remove(QStringLiteral("HOTEL_ADMIN_PASSWORD"));
    // the server's password only from the password file of the tool's HOME
    env.remove(QStringLiteral("PGPASSWORD"));
    env.insert(QStringLiteral("PGPASSFILE"), pgpassFile());
    QProcess tool;
    tool.setProcessEnvironment(env);
    tool.start(QStringLiteral(HOTEL_MKDATADIR), args);
    ASSERT_TRUE(tool.waitForFinished(50000)) << "the tool did not end";
    ASSERT_EQ(tool.exitStatus(), QProcess::NormalExit);
    const QString out = QString::fromUtf8(tool.readAllStandardOutput());
    const QString err = QString::fromUtf8(tool.readAllStandardError());
    EXPECT_EQ(tool.exitCode(), c.exitCode) << err.toStdString();
    const QString& text = c.exitCode == 0 ? out : err;
    const QString part = QString::fromUtf8(c.outputPart)
                             .replace("{folder}", QDir::toNativeSeparators(folder))
                             .replace("{host}", m_host);
    EXPECT_TRUE(text.contains(part)) << text.toStdString() << "\nexpected: " << part.toStdString();
    if (c.exitCode == 3 || c.exitCode == 4) {
        EXPECT_TRUE(err.contains(QDir::toNativeSeparators(folder))) << err.toStdString();
    }

    EXPECT_EQ(readSetting().toStdString(), setting.toStdString());
    // a check that finds no database (or none to open), a refusal or a failure makes nothing
    const bool check = c.args.contains("--exists");
    if (c.exitCode != 0) {
        EXPECT_EQ(QFileInfo::exists(folder), existed);
        EXPECT_EQ(QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot).join(' ').toStdString(),
                  before.join(' ').toStdString());
    }
    // a directory made went to the configured folder, not to another place
    if (c.exitCode == 0 && !check && (c.folder == Folder::Empty || c.folder == Folder::NeverStarted)) {
        EXPECT_TRUE(out.contains(QDir::toNativeSeparators(folder))) << out.toStdString();
        EXPECT_TRUE(DataDirectoryHasDatabase(folder));
        EXPECT_EQ(HasServerConfig(folder), c.run == Run::Server);
    }
}

INSTANTIATE_TEST_SUITE_P(Cases, MkDataDirConfigured, ::testing::ValuesIn(kCases),
                         [](const ::testing::TestParamInfo<Case>& info) { return std::string(info.param.name); });

} // namespace
