/*
 * Builds new data directories and moves an embedded one onto a database server. Create serves both
 * the local and the server variant. It checks that the target is new or empty, writes the server
 * file when one is given, then the user files, then the database from the catalogue of the chosen
 * version, and on any failure removes what it wrote. CopyDataDirectoryToServer first copies the
 * rows between two open databases, refusing while other sessions are active on either, and only
 * then copies the remaining files, leaving the database engine's own files behind. Each entry
 * point reports failure by returning false and a German text through an optional error pointer.
 */
#include "DataDirSetup.h"

#include "DBTables.h"
#include "Exceptions.h"
#include "SystemErrors.h"
#include "UserVerw.h"
#include "WholeFile.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>

namespace hotel_catalogue {

namespace {

// Stores the text only when the caller passed an error pointer, and always returns false, so
// callers can write return Fail(...) as one step.
bool Fail(QString* error, const QString& text)
{
    if (error)
        *error = text;
    return false;
}

// Paths are shown to the user with the platform's separators, for example backslashes on Windows.
QString Shown(const QString& dir)
{
    return QDir::toNativeSeparators(dir);
}

} // namespace

bool IsNewOrEmptyDirectory(const QString& dir)
{
    const QFileInfo info(dir);
    // A missing path counts as new, so Create may make it itself.
    if (!info.exists())
        return true;
    if (!info.isDir())
        return false;
    // Hidden and system entries count too, so a directory holding only a hidden file is not empty.
    return QDir(dir).isEmpty(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System);
}

namespace {

bool Create(const QString& dir, const TServerConfig* server, const QString& adminPassword, int version, QString* error)
{
    // A name made of blanks alone is refused like an empty one.
    if (dir.trimmed().isEmpty())
        return Fail(error, QStringLiteral("Es wurde kein Datenverzeichnis angegeben."));
    // Tested before the emptiness check, because IsNewOrEmptyDirectory also returns false for a
    // file and its message would then wrongly say the directory is not empty.
    if (QFileInfo(dir).exists() && !QFileInfo(dir).isDir())
        return Fail(error, QStringLiteral("\"%1\" ist kein Verzeichnis.").arg(Shown(dir)));
    if (!IsNewOrEmptyDirectory(dir))
        return Fail(error, QStringLiteral("Das Verzeichnis \"%1\" ist nicht leer. Ein neues Datenverzeichnis "
                                          "kann nur in einem leeren oder neuen Verzeichnis angelegt werden.")
                               .arg(Shown(dir)));

    // Remembered so that undo removes the directory itself only when this call created it; an
    // existing empty directory is kept.
    const bool madeDir = !QFileInfo::exists(dir);
    if (madeDir && !QDir().mkpath(dir))
        return Fail(error, QStringLiteral("Das Verzeichnis \"%1\" kann nicht angelegt werden.").arg(Shown(dir)));

    // Undo everything of this call, so that a failed setup can simply be run again.
    const auto undo = [&]() {
        QDir d(dir);
        // dir was empty on entry, so every entry found here was written by this call.
        const auto entries = d.entryInfoList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System);
        for (const QFileInfo& entry : entries) {
            // A symlink to a directory is removed as a link and not followed, so nothing outside
            // dir is deleted through it.
            if (entry.isDir() && !entry.isSymLink())
                QDir(entry.filePath()).removeRecursively();
            else
                QFile::remove(entry.filePath());
        }
        if (madeDir)
            QDir().rmdir(dir);
    };

