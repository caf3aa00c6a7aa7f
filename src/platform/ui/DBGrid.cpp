#include "DBGrid.h"

#include "DBCtrls.h"
#include "DBTables.h"
#include "DateTime.h"
#include "Dialogs.h"
#include "SysUtils.h"

#include <QCoreApplication>
#include <QDialog>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLayout>
#include <QScreen>
#include <QScrollBar>
#include <QStyle>
#include <QStyleOptionHeader>
#include <QTimer>

namespace {

constexpr int kWindow = 32;       // rows read at a time
constexpr int kCacheLimit = 1024; // cached rows before the cache starts anew

bool Editing(TDataSet* ds) { return ds && (ds->State() == dsEdit || ds->State() == dsInsert); }

bool SameValue(const QVariant& a, const QVariant& b)
{
    const bool an = !a.isValid() || a.isNull(), bn = !b.isValid() || b.isNull();
    if (an || bn) return an == bn;
    if (a.typeId() == QMetaType::QString || b.typeId() == QMetaType::QString)
        return a.toString().compare(b.toString(), Qt::CaseInsensitive) == 0;
    bool okA = false, okB = false;
    const double da = a.toDouble(&okA), db = b.toDouble(&okB);
    if (okA && okB) return da == db;
    return a == b;
}

// The order a table's rows are read in, as it was set.
QString OrderOf(TDataSet* ds)
{
    const auto* table = qobject_cast<TTable*>(ds);
    return table ? table->IndexName() + QLatin1Char('\n') + table->IndexFieldNames() : QString();
}

} // namespace

// ---------------------------------------------------------------- model

TDataSetModel::TDataSetModel(QObject* parent) : QAbstractTableModel(parent) {}

TDataSetModel::~TDataSetModel()
{
    for (const auto& c : std::as_const(m_conns)) disconnect(c);
}

TDataSet* TDataSetModel::DataSet() const { return m_source ? m_source->DataSet() : nullptr; }

void TDataSetModel::SetDataSource(TDataSource* source)
{
    if (m_source == source && source) return;
    for (const auto& c : std::as_const(m_conns)) disconnect(c);
    m_conns.clear();
    m_source = source;
    if (source) {
        m_conns << connect(source, &TDataSource::stateChanged, this, &TDataSetModel::SourceState);
        m_conns << connect(source, &TDataSource::dataChanged, this, &TDataSetModel::SourceData);
        m_conns << connect(source, &QObject::destroyed, this, [this] { SetDataSource(nullptr); });
    }
    Reload();
}

void TDataSetModel::SetColumns(const QList<TDBGridColumn>& columns)
{
    m_columns = columns;
    Reload();
}

void TDataSetModel::SetColumnVisible(const QString& fieldName, bool visible)
{
    if (m_columns.isEmpty()) {
        // make the default columns explicit so that one can be hidden
        if (TDataSet* ds = DataSet(); ds && ds->Active())
            for (int i = 0; i < ds->FieldCount(); ++i)
                if (ds->Fields(i)->Visible()) m_columns << TDBGridColumn::Of(ds->Fields(i)->FieldName());
    }
    for (TDBGridColumn& c : m_columns)
        if (c.FieldName.compare(fieldName, Qt::CaseInsensitive) == 0) c.Visible = visible;
    Reload();
}

TField* TDataSetModel::ColumnField(int column) const
{
    return column >= 0 && column < m_shownFields.size() ? m_shownFields.at(column).data() : nullptr;
}

const TDBGridColumn& TDataSetModel::Column(int column) const { return m_shown.at(column); }

int TDataSetModel::ColumnOfField(const QString& fieldName) const
{
    for (int i = 0; i < m_shown.size(); ++i)
        if (m_shown.at(i).FieldName.compare(fieldName, Qt::CaseInsensitive) == 0) return i;
    return -1;
}

void TDataSetModel::RebuildShown()
{
    m_shown.clear();
    m_shownFields.clear();
    TDataSet* ds = DataSet();
    if (!m_active || !ds) return;
    if (m_columns.isEmpty()) {
        for (int i = 0; i < ds->FieldCount(); ++i) {
            TField* f = ds->Fields(i);
            if (!f->Visible()) continue;
            m_shown << TDBGridColumn::Of(f->FieldName());
            m_shownFields << f;
        }
        return;
    }
    for (const TDBGridColumn& c : std::as_const(m_columns)) {
        if (!c.Visible) continue;
        m_shown << c;
        m_shownFields << ds->FindField(c.FieldName);
    }
}

