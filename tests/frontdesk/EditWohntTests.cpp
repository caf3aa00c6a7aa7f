// The guest editor on the offscreen platform and what it does to a guest row: a new
// guest with the hotel's country, cancel leaving no row, the copy from the customer
// records, the period of a checked-out room and the mail address handed to the shell.
#include "BuchungFixture.h"
#include "Controls.h"
#include "EditWohnt.h"
#include "Gaeste.h"

#include "HotelSettings.h"
#include "Shell.h"
#include "SysUtils.h"

#include <QApplication>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QTimer>

#include <functional>

using testing_support::ScriptedMessages;

namespace {

// Each test starts from one booking whose room 101 is occupied from 10.05. 14:00 to 13.05. 10:00;
// guest rows are added to B->tbWohnt on top of it.
class EditWohntTest : public BuchungFixture {
public:
    void SetUp() override
    {
        BuchungFixture::SetUp();
        // After a fatal failure in the base setup, no booking or occupancy is created.
        if (HasFatalFailure())
            return;
        newBuchung(1);
        // This period is what a new guest in a checked-out room takes in
        // CheckedOutRoomGivesItsPeriodOnlyToANewGuest.
        addBelegung(101, At(10, 5, 14), At(13, 5, 10));
    }

    // Shows EditWohnt on the guest table; steps end by closing the dialog.
    bool edit(const std::function<void(QDialog*)>& steps)
    {
        testing_support::ExpectModalWindows expected;
        int shown = 0;
        // shown again after a failed post: the second showing is closed at once
        QTimer timer;
        // With interval 0 the timer fires on each pass of the modal loop that EditWohnt runs, so
        // the callback keeps polling until the guest editor is the active modal widget.
        timer.setInterval(0);
        QObject::connect(&timer, &QTimer::timeout, [&] {
            auto* dlg = qobject_cast<TdlgEditWohnt*>(QApplication::activeModalWidget());
            // Ticks before the dialog appears, or while another modal window is on top, do
            // nothing.
            if (!dlg)
                return;
            // Only the first showing runs the steps; a second showing fails the test and stops the
            // timer, and the reject below still closes it so the call returns.
            if (++shown == 1) {
                steps(dlg);
            } else {
                ADD_FAILURE() << "guest editor shown again";
                timer.stop();
            }
            // If the steps left the dialog open, rejecting it ends the modal loop so EditWohnt can
            // return.
            if (dlg->isVisible())
                dlg->reject();
        });
        timer.start();
        // The result is whether the guest row was posted, as the tests read it; the timer is
        // destroyed with this frame once EditWohnt returns.
        return EditWohnt(nullptr, B->tbWohnt);
    }

    static void type(QDialog* dlg, const char* edit, const QString& text)
    {
        auto* ed = ctl<QLineEdit>(dlg, edit);
        ed->setFocus();
        // Selecting all first makes the typed text replace the edit's content rather than add to
        // it.
        ed->selectAll();
        QTest::keyClicks(ed, text);
    }

    static void click(QDialog* dlg, const char* button) { QTest::mouseClick(ctl<QPushButton>(dlg, button), Qt::LeftButton); }

