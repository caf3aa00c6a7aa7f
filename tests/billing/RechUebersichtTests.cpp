// The invoice overview on the offscreen platform, driven through its named controls:
// the filter dialog at opening and its criteria at the edges, the sort orders, the
// invoice right, opening, cancelling and deleting an invoice, the list print and export.
#include "Controls.h"
#include "ColumnsCut.h"
#include "RechFilterDlg.h"
#include "RechUebersicht.h"
#include "RechnungEditDlg.h"
#include "RechnungFixture.h"
#include "ShotWindow.h"
#include "SysUtils.h"

#include "DBGrid.h"
#include "ExportDlg.h"
#include "ReportDocument.h"
#include "ReportJob.h"
#include "UserVerw.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QFile>
#include <QLineEdit>
#include <QListWidget>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QPushButton>
#include <QTest>
#include <QTimer>

#include <functional>
#include <memory>

using testing_support::ScriptedMessages;

namespace {

// Invoices around March 2026: number, date, payment type, paid.
struct Invoice {
    int nummer;
    TDateTime datum;
    // The stored payment type; in the filter dialog the combo entry with the same index selects
    // it, entry 0 also matches an invoice without a type, and entry 4 applies no payment test, as
    // FilterCriteriaAtTheirEdges shows.
    int zahlungsart;
    bool bezahlt;
};

// Fixture for the overview tests: every test starts logged in as ADMIN, and the window under test
// lives in w, so each case can replace it and TearDown can destroy it.
class RechUebersichtTest : public RechnungFixture {
public:
    void SetUp() override
    {
        RechnungFixture::SetUp();
        // After a fatal failure in the base set-up the login is skipped, because it reads the user
        // administration that set-up provides.
        if (HasFatalFailure())
            return;
        login("ADMIN");
    }
    void TearDown() override
    {
        // The window is destroyed first, before the base tear-down runs.
        w.reset();
        // The print tests install a report hook; it is cleared here so it cannot reach the next
        // test.
        TDMDruck::ShowReportDialog() = nullptr;
        RechnungFixture::TearDown();
    }

    void login(const char* user)
    {
        DM->UserVerwaltung->CurrentUser = DM->UserVerwaltung->Users.FindUser(QString::fromLatin1(user));
        // ASSERT_NE returns only from this helper, so a caller goes on with a null current user
        // after the failure is recorded.
        ASSERT_NE(DM->UserVerwaltung->CurrentUser, nullptr) << user;
    }

    static QList<Invoice> march()
    {
        // Dates set at the filter's edges: 100 in the last minute before March, 101 at the
        // midnight that opens it, 102 later that day, 103 on its last evening, 104 at the midnight
        // after it, 120 in between and 121 well before. The paid flags leave 101, 103, 104 and 120
        // open.
        return {{100, At(28, 2, 23, 59), 0, true},  {101, At(1, 3), 1, false},     {102, At(1, 3, 9, 30), 2, true},
                {103, At(31, 3, 18), 3, false},     {104, At(1, 4), 0, false},     {120, At(15, 3, 12), 2, false},
                {121, EncodeDateTime(2026, 1, 10, 8, 0, 0, 0), 3, true}};
    }

    void insertInvoices(const QList<Invoice>& invoices)
    {
        // Every row belongs to booking 1 and customer 1, is named Albers and has the same amounts,
        // so only number, date, payment type and paid flag tell the rows apart; the paid flag is
        // stored as 1 or 0.
        for (const Invoice& i : invoices)
            DM->DB->ExecSQL("insert into \"Rechnung.DB\" (\"Nummer\", \"Buch-Nr.\", \"Knd-Nr.\", \"Datum\", \"Zahlungsart\", "
                            "\"Bezahlt\", \"Name1\", \"Summe-Brutto\", \"Summe-MwSt\", \"Saldo\") "
                            "values (:n, 1, 1, :d, :z, :b, 'Albers', 107, 7, 107)",
                            {{"n", i.nummer}, {"d", DateTimeToIso(i.datum)}, {"z", i.zahlungsart}, {"b", i.bezahlt ? 1 : 0}});
    }

    // Runs trigger; the filter dialog it opens gets steps and is cancelled unless they closed it.
    void withFilterDialog(const std::function<void()>& trigger, const std::function<void(TdlgRechFilter*)>& steps)
    {
        // The trigger blocks in the dialog's modal loop, so the steps cannot follow it; the timer
        // instead polls every 5 ms and runs them from inside that loop.
        testing_support::ExpectModalWindows expected;
        bool ran = false;
        QTimer timer;
        QObject::connect(&timer, &QTimer::timeout, [&] {
            auto* dlg = qobject_cast<TdlgRechFilter*>(QApplication::activeModalWidget());
            // Any other modal window is ignored, and ran keeps the steps from running twice if the
            // timer fires again in a nested event loop.
            if (!dlg || ran)
                return;
            ran = true;
            // Stopped at once so that no later tick reaches a second dialog opened by the steps.
            timer.stop();
            // focus moves only within the active window
            dlg->activateWindow();
            EXPECT_TRUE(QTest::qWaitForWindowActive(dlg));
            steps(dlg);
            // If the steps left the dialog open, for example after a refused OK or with no steps
            // at all, it is rejected so the trigger can return.
            if (dlg->isVisible())
                dlg->reject();
        });
        // Started before the trigger, because the trigger may not return until the dialog closes.
        timer.start(5);
        trigger();
        // When the trigger returns before the dialog has appeared, events keep running for up to
        // about 2 seconds (400 waits of 5 ms) so the timer can still find the dialog.
        for (int i = 0; i < 400 && !ran; ++i)
            QTest::qWait(5);
        EXPECT_TRUE(ran) << "no filter dialog";
    }

