// Memory of the program over a front-desk day, on a hotel of one year and of ten years (200
// rooms; a hundredth with --small): the main window opened on a data directory made afresh by the
// setup routine and filled, the user logged in, then every window of the main menu opened, used
// on its default path and closed: a dialog's default button pressed (a dialog still open after
// that is cancelled; file pickers are cancelled), a window's grids paged to their last row, the
// planning board's bars counted. Each tour runs in a process of its own, so that its peaks are
// the program's alone: resident memory (VmHWM, VmRSS; with the database pages the program has
// mapped) and private memory (RssAnon: what the program itself holds), peak and after the tour.
// The board's bars are checked against the generated data; a wrong result or a window that did
// not open ends the program with exit code 1. A figure beyond its target is reported, not failed.
//
//   hotel_bench_tour [--small] [--dir PARENT]
//
// --small   a hundredth of the data (the smoke run of the tests)
#include "BenchData.h"
#include "BenchMainWindow.h"
#include "BenchSupport.h"

#include "BuchungForm.h"
#include "ConfigStatus.h"
#include "DBTables.h"
#include "Datenbank.h"
#include "MainForm.h"
#include "SysUtils.h"

#include <QAbstractItemView>
#include <QAction>
#include <QApplication>
#include <QDialog>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QPointer>
#include <QProcess>
#include <QPushButton>
#include <QTimer>

#include <array>
#include <cstdio>
#include <map>

namespace {

using namespace bench;

constexpr double kTargetMiB = 100;
constexpr double kFlatMiB = 10; // ten years against one: the growth a day may show

// A value of /proc/self/status in KiB; -1 unknown.
long long StatusKiB(const char* key)
{
    QFile f(QStringLiteral("/proc/self/status"));
    if (!f.open(QIODevice::ReadOnly))
        return -1;
    const QByteArray prefix = QByteArray(key) + ':';
    for (const QByteArray& line : f.readAll().split('\n'))
        if (line.startsWith(prefix))
            return line.mid(prefix.size()).trimmed().split(' ').value(0).toLongLong();
    return -1;
}

double MiB(long long kib)
{
    return static_cast<double>(kib) / 1024.0;
}

// not windows of the day: they end the program, change the user, the data directory or the
// database as a whole, or leave the program (help, manual, remote support, homepage)
const QList<int> kSkipped = {1001, 1002, 1003, 60051, 60052, 10002, 8001, 8002, 8003, 8004, 70001, 70002, 70003};

// ------------------------------------------------------------------ one tour, in its own process

class Tour {
public:
    Tour(QString root, QString dir) : m_root(std::move(root)), m_dir(std::move(dir)) {}
    int Run();

private:
    void Sample()
    {
        m_peakPrivate = std::max(m_peakPrivate, PrivateKiB());
    }
    // The dialogs the actions open: the default button once, then cancelled.
    void AnswerDialog();
    void UseWindow(QWidget* window);

