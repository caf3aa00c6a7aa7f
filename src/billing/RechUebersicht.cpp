/*
 * Shows the invoice table read-only in a grid, with calculated payment-type text, totals and
 * customer name, a selectable order and a filter built from the filter dialog's criteria. The
 * filter dialog is opened through a posted WM_OPENFILTER event, both after the first show and from
 * the filter button. Create, edit, cancel and delete go through operation(), which shows errors
 * and re-reads the list. updateButtons enables the row buttons from whether rows exist and whether
 * the current user holds the right kRecht. The customer-name cache is shared between the
 * calculated fields and refresh(), which empties it.
 */
#include "RechUebersicht.h"
#include "ui_RechUebersicht.h"

#include "ConfigStatus.h"
#include "Cursors.h"
#include "DBGrid.h"
#include "DBTables.h"
#include "DMRechDruck.h"
#include "DMRechnung.h"
#include "Datenbank.h"
#include "Dialogs.h"
#include "DruckManager.h"
#include "ExportDlg.h"
#include "FormRoutines.h"
#include "FormStorage.h"
#include "Messages.h"
#include "Pricing.h"
#include "RechFilterDlg.h"
#include "RechnungEditDlg.h"
#include "ReportBinding.h"
#include "UserVerw.h"

namespace {

const QString kRecht = QStringLiteral("307");
const QString kNummer = QStringLiteral("Nummer");
const QString kDatumAbsteigend = QStringLiteral("Datum (absteigend)");

} // namespace

TfrmRechUebersicht::TfrmRechUebersicht(QWidget* owner)
    : QWidget(owner), tbRechnung(new TTable(this)), dsRechnung(new TDataSource(this)), ui(new Ui::TfrmRechUebersicht)
{
    ui->setupUi(this);
    FFilterDlg = new TdlgRechFilter(this);

    tbRechnung->setObjectName(QStringLiteral("tbRechnung"));
    tbRechnung->SetDatabaseName(QStringLiteral("dbHotel"));
    tbRechnung->SetTableName(QStringLiteral("Rechnung.DB"));
    tbRechnung->SetReadOnly(true);
    tbRechnung->AddCalcField(QStringLiteral("ZahlArtText"), TFieldType::ftString, 50);
    tbRechnung->AddCalcField(QStringLiteral("SaldoEuro"), TFieldType::ftFloat)->SetDisplayFormat(QStringLiteral("#.,00"));
    tbRechnung->AddCalcField(QStringLiteral("Gesamt-Netto"), TFieldType::ftCurrency);
    tbRechnung->AddCalcField(QStringLiteral("Gesamt-Brutto"), TFieldType::ftCurrency);
    // "KUNDE.DB" "Name" of "Knd-Nr.", looked up once per customer until the list is refreshed
    tbRechnung->AddCalcField(QStringLiteral("Kundenname"), TFieldType::ftString, 50);
    tbRechnung->AfterOpen = [](TDataSet* ds) {
        ds->FieldByName(QStringLiteral("Datum"))->SetDisplayFormat(QStringLiteral("ddddd t"));
        ds->FieldByName(QStringLiteral("Bezahlt am"))->SetDisplayFormat(QStringLiteral("ddddd"));
        ds->FieldByName(QStringLiteral("Bezahlt"))->SetDisplayValues(QStringLiteral("Ja;Nein"));
        // the card number is exported only when the user moves it over, as in the customer export
        ds->FieldByName(QStringLiteral("Kreditkarten-Nr."))->SetVisible(false);
    };
    tbRechnung->OnCalcFields = [this](TDataSet* ds) { tbRechnungCalcFields(ds); };
    dsRechnung->setObjectName(QStringLiteral("dsRechnung"));
    dsRechnung->SetDataSet(tbRechnung);
    // Only notices that name no field update the buttons; a change to a single field leaves the
    // number of rows as it is.
    connect(dsRechnung, &TDataSource::dataChanged, this, [this](TField* f) {
        if (!f)
            updateButtons();
    });
    connect(dsRechnung, &TDataSource::stateChanged, this, [this] { updateButtons(); });

    ui->grdRechnung->SetReadOnly(true);
    ui->grdRechnung->SetRowSelect(true);
    ui->grdRechnung->SetDataSource(dsRechnung);
    QList<TDBGridColumn> columns;
    for (const char* name : {"Nummer", "Datum", "Buch-Nr.", "Knd-Nr.", "Name1", "Name2", "Saldo", "Bezahlt",
                             "Bezahlt am", "ZahlArtText", "Summe-MwSt", "Gesamt-Netto", "Gesamt-Brutto",
                             "Summe-Rabatt", "Bemerkung"})
        columns << TDBGridColumn::Of(QString::fromUtf8(name));
    // These indices follow the list above: 9 is ZahlArtText, 11 Gesamt-Netto and 12 Gesamt-Brutto.
    // Adding or removing a name before them shifts these titles onto other columns.
    columns[9].Title = QStringLiteral("Zahlungsart");
    columns[11].Title = QStringLiteral("Summe-Netto");
    columns[12].Title = QStringLiteral("Summe-Brutto");
    ui->grdRechnung->SetColumns(columns);
    connect(ui->grdRechnung, &TDBGrid::dblClick, this, [this] {
        // A double-click edits only where the button would, so both need the right and a row.
        if (ui->pbBearbeiten->isEnabled() && !tbRechnung->IsEmpty())
            on_pbBearbeiten_clicked();
    });
    // These stay disabled until the first show: pbNeu is enabled there from the right, and the
    // others by updateButtons.
    for (QPushButton* b : {ui->pbNeu, ui->pbBearbeiten, ui->pbStornieren, ui->pbLoeschen}) {
        b->setProperty("Tag", 307);
        b->setEnabled(false);
    }
    ui->pbDrucken->setEnabled(false);

    LL.setVariablesHandler([this](ReportJob& job) { LLDefineVariables(job); });
    LL.setFieldsHandler([this](ReportJob& job, bool isDesignMode, int& percentage, bool& isLastRecord) {
        LLDefineFields(job, isDesignMode, percentage, isLastRecord);
    });

    QString error;
    // A failed open is reported, but the form is still built. The sort list then holds only
    // "Nummer", because index names come from an open table.
    if (!OpenAllTables(this, error))
        HandleApplicationException(
            EDatabaseError(QStringLiteral("Tabelle konnte nicht geöffnet werden. Fehler: %1").arg(error)));
    FormStorage = new TFormStorage(this, QStringLiteral("frmRechUebersicht\\"));
    if (CfgStatus)
        CfgStatus->AttachFormStorage(this, FormStorage);

    // m_filling makes on_cbSortierung_currentIndexChanged ignore the signals fired while the list
    // is filled. Entry 0, "Nummer", stands for no named index; the table's index names follow it.
    m_filling = true;
    QStringList names;
    if (tbRechnung->Active())
        tbRechnung->GetIndexNames(names);
    names.prepend(kNummer);
    ui->cbSortierung->addItems(names);
    ui->cbSortierung->setCurrentIndex(0);
    m_filling = false;
}

