/*
 * Binds Qt widgets to one field of a data set through TFieldDataLink, which follows a
 * TDataSource's signals and calls back into the control through OnDataChange, OnStateChange and
 * OnUpdateData. A control shows the field in Load; on user input it first asks the link to put the
 * data set into edit mode. Text input only marks the link modified and is written later by Store
 * through UpdateRecord, on focus loss or when the source asks; picks in check boxes, radio groups,
 * combo lists, lookups and the calendar write the field at once. Each control's m_loading flag
 * marks changes the control makes itself, so its own signals are not taken for user input.
 */
#include "DBCtrls.h"

#include "Dialogs.h"
#include "DBGrid.h"
#include "DBTables.h"
#include "DateTime.h"
#include "Exceptions.h"
#include "SysUtils.h"

#include <QAction>
#include <QButtonGroup>
#include <QCalendarWidget>
#include <QGridLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QRadioButton>
#include <QStyle>
#include <QScrollBar>
#include <QTableView>
#include <QVBoxLayout>

void HandleControlException(const std::exception& e)
{
    HandleApplicationException(e);
}

namespace {

// Only these types treat Size as a character count, so only they limit the length of what can be
// typed.
bool IsTextField(TField* f)
{
    switch (f->DataType()) {
    case TFieldType::ftString:
    case TFieldType::ftFixedChar:
    case TFieldType::ftWideString:
        return true;
    default:
        return false;
    }
}

// Writes the control's pending value; shows a refusal and keeps the focus there.
template <typename Control>
bool StoreOnExit(Control* control, TFieldDataLink* link)
{
    // Writes only when the link holds pending input. Returning false tells callers not to reload,
    // since that would throw away the rejected input.
    try {
        link->UpdateRecord();
        return true;
    } catch (const std::exception& e) {
        HandleControlException(e);
        control->setFocus();
        return false;
    }
}

// Starts editing for a control whose value the user is changing; false (after
// showing why, when the data set raised) when the change must be dropped.
bool StartEdit(TFieldDataLink* link)
{
    // Returns true when the data set already is in edit or insert mode, and false without a
    // message when the field cannot be modified.
    try {
        return link->Edit();
    } catch (const std::exception& e) {
        HandleControlException(e);
        return false;
    }
}

} // namespace

// ---------------------------------------------------------------- field link

TFieldDataLink::TFieldDataLink(QObject* owner) : QObject(owner) {}

void TFieldDataLink::SetDataSource(TDataSource* source)
{
    // Drops the connections to the previous source first, so a link never follows two sources at
    // once.
    for (const auto& c : std::as_const(m_conns)) disconnect(c);
    m_conns.clear();
    m_source = source;
    if (source) {
        m_conns << connect(source, &TDataSource::stateChanged, this, &TFieldDataLink::SourceStateChanged);
        m_conns << connect(source, &TDataSource::dataChanged, this, &TFieldDataLink::SourceDataChanged);
        m_conns << connect(source, &TDataSource::updateData, this, &TFieldDataLink::SourceUpdateData);
        // An unbinding on destruction keeps the link from using a data source that no longer
        // exists.
        m_conns << connect(source, &QObject::destroyed, this, [this] { SetDataSource(nullptr); });
    }
    // Pending input belonged to the old binding; both callbacks then let the control show the new
    // one, or nothing when unbound.
    m_modified = false;
    if (OnStateChange) OnStateChange();
    if (OnDataChange) OnDataChange();
}

void TFieldDataLink::SetFieldName(const QString& name)
{
    m_fieldName = name;
    m_modified = false;
    if (OnStateChange) OnStateChange();
    if (OnDataChange) OnDataChange();
}

namespace {

// A field that cannot be edited is no Tab stop; a click still reaches it to copy its text.
template <class Edit>
void SkipWhenReadOnly(Edit* edit)
{
    edit->setFocusPolicy(edit->isReadOnly() ? Qt::ClickFocus : Qt::StrongFocus);
}

} // namespace

void TFieldDataLink::SetReadOnly(bool v)
{
    m_readOnly = v;
    if (OnStateChange) OnStateChange();
    if (OnDataChange) OnDataChange();
}

