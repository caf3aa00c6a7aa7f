#pragma once
// What the benchmark programs share: private home folders, timing summaries,
// page-cache eviction and the resident memory of the process.
#include <QString>

#include <vector>

namespace bench {

// Points HOME and the XDG folders at subfolders of root, so that a run never
// reads or writes the user's own settings.
void UsePrivateFolders(const QString& root);

// Median, mean and extremes of a series of durations in nanoseconds.
struct Summary {
    int count = 0;
    double median = 0, mean = 0, min = 0, max = 0;
};
Summary Summarise(std::vector<double> nanoseconds);

// "12.3 µs", "4.56 ms", "1.23 s".
QString FormatDuration(double nanoseconds);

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
