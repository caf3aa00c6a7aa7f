// VAT rates: the rows valid at a date, the cache window, the conversions.
#include "DataDirFixture.h"
#include "Mwst.h"

#include <gtest/gtest.h>

namespace {

// Each test starts from five VAT rows of its own. Key 1 changes from 16 to 19 on 1.1.2007. Keys 1
// and 2 have rows from 1.1.1998 on. Key 3 is not "im Hundert" and starts on 1.1.2000. Key 12 lies
// outside the keys 0..9.
class MwstTest : public testing_support::DataDirFixture {
protected:
    void SetUp() override
    {
        DataDirFixture::SetUp();
        if (HasFatalFailure())
            return;
        // Emptying the table first means only the rows added here decide which rate is valid at a
        // date and where the cache window starts and ends.
        db->ExecSQL(QStringLiteral("delete from \"Mwsttab.DB\""));
        addRate(1, EncodeDate(1998, 1, 1), 16, true, QStringLiteral("Regelsatz"), QStringLiteral("R"));
        addRate(1, EncodeDate(2007, 1, 1), 19, true, QStringLiteral("Regelsatz neu"), QStringLiteral("RN"));
        addRate(2, EncodeDate(1998, 1, 1), 7, true, QStringLiteral("ermäßigt"), QStringLiteral("E"));
        addRate(3, EncodeDate(2000, 1, 1), 19, false, QStringLiteral("von Hundert"), QString());
        // The key-12 row fills no entry, yet its date still bounds the cache window, as
        // CacheWindowAndReload shows with a window from 1.1.2003.
        addRate(12, EncodeDate(2003, 1, 1), 50, true, QStringLiteral("kein Schlüssel"), QString());
    }

    // Writes one row with the date as an ISO string and im Hundert as 1 or 0. The three account
    // columns are always 0, because no test here reads them.
    void addRate(int key, TDateTime from, double rate, bool imHundert, const QString& text, const QString& extKz)
    {
        db->ExecSQL(QStringLiteral("insert into \"Mwsttab.DB\" (\"STKZ\", \"STGUELTIGAB\", \"STEXTKZ\", \"STSATZ\", "
                                   "\"STIMHUNDERT\", \"STTEXT\", \"StKontoErloes\", \"StKontoEinkauf\", \"StKontoSkonto\") "
                                   "values (:k, :d, :e, :s, :i, :t, 0, 0, 0)"),
                    {{QStringLiteral("k"), key}, {QStringLiteral("d"), DateToIso(from)}, {QStringLiteral("e"), extKz},
                     {QStringLiteral("s"), rate}, {QStringLiteral("i"), imHundert ? 1 : 0}, {QStringLiteral("t"), text}});
    }
};

} // namespace

