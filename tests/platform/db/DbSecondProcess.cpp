// A second workstation for the dataset tests: opens the data directory given on
// the command line and holds a record lock or just its session, driven by
// commands on standard input ("post", "cancel", "quit"); "sql" runs one
// statement (third argument) and ends; "number" waits for "go", then adds as
// many bookings (third argument) as told, each numbered by the engine; "cut" ends a server
// process between two exchanges of the test process (see CutBetweenExchanges).
#include "DBTables.h"
#include "SecondProcess.h"
#include "ServerConfig.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QScopeGuard>
#include <QTextStream>
#include <QThread>

#include <libpq-fe.h>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <functional>
#include <iostream>
#include <string>

using testing_support::Reply;

namespace {

// The first value of a statement's answer ("t", "f", ...); empty when it failed.
QByteArray Ask(PGconn* conn, const char* sql, const QByteArray& param = {})
{
    const char* values[] = {param.constData()};
    PGresult* r = PQexecParams(conn, sql, param.isNull() ? 0 : 1, nullptr, values, nullptr, nullptr, 0);
    const ExecStatusType st = PQresultStatus(r);
    QByteArray out;
    if (st == PGRES_TUPLES_OK && PQntuples(r) > 0) out = PQgetvalue(r, 0, 0);
    else if (st == PGRES_COMMAND_OK) out = "ok";
    PQclear(r);
    return out;
}

// Waits until the check holds; false when it did not within 20 seconds.
bool Until(const std::function<bool()>& check)
{
    const QDeadlineTimer deadline(20000);
    while (!check()) {
        if (deadline.hasExpired()) return false;
        QThread::msleep(2);
    }
    return true;
}

// Ends the server process `backend` of the test process `client` right after it answered an
// exchange, before the client reads the answer: the table is held locked until the exchange
// waits for it; then the client is stopped, the table let go, the server process ended once
// it answered and is gone, and the client let go on. It finds the answer and the connection's
// end together, as after an end between two of its exchanges. "DONE" or "ERROR <step>".
QString CutBetweenExchanges(const QString& dir, const QString& table, qint64 backend, pid_t client)
{
    TServerConfig config;
    QString error;
    if (!ReadServerConfig(dir, config, &error)) return QStringLiteral("ERROR config ") + error;
    PGconn* conn = PQconnectdb(config.ConnectionString().toUtf8().constData());
    const auto finish = qScopeGuard([conn] { PQfinish(conn); });
    if (PQstatus(conn) != CONNECTION_OK) return QStringLiteral("ERROR connect");
    const QByteArray lock = "LOCK TABLE \"" + table.toUtf8() + "\" IN ACCESS EXCLUSIVE MODE";
    if (Ask(conn, "BEGIN") != "ok" || Ask(conn, lock.constData()) != "ok") return QStringLiteral("ERROR lock");
    Reply(QStringLiteral("READY"));
    const QByteArray pid = QByteArray::number(backend);
    if (!Until([&] { return Ask(conn, "SELECT pg_backend_pid() = ANY (pg_blocking_pids($1))", pid) == "t"; }))
        return QStringLiteral("ERROR wait");
    if (::kill(client, SIGSTOP) != 0) return QStringLiteral("ERROR stop");
    const auto resume = qScopeGuard([client] { ::kill(client, SIGCONT); });
    if (Ask(conn, "COMMIT") != "ok") return QStringLiteral("ERROR release");
    // each statement a transaction of its own: the activity is read afresh
    if (!Until([&] { return Ask(conn, "SELECT state = 'idle in transaction' FROM pg_stat_activity WHERE pid = $1", pid) == "t"; }))
        return QStringLiteral("ERROR answer");
    if (Ask(conn, "SELECT pg_terminate_backend($1)", pid) != "t") return QStringLiteral("ERROR terminate");
    // gone from the server's list a moment before its end closes the connection
    if (!Until([&] { return ::kill(static_cast<pid_t>(backend), 0) != 0 && errno == ESRCH; })) return QStringLiteral("ERROR end");
    return QStringLiteral("DONE");
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    if (args.size() < 3) {
        std::fprintf(stderr, "usage: db_second_process lock|session|sql|number|cut <dir> "
                             "[table key | statement | count | table serverpid clientpid]\n");
        return 2;
    }
    const QString mode = args.at(1);
    if (mode == QLatin1String("cut")) {
        Reply(CutBetweenExchanges(args.at(2), args.value(3), args.value(4).toLongLong(), static_cast<pid_t>(args.value(5).toLongLong())));
        return 0;
    }
    try {
        TDatabase db;
        db.SetDatabaseName(QStringLiteral("dbHotel"));
        db.SetDirectory(args.at(2));
        db.Open();
        if (mode == QLatin1String("sql")) {
            Reply(QStringLiteral("DONE %1").arg(db.ExecSQL(args.value(3))));
            return 0;
        }
        TTable table;
        if (mode == QLatin1String("number")) {
            table.SetDatabaseName(QStringLiteral("dbHotel"));
            table.SetTableName(QStringLiteral("BUCHUNG"));
            table.Open();
            std::printf("READY\n");
            std::fflush(stdout);
            std::string go;
            std::getline(std::cin, go);
            const int count = args.value(3).toInt();
            for (int i = 0; i < count; ++i) {
                table.Insert();
                table.FieldByName(QStringLiteral("Knd-Nr."))->SetAsInteger(1);
                table.Post();
            }
            std::printf("DONE %d\n", count);
            std::fflush(stdout);
            return 0;
        }
        if (mode == QLatin1String("lock")) {
            table.SetDatabaseName(QStringLiteral("dbHotel"));
            table.SetTableName(args.value(3));
            table.Open();
            if (!table.FindKey({args.value(4).toInt()})) {
                Reply(QStringLiteral("NOTFOUND"));
                return 3;
            }
            table.Edit();
        }
        Reply(QStringLiteral("READY"));
        std::string line;
        while (std::getline(std::cin, line)) {
            if (line == "post") {
                table.FieldByName(QStringLiteral("Name"))->SetAsString(QStringLiteral("Zweiter Platz"));
                table.Post();
            } else if (line == "cancel") {
                table.Cancel();
            } else if (line == "quit") {
                break;
            }
            Reply(QStringLiteral("DONE"));
        }
    } catch (const EDBEngineError& e) {
        Reply(QStringLiteral("ERROR %1 %2").arg(e.ErrorCode()).arg(QString::fromUtf8(e.what())));
        return 1;
    } catch (const Exception& e) {
        Reply(QStringLiteral("ERROR %1").arg(QString::fromUtf8(e.what())));
        return 1;
    }
    return 0;
}
