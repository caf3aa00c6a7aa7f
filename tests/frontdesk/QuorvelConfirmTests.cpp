// The answer to an online reservation on the offscreen platform: the mail handed to the
// shell, the option cleared or the occupancy deleted, the guest-less occupancy, the right
// to edit bookings; and the info window that stays on the screen.
#include "FrontDeskDriver.h"
#include "InfoWnd.h"
#include "QuorvelConfirm.h"
#include "ShotWindow.h"

#include "Shell.h"

#include <QGuiApplication>
#include <QLabel>
#include <QScreen>

using namespace frontdesk_driver;
using testing_support::ScriptedMessages;

namespace {

// Body parameter that every expected mailto URL ends with, after the subject. The tests compare
// whole URLs, so a change to the mail text must change this constant too.
const QString kBody = "&Body=Hier%20kann%20Ihr%20angepasster%20E-Mail-Text%20stehen";

// One booking whose only occupancy, room 102 for two persons, is marked as an online option. The
// shell handler records each file handed to it, so no mail client is started.
class QuorvelConfirmTest : public FrontDeskFixture {
public:
    void SetUp() override
    {
        FrontDeskFixture::SetUp();
        // After a fatal failure in the base SetUp there is no usable database, so the rest is
        // skipped.
        if (HasFatalFailure())
            return;
        buchNr = newBuchung(1);
        addBelegung(102, At(10, 5, 14), At(12, 5, 10));
        // The SQL runs past B->tbBelegung, so the Refresh below is needed before the dialog can
        // see QVOption and Personenzahl.
        exec(dir, [](TDatabase& db) {
            db.ExecSQL("update \"BELEGUNG.DB\" set \"QVOption\" = 1, \"Personenzahl\" = 2");
        });
        B->tbBelegung->Refresh();
        // Returning false reports that nothing opened the mail; the tests expect the option and
        // occupancy changes to follow regardless.
        SetShellHandler([this](const ShellRequest& r) {
            opened << r.file;
            return false; // no mail client: the answer goes on all the same
        });
    }
    void TearDown() override
    {
        // Cleared so that a handler capturing this fixture does not outlive it.
        SetShellHandler({});
        FrontDeskFixture::TearDown();
    }
    // The address carries "?cc=x" so the tests can check that it is escaped in the mailto URL
    // instead of adding a field.
    void addGuest()
    {
        addGast("Kramer");
        B->tbWohnt->Edit();
        B->tbWohnt->FieldByName("Vorname")->SetAsString("Ute");
        B->tbWohnt->FieldByName("EMail")->SetAsString("ute@hotel.de?cc=x");
        B->tbWohnt->Post();
    }
    // Opens the confirmation dialog through runModal; steps receive the open dialog, and the bool
    // result is not used.
    void show(const std::function<void(QDialog*)>& steps)
    {
        runModal<bool>(
            [this] {
                ShowWebBookingConfirm(nullptr, B->tbBelegung);
                return true;
            },
            steps, "pbCancel");
    }
    // Each occupancy as "Zimmer-Nr.|QVOption", to see whether an answer cleared the option or
    // deleted the row.
    QStringList belegung()
    {
        return rows("select \"Zimmer-Nr.\", \"QVOption\" from \"BELEGUNG.DB\"");
    }

