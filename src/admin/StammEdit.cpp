/*
 * Base for the master-data edit dialogs. Each dialog has its own data source over a table that it
 * does not own. BindControls attaches the child controls to that source, and RunStammEditor runs
 * the dialog repeatedly around Post until the row is posted or the dialog is cancelled. Subclasses
 * supply NewRecord and may override BeforePost and CheckOk.
 */
#include "StammEdit.h"

#include "DBCtrls.h"
#include "DBTables.h"
#include "Datenbank.h"
#include "Dialogs.h"
#include "HotelSettings.h"

#include <memory>

namespace {

// The editing loop and the cleanup path treat edit and insert alike.
bool Editing(const TDataSet* table)
{
    const TDataSetState state = table->State();
    return state == dsEdit || state == dsInsert;
}

} // namespace

TdlgStammEdit::TdlgStammEdit(QWidget* owner, TDataSet* table)
    : QDialog(owner), dsStamm(new TDataSource(this)), m_table(table)
{
    dsStamm->setObjectName(QStringLiteral("dsStamm"));
    dsStamm->SetDataSet(table);
}

TdlgStammEdit::~TdlgStammEdit()
{
    // The table outlives the dialog: its controls must not follow it any more.
    dsStamm->SetDataSet(nullptr);
}

void TdlgStammEdit::BindControls()
{
    // Controls without a "DataField" property are skipped, and so are controls of any type not
    // listed here.
    for (QWidget* w : findChildren<QWidget*>()) {
        const QVariant field = w->property("DataField");
        if (!field.isValid())
            continue;
        const QString name = field.toString();
        if (auto* edit = qobject_cast<TDBEdit*>(w)) {
            edit->SetDataSource(dsStamm);
            edit->SetDataField(name);
        } else if (auto* memo = qobject_cast<TDBMemo*>(w)) {
            memo->SetDataSource(dsStamm);
            memo->SetDataField(name);
        } else if (auto* check = qobject_cast<TDBCheckBox*>(w)) {
            check->SetDataSource(dsStamm);
            check->SetDataField(name);
        } else if (auto* lookup = qobject_cast<TDBLookupComboBox*>(w)) {
            lookup->SetDataSource(dsStamm);
            lookup->SetDataField(name);
        } else if (auto* combo = qobject_cast<TDBComboBox*>(w)) {
            combo->SetDataSource(dsStamm);
            combo->SetDataField(name);
        }
    }
}

void TdlgStammEdit::SetLookupList(TDBLookupComboBox* combo, TDataSet* list, const QString& keyField,
                                  const QString& listFields)
{
    // The list source is parented to the combo box, so it lives exactly as long as the control.
    auto* source = new TDataSource(combo);
    source->SetDataSet(list);
    combo->SetListSource(source);
    combo->SetKeyField(keyField);
    combo->SetListField(listFields);
}

bool TdlgStammEdit::KategorieChosen(QWidget* choice)
{
    // An empty "Typ" counts as no category chosen.
    if (!m_table->FieldByName(QStringLiteral("Typ"))->AsString().isEmpty())
        return true;
    MessageDlg(QStringLiteral("Bitte eine gültige Kategorie wählen!"), mtError, mbOK);
    choice->setFocus();
    return false;
}

void TdlgStammEdit::NewServiceRecord(const QString& caption)
{
    setWindowTitle(caption);
    m_table->FieldByName(QStringLiteral("StKZ"))->SetAsInteger(HotelSettings.VorgabeStKZ);
    m_table->FieldByName(QStringLiteral("Netto"))->SetAsBoolean(HotelSettings.NettoPreise);
}

void TdlgStammEdit::OkClicked()
{
    // An exception from the check is shown by the application's handler and keeps the dialog open,
    // the same as a failed check.
    try {
        if (!CheckOk())
            return;
    } catch (const std::exception& e) {
        HandleControlException(e);
        return;
    }
    accept();
}

bool RunStammEditor(TdlgStammEdit* dialog)
{
    // Taken over at once, so the dialog is deleted on a normal return and on a throw.
    std::unique_ptr<TdlgStammEdit> owned(dialog);
    TDataSet* table = dialog->Table();
    if (!Editing(table))
        table->Edit();
    bool posted = false;
    try {
        if (table->State() == dsInsert)
            dialog->NewRecord();
        // A failed post leaves the table in edit, so the loop shows the dialog again with the
        // entries kept. A successful post ends the edit state and so ends the loop.
        while (Editing(table)) {
            if (dialog->exec() != QDialog::Accepted) {
                // The row is cancelled before leaving, so a rejected dialog never leaves the table
                // in edit or insert.
                table->Cancel();
                break;
            }
            try {
                dialog->BeforePost();
                table->Post();
                posted = true;
            } catch (const std::exception& e) {
                // Errors from BeforePost or Post are reported here and do not leave the loop.
                HandleControlException(e);
            }
        }
    } catch (...) {
        // whatever stops the editor, the row is not left half edited
        if (Editing(table))
            table->Cancel();
        // The exception travels on after the cleanup; posted is not returned on this path.
        throw;
    }
    return posted;
}