    // Opens the window; its filter dialog is cancelled.
    void open()
    {
        // Showing a new window is what brings up its filter dialog; the empty steps leave it to be
        // cancelled.
        w = std::make_unique<TfrmRechUebersicht>(nullptr);
        withFilterDialog([&] { w->show(); }, [](TdlgRechFilter*) {});
    }

    template <class T>
    T* c(const char* name) { return ctl<T>(w.get(), name); }
    void click(const char* button) { QTest::mouseClick(c<QPushButton>(button), Qt::LeftButton); }

    // The numbers in the grid, top to bottom.
    QList<int> shown()
    {
        // Column 0 is "Nummer", as the column titles of the first test show.
        QAbstractItemModel* m = c<TDBGrid>("grdRechnung")->model();
        QList<int> out;
        for (int r = 0; r < m->rowCount(); ++r)
            out << m->index(r, 0).data().toInt();
        return out;
    }
    void sortBy(const char* index)
    {
        auto* combo = c<QComboBox>("cbSortierung");
        // The order is chosen by its displayed text; an unknown text fails, and that ASSERT ends
        // only this helper.
        const int i = combo->findText(QString::fromUtf8(index));
        ASSERT_GE(i, 0) << index;
        combo->setCurrentIndex(i);
    }

    // A final invoice of booking 1 as the editor saves it; its number.
    int billedFinalInvoice()
    {
        // The invoice is built from booking 1's positions, recalculated and saved with the flag
        // true; the cancel tests expect its sources to read "2/2/1/1" afterwards.
        const int rnr = newRechnung();
        R->AddPositions(0, 0, 0);
        R->Recalc();
        R->SaveRechnung(DMBuchung->tbBuchung, true);
        return rnr;
    }
    // How many sources of booking 1 are marked billed: occupancies, services, the booking.
    QString billed()
    {
        auto count = [&](const char* table) {
            // Each count covers the whole table, read as the first column of the query's first
            // row.
            return rows(QString("select count(*) from \"%1\" where \"Abgerechnet\" = 1").arg(table)).value(0);
        };
        // Joined in the order BELEGUNG, LSTSTD, LSTZUS, BUCHUNG, for example "2/2/1/1" after
        // billing and "0/0/0/0" after release.
        return count("BELEGUNG.DB") + "/" + count("LSTSTD.DB") + "/" + count("LSTZUS.DB") + "/" + count("BUCHUNG.DB");
    }

    // Replaced by each case that opens a new window, which destroys the previous one; reset in
    // TearDown.
    std::unique_ptr<TfrmRechUebersicht> w;
};

} // namespace

TEST_F(RechUebersichtTest, OpeningShowsTheFilterAndCancelLeavesEveryInvoiceNewestFirst)
{
    insertInvoices(march());
    open();
    EXPECT_EQ(w->windowTitle(), "Rechnungsübersicht");
    ShotWindow(w.get(), "rechuebersicht.png");
    EXPECT_EQ(c<QComboBox>("cbSortierung")->currentText(), "Datum (absteigend)");
    // Newest first: 104 on 1 April, 103 on the evening of 31 March, 120 in mid-March, 102 at 9:30
    // and 101 at midnight on 1 March, 100 on 28 February, and 121 in January.
    EXPECT_EQ(shown(), QList<int>({104, 103, 120, 102, 101, 100, 121}));
    // A cancelled dialog leaves no filter on the table.
    EXPECT_FALSE(w->tbRechnung->Filtered());
    QStringList titles;
    // Collects the 15 titles in grid order; later tests address columns by these positions, e.g. 6
    // is Saldo and 12 is Summe-Brutto.
    for (int col = 0; col < c<TDBGrid>("grdRechnung")->model()->columnCount(); ++col)
        titles << c<TDBGrid>("grdRechnung")->model()->headerData(col, Qt::Horizontal).toString();
    EXPECT_EQ(titles, QStringList({"Nummer", "Datum", "Buch-Nr.", "Knd-Nr.", "Name1", "Name2", "Saldo", "Bezahlt",
                                   "Bezahlt am", "Zahlungsart", "Summe-MwSt", "Summe-Netto", "Summe-Brutto",
                                   "Summe-Rabatt", "Bemerkung"}));
}