    QString m_root;
    QString m_dir;
    long long m_peakPrivate = 0;
    std::map<QDialog*, int> m_pressed;
    bool m_answering = false;
    QStringList m_dialogs;
};

void Tour::AnswerDialog()
{
    QWidget* modal = QApplication::activeModalWidget();
    if (!modal || !modal->isVisible() || m_answering)
        return;
    Sample();
    const QString name = QString::fromLatin1(modal->metaObject()->className());
    auto* dlg = qobject_cast<QDialog*>(modal);
    if (!dlg) { // a window shown modally: used as the other windows, then closed
        if (!m_dialogs.contains(name))
            m_dialogs << name;
        m_answering = true; // using a window runs the message loop, which may call here again
        UseWindow(modal);
        m_answering = false;
        modal->close();
        return;
    }
    if (!m_pressed.contains(dlg))
        QObject::connect(dlg, &QObject::destroyed, [this, dlg] { m_pressed.erase(dlg); });
    if (qobject_cast<QFileDialog*>(dlg) || m_pressed[dlg]++ > 0) {
        dlg->reject();
        return;
    }
    if (!m_dialogs.contains(name))
        m_dialogs << name;
    for (QPushButton* b : dlg->findChildren<QPushButton*>())
        if (b->isDefault() && b->isVisible() && b->isEnabled()) {
            // queued: a default button that opens a dialog of its own would otherwise run that
            // dialog inside this timer's call, where the timer cannot fire again to answer it
            QMetaObject::invokeMethod(b, &QAbstractButton::click, Qt::QueuedConnection);
            return;
        }
    dlg->reject(); // no default button: nothing to do but close it
}

void Tour::UseWindow(QWidget* window)
{
    for (QAbstractItemView* view : window->findChildren<QAbstractItemView*>()) {
        if (!view->isVisible())
            continue;
        view->scrollToBottom();
        QApplication::processEvents();
        Sample();
    }
    if (auto* board = qobject_cast<TfrmBuchung*>(window))
        Say(QStringLiteral("CHECK board %1 %2 %3").arg(board->PeriodFrom()).arg(board->PeriodTo()).arg(board->Model().BarCount()));
}

int Tour::Run()
{
    int wrong = 0;
    MainWindowRun program(m_root);
    if (QString error; !program.Open(m_dir, &error)) {
        Say(QStringLiteral("WRONG RESULT opening the main window: %1").arg(error));
        return 1;
    }
    Sample();
    Say(QStringLiteral("after the start: resident %1 KiB, private %2 KiB").arg(ResidentKiB()).arg(PrivateKiB()));
    QTimer answer;
    QObject::connect(&answer, &QTimer::timeout, [this] { AnswerDialog(); });
    answer.start(10);

    QStringList windows;
    for (QAction* action : program.Form()->Actions()) {
        const int tag = action->property("Tag").toInt();
        if (tag == 0 || kSkipped.contains(tag) || !action->isEnabled())
            continue;
        const long long before = PrivateKiB();
        action->trigger();
        WaitUntil([] { return false; }, 50); // what the window does once it is shown
        for (QMdiSubWindow* sub : program.Form()->MDIClient()->subWindowList()) {
            windows << QString::fromLatin1(sub->widget()->metaObject()->className());
            UseWindow(sub->widget());
            Sample();
            QPointer<QMdiSubWindow> gone = sub;
            sub->close();
            WaitUntil([&] { return gone.isNull() || !gone->isVisible(); }, 5000);
        }
        WaitUntil([] { return false; }, 20); // deferred deletes
        Sample();
        Say(QStringLiteral("%1 (%2): private %3 KiB after closing (%4%5 KiB), resident %6 KiB")
                .arg(QString(action->text()).remove(QLatin1Char('&')))
                .arg(tag)
                .arg(PrivateKiB())
                .arg(PrivateKiB() >= before ? QStringLiteral("+") : QString())
                .arg(PrivateKiB() - before)
                .arg(ResidentKiB()));
    }
    answer.stop();
    Say(QStringLiteral("dialogs answered: %1").arg(m_dialogs.join(QLatin1Char(' '))));
    Say(QStringLiteral("windows opened: %1").arg(windows.join(QLatin1Char(' '))));
    for (const char* name : {"TfrmBuchung", "TfrmCheckIn", "TfrmCheckOut", "TfrmRechUebersicht", "TfrmKunden", "TfrmZimmer",
                             "TfrmBelegListe", "TfrmGaesteListe", "TfrmLeistungsListe", "TfrmBeherbergstat"})
        if (!windows.contains(QString::fromLatin1(name))) {
            Say(QStringLiteral("WRONG RESULT window %1 did not open").arg(QString::fromLatin1(name)));
            ++wrong;
        }
    Sample();
    Say(QStringLiteral("MEMORY %1 %2 %3 %4").arg(StatusKiB("VmHWM")).arg(m_peakPrivate).arg(ResidentKiB()).arg(PrivateKiB()));
    program.Close();
    return wrong;
}

// ------------------------------------------------------------------ the run: a tour per size

// The invoices of the hotel: one per booking whose first stay has ended, dated on its departure,
// as the invoice overview and the statistics meet them at a real hotel.
void WriteInvoices(TDatabase& db, const HotelModel& m)
{
    db.StartTransaction();
    try {
        int n = 0;
        for (size_t i = 0; i < m.bookings.size(); ++i) {
            const Booking& b = m.bookings[i];
            const int departure = m.occupancies.at(b.firstOcc).departureDay;
            if (departure >= m.today)
                continue;
            db.ExecSQL(QStringLiteral("insert into \"Rechnung.DB\" (\"Nummer\", \"Buch-Nr.\", \"Knd-Nr.\", \"Datum\", "
                                      "\"Saldo\") values (:n, :b, :k, :d, :s)"),
                       {{QStringLiteral("n"), ++n}, {QStringLiteral("b"), int(i + 1)}, {QStringLiteral("k"), b.kndNr},
                        {QStringLiteral("d"), DateTimeToIso(departure)}, {QStringLiteral("s"), 80.0 + i % 300}});
        }
        db.Commit();
    } catch (...) {
        db.Rollback();
        throw;
    }
}

struct TourResult {
    long long peakResident = -1, peakPrivate = -1, resident = -1, priv = -1;
    bool ok = false;
};

// Runs the tour on dir in a new process of this program; its lines are passed on.
TourResult RunTourProcess(const Options& options, const QString& dir, int today, qsizetype wantBars, int& wrong)
{
    QStringList args{QStringLiteral("--tour"), dir, QStringLiteral("--today"), QString::number(today),
                     QStringLiteral("--dir"), options.parent};
    QProcess child;
    child.setProcessChannelMode(QProcess::MergedChannels);
    child.start(QCoreApplication::applicationFilePath(), args);
    TourResult r;
    if (!child.waitForStarted()) {
        Say(QStringLiteral("WRONG RESULT the tour's process did not start: %1").arg(child.errorString()));
        ++wrong;
        return r;
    }
    QByteArray rest;
    const auto take = [&](const QByteArray& data) {
        rest += data;
        int nl;
        while ((nl = rest.indexOf('\n')) >= 0) {
            const QString line = QString::fromUtf8(rest.left(nl));
            rest.remove(0, nl + 1);
            const QStringList f = line.split(QLatin1Char(' '));
            if (f.value(0) == QLatin1String("MEMORY") && f.size() == 5) {
                r.peakResident = f[1].toLongLong();
                r.peakPrivate = f[2].toLongLong();
                r.resident = f[3].toLongLong();
                r.priv = f[4].toLongLong();
            } else if (f.value(0) == QLatin1String("CHECK") && f.value(1) == QLatin1String("board")) {
                if (f.value(4).toLongLong() != wantBars) {
                    Say(QStringLiteral("WRONG RESULT the board showed %1 bars, the data %2").arg(f.value(4)).arg(wantBars));
                    ++wrong;
                }
            }
            Say(QStringLiteral("  ") + line);
        }
    };
    while (child.state() != QProcess::NotRunning) {
        child.waitForReadyRead(1000);
        take(child.readAll());
    }
    take(child.readAll() + '\n');
    r.ok = child.exitStatus() == QProcess::NormalExit && child.exitCode() == 0 && r.peakResident > 0;
    if (!r.ok) {
        Say(QStringLiteral("WRONG RESULT the tour ended with exit code %1").arg(child.exitCode()));
        ++wrong;
    }
    return r;
}

QString MemoryVerdict(double mib, double target)
{
    return QStringLiteral("%1 MB (target < %2 MB, %3)")
        .arg(mib, 0, 'f', 1)
        .arg(target, 0, 'f', 0)
        .arg(mib < target ? QStringLiteral("met") : QStringLiteral("OVER TARGET"));
}

int RunTours(const QString& root, const Options& options)
{
    int wrong = 0;
    std::map<int, TourResult> results;
    for (const int years : {1, 10}) {
        Sizes sizes = options.small ? Sizes::Small() : Sizes();
        sizes.occupanciesPerRoom = sizes.occupanciesPerRoom * years / 10;
        sizes.customers = sizes.customers * years / 10;
        sizes.guests = 0; // as the data makes them: 1, 2, 3, 2 persons in turn
        for (int i = 0; i < sizes.Occupancies(); ++i)
            sizes.guests += std::array{1, 2, 3, 2}[i % 4];
        sizes.services = sizes.services * years / 10;
        Say(QStringLiteral("--- a hotel of %1 year%2").arg(years).arg(years == 1 ? QString() : QStringLiteral("s")));
        HotelDir data;
        const QString sub = root + QStringLiteral("/y%1").arg(years);
        QDir().mkpath(sub);
        if (!MakeHotelDir(sub, sizes, 2200 + years, data, WriteInvoices))
            return wrong + 1;
        // today: the first day after the stays that are checked out and billed, or for a shorter
        // hotel as far before its last stays (its stays are all checked out and billed then)
        int last = 0;
        for (const Occupancy& o : data.model.occupancies)
            last = std::max(last, o.departureDay);
        const int today = std::min(data.model.today, last - 50);
        const TDateTime from = today - 4, to = today + 28;
        qsizetype bars = 0;
        for (const Occupancy& o : data.model.occupancies)
            bars += o.Bis() >= from && o.Von() < to;
        Say(QStringLiteral("the tour on %1: %2").arg(data.path, MachineLoad()));
        results[years] = RunTourProcess(options, data.path, today, bars, wrong);
        QDir(sub).removeRecursively();
    }
    Say(QStringLiteral("figure | one year | ten years"));
    if (!results[1].ok || !results[10].ok) {
        Say(QStringLiteral("no figures: a tour failed"));
        return wrong;
    }
    const auto line = [&](const QString& figure, long long TourResult::*field) {
        Say(QStringLiteral("%1 | %2 | %3").arg(figure, MemoryVerdict(MiB(results[1].*field), kTargetMiB),
                                                MemoryVerdict(MiB(results[10].*field), kTargetMiB)));
    };
    line(QStringLiteral("peak resident memory (VmHWM) of the day"), &TourResult::peakResident);
    line(QStringLiteral("peak private memory (RssAnon, sampled at every window and dialog)"), &TourResult::peakPrivate);
    line(QStringLiteral("resident memory after the tour"), &TourResult::resident);
    line(QStringLiteral("private memory after the tour"), &TourResult::priv);
    // flat with table size: the peaks of ten years against those of one
    const auto growth = [&](const QString& what, long long TourResult::*field) {
        const double mib = MiB(results[10].*field - results[1].*field);
        Say(QStringLiteral("growth of the %1 from one to ten years | %2 MB | target < %3 MB | %4")
                .arg(what)
                .arg(mib, 0, 'f', 1)
                .arg(kFlatMiB, 0, 'f', 0)
                .arg(mib < kFlatMiB ? QStringLiteral("met") : QStringLiteral("OVER TARGET")));
    };
    growth(QStringLiteral("peak resident memory (with the database pages read)"), &TourResult::peakResident);
    growth(QStringLiteral("peak private memory"), &TourResult::peakPrivate);
    Say(QStringLiteral("machine at the end: %1").arg(MachineLoad()));
    return wrong;
}

} // namespace

