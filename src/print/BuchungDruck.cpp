/*
 * Prints a booking confirmation. PrepareBuchungDruck collects one row per room occupancy of the
 * booking module, each followed by that occupancy's standard and additional services, into the
 * module's DruckPositionen list, and works out net, gross and tax per row. The in-memory data set
 * of the same name turns that list into report rows. The header query's calculated fields supply
 * the address lines and totals, and lookup tables serve the report fields. PrintBuchung runs the
 * report through the variable and field handlers, then CloseBuchungDruck clears everything again
 * on success and on failure.
 */
#include "BuchungDruck.h"

#include "Cursors.h"
#include "DBTables.h"
#include "DMBuchungen.h"
#include "Datenbank.h"
#include "DateTime.h"
#include "Dialogs.h"
#include "DruckManager.h"
#include "Mwst.h"
#include "Pricing.h"
#include "ReportBinding.h"
#include "SysUtils.h"

// %1 is the room number, %2 the booking number.
const QString SZimmerFehlt = QStringLiteral(
    "Das Zimmer %1 der Buchung %2 ist nicht vorhanden.\nDie Buchungsbestätigung kann nicht gedruckt werden.");

namespace {

const QString kReportName = QStringLiteral("Buchungsbestätigung");

// The fields of a confirmation row, in their order.
const QList<FieldDef>& PositionFields()
{
    // Built once, on first use; the order here is the column order of every row TPositionenDataSet
    // makes.
    static const QList<FieldDef> fields = [] {
        const auto f = [](const char* name, TFieldType type, int size = 0) {
            return FieldDef{QString::fromUtf8(name), type, size, false, {}};
        };
        using T = TFieldType;
        return QList<FieldDef>{
            f("Buch-Nr.", T::ftInteger),       f("Knd-Nr.", T::ftInteger),      f("Zimmer-Nr.", T::ftInteger),
            f("Leistung-Nr.", T::ftInteger),   f("Text", T::ftString, 250),     f("Datum", T::ftDateTime),
            f("DatumVon", T::ftDateTime),      f("DatumBis", T::ftDateTime),    f("Anzahl", T::ftInteger),
            f("Pos-Art", T::ftInteger),        f("Netto", T::ftBoolean),        f("StKZ", T::ftInteger),
            f("StSatz", T::ftFloat),           f("StBetrag", T::ftCurrency),    f("Summe", T::ftCurrency),
            f("NettoBetrag", T::ftCurrency),   f("BruttoBetrag", T::ftCurrency), f("Personenzahl", T::ftInteger),
            f("Gast_Liste", T::ftString, 2000), f("Gast_Liste_Linear", T::ftString, 2000)};
    }();
    return fields;
}

// The confirmation rows of the booking module, read whole when opened.
class TPositionenDataSet : public TMemDataSet {
public:
    TPositionenDataSet(TDMBuchung* buchung, QObject* owner) : TMemDataSet(owner), m_buchung(buchung) {}

protected:
    // Each open rebuilds the rows from the booking module's current list and numbers the ids from
    // 1; a name that a map lacks gives an invalid value in that column.
    void OpenCursor() override
    {
        m_memNames.clear();
        m_memDefs = PositionFields();
        for (const FieldDef& d : std::as_const(m_memDefs))
            m_memNames << d.name;
        m_rows.clear();
        for (const QVariantMap& values : std::as_const(m_buchung->DruckPositionen)) {
            TRowData row;
            row.id = m_rows.size() + 1;
            for (const QString& name : std::as_const(m_memNames))
                row.values << values.value(name);
            m_rows << row;
        }
    }
    QString DisplayName() const override { return QStringLiteral("DruckPositionen"); }

private:
    TDMBuchung* m_buchung;
};

// Every table and data source made here is a child of owner, which frees it.
TTable* readOnlyTable(QObject* owner, const char* component, const char* tableName)
{
    auto* table = new TTable(owner);
    table->setObjectName(QString::fromLatin1(component));
    table->SetDatabaseName(QStringLiteral("dbHotel"));
    table->SetTableName(QString::fromUtf8(tableName));
    table->SetReadOnly(true);
    return table;
}

TDataSource* source(QObject* owner, const char* component, TDataSet* dataSet)
{
    auto* s = new TDataSource(owner);
    s->setObjectName(QString::fromLatin1(component));
    s->SetDataSet(dataSet);
    return s;
}

// Trims each part and also the joined result, so an empty part leaves no stray space: (" Haupt ",
// "12") gives "Haupt 12", and ("Max", "") gives "Max".
QString joinTrimmed(const QString& a, const QString& b) { return Trim(Trim(a) + QLatin1Char(' ') + Trim(b)); }

// A null tax key counts as key 0.
int keyOf(const QVariant& stKz) { return stKz.isNull() ? 0 : stKz.toInt(); }

} // namespace

