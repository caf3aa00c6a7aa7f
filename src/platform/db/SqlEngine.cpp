#include "SqlEngine.h"
#include "SysUtils.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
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

namespace {

const char* const kMetaTable = "hotel$tables";
// Kept by triggers in every connection, so that a count or a period bound is one read:
// the rows of each table, and the longest period of each pair of period fields.
const char* const kCountTable = "hotel$counts";
const char* const kPeriodTable = "hotel$periods";

// ---------------------------------------------------------------- German collation

// The same rule as AnsiCompareText, so that index order and sorted lists agree.
int SqliteGermanCollation(void*, int na, const void* a, int nb, const void* b)
{
    return CompareTextGermanUtf8(static_cast<const unsigned char*>(a), na, static_cast<const unsigned char*>(b), nb);
}

// EARLIEST_START(table, startField, endField, from): the earliest start a period of the
// table can have that still reaches beyond from, by the longest period the table has held
// (a day earlier, so that no rounding of stored times can cut a row off). A query for
// periods overlapping [from, to) adds "startField >= EARLIEST_START(...)" and reads a range.
void SqliteEarliestStart(sqlite3_context* ctx, int, sqlite3_value** argv)
{
    if (sqlite3_value_type(argv[3]) == SQLITE_NULL) { sqlite3_result_null(ctx); return; }
    TDateTime from = 0;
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
    if (sqlite3_prepare_v2(db, "SELECT longest FROM \"hotel$periods\" WHERE name = ?1 AND startField = ?2 AND endField = ?3", -1, &st, nullptr) != SQLITE_OK) {
        sqlite3_result_error(ctx, "EARLIEST_START: keine Zeiträume", -1);
        return;
    }
    QString table = QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_value_text(argv[0])));
    if (table.endsWith(QLatin1String(".db"), Qt::CaseInsensitive)) table.chop(3);
    const QByteArray t = table.toUtf8();
    sqlite3_bind_text(st, 1, t.constData(), t.size(), SQLITE_TRANSIENT);
    sqlite3_bind_value(st, 2, argv[1]);
    sqlite3_bind_value(st, 3, argv[2]);
    const int rc = sqlite3_step(st);
    if (rc != SQLITE_ROW) {
        sqlite3_finalize(st);
        sqlite3_result_error(ctx, "EARLIEST_START: diese Felder bilden keinen Zeitraum der Tabelle", -1);
        return;
    }
    const double longest = sqlite3_column_double(st, 0);
    sqlite3_finalize(st);
    const QByteArray bound = DateToIso(from - longest - 1).toUtf8();
    sqlite3_result_text(ctx, bound.constData(), bound.size(), SQLITE_TRANSIENT);
}

// ---------------------------------------------------------------- layout as JSON

QJsonObject ToJson(const TableDef& def)
{
    QJsonObject o;
    o["name"] = def.name;
    o["paradoxName"] = def.paradoxName;
    QJsonArray fields;
    for (const FieldDef& f : def.fields) {
        QJsonObject field{{"name", f.name}, {"type", static_cast<int>(f.type)}, {"size", f.size}, {"required", f.required}};
        if (!f.defaultValue.isEmpty()) field["default"] = f.defaultValue;
        fields.append(field);
    }
    o["fields"] = fields;
    o["primaryKey"] = QJsonArray::fromStringList(def.primaryKey);
    QJsonArray idx;
    for (const IndexDef& i : def.indexes)
        idx.append(QJsonObject{{"name", i.name}, {"fields", QJsonArray::fromStringList(i.fields)}, {"unique", i.unique},
                               {"descending", i.descending}, {"caseInsensitive", i.caseInsensitive}});
    o["indexes"] = idx;
    QJsonArray refs;
    for (const ReferenceDef& r : def.references)
        refs.append(QJsonObject{{"fields", QJsonArray::fromStringList(r.fields)}, {"masterTable", r.masterTable},
                                {"masterFields", QJsonArray::fromStringList(r.masterFields)},
                                {"restrictDelete", r.restrictDelete}, {"checkValue", r.checkValue}});
    o["references"] = refs;
    o["note"] = def.note;
    return o;
}

QStringList ToStrings(const QJsonValue& v)
{
    QStringList out;
    for (const QJsonValue& x : v.toArray()) out << x.toString();
    return out;
}

TableDef FromJson(const QJsonObject& o)
{
    TableDef def;
    def.name = o["name"].toString();
    def.paradoxName = o["paradoxName"].toString();
    for (const QJsonValue& v : o["fields"].toArray()) {
        const QJsonObject f = v.toObject();
        def.fields.append(FieldDef{f["name"].toString(), static_cast<TFieldType>(f["type"].toInt()), f["size"].toInt(),
                                   f["required"].toBool(), f["default"].toString()});
    }
    def.primaryKey = ToStrings(o["primaryKey"]);
    for (const QJsonValue& v : o["indexes"].toArray()) {
        const QJsonObject i = v.toObject();
        IndexDef d;
        d.name = i["name"].toString();
        d.fields = ToStrings(i["fields"]);
        d.unique = i["unique"].toBool();
        d.descending = i["descending"].toBool();
        d.caseInsensitive = i["caseInsensitive"].toBool(true);
        def.indexes.append(d);
    }
    for (const QJsonValue& v : o["references"].toArray()) {
        const QJsonObject r = v.toObject();
        ReferenceDef d;
        d.fields = ToStrings(r["fields"]);
        d.masterTable = r["masterTable"].toString();
        d.masterFields = ToStrings(r["masterFields"]);
        d.restrictDelete = r["restrictDelete"].toBool(true);
        d.checkValue = r["checkValue"].toBool(true);
        def.references.append(d);
    }
    def.note = o["note"].toString();
    return def;
}

bool IsTextType(TFieldType t)
{
    return t == TFieldType::ftString || t == TFieldType::ftFixedChar || t == TFieldType::ftWideString ||
           t == TFieldType::ftMemo || t == TFieldType::ftWideMemo || t == TFieldType::ftGuid;
}

// ---------------------------------------------------------------- record locks shared by the process

// POSIX record locks belong to the process and vanish when it dies; one descriptor per
// lock file for the life of the process, because closing any descriptor would drop them all.
struct LockFile {
    int fd = -1;
    QHash<quint64, int> counts;
};
QMutex g_lockMutex;
QHash<QString, LockFile>& LockFiles()
{
    static QHash<QString, LockFile> files;
    return files;
}

