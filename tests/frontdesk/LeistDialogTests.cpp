// The service-booking dialog and the booked-services overview on the offscreen platform,
// driven through their named controls; messages answered by script, the database read
// afterwards.
#include "BuchungFixture.h"
#include "Controls.h"
#include "HotelSettings.h"
#include "LeistBuchung.h"
#include "LstUebersicht.h"
#include "QStringPrint.h"
#include "ShotWindow.h"
#include "TelGebSpy.h"
#include "UserVerw.h"

#include "DBGrid.h"

#include <QApplication>
#include <QCheckBox>
#include <QHeaderView>
#include <QDir>
#include <QImage>
#include <QScrollBar>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTabWidget>
#include <QComboBox>
#include <QTest>
#include <QTimer>
#include <QToolButton>

#include <functional>

using testing_support::ScriptedMessages;

namespace {

// Fixture holding one booking, buchNr, with two occupancies: room 102 lies wholly inside the
// season, and room 101 spans the season's start, so its nights cost 60, 60 and then 80. The global
// HotelSettings are changed here and restored in TearDown.
class LeistDialogTest : public BuchungFixture {
public:
    void SetUp() override
    {
        BuchungFixture::SetUp();
        // A fatal failure in the base SetUp leaves no database to work on, so nothing more is
        // prepared.
        if (HasFatalFailure())
            return;
        // The copy is written back in TearDown, so that the season and any flag a test sets do not
        // carry over into later tests.
        m_saved = HotelSettings;
        // The season begins on the first day of room 101's third night, so that one stay meets
        // both prices.
        HotelSettings.Saison1Von = At(1, 6);
        HotelSettings.Saison1Bis = At(31, 8);
        exec(dir, [](TDatabase& db) {
            // Every standard service gets a normal price of 60 and a season price of 80, so the
            // sums expected below follow from the quantities alone.
            db.ExecSQL("update \"Stdleist.DB\" set \"Normalpreis\" = 60, \"Saisonpreis\" = 80, \"Abrechnungsart\" = 1, "
                       "\"Zusammenfassen\" = 1");
            // Additional services cost the same in and out of season, so one unit always shows
            // "4,50".
            db.ExecSQL("update \"Zusleist.DB\" set \"Normalpreis\" = 4.5, \"Saisonpreis\" = 4.5");
        });
        buchNr = newBuchung(1);
        addBelegung(102, At(10, 6, 15), At(12, 6, 10));
        // Added last, room 101 is the occupancy the dialogs book against; every expected service
        // row carries room 101.
        addBelegung(101, At(30, 5, 14), At(2, 6, 10)); // 3 nights, the season starts on the 1st
    }
    void TearDown() override
    {
        // Restored before the base TearDown, while the fixture is still whole.
        HotelSettings = m_saved;
        BuchungFixture::TearDown();
    }

    // Runs steps on the modal dialog of type D that run() opens; closes it if still open.
    template <class D>
    void onDialog(const std::function<void(D*)>& steps, const std::function<void()>& run)
    {
        // Kept for the whole call, so that it covers the modal windows opened while run() blocks.
        testing_support::ExpectModalWindows expected;
        // The queued zero-delay timer fires only once run() has entered the dialog's modal event
        // loop. An ASSERT in here returns from this lambda only, not from the test.
        QTimer::singleShot(0, [&steps] {
            auto* dlg = qobject_cast<D*>(QApplication::activeModalWidget());
            ASSERT_NE(dlg, nullptr);
            steps(dlg);
            // Without this click a dialog that steps left open would keep run() blocked for good.
            if (dlg->isVisible())
                QTest::mouseClick(ctl<QPushButton>(dlg, "pbSchliessen"), Qt::LeftButton);
        });
        // Returns only once the dialog has closed, so steps, which is captured by reference, is
        // still alive when the timer fires.
        run();
    }

    // Taking the control as a QAbstractButton lets the same helper press push buttons, check
    // boxes, radio buttons and tool buttons.
    static void click(QWidget* dlg, const char* name) { QTest::mouseClick(ctl<QAbstractButton>(dlg, name), Qt::LeftButton); }
    static QString text(QWidget* dlg, const char* name) { return ctl<QLineEdit>(dlg, name)->text(); }
    // Selects a grid row without mouse positions: it sets the current index and then emits
    // clicked, so the dialog reacts as it would to a click on that row.
    static void pickRow(QWidget* dlg, const char* grid, int row)
    {
        auto* g = ctl<TDBGrid>(dlg, grid);
        g->setCurrentIndex(g->Model()->index(row, 0));
        emit g->clicked(g->Model()->index(row, 0));
    }

