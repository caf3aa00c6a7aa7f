/*
 * Keeps the program's tables in one SQLite file inside a data directory, opened through a Qt SQL
 * connection whose raw handle is then used directly. Open checks access, registers the HOTELDE
 * collation and the EARLIEST_START function, switches to WAL, loads the layout and installs
 * row-count and period triggers where they are missing. SqliteCursor wraps a prepared statement;
 * Prepare takes one from a cache keyed by SQL text, and ReleaseCursor resets it and puts it back.
 * Writes nest through BeginWrite, CommitWrite and RollbackWrite, and each outermost step checks
 * that the file on disk is still the one opened; a transaction begun with StartTransaction takes
 * over the lock, and the nested calls inside it only count depth. Record locks are single bytes of
 * one shared lock file, tracked per connection in a process-wide table under one mutex, and each
 * session is a file under an exclusive flock in a sibling directory.
 */
#include "SqliteEngine.h"
#include "DbUtil.h"
#include "SysUtils.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMutex>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <QSet>
#include <QSqlDriver>
#include <QSqlError>
#include <QSysInfo>

#include <sqlite3.h>

#include <cerrno>
#include <fcntl.h>
#include <pwd.h>
#include <sys/file.h>
#include <sys/mman.h>
#include <sys/sysmacros.h>
#include <sys/stat.h>
#include <unistd.h>

using dbutil::IsTextType;

namespace {

const char* const kMetaTable = SqlEngine::kLayoutTable;
// The part of the database file read through a memory map (see Open).
constexpr qint64 kMappedBytes = 16LL * 1024 * 1024;
// Kept by triggers in every connection, so that a count or a period bound is one read:
// the rows of each table, and the longest period of each pair of period fields.
const char* const kCountTable = "hotel$counts";
const char* const kPeriodTable = "hotel$periods";

// ---------------------------------------------------------------- German collation

// The same rule as AnsiCompareText, so that index order and sorted lists agree.
int SqliteGermanCollation(void*, int na, const void* a, int nb, const void* b)
{
    // SQLite passes lengths with texts that are not null-terminated, so both lengths go on to the
    // comparison; the context pointer is unused because none is registered.
    return CompareTextGermanUtf8(static_cast<const unsigned char*>(a), na, static_cast<const unsigned char*>(b), nb);
}

// EARLIEST_START(table, startField, endField, from): the earliest start a period of the
// table can have that still reaches beyond from, by the longest period the table has held
// (a day earlier, so that no rounding of stored times can cut a row off). A query for
// periods overlapping [from, to) adds "startField >= EARLIEST_START(...)" and reads a range.
void SqliteEarliestStart(sqlite3_context* ctx, int, sqlite3_value** argv)
{
    // A NULL from gives a NULL bound, and a comparison with NULL selects no row.
    if (sqlite3_value_type(argv[3]) == SQLITE_NULL) { sqlite3_result_null(ctx); return; }
    TDateTime from = 0;
    // from may arrive as ISO text or as a number holding a TDateTime; text that IsoToDateTime
    // rejects ends the query with an SQL error.
    if (sqlite3_value_type(argv[3]) == SQLITE_TEXT) {
        const QString text = QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_value_text(argv[3])));
        if (!IsoToDateTime(text, from)) {
            sqlite3_result_error(ctx, "EARLIEST_START: kein Datum", -1);
            return;
        }
    } else {
        from = sqlite3_value_double(argv[3]);
    }
    sqlite3* db = sqlite3_context_db_handle(ctx);
    sqlite3_stmt* st = nullptr;
    // Prepared on the calling connection at each call, because the function keeps no state of its
    // own; preparing fails, for example, when the periods table does not exist.
    if (sqlite3_prepare_v2(db, "SELECT longest FROM \"hotel$periods\" WHERE name = ?1 AND startField = ?2 AND endField = ?3", -1, &st, nullptr) != SQLITE_OK) {
        sqlite3_result_error(ctx, "EARLIEST_START: keine Zeiträume", -1);
        return;
    }
    QString table = QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_value_text(argv[0])));
    // The table may be named in its file form, so "rooms.db" becomes "rooms". The periods table
    // compares names without case.
    if (table.endsWith(QLatin1String(".db"), Qt::CaseInsensitive)) table.chop(3);
    const QByteArray t = table.toUtf8();
    sqlite3_bind_text(st, 1, t.constData(), t.size(), SQLITE_TRANSIENT);
    sqlite3_bind_value(st, 2, argv[1]);
    sqlite3_bind_value(st, 3, argv[2]);
    const int rc = sqlite3_step(st);
    // No row means KeepExtent never registered this start and end pair for the table.
    if (rc != SQLITE_ROW) {
        sqlite3_finalize(st);
        sqlite3_result_error(ctx, "EARLIEST_START: diese Felder bilden keinen Zeitraum der Tabelle", -1);
        return;
    }
    const double longest = sqlite3_column_double(st, 0);
    sqlite3_finalize(st);
    // Example: with from = 45000 and longest = 14, the bound is 45000 - 14 - 1 = 44985, returned
    // as the ISO text DateToIso gives. SQLITE_TRANSIENT lets SQLite copy it before bound goes out
    // of scope.
    const QByteArray bound = DateToIso(from - longest - 1).toUtf8();
    sqlite3_result_text(ctx, bound.constData(), bound.size(), SQLITE_TRANSIENT);
}


// ---------------------------------------------------------------- record locks shared by the process

// POSIX record locks belong to the process and vanish when it dies; one descriptor per
// lock file for the life of the process, because closing any descriptor would drop them all.
// A record lock belongs to one connection: the file lock is the process's, so the
// connection holding each one is kept here, and another connection of the process is refused.
struct LockFile {
    // Opened by the first TryLockRecord for the path and never closed here; it stays -1 until
    // then.
    int fd = -1;
    QHash<quint64, const void*> owners; // lock offset -> engine holding it
};

// Releases the single byte at offset. A failing fcntl is ignored, because the byte is dropped from
// the owners in any case.
void UnlockByte(int fd, quint64 offset)
{
    struct flock fl {};
    fl.l_type = F_UNLCK;
    fl.l_whence = SEEK_SET;
    fl.l_start = static_cast<off_t>(offset);
    fl.l_len = 1;
    fcntl(fd, F_SETLK, &fl);
}
// Guards LockFiles and every change to an engine's m_heldLocks, which TryLockRecord, UnlockRecord
// and Close make.
QMutex g_lockMutex;
QHash<QString, LockFile>& LockFiles()
{
    // Keyed by lock-file path, so engines on the same directory share one descriptor and one owner
    // table.
    static QHash<QString, LockFile> files;
    return files;
}

quint64 LockOffset(int tableId, qint64 rowId)
{
    // The table id goes above bit 40. Example: table 3, row 7 gives 3 * 2^40 + 7. Two tables stay
    // apart while row ids stay below 2^40.
    return (static_cast<quint64>(tableId) << 40) + static_cast<quint64>(rowId);
}

