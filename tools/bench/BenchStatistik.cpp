// Speed of the statistics on ten years of a busy hotel, as the user meets them: each of the
// seven statistics of the dialog "Statistik" and the lodging statistics over one year in the
// middle of the data, each measured twice: the computation alone, and the user's path through
// its window (the button pressed until the window shows the result, painted). Each is timed
// warm in the running process (median) and as the first call in a new process, which is what
// the first user of the day waits for. The data directory is made by the setup routine and
// filled by the benchmark data; one additional service per occupancy and one invoice per
// booking are added here. Every result is checked against the data in memory; a wrong result
// ends the program with exit code 1. A figure beyond its target is reported, not failed.
//
//   hotel_bench_statistik [--small] [--dir PARENT]
//
// --small   a hundredth of the data, fewer repetitions (the smoke run of the tests)
// --dir     where the temporary data directory is made (default: $TMPDIR or /tmp)
#include "BenchData.h"
#include "BenchSupport.h"

#include "Beherbergstat.h"
#include "BeherbergstatData.h"
#include "DMStData.h"
#include "DBTables.h"
#include "DateTime.h"
#include "GetZeitraumDlg.h"
#include "GrafDlg.h"
#include "Statistik.h"
#include "StatistikDlg.h"
#include "SysUtils.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QHash>
#include <QImage>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLineEdit>
#include <QListWidget>
#include <QProcess>
#include <QPushButton>
#include <QRadioButton>
#include <QSaveFile>
#include <QScreen>
#include <QSpinBox>
#include <QTimer>

#include <cmath>
#include <cstdio>
#include <functional>
#include <map>
#include <memory>

namespace {

using namespace bench;

constexpr uint32_t kSeed = 2012;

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

enum class Kind { Std, Zus, Kategorien, Zimmer, ZimmerKategorien, Jahr, KundenNaechte, KundenUmsatz, Beherberg };

struct Figure {
    Kind kind;
    const char* name;
    double targetMs;
    const char* method; // how the computation reads
    int dialogRow;      // its entry in the list of the dialog "Statistik"; -1: the lodging window
    bool summen;        // "Summen (Umsatz)" chosen there
};

const Figure kFigures[] = {
    {Kind::Std, "standard services of one year (counts)", 75,
     "the services read along \"DatumZeitStdLeistNr\" and grouped in the program", 0, false},
    {Kind::Zus, "additional services of one year (sums)", 75,
     "the services read along \"DatumZeitZusLeistNr\" and grouped in the program", 1, true},
    {Kind::Kategorien, "additional-service categories of one year (counts)", 75,
     "one grouped query along \"DatumZeitZusLeistNr\" joined to the catalogue", 2, false},
    {Kind::Zimmer, "room occupancy of one year", 75, "one query along \"Belegt_von\" over all rooms", 3, false},
    {Kind::ZimmerKategorien, "room-category occupancy of one year", 75, "the same query, rooms summed per category", 4, false},
    {Kind::Jahr, "monthly occupancy of one year", 75, "one query along \"Belegt_von\", nights counted per month", 5, false},
    {Kind::KundenNaechte, "nights per customer of one year", 75,
     "the occupancies along \"Belegt_von\" with their customers' names (on a server the names by a second query)", 6, false},
    {Kind::KundenUmsatz, "revenue per customer of one year", 75,
     "the invoices along \"Daten\" with their customers' names, grouped in the program (on a server the names by a second query)",
     6, true},
    {Kind::Beherberg, "lodging statistics of one year", 100,
     "the occupancies along \"Belegt_von\", the guests along the indexes of their dates (arrivals bounded by the longest "
     "guest stay, and those not departed), a missing date from those occupancies or, for the others, from one query",
     -1, false},
};

// The front desk's screen and main window, in which the statistics window opens.
constexpr int kMainWidth = 1600, kMainHeight = 1000;

// The offscreen platform's screen made as large as the front desk's (its own is 800 x 600, which
// would bound the statistics window); new processes of the run inherit it.
bool UseFrontDeskScreen(const QString& folder)
{
    if (qgetenv("QT_QPA_PLATFORM") != "offscreen")
        return true;
    const QJsonObject screen{{"name", "Front desk"}, {"x", 0}, {"y", 0}, {"width", kMainWidth}, {"height", kMainHeight},
                             {"logicalDpi", 96}, {"logicalBaseDpi", 96}, {"dpr", 1}};
    const QString config = folder + QStringLiteral("/screen.json");
    QSaveFile file(config);
    if (!file.open(QIODevice::WriteOnly) ||
        file.write(QJsonDocument(QJsonObject{{"screens", QJsonArray{screen}}}).toJson()) < 0 || !file.commit())
        return false;
    qputenv("QT_QPA_PLATFORM", ("offscreen:configfile=" + config).toLocal8Bit());
    return true;
}

// That platform says of every window shown that it cannot pass size hints on; nothing else of
// its output is left out.
void QuietSizeHints()
{
    static const QtMessageHandler next = qInstallMessageHandler(nullptr);
    qInstallMessageHandler([](QtMsgType type, const QMessageLogContext& context, const QString& text) {
        if (next && !text.contains(QLatin1String("does not support propagateSizeHints")))
            next(type, context, text);
    });
}

QString LoadNow()
{
    QFile file(QStringLiteral("/proc/loadavg"));
    return file.open(QIODevice::ReadOnly) ? QString::fromLatin1(file.readAll().split(' ').value(0)) : QStringLiteral("unknown");
}

// Calls `shown` once the next window of the given class has been shown, from the event loop
// it runs in (a modal window's own).
class ShownHook : public QObject {
public:
    ShownHook() { qApp->installEventFilter(this); }
    ~ShownHook() override { qApp->removeEventFilter(this); }
    void Expect(const QMetaObject& type, std::function<void(QWidget*)> shown)
    {
        m_type = &type;
        m_shown = std::move(shown);
    }
    void Clear()
    {
        m_type = nullptr;
        m_shown = {};
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() == QEvent::Show && m_type && watched->metaObject() == m_type) {
            auto* w = static_cast<QWidget*>(watched);
            m_type = nullptr;
            QTimer::singleShot(0, w, [w, shown = std::move(m_shown)] { shown(w); });
        }
        return false;
    }

private:
    const QMetaObject* m_type = nullptr;
    std::function<void(QWidget*)> m_shown;
};

