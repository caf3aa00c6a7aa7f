// Tab moves through the booking dialogs in reading order: top to bottom, left to right,
// the buttons of a list after the list, the dialog's closing buttons last; and every
// access key of what is shown at a time leads to one control only.
#include "BuchungFixture.h"
#include "CheckIn.h"
#include "CheckOut.h"
#include "Controls.h"
#include "EditBuchung.h"
#include "EditWohnt.h"
#include "LeistBuchung.h"
#include "QStringPrint.h"
#include "TelGebSpy.h"
#include "WhenShown.h"
#include "ZweiZimmerFixture.h"

#include <QAbstractButton>
#include <QApplication>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QTabWidget>
#include <QTest>

#include <functional>

using testing_support::ScriptedMessages;

namespace {

// The object names Tab reaches from the first control, once round the dialog.
QStringList tabChain(QWidget* dlg)
{
    QStringList names;
    QWidget* w = dlg;
    for (int guard = 0; guard < 500; ++guard) {
        w = w->nextInFocusChain();
        if (w == dlg)
            break;
        if ((w->focusPolicy() & Qt::TabFocus) && w->isVisibleTo(dlg) && w->isEnabled() && !w->objectName().isEmpty() &&
            !w->objectName().startsWith(QLatin1String("qt_")))
            names << w->objectName();
    }
    return names;
}

// The access keys of the shown labels and buttons that are used more than once.
QStringList doubleKeys(QWidget* dlg)
{
    QMap<QChar, QStringList> users;
    for (QWidget* w : dlg->findChildren<QWidget*>()) {
        if (!w->isVisibleTo(dlg))
            continue;
        QString text;
        if (auto* label = qobject_cast<QLabel*>(w))
            text = label->text();
        else if (auto* button = qobject_cast<QAbstractButton*>(w))
            text = button->text();
        const int amp = text.indexOf(QLatin1Char('&'));
        if (amp >= 0 && amp + 1 < text.size())
            users[text.at(amp + 1).toLower()] << w->objectName();
    }
    QStringList doubles;
    for (auto it = users.cbegin(); it != users.cend(); ++it)
        if (it.value().size() > 1)
            doubles << QString(it.key()) + ": " + it.value().join(", ");
    return doubles;
}

class TabOrderTest : public ZweiZimmerFixture {
public:
    // Runs steps on the dialog that show() opens, then closes it.
    static void inDialog(const std::function<void()>& show, const std::function<void(QDialog*)>& steps)
    {
        testing_support::ExpectModalWindows expected;
        testing_support::WhenShown<QDialog>([steps](QDialog* dlg) {
            steps(dlg);
            dlg->reject();
        });
        show();
    }
};

TEST_F(TabOrderTest, BookingDialogPageByPage)
{
    ScriptedMessages messages;
    B->tbBuchung->Insert(); // a new booking shows its two check boxes
    inDialog([&] { EditBuchung(nullptr); },
             [this](QDialog* dlg) {
                 auto* pages = ctl<QTabWidget>(dlg, "PageControl");
                 // the number, dates and the customer's name are shown only: Tab passes them
                 EXPECT_EQ(tabChain(dlg), (QStringList{"PageControl", "edKndNr", "btnNeuerKunde", "btnKundeSuchen",
                                                       "edAnzahlung", "edBemerkung", "cbSofortCheckIn", "cbBuchungDrucken",
                                                       "btnCancel"}));
                 B->tbBuchung->FieldByName("Knd-Nr.")->SetAsInteger(1);
                 addBelegung(103, At(1, 7, 11), At(3, 7, 10));
                 pages->setCurrentIndex(1);
                 EXPECT_EQ(tabChain(dlg), (QStringList{"PageControl", "grdBelegung",
                                                       "btnZimmerReservieren", "btnReservierungLoeschen",
                                                       "btnBelegungszeiten", "cbSofortCheckIn", "cbBuchungDrucken",
                                                       "btnBack", "btnContinue", "btnCancel"}));
                 pages->setCurrentIndex(2);
                 EXPECT_EQ(tabChain(dlg), (QStringList{"PageControl", "grdZimmer", "grdGaeste",
                                                       "btnGastHinzufuegen", "btnGastBearbeiten", "btnKundeAlsGast",
                                                       "cbSofortCheckIn", "cbBuchungDrucken", "btnBack", "btnContinue",
                                                       "btnCancel"}));
             });
}

// The guests on the left with their buttons, the room buttons in the middle, the rooms on the right.
TEST_F(TabOrderTest, CheckInDialogFromLeftToRight)
{
    TelGebSpy telefon;
    inDialog([&] { ShowCheckIn(nullptr, B->tbBuchung, 101); },
             [](QDialog* dlg) {
                 EXPECT_EQ(tabChain(dlg), (QStringList{"grdWohnt", "pbGastNeu", "pbGastEdit", "pbGastDel", "pbZimmer",
                                                       "pbGast", "grdBelegung", "pbSchliessen"}));
             });
}

// The check-in and check-out dialogs have one way out, "Schließen": Enter and Esc both take it,
// from the rooms or the guests, and neither checks anybody in or out.
TEST_F(TabOrderTest, CheckDialogsCloseOnEnterAndEsc)
{
    const struct {
        bool checkOut;
        const char* focus;
        Qt::Key key;
    } cases[] = {{false, "grdBelegung", Qt::Key_Return}, {false, "grdWohnt", Qt::Key_Escape},
                 {true, "grdWohnt", Qt::Key_Return},    {true, "grdBelegung", Qt::Key_Escape}};
    TelGebSpy telefon;
    const QStringList before = zimmer();
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.checkOut ? "out " : "in ") + c.focus);
        bool closed = false;
        testing_support::ExpectModalWindows expected;
        testing_support::WhenShown<QDialog>([&closed, c](QDialog* dlg) {
            QWidget* grid = ctl<QWidget>(dlg, c.focus);
            grid->setFocus();
            QTest::keyClick(grid, c.key);
            closed = !dlg->isVisible();
            if (!closed)
                dlg->reject();
        });
        if (c.checkOut)
            ShowCheckOut(nullptr, B->tbBuchung, 101);
        else
            ShowCheckIn(nullptr, B->tbBuchung, 101);
        EXPECT_TRUE(closed);
        EXPECT_EQ(zimmer(), before);
    }
}

