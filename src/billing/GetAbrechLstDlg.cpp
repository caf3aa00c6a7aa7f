/*
 * Keeps a non-modal tool window beside the invoice editor: the occupancies of the current booking,
 * and for the chosen one its standard and additional services not yet billed, one tab each. Both
 * service tables follow DMBuchung's occupancy source and hide billed rows. The tab shown decides
 * the active list, which the delete button and "abrechnen" use. "Abrechnen" passes the chosen
 * service number to FEditorWnd and then refreshes both lists.
 */
#include "GetAbrechLstDlg.h"
#include "ui_GetAbrechLstDlg.h"

#include "DBTables.h"
#include "DMBuchungen.h"
#include "Datenbank.h"
#include "NewRechnungDlg.h"
#include "RechnungEditDlg.h"

namespace {

// Both service tables are built alike: they follow the current occupancy of DMBuchung by booking,
// customer and room number, hide rows marked Abgerechnet, and look up the guest name in
// DM->tbWohnt by person number.
TTable* serviceTable(QObject* owner, const char* component, const char* tableName)
{
    auto* table = new TTable(owner);
    table->setObjectName(QString::fromLatin1(component));
    table->SetDatabaseName(QStringLiteral("dbHotel"));
    table->SetTableName(QString::fromUtf8(tableName));
    table->SetIndexName(QStringLiteral("Buch-Nr/Knd-Nr/Zimmer-Nr"));
    table->SetMasterSource(DMBuchung->dsBelegung);
    table->SetMasterFields(QStringLiteral("Buch-Nr.;Knd-Nr.;Zimmer-Nr."));
    table->SetFilter(QStringLiteral("NOT Abgerechnet"));
    table->SetFiltered(true);
    table->AddLookupField(QStringLiteral("Gastname"), TFieldType::ftString, 50, DM->tbWohnt, QStringLiteral("Person-Nr."),
                          QStringLiteral("Person-Nr."), QStringLiteral("Name"));
    table->AfterOpen = [](TDataSet* ds) {
        // The date column gets its display format only when the table has it.
        if (TField* f = ds->FindField(QStringLiteral("Datum/Zeit")))
            f->SetDisplayFormat(QStringLiteral("ddddd  t"));
    };
    return table;
}

QList<TDBGridColumn> serviceColumns()
{
    // Both grids show the same columns.
    return {TDBGridColumn::Of(QStringLiteral("Datum/Zeit")), TDBGridColumn::Of(QStringLiteral("Bezeichnung")),
            TDBGridColumn::Of(QStringLiteral("Anzahl")), TDBGridColumn::Of(QStringLiteral("Gastname")),
            TDBGridColumn::Of(QStringLiteral("Summe"))};
}

} // namespace

TdlgGetAbrechLst::TdlgGetAbrechLst(QWidget* owner) : QDialog(owner), ui(new Ui::TdlgGetAbrechLst)
{
    ui->setupUi(this);
    // A tool window that stays open beside the editor without blocking it.
    setWindowFlag(Qt::Tool);
    setModal(false);
    tbLstStd = serviceTable(this, "tbLstStd", "LstStd.DB");
    tbLstZus = serviceTable(this, "tbLstZus", "LstZus.DB");
    dsLstStd = new TDataSource(this);
    dsLstStd->SetDataSet(tbLstStd);
    dsLstZus = new TDataSource(this);
    dsLstZus->SetDataSet(tbLstZus);

    ShowBelegungen(ui->grdZimmer);
    for (TDBGrid* grid : {ui->grdStandard, ui->grdZusatz}) {
        grid->SetReadOnly(true);
        grid->SetRowSelect(true);
    }
    ui->grdStandard->SetDataSource(dsLstStd);
    ui->grdStandard->SetColumns(serviceColumns());
    ui->grdZusatz->SetDataSource(dsLstZus);
    ui->grdZusatz->SetColumns(serviceColumns());
    // The delete button acts on the active list; on_pcLeistungen_currentChanged switches its data
    // source.
    ui->pbStornieren->SetButtonKind(nbDelete);
    for (TDataSource* ds : {dsLstStd, dsLstZus})
        connect(ds, &TDataSource::dataChanged, this, [this] { updateButtons(); });
    ui->pcLeistungen->setCurrentWidget(ui->tsStandard);
    ui->pbSchliessen->setAutoDefault(false);
}

TdlgGetAbrechLst::~TdlgGetAbrechLst() = default;

void TdlgGetAbrechLst::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    QString errorText;
    if (!OpenAllTables(this, errorText))
        throw EDatabaseError(QStringLiteral("Tabelle konnte nicht geöffnet werden. Fehler: %1").arg(errorText));
    RefreshLists();
    // Called by hand so the delete button and the "abrechnen" button match the tab shown at first.
    on_pcLeistungen_currentChanged(ui->pcLeistungen->currentIndex());
}

TTable* TdlgGetAbrechLst::activeList() const
{
    // The additional-services tab selects tbLstZus; any other tab selects tbLstStd.
    return ui->pcLeistungen->currentWidget() == ui->tsZusatz ? tbLstZus : tbLstStd;
}

void TdlgGetAbrechLst::updateButtons()
{
    TTable* list = activeList();
    // Billing needs an open list with a current row.
    ui->pbAbrechnen->setEnabled(list->Active() && !list->IsEmpty());
}

void TdlgGetAbrechLst::on_pcLeistungen_currentChanged(int)
{
    ui->pbStornieren->SetDataSource(activeList() == tbLstZus ? dsLstZus : dsLstStd);
    updateButtons();
}

void TdlgGetAbrechLst::RefreshLists()
{
    for (TTable* list : {tbLstStd, tbLstZus})
        if (list->Active())
            list->Refresh();
    updateButtons();
}

void TdlgGetAbrechLst::on_pbAbrechnen_clicked()
{
    TTable* list = activeList();
    // Nothing happens without an editor; the QPointer is null once that editor is gone.
    if (list->IsEmpty() || !FEditorWnd)
        return;
    const int nummer = list->FieldByName(QStringLiteral("Nummer"))->AsInteger();
    // The editor takes the service number by kind: additional services through WMAddZusLeistung,
    // standard ones through WMAddStdLeistung.
    if (list == tbLstZus)
        FEditorWnd->WMAddZusLeistung(nummer);
    else
        FEditorWnd->WMAddStdLeistung(nummer);
    RefreshLists();
}

// Only hides, so the window and its tables stay ready for the next use.
void TdlgGetAbrechLst::on_pbSchliessen_clicked() { hide(); }
