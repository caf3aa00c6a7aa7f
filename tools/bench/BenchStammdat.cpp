// Speed of the customer window on a large customer file: 300,000 customers and
// 200 rooms in a data directory that the setup routine makes afresh for every
// run. The window is the program's own, on the offscreen platform, over the
// central data module. Every figure is checked (the row shown, the row kept,
// the row found); a wrong result ends the program with exit code 1. A figure
// beyond its target is reported, not failed.
//
//   hotel_bench_stammdat [--small] [--dir PARENT]
//
// --small   3,000 customers, fewer repetitions (the smoke run of the tests)
// --dir     where the temporary data directory is made (default: $TMPDIR or /tmp)
#include "BenchData.h"
#include "BenchSupport.h"

#include "ConfigStatus.h"
#include "DBGrid.h"
#include "DBTables.h"
#include "Datenbank.h"
#include "SqlEngine.h"
#include "StammFenster.h"
#include "KQDBCtrls.h"
#include "StatusBar.h"

#include <QApplication>
#include <QComboBox>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QLocale>
#include <QTemporaryDir>
#include <QThread>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <memory>
#include <stdexcept>

namespace {

using namespace bench;


// Lets the window paint what it shows now: the grid reads the rows of its visible page.
void Paint(QWidget* w)
{
    QApplication::processEvents();
    w->grab();
}

class Bench {
public:
    Bench(HotelModel model, bool small) : m_model(std::move(model)), m_small(small) {}

    int Run()
    {
        OpenFigure();
        NameSearchFigure();
        IndexSwitchFigure();
        LastRowFigure();
        return m_wrong;
    }

private:
    int Reps(int full) const { return m_small ? std::max(2, full / 10) : full; }
    int CustomerCount() const { return static_cast<int>(m_model.customers.size()); }

    void Wrong(const QString& figure, const QString& what)
    {
        ++m_wrong;
        Say(QStringLiteral("WRONG RESULT in %1: %2").arg(figure, what));
    }

    void Line(const QString& figure, const QString& method, double ns, double targetNs, const QString& target)
    {
        const bool over = targetNs > 0 && ns > targetNs;
        Say(QStringLiteral("%1: %2 (target %3%4) — %5")
                .arg(figure, FormatDuration(ns), target, over ? QStringLiteral(", OVER TARGET") : QString(), method));
    }

    // The customers sorted as the index "Namen" sorts them (name, then first name).
    QString NameAt(int k) const { return m_model.customers.at(k).name; }

    template <class T>
    static T* Ctl(QWidget* w, const char* name)
    {
        T* c = w->findChild<T*>(QString::fromLatin1(name));
        if (!c)
            throw std::runtime_error(std::string("no control ") + name);
        return c;
    }
    static TDBGrid* Grid(QWidget* w) { return Ctl<TDBGrid>(w, "DBGrid1"); }
    static QComboBox* IndexList(QWidget* w) { return Ctl<QComboBox>(w, "cbIndex"); }

    std::unique_ptr<TfrmKunden> OpenWindow()
    {
        auto w = std::make_unique<TfrmKunden>();
        w->resize(900, 600);
        w->show();
        Paint(w.get());
        return w;
    }

    // Opening: the window made, its table opened, the first page painted.
    void OpenFigure()
    {
        const QString figure = QStringLiteral("customer window opens and shows its first page");
        std::vector<double> times;
        const int reps = Reps(20);
        QString status;
        for (int i = 0; i < reps; ++i) {
            QElapsedTimer timer;
            timer.start();
            auto w = OpenWindow();
            times.push_back(static_cast<double>(timer.nsecsElapsed()));
            TDataSetModel* model = Grid(w.get())->Model();
            if (model->FieldValue(0, QStringLiteral("Nummer")).toInt() != 1)
                Wrong(figure, QStringLiteral("first row is not customer 1"));
            if (model->FieldText(0, QStringLiteral("Name")) != NameAt(0))
                Wrong(figure, QStringLiteral("first row shows another name"));
            status = Ctl<TStatusBar>(w.get(), "StatusBar1")->PanelText(0);
        }
        // The count beyond 20,000 rows is estimated from the order key; allowed within 5 %.
        const int shown = status.section(QLatin1Char(' '), 0, 0).toInt();
        if (std::abs(shown - CustomerCount()) > CustomerCount() / 20)
            Wrong(figure, QStringLiteral("status bar says \"%1\" for %2 customers").arg(status, Count(CustomerCount())));
        const Summary s = Summarise(times);
        Line(figure, QStringLiteral("warm, %1 repetitions, median (mean %2, max %3): new window, show, table opened, "
                                    "first page painted; status bar \"%4\"")
                         .arg(reps)
                         .arg(FormatDuration(s.mean), FormatDuration(s.max), status),
             s.median, 150e6, QStringLiteral("< 150 ms"));
    }

