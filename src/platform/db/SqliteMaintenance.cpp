// The reorganisation and the backup of the embedded engine: checks with the file's own
// integrity check, rebuilds through work databases attached to the connection, and
// snapshots by the online backup.
#include "ServerConfig.h"
#include "SqliteEngine.h"
#include "SysUtils.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSet>

#include <sqlite3.h>

namespace {

// Quotes a value as an SQL string literal by doubling each single quote, so "it's" becomes
// 'it''s'.
QString SqlText(const QString& value)
{
    return QLatin1Char('\'') + QString(value).replace(QLatin1Char('\''), QLatin1String("''")) + QLatin1Char('\'');
}

// Quotes a name as an SQL identifier by doubling each double quote, so a"b becomes "a""b"; used
// for every table and column name that goes into the SQL text.
QString Ident(const QString& name)
{
    return QLatin1Char('"') + QString(name).replace(QLatin1Char('"'), QLatin1String("\"\"")) + QLatin1Char('"');
}

// A statement on a raw connection, finalized when it goes.
class Stmt {
public:
    // A failed prepare leaves the handle null and keeps the error code, which Step then returns;
    // Ok reflects only the most recent result, so it is meaningful only before the first Step.
    Stmt(sqlite3* db, const QString& sql)
    {
        m_rc = sqlite3_prepare_v2(db, sql.toUtf8().constData(), -1, &m_stmt, nullptr);
    }
    // The statement is finalized with the object, which must happen before its connection is
    // closed.
    ~Stmt() { sqlite3_finalize(m_stmt); }
    Stmt(const Stmt&) = delete;
    Stmt& operator=(const Stmt&) = delete;
    bool Ok() const { return m_rc == SQLITE_OK; }
    // SQLITE_ROW, SQLITE_DONE or an error code.
    int Step()
    {
        if (!m_stmt)
            return m_rc;
        m_rc = sqlite3_step(m_stmt);
        return m_rc;
    }
    // Reads the column of the current row as UTF-8; a NULL column comes back as an empty string.
    QString Text(int i) const { return QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(m_stmt, i))); }
    qint64 Int(int i) const { return sqlite3_column_int64(m_stmt, i); }
    sqlite3_stmt* Handle() const { return m_stmt; }

private:
    sqlite3_stmt* m_stmt = nullptr;
    int m_rc = SQLITE_OK;
};

// The progress callback is optional; an empty one is skipped.
void Report(const SqlEngine::MaintenanceProgress& progress, SqlEngine::MaintenancePhase phase, int position)
{
    if (progress)
        progress(phase, position);
}

// Invalid and null variants bind SQL NULL; all integer kinds and bool bind as 64-bit integers,
// doubles as reals, byte arrays as blobs, and any other type as the text of toString.
// SQLITE_TRANSIENT makes SQLite copy the bytes, so the temporary buffers may go at once.
void BindValue(sqlite3_stmt* st, int index, const QVariant& v)
{
    if (!v.isValid() || v.isNull()) {
        sqlite3_bind_null(st, index);
        return;
    }
    switch (v.typeId()) {
    case QMetaType::Int:
    case QMetaType::LongLong:
    case QMetaType::UInt:
    case QMetaType::ULongLong:
    case QMetaType::Bool: sqlite3_bind_int64(st, index, v.toLongLong()); break;
    case QMetaType::Double: sqlite3_bind_double(st, index, v.toDouble()); break;
    case QMetaType::QByteArray: {
        const QByteArray bytes = v.toByteArray();
        sqlite3_bind_blob(st, index, bytes.constData(), static_cast<int>(bytes.size()), SQLITE_TRANSIENT);
        break;
    }
    default: sqlite3_bind_text(st, index, v.toString().toUtf8().constData(), -1, SQLITE_TRANSIENT); break;
    }
}

