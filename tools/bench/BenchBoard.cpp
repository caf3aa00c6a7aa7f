// Speed of the planning board as the user meets it, on ten years of a 200-room hotel (150,000
// occupancies) in the program's main window of 1600 x 1000 on the offscreen platform: each
// figure runs from the user's action to the board painted with the new occupancies.
//   - open: the main menu's "Belegungsplan" to the board painted (the first opening in the
//     process, then reopenings after closing it), at the size it opens with and maximized;
//   - a month forward and a month back: new dates typed into "vom" and "bis zum", timed from
//     leaving "bis zum" (the board's own way to a period), each month reading a stretch not yet
//     loaded;
//   - a step of ">>" and of "<<": the button pressed to the step painted;
//   - the repaint of the visible board alone.
// "Today" lies in the middle of the ten years. Every result is checked against the generated
// data (the bars loaded are the occupancies of the loaded stretch; bars are drawn where the axis
// puts them); a wrong one prints "WRONG RESULT" and the program exits with 1. A figure beyond
// its target is reported, not failed.
//
//   hotel_bench_board [--small] [--dir PARENT] [--server CONNINFO]
//
// --small      a hundredth of the data, fewer repetitions
// --server     the hotel moved onto a fresh database of that PostgreSQL server, the program on it
#include "BenchData.h"
#include "BenchMainWindow.h"
#include "BenchSupport.h"

#include "BuchungForm.h"
#include "ConfigStatus.h"
#include "DBTables.h"
#include "Datenbank.h"
#include "MainForm.h"
#include "PlanGrid.h"
#include "SysUtils.h"

#include <QAction>
#include <QApplication>
#include <QElapsedTimer>
#include <QImage>
#include <QLineEdit>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMouseEvent>
#include <QPushButton>
#include <QTemporaryDir>

#include <cstdio>
#include <functional>

namespace {

using namespace bench;

constexpr double kOpenTargetNs = 100e6;
constexpr double kScrollTargetNs = 50e6;

QString shortDate(TDateTime d)
{
    return FormatDateTime(QStringLiteral("ddddd"), d);
}

class Bench {
public:
    Bench(QString root, QString dir, const HotelModel& model, bool small)
        : m_root(std::move(root)), m_dir(std::move(dir)), m_model(model), m_small(small)
    {
    }
    int Run();

private:
    int Reps(int full) const { return m_small ? 4 : full; }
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
    // The bars of the model are the occupancies of what it says it has loaded; the period shown
    // is the one wanted; the visible bars are drawn.
    QString Check(TDateTime from, TDateTime to);
    QString CheckPicture();
    // One figure: the first of the timed runs beside the median of all.
    // run gives the time it took (to the end of the paint).
    void Figure(const QString& figure, const QString& method, double targetNs, int reps,
                const std::function<void()>& prepare, const std::function<double()>& run,
                const std::function<QString()>& check);
    TfrmBuchung* Board() const;
    void CloseBoard();

