// TTable: a windowed cursor over one table of the database. Rows are read in
// the order of the active index by key seeks (never the whole table), a small
// window of rows ahead is kept, counts are cached until the view changes.
#include "DBTables.h"
#include "DbUtil.h"
#include "Filter.h"
#include "SqlEngine.h"

#include <QHash>
#include <QSet>

#include <algorithm>
#include <cmath>
#include <deque>
#include <functional>
#include <limits>

namespace {

// Number of rows one query reads at a time. FetchEdge hands out the first of them and keeps the
// remaining 31 as the window. FetchNeighbour fills up to this many rows across its seek levels.
constexpr int kWindow = 32;
// Up to this many rows a position is counted exactly; beyond, it is estimated from the
// order key (a grid shows its scroll position approximately), so that it costs the same
// at any size.
constexpr int kExactPositions = 20000;
// Positions known for rows the cursor met, until the view changes.
constexpr int kKnownPositions = 4096;
// A position this close to a known one is reached by stepping.
constexpr int kStepDistance = 128;

using dbutil::IsNullValue;
using dbutil::IsTextType;
using dbutil::SplitNames;

// One field of the active order. RebuildView gives every entry the same desc, taken from a named
// index's descending flag. expr is used both in ORDER BY and in comparisons, so seeks and sorting
// agree on the collation.
struct OrderCol {
    int column;      // index in the table's fields
    QString expr;    // quoted name with collation
    bool desc;
};

// A piece of WHERE text with its bound values.
struct Cond {
    // Text with "?" marks; binds holds their values in the same order, because Where and BindAll
    // join conditions by simple concatenation.
    QString sql;
    QVariantList binds;
};

} // namespace

// State behind a TTable. RebuildView builds order, base and fixed from the index, master link and
// range. InvalidateCursor clears what was derived from rows (window, count, positions, edges,
// filter cache) whenever the view or the data changes.
struct TTable::Impl {
    SqlEngine* engine = nullptr;
    int tableId = 0;
    QString quotedTable;
    QString selectList;
    QList<OrderCol> order;
    bool orderDesc = false;      // direction of the row id tie-break
    QList<Cond> base;            // master link and range
    // order fields the base holds to one value (master link, range of equal ends): storage form
    QList<bool> fixed;
    // Parallel to fixed: the storage value the first equality on that order field set. SeekLevels
    // skips a level when the row's own value equals it, since no row of the view lies beyond it
    // there.
    QVariantList fixedValue;
    bool masterEmpty = false;    // the master has no row: no detail rows
    // range
    bool rangeSet = false;
    QVariantList rangeStart, rangeEnd;
    // window of rows read ahead of an anchor
    qint64 winAnchor = -1;
    bool winForward = true;
    std::deque<TRowData> window;
    // -1 means not yet counted; SourceCount fills it and InvalidateCursor resets it.
    int cachedCount = -1;
    // Master link values read at the last RebuildView. MasterChanged compares fresh values with
    // these to skip a rebuild when nothing changed.
    QVariantList masterValues;
    // positions of rows in the view: exact below kExactPositions, else consistent estimates
    QHash<qint64, int> positions;
    // Whether firstRow and lastRow hold the current view's edges; ReadEdges reads them once per
    // view.
    bool edgesRead = false;
    TRowData firstRow, lastRow;  // the view's edges, for estimates
    // the row filter's conditions that SQL decides, for the filter they were made from
    std::shared_ptr<FilterNode> filterFor; // held, so that its address names it
    QList<Cond> filterConds;
    // Set by FilterToSql: whether the SQL conditions decide the whole filter. FilterInSource
    // reports it.
    bool filterExact = false;
    // new rows posted in a batch, in storage form, not yet written
    bool batch = false;
    // Each entry is one row in storage form, appended by KeepInsert and written in one go by
    // EndInsertBatch.
    QList<QVector<QVariant>> kept;

    // On reaching kKnownPositions the whole map is dropped rather than one entry, so later lookups
    // count or estimate again. Example: the 4097th row met starts a new map that holds only that
    // row.
    void Known(qint64 id, int index)
    {
        if (positions.size() >= kKnownPositions) positions.clear();
        positions.insert(id, index);
    }
    // Records to's position only when from's is known: one more going forward, one less going
    // backward. Example: from at 10, forward, gives to at 11.
    void Neighbour(const TRowData& from, bool forward, const TRowData& to)
    {
        auto it = positions.constFind(from.id);
        if (it != positions.constEnd()) Known(to.id, it.value() + (forward ? 1 : -1));
    }
};

TTable::TTable(QObject* owner) : TDataSet(owner), d(std::make_unique<Impl>()) {}

TTable::~TTable()
{
    // The connected lambda captures this, so the link must be cut before the object goes away.
    if (m_masterConn) disconnect(m_masterConn);
    // the base destructor can no longer reach our lock
    if (m_locked && m_hasCurrent && d->engine) d->engine->UnlockRecord(d->tableId, m_current.id);
    m_locked = false;
}

QString TTable::DisplayName() const
{
    // Used in every error message of this class: the object name when set, else the table name.
    return objectName().isEmpty() ? m_tableName : objectName();
}

void TTable::SetTableName(const QString& name)
{
    // The table can only be changed while the dataset is closed, since m_def and the cursor belong
    // to the open table.
    CheckInactive();
    m_tableName = name;
}

// Upper-cased, with ".DB" appended unless already present. Example: "customer" gives
// "CUSTOMER.DB", "orders.db" gives "ORDERS.DB". A defined paradoxName takes precedence,
// upper-cased as it stands.
QString TTable::CanonicalTableName() const
{
    if (!m_def.paradoxName.isEmpty()) return m_def.paradoxName.toUpper();
    QString n = m_tableName.toUpper();
    if (!n.endsWith(QLatin1String(".DB"))) n += QStringLiteral(".DB");
    return n;
}

void TTable::SetIndexName(const QString& name)
{
    // Choosing an index by name clears the field list, and the field list clears the name.
    // RebuildView checks field names first, then the index name, then falls back to the primary
    // key.
    m_indexName = name;
    m_indexFieldNames.clear();
    OrderChanged();
}

void TTable::SetIndexFieldNames(const QString& names)
{
    m_indexFieldNames = names;
    m_indexName.clear();
    OrderChanged();
}

// Reorders an open view while keeping the current row. The base conditions, masterEmpty and the
// count are saved first because RebuildView ends in InvalidateCursor, which resets cachedCount to
// -1.
void TTable::OrderChanged()
{
    if (Active()) {
        CheckBrowseMode();
        const QList<Cond> base = d->base;
        const bool masterEmpty = d->masterEmpty;
        const int count = d->cachedCount;
        RebuildView();
        Resync();
        // the same rows in another order: the count read with them stays (a server counts them
        // one by one)
        const auto same = [](const QList<Cond>& a, const QList<Cond>& b) {
            if (a.size() != b.size()) return false;
            for (qsizetype i = 0; i < a.size(); ++i)
                if (a.at(i).sql != b.at(i).sql || a.at(i).binds != b.at(i).binds) return false;
            return true;
        };
        // The saved count returns only if Resync did not already count again, and master state and
        // base conditions are unchanged. Ordering alone never changes how many rows the view
        // holds.
        if (count >= 0 && d->cachedCount < 0 && masterEmpty == d->masterEmpty && same(base, d->base)) d->cachedCount = count;
        // The kept row has a new place in the new order: neither edge is known any more,
        // so navigation in both directions stays open (as after Refresh).
        m_bof = m_eof = !m_hasCurrent;
        DataEvent(nullptr);
    }
}

// Works on a closed table too: when no definition was loaded yet, it opens the database if needed
// and reads the definition. It returns an empty list when there is no database.
void TTable::GetIndexNames(QStringList& list)
{
    list.clear();
    if (m_def.name.isEmpty()) {
        TDatabase* db = Database();
        if (!db) return;
        if (!db->Connected()) db->Open();
        m_def = db->Engine()->Table(m_tableName).def;
    }
    for (const IndexDef& i : m_def.indexes) list << i.name;
}

// The primary key comes first, as a unique, case-sensitive entry without a name, followed by the
// named indexes. GetIndexNames is only called for its side effect of loading m_def.
QList<IndexDef> TTable::IndexDefs()
{
    QStringList dummy;
    GetIndexNames(dummy);
    QList<IndexDef> out;
    if (!m_def.primaryKey.isEmpty()) {
        IndexDef pk;
        pk.fields = m_def.primaryKey;
        pk.unique = true;
        pk.caseInsensitive = false;
        out << pk;
    }
    out += m_def.indexes;
    return out;
}

QStringList TTable::IndexFields() const
{
    QStringList out;
    // The field names of the active order, in order, as RebuildView resolved them.
    for (const OrderCol& o : d->order) out << m_def.fields.at(o.column).name;
    return out;
}

// ---- view: order, master link, range

