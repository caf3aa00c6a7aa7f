// The table catalogue is consistent in itself and carries what the program
// relies on: names, keys, named indexes, rules and delivered rows.
#include "TableCatalogue.h"

#include <gtest/gtest.h>

#include <QDate>
#include <QSet>

using namespace hotel_catalogue;

namespace {

// Converts a UTF-8 literal, so names with umlauts such as "Österreich" compare correctly against
// catalogue strings.
QString U(const char* utf8)
{
    return QString::fromUtf8(utf8);
}

// Looks a table up through FindTable and throws if it is missing. gtest reports the exception as a
// failure of the running test instead of dereferencing a null pointer.
const TableDef& Get(const QList<TableDef>& cat, const char* name)
{
    const TableDef* t = FindTable(cat, U(name));
    if (!t)
        throw std::runtime_error(std::string("missing table ") + name);
    return *t;
}

// Looks a field up by name through FieldIndex. A negative index becomes nullptr, so callers can
// assert on presence.
const FieldDef* Field(const TableDef& t, const QString& name)
{
    const int i = FieldIndex(t, name);
    return i < 0 ? nullptr : &t.fields.at(i);
}

// Treats all five integer field types as one kind. This lets an ftAutoInc master key be referred
// to by an ftInteger or ftSmallint field.
bool IsIntegerType(TFieldType type)
{
    return type == TFieldType::ftInteger || type == TFieldType::ftAutoInc || type == TFieldType::ftSmallint
        || type == TFieldType::ftWord || type == TFieldType::ftLargeint;
}

// The referring field and the master key hold the same kind of value.
bool SameKind(TFieldType a, TFieldType b)
{
    // If either side is an integer type, both must be: ftAutoInc against ftInteger passes, while
    // ftString against ftInteger fails. Non-integer types must match exactly.
    if (IsIntegerType(a) || IsIntegerType(b))
        return IsIntegerType(a) && IsIntegerType(b);
    return a == b;
}

// The schema versions the catalogue can be built for, in ascending order. The consistency and
// upgrade tests build Catalogue(version) for each one.
QList<int> Versions()
{
    return {200912, 201000, 201001, 201002, 201003, 201100, 201201, 201300};
}

} // namespace

// Checks the current catalogue's table names, their Paradox file names and that no table is empty
// of fields.
TEST(TableCatalogue, HoldsTheTwentySevenTablesUnderTheirNames)
{
    const QList<TableDef> cat = Catalogue();
    const QStringList expected = {
        "AbrArt", "ANREDE", "Ausstatt", "BELEGUNG", "BUCHUNG", "FIRMA", "KNDANSCH", "KREDBANK", "KUNDE",
        "LAND", "LEISTTYP", "LstStd", "LstZus", "Mwsttab", "Nummern", "RANSCHR", "RechDet", "Rechnung",
        "Stdleist", "TelConf", "TelZuord", "QVStatus", "Version", "WOHNT", "ZIMMER", "ZIMMTYP", "Zusleist"};
    QStringList names;
    QSet<QString> lower;
    // The Paradox name is the upper-cased name plus ".DB"; for example "Mwsttab" must carry
    // "MWSTTAB.DB".
    for (const TableDef& t : cat) {
        names << t.name;
        lower.insert(t.name.toLower());
        EXPECT_EQ(t.paradoxName, t.name.toUpper() + ".DB") << t.name.toStdString();
        EXPECT_FALSE(t.fields.isEmpty()) << t.name.toStdString();
    }
    // QStringList equality is ordered, so this also pins the order in which the catalogue lists
    // its tables.
    EXPECT_EQ(names, expected);
    // 27 distinct lower-case names mean no two tables differ only in case. A case-insensitive
    // lookup therefore has only one match.
    EXPECT_EQ(lower.size(), 27);
}

// The program names tables in mixed case, with and without a .db or .DB suffix. FindTable must map
// each spelling to the catalogue's own name.
TEST(TableCatalogue, FindsTablesAsTheProgramNamesThem)
{
    const QList<TableDef> cat = Catalogue();
    const struct {
        const char* asNamed;
        const char* table;
    } cases[] = {{"Wohnt.db", "WOHNT"},      {"MWSTTAB", "Mwsttab"},   {"StdLeist.DB", "Stdleist"},
                 {"ZusLeist.DB", "Zusleist"}, {"Nummern.db", "Nummern"}, {"Version.db", "Version"},
                 {"Buchung.DB", "BUCHUNG"},   {"RechDet.db", "RechDet"}, {"QVStatus", "QVStatus"}};
    for (const auto& c : cases) {
        const TableDef* t = FindTable(cat, U(c.asNamed));
        ASSERT_NE(t, nullptr) << c.asNamed;
        EXPECT_EQ(t->name, U(c.table));
    }
    // A name that only starts like a table, and an empty name, must find nothing.
    EXPECT_EQ(FindTable(cat, "Belegungen.DB"), nullptr);
    EXPECT_EQ(FindTable(cat, ""), nullptr);
}

