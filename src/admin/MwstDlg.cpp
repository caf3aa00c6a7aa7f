/*
 * Edits the rows of table MWSTTAB for one VAT key at a time. The constructor binds the table,
 * fills new rows with the chosen key and zeroed accounts, and refreshes the buttons on every state
 * or field change. The table is opened on the first show: the key list is filled, fields get
 * formats and labels, the editors are bound, and the rows are limited to the chosen key. Choosing
 * another key moves that range. Neu, Speichern and Löschen drive Insert, Post and Delete, and
 * leaving the dialog discards unsaved input.
 */
#include "MwstDlg.h"
#include "ui_MwstDlg.h"

#include "DialogButtons.h"

#include "ConfigStatus.h"
#include "DBCtrls.h"
#include "DBGrid.h"
#include "DBTables.h"
#include "Dialogs.h"
#include "FormRoutines.h"
#include "FormStorage.h"
#include "Mwst.h"

#include <QHeaderView>
#include <QMetaObject>
#include <QScrollBar>

TDlgMwst::TDlgMwst(QWidget* owner)
    : QDialog(owner), tbMwst(new TTable(this)), dsMwst(new TDataSource(this)), ui(new Ui::TDlgMwst)
{
    ui->setupUi(this);
    tbMwst->setObjectName(QStringLiteral("tbMwst"));
    dsMwst->setObjectName(QStringLiteral("dsMwst"));
    dsMwst->SetDataSet(tbMwst);
    // A new row takes the key from the combo, so it falls inside the range on show. Its three
    // account fields start at 0.
    tbMwst->OnNewRecord = [this](TDataSet* ds) {
        ds->FieldByName(QStringLiteral("STKZ"))->SetAsInteger(SelectedKey());
        for (const char* account : {"StKontoErloes", "StKontoEinkauf", "StKontoSkonto"})
            ds->FieldByName(QString::fromLatin1(account))->SetAsInteger(0);
    };
    // Both a state change and a field edit refresh the buttons, so Speichern becomes enabled as
    // soon as an edit starts.
    connect(dsMwst, &TDataSource::stateChanged, this, &TDlgMwst::updateButtons);
    connect(dsMwst, &TDataSource::dataChanged, this, [this](TField*) { updateButtons(); });

    ui->rgBerechnung->SetColumns(2);
    ui->rgBerechnung->SetItems({QStringLiteral("von Hundert"), QStringLiteral("im Hundert")});
    // The first item, "von Hundert", stores "Nein" in STIMHUNDERT, and "im Hundert" stores "Ja".
    ui->rgBerechnung->SetValues({QStringLiteral("Nein"), QStringLiteral("Ja")});

    FitFormToButton(this, ui->pbClose, 8, 8);
    SetDialogButtons(this, ui->pbSpeichern, ui->pbClose);
    FormStorage = new TFormStorage(this, QStringLiteral("DlgMwst\\"));
    FormStorage->setObjectName(QStringLiteral("FormStorage"));
    // The stored form settings are attached only when a CfgStatus exists.
    if (CfgStatus)
        CfgStatus->AttachFormStorage(this, FormStorage);
    // Nothing is open yet, so only Neu is enabled at this point.
    updateButtons();
}

TDlgMwst::~TDlgMwst()
{
    ui->DBGrid1->SetDataSource(nullptr);
    for (auto* edit : {ui->edSatz, ui->edBezeichnung, ui->edExtKz})
        edit->SetDataSource(nullptr);
    ui->edGueltigAb->SetDataSource(nullptr);
    ui->rgBerechnung->SetDataSource(nullptr);
    delete ui;
}

int TDlgMwst::SelectedKey() const
{
    // QString::toInt gives 0 for empty or non-numeric text, so an empty combo selects key 0.
    return ui->cbStKz->currentText().toInt();
}

void TDlgMwst::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    // The table is opened on the first show, not in the constructor, because ShowMwstDialog sets
    // DatabaseName only after construction.
    if (!m_opened) {
        m_opened = true;
        openTable();
    }
}

