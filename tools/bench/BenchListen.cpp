// Speed of the lists on ten years of a busy hotel: each list window opened on one month in the
// middle of the data, as the user sees it: the window made and shown, the month chosen, the row
// count and the first screen of rows read through its grid. The data directory is made afresh by
// the setup routine and filled by the benchmark data; one additional service per occupancy is
// added here. Every row count is checked against the data in memory; a wrong result ends the
// program with exit code 1. A figure beyond its target is reported, not failed.
//
//   hotel_bench_listen [--small] [--dir PARENT]
//
// --small   a hundredth of the data, fewer repetitions (the smoke run of the tests)
// --dir     where the temporary data directory is made (default: $TMPDIR or /tmp)
#include "BenchData.h"
#include "BenchSupport.h"

#include "BelegListe.h"
#include "CheckInOutListe.h"
#include "DBGrid.h"
#include "DBTables.h"
#include "DateTime.h"
#include "GaesteListe.h"
#include "LeistungsListe.h"
#include "SysUtils.h"

#include <QApplication>
#include <QElapsedTimer>

#include <cstdio>
#include <functional>
#include <memory>

namespace {

using namespace bench;

constexpr double kTargetNs = 150e6;
constexpr int kFirstScreen = 40; // rows a list shows at once

// The additional service of an occupancy: one per stay, at 20:00 of the arrival day.
TDateTime ZusAt(const Occupancy& o) { return o.arrivalDay + 20.0 / 24; }

void WriteZusatzleistungen(TDatabase& db, const HotelModel& m)
{
    db.StartTransaction();
    try {
        db.ExecSQL(QStringLiteral("insert into \"Zusleist.DB\" (\"Nummer\", \"Typ\", \"Bezeichnung\") values (1, 'GETR', 'Bier')"));
        for (size_t i = 0; i < m.occupancies.size(); ++i) {
            const Occupancy& o = m.occupancies[i];
            db.ExecSQL(QStringLiteral("insert into \"LstZus.DB\" (\"Nummer\", \"Buch-Nr.\", \"Knd-Nr.\", \"Zimmer-Nr.\", "
                                      "\"Datum/Zeit\", \"Zus-Leistung-Nr.\", \"Anzahl\", \"Summe\", \"STKZ\") "
                                      "values (:n, :b, :k, :z, :d, 1, 1, 4.5, 1)"),
                       {{QStringLiteral("n"), int(i + 1)}, {QStringLiteral("b"), o.buchNr}, {QStringLiteral("k"), o.kndNr},
                        {QStringLiteral("z"), o.zimmerNr}, {QStringLiteral("d"), DateTimeToIso(ZusAt(o))}});
        }
        db.Commit();
    } catch (...) {
        db.Rollback();
        throw;
    }
}

// Reads what the grid shows: the row count and every cell of the first screen.
int ReadFirstScreen(TDBGrid* grid)
{
    QAbstractItemModel* model = grid->model();
    const int rows = model->rowCount();
    for (int r = 0; r < std::min(rows, kFirstScreen); ++r)
        for (int c = 0; c < model->columnCount(); ++c)
            (void)model->index(r, c).data();
    return rows;
}

class Bench {
public:
    Bench(const HotelModel& model, bool small) : m(model), m_small(small)
    {
        int y, mo, d;
        DecodeDate(m.firstDay, y, mo, d);
        von = EncodeDate(y + 5, 6, 1);
        bis = EncodeDate(y + 5, 6, 30);
        next = bis + 1;
    }

