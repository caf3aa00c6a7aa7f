// The layouts of the catalogue, and of a data directory made from it, are
// those the program's tables are documented with: field order, kinds, widths,
// required flags, keys and the named indexes. The expected layouts below are
// written out by hand from the table descriptions, not taken from the catalogue.
// Posting then keeps to them: lookup codes are taken whole or refused with the
// dataset layer's German texts.
#include "DataDirSetup.h"

#include "DBTables.h"
#include "DataDirFixture.h"
#include "TestSupport.h"

#include <gtest/gtest.h>

#include <QSet>
#include <QStringList>

#include <algorithm>

#include <functional>
#include <memory>
#include <vector>

using namespace hotel_catalogue;

namespace {

// Table and field names such as "Rabattfähig" and "Tel. geschäftl." hold umlauts, and they must
// match the stored names exactly, so every literal is turned into a QString through UTF-8.
QString U(const char* utf8)
{
    return QString::fromUtf8(utf8);
}

// Widths as documented: exact, a minimum ("at least n"), or left to the delivered
// database (the lookup tables' texts, the feature names).
enum class Width { Exact, AtLeast, Open };

// One documented field. The defaults stand for a field that may be empty, has no width, and is
// checked by Width::Exact. size is read only when the stored field is a string, and then by the
// rule that width names.
struct ExpectedField {
    const char* name;
    const char* kind; // "A", "long", "autoincrement", "number", "money", "logical", "date", "time", "timestamp"
    int size = 0;     // for "A"
    bool required = false;
    Width width = Width::Exact;
};

// Only the first leading.size() fields of an index are compared. An index with more fields after
// the documented ones still matches. An empty leading list fixes nothing but the name.
struct ExpectedIndex {
    const char* name;    // empty: any index, named or the key, that begins with the leading fields
    QStringList leading; // first fields where documented; empty: only the name is fixed
};

// key is compared in order against the stored primary key. An empty key therefore means the table
// must have no primary key at all, as with FIRMA, Version and TelConf.
struct ExpectedTable {
    const char* name;
    std::vector<ExpectedField> fields;
    QStringList key;
    std::vector<ExpectedIndex> indexes;
    bool orderGiven = true; // false where the description groups fields so that their order is open
};

// A field documented as exactly `size` characters, optionally required. Its width defaults to
// Width::Exact.
ExpectedField A(const char* name, int size, bool required = false) { return {name, "A", size, required}; }
// The stored code may be wider than size, for example 3 or 5 for LAND's 3. The upper bound comes
// from LookupCodesFitEveryReferringField, not from here.
ExpectedField AtLeast(const char* name, int size) { return {name, "A", size, false, Width::AtLeast}; }
// Size 0 with Width::Open: Differences then accepts any positive width.
ExpectedField Text(const char* name) { return {name, "A", 0, false, Width::Open}; }
ExpectedField Long(const char* name, bool required = false) { return {name, "long", 0, required}; }
// Left not required even as a key field. Differences exempts autoincrement fields from the
// key-implies-required rule.
ExpectedField AutoInc(const char* name) { return {name, "autoincrement"}; }
ExpectedField Number(const char* name) { return {name, "number"}; }
ExpectedField Money(const char* name) { return {name, "money"}; }
ExpectedField Logical(const char* name) { return {name, "logical"}; }
ExpectedField Date(const char* name, bool required = false) { return {name, "date", 0, required}; }
ExpectedField Time(const char* name) { return {name, "time"}; }
ExpectedField Stamp(const char* name, bool required = false) { return {name, "timestamp", 0, required}; }

// The kind a field of the dataset layer stands for.
QString KindOf(TFieldType type)
{
    // Both timestamp storages of the layer map to "timestamp", so either passes. Any other type
    // yields "type <number>". That never equals an expected kind, so it shows up as a difference
    // with the raw type number.
    switch (type) {
    case TFieldType::ftString: return "A";
    case TFieldType::ftInteger: return "long";
    case TFieldType::ftAutoInc: return "autoincrement";
    case TFieldType::ftFloat: return "number";
    case TFieldType::ftCurrency: return "money";
    case TFieldType::ftBoolean: return "logical";
    case TFieldType::ftDate: return "date";
    case TFieldType::ftTime: return "time";
    case TFieldType::ftTimeStamp:
    case TFieldType::ftDateTime: return "timestamp"; // day number with the time of day
    default: return QStringLiteral("type %1").arg(static_cast<int>(type));
    }
}

// Standard services (Stdleist) and additional services (Zusleist) share ten fields after Nummer.
// The additional ones insert a required "Typ" right after Nummer. The standard ones append two
// logicals at the end. That gives 13 fields for standard and 12 for additional, in this exact
// order.
std::vector<ExpectedField> ServiceFields(bool standard)
{
    std::vector<ExpectedField> f = {Long("Nummer", true)};
    if (!standard)
        f.push_back(A("Typ", 5, true));
    for (const ExpectedField& x : {A("Bezeichnung", 50), Logical("Zusammenfassen"), Logical("Rabattfähig"),
                                   Money("Normalpreis"), Money("Saisonpreis"), Long("Abrechnungsart"),
                                   Money("Kosten pro Leistung"), A("Bemerkung", 255), Long("StKZ"), Logical("Netto")})
        f.push_back(x);
    if (standard) {
        f.push_back(Logical("Automatisch buchen"));
        f.push_back(Logical("Pro Person"));
    }
    return f;
}

// The two booked-service tables differ in three ways. "Zimmer-Nr." is required only for LstZus.
// The service-number field is named after its table. The tax code is spelled "StKZ" in LstStd and
// "STKZ" in LstZus, and since names compare case-sensitively, swapping them would fail.
std::vector<ExpectedField> BookedServiceFields(bool standard)
{
    return {AutoInc("Nummer"),
            Long("Buch-Nr."),
            Long("Knd-Nr."),
            Long("Zimmer-Nr.", !standard),
            Long("Person-Nr."),
            Stamp("Datum/Zeit", true),
            Long(standard ? "Std-Leistung-Nr." : "Zus-Leistung-Nr.", true),
            Long("Anzahl", true),
            Money("Summe"),
            A("Bezeichnung", 50),
            Logical("Abgerechnet"),
            Stamp("Abgerechnet am"),
            Long(standard ? "StKZ" : "STKZ"),
            Logical("Netto")};
}

// The lambda builds the descriptions once, on the first call, as a function-local static. Tests
// look tables up by name, so the order here is free. The count, however, must equal the
// catalogue's.
const std::vector<ExpectedTable>& Expected()
{
    static const std::vector<ExpectedTable> tables = [] {
        std::vector<ExpectedTable> t;
        // --- rooms, services and lookup tables
        t.push_back({"ZIMMER",
                     {Long("Nummer", true), A("Bezeichnung", 50), A("Typ", 5, true), Long("Etage"), Long("Personen"),
                      A("Ausstattung", 10), Money("Normalpreis"), Money("Saisonpreis"), Long("Abrechnungsart"),
                      Money("Kosten pro Tag"), Logical("Aktiv"), A("Rechnungstext", 50), A("Bemerkung", 255),
                      Money("Normalpreis p.P."), Money("Saisonpreis p.P."), Long("StKz"), Logical("Netto"),
                      Logical("QVAktiv"), A("QVBezeichnung", 30), A("QVKurzBez", 15), A("QVAnzNummer", 5)},
                     {"Nummer"},
                     {{"Bezeichnungen", {"Bezeichnung"}}, {"Typen", {"Typ"}}}});
        // Stdleist has no "Typ" field, so it gets only the Bezeichnungen index.
        t.push_back({"Stdleist", ServiceFields(true), {"Nummer"}, {{"Bezeichnungen", {"Bezeichnung"}}}});
        t.push_back({"Zusleist", ServiceFields(false), {"Nummer"},
                     {{"Bezeichnungen", {"Bezeichnung"}}, {"Typen", {"Typ"}}}});
        // The lookup tables fix only a minimum code width and leave the text width open.
        // "Kuerzel", being the key, is still expected to be required.
        t.push_back({"LAND", {AtLeast("Kuerzel", 3), Text("Name")}, {"Kuerzel"}, {}});
        t.push_back({"ANREDE", {AtLeast("Kuerzel", 3), Text("Anredetext")}, {"Kuerzel"}, {}});
        t.push_back({"ZIMMTYP", {AtLeast("Kuerzel", 5), Text("Bezeichnung")}, {"Kuerzel"}, {}});
        t.push_back({"LEISTTYP", {AtLeast("Kuerzel", 5), Text("Bezeichnung")}, {"Kuerzel"}, {}});
        t.push_back({"KREDBANK", {AtLeast("Kuerzel", 5), Text("Name")}, {"Kuerzel"}, {}});
        t.push_back({"AbrArt", {Long("Nummer"), A("Bezeichnung", 30), Number("Intervall")}, {"Nummer"}, {}});
        t.push_back({"Ausstatt", {Long("Nr"), Text("Bezeichnung")}, {"Nr"}, {}});
        // --- bookings, occupancies, guests and booked services
        t.push_back({"BUCHUNG",
                     {AutoInc("Nummer"), Long("Knd-Nr."), Logical("Angetreten"), Logical("Abgereist"),
                      Logical("Abgerechnet"), Date("Abrech.-Datum"), Date("Reserv.-Datum"), Money("Anzahlung"),
                      A("Bemerkung", 255)},
                     {"Nummer"},
                     {{"Knd-Nr.", {}}}});
        // Every key field is expected required because it is in the key, whether or not it is
        // documented so. The three named indexes begin with the room and the start or end of the
        // occupancy, or with the end alone. PeriodReadsAreIndexSearches relies on indexes over
        // these times.
        t.push_back({"BELEGUNG",
                     {Long("Buch-Nr."), Long("Knd-Nr."), Long("Zimmer-Nr.", true), Stamp("Belegt von", true),
                      Stamp("Belegt bis", true), Logical("Checked_In"), Logical("Checked_Out"), Long("Personenzahl"),
                      Logical("Abgerechnet"), Stamp("Abgerechnet am"), Logical("QVOption"), Logical("QVUpdate"),
                      Long("EqStatus")},
                     {"Buch-Nr.", "Knd-Nr.", "Zimmer-Nr."},
                     {{"Zimmer-Nr/Belegt_von", {"Zimmer-Nr.", "Belegt von"}},
                      {"Zimmer-Nr/Belegt_bis", {"Zimmer-Nr.", "Belegt bis"}},
                      {"Belegt_bis", {"Belegt bis"}}}});
        // "Person-Nr." is an autoincrement inside a four-field key. It stays not required, while
        // the other three key fields must be required.
        t.push_back({"WOHNT",
                     {Long("Buch-Nr."), Long("Knd-Nr."), Long("Zimmer-Nr."), AutoInc("Person-Nr."),
                      Stamp("Anreisedatum"), Stamp("Abreisedatum"), A("Name", 50), A("Vorname", 30),
                      A("Namenszusatz", 50), A("Anrede", 5), A("Strasse", 50), A("Hausnr.", 10), A("Plz.", 10),
                      A("Ort", 50), A("Land", 3), Date("Geb.-Datum"), A("Pass-Nr.", 20), A("Bemerkung", 255),
                      A("Tel. privat", 30), A("Tel. geschäftl.", 30), A("Fax", 30), A("EMail", 250)},
                     {"Buch-Nr.", "Knd-Nr.", "Zimmer-Nr.", "Person-Nr."},
                     {}});
        // The unnamed expectation is met by the primary key or by any index beginning with these
        // three fields. The key here is "Nummer", so only a secondary index can satisfy it.
        t.push_back({"LstStd", BookedServiceFields(true), {"Nummer"}, {{"DatumZeitStdLeistNr", {"Datum/Zeit", "Std-Leistung-Nr."}}, {"", {"Buch-Nr.", "Knd-Nr.", "Zimmer-Nr."}}}});
        t.push_back({"LstZus", BookedServiceFields(false), {"Nummer"}, {{"DatumZeitZusLeistNr", {"Datum/Zeit", "Zus-Leistung-Nr."}}, {"", {"Buch-Nr.", "Knd-Nr.", "Zimmer-Nr."}}}});
        // --- invoices and their positions
        {
            // There are 30 fixed fields. Ten rate fields of kind number follow, then ten sum
            // fields of kind money, then "AnschriftenTyp": 51 in all. All rates come before all
            // sums, so StSatz9 is followed by StSumme0.
            std::vector<ExpectedField> f = {Long("Nummer"), Long("Buch-Nr."), Long("Knd-Nr."), Stamp("Datum"),
                                            Logical("Bezahlt"), Stamp("Bezahlt am"), Long("Zahlungsart"),
                                            A("Name1", 50), A("Name2", 50), A("Name3", 50), A("Anrede", 3),
                                            A("Strasse", 50), A("Hausnr.", 10), A("Plz.", 10), A("Ort", 50),
                                            A("Land", 3), A("Kreditkarten-Nr.", 20), A("Kreditkarten-Firma", 5),
                                            Number("Rabatt"), Long("Skonto-Tage"), Number("Skonto-Satz"),
                                            Long("Netto-Tage"), A("Bemerkung", 255), Logical("Gedruckt"),
                                            Money("Summe-Netto"), Money("Summe-Brutto"), Money("Summe-MwSt"),
                                            Money("Summe-Rabatt"), Money("Anzahlung"), Money("Saldo")};
            static const char* const satz[] = {"StSatz0", "StSatz1", "StSatz2", "StSatz3", "StSatz4",
                                               "StSatz5", "StSatz6", "StSatz7", "StSatz8", "StSatz9"};
            static const char* const summe[] = {"StSumme0", "StSumme1", "StSumme2", "StSumme3", "StSumme4",
                                                "StSumme5", "StSumme6", "StSumme7", "StSumme8", "StSumme9"};
            for (const char* n : satz)
                f.push_back(Number(n));
            for (const char* n : summe)
                f.push_back(Money(n));
            f.push_back(Long("AnschriftenTyp"));
            // Two indexes both begin with "Datum" and are told apart only by name. The sort
            // direction is not checked.
            t.push_back({"Rechnung", f, {"Nummer"}, {{"Datum (absteigend)", {"Datum"}}, {"Daten", {"Datum"}}}});
        }
        t.push_back({"RechDet",
                     {Long("RNr"), Long("Pos-Nr."), Long("Pos-Art"), Long("ID"), A("Text", 150), Long("Anzahl"),
                      Money("Summe"), Long("StKZ"), Logical("Netto"), Logical("rabattierbar")},
                     {"RNr", "Pos-Nr."},
                     {}});
        // --- customers and invoice addresses
        t.push_back({"KUNDE",
                     {AutoInc("Nummer"), A("Name", 50), A("Vorname", 30), A("Namenszusatz", 50),
                      A("Suchbegriff", 50), A("Anrede", 3), A("Strasse", 50), A("Hausnr.", 10), A("Plz.", 10),
                      A("Ort", 50), A("Land", 3), A("Tel. privat", 30), A("Tel. geschäftl.", 30), A("Fax", 30),
                      Date("Geb.-Datum"), A("Pass-Nr.", 20), A("Kreditkarten-Nr.", 20), A("Kreditkarten-Firma", 5),
                      Long("Buchungsanzahl"), Date("Letzte Buchung"), Number("Rabatt"), Long("Skonto-Tage"),
                      Number("Skonto-Satz"), Long("Netto-Tage"), Logical("Serienbrief"), A("Bemerkung", 255),
                      A("EMail", 250), Long("Versteuerung")},
                     {"Nummer"},
                     {{"Namen", {"Name"}}, {"Suchbegriffe", {"Suchbegriff"}}, {"PLZ", {"Plz."}}}});
        t.push_back({"RANSCHR",
                     {Long("Nummer"), A("Name1", 50), A("Name2", 50), A("Name3", 50), A("Suchbegriff", 50),
                      A("Anrede", 3), A("Strasse", 50), A("Hausnr.", 10), A("Plz.", 10), A("Ort", 50), A("Land", 3),
                      A("Tel. privat", 30), A("Tel. geschäftl.", 30), A("Fax", 30), A("Kreditkarten-Nr.", 20),
                      A("Kreditkarten-Firma", 5), Number("Rabatt"), Long("Skonto-Tage"), Number("Skonto-Satz"),
                      Long("Netto-Tage"), A("Bemerkung", 255), A("EMail", 250), Long("Versteuerung"),
                      Long("AnschriftenTyp")},
                     {"Nummer"},
                     {{"Namen1", {"Name1"}}, {"Suchbegriffe", {"Suchbegriff"}}}});
        // Both key fields are documented required; the key rule would demand it anyway.
        t.push_back({"KNDANSCH", {Long("Knd-Nr.", true), Long("RAnschr-Nr.", true)}, {"Knd-Nr.", "RAnschr-Nr."}, {}});
        // --- hotel data, number ranges, VAT rates, version, telephone settings, online-booking status
        t.push_back({"FIRMA",
                     {A("Name1", 50, true), A("Name2", 50), A("Name3", 50), A("Strasse", 50), A("Hausnr.", 10),
                      A("Plz.", 10), A("Ort", 50), A("Land", 3), A("Tel.1", 30), A("Tel.2", 30), A("Fax", 30),
                      A("EU-Steuer-ID", 20), A("Steuer-ID", 25), A("Register", 50), A("GFuehrung", 50),
                      A("WWW", 250), A("EMail", 250), A("Bank1_Name", 50), A("Bank2_Name", 50),
                      A("Bank1_Blz.", 15), A("Bank2_Blz.", 15), A("Bank1_Kto.-Nr.", 15), A("Bank2_Kto.-Nr.", 15),
                      A("Bank1_BIC", 15), A("Bank2_BIC", 15), A("Bank1_IBAN", 25), A("Bank2_IBAN", 25),
                      Long("Rabatt"), Long("Skonto-Tage"), Long("Skonto-Satz"), Long("Netto-Tage"),
                      Date("Saison1 von"), Date("Saison1 bis"), Date("Saison2 von"), Date("Saison2 bis"),
                      Time("CheckInZeit"), Time("CheckOutZeit"), Money("Kurtaxe normal"), Money("Kurtaxe saison"),
                      Logical("Nettopreise"), Logical("Preisangleichung"), Long("VorgabeStKZ"),
                      Long("VorgabeStKZLogis"), A("WaehrungKZ", 3), A("ZweitWKZ", 3), Number("ZweitWKurs"),
                      A("Druckname1", 50), A("Druckname2", 50)},
                     {},
                     {},
                     /*orderGiven=*/false});
        // The key is the two name fields. Both are plain strings, so both are expected required.
        t.push_back({"Nummern",
                     {A("Tablename", 255), A("Fieldname", 255), A("Bezeichnung", 100), Logical("Public"),
                      Long("MinValue"), Long("MaxValue"), Long("AktValue")},
                     {"Tablename", "Fieldname"},
                     {}});
        // Four fields are documented required, and the two key fields would be required by the key
        // rule regardless.
        t.push_back({"Mwsttab",
                     {Long("STKZ", true), Date("STGUELTIGAB", true), A("STEXTKZ", 2), Number("STSATZ"),
                      Logical("STIMHUNDERT"), A("STTEXT", 30), Long("StKontoErloes", true),
                      Long("StKontoEinkauf", true), Long("StKontoSkonto", true)},
                     {"STKZ", "STGUELTIGAB"},
                     {}});
        // A single field and no key. DataDirSetupTest reads this table's first row to learn the
        // version a directory was made for.
        t.push_back({"Version", {Long("DBVersion")}, {}, {}});
        // There is no key, so any primary key found on the stored table is reported as a
        // difference.
        t.push_back({"TelConf",
                     {Long("Anlage"), Logical("Eingeschaltet"), A("Datenverzeichnis", 255, true),
                      A("Protokolldatei", 255), Logical("Protokollieren"), Long("Zus-Leistung-Nr.", true),
                      Money("Sockelbetrag"), Logical("Rufnummernangabe"), Long("StellenKuerzung"),
                      Logical("Zeitangabe"), Logical("SockelalsEinheit"), Logical("Sockelanrechnen")},
                     {},
                     {}});
        t.push_back({"TelZuord",
                     {Long("Nebenstelle", true), Long("Zimmer-Nr.", true), Long("Zus-Leistung-Nr.", true),
                      Money("Sockelbetrag")},
                     {"Nebenstelle"},
                     {}});
        t.push_back({"QVStatus",
                     {Long("Key"), Logical("QVTitel"), Logical("QVZimmer"), Logical("QVBuchung"),
                      Logical("QVBuchungDel"), Stamp("QVKomplettUpdate")},
                     {"Key"},
                     {}});
        return t;
    }();
    return tables;
}

// Every difference between a layout and its expected description, one line each.
QStringList Differences(const ExpectedTable& expected, const TableDef& actual)
{
    // Every mismatch is collected rather than stopping at the first. A single failing run
    // therefore lists all differences of a table.
    QStringList diffs;
    const QString table = U(expected.name);
    QStringList expectedNames;
    for (const ExpectedField& e : expected.fields)
        expectedNames << U(e.name);
    QStringList actualNames;
    for (const FieldDef& f : actual.fields)
        actualNames << f.name;
    // With a given order, the names must match position by position. Otherwise they are compared
    // as sets, so FIRMA's fields may come in any order. The set comparison also collapses a
    // repeated name into one.
    if (expected.orderGiven ? actualNames != expectedNames
                            : QSet<QString>(actualNames.begin(), actualNames.end())
                                  != QSet<QString>(expectedNames.begin(), expectedNames.end()))
        diffs << QStringLiteral("%1: fields %2, expected %3").arg(table, actualNames.join('|'), expectedNames.join('|'));

    // Only expected fields that are present are checked further. A missing or extra field has
    // already been reported through the name list above.
    for (const ExpectedField& e : expected.fields) {
        const QString name = U(e.name);
        // indexOf finds the first field of that name. A second field with the same name would
        // never be looked at.
        const int i = actualNames.indexOf(name); // names compare exactly, letter case included
        if (i < 0)
            continue;
        const FieldDef& f = actual.fields.at(i);
        const QString where = table + QLatin1Char('.') + name;
        // A kind mismatch is reported, and checking goes on. The width check below still runs only
        // if the stored field is a string.
        if (KindOf(f.type) != U(e.kind))
            diffs << QStringLiteral("%1: %2, expected %3").arg(where, KindOf(f.type), U(e.kind));
        if (f.type == TFieldType::ftString) {
            // Open accepts any width above 0. AtLeast accepts size or more, so LAND's code passes
            // at 3 or 5 but not at 2. Exact requires equality, so A 50 fails at 49 and at 51.
            const bool sizeOk = e.width == Width::Open ? f.size > 0
                              : e.width == Width::AtLeast ? f.size >= e.size
                                                          : f.size == e.size;
            if (!sizeOk)
                diffs << QStringLiteral("%1: A %2, expected A %3").arg(where).arg(f.size).arg(e.size);
        }
        // A key field of a plain number or code is always given, documented so or not.
        const bool required = e.required || (expected.key.contains(name) && U(e.kind) != "autoincrement");
        // Example: "Buch-Nr." in BELEGUNG is built with Long() and is not required, yet it is in
        // the key, so required is expected. "Nummer" in BUCHUNG is an autoincrement key field, so
        // it is expected not required.
        if (f.required != required)
            diffs << QStringLiteral("%1: required %2, expected %3").arg(where).arg(f.required).arg(required);
    }

    // The key is compared as a whole ordered list: the same fields in another order count as a
    // difference.
    if (actual.primaryKey != expected.key)
        diffs << QStringLiteral("%1: key %2, expected %3").arg(table, actual.primaryKey.join('|'), expected.key.join('|'));
    for (const ExpectedIndex& e : expected.indexes) {
        // An empty name means any index will do, the primary key included. mid(0, n) of a shorter
        // list returns fewer than n fields, so a shorter index never matches.
        if (!*e.name) {
            bool found = actual.primaryKey.mid(0, e.leading.size()) == e.leading;
            for (const IndexDef& d : actual.indexes)
                found = found || d.fields.mid(0, e.leading.size()) == e.leading;
            if (!found)
                diffs << QStringLiteral("%1: no index begins with %2").arg(table, e.leading.join('|'));
            continue;
        }
        // Named indexes are found by exact name. An empty leading list makes the prefix test
        // always pass, so for BUCHUNG only the existence of "Knd-Nr." is checked.
        const auto ix = std::find_if(actual.indexes.begin(), actual.indexes.end(),
                                     [&](const IndexDef& d) { return d.name == U(e.name); });
        if (ix == actual.indexes.end())
            diffs << QStringLiteral("%1: no index \"%2\"").arg(table, U(e.name));
        else if (ix->fields.mid(0, e.leading.size()) != e.leading)
            diffs << QStringLiteral("%1: index \"%2\" on %3, expected to begin with %4")
                         .arg(table, U(e.name), ix->fields.join('|'), e.leading.join('|'));
    }
    return diffs;
}

// The text of the error a post ends with; empty when it was written.
std::string PostError(TTable& table)
{
    // On a failed post the insert or edit is cancelled, which puts the table back in browse state.
    // The next Append then starts a fresh row instead of carrying the refused one. Exceptions
    // other than the layer's Exception are not caught here.
    try {
        table.Post();
    } catch (const Exception& e) {
        if (table.State() != dsBrowse)
            table.Cancel();
        return e.Message().toStdString();
    }
    return {};
}

// The text of the error an assignment ends with; empty when the field took the value.
std::string AssignError(TField* field, const QString& value)
{
    // Unlike PostError nothing is cancelled: after a refused value the row stays in its insert or
    // edit state, and the caller decides what to do with it.
    try {
        field->SetAsString(value);
    } catch (const Exception& e) {
        return e.Message().toStdString();
    }
    return {};
}

} // namespace