    int buchNr = 0;
    QStringList opened;
};

TEST_F(QuorvelConfirmTest, ConfirmingAndRejectingPrepareTheMailAndChangeTheOccupancy)
{
    const struct {
        const char* button;
        // With mrNone no answer is scripted, and the test expects that no question was shown.
        int answer; // to "Reservierung löschen?", mrNone when not asked
        const char* subject;
        QStringList belegung;
        int gaeste;
    } cases[] = {
        {"pbConfirm", mrNone, "Reservierungsbest%C3%A4tigung", {"102|False"}, 1},
        {"pbReject", mrNo, "Ihre%20Reservierung", {"102|True"}, 1},
        {"pbReject", mrYes, "Ihre%20Reservierung", {}, 0},
    };
    // The cases share one database: each sets the option again, and the guest is added back only
    // after the case that deleted it.
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.button) + " " + std::to_string(c.answer));
        exec(dir, [](TDatabase& db) { db.ExecSQL("update \"BELEGUNG.DB\" set \"QVOption\" = 1"); });
        B->tbBelegung->Refresh();
        if (count("WOHNT.DB") == 0)
            addGuest();
        opened.clear();
        QStringList asked;
        show([&](QDialog* dlg) {
            EXPECT_EQ(dlg->windowTitle(), "Buchung bestätigen");
            EXPECT_EQ(ctl<QLabel>(dlg, "lbName")->text(), "Ute Kramer");
            EXPECT_EQ(ctl<QLineEdit>(dlg, "edEmail")->text(), "ute@hotel.de?cc=x");
            EXPECT_EQ(ctl<QLabel>(dlg, "lbZimmer")->text(), "102");
            EXPECT_EQ(ctl<QLabel>(dlg, "lbPers")->text(), "2");
            EXPECT_EQ(ctl<QLabel>(dlg, "lbVon")->text(), B->tbBelegung->FieldByName("Belegt von")->DisplayText());
            ShotWindow(dlg, "buchung_bestaetigen.png");
            // The answer is queued before the click, because the question "Reservierung löschen?"
            // is asked while the click is handled.
            ScriptedMessages messages;
            if (c.answer != mrNone)
                messages.Answer(c.answer);
            click(dlg, c.button);
            asked = messages.Texts();
            EXPECT_FALSE(dlg->isVisible());
        });
        // The expected URL has the address's '?' and '=' escaped; only the subject depends on the
        // button pressed.
        EXPECT_EQ(opened, QStringList{"mailto:ute@hotel.de%3Fcc%3Dx?Subject=" + QString(c.subject) + kBody});
        EXPECT_EQ(asked, c.answer == mrNone ? QStringList{} : QStringList{"Reservierung löschen?"});
        EXPECT_EQ(belegung(), c.belegung);
        EXPECT_EQ(count("WOHNT.DB"), c.gaeste);
        // Even when rejecting with "Yes" deletes the occupancy and its guest, the booking row
        // remains.
        EXPECT_EQ(count("BUCHUNG.DB"), 1); // the booking stays
    }
}

TEST_F(QuorvelConfirmTest, WithoutGuestNameAndAddressStayEmpty)
{
    show([&](QDialog* dlg) {
        EXPECT_EQ(ctl<QLabel>(dlg, "lbName")->text(), "");
        EXPECT_EQ(ctl<QLineEdit>(dlg, "edEmail")->text(), "");
        ScriptedMessages messages;
        messages.Answer(mrOk);
        // With no guest, pbGast shows one warning and nothing else; confirming afterwards still
        // works.
        click(dlg, "pbGast");
        EXPECT_EQ(messages.Texts(), QStringList{"Keine Gastdaten vorhanden."});
        EXPECT_EQ(messages.Shown().value(0).type, mtWarning);
        click(dlg, "pbConfirm");
    });
    // An empty address gives "mailto:?Subject=…", and confirming still clears the option.
    EXPECT_EQ(opened, QStringList{"mailto:?Subject=Reservierungsbest%C3%A4tigung" + kBody});
    EXPECT_EQ(belegung(), QStringList{"102|False"});
}

TEST_F(QuorvelConfirmTest, ConfirmingNeedsTheRightToEditBookings)
{
    // With no current user the function refuses with one message; ExpectNoModalWindows checks that
    // no dialog opens, and nothing changes.
    DM->UserVerwaltung->CurrentUser = nullptr;
    ScriptedMessages messages;
    messages.Answer(mrOk);
    testing_support::ExpectNoModalWindows none;
    ShowWebBookingConfirm(nullptr, B->tbBelegung);
    EXPECT_EQ(messages.Texts(), QStringList{"Sie haben keine Berechtigung für diese Funktion."});
    EXPECT_TRUE(opened.isEmpty());
    EXPECT_EQ(belegung(), QStringList{"102|True"});
}

