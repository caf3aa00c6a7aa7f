// Local SQL as the program writes it, on either engine: names of tables and fields in any
// case, bare or quoted, mean the stored ones; a query shows the table's fields and nothing
// the engine keeps for itself.
#include "DbTestSchema.h"
#include "SqlEngine.h"

#include <gtest/gtest.h>

using namespace dbtest;

namespace {

using schema::F;
using schema::Row;

// A table named like a field of another, and one field spelt differently in two tables.
void AddTables(TDatabase& db)
{
    using enum TFieldType;
    TableDef land;
    land.name = "LAND";
    land.paradoxName = "LAND.DB";
    land.fields = {F("Kuerzel", ftString, 3, true), F("Name", ftString, 30)};
    land.primaryKey = {"Kuerzel"};
    land.rows = {Row({{"Kuerzel", "DE"}, {"Name", "Deutschland"}}), Row({{"Kuerzel", "AT"}, {"Name", QString::fromUtf8("Österreich")}})};
    TableDef adresse;
    adresse.name = "Adresse";
    adresse.paradoxName = "ADRESSE.DB";
    adresse.fields = {F("Nummer", ftInteger, 0, true), F("Land", ftString, 3), F("StKZ", ftInteger)};
    adresse.primaryKey = {"Nummer"};
    TableDef alt;
    alt.name = "AdressAlt";
    alt.paradoxName = "ADRESSALT.DB";
    alt.fields = {F("Nummer", ftInteger, 0, true), F("STKZ", ftInteger), F("Key", ftString, 10)};
    alt.primaryKey = {"Nummer"};
    for (const TableDef& def : {land, adresse, alt}) db.Engine()->CreateTable(def);
}

QStringList Rows(const QString& sql, QStringList* names = nullptr)
{
    TQuery q;
    q.SetDatabaseName("dbHotel");
    q.SQL().SetText(sql);
    q.Open();
    if (names)
        for (int i = 0; i < q.FieldCount(); ++i) *names << q.Fields(i)->FieldName();
    QStringList rows;
    for (; !q.Eof(); q.Next()) {
        QStringList fields;
        for (int i = 0; i < q.FieldCount(); ++i) fields << q.Fields(i)->AsString();
        rows << fields.join('|');
    }
    return rows;
}

} // namespace

TEST(LocalSql, NamesInAnyCaseMeanTheStoredOnes)
{
    Fixture fx;
    AddTables(*fx.db);
    fx.db->ExecSQL("insert into ADRESSE (Nummer, \"LAND\", \"stkz\") values (1, 'DE', 7)");
    fx.db->ExecSQL("insert into \"adressalt.db\" (nummer, \"StKZ\") values (1, 8)");
    fx.db->ExecSQL("insert into adresse (NUMMER, land, StKZ) values (2, 'AT', 9)");
    fx.db->ExecSQL("update Adresse set stkz = STKZ + 10 where Land = 'AT'");
    const struct {
        const char* sql;
        QStringList rows;
    } cases[] = {
        {"select a.land, l.name from adresse a join LAND l on l.kuerzel = a.Land order by a.Nummer",
         {"DE|Deutschland", QString::fromUtf8("AT|Österreich")}},
        {"select \"STKZ\" from ADRESSE order by \"nummer\"", {"7", "19"}},
        {"select StKz from \"ADRESSALT.DB\"", {"8"}},
        {"select a.StKZ, b.STKZ from ADRESSE as a, ADRESSALT b where a.Nummer = b.Nummer", {"7|8"}},
        {"select Adresse.Nummer from Adresse where Land in (select Kuerzel from land where name like 'Deu%')", {"1"}},
        {"select count(*) from LAND, Adresse where LAND.Kuerzel = Adresse.Land and Adresse.StKZ > 10", {"1"}},
        {"select Inhalt from Notiz", {"Notiz 1"}},
        // LIKE ignores the case of plain letters, not that of umlauts
        {"select Kuerzel from LAND where Name like 'deu%' or name LIKE 'österr%'", {"DE"}},
        {"select Kuerzel from LAND where Name not like 'DEUTSCH%' order by Kuerzel", {"AT"}},
    };
    // "Key" is a field, but not in PRIMARY KEY
    fx.db->ExecSQL("create table Notiz (Nr integer primary key, Inhalt varchar(40))");
    fx.db->ExecSQL("insert into Notiz (Nr, Inhalt) values (1, 'Notiz 1')");
    for (const auto& c : cases) EXPECT_EQ(Rows(c.sql), c.rows) << c.sql;
}

// Counting a query's rows inside a transaction leaves the transaction able to write.
TEST(LocalSql, ACountInsideATransactionKeepsItWorking)
{
    Fixture fx;
    fx.db->StartTransaction();
    TQuery q;
    q.SetDatabaseName("dbHotel");
    q.SQL().SetText("select Nummer, Nummer * 2 as Doppelt from KUNDE where Nummer > :n order by Nummer");
    q.ParamByName("n").Value = 7;
    q.Open();
    EXPECT_EQ(q.RecordCount(), 2);
    fx.db->ExecSQL("update KUNDE set Vorname = 'Ilse' where Nummer = 9");
    fx.db->Commit();
    EXPECT_EQ(Rows("select Vorname from KUNDE where Nummer = 9"), QStringList{"Ilse"});
}

TEST(LocalSql, AQueryOfAllFieldsShowsTheTablesFieldsOnly)
{
    Fixture fx;
    QStringList names;
    EXPECT_EQ(Rows("select * from ANREDE order by Kuerzel", &names), (QStringList{"FR|Frau", "HR|Herr"}));
    EXPECT_EQ(names, (QStringList{"Kuerzel", "Anredetext"}));
    names.clear();
    Rows("select k.*, a.* from KUNDE k join ANREDE a on a.Kuerzel = k.Anrede", &names);
    EXPECT_EQ(names, (QStringList{"Nummer", "Name", "Vorname", "Anrede", "Serienbrief", "Geb.-Datum", "Umsatz", "Kuerzel",
                                  "Anredetext"}));
}
