/*
 * Prints one invoice through the report job LL. quRechnung selects the invoice by number, and
 * tbRechDet follows it as the master-detail list of positions. Calculated fields supply the
 * address lines, the payment text, the totals, each position's net, gross and tax amounts and its
 * room guests. PrintRechnung opens the invoice and hands LL to the print manager. LL then calls
 * LLDefineVariables once for the header and LLDefineFields for each position; the position's
 * detail group tables are ranged on its keys through follow. The ranges (m_followed), the guests
 * of a booking and the salutation texts are cached per invoice and forgotten on each open and each
 * reset. The global DMRechnungDruck points at the instance made by CreateDMRechnungDruck.
 */
#include "DMRechDruck.h"

#include "Cursors.h"
#include "DBTables.h"
#include "DMRechnung.h"
#include "Datenbank.h"
#include "DruckManager.h"
#include "Pricing.h"
#include "ReportBinding.h"

TDMRechnungDruck* DMRechnungDruck = nullptr;

namespace {

const QString kBuchNr = QStringLiteral("Buch-Nr.");
const QString kKndNr = QStringLiteral("Knd-Nr.");
// This is the declared size of both guest list fields. The joined lists are cut to this size so
// that they fit.
constexpr int kListMax = 2000;

// Every table is read-only on the alias dbHotel. The index fields are the key that follow and
// guestsOf range on.
TTable* newTable(QObject* owner, const char* component, const char* tableName, const char* indexFields)
{
    auto* table = new TTable(owner);
    table->setObjectName(QString::fromLatin1(component));
    table->SetDatabaseName(QStringLiteral("dbHotel"));
    table->SetTableName(QString::fromUtf8(tableName));
    table->SetIndexFieldNames(QString::fromUtf8(indexFields));
    table->SetReadOnly(true);
    return table;
}

// Each part trimmed before joining, the joined line trimmed again.
QString joinTrimmed(const QString& a, const QString& b)
{
    // "Berg " and "5" give "Berg 5", and " Hauptstr " and "" give "Hauptstr", because the outer
    // trim removes the joining space.
    return (a.trimmed() + QLatin1Char(' ') + b.trimmed()).trimmed();
}

} // namespace