// The checks of one table on a raw connection. described: def is the stored layout
// (without it, for a damaged file, only the storage and the rows are checked);
// engine: finds the tables references point to.
SqlEngine::TableCheck CheckSqliteTable(sqlite3* db, const TableDef& def, bool described, const SqlEngine* engine,
                                       const SqlEngine::MaintenanceProgress& progress)
{
    // The three phases are header, indexes and data; each reports 0 and then 100, and findings
    // collect in result through Found.
    const QString t = Ident(def.name);
    auto raise = [&](int rc) {
        SqlEngine::RaiseCode(DBIERR_ENGINE, QStringLiteral("%1 (%2)").arg(QString::fromUtf8(sqlite3_errstr(rc)), def.paradoxName));
    };
    SqlEngine::TableCheck result;

    // The stored layout against the table.
    Report(progress, SqlEngine::mpHeader, 0);
    QSet<QString> columns;
    {
        // Column 1 of table_info is the column name, lowercased so that comparisons with the
        // layout ignore case; a table that does not exist yields no rows.
        Stmt info(db, QStringLiteral("PRAGMA table_info(%1)").arg(t));
        int rc;
        while ((rc = info.Step()) == SQLITE_ROW)
            columns.insert(info.Text(1).toLower());
        if (rc != SQLITE_DONE)
            raise(rc);
    }
    // No columns means the table is missing, and all later checks are skipped.
    if (columns.isEmpty()) {
        result.Found(SqlEngine::clNotRebuildable, QStringLiteral("Die Tabelle fehlt in der Datenbank."));
    } else if (described) {
        QSet<QString> inLayout;
        for (const FieldDef& f : def.fields) {
            inLayout.insert(f.name.toLower());
            if (!columns.contains(f.name.toLower()))
                result.Found(SqlEngine::clNotRebuildable, QStringLiteral("Das Feld \"%1\" fehlt in der Tabelle.").arg(f.name));
        }
        for (const QString& c : std::as_const(columns))
            if (!inLayout.contains(c))
                result.Found(SqlEngine::clNotRebuildable,
                             QStringLiteral("Das Feld \"%1\" ist im Aufbau der Tabelle nicht beschrieben.").arg(c));
    }
    Report(progress, SqlEngine::mpHeader, 100);

    // Indexes: every one the layout names, and the storage of table and indexes.
    Report(progress, SqlEngine::mpIndexes, 0);
    if (!columns.isEmpty()) {
        QSet<QString> indexes;
        {
            Stmt list(db, QStringLiteral("SELECT lower(name) FROM sqlite_master WHERE type = 'index' AND tbl_name = %1 COLLATE NOCASE")
                              .arg(SqlText(def.name)));
            int rc;
            while ((rc = list.Step()) == SQLITE_ROW)
                indexes.insert(list.Text(0));
            if (rc != SQLITE_DONE)
                raise(rc);
        }
        // Expected index names are the table name, a dollar sign and the index name, with "$PK"
        // for the primary key; for table "gast" and index "Name" the lookup is for "gast$name",
        // and the message shows "Name".
        QStringList expected;
        if (!def.primaryKey.isEmpty())
            expected << def.name + QStringLiteral("$PK");
        for (const IndexDef& i : def.indexes)
            expected << def.name + QLatin1Char('$') + i.name;
        for (const QString& name : std::as_const(expected))
            if (!indexes.contains(name.toLower()))
                result.Found(SqlEngine::clRepairable, QStringLiteral("Der Index \"%1\" fehlt.").arg(name.mid(def.name.size() + 1)));
        // The table argument limits the integrity check to this table and its indexes; a single
        // "ok" line means nothing was found.
        Stmt check(db, QStringLiteral("PRAGMA integrity_check(%1)").arg(SqlText(def.name)));
        int rc;
        while ((rc = check.Step()) == SQLITE_ROW) {
            const QString line = check.Text(0);
            if (line == QLatin1String("ok"))
                continue;
            // Lines that mention an index or begin with "row " are treated as index damage, which
            // a rebuild repairs; any other line is damage to the table's own storage.
            if (line.contains(QLatin1String(" index "), Qt::CaseInsensitive) || line.startsWith(QLatin1String("row ")))
                result.Found(SqlEngine::clRepairable, QStringLiteral("Index beschädigt: %1").arg(line));
            else
                result.Found(SqlEngine::clManual, QStringLiteral("Speicher der Tabelle beschädigt: %1").arg(line));
        }
        // A check that stops with an error cannot vouch for the storage, so it is graded like
        // storage damage.
        if (rc != SQLITE_DONE)
            result.Found(SqlEngine::clManual,
                         QStringLiteral("Die Prüfung der Speicherstruktur brach ab: %1").arg(QString::fromUtf8(sqlite3_errstr(rc))));
    }
    Report(progress, SqlEngine::mpIndexes, 100);

    // Rows: every value fits its field, and every reference finds its row.
    Report(progress, SqlEngine::mpData, 0);
    // Row checks run only while nothing needs manual work and the table exists.
    if (result.level < SqlEngine::clManual && !columns.isEmpty()) {
        qint64 total = 0;
        {
            // The count is used only to scale progress; if it fails, total stays 0 and no
            // intermediate progress is reported.
            Stmt count(db, QStringLiteral("SELECT count(*) FROM %1").arg(t));
            if (count.Step() == SQLITE_ROW)
                total = count.Int(0);
        }
        // Selects the rowid, every stored column, and then each layout field again by name; a
        // layout field the table lacks makes the prepare fail, and the loop below then ends at
        // once with that error.
        QStringList cols{QStringLiteral("*")};
        for (const FieldDef& f : def.fields)
            cols << Ident(f.name);
        Stmt rows(db, QStringLiteral("SELECT rowid, %1 FROM %2").arg(cols.join(QLatin1Char(',')), t));
        // With five table columns, the rowid is column 0, the stored columns are 1 to 5, and the
        // layout fields start at 6.
        const int first = 1 + static_cast<int>(columns.size()); // the layout's fields follow the table's columns
        qint64 read = 0;
        int rc;
        while ((rc = rows.Step()) == SQLITE_ROW) {
            ++read;
            for (int i = 0; i < def.fields.size(); ++i) {
                const FieldDef& f = def.fields.at(i);
                if (sqlite3_column_type(rows.Handle(), first + i) == SQLITE_NULL)
                    continue;
                // Length is counted in QString characters, not bytes; fields with no size, and
                // NULL values, are not checked.
                if (SqlEngine::IsSizedText(f.type) && f.size > 0 && rows.Text(first + i).size() > f.size)
                    result.Found(SqlEngine::clRepairable, QStringLiteral("Datensatz %1: Der Wert von \"%2\" ist länger als %3 Zeichen.")
                                                              .arg(rows.Int(0)).arg(f.name).arg(f.size));
            }
            // Progress is reported every 500 rows, for example 1500 of 3000 rows read gives 50.
            if (total > 0 && read % 500 == 0)
                Report(progress, SqlEngine::mpData, static_cast<int>(read * 100 / total));
        }
        // A read that stops early still reports how many rows were read before the error.
        if (rc != SQLITE_DONE)
            result.Found(SqlEngine::clIncomplete, QStringLiteral("Nur %1 von %2 Datensätzen konnten gelesen werden (%3).")
                                                      .arg(read).arg(total).arg(QString::fromUtf8(sqlite3_errstr(rc))));
        for (const ReferenceDef& r : def.references) {
            // References are checked only with an engine to look up the master table; a damaged
            // file passes none, so none are checked.
            const TableMeta* master = engine ? engine->FindTable(r.masterTable) : nullptr;
            // A reference is skipped if its value check is off, its master is unknown, or the two
            // field lists differ in length.
            if (!r.checkValue || !master || r.fields.size() != r.masterFields.size())
                continue;
            QStringList filled, match;
            for (int i = 0; i < r.fields.size(); ++i) {
                // Only rows whose reference fields are all filled are counted, so an empty or NULL
                // field means no reference; with two fields, both must be non-empty and both must
                // match the same master row.
                filled << QStringLiteral("d.%1 IS NOT NULL AND d.%1 <> ''").arg(Ident(r.fields.at(i)));
                match << QStringLiteral("m.%1 = d.%2").arg(Ident(r.masterFields.at(i)), Ident(r.fields.at(i)));
            }
            Stmt orphans(db, QStringLiteral("SELECT count(*) FROM %1 d WHERE %2 AND NOT EXISTS (SELECT 1 FROM %3 m WHERE %4)")
                                 .arg(t, filled.join(QLatin1String(" AND ")), Ident(master->def.name), match.join(QLatin1String(" AND "))));
            const int orc = orphans.Step();
            if (orc != SQLITE_ROW)
                result.Found(SqlEngine::clIncomplete, QStringLiteral("Die Verweise auf die Tabelle \"%1\" konnten nicht geprüft werden.")
                                                          .arg(master->def.paradoxName));
            else if (orphans.Int(0) > 0)
                result.Found(SqlEngine::clRepairable, QStringLiteral("%1 Datensätze verweisen auf fehlende Einträge der Tabelle \"%2\".")
                                                          .arg(orphans.Int(0)).arg(master->def.paradoxName));
        }
    }
    Report(progress, SqlEngine::mpData, 100);
    return result;
}

