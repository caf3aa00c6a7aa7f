// Speed of the dataset layer on ten years of a busy hotel, measured the way
// the program uses it: through the central data module on a data directory
// that the setup routine made, filled to 200 rooms, 150,000 occupancies,
// 300,000 guests and 1,000,000 booked services. Every figure is checked
// against the generated data; a wrong result ends the program with exit
// code 1. A figure beyond its target is reported, not failed.
//
//   hotel_bench_db [--small] [--dir PARENT] [--only GROUP] [--server CONNINFO]
//
// --only    one group of figures: open, findkey, locate, range, query, write or racing
// --small   a hundredth of each count (the same ten years), fewer repetitions
// --dir     where the temporary data directory is made (default: $TMPDIR or /tmp);
//           it must lie on a file system with a page cache for the cold figures
// --server  also on a PostgreSQL server: CONNINFO names a database where the user may
//           create databases; the rows are copied into a fresh one, measured, and it is dropped
#include "BenchData.h"
#include "BenchSupport.h"

#include "ConfigStatus.h"
#include "DBTables.h"
#include "Datenbank.h"
#include "Dialogs.h"
#include "NumKreis.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QLocale>
#include <QProcess>
#include <QTemporaryDir>
#include <QThread>

#include <array>
#include <cstdio>
#include <functional>
#include <optional>
#include <random>


namespace {

using namespace bench;


// Changes the order only when it differs, as a program sets it once.
void UseIndex(TTable* table, const QString& index)
{
    // Skips the call when the table already uses the index, so a timed run does not pay for
    // switching to the order it is already in. An empty name is the order the figures call
    // "primary order".
    if (table->IndexName() != index)
        table->SetIndexName(index);
}

// ------------------------------------------------------------------ query probe

// Runs in a child process, so that the memory a query takes is measured in a
// process that never held other data: opens the database, opens a query over
// every booked service, then walks it. Prints one line of numbers.
int QueryProbe(const QString& dir)
{
    // Any exception thrown by opening or walking becomes exit code 1 and a line on standard error.
    // The parent then reports the probe as failed instead of reading numbers.
    try {
        TDatabase db;
        db.SetDatabaseName(QStringLiteral("dbHotel"));
        db.SetDirectory(dir);
        db.Open();
        TQuery q;
        q.SetDatabase(&db);
        q.SQL().Add(QStringLiteral("select * from \"LstStd.DB\""));
        // Both memory readings are taken after the database is open but before the query opens.
        // The deltas the parent computes then cover only what the query itself takes.
        const long long rss0 = ResidentKiB(), private0 = PrivateKiB();
        QElapsedTimer timer;
        timer.start();
        // Open alone is timed here; the walk below gets its own timer so that the two costs are
        // reported apart.
        q.Open();
        const qint64 openNs = timer.nsecsElapsed();
        const long long rss1 = ResidentKiB();
        TField* nummer = q.FieldByName(QStringLiteral("Nummer"));
        qint64 rows = 0, sum = 0;
        timer.restart();
        // Every row's "Nummer" is summed as a check. Services are numbered 1..n, so a full,
        // duplicate-free walk must give n·(n+1)/2, which the parent verifies.
        for (q.First(); !q.Eof(); q.Next()) {
            ++rows;
            sum += nummer->AsLargeInt();
        }
        const qint64 walkNs = timer.nsecsElapsed();
        const long long rss2 = ResidentKiB(), private2 = PrivateKiB();
        // The nine numbers are, in order: open time, RSS before open, RSS after open, walk time,
        // RSS after walk, row count, sum of numbers, private memory before, private memory after.
        // With "PROBE" that makes the ten fields QueryFigures splits and indexes by position, so
        // the order must not change.
        std::printf("PROBE %lld %lld %lld %lld %lld %lld %lld %lld %lld\n", static_cast<long long>(openNs), rss0, rss1,
                    static_cast<long long>(walkNs), rss2, static_cast<long long>(rows), static_cast<long long>(sum), private0,
                    private2);
        return 0;
    } catch (const std::exception& e) {
        std::fprintf(stderr, "query probe failed: %s\n", e.what());
        return 1;
    }
}

// ------------------------------------------------------------------ open probe

// The 22 shared tables of DM open after an opening; empty when right.
QString AllTablesOpen()
{
    // A failed opening is reported by its code and text before any table is counted, because a
    // half-opened module would give a misleading count.
    if (!DM->IsOpen || DM->OpenError != 0)
        return QStringLiteral("opening failed: code %1, %2").arg(DM->OpenError).arg(DM->OpenErrorText);
    int open = 0;
    // Only direct TTable children of DM are counted, and each adds one when Active. Tables owned
    // deeper in the object tree do not take part in the comparison with 22.
    for (TTable* t : DM->findChildren<TTable*>(QString(), Qt::FindDirectChildrenOnly))
        open += t->Active() ? 1 : 0;
    // Exactly 22 active tables gives the empty string that the probes treat as "right". Any other
    // count, such as 21, becomes a message naming the count.
    return open == 22 ? QString() : QStringLiteral("%1 shared tables open instead of 22").arg(open);
}

// Runs in a child process: the first opening of the data module in a process, as a workstation
// starts (on a server: a new connection, no statement prepared yet). Prints "OPENED <ns>".
int OpenProbe(const QString& dir)
{
    QStringList messages;
    // Message boxes are recorded instead of shown, so a child never blocks on a dialog. Any
    // recorded message makes the opening count as failed.
    SetMessageHandler(RecordingMessages(&messages));
    InitConfigStatusModule();
    CfgStatus->DatabaseDir = dir;
    // The module is created before the timer starts, so the printed time covers only OpenDatabase.
    DM = new TDM(nullptr);
    QElapsedTimer timer;
    timer.start();
    DM->OpenDatabase();
    const qint64 ns = timer.nsecsElapsed();
    // A message takes precedence over the table count: even with all 22 tables open, a dialog
    // during opening is reported as an error.
    const QString fault = !messages.isEmpty() ? QStringLiteral("a message came up: %1").arg(messages.first()) : AllTablesOpen();
    if (fault.isEmpty())
        std::printf("OPENED %lld\n", static_cast<long long>(ns));
    else
        std::printf("ERROR %s\n", qPrintable(fault));
    delete DM;
    DM = nullptr;
    DoneConfigStatusModule();
    return fault.isEmpty() ? 0 : 1;
}

// ------------------------------------------------------------------ insert probe

// One of several workstations posting numbered services at the same time: opens the
// data module, says READY, waits for a line on standard input, posts count services
// for the given stay and says DONE.
int InsertProbe(const QStringList& args)
{
    // The arguments arrive in a fixed order from RacingInsertFigures: directory, count, booking,
    // customer, room and date/time. They are read by position with args.value(0..5).
    InitConfigStatusModule();
    CfgStatus->DatabaseDir = args.value(0);
    // The count comes from the parent as text; it is 250 with --small and 1000 otherwise.
    const int count = args.value(1).toInt();
    DM = new TDM(nullptr);
    if (!DM->OpenDatabase()) {
        std::printf("ERROR %s\n", qPrintable(DM->OpenErrorText));
        return 1;
    }
    // READY is flushed at once because the parent blocks on it before it starts the next
    // workstation. Without the flush the line could sit in the stdout buffer until the process
    // ends.
    std::printf("READY\n");
    std::fflush(stdout);
    char line[16];
    // Blocks until the parent writes its start line or closes the pipe. End of input with nothing
    // read ends the probe with 1 and no services posted.
    if (!std::fgets(line, sizeof line, stdin)) return 1;
    try {
        // Every workstation posts through the module's shared LstStd table, so the numbering of
        // new services comes from the same path a real workstation uses.
        TTable* t = DM->tbLstStd;
        for (int i = 0; i < count; ++i) {
            t->Insert();
            // All services of one probe belong to the same stay; only the numbers the layer
            // assigns on Post tell them apart.
            t->FieldByName(QStringLiteral("Buch-Nr."))->SetAsInteger(args.value(2).toInt());
            t->FieldByName(QStringLiteral("Knd-Nr."))->SetAsInteger(args.value(3).toInt());
            t->FieldByName(QStringLiteral("Zimmer-Nr."))->SetAsInteger(args.value(4).toInt());
            // The date/time arrives as text printed with 17 significant digits, so the double
            // round-trips to the same value.
            t->FieldByName(QStringLiteral("Datum/Zeit"))->SetAsDateTime(args.value(5).toDouble());
            t->FieldByName(QStringLiteral("Std-Leistung-Nr."))->SetAsInteger(1);
            t->FieldByName(QStringLiteral("Anzahl"))->SetAsInteger(1);
            t->FieldByName(QStringLiteral("Summe"))->SetAsFloat(12.5);
            t->FieldByName(QStringLiteral("Bezeichnung"))->SetAsString(QStringLiteral("Frühstück"));
            t->Post();
        }
    } catch (const std::exception& e) {
        std::printf("ERROR %s\n", e.what());
        return 1;
    }
    std::printf("DONE\n");
    std::fflush(stdout);
    delete DM;
    DM = nullptr;
    DoneConfigStatusModule();
    return 0;
}

// ------------------------------------------------------------------ the runner

struct Target {
    // The same field holds a limit in whatever unit Line shows the value in. It is nanoseconds for
    // durations, but 50 for the "< 50 MB" memory line, where the value compared is in MB.
    double ns = 0;         // 0: no target for this probe
    QString text;          // "< 50 µs"
};

// A figure's three steps run in the order prepare, run, check for every repetition. The index
// passed is the repetition number, or -1 for the warming round of a warm figure.
struct Probe {
    std::function<void(int)> prepare;   // not timed
    std::function<void(int)> run;       // timed
    // A non-empty string ends the whole figure as a wrong result; later repetitions are not run.
    std::function<QString(int)> check;  // not timed; empty when the result is right
    std::function<QString()> note = {}; // added to the method, after the run
};

// Runs the groups of figures against one data directory. It also keeps the model the directory was
// written from, so every result can be checked against it, and counts the wrong results it
// reports.
class Bench {
public:
    Bench(const QString& dir, HotelModel model, bool small, QString only, bool server = false)
        : m_dir(dir), m_model(std::move(model)), m_small(small), m_only(std::move(only)), m_server(server)
    {
    }

