// The planning board on the offscreen platform: bars from the database, clicks, group
// selection, the pop-up menu, dragging and dropping, the refresh from other windows and
// the drawn picture.
#include "BuchungFixture.h"
#include "BuchungForm.h"
#include "DlgPlandruck.h"
#include "DruckModul_ReportEdit.h"
#include "TelGebLink.h"
#include "TelGebSpy.h"
#include "InfoWnd.h"
#include "PlanDruck.h"
#include "PlanGrid.h"
#include "QStringPrint.h"
#include "ReportPrinting.h"
#include "SecondProcess.h"
#include "ShotWindow.h"
#include "StammSuche.h"
#include "SysUtils.h"
#include "UserVerw.h"
#include "WhenShown.h"

#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QElapsedTimer>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMouseEvent>
#include <QPointer>
#include <QPrinter>
#include <QProcess>
#include <QPushButton>
#include <QScopeGuard>
#include <QStandardPaths>
#include <QTimer>

#include <memory>

using testing_support::ScriptedMessages;

namespace {

// Fixture for the planning-board tests: it pins the clock, logs a user in, and keeps the static
// check-in hook so that each test starts from the same state. Its helpers compute bar geometry
// from the board itself and send mouse events straight to the grid's viewport.
class BoardTest : public BuchungFixture {
protected:
    void SetUp() override
    {
        BuchungFixture::SetUp();
        if (HasFatalFailure())
            return;
        // The whole file rests on this fixed "now" of 5.3.2026 12:00. The board opens on 1.3. to
        // 2.4. around it, and every At(...) date below is placed relative to that period.
        SetNowProvider([] { return EncodeDateTime(2026, 3, 5, 12, 0, 0, 0); });
        // The tests that need all entries enabled rely on this login; loginWithout switches to a
        // restricted user, and a test that loops logs back in as ADMIN itself.
        login("ADMIN");
        // GroupCheckIn is a static hook that tests replace with a lambda capturing locals. It is
        // saved here and put back in TearDown, so a replacement never outlives its test.
        m_groupCheckIn = TfrmBuchung::GroupCheckIn;
    }

    void TearDown() override
    {
        // board is a QPointer, so it is already null when a test deleted the board itself;
        // deleting null does nothing, so this line is harmless either way.
        delete board;
        board = nullptr;
        // Restored before the base TearDown, so the next test never sees a lambda that refers to a
        // finished test's stack.
        TfrmBuchung::GroupCheckIn = m_groupCheckIn;
        // SetUp can return early after a fatal failure, and TearDown still runs, so DM is checked
        // before use.
        if (DM)
            DM->UserVerwaltung->CurrentUser = nullptr;
        SetNowProvider(nullptr);
        BuchungFixture::TearDown();
    }

    void login(const QString& name) { DM->UserVerwaltung->CurrentUser = DM->UserVerwaltung->Users.FindUser(name); }

    // A user with every right but these.
    void loginWithout(const QStringList& denied)
    {
        auto user = std::make_unique<TUser>();
        // The name carries the denied ids, e.g. {"303", "304", "305"} gives "KARL303304305". A
        // second call with the same set finds that user and does not add another one.
        const QString name = "KARL" + denied.join(QString()); // one user for each set of rights
        user->User = name;
        for (const QString& id : denied)
            AddRight(user->Rights, id, QString(), false);
        if (!DM->UserVerwaltung->Users.FindUser(name))
            DM->UserVerwaltung->Users.AddUser(user);
        login(name);
    }

    void open()
    {
        // Shown and run through the event loop before any test reads geometry, so the grid has its
        // real size when rectangles and x positions are computed.
        board = new TfrmBuchung(nullptr);
        board->resize(1100, 800);
        board->show();
        QApplication::processEvents();
    }

    QWidget* viewport() { return board->Grid()->viewport(); }

    // Looks a bar up by booking number and room; the tests compare the result with nullptr to
    // check whether a bar is on the board.
    TZeitItem* bar(int buchNr, int zimmerNr) { return board->Model().FindBar(buchNr, zimmerNr); }

    TRect rectOf(TZeitItem* b)
    {
        // LayoutBar places the bar in its cell before GetBarRect is read, so the rectangle matches
        // the current cell size and not an earlier layout.
        const TRect cell = board->BarCellRect(b);
        board->LayoutBar(b, cell);
        return board->GetBarRect(b);
    }

    QPoint centre(TZeitItem* b)
    {
        const TRect r = rectOf(b);
        // Integer midpoint, e.g. Left 100 and Right 201 give x 150.
        return {(r.Left + r.Right) / 2, (r.Top + r.Bottom) / 2};
    }

    void mouse(QEvent::Type type, QPoint pos, Qt::MouseButton button = Qt::LeftButton, Qt::KeyboardModifiers mods = {})
    {
        // Qt reports no triggering button for a move. Press and move report the given button as
        // held, and a release reports it as no longer held, as a real mouse would.
        const Qt::MouseButton b = type == QEvent::MouseMove ? Qt::NoButton : button;
        const Qt::MouseButtons held = type == QEvent::MouseButtonRelease ? Qt::NoButton : Qt::MouseButtons(button);
        // The global position is mapped from the viewport, so handlers that read either position
        // see the same point.
        QMouseEvent e(type, QPointF(pos), viewport()->mapToGlobal(QPointF(pos)), b, held, mods);
        // sendEvent delivers at once, so the board has handled the event when mouse() returns and
        // the test can check the result on the next line.
        QApplication::sendEvent(viewport(), &e);
    }

    void click(TZeitItem* b, Qt::MouseButton button = Qt::LeftButton, Qt::KeyboardModifiers mods = {})
    {
        // Press and release at the same point with no move between them, so the board sees a click
        // and never a drag.
        const QPoint p = centre(b);
        mouse(QEvent::MouseButtonPress, p, button, mods);
        mouse(QEvent::MouseButtonRelease, p, button, mods);
    }

    void drag(QPoint from, QPoint to)
    {
        // The first move has no button held and puts the pointer over the start point before the
        // press. The midway move has the left button held, so the board sees a drag across the
        // distance before the final move and the release.
        mouse(QEvent::MouseMove, from, Qt::NoButton);
        mouse(QEvent::MouseButtonPress, from);
        mouse(QEvent::MouseMove, QPoint((from.x() + to.x()) / 2, (from.y() + to.y()) / 2));
        mouse(QEvent::MouseMove, to);
        mouse(QEvent::MouseButtonRelease, to);
    }

    // The x of a date-time on the axis.
    int x(TDateTime d) { return board->DateToX(d); }
    int rowCentre(int row)
    {
        // Column 1 is the time area. Grid row 0 lies above the plan rows, so model row i is grid
        // row i + 1; that is why the grid has one row more than the model.
        const TRect cell = board->Grid()->CellRect(1, row);
        return (cell.Top + cell.Bottom) / 2;
    }

    // Found by object name among the popup menu's children, so the tests can trigger an entry or
    // read its state without opening the menu.
    QAction* action(const char* name) { return board->PopupMenu()->findChild<QAction*>(name); }

