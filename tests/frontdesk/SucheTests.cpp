// The booking and guest searches on the offscreen platform, each as a table: the state filter,
// numbers found and not found, a text that is no number; the guests in the house on a day by the
// beginning of their surname, the name as a bound value, select and browse mode.
#include "BuchungSuche.h"
#include "FrontDeskDriver.h"
#include "GastSuche.h"
#include "ShotWindow.h"

#include "DBGrid.h"
#include "SysUtils.h"

#include <QCalendarWidget>
#include <QPushButton>
#include <QRadioButton>

#include <algorithm>

using namespace frontdesk_driver;
using testing_support::ScriptedMessages;

namespace {

// Adds five bookings on top of the base fixture and then writes each one's three state flags
// straight into the table. This gives every filter of the search dialog a known number of rows.
class BuchungSucheTest : public FrontDeskFixture {
public:
    void SetUp() override
    {
        FrontDeskFixture::SetUp();
        // A fatal failure in the base SetUp leaves no usable database, so the rows are not
        // written.
        if (HasFatalFailure())
            return;
        // Nummer: customer, Angetreten, Abgereist, Abgerechnet
        const struct {
            // Each row gives the customer passed to newBuchung and then the values for Angetreten,
            // Abgereist and Abgerechnet.
            int knd, an, ab, abger;
        } buchungen[] = {{1, 1, 1, 1}, {2, 0, 0, 0}, {1, 1, 0, 0}, {2, 1, 0, 1}, {1, 0, 0, 0}};
        for (const auto& b : buchungen) {
            // The cases below expect these bookings to get the numbers 1 to 5 in array order; for
            // example "3|1" is the third row, which belongs to customer 1.
            const int nr = newBuchung(b.knd);
            // The update runs once per booking, with the new number bound as :n and the row's
            // flags as the other three values.
            exec(dir, [&](TDatabase& db) {
                db.ExecSQL("update \"BUCHUNG.DB\" set \"Angetreten\" = :an, \"Abgereist\" = :ab, \"Abgerechnet\" = :r "
                           "where \"Nummer\" = :n",
                           {{"an", b.an}, {"ab", b.ab}, {"r", b.abger}, {"n", nr}});
            });
        }
    }
};

// The expected row counts follow from the fixture's flags. All bookings gives 5. Not billed
// (Abgerechnet 0) gives bookings 2, 3 and 5, so 3 rows. Reserved (not Angetreten) gives 2 and 5.
// Arrived gives 1, 3 and 4. Departed gives booking 1 only.
TEST_F(BuchungSucheTest, StateFilterAndSearchByNumber)
{
    const struct {
        const char* beachten;
        // Only rbKndNr enables the customer field and its search button, which is checked for each
        // case that names a mode.
        const char* nach; // rbBuchNr or rbKndNr, empty: no search
        const char* typed;
        QStringList messages;
        int shown;
        // When a search misses, the cursor stays on the first row of the filter. Booking 1 is
        // billed, so the unbilled list stays on booking 2, giving "2|2"; booking 99 under
        // "departed" stays on booking 1.
        const char* result; // Nummer|Knd-Nr. returned by "Ok"
    } cases[] = {
        {"rbVollstaendig", "rbBuchNr", "3", {}, 5, "3|1"},
        {"rbVollstaendig", "rbKndNr", "2", {}, 5, "2|2"},
        {"rbNichtAbgerechnet", "rbKndNr", "1", {}, 3, "3|1"},
        {"rbNichtAbgerechnet", "rbBuchNr", "1", {}, 3, "2|2"}, // billed: not found, the cursor stays
        {"rbReserviert", "", "", {}, 2, "2|2"},
        {"rbAngetreten", "rbKndNr", "2", {}, 3, "4|2"},
        {"rbAbgereist", "rbBuchNr", "99", {}, 1, "1|1"},
        {"rbVollstaendig", "rbBuchNr", "x1", {"'x1' ist kein gültiger Integerwert."}, 5, "1|1"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.beachten) + " " + c.nach + " " + c.typed);
        // The customer starts at -5 so the test can see that SearchBuchung overwrites it.
        int knd = -5;
        const int nr = runModal<int>([&] { return SearchBuchung(nullptr, knd); },
                                     [&](QDialog* dlg) {
                                         EXPECT_EQ(dlg->windowTitle(), "Buchung suchen");
                                         // A fresh dialog searches by booking number and keeps the
                                         // customer field disabled, whatever the previous case
                                         // chose.
                                         EXPECT_TRUE(ctl<QRadioButton>(dlg, "rbBuchNr")->isChecked());
                                         EXPECT_FALSE(ctl<QLineEdit>(dlg, "edKndNr")->isEnabled());
                                         click(dlg, c.beachten);
                                         if (*c.nach) {
                                             click(dlg, c.nach);
                                             EXPECT_EQ(ctl<QLineEdit>(dlg, "edKndNr")->isEnabled(),
                                                       QString(c.nach) == "rbKndNr");
                                             EXPECT_EQ(ctl<QPushButton>(dlg, "pbKundeSuchen")->isEnabled(),
                                                       QString(c.nach) == "rbKndNr");
                                             typeText(dlg, QString(c.nach) == "rbKndNr" ? "edKndNr" : "edBuchNr",
                                                      c.typed);
                                         }
                                         // One mrOk is queued per expected message. The box for
                                         // "x1" is answered this way instead of blocking the test.
                                         ScriptedMessages messages;
                                         for (int i = 0; i < c.messages.size(); ++i)
                                             messages.Answer(mrOk);
                                         // The rbReserviert case names no mode, so it only filters
                                         // and never presses Suchen.
                                         if (*c.nach)
                                             click(dlg, "pbSuchen");
                                         EXPECT_EQ(messages.Texts(), c.messages);
                                         EXPECT_EQ(ctl<TDBGrid>(dlg, "DBGrid1")->model()->rowCount(), c.shown);
                                         // Only the unfiltered cases save the picture, each time
                                         // to the same file name.
                                         if (c.shown == 5)
                                             ShotWindow(dlg, "buchung_suchen.png");
                                         click(dlg, "pbOk");
                                     },
                                     "pbCancel");
        // The booking number and customer number are joined so that one expectation checks both.
        EXPECT_EQ(QString("%1|%2").arg(nr).arg(knd), c.result);
    }
}

