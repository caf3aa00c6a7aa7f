// Speed of the invoice overview at a real hotel's size: ten years of a 200-room hotel made
// afresh by the setup routine and the benchmark data, with one invoice for every stay that has
// ended (about 150,000). The window is opened as the main window opens it (table
// opened, placement attached, sort combo filled, "Datum (absteigend)" set, the filter dialog
// shown), inside a main window's window area as the program's menu entry opens it, and the
// dialog is confirmed with Enter, its default button "OK", as the user does:
// once with every field empty and once with a month's period. Timed from making the window to
// its first paint with the list shown; the first opening in a new process is reported beside
// the median of warm openings, with the memory the opening added. Each opening is checked
// against the generated invoices: the number of rows, the first and the last row. A wrong one
// prints "WRONG RESULT" and the program exits with 1. A figure beyond its target is reported,
// not failed.
//
//   hotel_bench_rechuebersicht [--small] [--dir PARENT] [--server CONNINFO]
//
// --small   a hundredth of the data, fewer repetitions (the smoke run of the tests)
// --server  the same on a fresh database of that PostgreSQL server (tools/bench/README.md)
#include "BenchData.h"
#include "BenchInvoiceModules.h"
#include "BenchSupport.h"

#include "DBGrid.h"
#include "Dialogs.h"
#include "FormRoutines.h"
#include "RechFilterDlg.h"
#include "RechUebersicht.h"
#include "UserVerw.h"

#include <QApplication>
#include <QDialog>
#include <QDir>
#include <QElapsedTimer>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMainWindow>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QProcess>
#include <QTimer>

#include <algorithm>
#include <vector>

