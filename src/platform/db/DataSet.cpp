// The data-set core: fields, record buffer, states, navigation over a cursor
// that the concrete classes provide, filters, events and notifications.
#include "DBTables.h"
#include "Filter.h"
#include "DbUtil.h"
#include "SqlEngine.h"
#include "SysUtils.h"

namespace {

using dbutil::IsNullValue;
using dbutil::IsTextType;
using dbutil::SplitNames;

QVariantList ToList(const QVariant& v, int count)
{
    if (count == 1 && v.typeId() != QMetaType::QVariantList) return {v};
    return v.toList();
}

} // namespace

// ---------------------------------------------------------------- TDataSet

TDataSet::TDataSet(QObject* owner) : QObject(owner) {}

// The destructor cannot let an exception escape, so a failed unlock of a still-held row lock is
// swallowed. The data set then removes itself from its database's list of open data sets.
TDataSet::~TDataSet()
{
    if (m_locked && m_hasCurrent) {
        try { UnlockRow(m_current); } catch (...) {}
    }
    if (m_database) m_database->m_dataSets.removeAll(QPointer<TDataSet>(this));
}

// This is allowed only while closed. Clearing the pointer makes Database() resolve the new name
// the next time it is called.
void TDataSet::SetDatabaseName(const QString& alias)
{
    CheckInactive();
    m_databaseName = alias;
    m_database = nullptr;
}

// An explicitly set database wins; otherwise the name is looked up and the result may be null,
// which Open turns into an error.
TDatabase* TDataSet::Database() const
{
    if (m_database) return m_database;
    return TDatabase::FindDatabase(m_databaseName);
}

void TDataSet::SetDatabase(TDatabase* db)
{
    CheckInactive();
    m_database = db;
    if (db) m_databaseName = db->DatabaseName();
}

void TDataSet::CheckActive() const
{
    if (m_state == dsInactive)
        throw EDatabaseError(QStringLiteral("%1: Operation nicht zulässig, da die Datenmenge geschlossen ist.").arg(DisplayName()));
}

void TDataSet::CheckInactive() const
{
    if (m_state != dsInactive)
        throw EDatabaseError(QStringLiteral("%1: Operation nicht zulässig, da die Datenmenge geöffnet ist.").arg(DisplayName()));
}

void TDataSet::ReadOnlyError() const
{
    throw EDatabaseError(QStringLiteral("%1: Kann eine schreibgeschützte Datenmenge nicht ändern.").arg(DisplayName()));
}

// The steps run in this order: BeforeOpen, resolve and connect the database, open the cursor, bind
// fields, parse a pending filter. If any step after connecting fails, the cursor is closed and
// default fields are dropped, so the set stays inactive and can be opened again.
void TDataSet::Open()
{
    if (Active()) return;
    if (BeforeOpen) BeforeOpen(this);
    TDatabase* db = Database();
    if (!db)
        throw EDatabaseError(QStringLiteral("%1: Die Datenbank \"%2\" ist nicht vorhanden.").arg(DisplayName(), m_databaseName));
    if (!db->Connected()) db->Open();
    m_database = db;
    try {
        OpenCursor();
        CreateFields();
        // The filter text is parsed here only when no parsed expression exists yet; SetFilter
        // parses eagerly.
        if (!m_filter.isEmpty() && !m_filterExpr) m_filterExpr = ParseFilter(m_filter);
    } catch (...) {
        try { CloseCursor(); } catch (...) {}
        DestroyDefaultFields();
        throw;
    }
    // The data set registers with the database only after everything succeeded, so a failed Open
    // leaves no entry to remove.
    db->m_dataSets.append(QPointer<TDataSet>(this));
    // The state is set directly, without SetState, so no stateChanged signal fires here; sources
    // are notified explicitly below once the set is positioned.
    m_state = dsBrowse;
    m_hasCurrent = false;
    // This positions on the first row the filter accepts. bof is true even with rows, and eof is
    // true only when nothing matched.
    MoveTo(true, true);
    m_bof = true;
    m_eof = !m_hasCurrent;
    for (const auto& s : std::as_const(m_sources)) if (s) s->NotifyState();
    DataEvent(nullptr);
    if (AfterOpen) AfterOpen(this);
    DoAfterScroll();
}

// Close finishes even if unlocking or closing the cursor throws, because those errors are
// swallowed. Persistent fields survive with their column binding cleared, while default fields are
// deleted.
void TDataSet::Close()
{
    if (!Active()) return;
    if (BeforeClose) BeforeClose(this);
    if (m_locked && m_hasCurrent) {
        try { UnlockRow(m_current); } catch (...) {}
    }
    m_locked = false;
    try { CloseCursor(); } catch (...) {}
    if (m_database) m_database->m_dataSets.removeAll(QPointer<TDataSet>(this));
    m_state = dsInactive;
    ClearBuffers();
    m_hasCurrent = false;
    m_eof = m_bof = true;
    m_modified = false;
    DestroyDefaultFields();
    for (const auto& s : std::as_const(m_sources)) if (s) s->NotifyState();
    DataEvent(nullptr);
    if (AfterClose) AfterClose(this);
}

