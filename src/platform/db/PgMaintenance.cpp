// The reorganisation and the backup of the server engine: checks against the server's
// catalogue and through forced index scans, rebuilds in one transaction with a savepoint
// per row, the space given back by VACUUM outside any transaction, and snapshots as an
// embedded database copied in one repeatable-read transaction.
#include "PgEngine.h"
#include "DbUtil.h"
#include "SystemErrors.h"

#include <QScopeGuard>
#include <QFileInfo>
#include <QSet>
#include <QTemporaryDir>

#include <algorithm>

#include <libpq-fe.h>

namespace {

// Calls the progress callback only when one was given, so every caller may pass an empty one.
void Report(const SqlEngine::MaintenanceProgress& progress, SqlEngine::MaintenancePhase phase, int position)
{
    if (progress)
        progress(phase, position);
}

// "a""b" -> a"b
QString Unquoted(const QString& quoted)
{
    // The row id is kept quoted in m_dialect.rowId, while the catalogue's attname holds the bare
    // name; the queries below compare against this unquoted form.
    return quoted.mid(1, quoted.size() - 2).replace(QLatin1String("\"\""), QLatin1String("\""));
}

// The column type the check expects for a field's storage class; Text falls out of the switch to
// "text". CheckTable compares with startsWith against format_type, so a catalogue type that merely
// begins with these words also counts as matching.
QString ServerType(TFieldType type)
{
    switch (dbutil::StorageOf(type)) {
    case dbutil::Storage::Integer: return QStringLiteral("bigint");
    case dbutil::Storage::Real: return QStringLiteral("double precision");
    case dbutil::Storage::Bytes: return QStringLiteral("bytea");
    case dbutil::Storage::Text: break;
    }
    return QStringLiteral("text");
}

// An engine Exception gives its own message; any other exception gives what() read as local 8-bit
// text.
QString ErrorText(const std::exception& e)
{
    return dynamic_cast<const Exception*>(&e) ? static_cast<const Exception&>(e).Message() : QString::fromLocal8Bit(e.what());
}

// The values of row stand in the order of fieldIndex. A row fails only when a sized text field
// with a size above 0 holds a longer non-null value. For example, with size 10 a 12-character
// value fails, while a null or a field of size 0 always fits.
bool FitsLayout(const TableDef& def, const QList<int>& fieldIndex, const QVariantList& row)
{
    for (int c = 0; c < fieldIndex.size(); ++c) {
        const FieldDef& f = def.fields.at(fieldIndex.at(c));
        if (SqlEngine::IsSizedText(f.type) && f.size > 0 && !dbutil::IsNullValue(row.at(c)) && row.at(c).toString().size() > f.size)
            return false;
    }
    return true;
}

} // namespace

// The base class fills info first; its false is passed on and nothing is asked of the server.
bool PgEngine::GetTableInfo(const QString& table, TableInfo& info)
{
    if (!SqlEngine::GetTableInfo(table, info))
        return false;
    // Fields and indexes as the server keeps them; the row id with its key and the indexes over the
    // case folding are the engine's own.
    const QString t = Quote(Table(table).def.name);
    // Columns with attnum <= 0, dropped columns and the row id column are not counted.
    SqlStatement fields = Prepare(QStringLiteral("SELECT count(*) FROM pg_attribute WHERE attrelid = to_regclass(?) "
                                                 "AND attnum > 0 AND NOT attisdropped AND attname <> ?"));
    fields.BindAll({t, Unquoted(m_dialect.rowId)});
    // A query that yields no row counts as 0.
    info.FieldCount = fields.Step() ? static_cast<int>(fields.ColumnInt64(0)) : 0;
    // The primary key and the indexes over expressions (those over the case folding) are left out
    // of the count.
    SqlStatement indexes = Prepare(QStringLiteral("SELECT count(*) FROM pg_index WHERE indrelid = to_regclass(?) AND NOT indisprimary "
                                                  "AND indexprs IS NULL"));
    indexes.BindAll({t});
    info.IndexCount = indexes.Step() ? static_cast<int>(indexes.ColumnInt64(0)) : 0;
    return true;
}