namespace {

using namespace bench;

constexpr double kTargetNs = 150e6;
constexpr long long kTargetKiB = 20 * 1024;
const char* const kProbe = "--first-open";

// The invoice of a stay (occupancy i has invoice i + 1), dated on its departure day at 9:00
// plus its number in milliseconds (a moment of its own).
struct Invoice {
    int nummer;
    TDateTime datum; // as stored
};

std::vector<Invoice> Invoices(const HotelModel& m)
{
    std::vector<Invoice> out;
    for (size_t i = 0; i < m.occupancies.size(); ++i) {
        const Occupancy& o = m.occupancies[i];
        if (o.departureDay >= m.today)
            continue; // billed when the stay has ended
        const int nummer = int(i + 1);
        TDateTime stored = 0;
        IsoToDateTime(DateTimeToIso(o.departureDay + 9.0 / 24 + nummer / 86400000.0), stored);
        out.push_back({nummer, stored});
    }
    return out;
}

void WriteInvoices(TDatabase& db, const HotelModel& m)
{
    db.StartTransaction();
    try {
        for (const Invoice& r : Invoices(m)) {
            const Occupancy& o = m.occupancies.at(r.nummer - 1);
            const double brutto = 100 + r.nummer % 900 + 0.5;
            db.ExecSQL(QStringLiteral("insert into \"Rechnung.DB\" (\"Nummer\", \"Buch-Nr.\", \"Knd-Nr.\", \"Datum\", "
                                      "\"Bezahlt\", \"Zahlungsart\", \"Name1\", \"Name2\", \"Summe-Netto\", \"Summe-Brutto\", "
                                      "\"Summe-MwSt\", \"Summe-Rabatt\", \"Saldo\") "
                                      "values (:n, :buch, :k, :d, :b, :z, :name, :vorname, :netto, :brutto, :mwst, 0, :brutto)"),
                       {{QStringLiteral("n"), r.nummer}, {QStringLiteral("buch"), o.buchNr}, {QStringLiteral("k"), o.kndNr},
                        {QStringLiteral("d"), DateTimeToIso(r.datum)}, {QStringLiteral("b"), r.nummer % 3 == 0 ? 1 : 0},
                        {QStringLiteral("z"), r.nummer % 4}, {QStringLiteral("name"), m.customers.at(o.kndNr - 1).name},
                        {QStringLiteral("vorname"), m.customers.at(o.kndNr - 1).vorname},
                        {QStringLiteral("netto"), brutto / 1.19}, {QStringLiteral("brutto"), brutto},
                        {QStringLiteral("mwst"), brutto - brutto / 1.19}});
        }
        db.Commit();
    } catch (...) {
        db.Rollback();
        throw;
    }
}

// What the filter dialog is given: the two date edits (empty: every field empty).
struct Period {
    QString name, von, bis;
};

// The list the window must show: newest first.
struct Expected {
    int rows = 0, first = 0, last = 0;
};

Expected Expect(const std::vector<Invoice>& invoices, const Period& p)
{
    Expected e;
    TDateTime from = 0, to = 0;
    const bool period = !p.bis.isEmpty();
    if (period) {
        from = StrToDate(p.von);
        to = StrToDate(p.bis) + 1;
    }
    const Invoice* newest = nullptr;
    const Invoice* oldest = nullptr;
    // the order of "Datum (absteigend)" backwards: by date, then in the order written
    const auto before = [](const Invoice& a, const Invoice& b) {
        return a.datum < b.datum || (a.datum == b.datum && a.nummer < b.nummer);
    };
    for (const Invoice& r : invoices) {
        if (period && (r.datum < from || r.datum >= to))
            continue;
        ++e.rows;
        if (!newest || before(*newest, r))
            newest = &r;
        if (!oldest || before(r, *oldest))
            oldest = &r;
    }
    e.first = newest ? newest->nummer : 0;
    e.last = oldest ? oldest->nummer : 0;
    return e;
}

// A stand-in for the program's main window: its window area, shown and painted before any
// window is opened in it, as the program starts.
class MainWindow {
public:
    MainWindow()
    {
        m_main.setCentralWidget(m_area = new QMdiArea(&m_main));
        m_main.resize(1280, 800);
        m_main.show();
        QCoreApplication::processEvents();
        m_main.repaint();
    }
    QMdiArea* Area() const { return m_area; }
    void Repaint() { m_main.repaint(); }

private:
    QMainWindow m_main;
    QMdiArea* m_area = nullptr;
};

// One opening of the window: its time, the memory it added, and what it showed.
struct Opening {
    double ns = 0;
    long long residentKiB = 0, privateKiB = 0;
    bool confirmed = false;
    int rows = 0, gridRows = 0, first = 0, last = 0;
};

Opening Open(MainWindow& main, const Period& period)
{
    Opening o;
    const long long resident = ResidentKiB(), anon = PrivateKiB();
    bool answered = false;
    // the dialog is answered as soon as its own event loop runs: the dates typed, Enter
    QTimer answer;
    QObject::connect(&answer, &QTimer::timeout, [&] {
        auto* dlg = qobject_cast<TdlgRechFilter*>(QApplication::activeModalWidget());
        if (!dlg || answered)
            return;
        answered = true;
        dlg->findChild<QLineEdit*>(QStringLiteral("edDatumVon"))->setText(period.von);
        dlg->findChild<QLineEdit*>(QStringLiteral("edDatumBis"))->setText(period.bis);
        QWidget* focus = dlg->focusWidget() ? dlg->focusWidget() : dlg;
        QKeyEvent press(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier);
        QCoreApplication::sendEvent(focus, &press);
        QKeyEvent release(QEvent::KeyRelease, Qt::Key_Return, Qt::NoModifier);
        QCoreApplication::sendEvent(focus, &release);
        o.confirmed = !dlg->isVisible() && dlg->result() == QDialog::Accepted;
        if (dlg->isVisible())
            dlg->reject();
    });
    answer.start(0);
    QElapsedTimer timer;
    timer.start();
    ShowMDIChild<TfrmRechUebersicht>(main.Area(), false, true);
    while (!answered)
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    main.Repaint();
    o.ns = double(timer.nsecsElapsed());
    answer.stop();
    o.residentKiB = ResidentKiB() - resident;
    o.privateKiB = PrivateKiB() - anon;

    // the result, not timed; then the window closed, which frees it
    QMdiSubWindow* sub = FindMDIChild(main.Area(), TfrmRechUebersicht::staticMetaObject.className());
    auto* window = sub ? qobject_cast<TfrmRechUebersicht*>(sub->widget()) : nullptr;
    if (!window)
        return o;
    QAbstractItemModel* model = window->findChild<TDBGrid*>(QStringLiteral("grdRechnung"))->model();
    o.rows = window->tbRechnung->RecordCount();
    o.gridRows = model->rowCount();
    o.first = model->index(0, 0).data().toInt();
    o.last = model->index(model->rowCount() - 1, 0).data().toInt();
    sub->close();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    return o;
}

QString Line(const Opening& o)
{
    return QStringLiteral("%1 %2 %3 %4 %5 %6 %7 %8")
        .arg(o.ns, 0, 'f', 0)
        .arg(o.residentKiB)
        .arg(o.privateKiB)
        .arg(o.confirmed ? 1 : 0)
        .arg(o.rows)
        .arg(o.gridRows)
        .arg(o.first)
        .arg(o.last);
}

bool Parse(const QString& line, Opening& o)
{
    const QStringList f = line.trimmed().split(QLatin1Char(' '));
    if (f.size() != 8)
        return false;
    o.ns = f[0].toDouble();
    o.residentKiB = f[1].toLongLong();
    o.privateKiB = f[2].toLongLong();
    o.confirmed = f[3] == QLatin1String("1");
    o.rows = f[4].toInt();
    o.gridRows = f[5].toInt();
    o.first = f[6].toInt();
    o.last = f[7].toInt();
    return true;
}

// The workstation as it starts: the data module opened on dir, the window opened once.
int Probe(const QString& dir, const Period& period)
{
    int rc = 0;
    try {
        OpenInvoiceModules(dir);
        DM->UserVerwaltung->CurrentUser = DM->UserVerwaltung->Users.FindUser(QStringLiteral("ADMIN"));
        MainWindow main;
        const Opening o = Open(main, period);
        std::printf("%s\n", Line(o).toUtf8().constData());
    } catch (const std::exception& e) {
        std::fprintf(stderr, "probe failed: %s\n", e.what());
        rc = 1;
    }
    CloseInvoiceModules();
    return rc;
}

QString MetText(bool met) { return met ? QStringLiteral("met") : QStringLiteral("OVER TARGET"); }

QString MiB(long long kib) { return QStringLiteral("%1 MiB").arg(double(kib) / 1024.0, 0, 'f', 1); }

class Bench {
public:
    Bench(const HotelModel& model, QString dir, bool small) : m(model), m_dir(std::move(dir)), m_small(small), m_invoices(Invoices(model)) {}

