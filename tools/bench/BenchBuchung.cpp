// Speed of the booking data module on ten years of a 200-room hotel (150,000
// occupancies), measured through the module as the program uses it, on a data
// directory that the setup routine made afresh: the free-room test, the list of
// free rooms for a period, the move of an occupancy with 4 guests and 30 booked
// services, and several workstations reserving the same rooms at once. Every
// result is checked against the generated data; a wrong one prints "WRONG RESULT"
// and the program exits with 1. A figure beyond its target is reported, not failed.
//
//   hotel_bench_buchung [--small] [--dir PARENT] [--processes N] [--tries M]
//
// --small      a hundredth of the rooms, customers, guests and services (the same ten
//              years), fewer repetitions and tries
// --processes  workstations of the contention run (default 4)
// --tries      reservations each of them tries (default 500, small 50)
#include "BenchBuchungContention.h"
#include "BenchData.h"
#include "BenchSupport.h"

#include "ConfigStatus.h"
#include "DBTables.h"
#include "BuchungDaten.h"
#include "DMBuchungen.h"
#include "Datenbank.h"
#include "Dialogs.h"
#include "ZimmerFrei.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QSet>
#include <QTemporaryDir>
#include <QThread>

#include <cstdio>
#include <functional>
#include <map>
#include <memory>
#include <random>

namespace {

using namespace bench;

class Bench {
public:
    // Builds the free-room reference from the model alone. Each occupancy's Von and Bis go, as
    // milliseconds, into its room's list in model order, unsorted. m_lastDay becomes the greatest
    // departure day, and later figures place their own bookings at offsets from it.
    Bench(QString dir, HotelModel model, bool small, int processes, int tries)
        : m_dir(std::move(dir)), m_model(std::move(model)), m_small(small), m_processes(processes), m_tries(tries)
    {
        for (const Occupancy& o : m_model.occupancies) {
            m_byRoom[o.zimmerNr].push_back({DateTimeToMSecs(o.Von()), DateTimeToMSecs(o.Bis())});
            m_lastDay = std::max(m_lastDay, o.departureDay);
        }
    }
    int Run();

private:
    // Free means no stored stay [v, b) overlaps the half-open period [s, e), so a stay ending
    // exactly at s does not block it. Example: a stay ending on day 3 at 11:00 and a probe from
    // day 3 at 14:00 give s < b false, so the room is free. An empty or reversed period returns
    // false. at() throws for a room that has no occupancy in the model.
    bool Frei(int zimmer, TDateTime von, TDateTime bis) const
    {
        const qint64 s = DateTimeToMSecs(von), e = DateTimeToMSecs(bis);
        for (const auto& [v, b] : m_byRoom.at(zimmer))
            if (v < e && s < b)
                return false;
        return e > s;
    }
    // In small mode this is a tenth of the full count, but never under 5. For example, 5000 gives
    // 500, 200 gives 20 and 30 gives 5.
    int Reps(int full) const { return m_small ? std::max(full / 10, 5) : full; }
    // The count is what Run returns. Each fault also prints one line, so one figure can add
    // several wrong results only through the contention check.
    void Wrong(const QString& figure, const QString& what)
    {
        ++m_wrong;
        Say(QStringLiteral("WRONG RESULT %1: %2").arg(figure, what));
    }
    // Runs prepare (untimed), run (timed) and check reps times after one unrecorded round.
    void Measure(const QString& figure, const QString& target, double targetNs, int reps,
                 const std::function<void(int)>& prepare, const std::function<void(int)>& run,
                 const std::function<QString(int)>& check, const QString& note = {});
    void FreiFigure();
    void ListFigure();
    void MoveFigure();
    void NewBookingFigure();
    void ContentionFigure();