TDataSet* TFieldDataLink::DataSet() const { return m_source ? m_source->DataSet() : nullptr; }

bool TFieldDataLink::Active() const { return m_source && m_source->State() != dsInactive; }

TField* TFieldDataLink::Field() const
{
    // Inactive or unnamed links have no field; callers must also handle a name that FindField does
    // not resolve.
    if (!Active() || m_fieldName.isEmpty()) return nullptr;
    return DataSet()->FindField(m_fieldName);
}

bool TFieldDataLink::Editing() const
{
    return Active() && (m_source->State() == dsEdit || m_source->State() == dsInsert);
}

bool TFieldDataLink::CanModify() const
{
    TField* f = Field();
    // All five must hold: link not read-only, field of kind fkData, field not read-only, and a
    // data set that allows changes.
    return f && !m_readOnly && f->FieldKind() == TFieldKind::fkData && !f->ReadOnly() && DataSet()->CanModify();
}

bool TFieldDataLink::Edit()
{
    if (!CanModify()) return false;
    // Already editing: the source is not asked again.
    if (Editing()) return true;
    // Set while the source enters edit mode, so that the data notification this can raise is
    // ignored by SourceDataChanged and does not replace typed text.
    m_inEdit = true;
    bool ok = false;
    try {
        ok = m_source->Edit();
    } catch (...) {
        // Cleared before rethrowing, otherwise every later data notification would be ignored.
        m_inEdit = false;
        throw;
    }
    m_inEdit = false;
    return ok;
}

void TFieldDataLink::Reset()
{
    m_modified = false;
    if (OnDataChange) OnDataChange();
}

void TFieldDataLink::UpdateRecord()
{
    // A store that makes the source request the update again would re-enter here; m_inUpdate stops
    // that.
    if (!m_modified || m_inUpdate) return;
    m_inUpdate = true;
    try {
        // A link without a field drops its pending flag without writing anything.
        if (OnUpdateData && Field()) OnUpdateData();
    } catch (...) {
        m_inUpdate = false;
        // m_modified stays set when the store throws, so the input remains pending and is tried
        // again on the next request.
        throw;
    }
    m_inUpdate = false;
    m_modified = false;
}

void TFieldDataLink::SourceStateChanged()
{
    // Posting or cancelling ends edit mode, and with it any pending input.
    if (!Editing()) m_modified = false;
    if (OnStateChange) OnStateChange();
    // Data is reloaded here only on deactivation, so the control empties; while active, reloads
    // come through dataChanged.
    if (!Active() && OnDataChange) OnDataChange();
}

void TFieldDataLink::SourceDataChanged(TField* field)
{
    // the record read again while typing started edit mode keeps what was typed
    if (m_inEdit) return;
    // A change to another field is ignored. A change of the whole record (null field, such as a
    // scroll) drops pending input and reloads.
    if (field && field != Field()) return;
    // Our own field changed: during our store the echo clears the flag and shows the stored form;
    // from elsewhere while input is pending it is ignored.
    if (!field) m_modified = false;
    else if (m_inUpdate) m_modified = false;
    else if (m_modified) return; // our own pending input wins until it is written
    if (OnDataChange) OnDataChange();
}

void TFieldDataLink::SourceUpdateData() { UpdateRecord(); }

// ---------------------------------------------------------------- edit

TDBEdit::TDBEdit(QWidget* parent) : QLineEdit(parent), TDataAware(new TFieldDataLink(this))
{
    m_link->OnDataChange = [this] { Load(); };
    m_link->OnUpdateData = [this] { Store(); };
    // textEdited fires only for user typing, not for setText in Load.
    connect(this, &QLineEdit::textEdited, this, &TDBEdit::UserEdited);
}

void TDBEdit::Load()
{
    m_loading = true;
    TField* f = m_link->Field();
    if (!f) {
        setText(QString());
        // 32767 is QLineEdit's own default limit, used whenever the field gives no usable size.
        setMaxLength(32767);
    } else {
        setMaxLength(IsTextField(f) && f->Size() > 0 ? f->Size() : 32767);
        // Focused, the edit shows the editable Text; unfocused, the formatted DisplayText.
        setText(hasFocus() ? f->Text() : f->DisplayText());
        if (!hasFocus())
            setCursorPosition(0); // a text longer than the edit shows its start
    }
    // Read-only follows CanModify on every load, so it tracks state and binding changes.
    setReadOnly(!m_link->CanModify());
    SkipWhenReadOnly(this);
    m_loading = false;
}