    int Run()
    {
        Say(QStringLiteral("the month from %1 to %2").arg(DateToStr(von), DateToStr(bis)));
        long long overlapping = 0, guests = 0, arrivals = 0, departures = 0, zus = 0;
        for (const Occupancy& o : m.occupancies) {
            if (o.Von() < next && o.Bis() > von) {
                ++overlapping;
                guests += o.persons;
            }
            arrivals += o.Von() >= von && o.Von() < next;
            departures += o.Bis() >= von && o.Bis() < next;
            zus += ZusAt(o) >= von && ZusAt(o) < next;
        }
        long long services = 0;
        for (const Service& s : m.services)
            services += s.At() >= von && s.At() < next;

        const QString grid = QStringLiteral("DBGrid1");
        Figure(QStringLiteral("occupancy list"), overlapping, Open<TfrmBelegListe>(grid, [this](TfrmBelegListe& w) {
                   Period(w.DatumVon, w.DatumBis);
                   w.Filtern();
               }),
               QStringLiteral("one query along \"Belegt_von\" joined to booking and customer, sorted by room and departure"));
        Figure(QStringLiteral("guest list"), guests, Open<TfrmGaesteListe>(grid, [this](TfrmGaesteListe& w) {
                   Period(w.DatumVon, w.DatumBis);
                   w.Filtern();
               }),
               QStringLiteral("one query along \"Belegt_von\" joined to the guests by their key"));
        Figure(QStringLiteral("arrival list"), arrivals, Open<TfrmCheckInListe>(grid, [this](TfrmCheckInListe& w) {
                   Period(w.DatumVon, w.DatumBis);
                   w.Filtern();
               }),
               QStringLiteral("a range of \"Belegt_von\", the guests of the first row by key"));
        Figure(QStringLiteral("departure list"), departures, Open<TfrmCheckOutListe>(grid, [this](TfrmCheckOutListe& w) {
                   Period(w.DatumVon, w.DatumBis);
                   w.Filtern();
               }),
               QStringLiteral("a range of \"Belegt_bis\", the guests of the first row by key"));
        Figure(QStringLiteral("booked standard services"), services,
               Open<TfrmLeistungsListe>(QStringLiteral("grdStd"), [this](TfrmLeistungsListe& w) {
                   Period(w.DatumVon, w.DatumBis);
                   w.FilternStd();
               }),
               QStringLiteral("a range of \"DatumZeitStdLeistNr\" with guest and customer by key, VAT per shown row"));
        Figure(QStringLiteral("booked additional services"), zus,
               Open<TfrmLeistungsListe>(QStringLiteral("grdZus"), [this](TfrmLeistungsListe& w) {
                   Period(w.DatumVonZus, w.DatumBisZus);
                   w.FilternZus();
               }),
               QStringLiteral("a range of \"DatumZeitZusLeistNr\" with guest, customer and category by key"));
        return m_wrong;
    }

private:
    void Period(TDateTime& from, TDateTime& to) const
    {
        from = von;
        to = bis;
    }

    // Makes and shows the window, chooses the month and reads the grid's first screen: its row count.
    template <class W>
    static std::function<int()> Open(const QString& grid, std::function<void(W&)> chooseMonth)
    {
        return [grid, chooseMonth] {
            auto w = std::make_unique<W>();
            w->show();
            chooseMonth(*w);
            return ReadFirstScreen(w->template findChild<TDBGrid*>(grid));
        };
    }

    void Figure(const QString& figure, long long expected, const std::function<int()>& open, const QString& method)
    {
        std::vector<double> times;
        const int reps = m_small ? 3 : 11;
        int rows = -1;
        for (int i = 0; i < reps; ++i) {
            QElapsedTimer timer;
            timer.start();
            rows = open();
            times.push_back(double(timer.nsecsElapsed()));
        }
        const Summary s = Summarise(times);
        const bool over = s.median > kTargetNs;
        Say(QStringLiteral("%1 of one month, %2 rows: %3 (target < 150 ms%4) — warm, %5 repetitions, median (mean %6, max %7): %8")
                .arg(figure)
                .arg(rows)
                .arg(FormatDuration(s.median), over ? QStringLiteral(", OVER TARGET") : QString())
                .arg(reps)
                .arg(FormatDuration(s.mean), FormatDuration(s.max), method));
        if (rows != expected) {
            ++m_wrong;
            Say(QStringLiteral("WRONG RESULT in %1: %2 rows, the data %3").arg(figure).arg(rows).arg(expected));
        }
    }

    const HotelModel& m;
    bool m_small;
    int m_wrong = 0;
    TDateTime von = 0, bis = 0, next = 0;
};

} // namespace

int main(int argc, char** argv)
{
    Options options;
    const std::unique_ptr<QTemporaryDir> root = StartRun(argc, argv, options);
    if (!root)
        return 2;
    QApplication app(argc, argv);
    // the list windows open their tables on "dbHotel"
    return RunOnHotel(root->path(), options.small, 2012, WriteZusatzleistungen, [&](const HotelModel& model, TDatabase&) {
        Say(QStringLiteral("written besides: %1 additional services; %2").arg(Count(qint64(model.occupancies.size())), MachineLoad()));
        return Bench(model, options.small).Run();
    });
}
