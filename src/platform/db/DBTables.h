#pragma once
// The dataset layer: databases bound to an alias and a data directory, tables
// with a current-record cursor, local SQL queries, fields and data sources,
// engine errors, record locks and the list of logged-on workstations.
// The SQLite specifics live behind SqlEngine (SqlEngine.h); nothing here
// depends on them.
#include "DateTime.h"
#include "Exceptions.h"
#include "Schema.h"

#include <QList>
#include <QMap>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <QVector>

#include <functional>
#include <memory>

class SqlEngine;
class TDataSet;
class TDataSource;
class TField;

// ---------------------------------------------------------------- errors

// Engine error codes. Every engine error carries one of them and a German message
// (never the database library's own English text), so that a caller can tell what
// happened from the code alone.
enum : int {
    DBIERR_KEYVIOL = 9729,        // key violation (primary or unique key)
    DBIERR_REQDERR = 9732,        // field value required
    DBIERR_DETAILRECORDSEXIST = 9734, // detail records exist
    DBIERR_FOREIGNKEYERR = 9736,  // value outside the lookup table
    DBIERR_LOCKED = 10241,        // record locked by another user, or the database busy
    DBIERR_NOSUCHTABLE = 10024,   // table does not exist (message names it); no database file in the directory
    DBIERR_RECDELETED = 8708,     // record deleted by another user
    DBIERR_FIELDNOTFOUND = 10498, // field not found
    DBIERR_SQL = 13059,           // SQL statement malformed or not executable
    DBIERR_ENGINE = 8449,         // any other engine failure (read or write error, internal error)
    // Why a database cannot be opened or written; the opening reports each in its own words.
    DBIERR_READONLY = 8450,       // data directory or database file cannot be written (permissions, read-only medium)
    DBIERR_DISKFULL = 8451,       // no space left on the medium of the data directory
    DBIERR_OPENFAILED = 8452,     // database file cannot be opened: unreadable, damaged, or not a database
    DBIERR_DBGONE = 8453,         // database file removed or replaced while open; nothing more is written
};

struct TDBError {
    int ErrorCode = 0;
    QString Message;
};

// A failure of the database engine; Errors[0].ErrorCode decides what the program shows.
class EDBEngineError : public EDatabaseError {
public:
    EDBEngineError(int code, const QString& message);
    const char* ClassName() const override { return "EDBEngineError"; }
    int ErrorCount() const { return static_cast<int>(m_errors.size()); }
    const TDBError& Errors(int index) const { return m_errors.at(index); }
    int ErrorCode() const { return m_errors.isEmpty() ? 0 : m_errors.first().ErrorCode; }

private:
    QList<TDBError> m_errors;
};

// ---------------------------------------------------------------- database

struct TSessionInfo {
    QString UserName;  // operating-system user
    QString HostName;
    qint64 ProcessId = 0;
};

// A database alias bound to a data directory holding "hotel.db".
class TDatabase : public QObject {
    Q_OBJECT
public:
    explicit TDatabase(QObject* owner = nullptr);
    ~TDatabase() override;

    QString DatabaseName() const { return m_databaseName; }   // the alias ("dbHotel", "VS_Check")
    void SetDatabaseName(const QString& alias);
    QString Directory() const { return m_directory; }
    void SetDirectory(const QString& dir);

    // Opens the database file of Directory; raises EDBEngineError (missing file: DBIERR_NOSUCHTABLE).
    void Open();
    void Close();
    bool Connected() const;
    void SetConnected(bool value) { value ? Open() : Close(); }

    // Runs before every connection; may set the directory or refuse by leaving it empty.
    std::function<void(TDatabase*)> BeforeConnect;

    // Multi-row changes in one transaction (posts inside it join it).
    void StartTransaction();
    void Commit();
    void Rollback();
    bool InTransaction() const;

    // Local SQL without a result ("alter table ... add F Integer" also records the field).
    int ExecSQL(const QString& sql, const QVariantMap& params = {});

