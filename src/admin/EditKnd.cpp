/*
 * Edits one customer row of the caller's table through bound address controls, with a grid of the
 * invoice addresses linked to it. OpenTables must run before the dialog shows: it puts the link
 * table (KNDANSCH) under the customer by "Nummer" and an address table (RANSCHR) under the current
 * link by "RAnschr-Nr.", while a second RANSCHR table supplies Name, Plz. and Ort to the grid.
 * Adding a link asks for a new or an existing address, editing opens the linked address in
 * EditRAnschr, and done cancels any open link or address edit. EditKunde puts the row into edit,
 * posts a new customer at once, and hands the dialog and a cancel step to RunEditLoop.
 */
#include "EditKnd.h"
#include "ui_EditKnd.h"

#include "AddKndAnsch.h"
#include "AdrControls.h"
#include "DBCtrls.h"
#include "DBGrid.h"
#include "DBTables.h"
#include "Datenbank.h"
#include "DialogButtons.h"
#include "EditRAnschr.h"
#include "FormRoutines.h"
#include "KQDBCtrls.h"
#include "KndSuche.h"
#include "Kunden.h"
#include "NumKreis.h"

#include <QKeyEvent>

#include <memory>

namespace {

const QString kNummer = QStringLiteral("Nummer");
const QString kRAnschrNr = QStringLiteral("RAnschr-Nr.");

void CancelQuietly(TDataSet* table)
{
    // Cancel is skipped for a closed table and for one IsEditing reports as not being edited, so
    // it can run at any time.
    if (table->Active() && IsEditing(table))
        table->Cancel();
}

} // namespace

TdlgEditKnd::TdlgEditKnd(QWidget* owner, TTable* customers)
    : QDialog(owner), ui(new Ui::TdlgEditKnd), dsKunde(new TDataSource(this)), tbKndAnsch(new TTable(this)),
      dsKndAnsch(new TDataSource(this)), tbRAnschr(new TTable(this)), dsRAnschr(new TDataSource(this)),
      tbRAnschrListe(new TTable(this)), m_customers(customers)
{
    ui->setupUi(this);
    SetDialogButtons(this, ui->pbOk, ui->pbCancel);
    connect(ui->pbOk, &QPushButton::clicked, this, &QDialog::accept);
    connect(ui->pbCancel, &QPushButton::clicked, this, &QDialog::reject);
    ui->PageControl1->setCurrentIndex(0);

    dsKunde->setObjectName(QStringLiteral("dsKunde"));
    dsKunde->SetDataSet(customers);
    BindAdrControls(this, dsKunde);
    // Number, booking count and last booking are bound for display only.
    for (TDBEdit* shown : {ui->edNummer, ui->edBuchungsanzahl, ui->edLetzteBuchung})
        shown->SetReadOnly(true);

    tbKndAnsch->setObjectName(QStringLiteral("tbKndAnsch"));
    dsKndAnsch->setObjectName(QStringLiteral("dsKndAnsch"));
    dsKndAnsch->SetDataSet(tbKndAnsch);
    tbRAnschr->setObjectName(QStringLiteral("tbRAnschr"));
    dsRAnschr->setObjectName(QStringLiteral("dsRAnschr"));
    dsRAnschr->SetDataSet(tbRAnschr);
    tbRAnschrListe->setObjectName(QStringLiteral("tbRAnschrListe"));

    ui->grdAnschr->SetReadOnly(true);
    ui->grdAnschr->SetRowSelect(true);
    // Return or Enter in the grid opens the current address; any other key returns false.
    ui->grdAnschr->OnKeyPress = [this](QKeyEvent* event) {
        if (event->key() != Qt::Key_Return && event->key() != Qt::Key_Enter)
            return false;
        EditAnschrift();
        return true;
    };
    // Each button gets its navigator action here; their data sources are set in OpenTables once
    // the tables are set up.
    const std::pair<TKQDBBitBtn*, TNavigateBtn> buttons[] = {
        {ui->pbAdd, nbInsert}, {ui->pbRemove, nbDelete}, {ui->pbEditAnschr, nbEdit}};
    for (const auto& [button, kind] : buttons)
        button->SetButtonKind(kind);
}