TfrmRechUebersicht::~TfrmRechUebersicht()
{
    // The grid's link to dsRechnung is cut before the ui and then the form's children are
    // destroyed.
    ui->grdRechnung->SetDataSource(nullptr);
    delete ui;
}

bool TfrmRechUebersicht::darf() const
{
    // No user management or no logged-in user counts as no right.
    const TUser* user = DM && DM->UserVerwaltung ? DM->UserVerwaltung->CurrentUser : nullptr;
    return user && user->HasRight(kRecht);
}

int TfrmRechUebersicht::nummer() const
{
    return tbRechnung->FieldByName(kNummer)->AsInteger();
}

void TfrmRechUebersicht::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    if (m_shown)
        return;
    m_shown = true;
    m_filling = true;
    if (tbRechnung->Active()) {
        // An index already set on the table is shown in the list. With none, the table is put in
        // "Datum (absteigend)" order at its first row.
        if (!tbRechnung->IndexName().isEmpty()) {
            ui->cbSortierung->setCurrentIndex(ui->cbSortierung->findText(tbRechnung->IndexName()));
        } else {
            tbRechnung->SetIndexName(kDatumAbsteigend);
            tbRechnung->First();
            ui->cbSortierung->setCurrentIndex(ui->cbSortierung->findText(kDatumAbsteigend));
        }
    }
    m_filling = false;
    // The event is posted rather than called, so the modal filter dialog opens after this show has
    // finished.
    PostMessage(this, WM_OPENFILTER);
    ui->pbNeu->setEnabled(darf());
    updateButtons();
}