// Numbers the session files of this process. Together with the host, the pid and a random part, it
// keeps their names distinct.
int g_sessionCounter = 0;

} // namespace


// ---------------------------------------------------------------- statements

SqliteCursor::~SqliteCursor() { sqlite3_finalize(m_stmt); }

// A null or invalid variant binds NULL. Integers and booleans bind as 64-bit integers, floats as
// doubles and byte arrays as blobs; every other type binds whatever its toString gives, as UTF-8
// text. A failing bind, such as an index out of range, goes through Raise.
void SqliteCursor::Bind(int index, const QVariant& v)
{
    int rc;
    if (!v.isValid() || v.isNull()) {
        rc = sqlite3_bind_null(m_stmt, index);
    } else {
        switch (v.typeId()) {
        case QMetaType::Int:
        case QMetaType::LongLong:
        case QMetaType::UInt:
        case QMetaType::Bool:
            rc = sqlite3_bind_int64(m_stmt, index, v.toLongLong());
            break;
        case QMetaType::Double:
        case QMetaType::Float:
            rc = sqlite3_bind_double(m_stmt, index, v.toDouble());
            break;
        case QMetaType::QByteArray: {
            const QByteArray b = v.toByteArray();
            rc = sqlite3_bind_blob(m_stmt, index, b.constData(), b.size(), SQLITE_TRANSIENT);
            break;
        }
        default: {
            const QByteArray u = v.toString().toUtf8();
            rc = sqlite3_bind_text(m_stmt, index, u.constData(), u.size(), SQLITE_TRANSIENT);
        }
        }
    }
    if (rc != SQLITE_OK) m_engine->Raise(rc);
}

int SqliteCursor::ParameterIndex(const QString& name) const
{
    // Parameters are looked up with the colon added, so "guest" finds ":guest". SQLite returns 0
    // when there is no such parameter.
    return sqlite3_bind_parameter_index(m_stmt, (QLatin1Char(':') + name).toUtf8().constData());
}

// Returns true for each row and false at the end. On an error, the extended code is read before
// the reset, so the code reported is the one from the failing step; the reset leaves the statement
// reusable from the cache.
bool SqliteCursor::Step()
{
    const int rc = sqlite3_step(m_stmt);
    if (rc == SQLITE_ROW) return true;
    if (rc == SQLITE_DONE) return false;
    const int ext = sqlite3_extended_errcode(m_engine->Handle());
    sqlite3_reset(m_stmt);
    m_engine->Raise(ext);
}

// Both values belong to the connection's most recent statement, not necessarily to this cursor.
int SqliteCursor::Changes() const { return sqlite3_changes(m_engine->Handle()); }
qint64 SqliteCursor::InsertedRowId() const { return sqlite3_last_insert_rowid(m_engine->Handle()); }

int SqliteCursor::ColumnCount() const { return sqlite3_column_count(m_stmt); }

// Maps the column's storage class straight to a variant, and NULL to an invalid variant. The byte
// count is passed on, so text and blobs keep embedded zero bytes.
QVariant SqliteCursor::Column(int i) const
{
    switch (sqlite3_column_type(m_stmt, i)) {
    case SQLITE_INTEGER: return QVariant(static_cast<qlonglong>(sqlite3_column_int64(m_stmt, i)));
    case SQLITE_FLOAT: return QVariant(sqlite3_column_double(m_stmt, i));
    case SQLITE_TEXT:
        return QVariant(QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(m_stmt, i)),
                                          sqlite3_column_bytes(m_stmt, i)));
    case SQLITE_BLOB:
        return QVariant(QByteArray(static_cast<const char*>(sqlite3_column_blob(m_stmt, i)), sqlite3_column_bytes(m_stmt, i)));
    default: return QVariant();
    }
}

// Converts toward the declared field type. Example: an ftInteger column holding the text '42' goes
// through sqlite3_value_int and gives 42. With keepFraction, a stored 2.5 in an ftInteger field
// stays 2.5 instead of becoming 2.
QVariant SqliteCursor::Column(int i, TFieldType type, bool keepFraction) const
{
    // One call into the statement per column, the rest read from its value: each column call
    // repeats the statement's checks. The value is unprotected, which the library allows for a
    // connection that one thread uses, as this program uses each of its connections.
    sqlite3_value* v = sqlite3_column_value(m_stmt, i);
    const int ct = sqlite3_value_type(v);
    if (ct == SQLITE_NULL) return QVariant();
    if (keepFraction && ct == SQLITE_FLOAT) return QVariant(sqlite3_value_double(v));
    if (ct == SQLITE_TEXT) {
        // the common forms without a detour through a text variant
        if (IsTextType(type))
            return QVariant(QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_value_text(v)), sqlite3_value_bytes(v)));
        // When StoredDateTime cannot read the text, the value falls through to the switch and then
        // to FromStorage.
        if (type == TFieldType::ftDate || type == TFieldType::ftDateTime || type == TFieldType::ftTimeStamp) {
            TDateTime d;
            if (dbutil::StoredDateTime(reinterpret_cast<const char*>(sqlite3_value_text(v)), sqlite3_value_bytes(v), d)) return QVariant(d);
        }
    }
    switch (type) {
    case TFieldType::ftSmallint:
    case TFieldType::ftInteger:
    case TFieldType::ftWord:
    case TFieldType::ftAutoInc:
        return QVariant(sqlite3_value_int(v));
    case TFieldType::ftLargeint:
        return QVariant(static_cast<qlonglong>(sqlite3_value_int64(v)));
    case TFieldType::ftBoolean:
        // Any non-zero value reads as true, so 2 and -1 both give true; the text '0' converts to 0
        // and gives false.
        return QVariant(sqlite3_value_int64(v) != 0);
    case TFieldType::ftFloat:
    case TFieldType::ftCurrency:
    case TFieldType::ftBCD:
    case TFieldType::ftFMTBcd:
        return QVariant(sqlite3_value_double(v));
    default:
        // Every other type takes the untyped Column value and lets FromStorage turn it into the
        // field's form.
        return SqlEngine::FromStorage(type, Column(i));
    }
}

bool SqliteCursor::ReadsOnly() const { return sqlite3_stmt_readonly(m_stmt) != 0; }
qint64 SqliteCursor::ColumnInt64(int i) const { return sqlite3_column_int64(m_stmt, i); }
QString SqliteCursor::ColumnName(int i) const { return QString::fromUtf8(sqlite3_column_name(m_stmt, i)); }
QString SqliteCursor::ColumnTable(int i) const
{
    // SQLite gives null for a column that is an expression rather than a table column; that
    // becomes an empty string here.
    const char* t = sqlite3_column_table_name(m_stmt, i);
    return t ? QString::fromUtf8(t) : QString();
}
QString SqliteCursor::ColumnOrigin(int i) const
{
    const char* t = sqlite3_column_origin_name(m_stmt, i);
    return t ? QString::fromUtf8(t) : QString();
}

