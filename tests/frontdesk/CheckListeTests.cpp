// The check-in and check-out windows on the offscreen platform: the due occupancies as a
// table of occupancies and filters, the customer field, and a room checked in from the list.
#include "CheckListe.h"
#include "FrontDeskDriver.h"
#include "ShotWindow.h"
#include "TelGebSpy.h"

#include "DBGrid.h"
#include "SysUtils.h"

#include <QInputDialog>
#include <QLabel>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>

using namespace frontdesk_driver;
using testing_support::ScriptedMessages;

namespace {

// Each of the six rows gets its own booking with one room and one guest named after the room. Its
// check flags are chosen so that the date, customer and in/out filters of the two windows each
// pick out different rows.
class CheckListeTest : public FrontDeskFixture {
public:
    void SetUp() override
    {
        FrontDeskFixture::SetUp();
        if (HasFatalFailure())
            return;
        // customer|room|from|to|Checked_In|Checked_Out (null where empty)
        const struct {
            int knd, zimmer;
            TDateTime von, bis;
            // An empty QVariant leaves the column null, which the windows treat differently from
            // 0. Row three, for example, is out without ever being in.
            QVariant in, out;
        } belegungen[] = {
            {1, 101, At(10, 5, 14), At(12, 5, 10), 0, QVariant()},     // arriving on the 10th
            {1, 102, At(10, 5, 15), At(13, 5, 11), 1, 0},              // in the house, leaving on the 13th
            {2, 104, At(10, 5, 14), At(12, 5, 10), QVariant(), 1},     // out without ever being in
            {2, 101, At(12, 5, 14), At(14, 5, 10), QVariant(), QVariant()}, // arriving on the 12th
            {2, 102, At(8, 5, 14), At(10, 5, 10), 1, 1},               // gone
            {1, 104, At(8, 5, 14), At(10, 5, 10), 1, QVariant()},      // leaving on the 10th
        };
        for (const auto& b : belegungen) {
            // A fresh booking per row is needed because the update below finds its occupancy as
            // the one of the highest booking number. Adding all rooms to one booking would make
            // each update rewrite every earlier row.
            newBuchung(b.knd);
            addBelegung(b.zimmer, b.von, b.bis);
            addGast(QString("Gast%1").arg(b.zimmer));
            exec(dir, [&](TDatabase& db) {
                db.ExecSQL("update \"BELEGUNG.DB\" set \"Checked_In\" = :i, \"Checked_Out\" = :o "
                           "where \"Buch-Nr.\" = (select max(\"Nummer\") from \"BUCHUNG.DB\")",
                           {{"i", b.in}, {"o", b.out}});
            });
        }
    }