bool TfrmRechUebersicht::event(QEvent* event)
{
    if (event->type() == static_cast<QEvent::Type>(WM_OPENFILTER)) {
        WMOpenFilter();
        return true;
    }
    return QWidget::event(event);
}

void TfrmRechUebersicht::WMOpenFilter()
{
    // A cancelled dialog, or one already destroyed (the QPointer is then null), leaves the filter
    // as it was.
    if (!FFilterDlg || FFilterDlg->exec() != QDialog::Accepted)
        return;
    TCursorGuard cursor(crHourGlass);
    try {
        // the database selects the invoices; a new filter, like switching on, reads from the first row
        const bool on = tbRechnung->Filtered();
        tbRechnung->SetFilter(RechnungFilterText(FFilterDlg->Filter()));
        if (!on)
            tbRechnung->SetFiltered(true);
    } catch (const std::exception& e) {
        HandleApplicationException(e);
    }
    // The new filter may leave no rows, so the buttons are checked again.
    updateButtons();
}

void TfrmRechUebersicht::tbRechnungCalcFields(TDataSet* ds)
{
    // each row the grid or a print reads asks for its customer's name: one lookup per
    // customer, not per row read (on a database server each is an exchange)
    const QVariant kunde = ds->FieldByName(QStringLiteral("Knd-Nr."))->Value();
    // Rows without a customer number, or with the customer table closed, leave Kundenname empty.
    if (kunde.isValid() && !kunde.isNull() && DM->tbKunde->Active()) {
        auto it = m_kundenNamen.constFind(kunde.toInt());
        // The result is cached even when the lookup finds nothing, so an unknown customer number
        // is also looked up only once. Only a valid, non-null name is written.
        if (it == m_kundenNamen.constEnd())
            it = m_kundenNamen.insert(kunde.toInt(), DM->tbKunde->Lookup(kNummer, kunde, QStringLiteral("Name")));
        if (it->isValid() && !it->isNull())
            ds->FieldByName(QStringLiteral("Kundenname"))->SetValue(*it);
    }
    QString text;
    GetZahlArtText(ds->FieldByName(QStringLiteral("Zahlungsart"))->AsInteger(), text);
    ds->FieldByName(QStringLiteral("ZahlArtText"))->SetAsString(text);
    RechnungGesamtFelder(ds);
}

void TfrmRechUebersicht::updateButtons()
{
    const bool rows = tbRechnung->Active() && !tbRechnung->IsEmpty();
    // Printing needs only a row; the other row buttons also need the right.
    const bool recht = rows && darf();
    ui->pbBearbeiten->setEnabled(recht);
    ui->pbStornieren->setEnabled(recht);
    ui->pbLoeschen->setEnabled(recht);
    ui->pbDrucken->setEnabled(rows);
}

void TfrmRechUebersicht::refresh()
{
    // customers changed elsewhere show with the re-read list
    m_kundenNamen.clear();
    try {
        tbRechnung->Refresh();
    } catch (const std::exception& e) {
        HandleApplicationException(e);
    }
    updateButtons();
}

void TfrmRechUebersicht::on_cbSortierung_currentIndexChanged(int index)
{
    // Ignored while the list is being filled, for a cleared selection (-1), and with the table
    // closed. Index 0 ("Nummer") selects the table's default order through an empty index name.
    if (m_filling || index < 0 || !tbRechnung->Active())
        return;
    try {
        tbRechnung->SetIndexName(index == 0 ? QString() : ui->cbSortierung->itemText(index));
    } catch (const std::exception& e) {
        HandleApplicationException(e);
    }
}

void TfrmRechUebersicht::on_pbFilter_clicked()
{
    PostMessage(this, WM_OPENFILTER);
}

void TfrmRechUebersicht::on_pbAktualisieren_clicked()
{
    refresh();
}

void TfrmRechUebersicht::operation(const std::function<void()>& work)
{
    try {
        work();
    } catch (const std::exception& e) {
        HandleApplicationException(e);
    }
    // The list is re-read after success and failure alike, and the buttons follow its new
    // contents.
    refresh();
}

void TfrmRechUebersicht::confirmed(const QString& question, const std::function<void(int nummer)>& work)
{
    if (!darf() || tbRechnung->IsEmpty())
        return;
    // No is the default button, so Enter alone does not cancel or delete an invoice. The lambda
    // runs inside operation() before confirmed returns, so capturing work by reference holds;
    // nummer() is read then, from the current row.
    if (MessageDlg(question, mtConfirmation, mbYesNo, 0, mbNo) == mrYes)
        operation([&] { work(nummer()); });
}

