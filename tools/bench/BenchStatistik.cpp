// Speed of the statistics on ten years of a busy hotel: each of the seven statistics and the
// lodging statistics over one year in the middle of the data. The data directory is made by the setup routine and filled by
// the benchmark data; one additional service per occupancy and one invoice per booking are added
// here. Every figure is checked against the data in memory; a wrong result ends the program with
// exit code 1. A figure beyond its target is reported, not failed.
//
//   hotel_bench_statistik [--small] [--dir PARENT]
//
// --small   a hundredth of the data, fewer repetitions (the smoke run of the tests)
// --dir     where the temporary data directory is made (default: $TMPDIR or /tmp)
#include "BenchData.h"
#include "BenchSupport.h"

#include "BeherbergstatData.h"

#include "DBTables.h"
#include "DateTime.h"
#include "Statistik.h"
#include "SysUtils.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QHash>
#include <QLocale>

#include <cmath>
#include <cstdio>
#include <functional>
#include <map>

namespace {

using namespace bench;

struct ZusKind {
    int nummer;
    const char* typ;
    const char* bezeichnung;
    double preis;
};
const ZusKind kZus[] = {{1, "GETR", "Bier", 4.5}, {2, "SPEIS", "Abendessen", 23.5}, {3, "MINI", "Minibar", 7.5},
                        {4, "TEL", "Telefon", 2.5}, {5, "WELL", "Sauna", 12.5}};

int ZusOf(int occ) { return occ % 5; }
TDateTime ZusAt(const Occupancy& o) { return o.arrivalDay + 20.0 / 24; }
double Saldo(int buchNr) { return 100 + buchNr % 50 + 0.5; }
TDateTime InvoiceDate(const HotelModel& m, const Booking& b) { return m.occupancies.at(b.firstOcc).departureDay; }

void WriteExtras(TDatabase& db, const HotelModel& m)
{
    db.StartTransaction();
    try {
        for (const ZusKind& z : kZus)
            db.ExecSQL(QStringLiteral("insert into \"Zusleist.DB\" (\"Nummer\", \"Typ\", \"Bezeichnung\", \"Normalpreis\") "
                                      "values (:n, :t, :b, :p)"),
                       {{QStringLiteral("n"), z.nummer}, {QStringLiteral("t"), QString::fromLatin1(z.typ)},
                        {QStringLiteral("b"), QString::fromLatin1(z.bezeichnung)}, {QStringLiteral("p"), z.preis}});
        for (size_t i = 0; i < m.occupancies.size(); ++i) {
            const Occupancy& o = m.occupancies[i];
            const ZusKind& z = kZus[ZusOf(int(i))];
            db.ExecSQL(QStringLiteral("insert into \"LstZus.DB\" (\"Nummer\", \"Buch-Nr.\", \"Knd-Nr.\", \"Zimmer-Nr.\", "
                                      "\"Datum/Zeit\", \"Zus-Leistung-Nr.\", \"Anzahl\", \"Summe\") "
                                      "values (:n, :b, :k, :z, :d, :l, 1, :s)"),
                       {{QStringLiteral("n"), int(i + 1)}, {QStringLiteral("b"), o.buchNr}, {QStringLiteral("k"), o.kndNr},
                        {QStringLiteral("z"), o.zimmerNr}, {QStringLiteral("d"), DateTimeToIso(ZusAt(o))},
                        {QStringLiteral("l"), z.nummer}, {QStringLiteral("s"), z.preis}});
        }
        for (size_t i = 0; i < m.bookings.size(); ++i) {
            const Booking& b = m.bookings[i];
            db.ExecSQL(QStringLiteral("insert into \"Rechnung.DB\" (\"Nummer\", \"Buch-Nr.\", \"Knd-Nr.\", \"Datum\", \"Saldo\") "
                                      "values (:n, :b, :k, :d, :s)"),
                       {{QStringLiteral("n"), int(i + 1)}, {QStringLiteral("b"), int(i + 1)}, {QStringLiteral("k"), b.kndNr},
                        {QStringLiteral("d"), DateTimeToIso(InvoiceDate(m, b))}, {QStringLiteral("s"), Saldo(int(i + 1))}});
        }
        db.Commit();
    } catch (...) {
        db.Rollback();
        throw;
    }
}

class Bench {
public:
    Bench(const HotelModel& model, TDatabase* db, bool small) : m(model), stat(db), m_db(db), m_small(small)
    {
        int y, mo, d;
        DecodeDate(m.firstDay, y, mo, d);
        year = y + 5;
        from = EncodeDate(year, 1, 1);
        bis = EncodeDate(year, 12, 31);
        next = EncodeDate(year + 1, 1, 1);
    }