quint64 LockOffset(int tableId, qint64 rowId)
{
    return (static_cast<quint64>(tableId) << 40) + static_cast<quint64>(rowId);
}

int g_sessionCounter = 0;

} // namespace

int GermanCompare(const QString& a, const QString& b)
{
    return AnsiCompareText(a, b);
}

// ---------------------------------------------------------------- statements

SqlStatement::~SqlStatement()
{
    if (m_stmt) m_engine->ReleaseStatement(m_stmt);
}

void SqlStatement::Bind(int index, const QVariant& v)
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

void SqlStatement::BindAll(const QVariantList& values)
{
    for (int i = 0; i < values.size(); ++i) Bind(i + 1, values.at(i));
}

void SqlStatement::BindNamed(const QString& name, const QVariant& v)
{
    const int idx = sqlite3_bind_parameter_index(m_stmt, (QLatin1Char(':') + name).toUtf8().constData());
    if (idx > 0) Bind(idx, v);
}

bool SqlStatement::Step()
{
    const int rc = sqlite3_step(m_stmt);
    if (rc == SQLITE_ROW) return true;
    if (rc == SQLITE_DONE) return false;
    const int ext = sqlite3_extended_errcode(m_engine->Handle());
    sqlite3_reset(m_stmt);
    m_engine->Raise(ext);
}

int SqlStatement::Execute()
{
    while (Step()) {}
    return sqlite3_changes(m_engine->Handle());
}

int SqlStatement::ColumnCount() const { return sqlite3_column_count(m_stmt); }

QVariant SqlStatement::Column(int i) const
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

namespace {

// The stored forms "YYYY-MM-DD" and "YYYY-MM-DDTHH:MM:SS.mmm" read straight from the
// bytes, as IsoToDateTime reads them; false for any other form, which it then reads.
bool StoredDateTime(const unsigned char* p, int n, TDateTime& out)
{
    if (n != 10 && n != 23) return false;
    const auto digits = [&](int at, int len, int& v) {
        v = 0;
        for (int k = at; k < at + len; ++k) {
            if (p[k] < '0' || p[k] > '9') return false;
            v = v * 10 + (p[k] - '0');
        }
        return true;
    };
    int y, m, d;
    if (p[4] != '-' || p[7] != '-' || !digits(0, 4, y) || !digits(5, 2, m) || !digits(8, 2, d)) return false;
    TDateTime date;
    if (!TryEncodeDate(y, m, d, date)) return false;
    if (n == 10) {
        out = date;
        return true;
    }
    int h, mi, sec, ms;
    if (p[10] != 'T' || p[13] != ':' || p[16] != ':' || p[19] != '.' || !digits(11, 2, h) || !digits(14, 2, mi) ||
        !digits(17, 2, sec) || !digits(20, 3, ms))
        return false;
    TDateTime time;
    if (!TryEncodeTime(h, mi, sec, ms, time)) return false;
    out = date >= 0 ? date + time : date - time;
    return true;
}

} // namespace

QVariant SqlStatement::Column(int i, TFieldType type, bool keepFraction) const
{
    const int ct = sqlite3_column_type(m_stmt, i);
    if (ct == SQLITE_NULL) return QVariant();
    if (keepFraction && ct == SQLITE_FLOAT) return QVariant(sqlite3_column_double(m_stmt, i));
    if (ct == SQLITE_TEXT) {
        // the common forms without a detour through a text variant
        if (IsTextType(type))
            return QVariant(QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(m_stmt, i)), sqlite3_column_bytes(m_stmt, i)));
        if (type == TFieldType::ftDate || type == TFieldType::ftDateTime || type == TFieldType::ftTimeStamp) {
            TDateTime d;
            if (StoredDateTime(sqlite3_column_text(m_stmt, i), sqlite3_column_bytes(m_stmt, i), d)) return QVariant(d);
        }
    }
    switch (type) {
    case TFieldType::ftSmallint:
    case TFieldType::ftInteger:
    case TFieldType::ftWord:
    case TFieldType::ftAutoInc:
        return QVariant(sqlite3_column_int(m_stmt, i));
    case TFieldType::ftLargeint:
        return QVariant(static_cast<qlonglong>(sqlite3_column_int64(m_stmt, i)));
    case TFieldType::ftBoolean:
        return QVariant(sqlite3_column_int64(m_stmt, i) != 0);
    case TFieldType::ftFloat:
    case TFieldType::ftCurrency:
    case TFieldType::ftBCD:
    case TFieldType::ftFMTBcd:
        return QVariant(sqlite3_column_double(m_stmt, i));
    default:
        return SqlEngine::FromStorage(type, Column(i));
    }
}

bool SqlStatement::ReadsOnly() const { return sqlite3_stmt_readonly(m_stmt) != 0; }
qint64 SqlStatement::ColumnInt64(int i) const { return sqlite3_column_int64(m_stmt, i); }
QString SqlStatement::ColumnName(int i) const { return QString::fromUtf8(sqlite3_column_name(m_stmt, i)); }
QString SqlStatement::ColumnTable(int i) const
{
    const char* t = sqlite3_column_table_name(m_stmt, i);
    return t ? QString::fromUtf8(t) : QString();
}
QString SqlStatement::ColumnOrigin(int i) const
{
    const char* t = sqlite3_column_origin_name(m_stmt, i);
    return t ? QString::fromUtf8(t) : QString();
}

// ---------------------------------------------------------------- engine

SqlEngine::SqlEngine(const QString& directory) : m_dir(QDir::cleanPath(directory)) {}

SqlEngine::~SqlEngine() { Close(); }