// A new data directory, opened.
class CatalogueLayout : public testing_support::DataDirFixture {
protected:
    // Opens a table of the fixture's database by its name. The caller owns the returned table, and
    // it holds the fixture's db pointer.
    std::unique_ptr<TTable> Table(const QString& name)
    {
        auto t = std::make_unique<TTable>();
        t->SetDatabase(db.get());
        t->SetTableName(name);
        t->Open();
        return t;
    }
};

// Each table of the catalogue and of a new data directory, as it is stored there.
TEST_F(CatalogueLayout, LayoutsAreTheDocumentedOnes)
{
    // Comparing the counts first makes a catalogue table that has no description here fail too,
    // not only a described table that is missing.
    const QList<TableDef> cat = Catalogue();
    ASSERT_EQ(Expected().size(), static_cast<size_t>(cat.size())) << "every table described";
    for (const ExpectedTable& e : Expected()) {
        // A null result means the described table is absent from the catalogue, and the loop
        // cannot go on.
        const TableDef* def = FindTable(cat, U(e.name));
        ASSERT_NE(def, nullptr) << e.name;
        EXPECT_EQ(def->name, U(e.name));
        const QStringList fromCatalogue = Differences(e, *def);
        EXPECT_TRUE(fromCatalogue.isEmpty()) << fromCatalogue.join('\n').toStdString();

        // The same description is checked a second time against what setup actually stored in the
        // new directory. A table can therefore match the catalogue and still fail because of how
        // it was written.
        const TableDef stored = db->GetTableDef(U(e.name));
        const QStringList fromDirectory = Differences(e, stored);
        EXPECT_TRUE(fromDirectory.isEmpty()) << fromDirectory.join('\n').toStdString();
    }
}