// ---- fields

TField* TDataSet::AddField(const QString& fieldName)
{
    // A persistent data field is declared by name only. Its type and size stay unknown until
    // CreateFields binds it to a column of the same name.
    CheckInactive();
    auto* f = new TField(this, fieldName, TFieldType::ftUnknown, 0, TFieldKind::fkData);
    f->m_persistent = true;
    f->m_index = static_cast<int>(m_fields.size());
    m_fields.append(f);
    return f;
}

TField* TDataSet::AddCalcField(const QString& fieldName, TFieldType type, int size)
{
    CheckInactive();
    auto* f = new TField(this, fieldName, type, size, TFieldKind::fkCalculated);
    f->m_persistent = true;
    f->m_index = static_cast<int>(m_fields.size());
    m_fields.append(f);
    return f;
}

TField* TDataSet::AddLookupField(const QString& fieldName, TFieldType type, int size, TDataSet* lookupDataSet,
                                 const QString& keyFields, const QString& lookupKeyFields, const QString& resultField)
{
    // A lookup field takes its value from lookupDataSet: it finds the row whose lookupKeyFields
    // equal this set's keyFields and reads resultField, as done in CalculateFields.
    CheckInactive();
    auto* f = new TField(this, fieldName, type, size, TFieldKind::fkLookup);
    f->m_persistent = true;
    f->SetLookup(lookupDataSet, keyFields, lookupKeyFields, resultField);
    f->m_index = static_cast<int>(m_fields.size());
    m_fields.append(f);
    return f;
}

// This works in one of two modes. If any persistent data field exists, only declared fields are
// bound, and each must name an existing column or the open fails. Otherwise one default field is
// made per column in column order, with persistent calculated or lookup fields appended. Example:
// columns A and B plus a calculated C give fields A, B, C at indices 0, 1, 2.
void TDataSet::CreateFields()
{
    m_columnNames.clear();
    m_columnDefs.clear();
    DescribeColumns(m_columnNames, m_columnDefs);
    bool anyPersistentData = false;
    for (TField* f : std::as_const(m_fields))
        if (f->m_persistent && f->m_kind == TFieldKind::fkData) anyPersistentData = true;
    if (anyPersistentData) {
        for (TField* f : std::as_const(m_fields)) {
            if (f->m_kind != TFieldKind::fkData) continue;
            const int c = ColumnOf(f->m_fieldName);
            if (c < 0)
                throw EDatabaseError(QStringLiteral("%1: Feld '%2' nicht gefunden.").arg(DisplayName(), f->m_fieldName));
            const FieldDef& d = m_columnDefs.at(c);
            f->m_column = c;
            // The stored name replaces the declared one, so a field declared as "name" takes the
            // column's exact spelling.
            f->m_fieldName = d.name;
            f->m_dataType = d.type;
            f->m_size = d.size;
            // A column's required flag can only turn the field's flag on; a field marked required
            // by the user stays required.
            if (d.required) f->m_required = true;
        }
    } else {
        QList<TField*> fields;
        for (int c = 0; c < m_columnNames.size(); ++c) {
            const FieldDef& d = m_columnDefs.at(c);
            auto* f = new TField(this, d.name, d.type, d.size, TFieldKind::fkData);
            f->m_column = c;
            f->m_required = d.required;
            fields.append(f);
        }
        for (TField* f : std::as_const(m_fields)) fields.append(f);
        m_fields = fields;
    }
    for (int i = 0; i < m_fields.size(); ++i) m_fields[i]->m_index = i;
    // Both buffers are resized to the field count; this must follow reindexing, because slots are
    // addressed by m_index.
    m_record = QVector<QVariant>(m_fields.size());
    m_oldRecord = m_record;
}

// Persistent fields are kept but unbound (column -1), so a later CreateFields can rebind them to a
// different column layout.
void TDataSet::DestroyDefaultFields()
{
    QList<TField*> keep;
    for (TField* f : std::as_const(m_fields)) {
        if (f->m_persistent) {
            keep.append(f);
            f->m_column = -1;
        } else {
            delete f;
        }
    }
    m_fields = keep;
    for (int i = 0; i < m_fields.size(); ++i) m_fields[i]->m_index = i;
}

// The match ignores case and the first match wins, so FieldByName("NAME") finds a field called
// "Name".
TField* TDataSet::FindField(const QString& name) const
{
    for (TField* f : m_fields)
        if (f->m_fieldName.compare(name, Qt::CaseInsensitive) == 0) return f;
    return nullptr;
}

TField* TDataSet::FieldByName(const QString& name) const
{
    TField* f = FindField(name);
    if (!f) throw EDatabaseError(QStringLiteral("%1: Feld '%2' nicht gefunden.").arg(DisplayName(), name));
    return f;
}

QString TDataSet::LabelOf(const QString& fieldName) const
{
    const TField* f = FindField(fieldName);
    return f ? f->DisplayLabel() : fieldName;
}

