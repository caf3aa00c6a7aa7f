// Deleting bookings and occupancies, and moving rooms that are in the house: nothing billed
// is deleted (the invoice must be cancelled first), a room in the house is withdrawn from
// the telephone system with a line in its log, "Angetreten" follows the rooms that stay,
// and a moved room changes its extension at the telephone system.
#include "DMBuchungen.h"
#include "QStringPrint.h"
#include "TelGebSpy.h"
#include "ZweiZimmerFixture.h"

using testing_support::ScriptedMessages;

namespace {

class BuchungLoeschenTest : public ZweiZimmerFixture {
public:
    void sql(const QString& statement)
    {
        exec(dir, [&](TDatabase& db) {
            db.ExecSQL(statement, statement.contains(":b") ? QVariantMap{{"b", buchNr}} : QVariantMap{});
        });
        for (TTable* t : {B->tbBuchung, B->tbBelegung, B->tbWohnt, B->tbLstStd, B->tbLstZus})
            t->Refresh();
    }
    void gotoZimmer(int zimmer)
    {
        ASSERT_TRUE(B->tbBuchung->Locate("Nummer", buchNr));
        ASSERT_TRUE(B->tbBelegung->Locate("Buch-Nr.;Knd-Nr.;Zimmer-Nr.", QVariantList{buchNr, 1, zimmer}));
    }
    // The rooms 101 (checked in, devices 3) and 102 (checked in and out); "Angetreten".
    void imHaus()
    {
        sql("update \"BELEGUNG.DB\" set \"Checked_In\" = 1, \"EqStatus\" = 3 where \"Zimmer-Nr.\" = 101");
        sql("update \"BELEGUNG.DB\" set \"Checked_In\" = 1, \"Checked_Out\" = 1 where \"Zimmer-Nr.\" = 102");
        sql("update \"BUCHUNG.DB\" set \"Angetreten\" = 1 where \"Nummer\" = :b");
    }
    QString angetreten()
    {
        return rows("select \"Angetreten\" from \"BUCHUNG.DB\" where \"Nummer\" = :b", {{"b", buchNr}}).value(0);
    }
};

// What is billed, what is deleted, and the refusal that says why; every row stays.
TEST_F(BuchungLoeschenTest, NothingBilledIsDeleted)
{
    addLeistung(true, 0);
    addLeistung(false, 0);
    const struct {
        const char* billed; // what an invoice marked billed
        bool ganzeBuchung;
        int zimmer;         // the occupancy deleted
        QString refusal;
    } cases[] = {
        {"update \"BELEGUNG.DB\" set \"Abgerechnet\" = 1 where \"Zimmer-Nr.\" = 101", false, 101,
         SLoeschenZimmerAbgerechnet.arg(101)},
        {"update \"LstZus.DB\" set \"Abgerechnet\" = 1", false, 101, SLoeschenLeistungAbgerechnet.arg(101)},
        {"update \"BELEGUNG.DB\" set \"Abgerechnet\" = 1 where \"Zimmer-Nr.\" = 102", true, 101,
         SStornoZimmerAbgerechnet.arg(102)},
        {"update \"LstStd.DB\" set \"Abgerechnet\" = 1", true, 101, SStornoLeistungAbgerechnet.arg(101)},
        {"update \"BUCHUNG.DB\" set \"Abgerechnet\" = 1 where \"Nummer\" = :b", true, 101, SStornoAbgerechnet},
        // the unbilled room of a partly billed booking may go
        {"update \"BELEGUNG.DB\" set \"Abgerechnet\" = 1 where \"Zimmer-Nr.\" = 102", false, 101, QString()},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.billed);
        sql(c.billed);
        gotoZimmer(c.zimmer);
        EXPECT_EQ(B->LoeschSperre(c.ganzeBuchung), c.refusal);
        if (!c.refusal.isEmpty()) {
            const QStringList before = everything();
            try {
                if (c.ganzeBuchung)
                    B->tbBuchung->Delete();
                else
                    B->tbBelegung->Delete();
                ADD_FAILURE() << "deleted";
            } catch (const EDatabaseError& e) {
                EXPECT_EQ(ExceptionText(e), c.refusal);
            }
            EXPECT_EQ(everything(), before);
            EXPECT_FALSE(DM->DB->InTransaction());
        }
        for (const char* t : {"BUCHUNG.DB", "BELEGUNG.DB", "LstStd.DB", "LstZus.DB"})
            sql(QString("update \"%1\" set \"Abgerechnet\" = 0").arg(t));
    }
}