// A file too damaged to open normally: read-only, and taking the file as long as it is:
// a file cut short still shows which of its tables are whole.
class SqliteDamagedDatabase final : public SqlDamagedDatabase {
public:
    // Takes ownership of an open read-only handle and closes it in the destructor; the table list
    // is fixed when the object is made.
    explicit SqliteDamagedDatabase(sqlite3* db, QList<QPair<QString, QString>> tables) : m_db(db), m_tables(std::move(tables)) {}
    ~SqliteDamagedDatabase() override { sqlite3_close(m_db); }
    QList<QPair<QString, QString>> Tables() const override { return m_tables; }
    SqlEngine::TableCheck CheckTable(const QString& storedName, const QString& shownName,
                                     const SqlEngine::MaintenanceProgress& progress) override
    {
        // The definition carries only the names, so no fields, indexes or references are expected,
        // and only existence, storage and readability of the rows are checked.
        TableDef def;
        def.name = storedName;
        def.paradoxName = shownName;
        return CheckSqliteTable(m_db, def, false, nullptr, progress);
    }

private:
    sqlite3* m_db;
    QList<QPair<QString, QString>> m_tables;
};

} // namespace

std::unique_ptr<SqlDamagedDatabase> SqlDamagedDatabase::Open(const QString& directory)
{
    // A directory with a server configuration has no embedded file to open, so there is no damaged
    // database to offer.
    if (HasServerConfig(directory))
        return nullptr;
    const QByteArray file = QFile::encodeName(TDatabase::DatabaseFile(directory));
    sqlite3* db = nullptr;
    // SQLite returns a handle even when opening fails; it is closed below in either case.
    bool ok = sqlite3_open_v2(file.constData(), &db, SQLITE_OPEN_READONLY, nullptr) == SQLITE_OK;
    if (ok) {
        // The German comparison is registered under HOTELDE so the schema's use of that collation
        // can be resolved while the file is read.
        sqlite3_create_collation_v2(db, "HOTELDE", SQLITE_UTF8, nullptr,
                                    [](void*, int na, const void* a, int nb, const void* b) {
                                        return CompareTextGermanUtf8(static_cast<const unsigned char*>(a), na,
                                                                     static_cast<const unsigned char*>(b), nb);
                                    },
                                    nullptr);
        ok = sqlite3_exec(db, "PRAGMA writable_schema = ON", nullptr, nullptr, nullptr) == SQLITE_OK;
    }
    QList<QPair<QString, QString>> tables;
    if (ok) {
        // The list of tables comes from the engine's own catalogue table, not from sqlite_master.
        Stmt list(db, QStringLiteral("SELECT name, layout FROM \"hotel$tables\" ORDER BY name COLLATE NOCASE"));
        int rc;
        while ((rc = list.Step()) == SQLITE_ROW) {
            const QString stored = list.Text(0);
            const QString paradox = QJsonDocument::fromJson(list.Text(1).toUtf8()).object().value(QStringLiteral("paradoxName")).toString();
            // The shown name comes from the paradoxName entry of the stored layout JSON; without
            // one, stored name "gast" is shown as "GAST.DB".
            tables.append({stored, paradox.isEmpty() ? stored.toUpper() + QStringLiteral(".DB") : paradox});
        }
        // A catalogue that cannot be read to the end counts as unusable, and the result is null.
        ok = rc == SQLITE_DONE;
    }
    if (!ok) {
        sqlite3_close(db);
        return nullptr;
    }
    return std::make_unique<SqliteDamagedDatabase>(db, std::move(tables));
}