TdlgEditKnd::~TdlgEditKnd()
{
    // Controls are detached from their sources before ui is deleted, and the customer source from
    // the caller's table.
    ui->grdAnschr->SetDataSource(nullptr);
    for (TKQDBBitBtn* button : {ui->pbAdd, ui->pbRemove, ui->pbEditAnschr})
        button->SetDataSource(nullptr);
    dsKunde->SetDataSet(nullptr);
    delete ui;
}

void TdlgEditKnd::OpenTables()
{
    // On the customer table's own database, so that the links join its transactions.
    TDatabase* db = m_customers->Database();
    for (TTable* table : {tbRAnschrListe, tbKndAnsch, tbRAnschr}) {
        // Without a database object on the customer table the tables are opened through the alias
        // "dbHotel" instead.
        if (db)
            table->SetDatabase(db);
        else
            table->SetDatabaseName(QStringLiteral("dbHotel"));
    }
    tbRAnschrListe->SetTableName(QStringLiteral("RANSCHR.DB"));
    tbRAnschr->SetTableName(QStringLiteral("RANSCHR.DB"));
    tbKndAnsch->SetTableName(QStringLiteral("KNDANSCH.DB"));
    const struct {
        const char* name;
        int size;
        const char* source;
    } shown[] = {{"Name", 50, "Name1"}, {"Plz.", 10, "Plz."}, {"Ort", 50, "Ort"}};
    // Each lookup field shows a field of the address whose "Nummer" equals the link's
    // "RAnschr-Nr.", e.g. "Name" taken from "Name1".
    for (const auto& f : shown)
        tbKndAnsch->AddLookupField(QString::fromUtf8(f.name), TFieldType::ftString, f.size, tbRAnschrListe, kRAnschrNr,
                                   kNummer, QString::fromUtf8(f.source));
    // The link table shows only rows whose "Nummer" is the current customer's, and tbRAnschr only
    // the address of the current link.
    tbKndAnsch->SetMasterSource(dsKunde);
    tbKndAnsch->SetMasterFields(kNummer);
    tbRAnschr->SetMasterSource(dsKndAnsch);
    tbRAnschr->SetMasterFields(kRAnschrNr);
    OpenDialogTables({tbRAnschrListe, tbKndAnsch, tbRAnschr});
    ui->grdAnschr->SetDataSource(dsKndAnsch);
    // Narrower than the fields, so that the place is seen beside the name.
    const int digit = ui->grdAnschr->fontMetrics().horizontalAdvance(QLatin1Char('0'));
    const auto column = [digit](const QString& field, const QString& title, int digits) {
        TDBGridColumn c = TDBGridColumn::Of(field, title);
        // Width in digit widths, e.g. 24 digits for the name column.
        c.Width = digit * digits;
        return c;
    };
    ui->grdAnschr->SetColumns({column(kRAnschrNr, QStringLiteral("AnschrNr."), 10),
                               column(QStringLiteral("Name"), QString(), 24), column(QStringLiteral("Plz."), QString(), 8),
                               column(QStringLiteral("Ort"), QString(), 16)});
    ui->pbAdd->SetDataSource(dsKndAnsch);
    ui->pbRemove->SetDataSource(dsKndAnsch);
    ui->pbEditAnschr->SetDataSource(dsRAnschr);
    ui->edName->setFocus();
}

void TdlgEditKnd::done(int result)
{
    // Every way of closing passes here; open link and address edits are cancelled first, and an
    // error while doing so is shown without stopping the close.
    try {
        CancelQuietly(tbKndAnsch);
        CancelQuietly(tbRAnschr);
    } catch (const std::exception& e) {
        HandleControlException(e);
    }
    QDialog::done(result);
}