    // Table catalogue kept in the database.
    QStringList GetTableNames() const;                 // names without extension
    bool TableExists(const QString& tableName) const;  // extension and case ignored
    TableDef GetTableDef(const QString& tableName) const; // layout, no rows; raises when missing
    void CreateTable(const TableDef& def);             // with its indexes and delivered rows
    void DropTable(const QString& tableName);
    void AddField(const QString& tableName, const FieldDef& field);

    // Logged-on workstations of this data directory (this one included).
    QList<TSessionInfo> ActiveSessions() const;

    SqlEngine* Engine() const { return m_engine.get(); }

    // The open database of an alias, or null.
    static TDatabase* FindDatabase(const QString& alias);

    // Data-directory setup: creates "hotel.db" with every table, index and delivered row.
    // Raises EDatabaseError when the directory already holds a database.
    static void CreateDatabase(const QString& dir, const QList<TableDef>& tables);
    static QString DatabaseFile(const QString& dir); // dir + "/hotel.db"
    static bool DatabaseExists(const QString& dir);

private:
    QString m_databaseName;
    QString m_directory;
    std::unique_ptr<SqlEngine> m_engine;
    QList<QPointer<TDataSet>> m_dataSets;
    friend class TDataSet;
    friend class TTable;
};

// Copies every table of the open source database into the open target (a data directory
// moving to a server): creates the tables target lacks with the source's layout, replaces
// the rows of each table (delivered rows included), all in one transaction of target;
// on any failure target keeps what it had. progress (may be empty) gets the table and the
// rows copied of it so far. Rows copied per table name.
QMap<QString, qint64> CopyDatabaseRows(TDatabase& source, TDatabase& target,
                                       const std::function<void(const QString&, qint64)>& progress = {});

// ---------------------------------------------------------------- fields

enum class TFieldKind { fkData, fkCalculated, fkLookup };

class TField : public QObject {
    Q_OBJECT
public:
    TField(TDataSet* dataSet, const QString& fieldName, TFieldType type, int size, TFieldKind kind);

    TDataSet* DataSet() const { return m_dataSet; }
    const QString& FieldName() const { return m_fieldName; }
    TFieldType DataType() const { return m_dataType; }
    TFieldKind FieldKind() const { return m_kind; }
    int Size() const { return m_size; }
    int Index() const { return m_index; }
    bool Calculated() const { return m_kind == TFieldKind::fkCalculated; }
    bool Lookup() const { return m_kind == TFieldKind::fkLookup; }

    bool Required() const { return m_required; }
    void SetRequired(bool v) { m_required = v; }
    bool ReadOnly() const { return m_readOnly; }
    void SetReadOnly(bool v) { m_readOnly = v; }
    bool Visible() const { return m_visible; }
    void SetVisible(bool v) { m_visible = v; }
    QString DisplayLabel() const { return m_displayLabel.isEmpty() ? m_fieldName : m_displayLabel; }
    void SetDisplayLabel(const QString& v) { m_displayLabel = v; }
    QString DisplayFormat() const { return m_displayFormat; }
    void SetDisplayFormat(const QString& v) { m_displayFormat = v; }
    QString EditFormat() const { return m_editFormat; }
    void SetEditFormat(const QString& v) { m_editFormat = v; }
    // Boolean texts "Ja;Nein" (true;false).
    QString DisplayValues() const { return m_displayValues; }
    void SetDisplayValues(const QString& v) { m_displayValues = v; }
    int DisplayWidth() const;
    void SetDisplayWidth(int v) { m_displayWidth = v; }
    Qt::Alignment Alignment() const;

    // Lookup definition: KeyFields of this data set matched against LookupKeyFields of LookupDataSet.
    TDataSet* LookupDataSet() const { return m_lookupDataSet; }
    QString KeyFields() const { return m_keyFields; }
    QString LookupKeyFields() const { return m_lookupKeyFields; }
    QString LookupResultField() const { return m_lookupResultField; }
    void SetLookup(TDataSet* lookupDataSet, const QString& keyFields, const QString& lookupKeyFields,
                   const QString& resultField);

