// What a field accepts: numbers within its range, required values, defaults of
// the stored layout, and messages that name fields by their display label.
#include "DbTestSchema.h"
#include "SqlEngine.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

using dbtest::Fixture;

namespace {

// The message of the EDatabaseError that action raises; empty when it raises none.
QString DatabaseErrorOf(const std::function<void()>& action)
{
    try {
        action();
    } catch (const EDatabaseError& e) {
        return e.Message();
    }
    return {};
}

} // namespace

TEST(FieldRules, NumbersOutsideTheFieldRangeAreRefused)
{
    Fixture fx;
    auto k = fx.Table("KUNDE");
    TField* nummer = k->FieldByName("Nummer");
    nummer->SetDisplayLabel("Kundennummer");
    // The refused cases come first and expect 9 afterwards, so they depend on row 9's Nummer still
    // holding the 9 it was found by.
    ASSERT_TRUE(k->FindKey({9}));
    k->Edit();
    struct Case {
        const char* what;
        std::function<void()> set;
        bool refused;
        // The value AsInteger reports after the case. -2147483647 - 1 spells the smallest int
        // because 2147483648 alone is not an int literal; 41.6 is expected to round to 42, not
        // truncate to 41.
        int stored; // value afterwards
    } cases[] = {
        {"eleven digits typed", [&] { nummer->SetText("99999999999"); }, true, 9},
        {"twenty-five digits typed", [&] { nummer->SetAsString("9999999999999999999999999"); }, true, 9},
        {"below the range", [&] { nummer->SetAsString("-2147483649"); }, true, 9},
        {"float beyond INT_MAX", [&] { nummer->SetAsFloat(3e9); }, true, 9},
        {"float below INT_MIN", [&] { nummer->SetAsFloat(-3e9); }, true, 9},
        {"not a number", [&] { nummer->SetAsFloat(std::nan("")); }, true, 9},
        {"infinite", [&] { nummer->SetAsFloat(std::numeric_limits<double>::infinity()); }, true, 9},
        {"large integer beyond INT_MAX", [&] { nummer->SetAsLargeInt(qint64(1) << 40); }, true, 9},
        {"largest value", [&] { nummer->SetAsString("2147483647"); }, false, 2147483647},
        {"smallest value", [&] { nummer->SetAsFloat(-2147483648.0); }, false, -2147483647 - 1},
        {"float rounded", [&] { nummer->SetAsFloat(41.6); }, false, 42},
    };
    for (const Case& c : cases) {
        // Only accepted cases reset the field to 9, because a refused case expects the value
        // before it to stay. Moving a refused case after an accepted one would leave the accepted
        // case's value behind and break its expected 9.
        if (!c.refused) nummer->SetAsInteger(9);
        const QString message = DatabaseErrorOf(c.set);
        if (c.refused) {
            EXPECT_TRUE(message.contains("'Kundennummer'")) << c.what << ": " << message.toStdString();
            // Every refused way of setting the value, whether text, float, NaN, infinity or a
            // 64-bit integer, must produce the same range text for the field's int range.
            EXPECT_TRUE(message.contains("Der erlaubte Bereich ist -2147483648 bis 2147483647")) << c.what;
        } else {
            EXPECT_TRUE(message.isEmpty()) << c.what << ": " << message.toStdString();
        }
        EXPECT_EQ(nummer->AsInteger(), c.stored) << c.what;
    }
    // Text that is not a number at all is a conversion error, not a range error, so it raises
    // EConvertError rather than EDatabaseError.
    EXPECT_THROW(nummer->SetText("12abc"), EConvertError);
    k->Cancel();

    // a money value too large for an integer is not read as one
    k->Edit();
    k->FieldByName("Umsatz")->SetAsFloat(1e12);
    // 1e12 is above 2147483647, so reading it as an integer must raise a database error rather
    // than return a cut-down value.
    EXPECT_FALSE(DatabaseErrorOf([&] { k->FieldByName("Umsatz")->AsInteger(); }).isEmpty());
    k->Cancel();
}