// Needs DM->MwstSaetze set to the right date, as PrepareBuchungDruck does before it builds rows.
void CalcPositionSteuer(QVariantMap& row)
{
    const TMwst& mwst = *DM->MwstSaetze;
    const int key = keyOf(row.value(QStringLiteral("StKZ")));
    // As an invoice of the stay counts it: the amount to the cent, its tax from that to the
    // cent, so that the net and VAT lines add up to the total and split as the invoice does.
    const double summe = RoundToCent(row.value(QStringLiteral("Summe")).toDouble());
    // A null key shows a rate of 0.0 on the row; the amounts below still use key 0 through keyOf.
    row[QStringLiteral("StSatz")] = row.value(QStringLiteral("StKZ")).isNull() ? 0.0 : mwst.GetSatz(key);
    // A Netto row takes Summe as the net amount and adds the tax; any other row takes Summe as
    // gross and subtracts the tax. A gross 119.00 whose tax comes back as 19.00 gives a net
    // 100.00.
    if (row.value(QStringLiteral("Netto")).toBool()) {
        const double steuer = RoundToCent(mwst.MwstFromNetto(key, summe));
        row[QStringLiteral("NettoBetrag")] = summe;
        row[QStringLiteral("StBetrag")] = steuer;
        row[QStringLiteral("BruttoBetrag")] = summe + steuer;
    } else {
        const double steuer = RoundToCent(mwst.MwstFromBrutto(key, summe));
        row[QStringLiteral("BruttoBetrag")] = summe;
        row[QStringLiteral("StBetrag")] = steuer;
        row[QStringLiteral("NettoBetrag")] = summe - steuer;
    }
}

