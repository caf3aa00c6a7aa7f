#pragma once
// Several workstations reserving the same rooms at once, as real processes (the
// program hotel_bench_buchung_reserve), and the check of what they left behind.
#include <QList>
#include <QString>
#include <QStringList>

namespace bench {

struct ReservedPeriod {
    int zimmer = 0;
    qint64 von = 0, bis = 0; // milliseconds since day 0
};

struct Contention {
    QList<ReservedPeriod> reserved, taken;
    QStringList errors;     // ERROR lines, and processes that failed or did not end
    qint64 elapsedNs = 0;   // from the first start to the last end
};

// Starts the processes together on the data directory and collects every line they print;
// pauseMs passes inside each of their posts, before the row is written.
Contention RunContention(const QString& program, const QString& dir, int processes, int tries, int firstDay,
                         int pauseMs, const QList<int>& rooms);

// What is wrong in the database "dbHotel" after the run: overlapping occupancies of a
// room, a reservation reported but not stored (or stored twice), a refusal that met no
// reservation overlapping it, tries that went missing. Empty when all is well.
QStringList CheckContention(const Contention& run, int processes, int tries);

} // namespace bench