void TfrmRechUebersicht::on_pbNeu_clicked()
{
    if (darf())
        operation([this] { CreateRechnung(window()); });
}

void TfrmRechUebersicht::on_pbBearbeiten_clicked()
{
    // Kind 4 is passed; the editor gives kinds 0 to 3 their own titles and any other kind the
    // plain title.
    if (darf() && !tbRechnung->IsEmpty())
        operation([this] { EditRechnung(window(), 4, nummer()); });
}

void TfrmRechUebersicht::on_pbStornieren_clicked()
{
    confirmed(QStringLiteral("Sind sie sicher, daß Sie die Rechnung stornieren wollen?"),
              [](int nr) { DMRech->StornoRechnung(nr); });
}

void TfrmRechUebersicht::on_pbLoeschen_clicked()
{
    confirmed(QStringLiteral("Soll die Rechnung gelöscht werden?"), [](int nr) { DMRech->DeleteRechnung(nr); });
}

void TfrmRechUebersicht::on_pbDrucken_clicked()
{
    if (tbRechnung->IsEmpty())
        return;
    try {
        if (!DMRechnungDruck)
            throw Exception(QStringLiteral("Der Druck ist nicht verfügbar."));
        DMRechnungDruck->PrintRechnung(nummer());
    } catch (const std::exception& e) {
        HandleApplicationException(e);
    }
}

void TfrmRechUebersicht::on_pbListeDrucken_clicked()
{
    if (tbRechnung->IsEmpty()) {
        MessageDlg(QStringLiteral("Keine Daten vorhanden."), mtInformation, mbOK);
        return;
    }
    // The list print walks the table from its first row, with count and index reset first. The
    // bookmark returns the cursor to the row it was on, if that row still exists after the print.
    const TBookmark mark = tbRechnung->GetBookmark();
    try {
        tbRechnung->First();
        PrintRecordCount = tbRechnung->RecordCount();
        PrintRecordIndex = 0;
        if (!DMDruck)
            throw Exception(QStringLiteral("Der Druck ist nicht verfügbar."));
        DMDruck->PrintReport(QStringLiteral("Rechnungsliste"), LL);
    } catch (const std::exception& e) {
        HandleApplicationException(e);
    }
    if (tbRechnung->BookmarkValid(mark))
        tbRechnung->GotoBookmark(mark);
}

void TfrmRechUebersicht::LLDefineVariables(ReportJob& job)
{
    DMDruck->DefineStandardVariables(job);
    // The report receives the dialog's current criteria, with 0 standing for an unset number or
    // date bound.
    const TRechFilter& f = FFilterDlg->Filter();
    LLDefineVarDate(job, QStringLiteral("Parameter.DatumVon"), f.DatumVon);
    LLDefineVarDate(job, QStringLiteral("Parameter.DatumBis"), f.DatumBis);
    LLDefineVarInteger(job, QStringLiteral("Parameter.NrVon"), f.NrVon);
    LLDefineVarInteger(job, QStringLiteral("Parameter.NrBis"), f.NrBis);
    LLDefineVarInteger(job, QStringLiteral("Parameter.Zahlart"), f.ZahlArt);
    LLDefineVarBoolean(job, QStringLiteral("Parameter.Offen"), f.Offen);
}

void TfrmRechUebersicht::LLDefineFields(ReportJob& job, bool isDesignMode, int& percentage, bool& isLastRecord)
{
    PrintDataSetRow(job, QStringLiteral("RECHNUNG"), tbRechnung, isDesignMode, percentage, isLastRecord);
}

void TfrmRechUebersicht::on_pbExportieren_clicked()
{
    TCursorGuard cursor(crHourGlass);
    // The grid is detached while the export walks the table. It is reattached afterwards, also
    // after an error, since the catch comes first.
    ui->grdRechnung->SetDataSource(nullptr);
    try {
        ShowExportDialog(QStringLiteral("Rechnungen exportieren"), tbRechnung,
                         (CfgStatus ? CfgStatus->DocumentsDir : QString()) + QStringLiteral("Rechnungen.txt"), window());
    } catch (const std::exception& e) {
        HandleApplicationException(e);
    }
    ui->grdRechnung->SetDataSource(dsRechnung);
}