// The print components are QObject children of this object, which is itself a child of the booking
// module; quDruckBuchung fetches the single booking row given by :BuchNr.
TBuchungDruck::TBuchungDruck(TDMBuchung* owner) : QObject(owner), m_buchung(owner)
{
    setObjectName(QStringLiteral("BuchungDruck"));
    quDruckBuchung = new TQuery(this);
    quDruckBuchung->setObjectName(QStringLiteral("quDruckBuchung"));
    quDruckBuchung->SetDatabaseName(QStringLiteral("dbHotel"));
    quDruckBuchung->SQL().SetText(
        QStringLiteral("SELECT *\nFROM \"Buchung.DB\" Buchung\nWHERE (Buchung.Nummer = :BuchNr)"));
    // Calculated fields filled by quDruckBuchungCalcFields: seven address lines, the gross in the
    // second currency, three totals, and a rate and a tax sum for each key 0..9.
    for (int i = 1; i <= 7; ++i)
        quDruckBuchung->AddCalcField(QStringLiteral("AdressZeile%1").arg(i), TFieldType::ftString, 100);
    quDruckBuchung->AddCalcField(QStringLiteral("BruttoZweitWaehrung"), TFieldType::ftFloat)
        ->SetDisplayFormat(QStringLiteral("#.,00"));
    for (const char* sum : {"Summe-Netto", "Summe-Brutto", "Summe-MwSt"})
        quDruckBuchung->AddCalcField(QString::fromLatin1(sum), TFieldType::ftCurrency);
    for (int i = 0; i <= 9; ++i) {
        quDruckBuchung->AddCalcField(QStringLiteral("StSatz%1").arg(i), TFieldType::ftFloat);
        quDruckBuchung->AddCalcField(QStringLiteral("StSumme%1").arg(i), TFieldType::ftFloat);
    }
    quDruckBuchung->OnCalcFields = [this](TDataSet* ds) { quDruckBuchungCalcFields(ds); };
    dsDruckBuchung = source(this, "dsDruckBuchung", quDruckBuchung);

    tbDruckKunde = readOnlyTable(this, "tbDruckKunde", "KUNDE.DB");
    tbDruckAnrede = readOnlyTable(this, "tbDruckAnrede", "ANREDE.DB");
    tbDruckLand = readOnlyTable(this, "tbDruckLand", "LAND.DB");

    // This data set reads owner's DruckPositionen list, not a table, when it opens.
    DruckPositionen = new TPositionenDataSet(owner, this);
    DruckPositionen->setObjectName(QStringLiteral("DruckPositionen"));
    DruckPositionen->SetDatabaseName(QStringLiteral("dbHotel"));
    dsDruckBuchungDet = source(this, "dsDruckBuchungDet", DruckPositionen);
    tbDruckZimmer = readOnlyTable(this, "tbDruckZimmer", "ZIMMER.DB");
    tbDruckKategorie = readOnlyTable(this, "tbDruckKategorie", "ZIMMTYP.DB");
    tbDruckStdLst = readOnlyTable(this, "tbDruckStdLst", "STDLEIST.DB");
    tbDruckZusLst = readOnlyTable(this, "tbDruckZusLst", "ZUSLEIST.DB");

    // The report calls these handlers to publish the header variables and, for each row, the
    // fields.
    LL.setVariablesHandler([this](ReportJob& job) { LLDefineVariables(job); });
    LL.setFieldsHandler([this](ReportJob& job, bool design, int& percentage, bool& last) {
        LLDefineFields(job, design, percentage, last);
    });
}

TBuchungDruck::~TBuchungDruck() = default;

bool TBuchungDruck::locate(TTable* table, const char* keyField, const QVariant& key)
{
    // A null key is never looked up and counts as not found.
    return !key.isNull() && table->Locate(QString::fromUtf8(keyField), key);
}