// A code fits every field that refers to it: the code field is at least as wide
// as documented and no wider than the narrowest referring field.
TEST_F(CatalogueLayout, LookupCodesFitEveryReferringField)
{
    // Each lookup table, with its documented code width and every field that holds its codes.
    const struct {
        const char* lookup;
        int documentedWidth;
        std::vector<std::pair<const char*, const char*>> referring; // table, field
    } cases[] = {
        {"LAND", 3, {{"KUNDE", "Land"}, {"RANSCHR", "Land"}, {"WOHNT", "Land"}, {"FIRMA", "Land"}, {"Rechnung", "Land"}}},
        {"ANREDE", 3, {{"KUNDE", "Anrede"}, {"RANSCHR", "Anrede"}, {"WOHNT", "Anrede"}, {"Rechnung", "Anrede"}}},
        {"ZIMMTYP", 5, {{"ZIMMER", "Typ"}}},
        {"LEISTTYP", 5, {{"Zusleist", "Typ"}}},
        {"KREDBANK", 5,
         {{"KUNDE", "Kreditkarten-Firma"}, {"RANSCHR", "Kreditkarten-Firma"}, {"Rechnung", "Kreditkarten-Firma"}}},
    };
    for (const auto& c : cases) {
        const TableDef lookup = db->GetTableDef(U(c.lookup));
        // A negative index means the lookup table has no "Kuerzel" field.
        const int codeIndex = FieldIndex(lookup, "Kuerzel");
        ASSERT_GE(codeIndex, 0) << c.lookup;
        const int width = lookup.fields.at(codeIndex).size;
        // Together with the check against each referring field below, this bounds the width from
        // both sides. Example: LAND must be at least 3, and KUNDE.Land is A 3, so LAND's code must
        // be exactly 3 wide. WOHNT's wider salutation field (A 5) does not loosen ANREDE, because
        // KUNDE.Anrede is A 3.
        EXPECT_GE(width, c.documentedWidth) << c.lookup;
        for (const auto& [table, field] : c.referring) {
            const TableDef referrer = db->GetTableDef(U(table));
            const int i = FieldIndex(referrer, U(field));
            ASSERT_GE(i, 0) << table << "." << field;
            EXPECT_LE(width, referrer.fields.at(i).size) << c.lookup << " code wider than " << table << "." << field;
        }
    }
}

