// The date picker and the period dialog on the offscreen platform, driven
// through their named controls.
#include "F_Datum.h"
#include "GetZeitraumDlg.h"
#include "SysUtils.h"
#include "TestSupport.h"
#include "ui_F_Datum.h"
#include "ui_GetZeitraumDlg.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QCalendarWidget>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <QToolButton>

#include <functional>

namespace {

using testing_support::ScriptedMessages;

// Runs work on the modal dialog of class T once it is shown; closes any other.
template <class T>
void OnModal(const std::function<void(T*)>& work, bool* seen)
{
    // The work is queued on a zero-delay timer, so the caller must call this first and then open
    // the dialog; the timer then fires inside the dialog's modal event loop. Whatever window is
    // modal at that moment is checked against T. A window of any other class is closed so its
    // modal loop ends instead of hanging the run, and seen then stays false, so the caller's check
    // of seen fails.
    QTimer::singleShot(0, [work, seen] {
        QWidget* modal = QApplication::activeModalWidget();
        if (auto* dialog = qobject_cast<T*>(modal)) {
            *seen = true;
            work(dialog);
        } else if (modal) {
            ADD_FAILURE() << "unexpected window " << modal->metaObject()->className();
            modal->close();
        } else {
            ADD_FAILURE() << "no modal window";
        }
    });
}

// One row of the spin-button test: the start date, how many clicks go to each arrow (all up clicks
// are made before any down click), and the expected selected date together with the exact German
// texts of the month label and the date label.
struct MonthStepCase {
    const char* name;
    QDate start;
    int up;     // clicks on the upper arrow (one month back each)
    int down;   // clicks on the lower arrow (one month forward each)
    QDate expected;
    const char* monthPanel;
    const char* datePanel;
};

// When the start day does not exist in the target month, the day is lowered to that month's last
// day: 31 March 2012 one month back gives 29 February because 2012 is a leap year, and 2013 gives
// 28. TwelveStepsForwardAYear steps one month at a time, so 29 February 2012 stays on the 29th
// through January 2013 and only the last step into February 2013 lowers it to 28.
const MonthStepCase kMonthSteps[] = {
    {"BackFrom31MarchInALeapYear", {2012, 3, 31}, 1, 0, {2012, 2, 29}, "Februar 2012", "Mittwoch, 29 Februar 2012"},
    {"BackFrom31MarchInAnOrdinaryYear", {2013, 3, 31}, 1, 0, {2013, 2, 28}, "Februar 2013", "Donnerstag, 28 Februar 2013"},
    {"BackFromJanuaryToDecember", {2012, 1, 15}, 1, 0, {2011, 12, 15}, "Dezember 2011", "Donnerstag, 15 Dezember 2011"},
    {"ForwardFromDecemberToJanuary", {2012, 12, 31}, 0, 1, {2013, 1, 31}, "Januar 2013", "Donnerstag, 31 Januar 2013"},
    {"ForwardFrom31JanuaryTo28February", {2013, 1, 31}, 0, 1, {2013, 2, 28}, "Februar 2013", "Donnerstag, 28 Februar 2013"},
    {"ForwardFrom31MayTo30June", {2012, 5, 31}, 0, 1, {2012, 6, 30}, "Juni 2012", "Samstag, 30 Juni 2012"},
    // The lowered day stays lowered: back to February and forward again.
    {"ClampedDayIsKept", {2012, 3, 31}, 1, 1, {2012, 3, 29}, "März 2012", "Donnerstag, 29 März 2012"},
    {"TwelveStepsForwardAYear", {2012, 2, 29}, 0, 12, {2013, 2, 28}, "Februar 2013", "Donnerstag, 28 Februar 2013"},
};

class MonthSteps : public ::testing::TestWithParam<MonthStepCase> {};

// The arrows are clicked directly on the shown dialog. A row with both up and down clicks shows
// whether a lowered day is restored on the way back.
TEST_P(MonthSteps, SpinButtonMovesTheMonthAndClampsTheDay)
{
    const MonthStepCase& c = GetParam();
    TDlgDateEdit dlg(nullptr);
    // Datum is set before show(); the expected dates assume the calendar starts on this date.
    dlg.Datum = FromQDate(c.start);
    dlg.show();
    for (int i = 0; i < c.up; ++i)
        dlg.ui->sbUp->click();
    for (int i = 0; i < c.down; ++i)
        dlg.ui->sbDown->click();
    // The shown year and month are checked as well as the selection, so the calendar page must
    // turn with the selected date.
    EXPECT_EQ(dlg.ui->Calendar1->selectedDate(), c.expected);
    EXPECT_EQ(dlg.ui->Calendar1->yearShown(), c.expected.year());
    EXPECT_EQ(dlg.ui->Calendar1->monthShown(), c.expected.month());
    EXPECT_EQ(dlg.ui->pnlMonat->text(), QString::fromUtf8(c.monthPanel));
    EXPECT_EQ(dlg.ui->pnlDatum->text(), QString::fromUtf8(c.datePanel));
}

// The row name becomes the test name suffix, which gtest requires to be unique and made only of
// letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(DatePicker, MonthSteps, ::testing::ValuesIn(kMonthSteps),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(DatePicker, ShowsAGermanMondayFirstCalendarWithoutGridLines)
{
    TDlgDateEdit dlg(nullptr);
    // 1 January 2012 was a Sunday, which the date label must show; the 10:00 time part appears in
    // neither label.
    dlg.Datum = EncodeDateTime(2012, 1, 1, 10, 0, 0, 0);
    dlg.show();
    EXPECT_EQ(dlg.windowTitle(), QStringLiteral("Datum wählen"));
    EXPECT_EQ(dlg.ui->pnlMonat->text(), QStringLiteral("Januar 2012"));
    EXPECT_EQ(dlg.ui->pnlDatum->text(), QStringLiteral("Sonntag, 1 Januar 2012"));
    EXPECT_EQ(dlg.ui->Calendar1->firstDayOfWeek(), Qt::Monday);
    EXPECT_FALSE(dlg.ui->Calendar1->isGridVisible());
    EXPECT_EQ(dlg.ui->Calendar1->locale().language(), QLocale::German);
    EXPECT_EQ(dlg.ui->pbOk->text(), QStringLiteral("Ok"));
    EXPECT_TRUE(dlg.ui->pbOk->isDefault());
    EXPECT_EQ(dlg.ui->pbCancel->text(), QStringLiteral("Abbrechen"));
    EXPECT_EQ(dlg.ui->pbHeute->text(), QStringLiteral("&Heute"));
    // Only Ok is the default button. Cancel and Heute have autoDefault off, so they never take
    // over Enter while they hold focus.
    EXPECT_FALSE(dlg.ui->pbCancel->autoDefault());
    EXPECT_FALSE(dlg.ui->pbHeute->autoDefault());

    // "Heute" goes to today's date.
    SetNowProvider([] { return EncodeDateTime(2013, 7, 20, 9, 15, 0, 0); });
    // The now provider is replaced only around this click and reset with an empty function
    // afterwards, so later code gets the normal clock again. 20 July 2013 was a Saturday, as the
    // label expects.
    dlg.ui->pbHeute->click();
    SetNowProvider({});
    EXPECT_EQ(dlg.ui->Calendar1->selectedDate(), QDate(2013, 7, 20));
    EXPECT_EQ(dlg.ui->pnlDatum->text(), QStringLiteral("Samstag, 20 Juli 2013"));
}

TEST(DatePicker, SelectDateKeepsTheTimeOfDay)
{
    testing_support::ExpectModalWindows modal;
    struct Case {
        const char* name;
        std::function<void(TDlgDateEdit*)> close;
        bool accepted;
    };
    // Every case first moves the selection to 20 May, so only the way the dialog is closed decides
    // whether that pick is written back.
    const auto pick20May = [](TDlgDateEdit* dlg) { dlg->ui->Calendar1->setSelectedDate(QDate(2012, 5, 20)); };
    const Case cases[] = {
        {"Ok", [&](TDlgDateEdit* d) { pick20May(d); d->ui->pbOk->click(); }, true},
        {"Enter on the calendar",
         [&](TDlgDateEdit* d) {
             pick20May(d);
             // Return goes to whichever widget inside the calendar holds focus, or to the calendar
             // itself when none does, so the key arrives where the calendar would receive it.
             QTest::keyClick(d->ui->Calendar1->focusWidget() ? d->ui->Calendar1->focusWidget() : d->ui->Calendar1,
                             Qt::Key_Return);
         },
         true},
        {"Abbrechen", [&](TDlgDateEdit* d) { pick20May(d); d->ui->pbCancel->click(); }, false},
        {"Escape", [&](TDlgDateEdit* d) { pick20May(d); QTest::keyClick(d, Qt::Key_Escape); }, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The value starts at 15 May 18:30. Accepting must change only the date, to 20 May 18:30,
        // and closing without accepting must leave the value as it was.
        TDateTime value = EncodeDateTime(2012, 5, 15, 18, 30, 0, 0);
        bool seen = false;
        QString caption;
        // This is registered before SelectDate because SelectDate blocks in the dialog's modal
        // loop, and the queued callback is what closes the dialog.
        OnModal<TDlgDateEdit>(
            [&](TDlgDateEdit* d) {
                caption = d->windowTitle();
                // The picker opens on the date part of the value passed in, and its caption is the
                // text given to SelectDate.
                EXPECT_EQ(d->ui->Calendar1->selectedDate(), QDate(2012, 5, 15));
                c.close(d);
            },
            &seen);
        EXPECT_EQ(SelectDate(value, QStringLiteral("Anreise wählen")), c.accepted);
        EXPECT_TRUE(seen);
        EXPECT_EQ(caption, QStringLiteral("Anreise wählen"));
        const TDateTime expected = c.accepted ? EncodeDateTime(2012, 5, 20, 18, 30, 0, 0) : EncodeDateTime(2012, 5, 15, 18, 30, 0, 0);
        EXPECT_TRUE(SameDateTime(value, expected)) << FormatDateTime("dd.mm.yyyy hh:nn:ss.zzz", value).toStdString();
    }
}

// ---------------------------------------------------------------- period dialog

struct PeriodCase {
    // withTime switches the dialog to values with hours and minutes, and the typed texts then use
    // the form dd.mm.yyyy hh:nn, as in the WithTimes row.
    const char* name;
    bool withTime;
    const char* typedFrom;   // nullptr: left as shown
    const char* typedTo;
    bool accepted;           // Enter closed the dialog
    TDateTime from, to;      // the dialog's values afterwards
};

// Seconds and milliseconds are always zero here; date-only rows leave hour and minute at their
// default of midnight.
TDateTime D(int y, int m, int d, int h = 0, int n = 0)
{
    return EncodeDateTime(y, m, d, h, n, 0, 0);
}

class PeriodValidation : public ::testing::TestWithParam<PeriodCase> {};

TEST_P(PeriodValidation, EnterReadsTheTextsJustTyped)
{
    const PeriodCase& c = GetParam();
    const TDateTime from0 = c.withTime ? D(2012, 6, 1, 14, 0) : D(2012, 6, 1);
    const TDateTime to0 = c.withTime ? D(2012, 6, 5, 10, 0) : D(2012, 6, 5);
    TdlgGetZeitraum dlg(nullptr, from0, to0, c.withTime);
    dlg.show();
    // The window must be active before typing, so that the focus set below takes effect and the
    // key clicks reach the edits.
    ASSERT_TRUE(QTest::qWaitForWindowActive(&dlg));
    ScriptedMessages messages;
    // Only rejected rows queue an Ok answer, for the single message box they expect. Accepted rows
    // queue none and must produce no message at all.
    if (!c.accepted)
        messages.Answer(mrOk);
    // Type into the edits and press Enter in the last one typed, without leaving it.
    QLineEdit* last = dlg.ui->edVon;
    // The edits are typed in order, start first. selectAll makes the typed text replace the shown
    // date instead of being added to it, and a nullptr text leaves that edit as shown.
    for (auto [edit, text] : {std::pair{dlg.ui->edVon, c.typedFrom}, std::pair{dlg.ui->edBis, c.typedTo}}) {
        if (!text)
            continue;
        edit->setFocus();
        edit->selectAll();
        QTest::keyClicks(edit, QString::fromUtf8(text));
        last = edit;
    }
    // Focus stays in the edit that was typed last, so no leave-the-edit check runs; the test thus
    // shows that Enter alone reads and validates the texts just typed.
    last->setFocus();
    QTest::keyClick(last, Qt::Key_Return);

    // An accepted row must end with Accepted and a hidden dialog. A rejected row keeps the dialog
    // open with its result not Accepted.
    EXPECT_EQ(dlg.result() == QDialog::Accepted, c.accepted);
    EXPECT_EQ(dlg.isVisible(), !c.accepted);
    if (c.accepted)
        EXPECT_TRUE(messages.Texts().isEmpty());
    else
        EXPECT_EQ(messages.Texts(), QStringList{QStringLiteral("Bitte ein gültiges Datum eingeben.")});
    EXPECT_TRUE(SameDateTime(dlg.DateFrom, c.from)) << FormatDateTime("dd.mm.yyyy hh:nn", dlg.DateFrom).toStdString();
    EXPECT_TRUE(SameDateTime(dlg.DateTo, c.to)) << FormatDateTime("dd.mm.yyyy hh:nn", dlg.DateTo).toStdString();
}

// EndBeforeStartBecomesTheStart types 20.05.2012, which is before the 01.06.2012 start, so both
// values end up as 1 June. In BadEndKeepsTheEnd the valid start 02.06.2012 is taken, but the
// unreadable end leaves 5 June. 32.06.2012 fails because June has no 32nd day.
const PeriodCase kPeriods[] = {
    {"FreshEndWithoutLeavingTheEdit", false, nullptr, "09.06.2012", true, D(2012, 6, 1), D(2012, 6, 9)},
    {"FreshStartAndEnd", false, "02.07.2012", "04.07.2012", true, D(2012, 7, 2), D(2012, 7, 4)},
    {"EndBeforeStartBecomesTheStart", false, nullptr, "20.05.2012", true, D(2012, 6, 1), D(2012, 6, 1)},
    {"OneDayPeriod", false, nullptr, "01.06.2012", true, D(2012, 6, 1), D(2012, 6, 1)},
    {"WithTimes", true, "02.06.2012 09:15", "03.06.2012 11:45", true, D(2012, 6, 2, 9, 15), D(2012, 6, 3, 11, 45)},
    {"BadStartKeepsBoth", false, "32.06.2012", nullptr, false, D(2012, 6, 1), D(2012, 6, 5)},
    {"BadEndKeepsTheEnd", false, "02.06.2012", "ab", false, D(2012, 6, 2), D(2012, 6, 5)},
};

INSTANTIATE_TEST_SUITE_P(PeriodDialog, PeriodValidation, ::testing::ValuesIn(kPeriods),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(PeriodDialog, LeavingTheEndEditPullsAnEarlierEndToTheStart)
{
    TdlgGetZeitraum dlg(nullptr, D(2012, 6, 1), D(2012, 6, 5), false);
    dlg.show();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&dlg));
    EXPECT_EQ(dlg.windowTitle(), QStringLiteral("Zeitraum festlegen"));
    EXPECT_EQ(dlg.ui->Label1->text(), QStringLiteral("Bitte legen Sie den Zeitraum fest:"));
    EXPECT_EQ(dlg.ui->edVon->text(), QStringLiteral("01.06.2012"));
    EXPECT_TRUE(dlg.ui->pbOk->isDefault());
    EXPECT_FALSE(dlg.ui->pbCancel->autoDefault());

    // Tab leaves the end edit. The typed 28.05.2012 is before the 01.06.2012 start, so both the
    // edit text and DateTo are pulled up to 1 June.
    dlg.ui->edBis->setFocus();
    dlg.ui->edBis->selectAll();
    QTest::keyClicks(dlg.ui->edBis, QStringLiteral("28.05.2012"));
    QTest::keyClick(dlg.ui->edBis, Qt::Key_Tab);
    EXPECT_EQ(dlg.ui->edBis->text(), QStringLiteral("01.06.2012"));
    EXPECT_TRUE(SameDateTime(dlg.DateTo, D(2012, 6, 1)));

    // A bad start reported on leaving it; the focus goes back to the edit.
    ScriptedMessages messages;
    messages.Answer(mrOk);
    dlg.ui->edVon->setFocus();
    dlg.ui->edVon->selectAll();
    // Month 13 does not exist. The message is shown when Tab leaves the edit, focus returns to the
    // start edit, and DateFrom keeps 1 June.
    QTest::keyClicks(dlg.ui->edVon, QStringLiteral("1.13.2012"));
    QTest::keyClick(dlg.ui->edVon, Qt::Key_Tab);
    EXPECT_EQ(messages.Texts(), QStringList{QStringLiteral("Bitte ein gültiges Datum eingeben.")});
    EXPECT_TRUE(dlg.ui->edVon->hasFocus());
    EXPECT_TRUE(SameDateTime(dlg.DateFrom, D(2012, 6, 1)));
}

TEST(PeriodDialog, DateButtonPicksKeepTheTimeAndSelectZeitraumWritesBack)
{
    testing_support::ExpectModalWindows modal;
    TDateTime from = D(2012, 5, 15, 18, 30);
    TDateTime to = D(2012, 5, 16, 10, 0);
    bool seenPeriod = false;
    bool seenPicker = false;
    QString pickerCaption;
    QString shownFrom;
    OnModal<TdlgGetZeitraum>(
        [&](TdlgGetZeitraum* dlg) {
            // The picker handler is registered inside the period dialog's callback, so its timer
            // fires in the picker's modal loop, which pbVonDatum's click opens. That click returns
            // only after the picker has closed.
            OnModal<TDlgDateEdit>(
                [&](TDlgDateEdit* picker) {
                    pickerCaption = picker->windowTitle();
                    picker->ui->Calendar1->setSelectedDate(QDate(2012, 5, 20));
                    picker->ui->pbOk->click();
                },
                &seenPicker);
            dlg->ui->pbVonDatum->click();
            // After the pick, the start edit shows 20 May with the old 18:30 time kept.
            shownFrom = dlg->ui->edVon->text();
            dlg->ui->pbOk->click();
        },
        &seenPeriod);
    // On Ok, SelectZeitraum writes both values back. The end, 16 May 10:00, lies before the new
    // start of 20 May 18:30, so it is raised to the start.
    EXPECT_TRUE(SelectZeitraum(nullptr, from, to, true));
    EXPECT_TRUE(seenPeriod);
    EXPECT_TRUE(seenPicker);
    EXPECT_EQ(pickerCaption, QStringLiteral("Startdatum wählen"));
    EXPECT_EQ(shownFrom, QStringLiteral("20.05.2012 18:30"));
    EXPECT_TRUE(SameDateTime(from, D(2012, 5, 20, 18, 30)));
    // The end before the new start became the start.
    EXPECT_TRUE(SameDateTime(to, D(2012, 5, 20, 18, 30)));

    // Cancelled: nothing written back.
    OnModal<TdlgGetZeitraum>([](TdlgGetZeitraum* dlg) { dlg->ui->pbCancel->click(); }, &seenPeriod);
    TDateTime from2 = D(2012, 1, 1);
    TDateTime to2 = D(2012, 1, 2);
    // A cancelled dialog returns false and leaves both variables passed by the caller unchanged.
    EXPECT_FALSE(SelectZeitraum(nullptr, from2, to2, false));
    EXPECT_TRUE(SameDateTime(from2, D(2012, 1, 1)));
    EXPECT_TRUE(SameDateTime(to2, D(2012, 1, 2)));
}

} // namespace