// Each case is entered into the dialog of a fresh window and confirmed with OK. Invoice 130
// has no date, no payment type and no paid flag: each counts as 0, as the criteria read them.
TEST_F(RechUebersichtTest, FilterCriteriaAtTheirEdges)
{
    insertInvoices(march());
    // Only the required fields are set; the cases with an end date, a number end or payment entry
    // 0 show that the missing values count as 0.
    DM->DB->ExecSQL("insert into \"Rechnung.DB\" (\"Nummer\", \"Buch-Nr.\", \"Knd-Nr.\", \"Name1\") values (130, 1, 1, 'Albers')");
    struct Case {
        const char* name;
        const char* datumVon;
        const char* datumBis;
        const char* nrVon;
        const char* nrBis;
        int zahlArt;
        bool offen;
        QList<int> expected;
    } cases[] = {
        {"every field empty: every invoice", "", "", "", "", 4, false, {100, 101, 102, 103, 104, 120, 121, 130}},
        {"whole March, midnight of the first day included", "01.03.2026", "31.03.2026", "", "", 4, false, {101, 102, 103, 120}},
        {"one day: its midnight in, the next midnight out", "01.03.2026", "01.03.2026", "", "", 4, false, {101, 102}},
        {"the last minute before the period", "28.02.2026", "28.02.2026", "", "", 4, false, {100}},
        {"start without end: no date test", "01.03.2026", "", "", "", 4, false, {100, 101, 102, 103, 104, 120, 121, 130}},
        {"end without start: everything up to its day", "", "28.02.2026", "", "", 4, false, {100, 121, 130}},
        {"number from without to: no number test", "", "", "100", "", 4, false, {100, 101, 102, 103, 104, 120, 121, 130}},
        {"number to without from: 0 up to it, both ends in", "", "", "", "120", 4, false, {100, 101, 102, 103, 104, 120}},
        {"number range, both ends in", "", "", "101", "103", 4, false, {101, 102, 103}},
        {"payment type", "", "", "", "", 2, false, {102, 120}},
        {"payment type Bar, also where none is given", "", "", "", "", 0, false, {100, 104, 130}},
        {"unpaid only, whatever the type", "", "", "", "", 4, true, {101, 103, 104, 120, 130}},
        {"a period with a payment type and unpaid only", "01.03.2026", "31.03.2026", "", "", 3, true, {103}},
        {"all together", "01.03.2026", "31.03.2026", "100", "120", 2, true, {120}},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        // A fresh window for each case, so one case's criteria cannot carry over into the next.
        w = std::make_unique<TfrmRechUebersicht>(nullptr);
        withFilterDialog([&] { w->show(); }, [&](TdlgRechFilter* dlg) {
            ctl<QLineEdit>(dlg, "edDatumVon")->setText(k.datumVon);
            ctl<QLineEdit>(dlg, "edDatumBis")->setText(k.datumBis);
            ctl<QLineEdit>(dlg, "edNrVon")->setText(k.nrVon);
            ctl<QLineEdit>(dlg, "edNrBis")->setText(k.nrBis);
            ctl<QComboBox>(dlg, "cbZahlArt")->setCurrentIndex(k.zahlArt);
            ctl<QCheckBox>(dlg, "cbOffen")->setChecked(k.offen);
            // Every case holds valid input, so OK must close the dialog and apply the criteria.
            QTest::mouseClick(ctl<QPushButton>(dlg, "pbOk"), Qt::LeftButton);
            EXPECT_FALSE(dlg->isVisible());
        });
        // Sorting by number makes the shown order match the ascending expected lists.
        sortBy("Nummer");
        EXPECT_EQ(shown(), k.expected);
        EXPECT_TRUE(w->tbRechnung->Filtered());
        // the database selects the rows: none is read one by one to be tested
        EXPECT_FALSE(w->tbRechnung->HasRowFilterActive());
        EXPECT_EQ(w->tbRechnung->RecordCount(), k.expected.size());
    }
}

// 600 invoices, four a day from 1 January 2026 at 0, 6, 12 and 18 o'clock: invoice i at
// day i / 4. The list shows the filtered invoices newest first, counts and numbers them
// without reading them all, and keeps the selected row when it is re-read.
TEST_F(RechUebersichtTest, TheFilteredListIsCountedAndPlacedWithoutReadingEveryInvoice)
{
    // Invoice i is dated 1 January plus i quarter days, so i = 124 falls at midnight on 1 February
    // and i = 163 at 18:00 on 10 February. The ten-day case therefore keeps 124 to 163, 40
    // invoices, with 164 at midnight on 11 February left out.
    constexpr int kCount = 600;
    // The 600 inserts run in one transaction and are committed together.
    DM->DB->StartTransaction();
    for (int i = 1; i <= kCount; ++i)
        DM->DB->ExecSQL("insert into \"Rechnung.DB\" (\"Nummer\", \"Buch-Nr.\", \"Knd-Nr.\", \"Datum\", \"Zahlungsart\", "
                        "\"Bezahlt\", \"Name1\", \"Saldo\") values (:n, 1, 1, :d, 0, 0, 'Albers', 10)",
                        {{"n", i}, {"d", DateTimeToIso(EncodeDate(2026, 1, 1) + i * 0.25)}});
    DM->DB->Commit();
    struct Case {
        const char* name;
        const char* von;
        const char* bis;
        int first, last, count;
    } cases[] = {
        {"every field empty", "", "", kCount, 1, kCount},
        {"ten days: midnight of the first in, midnight after the last out", "01.02.2026", "10.02.2026", 163, 124, 40},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        w = std::make_unique<TfrmRechUebersicht>(nullptr);
        // A fixed size bounds the rows on screen and so the rows the grid needs to fetch.
        w->resize(1000, 600);
        auto* grid = c<TDBGrid>("grdRechnung");
        qint64 before = 0;
        withFilterDialog([&] { w->show(); }, [&](TdlgRechFilter* dlg) {
            ctl<QLineEdit>(dlg, "edDatumVon")->setText(k.von);
            ctl<QLineEdit>(dlg, "edDatumBis")->setText(k.bis);
            // Read just before OK, so only the fetches that applying the filter causes are
            // counted.
            before = grid->Model()->RowsFetched();
            QTest::mouseClick(ctl<QPushButton>(dlg, "pbOk"), Qt::LeftButton);
        });
        QAbstractItemModel* model = grid->model();
        ASSERT_EQ(model->rowCount(), k.count);
        EXPECT_EQ(w->tbRechnung->RecordCount(), k.count);
        EXPECT_EQ(model->index(0, 0).data().toInt(), k.first);
        EXPECT_EQ(w->tbRechnung->RecNo(), 1);
        // the grid read its screen, not every invoice to test it
        EXPECT_LT(grid->Model()->RowsFetched() - before, kCount / 4);
        // Read only after the fetch check, because reaching the last row may fetch more.
        EXPECT_EQ(model->index(k.count - 1, 0).data().toInt(), k.last);

        // Numbers fall by one per row from the top, so k.first - 10 is the eleventh record.
        ASSERT_TRUE(w->tbRechnung->Locate("Nummer", k.first - 10));
        EXPECT_EQ(w->tbRechnung->RecNo(), 11);
        w->tbRechnung->SetRecNo(k.count);
        EXPECT_EQ(w->tbRechnung->FieldByName("Nummer")->AsInteger(), k.last);
        EXPECT_EQ(w->tbRechnung->RecNo(), k.count);

        // Grid row 5 is the sixth record, k.first - 5; selecting it in the grid moves the table's
        // current record.
        grid->setCurrentIndex(model->index(5, 0));
        EXPECT_EQ(w->tbRechnung->FieldByName("Nummer")->AsInteger(), k.first - 5);
        click("pbAktualisieren");
        // The refresh re-reads the list and must keep both the same invoice and its grid row.
        EXPECT_EQ(w->tbRechnung->FieldByName("Nummer")->AsInteger(), k.first - 5);
        EXPECT_EQ(grid->currentIndex().row(), 5);
    }
}