TEST(FieldRules, MoneyAndDatesOutsideWhatTheFieldHoldsAreRefused)
{
    Fixture fx;
    auto k = fx.Table("KUNDE");
    TField* umsatz = k->FieldByName("Umsatz");
    TField* geboren = k->FieldByName("Geb.-Datum");
    umsatz->SetDisplayLabel("Umsatz");
    geboren->SetDisplayLabel("Geburtsdatum");
    ASSERT_TRUE(k->FindKey({9}));
    k->Edit();
    const double inf = std::numeric_limits<double>::infinity();
    // The money limit is written with a decimal comma, and dates as day.month.year, as the
    // messages are expected to show them.
    const QString money = "Der erlaubte Bereich ist -922337203685477,58 bis 922337203685477,58";
    const QString days = "Der erlaubte Bereich ist 01.01.0001 bis 31.12.9999";
    struct Case {
        const char* what;
        TField* field;
        std::function<void()> set;
        QString range; // empty: accepted
        double stored;
    } cases[] = {
        {"money far too large", umsatz, [&] { umsatz->SetAsFloat(9e307); }, money, 12.5},
        {"money typed too large", umsatz, [&] { umsatz->SetText("10000000000000000"); }, money, 12.5},
        {"money not a number", umsatz, [&] { umsatz->SetAsFloat(std::nan("")); }, money, 12.5},
        {"money infinite", umsatz, [&] { umsatz->SetAsFloat(-inf); }, money, 12.5},
        {"largest money", umsatz, [&] { umsatz->SetAsFloat(922337203685477.0); }, {}, 922337203685477.0},
        {"date after 9999", geboren, [&] { geboren->SetAsFloat(2958466); }, days, 30000},
        {"date before year 1", geboren, [&] { geboren->SetAsDateTime(-693594.5); }, days, 30000},
        {"the day before 01.01.0001", geboren, [&] { geboren->SetAsFloat(-693594); }, days, 30000},
        {"date not a number", geboren, [&] { geboren->SetAsFloat(std::nan("")); }, days, 30000},
        {"date infinite", geboren, [&] { geboren->SetAsDateTime(inf); }, days, 30000},
        {"last day", geboren, [&] { geboren->SetAsDateTime(2958465.5); }, {}, 2958465},
        {"first day", geboren, [&] { geboren->SetAsFloat(-693593); }, {}, -693593},
    };
    for (const Case& c : cases) {
        // Both fields are reset before each case so a refused case is checked against 12.5 or
        // 30000, whatever the case before it stored.
        umsatz->SetAsFloat(12.5);
        geboren->SetAsDateTime(30000);
        const QString message = DatabaseErrorOf(c.set);
        if (!c.range.isEmpty()) {
            // The quoted label is taken from the case's own field, so each message must name the
            // field that refused the value.
            EXPECT_TRUE(message.contains("'" + c.field->DisplayLabel() + "'")) << c.what << ": " << message.toStdString();
            EXPECT_TRUE(message.contains(c.range)) << c.what << ": " << message.toStdString();
        } else {
            EXPECT_TRUE(message.isEmpty()) << c.what << ": " << message.toStdString();
        }
        // A date field keeps whole days only, so 2958465.5 reads back as 2958465. -693593 is the
        // first accepted day and -693594 is already refused.
        EXPECT_EQ(c.field->AsFloat(), c.stored) << c.what;
    }
    // refused values never reach the table: it keeps what it had
    umsatz->SetAsFloat(12.5);
    geboren->SetAsDateTime(30000);
    EXPECT_FALSE(DatabaseErrorOf([&] { geboren->SetAsFloat(1e7); }).isEmpty());
    k->Post();
    // A second table handle reads the row from storage, showing what Post wrote and not the edit
    // buffer.
    auto check = fx.Table("KUNDE");
    ASSERT_TRUE(check->FindKey({9}));
    EXPECT_EQ(check->FieldByName("Umsatz")->AsFloat(), 12.5);
    EXPECT_EQ(check->FieldByName("Geb.-Datum")->AsDateTime(), 30000);
}

TEST(FieldRules, TextsLongerThanTheFieldAreRefusedNotCut)
{
    Fixture fx;
    auto k = fx.Table("KUNDE");
    TField* anrede = k->FieldByName("Anrede"); // five characters
    anrede->SetDisplayLabel("Anredekürzel");
    ASSERT_TRUE(k->FindKey({1}));
    k->Edit();
    struct Case {
        const char* what;
        QString text;
        bool refused;
    } cases[] = {
        {"exactly five characters", "HERRN", false},
        {"six characters", "HERREN", true},
        {"umlauts count as one character each", QString::fromUtf8("ÄÖÜäö"), false},
        {"six with umlauts", QString::fromUtf8("ÄÖÜäöü"), true},
    };
    for (const Case& c : cases) {
        anrede->SetAsString("FR");
        // Length is counted in characters, not UTF-8 bytes: "ÄÖÜäö" takes ten bytes but counts as
        // five and is accepted.
        const QString message = DatabaseErrorOf([&] { anrede->SetAsString(c.text); });
        if (c.refused) {
            EXPECT_TRUE(message.contains("'Anredekürzel'")) << c.what << ": " << message.toStdString();
            EXPECT_TRUE(message.contains("höchstens 5 Zeichen")) << c.what << ": " << message.toStdString();
            EXPECT_EQ(anrede->AsString(), "FR") << c.what; // the old value stays, nothing shortened
        } else {
            EXPECT_TRUE(message.isEmpty()) << c.what << ": " << message.toStdString();
            EXPECT_EQ(anrede->AsString(), c.text) << c.what;
        }
    }
    // The same refusal holds for other text fields: Name must reject 31 characters.
    EXPECT_FALSE(DatabaseErrorOf([&] { k->FieldByName("Name")->SetText(QString(31, 'x')); }).isEmpty());
    // Cancel discards the accepted texts of the loop, so the re-read row must still hold the "FR"
    // it had before the edit.
    k->Cancel();
    auto check = fx.Table("KUNDE");
    ASSERT_TRUE(check->FindKey({1}));
    EXPECT_EQ(check->FieldByName("Anrede")->AsString(), "FR");
}

