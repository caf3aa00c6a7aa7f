// A workstation that reserves rooms as fast as it can, for the contention run of the
// booking benchmark and the racing test: opens the data directory and tries COUNT times
// to reserve one of the given rooms for one to three nights; try i arrives at 14:00 on
// day FIRSTDAY + i + 0..2 (a day number), so that workstations started together keep
// meeting on the same days to the end. PAUSEMS
// milliseconds pass inside each post before the row is written, as a slow hook of the
// table would take them: a free-room test not joined to its post would then let another
// workstation in. Each try prints one line:
//   RESERVED room von bis   (milliseconds of the period)
//   TAKEN room von bis
//   ERROR message
// Usage: hotel_bench_buchung_reserve DIR ID COUNT FIRSTDAY PAUSEMS ROOM...
#include "DBTables.h"
#include "Datenbank.h"
#include "Dialogs.h"
#include "ZimmerFrei.h"

#include <QCoreApplication>
#include <QThread>

#include <cstdio>
#include <random>

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    if (args.size() < 7) {
        std::fprintf(stderr, "usage: %s DIR ID COUNT FIRSTDAY PAUSEMS ROOM...\n", argv[0]);
        return 2;
    }
    // nobody answers here: a message is a failure of the try
    SetMessageHandler([](const MessageRequest& r) {
        std::printf("ERROR message %s\n", qPrintable(r.text));
        return static_cast<int>(mrCancel);
    });
    const int id = args.at(2).toInt();
    const int count = args.at(3).toInt();
    const int firstDay = args.at(4).toInt();
    const int pauseMs = args.at(5).toInt();
    QList<int> rooms;
    for (int i = 6; i < args.size(); ++i)
        rooms << args.at(i).toInt();
    std::mt19937 random(static_cast<unsigned>(id) * 7919u + 1u);
    try {
        TDatabase db;
        db.SetDatabaseName(QStringLiteral("dbHotel"));
        db.SetDirectory(args.at(1));
        db.Open();
        TTable belegung;
        belegung.SetDatabaseName(QStringLiteral("dbHotel"));
        belegung.SetTableName(QStringLiteral("BELEGUNG.DB"));
        belegung.Open();
        if (pauseMs > 0)
            belegung.BeforePost = [pauseMs](TDataSet*) { QThread::msleep(static_cast<unsigned long>(pauseMs)); };
        for (int i = 0; i < count; ++i) {
            const int zimmer = rooms.at(static_cast<int>(random() % rooms.size()));
            const TDateTime von = firstDay + i + static_cast<int>(random() % 3) + 14.0 / 24;
            const TDateTime bis = von + 1 + static_cast<int>(random() % 3) - 3.0 / 24;
            try {
                belegung.Insert();
                // a booking of its own per try, so that the key never decides
                belegung.FieldByName(QStringLiteral("Buch-Nr."))->SetAsInteger(1000000 + id * 100000 + i);
                belegung.FieldByName(QStringLiteral("Knd-Nr."))->SetAsInteger(1);
                const TReservierung r = ReserveBelegung(&belegung, zimmer, von, bis);
                std::printf("%s %d %lld %lld\n", r == TReservierung::Reserviert ? "RESERVED" : "TAKEN", zimmer,
                            static_cast<long long>(DateTimeToMSecs(von)), static_cast<long long>(DateTimeToMSecs(bis)));
            } catch (const std::exception& e) {
                std::printf("ERROR %s\n", qPrintable(ExceptionText(e)));
            }
            belegung.Cancel();
            std::fflush(stdout);
        }
    } catch (const std::exception& e) {
        std::printf("ERROR %s\n", qPrintable(ExceptionText(e)));
        return 1;
    }
    return 0;
}
