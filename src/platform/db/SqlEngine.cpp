// The parts of the engine interface that every engine shares: the stored layout,
// values between the program's types and storage, local SQL and referential rules.
#include "SqlEngine.h"
#include "PgEngine.h"
#include "ServerConfig.h"
#include "SqliteEngine.h"
#include "DbUtil.h"
#include "SysUtils.h"

#include <QDir>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>

#include <malloc.h>
#include <mutex>

using dbutil::IsTextType;

namespace {

// ---------------------------------------------------------------- layout as JSON

QJsonObject ToJson(const TableDef& def)
{
    // The type is stored as the enum's integer, so the order of TFieldType is part of every stored
    // layout: inserting a member before others would change the meaning of stored types. Delivered
    // rows are not stored.
    QJsonObject o;
    o["name"] = def.name;
    o["paradoxName"] = def.paradoxName;
    QJsonArray fields;
    for (const FieldDef& f : def.fields) {
        QJsonObject field{{"name", f.name}, {"type", static_cast<int>(f.type)}, {"size", f.size}, {"required", f.required}};
        // The key is written only when there is a default, so layouts without defaults look as
        // they did before the key existed.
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
    // Missing keys take the values of the structs' defaults: caseInsensitive, restrictDelete and
    // checkValue read as true, unique and descending as false, and a missing default as empty,
    // that is none.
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

} // namespace

int GermanCompare(const QString& a, const QString& b)
{
    return AnsiCompareText(a, b);
}

QList<SqlEngine::SqlTerm> SqlEngine::TextMatchIgnoringCase(const QString& column, const QString& key, bool prefix) const
{
    // Exact search gives one term. Prefix search gives three: two that bound the collated range
    // and one that compares the first key.size() characters. Example for key "Mü": >= 'Mü', < 'Mü'
    // followed by U+10FFFF, and substr(column, 1, 2) = 'Mü'.
    const QString collated = column + QStringLiteral(" COLLATE ") + TextCollation();
    if (!prefix) return {{collated + QStringLiteral(" = ?"), {key}}};
    // every text beginning with key sorts between key and key followed by the highest character
    return {{collated + QStringLiteral(" >= ?"), {key}},
            {collated + QStringLiteral(" < ?"), {key + QString::fromUcs4(U"\U0010FFFF")}},
            {QStringLiteral("substr(%1, 1, ?) COLLATE %2 = ?").arg(column, TextCollation()), {key.size(), key}}};
}

QString SqlEngine::Quote(const QString& identifier) const
{
    // Embedded double quotes are doubled: My"T becomes "My""T".
    QString q = identifier;
    q.replace(QLatin1Char('"'), QLatin1String("\"\""));
    return QLatin1Char('"') + q + QLatin1Char('"');
}

void SqlEngine::RaiseCode(int code, const QString& message) { throw EDBEngineError(code, message); }

QString SqlEngine::BaseName(const QString& tableName)
{
    // Strips the directory and one ".db" ending in any case: "C:/data/BUCHUNG.DB" gives "BUCHUNG";
    // other endings are kept.
    QString n = QFileInfo(tableName).fileName().trimmed();
    if (n.endsWith(QLatin1String(".db"), Qt::CaseInsensitive)) n.chop(3);
    return n;
}

const TableMeta* SqlEngine::FindTable(const QString& name) const
{
    // The table map is keyed by the lowercased base name, so "buchung", "BUCHUNG.DB" or a path to
    // it all find the same entry. The pointer points into the map and holds only until SetLayout
    // replaces it.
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
    // Sorted without regard to case, since the order of the hash has no meaning.
    names.sort(Qt::CaseInsensitive);
    return names;
}

QList<QPair<QString, QString>> SqlEngine::Periods(const TableDef& def)
{
    const auto isDate = [&](const QString& name) {
        for (const FieldDef& f : def.fields)
            if (f.name.compare(name, Qt::CaseInsensitive) == 0)
                return f.type == TFieldType::ftDate || f.type == TFieldType::ftDateTime || f.type == TFieldType::ftTimeStamp;
        return false;
    };
    QList<QPair<QString, QString>> out;
    // A pair is the first two fields of an index when both are date, date-time or timestamp
    // fields, taken once each in index order. Example: an index on ("Von", "Bis", "Zimmer") with
    // Von and Bis as dates gives ("Von", "Bis").
    for (const IndexDef& i : def.indexes)
        if (i.fields.size() >= 2 && isDate(i.fields.at(0)) && isDate(i.fields.at(1)) && !out.contains({i.fields.at(0), i.fields.at(1)}))
            out.append({i.fields.at(0), i.fields.at(1)});
    return out;
}

// ---------------------------------------------------------------- values

QVariant SqlEngine::ToStorage(TFieldType type, const QVariant& value)
{
    // Invalid and null values are stored as null for every type.
    if (!value.isValid() || value.isNull()) return QVariant();
    auto toDateTime = [&](TDateTime& out) -> bool {
        switch (value.typeId()) {
        case QMetaType::QDateTime: out = FromQDateTime(value.toDateTime()); return true;
        case QMetaType::QDate: out = FromQDate(value.toDate()); return true;
        case QMetaType::QTime: out = FromQTime(value.toTime()); return true;
        case QMetaType::QString: return IsoToDateTime(value.toString(), out);
        default: {
            bool ok = false;
            // A number is taken as a TDateTime value as it is; anything that converts neither way
            // makes the date field null rather than raising an error.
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
        // Text of blanks only is stored as null, so no empty text reaches storage; other text is
        // kept untrimmed.
        if (s.trimmed().isEmpty()) return QVariant();
        return s;
    }
    case TFieldType::ftBoolean:
        if (value.typeId() == QMetaType::QString) {
            const QString s = value.toString().trimmed().toLower();
            // Only "true", "wahr" and "1" count as true, in any case and with outer blanks; any
            // other text, "ja" included, stores 0.
            return (s == QLatin1String("true") || s == QLatin1String("wahr") || s == QLatin1String("1")) ? 1 : 0;
        }
        return value.toBool() ? 1 : 0;
    case TFieldType::ftSmallint:
    case TFieldType::ftInteger:
    case TFieldType::ftWord:
    case TFieldType::ftAutoInc:
    case TFieldType::ftLargeint:
        // All integer kinds are stored as 64-bit values; FromStorage narrows them to int again,
        // except ftLargeint.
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
        // A date stored as a number is handed back as that number; ISO text that cannot be parsed
        // gives null.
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
        // Text types, ftUnknown and any other remaining type come back as text.
        return stored.toString();
    }
}

QVariant SqlEngine::DefaultValue(const FieldDef& field)
{
    if (field.defaultValue.isEmpty()) return QVariant();
    // The two markers are compared without regard to case and are evaluated at call time, not when
    // the layout was made.
    if (field.defaultValue.compare(kDefaultToday, Qt::CaseInsensitive) == 0) return ::Date();
    if (field.defaultValue.compare(kDefaultNow, Qt::CaseInsensitive) == 0) return Now();
    // A constant goes through ToStorage and FromStorage so that it takes the field's program type:
    // "0" on an integer field gives int 0, an ISO date on a date field gives a TDateTime, and
    // blanks on a text field give null.
    return FromStorage(field.type, ToStorage(field.type, field.defaultValue));
}

// ---------------------------------------------------------------- local SQL

QString SqlEngine::TranslateSql(const QString& sql)
{
    QString out;
    out.reserve(sql.size());
    for (int i = 0; i < sql.size(); ++i) {
        const QChar c = sql.at(i);
        // Single-quoted literals are copied unchanged, with '' counting as an escaped quote; an
        // unclosed literal runs to the end of the text and ends the loop.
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
            // An unclosed double quote is copied with the rest of the text as it stands.
            if (j < 0) { out += sql.mid(i); break; }
            QString ident = sql.mid(i + 1, j - i - 1);
            // Only quoted names ending in ".db" are rewritten, to the table's name as the layout
            // has it when that table is known. Example: "zimmer.db"Z becomes "ZIMMER" Z when the
            // table is named ZIMMER; other quoted names are only requoted.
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
    // Adding a column is not passed to the database: the field goes through AddField so that the
    // stored layout learns of it too, and 0 is returned.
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
        // BindNamed skips names the statement does not use, so params may hold more entries than
        // the SQL needs.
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
    // The first reference whose value is missing raises; later ones are not checked.
    for (const ReferenceCheck& c : ReferenceChecks(meta, row, label)) CheckExists(c);
}

void SqlEngine::CheckExists(const ReferenceCheck& check) const
{
    // Prepare is not const, hence the cast.
    SqlStatement st = const_cast<SqlEngine*>(this)->Prepare(check.sql);
    st.BindAll(check.values);
    if (!st.Step()) RaiseCode(DBIERR_FOREIGNKEYERR, check.missing);
}

QString SqlEngine::MissingReference(const ReferenceDef& ref, const TableMeta& master, const std::function<QString(const QString&)>& label)
{
    QStringList names;
    // Field names are shown through label when one is given, joined with ';' for a rule over
    // several fields.
    for (const QString& f : ref.fields) names << (label ? label(f) : f);
    return QStringLiteral("Der Wert von \"%1\" fehlt in der Tabelle \"%2\".").arg(names.join(QLatin1Char(';')), master.def.paradoxName);
}

QList<SqlEngine::ReferenceCheck> SqlEngine::ReferenceChecks(const TableMeta& meta, const QVector<QVariant>& row,
                                                            const std::function<QString(const QString&)>& label) const
{
    QList<ReferenceCheck> checks;
    for (const ReferenceDef& r : meta.def.references) {
        // Rules with checkValue off are not checked here.
        if (!r.checkValue) continue;
        QVariantList values;
        bool empty = false;
        for (const QString& f : r.fields) {
            const int c = meta.ColumnIndex(f);
            const QVariant v = c >= 0 ? row.value(c) : QVariant();
            // A null, empty text or unknown column skips the whole rule, so a partly filled
            // reference over several fields is not checked.
            if (v.isNull() || (v.typeId() == QMetaType::QString && v.toString().isEmpty())) { empty = true; break; }
            values << v;
        }
        if (empty) continue;
        const TableMeta* master = FindTable(r.masterTable);
        // A rule naming a table that is not in the layout is skipped rather than treated as
        // missing.
        if (!master) continue;
        QStringList conds;
        // Master fields are paired in order with the detail values collected above, so both lists
        // must have the same order and length.
        for (const QString& mf : r.masterFields) conds << Quote(mf) + QStringLiteral(" = ?");
        checks << ReferenceCheck{QStringLiteral("SELECT 1 FROM %1 WHERE %2 LIMIT 1").arg(Quote(master->def.name), conds.join(QLatin1String(" AND "))),
                                 values, MissingReference(r, *master, label)};
    }
    return checks;
}

void SqlEngine::CheckReferrers(const TableMeta& meta, const QVector<QVariant>& oldRow, const QVector<QVariant>* newRow) const
{
    for (const TableMeta::Referrer& ref : meta.referrers) {
        if (!ref.ref.restrictDelete) continue;
        QVariantList values;
        // A null newRow means a delete, which is checked whenever detail rows could refer to the
        // row. An update is checked only when one of the master key values changes.
        bool changed = newRow == nullptr, empty = false;
        for (const QString& mf : ref.ref.masterFields) {
            const int c = meta.ColumnIndex(mf);
            const QVariant v = c >= 0 ? oldRow.value(c) : QVariant();
            // A null master key cannot be referred to, so that rule is skipped.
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
        // One matching detail row is enough to raise; the query stops at the first row.
        if (st.Step())
            RaiseCode(DBIERR_DETAILRECORDSEXIST, QStringLiteral("Es gibt noch Detaildatensätze in der Tabelle \"%1\".").arg(detail->def.paradoxName));
    }
}

bool SqlEngine::TryLockRecords(int tableId, const QList<qint64>& rowIds)
{
    // All or nothing: on the first lock that fails, only the rows already locked by this call are
    // unlocked again, and false is returned. An empty list gives true.
    for (qsizetype i = 0; i < rowIds.size(); ++i) {
        if (TryLockRecord(tableId, rowIds.at(i))) continue;
        UnlockRecords(tableId, rowIds.mid(0, i));
        return false;
    }
    return true;
}

void SqlEngine::UnlockRecords(int tableId, const QList<qint64>& rowIds)
{
    for (qint64 id : rowIds) UnlockRecord(tableId, id);
}

void SqlEngine::InsertRows(const TableMeta& meta, const QList<QVector<QVariant>>& storageRows)
{
    QStringList names, marks;
    // The rows must hold converted values for every layout field, in layout order, because all
    // columns are listed.
    for (const FieldDef& f : meta.def.fields) {
        names << Quote(f.name);
        marks << QStringLiteral("?");
    }
    const QString sql = QStringLiteral("INSERT INTO %1 (%2) VALUES (%3)")
                            .arg(Quote(meta.def.name), names.join(QLatin1Char(',')), marks.join(QLatin1Char(',')));
    // inside the user's transaction the rows go whole or not at all, as outside it
    const bool inner = InTransaction();
    // Inside a user's transaction a savepoint lets a failure undo only these rows without ending
    // that transaction.
    if (inner) Exec(QStringLiteral("SAVEPOINT hotel_rows"));
    try {
        for (const QVector<QVariant>& row : storageRows) {
            SqlStatement ins = Prepare(sql); // the statement cache hands the same one back
            ins.BindAll(QVariantList(row.begin(), row.end()));
            ins.Execute();
        }
    } catch (...) {
        if (inner) {
            try {
                Exec(QStringLiteral("ROLLBACK TO hotel_rows"));
                Exec(QStringLiteral("RELEASE hotel_rows"));
            } catch (...) {
                // the caller's rollback ends the transaction
            }
        }
        throw;
    }
    if (inner) Exec(QStringLiteral("RELEASE hotel_rows"));
}

// ---------------------------------------------------------------- statements

SqlStatement::~SqlStatement()
{
    // A statement without a cursor neither counts as used nor releases anything.
    if (!m_cursor) return;
    ++m_engine->m_statementsUsed;
    m_engine->ReleaseCursor(m_cursor);
}

void SqlStatement::BindAll(const QVariantList& values)
{
    for (int i = 0; i < values.size(); ++i) m_cursor->Bind(i + 1, values.at(i));
}

void SqlStatement::BindNamed(const QString& name, const QVariant& v)
{
    const int idx = m_cursor->ParameterIndex(name);
    if (idx > 0) m_cursor->Bind(idx, v);
}

int SqlStatement::Execute()
{
    // Steps until the statement is done, so that every result row is used up before the change
    // count is read.
    while (m_cursor->Step()) {}
    return m_cursor->Changes();
}

qint64 SqlStatement::ExecuteInsert()
{
    // As Execute, but returns the row id of the last inserted row.
    while (m_cursor->Step()) {}
    return m_cursor->InsertedRowId();
}

// ---------------------------------------------------------------- engine

SqlEngine::SqlEngine(const QString& directory) : m_dir(QDir::cleanPath(directory)) {}

void SqlEngine::KeepFreedMemory()
{
    // A window's picture (megabytes) and a server's batch of rows (hundreds of small blocks) are
    // freed and asked for again moments later. Above the allocator's starting bounds each would be
    // mapped from the system and cleared page by page afresh every time; fixed bounds, the highest
    // it would raise them to itself, keep that memory for the next window or batch.
    static std::once_flag once;
    // call_once sets the bounds once per process however many engines are made: 32 MiB before
    // blocks are mapped on their own, 64 MiB of free memory before it is given back.
    std::call_once(once, [] {
        mallopt(M_MMAP_THRESHOLD, 32 << 20);
        mallopt(M_TRIM_THRESHOLD, 64 << 20);
    });
}

SqlEngine::~SqlEngine() = default;

std::unique_ptr<SqlEngine> SqlEngine::ForDirectory(const QString& directory)
{
    // Only the presence of the server file decides the engine, not its content.
    if (HasServerConfig(directory)) return std::make_unique<PgEngine>(directory);
    return std::make_unique<SqliteEngine>(directory);
}

bool SqlEngine::DatabaseExists(const QString& directory)
{
    if (HasServerConfig(directory)) return PgEngine::HasDatabase(directory);
    return QFileInfo::exists(TDatabase::DatabaseFile(directory));
}

void SqlEngine::Exec(const QString& sql)
{
    SqlStatement st = Prepare(sql);
    st.Execute();
}

QString SqlEngine::LayoutToJson(const TableDef& def)
{
    return QString::fromUtf8(QJsonDocument(ToJson(def)).toJson(QJsonDocument::Compact));
}

TableDef SqlEngine::LayoutFromJson(const QString& json)
{
    // Text that is not a JSON object yields a TableDef with every member at its default, an empty
    // name included.
    return FromJson(QJsonDocument::fromJson(json.toUtf8()).object());
}

void SqlEngine::SetLayout(QHash<QString, TableMeta> tables)
{
    m_tables = std::move(tables);
    // Column indexes are keyed by the lowercased field name.
    for (TableMeta& m : m_tables)
        for (int i = 0; i < m.def.fields.size(); ++i) m.columnByName.insert(m.def.fields.at(i).name.toLower(), i);
    for (const TableMeta& m : std::as_const(m_tables))
        for (const ReferenceDef& r : m.def.references) {
            // Each reference is registered with its master table's referrers, which CheckReferrers
            // walks. Master names go through BaseName, so "ZIMMER.DB" finds ZIMMER; references to
            // tables not in the layout are dropped.
            auto it = m_tables.find(BaseName(r.masterTable).toLower());
            if (it != m_tables.end()) it->referrers.append({m.def.name, r});
        }
}

void SqlEngine::LoadMeta()
{
    {
        // The version is read before the layouts. Should the layout change in between, the older
        // version is kept, so the next CheckSchema sees a difference and loads again. A missing
        // row gives -1.
        SqlStatement v = Prepare(SchemaVersionSql());
        m_schemaVersion = v.Step() ? v.ColumnInt64(0) : -1;
    }
    QHash<QString, TableMeta> tables;
    SqlStatement st = Prepare(QStringLiteral("SELECT id, layout FROM %1").arg(Quote(QString::fromLatin1(kLayoutTable))));
    while (st.Step()) {
        TableMeta m;
        m.id = static_cast<int>(st.ColumnInt64(0));
        m.def = LayoutFromJson(st.Column(1).toString());
        tables.insert(m.def.name.toLower(), m);
    }
    SetLayout(std::move(tables));
    // Called only once the new layout and its column and referrer tables are in place.
    LayoutLoaded();
}

void SqlEngine::CheckSchema()
{
    qint64 version = -1;
    {
        SqlStatement st = Prepare(SchemaVersionSql());
        if (st.Step()) version = st.ColumnInt64(0);
    }
    // Only the version is read each time; the layouts are loaded again only when it differs from
    // the one recorded by LoadMeta.
    if (version != m_schemaVersion) LoadMeta();
}

void SqlEngine::InsertDeliveredRows(const TableDef& def)
{
    if (def.rows.isEmpty()) return;
    QStringList names, marks;
    for (const FieldDef& f : def.fields) { names << Quote(f.name); marks << QStringLiteral("?"); }
    const QString sql = QStringLiteral("INSERT INTO %1 (%2) VALUES (%3)").arg(Quote(def.name), names.join(QLatin1Char(',')), marks.join(QLatin1Char(',')));
    for (const QVariantList& values : DeliveredRows(def)) {
        SqlStatement ins = Prepare(sql);
        ins.BindAll(values);
        ins.Execute();
    }
}

QList<QVariantList> SqlEngine::DeliveredRows(const TableDef& def)
{
    QList<QVariantList> out;
    QHash<int, qint64> autoNext;
    for (const QVariantMap& row : def.rows) {
        QVariantList values;
        for (int i = 0; i < def.fields.size(); ++i) {
            const FieldDef& f = def.fields.at(i);
            QVariant v;
            // Row keys match field names without regard to case; a field missing from the row gets
            // null.
            for (auto it = row.begin(); it != row.end(); ++it)
                if (it.key().compare(f.name, Qt::CaseInsensitive) == 0) { v = it.value(); break; }
            // Text is cut to the field's size before conversion, as an insert of longer text would
            // otherwise store it whole.
            if (v.typeId() == QMetaType::QString && IsTextType(f.type) && f.size > 0) v = v.toString().left(f.size);
            v = ToStorage(f.type, v);
            if (f.type == TFieldType::ftAutoInc) {
                // Per auto-increment column, an empty value gets one more than the highest value
                // seen so far, starting at 1. Example: null, 5, null gives 1, 5, 6.
                if (v.isNull()) v = ++autoNext[i];
                else autoNext[i] = std::max(autoNext.value(i), v.toLongLong());
            }
            values << v;
        }
        out << values;
    }
    return out;
}

// ---------------------------------------------------------------- copying between engines

QMap<QString, qint64> CopyDatabaseRows(TDatabase& source, TDatabase& target, const std::function<void(const QString&, qint64)>& progress)
{
    SqlEngine* from = source.Engine();
    SqlEngine* to = target.Engine();
    // Both engines must be open and the target must have no transaction of its own, since all
    // tables are copied in one transaction of the target.
    if (!from || !to || !from->IsOpen() || !to->IsOpen())
        throw EDatabaseError(QStringLiteral("Zum Kopieren der Daten müssen beide Datenbanken geöffnet sein."));
    if (to->InTransaction())
        throw EDatabaseError(QStringLiteral("In der Zieldatenbank läuft bereits eine Transaktion."));
    QMap<QString, qint64> copied;
    to->StartTransaction();
    try {
        for (const QString& name : from->TableNames()) {
            const TableDef& def = from->Table(name).def;
            if (!to->FindTable(name)) {
                TableDef layout = def;
                layout.rows.clear();
                // Tables the target lacks are created from the source layout without delivered
                // rows, as the source rows are copied anyway.
                to->CreateTable(layout);
            }
            const TableDef& targetDef = to->Table(name).def;
            QStringList names, marks;
            QList<TFieldType> types;
            for (const FieldDef& f : targetDef.fields) {
                const int c = from->Table(name).ColumnIndex(f.name);
                // Only fields present in both tables are copied, under the target's names and
                // types.
                if (c < 0) continue;
                names << f.name;
                types << f.type;
                marks << QStringLiteral("?");
            }
            QStringList quotedFrom, quotedTo;
            for (const QString& n : std::as_const(names)) { quotedFrom << from->Quote(n); quotedTo << to->Quote(n); }
            // The target table is emptied even when no field is shared, so afterwards it holds
            // only copied rows.
            to->Exec(QStringLiteral("DELETE FROM %1").arg(to->Quote(targetDef.name)));
            qint64 rows = 0;
            if (!names.isEmpty()) {
                // Rows are read in order of the source's row id, so the target receives them in
                // their stored order.
                SqlStatement read = from->Prepare(QStringLiteral("SELECT %1 FROM %2 ORDER BY %3")
                                                      .arg(quotedFrom.join(QLatin1Char(',')), from->Quote(def.name), from->Dialect().rowId));
                const QString insert = QStringLiteral("INSERT INTO %1 (%2) VALUES (%3)")
                                           .arg(to->Quote(targetDef.name), quotedTo.join(QLatin1Char(',')), marks.join(QLatin1Char(',')));
                while (read.Step()) {
                    SqlStatement write = to->Prepare(insert);
                    for (int i = 0; i < names.size(); ++i)
                        write.Bind(i + 1, SqlEngine::ToStorage(types.at(i), read.Column(i, types.at(i))));
                    write.Execute();
                    // Progress is reported every 1000 rows and once more at the end of each table.
                    if (++rows % 1000 == 0 && progress) progress(targetDef.name, rows);
                }
            }
            copied.insert(targetDef.name, rows);
            if (progress) progress(targetDef.name, rows);
        }
        to->Commit();
    } catch (...) {
        // A rollback that fails itself is ignored so that the original error is the one passed on.
        try { to->Rollback(); } catch (...) {}
        throw;
    }
    // Called only after the commit, with the names of all copied tables; the returned map gives
    // the rows copied per target table.
    to->RowsLoaded(copied.keys());
    return copied;
}
