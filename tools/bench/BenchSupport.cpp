/*
 * Shared support for the benchmark programs: it parses the command line, puts each run in a
 * temporary folder with private HOME and XDG directories, builds a generated hotel data directory
 * (optionally copied onto a fresh PostgreSQL database) and prints timings and verdicts. Control
 * runs StartRun → ParseOptions → MakeRunFolder → UsePrivateFolders, then RunOnHotel → MakeHotelDir
 * (setup, generate, write, check, optional CopyToServer) → the caller's run function, whose count
 * of wrong results Verdict turns into an exit code. ParseOptions records --server in a file-local
 * string that MakeHotelDir and EngineName read later, so it must run before them. The remaining
 * helpers summarise and format durations, control the page cache and read memory figures from
 * /proc, and all output goes through Say.
 */
#include "BenchSupport.h"

#include "ConfigStatus.h"
#include "DBTables.h"
#include "DataDirSetup.h"
#include "Datenbank.h"
#include "DateTime.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QLocale>
#include <QRandomGenerator>
#include <QThread>

#include <libpq-fe.h>

#include <cstdio>

#include <algorithm>
#include <cstdlib>
#include <fcntl.h>
#include <numeric>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

namespace bench {

namespace {

// the --server of this run: every hotel made goes onto a fresh database of it
QString& RunServer()
{
    // A function-local static set once by ParseOptions; empty means the embedded SQLite engine is
    // used.
    static QString server;
    return server;
}

} // namespace

void Say(const QString& line)
{
    std::printf("%s\n", qPrintable(line));
    // Flushing after every line keeps output current when stdout is piped, where it would
    // otherwise be block-buffered.
    std::fflush(stdout);
}

QString MachineLoad()
{
    QFile file(QStringLiteral("/proc/loadavg"));
    // The first space-separated field of /proc/loadavg is the one-minute load; if the file cannot
    // be opened, "unknown" is shown instead.
    const QByteArray load = file.open(QIODevice::ReadOnly) ? file.readAll().split(' ').value(0) : QByteArray("unknown");
    return QStringLiteral("%1 processors, load average %2 over the last minute")
        .arg(QThread::idealThreadCount())
        .arg(QString::fromLatin1(load));
}

bool ParseOptions(int argc, char** argv, Options& options, const char* ownUsage,
                  const std::function<int(int argc, char** argv, int i)>& own)
{
    // The TMPDIR or /tmp default is set before the loop so that --dir can override it.
    options.parent = qEnvironmentVariable("TMPDIR", QStringLiteral("/tmp"));
    for (int i = 1; i < argc; ++i) {
        if (qstrcmp(argv[i], "--small") == 0) {
            options.small = true;
        } else if (qstrcmp(argv[i], "--dir") == 0 && i + 1 < argc) {
            options.parent = QString::fromLocal8Bit(argv[++i]);
        } else if (qstrcmp(argv[i], "--server") == 0 && i + 1 < argc) {
            options.server = QString::fromLocal8Bit(argv[++i]);
        } else if (const int taken = own ? own(argc, argv, i) : 0; taken > 0) {
            i += taken - 1;
        } else {
            // Any unrecognised argument, or a --dir or --server that is the last argument, ends in
            // usage and failure; ownUsage gets a separating space only when it is not empty.
            std::fprintf(stderr, "usage: %s [--small] [--dir PARENT] [--server CONNINFO]%s%s\n", argv[0], *ownUsage ? " " : "",
                         ownUsage);
            return false;
        }
    }
    // Recorded only once the whole command line has parsed.
    RunServer() = options.server;
    return true;
}

std::function<int(int argc, char** argv, int i)> CountOptions(std::vector<CountOption> options)
{
    // Each option takes exactly one value, clamped to at least 1: "--runs 5" gives 5, while
    // "--runs 0" or "--runs x" (atoi gives 0) gives 1. It returns 2 on a match and 0 when nothing
    // matches or no value follows.
    return [options = std::move(options)](int argc, char** argv, int i) {
        if (i + 1 >= argc)
            return 0;
        for (const CountOption& o : options) {
            if (qstrcmp(argv[i], o.name) == 0) {
                *o.value = std::max(1, atoi(argv[i + 1]));
                return 2;
            }
        }
        return 0;
    };
}

std::unique_ptr<QTemporaryDir> StartRun(int argc, char** argv, Options& options, const char* ownUsage,
                                        const std::function<int(int argc, char** argv, int i)>& own)
{
    if (!ParseOptions(argc, argv, options, ownUsage, own))
        return nullptr;
    // The offscreen platform is used only when the caller has not chosen one, so GUI classes can
    // run without a display.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    return MakeRunFolder(options.parent);
}

std::unique_ptr<QTemporaryDir> MakeRunFolder(const QString& parent)
{
    // QTemporaryDir fills in the XXXXXX and removes the folder when the returned pointer is
    // destroyed.
    auto root = std::make_unique<QTemporaryDir>(parent + QStringLiteral("/hotel-bench-XXXXXX"));
    if (!root->isValid()) {
        std::fprintf(stderr, "cannot make a temporary folder in %s\n", qPrintable(parent));
        return nullptr;
    }
    // Redirecting HOME and XDG means that any settings or cache the code under test writes land
    // inside the run folder.
    UsePrivateFolders(root->path());
    return root;
}

void UsePrivateFolders(const QString& root)
{
    const auto setDir = [&](const char* var, const char* sub) {
        const QString path = root + QLatin1Char('/') + QLatin1String(sub);
        QDir().mkpath(path);
        // Owner-only access; the XDG base directory spec requires the runtime directory to be mode
        // 0700.
        QFile::setPermissions(path, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        qputenv(var, path.toLocal8Bit());
    };
    setDir("HOME", "home");
    setDir("XDG_CONFIG_HOME", "home/.config");
    setDir("XDG_DATA_HOME", "home/.local/share");
    setDir("XDG_CACHE_HOME", "home/.cache");
    setDir("XDG_CONFIG_DIRS", "etc-xdg");
    setDir("XDG_DATA_DIRS", "usr-share");
    setDir("XDG_RUNTIME_DIR", "runtime");
}

QString MakeDataDir(const QString& root)
{
    const QString dir = root + QStringLiteral("/Daten/");
    QString error;
    // On failure the error is printed and an empty string returned, which MakeHotelDir treats as
    // failure.
    if (!hotel_catalogue::CreateDataDirectory(dir, QStringLiteral("geheim"), hotel_catalogue::CurrentDBVersion, &error)) {
        std::fprintf(stderr, "setup failed: %s\n", qPrintable(error));
        return {};
    }
    return dir;
}

bool MakeHotelDir(const QString& root, const Sizes& sizes, uint32_t seed, HotelDir& out,
                  const std::function<void(TDatabase& db, const HotelModel& model)>& extra)
{
    QElapsedTimer timer;
    timer.start();
    out.path = MakeDataDir(root);
    if (out.path.isEmpty())
        return false;
    // Each phase is timed on its own by reading and then restarting the timer.
    const qint64 setupNs = timer.nsecsElapsed();
    timer.restart();
    out.model = MakeHotel(sizes, seed);
    const qint64 makeNs = timer.nsecsElapsed();
    timer.restart();
    qint64 writeNs = 0;
    QStringList faults;
    {
        TDatabase db;
        db.SetDatabaseName(QStringLiteral("generator"));
        db.SetDirectory(out.path);
        db.Open();
        WriteHotel(db, out.model);
        if (extra)
            extra(db, out.model);
        writeNs = timer.nsecsElapsed();
        timer.restart();
        faults = CheckHotel(db, out.model);
    }
    const qint64 checkNs = timer.nsecsElapsed();
    const HotelModel& m = out.model;
    Say(QStringLiteral("data directory %1 (made afresh by the setup routine, removed at the end)").arg(out.path));
    Say(QStringLiteral("data: %1 rooms, %2 customers, %3 bookings, %4 occupancies, %5 guests, %6 booked services, %7 to %8")
            .arg(Count(qint64(m.rooms.size())), Count(qint64(m.customers.size())), Count(qint64(m.bookings.size())),
                 Count(qint64(m.occupancies.size())), Count(m.sizes.guests), Count(qint64(m.services.size())),
                 DateToIso(m.firstDay), m.occupancies.empty() ? QString() : DateToIso(m.occupancies.back().departureDay)));
    Say(QStringLiteral("preparation (not part of the figures): setup %1, making up the data %2, writing it in one "
                       "transaction %3, checking it %4; database file %5 MiB")
            .arg(FormatDuration(double(setupNs)), FormatDuration(double(makeNs)), FormatDuration(double(writeNs)),
                 FormatDuration(double(checkNs)))
            .arg(QFileInfo(TDatabase::DatabaseFile(out.path)).size() / 1048576.0, 0, 'f', 1));
    for (const QString& f : faults)
        Say(QStringLiteral("WRONG RESULT in the generated data: %1").arg(f));
    // embeddedPath keeps the SQLite directory even after path is switched to the server's
    // directory below.
    out.embeddedPath = out.path;
    if (!faults.isEmpty())
        return false;
    // The data is copied to a server only when --server was given and the check found no faults.
    if (!RunServer().isEmpty()) {
        out.server = CopyToServer(RunServer(), out.path, root + QStringLiteral("/Server/"));
        if (!out.server)
            return false;
        out.path = out.server->Dir();
    }
    return true;
}

QString ServerCommand(const QString& conninfo, const QString& sql)
{
    // Each call opens and closes its own connection; an empty return means success. Only
    // PGRES_COMMAND_OK counts as success, so a statement that returns rows is reported as an
    // error.
    PGconn* c = PQconnectdb(conninfo.toUtf8().constData());
    QString error;
    if (PQstatus(c) != CONNECTION_OK) {
        error = QString::fromUtf8(PQerrorMessage(c));
    } else {
        PGresult* r = PQexec(c, sql.toUtf8().constData());
        if (PQresultStatus(r) != PGRES_COMMAND_OK)
            error = QString::fromUtf8(PQresultErrorMessage(r));
        PQclear(r);
    }
    PQfinish(c);
    return error.trimmed();
}

ServerDatabase::ServerDatabase(QString conninfo, QString database, QString dir)
    : m_conninfo(std::move(conninfo)), m_database(std::move(database)), m_dir(std::move(dir))
{
}

// Failure to drop is only printed, never thrown, so the destructor cannot abort the run.
ServerDatabase::~ServerDatabase()
{
    // connections the run left open (a data module, a window's table) are ended with it
    if (const QString e = ServerCommand(m_conninfo, QStringLiteral("DROP DATABASE IF EXISTS %1 WITH (FORCE)").arg(m_database));
        !e.isEmpty())
        Say(QStringLiteral("the server database %1 could not be dropped: %2").arg(m_database, e));
}

std::unique_ptr<ServerDatabase> CopyToServer(const QString& conninfo, const QString& from, const QString& to)
{
    // a name of letters and digits only: it stands in the statements as it is
    const QString name = QStringLiteral("hotel_bench_%1").arg(QRandomGenerator::global()->generate64(), 16, 16, QLatin1Char('0'));
    if (const QString e = ServerCommand(conninfo, QStringLiteral("CREATE DATABASE %1").arg(name)); !e.isEmpty()) {
        Say(QStringLiteral("WRONG RESULT: the server database cannot be made: %1").arg(e));
        return nullptr;
    }
    // The object exists as soon as the database does, so each early nullptr return below destroys
    // it and drops the database again.
    auto database = std::make_unique<ServerDatabase>(conninfo, name, to);
    TServerConfig config;
    PQconninfoOption* options = PQconninfoParse(conninfo.toUtf8().constData(), nullptr);
    // PQconninfoParse returns an array ended by a null keyword, or null on a parse error, which
    // this loop tolerates; only host, port and user are carried over, and Database is replaced
    // with the new name.
    for (PQconninfoOption* o = options; o && o->keyword; ++o) {
        if (!o->val)
            continue;
        if (qstrcmp(o->keyword, "host") == 0)
            config.Host = QString::fromUtf8(o->val);
        else if (qstrcmp(o->keyword, "port") == 0)
            config.Port = QByteArray(o->val).toInt();
        else if (qstrcmp(o->keyword, "user") == 0)
            config.User = QString::fromUtf8(o->val);
    }
    PQconninfoFree(options);
    config.Database = name;
    QElapsedTimer timer;
    timer.start();
    QString error;
    QMap<QString, qint64> copied;
    // Short-circuiting means the copy is attempted only after the server data directory was
    // created.
    if (!hotel_catalogue::CreateServerDataDirectory(to, config, QStringLiteral("geheim"), hotel_catalogue::CurrentDBVersion, &error)
        || !hotel_catalogue::CopyDataDirectoryToServer(from, to, copied, &error)) {
        Say(QStringLiteral("WRONG RESULT: the data directory cannot be moved onto the server: %1").arg(error));
        return nullptr;
    }
    qint64 rows = 0;
    // The counts in copied are summed into the total number of rows reported.
    for (qint64 n : copied)
        rows += n;
    Say(QStringLiteral("preparation (not part of the figures): %1 rows copied onto the server database %2 (setup routine, then "
                       "the move of a data directory) in %3; data directory %4")
            .arg(Count(rows), name, FormatDuration(double(timer.nsecsElapsed())), to));
    return database;
}

QString EngineName()
{
    // Correct only after ParseOptions has recorded the --server value.
    return RunServer().isEmpty() ? QStringLiteral("SQLite (embedded)") : QStringLiteral("PostgreSQL");
}

void FigureLine(const QString& figure, const QString& method, double firstNs, const Summary& s, double targetNs,
                const QString& target)
{
    // s.count goes in a separate arg() call because it is numeric, not a string.
    QString result = QStringLiteral("median %1 (mean %2, max %3, %4 runs)")
                         .arg(FormatDuration(s.median), FormatDuration(s.mean), FormatDuration(s.max))
                         .arg(s.count);
    // A negative firstNs means there is no first call to report.
    if (firstNs >= 0)
        result = QStringLiteral("first call %1, ").arg(FormatDuration(firstNs)) + result;
    // The target is met only when the median is strictly below it; a targetNs of zero or less
    // prints "no target given".
    const QString verdict = targetNs > 0 ? QStringLiteral("target %1: %2").arg(target, s.median < targetNs ? QStringLiteral("met")
                                                                                                              : QStringLiteral("OVER TARGET"))
                                         : QStringLiteral("no target given");
    // The load is sampled when the line is printed, next to the figure it may have affected.
    Say(QStringLiteral("%1 | %2 | %3 | %4 | %5 | load: %6").arg(figure, EngineName(), method, result, verdict, MachineLoad()));
}

int RunOnHotel(const QString& root, bool small, uint32_t seed,
               const std::function<void(TDatabase& db, const HotelModel& model)>& extra,
               const std::function<int(const HotelModel& model, TDatabase& db)>& run)
{
    int wrong = 0;
    // Exceptions from setup or from run end the benchmark with exit code 1 and no verdict.
    try {
        HotelDir data;
        if (!MakeHotelDir(root, small ? Sizes::Small() : Sizes(), seed, data, extra))
            return 1;
        TDatabase db;
        db.SetDatabaseName(QStringLiteral("dbHotel"));
        db.SetDirectory(data.path);
        db.Open();
        // run returns the number of wrong results it found.
        wrong = run(data.model, db);
    } catch (const std::exception& e) {
        std::fprintf(stderr, "benchmark failed: %s\n", e.what());
        return 1;
    }
    return Verdict(wrong);
}

MessageHandler RecordingMessages(QStringList* messages)
{
    return [messages](const MessageRequest& r) {
        *messages << r.text;
        Say(QStringLiteral("message box: %1").arg(r.text));
        // Every message box is recorded, echoed and answered with Cancel.
        return static_cast<int>(mrCancel);
    };
}

bool OpenDataModule(const QString& dir, QString* error)
{
    CfgStatus->DatabaseDir = dir;
    DM = new TDM(nullptr);
    if (DM->OpenDatabase())
        return true;
    *error = QStringLiteral("code %1, %2").arg(DM->OpenError).arg(DM->OpenErrorText);
    return false;
}

int Verdict(int wrong)
{
    if (wrong) {
        Say(QStringLiteral("FAILED: %1 wrong results").arg(wrong));
        return 1;
    }
    Say(QStringLiteral("every result checked and right"));
    return 0;
}

// English grouping, so 1234567 becomes "1,234,567".
QString Count(qint64 n) { return QLocale(QLocale::English).toString(n); }

Summary Summarise(std::vector<double> ns)
{
    Summary s;
    s.count = static_cast<int>(ns.size());
    // Empty input gives a count of 0 and leaves the other fields at their defaults.
    if (ns.empty())
        return s;
    // ns is taken by value, so sorting does not touch the caller's vector.
    std::sort(ns.begin(), ns.end());
    const size_t n = ns.size();
    // With n=5 the median is ns[2]; with n=4 it is the mean of ns[1] and ns[2].
    s.median = n % 2 ? ns[n / 2] : (ns[n / 2 - 1] + ns[n / 2]) / 2;
    s.mean = std::accumulate(ns.begin(), ns.end(), 0.0) / static_cast<double>(n);
    s.min = ns.front();
    s.max = ns.back();
    return s;
}

QString FormatDuration(double ns)
{
    // Below 1e5 ns two decimals are kept, then one: 1234 → "1.23 µs", 123456 → "123.5 µs", 25e6 →
    // "25.00 ms", 2.5e9 → "2.50 s".
    if (ns < 1e3)
        return QStringLiteral("%1 ns").arg(ns, 0, 'f', 0);
    if (ns < 1e6)
        return QStringLiteral("%1 µs").arg(ns / 1e3, 0, 'f', ns < 1e5 ? 2 : 1);
    if (ns < 1e9)
        return QStringLiteral("%1 ms").arg(ns / 1e6, 0, 'f', ns < 1e8 ? 2 : 1);
    return QStringLiteral("%1 s").arg(ns / 1e9, 0, 'f', 2);
}

bool EvictFromPageCache(const QString& file, QString* error)
{
    // A missing file counts as success; error must be non-null for the failure paths.
    if (!QFile::exists(file))
        return true;
    const int fd = ::open(QFile::encodeName(file).constData(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        *error = QStringLiteral("cannot open %1").arg(file);
        return false;
    }
    // fsync comes first because POSIX_FADV_DONTNEED does not drop dirty pages; offset 0 with
    // length 0 covers the whole file.
    bool ok = ::fsync(fd) == 0;
    if (!ok)
        *error = QStringLiteral("fsync failed on %1").arg(file);
    else if (::posix_fadvise(fd, 0, 0, POSIX_FADV_DONTNEED) != 0) {
        *error = QStringLiteral("posix_fadvise failed on %1").arg(file);
        ok = false;
    }
    ::close(fd);
    return ok;
}

bool ReadIntoPageCache(const QString& file, QString* error)
{
    if (!QFile::exists(file))
        return true;
    QFile f(file);
    if (!f.open(QIODevice::ReadOnly)) {
        *error = QStringLiteral("cannot open %1").arg(file);
        return false;
    }
    // The 4 MiB buffer is reused and its contents discarded; reading to the end is what pulls the
    // file into the page cache.
    QByteArray buffer(4 << 20, Qt::Uninitialized);
    for (;;) {
        const qint64 n = f.read(buffer.data(), buffer.size());
        if (n < 0) {
            *error = QStringLiteral("cannot read %1").arg(file);
            return false;
        }
        if (n == 0)
            return true;
    }
}

double ResidentShare(const QString& file)
{
    const int fd = ::open(QFile::encodeName(file).constData(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return -1;
    struct stat st {};
    double share = -1;
    // An empty file cannot be mapped, so it is reported as share 0; -1 means the file could not be
    // opened or mapped.
    if (::fstat(fd, &st) == 0 && st.st_size > 0) {
        void* map = ::mmap(nullptr, static_cast<size_t>(st.st_size), PROT_READ, MAP_SHARED, fd, 0);
        if (map != MAP_FAILED) {
            const long page = ::sysconf(_SC_PAGESIZE);
            // The page count rounds up: 10000 bytes with 4096-byte pages gives 3 pages.
            const size_t pages = (static_cast<size_t>(st.st_size) + page - 1) / page;
            std::vector<unsigned char> vec(pages);
            if (::mincore(map, static_cast<size_t>(st.st_size), vec.data()) == 0) {
                // mincore sets the lowest bit of each byte for a page that is resident.
                const auto resident = std::count_if(vec.begin(), vec.end(), [](unsigned char c) { return c & 1; });
                share = static_cast<double>(resident) / static_cast<double>(pages);
            }
            ::munmap(map, static_cast<size_t>(st.st_size));
        }
    } else if (st.st_size == 0) {
        share = 0;
    }
    ::close(fd);
    return share;
}

namespace {

// Returns the first number after key in /proc/self/status, in kB: "VmRSS:   12345 kB" gives 12345;
// -1 if the file or the key is missing.
long long StatusKiB(const QByteArray& key)
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray& line : status.readAll().split('\n')) {
        if (line.startsWith(key))
            return line.mid(key.size()).trimmed().split(' ').value(0).toLongLong();
    }
    return -1;
}

} // namespace

// VmRSS is the whole resident set; RssAnon is its anonymous, non-file part.
long long ResidentKiB() { return StatusKiB("VmRSS:"); }
long long PrivateKiB() { return StatusKiB("RssAnon:"); }

} // namespace bench
