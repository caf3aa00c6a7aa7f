// A second workstation for the number-range tests: opens the data directory
// given on the command line and obeys one command per line on standard input:
//   lock TABLE FIELD     holds the number-range row in edit (its record lock)
//   release              cancels that edit
//   trylock TABLE FIELD  answers FREE or BUSY without keeping the lock
//   draw TABLE FIELD     inserts a record numbered by the ranges and posts it
//   reserve TABLE FIELD  inserts a record and numbers it, but does not post it
//   lockrow TABLE FIELD N   holds the row of TABLE whose FIELD is N in edit (released by release)
//   quit
// Each command answers with one line (LOCKED, DONE, FREE, BUSY, NUMBER n, ERROR ...).
#include "DBTables.h"
#include "Dialogs.h"
#include "NumKreis.h"
#include "SecondProcess.h"

#include <QCoreApplication>

#include <cstdio>
#include <iostream>
#include <string>

using testing_support::Reply;

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    if (args.size() < 2) {
        std::fprintf(stderr, "usage: numkreis_second_process <dir>\n");
        return 2;
    }
    // No one answers here: a question counts as No, a message as read.
    SetMessageHandler([](const MessageRequest& r) {
        std::fprintf(stderr, "message: %s\n", qPrintable(r.text));
        return static_cast<int>(r.buttons & mbNo ? mrNo : mrOk);
    });
    try {
        TDatabase db;
        db.SetDatabaseName(QStringLiteral("dbHotel"));
        db.SetDirectory(args.at(1));
        db.Open();
        TNummernKreise ranges(QStringLiteral("dbHotel"), QStringLiteral("Nummern.db"));
        if (!ranges.Open()) {
            Reply(QStringLiteral("ERROR open"));
            return 1;
        }
        TTable holder;
        holder.SetDatabaseName(QStringLiteral("dbHotel"));
        holder.SetTableName(QStringLiteral("Nummern.db"));
        holder.Open();
        TTable target;
        TTable row;
        Reply(QStringLiteral("READY"));

        std::string raw;
        while (std::getline(std::cin, raw)) {
            const QStringList cmd = QString::fromStdString(raw).split(QLatin1Char(' '), Qt::SkipEmptyParts);
            if (cmd.isEmpty())
                continue;
            const QString verb = cmd.at(0);
            try {
                if (verb == QLatin1String("quit")) {
                    break;
                } else if (verb == QLatin1String("lock") || verb == QLatin1String("trylock")) {
                    if (!holder.FindKey({cmd.value(1), cmd.value(2)})) {
                        Reply(QStringLiteral("ERROR notfound"));
                        continue;
                    }
                    try {
                        holder.Edit();
                    } catch (const EDBEngineError& e) {
                        if (e.ErrorCode() == DBIERR_LOCKED) {
                            Reply(QStringLiteral("BUSY"));
                            continue;
                        }
                        throw;
                    }
                    if (verb == QLatin1String("trylock")) {
                        holder.Cancel();
                        Reply(QStringLiteral("FREE"));
                    } else {
                        Reply(QStringLiteral("LOCKED"));
                    }
                } else if (verb == QLatin1String("lockrow")) {
                    row.Close();
                    row.SetDatabaseName(QStringLiteral("dbHotel"));
                    row.SetTableName(cmd.value(1));
                    row.Open();
                    if (!row.Locate(cmd.value(2), cmd.value(3).toInt())) {
                        Reply(QStringLiteral("ERROR notfound"));
                        continue;
                    }
                    row.Edit();
                    Reply(QStringLiteral("LOCKED"));
                } else if (verb == QLatin1String("release")) {
                    holder.Cancel();
                    if (row.Active())
                        row.Cancel();
                    Reply(QStringLiteral("DONE"));
                } else if (verb == QLatin1String("draw") || verb == QLatin1String("reserve")) {
                    if (target.State() == dsInsert)
                        target.Cancel();
                    target.Close();
                    target.SetDatabaseName(QStringLiteral("dbHotel"));
                    target.SetTableName(cmd.value(1));
                    target.BeforePost = [&ranges](TDataSet* ds) {
                        if (!ranges.AssignNumbers(ds))
                            Abort();
                    };
                    target.Open();
                    target.Insert();
                    if (verb == QLatin1String("draw")) {
                        target.Post();
                    } else if (!ranges.AssignNumbers(&target)) {
                        Reply(QStringLiteral("ERROR refused"));
                        continue;
                    }
                    Reply(QStringLiteral("NUMBER %1").arg(target.FieldByName(cmd.value(2))->AsInteger()));
                } else {
                    Reply(QStringLiteral("ERROR unknown"));
                }
            } catch (const EDBEngineError& e) {
                Reply(QStringLiteral("ERROR %1 %2").arg(e.ErrorCode()).arg(e.Message()));
            } catch (const Exception& e) {
                Reply(QStringLiteral("ERROR %1").arg(e.Message()));
            }
        }
    } catch (const Exception& e) {
        Reply(QStringLiteral("ERROR %1").arg(e.Message()));
        return 1;
    }
    return 0;
}