void TDataSetModel::Reload()
{
    beginResetModel();
    m_cache.clear();
    m_ids.clear();
    m_currentKnown = false;
    TDataSet* ds = DataSet();
    m_active = m_source && m_source->State() != dsInactive && ds;
    m_count = 0;
    m_filtered = false;
    m_insertRow = false;
    m_lastState = static_cast<int>(dsInactive);
    m_lastId = 0;
    m_sourceTotal = -1;
    m_order.clear();
    if (m_active) {
        try {
            m_filtered = ds->HasRowFilterActive();
            if (m_filtered) {
                TRowData row;
                bool more = ds->ReadFirstRow(row);
                while (more) {
                    ++m_rowsFetched;
                    if (ds->RowAccepted(row)) m_ids << row.id;
                    TRowData next;
                    more = ds->ReadRowAfter(row, next);
                    row = next;
                }
                m_idIndex.clear();
                for (int i = 0; i < m_ids.size(); ++i) m_idIndex.insert(m_ids.at(i), i);
                m_count = static_cast<int>(m_ids.size());
                m_sourceTotal = ds->ViewRowCount();
                m_order = OrderOf(ds);
            } else {
                m_count = ds->RecordCount();
            }
        } catch (const std::exception& e) {
            m_count = 0;
            m_ids.clear();
            HandleControlException(e);
        }
        m_insertRow = ds->State() == dsInsert;
        m_lastState = static_cast<int>(ds->State());
        m_lastId = ds->GetBookmark().id;
    }
    RebuildShown();
    endResetModel();
    emit currentRowChanged(CurrentRow());
}

void TDataSetModel::Refresh() { Reload(); }

void TDataSetModel::SourceState()
{
    TDataSet* ds = DataSet();
    const bool active = m_source && m_source->State() != dsInactive && ds;
    if (active != m_active) {
        Reload();
        return;
    }
    if (!active) return;
    const TDataSetState s = ds->State();
    if (s == dsInsert && !m_insertRow) {
        beginInsertRows(QModelIndex(), m_count, m_count);
        m_insertRow = true;
        m_currentKnown = false;
        endInsertRows();
    } else if (s != dsInsert && m_insertRow) {
        Reload();
        return;
    }
    m_currentKnown = false;
}

void TDataSetModel::SourceData(TField* field)
{
    TDataSet* ds = DataSet();
    if (!m_active || !ds || !ds->Active()) {
        if (m_active || (ds && ds->Active() && m_source->State() != dsInactive)) Reload();
        return;
    }
    if (field) {
        // one field of the current record
        const int row = CurrentRow();
        if (row >= 0) emit dataChanged(index(row, 0), index(row, columnCount() - 1));
        return;
    }
    // the record changed: a scroll, or rows changed
    const TDataSetState state = ds->State();
    bool reset = false;
    if (ds->HasRowFilterActive() != m_filtered) reset = true;
    else if (m_filtered) {
        // the kept rows are in the order they were read: a new order reads them again
        const qint64 id = ds->GetBookmark().id;
        reset = ds->ViewRowCount() != m_sourceTotal || (id != 0 && !m_idIndex.contains(id))
                || OrderOf(ds) != m_order;
    } else {
        reset = ds->RecordCount() != m_count;
    }
    if (reset) {
        Reload();
        return;
    }
    const int oldCurrent = m_currentKnown ? m_current : -1;
    m_currentKnown = false;
    const int row = CurrentRow();
    const qint64 id = ds->GetBookmark().id;
    // A pure scroll lands on a row the cache already holds with the same id; anything
    // else (a post, a refresh, a new master row of a detail) reads the rows again.
    bool keep = state == dsBrowse && m_lastState == static_cast<int>(dsBrowse) && id != 0 && id != m_lastId;
    if (keep) {
        auto it = m_cache.constFind(row);
        keep = it != m_cache.constEnd() && it->id == id;
    }
    m_lastState = static_cast<int>(state);
    m_lastId = id;
    if (!keep) {
        m_cache.clear();
        if (rowCount() > 0) emit dataChanged(index(0, 0), index(rowCount() - 1, columnCount() - 1));
    } else {
        if (oldCurrent >= 0 && oldCurrent < rowCount()) emit dataChanged(index(oldCurrent, 0), index(oldCurrent, columnCount() - 1));
    }
    emit currentRowChanged(row);
}

void TDataSetModel::ComputeCurrent() const
{
    m_currentKnown = true;
    m_current = -1;
    TDataSet* ds = DataSet();
    if (!m_active || !ds || !ds->Active()) return;
    if (ds->State() == dsInsert) {
        m_current = m_count;
        return;
    }
    const qint64 id = ds->GetBookmark().id;
    if (id == 0) return;
    try {
        if (m_filtered) m_current = m_idIndex.value(id, -1);
        else m_current = ds->RecNo() - 1;
    } catch (const std::exception&) {
        m_current = -1;
    }
}

int TDataSetModel::CurrentRow() const
{
    if (!m_currentKnown) ComputeCurrent();
    return m_current;
}