// The answer limit is raised for the whole check, and the scope guard puts it back on every exit,
// a throw included.
SqlEngine::TableCheck PgEngine::CheckTable(const QString& table, const MaintenanceProgress& progress)
{
    const int limit = std::exchange(m_answerLimit, kMaintenanceAnswerLimitMs);
    const auto restoreLimit = qScopeGuard([&] { m_answerLimit = limit; });
    // The check opens its own transaction with BEGIN, so it is refused while the user's
    // transaction or a write is open.
    if (m_userTransaction || m_writeDepth > 0)
        RaiseCode(DBIERR_ENGINE, QStringLiteral("Während einer Transaktion kann keine Tabelle geprüft werden."));
    const TableMeta meta = Table(table);
    const TableDef& def = meta.def;
    const QString t = Quote(def.name);
    const QString rowId = m_dialect.rowId;
    TableCheck result;
    // One snapshot for all counts; a failing step is undone to its savepoint and the check goes on.
    Run("BEGIN ISOLATION LEVEL REPEATABLE READ, READ ONLY");
    // Runs one step under a savepoint and returns an empty text on success or the error text on
    // failure. The rollback to the savepoint leaves the outer transaction usable and also undoes
    // the step's SET LOCAL settings. The result of that rollback is freed without being checked.
    auto guarded = [&](const std::function<void()>& step) -> QString {
        Run("SAVEPOINT hotel_check");
        try {
            step();
            Run("RELEASE SAVEPOINT hotel_check");
            return QString();
        } catch (const std::exception& e) {
            PQclear(ExecNow("ROLLBACK TO SAVEPOINT hotel_check; RELEASE SAVEPOINT hotel_check"));
            return ErrorText(e);
        }
    };
    try {
        // The stored layout against the server's catalogue.
        Report(progress, mpHeader, 0);
        // Keys are lower-cased names, so the layout's fields match the server's columns regardless
        // of case.
        QHash<QString, QString> columns; // lower-case name -> type
        {
            SqlStatement st = Prepare(QStringLiteral("SELECT attname, format_type(atttypid, atttypmod) FROM pg_attribute "
                                                     "WHERE attrelid = to_regclass(?) AND attnum > 0 AND NOT attisdropped"));
            st.BindAll({t});
            while (st.Step())
                if (st.Column(0).toString() != Unquoted(rowId))
                    columns.insert(st.Column(0).toString().toLower(), st.Column(1).toString());
        }
        // No column other than the row id means the table is missing. Every later step tests
        // columns.isEmpty() and is skipped.
        if (columns.isEmpty()) {
            result.Found(clNotRebuildable, QStringLiteral("Die Tabelle fehlt in der Datenbank."));
        } else {
            QSet<QString> inLayout;
            for (const FieldDef& f : def.fields) {
                inLayout.insert(f.name.toLower());
                const auto found = columns.constFind(f.name.toLower());
                // A missing column cannot be rebuilt, while a column of another type can be
                // repaired by the rebuild.
                if (found == columns.constEnd())
                    result.Found(clNotRebuildable, QStringLiteral("Das Feld \"%1\" fehlt in der Tabelle.").arg(f.name));
                else if (!found->startsWith(ServerType(f.type)))
                    result.Found(clRepairable, QStringLiteral("Das Feld \"%1\" hat in der Tabelle den Typ %2 statt %3.")
                                                   .arg(f.name, *found, ServerType(f.type)));
            }
            // Columns the server holds that the layout does not describe.
            for (auto it = columns.constBegin(); it != columns.constEnd(); ++it)
                if (!inLayout.contains(it.key()))
                    result.Found(clNotRebuildable, QStringLiteral("Das Feld \"%1\" ist im Aufbau der Tabelle nicht beschrieben.").arg(it.key()));
        }
        Report(progress, mpHeader, 100);

        // Indexes: every one the layout names, usable, and holding every row.
        Report(progress, mpIndexes, 0);
        // The row count from the heap read, used as the denominator of the data progress and
        // compared against the rows actually read.
        qint64 total = 0;
        if (!columns.isEmpty()) {
            struct Present {
                bool valid;
                bool unique;
                QString definition;
            };
            // valid requires the index to be both valid and ready. The definition is the server's
            // CREATE INDEX text.
            QHash<QString, Present> present; // by index name
            {
                SqlStatement st = Prepare(QStringLiteral("SELECT c.relname, i.indisvalid AND i.indisready, i.indisunique, "
                                                         "pg_get_indexdef(i.indexrelid) FROM pg_index i "
                                                         "JOIN pg_class c ON c.oid = i.indexrelid WHERE i.indrelid = to_regclass(?)"));
                st.BindAll({t});
                while (st.Step())
                    present.insert(st.Column(0).toString(), {st.ColumnInt64(1) != 0, st.ColumnInt64(2) != 0, st.Column(3).toString()});
            }
            // The rows as the table holds them: their number and the sum of their row ids.
            QPair<qint64, qint64> inTable{0, 0};
            // Index, index-only and bitmap scans are barred, so the count and the sum of row ids
            // come from the table's own storage and not from any index.
            const QString tableError = guarded([&] {
                Run("SET LOCAL enable_indexscan = off; SET LOCAL enable_indexonlyscan = off; SET LOCAL enable_bitmapscan = off");
                SqlStatement st = Prepare(QStringLiteral("SELECT count(*), coalesce(sum(%1), 0) FROM %2").arg(rowId, t));
                if (st.Step())
                    inTable = {st.ColumnInt64(0), st.ColumnInt64(1)};
                Run("RESET enable_indexscan; RESET enable_indexonlyscan; RESET enable_bitmapscan");
            });
            // After a failure inTable stays {0, 0}, so total is 0.
            total = inTable.first;
            // A storage error is clManual. That level also skips the row read below, which runs
            // only below clManual.
            if (!tableError.isEmpty())
                result.Found(clManual, QStringLiteral("Speicher der Tabelle beschädigt: %1").arg(tableError));
            struct Expected {
                QString suffix;
                QStringList fields;
                bool caseInsensitive;
                bool withRowId;
                bool unique;
            };
            QList<Expected> expected;
            // The primary key is expected as a unique index with the suffix PK. Each non-unique
            // index carries the row id as its last key (withRowId = !unique).
            if (!def.primaryKey.isEmpty())
                expected.append({QStringLiteral("PK"), def.primaryKey, false, false, true});
            for (const IndexDef& i : def.indexes)
                expected.append({i.name, i.fields, i.caseInsensitive, !i.unique, i.unique});
            int done = 0;
            for (const Expected& e : std::as_const(expected)) {
                // With 4 expected indexes the positions reported are 0, 25, 50 and 75.
                Report(progress, mpIndexes, static_cast<int>(done++ * 100 / expected.size()));
                const QString name = IndexName(def.name, e.suffix);
                const auto found = present.constFind(name);
                if (found == present.constEnd()) {
                    result.Found(clRepairable, QStringLiteral("Der Index \"%1\" fehlt.").arg(e.suffix));
                    continue;
                }
                // The keys as the index is made (CreateIndexes), in the server's own words without quotes.
                QStringList order;
                // Rebuilds the key list the way CreateIndexes writes it. A field the layout cannot
                // find is quoted as it is written, and COLLATE hotelde applies only to
                // case-insensitive text fields.
                for (const QString& field : e.fields) {
                    const int c = meta.ColumnIndex(field);
                    QString term = Quote(c >= 0 ? def.fields.at(c).name : field);
                    if (e.caseInsensitive && c >= 0 && dbutil::IsTextType(def.fields.at(c).type))
                        term += QStringLiteral(" COLLATE hotelde");
                    order << term + QStringLiteral(" NULLS FIRST");
                }
                if (e.withRowId)
                    order << rowId;
                // Quotes are removed on both sides, so the quoting of pg_get_indexdef cannot cause
                // a mismatch. For example, a non-unique case-insensitive index on the text field
                // Name must end with " USING btree (Name COLLATE hotelde NULLS FIRST, <row id>)".
                const QString keys = order.join(QLatin1String(", ")).remove(QLatin1Char('"'));
                const QString made = QString(found->definition).remove(QLatin1Char('"'));
                // Invalidity is reported before the layout comparison, and only an index that
                // passes both is scanned.
                if (!found->valid) {
                    result.Found(clRepairable, QStringLiteral("Index beschädigt: Der Index \"%1\" ist ungültig.").arg(e.suffix));
                } else if (found->unique != e.unique || !made.endsWith(QStringLiteral(" USING btree (%1)").arg(keys))) {
                    result.Found(clRepairable, QStringLiteral("Der Index \"%1\" entspricht nicht dem Aufbau der Tabelle.").arg(e.suffix));
                } else if (tableError.isEmpty()) {
                    // Read in the index's order with every other way barred: what the index holds.
                    const QString scan = QStringLiteral("SELECT %1 FROM %2 ORDER BY %3").arg(rowId, t, order.join(QLatin1String(", ")));
                    // -1 never equals a real count, so a scan that did not finish shows as a
                    // difference.
                    QPair<qint64, qint64> inIndex{-1, -1};
                    bool usedIndex = false;
                    const QString error = guarded([&] {
                        // With sequential scans, bitmap scans and sorting barred, the ORDER BY can
                        // only be served by an index scan. EXPLAIN then shows whether that index
                        // is this one.
                        Run("SET LOCAL enable_seqscan = off; SET LOCAL enable_bitmapscan = off; SET LOCAL enable_sort = off");
                        {
                            SqlStatement plan = Prepare(QStringLiteral("EXPLAIN ") + scan);
                            while (plan.Step())
                                usedIndex = usedIndex || plan.Column(0).toString().contains(name);
                        }
                        if (usedIndex) {
                            // The sum of row ids catches an index that holds the right number of
                            // rows but not the same rows.
                            SqlStatement st = Prepare(QStringLiteral("SELECT count(*), coalesce(sum(s.%1), 0) FROM (%2) s").arg(rowId, scan));
                            if (st.Step())
                                inIndex = {st.ColumnInt64(0), st.ColumnInt64(1)};
                        }
                        Run("RESET enable_seqscan; RESET enable_bitmapscan; RESET enable_sort");
                    });
                    if (!error.isEmpty())
                        result.Found(clRepairable, QStringLiteral("Index beschädigt: %1").arg(error));
                    else if (usedIndex && inIndex != inTable)
                        result.Found(clRepairable, QStringLiteral("Index beschädigt: Der Index \"%1\" enthält %2 von %3 Datensätzen.")
                                                       .arg(e.suffix).arg(inIndex.first).arg(inTable.first));
                }
            }
        }
        Report(progress, mpIndexes, 100);

        // Rows: every one readable, every value fitting its field, every reference finding its row.
        Report(progress, mpData, 0);
        // Rows are read only when the table exists and nothing at clManual or worse was found.
        if (result.level < clManual && !columns.isEmpty()) {
            QStringList cols{rowId};
            QList<const FieldDef*> read;
            // Only fields the server actually has are read. Column 0 is the row id, so field i is
            // read from column i + 1.
            for (const FieldDef& f : def.fields)
                if (columns.contains(f.name.toLower())) {
                    cols << Quote(f.name);
                    read << &f;
                }
            qint64 count = 0;
            const QString error = guarded([&] {
                SqlStatement rows = Prepare(QStringLiteral("SELECT %1 FROM %2").arg(cols.join(QLatin1Char(',')), t));
                while (rows.Step()) {
                    ++count;
                    for (int i = 0; i < read.size(); ++i) {
                        const FieldDef& f = *read.at(i);
                        const QVariant v = rows.Column(i + 1);
                        if (!dbutil::IsNullValue(v) && IsSizedText(f.type) && f.size > 0 && v.toString().size() > f.size)
                            result.Found(clRepairable, QStringLiteral("Datensatz %1: Der Wert von \"%2\" ist länger als %3 Zeichen.")
                                                           .arg(rows.ColumnInt64(0)).arg(f.name).arg(f.size));
                    }
                    // Progress is reported every 500 rows and capped at 100.
                    if (total > 0 && count % 500 == 0)
                        Report(progress, mpData, static_cast<int>(std::min<qint64>(100, count * 100 / total)));
                }
            });
            // Fewer rows read than counted, or an error, makes the result clIncomplete. The error
            // text may be empty when only the count differs.
            if (!error.isEmpty() || count != total)
                result.Found(clIncomplete, QStringLiteral("Nur %1 von %2 Datensätzen konnten gelesen werden (%3).")
                                               .arg(count).arg(total).arg(error));
            for (const ReferenceDef& r : def.references) {
                const TableMeta* master = FindTable(r.masterTable);
                // Skipped when the reference is not checked, the master table is unknown, or the
                // two field lists differ in length.
                if (!r.checkValue || !master || r.fields.size() != r.masterFields.size())
                    continue;
                QStringList filled, match;
                for (int i = 0; i < r.fields.size(); ++i) {
                    const int c = meta.ColumnIndex(r.fields.at(i));
                    // In a text field an empty string counts as no reference, the same as null.
                    const bool text = c >= 0 && dbutil::StorageOf(def.fields.at(c).type) == dbutil::Storage::Text;
                    filled << (text ? QStringLiteral("d.%1 IS NOT NULL AND d.%1 <> ''") : QStringLiteral("d.%1 IS NOT NULL"))
                                  .arg(Quote(r.fields.at(i)));
                    match << QStringLiteral("m.%1 = d.%2").arg(Quote(r.masterFields.at(i)), Quote(r.fields.at(i)));
                }
                // The value stays -1 when the guarded count failed, which is reported as
                // incomplete rather than as orphans.
                qint64 orphans = -1;
                guarded([&] {
                    SqlStatement st = Prepare(QStringLiteral("SELECT count(*) FROM %1 d WHERE %2 AND NOT EXISTS (SELECT 1 FROM %3 m WHERE %4)")
                                                  .arg(t, filled.join(QLatin1String(" AND ")), Quote(master->def.name),
                                                       match.join(QLatin1String(" AND "))));
                    if (st.Step())
                        orphans = st.ColumnInt64(0);
                });
                if (orphans < 0)
                    result.Found(clIncomplete, QStringLiteral("Die Verweise auf die Tabelle \"%1\" konnten nicht geprüft werden.")
                                                   .arg(master->def.paradoxName));
                else if (orphans > 0)
                    result.Found(clRepairable, QStringLiteral("%1 Datensätze verweisen auf fehlende Einträge der Tabelle \"%2\".")
                                                   .arg(orphans).arg(master->def.paradoxName));
            }
        }
        Report(progress, mpData, 100);
        // The read-only transaction is committed. The catch rolls it back and rethrows any failure
        // that did not happen inside a savepoint.
        Run("COMMIT");
    } catch (...) {
        PQclear(ExecNow("ROLLBACK"));
        throw;
    }
    return result;
}

