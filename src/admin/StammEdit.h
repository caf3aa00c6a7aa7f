#pragma once
// What the room and service editors share: the editing loop of their entry
// routines, the binding of their controls to the edited row, the OK check.
#include <QDialog>
#include <QString>

class TDataSet;
class TDataSource;
class TDBLookupComboBox;

class TdlgStammEdit : public QDialog {
    Q_OBJECT
public:
    TdlgStammEdit(QWidget* owner, TDataSet* table);
    ~TdlgStammEdit() override;

    TDataSet* Table() const { return m_table; }

    // The row is being inserted: the caption and defaults of a new row.
    virtual void NewRecord() = 0;
    // Runs before the row of a closed-with-OK dialog is posted.
    virtual void BeforePost() {}
    // "OK": the dialog's own check, then closed with OK; a failed check keeps it open.
    void OkClicked();

protected:
    virtual bool CheckOk() { return true; }

    // Binds every control that names its field in the form ("DataField") to the
    // edited row; lookup choices list the given sources (key field, shown fields).
    void BindControls();
    void SetLookupList(TDBLookupComboBox* combo, TDataSet* list, const QString& keyField, const QString& listFields);
    // True when the row has a category ("Typ"); else the error box and the choice focused.
    bool KategorieChosen(QWidget* choice);
    // A new service: the caption, the hotel's default VAT key for services and its net-price switch.
    void NewServiceRecord(const QString& caption);

    TDataSource* dsStamm;

private:
    TDataSet* m_table;
};

// The entry routines' loop: the table goes into edit unless it already is in edit
// or insert; a row being inserted gets its caption and defaults. OK posts, a
// failed post is shown by the application's handler and the dialog comes again
// with the entries kept; any other close cancels. True when the row was posted.
// The dialog is released on every path.
bool RunStammEditor(TdlgStammEdit* dialog);