TEST_F(MwstTest, RatesValidAtADate)
{
    TMwst mwst(QStringLiteral("dbHotel"));
    struct Case {
        TDateTime date;
        int key;
        double rate;
        bool imHundert;
        const char* text;
        TDateTime validFrom;
    };
    // A row applies from its own day on, including later hours of that day. Before a key's first
    // row, or for a key with no rows, the result is rate 0, im Hundert true, an empty text and
    // GueltigAb equal to the asked date itself. A null text marks a key with no entry at all.
    const Case cases[] = {
        {EncodeDate(2006, 12, 31), 1, 16, true, "Regelsatz", EncodeDate(1998, 1, 1)},
        {EncodeDate(2007, 1, 1), 1, 19, true, "Regelsatz neu", EncodeDate(2007, 1, 1)},      // the row's own day
        {EncodeDateTime(2007, 1, 1, 18, 30, 0, 0), 1, 19, true, "Regelsatz neu", EncodeDate(2007, 1, 1)},
        {EncodeDate(1997, 12, 31), 1, 0, true, "", EncodeDate(1997, 12, 31)},                // before every row
        {EncodeDate(2010, 5, 1), 2, 7, true, "ermäßigt", EncodeDate(1998, 1, 1)},
        {EncodeDate(2010, 5, 1), 3, 19, false, "von Hundert", EncodeDate(2000, 1, 1)},
        {EncodeDate(1999, 5, 1), 3, 0, true, "", EncodeDate(1999, 5, 1)},
        {EncodeDate(2010, 5, 1), 5, 0, true, "", EncodeDate(2010, 5, 1)},                    // key without rows
        {EncodeDate(2010, 5, 1), 10, 0, true, nullptr, 0},                                    // outside 0..9
        {EncodeDate(2010, 5, 1), -1, 0, true, nullptr, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "key " << c.key << " on " << DateTimeToIso(c.date).toStdString());
        mwst.SetDate(c.date);
        EXPECT_DOUBLE_EQ(mwst.GetSatz(c.key), c.rate);
        EXPECT_EQ(mwst.GetImHundert(c.key), c.imHundert);
        const TMwstEntry* entry = mwst.Entry(c.key);
        // Keys outside 0..9 have no entry, so the loop checks only the null pointer and key
        // validity and skips the field checks.
        if (!c.text) {
            EXPECT_EQ(entry, nullptr);
            EXPECT_FALSE(TMwst::IsValidStKz(c.key));
            continue;
        }
        ASSERT_NE(entry, nullptr);
        EXPECT_EQ(entry->Text, QString::fromUtf8(c.text));
        EXPECT_DOUBLE_EQ(entry->GueltigAb, c.validFrom);
    }
    mwst.SetDate(EncodeDate(2007, 1, 1));
    EXPECT_EQ(mwst.Entry(1)->ExtKz, QStringLiteral("RN"));
    // Keys 1 and 3 both have 19 at this date, and the expected key is 1.
    EXPECT_EQ(mwst.FindStKz(19), 1);
    EXPECT_EQ(mwst.FindStKz(7), 2);
    EXPECT_EQ(mwst.FindStKz(0), 0);   // key 0 has no row: rate 0
    EXPECT_EQ(mwst.FindStKz(50), -1); // the row of key 12 fills no entry
    // 18.99 is close to 19 but still finds no key.
    EXPECT_EQ(mwst.FindStKz(18.99), -1);
}

TEST_F(MwstTest, CacheWindowAndReload)
{
    TMwst mwst(QStringLiteral("dbHotel"));
    mwst.SetDate(EncodeDate(2006, 6, 1));
    // 1.1.2003 (the row of key 12) is the latest row on or before the date, 1.1.2007 the next one after it.
    EXPECT_DOUBLE_EQ(mwst.WindowStart(), EncodeDate(2003, 1, 1));
    EXPECT_DOUBLE_EQ(mwst.WindowEnd(), EncodeDate(2007, 1, 1));
    EXPECT_DOUBLE_EQ(mwst.CachedDate(), EncodeDate(2006, 6, 1));

    // Dates inside the window do not read the table again.
    db->ExecSQL(QStringLiteral("update \"Mwsttab.DB\" set \"STSATZ\"=17 where \"STKZ\"=1 and \"STSATZ\"=16"));
    // All three dates lie in the window [1.1.2003, 1.1.2007): the start day counts and 31.12.2006
    // is its last day. Each one keeps the cached 16 although the table now says 17.
    for (TDateTime d : {EncodeDate(2006, 6, 1), EncodeDate(2003, 1, 1), EncodeDate(2006, 12, 31)}) {
        mwst.SetDate(d);
        EXPECT_DOUBLE_EQ(mwst.GetSatz(1), 16);
    }
    // Reload reads it for the same date.
    mwst.Reload();
    // Reload rereads the table for the date set last, 31.12.2006, not for the date the cache was
    // first filled for.
    EXPECT_DOUBLE_EQ(mwst.GetSatz(1), 17);
    EXPECT_DOUBLE_EQ(mwst.CachedDate(), EncodeDate(2006, 12, 31));
    // Leaving the window reads it too: a new row is seen.
    addRate(1, EncodeDate(2002, 1, 1), 18, true, QStringLiteral("Zwischensatz"), QString());
    // 1.6.2002 is before the window start, so the table is read again. The new 2002 row now bounds
    // the window on the left, and the 2003 row of key 12 bounds it on the right.
    mwst.SetDate(EncodeDate(2002, 6, 1));
    EXPECT_DOUBLE_EQ(mwst.GetSatz(1), 18);
    EXPECT_DOUBLE_EQ(mwst.WindowStart(), EncodeDate(2002, 1, 1));
    EXPECT_DOUBLE_EQ(mwst.WindowEnd(), EncodeDate(2003, 1, 1));
    // The window reaches to the last row and beyond.
    mwst.SetDate(EncodeDate(2030, 1, 1));
    EXPECT_DOUBLE_EQ(mwst.WindowStart(), EncodeDate(2007, 1, 1));
    // With no later row, the end is the largest 32-bit signed integer, so every later date stays
    // inside the window.
    EXPECT_DOUBLE_EQ(mwst.WindowEnd(), 2147483647.0);
}

