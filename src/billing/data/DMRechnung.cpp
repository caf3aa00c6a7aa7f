/*
 * The invoice data module: it links the invoice, its positions, the booking's occupancies, the
 * standard and extra service lists, the customer, the guests and the room and catalogue tables as
 * master and detail on the current invoice. It bills unbilled sources into positions under record
 * locks inside write transactions and marks each source billed. It gives sources back when
 * positions are removed, and it cancels, deletes or withdraws whole invoices. Recalc totals the
 * positions per tax key 0 to 9 with the VAT helpers. A run (addPositions) shares state with the
 * BeforePost and calc-field handlers: m_building, m_felder and the drawn position numbers.
 * CreateRechnung must post the invoice, which draws its number, before any position is added.
 */
#include "DMRechnung.h"

#include "Cursors.h"
#include "DBTables.h"
#include "Datenbank.h"
#include "Dialogs.h"
#include "HotelSettings.h"
#include "Mwst.h"
#include "NumKreis.h"
#include "Pricing.h"
#include "ZimmerFrei.h"

#include <QScopeGuard>

#include <algorithm>
#include <cmath>
#include <vector>

// Set by CreateDMRech; the destructor clears it only while it still points at the module being
// destroyed.
TDMRech* DMRech = nullptr;

const QString SKeineLeistungen = QStringLiteral("Keine gebuchten Leistungen!");
const QString SBelegungNichtZurueckgesetzt = QStringLiteral("Zugehörige Belegung konnte nicht zurückgesetzt werden!");
const QString SLeistungSchonAbgerechnet =
    QStringLiteral("Die Leistung wurde inzwischen an einem anderen Arbeitsplatz abgerechnet.");
const QString SBuchungAbgerechnet = QStringLiteral("Buchung ist bereits abgerechnet!");

namespace {

const QString kNummer = QStringLiteral("Nummer");
const QString kBuchNr = QStringLiteral("Buch-Nr.");
const QString kKndNr = QStringLiteral("Knd-Nr.");
const QString kZimmerNr = QStringLiteral("Zimmer-Nr.");
const QString kPersonNr = QStringLiteral("Person-Nr.");
const QString kAbgerechnet = QStringLiteral("Abgerechnet");
const QString kAbgerechnetAm = QStringLiteral("Abgerechnet am");
const QString kDatum = QStringLiteral("Datum");
const QString kPosArt = QStringLiteral("Pos-Art");
const QString kPosNr = QStringLiteral("Pos-Nr.");
const QString kStKZ = QStringLiteral("StKZ");
const QString kSumme = QStringLiteral("Summe");
const QString kRNr = QStringLiteral("RNr");

// Each tax key 0 to 9 has a rate snapshot field and a tax sum field on the invoice row;
// satzField(3) gives "StSatz3" and summeField(3) gives "StSumme3".
QString satzField(int k) { return QStringLiteral("StSatz%1").arg(k); }
QString summeField(int k) { return QStringLiteral("StSumme%1").arg(k); }

// A field the dataset lacks is skipped without an error; a null format or a null values text
// leaves that setting as it was.
void setDisplay(TDataSet* ds, const char* name, const char* format, const char* values = nullptr)
{
    if (TField* f = ds->FindField(QString::fromUtf8(name))) {
        if (format)
            f->SetDisplayFormat(QString::fromUtf8(format));
        if (values)
            f->SetDisplayValues(QString::fromUtf8(values));
    }
}

} // namespace

// Tax from a net amount. The "im Hundert" kind takes satz percent of the net: rate 19 on net 100
// gives 19. The other kind treats the rate as a share of the gross: net 81 at rate 19 gives 81 /
// 81 * 100 - 81 = 19, so the gross is 100.
double MwstAusNetto(double satz, bool imHundert, double netto)
{
    if (imHundert)
        return satz * (netto / 100);
    return netto / (100 - satz) * 100 - netto;
}

// Tax from a gross amount, the inverse of MwstAusNetto. "im Hundert": gross 119 at rate 19 gives
// 119 - 119 / 119 * 100 = 19. The other kind takes satz percent of the gross: gross 100 at rate 19
// gives 19.
double MwstAusBrutto(double satz, bool imHundert, double brutto)
{
    if (imHundert)
        return brutto - brutto / (satz + 100) * 100;
    return satz * (brutto / 100);
}

// The sum is rounded before the tax is taken from it, and the tax is rounded too; the third figure
// is then added or subtracted, so net plus tax equals gross to the cent. Example: gross 10.004 at
// 19 "im Hundert" gives s = 10.00, tax 10 - 8.4034 rounded to 1.60, net 8.40.
TPositionsBetrag PositionsBetragInCent(double summe, bool netto, double satz, bool imHundert)
{
    const double s = RoundToCent(summe);
    TPositionsBetrag b;
    b.steuer = RoundToCent(netto ? MwstAusNetto(satz, imHundert, s) : MwstAusBrutto(satz, imHundert, s));
    b.netto = netto ? s : s - b.steuer;
    b.brutto = netto ? s + b.steuer : s;
    return b;
}

TMwstImHundert::TMwstImHundert() = default;

TMwstImHundert::~TMwstImHundert() = default;

// Tells whether a tax key counts "im Hundert" at a date. Without DM, its rate table or a valid key
// it answers true. The rate table is read once and kept until Forget clears m_read.
bool TMwstImHundert::operator()(int stKz, TDateTime datum)
{
    // Only the rates are kept with the invoice; the kind of the rate comes from the table.
    if (!DM || !DM->MwstSaetze || !TMwst::IsValidStKz(stKz))
        return true;
    // A rate-kind query on every call would touch the database once per position; the rows are
    // read once and reused by later calls.
    if (!m_read) {
        TQuery q;
        q.SetDatabaseName(QStringLiteral("dbHotel"));
        q.SQL().SetText(QStringLiteral("select \"STKZ\", \"STGUELTIGAB\", \"STIMHUNDERT\" from \"MWSTTAB\" "
                                       "order by \"STKZ\", \"STGUELTIGAB\""));
        q.Open();
        QList<Row> rows;
        // The three field pointers are taken once, before the loop walks the rows.
        for (TField *k = q.Fields(0), *ab = q.Fields(1), *h = q.Fields(2); !q.Eof(); q.Next())
            rows.append({k->AsInteger(), ab->AsDateTime(), h->AsBoolean()});
        // m_read is set only after the whole table was read, so a read that throws leaves the
        // cache unread and the next call tries again.
        m_rows = std::move(rows);
        m_read = true;
    }
    // rows of a key in order of their dates: the last one on or before the date counts
    bool imHundert = true;
    // The rows are sorted by key, then by start date, so a later matching row overwrites an
    // earlier one. With rows for one key starting at A (false) and at B (true), A before B, a date
    // between A and B gives false, a date after B gives true, and a date before A keeps the
    // default true.
    for (const Row& row : std::as_const(m_rows))
        if (row.stKz == stKz && row.ab <= datum)
            imHundert = row.imHundert;
    return imHundert;
}

// m_held counts the THeldRates alive; while it is nonzero the read rows stay, so a run sees one
// set of rate kinds.
void TMwstImHundert::Forget()
{
    if (m_held == 0)
        m_read = false;
}

// The VAT rates' kinds kept as read for a while (Forget does not drop them).
class THeldRates {
public:
    // Hold in the constructor and Release in the destructor bracket a scope; copying is deleted so
    // each Hold has exactly one Release.
    explicit THeldRates(TMwstImHundert& rates) : m(rates) { m.Hold(); }
    ~THeldRates() { m.Release(); }
    THeldRates(const THeldRates&) = delete;
    THeldRates& operator=(const THeldRates&) = delete;

private:
    TMwstImHundert& m;
};

