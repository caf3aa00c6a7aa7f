// Speed of the planning board on a hotel of 300 rooms and 150,000 occupancies, in a
// window of 1600 x 1000 on the offscreen platform, measured through the window as the
// program uses it: the full build of a 60-day period, the repaint of the visible board and
// one scroll step by a day (back and forward, each step reading the stretch beyond what is
// loaded; back and forward inside the loaded stretch, reading nothing), each followed by its
// repaint. "Today" lies 60 days before the first room's stays end, so every row of the period
// is full. Every result is checked against the generated data (bars loaded,
// bars drawn where the axis puts them); a wrong one prints "WRONG RESULT" and the program
// exits with 1. A figure beyond its target is reported, not failed.
//
//   hotel_bench_board [--small] [--dir PARENT]
//
// --small      a tenth of the rooms and occupancies, fewer repetitions
#include "BenchData.h"
#include "BenchSupport.h"

#include "BuchungForm.h"
#include "ConfigStatus.h"
#include "DBTables.h"
#include "DMBuchungen.h"
#include "Datenbank.h"
#include "Dialogs.h"
#include "PlanGrid.h"
#include "SysUtils.h"
#include "UserVerw.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QImage>
#include <QTemporaryDir>

#include <cstdio>
#include <functional>
#include <map>

namespace {

using namespace bench;

class Bench {
public:
    Bench(QString dir, HotelModel model, bool small) : m_dir(std::move(dir)), m_model(std::move(model)), m_small(small)
    {
        std::map<int, int> lastOfRoom;
        for (const Occupancy& o : m_model.occupancies)
            lastOfRoom[o.zimmerNr] = std::max(lastOfRoom[o.zimmerNr], o.departureDay);
        m_lastDay = lastOfRoom.begin()->second;
        for (const auto& [room, day] : lastOfRoom)
            m_lastDay = std::min(m_lastDay, day);
        m_today = m_lastDay - 60;
    }
    int Run();

private:
    int Reps(int full) const { return m_small ? std::max(full / 5, 5) : full; }
    void Wrong(const QString& figure, const QString& what)
    {
        ++m_wrong;
        Say(QStringLiteral("WRONG RESULT %1: %2").arg(figure, what));
    }
    // Occupancies of the model that end at or after from and start before to.
    qsizetype Overlapping(TDateTime from, TDateTime to) const
    {
        qsizetype n = 0;
        for (const Occupancy& o : m_model.occupancies)
            n += o.Bis() >= from && o.Von() < to;
        return n;
    }
    // prepare (untimed), run (timed), check; one unrecorded round first.
    void Measure(const QString& figure, double targetNs, int reps, const std::function<void()>& prepare,
                 const std::function<void()>& run, const std::function<QString()>& check);
    QString CheckPicture();
    // The bars of the model are the occupancies of what it says it has loaded.
    QString CheckLoaded() const
    {
        const qsizetype want = Overlapping(m_board->Model().LoadedFrom(), m_board->Model().LoadedTo());
        if (m_board->Model().BarCount() != want)
            return QStringLiteral("%1 bars, %2 expected").arg(m_board->Model().BarCount()).arg(want);
        return {};
    }