void PgEngine::RebuildTable(const TableDef& def, const QString& backupFile, const QString& keyViolFile,
                            const QString& problemFile, const MaintenanceProgress& progress)
{
    // The same answer limit and transaction refusal as CheckTable, because the rebuild starts its
    // own transaction.
    const int limit = std::exchange(m_answerLimit, kMaintenanceAnswerLimitMs);
    const auto restoreLimit = qScopeGuard([&] { m_answerLimit = limit; });
    if (m_userTransaction || m_writeDepth > 0)
        RaiseCode(DBIERR_ENGINE, QStringLiteral("Während einer Transaktion kann keine Tabelle reorganisiert werden."));
    Report(progress, mpRebuild, 0);
    const QString t = Quote(Table(def.name).def.name);
    // The columns the table has on the server, the row id left out.
    QStringList stored;
    {
        // The server's columns in their stored order, without the row id.
        SqlStatement st = Prepare(QStringLiteral("SELECT attname FROM pg_attribute WHERE attrelid = to_regclass(?) "
                                                 "AND attnum > 0 AND NOT attisdropped AND attname <> ? ORDER BY attnum"));
        st.BindAll({t, Unquoted(m_dialect.rowId)});
        while (st.Step())
            stored << st.Column(0).toString();
    }
    QStringList cols, quoted, marks;
    QList<int> fieldIndex, storedIndex;
    // Only fields found on the server under their exact name are carried over. For example, with
    // fields A, B, C and stored columns C, A, the result is cols A, C with fieldIndex 0, 2 and
    // storedIndex 1, 0.
    for (int i = 0; i < def.fields.size(); ++i) {
        const int s = static_cast<int>(stored.indexOf(def.fields.at(i).name));
        if (s < 0)
            continue;
        cols << def.fields.at(i).name;
        quoted << Quote(def.fields.at(i).name);
        marks << QStringLiteral("?");
        fieldIndex << i;
        storedIndex << s;
    }
    // Reading, dropping, recreating and inserting all happen in one transaction, so a failure
    // leaves the table as it was.
    StartTransaction();
    try {
        // The copy that the rows come back from, kept after the run.
        QStringList readCols;
        for (const QString& c : std::as_const(stored))
            readCols << Quote(c);
        QList<QVariantList> rows;
        // With no column besides the row id, no row is read and the backup is written empty.
        if (!readCols.isEmpty()) {
            // Every row is held in memory, in row id order, because the table is dropped before
            // any row is written back.
            SqlStatement read = Prepare(QStringLiteral("SELECT %1 FROM %2 ORDER BY %3").arg(readCols.join(QLatin1Char(',')), t, m_dialect.rowId));
            while (read.Step()) {
                QVariantList row;
                for (int c = 0; c < stored.size(); ++c)
                    row << read.Column(c);
                rows << row;
            }
        }
        // The backup is written before the drop.
        WriteWorkRows(backupFile, def.name, stored, rows, true);

        // The layout is created without its rows, so only the rows read back fill the new table.
        TableDef layout = def;
        layout.rows.clear();
        DropTable(def.name);
        CreateTable(layout);
        const QString insert = QStringLiteral("INSERT INTO %1 (%2) VALUES (%3)")
                                   .arg(Quote(def.name), quoted.join(QLatin1Char(',')), marks.join(QLatin1Char(',')));
        QList<QVariantList> keyViols, problems;
        qint64 done = 0;
        // Each row is put into cols order through storedIndex. The row id is not among the
        // inserted columns.
        for (const QVariantList& row : std::as_const(rows)) {
            QVariantList values;
            for (const int s : std::as_const(storedIndex))
                values << row.at(s);
            // Rows that do not fit the layout go to the problem file and are not inserted.
            if (!FitsLayout(def, fieldIndex, values)) {
                problems << values;
            } else if (!cols.isEmpty()) {
                // Each insert has its own write scope, so a key violation undoes only that row.
                // Any other engine error is rethrown and aborts the whole rebuild.
                BeginWrite();
                try {
                    SqlStatement st = Prepare(insert);
                    st.BindAll(values);
                    st.Execute();
                    CommitWrite();
                } catch (const EDBEngineError& e) {
                    RollbackWrite();
                    if (e.ErrorCode() != DBIERR_KEYVIOL)
                        throw;
                    keyViols << values;
                }
            }
            // done is at least 1 here, so rows.size() is never 0 in the division. Progress is
            // reported every 200 rows.
            if (++done % 200 == 0)
                Report(progress, mpRebuild, static_cast<int>(done * 100 / rows.size()));
        }
        // Both files list their values in cols order.
        WriteWorkRows(keyViolFile, def.name, cols, keyViols, true);
        WriteWorkRows(problemFile, def.name, cols, problems, true);
        Commit();
    } catch (...) {
        // A failing rollback is swallowed so that the original exception is the one that
        // propagates. LoadMeta then reloads the table descriptions that the drop and create had
        // changed.
        try {
            Rollback();
        } catch (...) {
        }
        LoadMeta();
        throw;
    }
    // ANALYZE runs after the commit, outside the transaction.
    Run(QStringLiteral("ANALYZE %1").arg(Quote(def.name)).toUtf8().constData());
    Report(progress, mpRebuild, 100);
}