// Works on the current row of tbBelegung. When its room is missing, it shows an error message and
// returns false, so the caller stops.
bool TBuchungDruck::appendRoomRow()
{
    TTable* belegung = m_buchung->tbBelegung;
    TTable* zimmer = m_buchung->tbZimm;
    const auto bel = [belegung](const char* name) { return belegung->FieldByName(QString::fromUtf8(name)); };
    const auto zim = [zimmer](const char* name) { return zimmer->FieldByName(QString::fromUtf8(name)); };
    const int zimmerNr = bel("Zimmer-Nr.")->AsInteger();
    if (!zimmer->Locate(QStringLiteral("Nummer"), zimmerNr)) {
        MessageDlg(SZimmerFehlt.arg(zimmerNr).arg(bel("Buch-Nr.")->AsInteger()), mtError, mbOK);
        return false;
    }
    const TDateTime von = bel("Belegt von")->AsDateTime();
    const TDateTime bis = bel("Belegt bis")->AsDateTime();
    const double intervall = zim("AbrArtInt")->AsFloat();
    const int personen = bel("Personenzahl")->AsInteger();
    // The number of billing intervals between von and bis, based on the room's interval.
    const int anzahl = CalcAnzahl(von, bis, intervall);

    QString text = Trim(zim("Rechnungstext")->AsString());
    // Without an invoice text, the room number and type are used instead.
    if (text.isEmpty())
        text = QStringLiteral("Zimmer %1 (%2)").arg(zimmerNr).arg(zim("Typ")->AsString());
    if (personen > 0)
        text += QStringLiteral(" / %1 Pers.").arg(personen);

    QStringList gaeste;
    TTable* wohnt = m_buchung->tbWohnt;
    // Walks every row that tbWohnt holds at this time, then rewinds it to the first.
    for (wohnt->First(); !wohnt->Eof(); wohnt->Next()) {
        const auto w = [wohnt](const char* name) { return wohnt->FieldByName(QString::fromUtf8(name))->AsString(); };
        gaeste << Trim(w("Anredetext") + QLatin1Char(' ') + Trim(w("Vorname") + QLatin1Char(' ') + w("Name")));
    }
    wohnt->First();

    QVariantMap row;
    row[QStringLiteral("Buch-Nr.")] = bel("Buch-Nr.")->AsInteger();
    row[QStringLiteral("Knd-Nr.")] = bel("Knd-Nr.")->AsInteger();
    row[QStringLiteral("Zimmer-Nr.")] = zimmerNr;
    row[QStringLiteral("Leistung-Nr.")] = 0;
    row[QStringLiteral("Text")] = text;
    row[QStringLiteral("Datum")] = m_buchung->tbBuchung->FieldByName(QStringLiteral("Reserv.-Datum"))->Value();
    row[QStringLiteral("DatumVon")] = von;
    row[QStringLiteral("DatumBis")] = bis;
    row[QStringLiteral("Anzahl")] = anzahl;
    row[QStringLiteral("Pos-Art")] = 0;
    row[QStringLiteral("Netto")] = zim("Netto")->AsBoolean();
    row[QStringLiteral("StKZ")] = zim("StKz")->Value();
    // The per-person prices times the number of persons, plus the room prices: 2 persons at a
    // per-person sum of 30.00 and a room sum of 50.00 give 110.00.
    row[QStringLiteral("Summe")] =
        personen * CalcSumme(anzahl, zim("Saisonpreis p.P.")->AsFloat(), zim("Normalpreis p.P.")->AsFloat(), von, intervall)
        + CalcSumme(anzahl, zim("Saisonpreis")->AsFloat(), zim("Normalpreis")->AsFloat(), von, intervall);
    row[QStringLiteral("Personenzahl")] = personen;
    // Cut to the field's 2000 characters; the first form puts one guest per line, the second joins
    // the guests with "; ".
    row[QStringLiteral("Gast_Liste")] = gaeste.join(QStringLiteral("\r\n")).left(2000);
    row[QStringLiteral("Gast_Liste_Linear")] = gaeste.join(QStringLiteral("; ")).left(2000);
    CalcPositionSteuer(row);
    m_buchung->DruckPositionen << row;
    return true;
}

// Adds a row for every record that services holds, with posArt marking the kind; the service's own
// date fills all three date columns.
void TBuchungDruck::appendServiceRows(TTable* services, int posArt, const char* serviceNumberField)
{
    for (services->First(); !services->Eof(); services->Next()) {
        const auto f = [services](const char* name) { return services->FieldByName(QString::fromUtf8(name)); };
        const QVariant datum = f("Datum/Zeit")->Value();
        QVariantMap row;
        row[QStringLiteral("Buch-Nr.")] = f("Buch-Nr.")->AsInteger();
        row[QStringLiteral("Knd-Nr.")] = f("Knd-Nr.")->AsInteger();
        row[QStringLiteral("Zimmer-Nr.")] = f("Zimmer-Nr.")->AsInteger();
        row[QStringLiteral("Leistung-Nr.")] = f(serviceNumberField)->AsInteger();
        row[QStringLiteral("Text")] = f("Bezeichnung")->AsString();
        row[QStringLiteral("Datum")] = datum;
        row[QStringLiteral("DatumVon")] = datum;
        row[QStringLiteral("DatumBis")] = datum;
        row[QStringLiteral("Anzahl")] = f("Anzahl")->AsInteger();
        row[QStringLiteral("Pos-Art")] = posArt;
        row[QStringLiteral("Netto")] = f("Netto")->AsBoolean();
        row[QStringLiteral("StKZ")] = f("StKZ")->Value();
        row[QStringLiteral("Summe")] = f("Summe")->AsFloat();
        row[QStringLiteral("Personenzahl")] = 0;
        row[QStringLiteral("Gast_Liste")] = QString();
        row[QStringLiteral("Gast_Liste_Linear")] = QString();
        CalcPositionSteuer(row);
        m_buchung->DruckPositionen << row;
    }
}