TEST(TableCatalogue, FieldsKeysIndexesAndRulesAreConsistent)
{
    // The same structural rules must hold at every schema version, not just the current one.
    for (int version : Versions()) {
        const QList<TableDef> cat = Catalogue(version);
        for (const TableDef& t : cat) {
            const std::string tn = t.name.toStdString();
            QSet<QString> fieldNames;
            for (const FieldDef& f : t.fields) {
                EXPECT_FALSE(f.name.isEmpty()) << tn;
                // Field names are compared in lower case, so "Name" and "NAME" in one table count
                // as a duplicate.
                EXPECT_FALSE(fieldNames.contains(f.name.toLower())) << tn << " duplicate " << f.name.toStdString();
                fieldNames.insert(f.name.toLower());
                EXPECT_NE(f.type, TFieldType::ftUnknown) << tn << "." << f.name.toStdString();
                // Only string fields carry a size, and it must be positive. Every other type must
                // leave size at 0.
                if (f.type == TFieldType::ftString) {
                    EXPECT_GT(f.size, 0) << tn << "." << f.name.toStdString();
                } else {
                    EXPECT_EQ(f.size, 0) << tn << "." << f.name.toStdString();
                }
            }
            for (const QString& k : t.primaryKey) {
                const FieldDef* f = Field(t, k);
                ASSERT_NE(f, nullptr) << tn << " key " << k.toStdString();
                // Each key field must be required, unless it is an ftAutoInc field whose value the
                // table assigns itself.
                EXPECT_TRUE(f->required || f->type == TFieldType::ftAutoInc) << tn << " key " << k.toStdString();
            }
            QSet<QString> indexNames;
            for (const IndexDef& ix : t.indexes) {
                EXPECT_FALSE(ix.name.isEmpty()) << tn;
                // Index names are compared exactly, without lower-casing, unlike field names.
                EXPECT_FALSE(indexNames.contains(ix.name)) << tn << " duplicate index " << ix.name.toStdString();
                indexNames.insert(ix.name);
                EXPECT_FALSE(ix.fields.isEmpty()) << tn << " " << ix.name.toStdString();
                for (const QString& f : ix.fields)
                    EXPECT_NE(Field(t, f), nullptr) << tn << " index " << ix.name.toStdString() << " field " << f.toStdString();
            }
            for (const ReferenceDef& r : t.references) {
                const TableDef* master = FindTable(cat, r.masterTable);
                ASSERT_NE(master, nullptr) << tn << " refers to " << r.masterTable.toStdString();
                // FindTable would also accept other spellings. The rule must still spell its
                // master exactly as the catalogue does.
                EXPECT_EQ(master->name, r.masterTable) << "master named as the catalogue names it";
                // A rule points at the whole primary key of its master, field for field.
                EXPECT_EQ(r.masterFields, master->primaryKey) << tn << " -> " << master->name.toStdString();
                // Fields and master fields pair up by position, so both lists must have the same
                // length before the loop below indexes them.
                ASSERT_EQ(r.fields.size(), r.masterFields.size()) << tn;
                for (int i = 0; i < r.fields.size(); ++i) {
                    const FieldDef* own = Field(t, r.fields.at(i));
                    const FieldDef* key = Field(*master, r.masterFields.at(i));
                    ASSERT_NE(own, nullptr) << tn << "." << r.fields.at(i).toStdString();
                    ASSERT_NE(key, nullptr) << master->name.toStdString() << "." << r.masterFields.at(i).toStdString();
                    // Each referring field must hold the same kind of value as the master key
                    // field at the same position.
                    EXPECT_TRUE(SameKind(own->type, key->type)) << tn << "." << own->name.toStdString();
                }
            }
        }
    }
}

