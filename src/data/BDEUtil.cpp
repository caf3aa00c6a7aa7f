#include "BDEUtil.h"

#include "DateTime.h"
#include "SqliteEngine.h"
#include "SysUtils.h"

#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSet>

#include <sqlite3.h>

namespace {

QString SqlText(const QString& value)
{
    return QLatin1Char('\'') + QString(value).replace(QLatin1Char('\''), QLatin1String("''")) + QLatin1Char('\'');
}

QString Ident(const QString& name)
{
    return QLatin1Char('"') + QString(name).replace(QLatin1Char('"'), QLatin1String("\"\"")) + QLatin1Char('"');
}

// A statement on a raw connection, finalized when it goes.
class Stmt {
public:
    Stmt(sqlite3* db, const QString& sql) : m_db(db)
    {
        m_rc = sqlite3_prepare_v2(db, sql.toUtf8().constData(), -1, &m_stmt, nullptr);
    }
    ~Stmt() { sqlite3_finalize(m_stmt); }
    bool Ok() const { return m_rc == SQLITE_OK; }
    int Rc() const { return m_rc; }
    // SQLITE_ROW, SQLITE_DONE or an error code.
    int Step()
    {
        if (!m_stmt)
            return m_rc;
        m_rc = sqlite3_step(m_stmt);
        return m_rc;
    }
    QString Text(int i) const { return QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(m_stmt, i))); }
    qint64 Int(int i) const { return sqlite3_column_int64(m_stmt, i); }
    sqlite3_stmt* Handle() const { return m_stmt; }

private:
    sqlite3* m_db;
    sqlite3_stmt* m_stmt = nullptr;
    int m_rc = SQLITE_OK;
};

// Rows appended to a table of a work database (made when missing); raises when it cannot be written.
void WriteWorkRows(const QString& file, const QString& table, const QStringList& columns, const QList<QStringList>& rows)
{
    sqlite3* db = nullptr;
    auto fail = [&](const QString& reason) {
        sqlite3_close(db);
        throw EDBEngineError(DBIERR_ENGINE, QStringLiteral("Die Arbeitsdatei \"%1\" kann nicht geschrieben werden: %2")
                                                .arg(QDir::toNativeSeparators(file), reason));
    };
    if (sqlite3_open_v2(QFile::encodeName(file).constData(), &db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr) != SQLITE_OK)
        fail(QString::fromUtf8(sqlite3_errmsg(db)));
    QStringList cols, marks;
    for (const QString& c : columns) {
        cols << Ident(c);
        marks << QStringLiteral("?");
    }
    const QString sql = QStringLiteral("BEGIN IMMEDIATE; CREATE TABLE IF NOT EXISTS %1 (%2);").arg(Ident(table), cols.join(QLatin1Char(',')));
    if (sqlite3_exec(db, sql.toUtf8().constData(), nullptr, nullptr, nullptr) != SQLITE_OK)
        fail(QString::fromUtf8(sqlite3_errmsg(db)));
    {
        Stmt insert(db, QStringLiteral("INSERT INTO %1 VALUES (%2)").arg(Ident(table), marks.join(QLatin1Char(','))));
        if (!insert.Ok())
            fail(QString::fromUtf8(sqlite3_errmsg(db)));
        for (const QStringList& row : rows) {
            sqlite3_reset(insert.Handle());
            for (int i = 0; i < row.size(); ++i)
                sqlite3_bind_text(insert.Handle(), i + 1, row.at(i).toUtf8().constData(), -1, SQLITE_TRANSIENT);
            if (insert.Step() != SQLITE_DONE)
                fail(QString::fromUtf8(sqlite3_errmsg(db)));
        }
    }
    if (sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr) != SQLITE_OK)
        fail(QString::fromUtf8(sqlite3_errmsg(db)));
    if (sqlite3_close(db) != SQLITE_OK)
        throw EDBEngineError(DBIERR_ENGINE, QStringLiteral("Die Arbeitsdatei \"%1\" kann nicht geschlossen werden.").arg(file));
}

