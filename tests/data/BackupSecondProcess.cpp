// A second workstation that keeps posting while a backup runs: opens the data
// directory given on the command line, creates its own table and commits one
// numbered row after another, printing each number once committed, until killed.
#include "DBTables.h"
#include "SecondProcess.h"

#include <QCoreApplication>

#include <cstdio>

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    if (app.arguments().size() < 2) {
        std::fprintf(stderr, "usage: backup_second_process <dir>\n");
        return 2;
    }
    try {
        TDatabase db;
        db.SetDatabaseName(QStringLiteral("dbHotel"));
        db.SetDirectory(app.arguments().at(1));
        db.Open();
        db.ExecSQL(QStringLiteral("CREATE TABLE IF NOT EXISTS Posten (Nr INTEGER PRIMARY KEY, Text VARCHAR(40))"));
        for (int nr = 1;; ++nr) {
            // Two statements per commit: a snapshot must never hold half of one.
            db.StartTransaction();
            db.ExecSQL(QStringLiteral("INSERT INTO Posten (Nr, Text) VALUES (:nr, :text)"),
                       {{QStringLiteral("nr"), nr}, {QStringLiteral("text"), QStringLiteral("Posten %1").arg(nr)}});
            db.ExecSQL(QStringLiteral("UPDATE Posten SET Text = Text || ' gebucht' WHERE Nr = :nr"), {{QStringLiteral("nr"), nr}});
            db.Commit();
            testing_support::Reply(QString::number(nr));
        }
    } catch (const Exception& e) {
        std::fprintf(stderr, "%s\n", e.what());
        return 1;
    }
}