void TDlgMwst::openTable()
{
    QStringList keys;
    TMwst::GetStKzList(keys);
    {
        // This keeps on_cbStKz_currentIndexChanged from firing while the list is rebuilt. The key
        // is applied once, by selectKey at the end of the try block.
        const QSignalBlocker block(ui->cbStKz);
        ui->cbStKz->clear();
        ui->cbStKz->addItems(keys);
        // The second key of the list is the one preselected.
        ui->cbStKz->setCurrentIndex(1);
    }
    try {
        tbMwst->Close();
        tbMwst->SetDatabaseName(DatabaseName);
        tbMwst->SetTableName(QStringLiteral("MWSTTAB"));
        tbMwst->Open();
        // Rates show with two decimals, so 19 appears as "19.00".
        tbMwst->FieldByName(QStringLiteral("STSATZ"))->SetDisplayFormat(QStringLiteral("0.00"));
        tbMwst->FieldByName(QStringLiteral("STIMHUNDERT"))->SetDisplayValues(QStringLiteral("Ja;Nein"));

        // The grid's titles; messages name the fields by them too.
        const struct {
            const char* field;
            const char* label;
        } columns[] = {
            {"STGUELTIGAB", "Gültig ab"}, {"STSATZ", "Satz in %"}, {"STIMHUNDERT", "Im Hundert"},
            {"STTEXT", "Bezeichnung"},    {"STEXTKZ", "Ext. Kz."},
        };
        QList<TDBGridColumn> gridColumns;
        for (const auto& c : columns) {
            tbMwst->FieldByName(QString::fromLatin1(c.field))->SetDisplayLabel(QString::fromUtf8(c.label));
            gridColumns << TDBGridColumn::Of(QString::fromLatin1(c.field));
        }
        ui->DBGrid1->SetDataSource(dsMwst);
        ui->DBGrid1->SetColumns(gridColumns);
        // Every column in sight, at any font size.
        ui->DBGrid1->setMinimumWidth(ui->DBGrid1->horizontalHeader()->length() + 2 * ui->DBGrid1->frameWidth() +
                                     ui->DBGrid1->verticalScrollBar()->sizeHint().width());
        // The grid only picks a row. All editing goes through the bound editors below it.
        ui->DBGrid1->SetReadOnly(true);
        ui->DBGrid1->SetRowSelect(true);
        ui->edGueltigAb->SetDataSource(dsMwst);
        ui->edGueltigAb->SetDataField(QStringLiteral("STGUELTIGAB"));
        ui->edSatz->SetDataSource(dsMwst);
        ui->edSatz->SetDataField(QStringLiteral("STSATZ"));
        ui->rgBerechnung->SetDataSource(dsMwst);
        ui->rgBerechnung->SetDataField(QStringLiteral("STIMHUNDERT"));
        ui->edBezeichnung->SetDataSource(dsMwst);
        ui->edBezeichnung->SetDataField(QStringLiteral("STTEXT"));
        ui->edExtKz->SetDataSource(dsMwst);
        ui->edExtKz->SetDataField(QStringLiteral("STEXTKZ"));
        selectKey(SelectedKey());
    } catch (const std::exception&) {
        MessageDlg(QStringLiteral("Die Steuersatztabelle kann nicht geöffnet werden!"), mtError, mbOK);
        // Queued, so the dialog is rejected from the event loop after showEvent returns, not in
        // the middle of being shown.
        QMetaObject::invokeMethod(this, &QDialog::reject, Qt::QueuedConnection);
    }
}

void TDlgMwst::selectKey(int key)
{
    if (!tbMwst->Active())
        return;
    // A pending edit is dropped first, so a row half typed under the old key is not carried into
    // the new range. SetRange with the same key as both bounds keeps only that key's rows, and
    // Last selects the final row.
    tbMwst->Cancel();
    tbMwst->SetRange({key}, {key});
    tbMwst->Last();
    updateButtons();
}

void TDlgMwst::updateButtons()
{
    const TDataSetState state = tbMwst->State();
    const bool editing = state == dsEdit || state == dsInsert;
    ui->pbSpeichern->setEnabled(editing);
    ui->pbNeu->setEnabled(true);
    // Löschen needs either a pending row or at least one row of the current key.
    ui->pbLoeschen->setEnabled(editing || (tbMwst->Active() && !tbMwst->IsEmpty()));
}

void TDlgMwst::on_cbStKz_currentIndexChanged(int)
{
    selectKey(SelectedKey());
}

void TDlgMwst::on_pbNeu_clicked()
{
    tbMwst->Insert();
    ui->edGueltigAb->setFocus();
}

void TDlgMwst::on_pbSpeichern_clicked()
{
    tbMwst->Post();
}

void TDlgMwst::on_pbLoeschen_clicked()
{
    // No is the default button. Only Yes deletes; No and Cancel both keep the row.
    if (MessageDlg(QStringLiteral("Möchten Sie den Steuersatz wirklich löschen?"), mtConfirmation, mbYesNoCancel, 0, mbNo) == mrYes)
        tbMwst->Delete();
}

void TDlgMwst::on_pbClose_clicked()
{
    reject();
}

void TDlgMwst::done(int result)
{
    const TDataSetState state = tbMwst->State();
    if (state == dsEdit || state == dsInsert)
        tbMwst->Cancel();
    QDialog::done(result);
}

void ShowMwstDialog(QWidget* owner, const QString& databaseName)
{
    // DatabaseName is set here, before the dialog is shown, which openTable needs on the first
    // show.
    ShowModalForm(owner, [&](QWidget* parent) -> QDialog* {
        auto* dialog = new TDlgMwst(parent);
        dialog->DatabaseName = databaseName;
        return dialog;
    });
}