    // Values; a null value reads as "", 0, 0.0, false.
    bool IsNull() const;
    void Clear();
    QVariant Value() const;       // null: invalid QVariant; dates as TDateTime (double)
    void SetValue(const QVariant& v);
    QVariant AsVariant() const { return Value(); }
    void SetAsVariant(const QVariant& v) { SetValue(v); }
    QString AsString() const;
    void SetAsString(const QString& v);
    int AsInteger() const;
    void SetAsInteger(int v);
    qint64 AsLargeInt() const;
    void SetAsLargeInt(qint64 v);
    double AsFloat() const;
    void SetAsFloat(double v);
    double AsCurrency() const { return AsFloat(); }
    void SetAsCurrency(double v) { SetAsFloat(v); }
    bool AsBoolean() const;
    void SetAsBoolean(bool v);
    TDateTime AsDateTime() const;
    void SetAsDateTime(TDateTime v);
    QVariant OldValue() const;    // value before the pending edit

    // Text for display (DisplayFormat, DisplayValues) and for editing.
    QString DisplayText() const;
    QString Text() const;
    void SetText(const QString& v);

    // Called after the value changed.
    std::function<void(TField*)> OnChange;

private:
    friend class TDataSet;
    // To the field's type; raises EConvertError for text that is no value of the type and
    // EDatabaseError naming the DisplayLabel for a number outside the field's range or a
    // text longer than a data field.
    QVariant Convert(const QVariant& v) const;
    // The current record's value in place: the numeric getters run for every row of a
    // statistic, where a copy of the value costs about as much as the conversion.
    const QVariant& Slot() const;
    [[noreturn]] void RangeError(const QString& value, qlonglong low, qlonglong high) const;
    [[noreturn]] void RangeError(const QString& value, const QString& low, const QString& high) const;
    // A number a float or money field can hold, a day number a date field can hold; else RangeError.
    double CheckedFloat(double x) const;
    double CheckedDate(double d) const;
    TDataSet* m_dataSet;
    QString m_fieldName;
    TFieldType m_dataType;
    int m_size;
    TFieldKind m_kind;
    int m_index = -1;     // slot in the record buffer
    int m_column = -1;    // column of the table / query row, -1 for computed fields
    bool m_required = false;
    bool m_readOnly = false;
    bool m_visible = true;
    bool m_persistent = false;
    int m_displayWidth = 0;
    QString m_displayLabel, m_displayFormat, m_editFormat, m_displayValues;
    QPointer<TDataSet> m_lookupDataSet;
    QString m_keyFields, m_lookupKeyFields, m_lookupResultField;
};

// ---------------------------------------------------------------- data sets

enum class TDataSetState { dsInactive, dsBrowse, dsEdit, dsInsert, dsSetKey, dsCalcFields };
using enum TDataSetState;

enum TLocateOption { loCaseInsensitive = 1, loPartialKey = 2 };
using TLocateOptions = int;

struct TBookmark {
    qint64 id = 0;  // 0: no bookmark
    bool IsNull() const { return id == 0; }
    bool operator==(const TBookmark&) const = default;
};

using TDataSetNotifyEvent = std::function<void(TDataSet*)>;
using TFilterRecordEvent = std::function<void(TDataSet*, bool& accept)>;

// One row as the cursor holds it: a stable id (row id) and the column values.
struct TRowData {
    qint64 id = 0;
    QVector<QVariant> values;
};

class TDataSet : public QObject {
    Q_OBJECT
public:
    explicit TDataSet(QObject* owner = nullptr);
    ~TDataSet() override;

    // Connection: a database component by alias or directly.
    QString DatabaseName() const { return m_databaseName; }
    void SetDatabaseName(const QString& alias);
    TDatabase* Database() const;
    void SetDatabase(TDatabase* db);

    // Open and close.
    void Open();
    void Close();
    bool Active() const { return m_state != dsInactive; }
    void SetActive(bool v) { v ? Open() : Close(); }
    TDataSetState State() const { return m_state; }

