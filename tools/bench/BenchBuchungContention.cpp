/*
 * Starts several copies of the reserve program at once, each with its own ID, waits for all of
 * them, sorts their output lines into reserved, taken and error lists, and times the whole run.
 * CheckContention then queries BELEGUNG.DB in the database named dbHotel to compare what was
 * stored against what the processes reported. RunContention must come first, and the database must
 * be the one the processes wrote.
 */
#include "BenchBuchungContention.h"

#include "DBTables.h"
#include "DateTime.h"

#include <QElapsedTimer>
#include <QProcess>

#include <algorithm>
#include <memory>
#include <vector>

namespace bench {

Contention RunContention(const QString& program, const QString& dir, int processes, int tries, int firstDay,
                         int pauseMs, const QList<int>& rooms)
{
    Contention run;
    // Slot 1 is a placeholder for the process ID, filled in for each process below; the order
    // matches the reserve program's DIR ID COUNT FIRSTDAY PAUSEMS ROOM... arguments.
    QStringList args{dir, QString(), QString::number(tries), QString::number(firstDay), QString::number(pauseMs)};
    for (int room : rooms)
        args << QString::number(room);
    QElapsedTimer timer;
    timer.start();
    // Every process is started before any is waited on, so they all run at the same time; each
    // QProcess stays alive here until its output has been read.
    std::vector<std::unique_ptr<QProcess>> started;
    for (int id = 1; id <= processes; ++id) {
        args[1] = QString::number(id);
        auto p = std::make_unique<QProcess>();
        p->start(program, args);
        started.push_back(std::move(p));
    }
    for (auto& p : started) {
        // The wait is 600000 ms per process, counted from when its wait begins. A timeout, crash
        // or nonzero exit adds an error, but whatever the process printed is still parsed below.
        if (!p->waitForFinished(600000) || p->exitStatus() != QProcess::NormalExit || p->exitCode() != 0)
            run.errors << QStringLiteral("process %1 failed: %2").arg(program, QString::fromLocal8Bit(p->readAllStandardError()));
        for (const QString& line : QString::fromLocal8Bit(p->readAllStandardOutput()).split(QLatin1Char('\n'), Qt::SkipEmptyParts)) {
            const QStringList f = line.split(QLatin1Char(' '));
            // The period is built before the tag is checked; missing fields give 0 through
            // value(), and an ERROR line's fields are simply ignored.
            const ReservedPeriod period{f.value(1).toInt(), f.value(2).toLongLong(), f.value(3).toLongLong()};
            if (f.value(0) == QLatin1String("RESERVED"))
                run.reserved << period;
            else if (f.value(0) == QLatin1String("TAKEN"))
                run.taken << period;
            else
                run.errors << line;
        }
    }
    run.elapsedNs = timer.nsecsElapsed();
    return run;
}

namespace {

int Count(const QString& sql, const QVariantMap& params = {})
{
    TQuery q;
    q.SetDatabaseName(QStringLiteral("dbHotel"));
    q.SQL().SetText(sql);
    for (auto it = params.begin(); it != params.end(); ++it)
        q.ParamByName(it.key()).Value = it.value();
    q.Open();
    return q.Fields(0)->AsInteger();
}

} // namespace

QStringList CheckContention(const Contention& run, int processes, int tries)
{
    QStringList faults = run.errors;
    // Each try prints exactly one line, and ERROR lines do not count here, so a try that failed or
    // was lost shows up as a shortfall.
    if (run.reserved.size() + run.taken.size() != processes * tries)
        faults << QStringLiteral("%1 tries reported, %2 made").arg(run.reserved.size() + run.taken.size()).arg(processes * tries);
    // The self join finds each overlapping pair twice, as (A,B) and (B,A), so the count is halved.
    // A row with the same booking and customer is never compared with itself. The overlap test is
    // strict, so a stay ending when the next begins is not counted.
    const int overlapping = Count(QStringLiteral(
        "select count(*) from \"BELEGUNG.DB\" A join \"BELEGUNG.DB\" B on A.\"Zimmer-Nr.\" = B.\"Zimmer-Nr.\" "
        "and (A.\"Buch-Nr.\" <> B.\"Buch-Nr.\" or A.\"Knd-Nr.\" <> B.\"Knd-Nr.\") "
        "and A.\"Belegt von\" < B.\"Belegt bis\" and B.\"Belegt von\" < A.\"Belegt bis\""));
    if (overlapping != 0)
        faults << QStringLiteral("%1 pairs of overlapping occupancies").arg(overlapping / 2);
    for (const ReservedPeriod& r : run.reserved) {
        // The reported milliseconds are turned back into ISO stamps so they can be matched exactly
        // against the stored room, start and end.
        const int stored = Count(QStringLiteral("select count(*) from \"BELEGUNG.DB\" where \"Zimmer-Nr.\" = :z "
                                                "and \"Belegt von\" = :von and \"Belegt bis\" = :bis"),
                                 {{QStringLiteral("z"), r.zimmer},
                                  {QStringLiteral("von"), DateTimeToIso(MSecsToDateTime(r.von))},
                                  {QStringLiteral("bis"), DateTimeToIso(MSecsToDateTime(r.bis))}});
        if (stored != 1)
            faults << QStringLiteral("reservation of room %1 at %2 stored %3 times").arg(r.zimmer).arg(r.von).arg(stored);
    }
    for (const ReservedPeriod& t : run.taken) {
        // A refusal is accounted for only by an overlapping reservation in the same room from this
        // run. Rows that were already in the table before the run are not considered.
        const bool met = std::any_of(run.reserved.begin(), run.reserved.end(), [&](const ReservedPeriod& r) {
            return r.zimmer == t.zimmer && r.von < t.bis && t.von < r.bis;
        });
        if (!met)
            faults << QStringLiteral("refusal of room %1 at %2 met no reservation").arg(t.zimmer).arg(t.von);
    }
    return faults;
}

} // namespace bench