void TTable::RebuildView()
{
    // Case-insensitive lookup of a field's index; the first match wins. An unknown name throws, so
    // a stale index or field list fails the rebuild before any SQL is made.
    auto colOf = [&](const QString& name) {
        for (int i = 0; i < m_def.fields.size(); ++i)
            if (m_def.fields.at(i).name.compare(name, Qt::CaseInsensitive) == 0) return i;
        throw EDatabaseError(QStringLiteral("%1: Feld '%2' nicht gefunden.").arg(DisplayName(), name));
    };
    QStringList fields;
    bool ci = true, desc = false;
    // An explicit field list takes its collation from the first named index whose leading fields
    // are these (compared case-insensitively). Failing that, a matching primary key prefix makes
    // it case-sensitive; otherwise ci stays true. Example: "Name;City" against an index (Name,
    // City, Zip) takes that index's caseInsensitive. desc stays false in this branch.
    if (!m_indexFieldNames.isEmpty()) {
        fields = SplitNames(m_indexFieldNames);
        // collation of a named index that begins with these fields, else of the primary key
        ci = true;
        bool matched = false;
        for (const IndexDef& i : m_def.indexes) {
            if (i.fields.size() < fields.size()) continue;
            bool same = true;
            for (int k = 0; k < fields.size() && same; ++k) same = i.fields.at(k).compare(fields.at(k), Qt::CaseInsensitive) == 0;
            if (same) { ci = i.caseInsensitive; matched = true; break; }
        }
        if (!matched && m_def.primaryKey.size() >= fields.size()) {
            bool same = true;
            for (int k = 0; k < fields.size() && same; ++k) same = m_def.primaryKey.at(k).compare(fields.at(k), Qt::CaseInsensitive) == 0;
            if (same) ci = false;
        }
    } else if (!m_indexName.isEmpty()) {
        bool found = false;
        for (const IndexDef& i : m_def.indexes)
            if (i.name.compare(m_indexName, Qt::CaseInsensitive) == 0) {
                fields = i.fields;
                ci = i.caseInsensitive;
                desc = i.descending;
                found = true;
                break;
            }
        if (!found)
            throw EDatabaseError(QStringLiteral("%1: Index '%2' nicht gefunden.").arg(DisplayName(), m_indexName));
    } else {
        // Without index or field list the view runs in primary key order, compared
        // case-sensitively.
        fields = m_def.primaryKey;
        ci = false;
    }
    d->order.clear();
    for (const QString& f : fields) {
        const int c = colOf(f);
        QString expr = d->engine->Quote(m_def.fields.at(c).name);
        // Only text columns of a case-insensitive order get the collation, so ORDER BY and every
        // comparison built from expr sort and match the same way.
        if (ci && IsTextType(m_def.fields.at(c).type)) expr += QStringLiteral(" COLLATE ") + d->engine->TextCollation();
        d->order << OrderCol{c, expr, desc};
    }
    d->orderDesc = desc;

    // master link and range on the leading order fields
    d->base.clear();
    d->masterEmpty = false;
    // fixed and fixedValue are reset to one slot per order field before eq marks the fields that
    // the link or range holds.
    d->fixed = QList<bool>(d->order.size(), false);
    d->fixedValue = QVariantList(d->order.size());
    // Turns a value into the condition "field equals it" on order field k and records the first
    // such value. A NULL value becomes IS NULL on the plain name, because "= ?" with NULL matches
    // no row.
    auto eq = [&](int k, const QVariant& v) {
        const OrderCol& o = d->order.at(k);
        const QVariant s = SqlEngine::ToStorage(m_def.fields.at(o.column).type, v);
        if (!d->fixed.at(k)) {
            d->fixed[k] = true;
            d->fixedValue[k] = s;
        }
        if (IsNullValue(s)) return Cond{d->engine->Quote(m_def.fields.at(o.column).name) + QStringLiteral(" IS NULL"), {}};
        return Cond{o.expr + QStringLiteral(" = ?"), {s}};
    };
    [[maybe_unused]] int linked = 0;
    if (m_masterSource && !m_masterFields.isEmpty()) {
        TDataSet* master = m_masterSource->DataSet();
        const QStringList mf = SplitNames(m_masterFields);
        d->masterValues.clear();
        // A missing, closed or empty master gives no detail rows; masterEmpty makes Query,
        // ForEach, Count and ReadEdges return nothing. A master in insert state still links
        // through its field values.
        if (!master || !master->Active() || (master->IsEmpty() && master->State() != dsInsert)) {
            d->masterEmpty = true;
        } else {
            // Master fields pair with order fields by position; master fields beyond the order's
            // length are ignored. A NULL master value also sets masterEmpty, even though its IS
            // NULL condition is added.
            for (int k = 0; k < mf.size() && k < d->order.size(); ++k) {
                const QVariant v = master->FieldByName(mf.at(k))->Value();
                d->masterValues << v;
                if (IsNullValue(v)) d->masterEmpty = true;
                d->base << eq(k, v);
            }
        }
        linked = static_cast<int>(mf.size());
    }
    // Leading positions where start and end agree in storage form become equalities; k stops at
    // the first that differs. Example: start (A, 1) and end (A, 5) give field1 = A, and the bounds
    // below work on field2 alone.
    if (d->rangeSet) {
        const int ns = static_cast<int>(d->rangeStart.size()), ne = static_cast<int>(d->rangeEnd.size());
        int k = 0;
        while (k < ns && k < ne && k < d->order.size()) {
            const OrderCol& o = d->order.at(k);
            const TFieldType t = m_def.fields.at(o.column).type;
            const QVariant s = SqlEngine::ToStorage(t, d->rangeStart.at(k)), e = SqlEngine::ToStorage(t, d->rangeEnd.at(k));
            if (s != e) break;
            d->base << eq(k, d->rangeStart.at(k));
            ++k;
        }
        // lexicographic bound on the remaining values
        auto bound = [&](const QVariantList& values, bool lower) {
            int n = std::min<int>(static_cast<int>(values.size()), static_cast<int>(d->order.size()));
            for (int j = k; j < n; ++j)
                if (IsNullValue(SqlEngine::ToStorage(m_def.fields.at(d->order.at(j).column).type, values.at(j)))) { n = j; break; }
            if (k >= n) return;
            QStringList ors;
            QVariantList binds;
            QString prefix;
            QVariantList prefixBinds;
            const QString op = (lower != d->orderDesc) ? QStringLiteral(">") : QStringLiteral("<");
            for (int j = k; j < n; ++j) {
                const OrderCol& o = d->order.at(j);
                const QVariant s = SqlEngine::ToStorage(m_def.fields.at(o.column).type, values.at(j));
                const bool last = j == n - 1;
                QString c = prefix + o.expr + QLatin1Char(' ') + op + (last ? QStringLiteral("= ?") : QStringLiteral(" ?"));
                ors << QLatin1Char('(') + c + QLatin1Char(')');
                binds += prefixBinds;
                binds << s;
                prefix += o.expr + QStringLiteral(" = ? AND ");
                prefixBinds << s;
                // With several remaining values the OR alone gives no plain range on the first
                // field, so "f1 >= x" is added separately. With a single value the OR's one term
                // already is that range.
                if (j == k && !last) {
                    // a leading comparison the index can use
                    d->base << Cond{o.expr + QLatin1Char(' ') + op + QStringLiteral("= ?"), {s}};
                }
                if (last) break;
            }
            // the lower bound excludes NULLs of an ascending order only where a value is given
            if (!ors.isEmpty()) d->base << Cond{QLatin1Char('(') + ors.join(QStringLiteral(" OR ")) + QLatin1Char(')'), binds};
        };
        bound(d->rangeStart, true);
        bound(d->rangeEnd, false);
    }
    // Every row-derived cache belongs to the old view, so it must not survive the rebuild.
    InvalidateCursor();
}

void TTable::InvalidateCursor()
{
    // Clears only what was read or counted; order, base and range stay as RebuildView left them.
    d->window.clear();
    d->winAnchor = -1;
    d->cachedCount = -1;
    d->positions.clear();
    d->edgesRead = false;
    d->filterFor.reset(); // fields or connection may have changed
}

void TTable::OpenCursor()
{
    TDatabase* db = Database();
    // The engine is set before RebuildView, which quotes names and reads the collation through it.
    d->engine = db->Engine();
    d->engine->CheckSchema();
    if (m_tableName.isEmpty())
        throw EDatabaseError(QStringLiteral("%1: Kein Tabellenname angegeben.").arg(DisplayName()));
    const TableMeta& meta = d->engine->Table(m_tableName);
    m_def = meta.def;
    d->tableId = meta.id;
    d->quotedTable = d->engine->Quote(m_def.name);
    // The row id is selected first, so ReadRow takes column 0 as the id and column i+1 as field i.
    QStringList cols{d->engine->Dialect().rowId};
    for (const FieldDef& f : m_def.fields) cols << d->engine->Quote(f.name);
    d->selectList = cols.join(QLatin1Char(','));
    // Connects only once; SetMasterSource connects itself when the table is already open.
    if (m_masterSource && !m_masterConn)
        m_masterConn = connect(m_masterSource, &TDataSource::masterChanged, this, [this](TField* f) { MasterChanged(f); });
    RebuildView();
}

void TTable::CloseCursor()
{
    InvalidateCursor();
    // With the engine gone, UnlockRow and UnlockRows return without doing anything on a closed
    // table.
    d->engine = nullptr;
}

void TTable::DescribeColumns(QStringList& names, QList<FieldDef>& defs)
{
    // Appends to the lists it is given, in the table's field order.
    for (const FieldDef& f : m_def.fields) {
        names << f.name;
        defs << f;
    }
}

// ---- reading

namespace {

bool SameStorage(const QVariant& a, const QVariant& b)
{
    // NULL equals only NULL. Other values must have the same type as well as be equal, so an int 1
    // and a double 1.0 differ.
    if (IsNullValue(a) || IsNullValue(b)) return IsNullValue(a) && IsNullValue(b);
    return a.typeId() == b.typeId() && a == b;
}

void ReadRow(const SqlStatement& st, const TableDef& def, TRowData& out)
{
    // Relies on the select list of OpenCursor: row id first, then every field in m_def order, each
    // read as its field type.
    out.id = st.ColumnInt64(0);
    out.values.resize(def.fields.size());
    for (int i = 0; i < def.fields.size(); ++i) out.values[i] = st.Column(i + 1, def.fields.at(i).type);
}

} // namespace

