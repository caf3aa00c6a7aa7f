// A second workstation that keeps posting while a backup runs: opens the data
// directory given on the command line, creates its own table (in the layout) and commits one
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
        // A table of the layout, so that a copy of the database by its tables holds it on either engine.
        if (!db.TableExists(QStringLiteral("Posten")))
            db.CreateTable(TableDef{QStringLiteral("Posten"), QStringLiteral("POSTEN.DB"),
                                    {schema::F("Nr", TFieldType::ftInteger, 0, true), schema::F("Text", TFieldType::ftString, 40)},
                                    {QStringLiteral("Nr")}});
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
