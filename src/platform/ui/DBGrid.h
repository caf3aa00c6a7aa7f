#pragma once
// The grid over a data set: a table model that reads rows in small windows
// (a table of 100,000 rows is never read whole) and a grid view that keeps its
// current row and the data set's cursor together, read-only for browsing or
// editable (typing edits the row, leaving the row posts, Esc cancels, a new
// row is appended at the end).
#include "DBTables.h"

#include <QAbstractTableModel>
#include <QColor>
#include <QFont>
#include <QHash>
#include <QPointer>
#include <QTableView>
#include <QVector>

#include <functional>

class TGridHeader;

// One grid column: a field with its own title and looks.
struct TDBGridColumn {
    QString FieldName;
    QString Title;                   // empty: the field's DisplayLabel
    int Width = 0;                   // pixels; 0: from the field's DisplayWidth
    bool ReadOnly = false;
    bool Visible = true;
    Qt::Alignment TitleAlignment = Qt::AlignLeft;
    bool TitleBold = false;          // the column's title in bold
    QColor Color;                    // cell background; invalid: the grid's
    QColor FontColor;                // invalid: the grid's
    QFont Font;
    bool UseFont = false;            // Font applies

    static TDBGridColumn Of(const QString& fieldName, const QString& title = QString())
    {
        TDBGridColumn c;
        c.FieldName = fieldName;
        c.Title = title;
        return c;
    }
};

class TDataSetModel : public QAbstractTableModel {
    Q_OBJECT
public:
    explicit TDataSetModel(QObject* parent = nullptr);
    ~TDataSetModel() override;

    TDataSource* DataSource() const { return m_source; }
    void SetDataSource(TDataSource* source);
    TDataSet* DataSet() const;

    // Columns; an empty list shows every visible field of the data set.
    void SetColumns(const QList<TDBGridColumn>& columns);
    QList<TDBGridColumn> Columns() const { return m_columns; }  // as set
    int ColumnCount() const { return static_cast<int>(m_shown.size()); }
    TField* ColumnField(int column) const;
    const TDBGridColumn& Column(int column) const;
    int ColumnOfField(const QString& fieldName) const;         // -1 when not shown
    void SetColumnVisible(const QString& fieldName, bool visible);

    bool ReadOnly() const { return m_readOnly; }
    void SetReadOnly(bool v) { m_readOnly = v; }

    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    int columnCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;
    bool setData(const QModelIndex& index, const QVariant& value, int role = Qt::EditRole) override;

    // The data set's current record as a row; -1 without one. In insert state
    // the new record is the last row.
    int CurrentRow() const;
    // Moves the data set's cursor to a row (a pending edit is posted first).
    void MoveToRow(int row);
    // Puts the current row into edit through the data source (AutoEdit).
    bool BeginEdit(int row);
    // Raw value and display text of a field in a row, without moving the cursor.
    QVariant FieldValue(int row, const QString& fieldName) const;
    QString FieldText(int row, const QString& fieldName) const;
    // First row whose field equals value (case ignored for texts); -1 none. Reads rows as needed.
    int FindRow(const QString& fieldName, const QVariant& value) const;
    // Reads the data set again (row count, cache).
    void Refresh();

    // Rows read from the data set since the model was made (for diagnostics).
    qint64 RowsFetched() const { return m_rowsFetched; }

signals:
    void currentRowChanged(int row);   // the data set's cursor moved (or the data changed)

private:
    struct Row {
        qint64 id = 0;
        QVector<QVariant> values;      // per field index
        QVector<QString> texts;        // display texts per field index
        QVector<QString> editTexts;    // edit texts per field index
    };
    void SourceState();
    void SourceData(TField* field);
    void Reload();
    void RebuildShown();
    bool EnsureRow(int row) const;
    void StoreRow(int at, const TRowData& data) const;
    // Reads the window holding the current row outward from the current record, so that
    // the grid shows that record at its row also where the positions are estimated.
    bool AnchorWindow(int current) const;
    const Row* CachedRow(int row) const;
    bool LiveRow(int row) const;       // row shows the record buffer
    int SourceRows() const { return m_count; }
    void ComputeCurrent() const;
    int FieldIndexOf(const QString& name) const;

    QPointer<TDataSource> m_source;
    QList<QMetaObject::Connection> m_conns;
    QList<TDBGridColumn> m_columns;
    QList<TDBGridColumn> m_shown;       // resolved, visible
    QList<QPointer<TField>> m_shownFields;
    bool m_readOnly = false;
    bool m_active = false;
    bool m_insertRow = false;
    int m_count = 0;                    // rows of the data set
    bool m_filtered = false;            // row filter active: rows by id list
    QVector<qint64> m_ids;              // filtered rows
    QHash<qint64, int> m_idIndex;
    int m_sourceTotal = -1;             // rows before the filter, when filtered
    QString m_order;                    // the table's order the filtered rows were read in
    int m_lastState = 0;                // state and row id at the last record change
    qint64 m_lastId = 0;
    mutable QHash<int, Row> m_cache;
    mutable int m_current = -1;
    mutable bool m_currentKnown = false;
    mutable qint64 m_rowsFetched = 0;
};

// The grid. Options as the program sets them: read-only, whole-row selection,
// alternate row colour (a colour value 0xBBGGRR), delete confirmation (Ctrl+Del).
// Tab and Shift+Tab leave the grid; with tabKeyNavigation set they move between cells.
class TDBGrid : public QTableView {
    Q_OBJECT
public:
    explicit TDBGrid(QWidget* parent = nullptr);

    TDataSource* DataSource() const;
    void SetDataSource(TDataSource* source);   // null detaches the grid
    TDataSetModel* Model() const { return m_model; }
    using QTableView::edit;   // opens the cell editor (the row goes into edit)

    void SetColumns(const QList<TDBGridColumn>& columns);
    QList<TDBGridColumn> Columns() const { return m_model->Columns(); }
    void SetColumnVisible(const QString& fieldName, bool visible);

    bool ReadOnly() const { return m_readOnly; }
    void SetReadOnly(bool v);
    bool RowSelect() const { return m_rowSelect; }
    void SetRowSelect(bool v);
    bool ConfirmDelete() const { return m_confirmDelete; }
    void SetConfirmDelete(bool v) { m_confirmDelete = v; }
    // Background of every second row, as a colour value with blue in the high byte.
    void SetAlternateRowColor(int colorRef);
    QColor AlternateRowColor() const { return m_altColor; }
    // The field of the current column.
    TField* SelectedField() const;

    // Key handler of the form, before the grid's own handling; true: handled.
    std::function<bool(QKeyEvent*)> OnKeyPress;

signals:
    void dblClick();                   // double click on the grid

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void currentChanged(const QModelIndex& current, const QModelIndex& previous) override;
    void closeEditor(QWidget* editor, QAbstractItemDelegate::EndEditHint hint) override;
    bool edit(const QModelIndex& index, EditTrigger trigger, QEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    void FollowCursor(int row);
    void ApplyWidths();
    void FitDialog();
    TDataSetModel* m_model;
    TGridHeader* m_header;
    bool m_readOnly = false;
    bool m_rowSelect = false;
    bool m_confirmDelete = true;
    bool m_syncing = false;
    bool m_applying = false;     // widths being set by the grid itself
    bool m_userWidths = false;   // the user has sized a column
    bool m_fitted = false;       // the dialog was made wide enough once
    int m_naturalWidth = 0;      // the columns' widths before giving way
    QColor m_altColor;
};