// Static helpers that reach into a TTable's Impl and members to build the view's SQL. They combine
// d->base, the filter's SQL conditions and per-call extras, and read rows in view order.
struct TTableImplAccess {
    // " WHERE ..." of the view's own conditions and the extra ones ("" without any); binds filled in order.
    static QString Where(TTable* t, const QList<Cond>& extra, QVariantList& binds)
    {
        QStringList where;
        // Binds are appended in the same order as the conditions are joined, so each "?" meets its
        // value when BindAll binds them.
        for (const Cond& c : t->d->base) { where << c.sql; binds += c.binds; }
        if (t->m_filtered && t->m_filterExpr)
            for (const Cond& c : FilterConds(t)) { where << c.sql; binds += c.binds; }
        for (const Cond& c : extra) { where << c.sql; binds += c.binds; }
        return where.isEmpty() ? QString() : QStringLiteral(" WHERE ") + where.join(QStringLiteral(" AND "));
    }

    // The active filter's comparisons that SQL decides; made once per filter expression.
    static const QList<Cond>& FilterConds(const TTable* t)
    {
        // The cache is keyed by the filter node's address. Holding the shared pointer keeps that
        // node alive, so a new filter cannot reuse the address and get stale conditions.
        auto& d = *t->d;
        const FilterNode* expr = t->m_filterExpr.get();
        if (d.filterFor && d.filterFor.get() == expr) return d.filterConds;
        d.filterFor = t->m_filterExpr;
        d.filterConds.clear();
        d.filterExact = false;
        // Without an engine the empty list is cached for this filter until InvalidateCursor resets
        // filterFor.
        if (!expr || !d.engine) return d.filterConds;
        const QString collation = QStringLiteral(" COLLATE ") + d.engine->TextCollation();
        // Gives FilterToSql a column's plain and collated SQL name. It reports false for a name
        // that is not a data field of this table, so no SQL name is offered for it.
        const auto column = [&](const QString& name, FilterColumn& out) {
            const TField* f = t->FindField(name);
            const int c = f && f->FieldKind() == TFieldKind::fkData ? t->ColumnOf(f->FieldName()) : -1;
            if (c < 0) return false;
            const FieldDef& def = t->m_def.fields.at(c);
            out.plain = d.engine->Quote(def.name);
            out.collated = IsTextType(def.type) ? out.plain + collation : QString();
            out.type = def.type;
            return true;
        };
        for (const FilterSqlTerm& term : FilterToSql(*expr, column, d.filterExact)) d.filterConds << Cond{term.sql, term.binds};
        return d.filterConds;
    }

    // ORDER BY text of the view's order (row id last), forward or backward.
    static QString OrderBy(TTable* t, bool forward)
    {
        auto& d = *t->d;
        QStringList ord;
        const SqlDialect& sql = d.engine->Dialect();
        // A column runs ascending when its desc equals !forward; reading backward flips every
        // term, giving the exact reverse order. The row id comes last as a tie-break, so the order
        // is total, which SeekLevels relies on.
        for (const OrderCol& o : d.order) ord << o.expr + ((o.desc == !forward) ? sql.ascending : sql.descending);
        ord << sql.rowId + ((d.orderDesc == !forward) ? sql.ascending : sql.descending);
        return ord.join(QLatin1Char(','));
    }

    // SELECT of the view with extra conditions, in the given direction.
    static int Query(TTable* t, const QList<Cond>& extra, bool forward, int limit, std::deque<TRowData>& out, int offset = 0)
    {
        auto& d = *t->d;
        // Appends to out rather than replacing it and returns how many rows it added;
        // FetchNeighbour fills one deque across several levels this way. OFFSET is only used by
        // FetchAt.
        if (d.masterEmpty) return 0;
        QVariantList binds;
        const QString where = Where(t, extra, binds);
        QString sql = QStringLiteral("SELECT %1 FROM %2").arg(d.selectList, d.quotedTable) + where;
        sql += QStringLiteral(" ORDER BY ") + OrderBy(t, forward) + QStringLiteral(" LIMIT %1").arg(limit);
        if (offset > 0) sql += QStringLiteral(" OFFSET %1").arg(offset);
        SqlStatement st = d.engine->Prepare(sql);
        st.BindAll(binds);
        int n = 0;
        while (st.Step()) {
            TRowData r;
            ReadRow(st, t->m_def, r);
            out.push_back(std::move(r));
            ++n;
        }
        return n;
    }

    // Rows of the view with extra conditions in view order, one at a time until visit returns false.
    // Without a row filter the first row is the one sought: the query asks for one row only, which a
    // server answers at once, without a cursor.
    static void ForEach(TTable* t, const QList<Cond>& extra, const std::function<bool(TRowData&)>& visit)
    {
        auto& d = *t->d;
        if (d.masterEmpty) return;
        QVariantList binds;
        const QString where = Where(t, extra, binds);
        QString sql = QStringLiteral("SELECT %1 FROM %2").arg(d.selectList, d.quotedTable) + where +
                      QStringLiteral(" ORDER BY ") + OrderBy(t, true);
        if (!t->HasRowFilterActive()) sql += QStringLiteral(" LIMIT 1");
        SqlStatement st = d.engine->Prepare(sql);
        st.BindAll(binds);
        // Rows arrive in view order; reading stops as soon as visit returns false, so a filtered
        // search reads the rejected rows plus one.
        while (st.Step()) {
            TRowData r;
            ReadRow(st, t->m_def, r);
            if (!visit(r)) return;
        }
    }

    // The view's first and last row id with their order fields only: read from the index
    // alone, so that a cold estimate touches few pages.
    static void ReadEdges(TTable* t)
    {
        auto& d = *t->d;
        if (d.edgesRead) return;
        // Selects the row id and the order fields only. Each order value is stored at its field's
        // own index so Scale can read it by column; other fields stay empty. An empty view gives a
        // default row.
        const auto edge = [&](bool forward) {
            TRowData row;
            if (d.masterEmpty) return row;
            QStringList cols{d.engine->Dialect().rowId};
            for (const OrderCol& o : d.order) cols << d.engine->Quote(t->m_def.fields.at(o.column).name);
            QVariantList binds;
            const QString sql = QStringLiteral("SELECT %1 FROM %2").arg(cols.join(QLatin1Char(',')), d.quotedTable) + Where(t, {}, binds) +
                                QStringLiteral(" ORDER BY ") + OrderBy(t, forward) + QStringLiteral(" LIMIT 1");
            SqlStatement st = d.engine->Prepare(sql);
            st.BindAll(binds);
            if (!st.Step()) return row;
            row.id = st.ColumnInt64(0);
            row.values.resize(t->m_def.fields.size());
            for (int k = 0; k < d.order.size(); ++k) {
                const int c = d.order.at(k).column;
                row.values[c] = st.Column(k + 1, t->m_def.fields.at(c).type);
            }
            return row;
        };
        d.firstRow = edge(true);
        d.lastRow = edge(false);
        // Kept until InvalidateCursor clears edgesRead.
        d.edgesRead = true;
    }

    // A whole edge row for the cursor.
    static bool EdgeRow(TTable* t, const TRowData& edge, std::deque<TRowData>& out)
    {
        TRowData row;
        // The edge rows hold only order fields, so the whole row is read again by its id.
        if (!t->FetchById(edge.id, row)) return false;
        out.push_back(std::move(row));
        return true;
    }

    // A number that grows with a value in the order of its column (texts by their first letters).
    static double Scale(const QVariant& v)
    {
        if (IsNullValue(v)) return 0.0;
        if (v.typeId() == QMetaType::QString) {
            const QString folded = v.toString().toLower();
            double x = 0.0, unit = 1.0;
            for (int i = 0; i < std::min<int>(4, static_cast<int>(folded.size())); ++i) {
                // Case is folded and each character is reduced to the first unit of its
                // decomposition, so "é" counts as "e". Up to four characters become base-65536
                // digits after the point. Example: "ab" gives 97/65536 + 98/65536².
                const QString dec = folded.at(i).decomposition();
                unit /= 65536.0;
                x += (dec.isEmpty() ? folded.at(i).unicode() : dec.at(0).unicode()) * unit;
            }
            return x;
        }
        if (v.typeId() == QMetaType::Bool) return v.toBool() ? 1.0 : 0.0;
        return v.toDouble();
    }

    // The first order field whose values differ between the view's edges, -1 for none.
    static int SpreadColumn(TTable* t)
    {
        auto& d = *t->d;
        for (const OrderCol& o : d.order)
            if (Scale(d.firstRow.values.value(o.column)) != Scale(d.lastRow.values.value(o.column))) return o.column;
        return -1;
    }

    // Where a row lies between the view's edges, from 0 to 1.
    static double Fraction(TTable* t, const TRowData& row)
    {
        // Linear position of the row's value between the edges' values; without a spread column it
        // uses the row id. Example: edges 100 and 300, value 150, gives 0.25. Equal edges give 0,
        // and values outside are clamped.
        auto& d = *t->d;
        ReadEdges(t);
        const int c = SpreadColumn(t);
        double lo, hi, v;
        if (c >= 0) {
            lo = Scale(d.firstRow.values.value(c));
            hi = Scale(d.lastRow.values.value(c));
            v = Scale(row.values.value(c));
        } else {
            lo = static_cast<double>(d.firstRow.id);
            hi = static_cast<double>(d.lastRow.id);
            v = static_cast<double>(row.id);
        }
        if (hi == lo) return 0.0;
        return std::clamp((v - lo) / (hi - lo), 0.0, 1.0);
    }

