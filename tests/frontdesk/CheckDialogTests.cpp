// The check-in and check-out dialogs on the offscreen platform: rooms and guests with the
// flags, the earlier occupancy not checked out, the booking's flag posted by "Schließen"
// and by the close box, and the warning when the telephone system is in use but silent.
#include "CheckIn.h"
#include "CheckOut.h"
#include "Controls.h"
#include "EditWohnt.h"
#include "QStringPrint.h"
#include "ZweiZimmerFixture.h"
#include "ShotWindow.h"
#include "TelGebSpy.h"
#include "WhenShown.h"

#include "DBGrid.h"

#include <QApplication>
#include <QInputDialog>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QTimer>

#include <functional>

using testing_support::ScriptedMessages;

namespace {

class CheckDialogTest : public ZweiZimmerFixture {
public:
    // Runs steps on the dialog that show() opens; the dialog is closed by "Schließen" unless
    // the steps closed it.
    bool run(const std::function<bool()>& show, const std::function<void(QDialog*)>& steps)
    {
        testing_support::ExpectModalWindows expected;
        testing_support::WhenShown<QDialog>([steps](QDialog* dlg) {
            steps(dlg);
            if (dlg->isVisible())
                QTest::mouseClick(ctl<QPushButton>(dlg, "pbSchliessen"), Qt::LeftButton);
        });
        return show();
    }

    // Clicks the button and confirms the date question with text (empty: as proposed).
    static QString clickConfirming(QDialog* dlg, const char* button, const QString& text = QString())
    {
        QString asked;
        QTimer::singleShot(0, [&] {
            auto* input = qobject_cast<QInputDialog*>(QApplication::activeModalWidget());
            ASSERT_NE(input, nullptr);
            asked = input->windowTitle() + "|" + input->labelText() + "|" + input->textValue();
            if (!text.isEmpty())
                input->setTextValue(text);
            input->accept();
        });
        QTest::mouseClick(ctl<QPushButton>(dlg, button), Qt::LeftButton);
        return asked;
    }

    static void selectRow(QDialog* dlg, const char* grid, int row)
    {
        auto* g = ctl<TDBGrid>(dlg, grid);
        g->setCurrentIndex(g->Model()->index(row, 0));
    }

    // Clicks a guest button and types the name into the guest editor it opens, then "OK".
    static void clickEditing(QDialog* dlg, const char* button, const char* edit, const QString& text)
    {
        bool opened = false;
        QTimer::singleShot(0, [&] {
            auto* editor = qobject_cast<TdlgEditWohnt*>(QApplication::activeModalWidget());
            ASSERT_NE(editor, nullptr);
            opened = true;
            auto* ed = ctl<QLineEdit>(editor, edit);
            ed->setFocus();
            ed->selectAll();
            QTest::keyClicks(ed, text);
            QTest::mouseClick(ctl<QPushButton>(editor, "pbOk"), Qt::LeftButton);
        });
        QTest::mouseClick(ctl<QPushButton>(dlg, button), Qt::LeftButton);
        EXPECT_TRUE(opened) << button;
    }