    QString m_dir;
    HotelModel m_model;
    bool m_small;
    int m_processes, m_tries;
    // Maps room number to that room's stays as [Von, Bis) in milliseconds. Frei scans this list
    // linearly.
    std::map<int, std::vector<std::pair<qint64, qint64>>> m_byRoom;
    int m_lastDay = 0;
    int m_wrong = 0;
    // The fixed start value makes every run draw the same rooms and periods. FreiFigure and
    // ListFigure share this generator, so their order in Run fixes which probes each one gets.
    std::mt19937 m_rnd{2101};
    // Holds the recording handler. Figures that expect a capacity warning swap it out and then
    // restore this one.
    MessageHandler m_messages; // every message box of a figure is a wrong result
};

// Measure calls prepare, run and check with i starting at -1. Round -1 is the warm-up: it is run
// and checked but its time is dropped. Callers therefore use i + 1 as their index. Only run is
// inside the timer. The first failed check or exception ends the figure without a summary line.
void Bench::Measure(const QString& figure, const QString& target, double targetNs, int reps,
                    const std::function<void(int)>& prepare, const std::function<void(int)>& run,
                    const std::function<QString(int)>& check, const QString& note)
{
    std::vector<double> times;
    try {
        for (int i = -1; i < reps; ++i) {
            prepare(i);
            QElapsedTimer timer;
            timer.start();
            run(i);
            const double ns = static_cast<double>(timer.nsecsElapsed());
            // The check runs after the timer is read, so verifying against the model never adds to
            // the figure.
            if (const QString fault = check(i); !fault.isEmpty()) {
                Wrong(figure, fault);
                return;
            }
            if (i >= 0)
                times.push_back(ns);
        }
    } catch (const std::exception& e) {
        Wrong(figure, QStringLiteral("raised: %1").arg(ExceptionText(e)));
        return;
    }
    // The verdict compares the median of the recorded reps with targetNs. The mean and max appear
    // only in the method text.
    const Summary s = Summarise(times);
    QString method = QStringLiteral("warm: median of %1 reps after one unrecorded (mean %2, max %3)")
                         .arg(s.count)
                         .arg(FormatDuration(s.mean), FormatDuration(s.max));
    if (!note.isEmpty())
        method += QStringLiteral("; ") + note;
    Say(QStringLiteral("%1 | %2 | %3 | target %4: %5")
            .arg(figure, method, FormatDuration(s.median), target,
                 s.median < targetNs ? QStringLiteral("met") : QStringLiteral("OVER TARGET")));
}

// Random rooms and periods of one to five nights over the ten years.
void Bench::FreiFigure()
{
    // Result holds IsZimmerFrei's answer for this probe. Check compares it with Frei on the same
    // room and period.
    struct Probe {
        int zimmer;
        TDateTime von, bis;
        bool result;
    };
    // One probe per recorded rep plus one for the warm-up round. In full mode that is 5001 probes,
    // indexed 0 to 5000 by i + 1.
    std::vector<Probe> probes(static_cast<size_t>(Reps(5000)) + 1);
    int free = 0;
    for (Probe& p : probes) {
        p.zimmer = m_model.rooms.at(m_rnd() % m_model.rooms.size()).nummer;
        // The arrival day falls between firstDay and m_lastDay - 1, at a whole hour from 0 to 23.
        // This needs m_lastDay to be greater than firstDay.
        p.von = m_model.firstDay + static_cast<int>(m_rnd() % static_cast<unsigned>(m_lastDay - m_model.firstDay)) + (m_rnd() % 24) / 24.0;
        // Departure is 1 to 5 whole days later, at the same hour as arrival.
        p.bis = p.von + 1 + static_cast<int>(m_rnd() % 5);
        // Counted before any timing, from the model alone, for the note printed with the figure.
        free += Frei(p.zimmer, p.von, p.bis) ? 1 : 0;
    }
    // The rep count is probes.size() - 1, so i + 1 runs over every probe, from 0 for the warm-up
    // to the last one.
    Measure(QStringLiteral("IsZimmerFrei (a room, 1 to 5 nights at random over ten years)"), QStringLiteral("< 0.2 ms"), 0.2e6,
            static_cast<int>(probes.size()) - 1, [](int) {},
            [&](int i) { probes[static_cast<size_t>(i + 1)].result = IsZimmerFrei(probes[i + 1].zimmer, probes[i + 1].von, probes[i + 1].bis); },
            [&](int i) {
                const Probe& p = probes[static_cast<size_t>(i + 1)];
                return p.result == Frei(p.zimmer, p.von, p.bis)
                           ? QString()
                           : QStringLiteral("room %1 from %2 said %3").arg(p.zimmer).arg(DateTimeToIso(p.von)).arg(p.result);
            },
            QStringLiteral("%1 of the %2 periods free, checked against the generated stays").arg(free).arg(probes.size()));
}

// The reservation dialog's list: its query over the rooms with its record filter, for
// periods within the generated years and after them, where every room is free and listed.
void Bench::ListFigure()
{
    // The query reads every room. The record filter, not the SQL, decides which rooms are free.
    TQuery rooms;
    rooms.SetDatabaseName(QStringLiteral("dbHotel"));
    rooms.SQL().SetText(QStringLiteral("SELECT *\nFROM \"ZIMMER.DB\"Zimmer"));
    TDateTime von = 0, bis = 0;
    TFreieZimmerFilter filter;
    // The filter callback reads whatever period filter.Start last set. The period must therefore
    // be set before the query is reopened.
    rooms.OnFilterRecord = [&](TDataSet* ds, bool& accept) { accept = filter.Accept(ds); };
    rooms.SetFiltered(true);
    QList<int> listed;
    // The list is timed twice: once inside the stays, and once after m_lastDay, where the expected
    // list is every room.
    for (const bool after : {false, true}) {
        qint64 shown = 0;
        Measure(QStringLiteral("free-room list of the reservation dialog, 1 to 5 nights %1")
                    .arg(after ? QStringLiteral("after the generated years (every room free)")
                               : QStringLiteral("within the generated years")),
                QStringLiteral("< 10 ms"), 10e6, Reps(200),
                [&](int i) {
                    // After the data, arrival day i is m_lastDay + 30 + i, so the warm-up uses
                    // m_lastDay + 29. Inside the data, the day is random. Arrival is always 14:00.
                    // For example, day D at 14:00 with 2 nights gives a departure of D + 2 at
                    // 11:00.
                    von = (after ? m_lastDay + 30 + i
                                 : m_model.firstDay + static_cast<int>(m_rnd() % static_cast<unsigned>(m_lastDay - m_model.firstDay))) +
                          14.0 / 24;
                    bis = von + 1 + static_cast<int>(m_rnd() % 5) - 3.0 / 24;
                },
                [&](int) {
                    listed.clear();
                    // Start comes before Close and Open so that every record of the reopened query
                    // is filtered against the new period.
                    filter.Start(SAlleKategorien, von, bis);
                    rooms.Close();
                    rooms.Open();
                    // Reading every row to Eof is part of the timed span, since the filter runs as
                    // the rows are fetched.
                    for (rooms.First(); !rooms.Eof(); rooms.Next())
                        listed << rooms.FieldByName(QStringLiteral("Nummer"))->AsInteger();
                },
                [&](int) {
                    // The expected list is Frei applied to every room of the model.
                    QList<int> expected;
                    for (const Room& r : m_model.rooms)
                        if (Frei(r.nummer, von, bis))
                            expected << r.nummer;
                    // Both lists are sorted so that the comparison does not depend on the order
                    // the query returns rooms in.
                    std::sort(listed.begin(), listed.end());
                    std::sort(expected.begin(), expected.end());
                    // The total covers the warm-up round too, which is why the average divides by
                    // Reps(200) + 1.
                    shown += listed.size();
                    return listed == expected ? QString()
                                              : QStringLiteral("%1 rooms listed, %2 free").arg(listed.size()).arg(expected.size());
                },
                QStringLiteral("query opened and read to the end, checked against the generated stays"));
        Say(QStringLiteral("  (%1 rooms listed per period on average)").arg(static_cast<double>(shown) / (Reps(200) + 1), 0, 'f', 1));
    }
}

// An occupancy with 4 guests and 30 booked standard services (per person) after the
// generated years, moved to the next room.
void Bench::MoveFigure()
{
    TDMBuchung* b = DMBuchung;
    int buchNr = 0, from = 0, to = 0;
    TDateTime von = 0, bis = 0;
    // The service booked for every guest is the model's first standard service. The list must not
    // be empty.
    const int stdNr = m_model.stdServices.front().nummer;
    Measure(QStringLiteral("MoveBelegung (4 guests, 30 booked services)"), QStringLiteral("< 20 ms"), 20e6, Reps(100),
            [&](int i) {
                const size_t n = m_model.rooms.size();
                const size_t k = static_cast<size_t>(i + 1);
                // Consecutive reps take consecutive rooms. With 200 rooms and i = 5, k is 6, so
                // the move goes from rooms[6] to rooms[7].
                from = m_model.rooms[k % n].nummer;
                to = m_model.rooms[(k + 1) % n].nummer;
                // Each rep's stay is 3 days minus 3 hours, from 14:00 to 11:00, and starts 5 days
                // after the previous rep's. The move adds one day, to 4 days minus 3 hours, which
                // still ends before the next rep's arrival.
                von = m_lastDay + 10 + 5 * (i + 1) + 14.0 / 24;
                bis = von + 3 - 3.0 / 24;
                b->tbBuchung->Insert();
                b->tbBuchung->FieldByName(QStringLiteral("Knd-Nr."))->SetAsInteger(1);
                // Posting first gives the booking its Nummer, which the occupancy, guests and
                // services all reference.
                b->tbBuchung->Post();
                buchNr = b->tbBuchung->FieldByName(QStringLiteral("Nummer"))->AsInteger();
                b->tbBelegung->Insert();
                b->tbBelegung->FieldByName(QStringLiteral("Buch-Nr."))->SetAsInteger(buchNr);
                b->tbBelegung->FieldByName(QStringLiteral("Knd-Nr."))->SetAsInteger(1);
                // Any answer other than Reserviert throws. Measure turns that into a wrong result
                // and ends the figure.
                if (ReserveBelegung(b->tbBelegung, from, von, bis) != TReservierung::Reserviert)
                    throw EDatabaseError(QStringLiteral("room %1 not free for the move").arg(from));
                QList<int> persons;
                // four guests in a room for one or two: the capacity warning is expected here
                SetMessageHandler([](const MessageRequest&) { return static_cast<int>(mrOk); });
                for (int g = 0; g < 4; ++g) {
                    b->tbWohnt->Insert();
                    // Booking, customer and room number are copied from the occupancy row, so each
                    // guest belongs to that occupancy.
                    for (const char* key : {"Buch-Nr.", "Knd-Nr.", "Zimmer-Nr."})
                        b->tbWohnt->FieldByName(QString::fromLatin1(key))->SetValue(b->tbBelegung->FieldByName(QString::fromLatin1(key))->Value());
                    b->tbWohnt->FieldByName(QStringLiteral("Name"))->SetAsString(QStringLiteral("Gast %1").arg(g));
                    b->tbWohnt->Post();
                    // Person-Nr. is read after Post, which is when the table has set it.
                    persons << b->tbWohnt->FieldByName(QStringLiteral("Person-Nr."))->AsInteger();
                }
                SetMessageHandler(m_messages);
                for (int s = 0; s < 30; ++s) {
                    b->tbLstStd->Insert();
                    for (const char* key : {"Buch-Nr.", "Knd-Nr.", "Zimmer-Nr."})
                        b->tbLstStd->FieldByName(QString::fromLatin1(key))->SetValue(b->tbBelegung->FieldByName(QString::fromLatin1(key))->Value());
                    // The services go round-robin over the four guests, so each guest gets 7 or 8
                    // of the 30.
                    b->tbLstStd->FieldByName(QStringLiteral("Person-Nr."))->SetAsInteger(persons.at(s % 4));
                    // Integer division spreads the services over three days: 10 on von, 10 on von
                    // + 1 and 10 on von + 2.
                    b->tbLstStd->FieldByName(QStringLiteral("Datum/Zeit"))->SetAsDateTime(von + s / 10);
                    b->tbLstStd->FieldByName(QStringLiteral("Std-Leistung-Nr."))->SetAsInteger(stdNr);
                    b->tbLstStd->FieldByName(QStringLiteral("Anzahl"))->SetAsInteger(1);
                    b->tbLstStd->Post();
                }
            },
            [&](int) {
                // This is the only timed call. It moves the occupancy to the next room with both
                // ends one day later.
                if (!b->MoveBelegung(buchNr, 1, from, to, von + 1, bis + 1))
                    throw EDatabaseError(QStringLiteral("MoveBelegung failed"));
            },
            [&](int) {
                // Counts the rows of one table for this booking in one room.
                auto count = [&](const char* table, int zimmer) {
                    TQuery q;
                    q.SetDatabaseName(QStringLiteral("dbHotel"));
                    q.SQL().SetText(QStringLiteral("select count(*) from \"%1\" where \"Buch-Nr.\" = :b and \"Zimmer-Nr.\" = :z")
                                        .arg(QString::fromLatin1(table)));
                    q.ParamByName(QStringLiteral("b")).SetAsInteger(buchNr);
                    q.ParamByName(QStringLiteral("z")).SetAsInteger(zimmer);
                    q.Open();
                    return q.Fields(0)->AsInteger();
                };
                // Counts services whose booking, room and person match a guest row. After the move
                // this is 30 only if every service followed its guest.
                TQuery links;
                links.SetDatabaseName(QStringLiteral("dbHotel"));
                links.SQL().SetText(QStringLiteral(
                    "select count(*) from \"LstStd.DB\" L join \"WOHNT.DB\" W on W.\"Buch-Nr.\" = L.\"Buch-Nr.\" "
                    "and W.\"Zimmer-Nr.\" = L.\"Zimmer-Nr.\" and W.\"Person-Nr.\" = L.\"Person-Nr.\" "
                    "where L.\"Buch-Nr.\" = :b"));
                links.ParamByName(QStringLiteral("b")).SetAsInteger(buchNr);
                links.Open();
                const QString got = QStringLiteral("%1 %2 %3 %4 %5 %6")
                                        .arg(count("BELEGUNG.DB", to)).arg(count("WOHNT.DB", to)).arg(count("LstStd.DB", to))
                                        .arg(count("BELEGUNG.DB", from) + count("WOHNT.DB", from) + count("LstStd.DB", from))
                                        .arg(links.Fields(0)->AsInteger())
                                        .arg(IsZimmerFrei(from, von, bis) ? 1 : 0);
                // In order, the expected values mean: 1 occupancy, 4 guests and 30 services in the
                // new room; 0 rows left in the old one; 30 linked services; and the old room free
                // again for the original period.
                return got == QLatin1String("1 4 30 0 30 1")
                           ? QString()
                           : QStringLiteral("new room, guests, services, old rows, linked services, old room free: %1").arg(got);
            },
            QStringLiteral("each rep a new booking after the generated years (made untimed), moved to the next room "
                           "one day later; checked: 4 guests and 30 services in the new room, each service on a moved "
                           "guest, nothing left in the old room"));
}

// A new booking as the booking dialog makes it: the booking, three rooms, two guests in
// each and the automatic services of the rooms (one per guest and one per room).
void Bench::NewBookingFigure()
{
    TDMBuchung* b = DMBuchung;
    // The first two standard services are used, so the model must have at least two. The first
    // becomes the per-guest service and the second the per-room one.
    const int perPerson = m_model.stdServices.at(0).nummer;
    const int perRoom = m_model.stdServices.at(1).nummer;
    // billed per day, so that every stay holds units
    DM->DB->ExecSQL(QStringLiteral("insert or ignore into \"AbrArt.DB\" (\"Nummer\", \"Bezeichnung\", \"Intervall\") "
                                   "values (9901, 'Tag (Messung)', 1)"));
    // Both services are set to book automatically with billing type 9901. The per-person flag is
    // true only for the first, since the where clause limits the update to these two numbers.
    DM->DB->ExecSQL(QStringLiteral("update \"Stdleist.DB\" set \"Automatisch buchen\" = (\"Nummer\" in (:a, :b)), "
                                   "\"Pro Person\" = (\"Nummer\" = :a), \"Abrechnungsart\" = 9901 "
                                   "where \"Nummer\" in (:a, :b)"),
                    {{QStringLiteral("a"), perPerson}, {QStringLiteral("b"), perRoom}});
    // The standard-service table is opened once, outside the timing, and passed to every
    // BookAutoLeistungen call.
    std::unique_ptr<TTable> stdLeist(NewStdLeistTable(nullptr));
    stdLeist->Open();
    int buchNr = 0;
    QList<int> rooms;
    TDateTime von = 0, bis = 0;
    Measure(QStringLiteral("new booking (3 rooms, 6 guests, automatic services)"), QStringLiteral("< 50 ms"), 50e6,
            Reps(100),
            [&](int i) {
                const size_t n = m_model.rooms.size();
                rooms.clear();
                // Room triples step by 3 per rep. With 200 rooms, i = 0 gives rooms[3], rooms[4]
                // and rooms[5].
                for (size_t r = 0; r < std::min<size_t>(3, n); ++r) // the small hotel has two rooms
                    rooms << m_model.rooms[(3 * static_cast<size_t>(i + 1) + r) % n].nummer;
                // Stays again start 5 days apart, 3 days minus 3 hours long, beginning 400 days
                // after the last departure.
                von = m_lastDay + 400 + 5 * (i + 1) + 14.0 / 24;
                bis = von + 3 - 3.0 / 24;
            },
            [&](int) {
                // The whole booking is timed: the booking row, each room's reservation, guests and
                // person count, then the automatic services.
                b->tbBuchung->Insert();
                b->tbBuchung->FieldByName(QStringLiteral("Knd-Nr."))->SetAsInteger(1);
                b->tbBuchung->Post();
                buchNr = b->tbBuchung->FieldByName(QStringLiteral("Nummer"))->AsInteger();
                for (int zimmer : rooms) {
                    b->tbBelegung->Insert();
                    b->tbBelegung->FieldByName(QStringLiteral("Buch-Nr."))->SetAsInteger(buchNr);
                    b->tbBelegung->FieldByName(QStringLiteral("Knd-Nr."))->SetAsInteger(1);
                    if (ReserveBelegung(b->tbBelegung, zimmer, von, bis) != TReservierung::Reserviert)
                        throw EDatabaseError(QStringLiteral("room %1 not free").arg(zimmer));
                    // two guests in a single room: the capacity warning is expected here
                    SetMessageHandler([](const MessageRequest&) { return static_cast<int>(mrOk); });
                    for (int g = 0; g < 2; ++g) {
                        b->tbWohnt->Insert();
                        for (const char* key : {"Buch-Nr.", "Knd-Nr.", "Zimmer-Nr."})
                            b->tbWohnt->FieldByName(QString::fromLatin1(key))
                                ->SetValue(b->tbBelegung->FieldByName(QString::fromLatin1(key))->Value());
                        b->tbWohnt->FieldByName(QStringLiteral("Name"))->SetAsString(QStringLiteral("Gast %1").arg(g));
                        b->tbWohnt->Post();
                    }
                    SetMessageHandler(m_messages);
                    // The person count is updated after each room's two guests are posted. The
                    // check expects Personenzahl 2 on every occupancy.
                    UpdatePersonCount(b->tbBelegung, b->tbWohnt);
                }
                // Runs once for the whole booking, after all rooms have their guests.
                BookAutoLeistungen(b, stdLeist.get(), {});
            },
            [&](int) {
                TQuery q;
                q.SetDatabaseName(QStringLiteral("dbHotel"));
                // One query returns four counts: occupancies with 2 persons, guests, per-guest
                // rows with Anzahl above zero, and per-room rows without a person.
                q.SQL().SetText(QStringLiteral(
                    "select (select count(*) from \"BELEGUNG.DB\" where \"Buch-Nr.\" = :b and \"Personenzahl\" = 2), "
                    "(select count(*) from \"WOHNT.DB\" where \"Buch-Nr.\" = :b), "
                    "(select count(*) from \"LstStd.DB\" where \"Buch-Nr.\" = :b and \"Person-Nr.\" is not null "
                    "and \"Std-Leistung-Nr.\" = :a and \"Anzahl\" > 0), "
                    "(select count(*) from \"LstStd.DB\" where \"Buch-Nr.\" = :b and \"Person-Nr.\" is null "
                    "and \"Std-Leistung-Nr.\" = :r)"));
                q.ParamByName(QStringLiteral("b")).SetAsInteger(buchNr);
                q.ParamByName(QStringLiteral("a")).SetAsInteger(perPerson);
                q.ParamByName(QStringLiteral("r")).SetAsInteger(perRoom);
                q.Open();
                const QString got = QStringLiteral("%1 %2 %3 %4")
                                        .arg(q.Fields(0)->AsInteger()).arg(q.Fields(1)->AsInteger())
                                        .arg(q.Fields(2)->AsInteger()).arg(q.Fields(3)->AsInteger());
                // The expectation follows the number of rooms actually used. For example, 3 rooms
                // give "3 6 6 3" and 2 rooms give "2 4 4 2".
                const int k = static_cast<int>(rooms.size());
                return got == QStringLiteral("%1 %2 %3 %4").arg(k).arg(2 * k).arg(2 * k).arg(k)
                           ? QString()
                           : QStringLiteral("rooms with 2 persons, guests, per-guest and per-room services: %1").arg(got);
            },
            QStringLiteral("each rep a new booking after the generated years, each room reserved through the free-room "
                           "test; two automatic standard services, one per guest and one per room; checked: 3 rooms "
                           "of 2 persons, 6 guests, 6 per-guest and 3 per-room service rows (2 rooms in the small hotel)"));
}

void Bench::ContentionFigure()
{
    QList<int> rooms;
    // At most two rooms are contested, the first two of the model.
    for (size_t i = 0; i < std::min<size_t>(2, m_model.rooms.size()); ++i)
        rooms << m_model.rooms[i].nummer;
    // Full mode places moves up to about m_lastDay + 514 and new bookings up to about m_lastDay +
    // 903. Day m_lastDay + 1000 starts after both.
    const int firstDay = m_lastDay + 1000; // after the moves: the rooms are free there
    // One untimed-per-rep run is made: all workstation processes are started together, and the
    // elapsed time covers the whole run.
    const Contention run = RunContention(QStringLiteral(RESERVE_WORKSTATION), m_dir, m_processes, m_tries, firstDay, 0, rooms);
    // Each fault CheckContention reports becomes its own wrong result.
    const QStringList faults = CheckContention(run, m_processes, m_tries);
    for (const QString& f : faults)
        Wrong(QStringLiteral("contention"), f);
    // This is the divisor of the per-try time. With the defaults, 4 × 500 gives 2000 tries.
    const int tries = m_processes * m_tries;
    Say(QStringLiteral("contention: %1 processes x %2 reservations of 2 rooms, 1 to 3 nights, try i arriving on day i to i + 2 | one run, "
                       "all started together; checked by a query: no overlapping occupancy, every reported reservation "
                       "stored once, every refusal overlapping a reservation | %3 in all, %4 per try; %5 reserved, %6 refused "
                       "as taken, %7 errors | %8")
            .arg(m_processes).arg(m_tries)
            .arg(FormatDuration(static_cast<double>(run.elapsedNs)), FormatDuration(static_cast<double>(run.elapsedNs) / tries))
            .arg(run.reserved.size()).arg(run.taken.size()).arg(run.errors.size())
            .arg(faults.isEmpty() ? QStringLiteral("correct") : QStringLiteral("WRONG")));
}

int Bench::Run()
{
    QStringList messages;
    // The recorder is installed before the data module opens, so boxes raised while opening are
    // counted as well.
    m_messages = RecordingMessages(&messages);
    SetMessageHandler(m_messages);
    // Only the booking data module is registered. DMBuchung is the module every figure uses.
    TDM::DataModuleFactories() = {{QStringLiteral("DMBuchung"), CreateDMBuchung, true}};
    if (QString error; !OpenDataModule(m_dir, &error)) {
        Wrong(QStringLiteral("opening"), error);
        // A failed open returns 1 directly instead of the count of wrong results.
        return 1;
    }
    Say(QStringLiteral("machine at the start: %1").arg(MachineLoad()));
    Say(QStringLiteral("figure | method | result | target"));
    // The figures run in this fixed order. An exception in one is recorded, and the next figure
    // still runs. The contention figure has to come last, because its days are chosen to lie after
    // the other figures' bookings.
    for (const auto& figure : {&Bench::FreiFigure, &Bench::ListFigure, &Bench::MoveFigure, &Bench::NewBookingFigure, &Bench::ContentionFigure}) {
        try {
            (this->*figure)();
        } catch (const std::exception& e) {
            Wrong(QStringLiteral("a figure"), ExceptionText(e));
        }
    }
    Say(QStringLiteral("machine at the end: %1").arg(MachineLoad()));
    // DM is a global and is deleted here, before the message list is checked.
    delete DM;
    DM = nullptr;
    // All boxes of the whole run together count as one wrong result, whatever their number.
    if (!messages.isEmpty())
        Wrong(QStringLiteral("the run"), QStringLiteral("%1 message boxes came up").arg(messages.size()));
    return m_wrong;
}

} // namespace

