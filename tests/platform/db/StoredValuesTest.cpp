// Values as the cursors read them from storage: stamps decoded straight from their
// stored text must agree with the calendar, and a field set in the record buffer must
// not reach the row the cursor keeps.
#include "DbTestSchema.h"
#include "TestSupport.h"

#include <gtest/gtest.h>

#include <iterator>
#include <limits>

using dbtest::Fixture;

namespace {

// Stored stamps and dates (both forms a stamp column holds) and what they are worth.
struct StoredStamp {
    const char* text;
    int y, m, d, h, mi, s, ms;
};

const StoredStamp kStamps[] = {
    {"1899-12-30", 1899, 12, 30, 0, 0, 0, 0},
    {"1899-12-29T06:00:00.000", 1899, 12, 29, 6, 0, 0, 0}, // before day 0: the time counts away from it
    {"0001-01-01T00:00:00.001", 1, 1, 1, 0, 0, 0, 1},
    {"1900-02-28T23:59:59.999", 1900, 2, 28, 23, 59, 59, 999},
    {"1900-03-01", 1900, 3, 1, 0, 0, 0, 0},
    {"2000-02-29T12:00:00.000", 2000, 2, 29, 12, 0, 0, 0},
    {"2024-02-29T14:30:15.250", 2024, 2, 29, 14, 30, 15, 250},
    {"2024-12-31T08:00:00.000", 2024, 12, 31, 8, 0, 0, 0},
    {"9999-12-31T23:59:59.999", 9999, 12, 31, 23, 59, 59, 999},
    // other forms a stamp may have been written in, read the general way
    {"2024-02-29 14:30", 2024, 2, 29, 14, 30, 0, 0},
    {"2024-02-29T14:30:15", 2024, 2, 29, 14, 30, 15, 0},
    {"2024-02-29T14:30:15.25", 2024, 2, 29, 14, 30, 15, 250},
    {"2024-02-29T14:30:15.2509", 2024, 2, 29, 14, 30, 15, 250},
    {" 2024-02-29T14:30:15.250", 2024, 2, 29, 14, 30, 15, 250},
};

// Stored texts that are no date: read as empty.
const char* const kNoStamps[] = {
    "2023-02-29",              // no leap year
    "1900-02-29T10:00:00.000", // a century is no leap year
    "2023-04-31T10:00:00.000", "2023-13-01", "2023-00-10", "2023-01-00T10:00:00.000", "2023-01-01T24:00:00.000",
    "2023-01-01T10:60:00.000", "2023-01-01T10:00:60.000", "2023-01-01T1a:00:00.000", "0000-01-01",
};

TDateTime Worth(const StoredStamp& s)
{
    const TDateTime date = EncodeDate(s.y, s.m, s.d), time = EncodeTime(s.h, s.mi, s.s, s.ms);
    return date >= 0 ? date + time : date - time;
}

} // namespace

TEST(StoredValues, StampsReadAsTheCalendarCountsThem)
{
    Fixture fx;
    TableDef stempel;
    stempel.name = "Stempel";
    stempel.fields = {schema::F("Nr", TFieldType::ftInteger), schema::F("Zeit", TFieldType::ftDateTime),
                      schema::F("Tag", TFieldType::ftTimeStamp)};
    stempel.primaryKey = {"Nr"};
    fx.db->CreateTable(stempel);
    QStringList texts;
    for (const StoredStamp& s : kStamps) texts << QString::fromLatin1(s.text);
    for (const char* text : kNoStamps) texts << QString::fromLatin1(text);
    for (int i = 0; i < texts.size(); ++i) {
        // written as raw text, as another program or an older version may have left it
        fx.db->ExecSQL("insert into Stempel (Nr, Zeit, Tag) values (:nr, :text, :text)", QVariantMap{{"nr", i + 1}, {"text", texts[i]}});
    }
    auto table = fx.Table("Stempel");
    TQuery q;
    q.SetDatabaseName("dbHotel");
    q.SQL().Add("select Nr, Zeit, Tag from Stempel order by Nr");
    q.Open();
    for (TDataSet* ds : {static_cast<TDataSet*>(table.get()), static_cast<TDataSet*>(&q)}) {
        ds->First();
        for (int i = 0; i < texts.size(); ++i, ds->Next()) {
            ASSERT_FALSE(ds->Eof()) << qPrintable(texts[i]);
            for (const char* field : {"Zeit", "Tag"}) {
                TField* f = ds->FieldByName(field);
                if (i >= static_cast<int>(std::size(kStamps))) {
                    EXPECT_TRUE(f->IsNull()) << qPrintable(texts[i]) << " " << field;
                    continue;
                }
                ASSERT_FALSE(f->IsNull()) << qPrintable(texts[i]) << " " << field;
                // exact: the decoded value is the same double the calendar functions give
                EXPECT_EQ(f->AsDateTime(), Worth(kStamps[i])) << qPrintable(texts[i]) << " " << field;
            }
        }
    }
}