// ---------------------------------------------------------------- engine

SqliteEngine::SqliteEngine(const QString& directory) : SqlEngine(directory)
{
    m_dialect = SqlDialect{QStringLiteral("rowid"), QStringLiteral("HOTELDE"), QString(), QStringLiteral(" ASC"), QStringLiteral(" DESC"),
                           QString(), false};
}

// Closing here releases the record locks, the session file and the Qt connection when the engine
// goes away.
SqliteEngine::~SqliteEngine() { Close(); }

void SqliteEngine::FinalizeCache()
{
    // Deleting the cursors finalizes their statements. DropTable calls this first, so no statement
    // cached by the connection stays prepared against the table.
    qDeleteAll(m_cache);
    m_cache.clear();
}

// Removes the database together with its WAL and shared-memory files. A failed removal is not
// reported.
void SqliteEngine::Discard()
{
    Close();
    const QString file = TDatabase::DatabaseFile(m_dir);
    QFile::remove(file);
    QFile::remove(file + QStringLiteral("-wal"));
    QFile::remove(file + QStringLiteral("-shm"));
}

// Does nothing on an engine that is already open. Every failure raises, and a half-built
// connection is closed before the error leaves.
void SqliteEngine::Open(bool create)
{
    if (m_db) return;
    const QString file = TDatabase::DatabaseFile(m_dir);
    if (!create && !QFileInfo::exists(file))
        RaiseCode(DBIERR_NOSUCHTABLE, QStringLiteral("Im Verzeichnis \"%1\" gibt es keine Datenbank.").arg(m_dir));
    if (create && !QDir().mkpath(m_dir))
        RaiseCode(DBIERR_ENGINE, QStringLiteral("Das Verzeichnis \"%1\" kann nicht angelegt werden.").arg(m_dir));
    const QByteArray path = QFile::encodeName(file);
    if (!create) {
        // say why before the library fails with a code of its own
        if (::access(path.constData(), R_OK) != 0)
            RaiseCode(DBIERR_OPENFAILED, QStringLiteral("Die Datenbankdatei \"%1\" kann nicht gelesen werden.").arg(file));
        // Write access to the directory is needed as well, because WAL mode creates the -wal and
        // -shm files beside the database.
        if (::access(QFile::encodeName(m_dir).constData(), W_OK) != 0 || ::access(path.constData(), W_OK) != 0)
            RaiseCode(DBIERR_READONLY, QStringLiteral("Das Datenverzeichnis \"%1\" ist schreibgeschützt; die Datenbank kann nicht geöffnet werden.").arg(m_dir));
    }
    KeepFreedMemory();
    static int connectionNo = 0;
    // Qt keys connections by name, so each engine gets its own, for example "hoteldb-3".
    m_connectionName = QStringLiteral("hoteldb-%1").arg(++connectionNo);
    m_qdb = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), m_connectionName);
    m_qdb.setDatabaseName(file);
    if (!create) m_qdb.setConnectOptions(QStringLiteral("QSQLITE_BUSY_TIMEOUT=10000"));
    if (!m_qdb.open()) {
        // The native code and errno are read at once, before the cleanup calls below can change
        // errno.
        const int rc = m_qdb.lastError().nativeErrorCode().toInt();
        const int sysErr = errno;
        m_qdb = QSqlDatabase();
        QSqlDatabase::removeDatabase(m_connectionName);
        m_connectionName.clear();
        QString message;
        const int code = Classify(rc, sysErr, message);
        RaiseCode(code, message);
    }
    // The Qt driver hands the handle out as a variant; the type-name check ensures it is a sqlite3
    // pointer before it is dereferenced.
    const QVariant h = m_qdb.driver()->handle();
    if (h.isValid() && qstrcmp(h.typeName(), "sqlite3*") == 0)
        m_db = *static_cast<sqlite3* const*>(h.constData());
    if (!m_db) {
        Close();
        RaiseCode(DBIERR_ENGINE, QStringLiteral("Die Datenbank \"%1\" kann nicht geöffnet werden.").arg(file));
    }
    // Collations and functions live per connection. An index declared with HOTELDE cannot be used,
    // and EARLIEST_START cannot be called, on a connection without them.
    sqlite3_create_collation_v2(m_db, "HOTELDE", SQLITE_UTF8, nullptr, &SqliteGermanCollation, nullptr);
    sqlite3_create_function_v2(m_db, "EARLIEST_START", 4, SQLITE_UTF8, nullptr, &SqliteEarliestStart, nullptr, nullptr, nullptr);
    sqlite3_busy_timeout(m_db, 10000);
    // Extended codes let Classify tell SQLITE_CONSTRAINT_UNIQUE and SQLITE_READONLY_DBMOVED apart
    // from their primary codes.
    sqlite3_extended_result_codes(m_db, 1);
    try {
        Exec(QStringLiteral("PRAGMA journal_mode=WAL"));
        Exec(QStringLiteral("PRAGMA synchronous=NORMAL"));
        // pages read straight from the file system's cache, without a copy through a read
        // call each: a key search on a large table would otherwise spend most of its time there.
        // Every mapped page read stays in the program's resident memory, so the map is bounded:
        // a scan of a large table (a statistic, an export) reads the rest through the page cache
        // and the program stays as small on ten years of data as on one.
        Exec(QStringLiteral("PRAGMA mmap_size=%1").arg(kMappedBytes));
        // Only a new file gets the layout table. An existing file without it fails in LoadMeta
        // with DBIERR_NOSUCHTABLE, which is turned into the message below.
        if (create)
            Exec(QStringLiteral("CREATE TABLE IF NOT EXISTS %1 (id INTEGER PRIMARY KEY, name TEXT NOT NULL UNIQUE COLLATE NOCASE, layout TEXT NOT NULL)")
                     .arg(Quote(QString::fromLatin1(kMetaTable))));
        try {
            LoadMeta();
        } catch (const EDBEngineError& e) {
            if (e.ErrorCode() != DBIERR_NOSUCHTABLE) throw;
            RaiseCode(DBIERR_OPENFAILED, QStringLiteral("Die Datei \"%1\" ist keine Datenbank dieses Programms.").arg(file));
        }
        struct stat st {};
        if (::stat(path.constData(), &st) != 0)
            RaiseCode(DBIERR_DBGONE, QStringLiteral("Die Datenbank im Datenverzeichnis \"%1\" ist nicht mehr vorhanden.").arg(m_dir));
        // Device and inode identify the file for CheckFileUnchanged and AdviseRandomReads.
        m_fileDevice = static_cast<quint64>(st.st_dev);
        m_fileInode = static_cast<quint64>(st.st_ino);
        // Only existing files can lack triggers; CreateTable installs them for each new table.
        if (!create) KeepExtents();
        // This runs after LoadMeta has read pages, so the mapping it looks for exists.
        AdviseRandomReads();
    } catch (...) {
        Close();
        throw;
    }
    // Set only once the open has succeeded; Close and the record locks find the shared lock file
    // by this path.
    m_lockFile = m_dir + QStringLiteral("/hotel.lck");
}