    // Knd-Nr.|Zimmer-Nr.|Kundenname|Belegt von of the listed rows.
    static QStringList liste(TfrmCheckListe* w)
    {
        QStringList out;
        // Columns 1, 2 and 4 of the grid are read and joined by '|'. In the expected data this
        // gives rows such as "101|Albers|10.05.2026  14:00".
        auto* model = ctl<TDBGrid>(w, "DBGrid1")->model();
        for (int row = 0; row < model->rowCount(); ++row) {
            QStringList cells;
            for (int col : {1, 2, 4})
                cells << model->index(row, col).data().toString();
            out << cells.join('|');
        }
        return out;
    }
};

TEST_F(CheckListeTest, DueOccupanciesByWindowDayAndCustomer)
{
    // In the check-in window, "10.05.2026" lists only the arrival of the 10th, and an empty date
    // lists both arrivals. Adding customer 2 keeps only Brandt's. In the check-out window, an
    // empty date lists the two rooms checked in and not out, 102 and 104.
    const struct {
        bool checkOut;
        const char* datum;
        const char* knd;
        QStringList listed;
    } cases[] = {
        {false, "10.05.2026", "", {"101|Albers|10.05.2026  14:00"}},
        {false, "", "", {"101|Albers|10.05.2026  14:00", "101|Brandt|12.05.2026  14:00"}},
        {false, "", "2", {"101|Brandt|12.05.2026  14:00"}},
        {false, "12.05.2026", "1", {}},
        {false, "10.05.2026 14:00", "", {}}, // a time of day matches no row
        {true, "13.05.2026", "", {"102|Albers|10.05.2026  15:00"}},
        {true, "", "", {"102|Albers|10.05.2026  15:00", "104|Albers|08.05.2026  14:00"}},
        {true, "10.05.2026", "1", {"104|Albers|08.05.2026  14:00"}},
        {true, "10.05.2026", "2", {}},
        {true, "12.05.2026", "", {}}, // room 104 of the 10th was never in
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.checkOut ? "out " : "in ") + c.datum + " / " + c.knd);
        // Both windows are held through their common base, so one loop checks both. The unique_ptr
        // destroys each window before the next case opens.
        std::unique_ptr<TfrmCheckListe> w(c.checkOut ? static_cast<TfrmCheckListe*>(new TfrmCheckOut(nullptr))
                                                     : new TfrmCheckIn(nullptr));
        w->show();
        EXPECT_EQ(w->windowTitle(), c.checkOut ? "Check-Out" : "Check-In");
        // Before any search, a window shows today in the short date format ("ddddd"), an empty
        // list and a disabled check button.
        EXPECT_EQ(ctl<QLineEdit>(w.get(), "edDatum")->text(), FormatDateTime("ddddd", Date()));
        EXPECT_TRUE(liste(w.get()).isEmpty());
        auto* check = ctl<QPushButton>(w.get(), c.checkOut ? "btnCheckOut" : "btnCheckIn");
        EXPECT_FALSE(check->isEnabled());
        typeText(w.get(), "edDatum", c.datum);
        typeText(w.get(), "edSuchKndNr", c.knd);
        click(w.get(), "btnStartSearch");
        EXPECT_EQ(liste(w.get()), c.listed);
        // The check button follows the result: it is enabled exactly when the search listed at
        // least one row.
        EXPECT_EQ(check->isEnabled(), !c.listed.isEmpty());
        // Only the cases listing two rows are shot, one picture per window.
        if (c.listed.size() == 2)
            ShotWindow(w.get(), c.checkOut ? "check_out_liste.png" : "check_in_liste.png");
    }
}

// The search by keyboard alone: the access key of "Suche starten" presses it, and Enter in
// the date or the customer number searches.
TEST_F(CheckListeTest, KeyboardStartsTheSearch)
{
    const struct {
        const char* field;   // focus and typed text, then the key
        const char* typed;
        Qt::Key key;
        Qt::KeyboardModifiers modifiers;
        QStringList listed;
    } cases[] = {
        {"edDatum", "10.05.2026", Qt::Key_R, Qt::AltModifier, {"101|Albers|10.05.2026  14:00"}},
        {"edDatum", "10.05.2026", Qt::Key_Return, Qt::NoModifier, {"101|Albers|10.05.2026  14:00"}},
        {"edDatum", "", Qt::Key_Enter, Qt::KeypadModifier, {"101|Albers|10.05.2026  14:00", "101|Brandt|12.05.2026  14:00"}},
        {"edSuchKndNr", "2", Qt::Key_Return, Qt::NoModifier, {"101|Brandt|12.05.2026  14:00"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.field) + " " + c.typed + " key " + std::to_string(c.key));
        TfrmCheckIn w(nullptr);
        w.show();
        // Key events only reach the focused field once the window is active, so the test stops
        // here if activation fails.
        ASSERT_TRUE(QTest::qWaitForWindowActive(&w));
        auto* field = ctl<QLineEdit>(&w, c.field);
        field->setFocus();
        field->setText(QString::fromLatin1(c.typed));
        // Without this, the date field would keep today and narrow the customer search. Cleared,
        // customer 2 gives the same row as the empty-date case.
        if (QString::fromLatin1(c.field) != QLatin1String("edDatum"))
            ctl<QLineEdit>(&w, "edDatum")->clear();
        // The spy counts clicks of "Suche starten", whether they come from the access key or from
        // Enter.
        QSignalSpy searched(ctl<QPushButton>(&w, "btnStartSearch"), &QPushButton::clicked);
        QTest::keyClick(field, c.key, c.modifiers);
        // an access key presses the button as the mouse would, with its short press shown first
        if (searched.isEmpty()) {
            EXPECT_TRUE(searched.wait());
        }
        EXPECT_EQ(liste(&w), c.listed);
        // The window stays open after the key, so Enter did not close it.
        EXPECT_TRUE(w.isVisible());
    }
}