TEST_F(BuchungLoeschenTest, ARoomInTheHouseIsWithdrawnAndLoggedAndAngetretenFollowsTheRoomsLeft)
{
    imHaus();
    TelGebSpy telefon;
    gotoZimmer(101);
    EXPECT_EQ(B->EingecheckteZimmer(true), QList<int>{101}); // 102 has left
    EXPECT_EQ(B->EingecheckteZimmer(false), QList<int>{101});

    // the booking dialog holds the booking in edit: its post must keep what the delete found
    B->tbBuchung->Edit();
    B->tbBelegung->Delete();
    EXPECT_EQ(telefon.Calls, QStringList{"out 101"});
    ASSERT_EQ(telefon.Logged.size(), 1);
    EXPECT_TRUE(telefon.Logged[0].endsWith(
        QString(" Zimmer 101 abgemeldet: eingecheckte Belegung der Buchung %1 gelöscht").arg(buchNr)))
        << telefon.Logged[0].toStdString();
    EXPECT_EQ(angetreten(), "True"); // 102 was checked in
    EXPECT_TRUE(B->tbBuchung->FieldByName("Angetreten")->AsBoolean());

    // the last arrived room goes; it has left already, so nothing is withdrawn
    ASSERT_TRUE(B->tbBelegung->Locate("Zimmer-Nr.", 102));
    B->tbBelegung->Delete();
    EXPECT_EQ(telefon.Calls, QStringList{"out 101"});
    EXPECT_EQ(angetreten(), "False");
    EXPECT_FALSE(B->tbBuchung->FieldByName("Angetreten")->AsBoolean());
    B->tbBuchung->Post();
    EXPECT_EQ(angetreten(), "False");
}

TEST_F(BuchungLoeschenTest, ABookingsRoomsInTheHouseAreWithdrawnOnceItIsDeleted)
{
    sql("update \"BELEGUNG.DB\" set \"Checked_In\" = 1");
    TelGebSpy telefon(false);
    ScriptedMessages messages; // the telephone system is not in use: no warning
    gotoZimmer(101);
    B->tbBuchung->Delete();
    EXPECT_EQ(count("BELEGUNG.DB"), 0);
    EXPECT_EQ(telefon.Calls, (QStringList{"out 101", "out 102"}));
    ASSERT_EQ(telefon.Logged.size(), 2);
    EXPECT_TRUE(telefon.Logged[1].endsWith("Zimmer 102 abgemeldet: eingecheckte Belegung der Buchung " +
                                           QString::number(buchNr) + " gelöscht (nicht übermittelt: Keine Antwort.)"))
        << telefon.Logged[1].toStdString();
}

TEST_F(BuchungLoeschenTest, AMovedRoomInTheHouseChangesItsExtension)
{
    imHaus();
    TelGebSpy telefon;
    gotoZimmer(101);
    ASSERT_TRUE(B->MoveBelegung(buchNr, 1, 101, 104, At(10, 5, 14), At(12, 5, 10)));
    EXPECT_EQ(telefon.Calls, (QStringList{"out 101", "in 104 Albers 3", "export"}));
    EXPECT_EQ(rows("select \"Zimmer-Nr.\", \"Checked_In\", \"EqStatus\" from \"BELEGUNG.DB\" order by 1"),
              (QStringList{"102|True|", "104|True|3"}));

    // a room that has left, or that was never checked in, is nobody's business there
    telefon.Calls.clear();
    gotoZimmer(102);
    ASSERT_TRUE(B->MoveBelegung(buchNr, 1, 102, 101, At(10, 5, 15), At(13, 5, 11)));
    EXPECT_EQ(telefon.Calls, QStringList{"export"});
    EXPECT_EQ(B->tbBuchung->State(), dsBrowse); // the booking's lock is given back
}

} // namespace
