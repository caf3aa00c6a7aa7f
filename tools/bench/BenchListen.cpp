// Speed of the lists on ten years of a busy hotel: each list window opened on one month in the
// middle of the data, as the user sees it: the window made and shown, the month chosen, and the
// window painted with the grid's first screen of rows. The data directory is made afresh by the
// setup routine and filled by the benchmark data; one additional service per occupancy is added
// here. Every row count and the rows painted are checked against the data in memory; a wrong
// result ends the program with exit code 1. A figure beyond its target is reported, not failed.
//
//   hotel_bench_listen [--small] [--dir PARENT] [--server CONNINFO]
//
// --small   a hundredth of the data, fewer repetitions (the smoke run of the tests)
// --dir     where the temporary data directory is made (default: $TMPDIR or /tmp)
// --server  the hotel moved onto a fresh database of that PostgreSQL server (README)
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
#include <QEvent>
#include <QTabWidget>
#include <QImage>
#include <QPixmap>

#include <cstdio>
#include <functional>
#include <memory>

namespace {

using namespace bench;

constexpr double kTargetNs = 150e6;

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

// What the window painted: the grid's row count, the rows it shows on its first screen and the
// colours of its picture (one colour: nothing was drawn).
struct Painted {
    int rows = 0;
    int shown = 0;
    bool painted = false; // the screen got the window
    bool drawn = false;
};

// Counts the paint events of a widget.
class PaintCounter : public QObject {
public:
    int paints = 0;

protected:
    bool eventFilter(QObject*, QEvent* e) override
    {
        paints += e->type() == QEvent::Paint;
        return false;
    }
};

// Lets the window come on the screen: the events it posted (layout, show, expose) processed
// until its grid has been painted once, as the screen gets it.
bool WaitForPaint(const PaintCounter& counter)
{
    QElapsedTimer guard;
    guard.start();
    while (counter.paints == 0 && guard.elapsed() < 10000)
        QApplication::processEvents(QEventLoop::AllEvents, 50);
    return counter.paints > 0;
}

// What the grid shows, read after the figure (not timed).
void ReadPainted(QWidget& window, TDBGrid* grid, Painted& p)
{
    p.rows = grid->model()->rowCount();
    const int last = grid->rowAt(grid->viewport()->height() - 1);
    p.shown = p.rows == 0 ? 0 : (last < 0 ? p.rows : last + 1) - std::max(0, grid->rowAt(0));
    const QImage image = window.grab().toImage();
    const QRect area = grid->viewport()->geometry().translated(grid->mapTo(&window, QPoint()));
    const QRgb background = image.pixel(area.topLeft());
    for (int y = area.top(); y <= area.bottom() && !p.drawn; y += 2)
        for (int x = area.left(); x <= area.right() && !p.drawn; x += 2)
            p.drawn = image.pixel(x, y) != background;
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
                   // the page of the additional services, as the user turns to it
                   w.findChild<QTabWidget*>(QStringLiteral("pcLeistungen"))->setCurrentIndex(1);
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

    // Makes and shows the window, chooses the month and lets it be painted; its time, and what the grid painted.
    template <class W>
    static std::function<double(Painted&)> Open(const QString& grid, std::function<void(W&)> chooseMonth)
    {
        return [grid, chooseMonth](Painted& p) {
            QElapsedTimer timer;
            timer.start();
            auto w = std::make_unique<W>();
            TDBGrid* g = w->template findChild<TDBGrid*>(grid);
            PaintCounter counter;
            g->viewport()->installEventFilter(&counter);
            w->show();
            chooseMonth(*w);
            p.painted = WaitForPaint(counter);
            const double ns = double(timer.nsecsElapsed());
            g->viewport()->removeEventFilter(&counter);
            ReadPainted(*w, g, p);
            return ns;
        };
    }

    void Figure(const QString& figure, long long expected, const std::function<double(Painted&)>& open, const QString& method)
    {
        std::vector<double> times;
        const int reps = m_small ? 3 : 11;
        double first = -1;
        Painted painted;
        for (int i = 0; i < reps; ++i) {
            painted = {};
            times.push_back(open(painted));
            if (i == 0)
                first = times.back();
            if (painted.rows != expected) {
                ++m_wrong;
                Say(QStringLiteral("WRONG RESULT in %1: %2 rows, the data %3").arg(figure).arg(painted.rows).arg(expected));
                return;
            }
            if (!painted.painted || (expected > 0 && (painted.shown < std::min<long long>(expected, 5) || !painted.drawn))) {
                ++m_wrong;
                Say(QStringLiteral("WRONG RESULT in %1: %2 rows shown on the first screen, %3")
                        .arg(figure).arg(painted.shown).arg(painted.drawn ? QStringLiteral("drawn") : QStringLiteral("nothing drawn")));
                return;
            }
        }
        FigureLine(QStringLiteral("%1 of one month, %2 rows (%3 on the first screen)").arg(figure).arg(painted.rows).arg(painted.shown),
                   QStringLiteral("the window made and shown, the month chosen, events processed until the window is painted "
                                  "with the grid's first screen; %1 repetitions in one process, the window freed after each, the first call of the "
                                  "process beside the median of all; %2")
                       .arg(reps).arg(method),
                   first, Summarise(times), kTargetNs, QStringLiteral("< 150 ms"));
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
        Say(QStringLiteral("written besides: %1 additional services; engine %2; %3")
                .arg(Count(qint64(model.occupancies.size())), EngineName(), MachineLoad()));
        return Bench(model, options.small).Run();
    });
}