// Messages raised while a transaction runs are shown once it has ended, so that no
// other workstation waits while a message box is open.
class TDeferredMessages {
public:
    // Scopes nest through m_deferDepth; report collects texts while the depth is above zero.
    explicit TDeferredMessages(TDMRech* module) : m(module) { ++m->m_deferDepth; }
    ~TDeferredMessages()
    {
        // Only the outermost scope shows the texts; inner scopes just step the depth back down.
        if (--m->m_deferDepth > 0)
            return;
        // The list is taken out before any box opens, so a text reported while the boxes are shown
        // starts a new list instead of changing the one being walked.
        const QStringList texts = std::exchange(m->m_deferred, {});
        for (const QString& text : texts)
            MessageDlg(text, mtError, mbOK);
    }
    TDeferredMessages(const TDeferredMessages&) = delete;
    TDeferredMessages& operator=(const TDeferredMessages&) = delete;

private:
    TDMRech* m;
};

// Builds the module's tables and sources, links them as master and detail, adds the calculated and
// lookup fields and hooks the handlers, then opens all tables. It throws EDatabaseError when a
// table does not open; DM must already exist, because the lookups read DM->tbKunde and
// DM->tbAbrArt.
TDMRech::TDMRech(QObject* owner) : QObject(owner)
{
    setObjectName(QStringLiteral("DMRech"));
    tbRechnung = NewModuleTable(this, "tbRechnung", "Rechnung.DB");
    dsRechnung = NewModuleSource(this, "dsRechnung", tbRechnung);
    tbRechDet = NewModuleTable(this, "tbRechDet", "RechDet.db");
    dsRechDet = NewModuleSource(this, "dsRechDet", tbRechDet);
    tbBelegung = NewModuleTable(this, "tbBelegung", "BELEGUNG.DB");
    dsBelegung = NewModuleSource(this, "dsBelegung", tbBelegung);
    tbLstStd = NewModuleTable(this, "tbLstStd", "LstStd.DB");
    dsLstStd = NewModuleSource(this, "dsLstStd", tbLstStd);
    tbLstZus = NewModuleTable(this, "tbLstZus", "LstZus.DB");
    dsLstZus = NewModuleSource(this, "dsLstZus", tbLstZus);
    tbKunde = NewModuleTable(this, "tbKunde", "KUNDE.DB");
    tbWohnt = NewModuleTable(this, "tbWohnt", "Wohnt.DB");
    tbZimmer = NewModuleTable(this, "tbZimmer", "Zimmer.DB");
    tblStdLst = NewModuleTable(this, "tblStdLst", "StdLeist.DB");
    tblZusLst = NewModuleTable(this, "tblZusLst", "ZusLeist.DB");
    tblStdLst->SetReadOnly(true);
    tblZusLst->SetReadOnly(true);

    // The positions follow the current invoice: RNr equals the invoice's Nummer.
    tbRechDet->SetIndexFieldNames(kRNr);
    tbRechDet->SetMasterSource(dsRechnung);
    tbRechDet->SetMasterFields(kNummer);
    const QString buchKnd = QStringLiteral("Buch-Nr.;Knd-Nr.");
    // The occupancies follow the current invoice's booking and customer.
    tbBelegung->SetIndexFieldNames(buchKnd);
    tbBelegung->SetMasterSource(dsRechnung);
    tbBelegung->SetMasterFields(buchKnd);
    // Both service lists follow the same booking and customer through their named index.
    for (TTable* lst : {tbLstStd, tbLstZus}) {
        lst->SetIndexName(QStringLiteral("Buch-Nr/Knd-Nr/Zimmer-Nr"));
        lst->SetMasterSource(dsRechnung);
        lst->SetMasterFields(buchKnd);
    }
    tbKunde->SetIndexFieldNames(kNummer);
    tbKunde->SetMasterSource(dsRechnung);
    tbKunde->SetMasterFields(kKndNr);
    const QString belegKey = QStringLiteral("Buch-Nr.;Knd-Nr.;Zimmer-Nr.");
    // The guests follow the current occupancy, keyed by booking, customer and room.
    tbWohnt->SetIndexFieldNames(belegKey);
    tbWohnt->SetMasterSource(dsBelegung);
    tbWohnt->SetMasterFields(belegKey);

    tbRechnung->AddCalcField(QStringLiteral("Gesamt-Netto"), TFieldType::ftCurrency);
    tbRechnung->AddCalcField(QStringLiteral("Gesamt-Brutto"), TFieldType::ftCurrency);
    tbRechnung->AddCalcField(QStringLiteral("SaldoEuro"), TFieldType::ftFloat);
    tbRechnung->AddLookupField(QStringLiteral("Kundenname"), TFieldType::ftString, 50, DM->tbKunde, kKndNr, kNummer,
                               QStringLiteral("Name"));
    // StSatz holds the rate as a float; the three amounts are currency fields.
    for (const char* name : {"StSatz", "NettoBetrag", "BruttoBetrag", "StBetrag"})
        tbRechDet->AddCalcField(QString::fromLatin1(name),
                                qstrcmp(name, "StSatz") == 0 ? TFieldType::ftFloat : TFieldType::ftCurrency);
    // AbrArtInt looks up the billing interval of the room's Abrechnungsart in DM->tbAbrArt.
    tbZimmer->AddLookupField(QStringLiteral("AbrArtInt"), TFieldType::ftFloat, 0, DM->tbAbrArt,
                             QStringLiteral("Abrechnungsart"), kNummer, QStringLiteral("Intervall"));

    // The display formats and the yes/no texts are set each time the table opens.
    tbRechnung->AfterOpen = [](TDataSet* ds) {
        setDisplay(ds, "Datum", "ddddd t");
        setDisplay(ds, "Bezahlt am", "ddddd");
        setDisplay(ds, "Gedruckt", nullptr, "Ja;Nein");
        setDisplay(ds, "SaldoEuro", "#.,00");
    };
    tbRechDet->AfterOpen = [](TDataSet* ds) { setDisplay(ds, "rabattierbar", nullptr, "Ja;Nein"); };

    dsRechnung->OnDataChange = [this](TDataSource*, TField* field) { dsRechnungDataChange(field); };
    tbRechDet->OnFilterRecord = [this](TDataSet* ds, bool& accept) { tbRechDetFilterRecord(ds, accept); };
    tbRechnung->BeforeDelete = [this](TDataSet* ds) { tbRechnungBeforeDelete(ds); };
    tbRechnung->OnNewRecord = [this](TDataSet* ds) { tbRechnungNewRecord(ds); };
    tbRechnung->OnCalcFields = [this](TDataSet* ds) { tbRechnungCalcFields(ds); };
    tbRechDet->OnCalcFields = [this](TDataSet* ds) { tbRechDetCalcFields(ds); };
    // Each of these tables gets its row number from DM->SetTableNum before a post. The assignment
    // to tbRechDet below replaces that handler with one that falls back to SetTableNum.
    for (TTable* numbered : {tbRechnung, tbRechDet, tbLstStd, tbLstZus, tbWohnt})
        numbered->BeforePost = [](TDataSet* ds) { DM->SetTableNum(ds); };
    // While a run has drawn numbers left, an inserted position takes the next one. With first 41
    // and three candidates, the positions get 41, 42 and 43; a fourth insert, or any insert when
    // nothing was drawn (m_nextPosNr 0), goes to SetTableNum.
    tbRechDet->BeforePost = [this](TDataSet* ds) {
        // positions made in a run take the numbers drawn for the run at once
        if (ds->State() == dsInsert && m_nextPosNr != 0 && m_nextPosNr <= m_lastPosNr)
            ds->FieldByName(kPosNr)->SetAsInteger(m_nextPosNr++);
        else
            DM->SetTableNum(ds);
    };

    // A single prepared query that Recalc reuses; it reads the positions of an invoice in Pos-Nr.
    // order.
    m_quPositionen = std::make_unique<TQuery>();
    m_quPositionen->SetDatabaseName(QStringLiteral("dbHotel"));
    m_quPositionen->SQL().SetText(QStringLiteral(
        "select \"StKZ\", \"Summe\", \"Netto\", \"rabattierbar\", \"Pos-Art\" from \"RechDet.db\" where \"RNr\" = :rnr "
        "order by \"Pos-Nr.\""));

    // DMRechCreate
    QString errorText;
    if (!OpenAllTables(this, errorText))
        throw EDatabaseError(QStringLiteral("Tabelle konnte nicht geöffnet werden. Fehler: %1").arg(errorText));
    // -1 means no position-kind filter.
    SetPosFilter(-1);
}