    QStringList lstStd()
    {
        // Gives the booked standard-service rows in the order they were written, each as
        // "Datum/Zeit|Anzahl|Summe|Zimmer-Nr.", for example "30.05.2026 14:00|1|60|101".
        return rows("select \"Datum/Zeit\", \"Anzahl\", \"Summe\", \"Zimmer-Nr.\" from \"LstStd.DB\" order by \"Nummer\"");
    }

    int buchNr = 0;
    THotelSettings m_saved;
};

TEST_F(LeistDialogTest, ProposesTheStayAndBooksOneRowPerNightAtEachNightsPrice)
{
    // Changed for this test only; TearDown writes the saved settings back.
    HotelSettings.Preisangleichung = true;
    QStringList shown;
    bool standard = true;
    onDialog<TdlgLeistBuchung>(
        [&](TdlgLeistBuchung* dlg) {
            EXPECT_EQ(dlg->windowTitle(), "Leistungen buchen");
            // The moment passed in lies before the stay, so the dialog proposes the stay's first
            // moment instead.
            EXPECT_EQ(text(dlg, "edDatum"), "30.05.2026 14:00"); // clamped to the start of the stay
            EXPECT_FALSE(ctl<QPushButton>(dlg, "pbBuchen")->isEnabled());
            // Nothing is chosen yet, so there is nothing to book and nothing to split.
            EXPECT_FALSE(ctl<QCheckBox>(dlg, "cbEinzelnStd")->isEnabled());
            pickRow(dlg, "grdStd", 0);
            EXPECT_EQ(text(dlg, "edBezStd"), "Frühstück");
            // The proposed quantity is the stay's three nights: from arrival at 14:00 to departure
            // at 10:00 three days later.
            EXPECT_EQ(text(dlg, "edAnzahlStd"), "3");
            // Booked as a whole, all three nights take the first night's price: 3 × 60 = 180.
            EXPECT_EQ(text(dlg, "edPreisStd"), "60,00"); // all three at the start's price
            EXPECT_EQ(text(dlg, "edSummeStd"), "180,00");
            EXPECT_TRUE(ctl<QPushButton>(dlg, "pbBuchen")->isEnabled());
            // Splitting by price can only be chosen once single rows are chosen.
            EXPECT_FALSE(ctl<QCheckBox>(dlg, "cbAufteilenStd")->isEnabled());
            click(dlg, "cbEinzelnStd");
            ASSERT_TRUE(ctl<QCheckBox>(dlg, "cbAufteilenStd")->isEnabled());
            click(dlg, "cbAufteilenStd");
            // Each night now takes its own price: 60 + 60 + 80 = 200.
            EXPECT_EQ(text(dlg, "edSummeStd"), "200,00"); // the third night lies in the season
            ShotWindow(dlg, "leist_buchung.png");

            ScriptedMessages messages;
            // The next message box is answered with No, and its text is recorded.
            messages.Answer(mrNo);
            click(dlg, "pbBuchen");
            shown = messages.Texts();
            // Declining another entry closes the dialog.
            EXPECT_FALSE(dlg->isVisible());
        },
        [&] { ShowLeistBuchung(nullptr, standard, At(1, 5)); });
    EXPECT_EQ(shown, QStringList{"Leistungen wurden gebucht. Soll eine weitere Leistung erfaßt werden?"});
    EXPECT_TRUE(standard);
    // One row per night, each with a quantity of 1, all at 14:00, the third at the season price,
    // and all in room 101.
    EXPECT_EQ(lstStd(), (QStringList{"30.05.2026 14:00|1|60|101", "31.05.2026 14:00|1|60|101",
                                     "01.06.2026 14:00|1|80|101"}));
}

TEST_F(LeistDialogTest, QuantityStepsNeverBelowZeroAndATypedPriceIsKept)
{
    bool standard = true;
    onDialog<TdlgLeistBuchung>(
        [&](TdlgLeistBuchung* dlg) {
            pickRow(dlg, "grdStd", 0);
            auto* preis = ctl<QLineEdit>(dlg, "edPreisStd");
            preis->setFocus();
            preis->selectAll();
            QTest::keyClicks(preis, "50,00");
            // The price typed into the field is taken over before the step: 3 − 1 = 2 units at 50
            // give 100.
            click(dlg, "btnMinusStd"); // applies the typed price first
            EXPECT_EQ(text(dlg, "edAnzahlStd"), "2");
            EXPECT_EQ(text(dlg, "edSummeStd"), "100,00");
            EXPECT_TRUE(ctl<QCheckBox>(dlg, "cbEinzelnStd")->isEnabled());
            click(dlg, "btnMinusStd");
            // With a quantity of 1 there is only one row, so the single-rows option is switched
            // off.
            EXPECT_FALSE(ctl<QCheckBox>(dlg, "cbEinzelnStd")->isEnabled()); // one unit: one row
            click(dlg, "btnMinusStd");
            // The first of these two clicks reaches 0; the second must leave it at 0.
            click(dlg, "btnMinusStd");
            EXPECT_EQ(text(dlg, "edAnzahlStd"), "0");
            EXPECT_FALSE(ctl<QPushButton>(dlg, "pbBuchen")->isEnabled());
            click(dlg, "btnPlusStd");
            // Two units at the typed 50 give the 100 expected in the database.
            click(dlg, "btnPlusStd");
            ScriptedMessages messages;
            // Yes keeps the dialog open and resets the entry, so the booking button goes dark
            // again.
            messages.Answer(mrYes); // another one: the dialog stays, empty
            click(dlg, "pbBuchen");
            EXPECT_TRUE(dlg->isVisible());
            EXPECT_EQ(text(dlg, "edAnzahlStd"), "0");
            EXPECT_FALSE(ctl<QPushButton>(dlg, "pbBuchen")->isEnabled());
        },
        [&] { ShowLeistBuchung(nullptr, standard, At(31, 5, 9)); });
    // Without single rows the two units are written as one row at the typed price.
    EXPECT_EQ(lstStd(), QStringList{"31.05.2026 09:00|2|100|101"});
}

TEST_F(LeistDialogTest, SwitchingTheKindDropsTheEntryAndClosingWritesNothing)
{
    bool standard = true;
    onDialog<TdlgLeistBuchung>(
        [&](TdlgLeistBuchung* dlg) {
            pickRow(dlg, "grdStd", 0);
            // Switching to additional services drops the standard entry picked just before, so
            // that entry is never written.
            click(dlg, "rbZusatz");
            pickRow(dlg, "grdZus", 0);
            EXPECT_EQ(text(dlg, "edAnzahlZus"), "1"); // additional services propose one
            EXPECT_EQ(text(dlg, "edSummeZus"), "4,50");
            auto* datum = ctl<QLineEdit>(dlg, "edDatum");
            datum->setFocus();
            datum->selectAll();
            // keyClicks alone does not finish the edit, so editingFinished is emitted by hand
            // below to start the check.
            QTest::keyClicks(datum, "05.06.2026 12:00");
            ScriptedMessages messages;
            messages.Answer(mrOk);
            emit datum->editingFinished();
            // The typed moment lies after room 101's departure, so the dialog warns, and it does
            // not book.
            EXPECT_EQ(messages.Texts(), QStringList{"Die eingegebene Zeit für die Buchung der Leistung liegt außerhalb "
                                                    "des Belegungszeitraumes des Zimmers!"});
        },
        [&] { ShowLeistBuchung(nullptr, standard, At(31, 5, 9)); });
    // The dialog was last on the additional page, and it reports this back through standard.
    EXPECT_FALSE(standard);
    // Closing with the schliessen button writes nothing on either page.
    EXPECT_EQ(count("LstStd.DB") + count("LstZus.DB"), 0);
}

// A double click on a service chooses it like a click, and the list stays as it was: its
// titles and names in sight, though the names' column is wider than the list.
TEST_F(LeistDialogTest, DoubleClickChoosesTheServiceAndKeepsTheListInSight)
{
    // A second service in each table gives every list two rows to choose between.
    exec(dir, [](TDatabase& db) {
        db.ExecSQL("insert into \"Stdleist.DB\" (\"Nummer\", \"Bezeichnung\") values (2, 'Parkplatz')");
        db.ExecSQL("insert into \"Zusleist.DB\" (\"Nummer\", \"Typ\", \"Bezeichnung\") values (2, 'SONST', 'Sauna')");
    });
    struct Page {
        const char* radio;
        const char* grid;
        const char* bez;
        // The names are compared by row number with the grid's description column.
        QStringList names; // in the list's order
    };
    const Page pages[] = {{"rbStandard", "grdStd", "edBezStd", {"Frühstück", "Parkplatz"}},
                          {"rbZusatz", "grdZus", "edBezZus", {"Minibar", "Sauna"}}};
    bool standard = true;
    onDialog<TdlgLeistBuchung>(
        [&](TdlgLeistBuchung* dlg) {
            for (const Page& page : pages) {
                SCOPED_TRACE(page.grid);
                click(dlg, page.radio);
                auto* g = ctl<TDBGrid>(dlg, page.grid);
                QAbstractItemModel* m = g->Model();
                ASSERT_EQ(m->columnCount(), 2);
                ASSERT_EQ(m->rowCount(), 2);
                // the description fills the list, so no cell is wider than what is in sight
                EXPECT_EQ(g->columnViewportPosition(1) + g->columnWidth(1), g->viewport()->width());
                // Row 0 is current from the start, so clicking it again, moving to row 1 and
                // coming back are all checked.
                for (int row : {0, 1, 0}) { // the first is current already
                    SCOPED_TRACE(row);
                    // as the mouse sends it: press, release, double click, release
                    const QPoint at = g->visualRect(m->index(row, 1)).center();
                    QTest::mouseClick(g->viewport(), Qt::LeftButton, {}, at);
                    QTest::mouseDClick(g->viewport(), Qt::LeftButton, {}, at);
                    // mouseDClick sends only the press of the second click, so a release follows
                    // by hand to finish the sequence a real mouse sends.
                    QTest::mouseRelease(g->viewport(), Qt::LeftButton, {}, at);
                    EXPECT_EQ(text(dlg, page.bez), page.names[row]);
                    EXPECT_EQ(g->currentIndex().row(), row);
                    // Neither the header's offset nor the first column's position may move, so no
                    // horizontal scroll has happened.
                    EXPECT_EQ(g->horizontalHeader()->offset(), 0);
                    EXPECT_EQ(g->columnViewportPosition(0), 0);
                    EXPECT_LT(g->columnViewportPosition(1), g->viewport()->width());
                    EXPECT_EQ(m->headerData(1, Qt::Horizontal).toString(), "Bezeichnung");
                    EXPECT_EQ(m->index(row, 1).data().toString(), page.names[row]);
                }
                EXPECT_TRUE(ctl<QPushButton>(dlg, "pbBuchen")->isEnabled());
            }
        },
        [&] { ShowLeistBuchung(nullptr, standard, At(31, 5, 9)); });
    // Choosing alone books nothing; the dialog is closed without booking.
    EXPECT_EQ(count("LstStd.DB") + count("LstZus.DB"), 0);
}

// "Gast-Zuordnung": each booked row belongs to the guest chosen there, on either page.
TEST_F(LeistDialogTest, GastZuordnungGivesTheRowItsGuest)
{
    // addGast returns each guest's person number, which the guest combo boxes carry as item data.
    const int erster = addGast("Erster"); // guests of room 101, the current occupancy
    const int zweiter = addGast("Zweiter");
    // An ASSERT in this lambda returns only from the lambda; the test then goes on with the combo
    // box unchanged.
    const auto waehle = [](QWidget* dlg, const char* combo, int personNr) {
        auto* gast = ctl<QComboBox>(dlg, combo);
        // One empty entry comes first, then the two guests.
        ASSERT_EQ(gast->count(), 3); // no guest, then the two
        gast->setCurrentIndex(gast->findData(personNr));
    };
    bool standard = true;
    onDialog<TdlgLeistBuchung>(
        [&](TdlgLeistBuchung* dlg) {
            ScriptedMessages messages;
            // Yes after the first booking keeps the dialog open for the second; No after the
            // second closes it.
            messages.Answer(mrYes).Answer(mrNo);
            pickRow(dlg, "grdStd", 0);
            waehle(dlg, "cbGastStd", zweiter);
            click(dlg, "pbBuchen");
            click(dlg, "rbZusatz");
            pickRow(dlg, "grdZus", 0);
            waehle(dlg, "cbGastZus", erster);
            click(dlg, "pbBuchen");
        },
        [&] { ShowLeistBuchung(nullptr, standard, At(31, 5, 9)); });
    // Each page writes the guest chosen on that page, not the one chosen on the other.
    EXPECT_EQ(rows("select \"Person-Nr.\" from \"LstStd.DB\""), QStringList{QString::number(zweiter)});
    EXPECT_EQ(rows("select \"Person-Nr.\" from \"LstZus.DB\""), QStringList{QString::number(erster)});
}

TEST_F(LeistDialogTest, BilledBookingGetsTheMessageInsteadOfTheDialog)
{
    // The booking is marked as billed through the booking module's own table, and the change is
    // posted, so the dialog sees it when it opens.
    B->tbBuchung->Edit();
    B->tbBuchung->FieldByName("Abgerechnet")->SetAsBoolean(true);
    B->tbBuchung->Post();
    ScriptedMessages messages;
    // The refusal is answered with Cancel. No onDialog is used, since no dialog is expected to
    // open.
    messages.Answer(mrCancel);
    bool standard = true;
    ShowLeistBuchung(nullptr, standard, At(31, 5));
    EXPECT_EQ(messages.Texts(), QStringList{"Es wurde bereits eine Endabrechnung für diese Buchung erstellt!"});
}

// Adds two standard-service rows for the booking, marks the first as billed in the database, and
// logs in as ADMIN so the overview offers its buttons.
class LstUebersichtTest : public LeistDialogTest {
public:
    void SetUp() override
    {
        LeistDialogTest::SetUp();
        if (HasFatalFailure())
            return;
        // The first row written, the one left billed, is the row that stays after the
        // cancellations in the test below.
        billed = addLeistung(true, 0, 2);
        unbilled = addLeistung(true, 0, 1);
        exec(dir, [this](TDatabase& db) {
            db.ExecSQL("update \"LstStd.DB\" set \"Abgerechnet\" = 1 where \"Nummer\" = :n", {{"n", billed}});
        });
        // WithoutTheRightNoButtonIsOffered clears this user again to see the buttons switched off.
        DM->UserVerwaltung->CurrentUser = DM->UserVerwaltung->Users.FindUser("ADMIN");
    }
    void TearDown() override
    {
        // DM is checked first, because a base SetUp that failed may leave it unset.
        if (DM)
            DM->UserVerwaltung->CurrentUser = nullptr;
        LeistDialogTest::TearDown();
    }
    int billed = 0, unbilled = 0;
};

TEST_F(LstUebersichtTest, ImportsChargesFirstAndCancelsOnlyUnbilledRowsAfterTheQuestion)
{
    TelGebSpy telefon;
    onDialog<TdlgLstUebersicht>(
        [&](TdlgLstUebersicht* dlg) {
            // The spy has seen the import by the time the dialog is shown, so the phone charges
            // are read in before the overview opens.
            EXPECT_EQ(telefon.Calls, QStringList{"import"});
            EXPECT_EQ(dlg->windowTitle(), "Übersicht über erbrachte Leistungen");
            auto* grid = ctl<TDBGrid>(dlg, "grdStd");
            ASSERT_EQ(grid->Model()->rowCount(), 2);
            EXPECT_TRUE(ctl<QPushButton>(dlg, "pbStornoStd")->isEnabled());
            EXPECT_FALSE(ctl<QPushButton>(dlg, "pbStornoZus")->isEnabled()); // nothing to cancel
            // Row 0 is the billed one.
            EXPECT_EQ(grid->Model()->FieldText(0, "Abgerechnet"), "Ja");
            ShotWindow(dlg, "lst_uebersicht.png");

            ScriptedMessages messages;
            // Cancel answers the refusal, No answers the first question, and Yes answers the
            // second.
            messages.Answer(mrCancel).Answer(mrNo).Answer(mrYes);
            pickRow(dlg, "grdStd", 0);
            click(dlg, "pbStornoStd"); // billed: refused
            pickRow(dlg, "grdStd", 1);
            click(dlg, "pbStornoStd"); // No
            click(dlg, "pbStornoStd"); // Yes
            EXPECT_EQ(messages.Texts(),
                      (QStringList{"Diese Standardleistung ist bereits abgerechnet und kann daher nicht storniert werden.",
                                   "Leistung stornieren?", "Leistung stornieren?"}));
            // Only the unbilled row, confirmed with Yes, was removed.
            EXPECT_EQ(grid->Model()->rowCount(), 1);

            // the other room has no services
            auto* zimmer = ctl<TDBGrid>(dlg, "grdZimmer");
            // The order of the rooms list is not fixed here, so room 102's row is looked up by its
            // number.
            int other = zimmer->Model()->FieldText(0, "Zimmer-Nr.") == "102" ? 0 : 1;
            pickRow(dlg, "grdZimmer", other);
            EXPECT_EQ(grid->Model()->rowCount(), 0);
            EXPECT_FALSE(ctl<QPushButton>(dlg, "pbStornoStd")->isEnabled());
        },
        [&] { ShowLstUebersicht(nullptr, buchNr, 1, 101); });
    // In the database only the billed row remains.
    EXPECT_EQ(rows("select \"Nummer\" from \"LstStd.DB\""), QStringList{QString::number(billed)});
}

// Opened from the booking dialog, which holds its booking in edit: the rooms list shows each
// room as stored, also when another workstation checked it in since the booking module read
// it, and the dialog's pending change and lock stay as they were.
TEST_F(LstUebersichtTest, ShowsTheRoomsStateAsStoredAndLeavesTheBookingInEdit)
{
    // The booking module's cached occupancies still say "not checked in" before the other
    // workstation's change below.
    for (B->tbBelegung->First(); !B->tbBelegung->Eof(); B->tbBelegung->Next())
        ASSERT_FALSE(B->tbBelegung->FieldByName("Checked_In")->AsBoolean());
    B->tbBuchung->Edit();
    // A pending change that is not posted; it must survive the overview.
    B->tbBuchung->FieldByName("Anzahlung")->SetAsFloat(50);
    // Changes the stored rows directly, behind the booking module's back, as another workstation
    // would.
    exec(dir, [](TDatabase& db) { db.ExecSQL("update \"BELEGUNG.DB\" set \"Checked_In\" = 1"); });
    QStringList shown;
    onDialog<TdlgLstUebersicht>(
        [&](TdlgLstUebersicht* dlg) {
            auto* zimmer = ctl<TDBGrid>(dlg, "grdZimmer");
            for (int row = 0; row < zimmer->Model()->rowCount(); ++row)
                shown << zimmer->Model()->FieldText(row, "Zimmer-Nr.") + "|" + zimmer->Model()->FieldText(row, "Checked_In");
        },
        [&] { ShowLstUebersicht(nullptr, buchNr, 1, 102); });
    shown.sort();
    // Both rooms show the stored checked-in state, not the one cached in the booking module.
    EXPECT_EQ(shown, (QStringList{"101|Ja", "102|Ja"}));
    EXPECT_EQ(B->tbBuchung->State(), dsEdit);
    EXPECT_EQ(B->tbBuchung->FieldByName("Anzahlung")->AsFloat(), 50);
    EXPECT_EQ(rows("select \"Anzahlung\" is null from \"BUCHUNG.DB\" where \"Nummer\" = :b", {{"b", buchNr}}),
              QStringList{"1"});
    // Drops the pending change so the fixture is torn down without it.
    B->tbBuchung->Cancel();
}

TEST_F(LstUebersichtTest, WithoutTheRightNoButtonIsOffered)
{
    // Without a logged-in user none of the four booking and cancelling buttons may be enabled.
    DM->UserVerwaltung->CurrentUser = nullptr;
    onDialog<TdlgLstUebersicht>(
        [&](TdlgLstUebersicht* dlg) {
            for (const char* b : {"pbBuchenStd", "pbStornoStd", "pbBuchenZus", "pbStornoZus"})
                EXPECT_FALSE(ctl<QPushButton>(dlg, b)->isEnabled()) << b;
        },
        [&] { ShowLstUebersicht(nullptr, buchNr, 1, 101); });
}

// Booking additional services from the standard page leaves the overview on the other page.
TEST_F(LstUebersichtTest, BookingTheOtherKindShowsItsPage)
{
    onDialog<TdlgLstUebersicht>(
        [&](TdlgLstUebersicht* dlg) {
            // Queued before the click, this runs inside the booking dialog's own modal loop, which
            // pbBuchenStd starts from within the overview's loop.
            QTimer::singleShot(0, [] {
                auto* buchung = qobject_cast<TdlgLeistBuchung*>(QApplication::activeModalWidget());
                ASSERT_NE(buchung, nullptr);
                click(buchung, "rbZusatz");
                pickRow(buchung, "grdZus", 0);
                ScriptedMessages messages;
                messages.Answer(mrNo);
                click(buchung, "pbBuchen");
            });
            click(dlg, "pbBuchenStd");
            // Page 1 is the additional-services tab, and it now shows the new row.
            EXPECT_EQ(ctl<QTabWidget>(dlg, "pcLeistungen")->currentIndex(), 1);
            EXPECT_EQ(ctl<TDBGrid>(dlg, "grdZus")->Model()->rowCount(), 1);
        },
        [&] { ShowLstUebersicht(nullptr, buchNr, 1, 101); });
    EXPECT_EQ(count("LstZus.DB"), 1);
}

} // namespace