// Counts the paints of a statistics window's chart as the screen gets them (the first one
// comes once the shown window has been laid out and exposed).
class ChartPaints : public QObject {
public:
    ChartPaints() { qApp->installEventFilter(this); }
    ~ChartPaints() override { qApp->removeEventFilter(this); }
    int paints = 0;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() == QEvent::Paint && watched->parent() && watched->parent()->objectName() == QLatin1String("Chart") &&
            qobject_cast<TGraf_DLG*>(static_cast<QWidget*>(watched)->window()))
            ++paints;
        return false;
    }
};

// Whether the chart's picture shows bars: its texts, axes and grid are black or grey on white,
// its bars in colours.
bool ChartDrawn(QWidget* window)
{
    QWidget* chart = window->findChild<QWidget*>(QStringLiteral("Chart"));
    if (!chart)
        return false;
    const QImage image = chart->grab().toImage();
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            if (const QColor c = image.pixelColor(x, y); c.saturation() > 60 && c.value() > 40)
                return true;
    return false;
}

template <class T>
T* Named(QObject* parent, const char* name)
{
    T* child = parent->findChild<T*>(QString::fromLatin1(name));
    if (!child)
        throw std::runtime_error(std::string("no control ") + name);
    return child;
}

class Bench {
public:
    Bench(const HotelModel& model, TDatabase* db, bool small, QString engine = {})
        : m(model), m_db(db), m_small(small), m_engine(std::move(engine))
    {
        int y, mo, d;
        DecodeDate(m.firstDay, y, mo, d);
        year = y + 5;
        from = EncodeDate(year, 1, 1);
        bis = EncodeDate(year, 12, 31);
        next = EncodeDate(year + 1, 1, 1);
    }
    ~Bench()
    {
        delete m_lodging;
        m_dialog.reset();
        m_main.reset();
        if (DMStData == m_module.get())
            DMStData = nullptr;
    }

    int Run()
    {
        Say(QStringLiteral("the year %1, from %2 to %3; the statistics windows open over a main window of %4 x %5")
                .arg(year)
                .arg(DateToStr(from), DateToStr(bis))
                .arg(kMainWidth)
                .arg(kMainHeight));
        for (int i = 0; i < int(std::size(kFigures)); ++i)
            for (bool window : {false, true})
                Measure(i, window);
        return m_wrong;
    }