    QString m_dir;
    HotelModel m_model;
    bool m_small;
    int m_lastDay = 0;
    int m_today = 0;
    int m_wrong = 0;
    TfrmBuchung* m_board = nullptr;
};

void Bench::Measure(const QString& figure, double targetNs, int reps, const std::function<void()>& prepare,
                    const std::function<void()>& run, const std::function<QString()>& check)
{
    std::vector<double> times;
    for (int i = -1; i < reps; ++i) {
        prepare();
        QElapsedTimer timer;
        timer.start();
        run();
        const double ns = static_cast<double>(timer.nsecsElapsed());
        if (const QString fault = check(); !fault.isEmpty()) {
            Wrong(figure, fault);
            return;
        }
        if (i >= 0)
            times.push_back(ns);
    }
    const Summary s = Summarise(times);
    Say(QStringLiteral("%1 | median %2, mean %3, min %4, max %5 over %6 | target < %7%8")
            .arg(figure, FormatDuration(s.median), FormatDuration(s.mean), FormatDuration(s.min), FormatDuration(s.max))
            .arg(s.count)
            .arg(FormatDuration(targetNs))
            .arg(s.median < targetNs ? QString() : QStringLiteral(" (missed)")));
}

// A bar in the middle of the visible rows is drawn in its fill colour where the axis puts it.
QString Bench::CheckPicture()
{
    TPlanGrid* grid = m_board->Grid();
    const QImage image = grid->viewport()->grab().toImage();
    int checked = 0;
    const int lastRow = std::min(m_board->Model().RowCount(), grid->TopRow() + grid->VisibleRowCount() - 1);
    for (int row = grid->TopRow(); row <= lastRow; ++row) {
        for (const auto& item : m_board->Model().Row(row - 1)->Items) {
            TZeitItem* bar = item.get();
            const TRect cell = m_board->BarCellRect(bar);
            m_board->LayoutBar(bar, cell);
            const TRect r = m_board->GetBarRect(bar);
            if (r.Width() < 4 || bar->Rect.Left < cell.Left || bar == m_board->CurrentBar())
                continue;
            // the first column inside the border, left of the caption
            const QColor want = VclColor(bar->Color, grid->palette());
            const QColor got = image.pixelColor(r.Left + 1, r.Top + 5);
            if (got != want)
                return QStringLiteral("room %1, booking %2: %3 at (%4, %5), %6 expected")
                    .arg(bar->ZimmerNr).arg(bar->BuchNr).arg(got.name()).arg(r.Left + 1).arg(r.Top + 5).arg(want.name());
            ++checked;
        }
    }
    return checked > 0 ? QString() : QStringLiteral("no bar visible");
}

int Bench::Run()
{
    QStringList messages;
    SetMessageHandler(RecordingMessages(&messages));
    TDM::DataModuleFactories() = {{QStringLiteral("DMBuchung"), CreateDMBuchung, true}};
    if (QString error; !OpenDataModule(m_dir, &error)) {
        Wrong(QStringLiteral("opening"), error);
        return 1;
    }
    DM->UserVerwaltung->CurrentUser = DM->UserVerwaltung->Users.FindUser(QStringLiteral("ADMIN"));
    const TDateTime today = m_today;
    SetNowProvider([today] { return today + 0.5; });
    Say(QStringLiteral("machine at the start: %1").arg(MachineLoad()));
    Say(QStringLiteral("today: %1, %2 days before the stays of the first room end").arg(DateToStr(today)).arg(m_lastDay - m_today));

    m_board = new TfrmBuchung(nullptr);
    m_board->resize(1600, 1000);
    m_board->show();
    QApplication::processEvents();
    const TDateTime from = today - 4, to = today + 56;
    m_board->SetPeriod(from, to);
    QApplication::processEvents();
    TPlanGrid* grid = m_board->Grid();
    Say(QStringLiteral("window 1600 x 1000, board %1 x %2, %3 rows visible, period %4 .. %5 (60 days)")
            .arg(grid->viewport()->width()).arg(grid->viewport()->height()).arg(grid->VisibleRowCount())
            .arg(DateToStr(from), DateToStr(to)));
    Say(QStringLiteral("figure | result | target"));

    const qsizetype expectedFull = Overlapping(from, to);
    try {
        Measure(
            QStringLiteral("full build of 60 days"), 10e6, Reps(50), [] {}, [this] { m_board->BuildPlan(true); },
            [&]() -> QString {
                if (m_board->Model().RowCount() != static_cast<int>(m_model.rooms.size()))
                    return QStringLiteral("%1 rows, %2 rooms").arg(m_board->Model().RowCount()).arg(m_model.rooms.size());
                if (m_board->Model().BarCount() != expectedFull)
                    return QStringLiteral("%1 bars, %2 occupancies overlap the period").arg(m_board->Model().BarCount()).arg(expectedFull);
                return {};
            });
        Say(QStringLiteral("bars loaded by the full build: %1 of %2 occupancies").arg(expectedFull).arg(m_model.occupancies.size()));
        Measure(
            QStringLiteral("repaint of the visible board"), 8e6, Reps(100), [] {}, [grid] { grid->viewport()->repaint(); },
            [] { return QString(); });
        if (const QString fault = CheckPicture(); !fault.isEmpty())
            Wrong(QStringLiteral("repaint"), fault);

        // a day back or forward, each step into a stretch not yet loaded: full build first (untimed)
        const auto readingStep = [&](const QString& figure, int days) {
            Measure(
                figure, 16e6, Reps(30),
                [this, from, to] {
                    m_board->SetPeriod(from, to);
                    m_board->BuildPlan(true);
                },
                [this, grid, from, to, days] {
                    m_board->SetPeriod(from + days, to + days);
                    grid->viewport()->repaint();
                },
                [this] { return CheckLoaded(); });
        };
        readingStep(QStringLiteral("scroll back by a day, reading the stretch before, with repaint"), -1);
        if (const QString fault = CheckPicture(); !fault.isEmpty())
            Wrong(QStringLiteral("scroll back"), fault);
        // back by a day inside the loaded stretch: reads nothing; a step that would leave it
        // starts again from a full build and a first step (untimed)
        int back = 0;
        Measure(
            QStringLiteral("scroll back by a day inside the loaded stretch, with repaint"), 16e6, Reps(100),
            [this, from, to, &back] {
                if (back == 0 || from - (back + 1) < m_board->Model().LoadedFrom()) {
                    m_board->SetPeriod(from, to);
                    m_board->BuildPlan(true);
                    m_board->SetPeriod(from - 1, to - 1); // loads half a period before
                    back = 1;
                }
            },
            [this, grid, from, to, &back] {
                ++back;
                m_board->SetPeriod(from - back, to - back);
                grid->viewport()->repaint();
            },
            [this] { return CheckLoaded(); });
        readingStep(QStringLiteral("scroll forward by a day, reading the stretch after, with repaint"), 1);
        if (const QString fault = CheckPicture(); !fault.isEmpty())
            Wrong(QStringLiteral("scroll forward"), fault);
        // forward inside the loaded stretch, as back above
        int step = 0;
        Measure(
            QStringLiteral("scroll forward by a day inside the loaded stretch, with repaint"), 16e6, Reps(100),
            [this, from, to, &step] {
                if (step == 0 || to + step + 1 > m_board->Model().LoadedTo()) {
                    m_board->SetPeriod(from, to);
                    m_board->BuildPlan(true);
                    m_board->SetPeriod(from + 1, to + 1); // loads half a period after
                    step = 1;
                }
            },
            [this, grid, from, to, &step] {
                ++step;
                m_board->SetPeriod(from + step, to + step);
                grid->viewport()->repaint();
            },
            [&]() -> QString {
                if (!SameDateTime(m_board->PeriodFrom(), from + step))
                    return QStringLiteral("period not moved");
                return CheckLoaded();
            });
        if (const QString fault = CheckPicture(); !fault.isEmpty())
            Wrong(QStringLiteral("scroll forward"), fault);
    } catch (const std::exception& e) {
        Wrong(QStringLiteral("a figure"), ExceptionText(e));
    }
    Say(QStringLiteral("resident memory at the end: %1 KiB").arg(ResidentKiB()));
    Say(QStringLiteral("machine at the end: %1").arg(MachineLoad()));
    delete m_board;
    delete DM;
    DM = nullptr;
    SetNowProvider(nullptr);
    if (!messages.isEmpty())
        Wrong(QStringLiteral("the run"), QStringLiteral("%1 message boxes came up").arg(messages.size()));
    return m_wrong;
}

} // namespace

int main(int argc, char** argv)
{
    Options options;
    const std::unique_ptr<QTemporaryDir> run = StartRun(argc, argv, options);
    if (!run)
        return 2;
    const bool small = options.small;
    QApplication app(argc, argv);
    InitConfigStatusModule();
    int wrong = 0;
    try {
        Sizes sizes;
        sizes.rooms = small ? 30 : 300;
        sizes.occupanciesPerRoom = 500;
        sizes.customers = small ? 6000 : 60000;
        sizes.guests = small ? 30000 : 300000;
        sizes.services = small ? 1000 : 10000;
        HotelDir data;
        if (!MakeHotelDir(run->path(), sizes, 2120, data))
            return 1;
        wrong = Bench(data.path, std::move(data.model), small).Run();
    } catch (const std::exception& e) {
        std::fprintf(stderr, "benchmark failed: %s\n", qPrintable(ExceptionText(e)));
        return 1;
    }
    DoneConfigStatusModule();
    return Verdict(wrong);
}
