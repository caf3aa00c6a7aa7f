/*
 * Edits one invoice in DMRech's shared invoice tables in a modal dialog: either an existing one
 * found by number, or a new one built from the unbilled sources of a booking. The entry routines
 * set FRechNr, FRechArt and the source numbers before exec, because FormShow reads them on the
 * first show and then locates and edits the invoice, or inserts and creates one. The controls are
 * bound to DMRech's invoice and position sources. Addresses come from the customer, the guest or a
 * stored invoice address, with missing conditions taken from the firm row. Every close goes
 * through done and FormClose, which save, cancel or withdraw the invoice.
 */
#include "RechnungEditDlg.h"
#include "ui_RechnungEditDlg.h"

#include "ConfigStatus.h"
#include "Cursors.h"
#include "DBTables.h"
#include "DMBuchungen.h"
#include "DMRechDruck.h"
#include "DMRechnung.h"
#include "Datenbank.h"
#include "Dialogs.h"
#include "F_Datum.h"
#include "FormRoutines.h"
#include "GetAbrechLstDlg.h"
#include "GetKndRAnschrDlg.h"
#include "HotelSettings.h"
#include "NewRechnungDlg.h"
#include "NumKreis.h"
#include "RechDetEditDlg.h"
#include "StVerteilungDlg.h"
#include "TelGebLink.h"

#include <QCloseEvent>
#include <QMetaObject>

namespace {

const QString kNummer = QStringLiteral("Nummer");

// Looks up a field of the current invoice row by name; every read and write of the edited invoice
// goes through it.
TField* rech(const char* name) { return DMRech->tbRechnung->FieldByName(QString::fromUtf8(name)); }

TDataSource* listSource(QObject* owner, TDataSet* dataSet)
{
    auto* source = new TDataSource(owner);
    source->SetDataSet(dataSet);
    return source;
}

// Copies the named fields, as texts or as values, from one row into the invoice.
void copyFields(TDataSet* from, const QList<std::pair<const char*, const char*>>& names, bool asText)
{
    // Source fields the row lacks are skipped silently. With asText the value passes through the
    // fields' text; otherwise the value itself is copied.
    for (const auto& [src, dst] : names) {
        TField* f = from->FindField(QString::fromUtf8(src));
        if (!f)
            continue;
        if (asText)
            rech(dst)->SetAsString(f->AsString());
        else
            rech(dst)->SetValue(f->Value());
    }
}

// These use the same names on both sides. The conditions are copied as values from the customer or
// the invoice address, and ApplyFirmaDefaults fills those still null from the firm row.
const QList<std::pair<const char*, const char*>> kKonditionen = {
    {"Rabatt", "Rabatt"}, {"Skonto-Tage", "Skonto-Tage"}, {"Skonto-Satz", "Skonto-Satz"}, {"Netto-Tage", "Netto-Tage"}};

} // namespace

std::function<void(int)>& TdlgEditRechnung::PrintRechnungFunction()
{
    // A function-local static, so every editor shares one hook. It stays empty until assigned, and
    // on_pbDrucken then prints through DMRechnungDruck.
    static std::function<void(int)> f;
    return f;
}

std::function<int(QWidget*)>& TdlgEditRechnung::SearchBuchungFunction()
{
    // Shared the same way; CreateRechnung hands it to the new-invoice dialog as its booking
    // search.
    static std::function<int(QWidget*)> f;
    return f;
}

