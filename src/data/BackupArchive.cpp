/*
 * Builds zip backups of a data directory. CollectBackupFiles picks the files: it drops the
 * journal, write-ahead and shared-memory companions of SQLite databases, and it adds the embedded
 * database name when a server configuration exists. WriteBackup replaces each database with a
 * snapshot copy in a per-run temporary folder, then hands the list to WriteZipArchive. Work
 * folders carry the process id, so RemoveAbandonedWorkFolders, called at the start of each backup,
 * can clear folders left by processes that have ended.
 */
#include "BackupArchive.h"

#include "ServerConfig.h"
#include "SqlEngine.h"
#include "SystemErrors.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <unistd.h>


namespace {

const QString kNetControlFile = QStringLiteral("pdoxusrs.net");
const QStringList kDatabaseCompanions = {QStringLiteral("-wal"), QStringLiteral("-shm"), QStringLiteral("-journal")};

bool IsDatabaseFile(const QString& path)
{
    QFile file(path);
    // Tests the 16-byte SQLite header, so a database is recognised by content, not by extension.
    // An unreadable or shorter file counts as no database.
    return file.open(QIODevice::ReadOnly) && file.read(16) == QByteArray("SQLite format 3\0", 16);
}

[[noreturn]] void SnapshotFailed(const QString& source, const QString& reason)
{
    throw EZipError(QStringLiteral("Die Datenbank \"%1\" konnte nicht gesichert werden: %2")
                        .arg(QDir::toNativeSeparators(source), reason));
}

// The folder of the database copies of one backup run.
const QString kWorkPrefix = QStringLiteral("hotel-backup-");

} // namespace

QString WorkFolderTemplate(const QString& parent, const QString& prefix)
{
    // E.g. prefix "hotel-backup-" and pid 4711 give "<parent>/hotel-backup-4711-XXXXXX";
    // QTemporaryDir fills in the six X.
    return QDir(parent).filePath(prefix + QString::number(QCoreApplication::applicationPid()) + QStringLiteral("-XXXXXX"));
}

void RemoveAbandonedWorkFolders(const QString& parent, const QString& prefix)
{
    // Matches only names of exactly that form, so capture 1 yields the pid that created the
    // folder.
    const QRegularExpression work(QStringLiteral("^%1(\\d+)-[A-Za-z0-9]{6}$").arg(QRegularExpression::escape(prefix)));
    const QDir folder(parent);
    for (const QFileInfo& entry : folder.entryInfoList({prefix + QLatin1Char('*')}, QDir::Dirs | QDir::NoDotAndDotDot | QDir::Hidden)) {
        const QRegularExpressionMatch m = work.match(entry.fileName());
        // Skips names of another form, symbolic links and folders owned by another user.
        if (!m.hasMatch() || entry.isSymLink() || entry.ownerId() != ::getuid())
            continue;
        const qint64 pid = m.captured(1).toLongLong();
        // A folder is removed only when it belongs to another pid and ProcessRunning reports that
        // process gone. Folders of this process stay.
        if (pid != QCoreApplication::applicationPid() && !ProcessRunning(pid))
            QDir(entry.absoluteFilePath()).removeRecursively();
    }
}

QString BackupFileName(const QString& prefix, const QDateTime& when)
{
    const QString p = prefix.isEmpty() ? QStringLiteral("Backup_") : prefix;
    // Minutes are the finest unit, so two backups in the same minute with the same prefix get the
    // same name.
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
            // A name is left out only if the name without the suffix is also present and is a
            // SQLite file. For example, "hotel.db-wal" is dropped when "hotel.db" is a database,
            // while "notes-journal" stays when there is no database "notes".
            if (name.endsWith(suffix) && all.contains(name.chopped(suffix.size()))
                && IsDatabaseFile(dir.filePath(name.chopped(suffix.size()))))
                companion = true;
        }
        if (!companion)
            files.append(name);
    }
    // A server's database goes in as the embedded database file it is unpacked as.
    const QString database = QFileInfo(TDatabase::DatabaseFile(dataDir)).fileName();
    // Re-sorting keeps the list in name order after the append.
    if (HasServerConfig(dataDir) && !files.contains(database)) {
        files.append(database);
        files.sort();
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
    try {
        // Engine errors are rewrapped so that failures reach WriteBackup's callers as EZipError
        // with the source named.
        SqlEngine::SnapshotEmbeddedFile(source, target);
    } catch (const Exception& e) {
        SnapshotFailed(source, e.Message());
    }
}

int WriteBackup(const QString& dataDir, const QStringList& files, const QString& zipPath, const QString& comment,
                const ZipCallbacks& callbacks)
{
    RemoveAbandonedWorkFolders(QDir::tempPath(), kWorkPrefix);
    // The folder and its copies are deleted when snapshots leaves scope, after the zip is written
    // or when an exception passes through.
    QTemporaryDir snapshots(WorkFolderTemplate(QDir::tempPath(), kWorkPrefix));
    if (!snapshots.isValid())
        throw EZipError(QStringLiteral("Das temporäre Verzeichnis für die Datensicherung konnte nicht angelegt werden: %1")
                            .arg(SystemErrorText(snapshots.errorString())));
    const QDir dir(dataDir);
    const bool server = HasServerConfig(dataDir);
    const QString database = QFileInfo(TDatabase::DatabaseFile(dataDir)).fileName();
    QList<ZipEntry> entries;
    for (const QString& name : files) {
        // This file is skipped even when it is listed.
        if (name.compare(kNetControlFile, Qt::CaseInsensitive) == 0)
            continue;
        const QString path = dir.filePath(name);
        // In server mode this name is not read from the data directory. The server's whole
        // database is snapshotted into the work folder under that name.
        if (server && name == database) {
            const QString copy = snapshots.filePath(name);
            try {
                SqlEngine::ForDirectory(dataDir)->SnapshotInto(copy);
            } catch (const Exception& e) {
                SnapshotFailed(dataDir, e.Message());
            }
            entries.append({copy, name});
        } else if (IsDatabaseFile(path)) {
            const QString copy = snapshots.filePath(name);
            SnapshotDatabase(path, copy);
            entries.append({copy, name});
        } else {
            // Plain files are zipped from their place in the data directory; only databases are
            // read from copies.
            entries.append({path, name});
        }
    }
    return WriteZipArchive(zipPath, entries, comment, callbacks);
}
