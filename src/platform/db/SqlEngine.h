#pragma once
// The engine interface under the dataset layer: connection, statements,
// transactions, the layout table, error mapping, record locks and sessions.
// The data-set classes speak only to this interface; the embedded engine
// (SqliteEngine) and the server engine (PgEngine) stand behind it.
#include "DBTables.h"

#include <QHash>
#include <QMap>
#include <QString>
#include <QVariant>

#include <functional>
#include <memory>
#include <utility>

// Layout of one table as the database keeps it.
struct TableMeta {
    int id = 0;                 // stable number of the table (record-lock space)
    TableDef def;               // rows left empty
    QHash<QString, int> columnByName; // lower-case field name -> index in def.fields
    // Rules of other tables that refer to this one (for 9734).
    struct Referrer {
        QString table;
        ReferenceDef ref;
    };
    QList<Referrer> referrers;
    int ColumnIndex(const QString& name) const { return columnByName.value(name.toLower(), -1); }
};

// One prepared statement of an engine. Parameters are "?" in order or ":name".
class SqlCursor {
public:
    virtual ~SqlCursor() = default;
    virtual void Bind(int index, const QVariant& storageValue) = 0; // 1-based
    virtual int ParameterIndex(const QString& name) const = 0;      // ":name" -> 1-based, 0: none
    virtual bool Step() = 0;                                        // true: a row is there; raises on failure
    virtual int Changes() const = 0;                                // rows changed by the finished run
    virtual qint64 InsertedRowId() const = 0;                       // row id of the row just inserted
    virtual int ColumnCount() const = 0;
    virtual QVariant Column(int i) const = 0;
    virtual QVariant Column(int i, TFieldType type, bool keepFraction) const = 0;
    virtual qint64 ColumnInt64(int i) const = 0;
    virtual QString ColumnName(int i) const = 0;
    virtual QString ColumnTable(int i) const = 0;
    virtual QString ColumnOrigin(int i) const = 0;
    virtual bool ReadsOnly() const = 0;
};

// A prepared statement from the engine's cache; handed back when it goes out of scope.
class SqlStatement {
public:
    SqlStatement(SqlCursor* cursor, class SqlEngine* engine) : m_cursor(cursor), m_engine(engine) {}
    SqlStatement(SqlStatement&& o) noexcept : m_cursor(o.m_cursor), m_engine(o.m_engine) { o.m_cursor = nullptr; }
    SqlStatement(const SqlStatement&) = delete;
    ~SqlStatement();
    void Bind(int index, const QVariant& storageValue) { m_cursor->Bind(index, storageValue); }
    void BindAll(const QVariantList& storageValues);
    void BindNamed(const QString& name, const QVariant& storageValue); // ":name"
    bool Step() { return m_cursor->Step(); }
    int Execute();                // runs to the end; rows changed
    // Runs an INSERT made with the dialect's InsertSuffix; the new row's id.
    qint64 ExecuteInsert();
    int ColumnCount() const { return m_cursor->ColumnCount(); }
    QVariant Column(int i) const { return m_cursor->Column(i); }   // raw storage value
    // converted to the field type; keepFraction: a floating value in an integer column stays one
    QVariant Column(int i, TFieldType type, bool keepFraction = false) const { return m_cursor->Column(i, type, keepFraction); }
    qint64 ColumnInt64(int i) const { return m_cursor->ColumnInt64(i); }
    QString ColumnName(int i) const { return m_cursor->ColumnName(i); }
    QString ColumnTable(int i) const { return m_cursor->ColumnTable(i); }  // origin table or empty
    QString ColumnOrigin(int i) const { return m_cursor->ColumnOrigin(i); } // origin column or empty
    bool ReadsOnly() const { return m_cursor->ReadsOnly(); }                // the statement writes nothing
    SqlCursor* Cursor() const { return m_cursor; }

private:
    SqlCursor* m_cursor;
    SqlEngine* m_engine;
};