    // The fraction scaled to the last index and rounded. Example: 50001 rows and fraction 0.25
    // give position 12500.
    static int EstimatePosition(TTable* t, const TRowData& row)
    {
        const int count = t->SourceCount();
        if (count <= 1) return 0;
        return static_cast<int>(std::lround(Fraction(t, row) * (count - 1)));
    }

    // The first row at or after the key value that the estimate puts at index.
    static bool SeekEstimated(TTable* t, int index, std::deque<TRowData>& out)
    {
        // The reverse of Fraction: target is lo + f·(hi − lo), and the first row whose key is at
        // or past it is read. Indexes 0 and count−1 are always the exact edges.
        auto& d = *t->d;
        const int count = t->SourceCount();
        if (index < 0 || index >= count) return false;
        ReadEdges(t);
        if (index == 0) return EdgeRow(t, d.firstRow, out);
        if (index == count - 1) return EdgeRow(t, d.lastRow, out);
        const double f = static_cast<double>(index) / (count - 1);
        const int c = SpreadColumn(t);
        QList<Cond> at;
        if (c < 0) {
            const double id = d.firstRow.id + f * (d.lastRow.id - d.firstRow.id);
            // Without a spread column the row id is interpolated; a descending order flips the
            // comparison.
            at << Cond{d.engine->Dialect().rowId + (d.orderDesc ? QStringLiteral(" <= ?") : QStringLiteral(" >= ?")), {static_cast<qint64>(std::llround(id))}};
        } else {
            const OrderCol* o = nullptr;
            for (const OrderCol& x : d.order) if (x.column == c) o = &x;
            const double lo = Scale(d.firstRow.values.value(c)), hi = Scale(d.lastRow.values.value(c));
            const double target = lo + f * (hi - lo);
            const FieldDef& fd = t->m_def.fields.at(c);
            QVariant key;
            if (IsTextType(fd.type)) {
                QString text;
                double rest = target;
                // Each pass takes the next base-65536 digit of target as one character, the
                // reverse of Scale's packing. It stops at a surrogate code unit, which could not
                // stand alone in a string.
                for (int i = 0; i < 4; ++i) {
                    rest *= 65536.0;
                    const int unit = std::clamp(static_cast<int>(rest), 0, 0xFFFF);
                    rest -= unit;
                    if (unit >= 0xD800 && unit <= 0xDFFF) break;
                    text += QChar(static_cast<char16_t>(unit));
                }
                key = text;
            } else if (fd.type == TFieldType::ftBoolean) {
                // A boolean key is true from halfway up.
                key = target >= 0.5 ? 1 : 0;
            } else {
                key = SqlEngine::ToStorage(fd.type, target);
            }
            // order fields before the spread one are equal at both edges: the same for all rows
            const bool ascending = (hi >= lo);
            at << Cond{o->expr + (ascending ? QStringLiteral(" >= ?") : QStringLiteral(" <= ?")), {key}};
        }
        // When no row lies at or past the key, the last row stands in.
        if (Query(t, at, true, 1, out) == 0) return EdgeRow(t, d.lastRow, out);
        return true;
    }

    static int Count(TTable* t, const QList<Cond>& extra)
    {
        auto& d = *t->d;
        // A view without master rows counts 0 without asking the database.
        if (d.masterEmpty) return 0;
        QVariantList binds;
        const QString sql = QStringLiteral("SELECT count(*) FROM %1").arg(d.quotedTable) + Where(t, extra, binds);
        SqlStatement st = d.engine->Prepare(sql);
        st.BindAll(binds);
        st.Step();
        return static_cast<int>(st.ColumnInt64(0));
    }

    // Conditions, in traversal order, that select the rows after (forward) or before a row.
    // Each entry is one index range; NULLs sort first in ascending order.
    static QList<QList<Cond>> SeekLevels(TTable* t, const TRowData& from, bool forward)
    {
        auto& d = *t->d;
        QList<QList<Cond>> levels;
        const int k = static_cast<int>(d.order.size());
        QList<Cond> prefixes;
        QList<QVariant> storage;
        for (int j = 0; j < k; ++j) {
            const OrderCol& o = d.order.at(j);
            storage << SqlEngine::ToStorage(t->m_def.fields.at(o.column).type, from.values.value(o.column));
        }
        auto eq = [&](int j) {
            const OrderCol& o = d.order.at(j);
            if (IsNullValue(storage.at(j))) return Cond{t->d->engine->Quote(t->m_def.fields.at(o.column).name) + QStringLiteral(" IS NULL"), {}};
            return Cond{o.expr + QStringLiteral(" = ?"), {storage.at(j)}};
        };
        QList<Cond> prefix;
        for (int j = 0; j < k; ++j) prefix << eq(j);
        // same key, further row id
        {
            QList<Cond> lvl = prefix;
            // The row id runs in orderDesc's direction, so "further" means > when reading up that
            // order.
            const bool up = forward != d.orderDesc;
            lvl << Cond{d.engine->Dialect().rowId + (up ? QStringLiteral(" > ?") : QStringLiteral(" < ?")), {from.id}};
            levels << lvl;
        }
        for (int j = k - 1; j >= 0; --j) {
            // the view holds this field to the row's own value: no row lies beyond it there
            if (d.fixed.value(j) && SameStorage(d.fixedValue.at(j), storage.at(j))) continue;
            const OrderCol& o = d.order.at(j);
            QList<Cond> pre = prefix.mid(0, j);
            const bool up = forward != o.desc; // ascending sense
            const QString plain = t->d->engine->Quote(t->m_def.fields.at(o.column).name);
            const QVariant& v = storage.at(j);
            if (up) {
                QList<Cond> lvl = pre;
                // A NULL sorts before every value in ascending sense, so every non-NULL value lies
                // beyond it.
                if (IsNullValue(v)) lvl << Cond{plain + QStringLiteral(" IS NOT NULL"), {}};
                else lvl << Cond{o.expr + QStringLiteral(" > ?"), {v}};
                levels << lvl;
            } else {
                // Nothing precedes a NULL in ascending sense. Before a value lie the smaller
                // values first, then the NULLs.
                if (IsNullValue(v)) continue;
                QList<Cond> lvl = pre;
                lvl << Cond{o.expr + QStringLiteral(" < ?"), {v}};
                levels << lvl;
                QList<Cond> nulls = pre;
                nulls << Cond{plain + QStringLiteral(" IS NULL"), {}};
                levels << nulls;
            }
        }
        return levels;
    }
};

bool TTable::FilterInSource() const
{
    // With no active filter everything is decided in SQL; otherwise the answer comes from building
    // the filter's conditions.
    if (!m_filtered || !m_filterExpr) return true;
    TTableImplAccess::FilterConds(this);
    return d->filterExact;
}

bool TTable::FetchEdge(bool forward, TRowData& out)
{
    std::deque<TRowData> rows;
    // Reads up to kWindow rows from one end and keeps the rest as a window anchored on the
    // returned row. The first row is known to be at 0; the last row is only known at count−1 once
    // a count is cached.
    if (TTableImplAccess::Query(this, {}, forward, kWindow, rows) == 0) return false;
    out = rows.front();
    if (forward) d->Known(out.id, 0);
    else if (d->cachedCount > 0) d->Known(out.id, d->cachedCount - 1);
    rows.pop_front();
    d->window = std::move(rows);
    d->winAnchor = out.id;
    d->winForward = forward;
    return true;
}

bool TTable::FetchNeighbour(const TRowData& from, bool forward, TRowData& out)
{
    // Served from the window only when asked for the neighbour of the row handed out last, in the
    // same direction. Any other call seeks afresh.
    if (d->winAnchor == from.id && d->winForward == forward && d->winAnchor != -1) {
        if (!d->window.empty()) {
            out = d->window.front();
            d->window.pop_front();
            d->winAnchor = out.id;
            d->Neighbour(from, forward, out);
            return true;
        }
    }
    std::deque<TRowData> rows;
    const auto levels = TTableImplAccess::SeekLevels(this, from, forward);
    for (const auto& lvl : levels) {
        // Each level is asked only for the rows still missing. Example: a first level giving 3
        // rows makes the next ask for 29; a full window ends the loop.
        TTableImplAccess::Query(this, lvl, forward, kWindow - static_cast<int>(rows.size()), rows);
        if (static_cast<int>(rows.size()) >= kWindow) break;
    }
    if (rows.empty()) {
        // Without an anchor the old window can never be used again.
        d->winAnchor = -1;
        return false;
    }
    out = rows.front();
    rows.pop_front();
    d->window = std::move(rows);
    d->winAnchor = out.id;
    d->winForward = forward;
    d->Neighbour(from, forward, out);
    return true;
}

bool TTable::FetchById(qint64 id, TRowData& out)
{
    // Reads any row of the table by id, ignoring the view's conditions and the filter.
    SqlStatement st = d->engine->Prepare(QStringLiteral("SELECT %1 FROM %2 WHERE %3 = ?").arg(d->selectList, d->quotedTable, d->engine->Dialect().rowId));
    st.Bind(1, id);
    if (!st.Step()) return false;
    ReadRow(st, m_def, out);
    return true;
}

int TTable::SourceCount()
{
    if (d->cachedCount >= 0) return d->cachedCount;
    // the whole table: the count its triggers keep, one read also on a cold file
    const bool whole = d->base.isEmpty() && !d->masterEmpty && (!m_filtered || !m_filterExpr || TTableImplAccess::FilterConds(this).isEmpty());
    const qint64 kept = whole ? d->engine->KeptRowCount(m_def.name) : -1;
    d->cachedCount = kept >= 0 ? static_cast<int>(kept) : TTableImplAccess::Count(this, {});
    return d->cachedCount;
}