// "Kundenname" is the name of the invoice's customer, looked up once per customer; a name
// changed elsewhere shows after the list is refreshed.
TEST_F(RechUebersichtTest, CustomerNameOfEachInvoiceAndAfterARefresh)
{
    struct Case {
        int nummer;
        const char* kunde; // "Knd-Nr." as SQL: a customer, one that does not exist, none
        const char* name;
    } cases[] = {{140, "1", "Albers"}, {141, "2", "Brandt"}, {142, "1", "Albers"}, {143, "999", ""}, {144, "null", ""}};
    for (const Case& k : cases)
        DM->DB->ExecSQL(QString("insert into \"Rechnung.DB\" (\"Nummer\", \"Buch-Nr.\", \"Knd-Nr.\", \"Datum\", \"Name1\") "
                                "values (:n, 1, %1, :d, 'Rechnungsname')").arg(k.kunde),
                        {{"n", k.nummer}, {"d", DateTimeToIso(At(1, 3))}});
    open();
    // Walks the whole table from First to Eof and maps each invoice number to its Kundenname.
    const auto names = [&] {
        QMap<int, QString> out;
        for (w->tbRechnung->First(); !w->tbRechnung->Eof(); w->tbRechnung->Next())
            out.insert(w->tbRechnung->FieldByName("Nummer")->AsInteger(), w->tbRechnung->FieldByName("Kundenname")->AsString());
        return out;
    };
    QMap<int, QString> expected;
    for (const Case& k : cases)
        expected.insert(k.nummer, QString::fromUtf8(k.name));
    // 140 and 142 share customer 1 and both show Albers; 143 and 144 show an empty name.
    EXPECT_EQ(names(), expected);
    // The name is changed behind the list's back; only invoice 141 belongs to customer 2.
    DM->DB->ExecSQL("update \"KUNDE.DB\" set \"Name\" = 'Brandt-Meyer' where \"Nummer\" = 2");
    click("pbAktualisieren");
    expected[141] = "Brandt-Meyer";
    EXPECT_EQ(names(), expected);
}