TDMRech::~TDMRech()
{
    if (DMRech == this)
        DMRech = nullptr;
}

// Inside a TDeferredMessages scope the text waits for the end of the scope; otherwise it is shown
// at once.
void TDMRech::report(const QString& text)
{
    if (m_deferDepth > 0)
        m_deferred << text;
    else
        MessageDlg(text, mtError, mbOK);
}

// ---------------------------------------------------------------- rate snapshot

double TDMRech::snapshotSatz(int stKz) const
{
    // Keys outside 0 to 9 have no snapshot field and read as rate 0; the others read the rate
    // stored on the invoice row, not the current one.
    if (stKz < 0 || stKz > 9)
        return 0;
    return tbRechnung->FieldByName(satzField(stKz))->AsFloat();
}

bool TDMRech::snapshotImHundert(int stKz) const
{
    // The kind of the rate is looked up at the invoice's own date.
    return m_imHundert(stKz, tbRechnung->FieldByName(kDatum)->AsDateTime());
}

// ---------------------------------------------------------------- handlers

void TDMRech::tbRechnungNewRecord(TDataSet* ds)
{
    // The invoice date is the moment of creation: the rate snapshot and the billing
    // dates of the sources read it.
    ds->FieldByName(kDatum)->SetAsDateTime(Now());
}

// A null field means the dataset moved to another record, so the cached rate kinds are dropped.
// Field changes count only while the invoice is edited or inserted: a new down payment or discount
// retotals the invoice. A new date first snapshots the rates of all ten keys at that date, then
// retotals.
void TDMRech::dsRechnungDataChange(TField* field)
{
    if (!field) {
        m_imHundert.Forget(); // another invoice: the rates as they are now
        return;
    }
    const TDataSetState state = tbRechnung->State();
    if (state != dsEdit && state != dsInsert)
        return;
    const QString& name = field->FieldName();
    if (name == QLatin1String("Anzahlung") || name == QLatin1String("Rabatt")) {
        Recalc();
    } else if (name == kDatum) {
        if (DM && DM->MwstSaetze) {
            DM->MwstSaetze->SetDate(field->AsDateTime());
            for (int k = 0; k <= 9; ++k)
                tbRechnung->FieldByName(satzField(k))->SetAsFloat(DM->MwstSaetze->GetSatz(k));
        }
        Recalc();
    }
}

void TDMRech::tbRechDetFilterRecord(TDataSet* ds, bool& accept)
{
    // Whether the position's Pos-Art passes the filter is decided by admits.
    accept = admits(ds->FieldByName(kPosArt)->AsInteger());
}

// The kind kept here also limits which positions tbRechnungBeforeDelete removes together with an
// invoice.
void TDMRech::SetPosFilter(int posArt)
{
    m_posFilter = posArt;
    tbRechDet->SetFiltered(posArt != -1);
}

void TDMRech::tbRechnungCalcFields(TDataSet* ds) { RechnungGesamtFelder(ds); }

// Tells whether the invoice was totalled in net prices. Without a discount (below half a cent),
// the Netto flag of the first room or service position decides, or the hotel setting when there is
// none or no positions are wanted. With a discount, the stored sums decide.
bool RechnungNettoForm(TDataSet* ds, bool withPositions)
{
    const double rabatt = ds->FieldByName(QStringLiteral("Summe-Rabatt"))->AsFloat();
    if (std::fabs(rabatt) < 0.005) {
        // a row without its number (not posted yet) has no positions
        if (withPositions && !ds->FieldByName(kNummer)->IsNull()) {
            TQuery q;
            q.SetDatabaseName(QStringLiteral("dbHotel"));
            // Only kinds 0 to 2, the rooms and services, count; the first by Pos-Nr. decides.
            q.SQL().SetText(QStringLiteral("select \"Netto\" from \"RechDet.db\" where \"RNr\" = :rnr "
                                           "and \"Pos-Art\" in (0, 1, 2) order by \"Pos-Nr.\" limit 1"));
            q.ParamByName(QStringLiteral("rnr")).Value = ds->FieldByName(kNummer)->Value();
            q.Open();
            if (!q.Eof())
                return q.Fields(0)->AsBoolean();
        }
        return HotelSettings.NettoPreise;
    }
    // In net form Recalc stores Brutto = Netto - Rabatt + MwSt, so rest = -Rabatt; in gross form
    // Netto = Brutto - Rabatt - MwSt, so rest = +Rabatt. Example: Netto 100, Rabatt 10, MwSt
    // 17.10, Brutto 107.10 gives rest -10, |rest + rabatt| = 0 < 20, so the form is net.
    const double rest = ds->FieldByName(QStringLiteral("Summe-Brutto"))->AsFloat()
        - ds->FieldByName(QStringLiteral("Summe-Netto"))->AsFloat() - ds->FieldByName(QStringLiteral("Summe-MwSt"))->AsFloat();
    return std::fabs(rest + rabatt) < std::fabs(rest - rabatt);
}

// In net form the stored Summe-Netto is before the discount, so the discount is subtracted and the
// tax added; in gross form it runs the other way. With Netto 100, Rabatt 10 and MwSt 17.10 in net
// form: gesamtNetto 90, gesamtBrutto 107.10.
TRechnungGesamt RechnungGesamt(TDataSet* ds, bool withPositions)
{
    const double mwst = ds->FieldByName(QStringLiteral("Summe-MwSt"))->AsFloat();
    const double rabatt = ds->FieldByName(QStringLiteral("Summe-Rabatt"))->AsFloat();
    TRechnungGesamt g;
    g.netto = RechnungNettoForm(ds, withPositions);
    if (g.netto) {
        g.gesamtNetto = ds->FieldByName(QStringLiteral("Summe-Netto"))->AsFloat() - rabatt;
        g.gesamtBrutto = mwst + g.gesamtNetto;
    } else {
        g.gesamtBrutto = ds->FieldByName(QStringLiteral("Summe-Brutto"))->AsFloat() - rabatt;
        g.gesamtNetto = g.gesamtBrutto - mwst;
    }
    return g;
}

void RechnungGesamtFelder(TDataSet* ds)
{
    const TRechnungGesamt g = RechnungGesamt(ds);
    ds->FieldByName(QStringLiteral("Gesamt-Netto"))->SetAsFloat(g.gesamtNetto);
    ds->FieldByName(QStringLiteral("Gesamt-Brutto"))->SetAsFloat(g.gesamtBrutto);
    // The balance in the second currency, converted by ToZweitWaehrung.
    ds->FieldByName(QStringLiteral("SaldoEuro"))->SetAsFloat(ToZweitWaehrung(ds->FieldByName(QStringLiteral("Saldo"))->AsFloat()));
}

// Computes one position's rate and its net, gross and tax amounts from the invoice's rate
// snapshot. A position without a tax key counts with rate 0 as "im Hundert".
void TDMRech::tbRechDetCalcFields(TDataSet* ds)
{
    // Skipping matters for speed: addPositions refreshes the table once the run has ended.
    if (m_building)
        return; // positions being made: nobody reads them until the run has ended

    TField* stKz = ds->FieldByName(kStKZ);
    const int k = stKz->AsInteger();
    const double satz = stKz->IsNull() ? 0.0 : snapshotSatz(k);
    const bool imHundert = stKz->IsNull() ? true : snapshotImHundert(k);
    const double summe = ds->FieldByName(kSumme)->AsFloat();
    ds->FieldByName(QStringLiteral("StSatz"))->SetAsFloat(satz);
    const TPositionsBetrag b = PositionsBetragInCent(summe, ds->FieldByName(QStringLiteral("Netto"))->AsBoolean(), satz, imHundert);
    ds->FieldByName(QStringLiteral("NettoBetrag"))->SetAsFloat(b.netto);
    ds->FieldByName(QStringLiteral("BruttoBetrag"))->SetAsFloat(b.brutto);
    ds->FieldByName(QStringLiteral("StBetrag"))->SetAsFloat(b.steuer);
}

