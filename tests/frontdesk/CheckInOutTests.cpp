// The check-in and check-out rules on a booking with two rooms: rooms and guests with the
// flags of the occupancy and the booking, the telephone announcements, the immediate
// check-in of a new booking, and the warning when the telephone system does not answer.
#include "CheckInOut.h"
#include "QStringPrint.h"
#include "ZweiZimmerFixture.h"
#include "TelGebSpy.h"

using testing_support::ScriptedMessages;

namespace {

class CheckInOutTest : public ZweiZimmerFixture {
public:
    TCheckTables tables() const { return {B->tbBuchung, B->tbBelegung, B->tbWohnt}; }

    void setGastDatum(const char* name, const char* field, const QVariant& value)
    {
        B->tbWohnt->Locate("Name", name);
        B->tbWohnt->Edit();
        B->tbWohnt->FieldByName(field)->SetValue(value);
        B->tbWohnt->Post();
    }
};

TEST_F(CheckInOutTest, GuestsCheckInTheRoomOneByOneAndTheLastRemovedArrivalWithdrawsIt)
{
    VantrioMode = true;
    TelGebSpy telefon(true, 3);
    setGastDatum("Albers", "Anreisedatum", At(10, 5, 14));
    UpdateCheckInFlags(tables(), true);
    EXPECT_EQ(zimmer(), (QStringList{"101|True||3", "102|||"}));
    EXPECT_TRUE(B->tbBuchung->FieldByName("Angetreten")->AsBoolean());
    setGastDatum("Bode", "Anreisedatum", At(10, 5, 14));
    UpdateCheckInFlags(tables(), true);
    EXPECT_EQ(telefon.Calls, (QStringList{"in 101 Albers 3", "in 101 Albers 3"})); // announced once more

    // both arrivals removed again: the room is withdrawn, without devices
    setGastDatum("Albers", "Anreisedatum", QVariant());
    UpdateCheckInFlags(tables(), true);
    EXPECT_EQ(telefon.Calls.size(), 3);
    setGastDatum("Bode", "Anreisedatum", QVariant());
    UpdateCheckInFlags(tables(), true);
    EXPECT_EQ(telefon.Calls.mid(3), QStringList{"out 101"});
    EXPECT_EQ(zimmer(), (QStringList{"101|False||0", "102|||"}));
    // the booking's last arrived room has gone
    EXPECT_FALSE(B->tbBuchung->FieldByName("Angetreten")->AsBoolean());
}

TEST_F(CheckInOutTest, RoomCheckInWithoutDeviceModeAnnouncesWithoutDevices)
{
    TelGebSpy telefon(true, 3);
    B->tbBelegung->Next();
    SetzeGastDatum(B->tbWohnt, "Anreisedatum", At(10, 5, 15));
    CheckInBelegung(tables());
    UpdateCheckInFlags(tables(), false);
    EXPECT_EQ(telefon.Calls, QStringList{"in 102 Albers 0"});
    EXPECT_EQ(zimmer(), (QStringList{"101|||", "102|True||0"}));
    EXPECT_EQ(gaeste("Anreisedatum").value(2), "Claus|10.05.2026 15:00");
    EXPECT_TRUE(B->tbBuchung->FieldByName("Angetreten")->AsBoolean());
    B->tbBuchung->Post();
    EXPECT_EQ(buchung(), "True|");
}

TEST_F(CheckInOutTest, RoomIsCheckedOutOnlyWhenEveryGuestHasLeft)
{
    VantrioMode = true;
    TelGebSpy telefon;
    exec(dir, [](TDatabase& db) { db.ExecSQL("update \"BELEGUNG.DB\" set \"Checked_In\" = 1, \"EqStatus\" = 3"); });
    B->tbBelegung->Refresh();
    B->tbBelegung->First();
    setGastDatum("Albers", "Abreisedatum", At(12, 5, 10));
    UpdateCheckOutFlags(tables(), true);
    // one of two guests left: the devices stay on, nothing is withdrawn
    EXPECT_EQ(zimmer(), (QStringList{"101|True|False|3", "102|True||3"}));
    EXPECT_TRUE(telefon.Calls.isEmpty());
    setGastDatum("Bode", "Abreisedatum", At(12, 5, 10));
    UpdateCheckOutFlags(tables(), true);
    EXPECT_EQ(zimmer(), (QStringList{"101|True|True|0", "102|True||3"}));
    EXPECT_EQ(telefon.Calls, QStringList{"out 101"});
    EXPECT_FALSE(B->tbBuchung->FieldByName("Abgereist")->AsBoolean()); // 102 is still there

    B->tbBelegung->Next();
    CheckOutBelegung(tables());
    UpdateCheckOutFlags(tables(), false);
    EXPECT_EQ(telefon.Calls, (QStringList{"out 101", "out 102"}));
    EXPECT_TRUE(B->tbBuchung->FieldByName("Abgereist")->AsBoolean());
}

TEST_F(CheckInOutTest, SofortCheckInDoesWhatTheDialogDoesForEveryRoom)
{
    VantrioMode = true;
    TelGebSpy telefon(true, 2);
    SofortCheckIn();
    EXPECT_EQ(zimmer(), (QStringList{"101|True||2", "102|True||2"}));
    EXPECT_EQ(gaeste("Anreisedatum"),
              (QStringList{"Albers|10.05.2026 14:00", "Bode|10.05.2026 14:00",
                           "Claus|10.05.2026 15:00"}));
    EXPECT_EQ(buchung(), "True|");
    EXPECT_EQ(telefon.Calls, (QStringList{"in 101 Albers 2", "in 102 Albers 2"}));
}

// The stand-in never reaches a companion: a warning only where the hotel uses the telephone system.
TEST_F(CheckInOutTest, FailedTelephoneCommandWarnsOnlyWhenTheTelephoneSystemIsInUse)
{
    {
        ScriptedMessages messages;
        SofortCheckIn();
        EXPECT_TRUE(messages.Shown().isEmpty());
    }
    exec(dir, [](TDatabase& db) {
        db.ExecSQL("insert into \"TelConf.DB\" (\"Eingeschaltet\", \"Datenverzeichnis\", \"Zus-Leistung-Nr.\") "
                   "values (1, 'x', 1)");
    });
    ScriptedMessages messages;
    messages.Answer(mrOk);
    MeldeTelefonFehler(TelGeb()->CheckOut(101));
    ASSERT_EQ(messages.Shown().size(), 1);
    EXPECT_EQ(messages.Shown()[0].type, mtWarning);
    EXPECT_EQ(messages.Texts()[0], "Die Telefonanlage konnte nicht benachrichtigt werden:\n" + STelGebNichtAktiv);
}

} // namespace