TEST_F(MwstTest, NetGrossAndTax)
{
    TMwst mwst(QStringLiteral("dbHotel"));
    mwst.SetDate(EncodeDate(2010, 1, 1));  // key 1: 19 im Hundert, key 3: 19 von Hundert, key 5: no rows
    struct Case {
        int key;
        bool fromNet;
        double input, net, gross, tax;
    };
    // "Im Hundert" adds the rate to the net: 100 becomes 119, and 119 gives back 100. "Von
    // Hundert" takes the rate from the gross: a gross of 100 gives net 81 and tax 19. Net 100
    // gives gross 100 / 0.81 = 123.4567… Key 5 has rate 0 and changes nothing, and the negative
    // amount for key 2 keeps its sign.
    const Case cases[] = {
        {1, true, 100, 100, 119, 19},
        {1, false, 119, 100, 119, 19},
        {3, true, 100, 100, 100.0 / 81 * 100, 100.0 / 81 * 100 - 100},  // 123.456790...
        {3, false, 100, 81, 100, 19},
        {5, true, 100, 100, 100, 0},
        {5, false, 100, 100, 100, 0},
        {2, true, 0, 0, 0, 0},
        {2, false, -107, -100, -107, -7},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "key " << c.key << (c.fromNet ? " from net " : " from gross ") << c.input);
        // Starting at -1 makes an output the call did not write fail the check.
        double a = -1, b = -1;
        if (c.fromNet) {
            // SplitNetto writes the gross into the first output and the tax into the second.
            // SplitBrutto writes the net first, then the tax.
            mwst.SplitNetto(c.key, a, b, c.input);
            EXPECT_NEAR(a, c.gross, 1e-9);
            EXPECT_NEAR(b, c.tax, 1e-9);
            EXPECT_NEAR(mwst.BruttoFromNetto(c.key, c.input), c.gross, 1e-9);
            EXPECT_NEAR(mwst.MwstFromNetto(c.key, c.input), c.tax, 1e-9);
        } else {
            mwst.SplitBrutto(c.key, a, b, c.input);
            EXPECT_NEAR(a, c.net, 1e-9);
            EXPECT_NEAR(b, c.tax, 1e-9);
            EXPECT_NEAR(mwst.NettoFromBrutto(c.key, c.input), c.net, 1e-9);
            EXPECT_NEAR(mwst.MwstFromBrutto(c.key, c.input), c.tax, 1e-9);
        }
    }
    EXPECT_NEAR(mwst.BruttoFromNetto(3, 100), 123.456790123, 1e-8);

    // A key outside 0..9 leaves the outputs alone.
    for (int key : {-1, 10}) {
        // The values 42 and 43 show that neither split touches its outputs for an invalid key,
        // while BruttoFromNetto returns 0 instead of the amount.
        double a = 42, b = 43;
        mwst.SplitNetto(key, a, b, 100);
        EXPECT_EQ(a, 42);
        EXPECT_EQ(b, 43);
        mwst.SplitBrutto(key, a, b, 100);
        EXPECT_EQ(a, 42);
        EXPECT_EQ(b, 43);
        EXPECT_EQ(mwst.BruttoFromNetto(key, 100), 0);
    }
}

TEST_F(MwstTest, KeyTextsAndList)
{
    TMwst mwst(QStringLiteral("dbHotel"));
    mwst.SetDate(EncodeDate(2010, 1, 1));
    // The text is the key followed by the rate with two decimals and a decimal comma. Key 5 has no
    // row and shows 0,00 %.
    EXPECT_EQ(mwst.GetStKzText(1), QStringLiteral("1 (19,00 %)"));
    EXPECT_EQ(mwst.GetStKzText(2), QStringLiteral("2 (7,00 %)"));
    EXPECT_EQ(mwst.GetStKzText(5), QStringLiteral("5 (0,00 %)"));
    // The list is filled beforehand, so the expected result shows that GetStKzList replaces its
    // contents rather than appending.
    QStringList list{QStringLiteral("alt")};
    TMwst::GetStKzList(list);
    EXPECT_EQ(list, QStringList({"0", "1", "2", "3", "4", "5", "6", "7", "8", "9"}));
}