// Before any invoice row goes: its remaining positions go with it, in one transaction
// with the row itself (the layer's own delete afterwards finds the row gone).
void TDMRech::tbRechnungBeforeDelete(TDataSet*)
{
    // The positions and the invoice row go in one transaction. With a position-kind filter set,
    // only the positions of that kind are deleted by the SQL; the invoice row is deleted in any
    // case.
    TWriteTransaction transaction(tbRechnung->Database(), {tbRechnung, tbRechDet});
    tbRechnung->Edit();
    const QVariant nummer = tbRechnung->FieldByName(kNummer)->Value();
    QString sql = QStringLiteral("delete from \"RechDet.db\" where \"RNr\" = :rnr");
    QVariantMap params{{QStringLiteral("rnr"), nummer}};
    if (m_posFilter != -1) {
        sql += QStringLiteral(" and \"Pos-Art\" = :art");
        params.insert(QStringLiteral("art"), m_posFilter);
    }
    tbRechnung->Database()->ExecSQL(sql, params);
    tbRechnung->Database()->ExecSQL(QStringLiteral("delete from \"Rechnung.DB\" where \"Nummer\" = :rnr"),
                                    {{QStringLiteral("rnr"), nummer}});
    transaction.Commit();
}

QString RechnungFilterText(const TRechFilter& filter)
{
    QStringList terms;
    // low <= field, field below (or up to) high; an empty field reads as 0
    const auto range = [&](const QString& field, const QString& low, const QString& highOp, const QString& high, bool zeroIn) {
        QStringList bounds{QStringLiteral("[%1] >= %2").arg(field, low)};
        if (!high.isEmpty())
            bounds << QStringLiteral("[%1] %2 %3").arg(field, highOp, high);
        const QString both = bounds.join(QStringLiteral(" AND "));
        terms << (zeroIn ? QStringLiteral("((%1) OR [%2] IS NULL)").arg(both, field) : both);
    };
    const auto date = [](TDateTime d) { return QLatin1Char('\'') + DateToStr(d) + QLatin1Char('\''); };
    // NrBis 0 means no number range. The terms are joined with AND, so with no criteria the result
    // is an empty text.
    if (filter.NrBis != 0)
        range(QStringLiteral("Nummer"), QString::number(filter.NrVon), QStringLiteral("<="), QString::number(filter.NrBis),
              filter.NrVon <= 0 && 0 <= filter.NrBis);
    // DatumBis 0 means no date range.
    if (filter.DatumBis != 0) {
        // up to midnight after the end day; after the last day there is no later date to exclude
        const TDateTime ende = filter.DatumBis + 1;
        const bool offen = ende > EncodeDate(9999, 12, 31);
        // The end is exclusive, so each moment of the last day is still inside the range.
        range(QStringLiteral("Datum"), date(filter.DatumVon), QStringLiteral("<"), offen ? QString() : date(ende),
              filter.DatumVon <= 0 && 0 < ende);
    }
    // ZahlArt 4 admits every payment kind; kind 0 also admits rows without one.
    if (filter.ZahlArt != 4)
        terms << (filter.ZahlArt == 0 ? QStringLiteral("([Zahlungsart] = 0 OR [Zahlungsart] IS NULL)")
                                      : QStringLiteral("[Zahlungsart] = %1").arg(filter.ZahlArt));
    if (filter.Offen)
        terms << QStringLiteral("NOT [Bezahlt]");
    return terms.join(QStringLiteral(" AND "));
}

// ---------------------------------------------------------------- positions

void TDMRech::AddRoomPositions(int kind, int room)
{
    // Only kinds 0 (all rooms) and 1 (one room) find rooms; any other kind bills nothing.
    addRoomPositions(unbilledRooms(kind, room));
}

namespace {

// The sources of keys (the field's values) billed in their order: each row held under its record
// lock for the run and put into the table's buffer for write, unless gone or billed meanwhile;
// the rows write took (true) marked billed at datum together. The locks go, also on failure.
void billHeldRows(TTable* table, const QList<int>& keys, const QString& field, TDateTime datum, const std::function<bool()>& write)
{
    QVariantList values;
    for (int k : keys)
        values << k;
    const QList<TRowData> rows = table->LockRowsWhere(field, values); // the locks of all, and the rows as stored now
    // The guard unlocks the rows on every way out, including an exception thrown from write.
    const auto release = qScopeGuard([&] { table->UnlockRows(rows); });
    // The pointers point into rows, which stays unchanged until the function returns.
    QHash<int, const TRowData*> byKey;
    for (const TRowData& row : rows)
        byKey.insert(table->RowValue(row, field).toInt(), &row);
    TField* abgerechnet = table->FieldByName(kAbgerechnet);
    QList<TRowData> billed;
    // The keys are walked in the caller's order, so the positions come out in that order, whatever
    // order the rows came back in.
    for (const int key : keys) {
        const TRowData* row = byKey.value(key);
        if (!row)
            continue; // gone meanwhile
        table->WithRowInBuffer(*row, [&] {
            if (!abgerechnet->AsBoolean() && write()) // not billed meanwhile elsewhere
                billed << *row;
        });
    }
    // Only the rows that write took are marked, in one update, with the invoice date as billing
    // date.
    table->UpdateRows(billed, {kAbgerechnet, kAbgerechnetAm}, {true, datum});
}

} // namespace

// Bills the given rooms' occupancies of the invoice's booking as room positions (Pos-Art 0) in one
// transaction. A room missing from the room master is reported and its occupancy stays unbilled.
void TDMRech::addRoomPositions(const QList<int>& zimmer)
{
    if (zimmer.isEmpty())
        return;
    TWriteTransaction transaction(tbRechnung->Database(), {tbRechDet, tbBelegung});
    const int rnr = tbRechnung->FieldByName(kNummer)->AsInteger();
    // the rooms read together, each billing interval looked up once (the field "AbrArtInt")
    QVariantList keys;
    for (const int zimmerNr : zimmer)
        keys << zimmerNr;
    QHash<int, TRowData> rooms;
    // The rooms are read in one query and kept by number, instead of being looked up once per
    // occupancy.
    for (TRowData& room : tbZimmer->ReadRowsWhere(kNummer, keys))
        rooms.insert(tbZimmer->RowValue(room, kNummer).toInt(), std::move(room));
    QHash<QString, double> intervals;
    // Intervals are cached by billing kind; a null kind, a missing or closed tbAbrArt, or a kind
    // not found gives 0.
    const auto interval = [&](const QVariant& abrArt) {
        TTable* abrArten = DM->tbAbrArt;
        if (abrArt.isNull() || !abrArten || !abrArten->Active())
            return 0.0;
        const auto known = intervals.constFind(abrArt.toString());
        if (known != intervals.constEnd())
            return known.value();
        const QVariant found = abrArten->Lookup(kNummer, abrArt, QStringLiteral("Intervall"));
        // insert returns the stored entry, so the value is cached and returned in one step.
        return intervals.insert(abrArt.toString(), found.isNull() ? 0.0 : found.toDouble()).value();
    };
    billHeldRows(tbBelegung, zimmer, kZimmerNr, tbRechnung->FieldByName(kDatum)->AsDateTime(), [&] {
        const int zimmerNr = tbBelegung->FieldByName(kZimmerNr)->AsInteger();
        const auto room = rooms.constFind(zimmerNr);
        if (room == rooms.constEnd()) {
            report(QStringLiteral("Zimmer %1 ist nicht im Zimmerstamm; die Belegung wurde nicht abgerechnet.").arg(zimmerNr));
            return false;
        }
        const auto zimmerWert = [&](const char* name) { return tbZimmer->RowValue(*room, QString::fromUtf8(name)); };
        const TDateTime von = tbBelegung->FieldByName(QStringLiteral("Belegt von"))->AsDateTime();
        const TDateTime bis = tbBelegung->FieldByName(QStringLiteral("Belegt bis"))->AsDateTime();
        const double intervall = interval(zimmerWert("Abrechnungsart"));
        const int personen = tbBelegung->FieldByName(QStringLiteral("Personenzahl"))->AsInteger();
        const int count = CalcAnzahl(von, bis, intervall);
        auto price = [&](const char* name) { return zimmerWert(name).toDouble(); };
        // The per-person prices count once per person and the room prices once; count and amounts
        // come from CalcAnzahl and CalcSumme with the billing interval.
        const double summe =
            personen * CalcSumme(count, price("Saisonpreis p.P."), price("Normalpreis p.P."), von, intervall) +
            CalcSumme(count, price("Saisonpreis"), price("Normalpreis"), von, intervall);
        QString text = zimmerWert("Rechnungstext").toString();
        // Without an invoice text the room number and type are used: room 12 of type DZ with 2
        // persons reads "Zimmer 12 (DZ) / 2 Pers.".
        if (text.trimmed().isEmpty())
            text = QStringLiteral("Zimmer %1 (%2)").arg(zimmerNr).arg(zimmerWert("Typ").toString());
        if (personen > 0)
            text += QStringLiteral(" / %1 Pers.").arg(personen);

        tbRechDet->Insert();
        tbRechDet->FieldByName(kRNr)->SetAsInteger(rnr);
        tbRechDet->FieldByName(kPosArt)->SetAsInteger(0);
        // ID holds the room number, which DeleteRoomPosition uses to find the occupancy again.
        tbRechDet->FieldByName(QStringLiteral("ID"))->SetAsInteger(zimmerNr);
        tbRechDet->FieldByName(QStringLiteral("Text"))->SetAsString(text);
        tbRechDet->FieldByName(QStringLiteral("Anzahl"))->SetAsInteger(count);
        tbRechDet->FieldByName(kSumme)->SetAsFloat(summe);
        tbRechDet->FieldByName(kStKZ)->SetValue(zimmerWert("StKz"));
        tbRechDet->FieldByName(QStringLiteral("Netto"))->SetAsBoolean(zimmerWert("Netto").toBool());
        // Room positions are always discountable.
        tbRechDet->FieldByName(QStringLiteral("rabattierbar"))->SetAsBoolean(true);
        tbRechDet->Post();
        return true;
    });
    transaction.Commit();
}