TDMRechnungDruck::TDMRechnungDruck(QObject* owner) : QObject(owner)
{
    setObjectName(QStringLiteral("DMRechnungDruck"));
    quRechnung = new TQuery(this);
    quRechnung->setObjectName(QStringLiteral("quRechnung"));
    quRechnung->SetDatabaseName(QStringLiteral("dbHotel"));
    quRechnung->SQL().Add(QStringLiteral("SELECT *"));
    quRechnung->SQL().Add(QStringLiteral("FROM \"Rechnung.DB\" Rechnung"));
    quRechnung->SQL().Add(QStringLiteral("WHERE (Rechnung.Nummer = :RechNr)"));
    dsRechnung = new TDataSource(this);
    dsRechnung->setObjectName(QStringLiteral("dsRechnung"));
    dsRechnung->SetDataSet(quRechnung);

    tbRechDet = newTable(this, "tbRechDet", "RechDet.db", "RNr");
    // The positions shown are those whose RNr equals the current invoice's Nummer.
    tbRechDet->SetMasterSource(dsRechnung);
    tbRechDet->SetMasterFields(QStringLiteral("Nummer"));
    dsRechDet = new TDataSource(this);
    dsRechDet->setObjectName(QStringLiteral("dsRechDet"));
    dsRechDet->SetDataSet(tbRechDet);
    // The detail groups are positioned for each position as it is handed over.
    tbDruckZimmer = newTable(this, "tbDruckZimmer", "ZIMMER.DB", "Nummer");
    tbDruckKategorie = newTable(this, "tbDruckKategorie", "ZIMMTYP.DB", "Kuerzel");
    tbDruckBelegung = newTable(this, "tbDruckBelegung", "BELEGUNG.DB", "Buch-Nr.;Knd-Nr.;Zimmer-Nr.");
    tbDruckLstStd = newTable(this, "tbDruckLstStd", "LSTSTD.DB", "Nummer");
    tbDruckLstZus = newTable(this, "tbDruckLstZus", "LSTZUS.DB", "Nummer");
    tbDruckStdLst = newTable(this, "tbDruckStdLst", "STDLEIST.DB", "Nummer");
    tbDruckZusLst = newTable(this, "tbDruckZusLst", "ZUSLEIST.DB", "Nummer");
    tbDruckWohnt = newTable(this, "tbDruckWohnt", "wohnt.db", "Buch-Nr.;Knd-Nr.;Zimmer-Nr.;Person-Nr.");
    // When one of these groups closes, its remembered range is dropped, so follow sets it again
    // once the table is open.
    for (TTable* group : {tbDruckZimmer, tbDruckKategorie, tbDruckBelegung, tbDruckLstStd, tbDruckLstZus, tbDruckStdLst,
                          tbDruckZusLst})
        group->AfterClose = [this](TDataSet* ds) { m_followed.remove(static_cast<TTable*>(ds)); };

    // These lookup fields take the customer name, the country name and the salutation text from
    // the main module's tables by key.
    quRechnung->AddLookupField(QStringLiteral("Kundenname"), TFieldType::ftString, 50, DM->tbKunde, kKndNr,
                               QStringLiteral("Nummer"), QStringLiteral("Name"));
    quRechnung->AddLookupField(QStringLiteral("Landtext"), TFieldType::ftString, 30, DM->tbLand, QStringLiteral("Land"),
                               QStringLiteral("Kuerzel"), QStringLiteral("Name"));
    quRechnung->AddLookupField(QStringLiteral("Anredetext"), TFieldType::ftString, 30, DM->tbAnrede,
                               QStringLiteral("Anrede"), QStringLiteral("Kuerzel"), QStringLiteral("Anredetext"));
    // quRechnungCalcFields fills the seven address lines.
    for (int i = 1; i <= 7; ++i)
        quRechnung->AddCalcField(QStringLiteral("AdressZeile%1").arg(i), TFieldType::ftString, 100);
    quRechnung->AddCalcField(QStringLiteral("ZahlArtText"), TFieldType::ftString, 50);
    quRechnung->AddCalcField(QStringLiteral("SaldoZweitWaehrung"), TFieldType::ftFloat)->SetDisplayFormat(QStringLiteral("#.,00"));
    // the totals after the discount and the form of prices the invoice was made in
    quRechnung->AddCalcField(QStringLiteral("Gesamt-Netto"), TFieldType::ftCurrency);
    quRechnung->AddCalcField(QStringLiteral("Gesamt-Brutto"), TFieldType::ftCurrency);
    quRechnung->AddCalcField(QStringLiteral("Nettopreise"), TFieldType::ftBoolean);
    quRechnung->OnCalcFields = [this](TDataSet* ds) { quRechnungCalcFields(ds); };

    tbRechDet->AddCalcField(QStringLiteral("StSatz"), TFieldType::ftFloat);
    for (const char* name : {"NettoBetrag", "BruttoBetrag", "StBetrag", "Netto_Einzel", "Brutto_Einzel", "Steuer_Einzel"})
        tbRechDet->AddCalcField(QString::fromLatin1(name), TFieldType::ftCurrency);
    tbRechDet->AddCalcField(QStringLiteral("Gast_Anredetext"), TFieldType::ftString, 30);
    tbRechDet->AddCalcField(QStringLiteral("Gast_Vorname"), TFieldType::ftString, 30);
    tbRechDet->AddCalcField(QStringLiteral("Gast_Name"), TFieldType::ftString, 50);
    tbRechDet->AddCalcField(QStringLiteral("Gast_Namekomplett"), TFieldType::ftString, 61);
    tbRechDet->AddCalcField(QStringLiteral("Gast_Liste"), TFieldType::ftString, kListMax);
    tbRechDet->AddCalcField(QStringLiteral("Gast_Liste_Linear"), TFieldType::ftString, kListMax);
    for (const char* name : {"Belegung_BuchNr", "Belegung_KndNr", "Belegung_ZimmerNr"})
        tbRechDet->AddCalcField(QString::fromLatin1(name), TFieldType::ftInteger);
    tbRechDet->OnCalcFields = [this](TDataSet* ds) { tbRechDetCalcFields(ds); };

    LL.options().sortVariables = true;
    // LL asks for the variables once per run and for the fields once per record.
    LL.setVariablesHandler([this](ReportJob& job) { LLDefineVariables(job); });
    LL.setFieldsHandler([this](ReportJob& job, bool isDesignMode, int& percentage, bool& isLastRecord) {
        LLDefineFields(job, isDesignMode, percentage, isLastRecord);
    });

    // OpenTables throws on failure, so a module whose tables cannot be opened is never
    // constructed.
    OpenTables();
}