// With Abgereist cleared on every booking, the departed filter shows an empty grid. Both Ok and
// Cancel then return -1 and set the customer to 0.
TEST_F(BuchungSucheTest, OkOnAnEmptyGridAndCancelChooseNothing)
{
    // The update has no where clause, so it clears the flag on all five bookings at once.
    exec(dir, [](TDatabase& db) { db.ExecSQL("update \"BUCHUNG.DB\" set \"Abgereist\" = 0"); });
    for (const char* button : {"pbOk", "pbCancel"}) {
        int knd = -5;
        const int nr = runModal<int>([&] { return SearchBuchung(nullptr, knd); },
                                     [&](QDialog* dlg) {
                                         click(dlg, "rbAbgereist");
                                         click(dlg, button);
                                     },
                                     "pbCancel");
        EXPECT_EQ(nr, -1) << button;
        EXPECT_EQ(knd, 0) << button;
    }
}

// Builds four bookings for customer 1, each with one occupancy and its guests. The bookings are
// numbered 1 to 4 in this order, which the select and browse tests rely on.
class GastSucheTest : public FrontDeskFixture {
public:
    void SetUp() override
    {
        FrontDeskFixture::SetUp();
        if (HasFatalFailure())
            return;
        // The comments give each stay relative to 10.05.2026, the day most cases search.
        const struct {
            int zimmer;
            TDateTime von, bis;
            QStringList gaeste;
        } belegungen[] = {
            {101, At(10, 5, 14), At(12, 5, 10), {"Albers", "Bode", "Walter"}},
            {102, At(8, 5, 14), At(9, 5, 10), {"Alt"}},     // gone yesterday
            {104, At(11, 5, 0), At(13, 5, 10), {"Ahrens"}}, // arriving tomorrow at 00:00
            {102, At(9, 5, 14), At(10, 5, 10), {"Abel"}},   // leaving today
        };
        for (const auto& b : belegungen) {
            // The guests are added after the occupancy, so each name belongs to the room just
            // reserved.
            newBuchung(1);
            addBelegung(b.zimmer, b.von, b.bis);
            for (const QString& name : b.gaeste)
                addGast(name);
        }
    }
    // Reads column 0 (the name) and column 2 (the room) of each grid row. The list is sorted so
    // that the grid's own order does not matter.
    static QStringList gefunden(QDialog* dlg)
    {
        QStringList out;
        auto* model = ctl<TDBGrid>(dlg, "DBGrid1")->model();
        for (int row = 0; row < model->rowCount(); ++row)
            out << model->index(row, 0).data().toString() + "|" + model->index(row, 2).data().toString();
        std::sort(out.begin(), out.end());
        return out;
    }
};

