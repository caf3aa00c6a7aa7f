/*
 * Edits the invoice module's current invoice position through data-aware edits and a tax key box.
 * EditRechDet puts the position table into edit mode when needed, presets a new position and shows
 * the dialog. It then either cancels the changes or posts them inside a write transaction.
 */
#include "RechDetEditDlg.h"
#include "ui_RechDetEditDlg.h"

#include "DBTables.h"
#include "DMRechnung.h"
#include "Datenbank.h"
#include "HotelSettings.h"
#include "Mwst.h"
#include "ZimmerFrei.h"

TdlgEditRechDet::TdlgEditRechDet(QWidget* owner) : QDialog(owner), ui(new Ui::TdlgEditRechDet)
{
    ui->setupUi(this);
    TDataSource* ds = DMRech->dsRechDet;
    const std::pair<TDBEdit*, const char*> edits[] = {{ui->edText, "Text"}, {ui->edAnzahl, "Anzahl"}, {ui->edSumme, "Summe"}};
    for (const auto& [edit, field] : edits) {
        edit->SetDataSource(ds);
        edit->SetDataField(QString::fromUtf8(field));
    }
    ui->cbRabattierbar->SetDataSource(ds);
    ui->cbRabattierbar->SetDataField(QStringLiteral("rabattierbar"));
    // the keys with their rates at the invoice's date
    DM->MwstSaetze->SetDate(DMRech->tbRechnung->FieldByName(QStringLiteral("Datum"))->AsDateTime());
    // Keys 0 to 9 are listed, each with the key as item data; the box is matched to the field by
    // data, not by index.
    for (int k = 0; k <= 9; ++k)
        ui->cbStKZ->addItem(DM->MwstSaetze->GetStKzText(k), k);
    // activated fires only on a user choice, so setting the index in EditRechDet does not write
    // StKZ.
    connect(ui->cbStKZ, &QComboBox::activated, this, [this](int index) {
        DMRech->tbRechDet->FieldByName(QStringLiteral("StKZ"))->SetAsInteger(ui->cbStKZ->itemData(index).toInt());
    });
    ui->pbAbbrechen->setAutoDefault(false);
}

TdlgEditRechDet::~TdlgEditRechDet() = default;

void TdlgEditRechDet::on_pbOK_clicked() { accept(); }
void TdlgEditRechDet::on_pbAbbrechen_clicked() { reject(); }

void EditRechDet(QWidget* editor)
{
    TTable* det = DMRech->tbRechDet;
    TdlgEditRechDet dlg(editor);
    // A row already being inserted or edited is taken as it is.
    if (det->State() != dsEdit && det->State() != dsInsert)
        det->Edit();
    // The hint is shown for every position type except 3.
    dlg.ui->lbHinweis->setVisible(det->FieldByName(QStringLiteral("Pos-Art"))->AsInteger() != 3);
    if (det->State() == dsInsert) {
        // A new position gets quantity 1, the configured net-price setting and tax key, and is
        // marked discountable.
        dlg.setWindowTitle(QStringLiteral("Neue Rechnungsposition"));
        det->FieldByName(QStringLiteral("Anzahl"))->SetAsInteger(1);
        det->FieldByName(QStringLiteral("Netto"))->SetAsBoolean(HotelSettings.NettoPreise);
        det->FieldByName(QStringLiteral("StKZ"))->SetAsInteger(HotelSettings.VorgabeStKZ);
        det->FieldByName(QStringLiteral("rabattierbar"))->SetAsBoolean(true);
    } else {
        dlg.setWindowTitle(QStringLiteral("Rechnungsposition bearbeiten"));
    }
    TField* stKz = det->FieldByName(QStringLiteral("StKZ"));
    stKz->SetValue(stKz->Value());
    // A key with no matching entry leaves the box without a selection.
    dlg.ui->cbStKZ->setCurrentIndex(dlg.ui->cbStKZ->findData(stKz->AsInteger()));
    if (dlg.exec() != QDialog::Accepted) {
        // Cancel discards the presets of a new row as well as any edits.
        det->Cancel();
        return;
    }
    // a position number drawn for a post that fails is not used up
    TWriteTransaction transaction(det->Database(), {});
    det->Post();
    transaction.Commit();
}