    // Opens the board on the occupancy of room 101 from 10.3. 14:00 to 12.3. 10:00 and clicks it.
    TZeitItem* openOnOneBar()
    {
        // Kept in the fixture's nr, so tests that use this helper can look the bar up again with
        // bar(nr, 101).
        nr = newBuchung(1);
        addBelegung(101, At(10, 3, 14), At(12, 3, 10));
        open();
        TZeitItem* b = bar(nr, 101);
        click(b);
        return b;
    }

    // The occupancies of a booking deleted by another workstation, a process of its own.
    void deleteElsewhere(int buchNr)
    {
        // The delete runs in a separate process against the same database directory, so the change
        // comes from a connection other than the board's. The helper waits for that process to
        // report "DONE".
        testing_support::SecondProcess other(QStringLiteral(DB_SECOND_PROCESS),
                                             {"sql", dir, QString("delete from \"BELEGUNG.DB\" where \"Buch-Nr.\" = %1").arg(buchNr)},
                                             "DONE");
        // An ASSERT inside a void helper returns only from the helper, so the calling test goes
        // on; the failure is still recorded.
        ASSERT_TRUE(other.Ready()) << other.FirstLine().toStdString() << other.Errors().toStdString();
        // The reply must be exactly "DONE 1".
        EXPECT_EQ(other.FirstLine(), "DONE 1");
    }

    // Sets a flag of the current occupancy and of its row in the database.
    void setFlag(const char* field)
    {
        // Edit, set and Post write the flag into the table row that tbBelegung stands on at this
        // moment.
        B->tbBelegung->Edit();
        B->tbBelegung->FieldByName(field)->SetAsBoolean(true);
        B->tbBelegung->Post();
    }

    // A QPointer, so deleting the board in a loop or closing it leaves a null here rather than a
    // dangling pointer.
    QPointer<TfrmBuchung> board;
    // Set by openOnOneBar and read by the tests built on it.
    int nr = 0;
    std::function<bool(QWidget*, const QList<TBelegKey>&)> m_groupCheckIn;
};

} // namespace

TEST_F(BoardTest, OpensAroundTodayAndShowsWhatEndsFromTheStart)
{
    // This occupancy ends on 28.2. at 10:00, before the shown period begins on 1.3., so it must
    // not become a bar.
    newBuchung(1);
    addBelegung(101, At(1, 2), At(28, 2, 10)); // ended before the period
    const int nr = newBuchung(1);
    // This one runs from 27.2. to 2.3. and overlaps the period's start, so it is the only bar.
    addBelegung(102, At(27, 2, 14), At(2, 3, 10));
    open();
    EXPECT_EQ(board->windowTitle(), "Belegungsplan / Buchungsinformation");
    EXPECT_DOUBLE_EQ(board->PeriodFrom(), At(1, 3));
    EXPECT_DOUBLE_EQ(board->PeriodTo(), At(2, 4));
    EXPECT_EQ(board->findChild<QLineEdit*>("vonEdit")->text(), "01.03.2026");
    EXPECT_EQ(board->findChild<QLineEdit*>("bisEdit")->text(), "02.04.2026");
    // The model has four rows and the grid has five: one grid row lies above the room rows.
    EXPECT_EQ(board->Model().RowCount(), 4);
    EXPECT_EQ(board->Grid()->RowCount(), 5);
    EXPECT_EQ(board->Model().BarCount(), 1);
    EXPECT_NE(bar(nr, 102), nullptr);
    // the booking module's current occupancy is the current bar
    EXPECT_EQ(board->CurrentBar(), bar(nr, 102));

    board->ScrollPeriod(false);
    // Forward by one step: the period is 32 days long (1.3. to 2.4.) and moves by two days, so it
    // now starts on 3.3.
    EXPECT_DOUBLE_EQ(board->PeriodFrom(), At(3, 3)); // 32 days: steps of 2
    board->findChild<QPushButton*>("btnToday")->click();
    // "Heute" brings the start back to 1.3., the first period around the fixed now, and updates
    // the date edit with it.
    EXPECT_DOUBLE_EQ(board->PeriodFrom(), At(1, 3));
    EXPECT_EQ(board->findChild<QLineEdit*>("vonEdit")->text(), "01.03.2026");
}

TEST_F(BoardTest, ScrollingBackLoadsOnceAndShowsNoBarTwice)
{
    const int early = newBuchung(1);
    // One occupancy before the start period, one inside it and one after it, so loading in each
    // direction can be checked.
    addBelegung(101, At(24, 2), At(26, 2));
    const int now = newBuchung(1);
    addBelegung(101, At(2, 3), At(4, 3));
    const int later = newBuchung(1);
    addBelegung(102, At(5, 4), At(7, 4)); // after the period shown at the start
    open();
    EXPECT_EQ(board->Model().BarCount(), 1);
    board->ScrollPeriod(true);
    board->ScrollPeriod(true);
    board->ScrollPeriod(true);
    // Three steps back of two days each: 1.3. to 27.2. to 25.2. to 23.2.
    EXPECT_DOUBLE_EQ(board->PeriodFrom(), At(23, 2));
    // The occupancy from 24.2. to 26.2. is added, and the one already shown in March is not added
    // a second time, so there are two bars.
    EXPECT_EQ(board->Model().BarCount(), 2);
    EXPECT_NE(bar(early, 101), nullptr);
    for (int i = 0; i < 6; ++i)
        board->ScrollPeriod(false);
    // Six steps forward from 23.2. reach 7.3.; with 32 days the period then ends on 8.4., which
    // takes in the occupancy from 5.4. to 7.4.
    EXPECT_DOUBLE_EQ(board->PeriodTo(), At(8, 4));
    EXPECT_EQ(board->Model().BarCount(), 3); // forward past what the start loaded
    EXPECT_NE(bar(now, 101), nullptr);
    EXPECT_NE(bar(later, 102), nullptr);
}