    void insertGast()
    {
        // The row is left in insert state, which the editor shows as "Neuer Gast";
        // fillOccupancyKey then ties it to the occupancy, so the dialog shows room 101.
        B->tbWohnt->Insert();
        fillOccupancyKey(B->tbWohnt);
    }
};

TEST_F(EditWohntTest, NewGuestOpensWithCountryAndIsPostedOnOk)
{
    // With 'D' in the country table and set as the hotel's country, the posted guest is expected
    // to carry Land 'D' although the test never types it.
    exec(dir, [](TDatabase& db) { db.ExecSQL("insert into \"LAND.DB\" (\"Kuerzel\", \"Name\") values ('D', 'Deutschland')"); });
    DM->tbLand->Refresh();
    HotelSettings.Land = "D";
    ScriptedMessages messages;
    insertGast();
    const bool posted = edit([](QDialog* dlg) {
        EXPECT_EQ(dlg->windowTitle(), "Neuer Gast");
        EXPECT_EQ(ctl<QLineEdit>(dlg, "edBuchNr")->isReadOnly(), true);
        EXPECT_EQ(ctl<QLineEdit>(dlg, "edZimmerNr")->text(), "101");
        type(dlg, "edName", "Kramer");
        type(dlg, "edVorname", "Ute");
        click(dlg, "pbOk");
    });
    EXPECT_TRUE(posted);
    // An empty list means no message was raised while posting.
    EXPECT_EQ(messages.Texts(), QStringList{});
    EXPECT_EQ(rows("select \"Zimmer-Nr.\", \"Name\", \"Vorname\", \"Land\" from \"WOHNT.DB\""),
              QStringList{"101|Kramer|Ute|D"});
}

TEST_F(EditWohntTest, CancelledNewGuestLeavesNoRowAndEditKeepsTheOldValues)
{
    insertGast();
    EXPECT_FALSE(edit([](QDialog* dlg) {
        type(dlg, "edName", "Kramer");
        click(dlg, "pbCancel");
    }));
    // Cancelling a new guest must undo the insert, so no row is left.
    EXPECT_EQ(count("WOHNT.DB"), 0);

    addGast("Albers");
    EXPECT_FALSE(edit([](QDialog* dlg) {
        EXPECT_EQ(dlg->windowTitle(), "Gast bearbeiten");
        type(dlg, "edName", "Kramer");
        click(dlg, "pbCancel");
    }));
    // The typed name is dropped on cancel: the row still reads Albers.
    EXPECT_EQ(rows("select \"Name\" from \"WOHNT.DB\""), QStringList{"Albers"});
}

TEST_F(EditWohntTest, CopyTakesTheCustomerAndKeepsTheGuestsBirthDateWhenTheCustomerHasNone)
{
    exec(dir, [](TDatabase& db) {
        db.ExecSQL("update \"KUNDE.DB\" set \"Vorname\" = 'Eva', \"Ort\" = 'Kiel', \"EMail\" = 'eva@kiel.de', "
                   "\"Geb.-Datum\" = '1970-03-04' where \"Nummer\" = 2");
    });
    DM->tbKunde->Refresh();
    // A separate table on KUNDE.DB is the customer source; CopyKundeToWohnt looks the customer up
    // in it by number.
    TTable kunde;
    kunde.SetDatabaseName("dbHotel");
    kunde.SetTableName("KUNDE.DB");
    kunde.Open();

    insertGast();
    B->tbWohnt->FieldByName("Geb.-Datum")->SetAsDateTime(EncodeDateTime(1980, 1, 2, 0, 0, 0, 0));
    B->tbWohnt->FieldByName("Anreisedatum")->SetAsDateTime(At(10, 5, 14));
    // Customer 1 has no birth date, so the 1980 date set just before must survive the copy.
    ASSERT_TRUE(CopyKundeToWohnt(B->tbWohnt, &kunde, 1)); // Albers, no birth date
    EXPECT_EQ(B->tbWohnt->FieldByName("Name")->AsString(), "Albers");
    EXPECT_EQ(B->tbWohnt->FieldByName("Geb.-Datum")->AsString(), "02.01.1980");
    // Customer 2's date 1970-03-04 replaces the guest's, shown as 04.03.1970.
    ASSERT_TRUE(CopyKundeToWohnt(B->tbWohnt, &kunde, 2));
    EXPECT_EQ(B->tbWohnt->FieldByName("Name")->AsString(), "Brandt");
    EXPECT_EQ(B->tbWohnt->FieldByName("Ort")->AsString(), "Kiel");
    EXPECT_EQ(B->tbWohnt->FieldByName("EMail")->AsString(), "eva@kiel.de");
    EXPECT_EQ(B->tbWohnt->FieldByName("Geb.-Datum")->AsString(), "04.03.1970");
    // keys and the arrival stay the guest's own
    EXPECT_EQ(B->tbWohnt->FieldByName("Zimmer-Nr.")->AsInteger(), 101);
    EXPECT_TRUE(SameDateTime(B->tbWohnt->FieldByName("Anreisedatum")->AsDateTime(), At(10, 5, 14)));

    // Number 99 matches no customer: the copy returns false, leaves the fields as they were and
    // keeps the row in insert.
    EXPECT_FALSE(CopyKundeToWohnt(B->tbWohnt, &kunde, 99));
    EXPECT_EQ(B->tbWohnt->FieldByName("Name")->AsString(), "Brandt");
    EXPECT_EQ(B->tbWohnt->State(), dsInsert);
    B->tbWohnt->Cancel();
}

// A guest posted into a checked-out room: only a new one takes the room's period.
TEST_F(EditWohntTest, CheckedOutRoomGivesItsPeriodOnlyToANewGuest)
{
    // Albers' posted dates are 11.05. 09:00 to 12.05. 08:00; a new guest in a room that is not
    // checked out gets no dates at all.
    const struct {
        bool checkedOut;
        bool neu;
        const char* anreise; // expected after the hook
        const char* abreise;
    } cases[] = {
        {true, true, "10.05.2026 14:00", "13.05.2026 10:00"},
        {true, false, "11.05.2026 09:00", "12.05.2026 08:00"}, // the confirmed dates stay
        {false, true, "", ""},
        {false, false, "11.05.2026 09:00", "12.05.2026 08:00"},
    };
    addGast("Albers");
    B->tbWohnt->Edit();
    B->tbWohnt->FieldByName("Anreisedatum")->SetAsDateTime(At(11, 5, 9));
    B->tbWohnt->FieldByName("Abreisedatum")->SetAsDateTime(At(12, 5, 8));
    B->tbWohnt->Post();
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.checkedOut << c.neu);
        B->tbBelegung->Edit();
        B->tbBelegung->FieldByName("Checked_Out")->SetAsBoolean(c.checkedOut);
        B->tbBelegung->Post();
        if (c.neu)
            insertGast();
        else
            B->tbWohnt->Edit();
        SetGastZeitraum(B->tbWohnt, B->tbBelegung);
        const auto shown = [this](const char* field) {
            const TField* f = B->tbWohnt->FieldByName(field);
            // A null field shows as an empty QString, which equals the "" expected in the cases.
            return f->IsNull() ? QString() : FormatDateTime("dd.mm.yyyy hh:nn", f->AsDateTime());
        };
        EXPECT_EQ(shown("Anreisedatum"), c.anreise);
        EXPECT_EQ(shown("Abreisedatum"), c.abreise);
        // Cancelling drops the case's change, so the next case starts again from the posted Albers
        // row.
        B->tbWohnt->Cancel();
    }
}

TEST_F(EditWohntTest, MailButtonHandsTheEncodedAddressToTheShell)
{
    QList<ShellRequest> opened;
    // The handler records each request and reports success, so no program is started.
    SetShellHandler([&opened](const ShellRequest& r) {
        opened << r;
        return true;
    });
    addGast("Albers");
    edit([](QDialog* dlg) {
        // The space, '?' and '=' must come out percent-encoded in the mailto link: space as %20,
        // '?' as %3F, '=' as %3D, while '@' stays.
        type(dlg, "edEMail", "ute kramer@hotel.de?cc=x");
        click(dlg, "pbMail");
        click(dlg, "pbCancel");
    });
    // An empty handler takes the recorder out again before the checks below.
    SetShellHandler({});
    ASSERT_EQ(opened.size(), 1);
    EXPECT_EQ(opened[0].verb, "open");
    EXPECT_EQ(opened[0].file, "mailto:ute%20kramer@hotel.de%3Fcc%3Dx");
}

} // namespace