bool TDataSetModel::LiveRow(int row) const
{
    TDataSet* ds = DataSet();
    return Editing(ds) && row == CurrentRow();
}

void TDataSetModel::StoreRow(int at, const TRowData& data) const
{
    TDataSet* ds = DataSet();
    ++m_rowsFetched;
    Row entry;
    entry.id = data.id;
    ds->WithRowInBuffer(data, [&] {
        const int n = ds->FieldCount();
        entry.values = ds->RecordValues();
        entry.texts.resize(n);
        entry.editTexts.resize(n);
        for (int i = 0; i < n; ++i) {
            TField* f = ds->Fields(i);
            entry.texts[i] = f->DisplayText();
            entry.editTexts[i] = f->Text();
        }
    });
    m_cache.insert(at, std::move(entry));
}

bool TDataSetModel::AnchorWindow(int current) const
{
    TDataSet* ds = DataSet();
    const qint64 id = ds->GetBookmark().id;
    TRowData anchor;
    if (id == 0 || !ds->ReadRowById(id, anchor)) return false;
    const int start = current - current % kWindow;
    const int end = std::min(start + kWindow, m_count);
    for (int i = start; i < end; ++i) m_cache.remove(i);
    StoreRow(current, anchor);
    TRowData data = anchor;
    for (int i = current - 1; i >= start; --i) {
        TRowData prior;
        if (!ds->ReadRowBefore(data, prior)) break;
        data = prior;
        StoreRow(i, data);
    }
    data = anchor;
    for (int i = current + 1; i < end; ++i) {
        TRowData next;
        if (!ds->ReadRowAfter(data, next)) break;
        data = next;
        StoreRow(i, data);
    }
    return true;
}

bool TDataSetModel::EnsureRow(int row) const
{
    if (m_cache.contains(row)) return true;
    TDataSet* ds = DataSet();
    if (!m_active || !ds || row < 0 || row >= m_count) return false;
    if (m_cache.size() > kCacheLimit) m_cache.clear();
    const int start = row - row % kWindow;
    try {
        if (m_filtered) {
            for (int i = start; i < std::min(start + kWindow, m_count); ++i) {
                TRowData data;
                if (ds->ReadRowById(m_ids.at(i), data)) StoreRow(i, data);
                else m_cache.insert(i, Row{});
            }
        } else {
            const int current = ds->State() == dsInsert ? -1 : CurrentRow();
            if (current >= start && current < start + kWindow && AnchorWindow(current)) return m_cache.contains(row);
            TRowData data;
            if (!ds->ReadRowAt(start, data)) return false;
            StoreRow(start, data);
            for (int i = start + 1; i < std::min(start + kWindow, m_count); ++i) {
                TRowData next;
                if (!ds->ReadRowAfter(data, next)) break;
                data = next;
                StoreRow(i, data);
            }
        }
    } catch (const std::exception&) {
        return false;
    }
    return m_cache.contains(row);
}

const TDataSetModel::Row* TDataSetModel::CachedRow(int row) const
{
    if (!EnsureRow(row)) return nullptr;
    return &*m_cache.constFind(row);
}

int TDataSetModel::rowCount(const QModelIndex& parent) const
{
    if (parent.isValid() || !m_active) return 0;
    return m_count + (m_insertRow ? 1 : 0);
}

int TDataSetModel::columnCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : static_cast<int>(m_shown.size());
}

QVariant TDataSetModel::data(const QModelIndex& index, int role) const
{
    if (!index.isValid() || index.column() >= m_shown.size()) return {};
    const TDBGridColumn& col = m_shown.at(index.column());
    TField* f = m_shownFields.at(index.column());
    switch (role) {
    case Qt::DisplayRole:
    case Qt::EditRole: {
        if (!f) return {};
        if (LiveRow(index.row())) return role == Qt::DisplayRole ? f->DisplayText() : f->Text();
        const Row* r = CachedRow(index.row());
        if (!r || f->Index() >= r->texts.size()) return QString();
        return role == Qt::DisplayRole ? r->texts.at(f->Index()) : r->editTexts.at(f->Index());
    }
    case Qt::TextAlignmentRole:
        return QVariant::fromValue((f ? f->Alignment() : Qt::AlignLeft) | Qt::AlignVCenter);
    case Qt::BackgroundRole:
        return col.Color.isValid() ? QVariant(col.Color) : QVariant();
    case Qt::ForegroundRole:
        return col.FontColor.isValid() ? QVariant(col.FontColor) : QVariant();
    case Qt::FontRole:
        return col.UseFont ? QVariant(col.Font) : QVariant();
    default:
        return {};
    }
}