// The SQL an engine speaks where the layer's statements differ between engines.
struct SqlDialect {
    QString rowId;         // the column naming a row ("rowid")
    QString textCollation; // German case-insensitive order of text ("HOTELDE")
    QString insertSuffix;  // appended to an INSERT so that ExecuteInsert learns the row id
    // ORDER BY directions; empty values come first ascending, last descending
    QString ascending;
    QString descending;
    // the column the engine adds to every table for its row id; never one of a query's fields
    QString rowIdColumn;
    // an INSERT or UPDATE may end in " RETURNING <columns>": the row as stored comes with the
    // write's answer instead of being read again
    bool returnsWrittenRow = false;
};

class SqlEngine {
public:
    // The table holding every table's layout.
    static constexpr const char* kLayoutTable = "hotel$tables";

    explicit SqlEngine(const QString& directory);
    virtual ~SqlEngine();
    SqlEngine(const SqlEngine&) = delete;
    SqlEngine& operator=(const SqlEngine&) = delete;

    // The engine a data directory uses: the server named by its "hotel-server.ini", else the file "hotel.db".
    static std::unique_ptr<SqlEngine> ForDirectory(const QString& directory);
    // The directory holds a database of this program (server: reachable and holding the layout table).
    static bool DatabaseExists(const QString& directory);

    // Opens (create: makes a new empty database). Raises EDBEngineError.
    virtual void Open(bool create) = 0;
    virtual void Close() = 0;
    virtual bool IsOpen() const = 0;
    // After a failed creation: removes what Open(true) made.
    virtual void Discard() = 0;
    const QString& Directory() const { return m_dir; }
    const SqlDialect& Dialect() const { return m_dialect; }

    // Statements.
    virtual SqlStatement Prepare(const QString& sql) = 0;
    void Exec(const QString& sql);
    QString Quote(const QString& identifier) const;   // "Knd-Nr."
    QString TextCollation() const { return m_dialect.textCollation; }
    // The terms (SQL with its values, all to hold) that a text column (quoted) equals key with case
    // ignored as the German collation ignores it, or with prefix its first key.size() characters do.
    struct SqlTerm {
        QString sql;
        QVariantList binds;
    };
    virtual QList<SqlTerm> TextMatchIgnoringCase(const QString& column, const QString& key, bool prefix) const;
    virtual void ReleaseCursor(SqlCursor* cursor) = 0;

    // Write transactions: each post is one short transaction unless the user started one.
    virtual void BeginWrite() = 0;
    virtual void CommitWrite() = 0;
    virtual void RollbackWrite() = 0;
    // A write that fails part-way leaves nothing of itself, also inside the user's transaction.
    virtual bool UndoesFailedWrites() const { return false; }
    virtual void StartTransaction() = 0;
    virtual void Commit() = 0;
    virtual void Rollback() = 0;
    bool InTransaction() const { return m_userTransaction; }

    // Layout.
    const TableMeta* FindTable(const QString& name) const;  // extension and case ignored
    const TableMeta& Table(const QString& name) const;      // raises DBIERR_NOSUCHTABLE
    QStringList TableNames() const;
    // Reads the layout again when another connection changed the structure.
    void CheckSchema();
    virtual void CreateTable(const TableDef& def) = 0;
    virtual void DropTable(const QString& name) = 0;
    virtual void AddField(const QString& table, const FieldDef& field) = 0;
    // After many rows were put into tables at once: the engine's planner learns their spread. A
    // hint, which never raises: the rows are stored by then.
    virtual void RowsLoaded(const QStringList& tables) { Q_UNUSED(tables); }
    static QString BaseName(const QString& tableName);      // "Buchung.DB" -> "Buchung"
    // Rows of a table as the engine keeps them; -1 when not kept.
    virtual qint64 KeptRowCount(const QString& table) = 0;
    // Pairs of period fields (start, end): the first two fields of an index, both dates.
    // The longest period of each is kept for EARLIEST_START in SQL.
    static QList<QPair<QString, QString>> Periods(const TableDef& def);
    // Inside a write: the next number of an auto-increment field (the largest plus one),
    // taken so that no other connection draws the same.
    virtual qint64 NextNumber(const TableMeta& meta, const QString& field) = 0;

    // Values between the program's types and storage.
    static QVariant ToStorage(TFieldType type, const QVariant& value);
    static QVariant FromStorage(TFieldType type, const QVariant& stored);
    // The field's default for a new row in the program's type; invalid without one.
    static QVariant DefaultValue(const FieldDef& field);