    int Run()
    {
        Say(QStringLiteral("the year %1, from %2 to %3").arg(year).arg(DateToStr(from), DateToStr(bis)));
        StdFigure();
        ZusFigure();
        KategorienFigure();
        ZimmerFigure();
        JahrFigure();
        KundenNaechteFigure();
        UmsatzFigure();
        BeherbergFigure();
        return m_wrong;
    }

private:
    int Nights(const Occupancy& o, int first, int lastExclusive) const
    {
        return std::max(0, std::min(o.departureDay, lastExclusive) - std::max(o.arrivalDay, first));
    }

    void Wrong(const QString& figure, const QString& what)
    {
        ++m_wrong;
        Say(QStringLiteral("WRONG RESULT in %1: %2").arg(figure, what));
    }

    // Times the computation; the last run's rows are left in `run`.
    void Time(const QString& figure, const std::function<void(TStatRun&)>& work, TStatRun& run, const QString& method)
    {
        Measure(figure, [&] {
            run = TStatRun();
            work(run);
        }, 75, method);
    }

    // Times work (each repetition starts afresh) against a target in milliseconds.
    void Measure(const QString& figure, const std::function<void()>& work, int targetMs, const QString& method)
    {
        std::vector<double> times;
        const int reps = m_small ? 3 : 11;
        for (int i = 0; i < reps; ++i) {
            QElapsedTimer timer;
            timer.start();
            work();
            times.push_back(double(timer.nsecsElapsed()));
        }
        const Summary s = Summarise(times);
        const bool over = s.median > targetMs * 1e6;
        Say(QStringLiteral("%1: %2 (target < %3 ms%4) — warm, %5 repetitions, median (mean %6, max %7): %8")
                .arg(figure, FormatDuration(s.median))
                .arg(targetMs)
                .arg(over ? QStringLiteral(", OVER TARGET") : QString())
                .arg(reps)
                .arg(FormatDuration(s.mean), FormatDuration(s.max), method));
    }

    static long long Total(const TSumList& rows, bool sum)
    {
        long long t = 0;
        for (const auto& r : rows)
            t += sum ? r.Sum : r.Count;
        return t;
    }

    void StdFigure()
    {
        const QString figure = QStringLiteral("standard services of one year (counts)");
        TStatRun run;
        Time(figure, [this](TStatRun& r) { stat.StatStdLeistungen(r, false, from, next); }, run,
             QStringLiteral("one grouped query along \"DatumZeitStdLeistNr\""));
        std::map<int, long long> expected;
        for (const Service& s : m.services)
            if (s.At() >= from && s.At() < next)
                expected[s.stdNr] += s.stdNr <= 2 ? m.occupancies[s.occ].persons : 1;
        for (const auto& r : run.Rows)
            if (expected[r.Key] != r.Count)
                Wrong(figure, QStringLiteral("service %1 counts %2, the data %3").arg(r.Key).arg(r.Count).arg(expected[r.Key]));
        long long want = 0;
        for (const auto& [k, n] : expected)
            want += n;
        if (Total(run.Rows, false) != want)
            Wrong(figure, QStringLiteral("total %1, the data %2").arg(Total(run.Rows, false)).arg(want));
    }