    // One call of figure i, timed; its faults are printed and counted.
    double Once(int i, bool window)
    {
        const Figure& f = kFigures[i];
        QStringList faults;
        QElapsedTimer timer;
        double ns = -1;
        if (f.kind == Kind::Beherberg) {
            if (window) {
                ns = LodgingWindow();
                if (ns >= 0)
                    CheckLodging(m_lodging->Stat, faults);
            } else {
                TBeherbergStat lodging(m_db);
                lodging.DatumVon = from;
                lodging.DatumBis = bis;
                timer.start();
                lodging.Recompute();
                ns = double(timer.nsecsElapsed());
                CheckLodging(lodging, faults);
            }
        } else {
            TStatRun run;
            if (window) {
                QSize size;
                ns = StatWindow(f, run, size);
                // over most of the main window, as far as the screen shows it
                const QSize main =
                    m_main->geometry().intersected(m_main->screen()->availableGeometry()).size() * 8 / 10;
                if (ns >= 0 && (size.width() < main.width() || size.height() < main.height()))
                    faults << QStringLiteral("the window opened at %1 x %2, not over most of the main window")
                                  .arg(size.width())
                                  .arg(size.height());
            } else {
                timer.start();
                Compute(f.kind, run);
                ns = double(timer.nsecsElapsed());
            }
            if (ns >= 0)
                Check(f.kind, run, faults);
        }
        if (ns < 0)
            faults << QStringLiteral("the window showed no result, painted");
        for (const QString& fault : std::as_const(faults))
            Wrong(QString::fromLatin1(f.name), fault);
        return ns;
    }

private:
    static QString PathName(const Figure& f, bool window)
    {
        if (!window)
            return QStringLiteral("the computation");
        return f.kind == Kind::Beherberg
                   ? QStringLiteral("\"OK\" in the period dialog until the window shows the result, painted")
                   : QStringLiteral("\"Statistik anzeigen\" pressed until the window shows the result, painted");
    }

    void Line(const Figure& f, bool window, const QString& when, double ns, const QString& method)
    {
        const bool over = !(ns <= f.targetMs * 1e6);
        Say(QStringLiteral("%1, %2, %3: %4 %5 (target < %6 ms, %7) — %8; load %9")
                .arg(QString::fromLatin1(f.name), PathName(f, window), m_engine, when, FormatDuration(ns))
                .arg(f.targetMs)
                .arg(over ? QStringLiteral("OVER TARGET") : QStringLiteral("met"), method, LoadNow()));
    }

    void Measure(int i, bool window)
    {
        const Figure& f = kFigures[i];
        const QString method = QString::fromLatin1(f.method);
        // The first call of the day: a new process, the database opened, then this one call.
        std::vector<double> first;
        for (int p = 0; p < (m_small ? 1 : 5); ++p) {
            const double ns = FirstInNewProcess(i, window);
            if (ns < 0)
                return;
            first.push_back(ns);
        }
        const Summary fs = Summarise(first);
        Line(f, window, QStringLiteral("first call in a new process"), fs.median,
             QStringLiteral("median of %1 processes (max %2); %3").arg(fs.count).arg(FormatDuration(fs.max), method));
        if (Once(i, window) < 0) // warms up; checked, not counted
            return;
        std::vector<double> times;
        const int reps = m_small ? 3 : 11;
        for (int r = 0; r < reps; ++r) {
            const double ns = Once(i, window);
            if (ns < 0)
                return;
            times.push_back(ns);
        }
        const Summary s = Summarise(times);
        Line(f, window, QStringLiteral("warm"), s.median,
             QStringLiteral("median of %1 repetitions (mean %2, max %3); %4")
                 .arg(reps)
                 .arg(FormatDuration(s.mean), FormatDuration(s.max), method));
    }

    double FirstInNewProcess(int i, bool window)
    {
        QProcess child;
        child.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        QStringList args{QStringLiteral("--first-probe"), QString::number(i), window ? QStringLiteral("window") : QStringLiteral("computation"),
                         m_db->Directory()};
        if (m_small)
            args << QStringLiteral("--small");
        child.start(QCoreApplication::applicationFilePath(), args);
        const bool ended = child.waitForFinished(600000);
        double ns = -1;
        for (const QByteArray& line : child.readAllStandardOutput().split('\n')) {
            if (line.startsWith("FIRST "))
                ns = line.mid(6).toDouble();
            else if (!line.isEmpty())
                Say(QString::fromUtf8(line));
        }
        if (!ended || child.exitStatus() != QProcess::NormalExit || child.exitCode() != 0 || ns < 0) {
            Wrong(QString::fromLatin1(kFigures[i].name), QStringLiteral("the first call in a new process failed"));
            return -1;
        }
        return ns;
    }