TEST_F(RechUebersichtTest, FilterDialogRefusesUnreadableValuesAndKeepsWhatWasRead)
{
    insertInvoices(march());
    open();
    ScriptedMessages messages;
    // One OK for each of the two error messages this test provokes.
    messages.Answer(mrOk).Answer(mrOk);
    // a wrong number on OK: the error, the focus back, the dialog stays; corrected, OK filters
    withFilterDialog([&] { click("pbFilter"); }, [&](TdlgRechFilter* dlg) {
        EXPECT_EQ(dlg->windowTitle(), "Rechnungen filtern");
        // The dialog opens with the focus in the "number from" field.
        EXPECT_EQ(QApplication::focusWidget(), ctl<QLineEdit>(dlg, "edNrVon"));
        ctl<QLineEdit>(dlg, "edNrBis")->setFocus();
        ctl<QLineEdit>(dlg, "edNrBis")->setText("12a");
        // "12a" is no number: OK shows the error, keeps the dialog open and puts the focus back in
        // the wrong field.
        QTest::mouseClick(ctl<QPushButton>(dlg, "pbOk"), Qt::LeftButton);
        EXPECT_TRUE(dlg->isVisible());
        EXPECT_EQ(QApplication::focusWidget(), ctl<QLineEdit>(dlg, "edNrBis"));
        ctl<QLineEdit>(dlg, "edNrBis")->setText("102");
        // With no start number, the range 0 to 102 keeps 100, 101 and 102.
        QTest::mouseClick(ctl<QPushButton>(dlg, "pbOk"), Qt::LeftButton);
        EXPECT_FALSE(dlg->isVisible());
    });
    EXPECT_EQ(messages.Texts(), QStringList({"Bitte einen korrekten Wert eingeben."}));
    sortBy("Nummer");
    EXPECT_EQ(shown(), QList<int>({100, 101, 102}));

    // a date left wrongly: the error at leaving; a value read by leaving stays after "Abbrechen"
    withFilterDialog([&] { click("pbFilter"); }, [&](TdlgRechFilter* dlg) {
        EXPECT_EQ(ctl<QLineEdit>(dlg, "edNrBis")->text(), "102"); // the criteria survive between uses
        auto* datumBis = ctl<QLineEdit>(dlg, "edDatumBis");
        datumBis->setFocus();
        // 31 February is no date; leaving the field shows the error and the focus stays there.
        datumBis->setText("31.02.2026");
        ctl<QCheckBox>(dlg, "cbOffen")->setFocus();
        EXPECT_EQ(QApplication::focusWidget(), datumBis);
        datumBis->setText("");
        ctl<QLineEdit>(dlg, "edNrBis")->setFocus();
        // Leaving this field reads 120 into the criteria even though the dialog is then cancelled.
        ctl<QLineEdit>(dlg, "edNrBis")->setText("120");
        ctl<QCheckBox>(dlg, "cbOffen")->setFocus();
        QTest::mouseClick(ctl<QPushButton>(dlg, "pbAbbrechen"), Qt::LeftButton);
    });
    EXPECT_EQ(messages.Texts(), QStringList({"Bitte einen korrekten Wert eingeben.", "Bitte einen korrekten Wert eingeben."}));
    // The dialog kept the value it read when the field was left, while the cancel left the list
    // unfiltered anew.
    EXPECT_EQ(w->FFilterDlg->Filter().NrBis, 120);
    EXPECT_EQ(shown(), QList<int>({100, 101, 102})); // the list stays as it was
}

TEST_F(RechUebersichtTest, SortOrdersOfTheCombo)
{
    insertInvoices(march());
    open();
    auto* combo = c<QComboBox>("cbSortierung");
    QStringList items;
    for (int i = 0; i < combo->count(); ++i)
        items << combo->itemText(i);
    EXPECT_EQ(items.value(0), "Nummer");
    EXPECT_TRUE(items.contains("Datum (absteigend)"));
    EXPECT_TRUE(items.contains("Daten"));
    const struct {
        const char* index;
        QList<int> expected;
    } cases[] = {{"Nummer", {100, 101, 102, 103, 104, 120, 121}},
                 {"Daten", {121, 100, 101, 102, 120, 103, 104}},
                 {"Datum (absteigend)", {104, 103, 120, 102, 101, 100, 121}}};
    for (const auto& k : cases) {
        sortBy(k.index);
        EXPECT_EQ(shown(), k.expected) << k.index;
        // "Nummer" expects an empty index name, and each other order expects an index named like
        // its combo text.
        EXPECT_EQ(w->tbRechnung->IndexName(), k.index == QLatin1String("Nummer") ? QString() : QString(k.index));
    }
}

TEST_F(RechUebersichtTest, InvoiceRightGuardsTheFourButtons)
{
    auto anna = std::make_unique<TUser>();
    anna->User = "ANNA";
    anna->Name = "Anna Berg";
    anna->SetPassword("ANNA1234");
    // ANNA holds right "307" with the flag false; the first case shows that she then gets none of
    // the guarded buttons.
    AddRight(anna->Rights, "307", "Rechnungen", false);
    ASSERT_TRUE(DM->UserVerwaltung->Users.AddUser(anna));
    struct Case {
        const char* user;
        bool rows;
        bool guarded;  // "Neue Rechnung"
        bool perRow;   // edit, cancel, delete
        bool drucken;  // one invoice's print
    } cases[] = {{"ANNA", true, false, false, true}, {"ADMIN", true, true, true, true}, {"ADMIN", false, true, false, false}};
    for (const Case& k : cases) {
        SCOPED_TRACE(std::string(k.user) + (k.rows ? " with rows" : " empty list"));
        // Each case starts from an empty invoice table.
        DM->DB->ExecSQL("delete from \"Rechnung.DB\"");
        if (k.rows)
            insertInvoices(march());
        login(k.user);
        open();
        EXPECT_EQ(c<QPushButton>("pbNeu")->isEnabled(), k.guarded);
        for (const char* b : {"pbBearbeiten", "pbStornieren", "pbLoeschen"})
            EXPECT_EQ(c<QPushButton>(b)->isEnabled(), k.perRow) << b;
        EXPECT_EQ(c<QPushButton>("pbDrucken")->isEnabled(), k.drucken);
        // These four buttons are enabled for every user and on an empty list.
        for (const char* b : {"pbListeDrucken", "pbExportieren", "pbFilter", "pbAktualisieren"})
            EXPECT_TRUE(c<QPushButton>(b)->isEnabled()) << b;
        // The Tag property names right 307 on each of the four guarded buttons.
        for (const char* b : {"pbNeu", "pbBearbeiten", "pbStornieren", "pbLoeschen"})
            EXPECT_EQ(c<QPushButton>(b)->property("Tag").toInt(), 307) << b;
    }
}