QStringList TDataSet::GetFieldNames() const
{
    QStringList out;
    for (TField* f : m_fields) out << f->m_fieldName;
    return out;
}

// Names are split by SplitNames. One name gives a plain value and several give a list in the same
// order; an unknown name throws.
QVariant TDataSet::FieldValues(const QString& names) const
{
    const QStringList list = SplitNames(names);
    if (list.size() == 1) return FieldByName(list.first())->Value();
    QVariantList values;
    for (const QString& n : list) values << FieldByName(n)->Value();
    return values;
}

// This returns a position among the cursor's columns, not a field index; computed fields have no
// column and give -1.
int TDataSet::ColumnOf(const QString& name) const
{
    for (int i = 0; i < m_columnNames.size(); ++i)
        if (m_columnNames.at(i).compare(name, Qt::CaseInsensitive) == 0) return i;
    return -1;
}

QVariant TDataSet::ColumnValue(const TRowData& row, int column) const { return row.values.value(column); }

// ---- record buffer

void TDataSet::ClearBuffers()
{
    for (QVariant& v : m_record) v = QVariant();
    m_oldRecord = m_record;
}

// This makes row the current row and fills the field buffer from it. Any computed fields are then
// recalculated for the new values.
void TDataSet::ReadCurrent(const TRowData& row)
{
    m_current = row;
    m_hasCurrent = true;
    const qsizetype n = row.values.size();
    // fields in column order and none computed: the buffer shares the row until a field is set
    bool asRow = m_fields.size() == n;
    // The fast path needs each field i to read column i. A computed field has column -1, so its
    // presence always forces the slow path.
    for (qsizetype i = 0; asRow && i < n; ++i) asRow = m_fields.at(i)->m_column == i;
    if (asRow) {
        m_record = row.values; // and no computed field to fill
        return;
    }
    for (TField* f : std::as_const(m_fields)) {
        QVariant& slot = m_record[f->m_index];
        // Slots of fields without a column, or with a column past the row's width, are cleared so
        // that nothing from the previous row remains.
        if (f->m_column >= 0 && f->m_column < n) slot = row.values.at(f->m_column);
        else slot.clear();
    }
    CalculateFields();
}

// Changed is null on a full recalculation. When a data field changed, lookup fields whose key
// fields do not include it keep their value. Calculated fields are always cleared and left for
// OnCalcFields.
void TDataSet::CalculateFields(const TField* changed)
{
    bool any = false;
    for (TField* f : std::as_const(m_fields)) {
        if (f->m_kind == TFieldKind::fkData) continue;
        any = true;
        const QStringList keys = f->m_kind == TFieldKind::fkLookup ? SplitNames(f->m_keyFields) : QStringList();
        // a field of the row changed: a looked-up value stays unless one of its keys changed
        if (changed && f->m_kind == TFieldKind::fkLookup && !keys.contains(changed->m_fieldName, Qt::CaseInsensitive)) continue;
        m_record[f->m_index] = QVariant();
        if (f->m_kind != TFieldKind::fkLookup) continue;
        TDataSet* ld = f->m_lookupDataSet;
        if (!ld || !ld->Active()) continue;
        QVariantList values;
        bool empty = false;
        for (const QString& k : keys) {
            const QVariant v = FieldByName(k)->Value();
            // If any key is null, the lookup is skipped and the field stays null instead of
            // searching for a null key.
            if (IsNullValue(v)) empty = true;
            values << v;
        }
        if (empty) continue;
        // A single key is passed as a plain value and several keys as a list, matching what ToList
        // in Lookup expects.
        const QVariant r = ld->Lookup(f->m_lookupKeyFields, keys.size() == 1 ? values.first() : QVariant(values), f->m_lookupResultField);
        m_record[f->m_index] = IsNullValue(r) ? QVariant() : f->Convert(r);
    }
    // OnCalcFields runs only if computed fields exist. It runs in dsCalcFields, and m_inCalc stops
    // AfterFieldChange from recalculating or notifying while the handler assigns fields. The prior
    // state is restored even if the handler throws.
    if (any && OnCalcFields) {
        const TDataSetState saved = m_state;
        m_state = dsCalcFields;
        m_inCalc = true;
        m_stateBeforeCalc = saved;
        try {
            OnCalcFields(this);
        } catch (...) {
            m_state = saved;
            m_inCalc = false;
            throw;
        }
        m_state = saved;
        m_inCalc = false;
    }
}

// When this is false, navigation, counts and positions come straight from the source. When it is
// true, every row must be tested and counts need a full scan.
bool TDataSet::HasRowFilter() const { return m_filtered && ((m_filterExpr && !FilterInSource()) || OnFilterRecord); }