TDMRechnungDruck::~TDMRechnungDruck()
{
    // The global is cleared only while it still points at this instance, so a newer instance stays
    // registered.
    if (DMRechnungDruck == this)
        DMRechnungDruck = nullptr;
}

void TDMRechnungDruck::OpenTables()
{
    QString errorText;
    // The table's error text is carried into the EDatabaseError.
    if (!OpenAllTables(this, errorText))
        throw EDatabaseError(QStringLiteral("Tabelle konnte nicht geöffnet werden. Fehler: %1").arg(errorText));
}

void TDMRechnungDruck::ResetTables()
{
    // Tables that a failed run left closed are reopened here; non-tables and open tables are
    // skipped.
    for (QObject* child : children()) {
        auto* table = qobject_cast<TTable*>(child);
        if (!table || table->Active())
            continue;
        try {
            table->Open();
        } catch (const std::exception&) {
            // the next print run opens it again or reports it
        }
    }
    // Closing the invoice and forgetting the caches makes the next OpenRechnung start from
    // nothing.
    quRechnung->Close();
    forgetReads();
}

void TDMRechnungDruck::forgetReads()
{
    // The remembered ranges, the guests and the salutation texts all belong to one invoice, so
    // they are dropped together.
    m_followed.clear();
    m_guestsRead = false;
    m_guests.clear();
    m_anreden.clear();
}

void TDMRechnungDruck::OpenRechnung(int nummer)
{
    m_imHundert.Forget(); // the rates as they are now
    forgetReads();
    quRechnung->Close();
    // Tables are opened again here because ResetTables may have left some of them closed.
    OpenTables();
    quRechnung->ParamByName(QStringLiteral("RechNr")).SetAsInteger(nummer);
    quRechnung->Open();
    tbRechDet->First();
}

void TDMRechnungDruck::PrintRechnung(int nummer)
{
    // The hourglass cursor is shown for the whole print, including the failure path.
    TCursorGuard cursor(crHourGlass);
    try {
        OpenRechnung(nummer);
        PrintRecordCount = tbRechDet->RecordCount();
        PrintRecordIndex = 0;
        if (!DMDruck)
            throw Exception(QStringLiteral("Der Druck ist nicht verfügbar."));
        DMDruck->PrintReport(QStringLiteral("Rechnung"), LL);
    } catch (...) {
        // Tables are reset on failure as well as on success, and the error is passed on unchanged.
        ResetTables();
        throw;
    }
    ResetTables();
}

// ---------------------------------------------------------------- computed fields

void TDMRechnungDruck::quRechnungCalcFields(TDataSet* ds)
{
    auto text = [ds](const char* name) { return ds->FieldByName(QString::fromUtf8(name))->AsString(); };
    auto set = [ds](int line, const QString& value) {
        ds->FieldByName(QStringLiteral("AdressZeile%1").arg(line))->SetAsString(value);
    };
    set(1, text("Anredetext").trimmed());
    if (ds->FieldByName(QStringLiteral("AnschriftenTyp"))->AsInteger() != 0) {
        set(2, text("Name1").trimmed());
        set(3, text("Name2").trimmed());
        set(4, text("Name3").trimmed());
    } else {
        set(2, joinTrimmed(text("Name2"), text("Name1")));
        set(3, text("Name3").trimmed());
        set(4, QString());
    }
    set(5, joinTrimmed(text("Strasse"), text("Hausnr.")));
    set(6, joinTrimmed(text("Plz."), text("Ort")));
    set(7, text("Landtext"));
    QString zahlArt;
    GetZahlArtText(ds->FieldByName(QStringLiteral("Zahlungsart"))->AsInteger(), zahlArt);
    ds->FieldByName(QStringLiteral("ZahlArtText"))->SetAsString(zahlArt);
    ds->FieldByName(QStringLiteral("SaldoZweitWaehrung"))->SetAsFloat(ToZweitWaehrung(ds->FieldByName(QStringLiteral("Saldo"))->AsFloat()));
    const TRechnungGesamt gesamt = RechnungGesamt(ds, true);
    ds->FieldByName(QStringLiteral("Gesamt-Netto"))->SetAsFloat(gesamt.gesamtNetto);
    ds->FieldByName(QStringLiteral("Gesamt-Brutto"))->SetAsFloat(gesamt.gesamtBrutto);
    ds->FieldByName(QStringLiteral("Nettopreise"))->SetAsBoolean(gesamt.netto);
}