void TDBEdit::Store()
{
    if (TField* f = m_link->Field()) f->SetText(text());
}

void TDBEdit::UserEdited()
{
    if (m_loading) return;
    // Text and caret are captured before StartEdit, because entering edit mode may reload the
    // control; they are put back afterwards.
    const QString typed = text();
    const int pos = cursorPosition();
    if (!StartEdit(m_link)) {
        // A refused edit reloads the field's value, dropping the keystroke.
        m_link->Reset();
        return;
    }
    if (text() != typed) {
        setText(typed);
        setCursorPosition(pos);
    }
    // Marks input pending; Store writes it later through UpdateRecord.
    m_link->Modified();
}

// Focus and Esc handling of the two line edits (text and date): entering shows the
// edit text selected, leaving writes pending input, Esc drops it.
namespace {

void lineFocusIn(QLineEdit* edit, TFieldDataLink* link, const std::function<void()>& load)
{
    // Reloading on entry switches from DisplayText to the editable Text; it is skipped when input
    // is pending so nothing typed is lost.
    if (!link->IsModified() && link->Field()) {
        load();
        edit->selectAll();
    }
}

void lineFocusOut(QWidget* edit, TFieldDataLink* link, const std::function<void()>& load)
{
    if (!StoreOnExit(edit, link)) return;
    // After a successful write the flag is clear, and the reload brings back the unfocused
    // DisplayText; a failed write keeps the focus and the text.
    if (!link->IsModified()) load();
}

bool lineEscape(QLineEdit* edit, TFieldDataLink* link, QKeyEvent* event)
{
    // Esc is consumed only when input is pending; otherwise it passes on, for example to a dialog.
    // Reset reloads the field but leaves the data set in edit mode.
    if (event->key() != Qt::Key_Escape || !link->IsModified()) return false;
    link->Reset();
    edit->selectAll();
    event->accept();
    return true;
}

} // namespace

void TDBEdit::focusInEvent(QFocusEvent* event)
{
    QLineEdit::focusInEvent(event);
    lineFocusIn(this, m_link, [this] { Load(); });
}

void TDBEdit::focusOutEvent(QFocusEvent* event)
{
    QLineEdit::focusOutEvent(event);
    lineFocusOut(this, m_link, [this] { Load(); });
}

void TDBEdit::keyPressEvent(QKeyEvent* event)
{
    if (lineEscape(this, m_link, event)) return;
    QLineEdit::keyPressEvent(event);
}

// ---------------------------------------------------------------- memo

TDBMemo::TDBMemo(QWidget* parent) : QPlainTextEdit(parent), TDataAware(new TFieldDataLink(this))
{
    m_link->OnDataChange = [this] { Load(); };
    m_link->OnUpdateData = [this] { Store(); };
    // textChanged also fires for setPlainText, hence the m_loading guard in Load and here.
    connect(this, &QPlainTextEdit::textChanged, this, [this] {
        if (m_loading) return;
        const QString typed = toPlainText();
        if (!StartEdit(m_link)) {
            m_link->Reset();
            return;
        }
        if (toPlainText() != typed) {
            m_loading = true;
            setPlainText(typed);
            // After restoring typed text the caret goes to the end; its former position is not
            // kept.
            moveCursor(QTextCursor::End);
            m_loading = false;
        }
        m_link->Modified();
    });
}

void TDBMemo::Load()
{
    m_loading = true;
    TField* f = m_link->Field();
    const QString text = f ? f->AsString() : QString();
    // Replacing only on a difference keeps the caret and scroll position when nothing changed.
    if (text != toPlainText()) setPlainText(text);
    setReadOnly(!m_link->CanModify());
    SkipWhenReadOnly(this);
    m_loading = false;
}

void TDBMemo::Store()
{
    if (TField* f = m_link->Field()) f->SetAsString(toPlainText());
}