int TTable::SourcePosition(const TRowData& row)
{
    auto known = d->positions.constFind(row.id);
    if (known != d->positions.constEnd()) return known.value();
    int n = 0;
    // Up to kExactPositions rows, the backward seek levels from the row are counted. Their sum is
    // the number of rows before it, the zero-based position. Example: levels counting 2, 10 and 0
    // give 12.
    if (SourceCount() <= kExactPositions) {
        for (const auto& lvl : TTableImplAccess::SeekLevels(this, row, false)) n += TTableImplAccess::Count(this, lvl);
    } else {
        n = TTableImplAccess::EstimatePosition(this, row);
    }
    d->Known(row.id, n);
    return n;
}

bool TTable::FetchAt(int index, TRowData& out)
{
    // Near an edge of an estimated view the rows are counted from that edge, so that the first
    // and the last screen show every row where the count puts it (an estimate can be far off
    // where the keys are not spread evenly).
    const int count = SourceCount();
    // In a large view, an index within kStepDistance of either end is reached by stepping from the
    // nearer edge. Example: 50000 rows and index 49990 start at the last row and step back nine
    // times.
    if (count > kExactPositions && index >= 0 && index < count && (index <= kStepDistance || count - 1 - index <= kStepDistance)) {
        const bool fromEnd = count - 1 - index < index;
        TRowData row;
        if (!FetchEdge(!fromEnd, row)) return false;
        for (int at = fromEnd ? count - 1 : 0; at != index; at += fromEnd ? -1 : 1) {
            TRowData next;
            if (!FetchNeighbour(row, !fromEnd, next)) break;
            row = std::move(next);
        }
        out = std::move(row);
        d->Known(out.id, index);
        return true;
    }
    // from a known position nearby, step
    int bestIndex = -1;
    qint64 bestId = 0;
    for (auto it = d->positions.constBegin(); it != d->positions.constEnd(); ++it)
        if (bestIndex < 0 || std::abs(it.value() - index) < std::abs(bestIndex - index)) {
            bestIndex = it.value();
            bestId = it.key();
        }
    if (bestIndex >= 0 && std::abs(bestIndex - index) <= kStepDistance) {
        TRowData row;
        // If the known row has since been deleted, the direct query below is used instead.
        if (FetchById(bestId, row)) {
            const bool forward = index > bestIndex;
            for (int at = bestIndex; at != index;) {
                TRowData next;
                if (!FetchNeighbour(row, forward, next)) break;
                row = std::move(next);
                at += forward ? 1 : -1;
            }
            out = std::move(row);
            return true;
        }
    }
    std::deque<TRowData> rows;
    if (count <= kExactPositions) {
        // A small view skips exactly index rows in view order.
        if (TTableImplAccess::Query(this, {}, true, 1, rows, index) == 0) return false;
    } else if (!TTableImplAccess::SeekEstimated(this, index, rows)) {
        return false;
    }
    out = rows.front();
    d->Known(out.id, index);
    return true;
}

// ---- key search and ranges

bool TTable::FindKey(const QVariantList& keyValues)
{
    // Refused while editing; the key search moves the current row.
    CheckBrowseMode();
    CheckActive();
    // Only as many key values as order fields are used. Example: three values on a two-field order
    // use the first two. No values, or no order, throws.
    const int n = std::min<int>(static_cast<int>(keyValues.size()), static_cast<int>(d->order.size()));
    if (n == 0) throw EDatabaseError(QStringLiteral("%1: Kein Index für die Suche.").arg(DisplayName()));
    QList<Cond> conds;
    for (int j = 0; j < n; ++j) {
        const OrderCol& o = d->order.at(j);
        const QVariant s = SqlEngine::ToStorage(m_def.fields.at(o.column).type, keyValues.at(j));
        if (IsNullValue(s)) conds << Cond{d->engine->Quote(m_def.fields.at(o.column).name) + QStringLiteral(" IS NULL"), {}};
        else conds << Cond{o.expr + QStringLiteral(" = ?"), {s}};
    }
    TRowData found;
    bool ok = false;
    TTableImplAccess::ForEach(this, conds, [&](TRowData& r) {
        // A row the row filter rejects is skipped, and the next row with the key is tried.
        if (!AcceptRow(r)) return true;  // filtered out: the next row with the key
        found = std::move(r);
        ok = true;
        return false;
    });
    if (!ok) return false;
    if (BeforeScroll) BeforeScroll(this);
    // The new current row is not the window's anchor, so the window is dropped.
    d->window.clear();
    d->winAnchor = -1;
    ReadCurrent(found);
    m_bof = m_eof = false;
    DataEvent(nullptr);
    DoAfterScroll();
    return true;
}

void TTable::FindNearest(const QVariantList& keyValues)
{
    CheckBrowseMode();
    CheckActive();
    const int n = std::min<int>(static_cast<int>(keyValues.size()), static_cast<int>(d->order.size()));
    QList<QVariant> storage;
    for (int j = 0; j < n; ++j)
        storage << SqlEngine::ToStorage(m_def.fields.at(d->order.at(j).column).type, keyValues.at(j));
    // levels of "key >= given" in index order
    QList<QList<Cond>> levels;
    // Levels run from the last key field back to the first. Example: order (A, B) ascending with
    // values (a, b) gives "A = a AND B >= b", then "A > a". The first level that has a row gives
    // the result.
    for (int j = n - 1; j >= 0; --j) {
        QList<Cond> lvl;
        bool impossible = false;
        for (int p = 0; p < j; ++p) {
            const OrderCol& o = d->order.at(p);
            if (IsNullValue(storage.at(p))) lvl << Cond{d->engine->Quote(m_def.fields.at(o.column).name) + QStringLiteral(" IS NULL"), {}};
            else lvl << Cond{o.expr + QStringLiteral(" = ?"), {storage.at(p)}};
        }
        const OrderCol& o = d->order.at(j);
        const QString plain = d->engine->Quote(m_def.fields.at(o.column).name);
        const bool last = j == n - 1;
        const QVariant& v = storage.at(j);
        if (!o.desc) {
            // In ascending sense NULL sorts first: after a NULL on an earlier field come all
            // non-NULLs. A NULL on the last field matches everything, so it adds no condition.
            if (IsNullValue(v)) { if (!last) lvl << Cond{plain + QStringLiteral(" IS NOT NULL"), {}}; }
            else lvl << Cond{o.expr + (last ? QStringLiteral(" >= ?") : QStringLiteral(" > ?")), {v}};
        } else {
            // In a descending order NULLs come last. Nothing follows a NULL on an earlier field,
            // so that level is dropped; on the last field only the NULLs themselves match.
            if (IsNullValue(v)) {
                if (last) lvl << Cond{plain + QStringLiteral(" IS NULL"), {}};
                else impossible = true;
            } else {
                // After a value in descending order come smaller values and then NULLs, hence the
                // OR IS NULL.
                lvl << Cond{QStringLiteral("(") + o.expr + (last ? QStringLiteral(" <= ?") : QStringLiteral(" < ?")) +
                                QStringLiteral(" OR ") + plain + QStringLiteral(" IS NULL)"), {v}};
            }
        }
        if (!impossible) levels << lvl;
    }
    // With no key values the single empty level finds the view's first row.
    if (n == 0) levels << QList<Cond>{};
    TRowData found;
    bool ok = false;
    for (const auto& lvl : levels) {
        std::deque<TRowData> rows;
        if (TTableImplAccess::Query(this, lvl, true, 1, rows) > 0) {
            found = rows.front();
            ok = true;
            break;
        }
    }
    d->window.clear();
    d->winAnchor = -1;
    if (ok) {
        // Rows rejected by the row filter are passed over forward in view order.
        while (ok && !AcceptRow(found)) {
            TRowData next;
            ok = FetchNeighbour(found, true, next);
            found = next;
        }
    }
    if (!ok) {
        // no key at or after the given one: the last row
        Last();
        return;
    }
    if (BeforeScroll) BeforeScroll(this);
    ReadCurrent(found);
    m_bof = m_eof = false;
    DataEvent(nullptr);
    DoAfterScroll();
}

void TTable::SetRange(const QVariantList& startValues, const QVariantList& endValues)
{
    d->rangeStart = startValues;
    d->rangeEnd = endValues;
    ApplyRange();
}

// These only store the values; nothing changes until ApplyRange.
void TTable::SetRangeStart(const QVariantList& values) { d->rangeStart = values; }
void TTable::SetRangeEnd(const QVariantList& values) { d->rangeEnd = values; }

void TTable::ApplyRange()
{
    CheckBrowseMode();
    // Stored even while closed, so that OpenCursor's RebuildView applies the range then.
    d->rangeSet = true;
    if (Active()) {
        RebuildView();
        First();
    }
}

void TTable::CancelRange()
{
    CheckBrowseMode();
    // Start and end values are discarded along with the flag.
    d->rangeSet = false;
    d->rangeStart.clear();
    d->rangeEnd.clear();
    if (Active()) {
        RebuildView();
        First();
    }
}

// ---- master-detail

void TTable::SetMasterSource(TDataSource* source)
{
    // The old connection is cut before the source changes so that the old master no longer reaches
    // this table.
    if (m_masterConn) disconnect(m_masterConn);
    m_masterConn = {};
    m_masterSource = source;
    // Connects only while open; otherwise OpenCursor connects.
    if (source && Active())
        m_masterConn = connect(source, &TDataSource::masterChanged, this, [this](TField* f) { MasterChanged(f); });
    if (Active()) {
        CheckBrowseMode();
        RebuildView();
        First();
    }
}