// Leftovers of an earlier run are cleared first, and the tax rates are set to today's date.
bool TBuchungDruck::PrepareBuchungDruck()
{
    CloseBuchungDruck();
    DM->MwstSaetze->SetDate(Date());

    TTable* belegung = m_buchung->tbBelegung;
    // The bookmark brings tbBelegung back to the row that was current; DisableControls keeps bound
    // controls still while the table is walked.
    const TBookmark current = belegung->GetBookmark();
    belegung->DisableControls();
    bool complete = true;
    try {
        for (belegung->First(); !belegung->Eof(); belegung->Next()) {
            if (!appendRoomRow()) {
                complete = false;
                break;
            }
            // Services follow their occupancy's room row: standard ones as kind 1, additional ones
            // as kind 2.
            appendServiceRows(m_buchung->tbLstStd, 1, "Std-Leistung-Nr.");
            appendServiceRows(m_buchung->tbLstZus, 2, "Zus-Leistung-Nr.");
        }
        if (!current.IsNull() && belegung->BookmarkValid(current))
            belegung->GotoBookmark(current);
    } catch (...) {
        // On any exception the controls come back and the prepared state is cleared before the
        // exception is rethrown.
        belegung->EnableControls();
        CloseBuchungDruck();
        throw;
    }
    belegung->EnableControls();
    if (!complete) {
        CloseBuchungDruck();
        return false;
    }

    // The customer, salutation and country tables open before the query, because opening the query
    // runs quDruckBuchungCalcFields, which looks up these tables and sums the rows collected
    // above.
    try {
        DruckPositionen->Open();
        for (TTable* t : {tbDruckKunde, tbDruckAnrede, tbDruckLand})
            t->Open();
        quDruckBuchung->ParamByName(QStringLiteral("BuchNr"))
            .SetAsInteger(m_buchung->tbBuchung->FieldByName(QStringLiteral("Nummer"))->AsInteger());
        quDruckBuchung->Open();
        // Salutation and country are looked up only for a customer that was found; the flags tell
        // LLDefineVariables which data sets to publish empty.
        m_kundeFound = !quDruckBuchung->Eof() && locate(tbDruckKunde, "Nummer", quDruckBuchung->FieldByName(QStringLiteral("Knd-Nr."))->Value());
        m_anredeFound = m_kundeFound && locate(tbDruckAnrede, "Kuerzel", tbDruckKunde->FieldByName(QStringLiteral("Anrede"))->Value());
        m_landFound = m_kundeFound && locate(tbDruckLand, "Kuerzel", tbDruckKunde->FieldByName(QStringLiteral("Land"))->Value());
        // Starts the report rows at the first one.
        DruckPositionen->First();
        for (TTable* t : {tbDruckZimmer, tbDruckKategorie, tbDruckStdLst, tbDruckZusLst})
            t->Open();
    } catch (...) {
        CloseBuchungDruck();
        throw;
    }
    return true;
}

void TBuchungDruck::CloseBuchungDruck()
{
    // Closes every data set that this object opens and empties the list, so the next prepare
    // starts fresh.
    for (TDataSet* ds : std::initializer_list<TDataSet*>{tbDruckZimmer, tbDruckKategorie, tbDruckStdLst, tbDruckZusLst,
                                                          quDruckBuchung, tbDruckKunde, tbDruckAnrede, tbDruckLand,
                                                          DruckPositionen})
        ds->Close();
    m_kundeFound = m_anredeFound = m_landFound = false;
    m_buchung->DruckPositionen.clear();
}