// Expected results show the address trimmed, its '?', '=' and '&' escaped with '@' kept, and even
// the body "1" percent-encoded as %31.
TEST(WebBuchungMail, MailAddressCannotAddFields)
{
    const struct {
        const char* address;
        const char* mail;
    } cases[] = {
        {" gast@hotel.de ", "mailto:gast@hotel.de?Subject=Ihre%20Reservierung&Body=%31"},
        {"gast@hotel.de?cc=chef@x.de", "mailto:gast@hotel.de%3Fcc%3Dchef@x.de?Subject=Ihre%20Reservierung&Body=%31"},
        {"a&Body=x@hotel.de", "mailto:a%26Body%3Dx@hotel.de?Subject=Ihre%20Reservierung&Body=%31"},
        {"", "mailto:?Subject=Ihre%20Reservierung&Body=%31"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(WebBuchungMail(QString::fromUtf8(c.address), "Ihre Reservierung", "1"), QString::fromLatin1(c.mail))
            << c.address;
}

// A 50x10 text gives a 54x12 window. At x 946, 946+54 = 1000 fits the 1000-wide screen; at 947,
// 1001 does not, so x becomes 947-54 = 893. Vertically 788+12 = 800 fits, while 789 moves up to
// 789-12 = 777.
TEST(InfoWindow, FlipsAboveOrLeftOfItsAnchorAtTheScreenEdge)
{
    const QRect screen(0, 0, 1000, 800);
    const struct {
        QPoint anchor;
        QRect expected;
    } cases[] = {
        {{100, 100}, {100, 100, 54, 12}},
        {{946, 788}, {946, 788, 54, 12}},  // just fits
        {{947, 100}, {893, 100, 54, 12}},  // one pixel too wide: to the left
        {{100, 789}, {100, 777, 54, 12}},  // one pixel too high: above
        {{990, 795}, {936, 783, 54, 12}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(TfrmInfo::InfoRect(c.anchor, QSize(50, 10), screen), c.expected)
            << c.anchor.x() << "," << c.anchor.y();
}

// Runs on the real primary screen: the window starts 20 px from the right edge and the text is
// wider than that, so the window must open to the left of its anchor.
TEST(InfoWindow, ATextWiderThanTheRoomToTheRightOpensToTheLeft)
{
    const QRect screen = QGuiApplication::primaryScreen()->geometry();
    TfrmInfo info(nullptr);
    info.move(screen.right() - 20, screen.top() + 40);
    info.SetInfoText("Zimmer 104: 10.05.2026 - 12.05.2026");
    EXPECT_EQ(ctl<QLabel>(&info, "Label1")->text(), "Zimmer 104: 10.05.2026 - 12.05.2026");
    EXPECT_LE(info.geometry().right(), screen.right());
    // QRect::right() is left+width-1, so a window ending just before the anchor has right() one
    // less than the anchor x.
    EXPECT_EQ(info.geometry().right(), screen.right() - 20 - 1);
    EXPECT_EQ(info.y(), screen.top() + 40);
    info.show();
    ShotWindow(&info, "info_fenster.png");
}

// One window per owner, shown at the anchor with the text and hidden by an empty text.
TEST(InfoWindow, ShownAndHiddenForItsOwner)
{
    // The second call reuses the single child window of the same owner, moving it and replacing
    // its text.
    QWidget grid;
    ShowInfoAt(&grid, QPoint(50, 60), "12.05.2026 bis 14.05.2026");
    ShowInfoAt(&grid, QPoint(70, 80), "13.05.2026 bis 15.05.2026");
    const QList<TfrmInfo*> infos = grid.findChildren<TfrmInfo*>();
    ASSERT_EQ(infos.size(), 1);
    EXPECT_TRUE(infos[0]->isVisible());
    EXPECT_EQ(infos[0]->pos(), QPoint(70, 80));
    EXPECT_EQ(ctl<QLabel>(infos[0], "Label1")->text(), "13.05.2026 bis 15.05.2026");
    // An empty text hides the window without deleting it, so infos[0] stays valid to check.
    ShowInfoAt(&grid, QPoint(), QString());
    EXPECT_FALSE(infos[0]->isVisible());
}

} // namespace