void SqlEngine::WriteWorkRows(const QString& file, const QString& table, const QStringList& columns,
                              const QList<QVariantList>& rows, bool replace)
{
    sqlite3* db = nullptr;
    auto fail = [&](const QString& reason) {
        sqlite3_close(db);
        throw EDBEngineError(DBIERR_ENGINE, QStringLiteral("Die Arbeitsdatei \"%1\" kann nicht geschrieben werden: %2")
                                                .arg(QDir::toNativeSeparators(file), reason));
    };
    // Creates the work file if needed; on any failure fail closes the connection and throws with
    // SQLite's message.
    if (sqlite3_open_v2(QFile::encodeName(file).constData(), &db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr) != SQLITE_OK)
        fail(QString::fromUtf8(sqlite3_errmsg(db)));
    QStringList cols, marks;
    for (const QString& c : columns) {
        cols << Ident(c);
        marks << QStringLiteral("?");
    }
    // With replace the table is dropped first; otherwise CREATE IF NOT EXISTS keeps an existing
    // table and the new rows are appended to it.
    const QString drop = replace ? QStringLiteral("DROP TABLE IF EXISTS %1;").arg(Ident(table)) : QString();
    // Columns are created without types, and BEGIN IMMEDIATE puts the whole batch into one write
    // transaction that the COMMIT below ends.
    const QString sql = QStringLiteral("BEGIN IMMEDIATE; %1 CREATE TABLE IF NOT EXISTS %2 (%3);").arg(drop, Ident(table), cols.join(QLatin1Char(',')));
    if (sqlite3_exec(db, sql.toUtf8().constData(), nullptr, nullptr, nullptr) != SQLITE_OK)
        fail(QString::fromUtf8(sqlite3_errmsg(db)));
    {
        Stmt insert(db, QStringLiteral("INSERT INTO %1 VALUES (%2)").arg(Ident(table), marks.join(QLatin1Char(','))));
        if (!insert.Ok())
            fail(QString::fromUtf8(sqlite3_errmsg(db)));
        for (const QVariantList& row : rows) {
            // Each row resets the statement and binds values by position, value i to parameter
            // i+1.
            sqlite3_reset(insert.Handle());
            for (int i = 0; i < row.size(); ++i)
                BindValue(insert.Handle(), i + 1, row.at(i));
            if (insert.Step() != SQLITE_DONE)
                fail(QString::fromUtf8(sqlite3_errmsg(db)));
        }
    }
    if (sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr) != SQLITE_OK)
        fail(QString::fromUtf8(sqlite3_errmsg(db)));
    // Closing is checked as well, as a failure here means the work file may not be complete on
    // disk.
    if (sqlite3_close(db) != SQLITE_OK)
        throw EDBEngineError(DBIERR_ENGINE, QStringLiteral("Die Arbeitsdatei \"%1\" kann nicht geschlossen werden.").arg(file));
}