// Collects the field pointers a service position is copied through: the positions, the service
// list (standard or extra number) and the invoice. addPositions keeps them in m_felder so a run
// looks each field up once.
TDMRech::TLeistFelder TDMRech::leistFelder(TTable* lst, bool standard) const
{
    const auto det = [this](const QString& name) { return tbRechDet->FieldByName(name); };
    const auto src = [lst](const QString& name) { return lst->FieldByName(name); };
    return {det(kRNr), det(kPosArt), det(QStringLiteral("ID")), det(QStringLiteral("Text")), det(QStringLiteral("Anzahl")),
            det(kSumme), det(kStKZ), det(QStringLiteral("Netto")), det(QStringLiteral("rabattierbar")),
            src(kNummer), src(standard ? QStringLiteral("Std-Leistung-Nr.") : QStringLiteral("Zus-Leistung-Nr.")),
            src(QStringLiteral("Bezeichnung")), src(QStringLiteral("Anzahl")), src(kSumme), src(kStKZ), src(QStringLiteral("Netto")),
            src(kAbgerechnet), src(kAbgerechnetAm), tbRechnung->FieldByName(kNummer), tbRechnung->FieldByName(kDatum)};
}

// Bills the service row the list stands on. Under its record lock, a row already billed is left
// unchanged and false is returned; otherwise the position is written and the row marked billed
// with the invoice date, in one transaction.
bool TDMRech::addServicePosition(TTable* lst, int posArt)
{
    const bool standard = posArt == 1;
    const TLeistFelder f = m_haveFelder ? m_felder[standard ? 0 : 1] : leistFelder(lst, standard);
    TWriteTransaction transaction(tbRechnung->Database(), {tbRechDet, lst});
    lst->Edit(); // the record lock, and the row as stored now
    // Committing an empty transaction ends it without writing.
    if (f.abgerechnet->AsBoolean()) {
        lst->Cancel();
        transaction.Commit();
        return false;
    }
    writeServicePosition(f, posArt);
    f.abgerechnet->SetAsBoolean(true);
    f.abgerechnetAm->SetAsDateTime(f.rechDatum->AsDateTime());
    lst->Post();
    transaction.Commit();
    return true;
}

// Bills the listed service rows, locked together; rows gone or billed meanwhile are skipped by
// billHeldRows.
void TDMRech::addServicePositions(TTable* lst, const QList<int>& nummern, int posArt)
{
    if (nummern.isEmpty())
        return;
    const bool standard = posArt == 1;
    const TLeistFelder f = m_haveFelder ? m_felder[standard ? 0 : 1] : leistFelder(lst, standard);
    TWriteTransaction transaction(tbRechnung->Database(), {tbRechDet, lst});
    billHeldRows(lst, nummern, kNummer, f.rechDatum->AsDateTime(), [&] {
        writeServicePosition(f, posArt);
        return true;
    });
    transaction.Commit();
}

// The position of the service in the buffer of its table.
void TDMRech::writeServicePosition(const TLeistFelder& f, int posArt)
{
    const bool standard = posArt == 1;
    const QVariant leistung = f.leistung->Value();
    const auto lookup = [&] { return (standard ? tblStdLst : tblZusLst)->Lookup(kNummer, leistung, QStringLiteral("Rabattfähig")); };
    QVariant rabattfaehig;
    if (m_building) {
        // a run bills many services of few kinds: each kind is looked up once
        QHash<QString, QVariant>& known = m_rabattfaehig[standard ? 0 : 1];
        const QString key = leistung.toString();
        const auto it = known.constFind(key);
        // The cache lives only for the run; endRun clears it, so a later run sees catalogue
        // changes.
        rabattfaehig = it != known.constEnd() ? it.value() : known.insert(key, lookup()).value();
    } else {
        rabattfaehig = lookup();
    }

    tbRechDet->Insert();
    f.rnr->SetAsInteger(f.rechNummer->AsInteger());
    f.posArt->SetAsInteger(posArt);
    // ID holds the source row's Nummer, which DeleteStdPosition and DeleteZusPosition use to find
    // it again.
    f.id->SetValue(f.nummer->Value());
    f.text->SetAsString(f.bezeichnung->AsString());
    f.anzahl->SetValue(f.lAnzahl->Value());
    f.summe->SetValue(f.lSumme->Value());
    f.stKz->SetValue(f.lStKz->Value());
    f.netto->SetAsBoolean(f.lNetto->AsBoolean());
    f.rabattierbar->SetAsBoolean(rabattfaehig.isValid() && rabattfaehig.toBool());
    tbRechDet->Post();
}

bool TDMRech::AddStdPosition() { return addServicePosition(tbLstStd, 1); }
bool TDMRech::AddZusPosition() { return addServicePosition(tbLstZus, 2); }

// Scans the list from its first row for the service with this number and bills it; the list is
// left on that row. A number not found returns false without a message; a service billed elsewhere
// meanwhile shows a notice. The invoice is retotalled in every case.
bool TDMRech::addLeistung(TTable* lst, int nummer, int posArt)
{
    bool added = false;
    for (lst->First(); !lst->Eof(); lst->Next()) {
        if (lst->FieldByName(kNummer)->AsInteger() != nummer)
            continue;
        added = addServicePosition(lst, posArt);
        if (!added)
            MessageDlg(SLeistungSchonAbgerechnet, mtInformation, mbOK);
        break;
    }
    Recalc();
    return added;
}

bool TDMRech::AddStdLeistung(int nummer) { return addLeistung(tbLstStd, nummer, 1); }
bool TDMRech::AddZusLeistung(int nummer) { return addLeistung(tbLstZus, nummer, 2); }