    // Local SQL: translates quoted "Name.DB" to the table, records "alter table ... add".
    virtual QString TranslateSql(const QString& sql);
    int ExecSql(const QString& sql, const QVariantMap& params);

    // Errors.
    [[noreturn]] static void RaiseCode(int code, const QString& message);

    // Record locks seen by other processes on the same data.
    virtual bool TryLockRecord(int tableId, qint64 rowId) = 0;
    // A record lock asked for with the next exchange (the read of the row that follows it);
    // RecordLockTaken then tells whether it was had. This engine asks at once.
    virtual void TryLockRecordAhead(int tableId, qint64 rowId) { m_lockAheadTaken = TryLockRecord(tableId, rowId); }
    virtual bool RecordLockTaken() { return std::exchange(m_lockAheadTaken, false); }
    virtual void UnlockRecord(int tableId, qint64 rowId) = 0;
    // The locks of many rows of a table, all or none: false (none taken) when another holds one.
    virtual bool TryLockRecords(int tableId, const QList<qint64>& rowIds);
    virtual void UnlockRecords(int tableId, const QList<qint64>& rowIds);
    // Inside a write: new rows of a table in storage form, every field given and checked as the
    // caller's posts are, in as few exchanges as the engine can; all or none.
    virtual void InsertRows(const TableMeta& meta, const QList<QVector<QVariant>>& storageRows);

    // Sessions of this data directory.
    virtual void RegisterSession() = 0;
    virtual void UnregisterSession() = 0;
    virtual QList<TSessionInfo> Sessions() const = 0;

    // Referential rules on writes.
    // label names a field in messages (its DisplayLabel); without it the field name is used.
    void CheckReferences(const TableMeta& meta, const QVector<QVariant>& storageRow,
                         const std::function<QString(const QString&)>& label = {}) const;
    // A statement of a check that must find a row, else its message is raised (DBIERR_FOREIGNKEYERR).
    struct ReferenceCheck {
        QString sql; // a SELECT with "?" parameters
        QVariantList values;
        QString missing;
    };
    // Runs the check; an engine may instead send it with the statement of the write it belongs
    // to (inside BeginWrite) and raise on that statement's answer, before the write ends.
    virtual void CheckExists(const ReferenceCheck& check) const;
    // The message of a reference whose values are missing in its master table.
    static QString MissingReference(const ReferenceDef& ref, const TableMeta& master,
                                    const std::function<QString(const QString&)>& label);
    void CheckReferrers(const TableMeta& meta, const QVector<QVariant>& oldStorageRow,
                        const QVector<QVariant>* newStorageRow) const;

    // Work done by the statements released so far (engine steps): what a search or a
    // position costs, independent of the machine's speed; 0 where the engine cannot tell.
    virtual qint64 StepsTaken() const { return 0; }
    // Times the engine waited for a database server's answer (round trips); 0 for an embedded engine.
    virtual qint64 ExchangesTaken() const { return 0; }
    // Statements handed back so far, each use counted: the queries an action asked on any engine.
    qint64 StatementsUsed() const { return m_statementsUsed; }

protected:
    // The checks CheckReferences runs.
    QList<ReferenceCheck> ReferenceChecks(const TableMeta& meta, const QVector<QVariant>& storageRow,
                                          const std::function<QString(const QString&)>& label) const;
    // Called at each opening: the allocator keeps what is freed for the next use (see there).
    static void KeepFreedMemory();
    static QString LayoutToJson(const TableDef& def);
    static TableDef LayoutFromJson(const QString& json);
    // Builds the lookup of a layout read from the database.
    void SetLayout(QHash<QString, TableMeta> tables);
    // Reads every table's layout from the layout table, with the structure's version it belongs to.
    void LoadMeta();
    // One row, one number: the structure's version, changed by every connection that changes it.
    virtual QString SchemaVersionSql() const = 0;
    // What an engine derives from the layout just read.
    virtual void LayoutLoaded() {}
    // The delivered rows of a new table in storage form, auto-increment numbers filled in.
    static QList<QVariantList> DeliveredRows(const TableDef& def);
    // Writes them into the table just created (inside the caller's write).
    void InsertDeliveredRows(const TableDef& def);