TEST_F(CheckListeTest, CustomerFieldShowsTheNameOrWhyNot)
{
    TfrmCheckIn w(nullptr);
    w.show();
    const struct {
        const char* typed;
        const char* nummer;
        const char* name;
    } cases[] = {{"2", "2", "Brandt"}, {"9", "9", "nicht vorhanden!"}, {"zwei", "", ""}, {"", "", ""}};
    for (const auto& c : cases) {
        ctl<QLineEdit>(&w, "edKndName")->setText("vorher");
        ctl<QLineEdit>(&w, "edSuchKndNr")->setText(c.typed);
        // The signal is emitted directly, so no focus change is needed to end the edit.
        emit ctl<QLineEdit>(&w, "edSuchKndNr")->editingFinished();
        EXPECT_EQ(ctl<QLineEdit>(&w, "edSuchKndNr")->text(), c.nummer) << c.typed;
        EXPECT_EQ(ctl<QLineEdit>(&w, "edKndName")->text(), QString(c.typed).isEmpty() ? "vorher" : c.name) << c.typed;
    }
}

// A room checked in from the list leaves it; the booking's other rooms stay.
TEST_F(CheckListeTest, CheckedInRoomLeavesTheList)
{
    TelGebSpy telefon;
    B->tbBuchung->Locate("Nummer", 1);
    // A second room of booking 1 with the same arrival gives the list two rows, so it can be shown
    // that only the checked-in one leaves.
    addBelegung(103, At(10, 5, 14), At(12, 5, 10));
    TfrmCheckIn w(nullptr);
    w.show();
    typeText(&w, "edDatum", "10.05.2026");
    click(&w, "btnStartSearch");
    ASSERT_EQ(liste(&w), (QStringList{"101|Albers|10.05.2026  14:00", "103|Albers|10.05.2026  14:00"}));
    QString nummer;
    // The first function opens the booking's dialog by double-click and the second drives it.
    // "pbSchliessen" then closes it.
    runModal<bool>(
        [&] {
            emit ctl<TDBGrid>(&w, "DBGrid1")->dblClick();
            return true;
        },
        [&](QDialog* dlg) {
            nummer = ctl<QLabel>(dlg, "dtNummer")->text();
            // "pbZimmer" opens an input dialog modally and blocks. This zero-delay timer runs
            // inside that dialog's loop and accepts it.
            QTimer::singleShot(0, [] {
                auto* input = qobject_cast<QInputDialog*>(QApplication::activeModalWidget());
                ASSERT_NE(input, nullptr);
                input->accept();
            });
            click(dlg, "pbZimmer");
        },
        "pbSchliessen");
    EXPECT_EQ(nummer, "1");
    EXPECT_EQ(liste(&w), (QStringList{"103|Albers|10.05.2026  14:00"}));
    // The spy saw room 101 announced for Albers with 0 devices, then one export.
    EXPECT_EQ(telefon.Calls, (QStringList{"in 101 Albers 0", "export"}));
}

TEST_F(CheckListeTest, DoubleClickOnAnEmptyListDoesNothing)
{
    TfrmCheckOut w(nullptr);
    w.show();
    // The guard fails the test if the double-click on an empty list opens any modal window.
    testing_support::ExpectNoModalWindows none;
    emit ctl<TDBGrid>(&w, "DBGrid1")->dblClick();
    EXPECT_FALSE(ctl<QPushButton>(&w, "btnCheckOut")->isEnabled());
}

} // namespace
