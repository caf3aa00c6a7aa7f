/*
 * Builds the table set the dataset tests share and the fixture that gives each test a fresh data
 * directory with it. Schema returns five table definitions, each with fields, keys, indexes,
 * references and the rows written at creation. Fixture makes a temporary directory, prepares a
 * server database first when the run tests the server engine, creates the schema there and opens
 * "dbHotel" on it. Its destructor destroys that database object before dropping the server
 * database, and Table opens further tables through the same alias.
 */
#include "DbTestSchema.h"

#include "TestSupport.h"

#include <gtest/gtest.h>

namespace dbtest {

namespace {
using schema::F;
using schema::Row;
} // namespace

QList<TableDef> Schema()
{
    using enum TFieldType;
    TableDef kunde;
    kunde.name = "KUNDE";
    kunde.paradoxName = "KUNDE.DB";
    kunde.fields = {F("Nummer", ftInteger, 0, true), F("Name", ftString, 30), F("Vorname", ftString, 30),
                    F("Anrede", ftString, 5), F("Serienbrief", ftBoolean), F("Geb.-Datum", ftDate), F("Umsatz", ftCurrency)};
    kunde.primaryKey = {"Nummer"};
    // The index "Namen" covers two fields, Name then Vorname.
    kunde.indexes = {IndexDef{"Namen", {"Name", "Vorname"}, false, false, true}};
    kunde.references = {ReferenceDef{{"Anrede"}, "ANREDE.DB", {"Kuerzel"}, false, true}};
    // Customers 1 and 2 carry the salutations FR and HR and are the ones the BUCHUNG rows name; 3
    // to 9 have neither. Names with umlauts and ß sit among plain ones such as "Müller" and
    // "Mullner".
    kunde.rows = {Row({{"Nummer", 1}, {"Name", QString::fromUtf8("Müller")}, {"Vorname", "Anna"}, {"Anrede", "FR"}}),
                  Row({{"Nummer", 2}, {"Name", "Mahler"}, {"Vorname", "Gustav"}, {"Anrede", "HR"}}),
                  Row({{"Nummer", 3}, {"Name", QString::fromUtf8("Ärger")}, {"Vorname", "Bernd"}}),
                  Row({{"Nummer", 4}, {"Name", "Abel"}, {"Vorname", "Carl"}}),
                  Row({{"Nummer", 5}, {"Name", QString::fromUtf8("Öser")}, {"Vorname", "Dora"}}),
                  Row({{"Nummer", 6}, {"Name", "Otto"}, {"Vorname", "Emil"}}),
                  Row({{"Nummer", 7}, {"Name", QString::fromUtf8("Strauß")}, {"Vorname", "Franz"}}),
                  Row({{"Nummer", 8}, {"Name", "Mullner"}, {"Vorname", "Hans"}}),
                  Row({{"Nummer", 9}, {"Name", "Stratmann"}, {"Vorname", "Ida"}})};

    TableDef anrede;
    anrede.name = "ANREDE";
    anrede.paradoxName = "ANREDE.DB";
    anrede.fields = {F("Kuerzel", ftString, 5, true), F("Anredetext", ftString, 30)};
    anrede.primaryKey = {"Kuerzel"};
    anrede.rows = {Row({{"Kuerzel", "HR"}, {"Anredetext", "Herr"}}), Row({{"Kuerzel", "FR"}, {"Anredetext", "Frau"}})};

    TableDef buchung;
    buchung.name = "BUCHUNG";
    buchung.paradoxName = "BUCHUNG.DB";
    // Nummer is an auto-increment field, yet both rows below set it by hand, to 1 and 2.
    buchung.fields = {F("Nummer", ftAutoInc), F("Knd-Nr.", ftInteger), F("Abgerechnet", ftBoolean),
                      F("Reserv.-Datum", ftDate), F("Bemerkung", ftString, 20)};
    buchung.primaryKey = {"Nummer"};
    buchung.indexes = {IndexDef{"Knd-Nr.", {"Knd-Nr."}, false, false, true}};
    buchung.references = {ReferenceDef{{"Knd-Nr."}, "KUNDE.DB", {"Nummer"}, true, true}};
    buchung.rows = {Row({{"Nummer", 1}, {"Knd-Nr.", 1}, {"Abgerechnet", false}}),
                    Row({{"Nummer", 2}, {"Knd-Nr.", 2}, {"Abgerechnet", true}})};

    TableDef belegung;
    belegung.name = "BELEGUNG";
    belegung.paradoxName = "BELEGUNG.DB";
    belegung.fields = {F("Buch-Nr.", ftInteger), F("Knd-Nr.", ftInteger), F("Zimmer-Nr.", ftInteger, 0, true),
                       F("Belegt von", ftDateTime), F("Belegt bis", ftDateTime), F("Personenzahl", ftInteger)};
    // The key has three fields, so booking 1 holds rooms 101 and 102 as two rows, and room 101
    // appears under bookings 1 and 2.
    belegung.primaryKey = {"Buch-Nr.", "Knd-Nr.", "Zimmer-Nr."};
    belegung.indexes = {IndexDef{"Zimmer-Nr/Belegt_bis", {"Zimmer-Nr.", "Belegt bis"}, false, false, true},
                        IndexDef{"Belegt_bis", {"Belegt bis"}, false, true, true}};
    belegung.references = {ReferenceDef{{"Buch-Nr."}, "BUCHUNG.DB", {"Nummer"}, true, true}};
    const QVariantList days = {EncodeDate(2012, 5, 1), EncodeDate(2012, 5, 10), EncodeDate(2012, 6, 1)};
    belegung.rows = {
        Row({{"Buch-Nr.", 1}, {"Knd-Nr.", 1}, {"Zimmer-Nr.", 101}, {"Belegt von", EncodeDate(2012, 5, 1)}, {"Belegt bis", EncodeDate(2012, 5, 3)}}),
        Row({{"Buch-Nr.", 1}, {"Knd-Nr.", 1}, {"Zimmer-Nr.", 102}, {"Belegt von", EncodeDate(2012, 5, 1)}, {"Belegt bis", EncodeDate(2012, 5, 4)}}),
        Row({{"Buch-Nr.", 2}, {"Knd-Nr.", 2}, {"Zimmer-Nr.", 101}, {"Belegt von", EncodeDate(2012, 5, 3)}, {"Belegt bis", EncodeDate(2012, 5, 9)}}),
        Row({{"Buch-Nr.", 2}, {"Knd-Nr.", 2}, {"Zimmer-Nr.", 103}, {"Belegt von", EncodeDate(2012, 6, 1)}, {"Belegt bis", EncodeDate(2012, 6, 5)}})};
    Q_UNUSED(days);

    TableDef nummern;
    nummern.name = "Nummern";
    nummern.paradoxName = "NUMMERN.DB";
    nummern.fields = {F("Tablename", ftString, 255), F("Fieldname", ftString, 255), F("Public", ftBoolean), F("AktValue", ftInteger)};
    nummern.primaryKey = {"Tablename", "Fieldname"};
    // The first two rows share Fieldname and differ in Tablename only by case, "BUCHUNG.DB"
    // against "buchung.db", and differ in Public and AktValue.
    nummern.rows = {Row({{"Tablename", "BUCHUNG.DB"}, {"Fieldname", "Nummer"}, {"Public", true}, {"AktValue", 10}}),
                    Row({{"Tablename", "buchung.db"}, {"Fieldname", "Nummer"}, {"Public", false}, {"AktValue", 3}}),
                    Row({{"Tablename", "KUNDE.DB"}, {"Fieldname", "Nummer"}, {"Public", true}, {"AktValue", 9}}),
                    Row({{"Tablename", "WOHNT.DB"}, {"Fieldname", "Person-Nr."}, {"Public", false}, {"AktValue", 0}})};
    // Each table comes after every table its references name: ANREDE before KUNDE, KUNDE before
    // BUCHUNG, BUCHUNG before BELEGUNG.
    return {anrede, kunde, buchung, belegung, nummern};
}

Fixture::Fixture()
{
    dir = testing_support::NewTempDir(QStringLiteral("data"));
    // On the server engine the directory is set up before the schema is created, and the returned
    // name is kept in serverDb for the destructor's drop.
    if (OnServer()) serverDb = PrepareServerDirectory(dir);
    // The static creation runs on the bare directory before any database object opens it.
    TDatabase::CreateDatabase(dir, Schema());
    db = std::make_unique<TDatabase>();
    // "dbHotel" is the alias that Table and the tests' queries use to reach this connection by
    // name.
    db->SetDatabaseName(QStringLiteral("dbHotel"));
    db->SetDirectory(dir);
    db->Open();
}

Fixture::~Fixture()
{
    db.reset();
    // A failed drop becomes a test failure, because an exception leaving a destructor, which is
    // noexcept by default, would end the program.
    try {
        DropServerDatabase(serverDb);
    } catch (const std::exception& e) {
        ADD_FAILURE() << e.what();
    }
}

// The table is bound by the alias "dbHotel", not by the db pointer. Passing open as false lets a
// caller add fields, or expect Open to fail, before opening it.
std::unique_ptr<TTable> Fixture::Table(const QString& name, bool open)
{
    auto t = std::make_unique<TTable>();
    t->SetDatabaseName(QStringLiteral("dbHotel"));
    t->SetTableName(name);
    if (open) t->Open();
    return t;
}

} // namespace dbtest