TdlgEditRechnung::TdlgEditRechnung(QWidget* owner) : QDialog(owner), ui(new Ui::TdlgEditRechnung)
{
    ui->setupUi(this);
    tbRAnschr = new TTable(this);
    tbRAnschr->setObjectName(QStringLiteral("tbRAnschr"));
    tbRAnschr->SetDatabaseName(QStringLiteral("dbHotel"));
    tbRAnschr->SetTableName(QStringLiteral("Ranschr.DB"));
    bindControls();

    // FormCreate
    ui->pcRechnung->setCurrentWidget(ui->tsGesamt);
    // Net or gross totals follow the setting for a new invoice; InitExistingRechnung later
    // switches to the form the existing invoice was made in.
    ui->gbNetto->setVisible(HotelSettings.NettoPreise);
    ui->gbBrutto->setVisible(!HotelSettings.NettoPreise);
    const QString zweitW = QStringLiteral("in ") + HotelSettings.ZweitWKZ + QStringLiteral(" =");
    // A blank second currency code hides both second-currency labels and both values.
    const bool zweitWSichtbar = !HotelSettings.ZweitWKZ.trimmed().isEmpty();
    for (QLabel* label : {ui->lbZweitWB, ui->lbZweitWN}) {
        label->setText(zweitW);
        label->setVisible(zweitWSichtbar);
    }
    ui->dtZweitWB->setVisible(zweitWSichtbar);
    ui->dtZweitWN->setVisible(zweitWSichtbar);
    // These are not auto-default, so Enter pressed while one of them has the focus does not press
    // it.
    ui->pbRAnschr->setAutoDefault(false);
    ui->pbDrucken->setAutoDefault(false);
    ui->pbAbbrechen->setAutoDefault(false);
    ui->edDatum->setFocus();
}

TdlgEditRechnung::~TdlgEditRechnung() = default;