void TDBMemo::focusOutEvent(QFocusEvent* event)
{
    QPlainTextEdit::focusOutEvent(event);
    StoreOnExit(this, m_link);
}

void TDBMemo::keyPressEvent(QKeyEvent* event)
{
    if (event->key() == Qt::Key_Escape && m_link->IsModified()) {
        m_link->Reset();
        event->accept();
        return;
    }
    QPlainTextEdit::keyPressEvent(event);
}

// ---------------------------------------------------------------- check box

TDBCheckBox::TDBCheckBox(QWidget* parent) : QCheckBox(parent), TDataAware(new TFieldDataLink(this))
{
    // No OnUpdateData: the box writes the field on each click, so there is never pending input.
    m_link->OnDataChange = [this] { Load(); };
}

void TDBCheckBox::Load()
{
    TField* f = m_link->Field();
    // A null field shows unchecked.
    setChecked(f && !f->IsNull() && f->AsBoolean());
}

void TDBCheckBox::nextCheckState()
{
    // A refused edit reloads, leaving the box at the field's value instead of toggling.
    if (!StartEdit(m_link)) {
        Load();
        return;
    }
    QCheckBox::nextCheckState();
    try {
        m_link->Field()->SetAsBoolean(isChecked());
    } catch (const std::exception& e) {
        // Reloads before reporting, so the box shows the field's real value while the message is
        // up.
        Load();
        HandleControlException(e);
    }
}

// ---------------------------------------------------------------- radio group

TDBRadioGroup::TDBRadioGroup(QWidget* parent)
    : QGroupBox(parent), TDataAware(new TFieldDataLink(this)), m_group(new QButtonGroup(this)), m_layout(new QGridLayout(this))
{
    m_link->OnDataChange = [this] { Load(); };
    connect(m_group, &QButtonGroup::idClicked, this, &TDBRadioGroup::Clicked);
}

void TDBRadioGroup::SetItems(const QStringList& items)
{
    m_items = items;
    Rebuild();
}

void TDBRadioGroup::SetValues(const QStringList& values)
{
    // Values run parallel to items; an item without a value uses its caption. Items {"Ja","Nein"}
    // with values {"J"} give "J" and "Nein".
    m_values = values;
    Load();
}

void TDBRadioGroup::SetColumns(int columns)
{
    m_columns = std::max(1, columns);
    Rebuild();
}

void TDBRadioGroup::Rebuild()
{
    // Deleting the old buttons also takes them out of the grid.
    for (QAbstractButton* b : m_group->buttons()) {
        m_group->removeButton(b);
        delete b;
    }
    const int n = static_cast<int>(m_items.size());
    // Buttons fill column by column: 5 items in 2 columns give 3 rows, so item 3 lands in row 0,
    // column 1.
    const int rows = std::max(1, (n + m_columns - 1) / m_columns);
    for (int i = 0; i < n; ++i) {
        auto* b = new QRadioButton(m_items.at(i), this);
        m_group->addButton(b, i);
        m_layout->addWidget(b, i % rows, i / rows);
    }
    // New buttons join the end of the window's Tab order: they take the group's place instead.
    QWidget* before = previousInFocusChain();
    // Walks back past the group's own children and widgets without Tab focus to the previous Tab
    // stop outside the group.
    while (before && before != this && before != window() && (isAncestorOf(before) || !(before->focusPolicy() & Qt::TabFocus)))
        before = before->previousInFocusChain();
    if (before && before != this && before != window())
        for (QAbstractButton* b : m_group->buttons()) {
            // Chains the buttons in item order right after that stop.
            QWidget::setTabOrder(before, b);
            before = b;
        }
    Load();
}

int TDBRadioGroup::ItemIndex() const { return m_group->checkedId(); }

void TDBRadioGroup::SetItemIndex(int index)
{
    m_loading = true;
    // An exclusive group refuses to uncheck its checked button, so exclusivity is lifted while
    // setting, allowing index -1 to clear all.
    m_group->setExclusive(false);
    for (QAbstractButton* b : m_group->buttons()) b->setChecked(m_group->id(b) == index);
    m_group->setExclusive(true);
    m_loading = false;
}