// Checks every row the catalogue delivers: its field names and string lengths, required fields,
// unique keys and references.
TEST(TableCatalogue, DeliveredRowsFitTheirTables)
{
    const QList<TableDef> cat = Catalogue();
    for (const TableDef& t : cat) {
        const std::string tn = t.name.toStdString();
        QSet<QString> keys;
        for (const QVariantMap& row : t.rows) {
            // Each value a row names must belong to a field of its table. A string value may not
            // exceed that field's size.
            for (auto it = row.begin(); it != row.end(); ++it) {
                const FieldDef* f = Field(t, it.key());
                ASSERT_NE(f, nullptr) << tn << " row names " << it.key().toStdString();
                if (f->type == TFieldType::ftString) {
                    EXPECT_LE(it.value().toString().size(), f->size) << tn << "." << f->name.toStdString();
                }
            }
            for (const FieldDef& f : t.fields) {
                // A required field must be present in the row and not null.
                if (f.required) {
                    EXPECT_TRUE(row.contains(f.name) && !row.value(f.name).isNull())
                        << tn << " row lacks " << f.name.toStdString();
                }
            }
            // A composite key is joined with '|'. A Nummern row ("BUCHUNG.DB", "Nummer") becomes
            // "BUCHUNG.DB|Nummer", and a second row with that key fails.
            QStringList key;
            for (const QString& k : t.primaryKey)
                key << row.value(k).toString();
            if (!t.primaryKey.isEmpty()) {
                EXPECT_FALSE(keys.contains(key.join('|'))) << tn << " duplicate key " << key.join('|').toStdString();
                keys.insert(key.join('|'));
            }
            // A delivered row satisfies the table's own rules.
            for (const ReferenceDef& r : t.references) {
                // Only the first field of each rule is checked against the first master field. A
                // null or empty value counts as no reference and is skipped.
                const TableDef& master = Get(cat, r.masterTable.toUtf8().constData());
                const QVariant v = row.value(r.fields.first());
                if (v.isNull() || v.toString().isEmpty())
                    continue;
                bool found = false;
                // The value must equal, by QVariant comparison, the first master field of at least
                // one delivered master row.
                for (const QVariantMap& m : master.rows)
                    found = found || m.value(r.masterFields.first()) == v;
                EXPECT_TRUE(found) << tn << " row value " << v.toString().toStdString();
            }
        }
    }
}

// Each index the program selects by name must exist with the expected leading fields and
// direction.
TEST(TableCatalogue, NamedIndexesTheProgramChoosesExist)
{
    const QList<TableDef> cat = Catalogue();
    const struct {
        const char* table;
        const char* index;
        QStringList leading;
        bool descending;
    } cases[] = {
        {"BELEGUNG", "Zimmer-Nr/Belegt_von", {"Zimmer-Nr.", "Belegt von"}, false},
        {"BELEGUNG", "Zimmer-Nr/Belegt_bis", {"Zimmer-Nr.", "Belegt bis"}, false},
        {"BELEGUNG", "Belegt_bis", {"Belegt bis"}, false},
        {"BUCHUNG", "Knd-Nr.", {"Knd-Nr."}, false},
        {"KUNDE", "Namen", {"Name"}, false},
        {"KUNDE", "Suchbegriffe", {"Suchbegriff"}, false},
        {"KUNDE", "PLZ", {"Plz."}, false},
        {"RANSCHR", "Namen1", {"Name1"}, false},
        {"RANSCHR", "Suchbegriffe", {"Suchbegriff"}, false},
        {"ZIMMER", "Bezeichnungen", {"Bezeichnung"}, false},
        {"ZIMMER", "Typen", {"Typ"}, false},
        {"Stdleist", "Bezeichnungen", {"Bezeichnung"}, false},
        {"Zusleist", "Bezeichnungen", {"Bezeichnung"}, false},
        {"Zusleist", "Typen", {"Typ"}, false},
        {"LstStd", "DatumZeitStdLeistNr", {"Datum/Zeit", "Std-Leistung-Nr."}, false},
        {"LstZus", "DatumZeitZusLeistNr", {"Datum/Zeit", "Zus-Leistung-Nr."}, false},
        {"Rechnung", "Datum (absteigend)", {"Datum"}, true},
        {"Rechnung", "Daten", {"Datum"}, false},
    };
    for (const auto& c : cases) {
        const TableDef& t = Get(cat, c.table);
        const IndexDef* found = nullptr;
        for (const IndexDef& ix : t.indexes)
            if (ix.name == U(c.index))
                found = &ix;
        ASSERT_NE(found, nullptr) << c.table << " " << c.index;
        // Only the leading fields are compared through mid(0, n), so an index may carry further
        // fields after them. For example, "Zimmer-Nr/Belegt_von" must begin with "Zimmer-Nr." and
        // "Belegt von".
        EXPECT_EQ(found->fields.mid(0, c.leading.size()), c.leading) << c.table << " " << c.index;
        EXPECT_EQ(found->descending, c.descending) << c.table << " " << c.index;
    }
}