namespace {

// A query of unbilled sources of the invoice's booking and customer opened, the room (kind 1)
// or the guest (kind 2) bound.
void openUnbilled(TQuery& q, TTable* rechnung, const QString& sql, int kind, int room, int person)
{
    q.SetDatabase(rechnung->Database());
    q.SQL().SetText(sql);
    q.ParamByName(QStringLiteral("buch")).Value = rechnung->FieldByName(kBuchNr)->Value();
    q.ParamByName(QStringLiteral("knd")).Value = rechnung->FieldByName(kKndNr)->Value();
    if (kind == 1)
        q.ParamByName(QStringLiteral("zimmer")).Value = room;
    else if (kind == 2)
        q.ParamByName(QStringLiteral("person")).Value = person;
    q.Open();
}

} // namespace

// Finds the unbilled occupancies and services of the booking: kind 0 all of them, kind 1 those of
// one room, kind 2 those of one guest. Occupancies are not queried for a guest. A kind outside 0
// to 2 falls to unbilledRooms, which finds nothing for it.
TRechnungsQuellen TDMRech::UnbilledSources(int kind, int room, int person)
{
    TRechnungsQuellen sources;
    if (kind < 0 || kind > 2) {
        sources.zimmer = unbilledRooms(kind, room);
        return sources;
    }
    // the three kinds in one query, each in the order of its own query (unbilledRooms,
    // unbilledServices)
    const QString open = QStringLiteral("\"Buch-Nr.\" = :buch and \"Knd-Nr.\" = :knd and (\"Abgerechnet\" is null or \"Abgerechnet\" = 0)");
    const QString which = kind == 1 ? QStringLiteral(" and \"Zimmer-Nr.\" = :zimmer")
                        : kind == 2 ? QStringLiteral(" and \"Person-Nr.\" = :person")
                                    : QString();
    QString sql;
    if (kind != 2)
        sql += QStringLiteral("select 0 as q_art, \"Zimmer-Nr.\" as q_nr, \"Zimmer-Nr.\" as q_zimmer from \"BELEGUNG.DB\" "
                              "where %1%2 union all ")
                   .arg(open, which);
    sql += QStringLiteral("select 1 as q_art, \"Nummer\" as q_nr, \"Zimmer-Nr.\" as q_zimmer from \"%1\" where %3%4 union all "
                          "select 2, \"Nummer\", \"Zimmer-Nr.\" from \"%2\" where %3%4 order by 1, 3, 2")
               .arg(tbLstStd->TableName(), tbLstZus->TableName(), open, which);
    TQuery q;
    openUnbilled(q, tbRechnung, sql, kind, room, person);
    QList<int>* lists[] = {&sources.zimmer, &sources.std, &sources.zus};
    for (TField *art = q.Fields(0), *quelle = q.Fields(1); !q.Eof(); q.Next())
        *lists[art->AsInteger()] << quelle->AsInteger();
    return sources;
}

// The inner scope ends before the check, so the deferred messages appear first. The count covers
// every position of the invoice, not only those made now; kind 3 never shows the notice.
void TDMRech::AddPositions(int kind, int room, int person)
{
    {
        TDeferredMessages messages(this);
        addPositions(UnbilledSources(kind, room, person));
    }
    if (kind != 3 && PositionCount() == 0)
        MessageDlg(SKeineLeistungen, mtError, mbOK);
}

// Runs one billing of all given sources: the run state is set, the numbers drawn, and the
// positions written in a single transaction and insert batch. endRun resets the run state on both
// the normal and the failing way out; on failure the batch is cancelled and the exception passed
// on.
void TDMRech::addPositions(const TRechnungsQuellen& sources)
{
    TDeferredMessages messages(this);
    TCursorGuard cursor(crHourGlass);
    tbRechDet->DisableControls();
    m_building = true;
    const auto endRun = [this] {
        m_nextPosNr = m_lastPosNr = 0;
        m_building = false;
        m_haveFelder = false;
        for (auto& known : m_rabattfaehig)
            known.clear();
    };
    try {
        m_felder[0] = leistFelder(tbLstStd, true);
        m_felder[1] = leistFelder(tbLstZus, false);
        m_haveFelder = true;
        TWriteTransaction transaction(tbRechnung->Database(), {tbRechDet, tbBelegung, tbLstStd, tbLstZus});
        // one drawing of position numbers for the whole run, in its transaction
        const int candidates = sources.Count();
        int first = 0;
        // The count covers all candidates. If the drawing fails or there is nothing to draw,
        // m_nextPosNr stays 0 and each position is numbered by SetTableNum.
        if (candidates > 0 && DM->NummernKreise && DM->NummernKreise->DrawNumbers(tbRechDet, kPosNr, candidates, first)) {
            m_nextPosNr = first;
            m_lastPosNr = first + candidates - 1;
        }
        // each source found again by its key and re-checked under its lock, the locks of a
        // kind taken together; the positions written together at the end
        tbRechDet->BeginInsertBatch();
        addRoomPositions(sources.zimmer);
        addServicePositions(tbLstStd, sources.std, 1);
        addServicePositions(tbLstZus, sources.zus, 2);
        tbRechDet->EndInsertBatch();
        transaction.Commit();
    } catch (...) {
        tbRechDet->CancelInsertBatch();
        endRun();
        tbRechDet->EnableControls();
        throw;
    }
    endRun();
    // the computed fields of the row the positions stand on, skipped while they were made
    if (tbRechDet->Active() && tbRechDet->State() == dsBrowse && !tbRechDet->IsEmpty())
        tbRechDet->Refresh();
    tbRechDet->EnableControls();
}

// Creates the invoice from the given sources, with the booking claim and all postings in one
// transaction. It returns false only when a final invoice finds its booking already billed;
// bookingBilled reports whether this call marked the booking billed.
bool TDMRech::CreateRechnung(int kind, const TRechnungsQuellen& sources, const std::function<void()>& fillAddress,
                             bool* bookingBilled)
{
    if (bookingBilled)
        *bookingBilled = false;
    bool refused = false;
    bool billed = false;
    int positionen = 0; // as the invoice was stored
    {
        TDeferredMessages messages(this);
        TTable* buchung = DM->tbBuchung;
        // on failure the details are cancelled first: a detail left in insert would be
        // posted when its master is read again, outside the transaction
        TWriteTransaction transaction(tbRechnung->Database(),
                                      {tbRechDet, tbBelegung, tbLstStd, tbLstZus, buchung, tbRechnung});
        // the kinds of the VAT rates read once inside the transaction, where nobody changes them
        m_imHundert.Forget();
        const THeldRates rates(m_imHundert);
        // a final invoice takes its booking under the booking's lock: of two made at once, one
        bool claim = kind == 0 && buchung->Locate(kNummer, tbRechnung->FieldByName(kBuchNr)->Value());
        if (claim) {
            buchung->Edit(); // the record lock, and the row as stored now
            if (buchung->FieldByName(kAbgerechnet)->AsBoolean()) {
                buchung->Cancel();
                refused = true;
            }
        }
        if (!refused) {
            tbRechnung->Post(); // the number is drawn inside this transaction
            // Back in edit, so fillAddress and Recalc write into the stored row; the positions
            // need its number as RNr.
            tbRechnung->Edit();
            if (fillAddress)
                fillAddress();
            addPositions(sources);
            positionen = Recalc(); // every position of the invoice, read in this transaction
            // The booking is marked billed only when the invoice got positions, with the day of
            // the invoice date, the time dropped.
            if (claim && positionen > 0) {
                buchung->FieldByName(kAbgerechnet)->SetAsBoolean(true);
                buchung->FieldByName(QStringLiteral("Abrech.-Datum"))
                    ->SetAsDateTime(std::floor(tbRechnung->FieldByName(kDatum)->AsDateTime()));
                buchung->Post();
                billed = true;
            } else if (claim) {
                buchung->Cancel(); // an empty final invoice bills nothing
            }
            tbRechnung->Post();
            transaction.Commit();
        }
    }
    // The transaction scope has ended by now and its deferred messages have been shown; a refused
    // invoice still in insert is dropped.
    if (refused) {
        if (tbRechnung->State() == dsInsert)
            tbRechnung->Cancel();
        MessageDlg(SBuchungAbgerechnet, mtError, mbCancel);
        return false;
    }
    // The invoice is left in edit after creation.
    tbRechnung->Edit();
    if (bookingBilled)
        *bookingBilled = billed;
    if (kind != 3 && positionen == 0)
        MessageDlg(SKeineLeistungen, mtError, mbOK);
    return true;
}