QVariant TDataSetModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation != Qt::Horizontal || section < 0 || section >= m_shown.size())
        return QAbstractTableModel::headerData(section, orientation, role);
    const TDBGridColumn& col = m_shown.at(section);
    if (role == Qt::DisplayRole) {
        if (!col.Title.isEmpty()) return col.Title;
        TField* f = m_shownFields.at(section);
        return f ? f->DisplayLabel() : col.FieldName;
    }
    if (role == Qt::TextAlignmentRole) return QVariant::fromValue(col.TitleAlignment | Qt::AlignVCenter);
    if (role == Qt::FontRole && col.TitleBold) {
        QFont bold;
        bold.setBold(true);
        return bold;
    }
    return {};
}

Qt::ItemFlags TDataSetModel::flags(const QModelIndex& index) const
{
    if (!index.isValid()) return Qt::NoItemFlags;
    Qt::ItemFlags fl = Qt::ItemIsEnabled | Qt::ItemIsSelectable;
    TField* f = ColumnField(index.column());
    TDataSet* ds = DataSet();
    if (!m_readOnly && f && ds && !m_shown.at(index.column()).ReadOnly && f->FieldKind() == TFieldKind::fkData
        && !f->ReadOnly() && ds->CanModify())
        fl |= Qt::ItemIsEditable;
    return fl;
}

bool TDataSetModel::BeginEdit(int row)
{
    TDataSet* ds = DataSet();
    if (!m_active || !ds || m_readOnly) return false;
    try {
        if (row != CurrentRow()) MoveToRow(row);
        if (row != CurrentRow()) return false;
        return m_source->Edit();
    } catch (const std::exception& e) {
        HandleControlException(e);
        return false;
    }
}

bool TDataSetModel::setData(const QModelIndex& index, const QVariant& value, int role)
{
    if (role != Qt::EditRole || !(flags(index) & Qt::ItemIsEditable)) return false;
    TField* f = ColumnField(index.column());
    if (!f || !BeginEdit(index.row())) return false;
    try {
        if (f->Text() != value.toString()) f->SetText(value.toString());
    } catch (const std::exception& e) {
        HandleControlException(e);
        return false;
    }
    return true;
}

void TDataSetModel::MoveToRow(int row)
{
    TDataSet* ds = DataSet();
    if (!m_active || !ds || row < 0 || row >= rowCount()) return;
    const int current = CurrentRow();
    if (row == current) return;
    if (m_insertRow && row == m_count) return; // the new row is reached only by inserting
    if (current >= 0 && row == current + 1 && !m_insertRow) ds->Next();
    else if (current >= 0 && row == current - 1 && !m_insertRow) ds->Prior();
    else if (m_filtered) ds->GotoBookmark(TBookmark{m_ids.at(row)});
    else if (auto it = m_cache.constFind(row); it != m_cache.constEnd() && it->id != 0)
        ds->GotoBookmark(TBookmark{it->id});   // the row as shown, also where positions are estimated
    else ds->SetRecNo(row + 1);
}

int TDataSetModel::FieldIndexOf(const QString& name) const
{
    TDataSet* ds = DataSet();
    TField* f = ds && ds->Active() ? ds->FindField(name) : nullptr;
    return f ? f->Index() : -1;
}

QVariant TDataSetModel::FieldValue(int row, const QString& fieldName) const
{
    const int fi = FieldIndexOf(fieldName);
    if (fi < 0) return {};
    if (LiveRow(row)) return DataSet()->FindField(fieldName)->Value();
    const Row* r = CachedRow(row);
    return r && fi < r->values.size() ? r->values.at(fi) : QVariant();
}

QString TDataSetModel::FieldText(int row, const QString& fieldName) const
{
    const int fi = FieldIndexOf(fieldName);
    if (fi < 0) return {};
    if (LiveRow(row)) return DataSet()->FindField(fieldName)->DisplayText();
    const Row* r = CachedRow(row);
    return r && fi < r->texts.size() ? r->texts.at(fi) : QString();
}

int TDataSetModel::FindRow(const QString& fieldName, const QVariant& value) const
{
    if (FieldIndexOf(fieldName) < 0) return -1;
    TDataSet* ds = DataSet();
    if (ds->FindField(fieldName)->FieldKind() == TFieldKind::fkData) {
        // the data set's key search, through an index where one fits
        TRowData found;
        try {
            if (!ds->ReadRowByKey(fieldName, value, found)) return -1;
        } catch (const std::exception&) {
            return -1;
        }
        QVariant have;
        ds->WithRowInBuffer(found, [&] { have = ds->FieldByName(fieldName)->Value(); });
        if (SameValue(have, value)) {
            const int row = m_filtered ? m_idIndex.value(found.id, -1) : ds->ViewPosition(found);
            if (row >= 0 && row < m_count) return row;
        }
        // a German fold matched first (ä for a): compare row by row
    }
    for (int row = 0; row < m_count; ++row)
        if (SameValue(FieldValue(row, fieldName), value)) return row;
    return -1;
}