    void Compute(Kind kind, TStatRun& r)
    {
        TStatistik stat(m_db);
        switch (kind) {
        case Kind::Std: stat.StatStdLeistungen(r, false, from, next); break;
        case Kind::Zus: stat.StatZusLeistungen(r, true, from, next); break;
        case Kind::Kategorien: stat.StatLeistKategorien(r, from, bis, false); break;
        case Kind::Zimmer: stat.StatZimmerAuslastung(r, from, bis, false); break;
        case Kind::ZimmerKategorien: stat.StatZimmerAuslastung(r, from, bis, true); break;
        case Kind::Jahr:
            r.YearText = QString::number(year);
            stat.StatJahresAuslastung(r);
            break;
        case Kind::KundenNaechte: stat.StatKundenHaeufigkeit(r, from, next); break;
        case Kind::KundenUmsatz: stat.StatKundenUmsatz(r, from, bis); break;
        case Kind::Beherberg: break;
        }
    }

    // What the last repetition left to the event loop (closed windows, their repaints) is done
    // before the next one starts, as it is before a user presses the next button.
    static void Settle()
    {
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QApplication::processEvents();
    }

    // The dialog "Statistik" as the action opens it, kept for every repetition.
    void OpenDialog()
    {
        if (m_dialog)
            return;
        m_module = std::make_unique<TDMStData>();
        DMStData = m_module.get();
        m_module->Open();
        // the main window the dialog belongs to: the chart takes most of it, as at the front desk
        m_main = std::make_unique<QWidget>();
        m_main->setGeometry(0, 0, kMainWidth, kMainHeight);
        m_main->show();
        m_dialog = std::make_unique<TdlgStatistik>(m_main.get());
        m_dialog->FormShow();
        m_dialog->show();
        QApplication::processEvents();
    }

    // The user's path: the statistic and the year chosen, "Statistik anzeigen" pressed; timed
    // until the window shows the result, painted.
    double StatWindow(const Figure& f, TStatRun& out, QSize& size)
    {
        OpenDialog();
        Settle();
        TdlgStatistik* dlg = m_dialog.get();
        Named<QListWidget>(dlg, "lbStat")->setCurrentRow(f.dialogRow);
        Named<QLineEdit>(dlg, "edVon")->setText(FormatDateTime(QStringLiteral("ddddd"), from));
        Named<QLineEdit>(dlg, "edBis")->setText(FormatDateTime(QStringLiteral("ddddd"), bis));
        Named<QSpinBox>(dlg, "edJahr")->setValue(year);
        Named<QRadioButton>(dlg, f.summen ? "rbSummen" : "rbAnzahl")->setChecked(true);
        QElapsedTimer timer;
        double ns = -1;
        ChartPaints painted;
        m_hook.Expect(TGraf_DLG::staticMetaObject, [&](QWidget* w) {
            // the window's events (layout, exposure) until its chart has been painted
            QElapsedTimer guard;
            guard.start();
            while (painted.paints == 0 && guard.elapsed() < 60000)
                QApplication::processEvents(QEventLoop::AllEvents, 50);
            if (painted.paints > 0)
                ns = double(timer.nsecsElapsed());
            if (!ChartDrawn(w))
                ns = -1;
            out = static_cast<TGraf_DLG*>(w)->Run;
            size = w->size();
            static_cast<TGraf_DLG*>(w)->reject();
        });
        timer.start();
        Named<QPushButton>(dlg, "pbStatistik")->click();
        m_hook.Clear();
        return ns;
    }

    // The lodging window opened as the action opens it; its first offer of a period is cancelled.
    void OpenLodging()
    {
        if (m_lodging)
            return;
        // The dialog "Statistik" is modal: closed before another window is opened.
        m_dialog.reset();
        m_main.reset();
        if (DMStData == m_module.get())
            DMStData = nullptr;
        m_module.reset();
        Settle();
        m_lodging = new TfrmBeherbergstat(nullptr);
        bool offered = false;
        m_hook.Expect(TdlgGetZeitraum::staticMetaObject, [&offered](QWidget* w) {
            offered = true;
            static_cast<QDialog*>(w)->reject();
        });
        m_lodging->show();
        QElapsedTimer waited;
        waited.start();
        while (!offered && waited.elapsed() < 60000)
            QApplication::processEvents(QEventLoop::AllEvents, 100);
        m_hook.Clear();
        QApplication::processEvents();
    }

