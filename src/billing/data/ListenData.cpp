/*
 * Builds the queries behind the occupancy, guest, arrival, departure and booked-service lists.
 * Each Define function adds the fields, labels and display formats a list shows. Each Oeffne
 * function writes a SELECT for a period, appends an ORDER BY built from the index definitions in
 * the table catalogue, and reopens the query with its parameters bound. bindPeriod turns the
 * inclusive last day into the query's upper bound. The service lists fill their VAT fields row by
 * row in OnCalcFields, from a rate object the caller owns and may create later. DruckeListe prints
 * whichever list is open and then returns it to its former row.
 */
#include "ListenData.h"

#include "DBTables.h"
#include "DMRechnung.h"
#include "DruckManager.h"
#include "Exceptions.h"
#include "Mwst.h"
#include "SqlEngine.h"
#include "TableCatalogue.h"

#include <functional>

namespace {

const QString kDatumZeit = QStringLiteral("ddddd t");
const QString kJaNein = QStringLiteral("Ja;Nein");

const TableDef& tableDef(const QString& tableName)
{
    // The catalogue is built on the first call and kept for the rest of the program's run; later
    // lookups search this copy.
    static const QList<TableDef> catalogue = hotel_catalogue::Catalogue();
    const TableDef* t = hotel_catalogue::FindTable(catalogue, tableName);
    if (!t)
        throw EDatabaseError(QStringLiteral("Tabelle \"%1\" ist nicht vorhanden.").arg(tableName));
    return *t;
}

QString quoted(const QString& name)
{
    // Catalogue field names contain spaces and dots, such as "Belegt von", so every name is
    // written as a quoted identifier.
    return u'"' + name + u'"';
}

// ORDER BY of the index on the table read under alias; only catalogue names reach the text.
// Empty fields come first, as the embedded engine sorts them and the server does only when told.
// An index whose first field bounds the period (rangeField) is read in its order over the range:
// the engine's own spelling, which its indexes hold. Any other order is spelled with IS NOT NULL,
// which no index holds, so that the server sorts the period's rows rather than reading a whole
// index in the list's order.
QString orderBy(TQuery* q, const QString& tableName, const QString& alias, const QString& indexName,
                const QString& rangeField = QString())
{
    const QStringList fields = ListenIndexFelder(tableName, indexName);
    const TDatabase* db = q->Database();
    // The range form needs all of these: a range field, an index with fields, a first index field
    // equal to the range field (case-sensitive), and a database with an engine. For example, the
    // index "Belegt_von" in the occupancy list takes the range form, while an index that starts
    // with the room number does not.
    const bool alongRange = !rangeField.isEmpty() && !fields.isEmpty() && fields.first() == rangeField && db && db->Engine();
    QStringList order;
    for (const QString& f : fields) {
        const QString field = alias + u'.' + quoted(f);
        if (alongRange)
            order << field + db->Engine()->Dialect().ascending;
        else
            order << field + QStringLiteral(" IS NOT NULL") << field;
    }
    // The text starts with a line break, so callers can append it directly after their WHERE
    // clause.
    return QStringLiteral("\nORDER BY ") + order.join(QStringLiteral(", "));
}

TField* addField(TQuery* q, const char* name, const char* label = nullptr)
{
    TField* f = q->AddField(QString::fromUtf8(name));
    if (label)
        f->SetDisplayLabel(QString::fromUtf8(label));
    return f;
}

void setFormat(TField* f, const QString& format)
{
    f->SetDisplayFormat(format);
}

void reopen(TQuery* q, const QString& sql, const std::function<void()>& bind)
{
    // The query is closed first so that its SQL text can be replaced.
    q->Close();
    q->SQL().SetText(sql);
    // Parameters are bound after the text is set, because the parameters they name come from that
    // text.
    bind();
    q->Open();
}

// The overlap of an occupancy with the period, read as a range of the index "Belegt_von".
const QString kUeberlappt = QStringLiteral(
    "B.\"Belegt von\" < :bis AND B.\"Belegt bis\" > :von\n"
    "  AND B.\"Belegt von\" >= EARLIEST_START('BELEGUNG', 'Belegt von', 'Belegt bis', :von)");

void bindPeriod(TQuery* q, TDateTime von, TDateTime bis)
{
    q->ParamByName(QStringLiteral("von")).SetAsDateTime(von);
    // The upper bound is the day after bis, at 00:00. For example, von 1 March and bis 31 March
    // bind :bis as 1 April 00:00.
    q->ParamByName(QStringLiteral("bis")).SetAsDateTime(bis + 1);
}

} // namespace

