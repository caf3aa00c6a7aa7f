/*
 * Tests the pricing helpers against the global HotelSettings: whether a date falls in a season,
 * how many periods a stay has, what they cost, the payment type texts, the second currency, and
 * which booking occupies a room at a given moment. Each test writes the settings fields the
 * function reads and then runs a table of cases. The occupancy test fills the ZIMMER and BELEGUNG
 * tables of a fresh data module. It also checks that the lookups leave the module's shared
 * occupancy table where it was.
 */
#include "FirmaFixture.h"

#include "Exceptions.h"
#include "Pricing.h"

#include <limits>

namespace {

// The year defaults to 2012, a leap year, which the 29 February case needs; cases that give only
// day and month therefore compare 2012 dates against seasons set in 2010 and 2011.
TDateTime D(int d, int m, int y = 2012) { return EncodeDate(y, m, d); }
TDateTime DT(int d, int m, int h, int n, int y = 2012) { return EncodeDateTime(y, m, d, h, n, 0, 0); }

// The second season defaults to 0 for both ends; equal ends cover no day (see the "equal dates"
// case), so a 0/0 pair never matches.
void SetSeasons(TDateTime s1von, TDateTime s1bis, TDateTime s2von = 0, TDateTime s2bis = 0)
{
    HotelSettings.Saison1Von = s1von;
    HotelSettings.Saison1Bis = s1bis;
    HotelSettings.Saison2Von = s2von;
    HotelSettings.Saison2Bis = s2bis;
}

} // namespace

class PricingTest : public FirmaFixture {};

TEST_F(PricingTest, IsSaison)
{
    // The cases fix the rule: only day and month count, never the year (15.7.1999 is in a 2010
    // summer season). A season whose end lies earlier in the year wraps over New Year, so
    // 20.12.–6.1. covers 24.12. and 3.1. but not 10.1. Both ends count for the whole day, so 31.8.
    // at 23:59 is inside. Bounds a year apart (1.5.2010–1.5.2011) cover only 1.5.
    struct Case {
        const char* name;
        TDateTime s1von, s1bis, s2von, s2bis;
        TDateTime date;
        bool inSeason;
    } cases[] = {
        {"summer", D(1, 6, 2010), D(31, 8, 2010), D(20, 12, 2010), D(6, 1, 2011), D(15, 7), true},
        {"after New Year", D(1, 6, 2010), D(31, 8, 2010), D(20, 12, 2010), D(6, 1, 2011), D(3, 1), true},
        {"Christmas", D(1, 6, 2010), D(31, 8, 2010), D(20, 12, 2010), D(6, 1, 2011), D(24, 12), true},
        {"January outside", D(1, 6, 2010), D(31, 8, 2010), D(20, 12, 2010), D(6, 1, 2011), D(10, 1), false},
        {"first day, with time", D(1, 6, 2010), D(31, 8, 2010), 0, 0, DT(1, 6, 23, 59), true},
        {"last day, with time", D(1, 6, 2010), D(31, 8, 2010), 0, 0, DT(31, 8, 23, 59), true},
        {"day after", D(1, 6, 2010), D(31, 8, 2010), 0, 0, D(1, 9), false},
        {"other year", D(1, 6, 2010), D(31, 8, 2010), 0, 0, D(15, 7, 1999), true},
        {"season from 31.12.", D(31, 12, 2010), D(15, 1, 2011), 0, 0, D(31, 12), true},
        {"season from 31.12., 15.1.", D(31, 12, 2010), D(15, 1, 2011), 0, 0, D(15, 1), true},
        {"season from 31.12., 16.1.", D(31, 12, 2010), D(15, 1, 2011), 0, 0, D(16, 1), false},
        {"both over New Year, 16.12.", D(15, 12, 2010), D(10, 1, 2011), D(20, 12, 2010), D(20, 1, 2011), D(16, 12), true},
        {"both over New Year, 15.1.", D(15, 12, 2010), D(10, 1, 2011), D(20, 12, 2010), D(20, 1, 2011), D(15, 1), true},
        {"both over New Year, 21.1.", D(15, 12, 2010), D(10, 1, 2011), D(20, 12, 2010), D(20, 1, 2011), D(21, 1), false},
        {"equal dates never count", D(1, 5, 2010), D(1, 5, 2010), 0, 0, D(1, 5), false},
        {"a year apart covers one day", D(1, 5, 2010), D(1, 5, 2011), 0, 0, D(1, 5), true},
        {"a year apart, next day", D(1, 5, 2010), D(1, 5, 2011), 0, 0, D(2, 5), false},
        {"no seasons", 0, 0, 0, 0, D(30, 12, 1899), false},
        {"29 February", D(28, 2, 2010), D(1, 3, 2010), 0, 0, D(29, 2, 2012), true},
        {"season 2 alone", 0, 0, D(1, 7, 2010), D(31, 7, 2010), D(10, 7), true},
    };
    for (const Case& c : cases) {
        // All four bounds are written for every case, so no season carries over from the case
        // before.
        SetSeasons(c.s1von, c.s1bis, c.s2von, c.s2bis);
        EXPECT_EQ(IsSaison(c.date), c.inSeason) << c.name;
    }
}

