// The front desk's check-in and booked-services import reach the companion program through the
// telephone data module, which the opening of the database installs in place of the stand-in.
#include "CheckInOut.h"
#include "TelGebFixture.h"

TEST_F(TelGebFixture, CheckInSwitchesTheRoomOnAndACallIsBookedOntoIt)
{
    CompanionProcess companion;
    ASSERT_TRUE(companion.ready());
    use(companion);
    ASSERT_EQ(TelGeb(), static_cast<TTelGebLink*>(T));

    const int buchNr = newBuchung(1);
    addBelegung(101, At(20, 5, 14), At(22, 5, 10));
    B->tbBuchung->Edit();
    SofortCheckIn();
    EXPECT_EQ(companion.log(), QStringList {"CheckIn Nebenstelle=21 Name=Albers Geraete=0"});

    companion.writeCalls({"2026-05-21 18:30:00;00:02:00;0;21;040123;2;0"});
    EXPECT_TRUE(TelGeb()->ImportGebuehren());
    EXPECT_EQ(rows("select \"Buch-Nr.\", \"Zimmer-Nr.\", \"Anzahl\", \"Summe\" from \"LstZus.DB\""),
        QStringList {QString("%1|101|2|0,9").arg(buchNr)});
}

// A room in the house moved on the planning board changes its extension at the telephone
// system; deleting a booking in the house withdraws its room there, with a line in the log.
TEST_F(TelGebFixture, AMovedOrDeletedRoomInTheHouseIsToldToTheTelephoneSystem)
{
    CompanionProcess companion;
    ASSERT_TRUE(companion.ready());
    use(companion);

    const int buchNr = newBuchung(1);
    addBelegung(102, At(20, 5, 14), At(22, 5, 10));
    B->tbBuchung->Edit();
    SofortCheckIn();
    ASSERT_TRUE(B->MoveBelegung(buchNr, 1, 102, 104, At(20, 5, 14), At(22, 5, 10)));
    EXPECT_EQ(companion.log(), (QStringList {"CheckIn Nebenstelle=22 Name=Albers Geraete=0", "CheckOut Nebenstelle=22",
                                   "CheckIn Nebenstelle=23 Name=Albers Geraete=0"}));

    ASSERT_TRUE(B->tbBuchung->Locate("Nummer", buchNr));
    B->tbBuchung->Delete();
    EXPECT_EQ(companion.log().mid(3), QStringList {"CheckOut Nebenstelle=23"});
    const QString log = QString::fromLatin1(logBytes());
    EXPECT_TRUE(log.endsWith(QString(" Zimmer 104 abgemeldet: eingecheckte Belegung der Buchung %1 gelöscht\r\n").arg(buchNr)))
        << log.toStdString();
}