QStringList ListenIndexFelder(const QString& tableName, const QString& indexName)
{
    const TableDef& t = tableDef(tableName);
    // An empty index name stands for the primary key, which is the default order of the lists.
    if (indexName.isEmpty())
        return t.primaryKey;
    for (const IndexDef& i : t.indexes)
        if (i.name.compare(indexName, Qt::CaseInsensitive) == 0)
            return i.fields;
    throw EDatabaseError(QStringLiteral("Index \"%1\" der Tabelle \"%2\" ist nicht vorhanden.").arg(indexName, tableName));
}

QStringList ListenIndexNamen(const QString& tableName)
{
    QStringList names;
    for (const IndexDef& i : tableDef(tableName).indexes)
        names << i.name;
    return names;
}

// ---------------------------------------------------------------- occupancy list

void DefineBelegungsFelder(TQuery* q)
{
    addField(q, "Buch-Nr.")->SetVisible(false);
    addField(q, "Zimmer-Nr.");
    addField(q, "Gebucht auf", "Name")->SetDisplayWidth(40);
    addField(q, "Personenzahl", "Anz. Personen")->SetDisplayWidth(14); // as wide as its title
    setFormat(addField(q, "Belegt von"), kDatumZeit);
    setFormat(addField(q, "Belegt bis"), kDatumZeit);
    addField(q, "Checked_In", "Checked-In")->SetDisplayValues(kJaNein);
    addField(q, "Checked_Out", "Checked-Out")->SetDisplayValues(kJaNein);
}

void OeffneBelegungsliste(TQuery* q, const TBelegAuswahl& a, const QString& indexName)
{
    // The booker's name comes from a scalar subquery through the booking to the customer. An
    // occupancy whose booking or customer is missing is still listed, with an empty name.
    QString sql = QStringLiteral(
        "SELECT B.\"Buch-Nr.\", B.\"Zimmer-Nr.\",\n"
        "  (SELECT K.\"Name\" FROM \"BUCHUNG.DB\" U JOIN \"KUNDE.DB\" K ON K.\"Nummer\" = U.\"Knd-Nr.\"\n"
        "   WHERE U.\"Nummer\" = B.\"Buch-Nr.\") AS \"Gebucht auf\",\n"
        "  B.\"Personenzahl\", B.\"Belegt von\", B.\"Belegt bis\", B.\"Checked_In\", B.\"Checked_Out\"\n"
        "FROM \"BELEGUNG.DB\" B\n"
        "WHERE ") + kUeberlappt;
    // Reserviert also takes an empty check-in flag. Eingecheckt does not, because NULL <> 0 is
    // never true. Ausgecheckt looks only at the check-out flag, so one occupancy can appear under
    // both Eingecheckt and Ausgecheckt.
    switch (a.Status) {
    case TBelegStatus::Vollstaendig:
        break;
    case TBelegStatus::Reserviert:
        sql += QStringLiteral("\n  AND (B.\"Checked_In\" IS NULL OR B.\"Checked_In\" = 0)");
        break;
    case TBelegStatus::Eingecheckt:
        sql += QStringLiteral("\n  AND B.\"Checked_In\" <> 0");
        break;
    case TBelegStatus::Ausgecheckt:
        sql += QStringLiteral("\n  AND B.\"Checked_Out\" <> 0");
        break;
    }
    // Both room bounds are inclusive.
    if (a.ZimmerFiltern)
        sql += QStringLiteral("\n  AND B.\"Zimmer-Nr.\" >= :zimmerVon AND B.\"Zimmer-Nr.\" <= :zimmerBis");
    sql += orderBy(q, QStringLiteral("BELEGUNG"), QStringLiteral("B"), indexName, QStringLiteral("Belegt von"));
    // The lambda captures by reference, which works because reopen calls it before returning.
    reopen(q, sql, [&] {
        bindPeriod(q, a.DatumVon, a.DatumBis);
        if (a.ZimmerFiltern) {
            q->ParamByName(QStringLiteral("zimmerVon")).SetAsInteger(a.ZimmerVon);
            q->ParamByName(QStringLiteral("zimmerBis")).SetAsInteger(a.ZimmerBis);
        }
    });
}

