// A second workstation for the dataset tests: opens the data directory given on
// the command line and holds a record lock or just its session, driven by
// commands on standard input ("post", "cancel", "quit"); "sql" runs one
// statement (third argument) and ends; "number" waits for "go", then adds as
// many bookings (third argument) as told, each numbered by the engine.
#include "DBTables.h"
#include "SecondProcess.h"

#include <QCoreApplication>
#include <QTextStream>

#include <cstdio>
#include <iostream>
#include <string>

using testing_support::Reply;

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    if (args.size() < 3) {
        std::fprintf(stderr, "usage: db_second_process lock|session|sql|number <dir> [table key | statement | count]\n");
        return 2;
    }
    const QString mode = args.at(1);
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
