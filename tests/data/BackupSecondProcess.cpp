// The second workstation of the backup tests, on the data directory given on the command line:
//   backup_second_process <dir>
//     keeps posting while a backup runs: creates its own tables (in the layout) and commits one
//     numbered row after another, each with the count kept in a second table, printing each
//     number once committed, until killed;
//   backup_second_process backup <dir> <archive>
//     writes a backup of the directory, prints "HALF" once the archive is partly written and
//     waits there for a line on its standard input (to be killed or let go on), then "DONE n".
#include "BackupArchive.h"
#include "DBTables.h"
#include "SecondProcess.h"

#include <QCoreApplication>

#include <cstdio>
#include <iostream>
#include <string>

namespace {

int Backup(const QString& dir, const QString& archive)
{
    bool halfway = false;
    ZipCallbacks callbacks;
    callbacks.Progress = [&](double done) {
        if (halfway || done <= 0.0)
            return;
        halfway = true;
        testing_support::Reply(QStringLiteral("HALF"));
        std::string line;
        std::getline(std::cin, line);
    };
    const int stored = WriteBackup(dir, CollectBackupFiles(dir), archive, QString(), callbacks);
    testing_support::Reply(QStringLiteral("DONE %1").arg(stored));
    return 0;
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    if (args.size() < 2) {
        std::fprintf(stderr, "usage: backup_second_process <dir> | backup <dir> <archive>\n");
        return 2;
    }
    try {
        if (args.at(1) == QLatin1String("backup"))
            return Backup(args.value(2), args.value(3));
        TDatabase db;
        db.SetDatabaseName(QStringLiteral("dbHotel"));
        db.SetDirectory(args.at(1));
        db.Open();
        // Tables of the layout, so that a copy of the database by its tables holds them on either engine.
        if (!db.TableExists(QStringLiteral("Posten")))
            db.CreateTable(TableDef{QStringLiteral("Posten"), QStringLiteral("POSTEN.DB"),
                                    {schema::F("Nr", TFieldType::ftInteger, 0, true), schema::F("Text", TFieldType::ftString, 40)},
                                    {QStringLiteral("Nr")}, {}, {}, {}, QString()});
        if (!db.TableExists(QStringLiteral("Stand"))) {
            db.CreateTable(TableDef{QStringLiteral("Stand"), QStringLiteral("STAND.DB"),
                                    {schema::F("Schluessel", TFieldType::ftInteger, 0, true), schema::F("Anzahl", TFieldType::ftInteger)},
                                    {QStringLiteral("Schluessel")}, {}, {}, {}, QString()});
            db.ExecSQL(QStringLiteral("INSERT INTO Stand (Schluessel, Anzahl) VALUES (1, 0)"));
        }
        for (int nr = 1;; ++nr) {
            // Statements on two tables per commit: a snapshot must never hold part of one.
            db.StartTransaction();
            db.ExecSQL(QStringLiteral("INSERT INTO Posten (Nr, Text) VALUES (:nr, :text)"),
                       {{QStringLiteral("nr"), nr}, {QStringLiteral("text"), QStringLiteral("Posten %1").arg(nr)}});
            db.ExecSQL(QStringLiteral("UPDATE Posten SET Text = Text || ' gebucht' WHERE Nr = :nr"), {{QStringLiteral("nr"), nr}});
            db.ExecSQL(QStringLiteral("UPDATE Stand SET Anzahl = Anzahl + 1 WHERE Schluessel = 1"));
            db.Commit();
            testing_support::Reply(QString::number(nr));
        }
    } catch (const Exception& e) {
        std::fprintf(stderr, "%s\n", e.what());
        return 1;
    }
}