// Drops the session first, then every record lock of this engine; the lock file's descriptor stays
// open for the other connections. The cached statements are finalized while the handle still
// exists. A second call finds nothing left to do.
void SqliteEngine::Close()
{
    UnregisterSession();
    {
        QMutexLocker lock(&g_lockMutex);
        auto it = LockFiles().find(m_lockFile);
        if (it != LockFiles().end()) {
            for (auto h = m_heldLocks.begin(); h != m_heldLocks.end(); ++h) {
                it->owners.remove(h.key());
                UnlockByte(it->fd, h.key());
            }
        }
        m_heldLocks.clear();
    }
    FinalizeCache();
    // The handle belongs to the Qt connection and is only forgotten here; Qt closes it below.
    m_db = nullptr;
    m_writeDepth = 0;
    m_userTransaction = false;
    if (!m_connectionName.isEmpty()) {
        m_qdb.close();
        m_qdb = QSqlDatabase();
        QSqlDatabase::removeDatabase(m_connectionName);
        m_connectionName.clear();
    }
}

SqlStatement SqliteEngine::Prepare(const QString& sql)
{
    if (!m_db) RaiseCode(DBIERR_ENGINE, QStringLiteral("Die Datenbank ist nicht geöffnet."));
    // take removes the cursor from the cache, so two statements with the same SQL in use at once
    // each get their own prepared statement.
    SqliteCursor* cursor = m_cache.take(sql);
    if (!cursor) {
        sqlite3_stmt* s = nullptr;
        const QByteArray u = sql.toUtf8();
        const int rc = sqlite3_prepare_v2(m_db, u.constData(), u.size(), &s, nullptr);
        if (rc != SQLITE_OK) {
            // Failures other than plain SQL errors, such as busy or I/O errors, are classified
            // from the extended code.
            if ((rc & 0xFF) != SQLITE_ERROR) Raise(sqlite3_extended_errcode(m_db));
            // the library's text is English: only the name it reports is passed on
            const QString msg = QString::fromUtf8(sqlite3_errmsg(m_db));
            static const QRegularExpression named(QStringLiteral("^(no such table|no such column|ambiguous column name): (.*)$"));
            static const QRegularExpression near(QStringLiteral("^near \"(.*)\": syntax error$"));
            const QRegularExpressionMatch n = named.match(msg);
            if (n.hasMatch() && n.captured(1) == QLatin1String("no such table"))
                RaiseCode(DBIERR_NOSUCHTABLE, QStringLiteral("Die Tabelle \"%1\" existiert nicht.").arg(n.captured(2)));
            if (n.hasMatch() && n.captured(1) == QLatin1String("no such column"))
                RaiseCode(DBIERR_FIELDNOTFOUND, QStringLiteral("Das Feld \"%1\" gibt es nicht.").arg(n.captured(2)));
            // The only alternative left in the pattern is an ambiguous column name.
            if (n.hasMatch())
                RaiseCode(DBIERR_SQL, QStringLiteral("Der Feldname \"%1\" ist nicht eindeutig.").arg(n.captured(2)));
            const QRegularExpressionMatch m = near.match(msg);
            if (m.hasMatch())
                RaiseCode(DBIERR_SQL, QStringLiteral("Syntaxfehler in der SQL-Anweisung bei \"%1\".").arg(m.captured(1)));
            RaiseCode(DBIERR_SQL, QStringLiteral("Die SQL-Anweisung ist fehlerhaft und kann nicht ausgeführt werden."));
        }
        cursor = new SqliteCursor(s, this);
    }
    return SqlStatement(cursor, this);
}

void SqliteEngine::ReleaseCursor(SqlCursor* c)
{
    auto* cursor = static_cast<SqliteCursor*>(c);
    sqlite3_stmt* stmt = cursor->Handle();
    // Adds the statement's virtual-machine steps to the engine total and resets that counter, so
    // each use is counted once.
    m_stepsTaken += sqlite3_stmt_status(stmt, SQLITE_STMTSTATUS_VM_STEP, 1);
    sqlite3_reset(stmt);
    // The reset and the cleared bindings let a cached statement start clean, with every parameter
    // NULL.
    sqlite3_clear_bindings(stmt);
    if (!m_db) { delete cursor; return; }
    const QString sql = QString::fromUtf8(sqlite3_sql(stmt));
    // A second cursor with the same SQL is deleted, and so is any cursor once the cache already
    // holds more than 400; the cache therefore never grows beyond 401 entries.
    if (m_cache.contains(sql) || m_cache.size() > 400) delete cursor;
    else m_cache.insert(sql, cursor);
}


void SqliteEngine::CheckFileUnchanged() const
{
    // A file removed or replaced under an open connection would take writes silently.
    struct stat st {};
    const QByteArray path = QFile::encodeName(TDatabase::DatabaseFile(m_dir));
    // Compares against the device and inode recorded by Open. A missing file and a file replaced
    // by another both raise DBIERR_DBGONE.
    if (::stat(path.constData(), &st) != 0 || static_cast<quint64>(st.st_dev) != m_fileDevice ||
        static_cast<quint64>(st.st_ino) != m_fileInode)
        RaiseCode(DBIERR_DBGONE, QStringLiteral("Die Datenbank im Datenverzeichnis \"%1\" ist nicht mehr vorhanden "
                                                "oder wurde ersetzt. Die Änderung wurde nicht gespeichert.").arg(m_dir));
}

// Only the outermost call checks the file and runs BEGIN IMMEDIATE, which takes the write lock at
// once; inner calls only raise the depth. Example: Begin, Begin, Commit, Commit runs one BEGIN and
// one COMMIT. Inside a user transaction, only the depth changes.
void SqliteEngine::BeginWrite()
{
    // the user's transaction looked at the file when it began and looks again at its commit
    if (m_writeDepth == 0 && !m_userTransaction) CheckFileUnchanged();
    if (m_writeDepth++ == 0 && !m_userTransaction) {
        try {
            Exec(QStringLiteral("BEGIN IMMEDIATE"));
        } catch (...) {
            // Callers enter their try block after BeginWrite returns, so without this reset a
            // failed BEGIN would leave the depth at 1 for good.
            m_writeDepth = 0;
            throw;
        }
    }
}

void SqliteEngine::CommitWrite()
{
    // Only the outermost commit, outside a user transaction, checks the file and commits.
    if (m_writeDepth == 1 && !m_userTransaction) {
        // on failure the depth stays, so that the caller's RollbackWrite ends the transaction
        CheckFileUnchanged();
        Exec(QStringLiteral("COMMIT"));
    }
    --m_writeDepth;
}