TEST_F(TabOrderTest, GuestEditorFieldByField)
{
    B->tbWohnt->Edit();
    inDialog([&] { EditWohnt(nullptr, B->tbWohnt); },
             [](QDialog* dlg) {
                 EXPECT_EQ(tabChain(dlg),
                           (QStringList{"edName", "edVorname", "cbAnrede", "edNamenszusatz",
                                        "edStrasse", "edHausnr", "edPlz", "edOrt", "cbLand", "edGebDatum", "edPassNr",
                                        "edBemerkung", "edTelPrivat", "edTelGeschaeftl", "edFax", "edEMail", "pbMail",
                                        "pbKopieren", "pbOk", "pbCancel"}));
             });
}

TEST_F(TabOrderTest, AccessKeysUsedOncePerPage)
{
    ScriptedMessages messages;
    B->tbBuchung->Insert();
    inDialog([&] { EditBuchung(nullptr); },
             [this](QDialog* dlg) {
                 B->tbBuchung->FieldByName("Knd-Nr.")->SetAsInteger(1);
                 addBelegung(103, At(1, 7, 11), At(3, 7, 10));
                 auto* pages = ctl<QTabWidget>(dlg, "PageControl");
                 for (int i = 0; i < 3; ++i) {
                     pages->setCurrentIndex(i);
                     EXPECT_EQ(doubleKeys(dlg).join("; "), "") << "page " << i;
                 }
             });
    B->tbWohnt->Edit();
    inDialog([&] { EditWohnt(nullptr, B->tbWohnt); }, [](QDialog* dlg) { EXPECT_EQ(doubleKeys(dlg).join("; "), ""); });
    B->tbWohnt->Cancel();
    bool standard = true;
    inDialog([&] { ShowLeistBuchung(nullptr, standard, At(10, 5, 18)); },
             [](QDialog* dlg) {
                 EXPECT_EQ(doubleKeys(dlg).join("; "), "");
                 QTest::mouseClick(ctl<QRadioButton>(dlg, "rbZusatz"), Qt::LeftButton);
                 EXPECT_EQ(doubleKeys(dlg).join("; "), "");
             });
}

} // namespace
