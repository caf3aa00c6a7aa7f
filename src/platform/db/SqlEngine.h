#pragma once
// The SQLite engine under the dataset layer: connection, SQL dialect, the
// layout table, German collation, error mapping, record locks and sessions.
// Everything specific to SQLite stays in this class, so that another engine
// could stand behind the same data-set classes.
#include "DBTables.h"

#include <QHash>
#include <QSqlDatabase>
#include <QString>
#include <QVariant>

#include <functional>

struct sqlite3;
struct sqlite3_stmt;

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

// A prepared statement from the engine's cache; reset when it goes out of scope.
class SqlStatement {
public:
    SqlStatement(sqlite3_stmt* stmt, class SqlEngine* engine) : m_stmt(stmt), m_engine(engine) {}
    SqlStatement(SqlStatement&& o) noexcept : m_stmt(o.m_stmt), m_engine(o.m_engine) { o.m_stmt = nullptr; }
    SqlStatement(const SqlStatement&) = delete;
    ~SqlStatement();
    void Bind(int index, const QVariant& storageValue); // 1-based
    void BindAll(const QVariantList& storageValues);
    void BindNamed(const QString& name, const QVariant& storageValue); // ":name"
    bool Step();                  // true: a row is there; raises on failure
    int Execute();                // runs to the end; rows changed
    int ColumnCount() const;
    QVariant Column(int i) const;                  // raw storage value
    // converted to the field type; keepFraction: a floating value in an integer column stays one
    QVariant Column(int i, TFieldType type, bool keepFraction = false) const;
    qint64 ColumnInt64(int i) const;
    QString ColumnName(int i) const;
    QString ColumnTable(int i) const;              // origin table or empty
    QString ColumnOrigin(int i) const;             // origin column or empty
    bool ReadsOnly() const;                        // the statement writes nothing
    sqlite3_stmt* Handle() const { return m_stmt; }

private:
    sqlite3_stmt* m_stmt;
    SqlEngine* m_engine;
};

class SqlEngine {
public:
    SqlEngine(const QString& directory);
    ~SqlEngine();

    // Opens (create: makes a new empty database file). Raises EDBEngineError.
    void Open(bool create);
    void Close();
    bool IsOpen() const { return m_db != nullptr; }
    const QString& Directory() const { return m_dir; }

    // Statements.
    SqlStatement Prepare(const QString& sql);
    void Exec(const QString& sql);
    QString Quote(const QString& identifier) const;   // "Knd-Nr."
    QString TextCollation() const { return QStringLiteral("HOTELDE"); }

    // Write transactions: each post is one short transaction unless the user started one.
    void BeginWrite();
    void CommitWrite();
    void RollbackWrite();
    void StartTransaction();
    void Commit();
    void Rollback();
    bool InTransaction() const { return m_userTransaction; }

    // Layout.
    const TableMeta* FindTable(const QString& name) const;  // extension and case ignored
    const TableMeta& Table(const QString& name) const;      // raises DBIERR_NOSUCHTABLE
    QStringList TableNames() const;
    // Reads the layout again when another connection changed the structure.
    void CheckSchema();
    void CreateTable(const TableDef& def);
    void DropTable(const QString& name);
    void AddField(const QString& table, const FieldDef& field);
    static QString BaseName(const QString& tableName);      // "Buchung.DB" -> "Buchung"
    // Rows of a table as the triggers keep them; -1 when not kept.
    qint64 KeptRowCount(const QString& table);
    // Pairs of period fields (start, end): the first two fields of an index, both dates.
    // The longest period of each is kept for EARLIEST_START in SQL.
    static QList<QPair<QString, QString>> Periods(const TableDef& def);

    // Values between the program's types and storage.
    static QVariant ToStorage(TFieldType type, const QVariant& value);
    static QVariant FromStorage(TFieldType type, const QVariant& stored);
    // The field's default for a new row in the program's type; invalid without one.
    static QVariant DefaultValue(const FieldDef& field);

    // Local SQL: translates quoted "Name.DB" to the table, records "alter table ... add".
    QString TranslateSql(const QString& sql);
    int ExecSql(const QString& sql, const QVariantMap& params);

    // Errors.
    [[noreturn]] void Raise(int rc, const QString& context = {}) const;
    // Engine error code and German message of a library result code (sysErr: errno of an I/O failure).
    int Classify(int rc, int sysErr, QString& message) const;
    [[noreturn]] static void RaiseCode(int code, const QString& message);

    // Record locks seen by other processes on the same directory.
    bool TryLockRecord(int tableId, qint64 rowId);
    void UnlockRecord(int tableId, qint64 rowId);

    // Sessions of this data directory.
    void RegisterSession();
    void UnregisterSession();
    QList<TSessionInfo> Sessions() const;

    // Referential rules on writes.
    // label names a field in messages (its DisplayLabel); without it the field name is used.
    void CheckReferences(const TableMeta& meta, const QVector<QVariant>& storageRow,
                         const std::function<QString(const QString&)>& label = {}) const;
    void CheckReferrers(const TableMeta& meta, const QVector<QVariant>& oldStorageRow,
                        const QVector<QVariant>* newStorageRow) const;

    sqlite3* Handle() const { return m_db; }
    qint64 LastInsertRowId() const;
    void ReleaseStatement(sqlite3_stmt* stmt);
    // Work done by the statements released so far (virtual-machine steps): what a search
    // or a position costs, independent of the machine's speed.
    qint64 StepsTaken() const { return m_stepsTaken; }

private:
    void LoadMeta();
    void CheckFileUnchanged() const;  // raises DBIERR_DBGONE
    void WriteMeta(const TableMeta& meta);
    QString ColumnSql(const FieldDef& f) const;
    void CreateIndexes(const TableDef& def);
    void EnsureExtentTables();
    void KeepExtent(const TableDef& def);
    void KeepExtents();
    void AdviseRandomReads() const;
    QString m_dir;
    QString m_connectionName;
    QSqlDatabase m_qdb;
    sqlite3* m_db = nullptr;
    QHash<QString, sqlite3_stmt*> m_cache;
    QHash<QString, TableMeta> m_tables;   // lower-case base name -> layout
    int m_writeDepth = 0;
    qint64 m_schemaVersion = -1;
    bool m_userTransaction = false;
    int m_sessionFd = -1;
    QString m_sessionFile;
    QString m_lockFile;
    QHash<quint64, int> m_heldLocks;      // lock offset -> count in this engine
    quint64 m_fileDevice = 0, m_fileInode = 0; // the database file as opened
    qint64 m_stepsTaken = 0;
};

// German case-insensitive comparison (ä like a, ö like o, ü like u, ß like ss).
int GermanCompare(const QString& a, const QString& b);