    int Run();

private:
    // With --small, the repetitions are a tenth but at least two: 2000 becomes 200, and both 20
    // and 10 become 2.
    int Reps(int full) const { return m_small ? std::max(2, full / 10) : full; }
    // Each wrong result adds one to m_wrong, which Run returns. That total decides the exit code
    // in main.
    void Wrong(const QString& figure, const QString& what)
    {
        ++m_wrong;
        Say(QStringLiteral("WRONG RESULT in %1: %2").arg(figure, what));
    }
    void Reopen();
    double Evict();
    void LoadIntoCache();
    void Measure(const QString& figure, const Target& target, bool cold, int reps, const Probe& probe,
                 const std::function<void()>& coldReset = {});
    void Line(const QString& figure, const QString& method, double value, const Target& target, const QString& unit = {});

    void OpenFigures();
    void FindKeyFigures();
    void LocateFigures();
    void RangeFigures();
    void QueryFigures();
    void WriteFigures();
    void RacingInsertFigures();

    QString m_dir;
    HotelModel m_model;
    bool m_small;
    // Matched against the group names in Run; an unknown name never reaches here, because main
    // accepts only the seven names.
    QString m_only;  // empty: every group
    bool m_server;   // the tables lie on a database server: no file to evict or read ahead
    int m_wrong = 0;
    // The fixed seed makes a rerun pick the same keys, rooms and months, so figures from two runs
    // measure the same lookups.
    std::mt19937 m_rnd{20121};
    QStringList m_messages;   // message boxes that came up (none should)
    // The largest share of the database file still resident after any eviction in this run; Run
    // prints a note when it exceeds 5 %.
    double m_coldResidentMax = 0;
};

// Closes and opens the module again. Cold figures use this to drop the connection and everything
// it had cached, and Run uses it when a group left the module closed.
void Bench::Reopen()
{
    // Close comes first, so the opening below starts with no state of the old connection.
    DM->CloseDatabase();
    if (!DM->OpenDatabase())
        throw std::runtime_error(qPrintable(QStringLiteral("opening failed: code %1, %2").arg(DM->OpenError).arg(DM->OpenErrorText)));
}

// Drops the database files from the page cache; returns the share still resident.
double Bench::Evict()
{
    // Both the database file and its "-wal" companion are evicted, since reads of recent changes
    // can come from the log as well as from the file.
    const QString file = TDatabase::DatabaseFile(m_dir);
    double resident = 0;
    // Eviction failing on either file throws, and Measure reports it as a wrong result instead of
    // timing a run that may not be cold.
    for (const QString& f : {file, file + QStringLiteral("-wal")}) {
        QString error;
        if (!EvictFromPageCache(f, &error))
            throw std::runtime_error(qPrintable(error));
        // The log may not exist at all; a missing file only skips the residency reading, and the
        // reported share stays the larger of the two readings.
        if (QFile::exists(f))
            resident = std::max(resident, ResidentShare(f));
    }
    // Kept across all figures so that Run can say whether any cold figure ran partly warm.
    m_coldResidentMax = std::max(m_coldResidentMax, resident);
    return resident;
}

// A warm figure finds the whole database file in the page cache, whatever a cold one evicted before.
void Bench::LoadIntoCache()
{
    // Reads the file and its log back into the page cache. A warm figure that follows a cold one
    // then does not start from an evicted file.
    const QString file = TDatabase::DatabaseFile(m_dir);
    for (const QString& f : {file, file + QStringLiteral("-wal")}) {
        QString error;
        if (!ReadIntoPageCache(f, &error))
            throw std::runtime_error(qPrintable(error));
    }
}

void Bench::Line(const QString& figure, const QString& method, double value, const Target& target, const QString& unit)
{
    // Without a unit the value is a duration in nanoseconds and FormatDuration renders it. With
    // one it is printed with one decimal and the unit, as in "41.3 MB".
    const QString shown = unit.isEmpty() ? FormatDuration(value) : QStringLiteral("%1 %2").arg(value, 0, 'f', 1).arg(unit);
    QString verdict = QStringLiteral("no target given");
    // A target of 0 means none. Otherwise the figure is "met" only when strictly below the target,
    // so exactly 50 µs against "< 50 µs" is reported OVER TARGET.
    if (target.ns > 0)
        verdict = QStringLiteral("target %1: %2").arg(target.text, value < target.ns ? QStringLiteral("met") : QStringLiteral("OVER TARGET"));
    Say(QStringLiteral("%1 | %2 | %3 | %4").arg(figure, method, shown, verdict));
}

void Bench::Measure(const QString& figure, const Target& target, bool cold, int reps, const Probe& probe,
                    const std::function<void()>& coldReset)
{
    std::vector<double> times;
    double resident = 0;
    // Stays -1 for cold figures, which have no warming round.
    double firstCall = -1; // the warming round: the first call of its kind in this process
    // On the server there is no file to evict, so a cold figure prints its row as not measured
    // instead of timing a warm run under a cold label.
    if (cold && m_server) {
        Say(QStringLiteral("%1 | cold | not measured: on the server there is no database file to evict | -").arg(figure));
        return;
    }
    try {
        // The warming round is timed and checked but its time is kept apart as the "first call"
        // and never enters the median.
        if (!cold) { // the file in the page cache and one round to warm the caches, checked but not counted
            if (!m_server) LoadIntoCache();
            if (probe.prepare) probe.prepare(-1);
            QElapsedTimer timer;
            timer.start();
            probe.run(-1);
            // Only probe.run is inside the timer; prepare and check run outside it.
            firstCall = static_cast<double>(timer.nsecsElapsed());
            if (const QString fault = probe.check ? probe.check(-1) : QString(); !fault.isEmpty()) {
                Wrong(figure, fault);
                return;
            }
        }
        for (int i = 0; i < reps; ++i) {
            // Each cold repetition starts from a fresh connection: the figure's own reset if
            // given, else a full Reopen.
            if (cold) {
                coldReset ? coldReset() : Reopen();
            }
            // Prepare runs before the eviction, so any pages its own reads bring in (such as the
            // FindKey before a RecNo read) are dropped again before the timed run.
            if (probe.prepare) probe.prepare(i);
            // The residency share after each eviction is kept as the worst seen and shown in the
            // cold figure's method text.
            if (cold)
                resident = std::max(resident, Evict());
            QElapsedTimer timer;
            timer.start();
            probe.run(i);
            times.push_back(static_cast<double>(timer.nsecsElapsed()));
            if (const QString fault = probe.check ? probe.check(i) : QString(); !fault.isEmpty()) {
                Wrong(figure, fault);
                return;
            }
        }
    } catch (const std::exception& e) {
        Wrong(figure, QStringLiteral("raised: %1").arg(QString::fromLocal8Bit(e.what())));
        return;
    }
    // Only repetitions that passed their check reach here, because the first failure returns
    // before any summary is made.
    const Summary s = Summarise(times);
    const QString method = cold ? QStringLiteral("cold: new connection, file evicted (%1 % resident after), median of %2 reps (mean %3, max %4)")
                                      .arg(resident * 100, 0, 'f', 1).arg(s.count).arg(FormatDuration(s.mean), FormatDuration(s.max))
                                : QStringLiteral("warm: %1, median of %2 reps (mean %3, max %4); first call in this process (not in the median) %5")
                                      .arg(m_server ? QStringLiteral("on the server") : QStringLiteral("database file read into the page cache first"))
                                      .arg(s.count).arg(FormatDuration(s.mean), FormatDuration(s.max), FormatDuration(firstCall));
    // A probe's note is called only after all repetitions, so a note that resets its own state (as
    // positionNote does) covers exactly this figure.
    Line(figure, probe.note ? method + QStringLiteral("; ") + probe.note() : method, s.median, target);
}

// ------------------------------------------------------------------ figures

void Bench::OpenFigures()
{
    // The open figures are all checked by the same rule: no error from the opening and all 22
    // shared tables active.
    const auto allOpen = [](int) { return AllTablesOpen(); };
    const QString whole = QStringLiteral("TDM::OpenDatabase (users, version check, VAT, number ranges, 22 shared tables, hotel settings)");
    // Closing happens in prepare, outside the timer, so only OpenDatabase is measured.
    Probe openDb{[](int) { DM->CloseDatabase(); }, [](int) { DM->OpenDatabase(); }, allOpen};
    if (m_server)
        openDb.note = [] { return QStringLiteral("reopened in the same process: the connection the close left is taken over"); };
    // the server's targets: a workstation on the network connects and reads through its socket
    const Target openTarget = m_server ? Target{300e6, QStringLiteral("< 300 ms")} : Target{};
    Measure(whole, openTarget, false, Reps(20), openDb);
    // The cold reset only closes: the default Reopen would open the database just for prepare to
    // close it again.
    Measure(whole, openTarget, true, Reps(10), openDb, [] { DM->CloseDatabase(); });

    // As a workstation starts: the first opening in its process.
    const QString first = whole + QStringLiteral(", first opening in a new process");
    std::vector<double> times;
    // Each child reads the database file fresh, so the file is put into the page cache once before
    // the loop to make these runs warm.
    if (!m_server)
        LoadIntoCache();
    for (int i = 0; i < Reps(20); ++i) {
        QProcess child;
        child.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        // The child runs this same program with --open-probe, which main sends to OpenProbe.
        child.start(QCoreApplication::applicationFilePath(), {QStringLiteral("--open-probe"), m_dir});
        const bool ended = child.waitForFinished(120000);
        const QList<QByteArray> f = child.readAllStandardOutput().trimmed().split(' ');
        // A child that times out after 120 s, exits non-zero, or prints anything but "OPENED <ns>"
        // ends the figure as wrong. No partial median is reported.
        if (!ended || child.exitCode() != 0 || f.size() != 2 || f[0] != "OPENED") {
            Wrong(first, QStringLiteral("the probe process failed: %1").arg(QString::fromLocal8Bit(f.join(' '))));
            return;
        }
        // The time is measured inside the child, so process start-up is not part of it.
        times.push_back(f[1].toDouble());
    }
    const Summary s = Summarise(times);
    Line(first, QStringLiteral("warm: each in a new process%1, median of %2 runs (mean %3, max %4)")
                    .arg(m_server ? QStringLiteral(" with a new connection") : QStringLiteral(", database file read into the page cache first"))
                    .arg(s.count).arg(FormatDuration(s.mean), FormatDuration(s.max)),
         s.median, openTarget);

    const QString tables = QStringLiteral("Opening the 22 shared tables of TDM (OpenAllTables)");
    QString error;
    // Closing every direct TTable child in prepare lets each run open all 22 from closed. An error
    // text from OpenAllTables is reported before the count check.
    const Probe openTables{
        [](int) {
            for (TTable* t : DM->findChildren<TTable*>(QString(), Qt::FindDirectChildrenOnly))
                t->Close();
        },
        [&](int) { OpenAllTables(DM, error); },
        [&](int i) { return error.isEmpty() ? allOpen(i) : error; }};
    Measure(tables, {}, false, Reps(20), openTables);
    // Without a cold reset, each cold repetition reopens the module and prepare then closes its
    // tables again, so the timed opening starts with the file evicted.
    Measure(tables, {}, true, Reps(10), openTables);
}

void Bench::FindKeyFigures()
{
    // Service numbers run from 1 to n, and the model's service k sits at index k − 1.
    const int n = static_cast<int>(m_model.services.size());
    const QString rows = Count(n);
    TTable* t = DM->tbLstStd;
    int key = 0;
    bool found = false;
    int recNo = 0;
    // A key in the middle half of the numbers: for n = 1,000,000 it lies in 250,000..749,999, away
    // from either end of the table.
    const auto middle = [&] { return n / 4 + static_cast<int>(m_rnd() % static_cast<uint32_t>(n / 2)); };
    // The current row must be service number key, with the values it was written with.
    const auto isService = [&](int k) -> QString {
        // A row with the wrong number fails at once, before any field is compared with the model.
        if (t->FieldByName(QStringLiteral("Nummer"))->AsInteger() != k)
            return QStringLiteral("row %1 instead of %2").arg(t->FieldByName(QStringLiteral("Nummer"))->AsInteger()).arg(k);
        // The service's own stay is looked up through its occupancy index to get the booking
        // number written with it.
        const Service& s = m_model.services[k - 1];
        const Occupancy& o = m_model.occupancies[s.occ];
        // Date/time may differ from the model by at most half a millisecond, because the model
        // keeps whole milliseconds and the field holds days as a double.
        if (t->FieldByName(QStringLiteral("Buch-Nr."))->AsInteger() != o.buchNr
            || t->FieldByName(QStringLiteral("Std-Leistung-Nr."))->AsInteger() != s.stdNr
            || std::abs(t->FieldByName(QStringLiteral("Datum/Zeit"))->AsDateTime() - s.At()) > 0.5 / 86400000.0)
            return QStringLiteral("service %1 does not hold the values written").arg(k);
        return QString();
    };

    // The server's target is six times looser: 300 µs against 50 µs for the embedded file.
    const Target findTarget = m_server ? Target{300e3, QStringLiteral("< 300 µs")} : Target{50e3, QStringLiteral("< 50 µs")};
    const QString find = QStringLiteral("FindKey on the primary key of LstStd (%1 rows), random keys").arg(rows);
    const Probe findKey{[&](int) {
                            UseIndex(t, QString());
                            // Keys are drawn from all of 1..n, so each lookup lands on a random
                            // page of the table.
                            key = 1 + static_cast<int>(m_rnd() % static_cast<uint32_t>(n));
                        },
                        [&](int) { found = t->FindKey({key}); },
                        [&](int) { return found ? isService(key) : QStringLiteral("key %1 not found").arg(key); }};
    Measure(find, findTarget, false, Reps(2000), findKey);
    Measure(find, findTarget, true, Reps(10), findKey);

    // Beyond some size a table may estimate positions (a grid's scroll position), so a
    // position counts as right within 5 % of the rows; the largest error seen is shown.
    // After setting RecNo the table must report the position it was given.
    // Numbers run in the order of both indexes, so a service's number is its true position.
    const Target posTarget{1e6, QStringLiteral("< 1 ms")};
    // Five percent of the rows, at least one: 1,000,000 rows allow 50,000 rows of error, and the
    // small size of 10,000 allows 500.
    const int tolerance = std::max(1, n / 20);
    int worst = 0;
    // Every comparison feeds the largest error, also those within tolerance, so the note reports
    // how close the estimates actually were.
    const auto offBy = [&](int position, int truePosition, const QString& what) {
        const int off = std::abs(position - truePosition);
        worst = std::max(worst, off);
        return off <= tolerance ? QString() : QStringLiteral("%1 %2 for true position %3 (more than 5 % off)").arg(what).arg(position).arg(truePosition);
    };
    // Resets the largest error after reporting it, so the warm and the cold figure each show only
    // their own worst case.
    const auto positionNote = [&] {
        const QString note = QStringLiteral("largest position error %1 rows = %2 % (allowed 5 %)").arg(worst).arg(100.0 * worst / n, 0, 'f', 2);
        worst = 0;
        return note;
    };
    const QString readRecNo = QStringLiteral("RecNo of a row in the middle of LstStd (%1 rows, primary order), read after FindKey").arg(rows);
    // FindKey runs in prepare, outside the timer; only reading RecNo at that row is measured.
    const Probe recNoRead{[&](int) {
                              UseIndex(t, QString());
                              key = middle();
                              if (!t->FindKey({key}))
                                  throw std::runtime_error("FindKey missed a service");
                          },
                          [&](int) { recNo = t->RecNo(); },
                          [&](int) { return offBy(recNo, key, QStringLiteral("RecNo")); },
                          positionNote};
    Measure(readRecNo, posTarget, false, Reps(200), recNoRead);
    Measure(readRecNo, posTarget, true, Reps(10), recNoRead);

    // The same probe runs in primary order and in index "DatumZeitStdLeistNr". Numbers follow both
    // orders, so the key is the true position in either.
    for (const QString& index : {QString(), QStringLiteral("DatumZeitStdLeistNr")}) {
        const QString setRecNo = QStringLiteral("Setting RecNo in the middle of LstStd (%1 rows, %2)")
                                     .arg(rows, index.isEmpty() ? QStringLiteral("primary order") : QStringLiteral("index \"%1\"").arg(index));
        const Probe position{[&](int) {
                                 UseIndex(t, index);
                                 key = middle();
                             },
                             [&](int) { t->SetRecNo(key); },
                             [&](int) {
                                 // The check reads which service the table landed on. An
                                 // out-of-range number is reported first, because isService would
                                 // index the model outside its services.
                                 const int landed = t->FieldByName(QStringLiteral("Nummer"))->AsInteger();
                                 if (landed < 1 || landed > n)
                                     return QStringLiteral("landed on service %1").arg(landed);
                                 if (const QString fault = isService(landed); !fault.isEmpty())
                                     return fault;
                                 if (const QString fault = offBy(landed, key, QStringLiteral("landed on position")); !fault.isEmpty())
                                     return fault;
                                 // Beyond landing near the right row, the table must then report
                                 // exactly the position it was given, with no 5 % slack.
                                 const int said = t->RecNo();
                                 return said == key ? QString() : QStringLiteral("RecNo %1 after setting it to %2").arg(said).arg(key);
                             },
                             positionNote};
        Measure(setRecNo, posTarget, false, Reps(200), position);
        Measure(setRecNo, posTarget, true, Reps(10), position);
    }
    // Leaves LstStd in primary order for the groups that follow.
    UseIndex(t, QString());
}

void Bench::LocateFigures()
{
    TTable* t = DM->tbKunde;
    int customer = 0;
    bool found = false;
    QString key;
    const QString figure = QStringLiteral("Locate on \"Name\" of KUNDE (%1 rows, index \"Namen\"), case-insensitive, key in capitals (\"SCHRÖDER 1500\")")
                               .arg(Count(static_cast<qint64>(m_model.customers.size())));
    const Probe locate{[&](int) {
                           // Customer numbers are 1-based; the name comes from index customer − 1.
                           customer = 1 + static_cast<int>(m_rnd() % m_model.customers.size());
                           // Letter by letter, so that ß stays ß ("WEIß 12"): only the case changes.
                           key = m_model.customers[customer - 1].name;
                           // QChar::toUpper maps one character to one. Names keep their length,
                           // and ß, which has no single upper-case character, stays as it is.
                           for (QChar& c : key)
                               c = c.toUpper();
                       },
                       [&](int) { found = t->Locate(QStringLiteral("Name"), key, loCaseInsensitive); },
                       [&](int) {
                           if (!found)
                               return QStringLiteral("\"%1\" not found").arg(key);
                           const int got = t->FieldByName(QStringLiteral("Nummer"))->AsInteger();
                           return got == customer ? QString() : QStringLiteral("\"%1\" found customer %2 instead of %3").arg(key).arg(got).arg(customer);
                       }};
    const Target target{1e6, QStringLiteral("< 1 ms")};
    Measure(figure, target, false, Reps(500), locate);
    Measure(figure, target, true, Reps(10), locate);
}

void Bench::RangeFigures()
{
    // One room's arrivals of one month, as a room's detail list reads them.
    TTable* t = DM->tbBelegung;
    // Shared by prepare, run and check through the lambdas' references: prepare sets room,
    // expected and the month, run fills rows and strays, check compares them.
    int room = 0, expected = 0, rows = 0, strays = 0;
    TDateTime from = 0, to = 0;
    // Whole 366-day years between the first and the last arrival. For example, 3,650 days give 9
    // and 365 give 0, and the max below keeps the modulo at least 1.
    const int years = (m_model.occupancies.back().arrivalDay - m_model.firstDay) / 366;
    const QString range = QStringLiteral("SetRange over one room's occupancies of one month (BELEGUNG, %1 rows, index \"Zimmer-Nr/Belegt_von\"), rows read")
                              .arg(Count(static_cast<qint64>(m_model.occupancies.size())));
    const Probe setRange{[&](int) {
                             UseIndex(t, QStringLiteral("Zimmer-Nr/Belegt_von"));
                             room = m_model.rooms[m_rnd() % m_model.rooms.size()].nummer;
                             // The first of a random month in a year from 2015 onward, within that
                             // many years.
                             from = EncodeDate(2015 + static_cast<int>(m_rnd() % std::max(1, years)), 1 + static_cast<int>(m_rnd() % 12), 1);
                             to = IncMonth(from, 1);
                             // The expected count comes from the model over the same room and
                             // bounds that SetRange is given.
                             expected = m_model.CountArrivals(room, from, to);
                         },
                         [&](int) {
                             rows = strays = 0;
                             // Both bounds carry the room and a date, so the range covers one
                             // room's arrivals in that month on the index "Zimmer-Nr/Belegt_von".
                             t->SetRange({room, from}, {room, to});
                             TField* zimmer = t->FieldByName(QStringLiteral("Zimmer-Nr."));
                             for (t->First(); !t->Eof(); t->Next()) {
                                 ++rows;
                                 // Rows of another room within the range are counted apart; the
                                 // check reports them before it compares the count.
                                 strays += zimmer->AsInteger() != room ? 1 : 0;
                             }
                         },
                         [&](int) {
                             if (strays)
                                 return QStringLiteral("%1 rows of other rooms").arg(strays);
                             return rows == expected ? QString() : QStringLiteral("%1 rows instead of %2").arg(rows).arg(expected);
                         }};
    Measure(range, {}, false, Reps(500), setRange);
    Measure(range, {}, true, Reps(10), setRange);
    // The range is cancelled before the index is reset, so later groups read the whole table.
    t->CancelRange();
    UseIndex(t, QString());

    // The planning board: every occupancy overlapping 60 days, over all rooms.
    TQuery q;
    q.SetDatabaseName(QStringLiteral("dbHotel"));
    // The start bounded by the longest stay the layer keeps: a range of index "Belegt_von".
    q.SQL().Add(QStringLiteral("select * from \"BELEGUNG.DB\" where \"Belegt von\" < :bis and \"Belegt bis\" > :von"));
    q.SQL().Add(QStringLiteral("and \"Belegt von\" >= EARLIEST_START('BELEGUNG', 'Belegt von', 'Belegt bis', :von)"));
    const QString board = QStringLiteral("Planning-board query: occupancies overlapping 60 days over all rooms (BELEGUNG, %1 rows), "
                                         "start bounded by EARLIEST_START, open + read all rows")
                              .arg(Count(static_cast<qint64>(m_model.occupancies.size())));
    // The window must end by the last arrival: its start lies in the first span days, 60 days
    // before the last arrival.
    const int span = m_model.occupancies.back().arrivalDay - m_model.firstDay - 60;
    const Probe planning{[&](int) {
                             // The window starts on a day number, that is at midnight, and covers
                             // 60 whole days.
                             from = m_model.firstDay + static_cast<int>(m_rnd() % static_cast<uint32_t>(span));
                             to = from + 60;
                             expected = m_model.CountOverlapping(from, to);
                         },
                         [&](int) {
                             // The query is closed before its parameters change and opened again
                             // within the timed run, so each run measures a full open and read.
                             q.Close();
                             q.ParamByName(QStringLiteral("von")).SetAsDateTime(from);
                             q.ParamByName(QStringLiteral("bis")).SetAsDateTime(to);
                             q.Open();
                             rows = 0;
                             for (q.First(); !q.Eof(); q.Next())
                                 ++rows;
                         },
                         [&](int) { return rows == expected ? QString() : QStringLiteral("%1 rows instead of %2").arg(rows).arg(expected); }};
    const Target target{5e6, QStringLiteral("< 5 ms")};
    Measure(board, target, false, Reps(100), planning);
    // A cold reset must close the query before reopening the module, so the query does not hold
    // the old connection.
    Measure(board, target, true, Reps(10), planning, [&] {
        q.Close();
        Reopen();
    });
    q.Close();
}

void Bench::QueryFigures()
{
    // The probe's row count and number sum are compared against this, which is also the number of
    // services in the model.
    const qint64 n = static_cast<qint64>(m_model.services.size());
    struct Result {
        double openNs, openMB, walkNs, walkMB, walkPrivateMB;
    };
    // Each call starts one child process, so every measurement is the first query of a fresh
    // process; a cold call evicts the file first.
    const auto probe = [&](bool cold) -> std::optional<Result> {
        if (cold)
            Evict();
        QProcess child;
        child.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        child.start(QCoreApplication::applicationFilePath(), {QStringLiteral("--query-probe"), m_dir});
        // Allows the child up to ten minutes. A crash, timeout or non-zero exit all count as one
        // wrong result and end the group.
        if (!child.waitForFinished(600000) || child.exitStatus() != QProcess::NormalExit || child.exitCode() != 0) {
            Wrong(QStringLiteral("query over LstStd"), QStringLiteral("the probe process failed"));
            return std::nullopt;
        }
        const QList<QByteArray> f = child.readAllStandardOutput().trimmed().split(' ');
        // "PROBE" and nine numbers make ten fields; any other shape means the probe did not finish
        // its walk.
        if (f.size() != 10 || f[0] != "PROBE") {
            Wrong(QStringLiteral("query over LstStd"), QStringLiteral("the probe process printed no result"));
            return std::nullopt;
        }
        // Fields 6 and 7 are the row count and the sum of the numbers, as printed by QueryProbe.
        const qint64 rows = f[6].toLongLong(), sum = f[7].toLongLong();
        // For n = 1,000,000 the sum must be 500,000,500,000; a row read twice or skipped changes
        // it.
        if (rows != n || sum != n * (n + 1) / 2) {
            Wrong(QStringLiteral("query over LstStd"), QStringLiteral("%1 rows (sum of numbers %2) instead of %3 (%4)").arg(rows).arg(sum).arg(n).arg(n * (n + 1) / 2));
            return std::nullopt;
        }
        // KiB to decimal MB: 48,828 KiB gives 50.0 MB.
        const auto mb = [](double kib) { return kib * 1024 / 1e6; };
        // Open memory is RSS after open minus before; walk memory is RSS after the walk minus
        // before open; private memory is field 9 minus field 8.
        return Result{f[1].toDouble(), mb(f[3].toDouble() - f[2].toDouble()), f[4].toDouble(), mb(f[5].toDouble() - f[2].toDouble()),
                      mb(f[9].toDouble() - f[8].toDouble())};
    };
    const QString figure = QStringLiteral("TQuery \"select * from LstStd\" (%1 rows)").arg(Count(n));
    for (bool cold : {false, true}) {
        if (cold && m_server) {
            Say(QStringLiteral("%1 | cold | not measured: on the server there is no database file to evict | -").arg(figure));
            continue;
        }
        // The warm group first runs one probe that is not counted, so the database file is in the
        // page cache for the runs that follow.
        if (!cold && !probe(false)) // warms the cache; checked, not counted
            return;
        std::vector<double> open, openMem, walk, walkMem, walkPrivate;
        // Two runs with --small, three otherwise; each starts a process that reads every service,
        // so few runs are taken.
        for (int i = 0; i < (m_small ? 2 : 3); ++i) {
            const auto r = probe(cold);
            if (!r)
                return;
            open.push_back(r->openNs);
            openMem.push_back(r->openMB);
            walk.push_back(r->walkNs);
            walkMem.push_back(r->walkMB);
            walkPrivate.push_back(r->walkPrivateMB);
        }
        // every run opens the query first in a new process and connection: each is a first call
        const QString method = QStringLiteral("%1, each the first query of a new process%2, median of %3 runs")
                                   .arg(cold ? QStringLiteral("cold") : QStringLiteral("warm"),
                                        cold ? QStringLiteral(" after evicting the file") : QString())
                                   .arg(open.size());
        // Only the open time and its memory have targets; reading every row and the memory after
        // it are reported without one.
        Line(figure + QStringLiteral(": time to open"), method, Summarise(open).median, {50e6, QStringLiteral("< 50 ms")});
        // The target of 50 here is compared with the value in MB, not in nanoseconds.
        Line(figure + QStringLiteral(": memory taken by the open (RSS delta)"), method, Summarise(openMem).median,
             {50, QStringLiteral("< 50 MB")}, QStringLiteral("MB"));
        Line(figure + QStringLiteral(": time to read every row after the open"), method, Summarise(walk).median, {});
        Line(figure + QStringLiteral(": memory after reading every row (RSS delta from before the open, with the database "
                                     "file's pages mapped from the page cache)"),
             method, Summarise(walkMem).median, {}, QStringLiteral("MB"));
        Line(figure + QStringLiteral(": private memory after reading every row (RssAnon delta from before the open)"), method,
             Summarise(walkPrivate).median, {}, QStringLiteral("MB"));
    }
}

void Bench::WriteFigures()
{
    // A new booked service through the shared table: number from the number range, references checked.
    TTable* t = DM->tbLstStd;
    // New services must be numbered on from the last number written: the first post gets before +
    // 1.
    const int before = static_cast<int>(m_model.services.size());
    int posted = 0;
    // All new services go to the last stay in arrival order, whose references exist in the written
    // data.
    const Occupancy& stay = m_model.occupancies.back();
    const QString post = QStringLiteral("Post of a new booked service into LstStd (%1 rows) through TDM: numbering and reference checks")
                             .arg(Count(before));
    // Run and check use no repetition index; the same insert is timed in the warm round and in
    // every repetition.
    const Probe insert{[&](int) { UseIndex(t, QString()); },
                       [&](int) {
                           t->Insert();
                           t->FieldByName(QStringLiteral("Buch-Nr."))->SetAsInteger(stay.buchNr);
                           t->FieldByName(QStringLiteral("Knd-Nr."))->SetAsInteger(stay.kndNr);
                           t->FieldByName(QStringLiteral("Zimmer-Nr."))->SetAsInteger(stay.zimmerNr);
                           // Placed 0.1 day (2 h 24 min) after the arrival, so the new service
                           // falls within the stay.
                           t->FieldByName(QStringLiteral("Datum/Zeit"))->SetAsDateTime(stay.Von() + 0.1);
                           t->FieldByName(QStringLiteral("Std-Leistung-Nr."))->SetAsInteger(1);
                           t->FieldByName(QStringLiteral("Anzahl"))->SetAsInteger(stay.persons);
                           t->FieldByName(QStringLiteral("Summe"))->SetAsFloat(12.5 * stay.persons);
                           t->FieldByName(QStringLiteral("Bezeichnung"))->SetAsString(QStringLiteral("Frühstück"));
                           t->Post();
                       },
                       [&](int) {
                           // Counts the warming round and each repetition, warm or cold, so the
                           // expected number follows every post made so far.
                           ++posted;
                           const int got = t->FieldByName(QStringLiteral("Nummer"))->AsInteger();
                           if (t->State() != dsBrowse)
                               return QStringLiteral("still in state %1 after Post").arg(static_cast<int>(t->State()));
                           // Numbers must run on without gaps across the warm and the cold figure,
                           // such as before + 1, before + 2 and so on.
                           return got == before + posted ? QString() : QStringLiteral("numbered %1 instead of %2").arg(got).arg(before + posted);
                       }};
    const Target postTarget = m_server ? Target{2e6, QStringLiteral("< 2 ms")} : Target{};
    Measure(post, postTarget, false, Reps(200), insert);
    Measure(post, postTarget, true, Reps(10), insert);

    // A service that is not in the list of standard services must be refused, the count unchanged.
    const auto countRows = [] {
        TQuery q;
        q.SetDatabaseName(QStringLiteral("dbHotel"));
        q.SQL().Add(QStringLiteral("select count(*), max(\"Nummer\") from \"LstStd.DB\""));
        q.Open();
        return std::pair<int, int>(q.Fields(0)->AsInteger(), q.Fields(1)->AsInteger());
    };
    // Read by a separate query, so the count comes from the stored table, not from the shared
    // table's buffer.
    const auto [rows, last] = countRows();
    if (rows != before + posted || last != before + posted)
        Wrong(post, QStringLiteral("%1 rows up to number %2 after %3 posts on %4").arg(rows).arg(last).arg(posted).arg(before));
    // Stays 0 when Post raised nothing, -1 for any other exception, or the engine's error code.
    int refusedWith = 0;
    try {
        t->Insert();
        t->FieldByName(QStringLiteral("Buch-Nr."))->SetAsInteger(stay.buchNr);
        t->FieldByName(QStringLiteral("Datum/Zeit"))->SetAsDateTime(stay.Von());
        // A number outside the list of standard services, so the reference check must refuse the
        // row.
        t->FieldByName(QStringLiteral("Std-Leistung-Nr."))->SetAsInteger(999);
        t->FieldByName(QStringLiteral("Anzahl"))->SetAsInteger(1);
        t->Post();
    } catch (const EDBEngineError& e) {
        refusedWith = e.ErrorCode();
    } catch (const std::exception&) {
        refusedWith = -1;
    }
    // A refused Post leaves the table in insert state; cancelling returns it to browse before the
    // count and the next figure.
    if (t->State() != dsBrowse)
        t->Cancel();
    // Refusal with any other code, or no refusal at all, is reported as a wrong result.
    if (refusedWith != DBIERR_FOREIGNKEYERR)
        Wrong(post, QStringLiteral("a service outside the list was not refused with %1 (got %2)").arg(DBIERR_FOREIGNKEYERR).arg(refusedWith));
    // The count must equal the one read before the refused insert.
    if (countRows().first != rows)
        Wrong(post, QStringLiteral("the refused service was stored"));

    // Edit + Post of an occupancy: takes and releases the record lock, re-reads the row.
    TTable* b = DM->tbBelegung;
    const Occupancy* o = nullptr;
    int value = 0;
    const QString edit = QStringLiteral("Edit + Post of an occupancy (BELEGUNG, %1 rows) through TDM, with its record lock")
                             .arg(Count(static_cast<qint64>(m_model.occupancies.size())));
    const Probe editPost{[&](int i) {
                             UseIndex(b, QString());
                             o = &m_model.occupancies[m_rnd() % m_model.occupancies.size()];
                             // Gives values 1, 2, 3 in turn: the warming round (-1) gives 3, then
                             // 1, 2, 3, 1, and so on.
                             value = 1 + (i + 3) % 3;
                             // The occupancy is found through its three-part key outside the
                             // timer; a miss throws and ends the figure.
                             if (!b->FindKey({o->buchNr, o->kndNr, o->zimmerNr}))
                                 throw std::runtime_error("an occupancy was not found");
                         },
                         [&](int) {
                             b->Edit();
                             b->FieldByName(QStringLiteral("EqStatus"))->SetAsInteger(value);
                             b->Post();
                         },
                         [&](int) {
                             // A separate query reads the stored value from the table, so the
                             // check does not trust the edited table's own buffer.
                             TQuery q;
                             q.SetDatabaseName(QStringLiteral("dbHotel"));
                             q.SQL().Add(QStringLiteral("select \"EqStatus\" from \"BELEGUNG.DB\" where \"Buch-Nr.\"=:b and \"Knd-Nr.\"=:k and \"Zimmer-Nr.\"=:z"));
                             q.ParamByName(QStringLiteral("b")).SetAsInteger(o->buchNr);
                             q.ParamByName(QStringLiteral("k")).SetAsInteger(o->kndNr);
                             q.ParamByName(QStringLiteral("z")).SetAsInteger(o->zimmerNr);
                             q.Open();
                             // A table still in edit state after Post is reported before the value
                             // is compared.
                             if (b->State() != dsBrowse)
                                 return QStringLiteral("still in state %1 after Post").arg(static_cast<int>(b->State()));
                             const int stored = q.Fields(0)->AsInteger();
                             return stored == value ? QString() : QStringLiteral("stored %1 instead of %2").arg(stored).arg(value);
                         }};
    Measure(edit, {}, false, Reps(200), editPost);
    Measure(edit, {}, true, Reps(10), editPost);
}

void Bench::RacingInsertFigures()
{
    // the eviction of cold figures closes a descriptor of the open database file, and with it
    // this process's locks on it: without them another process's last close would take the
    // write-ahead log from under this connection
    Reopen();
    // Four workstations, each posting 1000 services, or 250 with --small.
    const int processes = 4, each = m_small ? 250 : 1000;
    const QString figure = QStringLiteral("%1 processes x %2 numbered services posted into LstStd at the same time through TDM")
                               .arg(processes).arg(each);
    // count, distinct numbers, first and last number of the services above a number
    const auto numbers = [](qint64 above) {
        // Counts, distinct numbers, smallest and largest number above a given number, read fresh
        // through a query each time.
        TQuery q;
        q.SetDatabaseName(QStringLiteral("dbHotel"));
        q.SQL().Add(QStringLiteral("select count(*), count(distinct \"Nummer\"), min(\"Nummer\"), max(\"Nummer\") from \"LstStd.DB\" "
                                   "where \"Nummer\" > :above"));
        q.ParamByName(QStringLiteral("above")).SetAsInteger(static_cast<int>(above));
        q.Open();
        return std::array<qint64, 4>{q.Fields(0)->AsInteger(), q.Fields(1)->AsInteger(), q.Fields(2)->AsInteger(), q.Fields(3)->AsInteger()};
    };
    // before[3] is the largest number at the start; only services above it are checked afterwards.
    const auto before = numbers(0);
    const Occupancy& stay = m_model.occupancies.back();
    std::vector<std::unique_ptr<QProcess>> children;
    for (int i = 0; i < processes; ++i) {
        auto child = std::make_unique<QProcess>();
        // Each child gets the same stay; its date/time is written with 17 significant digits so it
        // survives the trip as text.
        child->start(QCoreApplication::applicationFilePath(),
                     {QStringLiteral("--insert-probe"), m_dir, QString::number(each), QString::number(stay.buchNr), QString::number(stay.kndNr),
                      QString::number(stay.zimmerNr), QString::number(stay.Von() + 0.2, 'g', 17)});
        // Children are started one after the other and each must say READY within 60 s. A failure
        // kills those already started, so none is left waiting for "go".
        if (!child->waitForReadyRead(60000) || !child->readLine().startsWith("READY")) {
            Wrong(figure, QStringLiteral("a workstation did not start: %1").arg(QString::fromLocal8Bit(child->readAllStandardError())));
            for (auto& c : children) c->kill();
            return;
        }
        children.push_back(std::move(child));
    }
    QElapsedTimer timer;
    timer.start();
    // All start signals go out after every child has opened its module, so only posting is timed,
    // not start-up.
    for (auto& c : children) c->write("go\n");
    // Closing the write channels also ends the wait of a child that missed the line, since fgets
    // then returns at end of input.
    for (auto& c : children) c->closeWriteChannel();
    bool failed = false;
    for (auto& c : children) {
        // Each child is waited on in turn, up to ten minutes. The elapsed time below ends when the
        // last one has been collected.
        c->waitForFinished(600000);
        const QByteArray out = c->readAllStandardOutput();
        if (c->exitCode() != 0 || !out.contains("DONE")) {
            Wrong(figure, QStringLiteral("a workstation failed: %1").arg(QString::fromLocal8Bit(out).trimmed()));
            failed = true;
        }
    }
    // Taken before the check of failures, so the measured seconds include all waiting even when a
    // workstation failed.
    const double seconds = static_cast<double>(timer.nsecsElapsed()) / 1e9;
    if (failed) return;
    // the new services: every number once, one after the other
    const auto after = numbers(before[3]);
    const qint64 added = after[0];
    // Correct when 4 × 1000 = 4000 were added, all distinct, and max − min + 1 = 4000, meaning no
    // gap between the first and the last.
    if (added != processes * each || after[1] != added || after[3] - after[2] + 1 != added)
        Wrong(figure, QStringLiteral("%1 services added with %2 distinct numbers from %3 to %4")
                          .arg(added).arg(after[1]).arg(after[2]).arg(after[3]));
    // The rate is posts per second over the whole timed span; above 200 per second counts as met.
    Say(QStringLiteral("%1 | all started first, then timed from the start signal to the last one done (%2 s); "
                       "numbers checked: no duplicate, no gap | %3 posts/s | target > 200/s: %4")
            .arg(figure).arg(seconds, 0, 'f', 2).arg(added / seconds, 0, 'f', 0)
            .arg(added / seconds > 200 ? QStringLiteral("met") : QStringLiteral("OVER TARGET")));
}

int Bench::Run()
{
    // Every message box shown during the run is recorded, and Run reports them as one wrong result
    // at the end.
    SetMessageHandler(RecordingMessages(&m_messages));
    if (QString error; !OpenDataModule(m_dir, &error)) {
        Wrong(QStringLiteral("opening"), error);
        return 1;
    }
    Say(QStringLiteral("machine at the start: %1").arg(MachineLoad()));
    Say(QStringLiteral("figure | method | result | target"));
    // Groups run in this order; --only picks one by name, and every group runs when it is empty.
    const std::pair<const char*, void (Bench::*)()> groups[] = {
        {"open", &Bench::OpenFigures},   {"findkey", &Bench::FindKeyFigures}, {"locate", &Bench::LocateFigures},
        {"range", &Bench::RangeFigures}, {"query", &Bench::QueryFigures},     {"write", &Bench::WriteFigures},
        {"racing", &Bench::RacingInsertFigures}};
    // Each group runs in its own try, so an exception in one is counted as wrong and the later
    // groups still run.
    for (const auto& [name, figures] : groups) {
        if (!m_only.isEmpty() && m_only != QLatin1String(name))
            continue;
        try {
            // A group that failed part-way can leave the module closed; it is opened again before
            // the next group.
            if (!DM->IsOpen)
                Reopen();
            (this->*figures)();
        } catch (const std::exception& e) {
            Wrong(QStringLiteral("a group of figures"), QString::fromLocal8Bit(e.what()));
        }
    }
    Say(QStringLiteral("machine at the end: %1").arg(MachineLoad()));
    delete DM;
    DM = nullptr;
    if (!m_messages.isEmpty())
        Wrong(QStringLiteral("the run"), QStringLiteral("%1 message boxes came up").arg(m_messages.size()));
    // Above 5 % residency after eviction, cold figures are flagged as partly warm instead of being
    // failed.
    if (m_coldResidentMax > 0.05)
        Say(QStringLiteral("NOTE: up to %1 % of the database stayed in the page cache after eviction; cold figures are partly warm")
                .arg(m_coldResidentMax * 100, 0, 'f', 1));
    // The count of wrong results in this engine's run; main adds the counts of both engines.
    return m_wrong;
}

} // namespace