int main(int argc, char** argv)
{
    Options options;
    QString tourDir;
    int today = 0;
    const std::unique_ptr<QTemporaryDir> run =
        StartRun(argc, argv, options, "", [&](int argc, char** argv, int i) {
            if (i + 1 >= argc)
                return 0;
            if (qstrcmp(argv[i], "--tour") == 0) {
                tourDir = QString::fromLocal8Bit(argv[i + 1]);
                return 2;
            }
            if (qstrcmp(argv[i], "--today") == 0) {
                today = atoi(argv[i + 1]);
                return 2;
            }
            return 0;
        });
    if (!run)
        return 2;
    QApplication app(argc, argv);
    InitConfigStatusModule();
    int wrong = 0;
    try {
        if (!tourDir.isEmpty()) {
            SetNowProvider([today] { return today + 0.5; });
            wrong = Tour(run->path(), tourDir).Run();
            SetNowProvider(nullptr);
            DoneConfigStatusModule();
            return wrong == 0 ? 0 : 1;
        }
        Say(QStringLiteral("machine at the start: %1").arg(MachineLoad()));
        wrong = RunTours(run->path(), options);
    } catch (const std::exception& e) {
        std::fprintf(stderr, "benchmark failed: %s\n", qPrintable(ExceptionText(e)));
        return 1;
    }
    DoneConfigStatusModule();
    return bench::Verdict(wrong);
}
