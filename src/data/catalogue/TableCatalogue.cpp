/*
 * Describes every table of the hotel database as data: fields with their types, sizes and required
 * flags, primary keys, indexes, references to master tables, and the rows delivered with a new
 * database. Small builder functions turn UTF-8 literals into FieldDef, IndexDef and ReferenceDef
 * values. Table fills in the shared parts: the upper-case .DB name and the required flag of key
 * fields. One function per table adds indexes, references, rows and a note. Catalogue collects
 * them into one list for a given database version, which sets the version row and whether BELEGUNG
 * gets its EqStatus field. FindTable and FieldIndex look up names in such a list with letter case
 * ignored.
 */
#include "TableCatalogue.h"

#include <QDate>
#include <QVariantMap>

namespace hotel_catalogue {

namespace {

// Literals in this file are UTF-8, so names and row values with umlauts, such as "täglich", keep
// their letters.
QString S(const char* utf8)
{
    return QString::fromUtf8(utf8);
}

// A n: text of at most n characters.
FieldDef A(const char* name, int size, bool required = false)
{
    // The size counts characters, so A("Kuerzel", 3) holds codes up to three letters such as
    // "FAM"; the default value stays empty.
    return FieldDef{S(name), TFieldType::ftString, size, required, {}};
}

FieldDef F(const char* name, TFieldType type, bool required = false)
{
    // Every type other than text carries size 0 and no default.
    return FieldDef{S(name), type, 0, required, {}};
}

// The short helpers fix only the type; only Long, Date and Stamp accept a required flag, the
// others are always optional unless they are key fields.
FieldDef Long(const char* name, bool required = false) { return F(name, TFieldType::ftInteger, required); }
// Table leaves such a field optional even when it is the primary key.
FieldDef AutoInc(const char* name) { return F(name, TFieldType::ftAutoInc); }
FieldDef Number(const char* name) { return F(name, TFieldType::ftFloat); }
FieldDef Money(const char* name) { return F(name, TFieldType::ftCurrency); }
FieldDef Logical(const char* name) { return F(name, TFieldType::ftBoolean); }
FieldDef Date(const char* name, bool required = false) { return F(name, TFieldType::ftDate, required); }
// Takes the field by value and returns the changed copy, so it can wrap a helper call in place, as
// for "Reserv.-Datum".
FieldDef WithDefault(FieldDef field, const QString& value)
{
    field.defaultValue = value;
    return field;
}
FieldDef Time(const char* name) { return F(name, TFieldType::ftTime); }
FieldDef Stamp(const char* name, bool required = false) { return F(name, TFieldType::ftTimeStamp, required); }
FieldDef DateTime(const char* name) { return F(name, TFieldType::ftDateTime); }

// Keeps the order given, which is the order of the key and index fields.
QStringList Names(std::initializer_list<const char*> names)
{
    QStringList result;
    for (const char* n : names)
        result << S(n);
    return result;
}

// descending is one flag for the whole index, not one per field.
IndexDef Index(const char* name, std::initializer_list<const char*> fields, bool descending = false)
{
    IndexDef index;
    index.name = S(name);
    index.fields = Names(fields);
    index.descending = descending;
    return index;
}

// A code or number that must exist in the master table and keeps the master
// row from being deleted or re-keyed while it is referred to.
ReferenceDef Ref(std::initializer_list<const char*> fields, const char* master,
                 std::initializer_list<const char*> masterFields, bool restrictDelete = true)
{
    ReferenceDef ref;
    ref.fields = Names(fields);
    ref.masterTable = S(master);
    ref.masterFields = Names(masterFields);
    ref.restrictDelete = restrictDelete;
    // checkValue is set for every reference made here; restrictDelete stays true because no call
    // in this file passes false.
    ref.checkValue = true;
    return ref;
}

// Defaults to the field "Anrede". Salutation, country and card-company fields point at the
// master's "Kuerzel", the billing type at "Nummer".
ReferenceDef RefAnrede(const char* field = "Anrede") { return Ref({field}, "ANREDE", {"Kuerzel"}); }
ReferenceDef RefLand(const char* field = "Land") { return Ref({field}, "LAND", {"Kuerzel"}); }
ReferenceDef RefKredBank() { return Ref({"Kreditkarten-Firma"}, "KREDBANK", {"Kuerzel"}); }
ReferenceDef RefAbrArt() { return Ref({"Abrechnungsart"}, "AbrArt", {"Nummer"}); }

TableDef Table(const char* name, QList<FieldDef> fields, QStringList primaryKey)
{
    TableDef table;
    table.name = S(name);
    // For "AbrArt" this gives "ABRART.DB", and for "LstStd" it gives "LSTSTD.DB", the spelling the
    // Nummern rows use.
    table.paradoxName = table.name.toUpper() + QStringLiteral(".DB");
    table.fields = std::move(fields);
    // fields and primaryKey are moved in before the loop below, which edits table.fields in place.
    table.primaryKey = std::move(primaryKey);
    // Key fields of a plain number or code must be given; an autoincrement key numbers itself.
    for (FieldDef& field : table.fields) {
        // Example: in BELEGUNG "Buch-Nr." becomes required through the key, while KUNDE's
        // autoincrement "Nummer" stays optional. Tables with an empty key, such as FIRMA, are left
        // as given.
        if (table.primaryKey.contains(field.name) && field.type != TFieldType::ftAutoInc)
            field.required = true;
    }
    return table;
}

using schema::Row;

// --- the tables, in the order of the catalogue listing -------------------------------

TableDef AbrArt()
{
    // Numbers 1 to 4 below carry the intervals 1, 7, 0 and 30 days.
    TableDef t = Table("AbrArt", {Long("Nummer"), A("Bezeichnung", 30), Number("Intervall")}, Names({"Nummer"}));
    t.rows = {
        Row({{"Nummer", 1}, {"Bezeichnung", S("täglich")}, {"Intervall", 1.0}}),
        Row({{"Nummer", 2}, {"Bezeichnung", S("wöchentlich")}, {"Intervall", 7.0}}),
        Row({{"Nummer", 3}, {"Bezeichnung", S("einmalig")}, {"Intervall", 0.0}}),
        Row({{"Nummer", 4}, {"Bezeichnung", S("monatlich (30 Tage)")}, {"Intervall", 30.0}}),
    };
    t.note = S("Intervals are numbered from 1, so that an empty \"Abrechnungsart\" names none; "
               "\"einmalig\" has the interval 0 (counted once).");
    return t;
}

TableDef Anrede()
{
    // Six salutations; every code fits the three characters of "Kuerzel".
    TableDef t = Table("ANREDE", {A("Kuerzel", 3), A("Anredetext", 30)}, Names({"Kuerzel"}));
    t.rows = {
        Row({{"Kuerzel", S("HR")}, {"Anredetext", S("Herr")}}),
        Row({{"Kuerzel", S("FR")}, {"Anredetext", S("Frau")}}),
        Row({{"Kuerzel", S("FAM")}, {"Anredetext", S("Familie")}}),
        Row({{"Kuerzel", S("FA")}, {"Anredetext", S("Firma")}}),
        Row({{"Kuerzel", S("HDR")}, {"Anredetext", S("Herr Dr.")}}),
        Row({{"Kuerzel", S("FDR")}, {"Anredetext", S("Frau Dr.")}}),
    };
    t.note = S("\"Kuerzel\" is as wide as the narrowest referring field (customers and invoice "
               "addresses, A 3); \"Anredetext\" A 30, as wide as the guests' looked-up salutation.");
    return t;
}

TableDef Ausstatt()
{
    // "Nr" is the key and is therefore made required by Table; the table starts without rows.
    TableDef t = Table("Ausstatt", {Long("Nr"), A("Bezeichnung", 30)}, Names({"Nr"}));
    t.note = S("\"Bezeichnung\" A 30. No rows are delivered: the feature-names dialog inserts the "
               "rows 1 to 10 when the hotel names its features.");
    return t;
}

QList<FieldDef> BelegungFields(bool withEqStatus)
{
    QList<FieldDef> fields = {
        Long("Buch-Nr."), Long("Knd-Nr."), Long("Zimmer-Nr.", true),
        Stamp("Belegt von", true), Stamp("Belegt bis", true),
        Logical("Checked_In"), Logical("Checked_Out"), Long("Personenzahl"),
        Logical("Abgerechnet"), Stamp("Abgerechnet am"), Logical("QVOption"), Logical("QVUpdate"),
    };
    // EqStatus is appended last, so every other field keeps its position in both variants.
    if (withEqStatus)
        fields << Long("EqStatus");
    return fields;
}

TableDef Belegung(bool withEqStatus)
{
    // The three-part key makes "Buch-Nr." and "Knd-Nr." required through Table; "Zimmer-Nr." was
    // already marked so.
    TableDef t = Table("BELEGUNG", BelegungFields(withEqStatus), Names({"Buch-Nr.", "Knd-Nr.", "Zimmer-Nr."}));
    t.indexes = {
        Index("Zimmer-Nr/Belegt_von", {"Zimmer-Nr.", "Belegt von"}),
        Index("Zimmer-Nr/Belegt_bis", {"Zimmer-Nr.", "Belegt bis"}),
        Index("Belegt_bis", {"Belegt bis"}),
        Index("Belegt_von", {"Belegt von", "Belegt bis"}),
    };
    // Only the room is referenced; the customer and booking numbers carry no reference here.
    t.references = {Ref({"Zimmer-Nr."}, "ZIMMER", {"Nummer"})};
    t.note = S("The customer is checked on the booking, whose \"Knd-Nr.\" the occupancy always "
               "carries. No rule ties an occupancy to its booking: the booking module deletes "
               "the details itself before their master. \"Belegt_von\" makes the occupancies of a "
               "period over all rooms (planning board, statistics of a year) a range read: arrivals "
               "from the period's start less the longest stay up to its end, ending at or after its start.");
    return t;
}

TableDef Buchung()
{
    TableDef t = Table("BUCHUNG",
                       {AutoInc("Nummer"), Long("Knd-Nr."), Logical("Angetreten"), Logical("Abgereist"),
                        Logical("Abgerechnet"), Date("Abrech.-Datum"), WithDefault(Date("Reserv.-Datum"), kDefaultToday),
                        Money("Anzahlung"), A("Bemerkung", 255)},
                       Names({"Nummer"}));
    t.indexes = {Index("Knd-Nr.", {"Knd-Nr.", "Nummer"})};
    // A booking's customer must exist in KUNDE, and that customer cannot be deleted while bookings
    // refer to it.
    t.references = {Ref({"Knd-Nr."}, "KUNDE", {"Nummer"})};
    t.note = S("\"Nummer\" is an autoincrement field that the number range fills when it has a row. "
               "\"Reserv.-Datum\" receives the day of insertion as the table's default value. "
               "Index \"Knd-Nr.\" orders a customer's bookings by number.");
    return t;
}

TableDef Firma()
{
    // Passing {} as the key leaves every field optional except "Name1", which is required
    // explicitly.
    TableDef t = Table("FIRMA",
                       {A("Name1", 50, true), A("Name2", 50), A("Name3", 50), A("Strasse", 50), A("Hausnr.", 10),
                        A("Plz.", 10), A("Ort", 50), A("Land", 3), A("Tel.1", 30), A("Tel.2", 30), A("Fax", 30),
                        A("EU-Steuer-ID", 20), A("Steuer-ID", 25), A("Register", 50), A("GFuehrung", 50),
                        A("WWW", 250), A("EMail", 250),
                        A("Bank1_Name", 50), A("Bank1_Blz.", 15), A("Bank1_Kto.-Nr.", 15), A("Bank1_BIC", 15),
                        A("Bank1_IBAN", 25),
                        A("Bank2_Name", 50), A("Bank2_Blz.", 15), A("Bank2_Kto.-Nr.", 15), A("Bank2_BIC", 15),
                        A("Bank2_IBAN", 25),
                        Long("Rabatt"), Long("Skonto-Tage"), Long("Skonto-Satz"), Long("Netto-Tage"),
                        Date("Saison1 von"), Date("Saison1 bis"), Date("Saison2 von"), Date("Saison2 bis"),
                        Time("CheckInZeit"), Time("CheckOutZeit"),
                        Money("Kurtaxe normal"), Money("Kurtaxe saison"),
                        Logical("Nettopreise"), Logical("Preisangleichung"),
                        Long("VorgabeStKZ"), Long("VorgabeStKZLogis"),
                        A("WaehrungKZ", 3), A("ZweitWKZ", 3), Number("ZweitWKurs"),
                        A("Druckname1", 50), A("Druckname2", 50)},
                       {});
    // Only the hotel's own "Land" is checked; the bank fields refer to nothing.
    t.references = {RefLand()};
    t.note = S("One record without a key; the program makes it with its defaults at the first "
               "opening, so no row is delivered.");
    return t;
}

TableDef KndAnsch()
{
    // Both fields are required twice over, by their own flag and as key fields.
    TableDef t = Table("KNDANSCH", {Long("Knd-Nr.", true), Long("RAnschr-Nr.", true)}, Names({"Knd-Nr.", "RAnschr-Nr."}));
    t.references = {
        // A customer with links stays: deleting it would leave links to a missing number.
        Ref({"Knd-Nr."}, "KUNDE", {"Nummer"}),
        Ref({"RAnschr-Nr."}, "RANSCHR", {"Nummer"}),
    };
    t.note = S("Primary key \"Knd-Nr.\", \"RAnschr-Nr.\": a customer's links are its detail rows and "
               "the same address is linked to a customer once. Neither a customer nor an invoice address "
               "can be deleted while links to it remain.");
    return t;
}

TableDef KredBank()
{
    // Six card companies; the longest code, "DINER", uses all five characters of "Kuerzel".
    TableDef t = Table("KREDBANK", {A("Kuerzel", 5), A("Name", 50)}, Names({"Kuerzel"}));
    t.rows = {
        Row({{"Kuerzel", S("VISA")}, {"Name", S("Visa")}}),
        Row({{"Kuerzel", S("MC")}, {"Name", S("Mastercard")}}),
        Row({{"Kuerzel", S("AMEX")}, {"Name", S("American Express")}}),
        Row({{"Kuerzel", S("DINER")}, {"Name", S("Diners Club")}}),
        Row({{"Kuerzel", S("JCB")}, {"Name", S("JCB")}}),
        Row({{"Kuerzel", S("UPI")}, {"Name", S("UnionPay")}}),
    };
    t.note = S("\"Kuerzel\" A 5 as the referring \"Kreditkarten-Firma\"; \"Name\" A 50.");
    return t;
}

TableDef Kunde()
{
    // "Anrede", "Land" and "Kreditkarten-Firma" are as wide as their masters' "Kuerzel" (3, 3 and
    // 5), so every master code fits.
    TableDef t = Table("KUNDE",
                       {AutoInc("Nummer"), A("Name", 50), A("Vorname", 30), A("Namenszusatz", 50),
                        A("Suchbegriff", 50), A("Anrede", 3), A("Strasse", 50), A("Hausnr.", 10), A("Plz.", 10),
                        A("Ort", 50), A("Land", 3), A("Tel. privat", 30), A("Tel. geschäftl.", 30), A("Fax", 30),
                        Date("Geb.-Datum"), A("Pass-Nr.", 20), A("Kreditkarten-Nr.", 20),
                        A("Kreditkarten-Firma", 5), Long("Buchungsanzahl"), Date("Letzte Buchung"),
                        Number("Rabatt"), Long("Skonto-Tage"), Number("Skonto-Satz"), Long("Netto-Tage"),
                        Logical("Serienbrief"), A("Bemerkung", 255), A("EMail", 250), Long("Versteuerung")},
                       Names({"Nummer"}));
    t.indexes = {
        Index("Namen", {"Name", "Vorname"}),
        Index("Suchbegriffe", {"Suchbegriff"}),
        Index("PLZ", {"Plz.", "Name"}),
    };
    // Each of the three codes must exist in its master table, which cannot be deleted from while
    // referred to.
    t.references = {RefAnrede(), RefLand(), RefKredBank()};
    t.note = S("\"Nummer\" is an autoincrement field that the number range fills. Indexes: \"Namen\" "
               "= name, first name; \"Suchbegriffe\" = search term; \"PLZ\" = postal code, name.");
    return t;
}

TableDef Land()
{
    TableDef t = Table("LAND", {A("Kuerzel", 3), A("Name", 50)}, Names({"Kuerzel"}));
    // Pairs of code and name; the loop below turns each pair into a row.
    const std::pair<const char*, const char*> countries[] = {
        {"DE", "Deutschland"}, {"AT", "Österreich"}, {"CH", "Schweiz"}, {"LI", "Liechtenstein"},
        {"FR", "Frankreich"}, {"BE", "Belgien"}, {"NL", "Niederlande"}, {"LU", "Luxemburg"},
        {"DK", "Dänemark"}, {"PL", "Polen"}, {"CZ", "Tschechien"}, {"IT", "Italien"},
        {"ES", "Spanien"}, {"PT", "Portugal"}, {"GB", "Vereinigtes Königreich"}, {"IE", "Irland"},
        {"SE", "Schweden"}, {"NO", "Norwegen"}, {"FI", "Finnland"}, {"IS", "Island"},
        {"GR", "Griechenland"}, {"HU", "Ungarn"}, {"SK", "Slowakei"}, {"SI", "Slowenien"},
        {"HR", "Kroatien"}, {"RO", "Rumänien"}, {"BG", "Bulgarien"}, {"EE", "Estland"},
        {"LV", "Lettland"}, {"LT", "Litauen"}, {"TR", "Türkei"}, {"UA", "Ukraine"},
        {"US", "Vereinigte Staaten"}, {"CA", "Kanada"}, {"AU", "Australien"}, {"JP", "Japan"},
        {"CN", "China"}, {"IN", "Indien"}, {"BR", "Brasilien"}, {"IL", "Israel"},
    };
    // One row per pair, 40 rows in all.
    for (const auto& [code, name] : countries)
        t.rows << Row({{"Kuerzel", S(code)}, {"Name", S(name)}});
    t.note = S("Codes are the two-letter country codes (the hotel's default country is \"DE\"); "
               "\"Kuerzel\" A 3 as the referring \"Land\" fields, \"Name\" A 50.");
    return t;
}

TableDef LeistTyp()
{
    TableDef t = Table("LEISTTYP", {A("Kuerzel", 5), A("Bezeichnung", 50)}, Names({"Kuerzel"}));
    t.rows = {
        Row({{"Kuerzel", S("GETR")}, {"Bezeichnung", S("Getränke")}}),
        Row({{"Kuerzel", S("SPEIS")}, {"Bezeichnung", S("Speisen")}}),
        Row({{"Kuerzel", S("MINI")}, {"Bezeichnung", S("Minibar")}}),
        Row({{"Kuerzel", S("TEL")}, {"Bezeichnung", S("Telefon")}}),
        Row({{"Kuerzel", S("WELL")}, {"Bezeichnung", S("Wellness")}}),
        Row({{"Kuerzel", S("KASSE")}, {"Bezeichnung", S("Kassenumsätze")}}),
        Row({{"Kuerzel", S("SONST")}, {"Bezeichnung", S("Sonstiges")}}),
    };
    t.note = S("\"Kuerzel\" A 5 as the referring \"Typ\"; \"Bezeichnung\" A 50.");
    return t;
}

QList<FieldDef> LstFields(bool standard)
{
    // standard picks between the two tables of booked services; the field lists differ in three
    // entries only.
    return {
        AutoInc("Nummer"),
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
        Logical("Netto"),
    };
}

TableDef Lst(bool standard)
{
    // Keyed on the autoincrement "Nummer", which Table leaves optional.
    TableDef t = Table(standard ? "LstStd" : "LstZus", LstFields(standard), Names({"Nummer"}));
    t.indexes = {
        Index("Buch-Nr/Knd-Nr/Zimmer-Nr", {"Buch-Nr.", "Knd-Nr.", "Zimmer-Nr.", "Nummer"}),
        standard ? Index("DatumZeitStdLeistNr", {"Datum/Zeit", "Std-Leistung-Nr."})
                 : Index("DatumZeitZusLeistNr", {"Datum/Zeit", "Zus-Leistung-Nr."}),
    };
    // The reference follows the same choice: standard services point to Stdleist, added ones to
    // Zusleist.
    t.references = {standard ? Ref({"Std-Leistung-Nr."}, "Stdleist", {"Nummer"})
                             : Ref({"Zus-Leistung-Nr."}, "Zusleist", {"Nummer"})};
    t.note = S("Primary key \"Nummer\" (autoincrement, filled by the number range). The index "
               "\"Buch-Nr/Knd-Nr/Zimmer-Nr\" serves the order and ranges by occupancy, the date index "
               "the list and statistics of booked services; both ascending, case-insensitive.");
    return t;
}

TableDef Mwsttab()
{
    // The key pairs a tax code with the day it takes effect, so one code has a row for each rate
    // change.
    TableDef t = Table("Mwsttab",
                       {Long("STKZ", true), Date("STGUELTIGAB", true), A("STEXTKZ", 2), Number("STSATZ"),
                        Logical("STIMHUNDERT"), A("STTEXT", 30), Long("StKontoErloes", true),
                        Long("StKontoEinkauf", true), Long("StKontoSkonto", true)},
                       Names({"STKZ", "STGUELTIGAB"}));
    struct Rate {
        int key;
        QDate from;
        double rate;
        const char* text;
    };
    // Eight rows: one for key 0, four for key 1 and three for key 2, each with its start date.
    const Rate rates[] = {
        {0, QDate(1998, 4, 1), 0.0, "steuerfrei"},
        {1, QDate(1998, 4, 1), 16.0, "Regelsatz"},
        {1, QDate(2007, 1, 1), 19.0, "Regelsatz"},
        {1, QDate(2020, 7, 1), 16.0, "Regelsatz (befristet gesenkt)"},
        {1, QDate(2021, 1, 1), 19.0, "Regelsatz"},
        {2, QDate(1998, 4, 1), 7.0, "ermäßigter Satz"},
        {2, QDate(2020, 7, 1), 5.0, "ermäßigter Satz (befristet)"},
        {2, QDate(2021, 1, 1), 7.0, "ermäßigter Satz"},
    };
    for (const Rate& r : rates) {
        // Every row has STIMHUNDERT true and all three accounts 0; STEXTKZ is left unset.
        t.rows << Row({{"STKZ", r.key}, {"STGUELTIGAB", r.from}, {"STSATZ", r.rate},
                       {"STIMHUNDERT", true}, {"STTEXT", S(r.text)},
                       {"StKontoErloes", 0}, {"StKontoEinkauf", 0}, {"StKontoSkonto", 0}});
    }
    t.note = S("Key 1 is the standard rate (default key of services), key 2 the reduced rate "
               "(default key of lodging), key 0 tax-free; each with its German history including "
               "the lowered rates of the second half of 2020. Rates are \"im Hundert\" (a share of "
               "the net amount). Accounts 0 and no external code: the hotel's accountant sets them.");
    return t;
}

TableDef Nummern()
{
    // The key is the table name plus the field name, so one table may hold more than one range.
    TableDef t = Table("Nummern",
                       {A("Tablename", 255), A("Fieldname", 255), A("Bezeichnung", 100), Logical("Public"),
                        Long("MinValue"), Long("MaxValue"), Long("AktValue")},
                       Names({"Tablename", "Fieldname"}));
    struct Range {
        const char* table;
        const char* field;
        const char* text;
        bool isPublic;
    };
    // The names match the paradoxName that Table builds; for example, "LstZus" gives "LSTZUS.DB".
    const Range ranges[] = {
        {"BUCHUNG.DB", "Nummer", "Buchungen", true},
        {"KUNDE.DB", "Nummer", "Kunden", true},
        {"RANSCHR.DB", "Nummer", "Rechnungsanschriften", true},
        {"RECHNUNG.DB", "Nummer", "Rechnungen", true},
        {"WOHNT.DB", "Person-Nr.", "Gäste", false},
        {"LSTSTD.DB", "Nummer", "Gebuchte Standardleistungen", false},
        {"LSTZUS.DB", "Nummer", "Gebuchte Zusatzleistungen", false},
        {"RECHDET.DB", "Pos-Nr.", "Rechnungspositionen", false},
    };
    for (const Range& r : ranges) {
        // MaxValue 2147483647 is the largest 32-bit signed integer, the top of a Long field.
        t.rows << Row({{"Tablename", S(r.table)}, {"Fieldname", S(r.field)}, {"Bezeichnung", S(r.text)},
                       {"Public", r.isPublic}, {"MinValue", 0}, {"MaxValue", 2147483647}, {"AktValue", 0}});
    }
    t.note = S("One range per numbered table; table names in capitals with extension as the number "
               "ranges compare them (the primary key compares them exactly, with letter case). "
               "Ranges the user may want to start elsewhere (bookings, customers, invoice addresses, "
               "invoices) are public; all start at 0, so the first number is 1.");
    return t;
}

QList<FieldDef> AddressFields()
{
    // Shared by RANSCHR and Rechnung, which both insert it right after their name and salutation
    // fields.
    return {A("Strasse", 50), A("Hausnr.", 10), A("Plz.", 10), A("Ort", 50), A("Land", 3)};
}

TableDef RAnschr()
{
    // "Nummer" is a plain Long, made required by the key.
    QList<FieldDef> fields = {Long("Nummer"), A("Name1", 50), A("Name2", 50), A("Name3", 50),
                              A("Suchbegriff", 50), A("Anrede", 3)};
    fields << AddressFields();
    fields << QList<FieldDef>{A("Tel. privat", 30), A("Tel. geschäftl.", 30), A("Fax", 30),
                              A("Kreditkarten-Nr.", 20), A("Kreditkarten-Firma", 5), Number("Rabatt"),
                              Long("Skonto-Tage"), Number("Skonto-Satz"), Long("Netto-Tage"),
                              A("Bemerkung", 255), A("EMail", 250), Long("Versteuerung"), Long("AnschriftenTyp")};
    TableDef t = Table("RANSCHR", fields, Names({"Nummer"}));
    t.indexes = {
        Index("Namen1", {"Name1", "Name2"}),
        Index("Suchbegriffe", {"Suchbegriff"}),
    };
    t.references = {RefAnrede(), RefLand(), RefKredBank()};
    t.note = S("\"Nummer\" is a plain long filled by the number range before the first post. "
               "Indexes: \"Namen1\" = name 1, name 2; \"Suchbegriffe\" = search term.");
    return t;
}

TableDef RechDet()
{
    // Both key fields become required through Table; "ID" and "Pos-Art" stay optional.
    TableDef t = Table("RechDet",
                       {Long("RNr"), Long("Pos-Nr."), Long("Pos-Art"), Long("ID"), A("Text", 150), Long("Anzahl"),
                        Money("Summe"), Long("StKZ"), Logical("Netto"), Logical("rabattierbar")},
                       Names({"RNr", "Pos-Nr."}));
    t.note = S("Primary key \"RNr\", \"Pos-Nr.\"; \"Pos-Nr.\" is a plain long filled by the number range. "
               "\"ID\" names a row of a table that depends on \"Pos-Art\", so it carries no rule.");
    return t;
}

TableDef Rechnung()
{
    QList<FieldDef> fields = {Long("Nummer"), Long("Buch-Nr."), Long("Knd-Nr."), DateTime("Datum"),
                              Logical("Bezahlt"), DateTime("Bezahlt am"), Long("Zahlungsart"),
                              A("Name1", 50), A("Name2", 50), A("Name3", 50), A("Anrede", 3)};
    fields << AddressFields();
    fields << QList<FieldDef>{A("Kreditkarten-Nr.", 20), A("Kreditkarten-Firma", 5), Number("Rabatt"),
                              Long("Skonto-Tage"), Number("Skonto-Satz"), Long("Netto-Tage"), A("Bemerkung", 255),
                              Logical("Gedruckt"), Money("Summe-Netto"), Money("Summe-Brutto"), Money("Summe-MwSt"),
                              Money("Summe-Rabatt"), Money("Anzahlung"), Money("Saldo")};
    // Adds StSatz0 to StSatz9 and then StSumme0 to StSumme9: twenty fields built directly, none of
    // them required.
    for (int i = 0; i <= 9; ++i)
        fields << FieldDef{QStringLiteral("StSatz%1").arg(i), TFieldType::ftFloat, 0, false, {}};
    for (int i = 0; i <= 9; ++i)
        fields << FieldDef{QStringLiteral("StSumme%1").arg(i), TFieldType::ftCurrency, 0, false, {}};
    // "AnschriftenTyp" comes after the twenty tax fields.
    fields << Long("AnschriftenTyp");
    TableDef t = Table("Rechnung", fields, Names({"Nummer"}));
    t.indexes = {
        Index("Datum (absteigend)", {"Datum"}, /*descending=*/true),
        Index("Daten", {"Datum"}),
    };
    // "Knd-Nr." is checked against KUNDE; "Buch-Nr." has no reference.
    t.references = {Ref({"Knd-Nr."}, "KUNDE", {"Nummer"}), RefAnrede(), RefLand(), RefKredBank()};
    t.note = S("\"Nummer\" is a plain long filled by the number range. \"Datum\" has no default. "
               "Indexes: \"Daten\" = date ascending, \"Datum (absteigend)\" = date descending.");
    return t;
}

TableDef StdLeist()
{
    TableDef t = Table("Stdleist",
                       {Long("Nummer"), A("Bezeichnung", 50), Logical("Zusammenfassen"), Logical("Rabattfähig"),
                        Money("Normalpreis"), Money("Saisonpreis"), Long("Abrechnungsart"),
                        Money("Kosten pro Leistung"), A("Bemerkung", 255), Long("StKZ"), Logical("Netto"),
                        Logical("Automatisch buchen"), Logical("Pro Person")},
                       Names({"Nummer"}));
    t.indexes = {Index("Bezeichnungen", {"Bezeichnung"})};
    // "Abrechnungsart" must name a row of AbrArt by its "Nummer".
    t.references = {RefAbrArt()};
    t.note = S("Service numbers are typed by the user. Index \"Bezeichnungen\" = description.");
    return t;
}

TableDef TelConf()
{
    // "Datenverzeichnis" and "Zus-Leistung-Nr." are required by their flag, because the empty key
    // forces nothing.
    TableDef t = Table("TelConf",
                       {Long("Anlage"), Logical("Eingeschaltet"), A("Datenverzeichnis", 255, true),
                        A("Protokolldatei", 255), Logical("Protokollieren"), Long("Zus-Leistung-Nr.", true),
                        Money("Sockelbetrag"), Logical("Rufnummernangabe"), Long("StellenKuerzung"),
                        Logical("Zeitangabe"), Logical("SockelalsEinheit"), Logical("Sockelanrechnen")},
                       {});
    t.references = {Ref({"Zus-Leistung-Nr."}, "Zusleist", {"Nummer"})};
    t.note = S("One row without a key, made by the settings dialog; no row is delivered.");
    return t;
}

TableDef TelZuord()
{
    // Keyed by the extension number; room and added service are required as well.
    TableDef t = Table("TelZuord",
                       {Long("Nebenstelle", true), Long("Zimmer-Nr.", true), Long("Zus-Leistung-Nr.", true),
                        Money("Sockelbetrag")},
                       Names({"Nebenstelle"}));
    t.references = {
        Ref({"Zimmer-Nr."}, "ZIMMER", {"Nummer"}),
        Ref({"Zus-Leistung-Nr."}, "Zusleist", {"Nummer"}),
    };
    return t;
}

TableDef QVStatus()
{
    // The field named "Key" is the primary key and is therefore required.
    TableDef t = Table("QVStatus",
                       {Long("Key"), Logical("QVTitel"), Logical("QVZimmer"), Logical("QVBuchung"),
                        Logical("QVBuchungDel"), DateTime("QVKomplettUpdate")},
                       Names({"Key"}));
    t.note = S("Primary key \"Key\". The status row is made by the program when the online-booking "
               "module is present; no row is delivered.");
    return t;
}

TableDef Version(int version)
{
    // No key; its one row holds the version passed to Catalogue.
    TableDef t = Table("Version", {Long("DBVersion")}, {});
    t.rows = {Row({{"DBVersion", version}})};
    t.note = S("One row without a key.");
    return t;
}

TableDef Wohnt()
{
    // "Person-Nr." is the autoincrement last of four key fields; Table makes the other three
    // required.
    TableDef t = Table("WOHNT",
                       {Long("Buch-Nr."), Long("Knd-Nr."), Long("Zimmer-Nr."), AutoInc("Person-Nr."),
                        Stamp("Anreisedatum"), Stamp("Abreisedatum"), A("Name", 50), A("Vorname", 30),
                        A("Namenszusatz", 50), A("Anrede", 5), A("Strasse", 50), A("Hausnr.", 10), A("Plz.", 10),
                        A("Ort", 50), A("Land", 3), Date("Geb.-Datum"), A("Pass-Nr.", 20), A("Bemerkung", 255),
                        A("Tel. privat", 30), A("Tel. geschäftl.", 30), A("Fax", 30), A("EMail", 250)},
                       Names({"Buch-Nr.", "Knd-Nr.", "Zimmer-Nr.", "Person-Nr."}));
    t.indexes = {
        Index("Anreisedatum", {"Anreisedatum", "Abreisedatum"}),
        Index("Abreisedatum", {"Abreisedatum"}),
    };
    t.references = {RefAnrede(), RefLand()};
    t.note = S("\"Person-Nr.\" is an autoincrement field that the number range fills. Indexes: \"Anreisedatum\" = "
               "arrival, departure (the guests of a period, bounded by the longest stay); \"Abreisedatum\" = departure "
               "(the guests not departed yet). The lodging statistics read a year's guests along them instead of "
               "every guest.");
    return t;
}

TableDef Zimmer()
{
    TableDef t = Table("ZIMMER",
                       {Long("Nummer", true), A("Bezeichnung", 50), A("Typ", 5, true), Long("Etage"),
                        Long("Personen"), A("Ausstattung", 10), Money("Normalpreis"), Money("Saisonpreis"),
                        Long("Abrechnungsart"), Money("Kosten pro Tag"), Logical("Aktiv"), A("Rechnungstext", 50),
                        A("Bemerkung", 255), Money("Normalpreis p.P."), Money("Saisonpreis p.P."), Long("StKz"),
                        Logical("Netto"), Logical("QVAktiv"), A("QVBezeichnung", 30), A("QVKurzBez", 15),
                        A("QVAnzNummer", 5)},
                       Names({"Nummer"}));
    t.indexes = {
        Index("Bezeichnungen", {"Bezeichnung"}),
        Index("Typen", {"Typ", "Nummer"}),
    };
    // "Typ" must be a ZIMMTYP "Kuerzel", and "Abrechnungsart" a row of AbrArt.
    t.references = {Ref({"Typ"}, "ZIMMTYP", {"Kuerzel"}), RefAbrArt()};
    t.note = S("Indexes: \"Bezeichnungen\" = description; \"Typen\" = category, number.");
    return t;
}

TableDef ZimmTyp()
{
    TableDef t = Table("ZIMMTYP", {A("Kuerzel", 5), A("Bezeichnung", 50)}, Names({"Kuerzel"}));
    // Eight room categories; every code fits the five characters of the rooms' "Typ".
    t.rows = {
        Row({{"Kuerzel", S("EZ")}, {"Bezeichnung", S("Einzelzimmer")}}),
        Row({{"Kuerzel", S("DZ")}, {"Bezeichnung", S("Doppelzimmer")}}),
        Row({{"Kuerzel", S("DZE")}, {"Bezeichnung", S("Doppelzimmer zur Einzelnutzung")}}),
        Row({{"Kuerzel", S("3BZ")}, {"Bezeichnung", S("Dreibettzimmer")}}),
        Row({{"Kuerzel", S("FZ")}, {"Bezeichnung", S("Familienzimmer")}}),
        Row({{"Kuerzel", S("SUITE")}, {"Bezeichnung", S("Suite")}}),
        Row({{"Kuerzel", S("APP")}, {"Bezeichnung", S("Appartement")}}),
        Row({{"Kuerzel", S("FEWO")}, {"Bezeichnung", S("Ferienwohnung")}}),
    };
    t.note = S("\"Kuerzel\" A 5 as the rooms' \"Typ\"; \"Bezeichnung\" A 50.");
    return t;
}

TableDef ZusLeist()
{
    TableDef t = Table("Zusleist",
                       {Long("Nummer"), A("Typ", 5, true), A("Bezeichnung", 50), Logical("Zusammenfassen"),
                        Logical("Rabattfähig"), Money("Normalpreis"), Money("Saisonpreis"), Long("Abrechnungsart"),
                        Money("Kosten pro Leistung"), A("Bemerkung", 255), Long("StKZ"), Logical("Netto")},
                       Names({"Nummer"}));
    t.indexes = {
        Index("Bezeichnungen", {"Bezeichnung"}),
        Index("Typen", {"Typ", "Nummer"}),
    };
    // "Typ" must be a LEISTTYP "Kuerzel", and "Abrechnungsart" a row of AbrArt.
    t.references = {Ref({"Typ"}, "LEISTTYP", {"Kuerzel"}), RefAbrArt()};
    t.note = S("Service numbers are typed by the user. Indexes: \"Bezeichnungen\" = description; "
               "\"Typen\" = category, number.");
    return t;
}

} // namespace

QList<TableDef> Catalogue(int version)
{
    // Each call builds a fresh list of 27 tables; version only switches BELEGUNG's EqStatus field
    // and fills the Version row.
    return {
        AbrArt(),        Anrede(),       Ausstatt(),   Belegung(version >= EqStatusVersion),
        Buchung(),       Firma(),        KndAnsch(),   KredBank(),
        Kunde(),         Land(),         LeistTyp(),   Lst(true),
        Lst(false),      Mwsttab(),      Nummern(),    RAnschr(),
        RechDet(),       Rechnung(),     StdLeist(),   TelConf(),
        TelZuord(),      QVStatus(),     Version(version), Wohnt(),
        Zimmer(),        ZimmTyp(),      ZusLeist(),
    };
}

const TableDef* FindTable(const QList<TableDef>& catalogue, const QString& name)
{
    // Example: " KUNDE.DB " is trimmed and cut at its last dot to "KUNDE", which then matches
    // table "KUNDE" with case ignored. A name whose only dot comes first, such as ".DB", is kept
    // whole.
    QString bare = name.trimmed();
    const int dot = bare.lastIndexOf(QLatin1Char('.'));
    if (dot > 0)
        bare = bare.left(dot);
    for (const TableDef& table : catalogue) {
        if (table.name.compare(bare, Qt::CaseInsensitive) == 0)
            return &table;
    }
    return nullptr;
}

int FieldIndex(const TableDef& table, const QString& fieldName)
{
    // Case is ignored, so "nummer" finds "Nummer"; the first match wins, and -1 means no field has
    // that name.
    for (int i = 0; i < table.fields.size(); ++i) {
        if (table.fields.at(i).name.compare(fieldName, Qt::CaseInsensitive) == 0)
            return i;
    }
    return -1;
}

} // namespace hotel_catalogue
