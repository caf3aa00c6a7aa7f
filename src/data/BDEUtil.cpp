/*
 * Wraps one database connection for table maintenance, with a check-only fallback for a file too
 * damaged to open. The constructor fixes the mode once: either m_db holds the open TDatabase, or
 * m_damaged holds a SqlDamagedDatabase and m_db is empty. Every method that would use m_db tests
 * m_damaged first. tableName and layout resolve a caller's table name against whichever source is
 * live. VerifyTable and FillCRTblDesc record what they find in work databases through
 * WriteWorkRows, and progress() forwards the engine's phases to the public Progress callback.
 */
#include "BDEUtil.h"

#include "DateTime.h"
#include "SysUtils.h"

TBDEUtil::TBDEUtil(const QString& dataDir) : m_db(std::make_unique<TDatabase>())
{
    m_db->SetDatabaseName(QStringLiteral("dbRestruct"));
    m_db->SetDirectory(dataDir);
    try {
        m_db->Open();
        return;
    } catch (const EDBEngineError& e) {
        // Only an open failure on a directory that does hold a database is retried as damaged. Any
        // other error, or a damaged open that also fails, is rethrown unchanged.
        if (e.ErrorCode() != DBIERR_OPENFAILED || !TDatabase::DatabaseExists(dataDir))
            throw;
        m_damaged = SqlDamagedDatabase::Open(dataDir);
        if (!m_damaged)
            throw;
        // Dropping m_db keeps the rule that exactly one of m_db and m_damaged is set.
        m_db.reset();
        // Cached as (stored name, name with extension) pairs. In damaged mode, TableNames and
        // tableName read only this list.
        m_damagedTables = m_damaged->Tables();
    }
}

TBDEUtil::~TBDEUtil() = default;

QString TBDEUtil::tableName(const QString& table) const
{
    if (!m_damaged) {
        const TableMeta* meta = m_db->Engine()->FindTable(table);
        return meta ? meta->def.name : QString();
    }
    // A damaged entry matches when its stored name equals the base name, or its name with
    // extension equals the given name, both ignoring case.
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

SqlEngine::MaintenanceProgress TBDEUtil::progress() const
{
    // The lambda captures this, so the callback must not outlive the object. Progress is read at
    // each report, so it may be set after progress() was taken. The phase cast relies on
    // TRestructPhase mirroring MaintenancePhase value for value.
    return [this](SqlEngine::MaintenancePhase phase, int position) {
        if (Progress)
            Progress(static_cast<TRestructPhase>(phase), position);
    };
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
        // Without a stored Paradox name the extension is added, e.g. "BUCHUNG" becomes
        // "BUCHUNG.DB".
        names << (def.paradoxName.isEmpty() ? def.name + QStringLiteral(".DB") : def.paradoxName);
    }
    return names;
}

bool TBDEUtil::GetTableProps(const QString& table, TTableProps& props) const
{
    return !m_damaged && m_db->Engine()->GetTableInfo(table, props);
}

TVerifyResult TBDEUtil::VerifyTable(const QString& table, const QString& verifyFile)
{
    const QString name = tableName(table);
    if (name.isEmpty())
        SqlEngine::RaiseCode(DBIERR_NOSUCHTABLE, QStringLiteral("Die Tabelle \"%1\" existiert nicht.").arg(table));
    // Without a readable layout (a damaged file) only the storage and the rows are checked.
    const TableDef* described = layout(table);
    // The report names the table by its stored Paradox name when one is known, else as the caller
    // gave it.
    const QString shown = described && !described->paradoxName.isEmpty() ? described->paradoxName : table;
    const SqlEngine::TableCheck check =
        m_damaged ? m_damaged->CheckTable(name, shown, progress()) : m_db->Engine()->CheckTable(name, progress());
    TVerifyResult result;
    result.Level = check.level;
    result.Problems = check.problems;

    const QString when = FormatDateTime(QStringLiteral("dd.mm.yyyy hh:nn:ss"), Now());
    QList<QVariantList> rows;
    // One row per problem, all with the same level and timestamp. A clean check still writes one
    // row with level 0, so the work database lists every verified table.
    for (const QString& problem : std::as_const(result.Problems))
        rows << QVariantList{shown, QString::number(result.Level), problem, when};
    if (rows.isEmpty())
        rows << QVariantList{shown, QStringLiteral("0"), QStringLiteral("in Ordnung"), when};
    SqlEngine::WriteWorkRows(verifyFile, QStringLiteral("Pruefung"),
                             {QStringLiteral("Tabelle"), QStringLiteral("Stufe"), QStringLiteral("Meldung"), QStringLiteral("Zeitpunkt")}, rows);
    return result;
}

bool TBDEUtil::FillCRTblDesc(const QString& table, TableDef& def, const QString& rebuildFile)
{
    const TableDef* found = layout(table);
    if (found && !found->fields.isEmpty()) {
        def = *found;
        return true;
    }
    // Reached when the layout is missing, has no fields, or the file is damaged. The reason is
    // recorded as a single row.
    try {
        SqlEngine::WriteWorkRows(rebuildFile, QStringLiteral("Struktur"), {QStringLiteral("Tabelle"), QStringLiteral("Meldung")},
                                 {{table, m_damaged ? QStringLiteral("Die Datenbankdatei ist beschädigt; ihr Aufbau kann nicht gelesen werden.")
                                                    : QStringLiteral("Für die Tabelle ist kein Aufbau gespeichert.")}});
    } catch (const EDBEngineError&) {
        // the answer is false either way
    }
    return false;
}

int TBDEUtil::RebuildTable(const QString&, const TableDef& def, const QString& backupFile, const QString& keyViolFile,
                           const QString& problemFile, QString* error)
{
    if (m_damaged) {
        if (error)
            *error = QStringLiteral("Die Datenbankdatei ist beschädigt.");
        return -1;
    }
    try {
        m_db->Engine()->RebuildTable(def, backupFile, keyViolFile, problemFile, progress());
        return 0;
    } catch (const std::exception& e) {
        // Exceptions derived from Exception give their own Message; any other std::exception falls
        // back to what(), decoded in the local 8-bit encoding.
        if (error)
            *error = dynamic_cast<const Exception*>(&e) ? static_cast<const Exception&>(e).Message() : QString::fromLocal8Bit(e.what());
        return -1;
    }
}

void TBDEUtil::Compact()
{
    // On a damaged file compacting is silently skipped.
    if (m_damaged)
        return;
    m_db->Engine()->Compact();
}