// Returns the unbilled rooms of the invoice's booking and customer in room order: all for kind 0,
// the given room for kind 1, none for other kinds.
QList<int> TDMRech::unbilledRooms(int kind, int room)
{
    if (kind != 0 && kind != 1)
        return {};
    QString sql = QStringLiteral("select \"Zimmer-Nr.\" from \"BELEGUNG.DB\" where \"Buch-Nr.\" = :buch and \"Knd-Nr.\" = :knd "
                                 "and (\"Abgerechnet\" is null or \"Abgerechnet\" = 0)");
    if (kind == 1)
        sql += QStringLiteral(" and \"Zimmer-Nr.\" = :zimmer");
    sql += QStringLiteral(" order by \"Zimmer-Nr.\"");
    TQuery q;
    openUnbilled(q, tbRechnung, sql, kind, room, 0);
    QList<int> zimmer;
    for (TField* f = q.Fields(0); !q.Eof(); q.Next())
        zimmer << f->AsInteger();
    return zimmer;
}

// Counts the stored positions of the current invoice, whatever the position filter.
int TDMRech::PositionCount()
{
    TQuery q;
    q.SetDatabase(tbRechnung->Database());
    q.SQL().SetText(QStringLiteral("select count(*) from \"RechDet.db\" where \"RNr\" = :rnr"));
    q.ParamByName(QStringLiteral("rnr")).Value = tbRechnung->FieldByName(kNummer)->Value();
    q.Open();
    return q.Fields(0)->AsInteger();
}

// ---------------------------------------------------------------- removing positions

void TDMRech::releaseSource(TTable* source, const QString& keyFields, const QVariant& keyValues)
{
    if (!source->Locate(keyFields, keyValues)) {
        report(SBelegungNichtZurueckgesetzt);
        return;
    }
    {
        TWriteTransaction transaction(tbRechnung->Database(), {source, tbRechDet});
        source->Edit();
        source->FieldByName(kAbgerechnet)->SetAsBoolean(false);
        source->FieldByName(kAbgerechnetAm)->Clear();
        source->Post();
        tbRechDet->Delete();
        transaction.Commit();
    }
    // ReleaseAllPositions sets m_holdRecalc and retotals once at the end.
    if (!m_holdRecalc)
        Recalc();
}

void TDMRech::DeleteRoomPosition()
{
    // The occupancy key is the invoice's booking and customer and the room number that
    // addRoomPositions stored in ID.
    releaseSource(DM->tbBelegung, QStringLiteral("Buch-Nr.;Knd-Nr.;Zimmer-Nr."),
                  QVariantList{tbRechnung->FieldByName(kBuchNr)->Value(), tbRechnung->FieldByName(kKndNr)->Value(),
                               tbRechDet->FieldByName(QStringLiteral("ID"))->Value()});
}

void TDMRech::DeleteStdPosition()
{
    releaseSource(DM->tbLstStd, kNummer, tbRechDet->FieldByName(QStringLiteral("ID"))->Value());
}

void TDMRech::DeleteZusPosition()
{
    releaseSource(DM->tbLstZus, kNummer, tbRechDet->FieldByName(QStringLiteral("ID"))->Value());
}

void TDMRech::DeleteTextPosition()
{
    tbRechDet->Delete();
    if (!m_holdRecalc)
        Recalc();
}

void TDMRech::DeletePosition()
{
    // Each kind releases its source; text positions (3) have none, and unknown kinds are left
    // alone.
    switch (tbRechDet->FieldByName(kPosArt)->AsInteger()) {
    case 0: DeleteRoomPosition(); break;
    case 1: DeleteStdPosition(); break;
    case 2: DeleteZusPosition(); break;
    case 3: DeleteTextPosition(); break;
    default: break;
    }
}

// Removes every position the filter admits, giving back their sources, in one transaction.
void TDMRech::ReleaseAllPositions()
{
    TDeferredMessages messages(this);
    TWriteTransaction transaction(tbRechnung->Database(), {tbRechDet, DM->tbBelegung, DM->tbLstStd, DM->tbLstZus});
    const QVariant rnr = tbRechnung->FieldByName(kNummer)->Value();
    QList<int> positions;
    // The position numbers are collected first and each is found again, because deleting while
    // walking the table would move its cursor.
    for (tbRechDet->First(); !tbRechDet->Eof(); tbRechDet->Next())
        if (admits(tbRechDet->FieldByName(kPosArt)->AsInteger()))
            positions << tbRechDet->FieldByName(kPosNr)->AsInteger();
    // the totals once at the end, not after each removal
    m_holdRecalc = true;
    try {
        for (int posNr : std::as_const(positions))
            if (tbRechDet->Locate(QStringLiteral("RNr;Pos-Nr."), QVariantList{rnr, posNr}))
                DeletePosition();
    } catch (...) {
        // The flag is reset before the exception goes on, or later removals would never retotal.
        m_holdRecalc = false;
        throw;
    }
    m_holdRecalc = false;
    transaction.Commit();
    Recalc();
}

// ---------------------------------------------------------------- cancelling, deleting

void TDMRech::releaseAndDelete(int nummer, bool bookingRequired)
{
    if (!tbRechnung->Locate(kNummer, nummer))
        return;
    const int buchNr = tbRechnung->FieldByName(kBuchNr)->AsInteger();
    const bool haveBooking = DM->tbBuchung->Locate(kNummer, buchNr);
    if (!haveBooking && bookingRequired) {
        MessageDlg(QStringLiteral("Stornieren nicht möglich. Die zur Rechnung gehörende Buchung Nr. ") +
                       QString::number(buchNr) + QStringLiteral(" ist nicht vorhanden."),
                   mtError, mbCancel);
        return;
    }
    TDeferredMessages messages(this);
    TWriteTransaction transaction(tbRechnung->Database(), {tbRechnung, tbRechDet, DM->tbBuchung, DM->tbBelegung,
                                                            DM->tbLstStd, DM->tbLstZus});
    // The booking is put into edit before the positions are released, so its row is held for the
    // rest of the transaction.
    if (haveBooking)
        DM->tbBuchung->Edit();
    tbRechnung->Edit();
    ReleaseAllPositions();
    if (haveBooking) {
        DM->tbBuchung->FieldByName(kAbgerechnet)->SetAsBoolean(false);
        DM->tbBuchung->FieldByName(QStringLiteral("Abrech.-Datum"))->Clear();
        DM->tbBuchung->Post();
    }
    // The delete runs tbRechnungBeforeDelete, which removes what is left of the positions together
    // with the row.
    tbRechnung->Delete();
    transaction.Commit();
}

void TDMRech::StornoRechnung(int nummer) { releaseAndDelete(nummer, true); }

// A deleted invoice releases what it billed, as a cancelled one does; a booking that is
// gone does not keep it.
void TDMRech::DeleteRechnung(int nummer) { releaseAndDelete(nummer, false); }

// Withdraws the current invoice: optionally unmarks its booking, releases its positions, deletes
// it and gives its number back to the number ranges. It returns what ReturnNumber answers, or
// false without number ranges.
bool TDMRech::WithdrawRechnung(bool releaseBooking)
{
    bool returned = false;
    {
        TDeferredMessages messages(this);
        TWriteTransaction transaction(tbRechnung->Database(), {tbRechnung, tbRechDet, DM->tbBelegung, DM->tbLstStd,
                                                                DM->tbLstZus, DM->tbBuchung});
        if (releaseBooking && DM->tbBuchung->Locate(kNummer, tbRechnung->FieldByName(kBuchNr)->Value())) {
            DM->tbBuchung->Edit();
            DM->tbBuchung->FieldByName(kAbgerechnet)->SetAsBoolean(false);
            DM->tbBuchung->FieldByName(QStringLiteral("Abrech.-Datum"))->Clear();
            DM->tbBuchung->Post();
        }
        ReleaseAllPositions();
        tbRechnung->Delete();
        returned = DM->NummernKreise && DM->NummernKreise->ReturnNumber(tbRechnung, kNummer, QString());
        transaction.Commit();
    }
    return returned;
}