void TdlgEditRechnung::bindControls()
{
    TDataSource* ds = DMRech->dsRechnung;
    const std::pair<TDBEdit*, const char*> edits[] = {
        {ui->edNummer, "Nummer"}, {ui->edBuchNr, "Buch-Nr."}, {ui->edKndNr, "Knd-Nr."}, {ui->edKundenname, "Kundenname"},
        {ui->edDatum, "Datum"}, {ui->edName1, "Name1"}, {ui->edName2, "Name2"}, {ui->edName3, "Name3"},
        {ui->edStrasse, "Strasse"}, {ui->edHausnr, "Hausnr."}, {ui->edPlz, "Plz."}, {ui->edOrt, "Ort"},
        {ui->edBemerkung, "Bemerkung"}, {ui->edRabatt, "Rabatt"}, {ui->edSkontoTage, "Skonto-Tage"},
        {ui->edSkontoSatz, "Skonto-Satz"}, {ui->edNettoTage, "Netto-Tage"}, {ui->edKKNr, "Kreditkarten-Nr."},
        {ui->edAnzahlungB, "Anzahlung"}, {ui->edAnzahlungN, "Anzahlung"},
    };
    // Both Anzahlung edits are bound to the same field; only the net group or the gross group is
    // visible.
    for (const auto& [edit, field] : edits) {
        edit->SetDataSource(ds);
        edit->SetDataField(QString::fromUtf8(field));
    }
    // Number, booking, customer and customer name are shown but cannot be typed in.
    for (TDBEdit* ro : {ui->edNummer, ui->edBuchNr, ui->edKndNr, ui->edKundenname})
        ro->SetReadOnly(true);
    // The net group swaps the first and second sums against the gross group: Summe-Netto comes
    // first there and Summe-Brutto second.
    const std::pair<TDBText*, const char*> texts[] = {
        {ui->dtSumme1B, "Summe-Brutto"}, {ui->dtRabattB, "Summe-Rabatt"}, {ui->dtGesamtB, "Gesamt-Brutto"},
        {ui->dtMwStB, "Summe-MwSt"}, {ui->dtSumme2B, "Summe-Netto"}, {ui->dtSaldoB, "Saldo"}, {ui->dtZweitWB, "SaldoEuro"},
        {ui->dtSumme1N, "Summe-Netto"}, {ui->dtRabattN, "Summe-Rabatt"}, {ui->dtGesamtN, "Gesamt-Netto"},
        {ui->dtMwStN, "Summe-MwSt"}, {ui->dtSumme2N, "Summe-Brutto"}, {ui->dtSaldoN, "Saldo"}, {ui->dtZweitWN, "SaldoEuro"},
    };
    for (const auto& [text, field] : texts) {
        text->SetDataSource(ds);
        text->SetDataField(QString::fromUtf8(field));
    }
    const struct {
        TDBLookupComboBox* combo;
        const char* field;
        TTable* list;
        const char* listFields;
    } lookups[] = {
        {ui->lcAnrede, "Anrede", DM->tbAnrede, "Anredetext;Kuerzel"},
        {ui->lcLand, "Land", DM->tbLand, "Kuerzel;Name"},
        {ui->lcKKFirma, "Kreditkarten-Firma", DM->tbKredBank, "Kuerzel;Name"},
    };
    for (const auto& l : lookups) {
        l.combo->SetDataSource(ds);
        l.combo->SetDataField(QString::fromUtf8(l.field));
        // Each list source is owned by this dialog and goes with it.
        l.combo->SetListSource(listSource(this, l.list));
        l.combo->SetKeyField(QStringLiteral("Kuerzel"));
        l.combo->SetListField(QString::fromUtf8(l.listFields));
    }
    auto landName = [this] {
        const QVariant land = DMRech->tbRechnung->Active() ? rech("Land")->Value() : QVariant();
        ui->dtLandName->setText(land.isValid() ? DM->tbLand->Lookup(QStringLiteral("Kuerzel"), land, QStringLiteral("Name")).toString()
                                               : QString());
    };
    connect(ds, &TDataSource::dataChanged, this, [this, landName](TField* field) {
        // A notice naming no field, or one naming Land, refreshes the country name shown beside
        // the code.
        if (!field || field->FieldName() == QLatin1String("Land"))
            landName();
        // the computed totals follow the stored ones they are made of
        if (field && (field->FieldName().startsWith(QLatin1String("Summe-")) || field->FieldName() == QLatin1String("Saldo"))) {
            ui->dtGesamtB->SetDataField(QStringLiteral("Gesamt-Brutto"));
            ui->dtGesamtN->SetDataField(QStringLiteral("Gesamt-Netto"));
            ui->dtZweitWB->SetDataField(QStringLiteral("SaldoEuro"));
            ui->dtZweitWN->SetDataField(QStringLiteral("SaldoEuro"));
        }
    });

    ui->rgZahlungsart->SetItems({QStringLiteral("Bar"), QStringLiteral("Scheck"), QStringLiteral("Kreditkarte"),
                                 QStringLiteral("Rechnung")});
    // The stored Zahlungsart is the item's index: Bar 0, Scheck 1, Kreditkarte 2, Rechnung 3.
    ui->rgZahlungsart->SetValues({QStringLiteral("0"), QStringLiteral("1"), QStringLiteral("2"), QStringLiteral("3")});
    ui->rgZahlungsart->SetDataSource(ds);
    ui->rgZahlungsart->SetDataField(QStringLiteral("Zahlungsart"));
    // Only a user's choice sets the paid flag; showing the stored type changes nothing.
    connect(ui->rgZahlungsart, &TDBRadioGroup::changed, this, &TdlgEditRechnung::ZahlungsartClicked);
    ui->cbBezahlt->SetDataSource(ds);
    ui->cbBezahlt->SetDataField(QStringLiteral("Bezahlt"));
    ui->edBezahltAm->SetDataSource(ds);
    ui->edBezahltAm->SetDataField(QStringLiteral("Bezahlt am"));

    ui->grdPositionen->SetDataSource(DMRech->dsRechDet);
    ui->grdPositionen->SetReadOnly(true);
    ui->grdPositionen->SetRowSelect(true);
    ui->grdPositionen->SetColumns({TDBGridColumn::Of(QStringLiteral("Text"), QStringLiteral("Bezeichnung")),
                                   TDBGridColumn::Of(QStringLiteral("Anzahl")),
                                   TDBGridColumn::Of(QStringLiteral("StKZ"), QStringLiteral("St.")),
                                   TDBGridColumn::Of(QStringLiteral("StSatz"), QStringLiteral("%")),
                                   TDBGridColumn::Of(QStringLiteral("NettoBetrag"), QStringLiteral("Netto")),
                                   TDBGridColumn::Of(QStringLiteral("BruttoBetrag"), QStringLiteral("Brutto")),
                                   TDBGridColumn::Of(QStringLiteral("rabattierbar"), QStringLiteral("Rab."))});
}

// ---------------------------------------------------------------- showing