// Whole numbers of every length and sign read back as stored, logical fields true for any number
// but 0, through a table, a query's typed and computed columns, and a count.
TEST(StoredValues, NumbersReadAsStored)
{
    Fixture fx;
    TableDef zahlen;
    zahlen.name = "Werte";
    zahlen.fields = {schema::F("Nr", TFieldType::ftInteger), schema::F("Gross", TFieldType::ftLargeint),
                     schema::F("Ja", TFieldType::ftBoolean)};
    zahlen.primaryKey = {"Nr"};
    fx.db->CreateTable(zahlen);
    const struct {
        int nr;
        qint64 gross;
        int ja; // stored as it is: any number but 0 is true
    } cases[] = {
        {-2147483647 - 1, 0, 0},
        {-1, -1, 1},
        {0, 7, -1},
        {7, 9007199254740991LL, 2},
        {10, -9007199254740991LL, 0},
        {11, 1000000000LL, 1},
        {2147483647, -2147483649LL, 1},
    };
    for (const auto& c : cases)
        fx.db->ExecSQL("insert into Werte (Nr, Gross, Ja) values (:nr, :gross, :ja)",
                       QVariantMap{{"nr", c.nr}, {"gross", c.gross}, {"ja", c.ja}});
    auto table = fx.Table("Werte");
    TQuery q;
    q.SetDatabaseName("dbHotel");
    q.SQL().Add("select Nr, Gross, Ja, Gross as Roh from Werte order by Nr");
    q.Open();
    for (TDataSet* ds : {static_cast<TDataSet*>(table.get()), static_cast<TDataSet*>(&q)}) {
        ds->First();
        for (const auto& c : cases) {
            ASSERT_FALSE(ds->Eof()) << c.nr;
            EXPECT_EQ(ds->FieldByName("Nr")->AsInteger(), c.nr);
            EXPECT_EQ(ds->FieldByName("Gross")->AsLargeInt(), c.gross) << c.nr;
            EXPECT_EQ(ds->FieldByName("Ja")->AsBoolean(), c.ja != 0) << c.nr;
            if (ds == &q) {
                EXPECT_EQ(ds->FieldByName("Roh")->AsLargeInt(), c.gross) << c.nr;
            }
            ds->Next();
        }
    }
    TQuery count;
    count.SetDatabaseName("dbHotel");
    count.SQL().Add("select count(*), min(Gross), max(Gross) from Werte");
    count.Open();
    EXPECT_EQ(count.Fields(0)->AsInteger(), static_cast<int>(std::size(cases)));
    EXPECT_EQ(count.Fields(1)->AsLargeInt(), -9007199254740991LL);
    EXPECT_EQ(count.Fields(2)->AsLargeInt(), 9007199254740991LL);
    // computed: the longest numbers, of 18 and 19 digits
    TQuery longest;
    longest.SetDatabaseName("dbHotel");
    longest.SQL().Add("select 123456789012345678, -123456789012345678, 999999999999999999, 1000000000000000000, "
                      "9223372036854775807, -9223372036854775807 - 1");
    longest.Open();
    const qint64 want[] = {123456789012345678LL, -123456789012345678LL, 999999999999999999LL, 1000000000000000000LL,
                           9223372036854775807LL, -9223372036854775807LL - 1};
    for (int i = 0; i < static_cast<int>(std::size(want)); ++i) EXPECT_EQ(longest.Fields(i)->AsLargeInt(), want[i]) << i;
}

