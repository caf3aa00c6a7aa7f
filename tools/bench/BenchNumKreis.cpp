// Running numbers under load: several processes insert bookings into one data
// directory at the same time, each numbered from the shared number range.
// Checks that the numbers are distinct and consecutive (no duplicate, no gap)
// and reports the inserts per second of all processes together. The data
// directory is made afresh by the setup routine and removed afterwards.
//
//   hotel_bench_numkreis [--processes N] [--count M]
#include "DBTables.h"
#include "DataDirSetup.h"
#include "Dialogs.h"
#include "NumKreis.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QProcess>
#include <QSet>
#include <QTemporaryDir>

#include <cstdio>
#include <iostream>
#include <memory>
#include <string>
#include <vector>

namespace {

int worker(const QString& dir, int count)
{
    // Each message box is printed to stderr and answered No, so a worker never waits on a dialog.
    SetMessageHandler([](const MessageRequest& r) {
        std::fprintf(stderr, "message: %s\n", qPrintable(r.text));
        return static_cast<int>(mrNo);
    });
    try {
        TDatabase db;
        db.SetDatabaseName(QStringLiteral("dbHotel"));
        db.SetDirectory(dir);
        db.Open();
        TNummernKreise ranges(QStringLiteral("dbHotel"), QStringLiteral("Nummern.db"));
        if (!ranges.Open())
            return 1;
        TTable buchung;
        buchung.SetDatabaseName(QStringLiteral("dbHotel"));
        buchung.SetTableName(QStringLiteral("BUCHUNG.DB"));
        // Each post takes the next number of the shared range; if none can be assigned, Abort
        // stops the post.
        buchung.BeforePost = [&ranges](TDataSet* ds) {
            if (!ranges.AssignNumbers(ds))
                Abort();
        };
        buchung.Open();
        // READY tells the parent that the tables are open. The worker then blocks on stdin until
        // the go line, so opening costs stay out of the timed part and all workers start inserting
        // together.
        std::printf("READY\n");
        std::fflush(stdout);
        std::string go;
        std::getline(std::cin, go);
        for (int i = 0; i < count; ++i) {
            buchung.Insert();
            // Customer 1 is the row that the parent inserts before it starts any worker.
            buchung.FieldByName(QStringLiteral("Knd-Nr."))->SetAsInteger(1);
            buchung.FieldByName(QStringLiteral("Reserv.-Datum"))->SetAsDateTime(Date());
            buchung.FieldByName(QStringLiteral("Bemerkung"))->SetAsString(QStringLiteral("Lastprobe"));
            buchung.Post();
        }
    } catch (const Exception& e) {
        std::fprintf(stderr, "worker failed: %s\n", e.what());
        return 1;
    }
    return 0;
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    // The same binary serves as worker, started by the parent with --worker DIR COUNT.
    if (args.value(1) == QLatin1String("--worker"))
        return worker(args.value(2), args.value(3).toInt());

    int processes = 4;
    int count = 1000;
    // Options are read in pairs. An unknown pair or a trailing lone argument is ignored, and a
    // non-numeric value becomes 0.
    for (int i = 1; i + 1 < args.size(); i += 2) {
        if (args.at(i) == QLatin1String("--processes"))
            processes = args.at(i + 1).toInt();
        else if (args.at(i) == QLatin1String("--count"))
            count = args.at(i + 1).toInt();
    }

    QTemporaryDir tmp;
    const QString dir = tmp.path() + QStringLiteral("/Daten/");
    QString error;
    if (!hotel_catalogue::CreateDataDirectory(dir, QStringLiteral("geheim"), hotel_catalogue::CurrentDBVersion, &error)) {
        std::fprintf(stderr, "setup failed: %s\n", qPrintable(error));
        return 2;
    }
    {
        TDatabase db;
        db.SetDatabaseName(QStringLiteral("setup"));
        db.SetDirectory(dir);
        db.ExecSQL(QStringLiteral("insert into \"KUNDE.DB\" (\"Nummer\", \"Name\") values (1, 'Lastprobe')"));
    }

    std::vector<std::unique_ptr<QProcess>> workers;
    for (int i = 0; i < processes; ++i) {
        auto p = std::make_unique<QProcess>();
        // Worker stderr goes straight to this console, while stdout stays readable for the READY
        // line.
        p->setProcessChannelMode(QProcess::ForwardedErrorChannel);
        p->start(QCoreApplication::applicationFilePath(), {QStringLiteral("--worker"), dir, QString::number(count)});
        // Workers are started one after another. Each must print READY within 10 s, or the run
        // ends with 2, the code also used for a failed setup.
        if (!p->waitForStarted(10000) || !p->waitForReadyRead(10000) || !p->readLine().startsWith("READY")) {
            std::fprintf(stderr, "worker %d did not start\n", i);
            return 2;
        }
        workers.push_back(std::move(p));
    }
    QElapsedTimer timer;
    // The clock starts before the first go is written, so it runs from the start signal to the end
    // of the last worker.
    timer.start();
    for (auto& p : workers) {
        p->write("go\n");
        p->waitForBytesWritten(5000);
    }
    bool ok = true;
    for (auto& p : workers) {
        // A worker that takes longer than 600 s, crashes or exits with a non-zero code marks the
        // run as wrong.
        if (!p->waitForFinished(600000) || p->exitStatus() != QProcess::NormalExit || p->exitCode() != 0)
            ok = false;
    }
    const double seconds = static_cast<double>(timer.nsecsElapsed()) / 1e9;

    // Every number once, from 1 up to the total, and the range at the last one.
    const int total = processes * count;
    int rows = 0, last = 0;
    QSet<int> numbers;
    int aktValue = -1;
    {
        TDatabase db;
        db.SetDatabaseName(QStringLiteral("check"));
        db.SetDirectory(dir);
        db.Open();
        TQuery q;
        q.SetDatabase(&db);
        q.SQL().Add(QStringLiteral("select \"Nummer\" from \"BUCHUNG.DB\" order by \"Nummer\""));
        q.Open();
        for (q.First(); !q.Eof(); q.Next()) {
            const int n = q.Fields(0)->AsInteger();
            numbers.insert(n);
            last = std::max(last, n);
            ++rows;
        }
        TQuery r;
        r.SetDatabase(&db);
        r.SQL().Add(QStringLiteral("select \"AktValue\" from \"Nummern.db\" where \"Tablename\"='BUCHUNG.DB' and \"Fieldname\"='Nummer'"));
        r.Open();
        aktValue = r.Fields(0)->AsInteger();
    }
    const bool distinct = numbers.size() == rows;
    // With 4 processes of 1000 inserts, total is 4000: all 4000 rows must carry distinct numbers,
    // the largest must be 4000 and none may be 0.
    const bool consecutive = distinct && rows == total && last == total && !numbers.contains(0);
    const double rate = total / seconds;
    std::printf("numbered inserts into BUCHUNG from %d processes at once, %d each, on a new data directory | "
                "one run, all processes together, wall clock from the start signal | %d rows in %.2f s = %.0f inserts/s | "
                "target > 200 inserts/s: %s\n",
                processes, count, rows, seconds, rate, rate > 200 ? "met" : "UNDER TARGET");
    std::printf("numbers distinct: %s, consecutive 1..%d: %s, AktValue %d\n", distinct ? "yes" : "NO", total,
                consecutive ? "yes" : "NO", aktValue);
    // A slow run is reported above; only a wrong result fails.
    if (!ok || !consecutive || aktValue != total) {
        std::printf("FAILED: wrong result\n");
        return 1;
    }
    return 0;
}