// ---------------------------------------------------------------- guest list

void DefineGaesteFelder(TQuery* q)
{
    for (const char* name : {"Buch-Nr.", "Knd-Nr.", "Zimmer-Nr.", "Person-Nr."})
        addField(q, name);
    setFormat(addField(q, "Anreisedatum", "Angereist"), QStringLiteral("ddddd"));
    setFormat(addField(q, "Abreisedatum", "Abgereist"), QStringLiteral("ddddd"));
    for (const char* name : {"Name", "Vorname", "Anrede", "Strasse", "Hausnr.", "Plz.", "Ort", "Land", "Geb.-Datum",
                             "Pass-Nr.", "Bemerkung"})
        addField(q, name);
    setFormat(addField(q, "Belegt von"), kDatumZeit);
    setFormat(addField(q, "Belegt bis"), kDatumZeit);
    for (const char* name : {"Tel. privat", "Tel. geschäftl.", "Fax", "EMail"})
        addField(q, name);
}

void OeffneGaesteliste(TQuery* q, TDateTime von, TDateTime bis, const QString& indexName)
{
    // A guest row is joined to its occupancy on booking, customer and room together, so each guest
    // appears with the dates of the occupancy it belongs to.
    const QString sql = QStringLiteral(
        "SELECT W.*, B.\"Belegt von\", B.\"Belegt bis\"\n"
        "FROM \"BELEGUNG.DB\" B JOIN \"WOHNT.DB\" W ON W.\"Buch-Nr.\" = B.\"Buch-Nr.\"\n"
        "  AND W.\"Knd-Nr.\" = B.\"Knd-Nr.\" AND W.\"Zimmer-Nr.\" = B.\"Zimmer-Nr.\"\n"
        "WHERE ") + kUeberlappt + orderBy(q, QStringLiteral("WOHNT"), QStringLiteral("W"), indexName);
    reopen(q, sql, [&] { bindPeriod(q, von, bis); });
}

// ---------------------------------------------------------------- arrival and departure lists

void DefineAnAbreiseFelder(TQuery* q)
{
    for (const char* name : {"Buch-Nr.", "Knd-Nr.", "Zimmer-Nr."})
        addField(q, name);
    setFormat(addField(q, "Belegt von"), kDatumZeit);
    setFormat(addField(q, "Belegt bis"), kDatumZeit);
    addField(q, "Checked_In", "Check-In")->SetDisplayValues(kJaNein);
    addField(q, "Checked_Out", "Check-Out")->SetDisplayValues(kJaNein);
    addField(q, "Personenzahl");
    addField(q, "Abgerechnet")->SetDisplayValues(kJaNein);
    setFormat(addField(q, "Abgerechnet am"), QStringLiteral("ddddd"));
    addField(q, "Kundenname");
    addField(q, "Kundenvorname");
}

void OeffneAnAbreiseliste(TQuery* q, TAnAbreise art, TDateTime von, TDateTime bis, const QString& indexName)
{
    // Each a range of its own index: "Belegt_von" for arrivals, "Belegt_bis" for departures. The
    // range includes 00:00 of the day after "bis": a guest leaving at midnight is one of that day's departures.
    const QString datum = art == TAnAbreise::Anreise ? QStringLiteral("B.\"Belegt von\"") : QStringLiteral("B.\"Belegt bis\"");
    // Combined with bindPeriod, the <= takes rows up to and including 00:00 of the day after bis.
    // Customer name and first name come from two subqueries, so a missing customer leaves both
    // empty but keeps the row.
    const QString sql = QStringLiteral(
        "SELECT B.*, (SELECT K.\"Name\" FROM \"KUNDE.DB\" K WHERE K.\"Nummer\" = B.\"Knd-Nr.\") AS \"Kundenname\",\n"
        "  (SELECT K.\"Vorname\" FROM \"KUNDE.DB\" K WHERE K.\"Nummer\" = B.\"Knd-Nr.\") AS \"Kundenvorname\"\n"
        "FROM \"BELEGUNG.DB\" B\n"
        "WHERE %1 >= :von AND %1 <= :bis").arg(datum)
                          + orderBy(q, QStringLiteral("BELEGUNG"), QStringLiteral("B"), indexName,
                                    art == TAnAbreise::Anreise ? QStringLiteral("Belegt von") : QStringLiteral("Belegt bis"));
    reopen(q, sql, [&] { bindPeriod(q, von, bis); });
}