void TdlgEditRechnung::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    if (m_closing)
        return;
    m_closing = true; // once per editor
    // When loading fails, FCloseBlocked makes FormClose skip saving and withdrawing. reject is
    // queued so the dialog closes once exec's event loop runs, not from inside the show.
    if (!FormShow()) {
        FCloseBlocked = true;
        QMetaObject::invokeMethod(this, "reject", Qt::QueuedConnection);
    }
}

bool TdlgEditRechnung::FormShow()
{
    TCursorGuard cursor(crHourGlass);
    QString errorText;
    try {
        if (!OpenAllTables(this, errorText))
            throw EDatabaseError(QStringLiteral("Tabelle konnte nicht geöffnet werden. Fehler: %1").arg(errorText));
        TTable* tb = DMRech->tbRechnung;
        if (FRechNr != 0) {
            if (!tb->Locate(kNummer, FRechNr)) {
                // deleted meanwhile at another workstation: nothing is made anew
                MessageDlg(QStringLiteral("Die Rechnung Nr. %1 ist nicht mehr vorhanden.").arg(FRechNr), mtError, mbOK);
                return false;
            }
            FIsNew = false;
            try {
                // A failing Edit is shown, and the editor closes without changing the row.
                tb->Edit();
            } catch (const std::exception& e) {
                HandleApplicationException(e);
                return false;
            }
            InitExistingRechnung();
        } else {
            FIsNew = true;
            if (!CreateNewRechnung())
                return false;
        }
    } catch (const std::exception& e) {
        // An insert left open by a failure after Insert is cancelled, so no half-made row stays in
        // the shared table.
        if (DMRech->tbRechnung->State() == dsInsert)
            DMRech->tbRechnung->Cancel();
        HandleApplicationException(e);
        return false;
    }
    static const char* const kCaptions[] = {"Rechnung bearbeiten (Endabrechnung)", "Rechnung bearbeiten (Zimmerabrechnung)",
                                            "Rechnung bearbeiten (Gastabrechnung)", "Rechnung bearbeiten (Einzelabrechnung)"};
    // Example: the invoice list passes kind 4, which lies outside 0 to 3 and gets the plain title.
    setWindowTitle(FRechArt >= 0 && FRechArt <= 3 ? QString::fromUtf8(kCaptions[FRechArt]) : QStringLiteral("Rechnung bearbeiten"));
    // The address type stored in the invoice decides the labels; 1 means company.
    SetAdrTyp(rech("AnschriftenTyp")->AsInteger() == 1);
    ui->edDatum->setFocus();
    return true;
}

bool TdlgEditRechnung::CreateNewRechnung()
{
    TTable* tb = DMRech->tbRechnung;
    tb->Insert(); // the date and the rate snapshot of that date come with the new row
    rech("Buch-Nr.")->SetAsInteger(FBuchNr);
    rech("Knd-Nr.")->SetAsInteger(FKndNr);
    // With TessmorinEdition a new invoice starts as type 3 (Rechnung) and unpaid; otherwise it
    // starts as type 0 (Bar), paid today.
    const bool bezahlt = !TessmorinEdition;
    rech("Zahlungsart")->SetAsInteger(TessmorinEdition ? 3 : 0);
    rech("Bezahlt")->SetAsBoolean(bezahlt);
    if (bezahlt)
        rech("Bezahlt am")->SetAsDateTime(Date());
    rech("Gedruckt")->SetAsBoolean(false);
    TelGeb()->ImportGebuehren();
    // A kind 0 invoice cannot take added positions and takes the down payment from the booking's
    // current row.
    if (FRechArt == 0) {
        ui->pbPosAdd->setVisible(false);
        rech("Anzahlung")->SetValue(DMBuchung->tbBuchung->FieldByName(QStringLiteral("Anzahlung"))->Value());
    }
    // number, address, positions, billed marks and totals are stored together or not at all
    const TRechnungsQuellen sources = DMRech->UnbilledSources(FRechArt, FZimmerNr, FPersonNr);
    // The address callback fills the invoice from the guest for kind 2 and from the customer
    // otherwise. CreateRechnung fills m_buchungAbgerechnet, and WithdrawRechnung gets it back when
    // a new, unprinted invoice is cancelled.
    if (!DMRech->CreateRechnung(FRechArt, sources, [this] { FRechArt == 2 ? AddressFromGast() : AddressFromKunde(); },
                                &m_buchungAbgerechnet))
        return false;
    // The assigned number is kept because new positions and the close path use FRechNr.
    FRechNr = rech("Nummer")->AsInteger();
    return true;
}