// A new code of the documented width is taken whole by its lookup table and by
// the referring field; a longer code, a code the lookup table lacks, a second
// row with the same code, and a code used elsewhere that is deleted are refused
// with the layer's texts.
TEST_F(CatalogueLayout, LookupCodesOfTheDocumentedWidthArePostedWhole)
{
    // Each case posts a code exactly as long as the documented width: 3 for FRO and PRF, 5 for
    // HAUSK, TURM1 and GARAG. referrerRow supplies the other fields the referring row is given.
    // Table names carry the file suffix, and "Zusleist.db" is in lower case.
    const struct {
        const char* lookup;
        const char* textField;
        const char* code;
        const char* referrer;
        std::vector<std::pair<const char*, QVariant>> referrerRow;
        const char* referringField;
    } cases[] = {
        {"LAND.DB", "Name", "FRO", "KUNDE.DB", {{"Name", "Joensen"}}, "Land"},
        {"ANREDE.DB", "Anredetext", "PRF", "KUNDE.DB", {{"Name", "Lindqvist"}}, "Anrede"},
        {"KREDBANK.DB", "Name", "HAUSK", "RANSCHR.DB", {{"Nummer", 77}, {"Name1", "Reisebüro"}}, "Kreditkarten-Firma"},
        {"ZIMMTYP.DB", "Bezeichnung", "TURM1", "ZIMMER.DB", {{"Nummer", 501}, {"Bezeichnung", "Turm"}}, "Typ"},
        {"LEISTTYP.DB", "Bezeichnung", "GARAG", "Zusleist.db", {{"Nummer", 900}, {"Bezeichnung", "Stellplatz"}}, "Typ"},
    };
    for (const auto& c : cases) {
        // A label added to every failure so it can be traced to its case.
        const std::string where = std::string(c.lookup) + " " + c.code;
        auto lookup = Table(U(c.lookup));
        auto referrer = Table(U(c.referrer));

        // not yet a code: the referring row is refused
        referrer->Append();
        // The referring row is tried before the code exists, so it must be refused. The expected
        // text names the lookup table in upper case, for example "LAND.DB".
        for (const auto& [field, value] : c.referrerRow)
            referrer->FieldByName(U(field))->SetValue(value);
        referrer->FieldByName(U(c.referringField))->SetAsString(U(c.code));
        EXPECT_EQ(PostError(*referrer), QStringLiteral("Der Wert von \"%1\" fehlt in der Tabelle \"%2\".")
                                            .arg(U(c.referringField), U(c.lookup).toUpper())
                                            .toStdString())
            << where;

        // one character more fits neither the code field nor the referring one
        const QString tooLong = U(c.code) + QLatin1Char('X');
        // The allowed length in the message is the code's own length, for example "FROX" against
        // 3. The test thus expects both the code field and the referring field to be exactly the
        // documented width.
        const auto tooLongText = [&](const char* field) {
            return QStringLiteral("'%1' ist zu lang für das Feld '%2'. Erlaubt sind höchstens %3 Zeichen.")
                .arg(tooLong, U(field))
                .arg(tooLong.size() - 1)
                .toStdString();
        };
        // This appended lookup row is kept open. After the refused assignment leaves the field
        // empty, the valid code is set on the same row and posted.
        lookup->Append();
        EXPECT_EQ(AssignError(lookup->FieldByName("Kuerzel"), tooLong), tooLongText("Kuerzel")) << where;
        EXPECT_TRUE(lookup->FieldByName("Kuerzel")->IsNull()) << where;
        // The referring row is only needed to try the long value, and is cancelled without being
        // posted.
        referrer->Append();
        EXPECT_EQ(AssignError(referrer->FieldByName(U(c.referringField)), tooLong), tooLongText(c.referringField))
            << where;
        referrer->Cancel();

        lookup->FieldByName("Kuerzel")->SetAsString(U(c.code));
        lookup->FieldByName(U(c.textField))->SetAsString("Neu");
        // Later steps need this row to exist, so a failure here stops the case.
        ASSERT_EQ(PostError(*lookup), "") << where;
        ASSERT_TRUE(lookup->FindKey({U(c.code)})) << where;
        // The code read back must equal the posted one in full, so any truncation or padding would
        // show here.
        EXPECT_EQ(lookup->FieldByName("Kuerzel")->AsString().toStdString(), c.code) << where;

        // A second row with the same code breaks the lookup key. PostError cancels it, so the
        // lookup table is back in browse for the next step.
        lookup->Append();
        lookup->FieldByName("Kuerzel")->SetAsString(U(c.code));
        EXPECT_EQ(PostError(*lookup), "Schlüsselverletzung.") << where;

        // Now the code exists, and the same referring row that was refused before must be written.
        referrer->Append();
        for (const auto& [field, value] : c.referrerRow)
            referrer->FieldByName(U(field))->SetValue(value);
        referrer->FieldByName(U(c.referringField))->SetAsString(U(c.code));
        ASSERT_EQ(PostError(*referrer), "") << where;
        EXPECT_EQ(referrer->FieldByName(U(c.referringField))->AsString().toStdString(), c.code) << where;

        // The referring row now uses the code, so the delete must throw. Finding the code again
        // afterwards shows the row is still there.
        ASSERT_TRUE(lookup->FindKey({U(c.code)})) << where;
        EXPECT_THROW(lookup->Delete(), EDBEngineError) << where;
        ASSERT_TRUE(lookup->FindKey({U(c.code)})) << where;
    }
}