TEST_F(RechUebersichtTest, EditOpensTheSelectedInvoiceByButtonAndDoubleClick)
{
    const int rnr = billedFinalInvoice();
    open();
    // Makes the billed invoice the current row, which both ways of opening use.
    ASSERT_TRUE(w->tbRechnung->Locate("Nummer", rnr));
    for (const std::function<void()>& start : std::initializer_list<std::function<void()>>{
             [&] { click("pbBearbeiten"); }, [&] { emit c<TDBGrid>("grdRechnung")->dblClick(); }}) {
        testing_support::ExpectModalWindows expected;
        int opened = -1;
        // Fires inside the editor's modal loop; a missing dialog ends only this lambda and leaves
        // opened at -1.
        QTimer::singleShot(0, [&] {
            auto* dlg = qobject_cast<TdlgEditRechnung*>(QApplication::activeModalWidget());
            ASSERT_NE(dlg, nullptr);
            opened = dlg->FRechNr;
            dlg->reject();
        });
        start();
        EXPECT_EQ(opened, rnr);
    }
    // After both rejected editors exactly this one invoice remains: opening neither added nor
    // removed one.
    EXPECT_EQ(rows("select \"Nummer\" from \"Rechnung.DB\""), QStringList{QString::number(rnr)});
}

// Cancelling and deleting from the list both release what the invoice billed; "Nein" changes nothing.
TEST_F(RechUebersichtTest, CancelAndDeleteFromTheListReleaseTheSources)
{
    const struct {
        const char* button;
        const char* question;
        int answer;
        bool gone;
    } cases[] = {{"pbStornieren", "Sind sie sicher, daß Sie die Rechnung stornieren wollen?", mrNo, false},
                 {"pbStornieren", "Sind sie sicher, daß Sie die Rechnung stornieren wollen?", mrYes, true},
                 {"pbLoeschen", "Soll die Rechnung gelöscht werden?", mrNo, false},
                 {"pbLoeschen", "Soll die Rechnung gelöscht werden?", mrYes, true}};
    for (const auto& k : cases) {
        SCOPED_TRACE(std::string(k.button) + (k.answer == mrYes ? " Ja" : " Nein"));
        // Re-read and located anew for each case, because the previous case changed booking 1.
        DMBuchung->tbBuchung->Refresh();
        ASSERT_TRUE(DMBuchung->tbBuchung->Locate("Nummer", 1));
        const int rnr = billedFinalInvoice();
        // The baseline before the button: two and two entries of the first tables and the booking
        // itself marked billed.
        ASSERT_EQ(billed(), "2/2/1/1");
        open();
        ASSERT_TRUE(w->tbRechnung->Locate("Nummer", rnr));
        ScriptedMessages messages;
        // One scripted answer for the single confirmation question.
        messages.Answer(k.answer);
        click(k.button);
        EXPECT_EQ(messages.Texts(), QStringList{k.question});
        EXPECT_EQ(shown(), k.gone ? QList<int>{} : QList<int>{rnr});
        EXPECT_EQ(billed(), k.gone ? "0/0/0/0" : "2/2/1/1");
        // The invoice's 5 detail rows remain with a kept invoice and go with a removed one.
        EXPECT_EQ(rows("select count(*) from \"RechDet.db\"").value(0), k.gone ? "0" : "5");
        if (!k.gone)
            R->DeleteRechnung(rnr);
    }
}

TEST_F(RechUebersichtTest, ListPrintShowsTheFilteredListAndItsCriteriaAndKeepsTheRow)
{
    insertInvoices(march());
    QStringList texts;
    int runs = 0;
    // Replaces the report dialog: the real list layout is run and every text it draws is
    // collected.
    TDMDruck::ShowReportDialog() = [&](const QString& type, const QString&, const QString&, const QString&, ReportJob& LL) {
        ++runs;
        EXPECT_EQ(type, "Rechnungsliste");
        LL.load(QStringLiteral(HOTEL_REPORTS_DIR) + "/Rechnungsliste.lst");
        const ReportDocument doc = LL.run();
        // A PDF is written only when HOTEL_SHOTS names a directory.
        if (const QString shots = qEnvironmentVariable("HOTEL_SHOTS"); !shots.isEmpty())
            doc.writePdf(shots + "/rechnungsliste.pdf");
        for (const ReportPage& page : doc.pages)
            for (const ReportDrawItem& item : page.items)
                texts << item.text;
    };
    w = std::make_unique<TfrmRechUebersicht>(nullptr);
    withFilterDialog([&] { w->show(); }, [&](TdlgRechFilter* dlg) {
        ctl<QLineEdit>(dlg, "edDatumVon")->setText("01.03.2026");
        ctl<QLineEdit>(dlg, "edDatumBis")->setText("31.03.2026");
        ShotWindow(dlg, "rechfilter.png");
        QTest::mouseClick(ctl<QPushButton>(dlg, "pbOk"), Qt::LeftButton);
    });
    sortBy("Nummer");
    // A selected row that the print must not move.
    ASSERT_TRUE(w->tbRechnung->Locate("Nummer", 103));
    click("pbListeDrucken");
    EXPECT_EQ(runs, 1);
    // The March filter keeps 101, 102, 103 and 120 and leaves out 100, 104 and 121.
    for (const char* nr : {"101", "102", "103", "120"})
        EXPECT_TRUE(texts.contains(nr)) << nr;
    for (const char* nr : {"100", "104", "121"})
        EXPECT_FALSE(texts.contains(nr)) << nr;
    // The printed criteria include the period as entered.
    EXPECT_TRUE(texts.join('\n').contains("01.03.2026 bis 31.03.2026")) << texts.join('|').toStdString();
    EXPECT_EQ(w->tbRechnung->FieldByName("Nummer")->AsInteger(), 103);

    // an empty list prints nothing
    withFilterDialog([&] { click("pbFilter"); }, [&](TdlgRechFilter* dlg) {
        // No invoice has a number from 500 to 600, so the list is empty.
        ctl<QLineEdit>(dlg, "edNrVon")->setText("500");
        ctl<QLineEdit>(dlg, "edNrBis")->setText("600");
        QTest::mouseClick(ctl<QPushButton>(dlg, "pbOk"), Qt::LeftButton);
    });
    ScriptedMessages messages;
    messages.Answer(mrOk);
    click("pbListeDrucken");
    EXPECT_EQ(messages.Texts(), QStringList{"Keine Daten vorhanden."});
    // The empty list shows a message and never reaches the report hook.
    EXPECT_EQ(runs, 1);
}