void SqliteEngine::RollbackWrite()
{
    // Example: a COMMIT failed at depth 1, so this call brings the depth to 0 and rolls back. The
    // autocommit test skips the ROLLBACK when no transaction is open, and its errors are swallowed
    // so the caller's original exception is the one that continues.
    if (--m_writeDepth == 0 && !m_userTransaction && sqlite3_get_autocommit(m_db) == 0) {
        try { Exec(QStringLiteral("ROLLBACK")); } catch (...) {}
    }
}

// One user transaction at a time. The flag is set only after BEGIN succeeds, so a failed BEGIN
// leaves no transaction marked.
void SqliteEngine::StartTransaction()
{
    if (m_userTransaction)
        RaiseCode(DBIERR_ENGINE, QStringLiteral("Es läuft bereits eine Transaktion."));
    CheckFileUnchanged();
    Exec(QStringLiteral("BEGIN IMMEDIATE"));
    m_userTransaction = true;
}

// A replaced file rolls the transaction back before the error leaves. If the COMMIT itself fails,
// the flag stays set, so a later Rollback can still end the transaction.
void SqliteEngine::Commit()
{
    if (!m_userTransaction) return;
    try {
        CheckFileUnchanged();
    } catch (...) {
        Rollback();
        throw;
    }
    Exec(QStringLiteral("COMMIT"));
    m_userTransaction = false;
}

void SqliteEngine::Rollback()
{
    if (!m_userTransaction) return;
    // The flag is cleared first, so a failing ROLLBACK still leaves no transaction marked. The
    // autocommit test covers a transaction that SQLite has already rolled back by itself.
    m_userTransaction = false;
    if (sqlite3_get_autocommit(m_db) == 0) Exec(QStringLiteral("ROLLBACK"));
}

// ---------------------------------------------------------------- errors


int SqliteEngine::Classify(int rc, int sysErr, QString& message) const
{
    // rc is an extended code, and its low byte is the primary code. Exact extended codes are
    // matched first, then primary classes in this order, with I/O failures refined by errno.
    // Example: SQLITE_IOERR_WRITE with errno ENOSPC gives DBIERR_DISKFULL, while the same code
    // with EIO gives DBIERR_ENGINE and the code in the message. Every path sets message.
    const int primary = rc & 0xFF;
    const QString file = TDatabase::DatabaseFile(m_dir);
    const bool ioFailure = primary == SQLITE_IOERR || primary == SQLITE_CANTOPEN || primary == SQLITE_PERM;
    switch (rc) {
    case SQLITE_CONSTRAINT_UNIQUE:
    case SQLITE_CONSTRAINT_PRIMARYKEY:
        message = QStringLiteral("Schlüsselverletzung.");
        return DBIERR_KEYVIOL;
    case SQLITE_CONSTRAINT_NOTNULL:
        message = QStringLiteral("Feld muss einen Wert haben.");
        return DBIERR_REQDERR;
    case SQLITE_READONLY_DBMOVED:
        message = QStringLiteral("Die Datenbank im Datenverzeichnis \"%1\" ist nicht mehr vorhanden "
                                 "oder wurde ersetzt. Die Änderung wurde nicht gespeichert.").arg(m_dir);
        return DBIERR_DBGONE;
    default:
        break;
    }
    if (primary == SQLITE_BUSY || primary == SQLITE_LOCKED) {
        message = QStringLiteral("Die Datenbank ist durch einen anderen Benutzer gesperrt.");
        return DBIERR_LOCKED;
    }
    // The library can report a full disk as an I/O error; only errno shows the cause.
    if (primary == SQLITE_FULL || (ioFailure && (sysErr == ENOSPC || sysErr == EDQUOT))) {
        message = QStringLiteral("Auf dem Datenträger des Datenverzeichnisses \"%1\" ist kein Platz mehr frei. "
                                 "Die Änderung wurde nicht gespeichert.").arg(m_dir);
        return DBIERR_DISKFULL;
    }
    if (primary == SQLITE_READONLY || (ioFailure && (sysErr == EROFS || sysErr == EACCES || sysErr == EPERM))) {
        message = QStringLiteral("Das Datenverzeichnis \"%1\" ist schreibgeschützt. Die Änderung wurde nicht gespeichert.").arg(m_dir);
        return DBIERR_READONLY;
    }
    if (primary == SQLITE_NOTADB || primary == SQLITE_CORRUPT) {
        message = QStringLiteral("Die Datenbankdatei \"%1\" ist beschädigt oder keine Datenbank.").arg(file);
        return DBIERR_OPENFAILED;
    }
    if (primary == SQLITE_CANTOPEN) {
        message = QStringLiteral("Die Datenbankdatei \"%1\" kann nicht geöffnet werden.").arg(file);
        return DBIERR_OPENFAILED;
    }
    if (primary == SQLITE_IOERR) {
        message = QStringLiteral("Lese- oder Schreibfehler in der Datenbankdatei \"%1\" (Fehlercode %2).").arg(file).arg(rc);
        return DBIERR_ENGINE;
    }
    message = QStringLiteral("Interner Fehler der Datenbank (Fehlercode %1).").arg(rc);
    return DBIERR_ENGINE;
}

void SqliteEngine::Raise(int rc, const QString& context) const
{
    QString message;
    if (rc == SQLITE_CONSTRAINT_TRIGGER && m_db) // a rule of our own refused the change: its text is ours
        RaiseCode(DBIERR_ENGINE, QString::fromUtf8(sqlite3_errmsg(m_db)));
    // sqlite3_system_errno gives the errno of the connection's last failing system call. A context
    // is appended in parentheses after the message.
    const int code = Classify(rc, m_db ? sqlite3_system_errno(m_db) : 0, message);
    if (!context.isEmpty()) message += QStringLiteral(" (%1)").arg(context);
    RaiseCode(code, message);
}

// ---------------------------------------------------------------- layout


QString SqliteEngine::SchemaVersionSql() const
{
    return QStringLiteral("PRAGMA schema_version");
}

void SqliteEngine::WriteMeta(const TableMeta& meta)
{
    // OR REPLACE removes any row that conflicts on id or on name, so rewriting a layout, as
    // AddField does, leaves one row per table.
    SqlStatement st = Prepare(QStringLiteral("INSERT OR REPLACE INTO %1 (id, name, layout) VALUES (?, ?, ?)")
                                  .arg(Quote(QString::fromLatin1(kMetaTable))));
    st.BindAll({meta.id, meta.def.name, LayoutToJson(meta.def)});
    st.Execute();
}