TEST_F(PricingTest, CalcAnzahl)
{
    // With interval 1, whole days come from the date parts alone: 10.5. 14:00 to 12.5. 10:00 gives
    // 2. With interval 7 the count is truncated toward zero: 21 days give 3, 20 give 2, minus 9
    // give -1. An interval of 0 or below gives 1. A fractional interval divides the exact span and
    // rounds half to even: 1.25 days / 0.5 = 2.5 gives 2, 1.75 / 0.5 = 3.5 gives 4, and
    // 1073741823.25 / 0.5 = 2147483646.5 gives 2147483646.
    struct Case {
        const char* name;
        TDateTime start, end;
        double interval;
        int count;
    } cases[] = {
        {"nights", DT(10, 5, 14, 0), DT(12, 5, 10, 0), 1, 2},
        {"weeks, not one full", DT(10, 5, 14, 0), DT(12, 5, 10, 0), 7, 0},
        {"once", DT(10, 5, 14, 0), DT(12, 5, 10, 0), 0, 1},
        {"negative interval: once", DT(10, 5, 14, 0), DT(12, 5, 10, 0), -2, 1},
        {"half days, 3.67 rounds up", DT(10, 5, 14, 0), DT(12, 5, 10, 0), 0.5, 4},
        {"half days, 2.5 to even", DT(10, 5, 14, 0), DT(11, 5, 20, 0), 0.5, 2},
        {"half days, 3.5 to even", DT(10, 5, 14, 0), DT(12, 5, 8, 0), 0.5, 4},
        {"whole days ignore the times", DT(10, 5, 23, 59), DT(11, 5, 0, 1), 1, 1},
        {"same day", DT(10, 5, 8, 0), DT(10, 5, 22, 0), 1, 0},
        {"weeks truncated", D(1, 5), D(22, 5), 7, 3},
        {"weeks just short", D(1, 5), D(21, 5), 7, 2},
        {"end before start, toward zero", D(10, 5), D(1, 5), 7, -1},
        {"fraction, end before start", DT(12, 5, 0, 0), DT(10, 5, 18, 0), 0.5, -2},
        {"before 1899", DT(28, 12, 6, 0, 1899), DT(31, 12, 6, 0, 1899), 1, 3},
        {"largest count", 0, 2147483647.0, 1, 2147483647},
        {"largest count, fraction", 0, 1073741823.5, 0.5, 2147483647},
        {"a half above the largest count goes to the even neighbour below", 0, 1073741823.25, 0.5, 2147483646},
    };
    for (const Case& c : cases)
        EXPECT_EQ(CalcAnzahl(c.start, c.end, c.interval), c.count) << c.name;

    // Any result outside int throws EIntOverflow. For example, 1.5e9 / 0.5 = 3e9, and
    // 1073741823.75 / 0.5 = 2147483647.5 rounds to the even 2147483648. The 1e19 / 0.25 case also
    // lies beyond 64 bits.
    struct Overflow {
        const char* name;
        TDateTime start, end;
        double interval;
    } overflows[] = {
        {"whole days beyond 32 bits", 0, 2147483648.0, 1},
        {"negative beyond 32 bits", 2147483649.0, 0, 1},
        {"fraction beyond 32 bits", 0, 1.5e9, 0.5},
        {"fraction beyond 64 bits", 0, 1.0e19, 0.25},
        {"fraction, rounded up beyond 32 bits", 0, 1073741823.75, 0.5},
    };
    for (const Overflow& o : overflows)
        EXPECT_THROW(CalcAnzahl(o.start, o.end, o.interval), EIntOverflow) << o.name;
}