int FieldBytes(const FieldDef& f)
{
    switch (f.type) {
    case TFieldType::ftString:
    case TFieldType::ftFixedChar:
    case TFieldType::ftWideString: return f.size;
    case TFieldType::ftSmallint:
    case TFieldType::ftWord: return 2;
    case TFieldType::ftBoolean: return 1;
    case TFieldType::ftInteger:
    case TFieldType::ftAutoInc:
    case TFieldType::ftDate:
    case TFieldType::ftTime: return 4;
    case TFieldType::ftBlob:
    case TFieldType::ftMemo:
    case TFieldType::ftGraphic:
    case TFieldType::ftWideMemo: return 10;
    default: return 8;
    }
}

bool IsText(TFieldType type)
{
    return type == TFieldType::ftString || type == TFieldType::ftFixedChar || type == TFieldType::ftWideString;
}

} // namespace

TBDEUtil::TBDEUtil(const QString& dataDir) : m_db(std::make_unique<TDatabase>())
{
    m_db->SetDatabaseName(QStringLiteral("dbRestruct"));
    m_db->SetDirectory(dataDir);
    try {
        m_db->Open();
        return;
    } catch (const EDBEngineError& e) {
        if (e.ErrorCode() != DBIERR_OPENFAILED || !TDatabase::DatabaseExists(dataDir))
            throw;
        m_db.reset();
        // Read-only, and taking the file as long as it is: a file cut short still shows
        // which of its tables are whole.
        const QByteArray file = QFile::encodeName(TDatabase::DatabaseFile(dataDir));
        sqlite3* db = nullptr;
        bool ok = sqlite3_open_v2(file.constData(), &db, SQLITE_OPEN_READONLY, nullptr) == SQLITE_OK;
        if (ok) {
            sqlite3_create_collation_v2(db, "HOTELDE", SQLITE_UTF8, nullptr,
                                        [](void*, int na, const void* a, int nb, const void* b) {
                                            return CompareTextGermanUtf8(static_cast<const unsigned char*>(a), na,
                                                                         static_cast<const unsigned char*>(b), nb);
                                        },
                                        nullptr);
            ok = sqlite3_exec(db, "PRAGMA writable_schema = ON", nullptr, nullptr, nullptr) == SQLITE_OK;
        }
        if (ok) {
            Stmt tables(db, QStringLiteral("SELECT name, layout FROM \"hotel$tables\" ORDER BY name COLLATE NOCASE"));
            int rc;
            while ((rc = tables.Step()) == SQLITE_ROW) {
                const QString stored = tables.Text(0);
                const QString paradox = QJsonDocument::fromJson(tables.Text(1).toUtf8()).object().value(QStringLiteral("paradoxName")).toString();
                m_damagedTables.append({stored, paradox.isEmpty() ? stored.toUpper() + QStringLiteral(".DB") : paradox});
            }
            ok = rc == SQLITE_DONE;
        }
        if (!ok) {
            sqlite3_close(db);
            throw;
        }
        m_damaged = db;
    }
}

TBDEUtil::~TBDEUtil()
{
    sqlite3_close(m_damaged);
}

sqlite3* TBDEUtil::handle() const
{
    return m_damaged ? m_damaged : static_cast<SqliteEngine*>(m_db->Engine())->Handle();
}

QString TBDEUtil::tableName(const QString& table) const
{
    if (!m_damaged) {
        const TableMeta* meta = m_db->Engine()->FindTable(table);
        return meta ? meta->def.name : QString();
    }
    const QString base = SqlEngine::BaseName(table);
    for (const auto& [stored, paradox] : m_damagedTables)
        if (stored.compare(base, Qt::CaseInsensitive) == 0 || paradox.compare(table, Qt::CaseInsensitive) == 0)
            return stored;
    return QString();
}

const TableDef* TBDEUtil::layout(const QString& table) const
{
    if (m_damaged)
        return nullptr;
    const TableMeta* meta = m_db->Engine()->FindTable(table);
    return meta ? &meta->def : nullptr;
}