    // Name|Anreisedatum|Abreisedatum of every guest.
    QStringList gastDaten()
    {
        return rows("select \"Name\", \"Anreisedatum\", \"Abreisedatum\" from \"WOHNT.DB\" order by \"Name\"");
    }
    QStringList personen()
    {
        return rows("select \"Zimmer-Nr.\", \"Personenzahl\" from \"BELEGUNG.DB\" order by 1");
    }

};

TEST_F(CheckDialogTest, RoomCheckInWithAnotherDateSetsEveryGuestAndTheBookingOnClose)
{
    VantrioMode = true;
    TelGebSpy telefon(true, 3);
    QString asked;
    QStringList shown;
    const bool ok = run([&] { return ShowCheckIn(nullptr, B->tbBuchung, 101); },
                        [&](QDialog* dlg) {
                            EXPECT_EQ(dlg->windowTitle(), "Check-In");
                            EXPECT_TRUE(ctl<QPushButton>(dlg, "pbZimmer")->isEnabled());
                            ScriptedMessages messages;
                            messages.Answer(mrOk);
                            asked = clickConfirming(dlg, "pbZimmer", "11.05.2026");
                            shown = messages.Texts();
                            EXPECT_FALSE(ctl<QPushButton>(dlg, "pbZimmer")->isEnabled()); // checked in now
                        });
    EXPECT_TRUE(ok);
    EXPECT_EQ(asked, "Check-In|Anreisedatum bestätigen:|10.05.2026");
    EXPECT_EQ(shown, QStringList{"Das Anreisedatum unterscheidet sich vom Belegungszeitraum des Zimmers. "
                                 "Gegebenenfalls sollte dieser geändert werden."});
    // the confirmed day at the time of day of the start
    EXPECT_EQ(gaeste("Anreisedatum"), (QStringList{"Albers|11.05.2026 14:00", "Bode|11.05.2026 14:00", "Claus|"}));
    EXPECT_EQ(zimmer(), (QStringList{"101|True||3", "102|||"}));
    EXPECT_EQ(telefon.Calls, (QStringList{"in 101 Albers 3", "export"}));
    EXPECT_EQ(buchung(), "True|");
}

// The close box keeps the guests' arrivals and posts the booking's flag with them.
TEST_F(CheckDialogTest, GuestCheckInOfTheSecondRoomAndTheCloseBox)
{
    TelGebSpy telefon;
    const bool ok = run([&] { return ShowCheckIn(nullptr, B->tbBuchung, 101); },
                        [&](QDialog* dlg) {
                            selectRow(dlg, "grdBelegung", 1);
                            clickConfirming(dlg, "pbGast");
                            ShotWindow(dlg, "check_in.png");
                            dlg->close();
                        });
    EXPECT_FALSE(ok);
    EXPECT_EQ(gaeste("Anreisedatum"), (QStringList{"Albers|", "Bode|", "Claus|10.05.2026 15:00"}));
    EXPECT_EQ(zimmer(), (QStringList{"101|||", "102|True||0"}));
    EXPECT_EQ(telefon.Calls, (QStringList{"in 102 Albers 0", "export"}));
    EXPECT_EQ(buchung(), "True|");
}

TEST_F(CheckDialogTest, EarlierOccupancyOfTheRoomMustBeCheckedOutFirst)
{
    occupy(101, At(8, 5, 14), At(10, 5, 10));
    B->tbBuchung->Locate("Nummer", buchNr);
    ScriptedMessages messages;
    messages.Answer(mrOk);
    testing_support::ExpectModalWindows expected;
    EXPECT_FALSE(ShowCheckIn(nullptr, B->tbBuchung, 101));
    EXPECT_EQ(messages.Texts(), QStringList{"Bitte checken Sie zuerst die früheren Belegungen von Zimmer 101 aus, "
                                            "bevor Sie neu einchecken."});
    EXPECT_EQ(zimmer(), (QStringList{"101|||", "102|||"}));
}

TEST_F(CheckDialogTest, GuestsCheckOutOneByOneAndTheRoomFollowsTheLast)
{
    VantrioMode = true;
    exec(dir, [](TDatabase& db) { db.ExecSQL("update \"BELEGUNG.DB\" set \"Checked_In\" = 1, \"EqStatus\" = 3"); });
    TelGebSpy telefon;
    B->tbBuchung->Refresh();
    const bool ok = run([&] { return ShowCheckOut(nullptr, B->tbBuchung, 101); },
                        [&](QDialog* dlg) {
                            EXPECT_EQ(dlg->windowTitle(), "Check-Out");
                            EXPECT_EQ(clickConfirming(dlg, "pbGast"), "Check-Out|Abreisedatum bestätigen:|12.05.2026");
                            EXPECT_EQ(zimmer(), (QStringList{"101|True|False|3", "102|True||3"})); // devices stay on
                            EXPECT_TRUE(telefon.Calls.isEmpty());
                            selectRow(dlg, "grdWohnt", 1);
                            clickConfirming(dlg, "pbGast");
                            EXPECT_EQ(zimmer(), (QStringList{"101|True|True|0", "102|True||3"}));
                            EXPECT_FALSE(ctl<QPushButton>(dlg, "pbZimmer")->isEnabled());
                            selectRow(dlg, "grdBelegung", 1);
                            ScriptedMessages messages;
                            clickConfirming(dlg, "pbZimmer");
                            EXPECT_TRUE(messages.Shown().isEmpty()); // the proposed date: no note
                            ShotWindow(dlg, "check_out.png");
                        });
    EXPECT_TRUE(ok);
    EXPECT_EQ(telefon.Calls, (QStringList{"out 101", "out 102", "export"}));
    EXPECT_EQ(zimmer(), (QStringList{"101|True|True|0", "102|True|True|0"}));
    EXPECT_EQ(gaeste("Abreisedatum"),
              (QStringList{"Albers|12.05.2026 10:00", "Bode|12.05.2026 10:00", "Claus|13.05.2026 11:00"}));
    EXPECT_EQ(buchung(), "|True");
}

// The stand-in link never answers: the user hears of it once per step, but only where the
// hotel works with the telephone system.
TEST_F(CheckDialogTest, SilentTelephoneSystemGivesAWarningOnlyWhenInUse)
{
    QStringList shown;
    run([&] { return ShowCheckIn(nullptr, B->tbBuchung, 101); },
        [&](QDialog* dlg) {
            ScriptedMessages messages;
            clickConfirming(dlg, "pbZimmer");
            EXPECT_TRUE(messages.Shown().isEmpty()); // telephone switched off in the settings
        });
    exec(dir, [](TDatabase& db) {
        db.ExecSQL("insert into \"TelConf.DB\" (\"Eingeschaltet\", \"Datenverzeichnis\", \"Zus-Leistung-Nr.\") "
                   "values (1, 'x', 1)");
    });
    run([&] { return ShowCheckOut(nullptr, B->tbBuchung, 101); },
        [&](QDialog* dlg) {
            ScriptedMessages messages;
            messages.Answer(mrOk);
            clickConfirming(dlg, "pbZimmer");
            shown = messages.Texts();
            EXPECT_EQ(messages.Shown().value(0).type, mtWarning);
        });
    EXPECT_EQ(shown, QStringList{"Die Telefonanlage konnte nicht benachrichtigt werden:\n" + STelGebNichtAktiv});
    EXPECT_EQ(zimmer(), (QStringList{"101|True|True|0", "102|||"})); // checked out all the same
}

// A guest added at check-in through the guest editor; removing the only arrived guest of a
// room takes its check-in back and withdraws it at the telephone system.
TEST_F(CheckDialogTest, GuestButtonsOpenTheEditorAndTheRoomFollowsItsGuests)
{
    exec(dir, [](TDatabase& db) {
        db.ExecSQL("update \"BELEGUNG.DB\" set \"Checked_In\" = 1, \"EqStatus\" = 3 where \"Zimmer-Nr.\" = 102");
        db.ExecSQL("update \"WOHNT.DB\" set \"Anreisedatum\" = '2026-05-10T15:00:00' where \"Name\" = 'Claus'");
    });
    TelGebSpy telefon;
    const bool ok = run([&] { return ShowCheckIn(nullptr, B->tbBuchung, 101); },
                        [&](QDialog* dlg) {
                            EXPECT_TRUE(ctl<QPushButton>(dlg, "pbGastNeu")->isEnabled());
                            EXPECT_TRUE(ctl<QPushButton>(dlg, "pbGastEdit")->isEnabled());
                            clickEditing(dlg, "pbGastNeu", "edName", "Kramer");
                            EXPECT_EQ(personen(), (QStringList{"101|3", "102|"}));
                            EXPECT_TRUE(telefon.Calls.isEmpty()); // nobody of 101 has arrived
                            selectRow(dlg, "grdBelegung", 1);
                            ScriptedMessages messages;
                            messages.Answer(mrOk);
                            QTest::mouseClick(ctl<QPushButton>(dlg, "pbGastDel"), Qt::LeftButton);
                            EXPECT_EQ(messages.Texts(), QStringList{"Datensatz löschen?"});
                            EXPECT_TRUE(ctl<QPushButton>(dlg, "pbZimmer")->isEnabled()); // no longer checked in
                        });
    EXPECT_TRUE(ok);
    EXPECT_EQ(gastDaten(), (QStringList{"Albers||", "Bode||", "Kramer||"}));
    EXPECT_EQ(zimmer(), (QStringList{"101|False||0", "102|False||0"}));
    EXPECT_EQ(personen(), (QStringList{"101|3", "102|0"}));
    EXPECT_EQ(telefon.Calls, (QStringList{"out 102", "export"}));
}

// In a room without guests the edit button enters the first guest through the editor
// instead of leaving an empty row behind.
TEST_F(CheckDialogTest, GuestEditInARoomWithoutGuestsEntersTheFirst)
{
    exec(dir, [](TDatabase& db) { db.ExecSQL("delete from \"WOHNT.DB\" where \"Zimmer-Nr.\" = 102"); });
    B->tbBuchung->Refresh();
    run([&] { return ShowCheckIn(nullptr, B->tbBuchung, 101); },
        [&](QDialog* dlg) {
            selectRow(dlg, "grdBelegung", 1);
            EXPECT_TRUE(ctl<QPushButton>(dlg, "pbGastEdit")->isEnabled());
            clickEditing(dlg, "pbGastEdit", "edName", "Kramer");
        });
    EXPECT_EQ(rows("select \"Zimmer-Nr.\", \"Name\" from \"WOHNT.DB\" where \"Zimmer-Nr.\" = 102"),
              QStringList{"102|Kramer"});
    EXPECT_EQ(personen(), (QStringList{"101|", "102|1"}));
}

// In a checked-out room a new guest takes the room's period whatever was entered, while a
// guest edited there keeps the dates confirmed at arrival and departure.
TEST_F(CheckDialogTest, CheckedOutRoomGivesItsPeriodToANewGuestOnly)
{
    exec(dir, [](TDatabase& db) {
        db.ExecSQL("update \"BELEGUNG.DB\" set \"Checked_In\" = 1, \"Checked_Out\" = 1, \"EqStatus\" = 0 "
                   "where \"Zimmer-Nr.\" = 101");
        db.ExecSQL("update \"WOHNT.DB\" set \"Anreisedatum\" = '2026-05-10T18:00:00', "
                   "\"Abreisedatum\" = '2026-05-11T09:00:00' where \"Zimmer-Nr.\" = 101");
    });
    TelGebSpy telefon;
    B->tbBuchung->Refresh();
    run([&] { return ShowCheckOut(nullptr, B->tbBuchung, 101); },
        [&](QDialog* dlg) {
            clickEditing(dlg, "pbGastNeu", "edName", "Kramer");
            selectRow(dlg, "grdWohnt", 0);
            clickEditing(dlg, "pbGastEdit", "edVorname", "Anna");
        });
    EXPECT_EQ(gastDaten(), (QStringList{"Albers|10.05.2026 18:00|11.05.2026 09:00", "Bode|10.05.2026 18:00|11.05.2026 09:00",
                                        "Claus||", "Kramer|10.05.2026 14:00|12.05.2026 10:00"}));
    EXPECT_EQ(rows("select \"Vorname\" from \"WOHNT.DB\" where \"Name\" = 'Albers'"), QStringList{"Anna"});
    EXPECT_EQ(personen(), (QStringList{"101|3", "102|"}));
    EXPECT_EQ(zimmer(), (QStringList{"101|True|True|0", "102|||"}));
    EXPECT_EQ(telefon.Calls, QStringList{"export"}); // still checked out: nothing withdrawn again
}

// Closed through the close box, the check-out dialog keeps the rooms checked out and posts
// the booking's "Abgereist" with them.
TEST_F(CheckDialogTest, CloseBoxOfTheCheckOutPostsTheBookingsFlag)
{
    exec(dir, [](TDatabase& db) { db.ExecSQL("update \"BELEGUNG.DB\" set \"Checked_In\" = 1, \"EqStatus\" = 3"); });
    TelGebSpy telefon;
    B->tbBuchung->Refresh();
    const bool ok = run([&] { return ShowCheckOut(nullptr, B->tbBuchung, 101); },
                        [&](QDialog* dlg) {
                            clickConfirming(dlg, "pbZimmer");
                            selectRow(dlg, "grdBelegung", 1);
                            clickConfirming(dlg, "pbZimmer");
                            dlg->close();
                        });
    EXPECT_FALSE(ok);
    EXPECT_EQ(zimmer(), (QStringList{"101|True|True|0", "102|True|True|0"}));
    EXPECT_EQ(buchung(), "|True");
    EXPECT_EQ(telefon.Calls, (QStringList{"out 101", "out 102", "export"}));
}

} // namespace