    void ZusFigure()
    {
        const QString figure = QStringLiteral("additional services of one year (sums)");
        TStatRun run;
        Time(figure, [this](TStatRun& r) { stat.StatZusLeistungen(r, true, from, next); }, run,
             QStringLiteral("one grouped query along \"DatumZeitZusLeistNr\""));
        long long want = 0;
        for (size_t i = 0; i < m.occupancies.size(); ++i)
            if (ZusAt(m.occupancies[i]) >= from && ZusAt(m.occupancies[i]) < next)
                want += Round(kZus[ZusOf(int(i))].preis);
        if (Total(run.Rows, true) != want)
            Wrong(figure, QStringLiteral("total %1, the data %2").arg(Total(run.Rows, true)).arg(want));
    }

    void KategorienFigure()
    {
        const QString figure = QStringLiteral("additional-service categories of one year (counts)");
        TStatRun run;
        Time(figure, [this](TStatRun& r) { stat.StatLeistKategorien(r, from, bis, false); }, run,
             QStringLiteral("one grouped query along \"DatumZeitZusLeistNr\" joined to the catalogue"));
        long long want = 0;
        for (const Occupancy& o : m.occupancies)
            if (ZusAt(o) >= from && ZusAt(o) < next)
                ++want;
        if (Total(run.Rows, false) != want)
            Wrong(figure, QStringLiteral("total %1, the data %2").arg(Total(run.Rows, false)).arg(want));
    }

    void ZimmerFigure()
    {
        const QString figure = QStringLiteral("room occupancy of one year");
        TStatRun run;
        Time(figure, [this](TStatRun& r) { stat.StatZimmerAuslastung(r, from, bis, false); }, run,
             QStringLiteral("one query along \"Belegt_von\" over all rooms"));
        long long want = 0;
        for (const Occupancy& o : m.occupancies)
            want += Nights(o, int(from), int(next));
        if (Total(run.Rows, false) != want)
            Wrong(figure, QStringLiteral("nights %1, the data %2").arg(Total(run.Rows, false)).arg(want));
        TStatRun cat;
        Time(QStringLiteral("room-category occupancy of one year"),
             [this](TStatRun& r) { stat.StatZimmerAuslastung(r, from, bis, true); }, cat,
             QStringLiteral("the same query, rooms summed per category"));
        if (Total(cat.CategoryRows, false) != want)
            Wrong(figure, QStringLiteral("category nights %1, the data %2").arg(Total(cat.CategoryRows, false)).arg(want));
    }

    void JahrFigure()
    {
        const QString figure = QStringLiteral("monthly occupancy of one year");
        TStatRun run;
        Time(figure,
             [this](TStatRun& r) {
                 r.YearText = QString::number(year);
                 stat.StatJahresAuslastung(r);
             },
             run, QStringLiteral("one query along \"Belegt_von\", nights counted per month"));
        if (run.Points.size() != 12) {
            Wrong(figure, QStringLiteral("%1 months").arg(run.Points.size()));
            return;
        }
        for (int mo = 1; mo <= 12; ++mo) {
            const int first = int(EncodeDate(year, mo, 1));
            long long nights = 0;
            for (const Occupancy& o : m.occupancies)
                nights += Nights(o, first, first + DaysInAMonth(year, mo));
            const double want = double(nights) * 100 / (double(DaysInAMonth(year, mo)) * double(m.rooms.size()));
            if (std::abs(run.Points[mo - 1].Value - want) > 1e-9)
                Wrong(figure, QStringLiteral("month %1 shows %2 %, the data %3 %").arg(mo).arg(run.Points[mo - 1].Value).arg(want));
        }
    }

    void KundenNaechteFigure()
    {
        const QString figure = QStringLiteral("nights per customer of one year");
        TStatRun run;
        Time(figure, [this](TStatRun& r) { stat.StatKundenHaeufigkeit(r, from, next); }, run,
             QStringLiteral("one query along \"Belegt_von\" joined to the customers"));
        long long want = 0;
        for (const Occupancy& o : m.occupancies)
            want += Nights(o, int(from), int(next));
        if (Total(run.Rows, false) != want)
            Wrong(figure, QStringLiteral("nights %1, the data %2").arg(Total(run.Rows, false)).arg(want));
    }