TEST(StoredValues, AFieldSetInTheBufferLeavesTheKeptRowAlone)
{
    Fixture fx;
    auto t = fx.Table("KUNDE");
    ASSERT_TRUE(t->FindKey({2}));
    t->Edit();
    t->FieldByName("Name")->SetAsString("Geaendert");
    EXPECT_EQ(t->FieldByName("Name")->OldValue().toString(), "Mahler");
    t->Prior(); // leaving the row posts it
    t->Next();
    EXPECT_EQ(t->FieldByName("Name")->AsString(), "Geaendert");
    t->Edit();
    t->FieldByName("Name")->SetAsString("Verworfen");
    t->Cancel();
    EXPECT_EQ(t->FieldByName("Name")->AsString(), "Geaendert");
    t->Prior();
    t->Next();
    EXPECT_EQ(t->FieldByName("Name")->AsString(), "Geaendert");
}

TEST(StoredValues, RowsHeldOutsideAQueryKeepTheirValuesWhileItReadsOn)
{
    Fixture fx;
    TableDef zahlen;
    zahlen.name = "Zahlen";
    zahlen.fields = {schema::F("Nummer", TFieldType::ftInteger), schema::F("Text", TFieldType::ftString, 10)};
    zahlen.primaryKey = {"Nummer"};
    fx.db->CreateTable(zahlen);
    fx.db->ExecSQL("insert into Zahlen (Nummer, Text) with recursive n(x) as (select 1 union all "
                   "select x + 1 from n where x < 2000) select x, 'T' || x from n");
    TQuery q;
    q.SetDatabaseName("dbHotel");
    q.SQL().Add("select Nummer, Text from Zahlen order by Nummer");
    q.Open();
    // the current row and a row a caller keeps stay as read while the query reads far beyond them
    TRowData kept;
    ASSERT_TRUE(q.ReadRowAt(1, kept));
    TRowData rows[2];
    int cur = 0, read = 1;
    for (bool ok = q.ReadFirstRow(rows[0]); ok; ok = q.ReadRowAfter(rows[cur], rows[1 - cur]), cur = 1 - cur) {
        ASSERT_EQ(rows[cur].values.at(0).toInt(), read) << "row " << read;
        ASSERT_EQ(rows[cur].values.at(1).toString(), QStringLiteral("T%1").arg(read)) << "row " << read;
        ++read;
    }
    EXPECT_EQ(read, 2001);
    EXPECT_EQ(q.FieldByName("Nummer")->AsInteger(), 1);
    EXPECT_EQ(q.FieldByName("Text")->AsString(), "T1");
    EXPECT_EQ(kept.values.at(0).toInt(), 2);
    EXPECT_EQ(kept.values.at(1).toString(), "T2");
    // read again from the start after the window moved on
    q.Last();
    q.First();
    EXPECT_EQ(q.FieldByName("Text")->AsString(), "T1");
}