qint64 SqlEngine::WorkRowCount(const QString& file)
{
    // A missing work file counts as zero rows rather than as an error.
    if (!QFileInfo::exists(file))
        return 0;
    sqlite3* db = nullptr;
    auto fail = [&] {
        // If there is no connection, the reason is left empty.
        const QString reason = QString::fromUtf8(db ? sqlite3_errmsg(db) : "");
        sqlite3_close(db);
        throw EDBEngineError(DBIERR_ENGINE, QStringLiteral("Die Arbeitsdatei \"%1\" kann nicht gelesen werden: %2")
                                                .arg(QDir::toNativeSeparators(file), reason));
    };
    if (sqlite3_open_v2(QFile::encodeName(file).constData(), &db, SQLITE_OPEN_READONLY, nullptr) != SQLITE_OK)
        fail();
    QStringList tables;
    {
        Stmt st(db, QStringLiteral("SELECT name FROM sqlite_master WHERE type = 'table'"));
        int rc;
        while ((rc = st.Step()) == SQLITE_ROW)
            tables << st.Text(0);
        if (rc != SQLITE_DONE)
            fail();
    }
    // Sums the rows of every table in the file; tables with 3 and 4 rows give 7.
    qint64 rows = 0;
    for (const QString& t : std::as_const(tables)) {
        Stmt st(db, QStringLiteral("SELECT count(*) FROM %1").arg(Ident(t)));
        if (st.Step() != SQLITE_ROW)
            fail();
        rows += st.Int(0);
    }
    sqlite3_close(db);
    return rows;
}