    // A name search in the order "Namen": the nearest name becomes the current row
    // and the grid shows it.
    void NameSearchFigure()
    {
        const QString figure = QStringLiteral("name search lands");
        auto w = OpenWindow();
        IndexList(w.get())->setCurrentIndex(IndexList(w.get())->findText(QStringLiteral("Namen")));
        Paint(w.get());
        std::vector<double> times;
        const int reps = Reps(200);
        TField* name = w->tbStamm->FieldByName(QStringLiteral("Name"));
        for (int i = 0; i < reps; ++i) {
            const QString wanted = NameAt(static_cast<int>((static_cast<qint64>(i) * 7919) % CustomerCount()));
            QElapsedTimer timer;
            timer.start();
            w->tbStamm->FindNearest({wanted});
            Paint(w.get());
            times.push_back(static_cast<double>(timer.nsecsElapsed()));
            if (name->AsString() != wanted)
                Wrong(figure, QStringLiteral("looked for %1, landed on %2").arg(wanted, name->AsString()));
            const int row = Grid(w.get())->currentIndex().row();
            if (Grid(w.get())->Model()->FieldText(row, QStringLiteral("Name")) != wanted)
                Wrong(figure, QStringLiteral("grid row shows another name than %1").arg(wanted));
        }
        const Summary s = Summarise(times);
        Line(figure, QStringLiteral("warm, %1 names spread over the file, median (mean %2, max %3): FindNearest on the "
                                    "index \"Namen\" of the window's table, grid painted at the found row")
                         .arg(reps)
                         .arg(FormatDuration(s.mean), FormatDuration(s.max)),
             s.median, 20e6, QStringLiteral("< 20 ms"));
    }

    // Choosing another index in the list: the same customer stays current.
    void IndexSwitchFigure()
    {
        const QString figure = QStringLiteral("switching the index keeps the row");
        auto w = OpenWindow();
        QComboBox* box = IndexList(w.get());
        const QStringList cycle{QStringLiteral("Namen"), QStringLiteral("PLZ"), QStringLiteral("Suchbegriffe"),
                                QStringLiteral("Nummern")};
        std::vector<double> times;
        const int reps = Reps(40);
        TField* nummer = w->tbStamm->FieldByName(QStringLiteral("Nummer"));
        for (int i = 0; i < reps; ++i) {
            const int target = 1 + static_cast<int>((static_cast<qint64>(i) * 104729) % CustomerCount());
            box->setCurrentIndex(box->findText(QStringLiteral("Nummern")));
            w->tbStamm->FindKey({target});
            Paint(w.get());
            const QString index = cycle.at(i % (cycle.size() - 1));
            QElapsedTimer timer;
            timer.start();
            box->setCurrentIndex(box->findText(index));
            Paint(w.get());
            times.push_back(static_cast<double>(timer.nsecsElapsed()));
            if (nummer->AsInteger() != target)
                Wrong(figure, QStringLiteral("customer %1 became %2 after choosing %3").arg(target).arg(nummer->AsInteger()).arg(index));
            const int row = Grid(w.get())->currentIndex().row();
            if (Grid(w.get())->Model()->FieldValue(row, QStringLiteral("Nummer")).toInt() != target)
                Wrong(figure, QStringLiteral("grid row is not customer %1 after choosing %2").arg(target).arg(index));
        }
        const Summary s = Summarise(times);
        Line(figure, QStringLiteral("warm, %1 switches from the number order to \"Namen\", \"PLZ\" or \"Suchbegriffe\" at "
                                    "customers spread over the file, median (mean %2, max %3): index chosen in the list, "
                                    "grid painted")
                         .arg(reps)
                         .arg(FormatDuration(s.mean), FormatDuration(s.max)),
             s.median, 50e6, QStringLiteral("< 50 ms"));
    }