// Holding ">>" or "<<": every step is painted before the loop's pause, so that the user sees
// the board move step by step; the release ends the loop and the edits show the period.
TEST_F(BoardTest, HeldScrollButtonPaintsEveryStep)
{
    open();
    // The delay is static. The scope guard restores it even when an ASSERT leaves the test early,
    // so later tests keep the normal pause.
    const auto restore = qScopeGuard([delay = TfrmBuchung::ScrollDelayMs] { TfrmBuchung::ScrollDelayMs = delay; });
    TfrmBuchung::ScrollDelayMs = 30;
    struct PaintedPeriods : QObject {
        TfrmBuchung* board;
        QList<TDateTime> periods;
        explicit PaintedPeriods(TfrmBuchung* b) : board(b) {}
        bool eventFilter(QObject*, QEvent* event) override
        {
            // A start date is recorded only when it differs from the last one recorded, so
            // repeated paints of the same period count once, and periods holds one entry per step.
            if (event->type() == QEvent::Paint && (periods.isEmpty() || periods.last() != board->PeriodFrom()))
                periods << board->PeriodFrom();
            return false;
        }
    };
    for (const char* name : {"btnVor", "btnZurueck"}) {
        SCOPED_TRACE(name);
        auto* button = board->findChild<QPushButton*>(name);
        const TDateTime start = board->PeriodFrom();
        // Two days per step for the 32-day period, negative for "<<".
        const double step = std::string(name) == "btnVor" ? 2 : -2; // 32 days: steps of 2
        PaintedPeriods painted(board);
        viewport()->installEventFilter(&painted);
        const QPointF at(button->width() / 2.0, button->height() / 2.0);
        QMouseEvent press(QEvent::MouseButtonPress, at, button->mapToGlobal(at), Qt::LeftButton, Qt::LeftButton, {});
        // held until the third step: the loop runs the message loop in its pauses, where the
        // release arrives as the user's does
        QTimer hold;
        // The timer fires inside the scroll loop's own event processing. It waits for the third
        // step, stops itself, then sends the release to the button as a real release would arrive.
        QObject::connect(&hold, &QTimer::timeout, [&] {
            if (board->PeriodFrom() != start + 3 * step)
                return;
            hold.stop();
            QMouseEvent release(QEvent::MouseButtonRelease, at, button->mapToGlobal(at), Qt::LeftButton, Qt::NoButton, {});
            QApplication::sendEvent(button, &release);
        });
        hold.start(2);
        // Only the press is sent here; the release comes from the timer above.
        QApplication::sendEvent(button, &press);
        QElapsedTimer timer;
        timer.start();
        // Waits until the timer has stopped and the date edit shows the final period, but no
        // longer than 10 seconds, so a loop that never ends fails the test and does not hang it.
        while ((hold.isActive() || board->findChild<QLineEdit*>("vonEdit")->text() != DateToStr(board->PeriodFrom())) &&
               timer.elapsed() < 10000)
            QApplication::processEvents(QEventLoop::AllEvents, 5);
        EXPECT_DOUBLE_EQ(board->PeriodFrom(), start + 3 * step);
        viewport()->removeEventFilter(&painted);
        ASSERT_GE(painted.periods.size(), 3);
        // The three steps must have been painted one after the other. Any paint from before the
        // first step is skipped by starting the comparison at start + step.
        EXPECT_EQ(painted.periods.mid(painted.periods.indexOf(start + step), 3),
                  (QList<TDateTime>{start + step, start + 2 * step, start + 3 * step}));
        EXPECT_EQ(board->findChild<QLineEdit*>("vonEdit")->text(), DateToStr(board->PeriodFrom()));
    }
}

TEST_F(BoardTest, LeavingTheEndBeforeTheStartTakesOneDay)
{
    open();
    auto* von = board->findChild<QLineEdit*>("vonEdit");
    auto* bis = board->findChild<QLineEdit*>("bisEdit");
    von->setText("10.03.2026");
    // Moving focus to the end edit leaves the start edit, which takes 10.3. as the start.
    bis->setFocus();
    bis->setText("05.03.2026");
    // Leaving the end edit with 5.3., which lies before the start, makes the board set the end to
    // start + 1 day, which is 11.3.
    von->setFocus();
    QApplication::processEvents();
    EXPECT_DOUBLE_EQ(board->PeriodFrom(), At(10, 3));
    EXPECT_DOUBLE_EQ(board->PeriodTo(), At(11, 3));
    EXPECT_EQ(bis->text(), "11.03.2026");
}

TEST_F(BoardTest, ClickMakesTheOccupancyCurrentAndGroupSelectionSurvivesARebuild)
{
    int nr[4];
    for (int i = 0; i < 4; ++i) {
        // Rooms 101, 102 and 103 for i 0 to 2, and 104 for i = 3. Each occupancy lasts two days
        // and starts one day after the previous one, and the first argument alternates between 1
        // and 2.
        nr[i] = newBuchung(1 + i % 2);
        addBelegung(101 + (i == 3 ? 3 : i), At(2 + i, 3), At(4 + i, 3));
    }
    const int rooms[4] = {101, 102, 103, 104};
    open();
    ScriptedMessages messages;
    click(bar(nr[1], 102));
    // A plain click also moves the booking module's tables to that booking and that room, which
    // later commands work on.
    EXPECT_EQ(B->tbBuchung->FieldByName("Nummer")->AsInteger(), nr[1]);
    EXPECT_EQ(B->tbBelegung->FieldByName("Zimmer-Nr.")->AsInteger(), 102);
    EXPECT_EQ(board->CurrentBar(), bar(nr[1], 102));

    for (int i = 0; i < 3; ++i)
        click(bar(nr[i], rooms[i]), Qt::LeftButton, Qt::ControlModifier);
    // Control-clicking a bar that is already selected does not add it again, so the count stays at
    // three.
    click(bar(nr[0], 101), Qt::LeftButton, Qt::ControlModifier); // twice: listed once
    EXPECT_TRUE(board->GroupMode());
    EXPECT_EQ(board->Selection().size(), 3);
    EXPECT_TRUE(action("mnuSammelCheckIn")->isVisible());
    EXPECT_FALSE(action("mnuCheckIn")->isVisible());

    // a right click never asks; a plain click asks, No keeps the selection
    click(bar(nr[3], 104), Qt::RightButton);
    EXPECT_TRUE(messages.Texts().isEmpty());
    // The queued No is the answer the next question receives.
    messages.Answer(mrNo);
    click(bar(nr[3], 104));
    EXPECT_EQ(messages.Texts().join("|").toStdString(), "Es befinden sich Reservierungen in der Sammelauswahl.\n"
                                                        "Soll die Sammelauswahl jetzt verworfen werden?");
    EXPECT_EQ(board->Selection().size(), 3);
    // With No, the selection stays, but the clicked bar still becomes the current bar.
    EXPECT_EQ(board->CurrentBar(), bar(nr[3], 104));

    // a full build frees every bar; the group command still gets the three occupancies
    board->BuildPlan(true);
    QList<TBelegKey> got;
    // The hook stands in for the real group check-in dialog. It stores the keys it was given and
    // reports success.
    TfrmBuchung::GroupCheckIn = [&](QWidget*, const QList<TBelegKey>& keys) {
        got = keys;
        return true;
    };
    action("mnuSammelCheckIn")->trigger();
    ASSERT_EQ(got.size(), 3);
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(got[i], (TBelegKey{nr[i], 1 + i % 2, rooms[i]}));
    // After the command succeeds, the board empties the selection and leaves group mode.
    EXPECT_TRUE(board->Selection().isEmpty());
    EXPECT_FALSE(board->GroupMode());
}