QString SqliteEngine::ColumnSql(const FieldDef& f) const
{
    static const char* const types[] = {"INTEGER", "REAL", "BLOB", "TEXT"};
    // The value of StorageOf indexes this array, so it must lie between 0 and 3 and picks the
    // names in this order.
    return Quote(f.name) + QLatin1Char(' ') + QLatin1String(types[static_cast<int>(dbutil::StorageOf(f.type))]);
}

void SqliteEngine::CreateIndexes(const TableDef& def)
{
    const QString t = Quote(def.name);
    // Fields are matched without case, and an unknown field raises. HOTELDE is added only for text
    // fields of case-insensitive indexes; the primary key is always passed false.
    auto columns = [&](const QStringList& fields, bool ci) {
        QStringList cols;
        for (const QString& f : fields) {
            QString c = Quote(f);
            const auto fd = std::find_if(def.fields.begin(), def.fields.end(),
                                         [&](const FieldDef& x) { return x.name.compare(f, Qt::CaseInsensitive) == 0; });
            if (fd == def.fields.end())
                RaiseCode(DBIERR_FIELDNOTFOUND, QStringLiteral("Feld '%1' nicht gefunden (Tabelle %2).").arg(f, def.name));
            if (ci && IsTextType(fd->type)) c += QStringLiteral(" COLLATE HOTELDE");
            cols << c;
        }
        return cols.join(QLatin1String(", "));
    };
    if (!def.primaryKey.isEmpty())
        Exec(QStringLiteral("CREATE UNIQUE INDEX %1 ON %2 (%3)").arg(Quote(def.name + QStringLiteral("$PK")), t, columns(def.primaryKey, false)));
    for (const IndexDef& i : def.indexes)
        Exec(QStringLiteral("CREATE %1INDEX %2 ON %3 (%4)")
                 .arg(i.unique ? QStringLiteral("UNIQUE ") : QString(), Quote(def.name + QLatin1Char('$') + i.name), t,
                      columns(i.fields, i.caseInsensitive)));
}

void SqliteEngine::CreateTable(const TableDef& def)
{
    if (FindTable(def.name))
        RaiseCode(DBIERR_ENGINE, QStringLiteral("Die Tabelle \"%1\" existiert bereits.").arg(def.name));
    TableMeta meta;
    meta.def = def;
    // Rows delivered with the definition are inserted by InsertDeliveredRows, not kept in the
    // stored layout.
    meta.def.rows.clear();
    // Example: a table named "rooms" without a file name gets "ROOMS.DB".
    if (meta.def.paradoxName.isEmpty()) meta.def.paradoxName = def.name.toUpper() + QStringLiteral(".DB");
    for (int i = 0; i < def.fields.size(); ++i) meta.columnByName.insert(def.fields.at(i).name.toLower(), i);
    BeginWrite();
    try {
        // The new id is one above the highest so far: with ids 1, 2 and 5, it is 6.
        SqlStatement maxId = Prepare(QStringLiteral("SELECT coalesce(max(id), 0) + 1 FROM %1").arg(Quote(QString::fromLatin1(kMetaTable))));
        maxId.Step();
        meta.id = static_cast<int>(maxId.ColumnInt64(0));
        QStringList cols;
        for (const FieldDef& f : def.fields) cols << ColumnSql(f);
        Exec(QStringLiteral("CREATE TABLE %1 (%2)").arg(Quote(def.name), cols.join(QLatin1String(", "))));
        CreateIndexes(def);
        WriteMeta(meta);
        // The triggers exist before the delivered rows go in, so the count starts at 0 and each
        // inserted row adds one.
        KeepExtent(meta.def);
        InsertDeliveredRows(def);
        CommitWrite();
    } catch (...) {
        RollbackWrite();
        // LoadMeta runs after both failure and success, so the tables held in memory match the
        // file again.
        LoadMeta();
        throw;
    }
    LoadMeta();
}

void SqliteEngine::DropTable(const QString& name)
{
    // Table resolves the name as given; the stored spelling is copied before LoadMeta rebuilds the
    // tables.
    const TableMeta& m = Table(name);
    const QString real = m.def.name;
    FinalizeCache();
    BeginWrite();
    try {
        // Dropping a table in SQLite also drops its indexes and triggers.
        Exec(QStringLiteral("DROP TABLE %1").arg(Quote(real)));
        // Older files may lack the count and period tables, and a DELETE from a missing table
        // would fail to prepare.
        EnsureExtentTables();
        for (const char* table : {kMetaTable, kCountTable, kPeriodTable}) {
            SqlStatement st = Prepare(QStringLiteral("DELETE FROM %1 WHERE name = ?").arg(Quote(QString::fromLatin1(table))));
            st.Bind(1, real);
            st.Execute();
        }
        CommitWrite();
    } catch (...) {
        RollbackWrite();
        throw;
    }
    LoadMeta();
}

// The memory map of the database file: a key search touches a few scattered pages, and the
// kernel's read-around of a mapped file (some hundred kilobytes per touched page) would make
// every cold search read far more than it needs. The map exists once the first page was read.
void SqliteEngine::AdviseRandomReads() const
{
    // Returns silently when the map list cannot be read; the reads then keep the kernel's default
    // read-around.
    QFile maps(QStringLiteral("/proc/self/maps"));
    if (!maps.open(QIODevice::ReadOnly)) return;
    for (const QByteArray& line : maps.readAll().split('\n')) {
        // "start-end perms offset major:minor inode path"
        const QList<QByteArray> f = line.simplified().split(' ');
        if (f.size() < 6 || f.at(4).toULongLong() != m_fileInode) continue;
        const QList<QByteArray> dev = f.at(3).split(':');
        // The device numbers in the list are hexadecimal; both inode and device must match,
        // because inode numbers repeat across devices.
        if (dev.size() != 2 || makedev(dev.at(0).toUInt(nullptr, 16), dev.at(1).toUInt(nullptr, 16)) != m_fileDevice) continue;
        const QList<QByteArray> range = f.at(0).split('-');
        const quintptr start = range.value(0).toULongLong(nullptr, 16), end = range.value(1).toULongLong(nullptr, 16);
        if (end > start) madvise(reinterpret_cast<void*>(start), end - start, MADV_RANDOM);
    }
}

// ---------------------------------------------------------------- kept counts and periods


void SqliteEngine::EnsureExtentTables()
{
    // IF NOT EXISTS lets every caller run this at any time; names compare without case, as in the
    // layout table.
    Exec(QStringLiteral("CREATE TABLE IF NOT EXISTS %1 (name TEXT PRIMARY KEY COLLATE NOCASE, rows INTEGER NOT NULL)")
             .arg(Quote(QString::fromLatin1(kCountTable))));
    Exec(QStringLiteral("CREATE TABLE IF NOT EXISTS %1 (name TEXT NOT NULL COLLATE NOCASE, startField TEXT NOT NULL COLLATE NOCASE, "
                        "endField TEXT NOT NULL COLLATE NOCASE, longest REAL NOT NULL, PRIMARY KEY (name, startField, endField))")
             .arg(Quote(QString::fromLatin1(kPeriodTable))));
}