// The candidate row is loaded into the buffer so that the filter expression and OnFilterRecord can
// read field values; the current row, buffer and state are then restored, also on an exception.
// OnFilterRecord is consulted only for rows the expression accepted.
bool TDataSet::AcceptRow(const TRowData& row)
{
    // also rows read by id, which the source's filter conditions did not select
    if (!m_filtered || (!m_filterExpr && !OnFilterRecord)) return true;
    const TRowData savedRow = m_current;
    const bool savedHas = m_hasCurrent;
    const QVector<QVariant> savedRecord = m_record;
    const TDataSetState savedState = m_state;
    bool accept = true;
    try {
        ReadCurrent(row);
        if (m_filterExpr)
            accept = EvalFilter(*m_filterExpr, [this](const QString& name) { return FieldByName(name)->Value(); });
        if (accept && OnFilterRecord) OnFilterRecord(this, accept);
    } catch (...) {
        m_current = savedRow;
        m_hasCurrent = savedHas;
        m_record = savedRecord;
        m_state = savedState;
        throw;
    }
    m_current = savedRow;
    m_hasCurrent = savedHas;
    m_record = savedRecord;
    m_state = savedState;
    return accept;
}

// ---- notifications

void TDataSet::SetState(TDataSetState s)
{
    if (m_state == s) return;
    m_state = s;
    emit stateChanged();
    if (m_disableCount > 0) { m_pendingDataChange = true; return; }
    for (const auto& src : std::as_const(m_sources)) if (src) src->NotifyState();
}

// masterChanged reaches sources even while controls are disabled, so dependent data sets follow at
// once, while dataChanged and NotifyData are postponed.
void TDataSet::DataEvent(TField* field)
{
    for (const auto& src : std::as_const(m_sources)) if (src) emit src->masterChanged(field);
    if (m_disableCount > 0) { m_pendingDataChange = true; return; }
    emit dataChanged(field);
    for (const auto& src : std::as_const(m_sources)) if (src) src->NotifyData(field);
}

void TDataSet::DisableControls() { ++m_disableCount; }

// Calls nest: only the EnableControls that brings the count back to zero sends one combined
// notification, and only if something was postponed.
void TDataSet::EnableControls()
{
    if (m_disableCount > 0 && --m_disableCount == 0 && m_pendingDataChange) {
        m_pendingDataChange = false;
        emit dataChanged(nullptr);
        for (const auto& src : std::as_const(m_sources)) if (src) { src->NotifyState(); src->NotifyData(nullptr); }
    }
}

void TDataSet::DoAfterScroll()
{
    if (AfterScroll) AfterScroll(this);
}

// Only data fields mark the record modified and trigger recalculation of the computed fields that
// depend on them. While OnCalcFields runs, assignments neither recalculate nor notify, which
// prevents recursion.
void TDataSet::AfterFieldChange(TField* field)
{
    if (field->m_kind == TFieldKind::fkData) m_modified = true;
    if (field->m_kind == TFieldKind::fkData && !m_inCalc) CalculateFields(field);
    if (field->OnChange) field->OnChange(field);
    if (!m_inCalc) DataEvent(field);
}

// ---- navigation

bool TDataSet::MoveTo(bool forward, bool fromEdge)
{
    TRowData row;
    bool found;
    if (fromEdge) {
        found = FetchEdge(forward, row);
    } else {
        if (!m_hasCurrent) return false;
        found = FetchNeighbour(m_current, forward, row);
    }
    // the source's own reading already applied a filter it decides whole
    const bool test = HasRowFilter();
    while (found && test && !AcceptRow(row)) {
        TRowData next;
        found = FetchNeighbour(row, forward, next);
        row = next;
    }
    if (found) {
        ReadCurrent(row);
        return true;
    }
    if (fromEdge) {
        m_hasCurrent = false;
        m_current = TRowData();
        ClearBuffers();
        CalculateFields();
    }
    return false;
}

// CheckBrowseMode posts or cancels a pending edit before the move. After First, bof is always true
// and eof is true only for an empty view.
void TDataSet::First()
{
    CheckBrowseMode();
    CheckActive();
    if (BeforeScroll) BeforeScroll(this);
    MoveTo(true, true);
    m_bof = true;
    m_eof = !m_hasCurrent;
    DataEvent(nullptr);
    DoAfterScroll();
}

void TDataSet::Last()
{
    CheckBrowseMode();
    CheckActive();
    if (BeforeScroll) BeforeScroll(this);
    MoveTo(false, true);
    m_eof = true;
    m_bof = !m_hasCurrent;
    DataEvent(nullptr);
    DoAfterScroll();
}

// This returns the signed number of rows actually moved. Example: with three rows and the cursor
// on row 2, MoveBy(5) moves once, the next step fails and sets eof, and the result is 1. Moving
// forward while already at eof returns 0 without any events.
int TDataSet::MoveBy(int distance)
{
    CheckBrowseMode();
    CheckActive();
    if (distance == 0) return 0;
    if ((distance > 0 && m_eof) || (distance < 0 && m_bof)) return 0;
    if (BeforeScroll) BeforeScroll(this);
    int moved = 0;
    const bool forward = distance > 0;
    m_bof = m_eof = false;
    // Without a current row there is nowhere to step from, so both flags are set and the move
    // count stays 0.
    if (!m_hasCurrent) {
        m_bof = m_eof = true;
    } else {
        while (moved < std::abs(distance)) {
            if (!MoveTo(forward, false)) {
                (forward ? m_eof : m_bof) = true;
                break;
            }
            ++moved;
        }
    }
    DataEvent(nullptr);
    DoAfterScroll();
    return forward ? moved : -moved;
}

