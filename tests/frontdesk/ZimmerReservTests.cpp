// The room reservation dialog on the offscreen platform, driven through its named
// controls: listing by period and category, reserving, a room taken meanwhile by
// another workstation, the period check and closing without a reservation.
#include "BuchungFixture.h"
#include "Controls.h"
#include "ZimmerReserv.h"

#include "DBGrid.h"
#include "F_Datum.h"

#include <QApplication>
#include <QCalendarWidget>
#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <QToolButton>

#include <functional>

using testing_support::ScriptedMessages;

namespace {

class ZimmerReservTest : public BuchungFixture {
public:
    void SetUp() override
    {
        BuchungFixture::SetUp();
        if (HasFatalFailure())
            return;
        occupy(101, At(10, 5, 11), At(12, 5, 10));
        buchNr = newBuchung(1);
        B->tbBelegung->Insert();
        B->tbBelegung->FieldByName("Buch-Nr.")->SetAsInteger(buchNr);
        B->tbBelegung->FieldByName("Knd-Nr.")->SetAsInteger(1);
    }

    // Runs steps on the dialog that ShowZimmerReserv shows; the steps end by closing it.
    void show(const std::function<void(QDialog*)>& steps)
    {
        testing_support::ExpectModalWindows expected;
        QTimer::singleShot(0, [&steps] {
            auto* dlg = qobject_cast<TdlgZimmerReserv*>(QApplication::activeModalWidget());
            ASSERT_NE(dlg, nullptr);
            steps(dlg);
            if (dlg->isVisible())
                QTest::mouseClick(ctl<QPushButton>(dlg, "pbSchliessen"), Qt::LeftButton);
        });
        ShowZimmerReserv(nullptr, B->tbBelegung);
    }

    static void type(QDialog* dlg, const char* edit, const QString& text)
    {
        auto* ed = ctl<QLineEdit>(dlg, edit);
        ed->setFocus();
        ed->selectAll();
        QTest::keyClicks(ed, text);
    }

    static QStringList listed(QDialog* dlg)
    {
        TDataSetModel* model = ctl<TDBGrid>(dlg, "grdZimmer")->Model();
        QStringList rooms;
        for (int row = 0; row < model->rowCount(); ++row)
            rooms << model->FieldText(row, "Nummer");
        return rooms;
    }

    static void click(QDialog* dlg, const char* button) { QTest::mouseClick(ctl<QPushButton>(dlg, button), Qt::LeftButton); }

    // The booking's rooms reserved for the period, with their number of guests.
    QStringList reserved(TDateTime von, TDateTime bis)
    {
        return rows("select \"Zimmer-Nr.\", \"Personenzahl\" from \"BELEGUNG.DB\" where \"Buch-Nr.\" = :b "
                    "and \"Belegt von\" = :von and \"Belegt bis\" = :bis order by 1",
                    {{"b", buchNr}, {"von", DateTimeToIso(von)}, {"bis", DateTimeToIso(bis)}});
    }

    int buchNr = 0;
};

} // namespace