TEST_F(RechUebersichtTest, ExportOffersTheListAsShown)
{
    insertInvoices(march());
    open();
    testing_support::ExpectModalWindows expected;
    QString title;
    bool detached = false;
    // Runs inside the export dialog's modal loop and records whether the grid is detached from its
    // data source while the dialog is open.
    QTimer::singleShot(0, [&] {
        auto* dlg = qobject_cast<TDlgDDExport*>(QApplication::activeModalWidget());
        ASSERT_NE(dlg, nullptr);
        title = dlg->windowTitle();
        detached = c<TDBGrid>("grdRechnung")->DataSource() == nullptr;
        dlg->reject();
    });
    click("pbExportieren");
    EXPECT_EQ(title, "Rechnungen exportieren");
    EXPECT_TRUE(detached);
    // After the dialog the grid is bound to dsRechnung again and still shows all seven invoices.
    EXPECT_EQ(c<TDBGrid>("grdRechnung")->DataSource(), w->dsRechnung);
    EXPECT_EQ(shown().size(), 7);
}

TEST_F(RechUebersichtTest, ExportLeavesTheCardNumberOutUnlessMovedOver)
{
    insertInvoices(march());
    // Every invoice gets the same card number.
    DM->DB->ExecSQL("update \"Rechnung.DB\" set \"Kreditkarten-Nr.\" = '4111111111111111'");
    open();
    const QString file = testing_support::NewTempDir("export") + "/Rechnungen.txt";
    auto exportOnce = [&](bool moveCard) {
        testing_support::ExpectModalWindows expected;
        QStringList notExported;
        QTimer::singleShot(0, [&] {
            auto* dlg = qobject_cast<TDlgDDExport*>(QApplication::activeModalWidget());
            ASSERT_NE(dlg, nullptr);
            auto* lbNot = ctl<QListWidget>(dlg, "lbNotExported");
            for (int i = 0; i < lbNot->count(); ++i)
                notExported << lbNot->item(i)->text();
            // Selects the card column in the list of columns not exported and moves it over with
            // sbAdd.
            if (moveCard) {
                lbNot->findItems("Kreditkarten-Nr.", Qt::MatchExactly).value(0)->setSelected(true);
                QTest::mouseClick(ctl<QPushButton>(dlg, "sbAdd"), Qt::LeftButton);
            }
            ctl<QLineEdit>(dlg, "edFileName")->setText(file);
            ScriptedMessages messages;
            // Two scripted answers, Yes then OK, for the messages the start button brings up.
            messages.Answer(mrYes);
            messages.Answer(mrOk);
            QTest::mouseClick(ctl<QPushButton>(dlg, "btnStart"), Qt::LeftButton);
            // The dialog is closed after the export has run so that the export button's call
            // returns.
            dlg->reject();
        });
        click("pbExportieren");
        // Each time the card column is the only one offered as not exported, also after it was
        // moved over in the first run.
        EXPECT_EQ(notExported, QStringList{"Kreditkarten-Nr."});
        QFile f(file);
        EXPECT_TRUE(f.open(QIODevice::ReadOnly));
        return QString::fromLatin1(f.readAll());
    };
    const QString plain = exportOnce(false);
    EXPECT_TRUE(plain.contains("Albers"));
    EXPECT_FALSE(plain.contains("4111111111111111"));
    EXPECT_TRUE(exportOnce(true).contains("4111111111111111")) << "the user can still choose it";
    // The field stays hidden after an export that included it, so the next export again leaves it
    // out.
    EXPECT_FALSE(w->tbRechnung->FieldByName("Kreditkarten-Nr.")->Visible()) << "and the next export leaves it out again";
}