    // Fields. Persistent fields defined before Open are the only data fields exposed;
    // without them every field of the table or result is.
    TField* AddField(const QString& fieldName);
    TField* AddCalcField(const QString& fieldName, TFieldType type, int size = 0);
    TField* AddLookupField(const QString& fieldName, TFieldType type, int size, TDataSet* lookupDataSet,
                           const QString& keyFields, const QString& lookupKeyFields,
                           const QString& resultField);
    int FieldCount() const { return static_cast<int>(m_fields.size()); }
    TField* Fields(int i) const { return m_fields.at(i); }
    TField* FieldByName(const QString& name) const; // raises EDatabaseError when missing
    TField* FindField(const QString& name) const;   // case ignored; null when missing
    QStringList GetFieldNames() const;
    // The DisplayLabel of a field for messages; the name itself when there is no such field.
    QString LabelOf(const QString& fieldName) const;
    // Value of one field by name, or of several ("A;B") as a QVariantList.
    QVariant FieldValues(const QString& names) const;

    // Navigation.
    void First();
    void Last();
    void Next();
    void Prior();
    int MoveBy(int distance);
    bool Eof() const { return m_eof; }
    bool Bof() const { return m_bof; }
    bool IsEmpty() const;
    int RecordCount();
    int RecNo();                // 1-based position in the current order, 0 without a row
    void SetRecNo(int recNo);
    void Refresh();
    // Re-reads the rows of an open data set that is only browsed, keeping its record: rows
    // written meanwhile through other objects show. One in edit is left alone (Refresh would
    // post what its owner has not posted yet).
    void RefreshWhileBrowsing();

    bool Locate(const QString& keyFields, const QVariant& keyValues, TLocateOptions options = 0);
    QVariant Lookup(const QString& keyFields, const QVariant& keyValues, const QString& resultFields);

    TBookmark GetBookmark() const;
    void GotoBookmark(const TBookmark& bm);
    // Goes to a row as read a moment ago (ReadRowsWhere), without reading it again: an Edit
    // that follows reads it as stored under its lock.
    void GotoRow(const TRowData& row);
    bool BookmarkValid(const TBookmark& bm);
    void FreeBookmark(const TBookmark&) {}
    int CompareBookmarks(const TBookmark& a, const TBookmark& b) const;

    // Editing.
    void Insert();
    void Append();
    void Edit();
    void Post();
    void Cancel();
    void Delete();
    void CheckBrowseMode();     // posts a pending change
    bool Modified() const { return m_modified; }
    bool CanModify() const;
    bool ReadOnlyDataSet() const { return m_readOnly; }
    void SetReadOnly(bool v) { m_readOnly = v; }

    // Filters: BDE expression ("TableName='BUCHUNG.DB'", "Public=Wahr", "NOT Abgerechnet",
    // comparisons joined by and/or) and/or OnFilterRecord, active while Filtered.
    QString Filter() const { return m_filter; }
    void SetFilter(const QString& expr);
    bool Filtered() const { return m_filtered; }
    void SetFiltered(bool v);   // switching on re-reads and goes to the first row

    // Controls.
    void DisableControls();
    void EnableControls();
    bool ControlsDisabled() const { return m_disableCount > 0; }

    // Events, as the program binds them.
    TDataSetNotifyEvent BeforeOpen, AfterOpen, BeforeClose, AfterClose;
    TDataSetNotifyEvent BeforeInsert, AfterInsert, OnNewRecord;
    TDataSetNotifyEvent BeforeEdit, AfterEdit, BeforePost, AfterPost;
    TDataSetNotifyEvent BeforeCancel, AfterCancel, BeforeDelete, AfterDelete;
    TDataSetNotifyEvent BeforeScroll, AfterScroll, BeforeRefresh, AfterRefresh;
    TDataSetNotifyEvent OnCalcFields;
    TFilterRecordEvent OnFilterRecord;

    // The record buffer (for data-aware controls and the grid model).
    const QVector<QVariant>& RecordValues() const { return m_record; }

