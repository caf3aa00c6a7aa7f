#pragma once
// The backup of a data directory as one zip archive, without any window: the name
// of the archive, the files that go into it and the writing. Databases are
// copied as a consistent snapshot, so other workstations may keep working.
#include "ZipArchive.h"

#include <QDateTime>
#include <QString>
#include <QStringList>

// prefix + yyyymmdd_hhnn + ".zip"; the prefix "Backup_" when none is given.
QString BackupFileName(const QString& prefix, const QDateTime& when);

// Names of the files lying directly in dataDir that a backup saves, sorted; the
// working files of a database (journal, write-ahead log) are covered by its snapshot
// and left out, "pdoxusrs.net" is listed but never stored. A directory of a database
// server lists "hotel.db" as well: the server's database goes in under that name.
QStringList CollectBackupFiles(const QString& dataDir);

// Size in bytes of the listed files (those gone count nothing).
qint64 BackupFilesSize(const QString& dataDir, const QStringList& files);

// Writes the archive zipPath from the listed files of dataDir with the comment and
// gives the number of files stored. A SQLite database goes in as a snapshot taken
// by the online backup, a server's database as an embedded database "hotel.db" copied
// in one snapshot of the server; a listed file that is gone, a failing snapshot or zip
// raises EZipError with a German message and leaves no new archive.
int WriteBackup(const QString& dataDir, const QStringList& files, const QString& zipPath, const QString& comment,
                const ZipCallbacks& callbacks = {});

// The private work folder of one run (a backup's, a rebuild's) in parent, for QTemporaryDir:
// "<prefix><process id>-XXXXXX", so that a later run removes what a killed one left and never
// what a running one uses.
QString WorkFolderTemplate(const QString& parent, const QString& prefix);
// Removes from parent this user's work folders of that prefix whose process has ended
// (killed part-way); those of running processes stay.
void RemoveAbandonedWorkFolders(const QString& parent, const QString& prefix);

// Copies the SQLite database source into the new file target in one read transaction.
void SnapshotDatabase(const QString& source, const QString& target);