TEST_F(ZimmerReservTest, ListsActiveFreeRoomsAndReservesThemOneByOne)
{
    QStringList shown;
    show([&](QDialog* dlg) {
        EXPECT_EQ(dlg->windowTitle(), "Zimmer reservieren");
        EXPECT_FALSE(ctl<QPushButton>(dlg, "pbReservieren")->isEnabled());
        auto* kategorie = ctl<QComboBox>(dlg, "cbKategorie");
        EXPECT_EQ(kategorie->currentText(), "Alle ");
        EXPECT_EQ(kategorie->count(), 9); // and the eight categories
        EXPECT_GT(kategorie->findText("EZ"), 0);

        type(dlg, "edVon", "11.05.2026 14:00");
        type(dlg, "edBis", "13.05.2026 10:00");
        click(dlg, "pbAnzeigen");
        EXPECT_EQ(listed(dlg), (QStringList{"102", "104"})); // 101 taken, 103 not active
        EXPECT_TRUE(ctl<QPushButton>(dlg, "pbReservieren")->isEnabled());
        EXPECT_EQ(B->tbBelegung->FieldByName("Zimmer-Nr.")->AsInteger(), 102);

        kategorie->setCurrentIndex(kategorie->findText("EZ"));
        click(dlg, "pbAnzeigen");
        EXPECT_EQ(listed(dlg), QStringList{"104"});
        kategorie->setCurrentIndex(0);
        click(dlg, "pbAnzeigen");

        // the first listed room; afterwards it drops out and the row waits for the next
        click(dlg, "pbReservieren");
        EXPECT_EQ(listed(dlg), QStringList{"104"});
        EXPECT_EQ(B->tbBelegung->State(), dsInsert);
        EXPECT_EQ(B->tbBelegung->FieldByName("Buch-Nr.")->AsInteger(), buchNr);
        EXPECT_TRUE(SameDateTime(B->tbBelegung->FieldByName("Belegt von")->AsDateTime(), At(11, 5, 14)));
        EXPECT_TRUE(SameDateTime(B->tbBelegung->FieldByName("Belegt bis")->AsDateTime(), At(13, 5, 10)));

        // another workstation takes 104 before it is reserved here
        exec(dir, [](TDatabase& db) {
            db.ExecSQL("insert into \"BELEGUNG.DB\" (\"Buch-Nr.\", \"Knd-Nr.\", \"Zimmer-Nr.\", \"Belegt von\", "
                       "\"Belegt bis\") values (99, 2, 104, :von, :bis)",
                       {{"von", DateTimeToIso(At(12, 5, 14))}, {"bis", DateTimeToIso(At(14, 5, 10))}});
        });
        ScriptedMessages messages;
        messages.Answer(mrOk);
        click(dlg, "pbReservieren");
        shown = messages.Texts();
        EXPECT_EQ(messages.Shown().value(0).type, mtWarning);
        EXPECT_TRUE(listed(dlg).isEmpty());
        EXPECT_FALSE(ctl<QPushButton>(dlg, "pbReservieren")->isEnabled());
    });
    EXPECT_EQ(shown, QStringList{"Zimmer Nr. 104 wurde inzwischen vergeben!"});
    EXPECT_EQ(B->tbBelegung->State(), dsBrowse);
    EXPECT_EQ(reserved(At(11, 5, 14), At(13, 5, 10)), QStringList{"102|0"});
    EXPECT_EQ(count("BELEGUNG.DB"), 3); // the other booking's, the other workstation's and this one
}

TEST_F(ZimmerReservTest, EndNotAfterStartBecomesTheNextDayAtItsOwnTime)
{
    show([&](QDialog* dlg) {
        type(dlg, "edVon", "11.05.2026 14:00");
        type(dlg, "edBis", "09.05.2026 10:00");
        click(dlg, "pbAnzeigen");
        EXPECT_TRUE(SameDateTime(B->tbBelegung->FieldByName("Belegt bis")->AsDateTime(), At(12, 5, 10)));
        EXPECT_EQ(listed(dlg), (QStringList{"102", "104"}));
        // typing disables reserving until the list is shown again
        type(dlg, "edBis", "14.05.2026 10:00");
        EXPECT_FALSE(ctl<QPushButton>(dlg, "pbReservieren")->isEnabled());
    });
    EXPECT_EQ(count("BELEGUNG.DB"), 1); // closed without reserving: only the other booking's
}

TEST_F(ZimmerReservTest, DoubleClickReservesAndCloses)
{
    show([&](QDialog* dlg) {
        type(dlg, "edVon", "12.05.2026 10:00");
        type(dlg, "edBis", "14.05.2026 10:00");
        click(dlg, "pbAnzeigen");
        EXPECT_EQ(listed(dlg), (QStringList{"101", "102", "104"})); // 101 is free from the moment it is left
        auto* grid = ctl<TDBGrid>(dlg, "grdZimmer");
        grid->setCurrentIndex(grid->Model()->index(2, 0));
        emit grid->dblClick();
        EXPECT_FALSE(dlg->isVisible());
    });
    EXPECT_EQ(rows("select \"Zimmer-Nr.\" from \"BELEGUNG.DB\" where \"Buch-Nr.\" = :b", {{"b", buchNr}}),
              QStringList{"104"});
}