QString TDBRadioGroup::Value() const
{
    const int i = ItemIndex();
    if (i < 0) return QString();
    // An index beyond both lists yields an empty string.
    return i < m_values.size() ? m_values.at(i) : m_items.value(i);
}

void TDBRadioGroup::Load()
{
    TField* f = m_link->Field();
    int index = -1;
    if (f) {
        const QString text = f->Text();
        // Compares the field's Text with each value or caption exactly; no match leaves every
        // button unchecked.
        for (int i = 0; i < m_items.size(); ++i) {
            const QString v = i < m_values.size() ? m_values.at(i) : m_items.at(i);
            if (v == text) {
                index = i;
                break;
            }
        }
    }
    SetItemIndex(index);
}

void TDBRadioGroup::Clicked(int index)
{
    if (m_loading) return;
    // A refused edit reloads, undoing the click.
    if (!StartEdit(m_link)) {
        Load();
        return;
    }
    try {
        m_link->Field()->SetText(index < m_values.size() ? m_values.at(index) : m_items.value(index));
    } catch (const std::exception& e) {
        Load();
        HandleControlException(e);
        return;
    }
    // changed is emitted only after the field accepted the value.
    emit changed();
}

// ---------------------------------------------------------------- combo box

TDBComboBox::TDBComboBox(QWidget* parent) : QComboBox(parent), TDataAware(new TFieldDataLink(this))
{
    setEditable(true);
    // NoInsert keeps Enter from adding typed text to the list.
    setInsertPolicy(QComboBox::NoInsert);
    m_link->OnDataChange = [this] { Load(); };
    m_link->OnUpdateData = [this] { Store(); };
    connect(this, &QComboBox::activated, this, &TDBComboBox::Chosen);
    connect(lineEdit(), &QLineEdit::textEdited, this, &TDBComboBox::TextEdited);
}

QStringList TDBComboBox::Items() const
{
    QStringList items;
    for (int i = 0; i < count(); ++i) items << itemText(i);
    return items;
}

void TDBComboBox::SetItems(const QStringList& items)
{
    m_loading = true;
    clear();
    addItems(items);
    m_loading = false;
    Load();
}

void TDBComboBox::SetStyle(TComboStyle style)
{
    m_style = style;
    setEditable(style == csDropDown);
    if (style == csDropDown) {
        setInsertPolicy(QComboBox::NoInsert);
        // The line edit can be a new one after editability changed; UniqueConnection avoids a
        // second connection when the style is set again.
        connect(lineEdit(), &QLineEdit::textEdited, this, &TDBComboBox::TextEdited, Qt::UniqueConnection);
    }
    Load();
}

void TDBComboBox::Load()
{
    m_loading = true;
    TField* f = m_link->Field();
    const QString text = f ? f->Text() : QString();
    if (isEditable()) {
        // MatchFixedString ignores case; the edit text is then set to the field's exact text,
        // which also keeps free text not in the list.
        setCurrentIndex(findText(text, Qt::MatchFixedString));
        setEditText(text);
        if (f && IsTextField(f) && f->Size() > 0) lineEdit()->setMaxLength(f->Size());
    } else {
        // A non-editable combo shows no selection when the field's text is not in the list.
        setCurrentIndex(findText(text, Qt::MatchFixedString));
    }
    m_loading = false;
}

void TDBComboBox::Store()
{
    if (TField* f = m_link->Field()) f->SetText(currentText());
}

void TDBComboBox::Chosen(int index)
{
    if (m_loading) return;
    const QString text = itemText(index);
    // A pick writes the field at once instead of waiting for focus loss.
    if (!StartEdit(m_link)) {
        m_link->Reset();
        return;
    }
    try {
        m_link->Field()->SetText(text);
    } catch (const std::exception& e) {
        m_link->Reset();
        HandleControlException(e);
        return;
    }
    emit changed();
}

void TDBComboBox::TextEdited()
{
    if (m_loading) return;
    const QString typed = currentText();
    if (!StartEdit(m_link)) {
        m_link->Reset();
        return;
    }
    if (currentText() != typed) {
        m_loading = true;
        setEditText(typed);
        m_loading = false;
    }
    // Typed text stays pending until focus loss, yet changed is emitted on each keystroke.
    m_link->Modified();
    emit changed();
}