void TDataSet::Next() { MoveBy(1); }
void TDataSet::Prior() { MoveBy(-1); }

// An insert in progress counts as content even when the view has no stored rows.
bool TDataSet::IsEmpty() const { return m_state != dsInsert && !m_hasCurrent; }

// With a row filter, every row is fetched and tested, so the cost grows with the size of the whole
// source.
int TDataSet::RecordCount()
{
    CheckActive();
    if (!HasRowFilter()) return SourceCount();
    int n = 0;
    TRowData row;
    bool found = FetchEdge(true, row);
    while (found) {
        if (AcceptRow(row)) ++n;
        TRowData next;
        found = FetchNeighbour(row, true, next);
        row = next;
    }
    return n;
}

// The result is 1-based, and 0 means no current row or an insert in progress. With a row filter,
// accepted rows are counted up to the one whose id matches the current row.
int TDataSet::RecNo()
{
    CheckActive();
    if (!m_hasCurrent || m_state == dsInsert) return 0;
    if (!HasRowFilter()) return SourcePosition(m_current) + 1;
    int n = 0;
    TRowData row;
    bool found = FetchEdge(true, row);
    while (found) {
        if (AcceptRow(row)) {
            ++n;
            if (row.id == m_current.id) return n;
        }
        TRowData next;
        found = FetchNeighbour(row, true, next);
        row = next;
    }
    return 0;
}

// Numbers below 1 become 1, and a number past the end lands on the last row. In the filtered scan,
// target keeps the latest accepted row: with three accepted rows, recNo 10 selects the third. If
// no row qualifies, nothing moves and no event fires.
void TDataSet::SetRecNo(int recNo)
{
    CheckBrowseMode();
    CheckActive();
    if (recNo < 1) recNo = 1;
    TRowData target;
    bool found = false;
    if (!HasRowFilter()) {
        found = FetchAt(recNo - 1, target);
        if (!found) found = FetchEdge(false, target);
    } else {
        int n = 0;
        TRowData row;
        bool more = FetchEdge(true, row);
        while (more) {
            if (AcceptRow(row)) {
                target = row;
                found = true;
                if (++n == recNo) break;
            }
            TRowData next;
            more = FetchNeighbour(row, true, next);
            row = next;
        }
    }
    if (!found) return;
    if (BeforeScroll) BeforeScroll(this);
    ReadCurrent(target);
    m_bof = m_eof = false;
    DataEvent(nullptr);
    DoAfterScroll();
}

// Resync drops cached cursor data, then re-reads the current row by id if it still exists and
// passes the filter. It fires no events of its own; callers such as Refresh and Cancel send them.
void TDataSet::Resync()
{
    InvalidateCursor();
    TRowData row;
    if (m_hasCurrent && FetchById(m_current.id, row) && AcceptRow(row)) {
        ReadCurrent(row);
        return;
    }
    if (m_hasCurrent) {
        // the row left the view: the next one in order, else the one before
        const TRowData old = m_current;
        if (MoveTo(true, false)) return;
        m_current = old;
        if (MoveTo(false, false)) return;
    }
    // Reached when there was no current row or both neighbours are gone; the set falls back to its
    // first row or becomes empty.
    MoveTo(true, true);
    m_bof = true;
    m_eof = !m_hasCurrent;
}

// Refreshing only in dsBrowse avoids the post or cancel that Refresh's CheckBrowseMode would apply
// to a pending edit.
void TDataSet::RefreshWhileBrowsing()
{
    if (Active() && State() == dsBrowse)
        Refresh();
}

void TDataSet::Refresh()
{
    CheckBrowseMode();
    CheckActive();
    if (BeforeRefresh) BeforeRefresh(this);
    Resync();
    // After a refresh, the two flags are both true for an empty view and both false otherwise.
    m_bof = m_eof = !m_hasCurrent;
    DataEvent(nullptr);
    if (AfterRefresh) AfterRefresh(this);
}