// The date pickers change only the day, keep the time, and run the period check.
TEST_F(ZimmerReservTest, DatePickerReplacesTheDayAndChecksThePeriod)
{
    QString caption;
    show([&](QDialog* dlg) {
        type(dlg, "edVon", "11.05.2026 14:00");
        type(dlg, "edBis", "13.05.2026 10:00");
        click(dlg, "pbAnzeigen");
        ASSERT_TRUE(ctl<QPushButton>(dlg, "pbReservieren")->isEnabled());
        QTimer::singleShot(0, [&caption] {
            auto* picker = qobject_cast<TDlgDateEdit*>(QApplication::activeModalWidget());
            ASSERT_NE(picker, nullptr);
            caption = picker->windowTitle();
            ctl<QCalendarWidget>(picker, "Calendar1")->setSelectedDate(QDate(2026, 5, 20));
            QTest::mouseClick(ctl<QPushButton>(picker, "pbOk"), Qt::LeftButton);
        });
        QTest::mouseClick(ctl<QToolButton>(dlg, "btnVon"), Qt::LeftButton);
        EXPECT_TRUE(SameDateTime(B->tbBelegung->FieldByName("Belegt von")->AsDateTime(), At(20, 5, 14)));
        // the end lay before the new start: the day after it, at the end's own time
        EXPECT_TRUE(SameDateTime(B->tbBelegung->FieldByName("Belegt bis")->AsDateTime(), At(21, 5, 10)));
        EXPECT_FALSE(ctl<QPushButton>(dlg, "pbReservieren")->isEnabled());
    });
    EXPECT_EQ(caption, "Reservierungsbeginn wählen");
}

// A room the booking holds already (for another period) is not offered; one added to the
// booking meanwhile in another window is refused with its own message, not the key's.
TEST_F(ZimmerReservTest, RoomsTheBookingHoldsAreNotOfferedAndNotReservedTwice)
{
    exec(dir, [this](TDatabase& db) {
        db.ExecSQL("insert into \"BELEGUNG.DB\" (\"Buch-Nr.\", \"Knd-Nr.\", \"Zimmer-Nr.\", \"Belegt von\", "
                   "\"Belegt bis\") values (:b, 1, 102, :von, :bis)",
                   {{"b", buchNr}, {"von", DateTimeToIso(At(20, 5, 14))}, {"bis", DateTimeToIso(At(22, 5, 10))}});
    });
    QStringList shown;
    show([&](QDialog* dlg) {
        type(dlg, "edVon", "11.05.2026 14:00");
        type(dlg, "edBis", "13.05.2026 10:00");
        click(dlg, "pbAnzeigen");
        EXPECT_EQ(listed(dlg), QStringList{"104"});
        exec(dir, [this](TDatabase& db) {
            db.ExecSQL("insert into \"BELEGUNG.DB\" (\"Buch-Nr.\", \"Knd-Nr.\", \"Zimmer-Nr.\", \"Belegt von\", "
                       "\"Belegt bis\") values (:b, 1, 104, :von, :bis)",
                       {{"b", buchNr}, {"von", DateTimeToIso(At(24, 5, 14))}, {"bis", DateTimeToIso(At(26, 5, 10))}});
        });
        ScriptedMessages messages;
        messages.Answer(mrOk);
        click(dlg, "pbReservieren");
        shown = messages.Texts();
        EXPECT_EQ(messages.Shown().value(0).type, mtWarning);
        EXPECT_TRUE(listed(dlg).isEmpty());
    });
    EXPECT_EQ(shown, QStringList{"Die Buchung enthält Zimmer Nr. 104 bereits."});
    EXPECT_TRUE(reserved(At(11, 5, 14), At(13, 5, 10)).isEmpty());
}