TEST_F(BoardTest, PopupEntriesFollowStateAndRights)
{
    const int nr = newBuchung(1);
    addBelegung(101, At(2, 3), At(4, 3));
    // The occupancy is checked in before the board opens, so check-out is possible and check-in is
    // not.
    B->tbBelegung->Edit();
    B->tbBelegung->FieldByName("Checked_In")->SetAsBoolean(true);
    B->tbBelegung->Post();
    // A user without right 304, which the later test shows is the check-in right.
    loginWithout({"304"});
    open();
    click(bar(nr, 101));
    // The menu is prepared twice; the states must be the same after the second preparation as
    // after the first.
    for (int i = 0; i < 2; ++i)
        emit board->PopupMenu()->aboutToShow();
    EXPECT_FALSE(action("mnuCheckIn")->isEnabled());
    EXPECT_TRUE(action("mnuCheckOut")->isEnabled());
    // A single plain click makes no group, so the group entry stays disabled.
    EXPECT_FALSE(action("mnuSammelCheckIn")->isEnabled());
}

TEST_F(BoardTest, DraggedToAnotherRoomTheOccupancyMovesWithGuestsAndServices)
{
    const int nr = newBuchung(1);
    addBelegung(101, At(6, 3, 14), At(9, 3, 10));
    const int gast = addGast("Albers");
    const int lst = addLeistung(true, gast);
    open();
    TZeitItem* b = bar(nr, 101);
    click(b);
    const QPoint from = centre(b);
    // Horizontal offset of 1.5 days in pixels (2.3. 12:00 minus 1.3. 0:00) at the height of grid
    // row 2, the row of room 102.
    const QPoint to(from.x() + x(At(2, 3, 12)) - x(At(1, 3)), rowCentre(2)); // 1.5 days on, row of 102
    ScriptedMessages messages;
    messages.Answer(mrYes);
    // while dragging, the info window shows the ghost's period
    auto* info = board->findChild<TfrmInfo*>("InfoWindow");
    ASSERT_NE(info, nullptr);
    mouse(QEvent::MouseButtonPress, from);
    // A small move first, then the move to the target, so the drag starts before the ghost reaches
    // its place.
    mouse(QEvent::MouseMove, QPoint(from.x() + 5, from.y()));
    mouse(QEvent::MouseMove, to);
    EXPECT_TRUE(info->isVisible());
    // The 1.5 days are cut to one whole day, so 6.3. to 9.3. is shown as 7.3. to 10.3.
    EXPECT_EQ(info->findChild<QLabel*>("Label1")->text(), "07.03.2026 bis 10.03.2026");
    mouse(QEvent::MouseButtonRelease, to);
    EXPECT_FALSE(info->isVisible());
    EXPECT_EQ(messages.Texts(), QStringList{"Soll die Belegung von Zimmer 101 auf Zimmer 102 umgebucht werden?"});
    // Room and dates change together: the times of day 14:00 and 10:00 are kept and both dates
    // move by one day.
    EXPECT_EQ(rows("select \"Zimmer-Nr.\", \"Belegt von\", \"Belegt bis\" from \"BELEGUNG.DB\""),
              QStringList{"102|07.03.2026 14:00|10.03.2026 10:00"});
    // The guest and the service move to the new room along with the occupancy.
    EXPECT_EQ(rows("select \"Zimmer-Nr.\", \"Name\" from \"WOHNT.DB\""), QStringList{"102|Albers"});
    EXPECT_EQ(rows("select \"Zimmer-Nr.\" from \"LstStd.DB\""), QStringList{"102"});
    Q_UNUSED(lst);
    // the bar moved to the row of 102 with the new period, shown once
    EXPECT_EQ(bar(nr, 101), nullptr);
    // The same bar object now sits in the row of 102, and no second copy is left in 101.
    ASSERT_EQ(bar(nr, 102), b);
    EXPECT_DOUBLE_EQ(b->BelegtVon, At(7, 3, 14));
    EXPECT_TRUE(b->Visible);
    EXPECT_EQ(board->Model().BarCount(), 1);
}

// A move the database refuses after the user confirmed it, by dragging or by "Umbuchen": the
// user is told why, nothing is stored, and the board shows the rooms as stored.
TEST_F(BoardTest, AMoveTheDatabaseRefusesIsReportedWithItsCause)
{
    const struct {
        const char* what;
        int target;
        bool lockedElsewhere; // another workstation has the occupancy in edit
        const char* cause;
    } failures[] = {
        {"the booking holds the new room", 102, false, "Die Buchung hat Zimmer 102 bereits."},
        {"another workstation edits the occupancy", 104, true, "Der Datensatz ist durch einen anderen Benutzer gesperrt."},
    };
    const int buchNr = newBuchung(1);
    addBelegung(101, At(6, 3, 14), At(9, 3, 10));
    addBelegung(102, At(20, 3, 14), At(22, 3, 10));
    const QString belegung = "select \"Zimmer-Nr.\", \"Belegt von\", \"Belegt bis\" from \"BELEGUNG.DB\" order by 1";
    // What is stored before any attempt; every round must leave exactly these two rows.
    const QStringList stored = rows(belegung);
    ASSERT_EQ(stored.size(), 2);
    for (const bool byDrag : {true, false}) {
        for (const auto& f : failures) {
            SCOPED_TRACE(std::string(f.what) + (byDrag ? ", dragged" : ", Umbuchen"));
            open();
            TZeitItem* b = bar(buchNr, 101);
            ASSERT_NE(b, nullptr);
            click(b);
            int targetRow = 0;
            // Searches the model for the target room; the grid row is the model row + 1.
            for (int i = 0; i < board->Model().RowCount(); ++i)
                if (board->Model().Row(i)->ZimmerNr == f.target)
                    targetRow = i + 1;
            ASSERT_GT(targetRow, 0);
            std::unique_ptr<testing_support::SecondProcess> other;
            if (f.lockedElsewhere) {
                // Started before the message answers are queued, so the lock is held while the
                // board tries to store the move.
                other = std::make_unique<testing_support::SecondProcess>(
                    QStringLiteral(DB_SECOND_PROCESS), QStringList{"lock", dir, "BELEGUNG", QString::number(buchNr)});
                ASSERT_TRUE(other->Ready()) << other->FirstLine().toStdString() << other->Errors().toStdString();
            }
            ScriptedMessages messages;
            // Answers are used in order: Yes to the question, then Cancel to the error message
            // that follows.
            messages.Answer(mrYes).Answer(mrCancel);
            QString question;
            if (byDrag) {
                // A straight vertical drag, so only the room changes and the period stays as it
                // is.
                drag(centre(b), QPoint(centre(b).x(), rowCentre(targetRow)));
                question = QString("Soll die Belegung von Zimmer 101 auf Zimmer %1 umgebucht werden?").arg(f.target);
            } else {
                testing_support::ExpectModalWindows search;
                // Fills in the room search dialog as soon as it is shown: it enters the target
                // number, searches and confirms.
                testing_support::WhenShown<TdlgZimmerSuche>([&f](TdlgZimmerSuche* dlg) {
                    dlg->findChild<QLineEdit*>("edNummer")->setText(QString::number(f.target));
                    dlg->findChild<QPushButton*>("pbSuchen")->click();
                    dlg->findChild<QPushButton*>("pbOk")->click();
                });
                action("mnuUmbuchen")->trigger();
                question = "Soll die Belegung von Zimmer 101 auf ein anderes Zimmer umgebucht werden?";
            }
            EXPECT_EQ(messages.Texts(),
                      (QStringList{question, QString("Die Belegung von Zimmer 101 konnte nicht auf Zimmer %1 umgebucht "
                                                     "werden:\n%2").arg(f.target).arg(f.cause)}));
            // The second message must be an error and not a question.
            EXPECT_EQ(messages.Shown().value(1).type, mtError);
            // Destroying the second process before the database is read back, so the following
            // checks run without it.
            other.reset();
            EXPECT_EQ(rows(belegung), stored);
            // No row for room 104 was written, in either failure and by either path.
            EXPECT_EQ(rows("select count(*) from \"BELEGUNG.DB\" where \"Zimmer-Nr.\" = 104"), QStringList{"0"});
            // the bars as stored
            b = bar(buchNr, 101);
            ASSERT_NE(b, nullptr);
            EXPECT_DOUBLE_EQ(b->BelegtVon, At(6, 3, 14));
            EXPECT_TRUE(b->Visible);
            ASSERT_NE(bar(buchNr, 102), nullptr);
            EXPECT_DOUBLE_EQ(bar(buchNr, 102)->BelegtVon, At(20, 3, 14));
            EXPECT_EQ(bar(buchNr, 104), nullptr);
            EXPECT_EQ(board->Model().BarCount(), 2);
            // The refused move leaves no open transaction behind.
            EXPECT_FALSE(DM->DB->InTransaction());
            // Each round opens a new board, so every attempt starts from the stored state.
            delete board;
        }
    }
}