void PgEngine::Compact()
{
    // The same answer limit and refusal as the other maintenance calls; each VACUUM may take long
    // over a whole table.
    const int limit = std::exchange(m_answerLimit, kMaintenanceAnswerLimitMs);
    const auto restoreLimit = qScopeGuard([&] { m_answerLimit = limit; });
    if (m_userTransaction || m_writeDepth > 0)
        RaiseCode(DBIERR_ENGINE, QStringLiteral("Während einer Transaktion kann die Datenbank nicht verdichtet werden."));
    // VACUUM refuses to run inside a transaction: one statement per table, each its own.
    for (const QString& name : TableNames())
        Run(QStringLiteral("VACUUM (FULL, ANALYZE) %1").arg(Quote(Table(name).def.name)).toUtf8().constData());
}

// Builds an embedded database in a temporary folder beside the target. It fills that database from
// a second server connection inside one read-only snapshot, then takes the embedded file as the
// target.
void PgEngine::SnapshotInto(const QString& target)
{
    // beside the target: the caller's work folder, removed with it
    QTemporaryDir work(QFileInfo(target).absolutePath() + QStringLiteral("/server-XXXXXX"));
    if (!work.isValid())
        RaiseCode(DBIERR_ENGINE, QStringLiteral("Das temporäre Verzeichnis kann nicht angelegt werden: %1").arg(SystemErrorText(work.errorString())));
    // The empty embedded database receives the copy.
    TDatabase::CreateDatabase(work.path(), {});
    {
        // A separate database on the same directory gives the copy its own engine and connection,
        // so the transaction below touches nothing of this engine. The cast below relies on this
        // directory opening the server engine.
        TDatabase source;
        source.SetDatabaseName(QStringLiteral("dbSnapshotSource"));
        source.SetDirectory(m_dir);
        source.Open();
        TDatabase copy;
        copy.SetDatabaseName(QStringLiteral("dbSnapshotCopy"));
        copy.SetDirectory(work.path());
        copy.Open();
        // Every table read in one snapshot: rows posted meanwhile are wholly in or wholly out.
        auto* server = static_cast<PgEngine*>(source.Engine());
        // Set without being restored, because this engine ends with the block.
        server->m_answerLimit = kMaintenanceAnswerLimitMs;
        server->Run("BEGIN ISOLATION LEVEL REPEATABLE READ, READ ONLY");
        try {
            // The schema is checked inside the snapshot, so the layout and the rows come from the
            // same moment.
            server->CheckSchema();
            CopyDatabaseRows(source, copy);
            server->Run("COMMIT");
        } catch (...) {
            // On failure the snapshot transaction is rolled back without its result being checked,
            // and the error is rethrown.
            PQclear(server->ExecNow("ROLLBACK"));
            throw;
        }
    }
    // Runs after the block, once both databases are out of scope; the temporary folder is removed
    // when work goes out of scope.
    SnapshotEmbeddedFile(TDatabase::DatabaseFile(work.path()), target);
}