    // Row access for views (the grid model) that must not move the cursor: no
    // scroll, no events. The rows are those of the current view (range, master
    // link, order), without the row filter, which RowAccepted applies.
    bool ReadRowAt(int index, TRowData& out) { return FetchAt(index, out); }
    bool ReadFirstRow(TRowData& out) { return FetchEdge(true, out); }
    bool ReadRowAfter(const TRowData& from, TRowData& out) { return FetchNeighbour(from, true, out); }
    bool ReadRowBefore(const TRowData& from, TRowData& out) { return FetchNeighbour(from, false, out); }
    bool ReadRowById(qint64 id, TRowData& out) { return FetchById(id, out); }
    int ViewRowCount() { return SourceCount(); }
    // The first row of the view (row filter applied) whose field equals value, texts
    // compared without case; found through an index where one fits.
    bool ReadRowByKey(const QString& fieldName, const QVariant& value, TRowData& out)
    {
        return FindRow({fieldName}, {value}, loCaseInsensitive, out);
    }
    int ViewPosition(const TRowData& row) { return SourcePosition(row); } // 0-based, without the row filter
    bool HasRowFilterActive() const { return HasRowFilter(); }
    bool RowAccepted(const TRowData& row) { return AcceptRow(row); }
    // Puts row into the record buffer for the time of fill (its calculated and
    // looked-up fields computed), then restores the buffer and the state.
    void WithRowInBuffer(const TRowData& row, const std::function<void()>& fill);

signals:
    // For data sources: the state changed; the record changed (field = null) or one field changed.
    void stateChanged();
    void dataChanged(TField* field);
    // Controls write pending input before a post.
    void updateRecord();

protected:
    // ---- what a concrete cursor provides
    virtual void OpenCursor() = 0;          // prepares the source; fields from DescribeColumns
    virtual void CloseCursor() = 0;
    // Column names and types of the source.
    virtual void DescribeColumns(QStringList& names, QList<FieldDef>& defs) = 0;
    // Reads the first (forward) or last row of the view into out; false when empty.
    virtual bool FetchEdge(bool forward, TRowData& out) = 0;
    // Reads the row after (forward) or before the given one; false at the edge.
    virtual bool FetchNeighbour(const TRowData& from, bool forward, TRowData& out) = 0;
    virtual bool FetchById(qint64 id, TRowData& out) = 0;
    virtual int SourceCount() = 0;
    virtual int SourcePosition(const TRowData& row) = 0; // 0-based
    virtual bool FetchAt(int index, TRowData& out) = 0;
    virtual void InvalidateCursor() {}
    // Write the row; true when row then holds it as stored (else it is read again).
    virtual bool WriteInsert(TRowData& row) { ReadOnlyError(); }
    virtual bool WriteUpdate(const TRowData& oldRow, TRowData& row) { ReadOnlyError(); }
    virtual void WriteDelete(const TRowData& row) { ReadOnlyError(); }
    virtual void LockRow(const TRowData& row) {}
    // The lock asked for with the read that follows (Edit's), then whether it was had.
    virtual void LockRowAhead(const TRowData& row) { LockRow(row); }
    virtual bool LockRowTaken(const TRowData& row) { return true; }
    virtual void UnlockRow(const TRowData& row) {}
    // A new row posted while its writing is held back (TTable::BeginInsertBatch): kept, true.
    virtual bool KeepInsert(const TRowData& row) { return false; }
    virtual void InitNewRow(TRowData& row) {}
    virtual QString DisplayName() const { return objectName(); }
    virtual bool SourceCanModify() const { return false; }
    // Lookup by key without moving the cursor; -1 none. Default walks the view.
    virtual bool FindRow(const QStringList& columns, const QVariantList& values, TLocateOptions options,
                         TRowData& out);
    // The filter expression is decided entirely by the source's own reading (counts and
    // positions then need no walk); OnFilterRecord always remains for AcceptRow.
    virtual bool FilterInSource() const { return false; }

    [[noreturn]] void ReadOnlyError() const;
    // A value as field would hold it once set (the same conversion and checks).
    static QVariant FieldValueOf(const TField* field, const QVariant& v) { return field->Convert(v); }
    void CheckActive() const;
    void CheckInactive() const;
    void SetState(TDataSetState s);
    void DataEvent(TField* field);       // notifies sources (unless disabled) and details
    void ReadCurrent(const TRowData& row);
    void ClearBuffers();
    bool AcceptRow(const TRowData& row);
    bool HasRowFilter() const;
    bool MoveTo(bool forward, bool fromEdge);
    void Resync();                       // re-reads the current row after a change of view
    int ColumnOf(const QString& name) const;
    QVariant ColumnValue(const TRowData& row, int column) const;
    // changed: the field whose change calls for it (null: another row or state)
    void CalculateFields(const TField* changed = nullptr);
    void DoAfterScroll();
    void CreateFields();
    void DestroyDefaultFields();
    virtual void AfterFieldChange(TField* field);