TEST_F(BoardTest, DraggingTheMiddleShiftsByWholeDaysAfterTheQuestion)
{
    TZeitItem* b = openOnOneBar();
    const QPoint from = centre(b);
    // 3 days and 21.6 hours, which is 3.9 days expressed in pixels.
    const int dx = x(At(4, 3, 21, 36)) - x(At(1, 3)); // 3.9 days
    struct {
        int dx;
        TDateTime von, bis;
        int answer;
        const char* period;
    } cases[] = {
        {dx, At(13, 3, 14), At(15, 3, 10), mrNo, "13.03.2026 14:00 bis 15.03.2026 10:00"},
        {-dx, At(7, 3, 14), At(9, 3, 10), mrYes, "07.03.2026 14:00 bis 09.03.2026 10:00"},
    };
    for (const auto& c : cases) {
        ScriptedMessages messages;
        messages.Answer(c.answer);
        // Each drag starts at the bar's centre as it is now, and stays on the bar's own row.
        drag(centre(b), QPoint(centre(b).x() + c.dx, from.y()));
        EXPECT_EQ(messages.Texts(),
                  QStringList{QString("Belegungszeit wird geändert auf: %1!  Sind Sie sicher?").arg(c.period)});
    }
    EXPECT_EQ(rows("select \"Belegt von\", \"Belegt bis\" from \"BELEGUNG.DB\""),
              QStringList{"07.03.2026 14:00|09.03.2026 10:00"});
    // Only the confirmed change reaches the table and the bar.
    EXPECT_DOUBLE_EQ(b->BelegtVon, At(7, 3, 14));
}

TEST_F(BoardTest, DraggingAnEdgePastTheOtherStopsThere)
{
    TZeitItem* b = openOnOneBar();
    const TRect r = rectOf(b);
    ScriptedMessages messages;
    // Yes to the period question, Cancel to the error about the invalid period.
    messages.Answer(mrYes).Answer(mrCancel);
    // the left edge dragged far to the right of the end, and dropped on another row
    drag(QPoint(r.Left + 1, rowCentre(1)), QPoint(x(At(20, 3)), rowCentre(3)));
    EXPECT_EQ(messages.Texts(),
              (QStringList{"Belegungszeit wird geändert auf: 12.03.2026 10:00 bis 12.03.2026 10:00!  Sind Sie sicher?",
                           SBelegungszeitUngueltig}));
    EXPECT_EQ(bar(nr, 101), b); // only the period was asked for; the zero-length period is refused
    EXPECT_EQ(rows("select \"Belegt von\" from \"BELEGUNG.DB\""), QStringList{"10.03.2026 14:00"});
}

TEST_F(BoardTest, APressThatSelectedNothingDragsNothing)
{
    TZeitItem* b = openOnOneBar();
    // On the bar's row, but at 20.3., after the bar's end of 12.3. 10:00.
    const QPoint empty(x(At(20, 3)), rowCentre(1));
    ScriptedMessages messages;
    // A press on empty space followed by a drag to another row must neither ask nor move.
    drag(empty, QPoint(empty.x() + 200, rowCentre(2)));
    EXPECT_TRUE(messages.Texts().isEmpty());
    EXPECT_TRUE(b->Visible);
    EXPECT_EQ(bar(nr, 101), b);
}

TEST_F(BoardTest, BilledOccupancyKeepsRoomAndPeriod)
{
    const int nr = newBuchung(1);
    addBelegung(101, At(10, 3, 14), At(12, 3, 10));
    // The occupancy and the booking are both marked as billed.
    B->tbBelegung->Edit();
    B->tbBelegung->FieldByName("Abgerechnet")->SetAsBoolean(true);
    B->tbBelegung->Post();
    B->tbBuchung->Edit();
    B->tbBuchung->FieldByName("Abgerechnet")->SetAsBoolean(true);
    B->tbBuchung->Post();
    open();
    TZeitItem* b = bar(nr, 101);
    click(b);
    ScriptedMessages messages;
    // Yes to the move question, then Ok to each of the two refusals.
    messages.Answer(mrYes).Answer(mrOk).Answer(mrOk);
    drag(centre(b), QPoint(centre(b).x(), rowCentre(2)));
    // A shift of two days within the bar's own row, so only the period would change.
    drag(centre(b), QPoint(centre(b).x() + 2 * (x(At(2, 3)) - x(At(1, 3))), rowCentre(1)));
    // The room change is asked about first and then refused; the period change is refused without
    // being asked about.
    EXPECT_EQ(messages.Texts(),
              (QStringList{"Soll die Belegung von Zimmer 101 auf Zimmer 102 umgebucht werden?",
                           "Umbuchen von Zimmer 101 nicht möglich. Das Zimmer ist bereits abgerechnet.",
                           "Ändern der Belegungszeit von Zimmer 101 nicht möglich. Das Zimmer ist bereits abgerechnet."}));
    EXPECT_EQ(rows("select \"Zimmer-Nr.\", \"Belegt von\" from \"BELEGUNG.DB\""), QStringList{"101|10.03.2026 14:00"});
}

TEST_F(BoardTest, WithoutTheRightToChangeBookingsNothingIsDragged)
{
    const int nr = newBuchung(1);
    addBelegung(101, At(10, 3, 14), At(12, 3, 10));
    // A user without right 303, which the last check shows is the right behind "Umbuchen".
    loginWithout({"303"});
    open();
    TZeitItem* b = bar(nr, 101);
    click(b);
    ScriptedMessages messages;
    drag(centre(b), QPoint(centre(b).x(), rowCentre(2)));
    // Without the right, the drag neither asks nor shows a refusal.
    EXPECT_TRUE(messages.Texts().isEmpty());
    EXPECT_FALSE(action("mnuUmbuchen")->isEnabled());
}