void SqlEngine::Open(bool create)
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
        if (::access(QFile::encodeName(m_dir).constData(), W_OK) != 0 || ::access(path.constData(), W_OK) != 0)
            RaiseCode(DBIERR_READONLY, QStringLiteral("Das Datenverzeichnis \"%1\" ist schreibgeschützt; die Datenbank kann nicht geöffnet werden.").arg(m_dir));
    }
    static int connectionNo = 0;
    m_connectionName = QStringLiteral("hoteldb-%1").arg(++connectionNo);
    m_qdb = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), m_connectionName);
    m_qdb.setDatabaseName(file);
    if (!create) m_qdb.setConnectOptions(QStringLiteral("QSQLITE_BUSY_TIMEOUT=10000"));
    if (!m_qdb.open()) {
        const int rc = m_qdb.lastError().nativeErrorCode().toInt();
        const int sysErr = errno;
        m_qdb = QSqlDatabase();
        QSqlDatabase::removeDatabase(m_connectionName);
        m_connectionName.clear();
        QString message;
        const int code = Classify(rc, sysErr, message);
        RaiseCode(code, message);
    }
    const QVariant h = m_qdb.driver()->handle();
    if (h.isValid() && qstrcmp(h.typeName(), "sqlite3*") == 0)
        m_db = *static_cast<sqlite3* const*>(h.constData());
    if (!m_db) {
        Close();
        RaiseCode(DBIERR_ENGINE, QStringLiteral("Die Datenbank \"%1\" kann nicht geöffnet werden.").arg(file));
    }
    sqlite3_create_collation_v2(m_db, "HOTELDE", SQLITE_UTF8, nullptr, &SqliteGermanCollation, nullptr);
    sqlite3_create_function_v2(m_db, "EARLIEST_START", 4, SQLITE_UTF8, nullptr, &SqliteEarliestStart, nullptr, nullptr, nullptr);
    sqlite3_busy_timeout(m_db, 10000);
    sqlite3_extended_result_codes(m_db, 1);
    try {
        Exec(QStringLiteral("PRAGMA journal_mode=WAL"));
        Exec(QStringLiteral("PRAGMA synchronous=NORMAL"));
        // pages read straight from the file system's cache, without a copy through a read
        // call each: a key search on a large table would otherwise spend most of its time there
        Exec(QStringLiteral("PRAGMA mmap_size=4294967296"));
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
        m_fileDevice = static_cast<quint64>(st.st_dev);
        m_fileInode = static_cast<quint64>(st.st_ino);
        if (!create) KeepExtents();
        AdviseRandomReads();
    } catch (...) {
        Close();
        throw;
    }
    m_lockFile = m_dir + QStringLiteral("/hotel.lck");
}

