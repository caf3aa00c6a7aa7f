#pragma once
// The server engine: the tables of a data directory on a PostgreSQL server named
// by the directory's "hotel-server.ini", for workstations on several machines.
// Each row carries an explicit row id; record locks and sessions are advisory
// locks of the workstation's connection, so they end with it. A read statement is
// a cursor of the server, fetched in batches as it is stepped, so that a large result
// is never read whole at its opening.
#include "SqlEngine.h"

#include <QElapsedTimer>
#include <QSet>

#include <algorithm>
#include <deque>
#include <vector>

struct pg_conn;
struct pg_result;

class PgEngine;

// With HOTEL_PG_TRACE set, each exchange that waits for the server is written to standard
// error with its time and rows, so that the round trips of an opening can be counted.
class PgExchangeTrace {
public:
    explicit PgExchangeTrace(const char* kind) : m_kind(kind)
    {
        if (Enabled()) m_timer.start();
    }
    void Done(const QByteArray& sql, const pg_result* last) const
    {
        if (Enabled()) Write(sql, last);
    }
    static bool Enabled()
    {
        static const bool on = qEnvironmentVariableIsSet("HOTEL_PG_TRACE");
        return on;
    }

private:
    void Write(const QByteArray& sql, const pg_result* last) const;
    const char* m_kind;
    QElapsedTimer m_timer;
};

class PgCursor final : public SqlCursor {
public:
    PgCursor(PgEngine* engine, QString name, QString sql, QByteArray serverSql, int paramCount, QHash<QString, int> named);
    ~PgCursor() override;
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
    void Reset();
    const QString& Sql() const { return m_sql; }
    const QString& Name() const { return m_name; }
    const QByteArray& ServerSql() const { return m_serverSql; }
    // the statement exists on the server (it is prepared with its first run on this connection)
    bool Prepared() const;
    void SetPrepared();
    void SetEngine(PgEngine* engine) { m_engine = engine; }
    // A read declared as a cursor on the server and fetched in batches.
    bool Streams() const { return m_streams; }

private:
    friend class PgEngine;
    void Run();
    // Takes a result (or none) as the one read from; its column count and types kept at hand.
    void Take(pg_result* result);
    const char* Value(int i) const;
    // Rows of the first fetch: as many as the statement's last result held, so that a result
    // of the size seen before comes in one exchange; a large one still opens with little read.
    int FirstBatch() const;
    const pg_result* Description() const; // the result, or the statement's description before it ran
    PgEngine* m_engine;
    QString m_name;   // of the prepared statement on the server
    QString m_sql;    // as the layer wrote it (the cache key)
    QByteArray m_serverSql; // as the server reads it
    int m_preparedOn = 0; // the engine's connection it was prepared on (0: none)
    QHash<QString, int> m_named;
    std::vector<QByteArray> m_values;
    std::vector<bool> m_null;
    std::vector<int> m_formats;
    pg_result* m_result = nullptr;
    int m_rows = 0;               // of m_result
    std::vector<unsigned int> m_types; // of m_result's columns
    mutable pg_result* m_description = nullptr;
    int m_row = -1;
    bool m_ran = false;
    // the cursor on the server (Streams() only)
    bool m_streams = false;
    bool m_declared = false;  // declared on the server and not closed
    bool m_more = false;      // the last batch was full: more rows may follow
    bool m_ended = false;     // ended by a rollback or a lost connection before it was read to the end
    int m_declaredOn = 0;     // the connection it was declared on
    int m_scope = 0;          // the transaction scope it was declared in; 0: held past its commit
    int m_batch = 0;          // rows of the next fetch
    qint64 m_read = 0;        // rows fetched since the opening
    qint64 m_lastRows = 0;    // rows of the last result read to its end
};

class PgEngine final : public SqlEngine {
public:
    explicit PgEngine(const QString& directory);
    ~PgEngine() override;

    void Open(bool create) override;
    void Close() override;
    // also while the connection is lost: the next action makes a new one
    bool IsOpen() const override { return m_conn != nullptr || m_lost; }
    void Discard() override;

    SqlStatement Prepare(const QString& sql) override;
    void ReleaseCursor(SqlCursor* cursor) override;

    void BeginWrite() override;
    void CommitWrite() override;
    void RollbackWrite() override;
    bool UndoesFailedWrites() const override { return true; } // a savepoint inside the user's transaction
    void StartTransaction() override;
    void Commit() override;
    void Rollback() override;