    void UmsatzFigure()
    {
        const QString figure = QStringLiteral("revenue per customer of one year");
        TStatRun run;
        Time(figure, [this](TStatRun& r) { stat.StatKundenUmsatz(r, from, bis); }, run,
             QStringLiteral("one grouped query along \"Daten\" joined to the customers"));
        long long want = 0;
        for (size_t i = 0; i < m.bookings.size(); ++i) {
            const TDateTime d = InvoiceDate(m, m.bookings[i]);
            if (d >= from && d < next)
                want += Round(Saldo(int(i + 1)));
        }
        if (Total(run.Rows, true) != want)
            Wrong(figure, QStringLiteral("total %1, the data %2").arg(Total(run.Rows, true)).arg(want));
    }

    void BeherbergFigure()
    {
        const QString figure = QStringLiteral("lodging statistics of one year");
        TBeherbergStat lodging(m_db);
        lodging.DatumVon = from;
        lodging.DatumBis = bis;
        Measure(figure, [&lodging] { lodging.Recompute(); }, 100,
                QStringLiteral("occupancies along \"Belegt_von\", the guests in one pass, their missing dates from those occupancies"));
        QHash<int, int> beds;
        for (const Room& r : m.rooms)
            beds.insert(r.nummer, r.typ == QLatin1String("EZ") ? 1 : 2);
        long long roomDays = 0, bedDays = 0, guestNights = 0, arrivals = 0, departures = 0;
        for (const Occupancy& o : m.occupancies) {
            const int nights = Nights(o, int(from), int(next));
            roomDays += nights;
            bedDays += std::min(o.persons, beds.value(o.zimmerNr)) * nights;
            guestNights += o.persons * nights;
            if (o.arrivalDay >= int(from) && o.arrivalDay < int(next))
                arrivals += o.persons;
            if (o.departureDay >= int(from) && o.departureDay < int(next))
                departures += o.persons;
        }
        long long nights = 0, anreisen = 0, abreisen = 0, countryRoomDays = 0;
        for (const TLNEntry& e : lodging.LaenderListe) {
            nights += e.Uebernachtungen;
            anreisen += e.Anreisen;
            abreisen += e.Abreisen;
            countryRoomDays += e.Zimmertage;
        }
        const std::pair<const char*, std::pair<long long, long long>> checks[] = {
            {"room-days", {lodging.Zimmertage, roomDays}},
            {"room-days per country", {countryRoomDays, roomDays}},
            {"bed-days", {lodging.Bettentage, bedDays}},
            {"guest nights", {nights, guestNights}},
            {"arrivals", {anreisen, arrivals}},
            {"departures", {abreisen, departures}},
        };
        for (const auto& [what, values] : checks)
            if (values.first != values.second)
                Wrong(figure, QStringLiteral("%1 %2, the data %3").arg(QString::fromLatin1(what)).arg(values.first).arg(values.second));
    }

    const HotelModel& m;
    TStatistik stat;
    TDatabase* m_db;
    bool m_small;
    int m_wrong = 0;
    int year = 0;
    TDateTime from = 0, bis = 0, next = 0;
};

} // namespace

int main(int argc, char** argv)
{
    Options options;
    const std::unique_ptr<QTemporaryDir> root = StartRun(argc, argv, options);
    if (!root)
        return 2;
    QCoreApplication app(argc, argv);
    return RunOnHotel(root->path(), options.small, 2012, WriteExtras, [&](const HotelModel& model, TDatabase& db) {
        Say(QStringLiteral("written besides: %1 additional services, %2 invoices; %3")
                .arg(Count(qint64(model.occupancies.size())), Count(qint64(model.bookings.size())), MachineLoad()));
        return Bench(model, &db, options.small).Run();
    });
}
