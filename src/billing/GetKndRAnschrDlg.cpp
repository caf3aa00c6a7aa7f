/*
 * Lets the user pick one of a customer's billing addresses and returns its number, or -1 when none
 * is picked. The link table KNDANSCH holds customer and address numbers; name, postcode and town
 * are looked up in DM->tbRAnschr. The caller sets FKndNr and FResult before exec; showEvent limits
 * the links to that customer. The add, edit and delete buttons act on the link rows, and the add
 * and edit handlers then work on the address table itself.
 */
#include "GetKndRAnschrDlg.h"
#include "ui_GetKndRAnschrDlg.h"

#include "AddKndAnsch.h"
#include "DBTables.h"
#include "Datenbank.h"
#include "Dialogs.h"
#include "EditRAnschr.h"
#include "KndSuche.h"

namespace {

const QString kKndNr = QStringLiteral("Knd-Nr.");
const QString kRAnschrNr = QStringLiteral("RAnschr-Nr.");

// Cancels only while the data set is being edited or inserted, so it can run after any failure.
void cancelQuietly(TDataSet* ds)
{
    if (ds->State() == dsEdit || ds->State() == dsInsert)
        ds->Cancel();
}

} // namespace

TdlgGetKndRAnschr::TdlgGetKndRAnschr(QWidget* owner) : QDialog(owner), ui(new Ui::TdlgGetKndRAnschr)
{
    ui->setupUi(this);
    tbKndAnsch = new TTable(this);
    tbKndAnsch->setObjectName(QStringLiteral("tbKndAnsch"));
    tbKndAnsch->SetDatabaseName(QStringLiteral("dbHotel"));
    tbKndAnsch->SetTableName(QStringLiteral("KNDANSCH.DB"));
    tbKndAnsch->SetIndexFieldNames(kKndNr);
    for (const char* name : {"Name1", "Plz.", "Ort"})
        tbKndAnsch->AddLookupField(QString::fromUtf8(name), TFieldType::ftString, 50, DM->tbRAnschr, kRAnschrNr,
                                   QStringLiteral("Nummer"), QString::fromUtf8(name));
    // Each new link row gets the customer number of this dialog.
    tbKndAnsch->OnNewRecord = [this](TDataSet* ds) { ds->FieldByName(kKndNr)->SetAsInteger(FKndNr); };
    dsKndAnsch = new TDataSource(this);
    dsKndAnsch->SetDataSet(tbKndAnsch);
    ui->grdAnschriften->SetDataSource(dsKndAnsch);
    ui->grdAnschriften->SetReadOnly(true);
    ui->grdAnschriften->SetRowSelect(true);
    ui->grdAnschriften->SetColumns({TDBGridColumn::Of(kRAnschrNr, QStringLiteral("AnschrNr.")),
                                    TDBGridColumn::Of(QStringLiteral("Name1"), QStringLiteral("Name")),
                                    TDBGridColumn::Of(QStringLiteral("Plz.")), TDBGridColumn::Of(QStringLiteral("Ort"))});
    const std::pair<TKQDBBitBtn*, TNavigateBtn> buttons[] = {
        {ui->pbHinzufuegen, nbInsert}, {ui->pbEditieren, nbEdit}, {ui->pbEntfernen, nbDelete}};
    for (const auto& [button, kind] : buttons) {
        button->SetButtonKind(kind);
        button->SetDataSource(dsKndAnsch);
        // No navigation button becomes the default, so Enter does not insert, edit or delete.
        button->setAutoDefault(false);
    }
    ui->pbAbbrechen->setAutoDefault(false);
}

TdlgGetKndRAnschr::~TdlgGetKndRAnschr() = default;

void TdlgGetKndRAnschr::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    QString errorText;
    if (!OpenAllTables(this, errorText))
        throw EDatabaseError(QStringLiteral("Tabelle konnte nicht geöffnet werden. Fehler: %1").arg(errorText));
    // Only the links of this customer are shown.
    tbKndAnsch->SetRange({FKndNr}, {FKndNr});
    const bool found = DM->tbKunde->Locate(QStringLiteral("Nummer"), FKndNr);
    ui->dtKunde->setText(found ? DM->tbKunde->FieldByName(QStringLiteral("Name"))->AsString() : QString());
    // OK is enabled only when the customer number is found in DM->tbKunde; otherwise the name
    // stays empty.
    ui->pbOK->setEnabled(found);
}

void TdlgGetKndRAnschr::on_pbOK_clicked()
{
    // With no link rows the result is -1; otherwise it is the address number of the current link.
    FResult = tbKndAnsch->IsEmpty() ? -1 : tbKndAnsch->FieldByName(kRAnschrNr)->AsInteger();
    accept();
}

void TdlgGetKndRAnschr::on_grdAnschriften_doubleClicked()
{
    // A double click counts as OK only when OK is enabled.
    if (ui->pbOK->isEnabled())
        on_pbOK_clicked();
}

void TdlgGetKndRAnschr::on_pbAbbrechen_clicked() { reject(); }

void TdlgGetKndRAnschr::on_pbHinzufuegen_clicked()
{
    // The button has inserted a link row for this customer.
    if (tbKndAnsch->State() != dsInsert)
        return;
    // The user either creates a new address or searches an existing one; a number of -1 from
    // either path cancels the inserted link row and adds nothing.
    TTable* addresses = DM->tbRAnschr;
    try {
        int nummer = -1;
        TDlgAddKndAnsch choice(this);
        if (choice.exec() == TDlgAddKndAnsch::Neu) {
            addresses->Insert();
            // The new address counts only if EditRAnschr returns true; its number is then read
            // from the current row of the address table.
            if (EditRAnschr(this, addresses, DM->tbKunde))
                nummer = addresses->FieldByName(QStringLiteral("Nummer"))->AsInteger();
        } else {
            nummer = SearchRAnschr(this);
        }
        if (nummer == -1) {
            tbKndAnsch->Cancel();
            return;
        }
        // The link row inserted by the button gets the address number and is posted.
        tbKndAnsch->FieldByName(kRAnschrNr)->SetAsInteger(nummer);
        tbKndAnsch->Post();
    } catch (const std::exception& e) {
        // On failure both the address and the link row leave edit or insert before the error is
        // reported.
        cancelQuietly(addresses);
        cancelQuietly(tbKndAnsch);
        HandleApplicationException(e);
    }
}

void TdlgGetKndRAnschr::on_pbEditieren_clicked()
{
    // The button has put the link into edit; the address itself is what is edited.
    cancelQuietly(tbKndAnsch);
    // An empty list or a link whose address is not found leaves nothing to edit.
    if (tbKndAnsch->IsEmpty())
        return;
    TTable* addresses = DM->tbRAnschr;
    if (!addresses->Locate(QStringLiteral("Nummer"), tbKndAnsch->FieldByName(kRAnschrNr)->Value()))
        return;
    addresses->Edit();
    // After a confirmed edit the link table is refreshed so its looked-up name, postcode and town
    // show the new values.
    if (EditRAnschr(this, addresses, DM->tbKunde))
        tbKndAnsch->Refresh();
}

int GetKndRAnschr(QWidget* owner, int kndNr)
{
    TdlgGetKndRAnschr dlg(owner);
    // -1 is set before exec, so cancelling or closing the dialog returns -1.
    dlg.FResult = -1;
    dlg.FKndNr = kndNr;
    dlg.exec();
    return dlg.FResult;
}