TEST_F(PricingTest, CalcPreisAndCalcSumme)
{
    // One summer season, 1.6.–31.8., with no second season, serves every price case below.
    SetSeasons(D(1, 6, 2010), D(31, 8, 2010));
    // CalcPreis multiplies the count by the season or normal price, chosen by the date. For
    // example, 3 × 80 = 240 on 15.7. and 3 × 60 = 180 on 15.5.; at 31.8. 23:00 the season price
    // 80.5 still applies.
    struct PreisCase {
        int count;
        double season, normal;
        TDateTime date;
        double price;
    } preise[] = {
        {3, 80, 60, D(15, 7), 240},
        {3, 80, 60, D(15, 5), 180},
        {0, 80, 60, D(15, 7), 0},
        {-2, 80, 60, D(15, 5), -120},
        {1, 80.5, 60.25, DT(31, 8, 23, 0), 80.5},
    };
    for (const PreisCase& c : preise)
        EXPECT_DOUBLE_EQ(CalcPreis(c.count, c.season, c.normal, c.date), c.price) << c.count << " " << c.price;

    // With Preisangleichung each period is priced by its own date. From 30.5. by day, the periods
    // are 30.5., 31.5. and 1.6., giving 60 + 60 + 80 = 200; without it, all three take the start
    // date's price, 180. Half days from 30.5. 12:00 reach the season at 1.6. 0:00. With interval 0
    // every period stays on the start date. A negative count gives 0 with the setting on, and -3 ×
    // 80 without it.
    struct SummeCase {
        const char* name;
        bool angleichung;
        int count;
        TDateTime start;
        double interval;
        double sum;
    } summen[] = {
        {"into the season, day by day", true, 3, D(30, 5), 1, 200},
        {"into the season, start price", false, 3, D(30, 5), 1, 180},
        {"out of the season, day by day", true, 3, D(30, 8), 1, 80 + 80 + 60},
        {"weeks", true, 2, D(28, 5), 7, 60 + 80},
        {"half days", true, 5, DT(30, 5, 12, 0), 0.5, 60 + 60 + 60 + 80 + 80},
        {"once, interval 0", true, 2, D(31, 5), 0, 120},
        {"no periods", true, 0, D(15, 7), 1, 0},
        {"negative count", true, -3, D(15, 7), 1, 0},
        {"negative count without", false, -3, D(15, 7), 1, -240},
    };
    for (const SummeCase& c : summen) {
        // Preisangleichung is a global setting, so it is written again for every case.
        HotelSettings.Preisangleichung = c.angleichung;
        EXPECT_DOUBLE_EQ(CalcSumme(c.count, 80, 60, c.start, c.interval), c.sum) << c.name;
    }
}

TEST_F(PricingTest, PaymentTextsAndSecondCurrency)
{
    // Codes 0 to 3 have texts; every other code, negative or large, yields an empty string.
    const std::pair<int, QString> texts[] = {{0, "Bar"}, {1, "Scheck"}, {2, "Kreditkarte"}, {3, "Rechnung"},
                                             {4, ""},    {-1, ""},       {99, ""}};
    for (const auto& [art, expected] : texts) {
        // The out-parameter starts non-empty, so a call that left it untouched would fail the
        // empty-text cases.
        QString text = "vorher";
        GetZahlArtText(art, text);
        EXPECT_EQ(text, expected) << art;
    }

    // A rate of 0 yields 0 rather than a division by zero; otherwise the amount is divided by the
    // rate, so 100 / 1.95583 ≈ 51.129188.
    HotelSettings.ZweitWKurs = 0;
    EXPECT_EQ(ToZweitWaehrung(100), 0.0);
    HotelSettings.ZweitWKurs = 1.95583;
    EXPECT_NEAR(ToZweitWaehrung(100), 51.129188, 1e-6);
    EXPECT_DOUBLE_EQ(ToZweitWaehrung(-1.95583), -1.0);
}