void TdlgEditRechnung::InitExistingRechnung()
{
    TTable* buchung = DMBuchung->tbBuchung;
    const bool found = FindBuchung(buchung, rech("Buch-Nr.")->AsInteger());
    // Positions can only be added while the invoice's booking exists and is not yet billed.
    if (!found || buchung->FieldByName(QStringLiteral("Abgerechnet"))->AsBoolean())
        ui->pbPosAdd->setVisible(false);
    // An existing invoice is saved by every close.
    ui->pbAbbrechen->setVisible(false);
    // and shows its totals in the form of prices it was made in
    const bool netto = RechnungNettoForm(DMRech->tbRechnung, true);
    ui->gbNetto->setVisible(netto);
    ui->gbBrutto->setVisible(!netto);
    m_gedruckt = rech("Gedruckt")->AsBoolean();
}

// ---------------------------------------------------------------- addresses

void TdlgEditRechnung::SetAdrTyp(bool firma)
{
    ui->rbFirma->setChecked(firma);
    ui->rbPerson->setChecked(!firma);
    ui->lbName1->setText(firma ? QStringLiteral("Name 1:") : QStringLiteral("Name:"));
    ui->lbName2->setText(firma ? QStringLiteral("Name 2:") : QStringLiteral("Vorname:"));
    ui->lbName3->setText(firma ? QStringLiteral("Name 3:") : QStringLiteral("Zusatz:"));
    TField* typ = rech("AnschriftenTyp");
    // The field is written only when it is null or differs, so showing an invoice does not put its
    // row into edit state. Example: a stored 1 with firma true writes nothing.
    if (typ->IsNull() || typ->AsInteger() != (firma ? 1 : 0)) {
        DMRech->dsRechnung->Edit();
        typ->SetAsInteger(firma ? 1 : 0);
    }
}

// Both buttons pass the state of rbFirma, so either click applies the type now checked.
void TdlgEditRechnung::on_rbPerson_clicked() { SetAdrTyp(ui->rbFirma->isChecked()); }
void TdlgEditRechnung::on_rbFirma_clicked() { SetAdrTyp(ui->rbFirma->isChecked()); }

void TdlgEditRechnung::AddressFromKunde()
{
    SetAdrTyp(false);
    TTable* kunde = DMRech->tbKunde;
    // Eof means no current customer row; the address then stays as it is and only the firm
    // defaults apply.
    if (!kunde->Eof()) {
        copyFields(kunde, {{"Name", "Name1"}, {"Vorname", "Name2"}, {"Namenszusatz", "Name3"}, {"Strasse", "Strasse"},
                           {"Hausnr.", "Hausnr."}, {"Plz.", "Plz."}, {"Ort", "Ort"}, {"Land", "Land"}, {"Anrede", "Anrede"},
                           {"Kreditkarten-Nr.", "Kreditkarten-Nr."}, {"Kreditkarten-Firma", "Kreditkarten-Firma"}},
                   true);
        copyFields(kunde, kKonditionen, false);
    }
    ApplyFirmaDefaults();
}

void TdlgEditRechnung::AddressFromGast()
{
    SetAdrTyp(false);
    TTable* gast = DMBuchung->tbWohnt;
    // Card data and conditions are not copied from the guest; the conditions come from the firm
    // defaults where they are still null.
    if (!gast->Eof())
        copyFields(gast, {{"Name", "Name1"}, {"Vorname", "Name2"}, {"Namenszusatz", "Name3"}, {"Strasse", "Strasse"},
                          {"Hausnr.", "Hausnr."}, {"Plz.", "Plz."}, {"Ort", "Ort"}, {"Land", "Land"}, {"Anrede", "Anrede"}},
                   true);
    ApplyFirmaDefaults();
}