TEST_F(BoardTest, RefreshedWhenAnotherWindowPostsChanges)
{
    open();
    // The board opens empty, and the occupancy is added only after it has been shown.
    EXPECT_EQ(board->Model().BarCount(), 0);
    const int nr = newBuchung(1);
    addBelegung(104, At(3, 3), At(5, 3));
    PostBPRefresh();
    // PostBPRefresh only queues the refresh, so the board has not read anything yet.
    EXPECT_EQ(board->Model().BarCount(), 0); // queued
    QApplication::processEvents();
    // The queued refresh runs in processEvents and reads the new occupancy.
    EXPECT_NE(bar(nr, 104), nullptr);
    board->close();
    // After the board is closed, the shared window handle no longer refers to it.
    EXPECT_TRUE(BPWindowHandle.isNull());
}

TEST_F(BoardTest, DrawnBarsSitWhereTheAxisPutsThem)
{
    const int reserved = newBuchung(1);
    addBelegung(101, At(2, 3), At(6, 3));
    const int checkedIn = newBuchung(2);
    // Runs from 27.2. to 8.3. and so starts before the period; it is checked in below and drawn in
    // green.
    addBelegung(103, At(27, 2), At(8, 3));
    B->tbBelegung->Edit();
    B->tbBelegung->FieldByName("Checked_In")->SetAsBoolean(true);
    B->tbBelegung->Post();
    open();
    // Grabbed before ShotWindow, so the saved picture has no influence on the pixels that are
    // checked.
    const QImage image = board->Grid()->viewport()->grab().toImage();
    ShotWindow(board, "belegungsplan.png");
    struct {
        TZeitItem* bar;
        QColor fill;
        int rowNr;
    } cases[] = {{bar(reserved, 101), QColor(255, 255, 0), 1}, {bar(checkedIn, 103), QColor(0, 255, 0), 3}};
    // Integer ratio between the grabbed image and the widget size, e.g. 2 on a screen with twice
    // the pixel density; all pixel positions are scaled by it.
    const int dpr = image.width() / viewport()->width();
    for (const auto& c : cases) {
        ASSERT_NE(c.bar, nullptr);
        const TRect r = rectOf(c.bar);
        const TRect cell = board->Grid()->CellRect(1, c.rowNr);
        EXPECT_EQ(r.Top, cell.Top);
        // The right edge lies exactly at the x of the end time.
        EXPECT_EQ(r.Right, x(c.bar->BelegtBis));
        const int y = (r.Top + r.Bottom) / 2;
        // One pixel right of the left edge is fill colour, left of where the caption is drawn.
        EXPECT_EQ(image.pixelColor(dpr * (r.Left + 1), dpr * y), c.fill) << c.rowNr; // left of the caption
        EXPECT_EQ(image.pixelColor(dpr * (r.Right - 1), dpr * y), QColor(0, 0, 0)) << c.rowNr; // border
        EXPECT_NE(image.pixelColor(dpr * (r.Right + 2), dpr * y), c.fill) << c.rowNr;
        // One pixel below the cell's top is not fill colour, because the bar is drawn two pixels
        // inside its cell.
        EXPECT_NE(image.pixelColor(dpr * (r.Left + 1), dpr * (r.Top + 1)), c.fill) << c.rowNr; // 2 pixels inside
    }
    // the checked-in bar starts before the period: clipped at the time column
    const TRect clipped = rectOf(bar(checkedIn, 103));
    // Clipped to the left edge of the time column, not drawn off to the left of it.
    EXPECT_EQ(clipped.Left, board->Grid()->CellRect(1, 0).Left);
    EXPECT_NE(image.pixelColor(dpr * (clipped.Left - 1), dpr * rowCentre(3)), QColor(0, 255, 0));
    EXPECT_EQ(image.pixelColor(dpr * (clipped.Left + 1), dpr * rowCentre(3)), QColor(0, 255, 0));
}

// The device entry opens the telephone link's device dialog and keeps the flags it confirmed.
TEST_F(BoardTest, DeviceEntryUsesTheTelephoneLinksDialog)
{
    // VantrioMode is global, so it is saved here and restored right after the trigger.
    const bool vantrio = VantrioMode;
    VantrioMode = true;
    int askedFor = 0;
    // Stands in for the telephone link's device dialog: it records the room it was asked for, sets
    // the flags to 3 and reports confirmation.
    EditVantrioFlagsFunction() = [&](QWidget*, int zimmerNr, int& flags) {
        askedFor = zimmerNr;
        flags = 3;
        return true;
    };
    openOnOneBar();
    action("mnuVantrio")->trigger();
    EditVantrioFlagsFunction() = nullptr;
    VantrioMode = vantrio;
    EXPECT_EQ(askedFor, 101);
    // The confirmed flags end up in the current occupancy's EqStatus field.
    EXPECT_EQ(B->tbBelegung->FieldByName("EqStatus")->AsInteger(), 3);
}