    friend class TField;
    friend class TDataSource;

    QString m_databaseName;
    QPointer<TDatabase> m_database;
    TDataSetState m_state = dsInactive;
    QList<TField*> m_fields;
    QStringList m_columnNames;      // source columns
    QList<FieldDef> m_columnDefs;
    TRowData m_current;             // current row as read
    bool m_hasCurrent = false;
    QVector<QVariant> m_record;     // field values (buffer)
    QVector<QVariant> m_oldRecord;
    bool m_eof = true, m_bof = true;
    bool m_modified = false;
    bool m_readOnly = false;
    bool m_locked = false;
    QString m_filter;
    bool m_filtered = false;
    std::shared_ptr<struct FilterNode> m_filterExpr;
    int m_disableCount = 0;
    bool m_pendingDataChange = false;
    bool m_inCalc = false;
    TDataSetState m_stateBeforeCalc = dsInactive;
    QList<QPointer<TDataSource>> m_sources;
};

// ---------------------------------------------------------------- table

class TTable : public TDataSet {
    Q_OBJECT
public:
    explicit TTable(QObject* owner = nullptr);
    ~TTable() override;

    QString TableName() const { return m_tableName; }       // as set ("Buchung.DB")
    void SetTableName(const QString& name);
    // Canonical Paradox name in capitals with extension ("BUCHUNG.DB").
    QString CanonicalTableName() const;

    // Order: a named index ("" = primary) or a list of fields ("Buch-Nr.;Knd-Nr.").
    QString IndexName() const { return m_indexName; }
    void SetIndexName(const QString& name);
    QString IndexFieldNames() const { return m_indexFieldNames; }
    void SetIndexFieldNames(const QString& names);
    void GetIndexNames(QStringList& list);        // named secondary indexes
    QList<IndexDef> IndexDefs();                  // primary first (name "")
    QStringList IndexFields() const;              // fields of the active order
    const TableDef& Def() const { return m_def; }

    // Key search on the active index.
    bool FindKey(const QVariantList& keyValues);   // exact, on the first n index fields
    void FindNearest(const QVariantList& keyValues); // first key not less; else the last row

    // Ranges on the leading index fields (inclusive bounds).
    void SetRange(const QVariantList& startValues, const QVariantList& endValues);
    void SetRangeStart(const QVariantList& values);
    void SetRangeEnd(const QVariantList& values);
    void ApplyRange();
    void CancelRange();

    // Master-detail: the first index fields follow MasterFields of the master's current row.
    TDataSource* MasterSource() const { return m_masterSource; }
    void SetMasterSource(TDataSource* source);
    QString MasterFields() const { return m_masterFields; }
    void SetMasterFields(const QString& fields);

    void FlushBuffers() {}  // every post is written at once
    void EmptyTable();