void TdlgEditRechnung::AddressFromRAnschr(TTable* anschr)
{
    SetAdrTyp(anschr->FieldByName(QStringLiteral("AnschriftenTyp"))->AsInteger() == 1);
    copyFields(anschr, {{"Name1", "Name1"}, {"Name2", "Name2"}, {"Name3", "Name3"}, {"Strasse", "Strasse"},
                        {"Hausnr.", "Hausnr."}, {"Plz.", "Plz."}, {"Ort", "Ort"}, {"Land", "Land"}, {"Anrede", "Anrede"},
                        {"Kreditkarten-Nr.", "Kreditkarten-Nr."}, {"Kreditkarten-Firma", "Kreditkarten-Firma"}},
               true);
    copyFields(anschr, kKonditionen, false);
    ApplyFirmaDefaults();
}

void TdlgEditRechnung::ApplyFirmaDefaults()
{
    TTable* firma = DM->tbFirma;
    // Defaults come from the first firm row; with no firm row the conditions stay as they are.
    firma->First();
    if (firma->Eof())
        return;
    for (const auto& [name, field] : kKonditionen)
        if (rech(field)->IsNull())
            rech(field)->SetValue(firma->FieldByName(QString::fromUtf8(name))->Value());
}

void TdlgEditRechnung::on_pbRAnschr_clicked()
{
    const int n = GetKndRAnschr(this, rech("Knd-Nr.")->AsInteger());
    // -1 means no address was chosen; a number not found in Ranschr.DB changes nothing.
    if (n != -1 && tbRAnschr->Locate(kNummer, n))
        AddressFromRAnschr(tbRAnschr);
}

// ---------------------------------------------------------------- other controls

void TdlgEditRechnung::ZahlungsartClicked()
{
    const int art = ui->rgZahlungsart->ItemIndex();
    // Bar (0) and Kreditkarte (2) mark the invoice paid, and Scheck (1) and Rechnung (3) mark it
    // unpaid; the paid date is not touched.
    rech("Bezahlt")->SetAsBoolean(art == 0 || art == 2);
    rech("Zahlungsart")->SetAsInteger(art);
}

void TdlgEditRechnung::on_btnDatum_clicked()
{
    TDateTime datum = rech("Datum")->AsDateTime();
    if (SelectDate(datum, QStringLiteral("Datum wählen")))
        rech("Datum")->SetAsDateTime(datum);
}

void TdlgEditRechnung::on_pbSaldoB_clicked()
{
    TCursorGuard cursor(crHourGlass);
    DMRech->Recalc();
}

void TdlgEditRechnung::on_pbSaldoN_clicked() { on_pbSaldoB_clicked(); }
void TdlgEditRechnung::on_pbMwStB_clicked() { ShowStVerteilung(this, DMRech->tbRechnung); }
void TdlgEditRechnung::on_pbMwStN_clicked() { on_pbMwStB_clicked(); }

bool TdlgEditRechnung::AskForPayment()
{
    // Only a new, unpaid invoice asks. True means stop: Ja and Abbrechen both keep the dialog from
    // printing or closing, and only Nein goes on.
    if (!FIsNew || rech("Bezahlt")->AsBoolean())
        return false;
    return MessageDlg(QStringLiteral("Für diese Rechnung ist keine Zahlung erfasst worden.\rWollen Sie noch eine Zahlung erfassen?"),
                      mtConfirmation, mbYesNoCancel) != mrNo;
}

void TdlgEditRechnung::on_pbDrucken_clicked()
{
    if (TessmorinEdition && AskForPayment())
        return;
    // Once printed, the invoice keeps its number.
    rech("Gedruckt")->SetAsBoolean(true);
    // Posting stores the printed flag at once; Edit reopens the row so the dialog goes on editing
    // it.
    DMRech->tbRechnung->Post();
    // m_gedruckt makes a later cancel of a new invoice ask about cancelling it instead of
    // withdrawing its number.
    m_gedruckt = true;
    DMRech->tbRechnung->Edit();
    const int nummer = rech("Nummer")->AsInteger();
    if (PrintRechnungFunction())
        PrintRechnungFunction()(nummer);
    else if (DMRechnungDruck)
        DMRechnungDruck->PrintRechnung(nummer);
}

// ---------------------------------------------------------------- closing