QString GaesteText(TDataSet* wohnt, int& anzahl)
{
    QString text;
    anzahl = 0;
    // The loop starts at the first detail row and leaves the cursor at the end. With no rows, it
    // returns an empty text and anzahl 0.
    for (wohnt->First(); !wohnt->Eof(); wohnt->Next()) {
        // The separator goes before every guest except the first, so there is no trailing line
        // feed. For example, one guest "A" with first name "B" and one guest "C" without a first
        // name give "A; B", LF, "C", with anzahl 2.
        if (anzahl++ > 0)
            text += QChar(10);
        text += wohnt->FieldByName(QStringLiteral("Name"))->AsString().trimmed();
        const QString vorname = wohnt->FieldByName(QStringLiteral("Vorname"))->AsString().trimmed();
        if (!vorname.isEmpty())
            text += QStringLiteral("; ") + vorname;
    }
    return text;
}

// ---------------------------------------------------------------- booked services

namespace {

QString lstTable(TLeistArt art)
{
    return art == TLeistArt::Standard ? QStringLiteral("LstStd") : QStringLiteral("LstZus");
}

QString kzField(TLeistArt art)
{
    // The two service tables name their tax key differently: "StKZ" for standard services and
    // "STKZ" for additional ones.
    return art == TLeistArt::Standard ? QStringLiteral("StKZ") : QStringLiteral("STKZ");
}

void berechneSteuer(TDataSet* ds, TMwst* mwst, const QString& kzName)
{
    auto field = [ds](const char* name) { return ds->FieldByName(QString::fromLatin1(name)); };
    // The rate table is moved to the row's own date before any rate is read, so each row is taxed
    // at its booking's date.
    mwst->SetDate(field("Datum/Zeit")->AsDateTime());
    TField* kz = ds->FieldByName(kzName);
    const int k = kz->AsInteger(); // an empty key computes as key 0
    // The displayed rate is 0 for an empty key, while the amounts below are still computed with
    // the rates of key 0.
    field("StSatz")->SetAsFloat(kz->IsNull() ? 0.0 : mwst->GetSatz(k));
    // The row's Summe, its Netto flag and the key's rate and ImHundert value go to
    // PositionsBetragInCent. Its net, tax and gross amounts fill the three currency fields.
    const TPositionsBetrag b =
        PositionsBetragInCent(field("Summe")->AsFloat(), field("Netto")->AsBoolean(), mwst->GetSatz(k), mwst->GetImHundert(k));
    field("NettoBetrag")->SetAsFloat(b.netto);
    field("StBetrag")->SetAsFloat(b.steuer);
    field("BruttoBetrag")->SetAsFloat(b.brutto);
}

} // namespace

void DefineLeistungsFelder(TQuery* q, TLeistArt art, const std::unique_ptr<TMwst>& mwst)
{
    const bool standard = art == TLeistArt::Standard;
    for (const char* name : {"Nummer", "Buch-Nr.", "Knd-Nr.", "Zimmer-Nr.", "Person-Nr."})
        addField(q, name);
    setFormat(addField(q, "Datum/Zeit"), QStringLiteral("ddddd  t"));
    addField(q, standard ? "Std-Leistung-Nr." : "Zus-Leistung-Nr.");
    addField(q, "Anzahl");
    addField(q, "Summe");
    addField(q, "Bezeichnung");
    addField(q, "Abgerechnet")->SetDisplayValues(kJaNein);
    setFormat(addField(q, "Abgerechnet am"), QStringLiteral("ddddd  t"));
    addField(q, "Gastname");
    addField(q, "Kundenname");
    if (!standard)
        addField(q, "Kategorie")->SetDisplayWidth(10);
    // The tax key field is added under the spelling of its table and is not given a label.
    q->AddField(kzField(art));
    addField(q, "Netto");
    q->AddCalcField(QStringLiteral("NettoBetrag"), TFieldType::ftCurrency);
    q->AddCalcField(QStringLiteral("StSatz"), TFieldType::ftFloat);
    q->AddCalcField(QStringLiteral("StBetrag"), TFieldType::ftCurrency);
    q->AddCalcField(QStringLiteral("BruttoBetrag"), TFieldType::ftCurrency);
    const QString kz = kzField(art);
    // The lambda keeps a pointer to the unique_ptr itself, not to the TMwst inside it. A rate
    // object made or replaced later is therefore used, but the caller's unique_ptr must live as
    // long as q can compute fields.
    const std::unique_ptr<TMwst>* rates = &mwst;
    q->OnCalcFields = [rates, kz](TDataSet* ds) {
        if (*rates)
            berechneSteuer(ds, rates->get(), kz);
    };
}