// A gross invoice with a discount shows the totals it was made with after the hotel has
// changed to net prices, in the list and in its list print.
TEST_F(RechUebersichtTest, AnInvoiceKeepsItsTotalsWhenTheHotelChangesItsPrices)
{
    newRechnung();
    // A discount of 10 and a save with the flag false.
    R->tbRechnung->FieldByName("Rabatt")->SetAsFloat(10);
    R->AddPositions(0, 0, 0);
    R->Recalc();
    R->SaveRechnung(DMBuchung->tbBuchung, false);
    // The total the list is expected to show: the stored gross less the stored discount.
    const double gesamtBrutto = field("Summe-Brutto") - field("Summe-Rabatt");
    auto listed = [&] {
        open();
        QAbstractItemModel* m = c<TDBGrid>("grdRechnung")->model();
        QStringList values;
        // Saldo, Summe-MwSt, Summe-Netto, Summe-Brutto and Summe-Rabatt of the single invoice.
        for (int col : {6, 10, 11, 12, 13})
            values << m->index(0, col).data().toString();
        QStringList printed;
        TDMDruck::ShowReportDialog() = [&](const QString&, const QString&, const QString&, const QString&, ReportJob& LL) {
            LL.load(QStringLiteral(HOTEL_REPORTS_DIR) + "/Rechnungsliste.lst");
            for (const ReportPage& page : LL.run().pages)
                for (const ReportDrawItem& item : page.items)
                    printed << item.text;
        };
        click("pbListeDrucken");
        // Each call opens and destroys its own window, so the second call reads the list afresh.
        w.reset();
        return std::pair{values, printed};
    };
    const auto [before, printedBefore] = listed();
    const QString brutto = FormatFloat("#,##0.00", gesamtBrutto);
    // Index 3 of the values is column 12, Summe-Brutto, which must begin with the gross less the
    // discount in the pattern "#,##0.00".
    EXPECT_TRUE(before.value(3).startsWith(brutto)) << before.join('|').toStdString();
    EXPECT_TRUE(printedBefore.join('|').contains(brutto)) << printedBefore.join('|').toStdString();
    // From here on the hotel uses net prices; list and print must not change.
    HotelSettings.NettoPreise = true;
    const auto [after, printedAfter] = listed();
    EXPECT_EQ(after, before);
    EXPECT_EQ(printedAfter, printedBefore);
}

// Without the right "307" cancelling and deleting do nothing, also when their handlers are
// called directly past the disabled buttons: no question, the invoice and its sources stay.
TEST_F(RechUebersichtTest, CancelAndDeleteWithoutTheInvoiceRightDoNothingWhenCalledDirectly)
{
    auto anna = std::make_unique<TUser>();
    anna->User = "ANNA";
    AddRight(anna->Rights, "307", "Rechnungen", false);
    ASSERT_TRUE(DM->UserVerwaltung->Users.AddUser(anna));
    ASSERT_TRUE(DMBuchung->tbBuchung->Locate("Nummer", 1));
    const int rnr = billedFinalInvoice();
    login("ANNA");
    open();
    ASSERT_TRUE(w->tbRechnung->Locate("Nummer", rnr));
    // The slots are called by name, past the disabled buttons.
    for (const char* handler : {"on_pbStornieren_clicked", "on_pbLoeschen_clicked"}) {
        ScriptedMessages messages;
        ASSERT_TRUE(QMetaObject::invokeMethod(w.get(), handler)) << handler;
        // No answers are scripted, and none is asked for: no question appears.
        EXPECT_TRUE(messages.Texts().isEmpty()) << handler;
        EXPECT_EQ(shown(), QList<int>{rnr}) << handler;
        EXPECT_EQ(billed(), "2/2/1/1") << handler;
    }
}

// Maximised in the window area of a 1280 x 800 main window, beside its module bar, the list
// shows every column at once with its whole title: no sideways scrolling, amounts and
// dates whole.
TEST_F(RechUebersichtTest, MaximisedAt1280EveryColumnShowsWithItsWholeTitle)
{
    // 30 rows with long names, a long remark, large amounts and a late December time, the widest
    // values the columns are likely to meet.
    for (int i = 0; i < 30; ++i)
        DM->DB->ExecSQL("insert into \"Rechnung.DB\" (\"Nummer\", \"Buch-Nr.\", \"Knd-Nr.\", \"Datum\", \"Bezahlt\", "
                        "\"Bezahlt am\", \"Zahlungsart\", \"Name1\", \"Name2\", \"Summe-Netto\", \"Summe-Brutto\", "
                        "\"Summe-MwSt\", \"Summe-Rabatt\", \"Saldo\", \"Bemerkung\") values (:n, :n, :n, :d, 1, :d, 2, "
                        "'Claudia Müller-Lüdenscheidt', 'Hotelgesellschaft Süd GmbH & Co. KG', 11538.32, 12345.67, "
                        "807.35, 123.45, 12345.67, 'Zahlung per Überweisung bis Monatsende')",
                        {{"n", 10000 + i}, {"d", DateTimeToIso(EncodeDateTime(2026, 12, 28, 23, 58, 0, 0))}});
    QMdiArea area;
    area.resize(1166, 725); // what a 1280 x 800 main window leaves beside its module bar
    area.show();
    open();
    // The window is put into the area as a subwindow and then maximised there.
    QMdiSubWindow* sub = area.addSubWindow(w.get());
    sub->showMaximized();
    // Lets the maximise and the layout take effect before widths are measured.
    QApplication::processEvents();
    auto* grid = c<TDBGrid>("grdRechnung");
    EXPECT_EQ(grid->model()->rowCount(), 30);
    // An empty result is what this test takes as no column cut.
    EXPECT_EQ(testing_support::ColumnsCut(grid), QString());
    // the amounts, dates and numbers show whole; only long names may give way
    for (int col : {0, 1, 2, 3, 6, 8, 10, 11, 12, 13}) {
        const QString text = grid->model()->index(0, col).data().toString();
        EXPECT_GT(grid->columnWidth(col), grid->fontMetrics().horizontalAdvance(text))
            << grid->model()->headerData(col, Qt::Horizontal).toString().toStdString() << " " << text.toStdString();
    }
    ShotWindow(sub, "rechuebersicht-1280.png");
    // Taken out of the area before the area is destroyed at the end of the test, so the area does
    // not delete the window that w still owns.
    area.removeSubWindow(w.get());
}