// On 10.05.2026, "Al" finds Albers but not Alt, who left the day before. "A" also finds Abel, who
// leaves that day, and Ahrens, whose stay starts at 00:00 the next day. An empty name finds all
// five guests. On the 11th Abel is gone. The quoted text finds nothing because the name is a bound
// value, and "lbers" finds nothing because only the start of a surname matches.
TEST_F(GastSucheTest, GuestsInTheHouseOnTheDayByTheBeginningOfTheirName)
{
    const QString nichtGefunden = "Entsprechender Gast wurde nicht gefunden.";
    const struct {
        const char* datum;
        const char* name;
        QStringList found;
    } cases[] = {
        {"10.05.2026", "Al", {"Albers|101"}},
        {"10.05.2026", "A", {"Abel|102", "Ahrens|104", "Albers|101"}},
        {"10.05.2026", "", {"Abel|102", "Ahrens|104", "Albers|101", "Bode|101", "Walter|101"}},
        {"09.05.2026", "Al", {"Alt|102"}},
        {"11.05.2026", "Ab", {}},
        {"10.05.2026", "x' or '1'='1", {}},
        {"10.05.2026", "lbers", {}},
    };
    // The last argument true opens select mode. The chosen booking, customer and room would go
    // into b, k and z, but this test does not check them.
    runModal<bool>(
        [&] {
            int b = 0, k = 0, z = 0;
            return ShowGuestSearch(nullptr, b, k, z, true);
        },
        [&](QDialog* dlg) {
            EXPECT_EQ(dlg->windowTitle(), "Gast suchen");
            // The date field starts with today's date in the "ddddd" short format.
            EXPECT_EQ(ctl<QLineEdit>(dlg, "edDatum")->text(), FormatDateTime("ddddd", Date()));
            // Ok stays disabled until a search finds someone, as checked after every case.
            EXPECT_FALSE(ctl<QPushButton>(dlg, "pbOk")->isEnabled());
            EXPECT_FALSE(ctl<QPushButton>(dlg, "pbBuchung")->isVisible());
            for (const auto& c : cases) {
                SCOPED_TRACE(std::string(c.datum) + " " + c.name);
                typeText(dlg, "edDatum", c.datum);
                typeText(dlg, "edName", c.name);
                // A message is expected only when nothing is found, so exactly one answer is
                // queued for it.
                ScriptedMessages messages;
                if (c.found.isEmpty())
                    messages.Answer(mrOk);
                click(dlg, "pbSuchen");
                EXPECT_EQ(gefunden(dlg), c.found);
                EXPECT_EQ(messages.Texts(), c.found.isEmpty() ? QStringList{nichtGefunden} : QStringList{});
                EXPECT_EQ(ctl<QPushButton>(dlg, "pbOk")->isEnabled(), !c.found.isEmpty());
                if (c.found.size() == 5)
                    ShotWindow(dlg, "gast_suchen.png");
            }
        },
        "pbCancel");
}

// After an invalid date was typed and its message dismissed, a search never takes the day
// searched before: it reads the field and, finding no date there, searches nothing.
TEST_F(GastSucheTest, AnInvalidDateIsNotSearchedWithThePreviousDay)
{
    const QString ungueltig = "Bitte ein gültiges Datum eingeben.";
    runModal<bool>(
        [&] {
            int b = 0, k = 0, z = 0;
            return ShowGuestSearch(nullptr, b, k, z, true);
        },
        [&](QDialog* dlg) {
            auto* datum = ctl<QLineEdit>(dlg, "edDatum");
            // The first search uses the 9th, so a stale earlier date exists that a later search
            // could wrongly reuse.
            typeText(dlg, "edDatum", "09.05.2026");
            typeText(dlg, "edName", "Al");
            click(dlg, "pbSuchen");
            ASSERT_EQ(gefunden(dlg), QStringList{"Alt|102"});
            {
                ScriptedMessages messages;
                messages.Answer(mrOk);
                // Typing the invalid date already raises the message, without pressing Suchen.
                typeText(dlg, "edDatum", "10.13.2026");
                EXPECT_EQ(messages.Texts(), QStringList{ungueltig});
            }
            {
                // the same text, unchanged since its message: the button still reads it
                ScriptedMessages messages;
                messages.Answer(mrOk);
                // Suchen reads the field again, shows the same message and searches nothing, as
                // the unchanged grid shows later.
                click(dlg, "pbSuchen");
                EXPECT_EQ(messages.Texts(), QStringList{ungueltig}) << "no search with the 9th";
                EXPECT_EQ(datum->text(), "10.13.2026");
            }
            // Enter in the edit: one message, no search.
            dlg->activateWindow();
            // The Enter check runs only when the window could be activated; otherwise the block is
            // skipped.
            if (QTest::qWaitForWindowActive(dlg)) {
                datum->setFocus();
                ScriptedMessages messages;
                messages.Answer(mrOk);
                QTest::keyClick(datum, Qt::Key_Return);
                EXPECT_EQ(messages.Texts(), QStringList{ungueltig});
                // After the message, focus stays in the date field so the date can be corrected.
                EXPECT_TRUE(datum->hasFocus());
            }
            EXPECT_EQ(gefunden(dlg), QStringList{"Alt|102"}) << "the last search's result stays";
            // What the field shows is what is searched.
            typeText(dlg, "edDatum", "10.05.2026");
            click(dlg, "pbSuchen");
            EXPECT_EQ(gefunden(dlg), QStringList{"Albers|101"});
        },
        "pbCancel");
}