int main(int argc, char** argv)
{
    // Child modes are chosen by an exact argument count, so an ordinary run never takes one by
    // mistake.
    if (argc == 3 && qstrcmp(argv[1], "--query-probe") == 0) {
        QCoreApplication app(argc, argv);
        return QueryProbe(QString::fromLocal8Bit(argv[2]));
    }
    if (argc == 3 && qstrcmp(argv[1], "--open-probe") == 0) {
        QCoreApplication app(argc, argv);
        return OpenProbe(QString::fromLocal8Bit(argv[2]));
    }
    // Program, flag, directory, count, booking, customer, room and date/time make 8 arguments.
    if (argc == 8 && qstrcmp(argv[1], "--insert-probe") == 0) {
        QCoreApplication app(argc, argv);
        // mid(2) drops the program and the flag, leaving InsertProbe the six values it reads by
        // position.
        return InsertProbe(app.arguments().mid(2));
    }
    Options options;
    QString only;
    // Returns how many arguments it consumed: 2 for "--only <group>" with a known group, 0
    // otherwise, so StartRun can treat the rest.
    const auto ownOption = [&only](int argc, char** argv, int i) {
        static const QStringList groups{"open", "findkey", "locate", "range", "query", "write", "racing"};
        if (qstrcmp(argv[i], "--only") != 0 || i + 1 >= argc || !groups.contains(QString::fromLocal8Bit(argv[i + 1])))
            return 0;
        only = QString::fromLocal8Bit(argv[i + 1]);
        return 2;
    };
    // A null result means the options were not accepted or the run could not be set up; the
    // program then ends with code 2.
    const std::unique_ptr<QTemporaryDir> root =
        StartRun(argc, argv, options, "[--only open|findkey|locate|range|query|write|racing]", ownOption);
    if (!root)
        return 2;
    const bool small = options.small;
    QCoreApplication app(argc, argv);
    InitConfigStatusModule();

    int wrong = 0;
    try {
        // with --server the rows go onto the server before the embedded figures change them
        HotelDir data;
        // The same seed, 2012, every run, so both engines and every rerun work on the same hotel.
        if (!MakeHotelDir(root->path(), small ? Sizes::Small() : Sizes(), 2012, data))
            return 1;
        // A copy is kept because the embedded run takes the model by move; the server run gets
        // this copy.
        HotelModel model = data.model;
        Say(QStringLiteral("engine: SQLite (embedded)"));
        // The embedded figures run first; their wrong results are added to the total.
        wrong += Bench(data.embeddedPath, std::move(data.model), small, only).Run();
        if (data.server) {
            Say(QStringLiteral("engine: PostgreSQL (%1)").arg(options.server));
            // Only with a server directory: the same figures over the server, with cold figures
            // reported as not measured.
            wrong += Bench(data.path, std::move(model), small, only, true).Run();
        }
    } catch (const std::exception& e) {
        std::fprintf(stderr, "benchmark failed: %s\n", e.what());
        return 1;
    }
    DoneConfigStatusModule();
    // The exit code is decided from the total of wrong results of both engines.
    return Verdict(wrong);
}