// Pins the exact primary key of each listed table, field order included.
TEST(TableCatalogue, KeysFollowTheirMasters)
{
    const QList<TableDef> cat = Catalogue();
    const struct {
        const char* table;
        QStringList key;
    } cases[] = {
        {"BUCHUNG", {"Nummer"}},
        {"BELEGUNG", {"Buch-Nr.", "Knd-Nr.", "Zimmer-Nr."}},
        {"WOHNT", {"Buch-Nr.", "Knd-Nr.", "Zimmer-Nr.", "Person-Nr."}},
        {"KNDANSCH", {"Knd-Nr.", "RAnschr-Nr."}},
        {"RechDet", {"RNr", "Pos-Nr."}},
        {"Nummern", {"Tablename", "Fieldname"}},
        {"Mwsttab", {"STKZ", "STGUELTIGAB"}},
        {"ANREDE", {"Kuerzel"}},
        {"LAND", {"Kuerzel"}},
        {"ZIMMTYP", {"Kuerzel"}},
        {"LEISTTYP", {"Kuerzel"}},
        {"KREDBANK", {"Kuerzel"}},
        {"TelZuord", {"Nebenstelle"}},
        {"Ausstatt", {"Nr"}},
        {"QVStatus", {"Key"}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(Get(cat, c.table).primaryKey, c.key) << c.table;

    // The detail tables of an occupancy can be ordered and limited by it.
    for (const char* name : {"LstStd", "LstZus"}) {
        // At least one index of each detail table must begin with the three fields of the BELEGUNG
        // key, in BELEGUNG's order.
        bool found = false;
        for (const IndexDef& ix : Get(cat, name).indexes)
            found = found || ix.fields.mid(0, 3) == QStringList{"Buch-Nr.", "Knd-Nr.", "Zimmer-Nr."};
        EXPECT_TRUE(found) << name;
    }
}

TEST(TableCatalogue, RulesGuardMasterDataAndLookupCodes)
{
    const QList<TableDef> cat = Catalogue();
    // (table, field, master, keeps the master from deletion)
    const struct {
        const char* table;
        const char* field;
        const char* master;
        bool restrictDelete;
    } cases[] = {
        {"BUCHUNG", "Knd-Nr.", "KUNDE", true},
        {"Rechnung", "Knd-Nr.", "KUNDE", true},
        {"BELEGUNG", "Zimmer-Nr.", "ZIMMER", true},
        {"TelZuord", "Zimmer-Nr.", "ZIMMER", true},
        {"LstStd", "Std-Leistung-Nr.", "Stdleist", true},
        {"LstZus", "Zus-Leistung-Nr.", "Zusleist", true},
        {"TelZuord", "Zus-Leistung-Nr.", "Zusleist", true},
        {"TelConf", "Zus-Leistung-Nr.", "Zusleist", true},
        {"KNDANSCH", "RAnschr-Nr.", "RANSCHR", true},
        {"KNDANSCH", "Knd-Nr.", "KUNDE", true},
        {"ZIMMER", "Typ", "ZIMMTYP", true},
        {"Zusleist", "Typ", "LEISTTYP", true},
        {"ZIMMER", "Abrechnungsart", "AbrArt", true},
        {"Stdleist", "Abrechnungsart", "AbrArt", true},
        {"Zusleist", "Abrechnungsart", "AbrArt", true},
        {"KUNDE", "Anrede", "ANREDE", true},
        {"KUNDE", "Land", "LAND", true},
        {"KUNDE", "Kreditkarten-Firma", "KREDBANK", true},
        {"RANSCHR", "Anrede", "ANREDE", true},
        {"RANSCHR", "Land", "LAND", true},
        {"RANSCHR", "Kreditkarten-Firma", "KREDBANK", true},
        {"WOHNT", "Anrede", "ANREDE", true},
        {"WOHNT", "Land", "LAND", true},
        {"Rechnung", "Land", "LAND", true},
        {"FIRMA", "Land", "LAND", true},
    };
    for (const auto& c : cases) {
        const ReferenceDef* found = nullptr;
        // Only a rule whose field list is exactly this one field matches. If several do, the last
        // one is the one checked.
        for (const ReferenceDef& r : Get(cat, c.table).references)
            if (r.fields == QStringList{U(c.field)})
                found = &r;
        ASSERT_NE(found, nullptr) << c.table << "." << c.field;
        EXPECT_EQ(found->masterTable, U(c.master)) << c.table << "." << c.field;
        // Every listed rule must check values against its master. restrictDelete is compared
        // against the case's flag.
        EXPECT_TRUE(found->checkValue) << c.table << "." << c.field;
        EXPECT_EQ(found->restrictDelete, c.restrictDelete) << c.table << "." << c.field;
    }
    // Bookings, occupancies and their details carry no rules among themselves: the
    // booking module deletes details before their masters and moves occupancies by copying.
    for (const char* name : {"BELEGUNG", "WOHNT", "LstStd", "LstZus", "RechDet"})
        for (const ReferenceDef& r : Get(cat, name).references)
            for (const char* transactional : {"BUCHUNG", "BELEGUNG", "WOHNT", "Rechnung"})
                EXPECT_NE(r.masterTable, U(transactional)) << name;
}

// The Nummern rows name the numbered table and field for each number range. Both must exist in the
// catalogue.
TEST(TableCatalogue, NumberRangesCoverEveryNumberedTable)
{
    const QList<TableDef> cat = Catalogue();
    const TableDef& nummern = Get(cat, "Nummern");
    const QMap<QString, QString> expected = {
        {"BUCHUNG.DB", "Nummer"},  {"KUNDE.DB", "Nummer"},  {"RANSCHR.DB", "Nummer"}, {"WOHNT.DB", "Person-Nr."},
        {"LSTSTD.DB", "Nummer"},   {"LSTZUS.DB", "Nummer"}, {"RECHNUNG.DB", "Nummer"}, {"RECHDET.DB", "Pos-Nr."}};
    QMap<QString, QString> actual;
    for (const QVariantMap& row : nummern.rows) {
        const QString table = row.value("Tablename").toString();
        const QString field = row.value("Fieldname").toString();
        // Table names in Nummern are upper-case Paradox names, for example "RECHNUNG.DB".
        EXPECT_EQ(table, table.toUpper());
        actual.insert(table, field);
        const TableDef* numbered = FindTable(cat, table);
        ASSERT_NE(numbered, nullptr) << table.toStdString();
        // The lookup may accept other spellings, so this also checks that the row spells the
        // Paradox name exactly.
        EXPECT_EQ(numbered->paradoxName, table);
        EXPECT_NE(Field(*numbered, field), nullptr) << table.toStdString() << "." << field.toStdString();
        // Each range is delivered starting at 0 with a non-empty description.
        EXPECT_EQ(row.value("AktValue").toInt(), 0);
        EXPECT_EQ(row.value("MinValue").toInt(), 0);
        EXPECT_FALSE(row.value("Bezeichnung").toString().isEmpty());
    }
    // Map equality demands exactly these eight tables, with no extra or missing range.
    EXPECT_EQ(actual, expected);
}

TEST(TableCatalogue, VatRatesFollowTheGermanHistory)
{
    const QList<TableDef> catalogue = Catalogue();
    const TableDef& mwst = Get(catalogue, "Mwsttab");
    // The rate of a key at a day: its latest row dated on or before that day.
    const auto rateAt = [&](int key, const QDate& day) {
        QDate best;
        double rate = -1;
        for (const QVariantMap& row : mwst.rows) {
            const QDate from = row.value("STGUELTIGAB").toDate();
            // An invalid best means no row has matched yet, so the first row dated on or before
            // the day is always taken.
            if (row.value("STKZ").toInt() == key && from <= day && (!best.isValid() || from > best)) {
                best = from;
                rate = row.value("STSATZ").toDouble();
            }
        }
        return rate;
    };
    const struct {
        QDate day;
        double standard, reduced;
    } cases[] = {
        {QDate(2006, 12, 31), 16, 7}, {QDate(2007, 1, 1), 19, 7},   {QDate(2020, 6, 30), 19, 7},
        {QDate(2020, 7, 1), 16, 5},   {QDate(2020, 12, 31), 16, 5}, {QDate(2021, 1, 1), 19, 7},
        {QDate(2030, 1, 1), 19, 7},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(rateAt(1, c.day), c.standard) << c.day.toString(Qt::ISODate).toStdString();
        EXPECT_EQ(rateAt(2, c.day), c.reduced) << c.day.toString(Qt::ISODate).toStdString();
        // Key 0 must give 0 on every tested day, so it needs a row dated no later than 2006-12-31.
        EXPECT_EQ(rateAt(0, c.day), 0.0);
    }
    for (const QVariantMap& row : mwst.rows) {
        // Every rate row is delivered with STIMHUNDERT set and StKontoErloes at 0.
        EXPECT_TRUE(row.value("STIMHUNDERT").toBool());
        EXPECT_EQ(row.value("StKontoErloes").toInt(), 0);
    }
}

TEST(TableCatalogue, DeliversLookupRowsAndBillingIntervals)
{
    const QList<TableDef> cat = Catalogue();
    // True when any delivered row of the table holds the value in the field, compared as QVariant.
    const auto has = [&](const char* table, const char* field, const QVariant& value) {
        for (const QVariantMap& row : Get(cat, table).rows)
            if (row.value(U(field)) == value)
                return true;
        return false;
    };
    for (const char* code : {"DE", "AT", "CH", "FR", "NL", "BE", "LU", "DK", "PL", "CZ", "IT", "GB", "US"})
        EXPECT_TRUE(has("LAND", "Kuerzel", U(code))) << code;
    EXPECT_TRUE(has("LAND", "Name", U("Österreich")));
    EXPECT_TRUE(has("ANREDE", "Anredetext", U("Herr")));
    EXPECT_TRUE(has("ANREDE", "Anredetext", U("Frau")));
    EXPECT_TRUE(has("ZIMMTYP", "Kuerzel", U("EZ")));
    EXPECT_TRUE(has("ZIMMTYP", "Kuerzel", U("DZ")));
    EXPECT_TRUE(has("LEISTTYP", "Kuerzel", U("TEL")));
    EXPECT_TRUE(has("KREDBANK", "Kuerzel", U("VISA")));
    // The billing intervals are looked up as double values.
    EXPECT_TRUE(has("AbrArt", "Intervall", 1.0));
    EXPECT_TRUE(has("AbrArt", "Intervall", 7.0));
    EXPECT_TRUE(has("AbrArt", "Intervall", 0.0));
    // Tables that the program or its dialogs fill deliver nothing.
    for (const char* empty : {"FIRMA", "QVStatus", "TelConf", "TelZuord", "KUNDE", "BUCHUNG", "ZIMMER"})
        EXPECT_TRUE(Get(cat, empty).rows.isEmpty()) << empty;
}

TEST(TableCatalogue, OlderVersionsLackWhatTheUpgradesAdd)
{
    const QList<TableDef> current = Catalogue();
    // In the current catalogue, EqStatus exists and is BELEGUNG's last field.
    ASSERT_NE(FieldIndex(Get(current, "BELEGUNG"), "EqStatus"), -1);
    EXPECT_EQ(Get(current, "BELEGUNG").fields.last().name, "EqStatus");

    for (int version : Versions()) {
        const QList<TableDef> cat = Catalogue(version);
        ASSERT_EQ(cat.size(), 27);
        const TableDef& belegung = Get(cat, "BELEGUNG");
        // Version 201003 is the first to carry EqStatus, so 200912 through 201002 must lack it.
        const bool upgraded = version >= 201003;
        EXPECT_EQ(FieldIndex(belegung, "EqStatus") != -1, upgraded) << version;
        // An older BELEGUNG differs from the current one by that single field only.
        EXPECT_EQ(belegung.fields.size(), Get(current, "BELEGUNG").fields.size() - (upgraded ? 0 : 1));
        EXPECT_NE(FieldIndex(belegung, "Personenzahl"), -1) << version;

        const TableDef& versionTable = Get(cat, "Version");
        ASSERT_EQ(versionTable.rows.size(), 1);
        // The Version table delivers one row whose DBVersion is the version asked for.
        EXPECT_EQ(versionTable.rows.first().value("DBVersion").toInt(), version);

        // Every other table is the same at every version.
        for (int i = 0; i < cat.size(); ++i) {
            // Tables are paired by position, which relies on every version listing its tables in
            // the same order.
            const TableDef& a = cat.at(i);
            const TableDef& b = current.at(i);
            if (a.name == "BELEGUNG" || a.name == "Version")
                continue;
            ASSERT_EQ(a.fields.size(), b.fields.size()) << a.name.toStdString();
            for (int f = 0; f < a.fields.size(); ++f)
                EXPECT_EQ(a.fields.at(f).name, b.fields.at(f).name);
            // Delivered rows must also match, not just the field names.
            EXPECT_EQ(a.rows, b.rows) << a.name.toStdString();
        }
    }
}
