// "Buchung stornieren" on the planning board: a billed booking is refused with the reason and
// stays; one with a room in the house goes only after a question naming the room, which stands
// for the generic question, and the room is withdrawn from the telephone system.
#include "BuchungForm.h"
#include "Controls.h"
#include "DMBuchungen.h"
#include "FrontDeskDriver.h"
#include "QStringPrint.h"
#include "TelGebSpy.h"
#include "UserVerw.h"
#include "ZweiZimmerFixture.h"

#include <QApplication>
#include <QPushButton>
#include <QTest>

using testing_support::ScriptedMessages;

namespace {

class StornoTest : public AdminLoggedIn<ZweiZimmerFixture> {
protected:
    void sql(const char* statement)
    {
        exec(dir, [&](TDatabase& db) { db.ExecSQL(statement); });
        B->tbBuchung->Refresh();
        B->tbBelegung->Refresh();
    }
};

TEST_F(StornoTest, BilledBookingIsRefusedAndOneInTheHouseGoesAfterTheQuestionNamingIt)
{
    TelGebSpy telefon;
    sql("update \"BELEGUNG.DB\" set \"Abgerechnet\" = 1 where \"Zimmer-Nr.\" = 102");
    TfrmBuchung board(nullptr);
    board.show();
    QApplication::processEvents();
    ASSERT_TRUE(B->tbBuchung->Locate("Nummer", buchNr));
    auto* storno = ctl<QPushButton>(&board, "KQDBBitBtn3");
    ASSERT_TRUE(storno->isEnabled());

    ScriptedMessages messages;
    messages.Answer(mrOk);
    QTest::mouseClick(storno, Qt::LeftButton);
    EXPECT_EQ(messages.Texts(), QStringList{SStornoZimmerAbgerechnet.arg(102).replace('\r', '\n')});
    EXPECT_EQ(count("BELEGUNG.DB"), 2);

    sql("update \"BELEGUNG.DB\" set \"Abgerechnet\" = 0");
    sql("update \"BELEGUNG.DB\" set \"Checked_In\" = 1 where \"Zimmer-Nr.\" = 101");
    ASSERT_TRUE(B->tbBuchung->Locate("Nummer", buchNr));
    const QString frage = "Zimmer 101 dieser Buchung ist eingecheckt! Möchten Sie die Buchung trotzdem stornieren?\n"
                          "Das Zimmer wird dabei an der Telefonanlage abgemeldet.";
    messages.Answer(mrNo).Answer(mrYes);
    QTest::mouseClick(storno, Qt::LeftButton);
    EXPECT_EQ(count("BUCHUNG.DB"), 1);
    EXPECT_TRUE(telefon.Calls.isEmpty());
    QTest::mouseClick(storno, Qt::LeftButton);
    EXPECT_EQ(messages.Texts().mid(1), (QStringList{frage, frage})); // no generic question
    EXPECT_EQ(count("BUCHUNG.DB"), 0);
    EXPECT_EQ(count("BELEGUNG.DB"), 0);
    EXPECT_EQ(telefon.Calls, QStringList{"out 101"});
    EXPECT_EQ(telefon.Logged.size(), 1);

    // a booking that is only reserved still gets the generic question
    newBuchung(2);
    addBelegung(104, At(1, 6, 14), At(2, 6, 10));
    messages.Answer(mrCancel);
    QTest::mouseClick(storno, Qt::LeftButton);
    EXPECT_EQ(messages.Texts().mid(3), QStringList{"Datensatz löschen?"});
    EXPECT_EQ(count("BUCHUNG.DB"), 1);
}

} // namespace
