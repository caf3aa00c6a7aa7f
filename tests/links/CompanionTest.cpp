// The stand-in companion program driven through the front office's link.
#include "CompanionProcess.h"
#include "DateTime.h"
#include "KarvellIntf.h"

#include <gtest/gtest.h>

#include <cmath>

// Each test starts its own companion process, waits until it is ready, and then talks to it
// through a TKarvellIntf bound to that process's name. The tests cover four behaviours: room
// commands are answered and logged in order; an answer of 0 turns the result false; call records
// are handed out once in file order, with comment and unreadable lines passed over; and raw hex
// records arrive byte for byte. A silent companion makes the link time out.
TEST(Companion, RoomCommandsAreAnsweredAndLogged)
{
    CompanionProcess companion;
    ASSERT_TRUE(companion.ready());
    TKarvellIntf link(nullptr, companion.name());
    EXPECT_TRUE(link.CheckIn(21, QStringLiteral("Jörg Müller"), 3));
    EXPECT_TRUE(link.SetEqStatus(21, 2));
    EXPECT_TRUE(link.CheckOut(21));
    EXPECT_EQ(companion.log(),
        (QStringList {QStringLiteral("CheckIn Nebenstelle=21 Name=Jörg Müller Geraete=3"),
            QStringLiteral("SetEqStatus Nebenstelle=21 Geraete=2"), QStringLiteral("CheckOut Nebenstelle=21")}));
}

TEST(Companion, AnswerCanBeSetToFailure)
{
    CompanionProcess companion({}, {QStringLiteral("--answer"), QStringLiteral("0")});
    ASSERT_TRUE(companion.ready());
    TKarvellIntf link(nullptr, companion.name());
    EXPECT_FALSE(link.CheckIn(21, QStringLiteral("Albers"), 1));
    EXPECT_EQ(companion.log().size(), 1);
}

TEST(Companion, CallRecordsAreHandedOutOnceInFileOrder)
{
    CompanionProcess companion(
        {QStringLiteral("# comment"), QStringLiteral("2026-12-13 10:15:00;00:03:20;0;21;0891234567;3;0"),
            QStringLiteral("not a call"), QStringLiteral("2026-12-13 11:00:30;00:00:45;0;22;123;1;0.75")});
    ASSERT_TRUE(companion.ready());
    TKarvellIntf link(nullptr, companion.name());
    TGebuehrSatz r;
    ASSERT_TRUE(link.GetGebuehr(r));
    EXPECT_DOUBLE_EQ(r.Beginn(), EncodeDateTime(2026, 12, 13, 10, 15, 0, 0));
    // Dauer is a fraction of a day, so 00:03:20 (200 seconds) times 86400 gives 200.
    EXPECT_NEAR(r.Dauer() * 86400, 200, 1e-6);
    EXPECT_EQ(r.Nebenstelle(), 21);
    EXPECT_EQ(r.Rufnummer(), QStringLiteral("0891234567"));
    EXPECT_EQ(r.Einheiten(), 3);
    EXPECT_EQ(r.Betrag(), 0.0);
    // The comment line and the first call are used up, which leaves "not a call" and the second
    // call.
    EXPECT_EQ(companion.remainingCalls().size(), 2);

    ASSERT_TRUE(link.GetGebuehr(r)) << "an undescribable line is passed over";
    EXPECT_EQ(r.Nebenstelle(), 22);
    EXPECT_DOUBLE_EQ(r.Betrag(), 0.75);
    EXPECT_FALSE(link.GetGebuehr(r)) << "nothing left";
    EXPECT_TRUE(companion.log().contains(QStringLiteral("Zeile übergangen: not a call")));
}

TEST(Companion, RawRecordsCarryAnyBytes)
{
    // The NaN amount makes the record unsound, but the raw form still carries its hex unchanged.
    TGebuehrSatz bad = TGebuehrSatz::Make(46000.5, 0.01, 0, 21, QStringLiteral("1"), 1, std::nan(""));
    CompanionProcess companion({QStringLiteral("raw:") + bad.Hex()});
    ASSERT_TRUE(companion.ready());
    TKarvellIntf link(nullptr, companion.name());
    TGebuehrSatz r;
    ASSERT_TRUE(link.GetGebuehr(r)) << "the companion answered; the record's soundness is the booking's question";
    EXPECT_EQ(r.Hex(), bad.Hex());
    EXPECT_FALSE(r.IsSound());
}

TEST(Companion, SilentCompanionTimesOut)
{
    CompanionProcess companion({}, {QStringLiteral("--silent")});
    ASSERT_TRUE(companion.ready());
    TKarvellIntf link(nullptr, companion.name());
    // A 300 ms timeout keeps the wait on the silent companion short.
    link.setTimeoutMs(300);
    EXPECT_FALSE(link.CheckIn(21, QStringLiteral("Albers"), 1));
    TGebuehrSatz r;
    EXPECT_FALSE(link.GetGebuehr(r));
}
