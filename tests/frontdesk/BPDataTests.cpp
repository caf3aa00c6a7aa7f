// The print model: every room a line, bars only for known rooms, status and whole days,
// and only the occupancies that reach into the period.
#include "BPData.h"
#include "BuchungFixture.h"
#include "HotelSettings.h"

namespace {

// Adds rooms 5 and 1005 to the rooms that BuchungFixture provides, so that keys built from booking
// and room numbers can collide.
class BPDataTest : public BuchungFixture {
public:
    void SetUp() override
    {
        BuchungFixture::SetUp();
        // If the base setup failed fatally, the inserts are skipped; the database may not be
        // usable.
        if (HasFatalFailure())
            return;
        // Room numbers that a key of booking × 1000 + room would mix up.
        exec(dir, [](TDatabase& db) {
            for (int nr : {5, 1005})
                db.ExecSQL("insert into \"ZIMMER.DB\" (\"Nummer\", \"Typ\", \"Aktiv\") values (:n, 'EZ', 1)", {{"n", nr}});
        });
    }

    void TearDown() override
    {
        // Puts back the global HotelSettings copied when the fixture was constructed, because
        // tests change season dates in it.
        HotelSettings = m_saved;
        BuchungFixture::TearDown();
    }

    // An occupancy written directly (room 0 or an unknown room pass no check there).
    void belegung(int buchNr, int zimmerNr, TDateTime von, TDateTime bis, bool in = false, bool out = false)
    {
        // Inserts straight into BELEGUNG.DB with customer 1, with the dates in ISO form and the
        // flags as 0 or 1.
        exec(dir, [&](TDatabase& db) {
            db.ExecSQL("insert into \"BELEGUNG.DB\" (\"Buch-Nr.\", \"Knd-Nr.\", \"Zimmer-Nr.\", \"Belegt von\", "
                       "\"Belegt bis\", \"Checked_In\", \"Checked_Out\") values (:b, 1, :z, :von, :bis, :i, :o)",
                       {{"b", buchNr}, {"z", zimmerNr}, {"von", DateTimeToIso(von)}, {"bis", DateTimeToIso(bis)},
                        {"i", in ? 1 : 0}, {"o", out ? 1 : 0}});
        });
    }

    // Finds the print line for a room number, or returns nullptr if the room has no line.
    const TObjektRow* row(const TBPData& data, int nummer)
    {
        for (int i = 0; i < data.RowCount(); ++i)
            if (data.Row(i).Nummer == nummer)
                return &data.Row(i);
        return nullptr;
    }