namespace {

// The rows a grid lists, as its cells say them, and how much of its area is drawn dark,
// as text is.
QStringList listed(TDBGrid* grid)
{
    // Each row as "Nummer|Bezeichnung", read through the grid's model.
    QStringList out;
    for (int r = 0; r < grid->Model()->rowCount(); ++r)
        out << grid->Model()->FieldText(r, "Nummer") + "|" + grid->Model()->FieldText(r, "Bezeichnung");
    return out;
}
// Counts the viewport's pixels with a gray level below 100, as a measure of how much text is
// drawn. When HOTEL_SHOTS names a folder, the picture is also saved there under the grid's object
// name.
int inkPixels(TDBGrid* grid)
{
    const QImage image = grid->viewport()->grab().toImage();
    if (const QString shots = qEnvironmentVariable("HOTEL_SHOTS"); !shots.isEmpty())
        image.save(QDir(shots).filePath(grid->objectName() + ".png"));
    int n = 0;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            n += qGray(image.pixel(x, y)) < 100;
    return n;
}

} // namespace

// A service clicked with the mouse is chosen, and the list of services stays as it was
// on both pages.
TEST_F(LeistDialogTest, ListOfServicesStaysWhenAServiceIsClicked)
{
    exec(dir, [](TDatabase& db) {
        // A second service in each table, so there is a last row distinct from the first to click.
        db.ExecSQL("insert into \"Stdleist.DB\" (\"Nummer\", \"Bezeichnung\", \"Abrechnungsart\", \"Normalpreis\", \"Saisonpreis\") values (2, 'Halbpension', 1, 25, 25)");
        db.ExecSQL("insert into \"Zusleist.DB\" (\"Nummer\", \"Typ\", \"Bezeichnung\") values (2, 'SONST', 'Sauna')");
    });
    bool standard = true;
    onDialog<TdlgLeistBuchung>(
        [&](TdlgLeistBuchung* dlg) {
            for (const char* page : {"Std", "Zus"}) {
                SCOPED_TRACE(page);
                if (QString(page) == "Zus")
                    click(dlg, "rbZusatz");
                // The grid's name is built from the page: grdStd or grdZus.
                auto* grid = ctl<TDBGrid>(dlg, QString("grd%1").arg(page).toUtf8().constData());
                // Lets pending layout and painting finish, so the list and ink counts are taken
                // from the drawn grid.
                QApplication::processEvents();
                const QStringList before = listed(grid);
                ASSERT_EQ(before.size(), 2);
                const int last = static_cast<int>(before.size()) - 1;
                // The baseline ink before the click; afterwards more than half of it must remain.
                const int ink = inkPixels(grid);
                ASSERT_GT(ink, 0);
                const QRect cell = grid->visualRect(grid->Model()->index(last, 1));
                QTest::mouseClick(grid->viewport(), Qt::LeftButton, {}, cell.center());
                // the view scrolls to the clicked cell a moment after the click
                grid->scrollTo(grid->currentIndex());
                QApplication::processEvents();
                EXPECT_EQ(listed(grid), before);
                // The chosen name is the Bezeichnung part of the last row, the one clicked.
                EXPECT_EQ(text(dlg, QString("edBez%1").arg(page).toUtf8().constData()), before[last].section('|', 1));
                EXPECT_GT(inkPixels(grid), ink / 2) << "the list is drawn";
                // The horizontal scroll bar stays at its start, so the texts are not scrolled out
                // of sight.
                EXPECT_EQ(grid->horizontalScrollBar()->value(), 0) << "the texts stay in sight";
            }
        },
        [&] { ShowLeistBuchung(nullptr, standard, At(30, 5, 14)); });
}