void TTable::SetMasterFields(const QString& fields)
{
    m_masterFields = fields;
    if (Active()) {
        CheckBrowseMode();
        RebuildView();
        First();
    }
}

void TTable::MasterChanged(TField* field)
{
    if (!Active() || !m_masterSource || m_masterFields.isEmpty()) return;
    const QStringList mf = SplitNames(m_masterFields);
    // A change to a field that is not one of the link fields leaves the view as it is; a null
    // field means any change.
    if (field) {
        bool linked = false;
        for (const QString& f : mf) if (f.compare(field->FieldName(), Qt::CaseInsensitive) == 0) linked = true;
        if (!linked) return;
    }
    TDataSet* master = m_masterSource->DataSet();
    QVariantList values;
    bool empty = !master || !master->Active() || (master->IsEmpty() && master->State() != dsInsert);
    if (!empty)
        for (const QString& f : mf) values << master->FieldByName(f)->Value();
    const bool wasEmpty = d->masterEmpty;
    // Rebuilds only when the master's values or its emptiness changed, so that moving among master
    // fields that do not link keeps the detail position.
    if (!empty && !wasEmpty && values == d->masterValues) return;
    if (empty && wasEmpty) return;
    CheckBrowseMode();
    RebuildView();
    First();
}

void TTable::InitNewRow(TRowData& row)
{
    // row.values must already hold one slot per field. Defaults come first; the master's link
    // values then overwrite the leading order fields, paired by position as in RebuildView, so the
    // new row belongs to the current view.
    for (int i = 0; i < m_def.fields.size(); ++i) row.values[i] = SqlEngine::DefaultValue(m_def.fields.at(i));
    if (!m_masterSource || m_masterFields.isEmpty()) return;
    TDataSet* master = m_masterSource->DataSet();
    if (!master || !master->Active()) return;
    const QStringList mf = SplitNames(m_masterFields);
    for (int k = 0; k < mf.size() && k < d->order.size(); ++k)
        row.values[d->order.at(k).column] = master->FieldByName(mf.at(k))->Value();
}

// ---- writing

namespace {

// A new row in storage form: a field left empty gets the table's default, whoever cleared it.
QVector<QVariant> NewRowStorage(const TableDef& def, const TRowData& row)
{
    // NULL after conversion is replaced by the field's default, also converted to storage form.
    QVector<QVariant> storage(def.fields.size());
    for (int i = 0; i < def.fields.size(); ++i) {
        const FieldDef& f = def.fields.at(i);
        storage[i] = SqlEngine::ToStorage(f.type, row.values.value(i));
        if (IsNullValue(storage[i])) storage[i] = SqlEngine::ToStorage(f.type, SqlEngine::DefaultValue(f));
    }
    return storage;
}

// The auto-increment fields a new row left empty, numbered (inside the write).
void NumberNewRow(SqlEngine* e, const TableDef& def, QVector<QVariant>& storage)
{
    for (int i = 0; i < def.fields.size(); ++i) {
        // Only auto-increment fields still NULL get a number; a value given by the caller is kept.
        if (def.fields.at(i).type != TFieldType::ftAutoInc || !IsNullValue(storage[i])) continue;
        storage[i] = e->NextNumber(e->Table(def.name), def.fields.at(i).name);
    }
}

// Declared ahead because CheckReferencesOnce uses it before its definition below.
int PaddedLength(int n, int max);

// The references of many rows checked as each row's would be: the values of a one-field
// reference looked up together, each other distinct set of values once; a missing one is
// named by the check of its row.
void CheckReferencesOnce(SqlEngine* e, const TableMeta& meta, const QList<QVector<QVariant>>& rows,
                         const std::function<QString(const QString&)>& label)
{
    // NULL and the empty string both count as no reference, so neither is checked.
    const auto empty = [](const QVariant& v) { return v.isNull() || (v.typeId() == QMetaType::QString && v.toString().isEmpty()); };
    // Type id and text together keep values such as 1 and "1" apart as different keys.
    const auto keyOf = [](const QVariant& v) { return QString::number(v.typeId()) + QLatin1Char(':') + v.toString(); };
    // the rows' values of a one-field reference in lists: "IN (?, ...)" and its values
    struct ValueList {
        QString marks;
        QVariantList binds;
        // The number of distinct values before padding. Padding repeats a value and so never adds
        // a distinct one; a matching count(DISTINCT) therefore means every value was found.
        qsizetype count;
    };
    // Distinct non-empty values of the reference's field, split into parts of 1000, each padded to
    // a power of two up to 1024. Example: 1500 values give one list of 1024 marks (1000 values)
    // and one of 512 (500 values).
    const auto valueLists = [&](const ReferenceDef& r) {
        const int c = meta.ColumnIndex(r.fields.first());
        QHash<QString, QVariant> distinct;
        for (const QVector<QVariant>& row : rows) {
            const QVariant v = c >= 0 ? row.value(c) : QVariant();
            if (!empty(v)) distinct.insert(keyOf(v), v);
        }
        const QVariantList values = distinct.values();
        QList<ValueList> lists;
        for (int from = 0; from < values.size(); from += 1000) {
            const QVariantList part = values.mid(from, 1000);
            const int len = PaddedLength(static_cast<int>(part.size()), 1024);
            QStringList marks;
            QVariantList binds;
            for (int i = 0; i < len; ++i) {
                marks << QStringLiteral("?");
                binds << part.at(std::min<int>(i, static_cast<int>(part.size()) - 1));
            }
            lists << ValueList{marks.join(QLatin1Char(',')), binds, part.size()};
        }
        return lists;
    };
    // A table whose only checked reference has one field: whatever row misses, the message is
    // that reference's, so the lists are checked as they stand (a server gets them with the write).
    QList<const ReferenceDef*> checked;
    // Only references whose values are checked and whose master table is known take part.
    for (const ReferenceDef& r : meta.def.references)
        if (r.checkValue && e->FindTable(r.masterTable)) checked << &r;
    if (checked.size() == 1 && checked.first()->fields.size() == 1 && checked.first()->masterFields.size() == 1) {
        const ReferenceDef& r = *checked.first();
        const TableMeta& master = *e->FindTable(r.masterTable);
        const QString field = e->Quote(r.masterFields.first());
        // The statement yields a row only when every distinct value exists in the master. Its
        // binds are the list followed by the expected count for the "n = ?" mark; the message
        // comes from MissingReference.
        for (const ValueList& list : valueLists(r))
            e->CheckExists({QStringLiteral("SELECT 1 FROM (SELECT count(DISTINCT %1) AS n FROM %2 WHERE %1 IN (%3)) AS found WHERE n = ?")
                                .arg(field, e->Quote(master.def.name), list.marks),
                            list.binds + QVariantList{static_cast<qlonglong>(list.count)}, SqlEngine::MissingReference(r, master, label)});
        return;
    }
    // Several references: each one-field reference is first counted list by list. A single
    // shortfall stops further counting, because the per-row checks below then take over.
    bool allFound = true;
    for (const ReferenceDef& r : meta.def.references) {
        const TableMeta* master = r.checkValue ? e->FindTable(r.masterTable) : nullptr;
        if (!master || r.fields.size() != 1 || r.masterFields.size() != 1) continue;
        const QString field = e->Quote(r.masterFields.first());
        for (const ValueList& list : valueLists(r)) {
            if (!allFound) break;
            SqlStatement st = e->Prepare(QStringLiteral("SELECT count(DISTINCT %1) FROM %2 WHERE %1 IN (%3)")
                                             .arg(field, e->Quote(master->def.name), list.marks));
            st.BindAll(list.binds);
            allFound = st.Step() && st.ColumnInt64(0) == list.count;
        }
    }
    // When everything was found, only references with several fields remain for per-row checks;
    // otherwise every reference's columns are checked so the row at fault is named.
    QList<int> columns;
    for (const ReferenceDef& r : meta.def.references)
        if (!allFound || r.fields.size() != 1 || r.masterFields.size() != 1)
            for (const QString& f : r.fields) columns << meta.ColumnIndex(f);
    if (columns.isEmpty()) return;
    QSet<QString> seen;
    for (const QVector<QVariant>& row : rows) {
        QStringList key;
        for (int c : std::as_const(columns)) key << (c >= 0 ? keyOf(row.value(c)) : QString());
        // Each distinct combination of the checked columns is checked once, on the first row that
        // has it. QChar(2) separates the column keys.
        if (!seen.contains(key.join(QChar(2)))) {
            seen.insert(key.join(QChar(2)));
            e->CheckReferences(meta, row, label);
        }
    }
}

// The smallest power of two from 8 holding n, at most max: lists of that length keep the number
// of statement texts small (a list is filled up by repeating its last value).
int PaddedLength(int n, int max)
{
    // Example: n=5 gives 8, n=20 gives 32, and n=1000 with max 1024 gives 1024.
    int len = 8;
    while (len < n && len < max) len *= 2;
    return len;
}

constexpr int kListChunk = 8192; // below what either engine takes as values of one statement

} // namespace