void TDMRechnungDruck::tbRechDetCalcFields(TDataSet* ds)
{
    auto field = [ds](const char* name) { return ds->FieldByName(QString::fromUtf8(name)); };
    // The invoice's own rate snapshot and the position's own net flag, as its totals were made.
    TField* stKz = field("StKZ");
    const int k = stKz->AsInteger();
    const bool haveInvoice = quRechnung->Active() && !quRechnung->Eof();
    const TDateTime datum = haveInvoice ? quRechnung->FieldByName(QStringLiteral("Datum"))->AsDateTime() : 0;
    // The rate comes from the header field StSatz0 to StSatz9 chosen by StKZ; for example, StKZ 2
    // reads StSatz2. A null key, a key outside 0..9 or a missing invoice gives a rate of 0.
    const double satz = stKz->IsNull() || k < 0 || k > 9 || !haveInvoice
                            ? 0.0
                            : quRechnung->FieldByName(QStringLiteral("StSatz%1").arg(k))->AsFloat();
    // without an invoice the rate is 0, whatever its kind: the rates of day 0 are not read
    const TPositionsBetrag b = PositionsBetragInCent(field("Summe")->AsFloat(), field("Netto")->AsBoolean(), satz,
                                                    haveInvoice ? m_imHundert(k, datum) : true);
    field("StSatz")->SetAsFloat(satz);
    field("NettoBetrag")->SetAsFloat(b.netto);
    field("BruttoBetrag")->SetAsFloat(b.brutto);
    field("StBetrag")->SetAsFloat(b.steuer);
    const int anzahl = field("Anzahl")->AsInteger();
    // A quantity of 0 gives unit amounts of 0 instead of a division by zero; a net amount of 30.00
    // with Anzahl 3 gives 10.00.
    field("Netto_Einzel")->SetAsFloat(anzahl != 0 ? b.netto / anzahl : 0.0);
    field("Brutto_Einzel")->SetAsFloat(anzahl != 0 ? b.brutto / anzahl : 0.0);
    field("Steuer_Einzel")->SetAsFloat(anzahl != 0 ? b.steuer / anzahl : 0.0);

    const QVariant buchNr = haveInvoice ? quRechnung->FieldByName(kBuchNr)->Value() : QVariant();
    const QVariant kndNr = haveInvoice ? quRechnung->FieldByName(kKndNr)->Value() : QVariant();
    // Only Pos-Art 0 positions carry a room number, taken from their ID; all other kinds get room
    // 0.
    const bool zimmerPosition = field("Pos-Art")->AsInteger() == 0;
    const int zimmerNr = zimmerPosition ? field("ID")->AsInteger() : 0;
    field("Belegung_BuchNr")->SetValue(buchNr);
    field("Belegung_KndNr")->SetValue(kndNr);
    field("Belegung_ZimmerNr")->SetAsInteger(zimmerNr);
    // The guest fields are cleared on every calculation, so a previous position's guests never
    // remain on a non-room position.
    for (const char* name : {"Gast_Anredetext", "Gast_Vorname", "Gast_Name", "Gast_Namekomplett", "Gast_Liste", "Gast_Liste_Linear"})
        field(name)->Clear();
    // without an invoice there is no position, only an empty buffer
    if (!zimmerPosition || !haveInvoice || !tbDruckWohnt->Active())
        return;
    // The booking's guests are read once and are then served from m_guests for each room position.
    const QList<Gast>& guests = guestsOf(buchNr, kndNr, zimmerNr);
    if (!guests.isEmpty()) {
        const Gast& first = guests.front();
        // The salutation is cut to 30 characters, the size of its field. Only the first guest
        // fills the single-guest fields.
        field("Gast_Anredetext")->SetAsString(first.anrede.left(30));
        field("Gast_Vorname")->SetAsString(first.vorname);
        field("Gast_Name")->SetAsString(first.name);
        field("Gast_Namekomplett")->SetAsString(joinTrimmed(first.vorname, first.name));
    }
    QStringList entries;
    for (const Gast& gast : guests)
        entries << joinTrimmed(gast.anrede, joinTrimmed(gast.vorname, gast.name));
    // The list uses CR LF for a multi-line field and "; " for a single line; both are cut to
    // kListMax.
    field("Gast_Liste")->SetAsString(entries.join(QStringLiteral("\r\n")).left(kListMax));
    field("Gast_Liste_Linear")->SetAsString(entries.join(QStringLiteral("; ")).left(kListMax));
}

