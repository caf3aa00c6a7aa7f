// Position numbers of a run of new positions: drawn from the range once for the run, given
// in the order the positions are made, and the range advanced by exactly their number.
#include "RechnungFixture.h"

#include "TestSupport.h"

using testing_support::ScriptedMessages;

TEST_F(RechnungFixture, PositionsOfARunTakeConsecutiveNumbersOfTheRange)
{
    const struct {
        int kind, room, person, count;
    } cases[] = {{0, 0, 0, 5}, {1, 102, 0, 3}, {2, 0, 1, 1}};
    auto akt = [&] {
        return rows("select \"AktValue\" from \"Nummern.db\" where \"Tablename\" = 'RECHDET.DB'").value(0).toInt();
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.kind);
        ScriptedMessages messages;
        const int before = akt();
        const int rnr = newRechnung();
        R->AddPositions(c.kind, c.room, c.person);
        QStringList expected;
        for (int i = 1; i <= c.count; ++i)
            expected << QString::number(before + i);
        // made in the order rooms, standard services, additional services
        EXPECT_EQ(rows("select \"Pos-Nr.\" from \"RechDet.db\" where \"RNr\" = :r order by \"Pos-Art\", \"ID\"", {{"r", rnr}}),
                  expected);
        EXPECT_EQ(akt(), before + c.count);
        EXPECT_TRUE(messages.Texts().isEmpty());
        // a single position added afterwards draws the next number by itself
        addPosition(10, 1, false, true);
        EXPECT_EQ(akt(), before + c.count + 1);
        R->StornoRechnung(rnr);
    }
}