// Posts the invoice and, when asked, marks the booking billed with the day of the invoice date,
// both in one transaction.
void TDMRech::SaveRechnung(TTable* bookingTable, bool markBooking)
{
    TWriteTransaction transaction(tbRechnung->Database(), {tbRechnung, bookingTable});
    if (markBooking) {
        bookingTable->Edit();
        bookingTable->FieldByName(kAbgerechnet)->SetAsBoolean(true);
        bookingTable->FieldByName(QStringLiteral("Abrech.-Datum"))
            ->SetAsDateTime(std::floor(tbRechnung->FieldByName(kDatum)->AsDateTime()));
        bookingTable->Post();
    }
    tbRechnung->Post();
    transaction.Commit();
}

// ---------------------------------------------------------------- totals

int TDMRech::Recalc()
{
    TCursorGuard cursor(crHourGlass);
    // the positions in one read; an invoice without its number (not posted yet) has none
    struct Position {
        int stKz;
        double summe;
        bool netto, rabattierbar;
        bool raumOderLeistung; // "Pos-Art" 0, 1 or 2
    };
    std::vector<Position> positions;
    {
        TQuery& q = *m_quPositionen;
        q.Close();
        const QVariant nummer = tbRechnung->FieldByName(kNummer)->Value();
        if (!nummer.isNull()) {
            q.ParamByName(QStringLiteral("rnr")).Value = nummer;
            q.Open();
            TField* fStKz = q.Fields(0);
            TField* fSumme = q.Fields(1);
            TField* fNetto = q.Fields(2);
            TField* fRabatt = q.Fields(3);
            TField* fArt = q.Fields(4);
            for (; !q.Eof(); q.Next()) {
                const int art = fArt->AsInteger();
                positions.push_back({fStKz->AsInteger(), fSumme->AsFloat(), fNetto->AsBoolean(), fRabatt->AsBoolean(),
                                     !fArt->IsNull() && art >= 0 && art <= 2});
            }
            q.Close();
        }
    }
    // an invoice keeps the form of prices it was totalled in: without a discount the flag of
    // its first room or service position tells (RechnungNettoForm)
    bool hotelNetto = HotelSettings.NettoPreise;
    // The discount as last stored decides the way: without one, the flag of the first room or
    // service position counts, as RechnungNettoForm does with positions; with one, the stored sums
    // decide.
    if (std::fabs(tbRechnung->FieldByName(QStringLiteral("Summe-Rabatt"))->AsFloat()) < 0.005) {
        const auto first = std::find_if(positions.cbegin(), positions.cend(), [](const Position& p) { return p.raumOderLeistung; });
        if (first != positions.cend())
            hotelNetto = first->netto;
    } else {
        hotelNetto = RechnungNettoForm(tbRechnung, false);
    }
    // A discount of 10 percent gives f = 0.9.
    const double f = (100.0 - tbRechnung->FieldByName(QStringLiteral("Rabatt"))->AsFloat()) / 100.0;
    // S holds the undiscounted amounts per key, D the discounted ones, T the tax; long double
    // keeps the many small sums from drifting.
    long double S[10] = {}, D[10] = {}, T[10] = {};
    double satz[10];
    for (int k = 0; k <= 9; ++k)
        satz[k] = snapshotSatz(k);
    // the kinds of the rates as they are now, looked up for the keys the positions use
    m_imHundert.Forget();
    // 0 means not looked up yet, 1 "im Hundert", -1 the other kind.
    int known[10] = {};
    const auto imHundertOf = [&](int k) {
        if (!known[k])
            known[k] = snapshotImHundert(k) ? 1 : -1;
        return known[k] > 0;
    };

    for (const Position& p : positions) {
        const int k = p.stKz;
        if (k < 0 || k > 9)
            throw ERangeError(QStringLiteral("Steuerkennzeichen %1 liegt außerhalb von 0 bis 9.").arg(k));
        const bool imHundert = imHundertOf(k);
        const double s = RoundToCent(p.summe);
        // Example: a net position of 100, discountable, with a 10 percent discount at 19 "im
        // Hundert" gives s 100, d 90 and t 17.10.
        const double d = p.rabattierbar ? RoundToCent(s * f) : s;
        const bool posNetto = p.netto;
        const double t = RoundToCent(posNetto ? MwstAusNetto(satz[k], imHundert, d)
                                              : MwstAusBrutto(satz[k], imHundert, d));
        // Each position counts in the hotel's form of prices, converted by its own flag.
        double sh = s, dh = d;
        // A gross position in a net invoice counts without its tax: gross 119 at 19 "im Hundert"
        // gives dh = 119 - 19 = 100 and sh = 100.
        if (posNetto && !hotelNetto) {
            dh = d + t;
            sh = s + RoundToCent(MwstAusNetto(satz[k], imHundert, s));
        } else if (!posNetto && hotelNetto) {
            dh = d - t;
            sh = s - RoundToCent(MwstAusBrutto(satz[k], imHundert, s));
        }
        S[k] += sh;
        D[k] += dh;
        T[k] += t;
    }

    long double sumS = 0, sumD = 0, sumT = 0;
    for (int k = 0; k <= 9; ++k) {
        sumS += S[k];
        sumD += D[k];
        sumT += T[k];
        tbRechnung->FieldByName(summeField(k))->SetAsFloat(static_cast<double>(T[k]));
    }
    const double anzahlung = tbRechnung->FieldByName(QStringLiteral("Anzahlung"))->AsFloat();
    // The discount is what the discounted sums lack against the undiscounted ones, in the
    // invoice's form of prices.
    const double rabatt = static_cast<double>(sumS - sumD);
    tbRechnung->FieldByName(QStringLiteral("Summe-MwSt"))->SetAsFloat(static_cast<double>(sumT));
    tbRechnung->FieldByName(QStringLiteral("Summe-Rabatt"))->SetAsFloat(rabatt);
    // With the net example: Summe-Netto 100, Summe-Rabatt 10, Summe-Brutto 90 + 17.10 = 107.10,
    // and the balance 107.10 less the down payment.
    if (hotelNetto) {
        const double summeNetto = static_cast<double>(sumS);
        const double gesamtNetto = summeNetto - rabatt;
        const double summeBrutto = gesamtNetto + static_cast<double>(sumT);
        tbRechnung->FieldByName(QStringLiteral("Summe-Netto"))->SetAsFloat(summeNetto);
        tbRechnung->FieldByName(QStringLiteral("Summe-Brutto"))->SetAsFloat(summeBrutto);
        tbRechnung->FieldByName(QStringLiteral("Saldo"))->SetAsFloat(summeBrutto - anzahlung);
    } else {
        const double summeBrutto = static_cast<double>(sumS);
        const double gesamtBrutto = summeBrutto - rabatt;
        tbRechnung->FieldByName(QStringLiteral("Summe-Brutto"))->SetAsFloat(summeBrutto);
        tbRechnung->FieldByName(QStringLiteral("Summe-Netto"))->SetAsFloat(gesamtBrutto - static_cast<double>(sumT));
        tbRechnung->FieldByName(QStringLiteral("Saldo"))->SetAsFloat(gesamtBrutto - anzahlung);
    }
    return static_cast<int>(positions.size());
}

// ---------------------------------------------------------------- creation

QObject* CreateDMRech(QObject* owner)
{
    // The global DMRech is set to the new module, which its owner destroys.
    auto* module = new TDMRech(owner);
    DMRech = module;
    return module;
}