// Inside a write transaction: the triggers of one table and their rows, counted as they stand.
void SqliteEngine::KeepExtent(const TableDef& def)
{
    EnsureExtentTables();
    const QString t = Quote(def.name);
    const QString counts = Quote(QString::fromLatin1(kCountTable));
    // The name becomes an SQL literal with its quotes doubled, so O'Neil becomes 'O''Neil'.
    const QString name = QLatin1Char('\'') + QString(def.name).replace(QLatin1Char('\''), QLatin1String("''")) + QLatin1Char('\'');
    Exec(QStringLiteral("CREATE TRIGGER IF NOT EXISTS %1 AFTER INSERT ON %2 BEGIN UPDATE %3 SET rows = rows + 1 WHERE name = %4; END")
             .arg(Quote(def.name + QStringLiteral("$rows+")), t, counts, name));
    Exec(QStringLiteral("CREATE TRIGGER IF NOT EXISTS %1 AFTER DELETE ON %2 BEGIN UPDATE %3 SET rows = rows - 1 WHERE name = %4; END")
             .arg(Quote(def.name + QStringLiteral("$rows-")), t, counts, name));
    // Starts the count from the rows as they stand; the two triggers keep it exact after that.
    Exec(QStringLiteral("INSERT OR REPLACE INTO %1 (name, rows) SELECT %2, count(*) FROM %3").arg(counts, name, t));
    const QString periods = Quote(QString::fromLatin1(kPeriodTable));
    // Each trigger only ever raises longest and never lowers it on a delete or a shorter update.
    // longest is therefore an upper bound: EARLIEST_START may read more rows than needed, but
    // never misses one.
    for (const auto& [start, end] : Periods(def)) {
        const QString span = QStringLiteral("julianday(NEW.%2) - julianday(NEW.%1)").arg(Quote(start), Quote(end));
        const QString raise = QStringLiteral("UPDATE %1 SET longest = %2 WHERE name = %3 AND startField = %4 AND endField = %5 AND %2 > longest;")
                                  .arg(periods, span, name, QLatin1Char('\'') + QString(start).replace(QLatin1Char('\''), QLatin1String("''")) + QLatin1Char('\''),
                                       QLatin1Char('\'') + QString(end).replace(QLatin1Char('\''), QLatin1String("''")) + QLatin1Char('\''));
        Exec(QStringLiteral("CREATE TRIGGER IF NOT EXISTS %1 AFTER INSERT ON %2 BEGIN %3 END")
                 .arg(Quote(def.name + QStringLiteral("$period+") + start + QLatin1Char('|') + end), t, raise));
        // UPDATE OF fires only when a statement sets the start field, the end field or both.
        Exec(QStringLiteral("CREATE TRIGGER IF NOT EXISTS %1 AFTER UPDATE OF %2, %3 ON %4 BEGIN %5 END")
                 .arg(Quote(def.name + QStringLiteral("$period=") + start + QLatin1Char('|') + end), Quote(start), Quote(end), t, raise));
        // Example: stored spans of 3 and 10 days give longest 10. An empty table, or only negative
        // spans, gives 0.
        SqlStatement st = Prepare(QStringLiteral("INSERT OR REPLACE INTO %1 (name, startField, endField, longest) "
                                                 "SELECT ?, ?, ?, max(0, coalesce(max(julianday(%3) - julianday(%2)), 0)) FROM %4")
                                      .arg(periods, Quote(start), Quote(end), t));
        st.BindAll({def.name, start, end});
        st.Execute();
    }
}

// Directories made before the counts were kept get them at their first opening.
void SqliteEngine::KeepExtents()
{
    // Trigger names are compared in lower case. A table counts as kept only when its "$rows+"
    // trigger and every "$period+" trigger of its period pairs exist.
    const auto missing = [&] {
        QSet<QString> kept;
        SqlStatement st = Prepare(QStringLiteral("SELECT lower(name) FROM sqlite_master WHERE type = 'trigger'"));
        while (st.Step()) kept.insert(st.Column(0).toString());
        QList<TableDef> out;
        for (const TableMeta& m : std::as_const(m_tables)) {
            bool all = kept.contains((m.def.name + QStringLiteral("$rows+")).toLower());
            for (const auto& [start, end] : Periods(m.def))
                all = all && kept.contains((m.def.name + QStringLiteral("$period+") + start + QLatin1Char('|') + end).toLower());
            if (!all) out << m.def;
        }
        return out;
    };
    // The first pass avoids a write transaction when nothing is missing; the second pass inside
    // the transaction gives the list to install.
    if (missing().isEmpty()) return;
    BeginWrite();
    try {
        for (const TableDef& def : missing()) KeepExtent(def);
        CommitWrite();
    } catch (...) {
        RollbackWrite();
        throw;
    }
    LoadMeta();
}

qint64 SqliteEngine::NextNumber(const TableMeta& meta, const QString& field)
{
    // the write transaction holds the file's write lock: nobody else numbers meanwhile
    SqlStatement st = Prepare(QStringLiteral("SELECT coalesce(max(%1), 0) + 1 FROM %2").arg(Quote(field), Quote(meta.def.name)));
    // Example: with values 1, 2 and 7, the result is 8; an empty table gives 1.
    return st.Step() ? st.ColumnInt64(0) : 1;
}

qint64 SqliteEngine::KeptRowCount(const QString& table)
{
    SqlStatement st = Prepare(QStringLiteral("SELECT rows FROM %1 WHERE name = ?").arg(Quote(QString::fromLatin1(kCountTable))));
    st.Bind(1, BaseName(table));
    // -1 means the table has no kept count.
    return st.Step() ? st.ColumnInt64(0) : -1;
}

void SqliteEngine::AddField(const QString& table, const FieldDef& field)
{
    // A copy, so the stored layout changes only after ALTER TABLE has succeeded.
    TableMeta meta = Table(table);
    if (meta.ColumnIndex(field.name) >= 0)
        RaiseCode(DBIERR_ENGINE, QStringLiteral("Das Feld \"%1\" gibt es in der Tabelle \"%2\" bereits.").arg(field.name, meta.def.name));
    BeginWrite();
    try {
        Exec(QStringLiteral("ALTER TABLE %1 ADD COLUMN %2").arg(Quote(meta.def.name), ColumnSql(field)));
        // ALTER TABLE adds the column at the end, so the field is appended to keep the layout in
        // column order.
        meta.def.fields.append(field);
        WriteMeta(meta);
        CommitWrite();
    } catch (...) {
        RollbackWrite();
        throw;
    }
    LoadMeta();
}


// ---------------------------------------------------------------- record locks