// The whole booking's guests in one range of the index (Buch-Nr., Knd-Nr., Zimmer-Nr.,
// Person-Nr.): a room's guests come in the order a range on all three numbers gives.
const QList<TDMRechnungDruck::Gast>& TDMRechnungDruck::guestsOf(const QVariant& buchNr, const QVariant& kndNr, int zimmerNr)
{
    // A range on the first two index fields covers every room of the booking. One pass then groups
    // the guests by room number, and rows without a room are skipped.
    const QVariantList booking{buchNr, kndNr};
    if (!m_guestsRead || m_guestsOf != booking) {
        m_guests.clear();
        tbDruckWohnt->SetRange(booking, booking);
        TField* zimmer = tbDruckWohnt->FieldByName(QStringLiteral("Zimmer-Nr."));
        TField* anrede = tbDruckWohnt->FieldByName(QStringLiteral("Anrede"));
        TField* vorname = tbDruckWohnt->FieldByName(QStringLiteral("Vorname"));
        TField* name = tbDruckWohnt->FieldByName(QStringLiteral("Name"));
        for (tbDruckWohnt->First(); !tbDruckWohnt->Eof(); tbDruckWohnt->Next()) {
            if (!zimmer->IsNull())
                m_guests[zimmer->AsInteger()].append(Gast{anredeText(anrede->Value()), vorname->AsString(), name->AsString()});
        }
        m_guestsOf = booking;
        m_guestsRead = true;
    }
    // Rooms without guests get this static empty list. A returned reference into m_guests stays
    // valid only until a different booking is read.
    static const QList<Gast> none;
    const auto it = m_guests.constFind(zimmerNr);
    return it == m_guests.constEnd() ? none : *it;
}

QString TDMRechnungDruck::anredeText(const QVariant& kuerzel)
{
    for (const auto& [key, text] : m_anreden)
        if (key.typeId() == kuerzel.typeId() && key == kuerzel)
            return text;
    const QString text = DM->tbAnrede->Lookup(QStringLiteral("Kuerzel"), kuerzel, QStringLiteral("Anredetext")).toString();
    m_anreden.append({kuerzel, text});
    return text;
}

// ---------------------------------------------------------------- report events

void TDMRechnungDruck::LLDefineVariables(ReportJob& job)
{
    // Every run starts at the first position, also after a run that stopped half-way.
    if (tbRechDet->Active() && !job.isDesignMode())
        tbRechDet->First();
    // Each run counts its positions from zero.
    PrintRecordIndex = 0;
    if (DMDruck)
        DMDruck->DefineStandardVariables(job);
    // The header's fields are declared as empty when the query is closed or has no row.
    LLDefineDataSetVars(job, QStringLiteral("Kopf"), quRechnung, !quRechnung->Active() || quRechnung->Eof());
}

void TDMRechnungDruck::follow(TTable* table, const QVariantList& key)
{
    const auto it = m_followed.constFind(table);
    // SetRange is skipped when the same key is already set on an open table; a table that closed
    // has already lost its entry through AfterClose.
    if (it != m_followed.constEnd() && *it == key && table->Active())
        return;
    table->SetRange(key, key);
    m_followed.insert(table, key);
}