    // The user's path: "Zeitraum ändern...", the year typed, "OK"; timed from "OK" until the
    // window shows the result, painted.
    double LodgingWindow()
    {
        OpenLodging();
        Settle();
        QElapsedTimer timer;
        bool pressed = false;
        m_hook.Expect(TdlgGetZeitraum::staticMetaObject, [&](QWidget* w) {
            Named<QLineEdit>(w, "edVon")->setText(FormatDateTime(QStringLiteral("ddddd"), from));
            Named<QLineEdit>(w, "edBis")->setText(FormatDateTime(QStringLiteral("ddddd"), bis));
            pressed = true;
            timer.start();
            Named<QPushButton>(w, "pbOk")->click();
        });
        Named<QPushButton>(m_lodging, "btnZeitraum")->click();
        m_hook.Clear();
        if (!pressed)
            return -1;
        m_lodging->repaint();
        return double(timer.nsecsElapsed());
    }

    int Nights(const Occupancy& o, int first, int lastExclusive) const
    {
        return std::max(0, std::min(o.departureDay, lastExclusive) - std::max(o.arrivalDay, first));
    }

    void Wrong(const QString& figure, const QString& what)
    {
        ++m_wrong;
        Say(QStringLiteral("WRONG RESULT in %1: %2").arg(figure, what));
    }

    static long long Total(const TSumList& rows, bool sum)
    {
        long long t = 0;
        for (const auto& r : rows)
            t += sum ? r.Sum : r.Count;
        return t;
    }

    static QString Mismatch(const char* what, long long got, long long want)
    {
        return QStringLiteral("%1 %2, the data %3").arg(QString::fromLatin1(what)).arg(got).arg(want);
    }

    long long NightsOfTheYear() const
    {
        long long want = 0;
        for (const Occupancy& o : m.occupancies)
            want += Nights(o, int(from), int(next));
        return want;
    }

    void Check(Kind kind, const TStatRun& run, QStringList& faults) const
    {
        switch (kind) {
        case Kind::Std: {
            std::map<int, long long> expected;
            for (const Service& s : m.services)
                if (s.At() >= from && s.At() < next)
                    expected[s.stdNr] += s.stdNr <= 2 ? m.occupancies[s.occ].persons : 1;
            long long want = 0;
            for (const auto& [k, n] : expected)
                want += n;
            for (const auto& r : run.Rows)
                if (expected[r.Key] != r.Count)
                    faults << QStringLiteral("service %1 counts %2, the data %3").arg(r.Key).arg(r.Count).arg(expected[r.Key]);
            if (Total(run.Rows, false) != want)
                faults << Mismatch("total", Total(run.Rows, false), want);
            break;
        }
        case Kind::Zus: {
            long long want = 0;
            for (size_t i = 0; i < m.occupancies.size(); ++i)
                if (ZusAt(m.occupancies[i]) >= from && ZusAt(m.occupancies[i]) < next)
                    want += Round(kZus[ZusOf(int(i))].preis);
            if (Total(run.Rows, true) != want)
                faults << Mismatch("total", Total(run.Rows, true), want);
            break;
        }
        case Kind::Kategorien: {
            long long want = 0;
            for (const Occupancy& o : m.occupancies)
                if (ZusAt(o) >= from && ZusAt(o) < next)
                    ++want;
            if (Total(run.Rows, false) != want)
                faults << Mismatch("total", Total(run.Rows, false), want);
            break;
        }
        case Kind::Zimmer:
            if (Total(run.Rows, false) != NightsOfTheYear())
                faults << Mismatch("nights", Total(run.Rows, false), NightsOfTheYear());
            break;
        case Kind::ZimmerKategorien:
            if (Total(run.CategoryRows, false) != NightsOfTheYear())
                faults << Mismatch("category nights", Total(run.CategoryRows, false), NightsOfTheYear());
            break;
        case Kind::Jahr:
            if (run.Points.size() != 12) {
                faults << QStringLiteral("%1 months").arg(run.Points.size());
                break;
            }
            for (int mo = 1; mo <= 12; ++mo) {
                const int first = int(EncodeDate(year, mo, 1));
                long long nights = 0;
                for (const Occupancy& o : m.occupancies)
                    nights += Nights(o, first, first + DaysInAMonth(year, mo));
                const double want = double(nights) * 100 / (double(DaysInAMonth(year, mo)) * double(m.rooms.size()));
                if (std::abs(run.Points[mo - 1].Value - want) > 1e-9)
                    faults << QStringLiteral("month %1 shows %2 %, the data %3 %").arg(mo).arg(run.Points[mo - 1].Value).arg(want);
            }
            break;
        case Kind::KundenNaechte:
            if (Total(run.Rows, false) != NightsOfTheYear())
                faults << Mismatch("nights", Total(run.Rows, false), NightsOfTheYear());
            break;
        case Kind::KundenUmsatz: {
            long long want = 0;
            for (size_t i = 0; i < m.bookings.size(); ++i) {
                const TDateTime d = InvoiceDate(m, m.bookings[i]);
                if (d >= from && d < next)
                    want += Round(Saldo(int(i + 1)));
            }
            if (Total(run.Rows, true) != want)
                faults << Mismatch("total", Total(run.Rows, true), want);
            break;
        }
        case Kind::Beherberg: break;
        }
    }