// Runs for the header row when quDruckBuchung opens: fills the address lines from the customer and
// the totals from all collected rows.
void TBuchungDruck::quDruckBuchungCalcFields(TDataSet* ds)
{
    const auto set = [ds](const QString& name, const QVariant& v) { ds->FieldByName(name)->SetValue(v); };
    for (int i = 1; i <= 7; ++i)
        set(QStringLiteral("AdressZeile%1").arg(i), QString());
    // The looked-up values come back in the listed order: 0 Anrede, 1 Vorname, 2 Name, 3
    // Namenszusatz, 4 Strasse, 5 Hausnr., 6 Plz., 7 Ort, 8 Land.
    const QVariant kunde = tbDruckKunde->Active()
        ? tbDruckKunde->Lookup(QStringLiteral("Nummer"), ds->FieldByName(QStringLiteral("Knd-Nr."))->Value(),
                               QStringLiteral("Anrede;Vorname;Name;Namenszusatz;Strasse;Hausnr.;Plz.;Ort;Land"))
        : QVariant();
    if (kunde.isValid()) {
        const QVariantList k = kunde.toList();
        const auto text = [&k](int i) { return k.value(i).toString(); };
        if (tbDruckAnrede->Active() && !k.value(0).isNull())
            set(QStringLiteral("AdressZeile1"),
                tbDruckAnrede->Lookup(QStringLiteral("Kuerzel"), k.value(0), QStringLiteral("Anredetext")).toString());
        set(QStringLiteral("AdressZeile2"), joinTrimmed(text(1), text(2)));
        set(QStringLiteral("AdressZeile3"), Trim(text(3)));
        set(QStringLiteral("AdressZeile5"), joinTrimmed(text(4), text(5)));
        set(QStringLiteral("AdressZeile6"), joinTrimmed(text(6), text(7)));
        if (tbDruckLand->Active() && !k.value(8).isNull())
            set(QStringLiteral("AdressZeile7"),
                tbDruckLand->Lookup(QStringLiteral("Kuerzel"), k.value(8), QStringLiteral("Name")).toString());
    }

    // The totals add up the rows' rounded amounts; the tax per key counts only keys that
    // TMwst::IsValidStKz accepts.
    double netto = 0, brutto = 0, mwst = 0;
    double perKey[10] = {};
    for (const QVariantMap& row : std::as_const(m_buchung->DruckPositionen)) {
        netto += row.value(QStringLiteral("NettoBetrag")).toDouble();
        brutto += row.value(QStringLiteral("BruttoBetrag")).toDouble();
        const double st = row.value(QStringLiteral("StBetrag")).toDouble();
        mwst += st;
        const int key = keyOf(row.value(QStringLiteral("StKZ")));
        if (TMwst::IsValidStKz(key))
            perKey[key] += st;
    }
    // sums of whole cents, kept whole
    set(QStringLiteral("Summe-Netto"), RoundToCent(netto));
    set(QStringLiteral("Summe-Brutto"), RoundToCent(brutto));
    set(QStringLiteral("Summe-MwSt"), RoundToCent(mwst));
    // Each key's rate comes from the tax table, whether or not any row uses that key.
    for (int k = 0; k <= 9; ++k) {
        set(QStringLiteral("StSumme%1").arg(k), RoundToCent(perKey[k]));
        set(QStringLiteral("StSatz%1").arg(k), DM->MwstSaetze->GetSatz(k));
    }
    set(QStringLiteral("BruttoZweitWaehrung"), ToZweitWaehrung(RoundToCent(brutto)));
}

// The hourglass covers only the preparation; false means a room was missing and nothing was
// printed.
bool TBuchungDruck::PrintBuchung()
{
    bool prepared = false;
    {
        TCursorGuard cursor(crHourGlass);
        prepared = PrepareBuchungDruck();
    }
    if (!prepared)
        return false;
    try {
        // The row count and index for the report are set before it runs.
        PrintRecordCount = static_cast<int>(m_buchung->DruckPositionen.size());
        PrintRecordIndex = 0;
        DMDruck->PrintReport(kReportName, LL);
    } catch (...) {
        CloseBuchungDruck();
        throw;
    }
    CloseBuchungDruck();
    return true;
}