void TdlgEditRechnung::on_pbOK_clicked() { accept(); }
void TdlgEditRechnung::on_pbAbbrechen_clicked() { reject(); }

void TdlgEditRechnung::closeEvent(QCloseEvent* event)
{
    // the close box: through done(), like "Abbrechen"
    event->ignore();
    reject();
}

void TdlgEditRechnung::done(int result)
{
    // m_closed lets FormClose run only once. When it returns false, as after the payment question,
    // the dialog stays open and a later close runs it again.
    if (!m_closed) {
        if (!FormClose(result == QDialog::Accepted))
            return;
        m_closed = true;
    }
    QDialog::done(result);
}

bool TdlgEditRechnung::FormClose(bool ok)
{
    // After a failed load there is nothing to save or withdraw.
    if (FCloseBlocked)
        return true;
    {
        TCursorGuard cursor(crHourGlass);
        try {
            // The position filter is cleared first, so the position count and the save see all
            // positions.
            DMRech->SetPosFilter(-1);
            // The guest may hold a printed invoice: it is cancelled only on a clear "Ja", else
            // kept as it stands. Its number stays used either way.
            const bool printedKept =
                FIsNew && !ok && m_gedruckt &&
                MessageDlg(QStringLiteral("Die Rechnung Nr. %1 wurde bereits gedruckt und behält ihre Nummer. "
                                          "Möchten Sie sie stornieren?\rBei „Nein“ wird sie gespeichert, wie sie ist.")
                               .arg(FRechNr),
                           mtConfirmation, mbYesNo, 0, mbNo) != mrYes;
            // A new invoice that is cancelled and printed, with Ja, goes through StornoRechnung;
            // one cancelled and never printed is withdrawn. Everything else is saved, including an
            // existing invoice closed by any button and a printed one kept with Nein.
            if (FIsNew && !ok && !printedKept) {
                if (m_gedruckt) {
                    DMRech->StornoRechnung(FRechNr);
                    if (DMRech->tbRechnung->State() == dsEdit) // not cancelled: kept as it is
                        DMRech->SaveRechnung(DMBuchung->tbBuchung, false);
                } else if (!DMRech->WithdrawRechnung(m_buchungAbgerechnet)) {
                    MessageDlg(QStringLiteral("Nummer konnte nicht zurückgesetzt werden!"), mtError, mbOK);
                }
            } else {
                // Skipped when the user already chose to keep a printed invoice; a Ja or Abbrechen
                // to the payment question keeps the dialog open.
                if (!printedKept && TessmorinEdition && AskForPayment())
                    return false;
                // an empty final invoice bills nothing, so the booking stays open
                const bool markBooking = FIsNew && FRechArt == 0 && DMRech->PositionCount() > 0 &&
                                         DMBuchung->tbBuchung->Locate(kNummer, FBuchNr);
                DMRech->SaveRechnung(DMBuchung->tbBuchung, markBooking);
            }
        } catch (const std::exception& e) {
            // Errors while saving are shown but do not keep the dialog open.
            MessageDlg(ExceptionText(e), mtError, mbOK);
        }
    }
    // Reached on every close that goes ahead, also after an error.
    PostBPRefresh();
    return true;
}

// ---------------------------------------------------------------- positions

void TdlgEditRechnung::UpdatePosButtons()
{
    // Edit and delete need a position to act on.
    const bool any = !DMRech->tbRechDet->IsEmpty();
    ui->pbPosEdit->setEnabled(any);
    ui->pbPosDel->setEnabled(any);
}

void TdlgEditRechnung::on_pcRechnung_currentChanged(int) { UpdatePosButtons(); }

// -1 shows all positions, 1 the standard and 2 the additional ones, as the radio buttons below
// choose.
void TdlgEditRechnung::setFilter(int posArt)
{
    DMRech->SetPosFilter(posArt);
    UpdatePosButtons();
}

void TdlgEditRechnung::on_rbAlle_clicked() { setFilter(-1); }
void TdlgEditRechnung::on_rbStandard_clicked() { setFilter(1); }
void TdlgEditRechnung::on_rbZusatz_clicked() { setFilter(2); }