// ---------------------------------------------------------------- grid

// The grid's header: the titles of the columns the grid names take two lines, broken after a
// hyphen or at a blank, so that a narrow column keeps its whole title.
class TGridHeader : public QHeaderView {
public:
    explicit TGridHeader(QWidget* parent) : QHeaderView(Qt::Horizontal, parent) {}

    // The width the title of section needs, on one line or on two.
    int TitleWidth(int section, bool twoLines) const
    {
        const QSize one = QHeaderView::sectionSizeFromContents(section);
        return twoLines ? one.width() - Shrink(section).width() : one.width();
    }
    // True when the set changed.
    bool SetTwoLines(const QVector<bool>& twoLines)
    {
        if (twoLines == m_twoLines)
            return false;
        m_twoLines = twoLines;
        if (count() > 0)
            headerDataChanged(Qt::Horizontal, 0, count() - 1);
        return true;
    }

protected:
    QSize sectionSizeFromContents(int section) const override
    {
        QSize size = QHeaderView::sectionSizeFromContents(section);
        if (m_twoLines.value(section)) {
            const QSize shrink = Shrink(section);
            size.rwidth() -= shrink.width();
            size.rheight() -= shrink.height();
        }
        return size;
    }
    void initStyleOptionForIndex(QStyleOptionHeader* option, int section) const override
    {
        QHeaderView::initStyleOptionForIndex(option, section);
        if (!m_twoLines.value(section))
            return;
        option->text = Broken(option->text, TitleMetrics(section));
        if (auto* v2 = qstyleoption_cast<QStyleOptionHeaderV2*>(option))
            v2->textElideMode = Qt::ElideNone;
    }

private:
    // the header measures its titles in bold, as a highlighted section shows them
    QFontMetrics TitleMetrics(int section) const
    {
        const QVariant var = model() ? model()->headerData(section, orientation(), Qt::FontRole) : QVariant();
        QFont font = var.canConvert<QFont>() ? qvariant_cast<QFont>(var) : this->font();
        font.setBold(true);
        return QFontMetrics(font);
    }
    // The title on two lines at the break that leaves the shorter longest line; itself when
    // it has no hyphen or blank to break at.
    static QString Broken(const QString& title, const QFontMetrics& fm)
    {
        QString best = title;
        int bestWidth = fm.horizontalAdvance(title);
        for (int i = 1; i < title.size(); ++i) {
            const bool blank = title.at(i) == QLatin1Char(' ');
            if (!blank && title.at(i - 1) != QLatin1Char('-'))
                continue;
            const QString first = title.left(i).trimmed(), second = title.mid(i).trimmed();
            if (first.isEmpty() || second.isEmpty())
                continue;
            const int width = std::max(fm.horizontalAdvance(first), fm.horizontalAdvance(second));
            if (width < bestWidth) {
                bestWidth = width;
                best = first + QLatin1Char('\n') + second;
            }
        }
        return best;
    }
    // What two lines save in width (and cost in height, as a negative height).
    QSize Shrink(int section) const
    {
        const QString title = model() ? model()->headerData(section, orientation(), Qt::DisplayRole).toString() : QString();
        const QFontMetrics fm = TitleMetrics(section);
        const QSize one = fm.size(0, title), two = fm.size(0, Broken(title, fm));
        return {one.width() - two.width(), one.height() - two.height()};
    }

    QVector<bool> m_twoLines;
};

TDBGrid::TDBGrid(QWidget* parent) : QTableView(parent), m_model(new TDataSetModel(this)), m_header(new TGridHeader(this))
{
    setHorizontalHeader(m_header);
    setModel(m_model);
    setSelectionMode(QAbstractItemView::SingleSelection);
    setSelectionBehavior(QAbstractItemView::SelectItems);
    setEditTriggers(QAbstractItemView::AnyKeyPressed | QAbstractItemView::DoubleClicked | QAbstractItemView::EditKeyPressed);
    verticalHeader()->setDefaultSectionSize(fontMetrics().height() + 6);
    verticalHeader()->hide();
    setWordWrap(false);
    // Tab leaves the grid; grids that move between cells with it switch tabKeyNavigation on.
    setTabKeyNavigation(false);
    connect(m_model, &TDataSetModel::currentRowChanged, this, &TDBGrid::FollowCursor);
    connect(m_model, &QAbstractItemModel::modelReset, this, [this] {
        ApplyWidths();
        // once the caller has given its columns too (a new source shows every field at first)
        if (isVisible() && !m_fitted)
            QTimer::singleShot(0, this, [this] {
                if (isVisible())
                    FitDialog();
            });
        FollowCursor(m_model->CurrentRow());
    });
    connect(m_model, &QAbstractItemModel::rowsInserted, this, [this] { FollowCursor(m_model->CurrentRow()); });
    // a column the user has sized keeps its width
    connect(horizontalHeader(), &QHeaderView::sectionResized, this, [this] {
        if (!m_applying)
            m_userWidths = true;
    });
}