    // The print period from 1 May to 1 June.
    static TPrintPeriod May() { return {At(1, 5), At(1, 6)}; }

private:
    THotelSettings m_saved = HotelSettings;
};

TEST_F(BPDataTest, EveryRoomHasALineAndOnlyKnownRoomsGetBars)
{
    belegung(7, 101, At(10, 5, 14), At(12, 5, 10));
    belegung(8, 0, At(10, 5), At(11, 5));
    belegung(9, 999, At(10, 5), At(11, 5));
    TBPData data;
    data.LoadPeriod(May());

    // One line for each room in ZIMMER; rooms 0 and 999 add no lines.
    EXPECT_EQ(data.RowCount(), 6);
    ASSERT_NE(row(data, 102), nullptr);
    EXPECT_TRUE(row(data, 102)->Bars.empty());
    EXPECT_EQ(row(data, 104)->Typ, "EZ");
    ASSERT_EQ(row(data, 101)->Bars.size(), 1u);
    // The bar points at its occupancy data, which carries the customer name from the fixture's
    // customer 1.
    EXPECT_EQ(row(data, 101)->Bars[0].Beleg->Name, "Albers");
    // room 0 and an unknown room are read but drawn nowhere
    EXPECT_EQ(data.OccupancyCount(), 3);
    int bars = 0;
    for (int i = 0; i < data.RowCount(); ++i)
        bars += static_cast<int>(data.Row(i).Bars.size());
    EXPECT_EQ(bars, 1);
}

TEST_F(BPDataTest, StatusAndWholeDays)
{
    const struct {
        bool in, out;
        int status;
    } cases[] = {{false, false, 0}, {true, false, 1}, {false, true, 2}, {true, true, 2}};
    for (int i = 0; i < static_cast<int>(std::size(cases)); ++i)
        belegung(i + 1, 101, At(i + 2, 5, 14), At(i + 3, 5, 10), cases[i].in, cases[i].out);
    TBPData data;
    data.LoadPeriod(May());
    const auto& bars = row(data, 101)->Bars;
    ASSERT_EQ(bars.size(), std::size(cases));
    for (size_t i = 0; i < bars.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(bars[i].Beleg->Status, cases[i].status);
        // 14:00 to 10:00: from the arrival day to the departure day
        EXPECT_EQ(bars[i].From, At(static_cast<int>(i) + 2, 5));
        EXPECT_EQ(bars[i].To, At(static_cast<int>(i) + 3, 5));
        // After loading, no bar is marked visible.
        EXPECT_FALSE(bars[i].Visible);
    }
}

TEST_F(BPDataTest, LargeRoomAndBookingNumbersKeepTheirOwnBars)
{
    // 1 × 1000 + 1005 equals 2 × 1000 + 5; a booking number × 1000 beyond 32 bits
    belegung(1, 1005, At(10, 5), At(12, 5));
    belegung(2, 5, At(10, 5), At(12, 5));
    // 3000000 × 1000 is 3,000,000,000, more than the 2,147,483,647 a signed 32-bit integer holds.
    belegung(3000000, 5, At(20, 5), At(22, 5));
    TBPData data;
    data.LoadPeriod(May());
    ASSERT_EQ(row(data, 1005)->Bars.size(), 1u);
    EXPECT_EQ(row(data, 1005)->Bars[0].Beleg->BuchNr, 1);
    ASSERT_EQ(row(data, 5)->Bars.size(), 2u);
    // Room 5's bars are in order of their start date, so booking 2 (10 May) comes before booking
    // 3000000 (20 May).
    EXPECT_EQ(row(data, 5)->Bars[0].Beleg->BuchNr, 2);
    EXPECT_EQ(row(data, 5)->Bars[1].Beleg->BuchNr, 3000000);
}

TEST_F(BPDataTest, OnlyOccupanciesReachingIntoThePeriodAreRead)
{
    belegung(1, 101, At(1, 3), At(5, 3));     // long before
    belegung(2, 101, At(28, 4), At(2, 5));    // into the period
    belegung(3, 101, At(30, 5), At(3, 6));    // out of it
    belegung(4, 101, At(1, 6, 14), At(3, 6)); // after it
    TBPData data;
    data.LoadPeriod(May());
    const auto& bars = row(data, 101)->Bars;
    // Only bookings 2 and 3 overlap May: one ends on 2 May, the other starts on 30 May. Booking 4
    // starts after the period's end on 1 June.
    ASSERT_EQ(bars.size(), 2u);
    EXPECT_EQ(bars[0].Beleg->BuchNr, 2);
    EXPECT_EQ(bars[1].Beleg->BuchNr, 3);
}

TEST_F(BPDataTest, SeasonsRunToTheDayAfterTheirEnd)
{
    HotelSettings.Saison1Von = At(1, 5);
    // A season that begins and ends on 1 May. Season 2 is set to 0 for both dates.
    HotelSettings.Saison1Bis = At(1, 5);
    HotelSettings.Saison2Von = 0;
    HotelSettings.Saison2Bis = 0;
    TBPData data;
    // The season row is read without LoadPeriod.
    const auto& items = data.SeasonRow().Items;
    ASSERT_EQ(items.size(), 2u);
    EXPECT_EQ(items[0].Caption, "1");
    EXPECT_EQ(items[0].From, At(1, 5));
    // The last season day is included, so its bar ends on the next day: 1 May gives 2 May.
    EXPECT_EQ(items[0].To, At(2, 5));
    EXPECT_EQ(items[1].Caption, "2");
    // A season with both dates at 0 still gets an item, starting at 0.
    EXPECT_EQ(items[1].From, 0);
    // Season items carry no occupancy.
    EXPECT_EQ(items[0].Beleg, nullptr);
}

} // namespace