// This scans from the first row in source order and returns the first row that matches and passes
// the filter. Key names must be stored columns, so computed fields cannot serve as keys. A null
// key matches only a null value, and a missing value in values counts as null.
bool TDataSet::FindRow(const QStringList& columns, const QVariantList& values, TLocateOptions options, TRowData& out)
{
    QList<int> cols;
    for (const QString& c : columns) {
        const int i = ColumnOf(c);
        if (i < 0) throw EDatabaseError(QStringLiteral("%1: Feld '%2' nicht gefunden.").arg(DisplayName(), c));
        cols << i;
    }
    TRowData row;
    bool found = FetchEdge(true, row);
    while (found) {
        bool match = true;
        for (int k = 0; k < cols.size() && match; ++k) {
            const QVariant& have = row.values.value(cols[k]);
            const QVariant& want = values.value(k);
            if (IsNullValue(want) || IsNullValue(have)) { match = IsNullValue(want) && IsNullValue(have); continue; }
            const TFieldType t = m_columnDefs.at(cols[k]).type;
            if (IsTextType(t)) {
                QString a = have.toString();
                const QString b = want.toString();
                // A partial key cuts the stored text to the search length, so a search for "Mü"
                // compares only the first two characters of "Müller".
                if (options & loPartialKey) a.truncate(b.size());
                // case folds as in the German collation of the indexes
                match = (options & loCaseInsensitive) ? GermanCompare(a, b) == 0 : a == b;
            } else {
                // The wanted value goes through the same storage conversion as written values, so
                // it is compared in the form values are read back in.
                const QVariant w = SqlEngine::FromStorage(t, SqlEngine::ToStorage(t, want));
                match = have == w;
            }
        }
        if (match && AcceptRow(row)) { out = row; return true; }
        TRowData next;
        found = FetchNeighbour(row, true, next);
        row = next;
    }
    return false;
}

// On success the found row becomes current, with the scroll events; when nothing is found, the
// position stays and no event fires.
bool TDataSet::Locate(const QString& keyFields, const QVariant& keyValues, TLocateOptions options)
{
    CheckBrowseMode();
    CheckActive();
    const QStringList keys = SplitNames(keyFields);
    TRowData row;
    if (!FindRow(keys, ToList(keyValues, static_cast<int>(keys.size())), options, row)) return false;
    if (BeforeScroll) BeforeScroll(this);
    ReadCurrent(row);
    m_bof = m_eof = false;
    DataEvent(nullptr);
    DoAfterScroll();
    return true;
}

// Lookup does not move the cursor or fire events and returns null when no row matches. Result
// names that are columns are read from the row directly. One result name gives a plain value and
// several give a list.
QVariant TDataSet::Lookup(const QString& keyFields, const QVariant& keyValues, const QString& resultFields)
{
    CheckActive();
    const QStringList keys = SplitNames(keyFields);
    TRowData row;
    if (!FindRow(keys, ToList(keyValues, static_cast<int>(keys.size())), 0, row)) return QVariant();
    const QStringList results = SplitNames(resultFields);
    QVariantList out;
    for (const QString& r : results) {
        const int c = ColumnOf(r);
        if (c >= 0) {
            out << row.values.value(c);
        } else {
            // a computed field: read it from the row placed in the buffer
            const TRowData savedRow = m_current;
            const bool savedHas = m_hasCurrent;
            const QVector<QVariant> savedRecord = m_record;
            // ReadCurrent also runs CalculateFields and OnCalcFields for the found row; afterwards
            // the current row and buffer are put back.
            ReadCurrent(row);
            out << FieldByName(r)->Value();
            m_current = savedRow;
            m_hasCurrent = savedHas;
            m_record = savedRecord;
        }
    }
    return results.size() == 1 ? out.first() : QVariant(out);
}

// The bookmark holds only the row id and is empty when inactive or without a current row.
TBookmark TDataSet::GetBookmark() const
{
    if (!Active() || !m_hasCurrent) return {};
    return TBookmark{m_current.id};
}

// The row is fetched by id and is not checked against the filter. A null bookmark or a row that no
// longer exists throws.
void TDataSet::GotoBookmark(const TBookmark& bm)
{
    CheckBrowseMode();
    CheckActive();
    TRowData row;
    if (bm.IsNull() || !FetchById(bm.id, row))
        throw EDatabaseError(QStringLiteral("%1: Datensatz nicht gefunden.").arg(DisplayName()));
    if (BeforeScroll) BeforeScroll(this);
    ReadCurrent(row);
    m_bof = m_eof = false;
    DataEvent(nullptr);
    DoAfterScroll();
}

// The given row is taken as it is, without re-fetching or testing it against the filter.
void TDataSet::GotoRow(const TRowData& row)
{
    CheckBrowseMode();
    CheckActive();
    if (BeforeScroll) BeforeScroll(this);
    ReadCurrent(row);
    m_bof = m_eof = false;
    DataEvent(nullptr);
    DoAfterScroll();
}

bool TDataSet::BookmarkValid(const TBookmark& bm)
{
    if (!Active() || bm.IsNull()) return false;
    TRowData row;
    return FetchById(bm.id, row);
}

// Equal ids compare as 0 and a null bookmark sorts first. If either row is gone, the ids decide
// the order; otherwise the rows' positions in the source do. The const_cast is needed because the
// fetch methods are non-const.
int TDataSet::CompareBookmarks(const TBookmark& a, const TBookmark& b) const
{
    if (a.id == b.id) return 0;
    if (a.IsNull()) return -1;
    if (b.IsNull()) return 1;
    TDataSet* self = const_cast<TDataSet*>(this);
    TRowData ra, rb;
    if (!self->FetchById(a.id, ra) || !self->FetchById(b.id, rb)) return a.id < b.id ? -1 : 1;
    const int pa = self->SourcePosition(ra), pb = self->SourcePosition(rb);
    return pa < pb ? -1 : (pa > pb ? 1 : 0);
}

