#pragma once
// The embedded engine: one SQLite file "hotel.db" in WAL mode inside the data
// directory, for the workstations of one machine. Record locks are POSIX locks
// on a lock file, sessions are locked files in "hotel.sessions".
#include "SqlEngine.h"

#include <QSqlDatabase>

struct sqlite3;
struct sqlite3_stmt;

class SqliteEngine;

class SqliteCursor final : public SqlCursor {
public:
    SqliteCursor(sqlite3_stmt* stmt, SqliteEngine* engine) : m_stmt(stmt), m_engine(engine) {}
    ~SqliteCursor() override;
    void Bind(int index, const QVariant& storageValue) override;
    int ParameterIndex(const QString& name) const override;
    bool Step() override;
    int Changes() const override;
    qint64 InsertedRowId() const override;
    int ColumnCount() const override;
    QVariant Column(int i) const override;
    QVariant Column(int i, TFieldType type, bool keepFraction) const override;
    qint64 ColumnInt64(int i) const override;
    QString ColumnName(int i) const override;
    QString ColumnTable(int i) const override;
    QString ColumnOrigin(int i) const override;
    bool ReadsOnly() const override;
    sqlite3_stmt* Handle() const { return m_stmt; }

private:
    sqlite3_stmt* m_stmt;
    SqliteEngine* m_engine;
};

class SqliteEngine final : public SqlEngine {
public:
    explicit SqliteEngine(const QString& directory);
    ~SqliteEngine() override;

    void Open(bool create) override;
    void Close() override;
    bool IsOpen() const override { return m_db != nullptr; }
    void Discard() override;

    SqlStatement Prepare(const QString& sql) override;
    void ReleaseCursor(SqlCursor* cursor) override;

    void BeginWrite() override;
    void CommitWrite() override;
    void RollbackWrite() override;
    void StartTransaction() override;
    void Commit() override;
    void Rollback() override;

    void CreateTable(const TableDef& def) override;
    void DropTable(const QString& name) override;
    void AddField(const QString& table, const FieldDef& field) override;
    qint64 KeptRowCount(const QString& table) override;
    qint64 NextNumber(const TableMeta& meta, const QString& field) override;

    bool TryLockRecord(int tableId, qint64 rowId) override;
    void UnlockRecord(int tableId, qint64 rowId) override;

    void RegisterSession() override;
    void UnregisterSession() override;
    QList<TSessionInfo> Sessions() const override;

    qint64 StepsTaken() const override { return m_stepsTaken; }

    // The reorganisation and the backup (SqliteMaintenance.cpp).
    TableCheck CheckTable(const QString& table, const MaintenanceProgress& progress) override;
    void RebuildTable(const TableDef& def, const QString& backupFile, const QString& keyViolFile,
                      const QString& problemFile, const MaintenanceProgress& progress) override;
    void Compact() override;
    void SnapshotInto(const QString& target) override;

    // Errors of the library.
    [[noreturn]] void Raise(int rc, const QString& context = {}) const;
    // Engine error code and German message of a library result code (sysErr: errno of an I/O failure).
    int Classify(int rc, int sysErr, QString& message) const;

    sqlite3* Handle() const { return m_db; }

protected:
    QString SchemaVersionSql() const override;

private:
    void CheckFileUnchanged() const;  // raises DBIERR_DBGONE
    void WriteMeta(const TableMeta& meta);
    QString ColumnSql(const FieldDef& f) const;
    void CreateIndexes(const TableDef& def);
    void EnsureExtentTables();
    void KeepExtent(const TableDef& def);
    void KeepExtents();
    void AdviseRandomReads() const;
    void FinalizeCache();
    QString m_connectionName;
    QSqlDatabase m_qdb;
    sqlite3* m_db = nullptr;
    QHash<QString, SqliteCursor*> m_cache;
    int m_writeDepth = 0;
    int m_sessionFd = -1;
    QString m_sessionFile;
    QString m_lockFile;
    QHash<quint64, int> m_heldLocks;      // lock offset -> count in this engine
    quint64 m_fileDevice = 0, m_fileInode = 0; // the database file as opened
    qint64 m_stepsTaken = 0;
};