    QString m_dir;
    SqlDialect m_dialect;
    QHash<QString, TableMeta> m_tables;   // lower-case base name -> layout
    qint64 m_schemaVersion = -1;          // of the layout read
    bool m_userTransaction = false;
    bool m_lockAheadTaken = false;     // the answer of TryLockRecordAhead

private:
    friend class SqlStatement;
    qint64 m_statementsUsed = 0;

public:
    // ---- the reorganisation and the backup
    // Phases a check or rebuild reports its progress in (position 0..100).
    enum MaintenancePhase { mpHeader = 0, mpIndexes = 1, mpData = 2, mpRebuild = 8 };
    using MaintenanceProgress = std::function<void(MaintenancePhase, int)>;
    // Levels of what a check finds, worst last.
    enum CheckLevel {
        clSound = 0,         // nothing found
        clRepairable = 1,    // found what a rebuild mends (indexes, values, references)
        clIncomplete = 2,    // the rows could not all be read
        clManual = 3,        // the table's storage is damaged
        clNotRebuildable = 4 // the stored layout does not describe the table
    };
    struct TableCheck {
        int level = clSound;
        QStringList problems;
        void Found(int lvl, const QString& text);
    };
    // What the dialog shows of a table.
    struct TableInfo {
        int FieldCount = 0;
        int RecordSize = 0;     // bytes of one row as the layout gives them
        int IndexCount = 0;     // the primary key counts as one
        int ValidityChecks = 0; // required fields and fields with a default
        int References = 0;
    };
    // The open database's table; false when there is none of that name.
    virtual bool GetTableInfo(const QString& table, TableInfo& info);
    // Checks the table: its stored layout against the storage, the indexes against the rows,
    // every row readable and fitting its fields, every reference finding its row.
    // Raises EDBEngineError when the check itself cannot run.
    virtual TableCheck CheckTable(const QString& table, const MaintenanceProgress& progress) = 0;
    // Rebuilds the table from def with its indexes, the rows taken back in one transaction:
    // first a copy of the rows goes to the work database backupFile; rows violating a key go
    // to keyViolFile, rows not fitting def to problemFile. Raises on failure (nothing changed).
    virtual void RebuildTable(const TableDef& def, const QString& backupFile, const QString& keyViolFile,
                              const QString& problemFile, const MaintenanceProgress& progress) = 0;
    // Gives the space of deleted rows back and renews the statistics; outside any transaction.
    virtual void Compact() = 0;
    // Writes a consistent state of the whole database into target, a new embedded database
    // file, while other workstations keep working; needs no open connection. Raises
    // EDBEngineError with the German reason.
    virtual void SnapshotInto(const QString& target) = 0;

    // Text with a greatest length (its size): a longer value does not fit.
    static bool IsSizedText(TFieldType type);
    // Copies the embedded database file source into the new file target in one read transaction.
    static void SnapshotEmbeddedFile(const QString& source, const QString& target);
    // Appends rows to a table of a work database (an embedded database file, made when missing;
    // replace: the table starts empty), in one transaction. Raises EDBEngineError.
    static void WriteWorkRows(const QString& file, const QString& table, const QStringList& columns,
                              const QList<QVariantList>& rows, bool replace = false);
    // The rows of all tables of a work database; 0 when there is no such file. Raises EDBEngineError.
    static qint64 WorkRowCount(const QString& file);
};

// A database file too damaged for its engine to open, opened read-only for checking:
// its tables can be checked, not rebuilt.
class SqlDamagedDatabase {
public:
    virtual ~SqlDamagedDatabase() = default;
    // Null when the directory's database cannot be opened so either.
    static std::unique_ptr<SqlDamagedDatabase> Open(const QString& directory);
    // Stored name and name with extension ("BUCHUNG.DB") of each table.
    virtual QList<QPair<QString, QString>> Tables() const = 0;
    virtual SqlEngine::TableCheck CheckTable(const QString& storedName, const QString& shownName,
                                             const SqlEngine::MaintenanceProgress& progress) = 0;
};

// German case-insensitive comparison (ä like a, ö like o, ü like u, ß like ss).
int GermanCompare(const QString& a, const QString& b);
