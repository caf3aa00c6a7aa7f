/*
 * Shows the number ranges whose Public flag is set, letting the user change only their start
 * value. Inserts and deletes are aborted in the table's Before hooks. Every other field is made
 * read-only, both on the field and as a grey grid column. OpenRanges must run before the dialog is
 * shown; EditNumberRanges calls it and deletes the dialog if it throws. Closing saves a row still
 * being edited.
 */
#include "NumKreisDlg.h"
#include "ui_NumKreisDlg.h"

#include "DBGrid.h"
#include "DBTables.h"
#include "DialogButtons.h"
#include "Dialogs.h"
#include "FormRoutines.h"

TdlgNumKreis::TdlgNumKreis(QWidget* owner)
    : QDialog(owner), tbNummern(new TTable(this)), dsNummern(new TDataSource(this)), ui(new Ui::TdlgNumKreis)
{
    ui->setupUi(this);
    tbNummern->setObjectName(QStringLiteral("tbNummern"));
    dsNummern->setObjectName(QStringLiteral("dsNummern"));
    dsNummern->SetDataSet(tbNummern);
    // Ranges come with the database: the grid may neither add nor remove one.
    tbNummern->BeforeInsert = [](TDataSet*) { Abort(); };
    tbNummern->BeforeDelete = [](TDataSet*) { Abort(); };
    FitFormToButton(this, ui->pbClose, 8, 8);
    // No default or cancel button is registered, and Close is wired to accept, which still passes
    // through done.
    SetDialogButtons(this, nullptr, nullptr);
    connect(ui->pbClose, &QPushButton::clicked, this, &QDialog::accept);
}

TdlgNumKreis::~TdlgNumKreis()
{
    ui->DBGrid1->SetDataSource(nullptr);
    delete ui;
}

void TdlgNumKreis::OpenRanges(const QString& databaseName, const QString& tableName)
{
    // Closing first lets the table be repointed to another database or table and opened again.
    tbNummern->Close();
    tbNummern->SetDatabaseName(databaseName);
    tbNummern->SetTableName(tableName);
    tbNummern->SetFilter(QStringLiteral("Public=Wahr"));
    tbNummern->SetFiltered(true);
    tbNummern->Open();
    // Only the start value is the user's.
    for (const char* name : {"Tablename", "Fieldname", "Bezeichnung", "Public", "AktValue"})
        if (TField* f = tbNummern->FindField(QString::fromLatin1(name)))
            f->SetReadOnly(true);

    // The grid's titles; messages name the fields by them too.
    tbNummern->FieldByName(QStringLiteral("Bezeichnung"))->SetDisplayLabel(QStringLiteral("Bezeichnung"));
    tbNummern->FieldByName(QStringLiteral("AktValue"))->SetDisplayLabel(QStringLiteral("Aktuell"));
    tbNummern->FieldByName(QStringLiteral("MinValue"))->SetDisplayLabel(QStringLiteral("Anfangswert"));

    // The two read-only columns are grey, and the start-value column keeps the default colour as
    // the only editable one.
    const QColor grey(Qt::lightGray);
    TDBGridColumn bezeichnung = TDBGridColumn::Of(QStringLiteral("Bezeichnung"));
    bezeichnung.ReadOnly = true;
    bezeichnung.Color = grey;
    bezeichnung.Width = 220;
    TDBGridColumn aktuell = TDBGridColumn::Of(QStringLiteral("AktValue"));
    aktuell.ReadOnly = true;
    aktuell.Color = grey;
    aktuell.Width = 90;
    TDBGridColumn anfang = TDBGridColumn::Of(QStringLiteral("MinValue"));
    anfang.Width = 90;
    ui->DBGrid1->SetDataSource(dsNummern);
    ui->DBGrid1->SetColumns({bezeichnung, aktuell, anfang});
}

void TdlgNumKreis::done(int result)
{
    const TDataSetState state = tbNummern->State();
    // The dialog closes in every case. A failed post is reported and cancelled, and a failing
    // cancel is ignored so it cannot keep the dialog open.
    if (state == dsEdit || state == dsInsert) {
        try {
            tbNummern->Post();
        } catch (const std::exception& e) {
            HandleApplicationException(e);
            try {
                tbNummern->Cancel();
            } catch (...) {
            }
        }
    }
    QDialog::done(result);
}

void EditNumberRanges(QWidget* owner, const QString& databaseName, const QString& tableName)
{
    ShowModalForm(owner, [&](QWidget* parent) -> QDialog* {
        auto* dialog = new TdlgNumKreis(parent);
        // If opening the ranges throws, the dialog is deleted and the exception passes on to the
        // caller, so a dialog with no open table is never shown.
        try {
            dialog->OpenRanges(databaseName, tableName);
        } catch (...) {
            delete dialog;
            throw;
        }
        return dialog;
    });
}
