// The number ranges and the VAT object inside the central data module: made by
// the opening, numbering the shared tables through their BeforePost hook.
#include "DmFixture.h"
#include "Mwst.h"
#include "NumKreis.h"
#include "NumKreisFixture.h"

#include <algorithm>

namespace {

using NumKreisDmTest = DmFixture;

} // namespace

// Opening the data module creates the number ranges and the VAT object. Booking and customer have
// separate ranges, so both first records get number 1.
TEST_F(NumKreisDmTest, SharedTablesAreNumberedAndARefusedPostKeepsTheRecord)
{
    const QString dir = makeDataDir();
    ASSERT_TRUE(newDM()->OpenDatabase()) << DM->OpenErrorText.toStdString();
    TNummernKreise* ranges = DM->NummernKreise.get();
    ASSERT_NE(ranges, nullptr);
    ASSERT_NE(DM->MwstSaetze, nullptr);

    DM->tbBuchung->Insert();
    DM->tbBuchung->Post();
    EXPECT_EQ(DM->tbBuchung->FieldByName("Nummer")->AsInteger(), 1);
    DM->tbKunde->Insert();
    DM->tbKunde->FieldByName("Name")->SetAsString("Albers");
    DM->tbKunde->Post();
    EXPECT_EQ(DM->tbKunde->FieldByName("Nummer")->AsInteger(), 1);

    // Another workstation holds the booking range; the user gives up waiting.
    int64_t now = 0;
    // The virtual clock lets the wait for the locked range pass without real time. Each pause
    // advances at least 1 ms, so the wait always ends.
    ranges->SetClock([&] { return now; }, [&](int ms) { now += std::max(ms, 1); });
    SecondWorkstation other(dir);
    ASSERT_TRUE(other.Ready());
    ASSERT_EQ(other.Command("lock BUCHUNG.DB Nummer"), "LOCKED");
    testing_support::ScriptedMessages messages;
    // No answers the lock message and stops waiting. Ok acknowledges the following "not saved"
    // message.
    messages.Answer(mrNo).Answer(mrOk);
    DM->tbBuchung->Insert();
    DM->tbBuchung->FieldByName("Bemerkung")->SetAsString("Frühstück aufs Zimmer");
    EXPECT_THROW(DM->tbBuchung->Post(), EAbort);
    EXPECT_EQ(DM->tbBuchung->State(), dsInsert);
    EXPECT_EQ(DM->tbBuchung->FieldByName("Bemerkung")->AsString(), "Frühstück aufs Zimmer");
    ASSERT_EQ(messages.Texts().size(), 2);
    EXPECT_EQ(messages.Texts()[0], SNumKreisLocked);
    EXPECT_TRUE(messages.Texts()[1].contains("nicht gespeichert"));

    ASSERT_EQ(other.Command("release"), "DONE");
    // After the release the post goes through. Number 2 shows that the refused post used up no
    // number.
    DM->tbBuchung->Post();
    EXPECT_EQ(DM->tbBuchung->FieldByName("Nummer")->AsInteger(), 2);
}

TEST_F(NumKreisDmTest, MissingNumberRangeTableEndsTheOpeningWithCode3)
{
    const QString dir = makeDataDir();
    exec(dir, [](TDatabase& db) { db.DropTable("Nummern.db"); });
    EXPECT_FALSE(newDM()->OpenDatabase());
    EXPECT_EQ(DM->OpenError, 3);
    EXPECT_FALSE(DM->IsOpen);
    // Besides error code 3, the VAT object is never created when the number ranges fail.
    EXPECT_EQ(DM->MwstSaetze, nullptr);
}

TEST_F(NumKreisDmTest, MissingVatTableEndsTheOpeningWithCode3)
{
    const QString dir = makeDataDir();
    exec(dir, [](TDatabase& db) { db.DropTable("Mwsttab.DB"); });
    EXPECT_FALSE(newDM()->OpenDatabase());
    EXPECT_EQ(DM->OpenError, 3);
    EXPECT_FALSE(DM->OpenErrorText.isEmpty());
}