TEST(FieldRules, RequiredFieldClearedInEditIsRefusedByLabel)
{
    Fixture fx;
    auto k = fx.Table("KUNDE");
    k->FieldByName("Nummer")->SetDisplayLabel("Kundennummer");
    k->FieldByName("Anrede")->SetDisplayLabel("Anredekürzel");
    ASSERT_TRUE(k->FindKey({4}));
    k->Edit();
    // Clearing the required Nummer goes through at once; the refusal only comes at Post.
    k->FieldByName("Nummer")->Clear();
    const QString required = DatabaseErrorOf([&] { k->Post(); });
    EXPECT_TRUE(required.contains("'Kundennummer'")) << required.toStdString();
    // The message must use the display label, never the stored field name.
    EXPECT_FALSE(required.contains("'Nummer'"));
    EXPECT_EQ(k->State(), dsEdit); // the edit stays for correcting
    k->FieldByName("Nummer")->SetAsInteger(4);
    // Nummer is restored so that only the Anrede value can fail. "XY" makes Post fail on the
    // reference check, and that message must also use the Anrede label.
    k->FieldByName("Anrede")->SetAsString("XY");
    const QString reference = DatabaseErrorOf([&] { k->Post(); });
    EXPECT_TRUE(reference.contains("Anredekürzel")) << reference.toStdString();
    k->Cancel();

    auto check = fx.Table("KUNDE");
    // After Cancel, row 4 keeps its null Anrede and the table still counts 9 rows, so neither
    // failed Post wrote anything.
    EXPECT_TRUE(check->FindKey({4}));
    EXPECT_TRUE(check->FieldByName("Anrede")->IsNull());
    EXPECT_EQ(check->RecordCount(), 9);
}

TEST(FieldRules, DefaultsOfTheStoredLayoutFillNewRows)
{
    Fixture fx;
    TableDef withDefaults;
    withDefaults.name = "Vorgaben";
    withDefaults.fields = {schema::F("Nummer", TFieldType::ftAutoInc), schema::F("Angelegt", TFieldType::ftDate),
                           schema::F("Land", TFieldType::ftString, 3), schema::F("Anzahl", TFieldType::ftInteger),
                           schema::F("Ohne", TFieldType::ftInteger)};
    withDefaults.fields[1].defaultValue = kDefaultToday;
    withDefaults.fields[2].defaultValue = "DE";
    withDefaults.fields[3].defaultValue = "1";
    withDefaults.primaryKey = {"Nummer"};
    fx.db->CreateTable(withDefaults);
    EXPECT_EQ(fx.db->GetTableDef("vorgaben").fields.at(1).defaultValue, kDefaultToday);

    auto t = fx.Table("Vorgaben");
    t->Insert();
    // Defaults are filled in as soon as Insert starts, before anything is posted.
    EXPECT_EQ(t->FieldByName("Angelegt")->AsDateTime(), Date()); // shown while inserting
    EXPECT_EQ(t->FieldByName("Land")->AsString(), "DE");
    // A field cleared during the insert gets its default again when the row is posted, so Land is
    // "DE" afterwards.
    t->FieldByName("Land")->Clear(); // an emptied field gets its default when written
    t->FieldByName("Anzahl")->SetAsInteger(5);
    t->Post();
    EXPECT_EQ(t->FieldByName("Angelegt")->AsDateTime(), Date());
    EXPECT_EQ(t->FieldByName("Land")->AsString(), "DE");
    EXPECT_EQ(t->FieldByName("Anzahl")->AsInteger(), 5);
    // Ohne has no default, so it stays null after Post.
    EXPECT_TRUE(t->FieldByName("Ohne")->IsNull());

    // a data directory whose layout predates defaults still opens; its rows get none
    fx.db->ExecSQL("update \"hotel$tables\" set layout = replace(layout, '\"default\":', '\"x\":')");
    fx.db->Close();
    fx.db->Open();
    EXPECT_TRUE(fx.db->GetTableDef("Vorgaben").fields.at(1).defaultValue.isEmpty());
    auto old = fx.Table("Vorgaben");
    old->Insert();
    old->Post();
    // With no defaults in the layout, the posted row keeps both fields null.
    EXPECT_TRUE(old->FieldByName("Angelegt")->IsNull());
    EXPECT_TRUE(old->FieldByName("Land")->IsNull());
}
