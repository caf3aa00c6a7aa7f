#pragma once
// What the benchmark programs share: private home folders, the data directory made afresh
// and filled, timing summaries, page-cache eviction and the resident memory of the process.
#include "BenchData.h"
#include "Dialogs.h"

#include <QString>
#include <QTemporaryDir>

#include <cstdint>

#include <functional>
#include <memory>
#include <vector>

namespace bench {

// A line of output, flushed at once (a long run shows its progress).
void Say(const QString& line);

// "8 processors, load average 3.1 over the last minute": other work on the machine shows in the figures.
QString MachineLoad();

// The options every benchmark takes: --small (a tenth or hundredth of the sizes), --dir PARENT
// (where the temporary data directory goes; default $TMPDIR) and --server CONNINFO (the made-up
// hotel moved onto a fresh database of that PostgreSQL server, see MakeHotelDir). A benchmark's own
// options go to `own`, which returns how many arguments it took at argv[i] (0: unknown). On a bad
// option the usage is printed and false returned. The server is remembered for the whole run.
struct Options {
    QString parent;
    bool small = false;
    QString server; // libpq connection string of a database where the user may create databases
};
bool ParseOptions(int argc, char** argv, Options& options, const char* ownUsage = "",
                  const std::function<int(int argc, char** argv, int i)>& own = {});

// A benchmark's own whole-number options ("--reps N"), each at least 1, as `own` of
// ParseOptions and StartRun.
struct CountOption {
    const char* name;
    int* value;
};
std::function<int(int argc, char** argv, int i)> CountOptions(std::vector<CountOption> options);

// The start of every run: the options parsed, a fresh run folder below options.parent made
// (MakeRunFolder) and the offscreen platform chosen unless QT_QPA_PLATFORM names one;
// nullptr, with the usage or the reason printed, when any of it fails.
std::unique_ptr<QTemporaryDir> StartRun(int argc, char** argv, Options& options, const char* ownUsage = "",
                                        const std::function<int(int argc, char** argv, int i)>& own = {});

// A fresh temporary folder below parent (removed at the end) with private home folders;
// nullptr, with the reason printed, when it cannot be made.
std::unique_ptr<QTemporaryDir> MakeRunFolder(const QString& parent);

// Points HOME and the XDG folders at subfolders of root, so that a run never
// reads or writes the user's own settings.
void UsePrivateFolders(const QString& root);

// <root>/Daten/ made afresh by the setup routine, with the path returned;
// empty, with the reason printed, when it cannot be made.
QString MakeDataDir(const QString& root);

// A fresh database on a PostgreSQL server with a data directory whose tables lie on it;
// the database is dropped (its connections ended) when this ends, also after a failure.
class ServerDatabase {
public:
    ServerDatabase(QString conninfo, QString database, QString dir);
    ~ServerDatabase();
    ServerDatabase(const ServerDatabase&) = delete;
    ServerDatabase& operator=(const ServerDatabase&) = delete;
    const QString& Dir() const { return m_dir; }
    const QString& Database() const { return m_database; }

private:
    QString m_conninfo, m_database, m_dir;
};

// The embedded data directory `from` on a server as the program moves one: a fresh database made
// on the server CONNINFO names, `to` made a data directory on it by the setup routine, then every
// row and file of `from` copied over (all rows in one transaction). nullptr, printed as
// "WRONG RESULT", on failure; what was made is removed.
std::unique_ptr<ServerDatabase> CopyToServer(const QString& conninfo, const QString& from, const QString& to);

// Runs one statement on the database CONNINFO names; the server's error, empty when it worked.
QString ServerCommand(const QString& conninfo, const QString& sql);

// A data directory filled with a made-up hotel; the model stays for the checks.
struct HotelDir {
    QString path;          // where the benchmark runs: with --server the data directory on the server
    QString embeddedPath;  // the data directory the hotel was written to (SQLite)
    HotelModel model;
    std::unique_ptr<ServerDatabase> server; // with --server; dropped with this
};

// Makes <root>/Daten/ afresh by the setup routine, writes MakeHotel(sizes, seed) into it in one
// transaction, then `extra` on the same connection, and checks the directory against the model.
// With --server the checked directory is then copied onto a fresh database of that server
// (CopyToServer into <root>/Server/), and out.path names that one: "dbHotel", the data modules and
// the windows opened on out.path work on PostgreSQL. Prints the directory, the data, the engine and
// the time each step took (none of it part of a figure). False when a step fails or the check
// finds faults, each printed as "WRONG RESULT"; errors of the dataset layer are raised.
bool MakeHotelDir(const QString& root, const Sizes& sizes, uint32_t seed, HotelDir& out,
                  const std::function<void(TDatabase& db, const HotelModel& model)>& extra = {});

// The run of a benchmark on the ten years of a made-up hotel (a hundredth with small): the data
// directory made by MakeHotelDir with `extra` (on the server with --server), the database
// "dbHotel" opened on it (windows and queries reach it by that name), then `run`, whose count of
// wrong results becomes the verdict. An error of the dataset layer prints "benchmark failed" and
// gives 1, as a failed step does.
int RunOnHotel(const QString& root, bool small, uint32_t seed,
               const std::function<void(TDatabase& db, const HotelModel& model)>& extra,
               const std::function<int(const HotelModel& model, TDatabase& db)>& run);


// Prints every message box, keeps its text in *messages and answers Cancel: no step of a
// benchmark expects one.
MessageHandler RecordingMessages(QStringList* messages);

// Opens DM, the central data module, on dir with the data modules TDM::DataModuleFactories()
// names; false with "code n, text" in *error.
bool OpenDataModule(const QString& dir, QString* error);

// The end of a run: "FAILED: n wrong results" and exit code 1, or
// "every result checked and right" and 0.
int Verdict(int wrong);

// "1,234,567".
QString Count(qint64 n);

// Median, mean and extremes of a series of durations in nanoseconds.
struct Summary {
    int count = 0;
    double median = 0, mean = 0, min = 0, max = 0;
};
Summary Summarise(std::vector<double> nanoseconds);

// "12.3 µs", "4.56 ms", "1.23 s".
QString FormatDuration(double nanoseconds);

// "SQLite (embedded)" or "PostgreSQL": the engine this run's hotel lies on, for the figure lines.
QString EngineName();

// One figure line: "figure | engine | method | first call X, median Y | target T: met" (or
// "OVER TARGET"); first < 0 leaves the first call out, targetNs <= 0 the target.
void FigureLine(const QString& figure, const QString& method, double firstNs, const Summary& s, double targetNs,
                const QString& target);

// Writes the file's dirty pages out (fsync) and asks the kernel to drop its
// cached pages (posix_fadvise DONTNEED). A missing file is no failure.
// Returns false with *error set when the file could not be opened or synced.
bool EvictFromPageCache(const QString& file, QString* error);

// Reads the whole file once, so that its pages sit in the page cache (a warm figure).
bool ReadIntoPageCache(const QString& file, QString* error);

// Share of the file's pages that sit in the page cache (0..1), by mincore;
// -1 when it cannot be told.
double ResidentShare(const QString& file);

// Resident set size of this process in KiB (VmRSS of /proc/self/status); -1 unknown.
long long ResidentKiB();
// Its private part in KiB (RssAnon): without file pages mapped from the page cache.
long long PrivateKiB();

} // namespace bench