void TdlgEditRechnung::on_pbPosEdit_clicked()
{
    EditRechDet(this);
    // Totals are recalculated after every position edit, whether it was posted or cancelled.
    DMRech->Recalc();
}

void TdlgEditRechnung::on_grdPositionen_doubleClicked()
{
    if (ui->pbPosEdit->isEnabled())
        on_pbPosEdit_clicked();
}

void TdlgEditRechnung::on_pbPosNeu_clicked()
{
    DMRech->tbRechDet->Append();
    // A new position belongs to this invoice and gets Pos-Art 3; the position editor then posts or
    // cancels it.
    DMRech->tbRechDet->FieldByName(QStringLiteral("RNr"))->SetAsInteger(FRechNr);
    DMRech->tbRechDet->FieldByName(QStringLiteral("Pos-Art"))->SetAsInteger(3);
    EditRechDet(this);
    DMRech->Recalc();
    UpdatePosButtons();
}

void TdlgEditRechnung::on_pbPosDel_clicked()
{
    // Nein, Abbrechen, and Enter on the default Nein all leave the position in place.
    if (MessageDlg(QStringLiteral("Position löschen?"), mtConfirmation, mbYesNoCancel, 0, mbNo) != mrYes)
        return;
    {
        TCursorGuard cursor(crHourGlass);
        DMRech->DeletePosition();
        // An open billing list is refreshed so its lists show the change.
        if (FAbrechLst)
            FAbrechLst->RefreshLists();
    }
    UpdatePosButtons();
}

void TdlgEditRechnung::on_pbPosAdd_clicked()
{
    // The billing list is made once and stays open without blocking the editor; FEditorWnd points
    // it back to this editor.
    if (!FAbrechLst) {
        FAbrechLst = new TdlgGetAbrechLst(this);
        FAbrechLst->FEditorWnd = this;
    }
    FAbrechLst->show();
    FAbrechLst->raise();
    UpdatePosButtons();
}

void TdlgEditRechnung::WMAddStdLeistung(int nummer)
{
    TCursorGuard cursor(crHourGlass);
    DMRech->AddStdLeistung(nummer);
    UpdatePosButtons();
}

void TdlgEditRechnung::WMAddZusLeistung(int nummer)
{
    TCursorGuard cursor(crHourGlass);
    DMRech->AddZusLeistung(nummer);
    UpdatePosButtons();
}

// ---------------------------------------------------------------- entry routines

void EditNewRechnung(QWidget* owner, int kind, int buchNr, int kndNr, int zimmerNr, int personNr)
{
    // FRechNr 0 marks a new invoice for FormShow.
    TdlgEditRechnung dlg(owner);
    dlg.FRechNr = 0;
    dlg.FRechArt = kind;
    dlg.FBuchNr = buchNr;
    dlg.FKndNr = kndNr;
    dlg.FZimmerNr = zimmerNr;
    dlg.FPersonNr = personNr;
    dlg.exec();
}

void EditRechnung(QWidget* owner, int kind, int nummer)
{
    TdlgEditRechnung dlg(owner);
    dlg.FRechNr = nummer;
    dlg.FRechArt = kind;
    dlg.exec();
}

void CreateRechnung(QWidget* owner)
{
    // Bookings are read again so the new-invoice dialog works on current data.
    DMBuchung->tbBuchung->Refresh();
    int kind = 0;
    {
        TdlgNewRechnung dlg(owner);
        dlg.SearchBuchung = TdlgEditRechnung::SearchBuchungFunction();
        if (dlg.exec() != QDialog::Accepted)
            return;
        kind = dlg.FRechArt;
    }
    // An empty table gives 0 instead of reading a field of no row. The numbers come from the
    // tables' current rows after the dialog closes.
    auto value = [](TTable* table, const char* field) {
        return table->IsEmpty() ? 0 : table->FieldByName(QString::fromUtf8(field))->AsInteger();
    };
    EditNewRechnung(owner, kind, value(DMBuchung->tbBuchung, "Nummer"), value(DMBuchung->tbBelegung, "Knd-Nr."),
                    value(DMBuchung->tbBelegung, "Zimmer-Nr."), value(DMBuchung->tbWohnt, "Person-Nr."));
}