    int Run()
    {
        int y, mo, d;
        DecodeDate(m.firstDay, y, mo, d);
        const TDateTime von = EncodeDate(y + 5, 6, 1), bis = EncodeDate(y + 5, 6, 30);
        Say(QStringLiteral("invoices: %1, one for every stay that ended before %2")
                .arg(Count(qint64(m_invoices.size())), DateToStr(m.today)));
        Say(QStringLiteral("method: wall time from the menu entry's opening of the window in the main window's window area "
                           "(shown and painted before) to its first paint with the list shown (table opened, "
                           "placement, sort combo, \"Datum (absteigend)\", filter dialog shown, its date edits filled and "
                           "Enter pressed: the default button \"OK\", the filter applied, the grid's first screen read and "
                           "painted); first call: the first opening in a new process that opened the data module and showed the main window; warm: "
                           "%1 openings in this process, the window freed between them (not timed), median. Memory: "
                           "resident (private) memory of the process after the paint minus before the opening.")
                .arg(m_small ? 3 : 15));
        Measure({QStringLiteral("OK with every field empty"), QString(), QString()});
        Measure({QStringLiteral("OK with the period %1 to %2").arg(DateToStr(von), DateToStr(bis)), DateToStr(von), DateToStr(bis)});
        return m_wrong;
    }

private:
    void Check(const QString& what, const Opening& o, const Expected& e)
    {
        if (o.confirmed && o.rows == e.rows && o.gridRows == e.rows && o.first == e.first && o.last == e.last)
            return;
        ++m_wrong;
        Say(QStringLiteral("WRONG RESULT in %1: %2, %3 rows (grid %4), first %5, last %6; expected %7 rows from %8 to %9")
                .arg(what, o.confirmed ? QStringLiteral("confirmed") : QStringLiteral("NOT confirmed"))
                .arg(o.rows)
                .arg(o.gridRows)
                .arg(o.first)
                .arg(o.last)
                .arg(e.rows)
                .arg(e.first)
                .arg(e.last));
    }

