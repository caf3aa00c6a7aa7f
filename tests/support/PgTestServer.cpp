/*
 * Gives tests PostgreSQL databases, all reached through the connection string in HOTEL_TEST_PG.
 * Run opens one short libpq connection per statement and throws std::runtime_error when it fails.
 * NewServerDatabase creates a randomly named database and copies host, port and user from that
 * string into a TServerConfig; the other helpers build on it. PrivateServer makes, starts and
 * later removes its own cluster in a temporary folder. It points HOTEL_TEST_PG at that cluster for
 * its lifetime and puts the previous value back when destroyed.
 */
#include "PgTestServer.h"

#include "DBTables.h"

#include <QCollator>
#include <QDir>
#include <QFileInfo>
#include <QProcess>
#include <QRandomGenerator>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <libpq-fe.h>

#include <algorithm>
#include <stdexcept>
#include <unistd.h>

namespace dbtest {

namespace {

// Empty when the variable is unset, which makes ServerAvailable false.
QByteArray Maintenance() { return qgetenv("HOTEL_TEST_PG"); }

// Queries that return rows need PGRES_TUPLES_OK as expected, because the default accepts only
// commands.
void Run(const QString& sql, ExecStatusType expected = PGRES_COMMAND_OK)
{
    PGconn* c = PQconnectdb(Maintenance().constData());
    if (PQstatus(c) != CONNECTION_OK) {
        const std::string why = PQerrorMessage(c);
        PQfinish(c);
        throw std::runtime_error("test server: " + why);
    }
    PGresult* r = PQexec(c, sql.toUtf8().constData());
    const bool ok = PQresultStatus(r) == expected;
    const std::string why = PQresultErrorMessage(r);
    PQclear(r);
    PQfinish(c);
    // The message is copied and the connection closed before throwing, so a failure leaves no open
    // connection.
    if (!ok) throw std::runtime_error("test server: " + why);
}

} // namespace

bool OnServer() { return qgetenv("HOTEL_TEST_ENGINE") == "pg"; }
bool ServerAvailable() { return !Maintenance().isEmpty(); }

TServerConfig NewServerDatabase(QString* name)
{
    // "hotel_t_" plus a 64-bit random number as 16 zero-padded lowercase hex digits, e.g. 255
    // gives hotel_t_00000000000000ff; that is a plain lowercase identifier, so it needs no
    // quoting.
    const QString database = QStringLiteral("hotel_t_%1").arg(QRandomGenerator::global()->generate64(), 16, 16, QLatin1Char('0'));
    Run(QStringLiteral("CREATE DATABASE %1").arg(database));
    TServerConfig config;
    // Only host, port and user are copied; the database is replaced with the new one, and keys
    // absent from the string keep the TServerConfig defaults.
    PQconninfoOption* options = PQconninfoParse(Maintenance().constData(), nullptr);
    for (PQconninfoOption* o = options; o && o->keyword; ++o) {
        if (!o->val) continue;
        const QString value = QString::fromUtf8(o->val);
        if (qstrcmp(o->keyword, "host") == 0) config.Host = value;
        else if (qstrcmp(o->keyword, "port") == 0) config.Port = value.toInt();
        else if (qstrcmp(o->keyword, "user") == 0) config.User = value;
    }
    PQconninfoFree(options);
    config.Database = database;
    if (name) *name = database;
    return config;
}

// Creates a new database on each call and returns command-line words naming it.
QStringList ServerWords(QString* name)
{
    const TServerConfig config = NewServerDatabase(name);
    return {QStringLiteral("--server"), "host=" + config.Host, "port=" + QString::number(config.Port),
            "dbname=" + config.Database, "user=" + config.User};
}

// Off the server engine the list is empty and no database is made.
QStringList ServerWordsWhenOnServer() { return OnServer() ? ServerWords() : QStringList(); }

// Creates a new database and writes its configuration into dir. It throws with the writer's error
// text, and returns the name so the caller can drop it later.
QString PrepareServerDirectory(const QString& dir)
{
    QString name;
    const TServerConfig config = NewServerDatabase(&name);
    QString error;
    if (!WriteServerConfig(dir, config, &error)) throw std::runtime_error(error.toStdString());
    return name;
}

// One fixed role name and password for every caller.
QString PasswordRole(QString* password)
{
    const QString name = QStringLiteral("hotel_password");
    const QString secret = QStringLiteral("Rezeption-7");
    // test processes running at once may each make it: the second one's duplicate is no failure
    Run(QStringLiteral("DO $$BEGIN CREATE ROLE %1 LOGIN SUPERUSER PASSWORD '%2'; "
                       "EXCEPTION WHEN duplicate_object OR unique_violation THEN NULL; END$$")
            .arg(name, secret));
    if (password) *password = secret;
    return name;
}

void DropServerDatabase(const QString& name)
{
    // An empty name does nothing; FORCE ends the database's open connections so the drop succeeds.
    if (!name.isEmpty()) Run(QStringLiteral("DROP DATABASE IF EXISTS %1 WITH (FORCE)").arg(name));
}

qint64 ServerProcessOf(TDatabase& db)
{
    TQuery q;
    q.SetDatabase(&db);
    q.SQL().SetText(QStringLiteral("select pg_backend_pid()"));
    q.Open();
    // The PostgreSQL process serving db's own connection.
    return q.Fields(0)->AsInteger();
}

void EndServerProcess(qint64 pid)
{
    // pg_terminate_backend returns a row, hence the tuples status; it waits up to 10000 ms.
    Run(QStringLiteral("select pg_terminate_backend(%1, 10000)").arg(pid), PGRES_TUPLES_OK);
}

// Prefers the folder of initdb on the PATH, with links resolved. It then tries
// /usr/lib/postgresql/<version>/bin from the highest version down, comparing numerically so "16"
// comes before "9". The first folder holding both initdb and pg_ctl as executables wins.
QString ServerPrograms()
{
    QStringList candidates;
    const QString initdb = QStandardPaths::findExecutable(QStringLiteral("initdb"));
    if (!initdb.isEmpty()) candidates << QFileInfo(QFileInfo(initdb).canonicalFilePath()).absolutePath();
    QStringList versions = QDir(QStringLiteral("/usr/lib/postgresql")).entryList(QDir::Dirs | QDir::NoDotAndDotDot);
    QCollator numeric;
    numeric.setNumericMode(true);
    std::sort(versions.begin(), versions.end(), [&](const QString& a, const QString& b) { return numeric.compare(a, b) > 0; });
    for (const QString& v : versions) candidates << QStringLiteral("/usr/lib/postgresql/%1/bin").arg(v);
    for (const QString& d : candidates)
        if (QFileInfo(d + QStringLiteral("/initdb")).isExecutable() && QFileInfo(d + QStringLiteral("/pg_ctl")).isExecutable()) return d;
    throw std::runtime_error("test server: the PostgreSQL server programs are not installed");
}

// The previous connection string is kept so the destructor can put it back.
PrivateServer::PrivateServer() : m_bin(ServerPrograms()), m_before(Maintenance())
{
    // as root beside the shared one in /tmp: the user nobody cannot enter the test's own temporary folder
    QTemporaryDir root((::getuid() == 0 ? QStringLiteral("/tmp") : QDir::tempPath()) + QStringLiteral("/hotel-pg-own-XXXXXX"));
    if (!root.isValid()) throw std::runtime_error("private test server: no temporary folder");
    // The destructor removes the folder itself.
    root.setAutoRemove(false);
    m_root = root.path();
    // PostgreSQL refuses to run as root
    if (::getuid() == 0 && QProcess::execute(QStringLiteral("chown"), {QStringLiteral("nobody:"), m_root}) != 0)
        throw std::runtime_error("private test server: the folder cannot be handed to nobody");
    // Trust authentication and no syncing to disk, for a local throwaway cluster.
    Ctl({QStringLiteral("initdb"), QStringLiteral("-D"), m_root + QStringLiteral("/data"), QStringLiteral("-U"), QStringLiteral("hotel_test"),
         QStringLiteral("--auth=trust"), QStringLiteral("--encoding=UTF8"), QStringLiteral("--locale=C.UTF-8"), QStringLiteral("--no-sync")});
    // An empty listen_addresses disables TCP, so the server is reached only through the socket in
    // m_root. Durability is switched off, and pg_ctl waits up to 60 s for the start.
    Ctl({QStringLiteral("pg_ctl"), QStringLiteral("start"), QStringLiteral("-D"), m_root + QStringLiteral("/data"), QStringLiteral("-w"),
         QStringLiteral("-t"), QStringLiteral("60"), QStringLiteral("-l"), m_root + QStringLiteral("/server.log"), QStringLiteral("-o"),
         QStringLiteral("-c listen_addresses='' -k '%1' -c fsync=off -c synchronous_commit=off -c full_page_writes=off").arg(m_root)});
    // The host is the socket folder; the port names the socket file in it.
    qputenv("HOTEL_TEST_PG", QStringLiteral("host=%1 port=5432 dbname=postgres user=hotel_test").arg(m_root).toUtf8());
}

PrivateServer::~PrivateServer()
{
    // Restored first, so it is back even if stopping fails.
    qputenv("HOTEL_TEST_PG", m_before);
    try {
        Ctl({QStringLiteral("pg_ctl"), QStringLiteral("stop"), QStringLiteral("-D"), m_root + QStringLiteral("/data"),
             QStringLiteral("-m"), QStringLiteral("immediate"), QStringLiteral("-w")});
    } catch (const std::exception&) {
        // the folder goes all the same
    }
    // Removed whether or not the stop succeeded.
    QDir(m_root).removeRecursively();
}

void PrivateServer::Restart()
{
    Ctl({QStringLiteral("pg_ctl"), QStringLiteral("restart"), QStringLiteral("-D"), m_root + QStringLiteral("/data"),
         QStringLiteral("-m"), QStringLiteral("fast"), QStringLiteral("-w"), QStringLiteral("-t"), QStringLiteral("60")});
}

void PrivateServer::Ctl(const QStringList& args)
{
    QProcess p;
    p.setWorkingDirectory(QStringLiteral("/"));
    p.setProcessChannelMode(QProcess::MergedChannels);
    // The first word names a program in the server programs folder; the rest are its arguments.
    const QString program = m_bin + QLatin1Char('/') + args.first();
    // Under root the program runs as nobody through runuser.
    if (::getuid() == 0)
        p.start(QStringLiteral("runuser"), QStringList{QStringLiteral("-u"), QStringLiteral("nobody"), QStringLiteral("--"), program} + args.mid(1));
    else
        p.start(program, args.mid(1));
    // A run over 90 s, a crash or a nonzero exit throws, with the program's merged output in the
    // message.
    if (!p.waitForFinished(90000) || p.exitStatus() != QProcess::NormalExit || p.exitCode() != 0)
        throw std::runtime_error("private test server: " + args.first().toStdString() + " failed: " + p.readAll().toStdString());
}

} // namespace dbtest