    QString m_root;
    QString m_dir;
    const HotelModel& m_model;
    bool m_small;
    int m_wrong = 0;
    MainWindowRun* m_program = nullptr;
};

TfrmBuchung* Bench::Board() const
{
    for (QMdiSubWindow* sub : m_program->Form()->MDIClient()->subWindowList())
        if (auto* board = qobject_cast<TfrmBuchung*>(sub->widget()))
            return board;
    return nullptr;
}

void Bench::CloseBoard()
{
    if (TfrmBuchung* board = Board())
        board->parentWidget()->close();
    WaitUntil([this] { return !Board(); });
}

void Bench::Figure(const QString& figure, const QString& method, double targetNs, int reps,
                   const std::function<void()>& prepare, const std::function<double()>& run,
                   const std::function<QString()>& check)
{
    std::vector<double> times;
    for (int i = 0; i < reps; ++i) {
        prepare();
        const double ns = run();
        if (ns < 0) {
            Wrong(figure, QStringLiteral("nothing painted within 20 s"));
            return;
        }
        if (const QString fault = check(); !fault.isEmpty()) {
            Wrong(figure, fault);
            return;
        }
        times.push_back(ns);
    }
    const double first = times.front();
    const Summary s = Summarise(times);
    Say(QStringLiteral("%1 | %2 | first %3, median %4 (mean %5, min %6, max %7 over %8) | target < %9 | %10 | %11 | %12")
            .arg(figure, EngineName(), FormatDuration(first), FormatDuration(s.median), FormatDuration(s.mean),
                 FormatDuration(s.min), FormatDuration(s.max))
            .arg(s.count)
            .arg(FormatDuration(targetNs), s.median < targetNs ? QStringLiteral("met") : QStringLiteral("OVER TARGET"),
                 method, MachineLoad()));
}

QString Bench::Check(TDateTime from, TDateTime to)
{
    TfrmBuchung* board = Board();
    if (!board)
        return QStringLiteral("no board open");
    if (!SameDateTime(board->PeriodFrom(), from) || !SameDateTime(board->PeriodTo(), to))
        return QStringLiteral("period %1 .. %2, %3 .. %4 wanted")
            .arg(DateToStr(board->PeriodFrom()), DateToStr(board->PeriodTo()), DateToStr(from), DateToStr(to));
    if (board->Model().RowCount() != static_cast<int>(m_model.rooms.size()))
        return QStringLiteral("%1 rows, %2 rooms").arg(board->Model().RowCount()).arg(m_model.rooms.size());
    const qsizetype want = Overlapping(board->Model().LoadedFrom(), board->Model().LoadedTo());
    if (board->Model().BarCount() != want)
        return QStringLiteral("%1 bars, %2 expected").arg(board->Model().BarCount()).arg(want);
    return CheckPicture();
}

// A bar in the visible rows is drawn in its fill colour where the axis puts it.
QString Bench::CheckPicture()
{
    TfrmBuchung* board = Board();
    TPlanGrid* grid = board->Grid();
    const QImage image = grid->viewport()->grab().toImage();
    int checked = 0;
    const int lastRow = std::min(board->Model().RowCount(), grid->TopRow() + grid->VisibleRowCount() - 1);
    for (int row = grid->TopRow(); row <= lastRow; ++row) {
        for (const auto& item : board->Model().Row(row - 1)->Items) {
            TZeitItem* bar = item.get();
            const TRect cell = board->BarCellRect(bar);
            board->LayoutBar(bar, cell);
            const TRect r = board->GetBarRect(bar);
            if (r.Width() < 4 || bar->Rect.Left < cell.Left || bar == board->CurrentBar())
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
    MainWindowRun program(m_root);
    m_program = &program;
    if (QString error; !program.Open(m_dir, &error)) {
        Wrong(QStringLiteral("opening the main window"), error);
        return m_wrong;
    }
    const qsizetype startMessages = program.Messages().size();
    QAction* action = program.Action(20001);
    if (!action) {
        Wrong(QStringLiteral("opening"), QStringLiteral("no action \"Belegungsplan\" in the main menu"));
        return m_wrong;
    }
    program.Form()->activateWindow();
    WaitUntil([&] { return program.Form()->isActiveWindow(); }, 2000);
    const TDateTime today = Date();
    Say(QStringLiteral("machine at the start: %1").arg(MachineLoad()));
    Say(QStringLiteral("today: %1 (the middle of the data); main window 1600 x 1000").arg(DateToStr(today)));

    PaintCounter paints([](QObject* o) {
        auto* grid = qobject_cast<TPlanGrid*>(o->parent());
        return grid && o == grid->viewport();
    });
    // the time from now to the end of the first paint after it, with `act` between
    const auto untilPainted = [&paints](const std::function<void()>& act) {
        const int before = paints.Count();
        const qint64 start = paints.Now();
        act();
        if (!WaitUntil([&] { return paints.Count() > before; }))
            return -1.0;
        return static_cast<double>(paints.LastPaintEnd() - start);
    };
    try {
        // opening: the first in the process, then again after closing
        Figure(
            QStringLiteral("open from the main menu to the board painted"),
            QStringLiteral("the action triggered, the window made, shown, its plan built and painted; closed between runs"),
            kOpenTargetNs, Reps(15), [this] { CloseBoard(); },
            [&] { return untilPainted([&] { action->trigger(); }); },
            [&] { return Check(today - 4, today + 28); });
        // the user maximizes the board once: it opens so from then on (its placement is kept)
        Board()->parentWidget()->showMaximized();
        WaitUntil([] { return false; }, 20);
        Figure(
            QStringLiteral("open maximized from the main menu to the board painted"),
            QStringLiteral("as above, the window opening maximized as the user left it"), kOpenTargetNs, Reps(15),
            [this] { CloseBoard(); }, [&] { return untilPainted([&] { action->trigger(); }); },
            [&]() -> QString {
                if (!Board()->parentWidget()->isMaximized())
                    return QStringLiteral("the board did not open maximized");
                return Check(today - 4, today + 28);
            });
        TfrmBuchung* board = Board();
        TPlanGrid* grid = board->Grid();
        Say(QStringLiteral("board %1 x %2, %3 rows visible, period %4 .. %5, %6 bars loaded")
                .arg(grid->viewport()->width()).arg(grid->viewport()->height()).arg(grid->VisibleRowCount())
                .arg(DateToStr(board->PeriodFrom()), DateToStr(board->PeriodTo()))
                .arg(board->Model().BarCount()));

        auto* von = board->findChild<QLineEdit*>(QStringLiteral("vonEdit"));
        auto* bis = board->findChild<QLineEdit*>(QStringLiteral("bisEdit"));
        // a month by the date fields: typed (untimed), then "bis zum" left
        TDateTime wantFrom = 0, wantTo = 0;
        const auto month = [&](int days) {
            return [&, days] {
                wantFrom = board->PeriodFrom() + days;
                wantTo = board->PeriodTo() + days;
                von->setFocus();
                von->setText(shortDate(wantFrom));
                bis->setFocus();
                bis->setText(shortDate(wantTo));
                WaitUntil([] { return false; }, 5); // typing takes its time: nothing of it pending
            };
        };
        const auto leaveBis = [&] { return untilPainted([&] { von->setFocus(); }); };
        const auto checkMonth = [&] { return Check(wantFrom, wantTo); };
        Figure(QStringLiteral("a month forward by the date fields, painted"),
               QStringLiteral("\"bis zum\" left after typing both dates a month later: the stretch after the loaded one read"),
               kScrollTargetNs, Reps(12), month(31), leaveBis, checkMonth);
        board->findChild<QPushButton*>(QStringLiteral("btnToday"))->click();
        WaitUntil([] { return false; }, 5);
        Figure(QStringLiteral("a month back by the date fields, painted"),
               QStringLiteral("\"bis zum\" left after typing both dates a month earlier: the stretch before the loaded one read"),
               kScrollTargetNs, Reps(12), month(-31), leaveBis, checkMonth);

        // a step of a scroll button: pressed to the step painted; released before the next
        const auto mouseEvent = [](QPushButton* button, bool down) {
            const QPointF at(button->width() / 2.0, button->height() / 2.0);
            return new QMouseEvent(down ? QEvent::MouseButtonPress : QEvent::MouseButtonRelease, at, button->mapToGlobal(at),
                                   Qt::LeftButton, down ? Qt::LeftButton : Qt::NoButton, Qt::NoModifier);
        };
        const auto press = [&](QPushButton* button) {
            std::unique_ptr<QMouseEvent> e(mouseEvent(button, true));
            QApplication::sendEvent(button, e.get());
        };
        // posted: it arrives in the scroll loop's pause, as the user's release does
        const auto release = [&](QPushButton* button) { QApplication::postEvent(button, mouseEvent(button, false)); };
        const auto step = [&](const char* name, int sign) {
            auto* button = board->findChild<QPushButton*>(QString::fromLatin1(name));
            return std::tuple{[&, button, sign] {
                                  const double s = ScrollStep(board->PeriodFrom(), board->PeriodTo());
                                  wantFrom = board->PeriodFrom() + sign * s;
                                  wantTo = board->PeriodTo() + sign * s;
                              },
                              [&, button] {
                                  // released at the first paint of the moved period, as a short click
                                  const TDateTime before = board->PeriodFrom();
                                  qint64 end = -1;
                                  paints.SetOnPaint([&, button] {
                                      if (end < 0 && !SameDateTime(board->PeriodFrom(), before)) {
                                          end = paints.LastPaintEnd();
                                          release(button);
                                      }
                                  });
                                  const qint64 start = paints.Now();
                                  press(button);
                                  // the loop ends after its pause and writes the period into the edits
                                  WaitUntil([&] { return end >= 0 && von->text() == shortDate(board->PeriodFrom()); });
                                  paints.SetOnPaint(nullptr);
                                  return end < 0 ? -1.0 : static_cast<double>(end - start);
                              },
                              checkMonth};
        };
        {
            const auto [prepare, run, check] = step("btnVor", 1);
            Figure(QStringLiteral("a step of \">>\", painted"),
                   QStringLiteral("the button pressed to the period moved and painted, as each step of a held button"),
                   kScrollTargetNs, Reps(12), prepare, run, check);
        }
        {
            const auto [prepare, run, check] = step("btnZurueck", -1);
            Figure(QStringLiteral("a step of \"<<\", painted"),
                   QStringLiteral("the button pressed to the period moved and painted, as each step of a held button"),
                   kScrollTargetNs, Reps(12), prepare, run, check);
        }
        Figure(QStringLiteral("repaint of the visible board"),
               QStringLiteral("the paint alone: scale, captions and bars of every visible row"), kScrollTargetNs, Reps(30),
               [] {}, [&] { return untilPainted([grid] { grid->viewport()->repaint(); }); }, [&] { return CheckPicture(); });
    } catch (const std::exception& e) {
        Wrong(QStringLiteral("a figure"), ExceptionText(e));
    }
    Say(QStringLiteral("memory at the end: resident %1 KiB, private %2 KiB").arg(ResidentKiB()).arg(PrivateKiB()));
    Say(QStringLiteral("machine at the end: %1").arg(MachineLoad()));
    if (program.Messages().size() > startMessages)
        Wrong(QStringLiteral("the run"), QStringLiteral("%1 message boxes came up").arg(program.Messages().size() - startMessages));
    program.Close();
    m_program = nullptr;
    return m_wrong;
}

} // namespace

int main(int argc, char** argv)
{
    Options options;
    const std::unique_ptr<QTemporaryDir> run = StartRun(argc, argv, options);
    if (!run)
        return 2;
    QApplication app(argc, argv);
    InitConfigStatusModule();
    const QString root = run->path();
    const int result = RunOnHotel(root, options.small, 2120, {}, [&](const HotelModel& model, TDatabase& db) {
        const QString dir = db.Directory();
        db.Close(); // the program opens its own
        // today in the middle of the ten years: a year of stays on both sides
        const TDateTime today = model.firstDay + 1800;
        SetNowProvider([today] { return today + 0.5; });
        const int wrong = Bench(root, dir, model, options.small).Run();
        SetNowProvider(nullptr);
        return wrong;
    });
    DoneConfigStatusModule();
    return result;
}