// Keys 0 and 9 are full keys like any other; 10 is none.
TEST_F(MwstTest, KeysAtTheBoundaries)
{
    addRate(0, EncodeDate(2001, 1, 1), 3, true, QStringLiteral("Schlüssel null"), QStringLiteral("N0"));
    addRate(9, EncodeDate(2001, 1, 1), 4, true, QStringLiteral("alt"), QStringLiteral("A9"));
    addRate(9, EncodeDate(2005, 1, 1), 5.5, false, QStringLiteral("Sondersatz Schlüssel neun"), QStringLiteral("S9"));
    // These rows join the five from SetUp. Key 9 gets an older im Hundert row and a newer von
    // Hundert row, and the key-10 row must be ignored.
    addRate(10, EncodeDate(2001, 1, 1), 8, true, QStringLiteral("kein Schlüssel"), QStringLiteral("ZH"));
    TMwst mwst(QStringLiteral("dbHotel"));
    mwst.SetDate(EncodeDate(2010, 1, 1));

    struct Case {
        int key;
        bool valid;
        double rate;
        bool imHundert;
        const char* text;
        const char* extKz;
        const char* keyText;
    };
    // Invalid keys still get rate 0, im Hundert true and a key text, but no entry.
    const Case cases[] = {
        {-1, false, 0, true, "", "", "-1 (0,00 %)"},
        {0, true, 3, true, "Schlüssel null", "N0", "0 (3,00 %)"},
        {9, true, 5.5, false, "Sondersatz Schlüssel neun", "S9", "9 (5,50 %)"},
        {10, false, 0, true, "", "", "10 (0,00 %)"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.key);
        EXPECT_EQ(TMwst::IsValidStKz(c.key), c.valid);
        EXPECT_DOUBLE_EQ(mwst.GetSatz(c.key), c.rate);
        EXPECT_EQ(mwst.GetImHundert(c.key), c.imHundert);
        EXPECT_EQ(mwst.GetStKzText(c.key), QString::fromUtf8(c.keyText));
        const TMwstEntry* entry = mwst.Entry(c.key);
        ASSERT_EQ(entry != nullptr, c.valid);
        if (entry) {
            EXPECT_EQ(entry->Text, QString::fromUtf8(c.text));
            EXPECT_EQ(entry->ExtKz, QString::fromUtf8(c.extKz));
        }
    }
    EXPECT_EQ(mwst.FindStKz(5.5), 9);
    EXPECT_EQ(mwst.FindStKz(3), 0);
    // Key 10's row has rate 8 but fills no entry, so no key is found.
    EXPECT_EQ(mwst.FindStKz(8), -1);
    // Key 9 "von Hundert": 5.5 % of the gross amount.
    EXPECT_NEAR(mwst.BruttoFromNetto(9, 94.5), 100, 1e-9);
    EXPECT_NEAR(mwst.MwstFromBrutto(9, 100), 5.5, 1e-9);
    EXPECT_NEAR(mwst.NettoFromBrutto(9, 100), 94.5, 1e-9);
    // Its older row before the change.
    mwst.SetDate(EncodeDate(2004, 12, 31));
    // 31.12.2004 is before the 2005 row, so the 2001 row applies: 4 % im Hundert, which gives 4 in
    // tax on a net of 100.
    EXPECT_DOUBLE_EQ(mwst.GetSatz(9), 4);
    EXPECT_TRUE(mwst.GetImHundert(9));
    EXPECT_EQ(mwst.Entry(9)->ExtKz, QStringLiteral("A9"));
    EXPECT_NEAR(mwst.MwstFromNetto(9, 100), 4, 1e-9);
}

TEST_F(MwstTest, TodayIsSetAtCreationAndAMissingTableRaises)
{
    TMwst mwst(QStringLiteral("dbHotel"));
    // The constructor sets today's date, and key 1 reads 19 because the 2007 row applies then.
    EXPECT_DOUBLE_EQ(mwst.CachedDate(), Date());
    EXPECT_DOUBLE_EQ(mwst.GetSatz(1), 19);
    db->DropTable(QStringLiteral("Mwsttab.DB"));
    // The constructor already reads the table, so a missing table throws at creation.
    EXPECT_THROW(TMwst(QStringLiteral("dbHotel")), EDatabaseError);
}