void SqlEngine::Close()
{
    UnregisterSession();
    {
        QMutexLocker lock(&g_lockMutex);
        auto it = LockFiles().find(m_lockFile);
        if (it != LockFiles().end()) {
            for (auto h = m_heldLocks.begin(); h != m_heldLocks.end(); ++h) {
                int& c = it->counts[h.key()];
                c -= h.value();
                if (c <= 0) {
                    it->counts.remove(h.key());
                    struct flock fl {};
                    fl.l_type = F_UNLCK;
                    fl.l_whence = SEEK_SET;
                    fl.l_start = static_cast<off_t>(h.key());
                    fl.l_len = 1;
                    fcntl(it->fd, F_SETLK, &fl);
                }
            }
        }
        m_heldLocks.clear();
    }
    for (sqlite3_stmt* s : std::as_const(m_cache)) sqlite3_finalize(s);
    m_cache.clear();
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

SqlStatement SqlEngine::Prepare(const QString& sql)
{
    if (!m_db) RaiseCode(DBIERR_ENGINE, QStringLiteral("Die Datenbank ist nicht geöffnet."));
    sqlite3_stmt* s = m_cache.take(sql);
    if (!s) {
        const QByteArray u = sql.toUtf8();
        const int rc = sqlite3_prepare_v2(m_db, u.constData(), u.size(), &s, nullptr);
        if (rc != SQLITE_OK) {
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
            if (n.hasMatch())
                RaiseCode(DBIERR_SQL, QStringLiteral("Der Feldname \"%1\" ist nicht eindeutig.").arg(n.captured(2)));
            const QRegularExpressionMatch m = near.match(msg);
            if (m.hasMatch())
                RaiseCode(DBIERR_SQL, QStringLiteral("Syntaxfehler in der SQL-Anweisung bei \"%1\".").arg(m.captured(1)));
            RaiseCode(DBIERR_SQL, QStringLiteral("Die SQL-Anweisung ist fehlerhaft und kann nicht ausgeführt werden."));
        }
    }
    // Remember the text in the statement for returning it to the cache.
    return SqlStatement(s, this);
}

void SqlEngine::ReleaseStatement(sqlite3_stmt* stmt)
{
    m_stepsTaken += sqlite3_stmt_status(stmt, SQLITE_STMTSTATUS_VM_STEP, 1);
    sqlite3_reset(stmt);
    sqlite3_clear_bindings(stmt);
    if (!m_db) { sqlite3_finalize(stmt); return; }
    const QString sql = QString::fromUtf8(sqlite3_sql(stmt));
    if (m_cache.contains(sql) || m_cache.size() > 400) sqlite3_finalize(stmt);
    else m_cache.insert(sql, stmt);
}

qint64 SqlEngine::LastInsertRowId() const { return sqlite3_last_insert_rowid(m_db); }

void SqlEngine::Exec(const QString& sql)
{
    SqlStatement st = Prepare(sql);
    st.Execute();
}

QString SqlEngine::Quote(const QString& identifier) const
{
    QString q = identifier;
    q.replace(QLatin1Char('"'), QLatin1String("\"\""));
    return QLatin1Char('"') + q + QLatin1Char('"');
}

void SqlEngine::CheckFileUnchanged() const
{
    // A file removed or replaced under an open connection would take writes silently.
    struct stat st {};
    const QByteArray path = QFile::encodeName(TDatabase::DatabaseFile(m_dir));
    if (::stat(path.constData(), &st) != 0 || static_cast<quint64>(st.st_dev) != m_fileDevice ||
        static_cast<quint64>(st.st_ino) != m_fileInode)
        RaiseCode(DBIERR_DBGONE, QStringLiteral("Die Datenbank im Datenverzeichnis \"%1\" ist nicht mehr vorhanden "
                                                "oder wurde ersetzt. Die Änderung wurde nicht gespeichert.").arg(m_dir));
}

void SqlEngine::BeginWrite()
{
    if (m_writeDepth == 0) CheckFileUnchanged();
    if (m_writeDepth++ == 0 && !m_userTransaction) {
        try {
            Exec(QStringLiteral("BEGIN IMMEDIATE"));
        } catch (...) {
            m_writeDepth = 0;
            throw;
        }
    }
}

void SqlEngine::CommitWrite()
{
    if (m_writeDepth == 1 && !m_userTransaction) {
        // on failure the depth stays, so that the caller's RollbackWrite ends the transaction
        CheckFileUnchanged();
        Exec(QStringLiteral("COMMIT"));
    }
    --m_writeDepth;
}

void SqlEngine::RollbackWrite()
{
    if (--m_writeDepth == 0 && !m_userTransaction && sqlite3_get_autocommit(m_db) == 0) {
        try { Exec(QStringLiteral("ROLLBACK")); } catch (...) {}
    }
}

void SqlEngine::StartTransaction()
{
    if (m_userTransaction)
        RaiseCode(DBIERR_ENGINE, QStringLiteral("Es läuft bereits eine Transaktion."));
    CheckFileUnchanged();
    Exec(QStringLiteral("BEGIN IMMEDIATE"));
    m_userTransaction = true;
}

void SqlEngine::Commit()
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

void SqlEngine::Rollback()
{
    if (!m_userTransaction) return;
    m_userTransaction = false;
    if (sqlite3_get_autocommit(m_db) == 0) Exec(QStringLiteral("ROLLBACK"));
}

// ---------------------------------------------------------------- errors

void SqlEngine::RaiseCode(int code, const QString& message) { throw EDBEngineError(code, message); }

int SqlEngine::Classify(int rc, int sysErr, QString& message) const
{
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

void SqlEngine::Raise(int rc, const QString& context) const
{
    QString message;
    if (rc == SQLITE_CONSTRAINT_TRIGGER && m_db) // a rule of our own refused the change: its text is ours
        RaiseCode(DBIERR_ENGINE, QString::fromUtf8(sqlite3_errmsg(m_db)));
    const int code = Classify(rc, m_db ? sqlite3_system_errno(m_db) : 0, message);
    if (!context.isEmpty()) message += QStringLiteral(" (%1)").arg(context);
    RaiseCode(code, message);
}

// ---------------------------------------------------------------- layout

QString SqlEngine::BaseName(const QString& tableName)
{
    QString n = QFileInfo(tableName).fileName().trimmed();
    if (n.endsWith(QLatin1String(".db"), Qt::CaseInsensitive)) n.chop(3);
    return n;
}

void SqlEngine::CheckSchema()
{
    qint64 version = -1;
    {
        SqlStatement st = Prepare(QStringLiteral("PRAGMA schema_version"));
        if (st.Step()) version = st.ColumnInt64(0);
    }
    if (version != m_schemaVersion) LoadMeta();
}

void SqlEngine::LoadMeta()
{
    {
        SqlStatement v = Prepare(QStringLiteral("PRAGMA schema_version"));
        m_schemaVersion = v.Step() ? v.ColumnInt64(0) : -1;
    }
    m_tables.clear();
    SqlStatement st = Prepare(QStringLiteral("SELECT id, layout FROM %1").arg(Quote(QString::fromLatin1(kMetaTable))));
    while (st.Step()) {
        TableMeta m;
        m.id = static_cast<int>(st.ColumnInt64(0));
        m.def = FromJson(QJsonDocument::fromJson(st.Column(1).toString().toUtf8()).object());
        for (int i = 0; i < m.def.fields.size(); ++i) m.columnByName.insert(m.def.fields.at(i).name.toLower(), i);
        m_tables.insert(m.def.name.toLower(), m);
    }
    for (const TableMeta& m : std::as_const(m_tables))
        for (const ReferenceDef& r : m.def.references) {
            auto it = m_tables.find(BaseName(r.masterTable).toLower());
            if (it != m_tables.end()) it->referrers.append({m.def.name, r});
        }
}

void SqlEngine::WriteMeta(const TableMeta& meta)
{
    SqlStatement st = Prepare(QStringLiteral("INSERT OR REPLACE INTO %1 (id, name, layout) VALUES (?, ?, ?)")
                                  .arg(Quote(QString::fromLatin1(kMetaTable))));
    st.BindAll({meta.id, meta.def.name, QString::fromUtf8(QJsonDocument(ToJson(meta.def)).toJson(QJsonDocument::Compact))});
    st.Execute();
}

const TableMeta* SqlEngine::FindTable(const QString& name) const
{
    auto it = m_tables.constFind(BaseName(name).toLower());
    return it == m_tables.constEnd() ? nullptr : &it.value();
}

const TableMeta& SqlEngine::Table(const QString& name) const
{
    const TableMeta* m = FindTable(name);
    if (!m)
        RaiseCode(DBIERR_NOSUCHTABLE, QStringLiteral("Die Tabelle \"%1\" existiert nicht im Datenverzeichnis \"%2\".").arg(name, m_dir));
    return *m;
}

QStringList SqlEngine::TableNames() const
{
    QStringList names;
    for (const TableMeta& m : m_tables) names << m.def.name;
    names.sort(Qt::CaseInsensitive);
    return names;
}

QString SqlEngine::ColumnSql(const FieldDef& f) const
{
    QString type;
    switch (f.type) {
    case TFieldType::ftSmallint:
    case TFieldType::ftInteger:
    case TFieldType::ftWord:
    case TFieldType::ftAutoInc:
    case TFieldType::ftLargeint:
    case TFieldType::ftBoolean:
        type = QStringLiteral("INTEGER");
        break;
    case TFieldType::ftFloat:
    case TFieldType::ftCurrency:
    case TFieldType::ftBCD:
    case TFieldType::ftFMTBcd:
        type = QStringLiteral("REAL");
        break;
    case TFieldType::ftBlob:
    case TFieldType::ftGraphic:
    case TFieldType::ftBytes:
        type = QStringLiteral("BLOB");
        break;
    default:
        type = QStringLiteral("TEXT");
    }
    return Quote(f.name) + QLatin1Char(' ') + type;
}

void SqlEngine::CreateIndexes(const TableDef& def)
{
    const QString t = Quote(def.name);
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

void SqlEngine::CreateTable(const TableDef& def)
{
    if (FindTable(def.name))
        RaiseCode(DBIERR_ENGINE, QStringLiteral("Die Tabelle \"%1\" existiert bereits.").arg(def.name));
    TableMeta meta;
    meta.def = def;
    meta.def.rows.clear();
    if (meta.def.paradoxName.isEmpty()) meta.def.paradoxName = def.name.toUpper() + QStringLiteral(".DB");
    for (int i = 0; i < def.fields.size(); ++i) meta.columnByName.insert(def.fields.at(i).name.toLower(), i);
    BeginWrite();
    try {
        SqlStatement maxId = Prepare(QStringLiteral("SELECT coalesce(max(id), 0) + 1 FROM %1").arg(Quote(QString::fromLatin1(kMetaTable))));
        maxId.Step();
        meta.id = static_cast<int>(maxId.ColumnInt64(0));
        QStringList cols;
        for (const FieldDef& f : def.fields) cols << ColumnSql(f);
        Exec(QStringLiteral("CREATE TABLE %1 (%2)").arg(Quote(def.name), cols.join(QLatin1String(", "))));
        CreateIndexes(def);
        WriteMeta(meta);
        KeepExtent(meta.def);
        if (!def.rows.isEmpty()) {
            QStringList names, marks;
            for (const FieldDef& f : def.fields) { names << Quote(f.name); marks << QStringLiteral("?"); }
            const QString sql = QStringLiteral("INSERT INTO %1 (%2) VALUES (%3)").arg(Quote(def.name), names.join(QLatin1Char(',')), marks.join(QLatin1Char(',')));
            QHash<int, qint64> autoNext;
            for (const QVariantMap& row : def.rows) {
                QVariantList values;
                for (int i = 0; i < def.fields.size(); ++i) {
                    const FieldDef& f = def.fields.at(i);
                    QVariant v;
                    for (auto it = row.begin(); it != row.end(); ++it)
                        if (it.key().compare(f.name, Qt::CaseInsensitive) == 0) { v = it.value(); break; }
                    if (v.typeId() == QMetaType::QString && IsTextType(f.type) && f.size > 0) v = v.toString().left(f.size);
                    v = ToStorage(f.type, v);
                    if (f.type == TFieldType::ftAutoInc) {
                        if (v.isNull()) v = ++autoNext[i];
                        else autoNext[i] = std::max(autoNext.value(i), v.toLongLong());
                    }
                    values << v;
                }
                SqlStatement ins = Prepare(sql);
                ins.BindAll(values);
                ins.Execute();
            }
        }
        CommitWrite();
    } catch (...) {
        RollbackWrite();
        LoadMeta();
        throw;
    }
    LoadMeta();
}

void SqlEngine::DropTable(const QString& name)
{
    const TableMeta& m = Table(name);
    const QString real = m.def.name;
    for (sqlite3_stmt* s : std::as_const(m_cache)) sqlite3_finalize(s);
    m_cache.clear();
    BeginWrite();
    try {
        Exec(QStringLiteral("DROP TABLE %1").arg(Quote(real)));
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
void SqlEngine::AdviseRandomReads() const
{
    QFile maps(QStringLiteral("/proc/self/maps"));
    if (!maps.open(QIODevice::ReadOnly)) return;
    for (const QByteArray& line : maps.readAll().split('\n')) {
        // "start-end perms offset major:minor inode path"
        const QList<QByteArray> f = line.simplified().split(' ');
        if (f.size() < 6 || f.at(4).toULongLong() != m_fileInode) continue;
        const QList<QByteArray> dev = f.at(3).split(':');
        if (dev.size() != 2 || makedev(dev.at(0).toUInt(nullptr, 16), dev.at(1).toUInt(nullptr, 16)) != m_fileDevice) continue;
        const QList<QByteArray> range = f.at(0).split('-');
        const quintptr start = range.value(0).toULongLong(nullptr, 16), end = range.value(1).toULongLong(nullptr, 16);
        if (end > start) madvise(reinterpret_cast<void*>(start), end - start, MADV_RANDOM);
    }
}

// ---------------------------------------------------------------- kept counts and periods

QList<QPair<QString, QString>> SqlEngine::Periods(const TableDef& def)
{
    const auto isDate = [&](const QString& name) {
        for (const FieldDef& f : def.fields)
            if (f.name.compare(name, Qt::CaseInsensitive) == 0)
                return f.type == TFieldType::ftDate || f.type == TFieldType::ftDateTime || f.type == TFieldType::ftTimeStamp;
        return false;
    };
    QList<QPair<QString, QString>> out;
    for (const IndexDef& i : def.indexes)
        if (i.fields.size() >= 2 && isDate(i.fields.at(0)) && isDate(i.fields.at(1)) && !out.contains({i.fields.at(0), i.fields.at(1)}))
            out.append({i.fields.at(0), i.fields.at(1)});
    return out;
}

void SqlEngine::EnsureExtentTables()
{
    Exec(QStringLiteral("CREATE TABLE IF NOT EXISTS %1 (name TEXT PRIMARY KEY COLLATE NOCASE, rows INTEGER NOT NULL)")
             .arg(Quote(QString::fromLatin1(kCountTable))));
    Exec(QStringLiteral("CREATE TABLE IF NOT EXISTS %1 (name TEXT NOT NULL COLLATE NOCASE, startField TEXT NOT NULL COLLATE NOCASE, "
                        "endField TEXT NOT NULL COLLATE NOCASE, longest REAL NOT NULL, PRIMARY KEY (name, startField, endField))")
             .arg(Quote(QString::fromLatin1(kPeriodTable))));
}

// Inside a write transaction: the triggers of one table and their rows, counted as they stand.
void SqlEngine::KeepExtent(const TableDef& def)
{
    EnsureExtentTables();
    const QString t = Quote(def.name);
    const QString counts = Quote(QString::fromLatin1(kCountTable));
    const QString name = QLatin1Char('\'') + QString(def.name).replace(QLatin1Char('\''), QLatin1String("''")) + QLatin1Char('\'');
    Exec(QStringLiteral("CREATE TRIGGER IF NOT EXISTS %1 AFTER INSERT ON %2 BEGIN UPDATE %3 SET rows = rows + 1 WHERE name = %4; END")
             .arg(Quote(def.name + QStringLiteral("$rows+")), t, counts, name));
    Exec(QStringLiteral("CREATE TRIGGER IF NOT EXISTS %1 AFTER DELETE ON %2 BEGIN UPDATE %3 SET rows = rows - 1 WHERE name = %4; END")
             .arg(Quote(def.name + QStringLiteral("$rows-")), t, counts, name));
    Exec(QStringLiteral("INSERT OR REPLACE INTO %1 (name, rows) SELECT %2, count(*) FROM %3").arg(counts, name, t));
    const QString periods = Quote(QString::fromLatin1(kPeriodTable));
    for (const auto& [start, end] : Periods(def)) {
        const QString span = QStringLiteral("julianday(NEW.%2) - julianday(NEW.%1)").arg(Quote(start), Quote(end));
        const QString raise = QStringLiteral("UPDATE %1 SET longest = %2 WHERE name = %3 AND startField = %4 AND endField = %5 AND %2 > longest;")
                                  .arg(periods, span, name, QLatin1Char('\'') + QString(start).replace(QLatin1Char('\''), QLatin1String("''")) + QLatin1Char('\''),
                                       QLatin1Char('\'') + QString(end).replace(QLatin1Char('\''), QLatin1String("''")) + QLatin1Char('\''));
        Exec(QStringLiteral("CREATE TRIGGER IF NOT EXISTS %1 AFTER INSERT ON %2 BEGIN %3 END")
                 .arg(Quote(def.name + QStringLiteral("$period+") + start + QLatin1Char('|') + end), t, raise));
        Exec(QStringLiteral("CREATE TRIGGER IF NOT EXISTS %1 AFTER UPDATE OF %2, %3 ON %4 BEGIN %5 END")
                 .arg(Quote(def.name + QStringLiteral("$period=") + start + QLatin1Char('|') + end), Quote(start), Quote(end), t, raise));
        SqlStatement st = Prepare(QStringLiteral("INSERT OR REPLACE INTO %1 (name, startField, endField, longest) "
                                                 "SELECT ?, ?, ?, max(0, coalesce(max(julianday(%3) - julianday(%2)), 0)) FROM %4")
                                      .arg(periods, Quote(start), Quote(end), t));
        st.BindAll({def.name, start, end});
        st.Execute();
    }
}

// Directories made before the counts were kept get them at their first opening.
void SqlEngine::KeepExtents()
{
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

qint64 SqlEngine::KeptRowCount(const QString& table)
{
    SqlStatement st = Prepare(QStringLiteral("SELECT rows FROM %1 WHERE name = ?").arg(Quote(QString::fromLatin1(kCountTable))));
    st.Bind(1, BaseName(table));
    return st.Step() ? st.ColumnInt64(0) : -1;
}

void SqlEngine::AddField(const QString& table, const FieldDef& field)
{
    TableMeta meta = Table(table);
    if (meta.ColumnIndex(field.name) >= 0)
        RaiseCode(DBIERR_ENGINE, QStringLiteral("Das Feld \"%1\" gibt es in der Tabelle \"%2\" bereits.").arg(field.name, meta.def.name));
    BeginWrite();
    try {
        Exec(QStringLiteral("ALTER TABLE %1 ADD COLUMN %2").arg(Quote(meta.def.name), ColumnSql(field)));
        meta.def.fields.append(field);
        WriteMeta(meta);
        CommitWrite();
    } catch (...) {
        RollbackWrite();
        throw;
    }
    LoadMeta();
}

// ---------------------------------------------------------------- values

QVariant SqlEngine::ToStorage(TFieldType type, const QVariant& value)
{
    if (!value.isValid() || value.isNull()) return QVariant();
    auto toDateTime = [&](TDateTime& out) -> bool {
        switch (value.typeId()) {
        case QMetaType::QDateTime: out = FromQDateTime(value.toDateTime()); return true;
        case QMetaType::QDate: out = FromQDate(value.toDate()); return true;
        case QMetaType::QTime: out = FromQTime(value.toTime()); return true;
        case QMetaType::QString: return IsoToDateTime(value.toString(), out);
        default: {
            bool ok = false;
            out = value.toDouble(&ok);
            return ok;
        }
        }
    };
    switch (type) {
    case TFieldType::ftString:
    case TFieldType::ftFixedChar:
    case TFieldType::ftWideString:
    case TFieldType::ftMemo:
    case TFieldType::ftWideMemo:
    case TFieldType::ftGuid: {
        const QString s = value.toString();
        if (s.trimmed().isEmpty()) return QVariant();
        return s;
    }
    case TFieldType::ftBoolean:
        if (value.typeId() == QMetaType::QString) {
            const QString s = value.toString().trimmed().toLower();
            return (s == QLatin1String("true") || s == QLatin1String("wahr") || s == QLatin1String("1")) ? 1 : 0;
        }
        return value.toBool() ? 1 : 0;
    case TFieldType::ftSmallint:
    case TFieldType::ftInteger:
    case TFieldType::ftWord:
    case TFieldType::ftAutoInc:
    case TFieldType::ftLargeint:
        return value.toLongLong();
    case TFieldType::ftFloat:
    case TFieldType::ftCurrency:
    case TFieldType::ftBCD:
    case TFieldType::ftFMTBcd:
        return value.toDouble();
    case TFieldType::ftDate: {
        TDateTime d;
        if (!toDateTime(d)) return QVariant();
        return DateToIso(d);
    }
    case TFieldType::ftTime: {
        TDateTime d;
        if (!toDateTime(d)) return QVariant();
        return TimeToIso(d);
    }
    case TFieldType::ftDateTime:
    case TFieldType::ftTimeStamp: {
        TDateTime d;
        if (!toDateTime(d)) return QVariant();
        return DateTimeToIso(d);
    }
    case TFieldType::ftBlob:
    case TFieldType::ftGraphic:
    case TFieldType::ftBytes:
        return value.toByteArray();
    default:
        return value;
    }
}

QVariant SqlEngine::FromStorage(TFieldType type, const QVariant& stored)
{
    if (!stored.isValid() || stored.isNull()) return QVariant();
    switch (type) {
    case TFieldType::ftSmallint:
    case TFieldType::ftInteger:
    case TFieldType::ftWord:
    case TFieldType::ftAutoInc:
        return stored.toInt();
    case TFieldType::ftLargeint:
        return stored.toLongLong();
    case TFieldType::ftBoolean:
        return stored.toLongLong() != 0;
    case TFieldType::ftFloat:
    case TFieldType::ftCurrency:
    case TFieldType::ftBCD:
    case TFieldType::ftFMTBcd:
        return stored.toDouble();
    case TFieldType::ftDate:
    case TFieldType::ftTime:
    case TFieldType::ftDateTime:
    case TFieldType::ftTimeStamp: {
        if (stored.typeId() != QMetaType::QString) return stored.toDouble();
        TDateTime d;
        if (IsoToDateTime(stored.toString(), d)) return d;
        return QVariant();
    }
    case TFieldType::ftBlob:
    case TFieldType::ftGraphic:
    case TFieldType::ftBytes:
        return stored.toByteArray();
    default:
        return stored.toString();
    }
}

QVariant SqlEngine::DefaultValue(const FieldDef& field)
{
    if (field.defaultValue.isEmpty()) return QVariant();
    if (field.defaultValue.compare(kDefaultToday, Qt::CaseInsensitive) == 0) return ::Date();
    if (field.defaultValue.compare(kDefaultNow, Qt::CaseInsensitive) == 0) return Now();
    return FromStorage(field.type, ToStorage(field.type, field.defaultValue));
}

// ---------------------------------------------------------------- local SQL

QString SqlEngine::TranslateSql(const QString& sql)
{
    QString out;
    out.reserve(sql.size());
    for (int i = 0; i < sql.size(); ++i) {
        const QChar c = sql.at(i);
        if (c == QLatin1Char('\'')) {
            int j = i + 1;
            while (j < sql.size()) {
                if (sql.at(j) == QLatin1Char('\'')) {
                    if (j + 1 < sql.size() && sql.at(j + 1) == QLatin1Char('\'')) { j += 2; continue; }
                    break;
                }
                ++j;
            }
            out += sql.mid(i, j - i + 1);
            i = j;
        } else if (c == QLatin1Char('"')) {
            const int j = sql.indexOf(QLatin1Char('"'), i + 1);
            if (j < 0) { out += sql.mid(i); break; }
            QString ident = sql.mid(i + 1, j - i - 1);
            if (ident.endsWith(QLatin1String(".db"), Qt::CaseInsensitive)) {
                ident = BaseName(ident);
                if (const TableMeta* m = FindTable(ident)) ident = m->def.name;
            }
            out += Quote(ident);
            // "ZIMMER.DB"Zimmer: the alias follows directly
            if (j + 1 < sql.size() && (sql.at(j + 1).isLetter() || sql.at(j + 1) == QLatin1Char('_'))) out += QLatin1Char(' ');
            i = j;
        } else {
            out += c;
        }
    }
    return out;
}

int SqlEngine::ExecSql(const QString& sql, const QVariantMap& params)
{
    const QString text = TranslateSql(sql).trimmed();
    static const QRegularExpression alter(
        QStringLiteral(R"re(^alter\s+table\s+(?:"([^"]+)"|(\S+))\s+add\s+(?:column\s+)?(?:"([^"]+)"|(\S+))\s+([A-Za-z]+)\s*(?:\(\s*(\d+)\s*(?:,\s*\d+\s*)?\))?\s*;?$)re"),
        QRegularExpression::CaseInsensitiveOption);
    const QRegularExpressionMatch m = alter.match(text);
    if (m.hasMatch()) {
        const QString table = m.captured(1).isEmpty() ? m.captured(2) : m.captured(1);
        FieldDef f;
        f.name = m.captured(3).isEmpty() ? m.captured(4) : m.captured(3);
        const QString t = m.captured(5).toLower();
        const int size = m.captured(6).toInt();
        if (t == QLatin1String("integer") || t == QLatin1String("int")) f.type = TFieldType::ftInteger;
        else if (t == QLatin1String("smallint")) f.type = TFieldType::ftSmallint;
        else if (t == QLatin1String("autoinc")) f.type = TFieldType::ftAutoInc;
        else if (t == QLatin1String("boolean")) f.type = TFieldType::ftBoolean;
        else if (t == QLatin1String("date")) f.type = TFieldType::ftDate;
        else if (t == QLatin1String("time")) f.type = TFieldType::ftTime;
        else if (t == QLatin1String("timestamp")) f.type = TFieldType::ftTimeStamp;
        else if (t == QLatin1String("money")) f.type = TFieldType::ftCurrency;
        else if (t == QLatin1String("float") || t == QLatin1String("numeric") || t == QLatin1String("decimal") || t == QLatin1String("real") || t == QLatin1String("double")) f.type = TFieldType::ftFloat;
        else if (t == QLatin1String("char") || t == QLatin1String("varchar")) { f.type = TFieldType::ftString; f.size = size > 0 ? size : 255; }
        else if (t == QLatin1String("blob") || t == QLatin1String("memo")) f.type = TFieldType::ftMemo;
        else RaiseCode(DBIERR_SQL, QStringLiteral("Unbekannter Feldtyp in der SQL-Anweisung: %1").arg(m.captured(5)));
        AddField(table, f);
        return 0;
    }
    BeginWrite();
    try {
        SqlStatement st = Prepare(text);
        for (auto it = params.begin(); it != params.end(); ++it) st.BindNamed(it.key(), it.value());
        const int n = st.Execute();
        CommitWrite();
        return n;
    } catch (...) {
        RollbackWrite();
        throw;
    }
}

// ---------------------------------------------------------------- referential rules

void SqlEngine::CheckReferences(const TableMeta& meta, const QVector<QVariant>& row,
                                const std::function<QString(const QString&)>& label) const
{
    for (const ReferenceDef& r : meta.def.references) {
        if (!r.checkValue) continue;
        QVariantList values;
        bool empty = false;
        for (const QString& f : r.fields) {
            const int c = meta.ColumnIndex(f);
            const QVariant v = c >= 0 ? row.value(c) : QVariant();
            if (v.isNull() || (v.typeId() == QMetaType::QString && v.toString().isEmpty())) { empty = true; break; }
            values << v;
        }
        if (empty) continue;
        const TableMeta* master = FindTable(r.masterTable);
        if (!master) continue;
        QStringList conds;
        for (const QString& mf : r.masterFields) conds << Quote(mf) + QStringLiteral(" = ?");
        SqlStatement st = const_cast<SqlEngine*>(this)->Prepare(
            QStringLiteral("SELECT 1 FROM %1 WHERE %2 LIMIT 1").arg(Quote(master->def.name), conds.join(QLatin1String(" AND "))));
        st.BindAll(values);
        if (!st.Step()) {
            QStringList names;
            for (const QString& f : r.fields) names << (label ? label(f) : f);
            RaiseCode(DBIERR_FOREIGNKEYERR, QStringLiteral("Der Wert von \"%1\" fehlt in der Tabelle \"%2\".")
                                               .arg(names.join(QLatin1Char(';')), master->def.paradoxName));
        }
    }
}

void SqlEngine::CheckReferrers(const TableMeta& meta, const QVector<QVariant>& oldRow, const QVector<QVariant>* newRow) const
{
    for (const TableMeta::Referrer& ref : meta.referrers) {
        if (!ref.ref.restrictDelete) continue;
        QVariantList values;
        bool changed = newRow == nullptr, empty = false;
        for (const QString& mf : ref.ref.masterFields) {
            const int c = meta.ColumnIndex(mf);
            const QVariant v = c >= 0 ? oldRow.value(c) : QVariant();
            if (v.isNull()) { empty = true; break; }
            if (newRow && newRow->value(c) != v) changed = true;
            values << v;
        }
        if (empty || !changed) continue;
        const TableMeta* detail = FindTable(ref.table);
        if (!detail) continue;
        QStringList conds;
        for (const QString& f : ref.ref.fields) conds << Quote(f) + QStringLiteral(" = ?");
        SqlStatement st = const_cast<SqlEngine*>(this)->Prepare(
            QStringLiteral("SELECT 1 FROM %1 WHERE %2 LIMIT 1").arg(Quote(detail->def.name), conds.join(QLatin1String(" AND "))));
        st.BindAll(values);
        if (st.Step())
            RaiseCode(DBIERR_DETAILRECORDSEXIST, QStringLiteral("Es gibt noch Detaildatensätze in der Tabelle \"%1\".").arg(detail->def.paradoxName));
    }
}

// ---------------------------------------------------------------- record locks

bool SqlEngine::TryLockRecord(int tableId, qint64 rowId)
{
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
    int& count = lf.counts[off];
    if (count == 0) {
        struct flock fl {};
        fl.l_type = F_WRLCK;
        fl.l_whence = SEEK_SET;
        fl.l_start = static_cast<off_t>(off);
        fl.l_len = 1;
        if (fcntl(lf.fd, F_SETLK, &fl) != 0) {
            lf.counts.remove(off);
            return false;
        }
    }
    ++count;
    ++m_heldLocks[off];
    return true;
}

void SqlEngine::UnlockRecord(int tableId, qint64 rowId)
{
    QMutexLocker lock(&g_lockMutex);
    const quint64 off = LockOffset(tableId, rowId);
    auto held = m_heldLocks.find(off);
    if (held == m_heldLocks.end()) return;
    if (--held.value() == 0) m_heldLocks.erase(held);
    auto it = LockFiles().find(m_lockFile);
    if (it == LockFiles().end()) return;
    int& count = it->counts[off];
    if (--count <= 0) {
        it->counts.remove(off);
        struct flock fl {};
        fl.l_type = F_UNLCK;
        fl.l_whence = SEEK_SET;
        fl.l_start = static_cast<off_t>(off);
        fl.l_len = 1;
        fcntl(it->fd, F_SETLK, &fl);
    }
}

// ---------------------------------------------------------------- sessions

namespace {
QString SessionDir(const QString& dir) { return dir + QStringLiteral("/hotel.sessions"); }
QString OsUserName()
{
    if (const passwd* pw = getpwuid(getuid())) return QString::fromLocal8Bit(pw->pw_name);
    return qEnvironmentVariable("USER");
}
} // namespace

void SqlEngine::RegisterSession()
{
    if (m_sessionFd >= 0) return;
    const QString dir = SessionDir(m_dir);
    QDir().mkpath(dir);
    const QString host = QSysInfo::machineHostName();
    const QString base = QStringLiteral("%1/%2-%3-%4-%5").arg(dir, host).arg(getpid()).arg(++g_sessionCounter)
                             .arg(QRandomGenerator::global()->generate(), 8, 16, QLatin1Char('0'));
    const QString tmp = base + QStringLiteral(".tmp");
    const int fd = ::open(QFile::encodeName(tmp).constData(), O_RDWR | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
    if (fd < 0) RaiseCode(DBIERR_ENGINE, QStringLiteral("Die Sitzung kann im Verzeichnis \"%1\" nicht angemeldet werden.").arg(m_dir));
    if (flock(fd, LOCK_EX | LOCK_NB) != 0) {
        ::close(fd);
        RaiseCode(DBIERR_ENGINE, QStringLiteral("Die Sitzung kann nicht angemeldet werden."));
    }
    const QByteArray text = (OsUserName() + QLatin1Char('\n') + host + QLatin1Char('\n') + QString::number(getpid()) + QLatin1Char('\n')).toUtf8();
    if (::write(fd, text.constData(), text.size()) != text.size() ||
        ::rename(QFile::encodeName(tmp).constData(), QFile::encodeName(base + QStringLiteral(".ses")).constData()) != 0) {
        ::close(fd);
        ::unlink(QFile::encodeName(tmp).constData());
        RaiseCode(DBIERR_ENGINE, QStringLiteral("Die Sitzung kann nicht angemeldet werden."));
    }
    m_sessionFd = fd;
    m_sessionFile = base + QStringLiteral(".ses");
}

void SqlEngine::UnregisterSession()
{
    if (m_sessionFd < 0) return;
    ::unlink(QFile::encodeName(m_sessionFile).constData());
    ::close(m_sessionFd);
    m_sessionFd = -1;
    m_sessionFile.clear();
}

QList<TSessionInfo> SqlEngine::Sessions() const
{
    QList<TSessionInfo> out;
    const QDir dir(SessionDir(m_dir));
    const QStringList files = dir.entryList({QStringLiteral("*.ses")}, QDir::Files, QDir::Name);
    for (const QString& name : files) {
        const QByteArray path = QFile::encodeName(dir.filePath(name));
        const int fd = ::open(path.constData(), O_RDONLY | O_CLOEXEC);
        if (fd < 0) continue;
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
        const QStringList parts = QString::fromUtf8(text).split(QLatin1Char('\n'));
        TSessionInfo s;
        s.UserName = parts.value(0);
        s.HostName = parts.value(1);
        s.ProcessId = parts.value(2).toLongLong();
        out << s;
    }
    return out;
}