    // The first opening in a new process.
    bool First(const Period& p, Opening& o)
    {
        QProcess child;
        child.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        child.start(QCoreApplication::applicationFilePath(), {QString::fromLatin1(kProbe), m_dir, p.von, p.bis});
        if (!child.waitForFinished(600000) || child.exitStatus() != QProcess::NormalExit || child.exitCode() != 0 ||
            !Parse(QString::fromUtf8(child.readAllStandardOutput()), o)) {
            ++m_wrong;
            Say(QStringLiteral("WRONG RESULT: the opening in a new process failed"));
            return false;
        }
        return true;
    }

    void Measure(const Period& p)
    {
        const Expected e = Expect(m_invoices, p);
        Opening first;
        const bool haveFirst = First(p, first);
        if (haveFirst)
            Check(p.name + QStringLiteral(", new process"), first, e);
        std::vector<double> times;
        std::vector<double> resident, anon;
        for (int n = 0; n < (m_small ? 3 : 15); ++n) {
            const Opening o = Open(m_main, p);
            Check(p.name, o, e);
            times.push_back(o.ns);
            resident.push_back(double(o.residentKiB));
            anon.push_back(double(o.privateKiB));
        }
        const Summary s = Summarise(times);
        const Summary r = Summarise(resident);
        const Summary a = Summarise(anon);
        // the targets hold for the median; the first call is shown beside it
        const QString figure = QStringLiteral("invoice overview, %1 (%2 of %3 invoices shown)")
                                   .arg(p.name, Count(e.rows), Count(qint64(m_invoices.size())));
        FigureLine(figure + QStringLiteral(", opened to the first paint"),
                   QStringLiteral("warm, window freed between runs; first call in a new process"), haveFirst ? first.ns : -1, s,
                   kTargetNs, QStringLiteral("< 150 ms"));
        Say(QStringLiteral("%1, memory added | %2 | resident (private) after the paint minus before the opening | "
                           "first call %3, median %4 (%5) | target < 20 MiB: %6 | load: %7")
                .arg(figure, EngineName(),
                     haveFirst ? QStringLiteral("%1 (%2)").arg(MiB(first.residentKiB), MiB(first.privateKiB)) : QStringLiteral("-"),
                     MiB((long long)r.median), MiB((long long)a.median), MetText(r.median < kTargetKiB), MachineLoad()));
    }

    const HotelModel& m;
    MainWindow m_main;
    QString m_dir;
    bool m_small;
    std::vector<Invoice> m_invoices;
    int m_wrong = 0;
};

} // namespace

int main(int argc, char** argv)
{
    // the first opening in a new process: --first-open DIR VON BIS
    if (argc == 5 && qstrcmp(argv[1], kProbe) == 0) {
        const std::unique_ptr<QTemporaryDir> run = MakeRunFolder(QDir::tempPath());
        if (!run)
            return 2;
        if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
            qputenv("QT_QPA_PLATFORM", "offscreen");
        QApplication app(argc, argv);
        QStringList messages;
        SetMessageHandler(RecordingMessages(&messages));
        return Probe(QString::fromLocal8Bit(argv[2]), {QString(), QString::fromLocal8Bit(argv[3]), QString::fromLocal8Bit(argv[4])});
    }
    Options options;
    const std::unique_ptr<QTemporaryDir> run = StartRun(argc, argv, options);
    if (!run)
        return 2;
    QApplication app(argc, argv);
    QStringList messages;
    SetMessageHandler(RecordingMessages(&messages));
    Say(QStringLiteral("Invoice overview benchmark; %1").arg(MachineLoad()));
    int wrong = 0;
    HotelDir data; // outlives the data module opened on it
    try {
        if (!MakeHotelDir(run->path(), options.small ? Sizes::Small() : Sizes(), 2012, data, WriteInvoices))
            return 1;
        OpenInvoiceModules(data.path);
        DM->UserVerwaltung->CurrentUser = DM->UserVerwaltung->Users.FindUser(QStringLiteral("ADMIN"));
        wrong = Bench(data.model, data.path, options.small).Run();
    } catch (const std::exception& e) {
        Say(QStringLiteral("benchmark failed: ") + ExceptionText(e));
        wrong = -1;
    }
    CloseInvoiceModules();
    if (wrong < 0)
        return 1;
    if (!messages.isEmpty())
        ++wrong; // no step expects a message box
    return Verdict(wrong);
}