bool TTable::WriteInsert(TRowData& row)
{
    // Storage is built before the write starts; numbering, reference checks and the insert then
    // share one write that rolls back on any exception.
    QVector<QVariant> storage = NewRowStorage(m_def, row);
    SqlEngine* e = d->engine;
    const bool returns = e->Dialect().returnsWrittenRow;
    e->BeginWrite();
    try {
        NumberNewRow(e, m_def, storage);
        e->CheckReferences(e->Table(m_def.name), storage, [this](const QString& f) { return LabelOf(f); });
        QStringList names, marks;
        for (const FieldDef& f : m_def.fields) { names << e->Quote(f.name); marks << QStringLiteral("?"); }
        SqlStatement ins = e->Prepare(QStringLiteral("INSERT INTO %1 (%2) VALUES (%3)").arg(d->quotedTable, names.join(QLatin1Char(',')), marks.join(QLatin1Char(','))) +
                                      (returns ? QStringLiteral(" RETURNING ") + d->selectList : e->Dialect().insertSuffix));
        ins.BindAll(QVariantList(storage.begin(), storage.end()));
        if (returns) {
            if (!ins.Step()) throw EDBEngineError(DBIERR_ENGINE, QStringLiteral("Der neue Datensatz wurde nicht gespeichert."));
            ReadRow(ins, m_def, row);
        } else {
            row.id = ins.ExecuteInsert();
        }
        e->CommitWrite();
    } catch (...) {
        e->RollbackWrite();
        throw;
    }
    // Tells the caller whether row now holds the stored row or only its id.
    return returns;
}

bool TTable::KeepInsert(const TRowData& row)
{
    // Outside a batch it returns false and keeps nothing.
    if (!d->batch) return false;
    d->kept << NewRowStorage(m_def, row);
    return true;
}

void TTable::BeginInsertBatch()
{
    CheckActive();
    CheckBrowseMode();
    // Refused while editing or closed; any rows kept from before are dropped.
    d->batch = true;
    d->kept.clear();
}

void TTable::CancelInsertBatch()
{
    d->batch = false;
    d->kept.clear();
}

void TTable::EndInsertBatch()
{
    if (!d->batch) return;
    // The kept rows are taken and the batch ends before anything is written, so a failed write
    // leaves no rows kept.
    QList<QVector<QVariant>> rows = std::exchange(d->kept, {});
    d->batch = false;
    if (rows.isEmpty()) return;
    SqlEngine* e = d->engine;
    e->BeginWrite();
    try {
        const TableMeta& meta = e->Table(m_def.name);
        // Numbering, one combined reference check and one bulk insert run inside a single write;
        // any failure rolls back all rows.
        for (QVector<QVariant>& storage : rows) NumberNewRow(e, m_def, storage);
        CheckReferencesOnce(e, meta, rows, [this](const QString& f) { return LabelOf(f); });
        e->InsertRows(meta, rows);
        e->CommitWrite();
    } catch (...) {
        e->RollbackWrite();
        throw;
    }
    // The view's rows changed, so cached counts and positions are dropped before moving to the
    // last row.
    InvalidateCursor();
    Last();
}

QVariant TTable::RowValue(const TRowData& row, const QString& field) const
{
    const int c = ColumnOf(field);
    if (c < 0) throw EDatabaseError(QStringLiteral("%1: Feld '%2' nicht gefunden.").arg(DisplayName(), field));
    // A field the row does not hold yields an empty value; only a name that is not a column
    // throws.
    return row.values.value(c);
}

QList<TRowData> TTable::ReadRowsWhere(const QString& field, const QVariantList& values)
{
    CheckActive();
    const int c = ColumnOf(field);
    if (c < 0) throw EDatabaseError(QStringLiteral("%1: Feld '%2' nicht gefunden.").arg(DisplayName(), field));
    const FieldDef& def = m_def.fields.at(c);
    SqlEngine* e = d->engine;
    QList<TRowData> rows;
    // Values go in parts of kListChunk, each padded to a power of two. The view's own conditions
    // and SQL filter apply too, and AcceptRow decides each row last.
    for (int from = 0; from < values.size(); from += kListChunk) {
        const QVariantList part = values.mid(from, kListChunk);
        Cond in{e->Quote(def.name) + QStringLiteral(" IN ("), {}};
        const int len = PaddedLength(static_cast<int>(part.size()), kListChunk);
        for (int i = 0; i < len; ++i) {
            in.sql += i == 0 ? QStringLiteral("?") : QStringLiteral(",?");
            in.binds << SqlEngine::ToStorage(def.type, part.at(std::min<int>(i, static_cast<int>(part.size()) - 1)));
        }
        in.sql += QLatin1Char(')');
        std::deque<TRowData> found; // every match, not the first only
        TTableImplAccess::Query(this, {in}, true, std::numeric_limits<int>::max(), found);
        for (TRowData& row : found)
            if (AcceptRow(row)) rows << std::move(row);
    }
    return rows;
}

QList<TRowData> TTable::LockRowsWhere(const QString& field, const QVariantList& values)
{
    const QList<TRowData> rows = ReadRowsWhere(field, values);
    SqlEngine* e = d->engine;
    QList<qint64> ids;
    for (const TRowData& r : std::as_const(rows)) ids << r.id;
    // All rows are locked together or the call throws without any lock taken here.
    if (!e->TryLockRecords(d->tableId, ids))
        throw EDBEngineError(DBIERR_LOCKED, QStringLiteral("Der Datensatz ist durch einen anderen Benutzer gesperrt."));
    // inside a transaction no other workstation writes: the rows read are as stored; else read again
    if (e->InTransaction()) return rows;
    QList<TRowData> stored;
    try {
        // Outside a transaction each row is read again by id; a row that has vanished is unlocked
        // and left out. If reading fails, every row's lock is released before rethrowing.
        for (const TRowData& r : std::as_const(rows)) {
            TRowData now;
            if (FetchById(r.id, now)) stored << std::move(now);
            else e->UnlockRecords(d->tableId, {r.id});
        }
    } catch (...) {
        UnlockRows(rows);
        throw;
    }
    return stored;
}

void TTable::UnlockRows(const QList<TRowData>& rows)
{
    // Errors from unlocking are swallowed, so calling this in cleanup never throws.
    if (!d->engine || rows.isEmpty()) return;
    QList<qint64> ids;
    for (const TRowData& r : rows) ids << r.id;
    try {
        d->engine->UnlockRecords(d->tableId, ids);
    } catch (...) {
        // a lost connection took its locks with it
    }
}

void TTable::UpdateRows(const QList<TRowData>& rows, const QStringList& fields, const QVariantList& values)
{
    CheckActive();
    if (rows.isEmpty()) return;
    if (!CanModify()) ReadOnlyError();
    QList<int> columns;
    SqlEngine* e = d->engine;
    QStringList sets;
    QVariantList setBinds;
    // Every row gets the same new values. Each field must be a data field of this table; its value
    // is converted once to storage form and bound for all rows.
    for (int k = 0; k < fields.size(); ++k) {
        const TField* field = FieldByName(fields.at(k));
        const int c = ColumnOf(field->FieldName());
        if (c < 0 || field->FieldKind() != TFieldKind::fkData)
            throw EDatabaseError(QStringLiteral("%1: Feld '%2' nicht gefunden.").arg(DisplayName(), fields.at(k)));
        columns << c;
        const FieldDef& f = m_def.fields.at(c);
        sets << e->Quote(f.name) + QStringLiteral(" = ?");
        setBinds << SqlEngine::ToStorage(f.type, FieldValueOf(field, values.value(k)));
    }
    // the rows as each post would write them, for the checks: the fields that refer to other
    // tables and those others refer to (the only ones the checks read)
    const TableMeta& checked = e->Table(m_def.name);
    QList<int> read;
    // Only columns that reference other tables, or that other tables reference, are filled in
    // oldRows and newRows; all other slots stay empty.
    for (const ReferenceDef& r : checked.def.references)
        for (const QString& f : r.fields) read << checked.ColumnIndex(f);
    for (const TableMeta::Referrer& r : checked.referrers)
        for (const QString& f : r.ref.masterFields) read << checked.ColumnIndex(f);
    QList<QVector<QVariant>> oldRows, newRows;
    QList<qint64> ids;
    QSet<qint64> distinct;
    for (const TRowData& r : rows) {
        QVector<QVariant> oldStorage(m_def.fields.size());
        for (int i : std::as_const(read))
            if (i >= 0 && i < m_def.fields.size()) oldStorage[i] = SqlEngine::ToStorage(m_def.fields.at(i).type, r.values.value(i));
        QVector<QVariant> storage = oldStorage;
        for (int k = 0; k < columns.size(); ++k) storage[columns.at(k)] = setBinds.at(k);
        oldRows << oldStorage;
        newRows << storage;
        // Ids are deduplicated in first-seen order, so a row listed twice is updated and counted
        // once.
        if (!distinct.contains(r.id)) {
            distinct.insert(r.id);
            ids << r.id;
        }
    }
    // the rows in lists of a few lengths: "<row id> IN (?, ...)" and its values
    const auto inList = [&](const QList<qint64>& part) {
        // Pads the id list like the reference lists, so only a few statement texts arise per list
        // length.
        const int len = PaddedLength(static_cast<int>(part.size()), kListChunk);
        QStringList marks;
        QVariantList binds;
        for (int i = 0; i < len; ++i) {
            marks << QStringLiteral("?");
            binds << part.at(std::min<int>(i, static_cast<int>(part.size()) - 1));
        }
        return Cond{e->Dialect().rowId + QStringLiteral(" IN (") + marks.join(QLatin1Char(',')) + QLatin1Char(')'), binds};
    };
    // the current row as stored comes with the update where it is one of the rows
    const bool returns = e->Dialect().returnsWrittenRow && m_hasCurrent && State() == dsBrowse && distinct.contains(m_current.id);
    TRowData now;
    bool haveNow = false;
    e->BeginWrite();
    try {
        const TableMeta& meta = e->Table(m_def.name);
        // All reference checks run before anything is changed, inside the same write, so a failed
        // check leaves no row updated.
        CheckReferencesOnce(e, meta, newRows, [this](const QString& f) { return LabelOf(f); });
        for (int i = 0; i < oldRows.size(); ++i) e->CheckReferrers(meta, oldRows.at(i), &newRows.at(i));
        const auto gone = [] { return EDBEngineError(DBIERR_RECDELETED, QStringLiteral("Der Datensatz wurde von einem anderen Benutzer gelöscht.")); };
        // every row still there before any is changed (no other workstation writes meanwhile);
        // where a failed write leaves nothing, the rows the updates changed tell it
        const bool counted = e->UndoesFailedWrites();
        // Where the engine does not undo failed writes, the rows must all be proven present first;
        // a short count throws before any update.
        for (int from = 0; !counted && from < ids.size(); from += kListChunk) {
            const QList<qint64> part = ids.mid(from, kListChunk);
            const Cond in = inList(part);
            SqlStatement count = e->Prepare(QStringLiteral("SELECT count(*) FROM %1 WHERE %2").arg(d->quotedTable, in.sql));
            count.BindAll(in.binds);
            if (!count.Step() || count.ColumnInt64(0) != part.size()) throw gone();
        }
        for (int from = 0; from < ids.size(); from += kListChunk) {
            const QList<qint64> part = ids.mid(from, kListChunk);
            const Cond in = inList(part);
            SqlStatement st = e->Prepare(QStringLiteral("UPDATE %1 SET %2 WHERE %3").arg(d->quotedTable, sets.join(QLatin1Char(',')), in.sql) +
                                         (returns ? QStringLiteral(" RETURNING ") + d->selectList : QString()));
            st.BindAll(setBinds + in.binds);
            // Returned rows are stepped through to find the current row's new values; others are
            // passed over.
            while (returns && st.Step())
                if (!haveNow && st.ColumnInt64(0) == m_current.id) {
                    ReadRow(st, m_def, now);
                    haveNow = true;
                }
            // Where failed writes are undone, a part that changed fewer rows than ids means one
            // was deleted; the throw rolls everything back.
            if (st.Execute() != part.size() && counted) throw gone();
        }
        e->CommitWrite();
    } catch (...) {
        e->RollbackWrite();
        throw;
    }
    // Caches are dropped after the commit, and the current row is shown with its stored values.
    InvalidateCursor();
    if (m_hasCurrent && State() == dsBrowse) {
        if (haveNow || FetchById(m_current.id, now)) ReadCurrent(now);
        DataEvent(nullptr);
    }
}