void OeffneLeistungsliste(TQuery* q, TLeistArt art, const TLeistAuswahl& a, const QString& indexName)
{
    const bool standard = art == TLeistArt::Standard;
    const QString nrFeld = standard ? QStringLiteral("L.\"Std-Leistung-Nr.\"") : QStringLiteral("L.\"Zus-Leistung-Nr.\"");
    // Guest and customer looked up by key for each row of the period: the server would otherwise hash
    // every guest and customer for a month's services. A guest number names one guest.
    QString sql = QStringLiteral(
        "SELECT L.*,\n"
        "  (SELECT W.\"Name\" FROM \"WOHNT.DB\" W WHERE W.\"Buch-Nr.\" = L.\"Buch-Nr.\" AND W.\"Person-Nr.\" = L.\"Person-Nr.\"\n"
        "   LIMIT 1) AS \"Gastname\",\n"
        "  (SELECT K.\"Name\" FROM \"KUNDE.DB\" K WHERE K.\"Nummer\" = L.\"Knd-Nr.\") AS \"Kundenname\"%1\n"
        "FROM %2 L\n")
                      .arg(standard ? QString() : QStringLiteral(", Z.\"Typ\" AS \"Kategorie\""),
                           standard ? QStringLiteral("\"LSTSTD.DB\"") : QStringLiteral("\"LSTZUS.DB\""));
    // The join is made only for additional services, to supply "Kategorie". A service missing from
    // the catalogue still appears, with an empty category.
    if (!standard)
        sql += QStringLiteral("  LEFT JOIN \"ZUSLEIST.DB\" Z ON Z.\"Nummer\" = L.\"Zus-Leistung-Nr.\"\n");
    // The end of the period is exclusive here, unlike the <= of the arrival and departure lists.
    sql += QStringLiteral("WHERE L.\"Datum/Zeit\" >= :von AND L.\"Datum/Zeit\" < :bis");
    // The standard page filters by number only when LeistungNr is 0 or more, and ignores Auswahl.
    // The additional page follows Auswahl alone, so Kategorie and LeistungNr count only for their
    // own choice.
    const bool nachLeistung = standard ? a.LeistungNr >= 0 : a.Auswahl == TZusAuswahl::Leistung;
    const bool nachKategorie = !standard && a.Auswahl == TZusAuswahl::Kategorie;
    if (nachLeistung)
        sql += QStringLiteral(" AND ") + nrFeld + QStringLiteral(" = :nr");
    if (nachKategorie)
        sql += QStringLiteral(" AND Z.\"Typ\" = :typ"); // a service that is missing has no type: left out
    sql += orderBy(q, lstTable(art), QStringLiteral("L"), indexName, QStringLiteral("Datum/Zeit"));
    reopen(q, sql, [&] {
        bindPeriod(q, a.DatumVon, a.DatumBis);
        if (nachLeistung)
            q->ParamByName(QStringLiteral("nr")).SetAsInteger(a.LeistungNr);
        if (nachKategorie)
            q->ParamByName(QStringLiteral("typ")).SetAsString(a.Kategorie);
    });
}

// ---------------------------------------------------------------- printing

bool DruckeListe(const QString& name, ReportJob& LL, TDataSet* list)
{
    // An empty list returns false before print availability is checked, so it never raises the
    // print error.
    const int n = list->RecordCount();
    if (n == 0)
        return false;
    if (!DMDruck)
        throw Exception(QStringLiteral("Der Druck ist nicht verfügbar."));
    // The bookmark is taken before moving to the first row. back() returns to it only while the
    // list is still open and the bookmark still valid, and always frees it.
    const TBookmark current = list->GetBookmark();
    auto back = [list, current] {
        if (list->Active() && list->BookmarkValid(current))
            list->GotoBookmark(current);
        list->FreeBookmark(current);
    };
    list->First();
    // The print counters are set before the report runs: n rows, starting at index 0.
    PrintRecordCount = n;
    PrintRecordIndex = 0;
    try {
        DMDruck->PrintReport(name, LL);
    } catch (...) {
        back();
        throw;
    }
    back();
    return true;
}