    // The file naming the server first: it decides where the tables go.
    QString serverError;
    // server is null when called from CreateDataDirectory, which skips this step and leaves the
    // tables in the embedded database.
    if (server && !WriteServerConfig(dir, *server, &serverError)) {
        undo();
        return Fail(error, serverError);
    }
    QString usersError;
    // From here on, each failure runs undo before returning, so dir is empty again or gone.
    if (!TUserVerw::CreateInitialFiles(dir, adminPassword, &usersError)) {
        undo();
        return Fail(error, usersError);
    }
    try {
        // Errors of CreateDatabase arrive as Exception and are turned into the same
        // false-plus-text result as the steps above.
        TDatabase::CreateDatabase(dir, Catalogue(version));
    } catch (const Exception& e) {
        undo();
        return Fail(error, QStringLiteral("Die Datenbank kann nicht angelegt werden: %1").arg(e.Message()));
    }
    return true;
}

// The database engine's own files are named after its database file ("hotel.db",
// "hotel.db-wal", "hotel.lck", "hotel.sessions"); the server's file stays the target's.
bool IsDatabaseEntry(const QString& dir, const QString& name)
{
    // If DatabaseFile(dir) ends in hotel.db, base is "hotel." and matches hotel.db, hotel.db-wal
    // and hotel.lck, but not a name such as hotelier.ini, because the dot is part of the prefix.
    const QString base = QFileInfo(TDatabase::DatabaseFile(dir)).completeBaseName() + QLatin1Char('.');
    // The server file is matched by its exact name, with case ignored, so the source's copy never
    // overwrites the target's own.
    return name.startsWith(base, Qt::CaseInsensitive)
           || name.compare(QFileInfo(ServerConfigFile(dir)).fileName(), Qt::CaseInsensitive) == 0;
}

bool CopyFileChecked(const QString& from, const QString& to, QString* error)
{
    QFile in(from);
    if (!in.open(QIODevice::ReadOnly))
        return Fail(error, QStringLiteral("Die Datei \"%1\" kann nicht gelesen werden: %2").arg(Shown(from), FileErrorText(in)));
    // The whole file is read into memory and handed to WriteWholeFile in one piece.
    const QByteArray bytes = in.readAll();
    // readAll alone does not tell a read error from an empty file, so the device's error state is
    // checked.
    if (in.error() != QFileDevice::NoError)
        return Fail(error, QStringLiteral("Die Datei \"%1\" kann nicht gelesen werden: %2").arg(Shown(from), FileErrorText(in)));
    QString reason;
    if (WriteWholeFile(to, bytes, reason))
        return true;
    return Fail(error, QStringLiteral("Die Datei \"%1\" kann nicht geschrieben werden: %2").arg(Shown(to), reason));
}

// Every file of the data directory but the database's, sub-folders included.
bool CopyDirectoryFiles(const QString& source, const QString& target, QString* error)
{
    const QDir from(source);
    // The iterator lists one level only; sub-folders are copied by the recursive call below.
    QDirIterator it(source, QDir::Files | QDir::Dirs | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System);
    while (it.hasNext()) {
        const QFileInfo entry(it.next());
        if (IsDatabaseEntry(source, entry.fileName()))
            continue;
        const QString to = QDir(target).filePath(entry.fileName());
        if (entry.isDir()) {
            // mkpath also succeeds when the folder already exists, so copying again into a partly
            // filled target works.
            if (!QDir().mkpath(to))
                return Fail(error, QStringLiteral("Das Verzeichnis \"%1\" kann nicht angelegt werden.").arg(Shown(to)));
            // The first failure anywhere stops the copy and passes its text up unchanged.
            if (!CopyDirectoryFiles(entry.filePath(), to, error))
                return false;
        } else if (!CopyFileChecked(entry.filePath(), to, error)) {
            return false;
        }
    }
    return true;
}

// The other workstations still working on an open database.
qsizetype OtherSessions(const TDatabase& db)
{
    // One is taken off for this call's own session, so a database that nobody else has open gives
    // 0.
    return db.ActiveSessions().size() - 1;
}

} // namespace

bool CopyDataDirectoryToServer(const QString& source, const QString& target, QMap<QString, qint64>& rowsPerTable,
                               QString* error)
{
    // A source with a server file is itself a server directory and is refused like one without a
    // database.
    if (HasServerConfig(source) || !TDatabase::DatabaseExists(source))
        return Fail(error, QStringLiteral("Im Verzeichnis \"%1\" liegt keine eingebettete Datenbank.").arg(Shown(source)));
    if (!HasServerConfig(target))
        return Fail(error, QStringLiteral("Das Verzeichnis \"%1\" ist kein Datenverzeichnis für einen Datenbankserver. "
                                          "Bitte legen Sie es zuerst mit --server an.")
                               .arg(Shown(target)));
    try {
        // The two databases are open at the same time, under two distinct names.
        TDatabase from;
        from.SetDatabaseName(QStringLiteral("MK_Source"));
        from.SetDirectory(source);
        from.Open();
        TDatabase to;
        to.SetDatabaseName(QStringLiteral("MK_Target"));
        to.SetDirectory(target);
        to.Open();
        // Rows posted meanwhile would be lost on the one side or missing on the other.
        for (const TDatabase* db : {&from, &to}) {
            if (const qsizetype others = OtherSessions(*db); others > 0)
                return Fail(error, QStringLiteral("Im Datenverzeichnis \"%1\" arbeiten noch %2 weitere Arbeitsplätze. "
                                                  "Bitte beenden Sie das Programm auf allen Arbeitsplätzen.")
                                       .arg(Shown(db->Directory()))
                                       .arg(others));
        }
        // rowsPerTable is assigned only when the copy returns; after an exception it keeps its
        // earlier contents.
        rowsPerTable = CopyDatabaseRows(from, to);
    } catch (const Exception& e) {
        return Fail(error, QStringLiteral("Die Daten können nicht auf den Server kopiert werden: %1").arg(e.Message()));
    }
    QString filesError;
    // Files follow the rows. A failure here leaves the rows already on the server, and a rerun
    // replaces them.
    if (!CopyDirectoryFiles(source, target, &filesError))
        return Fail(error, QStringLiteral("Die Daten sind auf dem Server, die Dateien des Datenverzeichnisses aber nicht "
                                          "vollständig: %1\nBitte beheben Sie die Ursache und kopieren Sie erneut.")
                               .arg(filesError));
    return true;
}

bool CreateDataDirectory(const QString& dir, const QString& adminPassword, int version, QString* error)
{
    // Passes no server, so only the user files and the embedded database are made.
    return Create(dir, nullptr, adminPassword, version, error);
}

bool CreateServerDataDirectory(const QString& dir, const TServerConfig& server, const QString& adminPassword,
                               int version, QString* error)
{
    // Passes the address of server, which Create uses only during this call.
    return Create(dir, &server, adminPassword, version, error);
}

} // namespace hotel_catalogue