void TdlgEditKnd::on_pbAdd_clicked()
{
    // The button has appended a link row for this customer.
    if (tbKndAnsch->State() != dsInsert)
        return;
    TTable* addresses = DM->tbRAnschr;
    try {
        // A new address copies the customer's address as typed so far.
        emit dsKunde->updateData();
        // Stays -1 when the new address is not saved; SearchRAnschr's result goes through the same
        // test, and -1 drops the appended link.
        int nummer = -1;
        TDlgAddKndAnsch choice(this);
        // Any close other than Neu, the close box included, leads to the search for an existing
        // address.
        if (choice.exec() == TDlgAddKndAnsch::Neu) {
            // The new address is inserted into the data module's address table, not into the
            // dialog's tbRAnschr.
            addresses->Insert();
            if (EditRAnschr(this, addresses, m_customers))
                nummer = addresses->FieldByName(kNummer)->AsInteger();
        } else {
            nummer = SearchRAnschr(this);
        }
        if (nummer == -1) {
            tbKndAnsch->Cancel();
            return;
        }
        tbKndAnsch->FieldByName(kRAnschrNr)->SetAsInteger(nummer);
        tbKndAnsch->Post();
        // Both the lookup source and the link table are reloaded so that the grid shows the new
        // address's name.
        tbRAnschrListe->Refresh();
        tbKndAnsch->Refresh();
    } catch (const std::exception& e) {
        // A refused link (the address is linked already) is not kept.
        try {
            // The data module's address table too, since its insert may still be open when the
            // error came.
            CancelQuietly(addresses);
            CancelQuietly(tbKndAnsch);
        } catch (const std::exception&) {
            // the first failure is the one to report
        }
        HandleControlException(e);
    }
}

void TdlgEditKnd::on_pbEditAnschr_clicked()
{
    // The button has put the linked address into edit.
    if (IsEditing(tbRAnschr))
        EditAnschrift();
}

void TdlgEditKnd::on_grdAnschr_dblClick()
{
    EditAnschrift();
}

void TdlgEditKnd::EditAnschrift()
{
    try {
        // Only with the link table browsing, a current link and its address row present; otherwise
        // nothing happens.
        if (tbKndAnsch->State() != dsBrowse || tbKndAnsch->IsEmpty() || tbRAnschr->IsEmpty())
            return;
        emit dsKunde->updateData();
        // The grid's lookup values are reloaded only when the address was saved.
        if (EditRAnschr(this, tbRAnschr, m_customers)) {
            tbRAnschrListe->Refresh();
            tbKndAnsch->Refresh();
        }
    } catch (const std::exception& e) {
        HandleControlException(e);
    }
}

void TdlgEditKnd::on_pbMail_clicked()
{
    // The e-mail edit's text goes into the row first, so the address just typed is the one used.
    ui->edEMail->DataLink()->UpdateRecord();
    SendMailTo(this, m_customers->FieldByName(QStringLiteral("EMail"))->AsString());
}

bool EditKunde(QWidget* Owner, TTable* CustomerTable)
{
    // The dialog is destroyed on every return path, after RunEditLoop has finished with it.
    const auto dlg = std::make_unique<TdlgEditKnd>(Owner, CustomerTable);
    dlg->OpenTables();
    // The row may arrive in browse, edit or insert; browse is put into edit here.
    if (!IsEditing(CustomerTable))
        CustomerTable->Edit();
    bool created = false;
    if (CustomerTable->State() == dsInsert) {
        dlg->setWindowTitle(QStringLiteral("Neuer Kunde"));
        // Posted at once: the new customer gets its number and can have addresses linked.
        try {
            CustomerTable->Post();
        } catch (const std::exception& e) {
            // A failed post leaves no half-inserted row behind.
            CancelQuietly(CustomerTable);
            HandleApplicationException(e);
            return false;
        }
        // Back into edit, so that the dialog changes the row just saved.
        CustomerTable->Edit();
        created = true;
    }
    // The dialog run serves as the accept step; the cancel step drops the edit and, for a customer
    // created here, calls DiscardNewKunde with the data module's number ranges, or nullptr when DM
    // is missing.
    return RunEditLoop(
        CustomerTable, [&dlg] { return dlg->exec() == QDialog::Accepted; },
        [CustomerTable, created] {
            try {
                CustomerTable->Cancel();
                if (created)
                    DiscardNewKunde(CustomerTable, DM ? DM->NummernKreise.get() : nullptr);
            } catch (const std::exception& e) {
                HandleApplicationException(e);
            }
        });
}