bool SqliteEngine::TryLockRecord(int tableId, qint64 rowId)
{
    // The lock file is created on first use with mode 0666, reduced by the umask.
    QMutexLocker lock(&g_lockMutex);
    LockFile& lf = LockFiles()[m_lockFile];
    if (lf.fd < 0) {
        lf.fd = ::open(QFile::encodeName(m_lockFile).constData(), O_RDWR | O_CREAT | O_CLOEXEC, 0666);
        if (lf.fd < 0) {
            CheckFileUnchanged(); // the directory itself may be gone
            RaiseCode(DBIERR_ENGINE, QStringLiteral("Die Sperrdatei \"%1\" kann nicht geöffnet werden.").arg(m_lockFile));
        }
    }
    const quint64 off = LockOffset(tableId, rowId);
    const auto owner = lf.owners.constFind(off);
    // POSIX record locks never conflict within one process, so another engine of the same process
    // is refused here rather than by fcntl. The owning engine locks again and only raises its
    // count.
    if (owner != lf.owners.constEnd()) {
        if (owner.value() != this) return false;
    } else {
        struct flock fl {};
        fl.l_type = F_WRLCK;
        fl.l_whence = SEEK_SET;
        fl.l_start = static_cast<off_t>(off);
        fl.l_len = 1;
        // F_SETLK does not wait: a byte held by another process gives false at once.
        if (fcntl(lf.fd, F_SETLK, &fl) != 0) return false;
        lf.owners.insert(off, this);
    }
    // The locks are counted, so a record locked twice needs two UnlockRecord calls before its byte
    // is released.
    ++m_heldLocks[off];
    return true;
}

void SqliteEngine::UnlockRecord(int tableId, qint64 rowId)
{
    QMutexLocker lock(&g_lockMutex);
    const quint64 off = LockOffset(tableId, rowId);
    auto held = m_heldLocks.find(off);
    // Unlocking a record this engine does not hold does nothing.
    if (held == m_heldLocks.end()) return;
    if (--held.value() > 0) return;
    m_heldLocks.erase(held);
    auto it = LockFiles().find(m_lockFile);
    if (it == LockFiles().end()) return;
    it->owners.remove(off);
    UnlockByte(it->fd, off);
}

// ---------------------------------------------------------------- sessions

namespace {
QString SessionDir(const QString& dir) { return dir + QStringLiteral("/hotel.sessions"); }
QString OsUserName()
{
    // Takes the user name from the password database, and from USER only when the lookup fails.
    if (const passwd* pw = getpwuid(getuid())) return QString::fromLocal8Bit(pw->pw_name);
    return qEnvironmentVariable("USER");
}
} // namespace

void SqliteEngine::RegisterSession()
{
    if (m_sessionFd >= 0) return;
    const QString dir = SessionDir(m_dir);
    QDir().mkpath(dir);
    const QString host = QSysInfo::machineHostName();
    // Example name: host-1234-1-0000beef, made of the host, the pid, this process's counter and 8
    // random hexadecimal digits.
    const QString base = QStringLiteral("%1/%2-%3-%4-%5").arg(dir, host).arg(getpid()).arg(++g_sessionCounter)
                             .arg(QRandomGenerator::global()->generate(), 8, 16, QLatin1Char('0'));
    const QString tmp = base + QStringLiteral(".tmp");
    // a full disk is named, as for every other write
    const auto raiseFull = [this](int error) {
        if (error == ENOSPC || error == EDQUOT)
            RaiseCode(DBIERR_DISKFULL, QStringLiteral("Auf dem Datenträger des Datenverzeichnisses \"%1\" ist kein Platz mehr "
                                                      "frei. Die Sitzung kann nicht angemeldet werden.").arg(m_dir));
    };
    const int fd = ::open(QFile::encodeName(tmp).constData(), O_RDWR | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
    if (fd < 0) {
        raiseFull(errno);
        RaiseCode(DBIERR_ENGINE, QStringLiteral("Die Sitzung kann im Verzeichnis \"%1\" nicht angemeldet werden.").arg(m_dir));
    }
    // The exclusive lock is what marks the session as alive. The descriptor stays open for the
    // life of the session, and the lock stays with it across the rename.
    if (flock(fd, LOCK_EX | LOCK_NB) != 0) {
        ::close(fd);
        RaiseCode(DBIERR_ENGINE, QStringLiteral("Die Sitzung kann nicht angemeldet werden."));
    }
    const QByteArray text = (OsUserName() + QLatin1Char('\n') + host + QLatin1Char('\n') + QString::number(getpid()) + QLatin1Char('\n')).toUtf8();
    // errno is cleared, so a short write that sets no error does not report an older errno.
    errno = 0;
    // The content is written under the temporary name and only then renamed, so a reader never
    // finds a half-written .ses file.
    if (::write(fd, text.constData(), text.size()) != text.size() ||
        ::rename(QFile::encodeName(tmp).constData(), QFile::encodeName(base + QStringLiteral(".ses")).constData()) != 0) {
        const int error = errno;
        ::close(fd);
        ::unlink(QFile::encodeName(tmp).constData());
        raiseFull(error);
        RaiseCode(DBIERR_ENGINE, QStringLiteral("Die Sitzung kann nicht angemeldet werden."));
    }
    m_sessionFd = fd;
    m_sessionFile = base + QStringLiteral(".ses");
}

void SqliteEngine::UnregisterSession()
{
    if (m_sessionFd < 0) return;
    ::unlink(QFile::encodeName(m_sessionFile).constData());
    ::close(m_sessionFd);
    m_sessionFd = -1;
    m_sessionFile.clear();
}

QList<TSessionInfo> SqliteEngine::Sessions() const
{
    QList<TSessionInfo> out;
    const QDir dir(SessionDir(m_dir));
    // Files are taken in name order; a file that vanishes between the listing and the open is
    // skipped.
    const QStringList files = dir.entryList({QStringLiteral("*.ses")}, QDir::Files, QDir::Name);
    for (const QString& name : files) {
        const QByteArray path = QFile::encodeName(dir.filePath(name));
        const int fd = ::open(path.constData(), O_RDONLY | O_CLOEXEC);
        if (fd < 0) continue;
        // flock locks of separate opens conflict even within one process, so this engine's own
        // session is listed as well.
        if (flock(fd, LOCK_SH | LOCK_NB) == 0) {
            // nobody holds it: its process has ended
            ::unlink(path.constData());
            ::close(fd);
            continue;
        }
        QByteArray text;
        char buf[512];
        ssize_t n;
        while ((n = ::read(fd, buf, sizeof buf)) > 0) text.append(buf, n);
        ::close(fd);
        // The file holds three lines, user, host and pid; a missing line gives an empty name or
        // pid 0.
        const QStringList parts = QString::fromUtf8(text).split(QLatin1Char('\n'));
        TSessionInfo s;
        s.UserName = parts.value(0);
        s.HostName = parts.value(1);
        s.ProcessId = parts.value(2).toLongLong();
        out << s;
    }
    return out;
}
