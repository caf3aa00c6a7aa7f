#include "BackupArchive.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <sqlite3.h>

namespace {

const QString kNetControlFile = QStringLiteral("pdoxusrs.net");
const QStringList kDatabaseCompanions = {QStringLiteral("-wal"), QStringLiteral("-shm"), QStringLiteral("-journal")};

bool IsDatabaseFile(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) && file.read(16) == QByteArray("SQLite format 3\0", 16);
}

[[noreturn]] void SnapshotFailed(const QString& source, const QString& reason)
{
    throw EZipError(QStringLiteral("Die Datenbank \"%1\" konnte nicht gesichert werden: %2")
                        .arg(QDir::toNativeSeparators(source), reason));
}

} // namespace

QString BackupFileName(const QString& prefix, const QDateTime& when)
{
    const QString p = prefix.isEmpty() ? QStringLiteral("Backup_") : prefix;
    return p + when.toString(QStringLiteral("yyyyMMdd_HHmm")) + QStringLiteral(".zip");
}

QStringList CollectBackupFiles(const QString& dataDir)
{
    const QDir dir(dataDir);
    const QStringList all = dir.entryList(QDir::Files | QDir::Hidden, QDir::Name);
    QStringList files;
    for (const QString& name : all) {
        bool companion = false;
        for (const QString& suffix : kDatabaseCompanions) {
            if (name.endsWith(suffix) && all.contains(name.chopped(suffix.size()))
                && IsDatabaseFile(dir.filePath(name.chopped(suffix.size()))))
                companion = true;
        }
        if (!companion)
            files.append(name);
    }
    return files;
}

qint64 BackupFilesSize(const QString& dataDir, const QStringList& files)
{
    qint64 total = 0;
    for (const QString& name : files)
        total += QFileInfo(QDir(dataDir).filePath(name)).size();
    return total;
}

void SnapshotDatabase(const QString& source, const QString& target)
{
    sqlite3* src = nullptr;
    sqlite3* dst = nullptr;
    auto closeBoth = [&] {
        sqlite3_close(dst);
        sqlite3_close(src);
    };
    if (sqlite3_open_v2(QFile::encodeName(source).constData(), &src, SQLITE_OPEN_READONLY, nullptr) != SQLITE_OK) {
        const QString reason = QString::fromUtf8(sqlite3_errmsg(src));
        closeBoth();
        SnapshotFailed(source, reason);
    }
    sqlite3_busy_timeout(src, 10000);
    if (sqlite3_open_v2(QFile::encodeName(target).constData(), &dst, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr)
        != SQLITE_OK) {
        const QString reason = QString::fromUtf8(sqlite3_errmsg(dst));
        closeBoth();
        SnapshotFailed(source, reason);
    }
    sqlite3_backup* backup = sqlite3_backup_init(dst, "main", src, "main");
    if (!backup) {
        const QString reason = QString::fromUtf8(sqlite3_errmsg(dst));
        closeBoth();
        SnapshotFailed(source, reason);
    }
    // All pages in one step: one read transaction, so the copy is one committed state.
    int rc = SQLITE_OK;
    for (int attempt = 0; attempt < 200; ++attempt) {
        rc = sqlite3_backup_step(backup, -1);
        if (rc != SQLITE_BUSY && rc != SQLITE_LOCKED)
            break;
        sqlite3_sleep(50);
    }
    const int finish = sqlite3_backup_finish(backup);
    if (rc != SQLITE_DONE || finish != SQLITE_OK) {
        const QString reason = rc == SQLITE_BUSY || rc == SQLITE_LOCKED
                                   ? QStringLiteral("Die Datenbank ist gesperrt.")
                                   : QString::fromUtf8(sqlite3_errstr(rc != SQLITE_DONE ? rc : finish));
        closeBoth();
        SnapshotFailed(source, reason);
    }
    const int closeDst = sqlite3_close(dst);
    dst = nullptr;
    sqlite3_close(src);
    if (closeDst != SQLITE_OK)
        SnapshotFailed(source, QString::fromUtf8(sqlite3_errstr(closeDst)));
}

int WriteBackup(const QString& dataDir, const QStringList& files, const QString& zipPath, const QString& comment,
                const ZipCallbacks& callbacks)
{
    QTemporaryDir snapshots;
    if (!snapshots.isValid())
        throw EZipError(QStringLiteral("Das temporäre Verzeichnis für die Datensicherung konnte nicht angelegt werden: %1")
                            .arg(snapshots.errorString()));
    const QDir dir(dataDir);
    QList<ZipEntry> entries;
    for (const QString& name : files) {
        if (name.compare(kNetControlFile, Qt::CaseInsensitive) == 0)
            continue;
        const QString path = dir.filePath(name);
        if (IsDatabaseFile(path)) {
            const QString copy = snapshots.filePath(name);
            SnapshotDatabase(path, copy);
            entries.append({copy, name});
        } else {
            entries.append({path, name});
        }
    }
    return WriteZipArchive(zipPath, entries, comment, callbacks);
}