void TDBComboBox::focusOutEvent(QFocusEvent* event)
{
    QComboBox::focusOutEvent(event);
    StoreOnExit(this, m_link);
}

void TDBComboBox::keyPressEvent(QKeyEvent* event)
{
    if (event->key() == Qt::Key_Escape && m_link->IsModified()) {
        m_link->Reset();
        event->accept();
        return;
    }
    QComboBox::keyPressEvent(event);
}

// ---------------------------------------------------------------- lookup combo

TDBLookupComboBox::TDBLookupComboBox(QWidget* parent)
    : QComboBox(parent), TDataAware(new TFieldDataLink(this)), m_model(new TDataSetModel(this))
{
    setEditable(false);
    // The list comes from a read-only model over the list data set; the key value selects the row.
    setModel(m_model);
    m_model->SetReadOnly(true);
    m_link->OnDataChange = [this] { Load(); };
    m_link->OnStateChange = [this] { Configure(); };
    connect(this, &QComboBox::activated, this, &TDBLookupComboBox::Chosen);
    // a reset list loses the combo's row: show the key again
    connect(m_model, &QAbstractItemModel::modelReset, this, &TDBLookupComboBox::ListChanged);
}

TDBLookupComboBox::~TDBLookupComboBox()
{
    // The link is a child object and outlives this destructor body; cleared callbacks keep
    // teardown notifications from reaching Load or Configure.
    m_link->OnDataChange = nullptr;
    m_link->OnStateChange = nullptr;
}

void TDBLookupComboBox::SetDataSource(TDataSource* source)
{
    m_link->SetDataSource(source);
    Configure();
    Load();
}

void TDBLookupComboBox::SetDataField(const QString& name)
{
    m_link->SetFieldName(name);
    Configure();
    Load();
}

void TDBLookupComboBox::SetListSource(TDataSource* source)
{
    m_listSource = source;
    Configure();
    Load();
}

void TDBLookupComboBox::SetKeyField(const QString& name)
{
    // The key field is not used by the model's columns, so no reconfiguration is needed.
    m_keyField = name;
    Load();
}

void TDBLookupComboBox::SetListField(const QString& names)
{
    m_listField = names;
    Configure();
    Load();
}

void TDBLookupComboBox::SetListFieldIndex(int index)
{
    m_listFieldIndex = std::max(0, index);
    Configure();
    Load();
}

TDataSet* TDBLookupComboBox::ListDataSet() const
{
    // An explicit list source wins; otherwise a lookup field supplies its lookup data set.
    if (m_listSource) return m_listSource->DataSet();
    TField* f = m_link->Field();
    return f && f->Lookup() ? f->LookupDataSet() : nullptr;
}

QString TDBLookupComboBox::EffectiveKeyField() const
{
    // With a key field or a list source set, the own key field is used, even when empty.
    if (!m_keyField.isEmpty() || m_listSource) return m_keyField;
    TField* f = m_link->Field();
    return f && f->Lookup() ? f->LookupKeyFields() : QString();
}

QString TDBLookupComboBox::EffectiveListField() const
{
    if (!m_listField.isEmpty() || m_listSource) return m_listField;
    TField* f = m_link->Field();
    return f && f->Lookup() ? f->LookupResultField() : QString();
}

QString TDBLookupComboBox::WrittenField() const
{
    TField* f = m_link->Field();
    // For a lookup field without a list source the key is written to the data set's key fields,
    // not to the lookup field.
    if (f && f->Lookup() && !m_listSource) return f->KeyFields();
    return m_link->FieldName();
}