    void CreateTable(const TableDef& def) override;
    void DropTable(const QString& name) override;
    void RowsLoaded(const QStringList& tables) override;
    void AddField(const QString& table, const FieldDef& field) override;
    qint64 KeptRowCount(const QString&) override { return -1; }
    qint64 NextNumber(const TableMeta& meta, const QString& field) override;
    QString TranslateSql(const QString& sql) override;
    QList<SqlTerm> TextMatchIgnoringCase(const QString& column, const QString& key, bool prefix) const override;

    bool TryLockRecord(int tableId, qint64 rowId) override;
    void UnlockRecord(int tableId, qint64 rowId) override;
    bool TryLockRecords(int tableId, const QList<qint64>& rowIds) override;
    void TryLockRecordAhead(int tableId, qint64 rowId) override;
    bool RecordLockTaken() override;
    void UnlockRecords(int tableId, const QList<qint64>& rowIds) override;
    void InsertRows(const TableMeta& meta, const QList<QVector<QVariant>>& storageRows) override;
    void CheckExists(const ReferenceCheck& check) const override;

    void RegisterSession() override;
    void UnregisterSession() override;
    QList<TSessionInfo> Sessions() const override;

    // The reorganisation and the backup (PgMaintenance.cpp).
    TableCheck CheckTable(const QString& table, const MaintenanceProgress& progress) override;
    void RebuildTable(const TableDef& def, const QString& backupFile, const QString& keyViolFile,
                      const QString& problemFile, const MaintenanceProgress& progress) override;
    void Compact() override;
    void SnapshotInto(const QString& target) override;
    bool GetTableInfo(const QString& table, TableInfo& info) override;

    // Raises the engine error of a failed result (and frees it).
    [[noreturn]] void RaiseResult(pg_result* result, const QString& sql = {}) const;
    // Runs a statement of the cache; its first run prepares it on the server in the same exchange.
    pg_result* Execute(PgCursor& cursor, int count, const char* const* values, const int* lengths, const int* formats);
    // The description of a statement that has not run yet.
    pg_result* Describe(PgCursor& cursor);
    // A read statement declared as a cursor (in a read transaction of its own when none is
    // open) and its first batch fetched; the batch.
    pg_result* OpenCursor(PgCursor& cursor, int count, const char* const* values, const int* lengths, const int* formats);
    // The cursor's next batch.
    pg_result* FetchMore(PgCursor& cursor);
    // The cursor closed on the server; never raises.
    void CloseCursor(PgCursor& cursor);
    // Table and column names of a result column's origin.
    void LearnOrigins(const pg_result* description) const;
    QString OriginTable(unsigned int tableOid) const;
    QString OriginColumn(unsigned int tableOid, int column) const;

    // A database of this program on the server named by the directory.
    static bool HasDatabase(const QString& directory);

    qint64 ExchangesTaken() const override { return m_exchanges; }

    // The number of the connection in use: a new one after each reconnection.
    int ConnectionNo() const { return m_connectionNo; }
    // How long an answer of the server may take before the server counts as not answering
    // (a wait for another connection's lock excepted).
    static constexpr int kAnswerLimitMs = 5000;
    // The reorganisation's and the backup's statements may run long over whole tables.
    static constexpr int kMaintenanceAnswerLimitMs = 60000;

protected:
    QString SchemaVersionSql() const override;
    void LayoutLoaded() override;

private:
    // Connection set-up, waiting and reconnection (PgConnection.cpp).
    // true: the connection of an engine closed before was taken over (never with fresh)
    bool Connect(bool fresh = false);
    // Waits for the server's answer to what was sent; gives the connection up (and raises)
    // when the server does not answer in time.
    void AwaitAnswer();
    // Whether this connection's server process waits for a lock (asked on a connection of its own).
    bool WaitsForLock() const;
    [[noreturn]] void GiveUpConnection();
    // Before an exchange that starts something new: a lost connection is made again when
    // no transaction was open (sessions and record locks taken again), else raises.
    void EnsureConnected();
    void Reconnect();
    // One statement (text, several allowed) sent and its last result read within the answer limit.
    pg_result* ExecNow(const char* sql);
    pg_result* LastResult();