// ---- editing

bool TDataSet::CanModify() const { return Active() && !m_readOnly && SourceCanModify(); }

// The new row starts from InitNewRow's defaults. m_current is left untouched, so a cancelled
// insert returns to the row it started from. If OnNewRecord throws, the state goes back to browse
// and the buffer is reloaded.
void TDataSet::Insert()
{
    CheckActive();
    CheckBrowseMode();
    if (!CanModify()) ReadOnlyError();
    if (BeforeInsert) BeforeInsert(this);
    if (BeforeScroll) BeforeScroll(this);
    TRowData row;
    row.values = QVector<QVariant>(m_columnNames.size());
    InitNewRow(row);
    for (TField* f : std::as_const(m_fields))
        m_record[f->m_index] = f->m_column >= 0 ? row.values.value(f->m_column) : QVariant();
    m_oldRecord = QVector<QVariant>(m_fields.size());
    SetState(dsInsert);
    CalculateFields();
    if (OnNewRecord) {
        try {
            OnNewRecord(this);
        } catch (...) {
            SetState(dsBrowse);
            if (m_hasCurrent) ReadCurrent(m_current);
            throw;
        }
    }
    // Values set by InitNewRow or OnNewRecord do not count as changes, so leaving an untouched
    // insert through CheckBrowseMode cancels it instead of posting.
    m_modified = false;
    DataEvent(nullptr);
    if (AfterInsert) AfterInsert(this);
    DoAfterScroll();
}

void TDataSet::Append() { Insert(); }

// An edit or insert already in progress makes this a no-op, and an empty set starts an insert
// instead. The row is re-read after locking, so editing starts from the stored values and not from
// possibly stale buffer contents.
void TDataSet::Edit()
{
    if (m_state == dsEdit || m_state == dsInsert) return;
    CheckActive();
    if (!m_hasCurrent) {
        Insert();
        return;
    }
    if (!CanModify()) ReadOnlyError();
    if (BeforeEdit) BeforeEdit(this);
    // the lock and the row as stored now in one exchange with a server
    LockRowAhead(m_current);
    TRowData row;
    bool found = false;
    try {
        found = FetchById(m_current.id, row);
    } catch (...) {
        try {
            // When the fetch fails, a lock that was already taken is released so that no lock
            // outlives the failed Edit.
            if (LockRowTaken(m_current)) UnlockRow(m_current);
        } catch (...) {
            // the connection went, and its locks with it
        }
        throw;
    }
    if (!LockRowTaken(m_current))
        throw EDBEngineError(DBIERR_LOCKED, QStringLiteral("Der Datensatz ist durch einen anderen Benutzer gesperrt."));
    m_locked = true;
    // The row was deleted between reading and locking, so the lock is released before the error is
    // raised.
    if (!found) {
        UnlockRow(m_current);
        m_locked = false;
        throw EDBEngineError(DBIERR_RECDELETED, QStringLiteral("Der Datensatz wurde von einem anderen Benutzer gelöscht."));
    }
    ReadCurrent(row);
    // The old-values buffer is taken from the freshly read row, as the baseline for this edit.
    m_oldRecord = m_record;
    m_modified = false;
    SetState(dsEdit);
    DataEvent(nullptr);
    if (AfterEdit) AfterEdit(this);
}

// Outside edit or insert this only checks that the set is active. The update signals come first so
// that controls write their pending input into the fields before BeforePost and the required-field
// check see them. Auto-increment fields may be empty because the store supplies them.
void TDataSet::Post()
{
    if (m_state != dsEdit && m_state != dsInsert) {
        CheckActive();
        return;
    }
    emit updateRecord();
    for (const auto& src : std::as_const(m_sources)) if (src) emit src->updateData();
    if (BeforePost) BeforePost(this);
    for (TField* f : std::as_const(m_fields))
        if (f->m_kind == TFieldKind::fkData && f->m_required && f->IsNull() && f->m_dataType != TFieldType::ftAutoInc)
            throw EDatabaseError(QStringLiteral("Feld '%1' muss einen Wert haben.").arg(f->DisplayLabel()));
    TRowData row;
    // An update starts from the current row, so columns that no field is bound to keep their
    // stored values; an insert starts from an all-null row.
    if (m_state == dsEdit) row = m_current;
    else row.values = QVector<QVariant>(m_columnNames.size());
    for (TField* f : std::as_const(m_fields))
        if (f->m_column >= 0) row.values[f->m_column] = m_record[f->m_index];
    // KeepInsert takes the row for a later write; the new row does not become current.
    if (m_state == dsInsert && KeepInsert(row)) {
        // written later with others: the data set stays on the row it stood on
        SetState(dsBrowse);
        if (m_hasCurrent) {
            ReadCurrent(m_current);
        } else {
            ClearBuffers();
            CalculateFields();
        }
        m_modified = false;
        DataEvent(nullptr);
        if (AfterPost) AfterPost(this);
        return;
    }
    bool stored = false;
    if (m_state == dsEdit) {
        stored = WriteUpdate(m_current, row);
        // The lock taken in Edit is released right after the update is written.
        UnlockRow(m_current);
        m_locked = false;
    } else {
        stored = WriteInsert(row);
    }
    InvalidateCursor();
    TRowData now;
    // When the write reports false, the row is re-read by id so the buffer shows the values as
    // stored.
    if (!stored && FetchById(row.id, now)) row = now;
    SetState(dsBrowse);
    ReadCurrent(row);
    m_modified = false;
    m_bof = m_eof = false;
    DataEvent(nullptr);
    if (AfterPost) AfterPost(this);
}