TDataSource* TDBGrid::DataSource() const { return m_model->DataSource(); }

void TDBGrid::SetDataSource(TDataSource* source) { m_model->SetDataSource(source); }

void TDBGrid::SetColumns(const QList<TDBGridColumn>& columns) { m_model->SetColumns(columns); }

void TDBGrid::SetColumnVisible(const QString& fieldName, bool visible) { m_model->SetColumnVisible(fieldName, visible); }

void TDBGrid::SetReadOnly(bool v)
{
    m_readOnly = v;
    m_model->SetReadOnly(v);
    setEditTriggers(v ? QAbstractItemView::NoEditTriggers
                      : QAbstractItemView::AnyKeyPressed | QAbstractItemView::DoubleClicked | QAbstractItemView::EditKeyPressed);
}

void TDBGrid::SetRowSelect(bool v)
{
    m_rowSelect = v;
    setSelectionBehavior(v ? QAbstractItemView::SelectRows : QAbstractItemView::SelectItems);
}

void TDBGrid::SetAlternateRowColor(int colorRef)
{
    m_altColor = QColor(colorRef & 0xFF, (colorRef >> 8) & 0xFF, (colorRef >> 16) & 0xFF);
    QPalette p = palette();
    p.setColor(QPalette::AlternateBase, m_altColor);
    setPalette(p);
    setAlternatingRowColors(true);
}

TField* TDBGrid::SelectedField() const
{
    const QModelIndex i = currentIndex();
    return m_model->ColumnField(i.isValid() ? i.column() : 0);
}

namespace {

// A date with a time needs more than the default ten characters: the column is made as wide as
// the longest text the field can show, so that it is never cut.
QString widestDateText(const TField& f)
{
    const TFieldType t = f.DataType();
    if (t != TFieldType::ftDate && t != TFieldType::ftTime && t != TFieldType::ftDateTime && t != TFieldType::ftTimeStamp)
        return QString();
    const TDateTime sample = EncodeDateTime(2028, 12, 28, 23, 58, 58, 0);
    if (!f.DisplayFormat().isEmpty())
        return FormatDateTime(f.DisplayFormat(), sample);
    if (t == TFieldType::ftDate)
        return DateToStr(sample);
    if (t == TFieldType::ftTime)
        return TimeToStr(sample);
    return DateTimeToStr(sample);
}

} // namespace