void TBuchungDruck::LLDefineVariables(ReportJob& job)
{
    if (DMDruck)
        DMDruck->DefineStandardVariables(job);
    // Without a header row every data set is published empty; customer, salutation and country are
    // also published empty when PrepareBuchungDruck did not find them.
    const bool empty = !quDruckBuchung->Active() || quDruckBuchung->Eof();
    LLDefineDataSetVars(job, QStringLiteral("Kopf"), quDruckBuchung, empty);
    LLDefineDataSetVars(job, QStringLiteral("Kunde"), tbDruckKunde, empty || !m_kundeFound);
    LLDefineDataSetVars(job, QStringLiteral("Anrede"), tbDruckAnrede, empty || !m_anredeFound);
    LLDefineDataSetVars(job, QStringLiteral("Land"), tbDruckLand, empty || !m_landFound);
}

void TBuchungDruck::LLDefineFields(ReportJob& job, bool isDesignMode, int& percentage, bool& isLastRecord)
{
    // Past the last row every value is null, so no lookup is tried and all four data sets are
    // published empty.
    const bool atEnd = DruckPositionen->Eof();
    const auto value = [this, atEnd](const char* name) {
        return atEnd ? QVariant() : DruckPositionen->FieldByName(QString::fromUtf8(name))->Value();
    };
    // Each lookup table is placed on the current row's room, that room's category and the row's
    // service number; both service tables are searched with the same number.
    const bool zimmer = !atEnd && tbDruckZimmer->Active() && locate(tbDruckZimmer, "Nummer", value("Zimmer-Nr."));
    const bool kategorie = zimmer && tbDruckKategorie->Active()
        && locate(tbDruckKategorie, "Kuerzel", tbDruckZimmer->FieldByName(QStringLiteral("Typ"))->Value());
    const bool stdLst = !atEnd && tbDruckStdLst->Active() && locate(tbDruckStdLst, "Nummer", value("Leistung-Nr."));
    const bool zusLst = !atEnd && tbDruckZusLst->Active() && locate(tbDruckZusLst, "Nummer", value("Leistung-Nr."));

    LLDefineDataSetFields(job, QStringLiteral("Zimmer"), tbDruckZimmer, !zimmer);
    LLDefineDataSetFields(job, QStringLiteral("Kategorie"), tbDruckKategorie, !kategorie);
    LLDefineDataSetFields(job, QStringLiteral("Standardleistung"), tbDruckStdLst, !stdLst);
    LLDefineDataSetFields(job, QStringLiteral("Zusatzleistung"), tbDruckZusLst, !zusLst);

    QString satzart = QStringLiteral("L");
    // Kind 1 prints as "S", 2 as "Z" and 3 as "T"; a room row (0), or any other kind, prints as
    // "L".
    switch (atEnd ? 0 : value("Pos-Art").toInt()) {
    case 1: satzart = QStringLiteral("S"); break;
    case 2: satzart = QStringLiteral("Z"); break;
    case 3: satzart = QStringLiteral("T"); break;
    default: break;
    }
    LLDefineFieldText(job, QStringLiteral("Satzart"), satzart);

    // The row itself last: publishing it also moves on to the next one.
    PrintDataSetRow(job, QStringLiteral("Position"), DruckPositionen, isDesignMode, percentage, isLastRecord);
}

// Reuses a TBuchungDruck that is a direct child of buchung and creates one on first use; it stays
// owned by buchung.
bool PrintBuchungsbestaetigung(TDMBuchung* buchung)
{
    auto* druck = buchung->findChild<TBuchungDruck*>(QString(), Qt::FindDirectChildrenOnly);
    if (!druck)
        druck = new TBuchungDruck(buchung);
    return druck->PrintBuchung();
}