bool TTable::WriteUpdate(const TRowData& oldRow, TRowData& row)
{
    QVector<QVariant> oldStorage(m_def.fields.size()), storage(m_def.fields.size());
    QStringList sets;
    QVariantList binds;
    SqlEngine* e = d->engine;
    for (int i = 0; i < m_def.fields.size(); ++i) {
        oldStorage[i] = SqlEngine::ToStorage(m_def.fields.at(i).type, oldRow.values.value(i));
        storage[i] = SqlEngine::ToStorage(m_def.fields.at(i).type, row.values.value(i));
        // Only changed fields are written; a change in nullness alone also counts.
        if (storage[i] != oldStorage[i] || storage[i].isNull() != oldStorage[i].isNull()) {
            sets << e->Quote(m_def.fields.at(i).name) + QStringLiteral(" = ?");
            binds << storage[i];
        }
    }
    // Nothing changed: no write at all, and false tells the caller row was not read back.
    if (sets.isEmpty()) return false;
    const bool returns = e->Dialect().returnsWrittenRow;
    e->BeginWrite();
    try {
        const TableMeta& meta = e->Table(m_def.name);
        e->CheckReferences(meta, storage, [this](const QString& f) { return LabelOf(f); });
        e->CheckReferrers(meta, oldStorage, &storage);
        binds << row.id;
        SqlStatement st = e->Prepare(QStringLiteral("UPDATE %1 SET %2 WHERE %3 = ?").arg(d->quotedTable, sets.join(QLatin1Char(',')), e->Dialect().rowId) +
                                     (returns ? QStringLiteral(" RETURNING ") + d->selectList : QString()));
        st.BindAll(binds);
        // Zero rows updated, or no returned row, means the row was deleted meanwhile; the error
        // rolls back the write.
        if (returns ? !st.Step() : st.Execute() == 0) {
            throw EDBEngineError(DBIERR_RECDELETED, QStringLiteral("Der Datensatz wurde von einem anderen Benutzer gelöscht."));
        }
        if (returns) ReadRow(st, m_def, row);
        e->CommitWrite();
    } catch (...) {
        e->RollbackWrite();
        throw;
    }
    return returns;
}

void TTable::WriteDelete(const TRowData& row)
{
    QVector<QVariant> storage(m_def.fields.size());
    for (int i = 0; i < m_def.fields.size(); ++i) storage[i] = SqlEngine::ToStorage(m_def.fields.at(i).type, row.values.value(i));
    SqlEngine* e = d->engine;
    e->BeginWrite();
    try {
        // The referrer check gets no new row, which marks the old values as removed. The delete's
        // row count is not checked.
        e->CheckReferrers(e->Table(m_def.name), storage, nullptr);
        SqlStatement st = e->Prepare(QStringLiteral("DELETE FROM %1 WHERE %2 = ?").arg(d->quotedTable, e->Dialect().rowId));
        st.Bind(1, row.id);
        st.Execute();
        e->CommitWrite();
    } catch (...) {
        e->RollbackWrite();
        throw;
    }
}

void TTable::LockRow(const TRowData& row)
{
    // Throws when another user holds the lock; on success the row stays locked until UnlockRow.
    if (!d->engine->TryLockRecord(d->tableId, row.id))
        throw EDBEngineError(DBIERR_LOCKED, QStringLiteral("Der Datensatz ist durch einen anderen Benutzer gesperrt."));
}

// The engine's answer is not looked at here.
void TTable::LockRowAhead(const TRowData& row) { d->engine->TryLockRecordAhead(d->tableId, row.id); }

bool TTable::LockRowTaken(const TRowData&) { return d->engine->RecordLockTaken(); }

void TTable::UnlockRow(const TRowData& row)
{
    if (d->engine) d->engine->UnlockRecord(d->tableId, row.id);
}

bool TTable::FindRow(const QStringList& columns, const QVariantList& values, TLocateOptions options, TRowData& out)
{
    QList<Cond> conds;
    const QString coll = QStringLiteral(" COLLATE ") + d->engine->TextCollation();
    for (int k = 0; k < columns.size(); ++k) {
        int c = -1;
        // Column names match case-insensitively; the last match wins.
        for (int i = 0; i < m_def.fields.size(); ++i)
            if (m_def.fields.at(i).name.compare(columns.at(k), Qt::CaseInsensitive) == 0) c = i;
        if (c < 0) throw EDatabaseError(QStringLiteral("%1: Feld '%2' nicht gefunden.").arg(DisplayName(), columns.at(k)));
        const FieldDef& f = m_def.fields.at(c);
        const QString q = d->engine->Quote(f.name);
        const QVariant s = SqlEngine::ToStorage(f.type, values.value(k));
        if (IsNullValue(s)) { conds << Cond{q + QStringLiteral(" IS NULL"), {}}; continue; }
        if (!IsTextType(f.type)) {
            // Non-text fields compare by plain equality of the storage value.
            conds << Cond{q + QStringLiteral(" = ?"), {s}};
            continue;
        }
        // The German collation of the text indexes finds the candidates; the case-sensitive
        // search then also compares exactly.
        const QString key = s.toString();
        if (options & loCaseInsensitive) {
            // the engine's own terms: the case folded exactly as the collation folds it, through an index
            for (const SqlEngine::SqlTerm& term : d->engine->TextMatchIgnoringCase(q, key, options & loPartialKey))
                conds << Cond{term.sql, term.binds};
        } else if (options & loPartialKey) {
            // every text beginning with key sorts between key and key followed by the highest character
            conds << Cond{q + coll + QStringLiteral(" >= ?"), {key}};
            // The collated range finds the candidates through the index; substr then keeps only
            // texts whose first key.size() characters equal the key exactly. Example: "Mül" finds
            // "Müller" but not "müller".
            conds << Cond{q + coll + QStringLiteral(" < ?"), {key + QString::fromUcs4(U"\U0010FFFF")}};
            conds << Cond{QStringLiteral("substr(%1, 1, ?) = ?").arg(q), {key.size(), key}};
        } else {
            // The collated comparison can use the text index; the plain one makes the match exact,
            // case included.
            conds << Cond{q + coll + QStringLiteral(" = ?"), {key}};
            conds << Cond{q + QStringLiteral(" = ?"), {key}};
        }
    }
    // only the rows that match the key are offered to the row filter
    bool found = false;
    // Rows come in view order, so the first key match the row filter accepts is returned.
    TTableImplAccess::ForEach(this, conds, [&](TRowData& row) {
        if (!AcceptRow(row)) return true;
        out = std::move(row);
        found = true;
        return false;
    });
    return found;
}

void TTable::EmptyTable()
{
    // Works on a closed table too, opening the database when needed. Every row of the table is
    // deleted in one write, regardless of view, range, master link or filter.
    CheckBrowseMode();
    TDatabase* db = Database();
    if (!db) return;
    if (!db->Connected()) db->Open();
    SqlEngine* e = db->Engine();
    e->BeginWrite();
    try {
        e->Exec(QStringLiteral("DELETE FROM %1").arg(e->Quote(e->Table(m_tableName).def.name)));
        e->CommitWrite();
    } catch (...) {
        e->RollbackWrite();
        throw;
    }
    // When open, the cached rows and counts describe a table that is now empty, so they are
    // dropped before moving to the start.
    if (Active()) {
        InvalidateCursor();
        First();
    }
}