void TDBGrid::ApplyWidths()
{
    if (m_applying)
        return;
    m_applying = true;
    const QFontMetrics fm = fontMetrics();
    const int charWidth = fm.horizontalAdvance(QLatin1Char('0'));
    const int cellPad = 2 * style()->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, this) + 8;
    // the texts of the first rows: a column is as wide as what it shows, not as its field could be
    const int sampleRows = std::min(m_model->rowCount(), 40);
    const int columns = m_model->ColumnCount();
    // per column: its title on one line and on two, what its content wants, what it keeps while
    // others give way, and whether it is a text (which may be cut, where numbers and dates never are)
    QVector<int> title(columns), broken(columns), content(columns), keep(columns), least(columns);
    QVector<bool> text(columns, false);
    for (int c = 0; c < columns; ++c) {
        const TDBGridColumn& col = m_model->Column(c);
        // the title never clips: the header's own measure, with its margins and font
        title[c] = m_header->TitleWidth(c, false);
        broken[c] = m_header->TitleWidth(c, true);
        if (col.Width > 0) {
            content[c] = keep[c] = least[c] = col.Width;
            continue;
        }
        TField* f = m_model->ColumnField(c);
        const int chars = f ? f->DisplayWidth() : 10;
        const int date = f ? fm.horizontalAdvance(widestDateText(*f)) : 0;
        const int natural = std::max(std::min(chars, 64) * charWidth, date);
        int shown = date;
        for (int row = 0; row < sampleRows; ++row)
            shown = std::max(shown, fm.horizontalAdvance(m_model->data(m_model->index(row, c)).toString()));
        content[c] = std::min(natural, std::max(shown, std::min(natural, 12 * charWidth))) + cellPad;
        text[c] = !f || f->DataType() == TFieldType::ftString || f->DataType() == TFieldType::ftMemo;
        keep[c] = (text[c] ? std::min({natural, shown, 10 * charWidth}) : shown) + cellPad;
        least[c] = text[c] ? std::min(keep[c], std::min(shown, 6 * charWidth) + cellPad) : keep[c];
    }
    QVector<bool> twoLines;
    QVector<int> widths(columns), floors(columns), lows(columns);
    const auto measure = [&] {
        int total = 0;
        for (int c = 0; c < columns; ++c) {
            const int head = twoLines.value(c) ? broken[c] : title[c];
            widths[c] = std::max({head, content[c], keep[c]});
            floors[c] = std::max(head, keep[c]);
            lows[c] = std::max(head, least[c]);
            total += widths[c];
        }
        return total;
    };
    int total = measure();
    m_naturalWidth = total;
    // the room of the rows; a vertical scroll bar still to come takes its part
    int room = viewport()->width();
    if (!verticalScrollBar()->isVisible() && verticalScrollBarPolicy() != Qt::ScrollBarAlwaysOff
        && (m_model->rowCount() + 2) * verticalHeader()->defaultSectionSize() > viewport()->height())
        room -= verticalScrollBar()->sizeHint().width();
    // Columns give way down to bounds, each in proportion to what it has above its bound.
    const auto giveWay = [&](const QVector<int>& bounds) {
        int spare = 0;
        for (int c = 0; c < columns; ++c)
            spare += widths[c] - bounds[c];
        const int excess = std::min(total - room, spare);
        if (spare <= 0 || excess <= 0)
            return;
        total = 0;
        for (int c = 0; c < columns; ++c) {
            // rounded up, so that the rounding never leaves the last column out of sight
            const qint64 above = widths[c] - bounds[c];
            widths[c] -= static_cast<int>(std::min(above, (above * excess + spare - 1) / spare));
            total += widths[c];
        }
    };
    if (isVisible() && room > 0 && total > room) {
        // Wider than the grid: a title wider than what its column must show takes two lines,
        // then the wide columns give way, none below its title, a whole number or date, or ten
        // characters of a text; where that is still too wide, texts give way down to six.
        twoLines.resize(columns);
        for (int c = 0; c < columns; ++c)
            twoLines[c] = broken[c] < title[c] && title[c] > keep[c];
        total = measure();
        giveWay(floors);
        if (total > room)
            giveWay(lows);
    }
    if (m_header->SetTwoLines(twoLines))
        updateGeometries();
    for (int c = 0; c < columns; ++c)
        setColumnWidth(c, widths[c]);
    m_applying = false;
}

void TDBGrid::resizeEvent(QResizeEvent* event)
{
    QTableView::resizeEvent(event);
    if (!m_userWidths)
        ApplyWidths();
}

void TDBGrid::showEvent(QShowEvent* event)
{
    QTableView::showEvent(event);
    if (m_userWidths)
        return;
    ApplyWidths();
    FitDialog();
}

void TDBGrid::FitDialog()
{
    // A dialog opens wide enough to show every column (within the screen), also one that gives
    // the grid its columns only once it shows; a window inside the main window keeps its size
    // and the columns give way.
    if (m_fitted || m_userWidths || m_model->ColumnCount() == 0 || !qobject_cast<QDialog*>(window()))
        return;
    m_fitted = true;
    const QRect avail = screen() ? screen()->availableGeometry() : QRect();
    int width = m_naturalWidth + 2 * frameWidth() + verticalScrollBar()->sizeHint().width();
    if (avail.isValid())
        width = std::min(width, avail.width() * 8 / 10);
    if (width <= this->width())
        return;
    const int before = minimumWidth();
    setMinimumWidth(width);
    QWidget* dialog = window();
    // the whole dialog within the screen, also where other lists stand beside this one
    if (avail.isValid()) {
        // the layouts of the boxes the grid stands in pass its new width on first
        QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
        const int over = dialog->minimumSizeHint().width() + dialog->frameGeometry().width() - dialog->width()
                         - avail.width();
        if (over > 0)
            setMinimumWidth(std::max(before, width - over));
    }
    // grown once it shows: around its old centre, within the screen
    if (!dialog->isVisible())
        return;
    const QPoint centre = dialog->frameGeometry().center();
    if (QLayout* layout = dialog->layout())
        layout->activate();
    QRect frame = dialog->frameGeometry();
    frame.moveCenter(centre);
    if (avail.isValid()) {
        frame.moveLeft(std::max(avail.left(), std::min(frame.left(), avail.right() + 1 - frame.width())));
        frame.moveTop(std::max(avail.top(), std::min(frame.top(), avail.bottom() + 1 - frame.height())));
    }
    dialog->move(frame.topLeft());
}