void TBDEUtil::progress(TRestructPhase phase, int position)
{
    if (Progress)
        Progress(phase, position);
}

QStringList TBDEUtil::TableNames() const
{
    QStringList names;
    if (m_damaged) {
        for (const auto& entry : m_damagedTables)
            names << entry.second;
        return names;
    }
    for (const QString& name : m_db->GetTableNames()) {
        const TableDef def = m_db->GetTableDef(name);
        names << (def.paradoxName.isEmpty() ? def.name + QStringLiteral(".DB") : def.paradoxName);
    }
    return names;
}

bool TBDEUtil::GetTableProps(const QString& table, TTableProps& props) const
{
    const TableDef* found = layout(table);
    if (!found)
        return false;
    const TableDef& def = *found;
    props = {};
    props.FieldCount = static_cast<int>(def.fields.size());
    for (const FieldDef& f : def.fields) {
        props.RecordSize += FieldBytes(f);
        if (f.required || !f.defaultValue.isEmpty())
            ++props.ValidityChecks;
    }
    props.IndexCount = static_cast<int>(def.indexes.size()) + (def.primaryKey.isEmpty() ? 0 : 1);
    props.References = static_cast<int>(def.references.size());
    return true;
}

TVerifyResult TBDEUtil::VerifyTable(const QString& table, const QString& verifyFile)
{
    sqlite3* db = handle();
    const QString name = tableName(table);
    if (name.isEmpty())
        SqlEngine::RaiseCode(DBIERR_NOSUCHTABLE, QStringLiteral("Die Tabelle \"%1\" existiert nicht.").arg(table));
    // Without a readable layout (a damaged file) only the storage and the rows are checked.
    const TableDef* described = layout(table);
    TableDef def = described ? *described : TableDef{};
    def.name = name;
    if (def.paradoxName.isEmpty())
        def.paradoxName = table;
    const QString t = Ident(def.name);
    auto raise = [&](int rc) {
        SqlEngine::RaiseCode(DBIERR_ENGINE, QStringLiteral("%1 (%2)").arg(QString::fromUtf8(sqlite3_errstr(rc)), def.paradoxName));
    };
    TVerifyResult result;
    auto found = [&](int level, const QString& text) {
        result.Level = std::max(result.Level, level);
        result.Problems << text;
    };

    // The stored layout against the table.
    progress(rpHeader, 0);
    QSet<QString> columns;
    {
        Stmt info(db, QStringLiteral("PRAGMA table_info(%1)").arg(t));
        int rc;
        while ((rc = info.Step()) == SQLITE_ROW)
            columns.insert(info.Text(1).toLower());
        if (rc != SQLITE_DONE)
            raise(rc);
    }
    if (columns.isEmpty()) {
        found(vlNotRebuildable, QStringLiteral("Die Tabelle fehlt in der Datenbank."));
    } else if (described) {
        QSet<QString> inLayout;
        for (const FieldDef& f : def.fields) {
            inLayout.insert(f.name.toLower());
            if (!columns.contains(f.name.toLower()))
                found(vlNotRebuildable, QStringLiteral("Das Feld \"%1\" fehlt in der Tabelle.").arg(f.name));
        }
        for (const QString& c : std::as_const(columns))
            if (!inLayout.contains(c))
                found(vlNotRebuildable, QStringLiteral("Das Feld \"%1\" ist im Aufbau der Tabelle nicht beschrieben.").arg(c));
    }
    progress(rpHeader, 100);

    // Indexes: every one the layout names, and the storage of table and indexes.
    progress(rpIndexes, 0);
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
        QStringList expected;
        if (!def.primaryKey.isEmpty())
            expected << def.name + QStringLiteral("$PK");
        for (const IndexDef& i : def.indexes)
            expected << def.name + QLatin1Char('$') + i.name;
        for (const QString& name : std::as_const(expected))
            if (!indexes.contains(name.toLower()))
                found(vlRepairable, QStringLiteral("Der Index \"%1\" fehlt.").arg(name.mid(def.name.size() + 1)));
        Stmt check(db, QStringLiteral("PRAGMA integrity_check(%1)").arg(SqlText(def.name)));
        int rc;
        while ((rc = check.Step()) == SQLITE_ROW) {
            const QString line = check.Text(0);
            if (line == QLatin1String("ok"))
                continue;
            if (line.contains(QLatin1String(" index "), Qt::CaseInsensitive) || line.startsWith(QLatin1String("row ")))
                found(vlRepairable, QStringLiteral("Index beschädigt: %1").arg(line));
            else
                found(vlManual, QStringLiteral("Speicher der Tabelle beschädigt: %1").arg(line));
        }
        if (rc != SQLITE_DONE)
            found(vlManual, QStringLiteral("Die Prüfung der Speicherstruktur brach ab: %1").arg(QString::fromUtf8(sqlite3_errstr(rc))));
    }
    progress(rpIndexes, 100);

    // Rows: every value fits its field, and every reference finds its row.
    progress(rpData, 0);
    if (result.Level < vlManual && !columns.isEmpty()) {
        qint64 total = 0;
        {
            Stmt count(db, QStringLiteral("SELECT count(*) FROM %1").arg(t));
            if (count.Step() == SQLITE_ROW)
                total = count.Int(0);
        }
        QStringList cols{QStringLiteral("*")};
        for (const FieldDef& f : def.fields)
            cols << Ident(f.name);
        Stmt rows(db, QStringLiteral("SELECT rowid, %1 FROM %2").arg(cols.join(QLatin1Char(',')), t));
        const int first = 1 + static_cast<int>(columns.size()); // the layout's fields follow the table's columns
        qint64 read = 0;
        int rc;
        while ((rc = rows.Step()) == SQLITE_ROW) {
            ++read;
            for (int i = 0; i < def.fields.size(); ++i) {
                const FieldDef& f = def.fields.at(i);
                sqlite3_stmt* st = rows.Handle();
                if (sqlite3_column_type(st, first + i) == SQLITE_NULL)
                    continue;
                if (IsText(f.type) && f.size > 0 && rows.Text(first + i).size() > f.size)
                    found(vlRepairable, QStringLiteral("Datensatz %1: Der Wert von \"%2\" ist länger als %3 Zeichen.")
                                            .arg(rows.Int(0)).arg(f.name).arg(f.size));
            }
            if (total > 0 && read % 500 == 0)
                progress(rpData, static_cast<int>(read * 100 / total));
        }
        if (rc != SQLITE_DONE)
            found(vlIncomplete, QStringLiteral("Nur %1 von %2 Datensätzen konnten gelesen werden (%3).")
                                    .arg(read).arg(total).arg(QString::fromUtf8(sqlite3_errstr(rc))));
        for (const ReferenceDef& r : def.references) {
            const TableMeta* master = m_db->Engine()->FindTable(r.masterTable);
            if (!r.checkValue || !master || r.fields.size() != r.masterFields.size())
                continue;
            QStringList filled, match;
            for (int i = 0; i < r.fields.size(); ++i) {
                filled << QStringLiteral("d.%1 IS NOT NULL AND d.%1 <> ''").arg(Ident(r.fields.at(i)));
                match << QStringLiteral("m.%1 = d.%2").arg(Ident(r.masterFields.at(i)), Ident(r.fields.at(i)));
            }
            Stmt orphans(db, QStringLiteral("SELECT count(*) FROM %1 d WHERE %2 AND NOT EXISTS (SELECT 1 FROM %3 m WHERE %4)")
                                 .arg(t, filled.join(QLatin1String(" AND ")), Ident(master->def.name), match.join(QLatin1String(" AND "))));
            const int orc = orphans.Step();
            if (orc != SQLITE_ROW)
                found(vlIncomplete, QStringLiteral("Die Verweise auf die Tabelle \"%1\" konnten nicht geprüft werden.").arg(master->def.paradoxName));
            else if (orphans.Int(0) > 0)
                found(vlRepairable, QStringLiteral("%1 Datensätze verweisen auf fehlende Einträge der Tabelle \"%2\".")
                                        .arg(orphans.Int(0)).arg(master->def.paradoxName));
        }
    }
    progress(rpData, 100);

    const QString when = FormatDateTime(QStringLiteral("dd.mm.yyyy hh:nn:ss"), Now());
    QList<QStringList> rows;
    for (const QString& problem : std::as_const(result.Problems))
        rows << QStringList{def.paradoxName, QString::number(result.Level), problem, when};
    if (rows.isEmpty())
        rows << QStringList{def.paradoxName, QStringLiteral("0"), QStringLiteral("in Ordnung"), when};
    WriteWorkRows(verifyFile, QStringLiteral("Pruefung"), {QStringLiteral("Tabelle"), QStringLiteral("Stufe"), QStringLiteral("Meldung"), QStringLiteral("Zeitpunkt")}, rows);
    return result;
}