// Picks a day in the calendar, searches for it and takes the occupancy with Ok. Ahrens is in
// booking 3, customer 1, room 104, so b, k and z come back as "3|1|104".
TEST_F(GastSucheTest, SelectModeReturnsTheChosenOccupancy)
{
    int b = 0, k = 0, z = 0;
    const bool ok = runModal<bool>([&] { return ShowGuestSearch(nullptr, b, k, z, true); },
                                   [&](QDialog* dlg) {
                                       // the picked day becomes the search date
                                       QTimer::singleShot(0, [] {
                                           // The timer was queued before btnDatum opens the picker
                                           // modally, so it runs inside the picker's loop, and the
                                           // active modal widget is the picker.
                                           QWidget* picker = QApplication::activeModalWidget();
                                           ctl<QCalendarWidget>(picker, "Calendar1")->setSelectedDate(QDate(2026, 5, 12));
                                           click(picker, "pbOk");
                                       });
                                       click(dlg, "btnDatum");
                                       EXPECT_EQ(ctl<QLineEdit>(dlg, "edDatum")->text(), "12.05.2026");
                                       typeText(dlg, "edName", "Ahr");
                                       click(dlg, "pbSuchen");
                                       EXPECT_EQ(gefunden(dlg), QStringList{"Ahrens|104"});
                                       click(dlg, "pbOk");
                                   },
                                   "pbCancel");
    EXPECT_TRUE(ok);
    EXPECT_EQ(QString("%1|%2|%3").arg(b).arg(k).arg(z), "3|1|104");
}

// In browse mode Ok reads "Schließen" and is enabled from the start, Cancel is hidden and
// pbBuchung is shown. Closing leaves b, k and z at 0, overwritten from -1.
TEST_F(GastSucheTest, BrowseModeClosesWithSchliessenAndOpensTheBooking)
{
    int b = -1, k = -1, z = -1;
    QString opened;
    QStringList shown;
    const bool ok = runModal<bool>(
        [&] { return ShowGuestSearch(nullptr, b, k, z, false); },
        [&](QDialog* dlg) {
            auto* ok = ctl<QPushButton>(dlg, "pbOk");
            EXPECT_EQ(ok->text(), "Schließen");
            EXPECT_TRUE(ok->isEnabled());
            EXPECT_FALSE(ctl<QPushButton>(dlg, "pbCancel")->isVisible());
            EXPECT_TRUE(ctl<QPushButton>(dlg, "pbBuchung")->isVisible());
            {
                ScriptedMessages messages;
                messages.Answer(mrOk);
                typeText(dlg, "edDatum", "31.02.2026");
                // The texts are copied before the scope ends, because the ScriptedMessages object
                // goes out of scope there.
                shown = messages.Texts();
            }
            typeText(dlg, "edDatum", "10.05.2026");
            typeText(dlg, "edName", "Abel");
            click(dlg, "pbSuchen");
            // Queued before pbBuchung, this runs inside the booking editor's modal loop. It
            // records the editor's class and rejects it so the search dialog gets control back.
            QTimer::singleShot(0, [&] {
                QWidget* w = QApplication::activeModalWidget();
                opened = w->metaObject()->className();
                qobject_cast<QDialog*>(w)->reject();
            });
            click(dlg, "pbBuchung");
            click(dlg, "pbOk");
        },
        "pbOk");
    EXPECT_TRUE(ok);
    EXPECT_EQ(shown, QStringList{"Bitte ein gültiges Datum eingeben."});
    EXPECT_EQ(opened, "TdlgEditBuchung");
    // Abel's booking is the fourth one, and opening it leaves the booking table's cursor there.
    EXPECT_EQ(B->tbBuchung->FieldByName("Nummer")->AsInteger(), 4);
    EXPECT_EQ(QString("%1|%2|%3").arg(b).arg(k).arg(z), "0|0|0");
}

} // namespace