    // ---- many rows at once: what a post of each would write, in few exchanges with a server
    // The rows of the view (row filter applied) whose field holds one of values, in view order.
    QList<TRowData> ReadRowsWhere(const QString& field, const QVariantList& values);
    // The rows of the view (row filter applied) whose field holds one of values, each under its
    // record lock, read as stored once locked. The locks are taken together: when another
    // workstation holds one of them none is taken and the lock error is raised.
    QList<TRowData> LockRowsWhere(const QString& field, const QVariantList& values);
    // Releases the record locks of rows taken by LockRowsWhere; never raises.
    void UnlockRows(const QList<TRowData>& rows);
    // Sets fields to values in each of rows (read by LockRowsWhere) as the post of an edit of
    // each would, in one write: the same checks, and a row deleted meanwhile refuses them all.
    // The cursor is read again.
    void UpdateRows(const QList<TRowData>& rows, const QStringList& fields, const QVariantList& values);
    // The value of a field of a row read so, as the field would give it.
    QVariant RowValue(const TRowData& row, const QString& field) const;
    // From BeginInsertBatch on, the post of a new row checks it and keeps it, without writing
    // it or reading it back (the data set stays on the row it stood on); EndInsertBatch writes
    // every row kept in one write and goes to the last row; CancelInsertBatch drops them.
    void BeginInsertBatch();
    void EndInsertBatch();
    void CancelInsertBatch();

protected:
    void OpenCursor() override;
    void CloseCursor() override;
    void DescribeColumns(QStringList& names, QList<FieldDef>& defs) override;
    bool FetchEdge(bool forward, TRowData& out) override;
    bool FetchNeighbour(const TRowData& from, bool forward, TRowData& out) override;
    bool FetchById(qint64 id, TRowData& out) override;
    int SourceCount() override;
    int SourcePosition(const TRowData& row) override;
    bool FetchAt(int index, TRowData& out) override;
    void InvalidateCursor() override;
    bool WriteInsert(TRowData& row) override;
    bool WriteUpdate(const TRowData& oldRow, TRowData& row) override;
    void WriteDelete(const TRowData& row) override;
    void LockRow(const TRowData& row) override;
    void LockRowAhead(const TRowData& row) override;
    bool LockRowTaken(const TRowData& row) override;
    void UnlockRow(const TRowData& row) override;
    bool KeepInsert(const TRowData& row) override;
    void InitNewRow(TRowData& row) override;
    QString DisplayName() const override;
    bool SourceCanModify() const override { return true; }
    bool FindRow(const QStringList& columns, const QVariantList& values, TLocateOptions options,
                 TRowData& out) override;
    bool FilterInSource() const override;

private:
    struct Impl;
    std::unique_ptr<Impl> d;
    QString m_tableName, m_indexName, m_indexFieldNames, m_masterFields;
    TableDef m_def;
    QPointer<TDataSource> m_masterSource;
    QMetaObject::Connection m_masterConn;
    void MasterChanged(TField* field);
    void RebuildView();
    void OrderChanged(); // the active order changed: re-read, keep the current record
    friend struct TTableImplAccess;
};

// ---------------------------------------------------------------- in-memory results

// A data set whose rows are read whole when opened (query results, user list).
class TMemDataSet : public TDataSet {
    Q_OBJECT
public:
    using TDataSet::TDataSet;

protected:
    void CloseCursor() override;
    void DescribeColumns(QStringList& names, QList<FieldDef>& defs) override;
    bool FetchEdge(bool forward, TRowData& out) override;
    bool FetchNeighbour(const TRowData& from, bool forward, TRowData& out) override;
    bool FetchById(qint64 id, TRowData& out) override;
    int SourceCount() override;
    int SourcePosition(const TRowData& row) override;
    bool FetchAt(int index, TRowData& out) override;

    QStringList m_memNames;
    QList<FieldDef> m_memDefs;
    QList<TRowData> m_rows;  // id = index + 1
};

class TSQLStrings {
public:
    void Clear() { m_lines.clear(); Changed(); }
    void Add(const QString& line) { m_lines << line; Changed(); }
    QString Text() const { return m_lines.join(QLatin1Char('\n')); }
    void SetText(const QString& text) { m_lines = text.split(QLatin1Char('\n')); Changed(); }
    int Count() const { return static_cast<int>(m_lines.size()); }
    std::function<void()> OnChange;

private:
    void Changed() { if (OnChange) OnChange(); }
    QStringList m_lines;
};