void TDBLookupComboBox::Configure()
{
    TDataSource* list = m_listSource;
    if (!list) {
        TDataSet* ld = ListDataSet();
        if (ld) {
            // A data source of its own is made once and reused, pointed at whatever list data set
            // the lookup field currently has.
            if (!m_ownListSource) m_ownListSource = new TDataSource(this);
            if (m_ownListSource->DataSet() != ld) m_ownListSource->SetDataSet(ld);
            list = m_ownListSource;
        }
    }
    QList<TDBGridColumn> columns;
    // List fields are separated by ';': "Name; Ort" gives the columns Name and Ort.
    const QStringList names = EffectiveListField().split(QLatin1Char(';'), Qt::SkipEmptyParts);
    for (const QString& n : names) columns << TDBGridColumn::Of(n.trimmed());
    bool changed = m_model->DataSource() != list;
    if (!changed) {
        const QList<TDBGridColumn> old = m_model->Columns();
        changed = old.size() != columns.size();
        for (int i = 0; !changed && i < old.size(); ++i) changed = old.at(i).FieldName != columns.at(i).FieldName;
    }
    // The model is reset only when source or column names differ, since a reset loses the current
    // row.
    if (!changed) return;
    m_loading = true;
    m_model->SetColumns(columns);
    m_model->SetDataSource(list);
    // Clamps the shown column: index 3 with two columns shows column 1; with no columns, column 0.
    setModelColumn(std::min(m_listFieldIndex, std::max(0, static_cast<int>(columns.size()) - 1)));
    // Several columns get a table popup with hidden headers that selects whole rows.
    if (columns.size() > 1) {
        auto* table = qobject_cast<QTableView*>(view());
        if (!table) {
            table = new QTableView(this);
            table->horizontalHeader()->hide();
            table->verticalHeader()->hide();
            table->setSelectionBehavior(QAbstractItemView::SelectRows);
            table->setShowGrid(false);
            setView(table);
        }
        table->resizeColumnsToContents();
    }
    m_loading = false;
}

void TDBLookupComboBox::showPopup()
{
    if (auto* table = qobject_cast<QTableView*>(view())) {
        table->resizeColumnsToContents();
        // Widens the popup to all columns plus scroll bar and frame, so no column is cut off.
        table->setMinimumWidth(table->horizontalHeader()->length() + table->verticalScrollBar()->sizeHint().width()
                               + 2 * table->frameWidth());
    }
    QComboBox::showPopup();
}

void TDBLookupComboBox::ListChanged()
{
    // m_loading holds during Configure's own reset, which its callers follow with a Load.
    if (!m_loading) SetKeyValue(m_keyValue);
}

void TDBLookupComboBox::SetKeyValue(const QVariant& value)
{
    m_keyValue = value;
    m_loading = true;
    const QString key = EffectiveKeyField();
    // Invalid, null and empty-string keys select no row.
    const bool empty = !value.isValid() || value.isNull() || (value.typeId() == QMetaType::QString && value.toString().isEmpty());
    setCurrentIndex(empty || key.isEmpty() ? -1 : m_model->FindRow(key, value));
    m_loading = false;
}

void TDBLookupComboBox::Load()
{
    if (!m_link->DataSource()) return; // unbound: the key value is the control's own
    TDataSet* ds = m_link->DataSet();
    // The key is read from the written field, and only while the link is active.
    TField* written = m_link->Active() && ds ? ds->FindField(WrittenField()) : nullptr;
    SetKeyValue(written ? written->Value() : QVariant());
}

void TDBLookupComboBox::Chosen(int index)
{
    // Index -1 comes from clearing the selection, not from a user pick.
    if (m_loading || index < 0) return;
    const QVariant key = m_model->FieldValue(index, EffectiveKeyField());
    if (m_link->DataSource()) {
        TDataSet* ds = m_link->DataSet();
        TField* written = m_link->Active() && ds ? ds->FindField(WrittenField()) : nullptr;
        try {
            // Checks the written field itself rather than the link's CanModify, which looks at the
            // bound field.
            if (!written || m_link->ReadOnly() || written->ReadOnly() || !ds->CanModify() || !m_link->DataSource()->Edit()) {
                Load();
                return;
            }
            written->SetValue(key);
        } catch (const std::exception& e) {
            Load();
            HandleControlException(e);
            return;
        }
    }
    // Stored after a successful write, so a list reset reselects this key.
    m_keyValue = key;
    emit changed();
}

// ---------------------------------------------------------------- date edit

