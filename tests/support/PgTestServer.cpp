#include "PgTestServer.h"

#include <QRandomGenerator>

#include <libpq-fe.h>

#include <stdexcept>

namespace dbtest {

namespace {

QByteArray Maintenance() { return qgetenv("HOTEL_TEST_PG"); }

void Run(const QString& sql)
{
    PGconn* c = PQconnectdb(Maintenance().constData());
    if (PQstatus(c) != CONNECTION_OK) {
        const std::string why = PQerrorMessage(c);
        PQfinish(c);
        throw std::runtime_error("test server: " + why);
    }
    PGresult* r = PQexec(c, sql.toUtf8().constData());
    const bool ok = PQresultStatus(r) == PGRES_COMMAND_OK;
    const std::string why = PQresultErrorMessage(r);
    PQclear(r);
    PQfinish(c);
    if (!ok) throw std::runtime_error("test server: " + why);
}

} // namespace

bool OnServer() { return qgetenv("HOTEL_TEST_ENGINE") == "pg"; }
bool ServerAvailable() { return !Maintenance().isEmpty(); }

TServerConfig NewServerDatabase(QString* name)
{
    const QString database = QStringLiteral("hotel_t_%1").arg(QRandomGenerator::global()->generate64(), 16, 16, QLatin1Char('0'));
    Run(QStringLiteral("CREATE DATABASE %1").arg(database));
    TServerConfig config;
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

QStringList ServerWords(QString* name)
{
    const TServerConfig config = NewServerDatabase(name);
    return {QStringLiteral("--server"), "host=" + config.Host, "port=" + QString::number(config.Port),
            "dbname=" + config.Database, "user=" + config.User};
}

QStringList ServerWordsWhenOnServer() { return OnServer() ? ServerWords() : QStringList(); }

QString PrepareServerDirectory(const QString& dir)
{
    QString name;
    const TServerConfig config = NewServerDatabase(&name);
    QString error;
    if (!WriteServerConfig(dir, config, &error)) throw std::runtime_error(error.toStdString());
    return name;
}

void DropServerDatabase(const QString& name)
{
    if (!name.isEmpty()) Run(QStringLiteral("DROP DATABASE IF EXISTS %1 WITH (FORCE)").arg(name));
}

} // namespace dbtest