class TParam {
public:
    QString Name;
    QVariant Value;   // dates as TDateTime in a double with IsDateTime set
    bool IsDateTime = false;
    TFieldType DataType = TFieldType::ftUnknown;
    void SetAsInteger(int v) { Value = v; DataType = TFieldType::ftInteger; IsDateTime = false; }
    void SetAsString(const QString& v) { Value = v; DataType = TFieldType::ftString; IsDateTime = false; }
    void SetAsFloat(double v) { Value = v; DataType = TFieldType::ftFloat; IsDateTime = false; }
    void SetAsBoolean(bool v) { Value = v; DataType = TFieldType::ftBoolean; IsDateTime = false; }
    void SetAsDateTime(TDateTime v) { Value = v; DataType = TFieldType::ftDateTime; IsDateTime = true; }
    void SetAsDate(TDateTime v) { Value = v; DataType = TFieldType::ftDate; IsDateTime = true; }
    void Clear() { Value = QVariant(); }
    int AsInteger() const { return Value.toInt(); }
    QString AsString() const { return Value.toString(); }
};

// Local SQL over the tables of a database: table names are found without regard to case,
// a quoted "Name.DB" means the table Name; values as :param parameters. The result is
// read as the cursor moves (a window of recent rows is kept), never whole when opened;
// the row count is counted when asked. Rows whose period (the first two date fields of an
// index, start and end) overlaps [:von, :bis) are read as a range of that index with
//   "start" < :bis and "end" > :von and "start" >= EARLIEST_START('TABLE', 'start', 'end', :von)
// where EARLIEST_START gives the earliest start by the longest period the table holds.
class TQuery : public TDataSet {
    Q_OBJECT
public:
    explicit TQuery(QObject* owner = nullptr);
    ~TQuery() override;

    TSQLStrings& SQL() { return m_sql; }
    TParam& ParamByName(const QString& name);   // raises when the SQL has no such parameter
    int ParamCount();
    void Prepare() {}
    void ExecSQL();
    int RowsAffected() const { return m_rowsAffected; }

protected:
    void OpenCursor() override;
    void CloseCursor() override;
    void DescribeColumns(QStringList& names, QList<FieldDef>& defs) override;
    bool FetchEdge(bool forward, TRowData& out) override;
    bool FetchNeighbour(const TRowData& from, bool forward, TRowData& out) override;
    bool FetchById(qint64 id, TRowData& out) override;
    int SourceCount() override;
    int SourcePosition(const TRowData& row) override { return static_cast<int>(row.id - 1); }
    bool FetchAt(int index, TRowData& out) override;

private:
    struct Stream;
    void ParseParams();
    bool Fetch(qint64 index, TRowData& out);
    std::unique_ptr<Stream> m_stream;
    QStringList m_names;
    QList<FieldDef> m_defs;
    TSQLStrings m_sql;
    QList<TParam> m_params;
    bool m_paramsParsed = false;
    int m_rowsAffected = 0;
};

// The logged-on workstations of the database's data directory: fields "UserName",
// "HostName", "ProcessId".
class TUserList : public TMemDataSet {
    Q_OBJECT
public:
    using TMemDataSet::TMemDataSet;

protected:
    void OpenCursor() override;
};

// ---------------------------------------------------------------- data source

class TDataSource : public QObject {
    Q_OBJECT
public:
    explicit TDataSource(QObject* owner = nullptr);
    ~TDataSource() override;

    TDataSet* DataSet() const { return m_dataSet; }
    void SetDataSet(TDataSet* ds);
    bool Enabled() const { return m_enabled; }
    void SetEnabled(bool v);
    bool AutoEdit() const { return m_autoEdit; }
    void SetAutoEdit(bool v) { m_autoEdit = v; }
    TDataSetState State() const;
    // Puts the data set into edit when AutoEdit allows it (controls call it when typing starts).
    bool Edit();

    std::function<void(TDataSource*, TField*)> OnDataChange;
    std::function<void(TDataSource*)> OnStateChange;

signals:
    void stateChanged();
    void dataChanged(TField* field);   // null: record changed or scrolled
    void updateData();                 // before post: controls write their text
    // Always sent, also while controls are disabled (master-detail links).
    void masterChanged(TField* field);

private:
    friend class TDataSet;
    void NotifyState();
    void NotifyData(TField* field);
    QPointer<TDataSet> m_dataSet;
    bool m_enabled = true;
    bool m_autoEdit = true;
};

// Opens every table of owner that is not yet active, in creation order; false and the
// message of the first failure in errorText.
bool OpenAllTables(QObject* owner, QString& errorText);