// Guests carry a wider salutation field than the salutation codes: only the codes
// of the salutation table are taken there.
TEST_F(CatalogueLayout, GuestSalutationIsACodeOfTheSalutationTable)
{
    // WOHNT's "Anrede" is A 5, so "HERRN" fits the field and is refused only because it is not a
    // salutation code. The refused row is cancelled by PostError, so the second Append starts
    // clean. That second post expects "HR" to be among the delivered salutation codes.
    auto wohnt = Table("WOHNT.DB");
    wohnt->Append();
    wohnt->FieldByName("Buch-Nr.")->SetAsInteger(1);
    wohnt->FieldByName("Knd-Nr.")->SetAsInteger(1);
    wohnt->FieldByName("Zimmer-Nr.")->SetAsInteger(1);
    wohnt->FieldByName("Anrede")->SetAsString("HERRN");
    EXPECT_EQ(PostError(*wohnt), "Der Wert von \"Anrede\" fehlt in der Tabelle \"ANREDE.DB\".");
    wohnt->Append();
    wohnt->FieldByName("Buch-Nr.")->SetAsInteger(1);
    wohnt->FieldByName("Knd-Nr.")->SetAsInteger(1);
    wohnt->FieldByName("Zimmer-Nr.")->SetAsInteger(1);
    wohnt->FieldByName("Anrede")->SetAsString("HR");
    EXPECT_EQ(PostError(*wohnt), "");
}