// Cancel discards buffer changes by re-reading the row from the source, falling back to Resync if
// the row is gone. AfterScroll fires only when an insert is cancelled, because Insert itself fired
// the scroll events when it left the row.
void TDataSet::Cancel()
{
    if (m_state != dsEdit && m_state != dsInsert) return;
    if (BeforeCancel) BeforeCancel(this);
    const bool wasEdit = m_state == dsEdit;
    if (wasEdit && m_locked) {
        UnlockRow(m_current);
        m_locked = false;
    }
    SetState(dsBrowse);
    m_modified = false;
    if (m_hasCurrent) {
        TRowData row;
        if (FetchById(m_current.id, row)) ReadCurrent(row);
        else Resync();
    } else {
        ClearBuffers();
        CalculateFields();
    }
    DataEvent(nullptr);
    if (AfterCancel) AfterCancel(this);
    if (!wasEdit) DoAfterScroll();
}

// During an insert, Delete only cancels the new row. A lock already held from Edit is reused;
// otherwise one is taken for the delete and released afterwards, also if the delete throws.
void TDataSet::Delete()
{
    CheckActive();
    if (m_state == dsInsert) {
        Cancel();
        return;
    }
    if (!m_hasCurrent)
        throw EDatabaseError(QStringLiteral("%1: Löschen in leerer Datenmenge nicht möglich.").arg(DisplayName()));
    if (!CanModify()) ReadOnlyError();
    if (BeforeDelete) BeforeDelete(this);
    if (BeforeScroll) BeforeScroll(this);
    const TRowData old = m_current;
    const bool hadLock = m_locked;
    if (!hadLock) LockRow(old);
    m_locked = true;
    try {
        WriteDelete(old);
    } catch (...) {
        if (!hadLock) {
            UnlockRow(old);
            m_locked = false;
        }
        throw;
    }
    UnlockRow(old);
    m_locked = false;
    SetState(dsBrowse);
    m_modified = false;
    InvalidateCursor();
    // the row after the deleted one, else the one before
    m_current = old;
    m_bof = m_eof = false;
    if (!MoveTo(true, false)) {
        m_current = old;
        if (!MoveTo(false, false)) {
            MoveTo(true, true);
            m_bof = m_eof = !m_hasCurrent;
        } else {
            m_eof = true;
        }
    }
    DataEvent(nullptr);
    if (AfterDelete) AfterDelete(this);
    DoAfterScroll();
}

// Every navigation calls this first: a modified record is posted, and an unmodified one is
// cancelled.
void TDataSet::CheckBrowseMode()
{
    if (m_state == dsEdit || m_state == dsInsert) {
        emit updateRecord();
        for (const auto& src : std::as_const(m_sources)) if (src) emit src->updateData();
        if (m_modified) Post();
        else Cancel();
    }
}

// The expression is parsed before anything is stored, so an invalid filter throws and leaves the
// old filter in force. The set is repositioned only when it is active and filtering is on.
void TDataSet::SetFilter(const QString& expr)
{
    auto parsed = ParseFilter(expr);
    m_filter = expr;
    m_filterExpr = parsed;
    if (Active() && m_filtered) {
        CheckBrowseMode();
        InvalidateCursor();
        First();
    }
}

// Only switching an already-off filter off returns early. Setting true while already filtered
// still repositions at the first row, which re-applies the filter.
void TDataSet::SetFiltered(bool v)
{
    if (m_filtered == v && !v) return;
    m_filtered = v;
    if (Active()) {
        CheckBrowseMode();
        InvalidateCursor();
        First();
    }
}

// fill runs with row loaded in browse state, whatever edit is in progress. The previous row,
// buffer and state are restored afterwards, also when fill throws.
void TDataSet::WithRowInBuffer(const TRowData& row, const std::function<void()>& fill)
{
    const TRowData savedRow = m_current;
    const bool savedHas = m_hasCurrent;
    const QVector<QVariant> savedRecord = m_record;
    const TDataSetState savedState = m_state;
    auto restore = [&] {
        m_current = savedRow;
        m_hasCurrent = savedHas;
        m_record = savedRecord;
        m_state = savedState;
    };
    try {
        m_state = dsBrowse;
        ReadCurrent(row);
        fill();
    } catch (...) {
        restore();
        throw;
    }
    restore();
}