// Whole numbers of every size and decimals of many digits written as parameters (of a statement, of a
// query, a table's posted row) read back exactly as written, and find their row as a bound key.
TEST(StoredValues, NumbersWrittenAsParametersReadBackExactly)
{
    Fixture fx;
    TableDef werte;
    werte.name = "Exakt";
    werte.fields = {schema::F("Nr", TFieldType::ftInteger), schema::F("Gross", TFieldType::ftLargeint),
                    schema::F("Anteil", TFieldType::ftFloat), schema::F("Betrag", TFieldType::ftCurrency)};
    werte.primaryKey = {"Nr"};
    fx.db->CreateTable(werte);
    constexpr qint64 kTwo53 = qint64(1) << 53;
    const struct {
        qint64 gross;
        double anteil;
        double betrag;
    } cases[] = {
        {0, 0.0, 0.0},
        {-1, -1.0, -0.01},
        {kTwo53 - 1, 0.1234567890123456789, 1234567.89},
        {kTwo53 + 1, 123456789.0123456789, 99999999999.99},
        {123456789012345678LL, 2.718281828459045, -4711.15},
        {std::numeric_limits<qint64>::max(), 1.0000000000000002, 0.07},
        {std::numeric_limits<qint64>::min(), -9007199254740993.0, 19.99},
    };
    constexpr int kWays = 3; // ExecSQL, a query's ExecSQL, a table's posted row
    int nr = 0;
    for (const auto& c : cases) {
        fx.db->ExecSQL("insert into Exakt (Nr, Gross, Anteil, Betrag) values (:nr, :gross, :anteil, :betrag)",
                       QVariantMap{{"nr", ++nr}, {"gross", static_cast<qlonglong>(c.gross)}, {"anteil", c.anteil}, {"betrag", c.betrag}});
        TQuery ins;
        ins.SetDatabaseName("dbHotel");
        ins.SQL().Add("insert into Exakt (Nr, Gross, Anteil, Betrag) values (:nr, :gross, :anteil, :betrag)");
        ins.ParamByName("nr").SetAsInteger(++nr);
        ins.ParamByName("gross").Value = static_cast<qlonglong>(c.gross);
        ins.ParamByName("anteil").SetAsFloat(c.anteil);
        ins.ParamByName("betrag").SetAsFloat(c.betrag);
        ins.ExecSQL();
        auto t = fx.Table("Exakt");
        t->Insert();
        t->FieldByName("Nr")->SetAsInteger(++nr);
        t->FieldByName("Gross")->SetAsLargeInt(c.gross);
        t->FieldByName("Anteil")->SetAsFloat(c.anteil);
        t->FieldByName("Betrag")->SetAsFloat(c.betrag);
        t->Post();
    }
    auto table = fx.Table("Exakt");
    TQuery all;
    all.SetDatabaseName("dbHotel");
    all.SQL().Add("select Nr, Gross, Anteil, Betrag from Exakt order by Nr");
    all.Open();
    for (TDataSet* ds : {static_cast<TDataSet*>(table.get()), static_cast<TDataSet*>(&all)}) {
        ds->First();
        for (const auto& c : cases)
            for (int way = 0; way < kWays; ++way, ds->Next()) {
                ASSERT_FALSE(ds->Eof()) << c.gross;
                EXPECT_EQ(ds->FieldByName("Gross")->AsLargeInt(), c.gross) << "way " << way;
                EXPECT_EQ(ds->FieldByName("Anteil")->AsFloat(), c.anteil) << c.gross << " way " << way;
                EXPECT_EQ(ds->FieldByName("Betrag")->AsFloat(), c.betrag) << c.gross << " way " << way;
            }
    }
    // bound as a key, and given back as a computed value
    nr = 0;
    for (const auto& c : cases) {
        TQuery byKey;
        byKey.SetDatabaseName("dbHotel");
        byKey.SQL().Add("select count(*) from Exakt where Gross = :gross and Anteil = :anteil and Betrag = :betrag");
        byKey.ParamByName("gross").Value = static_cast<qlonglong>(c.gross);
        byKey.ParamByName("anteil").SetAsFloat(c.anteil);
        byKey.ParamByName("betrag").SetAsFloat(c.betrag);
        byKey.Open();
        EXPECT_EQ(byKey.Fields(0)->AsInteger(), kWays) << c.gross;
        TQuery echo;
        echo.SetDatabaseName("dbHotel");
        echo.SQL().Add("select Gross, :gross as Wieder from Exakt where Nr = :nr");
        echo.ParamByName("gross").Value = static_cast<qlonglong>(c.gross);
        echo.ParamByName("nr").SetAsInteger(nr += kWays);
        echo.Open();
        ASSERT_FALSE(echo.Eof()) << c.gross;
        EXPECT_EQ(echo.FieldByName("Gross")->AsLargeInt(), c.gross);
        EXPECT_EQ(echo.FieldByName("Wieder")->AsLargeInt(), c.gross);
    }
}
