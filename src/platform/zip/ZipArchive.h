#pragma once
// Writes zip archives (libzip). The archive is built beside its target under a
// temporary name, synced to the disk and then renamed over the target, so a
// failure leaves an older archive of that name untouched.
#include "Exceptions.h"

#include <QList>
#include <QString>
#include <functional>

HOTEL_EXCEPTION_CLASS(EZipError, EInOutError)

// Removes from folder the hidden partial archives of runs on this machine whose process has
// ended (killed part-way); those of running processes stay.
void RemoveAbandonedArchives(const QString& folder);

// Whether the process of this machine is still running (true when that cannot be told).
bool ProcessRunning(qint64 pid);

struct ZipEntry {
    QString SourcePath;    // file on disk
    QString NameInArchive; // stored name (UTF-8 flagged)
};

struct ZipCallbacks {
    // Called as the archive is written, with the share done (0.0 .. 1.0).
    std::function<void(double)> Progress;
    // Polled while writing; true stops the run, which then raises EZipError.
    std::function<bool()> Cancelled;
};

// Writes every entry and the comment into zipPath and gives the number of files stored
// (always entries.size()). Raises EZipError with a German message on any failure.
// Hidden partial archives that an ended run of this machine left in the folder go first.
int WriteZipArchive(const QString& zipPath, const QList<ZipEntry>& entries, const QString& comment,
                    const ZipCallbacks& callbacks = {});