bool TBDEUtil::FillCRTblDesc(const QString& table, TableDef& def, const QString& rebuildFile)
{
    const TableDef* found = layout(table);
    if (found && !found->fields.isEmpty()) {
        def = *found;
        return true;
    }
    try {
        WriteWorkRows(rebuildFile, QStringLiteral("Struktur"), {QStringLiteral("Tabelle"), QStringLiteral("Meldung")},
                      {{table, m_damaged ? QStringLiteral("Die Datenbankdatei ist beschädigt; ihr Aufbau kann nicht gelesen werden.")
                                         : QStringLiteral("Für die Tabelle ist kein Aufbau gespeichert.")}});
    } catch (const EDBEngineError&) {
        // the answer is false either way
    }
    return false;
}

int TBDEUtil::RebuildTable(const QString& table, const TableDef& def, const QString& backupFile, const QString& keyViolFile,
                           const QString& problemFile, QString* error)
{
    if (m_damaged) {
        if (error)
            *error = QStringLiteral("Die Datenbankdatei ist beschädigt.");
        return -1;
    }
    sqlite3* db = handle();
    const QString t = Ident(def.name);
    QStringList attached;
    auto exec = [&](const QString& sql) {
        if (sqlite3_exec(db, sql.toUtf8().constData(), nullptr, nullptr, nullptr) != SQLITE_OK)
            throw EDBEngineError(DBIERR_ENGINE, QString::fromUtf8(sqlite3_errmsg(db)));
    };
    auto attach = [&](const QString& file, const QString& alias) {
        Stmt st(db, QStringLiteral("ATTACH DATABASE ? AS %1").arg(alias));
        sqlite3_bind_text(st.Handle(), 1, QFile::encodeName(file).constData(), -1, SQLITE_TRANSIENT);
        if (st.Step() != SQLITE_DONE)
            throw EDBEngineError(DBIERR_ENGINE, QStringLiteral("Die Arbeitsdatei \"%1\" kann nicht geöffnet werden: %2")
                                                    .arg(QDir::toNativeSeparators(file), QString::fromUtf8(sqlite3_errmsg(db))));
        attached << alias;
    };
    try {
        progress(rpRebuild, 0);
        attach(backupFile, QStringLiteral("sicherung"));
        attach(keyViolFile, QStringLiteral("schluessel"));
        attach(problemFile, QStringLiteral("problem"));
        // The copy that the rows come back from, kept after the run.
        exec(QStringLiteral("DROP TABLE IF EXISTS sicherung.%1").arg(t));
        exec(QStringLiteral("CREATE TABLE sicherung.%1 AS SELECT * FROM main.%1").arg(t));
        QSet<QString> copied;
        {
            Stmt info(db, QStringLiteral("PRAGMA sicherung.table_info(%1)").arg(t));
            while (info.Step() == SQLITE_ROW)
                copied.insert(info.Text(1).toLower());
        }
        QStringList cols, marks;
        QList<int> fieldIndex;
        for (int i = 0; i < def.fields.size(); ++i) {
            if (!copied.contains(def.fields.at(i).name.toLower()))
                continue;
            cols << Ident(def.fields.at(i).name);
            marks << QStringLiteral("?");
            fieldIndex << i;
        }
        const QString colList = cols.join(QLatin1Char(','));
        exec(QStringLiteral("DROP TABLE IF EXISTS schluessel.%1").arg(t));
        exec(QStringLiteral("CREATE TABLE schluessel.%1 AS SELECT %2 FROM sicherung.%1 WHERE 0").arg(t, colList));
        exec(QStringLiteral("DROP TABLE IF EXISTS problem.%1").arg(t));
        exec(QStringLiteral("CREATE TABLE problem.%1 AS SELECT %2 FROM sicherung.%1 WHERE 0").arg(t, colList));
        qint64 total = 0;
        {
            Stmt count(db, QStringLiteral("SELECT count(*) FROM sicherung.%1").arg(t));
            if (count.Step() == SQLITE_ROW)
                total = count.Int(0);
        }

        m_db->StartTransaction();
        try {
            TableDef layout = def;
            layout.rows.clear();
            m_db->DropTable(def.name);
            m_db->CreateTable(layout);
            Stmt rows(db, QStringLiteral("SELECT %1 FROM sicherung.%2 ORDER BY rowid").arg(colList, t));
            Stmt insert(db, QStringLiteral("INSERT INTO main.%1 (%2) VALUES (%3)").arg(t, colList, marks.join(QLatin1Char(','))));
            Stmt keyViol(db, QStringLiteral("INSERT INTO schluessel.%1 (%2) VALUES (%3)").arg(t, colList, marks.join(QLatin1Char(','))));
            Stmt problem(db, QStringLiteral("INSERT INTO problem.%1 (%2) VALUES (%3)").arg(t, colList, marks.join(QLatin1Char(','))));
            if (!rows.Ok() || !insert.Ok() || !keyViol.Ok() || !problem.Ok())
                throw EDBEngineError(DBIERR_ENGINE, QString::fromUtf8(sqlite3_errmsg(db)));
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
                    if (IsText(f.type) && f.size > 0 && sqlite3_column_type(rows.Handle(), c) != SQLITE_NULL
                        && QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(rows.Handle(), c))).size() > f.size)
                        fits = false;
                }
                int irc = fits ? put(insert) : put(problem);
                if (fits && (irc & 0xFF) == SQLITE_CONSTRAINT)
                    irc = put(keyViol);
                if (irc != SQLITE_DONE)
                    throw EDBEngineError(DBIERR_ENGINE, QString::fromUtf8(sqlite3_errmsg(db)));
                if (total > 0 && ++done % 200 == 0)
                    progress(rpRebuild, static_cast<int>(done * 100 / total));
            }
            if (rc != SQLITE_DONE)
                throw EDBEngineError(DBIERR_ENGINE, QString::fromUtf8(sqlite3_errmsg(db)));
            exec(QStringLiteral("REINDEX main.%1").arg(t));
            m_db->Commit();
        } catch (...) {
            m_db->Rollback();
            throw;
        }
        for (const QString& alias : std::as_const(attached))
            exec(QStringLiteral("DETACH DATABASE %1").arg(alias));
        progress(rpRebuild, 100);
        return 0;
    } catch (const std::exception& e) {
        for (const QString& alias : std::as_const(attached))
            sqlite3_exec(db, QStringLiteral("DETACH DATABASE %1").arg(alias).toUtf8().constData(), nullptr, nullptr, nullptr);
        if (error)
            *error = dynamic_cast<const Exception*>(&e) ? static_cast<const Exception&>(e).Message() : QString::fromLocal8Bit(e.what());
        return -1;
    }
}

void TBDEUtil::Compact()
{
    if (m_damaged)
        return;
    m_db->Engine()->Exec(QStringLiteral("VACUUM"));
}