int main(int argc, char** argv)
{
    Options options;
    // -1 marks --tries as not given. It is resolved below to 50 for the small data and 500
    // otherwise.
    int processes = 4, tries = -1;
    const std::unique_ptr<QTemporaryDir> root = StartRun(argc, argv, options, "[--processes N] [--tries M]",
                                                         CountOptions({{"--processes", &processes}, {"--tries", &tries}}));
    // A null directory from StartRun exits with 2, before any application object exists.
    if (!root)
        return 2;
    const bool small = options.small;
    if (tries < 0)
        tries = small ? 50 : 500;
    QCoreApplication app(argc, argv);
    InitConfigStatusModule();
    int wrong = 0;
    try {
        HotelDir data;
        if (!MakeHotelDir(root->path(), small ? Sizes::Small() : Sizes(), 2012, data))
            return 1;
        // The model is moved into Bench. m_byRoom and m_lastDay are built from it in the
        // constructor.
        wrong = Bench(data.path, std::move(data.model), small, processes, tries).Run();
    } catch (const std::exception& e) {
        // A setup exception exits with 1 directly, skipping DoneConfigStatusModule and Verdict.
        std::fprintf(stderr, "benchmark failed: %s\n", qPrintable(ExceptionText(e)));
        return 1;
    }
    DoneConfigStatusModule();
    return Verdict(wrong);
}