    void OpenConnected(bool create);
    void Finish();   // ends the connection
    // Sends a statement without waiting for its answer, which is read with the next exchange:
    // the start of a write, the release of a lock. A failure that matters is raised then.
    void SendAhead(const QByteArray& sql, bool failureMatters, const QList<QByteArray>& params = {});
    void SendAhead(const QByteArray& sql, bool failureMatters, int count, const char* const* values, const int* lengths,
                   const int* formats);
    std::vector<pg_result*> ReadToSync();
    // The result an exchange ends with (complete: every statement answered), the others cleared;
    // the first failure, or a missing answer, is raised (after ending the read transaction when
    // endsRead: a cursor's exchange).
    pg_result* LastOfExchange(pg_result* aheadFailure, const std::vector<pg_result*>& results, bool complete,
                              const PgCursor& cursor, bool endsRead);
    // Something sent ahead whose failure matters is unread (a write's start, a lock).
    bool AheadMatters() const
    {
        return std::any_of(m_ahead.begin(), m_ahead.end(), [](const Ahead& a) { return a.matters; });
    }
    // Reads the answers to what was sent ahead; the first failure that matters (to be freed) or nullptr.
    pg_result* ReadAhead();
    // Every answer read and pipeline mode left, for a call that waits for its answer.
    void Settle(bool raise = true);
    void BumpSchema();
    void WriteMeta(const TableMeta& meta);
    QString ColumnSql(const FieldDef& f) const;
    QString IndexName(const QString& table, const QString& suffix) const;
    void CreateIndexes(const TableDef& def);
    void ForgetStatements();
    // Transaction scopes seen in statements sent (BEGIN, SAVEPOINT, RELEASE, COMMIT, ROLLBACK):
    // what a cursor declared in a scope becomes when the scope ends.
    void Track(const QByteArray& sql);
    void EndScopes(int from, bool committed);
    // No transaction open but the one the engine opened for its cursors.
    bool InReadTransaction() const { return !m_scopes.empty() && m_scopes.front().read; }
    // A statement that may run inside the cursors' read transaction (the others end it first).
    static bool FitsReadTransaction(const QByteArray& sql);
    // Ends the cursors' read transaction before anything that writes or starts a transaction:
    // its open cursors are held past the commit.
    void LeaveReadTransaction();
    // Ends the read transaction when no cursor needs it any more.
    void EndIdleReadTransaction();
    // After an error in the read transaction: undone, its cursors ended.
    void AbandonReadTransaction();
    // Every cursor ended (the connection is gone or closed).
    void ForgetCursors();
    // The longest period of each pair of period fields, kept by triggers, for EARLIEST_START.
    void MakePeriodFunctions();
    void KeepPeriods(const TableDef& def);
    void KeepMissingPeriods();
    // The case folding of searches that ignore case, as the embedded engine's German collation
    // folds it, and the indexes over it (made with each table whose index ignores case); schema:
    // the quoted name of the database's schema (empty: asked).
    void MakeFoldFunctions(QString schema = {});
    // The indexes over the folding a table has: name and statement.
    QList<QPair<QString, QString>> FoldIndexes(const TableDef& def) const;
    // Runs one statement without parameters; raises on failure.
    void Run(const char* sql);
    void BeginWriter();
    // A wait for the server's answer begins: counted.
    void Exchange() { ++m_exchanges; }
    bool QueryBool(const QString& sql, const QVariantList& binds);
    pg_conn* m_conn = nullptr;
    QByteArray m_conninfo;
    bool m_lost = false;        // the connection broke or was given up: the next action reconnects
    bool m_reconnecting = false;
    bool m_committing = false;  // the answer awaited is that of a commit
    int m_connectionNo = 0;
    int m_answerLimit = kAnswerLimitMs;
    qint64 m_exchanges = 0;
    // exchanges sent ahead, unread: does a failure matter, is it the answer of a record lock asked
    // ahead, must it find a row (else the write is refused with this text)
    struct Ahead {
        bool matters;
        bool lockAnswer = false;
        QString missing;
    };
    std::deque<Ahead> m_ahead;
    // the failure ReadAhead made of a check that found no row, and its text
    mutable struct {
        const pg_result* result = nullptr;
        QString text;
    } m_refused;
    // the record lock asked ahead: its key, and 1 had, -1 refused, 0 not answered yet
    quint64 m_lockAheadKey = 0;
    int m_lockAhead = 0;
    QHash<QString, PgCursor*> m_cache;
    int m_statementNo = 0;
    int m_writeDepth = 0;
    qint64 m_sessionId = -1;
    QHash<quint64, int> m_heldLocks;   // (table, row) -> count in this engine
    QHash<QString, QString> m_names;   // lower-case field names -> as stored (the first met)
    mutable QHash<unsigned int, QString> m_tableOids;
    mutable QHash<QPair<unsigned int, int>, QString> m_columnNames;
    QList<PgCursor*> m_cursors;         // declared on the server and not closed
    struct Scope {
        int no;
        bool read; // the transaction the engine opened for its cursors
    };
    std::vector<Scope> m_scopes;        // open transaction and savepoints, outermost first
    int m_scopeNo = 0;
    bool m_leaving = false;
    bool m_folds = false;               // the database has the folding functions
};
