// The booking data module on a small data directory: the free-room test, the period
// change, the customer change, the capacity warning, the cascade deletes and the move
// of an occupancy, each also when it fails in the middle.
#include "BuchungFixture.h"
#include "TelGebLink.h"

#include <QPointer>
#include <QSet>

using testing_support::ScriptedMessages;

namespace {

using BuchungDataTest = BuchungFixture;

} // namespace

// Room 101 is occupied 10.05. 11:00 to 12.05. 10:00; room 102 from 12.05. 10:00 on.
TEST_F(BuchungDataTest, FreeRoomTestAsATable)
{
    // occupy() makes a separate booking of customer 2 for each call, so neither occupancy belongs
    // to a booking used by the cases; IsZimmerFrei is asked only about room and period.
    occupy(101, At(10, 5, 11), At(12, 5, 10));
    occupy(102, At(12, 5, 10), At(14, 5, 10));
    const struct {
        const char* what;
        int zimmer;
        TDateTime von, bis;
        bool frei;
    } cases[] = {
        {"starts when it ends", 101, At(12, 5, 10), At(14, 5, 10), true},
        {"starts a minute before it ends", 101, At(12, 5, 9, 59), At(14, 5, 10), false},
        {"ends when it starts", 101, At(8, 5, 10), At(10, 5, 11), true},
        {"ends a minute after it starts", 101, At(8, 5, 10), At(10, 5, 11, 1), false},
        {"inside it", 101, At(11, 5, 0), At(11, 5, 12), false},
        {"covering it", 101, At(9, 5, 0), At(13, 5, 0), false},
        {"the same period", 101, At(10, 5, 11), At(12, 5, 10), false},
        {"well before", 101, At(1, 5, 11), At(3, 5, 10), true},
        {"another room's time", 101, At(12, 5, 10), At(20, 5, 10), true},
        {"the other room from its start", 102, At(12, 5, 10), At(12, 5, 11), false},
        {"the other room before it", 102, At(10, 5, 11), At(12, 5, 10), true},
        {"an empty room", 104, At(10, 5, 11), At(12, 5, 10), true},
        {"no length in a free time", 101, At(5, 5, 10), At(5, 5, 10), false},
        {"no length where it starts", 101, At(10, 5, 11), At(10, 5, 11), false},
        {"end before start", 104, At(12, 5, 10), At(10, 5, 11), false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // The table pins the boundary rule: periods that only touch, such as one starting at
        // 12.05. 10:00 when 101's ends then, are free. An overlap of one minute is not. A period
        // of no length, or one ending before it starts, is refused even in room 104, which has no
        // occupancy at all.
        EXPECT_EQ(IsZimmerFrei(c.zimmer, c.von, c.bis), c.frei);
    }
}

TEST_F(BuchungDataTest, PeriodChangeTestsOnlyTheTimeAddedAndRefusesAnEndNotAfterTheStart)
{
    // Against this occupancy from 12.05. 10:00, the case ending at 12.05. 10:00 only touches it
    // and passes, while ending at 10:01 overlaps by a minute and is refused. The case's own
    // earlier time, 8.05. to 10.05., never blocks it.
    occupy(101, At(12, 5, 10), At(14, 5, 10)); // the room's next occupancy
    const struct {
        const char* what;
        TDateTime von, bis;
        bool changed;
        const char* message;
    } cases[] = {
        {"one night longer into free time", At(8, 5, 14), At(11, 5, 10), true, nullptr},
        {"shorter", At(8, 5, 14), At(9, 5, 10), true, nullptr},
        {"ending when the next one starts", At(8, 5, 14), At(12, 5, 10), true, nullptr},
        {"ending a minute later", At(8, 5, 14), At(12, 5, 10, 1), false, "bereits belegt"},
        {"moved into the next one", At(13, 5, 14), At(15, 5, 10), false, "bereits belegt"},
        {"moved after the next one", At(14, 5, 10), At(15, 5, 10), true, nullptr},
        {"ending at its start", At(8, 5, 14), At(8, 5, 14), false, "nicht nach dem Beginn"},
        {"ending before its start", At(9, 5, 14), At(8, 5, 14), false, "nicht nach dem Beginn"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        newBuchung(1);
        addBelegung(101, At(8, 5, 14), At(10, 5, 10));
        // The snapshot includes Nummern.DB, so a refused change must leave even the number ranges
        // as they were.
        const QStringList before = everything();
        ScriptedMessages messages;
        // An answer is scripted only where a message is expected; the else branch then demands
        // exactly one message, of type mtError.
        if (c.message)
            messages.Answer(mrCancel);
        EXPECT_EQ(ChangeBelegungszeit(B->tbBelegung, c.von, c.bis), c.changed);
        if (c.changed) {
            EXPECT_TRUE(SameDateTime(B->tbBelegung->FieldByName("Belegt von")->AsDateTime(), c.von));
            EXPECT_TRUE(SameDateTime(B->tbBelegung->FieldByName("Belegt bis")->AsDateTime(), c.bis));
            EXPECT_TRUE(messages.Shown().isEmpty());
        } else {
            EXPECT_EQ(everything(), before);
            ASSERT_EQ(messages.Texts().size(), 1);
            EXPECT_TRUE(messages.Texts()[0].contains(c.message)) << messages.Texts()[0].toStdString();
            EXPECT_EQ(messages.Shown()[0].type, mtError);
        }
        // Whatever the outcome, the occupancy table must be back in browse state and no
        // transaction may be left open.
        EXPECT_EQ(B->tbBelegung->State(), dsBrowse);
        EXPECT_FALSE(DM->DB->InTransaction());
        B->tbBuchung->Delete();
    }
}

TEST_F(BuchungDataTest, CustomerChangesOnlyWhileNoRoomIsReservedOnTheOldOne)
{
    newBuchung(1);
    ScriptedMessages messages;
    // ChangeKunde runs while the booking is in edit with the new number already set; its first
    // argument is the old customer. With no occupancy yet, the new number 2 stays.
    B->tbBuchung->Edit();
    B->tbBuchung->FieldByName("Knd-Nr.")->SetAsInteger(2);
    ChangeKunde(1, B->tbBuchung, B->tbBelegung);
    EXPECT_EQ(B->tbBuchung->FieldByName("Knd-Nr.")->AsInteger(), 2);
    B->tbBuchung->Post();
    EXPECT_TRUE(messages.Shown().isEmpty());

    // Once room 101 is reserved, changing back to customer 1 is refused: ChangeKunde restores the
    // old number 2 and shows SKundeNichtAenderbar as information, which the scripted mrOk
    // dismisses.
    addBelegung(101, At(8, 5, 14), At(10, 5, 10));
    messages.Answer(mrOk);
    B->tbBuchung->Edit();
    B->tbBuchung->FieldByName("Knd-Nr.")->SetAsInteger(1);
    ChangeKunde(2, B->tbBuchung, B->tbBelegung);
    EXPECT_EQ(B->tbBuchung->FieldByName("Knd-Nr.")->AsInteger(), 2);
    EXPECT_EQ(messages.Texts(), QStringList{SKundeNichtAenderbar});
    EXPECT_EQ(messages.Shown()[0].type, mtInformation);
    B->tbBuchung->Post();

    // a booking without a customer yet takes any
    B->tbBuchung->Insert();
    B->tbBuchung->Post();
    B->tbBuchung->Edit();
    B->tbBuchung->FieldByName("Knd-Nr.")->SetAsInteger(1);
    ChangeKunde(0, B->tbBuchung, B->tbBelegung);
    EXPECT_EQ(B->tbBuchung->FieldByName("Knd-Nr.")->AsInteger(), 1);
    B->tbBuchung->Cancel();
}

// Room 101 takes 3 persons. The fourth guest shows the warning once, answered with mrOk, and the
// fifth adds no second message. All five rows are stored with distinct person numbers.
TEST_F(BuchungDataTest, FourthGuestOfAThreePersonRoomWarnsOnceAndEveryGuestIsStored)
{
    newBuchung(1);
    addBelegung(101, At(8, 5, 14), At(10, 5, 10));
    ScriptedMessages messages;
    messages.Answer(mrOk);
    QSet<int> numbers;
    for (const char* name : {"Eins", "Zwei", "Drei", "Vier", "Fünf"})
        numbers << addGast(name);
    EXPECT_EQ(messages.Texts(), QStringList{"Maximal 3 Personen in diesem Zimmer!"});
    EXPECT_EQ(messages.Shown()[0].type, mtWarning);
    EXPECT_EQ(count("WOHNT.DB"), 5);
    EXPECT_EQ(numbers.size(), 5); // each guest numbered by the range
}

class BuchungCascadeTest : public BuchungFixture {
public:
    // Booking 1 with rooms 101 and 102, each with two guests, a standard service for each
    // guest and one additional service; another booking in room 104.
    void SetUp() override
    {
        BuchungFixture::SetUp();
        // If the base SetUp failed fatally, B may not be set, so nothing below may run.
        if (HasFatalFailure())
            return;
        // Booking 1 gets rooms 101 and 102, each with two guests and one standard service per
        // guest. addLeistung(false, 0) adds one additional service for the room itself rather than
        // a guest.
        buchNr = newBuchung(1);
        for (int zimmer : {101, 102}) {
            addBelegung(zimmer, At(8, 5, 14), At(10, 5, 10));
            for (const char* name : {"Erster", "Zweiter"})
                addLeistung(true, addGast(name));
            addLeistung(false, 0);
        }
        // occupy() makes booking 2 for customer 2 in room 104, with guest Dritter and one
        // additional service for that guest.
        occupy(104, At(8, 5, 14), At(10, 5, 10));
        addLeistung(false, addGast("Dritter"));
        // occupy() left booking 2 current, so the tests start from booking 1 again.
        ASSERT_TRUE(B->tbBuchung->Locate("Nummer", buchNr));
    }
    int buchNr = 0;
};

TEST_F(BuchungCascadeTest, DeletingABookingRemovesItsRoomsGuestsAndServicesOnly)
{
    // Only booking 2's rows may remain; its additional service in LstZus shows that the cascade
    // follows the booking number and not the service kind.
    B->tbBuchung->Delete();
    EXPECT_EQ(rows("select \"Buch-Nr.\", \"Zimmer-Nr.\" from \"BELEGUNG.DB\""), QStringList{"2|104"});
    EXPECT_EQ(rows("select \"Buch-Nr.\", \"Name\" from \"WOHNT.DB\""), QStringList{"2|Dritter"});
    EXPECT_EQ(count("LstStd.DB"), 0);
    EXPECT_EQ(rows("select \"Buch-Nr.\" from \"LstZus.DB\""), QStringList{"2"});
    EXPECT_EQ(rows("select \"Nummer\" from \"BUCHUNG.DB\""), QStringList{"2"});
    EXPECT_FALSE(DM->DB->InTransaction());
}

TEST_F(BuchungCascadeTest, DeletingAnOccupancyRemovesItsGuestsAndServicesOnly)
{
    ASSERT_TRUE(B->tbBelegung->Locate("Buch-Nr.;Knd-Nr.;Zimmer-Nr.", QVariantList{buchNr, 1, 101}));
    B->tbBelegung->Delete();
    EXPECT_EQ(rows("select \"Zimmer-Nr.\" from \"BELEGUNG.DB\" order by 1"), (QStringList{"102", "104"}));
    EXPECT_EQ(rows("select \"Zimmer-Nr.\", count(*) from \"WOHNT.DB\" group by 1 order by 1"),
              (QStringList{"102|2", "104|1"}));
    EXPECT_EQ(rows("select \"Zimmer-Nr.\", count(*) from \"LstStd.DB\" group by 1"), QStringList{"102|2"});
    EXPECT_EQ(rows("select \"Zimmer-Nr.\" from \"LstZus.DB\" order by 1"), (QStringList{"102", "104"}));
    EXPECT_EQ(B->tbBelegung->FieldByName("Zimmer-Nr.")->AsInteger(), 102);
}

// A delete that fails at the second room's additional service leaves every row, and
// the tables show them all again.
TEST_F(BuchungCascadeTest, ADeleteFailingInTheMiddleLeavesEverythingAsItWas)
{
    // Booking 1 has two additional services, one per room, so the second BeforeDelete call is room
    // 102's. Throwing there must leave every table, number ranges included, exactly as before.
    const QStringList before = everything();
    int deletes = 0;
    B->tbLstZus->BeforeDelete = [&deletes](TDataSet*) {
        if (++deletes == 2)
            throw EDBEngineError(DBIERR_ENGINE, "Schreibfehler");
    };
    EXPECT_THROW(B->tbBuchung->Delete(), EDBEngineError);
    EXPECT_EQ(deletes, 2);
    EXPECT_EQ(everything(), before);
    EXPECT_FALSE(DM->DB->InTransaction());
    EXPECT_EQ(B->tbBuchung->State(), dsBrowse);
    EXPECT_EQ(B->tbBuchung->FieldByName("Nummer")->AsInteger(), buchNr);
    EXPECT_EQ(B->tbBelegung->RecordCount(), 2);
    // The guest and service tables show the current occupancy's rows, so First() picks room 101
    // before their counts of 2 are checked.
    B->tbBelegung->First();
    EXPECT_EQ(B->tbWohnt->RecordCount(), 2);
    EXPECT_EQ(B->tbLstStd->RecordCount(), 2);

    // the same booking is deleted once the fault is gone
    B->tbLstZus->BeforeDelete = nullptr;
    // With the hook cleared, the same delete now succeeds, leaving only room 104's occupancy of
    // booking 2.
    B->tbBuchung->Delete();
    EXPECT_EQ(count("BELEGUNG.DB"), 1);
}

// Room 101 of the booking moves to room 104, after that room's other occupancy.
TEST_F(BuchungCascadeTest, MoveCarriesGuestsAndTheirServicesToTheNewRoom)
{
    ASSERT_TRUE(B->tbBelegung->Locate("Buch-Nr.;Knd-Nr.;Zimmer-Nr.", QVariantList{buchNr, 1, 101}));
    B->tbBelegung->Edit();
    B->tbBelegung->FieldByName("Checked_In")->SetAsBoolean(true);
    B->tbBelegung->FieldByName("Personenzahl")->SetAsInteger(2);
    B->tbBelegung->Post();
    const QStringList oldGuests = rows("select \"Name\", \"Person-Nr.\" from \"WOHNT.DB\" where \"Zimmer-Nr.\" = 101 order by 2");
    const QStringList oldLinks = rows("select W.\"Name\" from \"LstStd.DB\" L join \"WOHNT.DB\" W on W.\"Person-Nr.\" = L.\"Person-Nr.\" "
                                      "where L.\"Zimmer-Nr.\" = 101 order by L.\"Nummer\"");
    ASSERT_EQ(oldLinks, (QStringList{"Erster", "Zweiter"}));

    ScriptedMessages messages;
    // Room 104's other occupancy ends at 10.05. 10:00, exactly where the moved one starts, so the
    // new period only touches it and is free.
    ASSERT_TRUE(B->MoveBelegung(buchNr, 1, 101, 104, At(10, 5, 10), At(12, 5, 10)));
    EXPECT_TRUE(messages.Shown().isEmpty());
    EXPECT_EQ(rows("select count(*) from \"WOHNT.DB\" where \"Zimmer-Nr.\" = 101"), QStringList{"0"});
    EXPECT_EQ(rows("select count(*) from \"LstStd.DB\" where \"Zimmer-Nr.\" = 101"), QStringList{"0"});
    EXPECT_EQ(rows("select count(*) from \"LstZus.DB\" where \"Zimmer-Nr.\" = 101"), QStringList{"0"});
    EXPECT_EQ(rows("select count(*) from \"BELEGUNG.DB\" where \"Zimmer-Nr.\" = 104 and \"Buch-Nr.\" = :b "
                   "and \"Knd-Nr.\" = 1 and \"Checked_In\" = 1 and \"Personenzahl\" = 2",
                   {{"b", buchNr}}),
              QStringList{"1"});
    EXPECT_EQ(B->tbBelegung->FieldByName("Zimmer-Nr.")->AsInteger(), 104);
    EXPECT_TRUE(SameDateTime(B->tbBelegung->FieldByName("Belegt von")->AsDateTime(), At(10, 5, 10)));

    // the guests' new numbers, and every per-person service points at a moved guest
    const QStringList newGuests = rows("select \"Name\", \"Person-Nr.\" from \"WOHNT.DB\" where \"Zimmer-Nr.\" = 104 "
                                       "and \"Buch-Nr.\" = :b order by 2", {{"b", buchNr}});
    ASSERT_EQ(newGuests.size(), 2);
    EXPECT_NE(newGuests, oldGuests);
    EXPECT_EQ(rows("select W.\"Name\" from \"LstStd.DB\" L join \"WOHNT.DB\" W on W.\"Person-Nr.\" = L.\"Person-Nr.\" "
                   "and W.\"Zimmer-Nr.\" = L.\"Zimmer-Nr.\" and W.\"Buch-Nr.\" = L.\"Buch-Nr.\" "
                   "where L.\"Zimmer-Nr.\" = 104 order by L.\"Nummer\""),
              oldLinks);
    // Two additional services in room 104: the moved room service of booking 1 and Dritter's in
    // booking 2.
    EXPECT_EQ(rows("select count(*) from \"LstZus.DB\" where \"Zimmer-Nr.\" = 104"), QStringList{"2"});
    EXPECT_EQ(rows("select \"Nummer\", \"Knd-Nr.\" from \"BUCHUNG.DB\" where \"Nummer\" = :b", {{"b", buchNr}}),
              QStringList{QString("%1|1").arg(buchNr)});
    EXPECT_FALSE(DM->DB->InTransaction());
}

TEST_F(BuchungCascadeTest, MoveThatCannotBeDoneChangesNothing)
{
    const QStringList before = everything();
    struct {
        const char* what;
        int newZimmer;
        TDateTime von, bis;
        const char* message;
    } cases[] = {
        {"the new room is taken", 104, At(9, 5, 10), At(11, 5, 10), "Zimmer 104 ist gewünschten Zeitraum nicht mehr frei!"},
        {"the booking holds the new room", 102, At(20, 5, 10), At(21, 5, 10),
         "Die Belegung von Zimmer 101 konnte nicht auf Zimmer 102 umgebucht werden:\nDie Buchung hat Zimmer 102 bereits."},
        {"the period has no length", 104, At(20, 5, 10), At(20, 5, 10), "nicht nach dem Beginn"},
        {"the occupancy does not exist", 103, At(20, 5, 10), At(21, 5, 10), nullptr},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        ScriptedMessages messages;
        if (c.message)
            messages.Answer(mrCancel);
        const int from = c.newZimmer == 103 ? 104 : 101; // booking 1 has no room 104
        // Each refused move must return false, leave every table as it was and close any
        // transaction. Where a message is expected, it must be the only one shown.
        EXPECT_FALSE(B->MoveBelegung(buchNr, 1, from, c.newZimmer, c.von, c.bis));
        EXPECT_EQ(everything(), before);
        EXPECT_FALSE(DM->DB->InTransaction());
        if (c.message) {
            ASSERT_EQ(messages.Texts().size(), 1);
            EXPECT_TRUE(messages.Texts()[0].contains(c.message)) << messages.Texts()[0].toStdString();
        } else {
            EXPECT_TRUE(messages.Shown().isEmpty());
        }
        EXPECT_EQ(B->tbBelegung->State(), dsBrowse);
    }
}

// A fault while the second standard service is copied: the new room stays empty, the
// old one keeps everything, the number ranges are where they were; the user is told.
TEST_F(BuchungCascadeTest, AMoveFailingInTheMiddleLeavesEverythingAsItWas)
{
    const QStringList before = everything();
    const QStringList told{"Die Belegung von Zimmer 101 konnte nicht auf Zimmer 104 umgebucht werden:\nSchreibfehler"};
    int copies = 0;
    // Room 101 has two standard services, so the second AfterPost falls on the second copy. The
    // user sees the fixed prefix followed by the exception's text.
    B->tbLstStd->AfterPost = [&copies](TDataSet*) {
        if (++copies == 2)
            throw EDBEngineError(DBIERR_ENGINE, "Schreibfehler");
    };
    {
        ScriptedMessages messages;
        messages.Answer(mrCancel);
        EXPECT_FALSE(B->MoveBelegung(buchNr, 1, 101, 104, At(10, 5, 10), At(12, 5, 10)));
        EXPECT_EQ(messages.Texts(), told);
    }
    EXPECT_EQ(copies, 2);
    EXPECT_EQ(everything(), before);
    EXPECT_FALSE(DM->DB->InTransaction());
    // After the failed move the occupancy table stands on room 101 again, with its two guests.
    EXPECT_EQ(B->tbBelegung->FieldByName("Zimmer-Nr.")->AsInteger(), 101);
    EXPECT_EQ(B->tbWohnt->RecordCount(), 2);

    // a fault while the old occupancy is deleted, after every copy was made
    B->tbLstStd->AfterPost = nullptr;
    // The same told text is expected here, so a fault in the deleting step is reported the same
    // way as one in the copying step.
    B->tbLstZus->BeforeDelete = [](TDataSet*) { throw EDBEngineError(DBIERR_ENGINE, "Schreibfehler"); };
    {
        ScriptedMessages messages;
        messages.Answer(mrCancel);
        EXPECT_FALSE(B->MoveBelegung(buchNr, 1, 101, 104, At(10, 5, 10), At(12, 5, 10)));
        EXPECT_EQ(messages.Texts(), told);
    }
    EXPECT_EQ(everything(), before);

    B->tbLstZus->BeforeDelete = nullptr;
    // With both hooks cleared, the very same move succeeds, so neither failed attempt left rows in
    // room 104 or advanced the number ranges.
    EXPECT_TRUE(B->MoveBelegung(buchNr, 1, 101, 104, At(10, 5, 10), At(12, 5, 10)));
}

TEST_F(BuchungDataTest, ReservationPostsOnlyAFreeRoom)
{
    occupy(101, At(10, 5, 11), At(12, 5, 10));
    const int buchNr = newBuchung(1);
    // Room 101 is taken from 10.05. 11:00 to 12.05. 10:00, which overlaps 11.05. 14:00 to 13.05.
    // 10:00. It comes back as Vergeben and the row stays in insert, while free room 102 is posted
    // as Reserviert and left in browse. The Cancel that follows only has an effect on the unposted
    // row.
    for (const auto& [zimmer, expected] : {std::pair{101, TReservierung::Vergeben}, std::pair{102, TReservierung::Reserviert}}) {
        SCOPED_TRACE(zimmer);
        B->tbBelegung->Insert();
        B->tbBelegung->FieldByName("Buch-Nr.")->SetAsInteger(buchNr);
        B->tbBelegung->FieldByName("Knd-Nr.")->SetAsInteger(1);
        EXPECT_EQ(ReserveBelegung(B->tbBelegung, zimmer, At(11, 5, 14), At(13, 5, 10)), expected);
        EXPECT_EQ(B->tbBelegung->State(), expected == TReservierung::Vergeben ? dsInsert : dsBrowse);
        B->tbBelegung->Cancel();
        EXPECT_FALSE(DM->DB->InTransaction());
    }
    // Only the reserved room was stored, with a person count of 0.
    EXPECT_EQ(rows("select \"Zimmer-Nr.\", \"Personenzahl\" from \"BELEGUNG.DB\" where \"Buch-Nr.\" = :b", {{"b", buchNr}}),
              QStringList{"102|0"});

    // the booking holds room 102 already: the engine refuses, the row stays to be changed
    B->tbBelegung->Insert();
    B->tbBelegung->FieldByName("Buch-Nr.")->SetAsInteger(buchNr);
    B->tbBelegung->FieldByName("Knd-Nr.")->SetAsInteger(1);
    // A second row for room 102 in the same booking makes the engine throw out of ReserveBelegung;
    // the row stays in insert so it can be changed, and no transaction stays open.
    EXPECT_THROW(ReserveBelegung(B->tbBelegung, 102, At(20, 5, 14), At(21, 5, 10)), EDBEngineError);
    EXPECT_EQ(B->tbBelegung->State(), dsInsert);
    EXPECT_FALSE(DM->DB->InTransaction());
    B->tbBelegung->Cancel();
}

TEST_F(BuchungDataTest, TelephoneStandInReportsTheCompanionNotRunning)
{
    // Each of these calls reports failure, or returns 0, and sets STelGebNichtAktiv as the last
    // error; ExportBelegung must add no rows to LstZus.
    EXPECT_FALSE(TelGeb()->CheckIn(101, "Albers", 3));
    EXPECT_EQ(TelGeb()->LastError(), STelGebNichtAktiv);
    EXPECT_FALSE(TelGeb()->CheckOut(101));
    EXPECT_FALSE(TelGeb()->ImportGebuehren());
    EXPECT_EQ(TelGeb()->GetVantrioDefaults(), 0);
    const int before = count("LstZus.DB");
    TelGeb()->ExportBelegung();
    EXPECT_EQ(count("LstZus.DB"), before);
}

// The module lives from the opening to the closing and is made anew at every opening.
TEST_F(BuchungDataTest, OpeningMakesTheModuleAndClosingFreesIt)
{
    // A QPointer turns null when its object is destroyed, so first.isNull() proves that closing
    // deleted the module rather than just clearing DMBuchung.
    QPointer<TDMBuchung> first = B;
    EXPECT_TRUE(B->tbLstZus->Active());
    DM->CloseDatabase();
    EXPECT_EQ(DMBuchung, nullptr);
    EXPECT_TRUE(first.isNull());
    ASSERT_TRUE(DM->OpenDatabase());
    ASSERT_NE(DMBuchung, nullptr);
    EXPECT_TRUE(DMBuchung->tbBuchung->Active());
    // The module made at the new opening has the central data module as its Qt parent.
    EXPECT_EQ(DMBuchung->parent(), DM);
}