void SqlEngine::SnapshotEmbeddedFile(const QString& source, const QString& target)
{
    sqlite3* src = nullptr;
    sqlite3* dst = nullptr;
    auto fail = [&](const QString& reason) {
        sqlite3_close(dst);
        sqlite3_close(src);
        RaiseCode(DBIERR_ENGINE, reason);
    };
    if (sqlite3_open_v2(QFile::encodeName(source).constData(), &src, SQLITE_OPEN_READONLY, nullptr) != SQLITE_OK)
        fail(QString::fromUtf8(sqlite3_errmsg(src)));
    // Waits up to ten seconds for a writer's lock on the source before a call returns busy.
    sqlite3_busy_timeout(src, 10000);
    if (sqlite3_open_v2(QFile::encodeName(target).constData(), &dst, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr)
        != SQLITE_OK)
        fail(QString::fromUtf8(sqlite3_errmsg(dst)));
    sqlite3_backup* backup = sqlite3_backup_init(dst, "main", src, "main");
    if (!backup)
        fail(QString::fromUtf8(sqlite3_errmsg(dst)));
    // All pages in one step: one read transaction, so the copy is one committed state.
    int rc = SQLITE_OK;
    for (int attempt = 0; attempt < 200; ++attempt) {
        rc = sqlite3_backup_step(backup, -1);
        if (rc != SQLITE_BUSY && rc != SQLITE_LOCKED)
            break;
        sqlite3_sleep(50);
    }
    // Finishing always runs, releasing the backup object even after a failed step; either result
    // code may fail the copy.
    const int finish = sqlite3_backup_finish(backup);
    if (rc != SQLITE_DONE || finish != SQLITE_OK)
        fail(rc == SQLITE_BUSY || rc == SQLITE_LOCKED ? QStringLiteral("Die Datenbank ist gesperrt.")
                                                      : QString::fromUtf8(sqlite3_errstr(rc != SQLITE_DONE ? rc : finish)));
    // The target's close result is checked as it completes the copy; the handle is cleared first
    // so fail does not close it a second time.
    const int closeDst = sqlite3_close(dst);
    dst = nullptr;
    if (closeDst != SQLITE_OK)
        fail(QString::fromUtf8(sqlite3_errstr(closeDst)));
    sqlite3_close(src);
}

// ---------------------------------------------------------------- the engine's own

SqlEngine::TableCheck SqliteEngine::CheckTable(const QString& table, const MaintenanceProgress& progress)
{
    // Checks against the table's stored layout, with this engine to look up the masters of
    // references.
    return CheckSqliteTable(m_db, Table(table).def, true, this, progress);
}