void TDMRechnungDruck::positionGroups(const ReportJob& job, bool isDesignMode)
{
    // the category hangs on the room, a catalogue entry on its booked service
    const auto shown = [&](const char* group) { return isDesignMode || job.isPrefixUsed(QString::fromLatin1(group)); };
    const bool atEnd = !tbRechDet->Active() || tbRechDet->Eof();
    // After the last position, room 0 and ID -1 serve as keys.
    const int zimmerNr = atEnd ? 0 : tbRechDet->FieldByName(QStringLiteral("Belegung_ZimmerNr"))->AsInteger();
    const QVariant id = atEnd ? QVariant(-1) : tbRechDet->FieldByName(QStringLiteral("ID"))->Value();
    // The room is positioned for Kategorie as well, because the category key is the room's Typ.
    // That is why the room must be ranged first.
    if (shown("Zimmer") || shown("Kategorie"))
        follow(tbDruckZimmer, {zimmerNr});
    if (shown("Kategorie"))
        follow(tbDruckKategorie, {tbDruckZimmer->Eof() ? QVariant(QString()) : tbDruckZimmer->FieldByName(QStringLiteral("Typ"))->Value()});
    if (shown("Belegung"))
        follow(tbDruckBelegung, {atEnd ? QVariant() : tbRechDet->FieldByName(QStringLiteral("Belegung_BuchNr"))->Value(),
                                 atEnd ? QVariant() : tbRechDet->FieldByName(QStringLiteral("Belegung_KndNr"))->Value(), zimmerNr});
    // The booked service is positioned for its catalogue group too, because the catalogue number
    // comes from it.
    if (shown("Standardleistung") || shown("Standardleistungsstamm"))
        follow(tbDruckLstStd, {id});
    if (shown("Zusatzleistung") || shown("Zusatzleistungsstamm"))
        follow(tbDruckLstZus, {id});
    if (shown("Standardleistungsstamm"))
        follow(tbDruckStdLst, {tbDruckLstStd->Eof() ? QVariant(-1) : tbDruckLstStd->FieldByName(QStringLiteral("Std-Leistung-Nr."))->Value()});
    if (shown("Zusatzleistungsstamm"))
        follow(tbDruckZusLst, {tbDruckLstZus->Eof() ? QVariant(-1) : tbDruckLstZus->FieldByName(QStringLiteral("Zus-Leistung-Nr."))->Value()});
}

void TDMRechnungDruck::LLDefineFields(ReportJob& job, bool isDesignMode, int& percentage, bool& isLastRecord)
{
    // The groups are ranged on the current position before their fields are declared.
    positionGroups(job, isDesignMode);
    const std::pair<const char*, TTable*> groups[] = {
        {"Zimmer", tbDruckZimmer},          {"Kategorie", tbDruckKategorie},
        {"Belegung", tbDruckBelegung},      {"Standardleistung", tbDruckLstStd},
        {"Zusatzleistung", tbDruckLstZus},  {"Standardleistungsstamm", tbDruckStdLst},
        {"Zusatzleistungsstamm", tbDruckZusLst},
    };
    for (const auto& [name, table] : groups)
        LLDefineDataSetFields(job, QString::fromLatin1(name), table, table->Eof());
    // Pos-Art 1, 2 and 3 give S, Z and T; Pos-Art 0, any other value, and having no position left
    // all give L.
    QString satzart = QStringLiteral("L");
    if (tbRechDet->Active() && !tbRechDet->Eof()) {
        switch (tbRechDet->FieldByName(QStringLiteral("Pos-Art"))->AsInteger()) {
        case 1: satzart = QStringLiteral("S"); break;
        case 2: satzart = QStringLiteral("Z"); break;
        case 3: satzart = QStringLiteral("T"); break;
        default: break;
        }
    }
    LLDefineFieldText(job, QStringLiteral("Satzart"), satzart);
    // The position's own fields follow the groups that hang on it.
    PrintDataSetRow(job, QStringLiteral("Position"), tbRechDet, isDesignMode, percentage, isLastRecord);
}

QObject* CreateDMRechnungDruck(QObject* owner)
{
    auto* module = new TDMRechnungDruck(owner);
    // The global is set so that it points at the instance just created.
    DMRechnungDruck = module;
    return module;
}