// Another workstation deletes occupancies: the board reads again when its window is active
// again (inside the main window or on its own); a click on a bar drawn before, or a command
// on an occupancy that is gone, says so and reads again, and nothing else happens.
TEST_F(BoardTest, OccupanciesDeletedOnAnotherWorkstationVanish)
{
    int nrs[4];
    for (int i = 0; i < 4; ++i) {
        nrs[i] = newBuchung(1);
        // Rooms 101 to 104 on four separate bookings, one deleted by each part of the test.
        addBelegung(101 + i, At(3 + i, 3, 14), At(6 + i, 3, 10));
    }
    const QString gone = "Diese Belegung gibt es nicht mehr: Sie wurde an einem anderen Arbeitsplatz geändert oder "
                         "gelöscht.\nDer Belegungsplan wird neu geladen.";

    // in the main window's area: another MDI window was active meanwhile
    auto area = std::make_unique<QMdiArea>();
    area->resize(1200, 850);
    board = new TfrmBuchung(nullptr);
    QMdiSubWindow* frame = area->addSubWindow(board);
    // An empty second subwindow, so the board's frame can lose activation and then gain it back.
    QMdiSubWindow* other = area->addSubWindow(new QWidget);
    area->show();
    area->setActiveSubWindow(frame);
    QApplication::processEvents();
    ASSERT_NE(bar(nrs[0], 101), nullptr);
    area->setActiveSubWindow(other);
    QApplication::processEvents();
    deleteElsewhere(nrs[0]);
    // While the other subwindow is active, the board does not read the database again.
    EXPECT_NE(bar(nrs[0], 101), nullptr); // not read while another window is active
    area->setActiveSubWindow(frame);
    QApplication::processEvents();
    // Activating its frame again makes the board read again, which leaves three bars.
    EXPECT_EQ(bar(nrs[0], 101), nullptr);
    EXPECT_EQ(board->Model().BarCount(), 3);
    // Deleted before the area, so the area does not still hold the board when it is destroyed.
    delete board;
    area.reset();

    // on its own: another window of the desktop was active meanwhile
    open();
    // A separate top-level window standing in for another window on the desktop.
    QWidget desktopWindow;
    desktopWindow.show();
    QApplication::setActiveWindow(board);
    QApplication::processEvents();
    QApplication::setActiveWindow(&desktopWindow);
    QApplication::processEvents();
    deleteElsewhere(nrs[1]);
    QApplication::setActiveWindow(board);
    QApplication::processEvents();
    // Regaining activation as a top-level window also makes the board read again.
    EXPECT_EQ(bar(nrs[1], 102), nullptr);
    EXPECT_EQ(board->Model().BarCount(), 2);

    // while the board stays active: a click on the old bar
    TelGebSpy telefon;
    {
        // The board stays active, so its bar for 103 is still drawn after the delete.
        deleteElsewhere(nrs[2]);
        ScriptedMessages messages;
        messages.Answer(mrOk);
        click(bar(nrs[2], 103));
        EXPECT_EQ(messages.Texts(), QStringList{gone});
        EXPECT_EQ(bar(nrs[2], 103), nullptr);
        // The click reported the deletion and read again; only the bar for 104 is left.
        EXPECT_EQ(board->Model().BarCount(), 1);
    }
    // a command on the current occupancy: no check-in dialog, no telephone command
    click(bar(nrs[3], 104));
    ASSERT_EQ(B->tbBelegung->FieldByName("Zimmer-Nr.")->AsInteger(), 104);
    deleteElsewhere(nrs[3]);
    {
        ScriptedMessages messages;
        messages.Answer(mrOk);
        action("mnuCheckIn")->trigger();
        EXPECT_EQ(messages.Texts(), QStringList{gone});
    }
    // The command read again as well, and no telephone command was sent for it.
    EXPECT_EQ(board->Model().BarCount(), 0);
    EXPECT_TRUE(telefon.Calls.isEmpty());
}

// "Ja" to discarding the group selection empties it and leaves group mode; group mode
// shows the group commands only, without "Umbuchen".
TEST_F(BoardTest, DiscardingTheGroupSelectionAndWhatGroupModeOffers)
{
    int nrs[3];
    for (int i = 0; i < 3; ++i) {
        nrs[i] = newBuchung(1);
        addBelegung(101 + i, At(3 + i, 3), At(5 + i, 3));
    }
    open();
    // Before any group selection, "Umbuchen" is on offer.
    EXPECT_TRUE(action("mnuUmbuchen")->isVisible());
    click(bar(nrs[0], 101), Qt::LeftButton, Qt::ControlModifier);
    click(bar(nrs[1], 102), Qt::LeftButton, Qt::ControlModifier);
    ASSERT_TRUE(board->GroupMode());
    // Sent by hand so that entry visibility is set as when the menu opens.
    emit board->PopupMenu()->aboutToShow();
    for (const char* hidden : {"mnuUmbuchen", "mnuBuchungbearb", "mnuCheckIn", "mnuCheckOut", "mnuGastsuchen"})
        EXPECT_FALSE(action(hidden)->isVisible()) << hidden;
    for (const char* shown : {"mnuSammelCheckIn", "mnuSammelCheckOut"})
        EXPECT_TRUE(action(shown)->isVisible()) << shown;

    ScriptedMessages messages;
    messages.Answer(mrYes);
    // A plain click while a group is selected asks exactly once; Yes discards the selection.
    click(bar(nrs[2], 103));
    EXPECT_EQ(messages.Shown().size(), 1);
    EXPECT_TRUE(board->Selection().isEmpty());
    EXPECT_FALSE(board->GroupMode());
    EXPECT_EQ(board->CurrentBar(), bar(nrs[2], 103));
    EXPECT_TRUE(action("mnuUmbuchen")->isVisible());
    // Back in single mode, the single commands return and the group commands are hidden.
    EXPECT_FALSE(action("mnuSammelCheckIn")->isVisible());
}

// "Telefon/Internet freischalten" is offered for a stay in the house only.
TEST_F(BoardTest, DeviceEntryFollowsTheStaysState)
{
    const bool vantrio = VantrioMode;
    VantrioMode = true;
    const struct {
        const char* state;
        bool in, out, enabled;
    } cases[] = {{"reserviert", false, false, false}, {"eingecheckt", true, false, true}, {"ausgecheckt", true, true, false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.state);
        const int buchNr = newBuchung(1);
        addBelegung(101, At(3, 3), At(5, 3));
        if (c.in)
            setFlag("Checked_In");
        if (c.out)
            setFlag("Checked_Out");
        open();
        click(bar(buchNr, 101));
        emit board->PopupMenu()->aboutToShow();
        // The entry is visible in every state; only whether it is enabled follows the state.
        EXPECT_TRUE(action("mnuVantrio")->isVisible());
        EXPECT_EQ(action("mnuVantrio")->isEnabled(), c.enabled);
        delete board;
        // Only the occupancies are deleted, so each round starts with the one occupancy it adds.
        exec(dir, [](TDatabase& db) { db.ExecSQL("delete from \"BELEGUNG.DB\""); });
    }
    VantrioMode = vantrio;
}

// Without the rights to check in (304), check out (305) or change bookings (303), the
// commands do nothing even when their entries are triggered past the disabled state: no
// dialog (a modal window fails the test at once), no flag, no telephone command.
TEST_F(BoardTest, CommandsWithoutTheirRightsDoNothing)
{
    const bool vantrio = VantrioMode;
    VantrioMode = true;
    const int buchNr = newBuchung(1);
    addBelegung(101, At(3, 3), At(5, 3));
    // Sets QVOption, so the row is not all empty and the before/after comparison has a value to
    // keep.
    setFlag("QVOption");
    loginWithout({"303", "304", "305"});
    open();
    click(bar(buchNr, 101));
    emit board->PopupMenu()->aboutToShow();
    const QString belegung = "select \"Zimmer-Nr.\", \"Checked_In\", \"Checked_Out\", \"QVOption\", \"EqStatus\" from \"BELEGUNG.DB\"";
    const QString buchung = "select \"Angetreten\", \"Abgereist\" from \"BUCHUNG.DB\"";
    // Stored values of the occupancy and the booking, compared after every entry has been
    // triggered.
    const QStringList before = rows(belegung) + rows(buchung);
    TelGebSpy telefon;
    ScriptedMessages messages;
    for (const char* entry : {"mnuCheckIn", "mnuCheckOut", "mnuOptionConfirm", "mnuVantrio", "mnuBuchungbearb", "mnuUmbuchen"}) {
        EXPECT_FALSE(action(entry)->isEnabled()) << entry;
        // Enabled by hand, so the trigger reaches the command itself and not only the disabled
        // menu state.
        action(entry)->setEnabled(true);
        action(entry)->trigger();
    }
    VantrioMode = vantrio;
    EXPECT_TRUE(messages.Texts().isEmpty());
    EXPECT_TRUE(telefon.Calls.isEmpty());
    EXPECT_EQ(rows(belegung) + rows(buchung), before);
    // Makes sure the baseline is not empty: room 101 with the QVOption flag set.
    EXPECT_TRUE(before.value(0).startsWith("101|") && before.value(0).contains("|True|")) << before.join(' ').toStdString();
}