void TDBGrid::FollowCursor(int row)
{
    if (m_syncing) return;
    m_syncing = true;
    if (row < 0 || row >= m_model->rowCount()) {
        selectionModel()->clearCurrentIndex();
        clearSelection();
    } else {
        const int column = std::max(0, currentIndex().column());
        const QModelIndex target = m_model->index(row, std::min(column, std::max(0, m_model->columnCount() - 1)));
        // Following the row leaves the columns where they are while the current one is in
        // sight: a column wider than the view would otherwise be scrolled to its end.
        const int x = columnViewportPosition(target.column());
        const bool inSight = x < viewport()->width() && x + columnWidth(target.column()) > 0;
        const int across = horizontalScrollBar()->value();
        if (target != currentIndex()) {
            selectionModel()->setCurrentIndex(target, QItemSelectionModel::ClearAndSelect
                                                          | (m_rowSelect ? QItemSelectionModel::Rows : QItemSelectionModel::NoUpdate));
        } else if (!selectionModel()->isSelected(target)) {
            selectionModel()->select(target, QItemSelectionModel::ClearAndSelect
                                                 | (m_rowSelect ? QItemSelectionModel::Rows : QItemSelectionModel::NoUpdate));
        }
        scrollTo(target);
        if (inSight) horizontalScrollBar()->setValue(across);
    }
    m_syncing = false;
}

void TDBGrid::currentChanged(const QModelIndex& current, const QModelIndex& previous)
{
    QTableView::currentChanged(current, previous);
    if (m_syncing || !current.isValid() || current.row() == m_model->CurrentRow()) return;
    try {
        m_model->MoveToRow(current.row());
    } catch (const std::exception& e) {
        // the row could not be left (a refused post): back to the data set's row
        QTimer::singleShot(0, this, [this] { FollowCursor(m_model->CurrentRow()); });
        HandleControlException(e);
        return;
    }
    if (m_model->CurrentRow() != current.row())
        QTimer::singleShot(0, this, [this] { FollowCursor(m_model->CurrentRow()); });
}

bool TDBGrid::edit(const QModelIndex& index, EditTrigger trigger, QEvent* event)
{
    if (state() != EditingState && index.isValid() && (m_model->flags(index) & Qt::ItemIsEditable)
        && (trigger == AllEditTriggers || (editTriggers() & trigger))) {
        if (!m_model->BeginEdit(index.row())) return false;
    }
    return QTableView::edit(index, trigger, event);
}

void TDBGrid::closeEditor(QWidget* editor, QAbstractItemDelegate::EndEditHint hint)
{
    // Tab in a cell editor: the value is taken, then the focus leaves the grid
    // unless the grid moves between cells with Tab.
    const bool leave = !tabKeyNavigation()
                       && (hint == QAbstractItemDelegate::EditNextItem || hint == QAbstractItemDelegate::EditPreviousItem);
    QTableView::closeEditor(editor, leave ? QAbstractItemDelegate::NoHint : hint);
    if (leave) {
        focusNextPrevChild(hint == QAbstractItemDelegate::EditNextItem);
        return;
    }
    if (hint == QAbstractItemDelegate::RevertModelCache) {
        // Esc in the cell editor: the row's edit is cancelled
        TDataSet* ds = m_model->DataSet();
        if (Editing(ds)) {
            try {
                ds->Cancel();
            } catch (const std::exception& e) {
                HandleControlException(e);
            }
        }
    }
}

void TDBGrid::keyPressEvent(QKeyEvent* event)
{
    if (OnKeyPress && OnKeyPress(event)) return;
    TDataSet* ds = m_model->DataSet();
    try {
        if (event->key() == Qt::Key_Escape && Editing(ds)) {
            ds->Cancel();
            event->accept();
            return;
        }
        if (!m_readOnly && ds && ds->Active()) {
            if (event->key() == Qt::Key_Delete && (event->modifiers() & Qt::ControlModifier)) {
                if (!ds->IsEmpty() && ds->CanModify()
                    && (!m_confirmDelete || MessageDlg(QStringLiteral("Datensatz löschen?"), mtConfirmation, mbOKCancel, 0, mbCancel) != mrCancel))
                    ds->Delete();
                event->accept();
                return;
            }
            if (event->key() == Qt::Key_Insert && event->modifiers() == Qt::NoModifier && ds->CanModify()) {
                ds->Insert();
                event->accept();
                return;
            }
            if (event->key() == Qt::Key_Down && event->modifiers() == Qt::NoModifier && ds->CanModify()
                && currentIndex().row() == m_model->rowCount() - 1) {
                // below the last row a new row is appended; an untouched new row stays
                if (ds->State() != dsInsert || ds->Modified()) {
                    ds->CheckBrowseMode();
                    ds->Append();
                }
                event->accept();
                return;
            }
        }
    } catch (const std::exception& e) {
        HandleControlException(e);
        return;
    }
    QTableView::keyPressEvent(event);
}

void TDBGrid::mouseDoubleClickEvent(QMouseEvent* event)
{
    QTableView::mouseDoubleClickEvent(event);
    emit dblClick();
}