TDBDateEdit::TDBDateEdit(QWidget* parent) : QLineEdit(parent), TDataAware(new TFieldDataLink(this))
{
    m_link->OnDataChange = [this] { Load(); };
    m_link->OnUpdateData = [this] { Store(); };
    connect(this, &QLineEdit::textEdited, this, &TDBDateEdit::UserEdited);
    // The trailing arrow opens the calendar.
    QAction* drop = addAction(style()->standardIcon(QStyle::SP_ArrowDown), QLineEdit::TrailingPosition);
    drop->setObjectName(QStringLiteral("actDropDown"));
    connect(drop, &QAction::triggered, this, &TDBDateEdit::DropDown);
}

void TDBDateEdit::Load()
{
    m_loading = true;
    TField* f = m_link->Field();
    if (!f || f->IsNull()) setText(QString());
    else setText(hasFocus() ? DateToStr(Trunc(f->AsDateTime())) : f->DisplayText());
    setReadOnly(!m_link->CanModify());
    SkipWhenReadOnly(this);
    m_loading = false;
}

void TDBDateEdit::Store()
{
    TField* f = m_link->Field();
    if (!f) return;
    const QString t = text().trimmed();
    // Empty text sets the field to null; text that StrToDate rejects makes StoreOnExit show the
    // error and keep the focus.
    if (t.isEmpty()) f->Clear();
    else f->SetAsDateTime(StrToDate(t));
}

void TDBDateEdit::UserEdited()
{
    if (m_loading) return;
    const QString typed = text();
    const int pos = cursorPosition();
    if (!StartEdit(m_link)) {
        m_link->Reset();
        return;
    }
    if (text() != typed) {
        setText(typed);
        setCursorPosition(pos);
    }
    m_link->Modified();
}

void TDBDateEdit::DropDown()
{
    if (!m_link->CanModify()) return;
    auto* popup = new QCalendarWidget(this);
    popup->setWindowFlags(Qt::Popup);
    // The popup deletes itself once closed.
    popup->setAttribute(Qt::WA_DeleteOnClose);
    popup->setFirstDayOfWeek(Qt::Monday);
    popup->setGridVisible(false);
    TDateTime current = 0;
    // Preselects the typed date when it parses, otherwise the field's stored value.
    if (TryStrToDate(text().trimmed(), current) || (m_link->Field() && !m_link->Field()->IsNull())) {
        if (current == 0) current = m_link->Field()->AsDateTime();
        int y, m, d;
        DecodeDate(current, y, m, d);
        popup->setSelectedDate(QDate(y, m, d));
    }
    connect(popup, &QCalendarWidget::clicked, this, [this, popup](QDate date) {
        popup->close();
        if (!StartEdit(m_link)) return;
        try {
            // A picked date is written to the field at once.
            m_link->Field()->SetAsDateTime(EncodeDate(date.year(), date.month(), date.day()));
        } catch (const std::exception& e) {
            HandleControlException(e);
        }
    });
    popup->move(mapToGlobal(QPoint(0, height())));
    popup->show();
}

void TDBDateEdit::focusInEvent(QFocusEvent* event)
{
    QLineEdit::focusInEvent(event);
    lineFocusIn(this, m_link, [this] { Load(); });
}

void TDBDateEdit::focusOutEvent(QFocusEvent* event)
{
    QLineEdit::focusOutEvent(event);
    lineFocusOut(this, m_link, [this] { Load(); });
}

void TDBDateEdit::keyPressEvent(QKeyEvent* event)
{
    if (lineEscape(this, m_link, event)) return;
    // Alt+Down opens the calendar; Esc with pending input has already been handled above.
    if (event->key() == Qt::Key_Down && (event->modifiers() & Qt::AltModifier)) {
        DropDown();
        event->accept();
        return;
    }
    QLineEdit::keyPressEvent(event);
}

// ---------------------------------------------------------------- label

TDBText::TDBText(QWidget* parent) : QLabel(parent), TDataAware(new TFieldDataLink(this))
{
    m_link->OnDataChange = [this] { Load(); };
}

void TDBText::Load()
{
    TField* f = m_link->Field();
    // A label only displays: it has no update callback and keeps no pending input.
    setText(f ? f->DisplayText() : QString());
}