void SqliteEngine::RebuildTable(const TableDef& def, const QString& backupFile, const QString& keyViolFile,
                                const QString& problemFile, const MaintenanceProgress& progress)
{
    // Work files are attached to the engine's own connection under fixed aliases; attached records
    // each one so that every exit detaches it.
    sqlite3* db = m_db;
    const QString t = Ident(def.name);
    QStringList attached;
    auto exec = [&](const QString& sql) {
        if (sqlite3_exec(db, sql.toUtf8().constData(), nullptr, nullptr, nullptr) != SQLITE_OK)
            throw EDBEngineError(DBIERR_ENGINE, QString::fromUtf8(sqlite3_errmsg(db)));
    };
    auto attach = [&](const QString& file, const QString& alias) {
        // The file name is bound as a parameter, and only the alias is put into the SQL text.
        Stmt st(db, QStringLiteral("ATTACH DATABASE ? AS %1").arg(alias));
        sqlite3_bind_text(st.Handle(), 1, QFile::encodeName(file).constData(), -1, SQLITE_TRANSIENT);
        if (st.Step() != SQLITE_DONE)
            throw EDBEngineError(DBIERR_ENGINE, QStringLiteral("Die Arbeitsdatei \"%1\" kann nicht geöffnet werden: %2")
                                                    .arg(QDir::toNativeSeparators(file), QString::fromUtf8(sqlite3_errmsg(db))));
        attached << alias;
    };
    try {
        Report(progress, mpRebuild, 0);
        attach(backupFile, QStringLiteral("sicherung"));
        attach(keyViolFile, QStringLiteral("schluessel"));
        attach(problemFile, QStringLiteral("problem"));
        // The copy that the rows come back from, kept after the run.
        exec(QStringLiteral("DROP TABLE IF EXISTS sicherung.%1").arg(t));
        // The copy is made before the transaction below, so it stays in the backup file even when
        // the rebuild is rolled back.
        exec(QStringLiteral("CREATE TABLE sicherung.%1 AS SELECT * FROM main.%1").arg(t));
        QSet<QString> copied;
        {
            Stmt info(db, QStringLiteral("PRAGMA sicherung.table_info(%1)").arg(t));
            while (info.Step() == SQLITE_ROW)
                copied.insert(info.Text(1).toLower());
        }
        QStringList cols, marks;
        QList<int> fieldIndex;
        // Only layout fields that exist in the copy are moved; fieldIndex maps each selected
        // column back to its field in def.
        for (int i = 0; i < def.fields.size(); ++i) {
            if (!copied.contains(def.fields.at(i).name.toLower()))
                continue;
            cols << Ident(def.fields.at(i).name);
            marks << QStringLiteral("?");
            fieldIndex << i;
        }
        const QString colList = cols.join(QLatin1Char(','));
        exec(QStringLiteral("DROP TABLE IF EXISTS schluessel.%1").arg(t));
        // WHERE 0 creates the key-violation and problem tables with the copied columns but no
        // rows.
        exec(QStringLiteral("CREATE TABLE schluessel.%1 AS SELECT %2 FROM sicherung.%1 WHERE 0").arg(t, colList));
        exec(QStringLiteral("DROP TABLE IF EXISTS problem.%1").arg(t));
        exec(QStringLiteral("CREATE TABLE problem.%1 AS SELECT %2 FROM sicherung.%1 WHERE 0").arg(t, colList));
        qint64 total = 0;
        {
            Stmt count(db, QStringLiteral("SELECT count(*) FROM sicherung.%1").arg(t));
            if (count.Step() == SQLITE_ROW)
                total = count.Int(0);
        }

        StartTransaction();
        try {
            // The layout goes to CreateTable without its rows; the rows of the new table come only
            // from the copy.
            TableDef layout = def;
            layout.rows.clear();
            // Dropping and recreating the table inside the transaction means a failure rolls back
            // to the old table.
            DropTable(def.name);
            CreateTable(layout);
            // Rows are read in rowid order, so the reinserted rows keep their order; the rowid
            // itself is not copied.
            Stmt rows(db, QStringLiteral("SELECT %1 FROM sicherung.%2 ORDER BY rowid").arg(colList, t));
            Stmt insert(db, QStringLiteral("INSERT INTO main.%1 (%2) VALUES (%3)").arg(t, colList, marks.join(QLatin1Char(','))));
            Stmt keyViol(db, QStringLiteral("INSERT INTO schluessel.%1 (%2) VALUES (%3)").arg(t, colList, marks.join(QLatin1Char(','))));
            Stmt problem(db, QStringLiteral("INSERT INTO problem.%1 (%2) VALUES (%3)").arg(t, colList, marks.join(QLatin1Char(','))));
            if (!rows.Ok() || !insert.Ok() || !keyViol.Ok() || !problem.Ok())
                throw EDBEngineError(DBIERR_ENGINE, QString::fromUtf8(sqlite3_errmsg(db)));
            // Copies the current row's values into target by position and runs it; resetting first
            // lets one prepared statement serve each row.
            auto put = [&](Stmt& target) {
                sqlite3_reset(target.Handle());
                for (int c = 0; c < fieldIndex.size(); ++c)
                    sqlite3_bind_value(target.Handle(), c + 1, sqlite3_column_value(rows.Handle(), c));
                return target.Step();
            };
            qint64 done = 0;
            int rc;
            while ((rc = rows.Step()) == SQLITE_ROW) {
                bool fits = true;
                for (int c = 0; c < fieldIndex.size(); ++c) {
                    const FieldDef& f = def.fields.at(fieldIndex.at(c));
                    // A sized text value longer than its field does not fit, for example 31
                    // characters in a field of size 30.
                    if (IsSizedText(f.type) && f.size > 0 && sqlite3_column_type(rows.Handle(), c) != SQLITE_NULL
                        && QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(rows.Handle(), c))).size() > f.size)
                        fits = false;
                }
                // Rows that do not fit go to the problem table, and rows that fit are inserted
                // into the new table.
                int irc = fits ? put(insert) : put(problem);
                // Masking with 0xFF reduces an extended result code to its primary code, so any
                // kind of constraint failure moves the row to the key-violation table instead.
                if (fits && (irc & 0xFF) == SQLITE_CONSTRAINT)
                    irc = put(keyViol);
                // A row that cannot be written to any target aborts the whole rebuild.
                if (irc != SQLITE_DONE)
                    throw EDBEngineError(DBIERR_ENGINE, QString::fromUtf8(sqlite3_errmsg(db)));
                // Progress is reported every 200 rows, for example 400 of 1000 gives 40.
                if (total > 0 && ++done % 200 == 0)
                    Report(progress, mpRebuild, static_cast<int>(done * 100 / total));
            }
            if (rc != SQLITE_DONE)
                throw EDBEngineError(DBIERR_ENGINE, QString::fromUtf8(sqlite3_errmsg(db)));
            // The indexes are rebuilt after all rows are in, before the transaction is committed.
            exec(QStringLiteral("REINDEX main.%1").arg(t));
            Commit();
        } catch (...) {
            Rollback();
            throw;
        }
        for (const QString& alias : std::as_const(attached))
            exec(QStringLiteral("DETACH DATABASE %1").arg(alias));
        Report(progress, mpRebuild, 100);
    } catch (...) {
        // Detaching here ignores its results, so the error being passed on is not replaced by a
        // new one.
        for (const QString& alias : std::as_const(attached))
            sqlite3_exec(db, QStringLiteral("DETACH DATABASE %1").arg(alias).toUtf8().constData(), nullptr, nullptr, nullptr);
        throw;
    }
}

void SqliteEngine::Compact()
{
    // VACUUM rewrites the whole database file.
    Exec(QStringLiteral("VACUUM"));
}

void SqliteEngine::SnapshotInto(const QString& target)
{
    // Copies this engine's database file into target by the online backup, as one committed state.
    SnapshotEmbeddedFile(TDatabase::DatabaseFile(m_dir), target);
}