    // "Letzter Datensatz": the rows the grid reads and the engine's steps, not the time.
    void LastRowFigure()
    {
        const QString figure = QStringLiteral("scrolling to the last row");
        auto w = OpenWindow();
        TDataSetModel* model = Grid(w.get())->Model();
        SqlEngine* engine = DM->DB->Engine();
        const qint64 rows0 = model->RowsFetched();
        const qint64 steps0 = engine->StepsTaken();
        QElapsedTimer timer;
        timer.start();
        Ctl<TKQDBSpeedButton>(w.get(), "sbLast")->click();
        Paint(w.get());
        const double ns = static_cast<double>(timer.nsecsElapsed());
        const qint64 rows = model->RowsFetched() - rows0;
        const qint64 steps = engine->StepsTaken() - steps0;
        if (w->tbStamm->FieldByName(QStringLiteral("Nummer"))->AsInteger() != CustomerCount())
            Wrong(figure, QStringLiteral("the last row is not customer %1").arg(CustomerCount()));
        const int row = Grid(w.get())->currentIndex().row();
        if (model->FieldValue(row, QStringLiteral("Nummer")).toInt() != CustomerCount())
            Wrong(figure, QStringLiteral("the grid's current row is not the last customer"));
        // A window is the grid's reading unit of 32 rows; the last page may span two of them.
        // Any walk over the file takes at least one engine step per row: judged on the full file only.
        const bool judgeSteps = CustomerCount() >= 100000;
        const bool over = rows > 64 || (judgeSteps && steps >= CustomerCount());
        Say(QStringLiteral("%1: %2 rows read by the grid, %3 engine steps, %4 (target: no more than a window of rows, "
                           "at most 64 rows = two reading windows of 32%5%6) — once, warm: \"Letzter Datensatz\" "
                           "clicked in the opened window, grid painted at the end")
                .arg(figure, Count(rows), Count(steps), FormatDuration(ns),
                     judgeSteps ? QStringLiteral(", and fewer engine steps than the %1 customers a walk would take at one step "
                                                 "per row").arg(Count(CustomerCount()))
                                : QStringLiteral("; engine steps not judged at this size"),
                     over ? QStringLiteral(", OVER TARGET") : QString()));
    }

    HotelModel m_model;
    bool m_small;
    int m_wrong = 0;
};

} // namespace

int main(int argc, char** argv)
{
    Options options;
    const std::unique_ptr<QTemporaryDir> root = StartRun(argc, argv, options);
    if (!root)
        return 2;
    const bool small = options.small;
    QApplication app(argc, argv);
    InitConfigStatusModule();

    // Customers as asked; the stays only as many as the generator needs to make bookings.
    Sizes sizes;
    sizes.rooms = 200;
    sizes.occupanciesPerRoom = 20;
    sizes.customers = small ? 3000 : 300000;
    sizes.guests = sizes.Occupancies() * 2;   // persons 1, 2, 3, 2 in turn
    sizes.services = sizes.Occupancies();
    int wrong = 0;
    try {
        HotelDir data;
        if (!MakeHotelDir(root->path(), sizes, 2012, data))
            return 1;
        Say(QStringLiteral("%1; offscreen platform").arg(MachineLoad()));
        if (QString error; !OpenDataModule(data.path, &error)) {
            std::fprintf(stderr, "the data module cannot open the directory: %s\n", qPrintable(error));
            return 1;
        }
        wrong = Bench(std::move(data.model), small).Run();
        delete DM;
        DM = nullptr;
    } catch (const std::exception& e) {
        std::fprintf(stderr, "benchmark failed: %s\n", e.what());
        return 1;
    }
    DoneConfigStatusModule();
    return Verdict(wrong);
}