// One right missing at a time: check-in needs 304 alone and check-out 305 alone. A command
// without its right, triggered past its disabled entry, opens no dialog (a modal window fails
// the test at once), changes no flag and tells the telephone system nothing; with only another
// right missing it works through its dialog.
TEST_F(BoardTest, CheckInAndCheckOutEachNeedTheirOwnRightOnly)
{
    const struct {
        const char* missing;
        const char* entry;
        bool works;
    } cases[] = {
        {"305", "mnuCheckOut", false},
        {"304", "mnuCheckOut", true},
        {"303", "mnuCheckOut", true},
        {"304", "mnuCheckIn", false},
        {"305", "mnuCheckIn", true},
        {"303", "mnuCheckIn", true},
    };
    const QString flags = "select \"Checked_In\", \"Checked_Out\" from \"BELEGUNG.DB\"";
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string("without ") + c.missing + ": " + c.entry);
        const bool out = QString(c.entry) == "mnuCheckOut";
        // Clears occupancies, guests and bookings, so each round starts from empty tables.
        exec(dir, [](TDatabase& db) {
            for (const char* table : {"BELEGUNG.DB", "WOHNT.DB", "BUCHUNG.DB"})
                db.ExecSQL(QString("delete from \"%1\"").arg(table));
        });
        // Refreshed so that the booking module does not keep rows that were just deleted.
        B->tbBuchung->Refresh();
        const int buchNr = newBuchung(1);
        addBelegung(101, At(3, 3, 14), At(6, 3, 10));
        addGast("Albers");
        // Check-out needs a stay that is already checked in.
        if (out)
            setFlag("Checked_In");
        const QStringList before = rows(flags);
        loginWithout({c.missing});
        open();
        click(bar(buchNr, 101));
        emit board->PopupMenu()->aboutToShow();
        EXPECT_EQ(action(c.entry)->isEnabled(), c.works);
        action(c.entry)->setEnabled(true);
        TelGebSpy telefon;
        ScriptedMessages messages;
        if (c.works) {
            testing_support::ExpectModalWindows dialog;
            // In the check-in or check-out dialog, "pbZimmer" opens a further modal dialog, so a
            // zero-delay timer is queued first. It runs inside that dialog's event loop and
            // accepts the dialog, which keeps the proposed date. Then the first dialog is closed.
            testing_support::WhenShown<QDialog>([](QDialog* dlg) {
                QTimer::singleShot(0, [] {
                    auto* date = qobject_cast<QDialog*>(QApplication::activeModalWidget());
                    ASSERT_NE(date, nullptr);
                    date->accept(); // the proposed date
                });
                dlg->findChild<QPushButton*>("pbZimmer")->click();
                dlg->findChild<QPushButton*>("pbSchliessen")->click();
            });
            action(c.entry)->trigger();
            // The check-in case sets only Checked_In; the check-out case has both flags set.
            EXPECT_EQ(rows(flags), QStringList{out ? "True|True" : "True|"});
            // The telephone system gets the room command (for check-in with the guest's name) and
            // then an export.
            EXPECT_EQ(telefon.Calls, (QStringList{out ? "out 101" : "in 101 Albers 0", "export"}));
        } else {
            action(c.entry)->trigger();
            EXPECT_EQ(rows(flags), before);
            EXPECT_TRUE(telefon.Calls.isEmpty()) << telefon.Calls.join(' ').toStdString();
        }
        EXPECT_TRUE(messages.Texts().isEmpty()) << messages.Texts().join('|').toStdString();
        delete board;
        // Back to ADMIN, so the next round's loginWithout starts from the full user.
        login("ADMIN");
    }
}

// "Drucken" with "In PDF-Datei drucken" chosen in the settings writes the plan into that
// file, as the reports do.
TEST_F(BoardTest, PlanPrintGoesIntoThePdfFileChosenInTheSettings)
{
    const int buchNr = newBuchung(1);
    addBelegung(102, At(3, 3, 14), At(6, 3, 10));
    setFlag("Checked_In");
    Q_UNUSED(buchNr);
    const QString file = testing_support::NewTempDir("plandruck") + "/Belegungsplan.pdf";
    // The print hooks are replaced: one installed printer "Empfang", which is current, and a print
    // dialog that selects PDF output into the file and reports OK.
    SetInstalledPrinters([] { return QStringList{"Empfang"}; });
    SetCurrentPrinterName("Empfang");
    SetPrintDialogHandler([&](QPrinter& printer, int) {
        printer.setPageOrientation(QPageLayout::Landscape);
        printer.setOutputFormat(QPrinter::PdfFormat);
        printer.setOutputFileName(file);
        return true;
    });
    open();
    QString shownPrinter;
    {
        testing_support::ExpectModalWindows dialog;
        // In the print dialog, "pbSetup" runs the replaced print dialog; the printer edit must
        // then show PDF output instead of the printer name.
        testing_support::WhenShown<TDlgPlandruck>([&](TDlgPlandruck* dlg) {
            dlg->findChild<QPushButton*>("pbSetup")->click();
            shownPrinter = dlg->findChild<QLineEdit*>("edPrinter")->text();
            dlg->findChild<QPushButton*>("pbDrucken")->click();
        });
        board->findChild<QPushButton*>("pbPrint")->click();
    }
    // The hooks are reset before the checks, so an EXPECT that fails leaves no replacement behind
    // for later tests.
    SetPrintDialogHandler({});
    SetInstalledPrinters({});
    SetCurrentPrinterName(QString());
    EXPECT_EQ(shownPrinter, "In PDF-Datei drucken");
    QFile pdf(file);
    ASSERT_TRUE(pdf.open(QIODevice::ReadOnly)) << file.toStdString();
    // A finished PDF starts with "%PDF-".
    EXPECT_TRUE(pdf.read(5) == "%PDF-");
    // No "*.part" file is left next to the PDF once printing is done.
    EXPECT_TRUE(QDir(QFileInfo(file).path()).entryList({"*.part"}, QDir::Files).isEmpty());
    // as a picture for looking at, when pictures are asked for
    const QString shots = qEnvironmentVariable("HOTEL_SHOTS");
    const QString ppm = QStandardPaths::findExecutable("pdftoppm");
    // Only when HOTEL_SHOTS names a folder and pdftoppm can be found: the first page is written
    // there as a PNG at 100 dpi.
    if (!shots.isEmpty() && !ppm.isEmpty())
        QProcess::execute(ppm, {"-png", "-r", "100", "-f", "1", "-l", "1", file, QDir(shots).filePath("plan-pdf")});
}