    void CheckLodging(const TBeherbergStat& lodging, QStringList& faults) const
    {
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
                faults << Mismatch(what, values.first, values.second);
    }

    const HotelModel& m;
    TDatabase* m_db;
    bool m_small;
    QString m_engine; // named in each figure
    int m_wrong = 0;
    int year = 0;
    TDateTime from = 0, bis = 0, next = 0;
    ShownHook m_hook;
    std::unique_ptr<TDMStData> m_module;
    std::unique_ptr<QWidget> m_main;
    std::unique_ptr<TdlgStatistik> m_dialog;
    TfrmBeherbergstat* m_lodging = nullptr; // deletes itself on close
};

// The child of FirstInNewProcess: the model made again (the same seed gives the same hotel),
// the database opened, then one call of the figure, timed and checked.
int FirstProbe(int figure, bool window, const QString& dir, bool small)
{
    if (figure < 0 || figure >= int(std::size(kFigures)))
        return 2;
    try {
        QStringList messages;
        SetMessageHandler(RecordingMessages(&messages));
        const HotelModel model = MakeHotel(small ? Sizes::Small() : Sizes(), kSeed);
        TDatabase db;
        db.SetDatabaseName(QStringLiteral("dbHotel"));
        db.SetDirectory(dir);
        db.Open();
        Bench bench(model, &db, small);
        const double ns = bench.Once(figure, window);
        std::printf("FIRST %.0f\n", ns);
        return ns < 0 || !messages.isEmpty() ? 1 : 0;
    } catch (const std::exception& e) {
        std::printf("WRONG RESULT: the probe failed: %s\n", e.what());
        return 1;
    }
}

} // namespace

int main(int argc, char** argv)
{
    if (argc >= 5 && qstrcmp(argv[1], "--first-probe") == 0) {
        if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
            qputenv("QT_QPA_PLATFORM", "offscreen");
        QApplication app(argc, argv);
        QuietSizeHints();
        return FirstProbe(atoi(argv[2]), qstrcmp(argv[3], "window") == 0, QString::fromLocal8Bit(argv[4]),
                          argc > 5 && qstrcmp(argv[5], "--small") == 0);
    }
    Options options;
    const std::unique_ptr<QTemporaryDir> root = StartRun(argc, argv, options);
    if (!root || !UseFrontDeskScreen(root->path()))
        return 2;
    QApplication app(argc, argv);
    QuietSizeHints();
    QStringList messages;
    SetMessageHandler(RecordingMessages(&messages));
    return RunOnHotel(root->path(), options.small, kSeed, WriteExtras, [&](const HotelModel& model, TDatabase& db) {
        Say(QStringLiteral("written besides: %1 additional services, %2 invoices; %3")
                .arg(Count(qint64(model.occupancies.size())), Count(qint64(model.bookings.size())), MachineLoad()));
        const int wrong =
            Bench(model, &db, options.small, options.server.isEmpty() ? QStringLiteral("SQLite") : QStringLiteral("PostgreSQL"))
                .Run();
        return wrong + int(messages.size());
    });
}