TEST_F(PricingTest, FindBelegung)
{
    // The lambda seeds the database passed to it with rooms 12 and 13 and four occupancies; room
    // 14 gets neither.
    TDM* dm = openDM([](TDatabase& db) {
        for (int room : {12, 13})
            db.ExecSQL("insert into \"ZIMMER\" (\"Nummer\", \"Typ\") values (:n, :t)", {{"n", room}, {"t", "EZ"}});
        const struct {
            int buch, knd, room;
            QString von, bis;
        } rows[] = {
            {1, 101, 12, iso(2012, 5, 1, 14), iso(2012, 5, 3, 10)},
            {2, 102, 12, iso(2012, 5, 3, 10), iso(2012, 5, 5, 11)},  // starts the moment the first ends
            {3, 103, 12, iso(2012, 5, 8, 10), iso(2012, 5, 9, 11)},
            {4, 104, 13, iso(2012, 5, 5, 12), iso(2012, 5, 7, 10)},
        };
        for (const auto& r : rows)
            db.ExecSQL("insert into \"BELEGUNG\" (\"Buch-Nr.\", \"Knd-Nr.\", \"Zimmer-Nr.\", \"Belegt von\", \"Belegt bis\") "
                       "values (:b, :k, :z, :von, :bis)",
                       {{"b", r.buch}, {"k", r.knd}, {"z", r.room}, {"von", r.von}, {"bis", r.bis}});
    });
    ASSERT_TRUE(dm->IsOpen);

    // The shared occupancy table stays where it is, in its order.
    TTable* shared = dm->tbBelegung;
    // The shared table is put on its last row, and its bookmark and index are kept, so the checks
    // at the end prove that FindBelegung restores both.
    shared->Last();
    const TBookmark where = shared->GetBookmark();
    const QString index = shared->IndexName();

    // Both ends of an occupancy count: 1.5. 14:00 and 9.5. 11:00 are found, while 13:59 and 11:01
    // are not. At 3.5. 10:00 bookings 1 and 2 both cover the moment, and booking 1, the one ending
    // then, wins.
    struct Case {
        const char* name;
        int room;
        TDateTime moment;
        bool found;
        int buchNr, kndNr;
    } cases[] = {
        {"inside", 12, DT(2, 5, 9, 0), true, 1, 101},
        {"at the start", 12, DT(1, 5, 14, 0), true, 1, 101},
        {"at the very end of the last", 12, DT(9, 5, 11, 0), true, 3, 103},
        {"one ends as the next starts: the earlier end", 12, DT(3, 5, 10, 0), true, 1, 101},
        {"room 12 free, room 13 occupied", 12, DT(6, 5, 12, 0), false, -7, -8},
        {"the other room", 13, DT(6, 5, 12, 0), true, 4, 104},
        {"before every occupancy", 12, DT(1, 5, 13, 59), false, -7, -8},
        {"after every occupancy", 12, DT(9, 5, 11, 1), false, -7, -8},
        {"a room without occupancies", 14, DT(2, 5, 9, 0), false, -7, -8},
    };
    for (const Case& c : cases) {
        // The sentinels -7 and -8 are reset for each case; the not-found cases expect them
        // unchanged, which shows the out-parameters are written only on a hit.
        int buchNr = -7, kndNr = -8;
        EXPECT_EQ(FindBelegung(c.room, buchNr, kndNr, c.moment), c.found) << c.name;
        EXPECT_EQ(buchNr, c.buchNr) << c.name;
        EXPECT_EQ(kndNr, c.kndNr) << c.name;
    }
    EXPECT_EQ(shared->GetBookmark(), where);
    EXPECT_EQ(shared->IndexName(), index);
    EXPECT_EQ(shared->State(), dsBrowse);
}
