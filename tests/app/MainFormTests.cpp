#include "Application.h"
#include "ConfigStatus.h"
#include "DataDirFixture.h"
#include "Datenbank.h"
#include "DialogScript.h"
#include "MainForm.h"
#include "OutlookBar.h"
#include "Paths.h"
#include "QuarnelWrapper.h"
#include "Registry.h"
#include "Shell.h"
#include "StatusBar.h"
#include "SysUtils.h"
#include "TestSupport.h"

#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QDialog>
#include <QElapsedTimer>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenu>
#include <QMenuBar>
#include <QSet>
#include <QPointer>
#include <QPushButton>
#include <QScreen>
#include <QTest>
#include <QTimer>
#include <QCloseEvent>
#include <QToolBar>
#include <QToolButton>

using testing_support::ScriptedMessages;

// The screen of a small front-desk machine.
const testing_support::TestScreen screen(1280, 800);

namespace {

class MainFormTest : public ::testing::Test {
    testing_support::ExpectModalWindows m_modalWindows; // these tests drive modal dialogs
protected:
    void SetUp() override
    {
        InitConfigStatusModule();
        SetQuarnelLibraryPath(testing_support::NewTempDir("nolib") + "/libquarnel.so");
        TfrmMain::SplashWaitMs = 0;
        // The directory dialog that follows a failed opening is cancelled.
        m_cancelDialogs = new QTimer;
        QObject::connect(m_cancelDialogs, &QTimer::timeout, [] {
            if (auto* dialog = qobject_cast<QDialog*>(QApplication::activeModalWidget()))
                dialog->reject();
        });
        m_cancelDialogs->start(10);
    }
    void TearDown() override
    {
        delete m_cancelDialogs;
        DoneConfigStatusModule();
        SetQuarnelLibraryPath(QString());
        SetShellHandler({});
    }

    // Runs the message loop until the condition holds (or a generous limit passes).
    template <class Pred>
    static bool waitFor(Pred pred, int ms = 5000)
    {
        QElapsedTimer t;
        t.start();
        while (!pred() && t.elapsed() < ms)
            QTest::qWait(10);
        return pred();
    }
    QTimer* m_cancelDialogs = nullptr;
};

} // namespace

TEST_F(MainFormTest, HasMenusToolBarOutlookBarAndStatusBar)
{
    ScriptedMessages messages;
    TfrmMain form;
    QStringList menus;
    for (QAction* a : form.menuBar()->actions())
        menus << a->text();
    EXPECT_EQ(menus, QStringList({"&Programm", "&Buchungen", "&Stammdaten", "&Auswertung", "&Extras", "E&instellungen", "&Fenster", "&Hilfe"}));
    EXPECT_EQ(form.JvOutlookBar1()->PageCaption(0), "Module");
    QStringList buttons;
    for (int i = 0; i < form.JvOutlookBar1()->ButtonCount(0); ++i)
        buttons << form.JvOutlookBar1()->Button(0, i)->text();
    EXPECT_EQ(buttons, QStringList({"Buchungen", "Check-In", "Check-Out", "Belegungsplan", "Leistungen", "Rechnungen", "Statistik"}));
    EXPECT_EQ(form.StatusLine()->PanelCount(), 3);
    EXPECT_EQ(form.SysTimer->interval(), 1000);
    EXPECT_FALSE(form.SysTimer->isActive());
    auto* toolbar = form.findChild<QToolBar*>("ToolBar1");
    ASSERT_NE(toolbar, nullptr);
    EXPECT_EQ(toolbar->actions().first()->objectName(), "acKunden");
    EXPECT_EQ(toolbar->actions().last()->objectName(), "acExit");
    QAction* exitAction = form.ActionByTag(1003);
    ASSERT_NE(exitAction, nullptr);
    EXPECT_EQ(exitAction->toolTip(), "Programm beenden");
    EXPECT_EQ(exitAction->statusTip(), "Diese Anwendung beenden");
}

TEST_F(MainFormTest, StatusBarGivesTheRestToTheHintPanel)
{
    ScriptedMessages messages;
    messages.Answer(mrOk); // the start-up reports the missing data directory
    TfrmMain form;
    form.StatusLine()->TextWidth = [](const QString& text) { return static_cast<int>(text.size()) * 10; };
    form.resize(900, 600);
    form.show();
    form.UpdateStatusBar(true);
    // the bar lays its panels out (without the start-up that the show posted)
    for (int i = 0; i < 3; ++i)
        QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
    const QString today = FormatDateTime("ddddd", Date());
    EXPECT_EQ(form.StatusLine()->PanelText(2), today);
    EXPECT_EQ(form.StatusLine()->PanelWidth(2), today.size() * 10 + 30);
    EXPECT_EQ(form.StatusLine()->PanelWidth(1), 30); // nobody logged in: empty panel
    EXPECT_EQ(form.StatusLine()->PanelWidth(0), form.StatusLine()->width() - (today.size() * 10 + 30) - 30 - 30);

    // Resizing changes only the hint panel.
    const int before = form.StatusLine()->PanelWidth(0);
    form.resize(1100, 600);
    QTest::qWait(20);
    EXPECT_EQ(form.StatusLine()->PanelWidth(2), today.size() * 10 + 30);
    EXPECT_GT(form.StatusLine()->PanelWidth(0), before);
    form.close();
}

TEST_F(MainFormTest, FailedOpeningIsReportedAndClosesTheProgram)
{
    CfgStatus->DatabaseDir = testing_support::NewTempDir("empty") + "/";
    ScriptedMessages messages;
    messages.Answer(mrOk);
    QPointer<TfrmMain> form = new TfrmMain();
    form->setAttribute(Qt::WA_DeleteOnClose);
    EXPECT_NE(DM->OpenError, 0);
    const QString initialCaption = form->windowTitle();
    form->show();
    EXPECT_TRUE(waitFor([&] { return form.isNull(); }));
    ASSERT_EQ(messages.Shown().size(), 1);
    EXPECT_TRUE(messages.Shown()[0].text.startsWith("Fehler beim Öffnen der Datenbank! Dateien sind fehlerhaft oder das "
                                                    "Datenverzeichnis ist falsch gesetzt.\n\nCode("));
    EXPECT_EQ(messages.Shown()[0].type, mtError);
    EXPECT_EQ(DM, nullptr);
}

TEST_F(MainFormTest, SplashWaitKeepsTheWindowDisabled)
{
    TfrmMain::SplashWaitMs = 300;
    ScriptedMessages messages;
    messages.Answer(mrOk);
    TfrmMain form;
    ShowSplash(30); // the library is missing: the wait lasts the full time
    bool disabledDuringWait = false;
    QTimer::singleShot(100, [&] { disabledDuringWait = !form.isEnabled(); });
    QElapsedTimer t;
    t.start();
    form.WMStartUp(0);
    EXPECT_GE(t.elapsed(), 300);
    EXPECT_TRUE(disabledDuringWait);
    EXPECT_TRUE(form.isEnabled());
    EXPECT_FALSE(SplashShown());

    // Without the splash mark the wait is skipped; a restart never waits.
    messages.Answer(mrOk).Answer(mrOk);
    t.restart();
    form.WMStartUp(0);
    ShowSplash(30);
    form.WMStartUp(1);
    EXPECT_LT(t.elapsed(), 300);
    CloseSplash();
}

TEST_F(MainFormTest, UnknownActionTagsShowTheNotAvailableText)
{
    ScriptedMessages messages;
    TfrmMain form;
    messages.Answer(mrOk);
    form.JvOutlookBar1ButtonClick(5); // Rechnungen, without the invoice module
    ASSERT_EQ(messages.Texts(), QStringList({"Funktion in dieser Version nicht verfügbar. (Aktion 20006)."}));
    form.JvOutlookBar1ButtonClick(7); // no such button: nothing
    EXPECT_EQ(messages.Shown().size(), 1);
}

TEST_F(MainFormTest, HelpManualAndRemoteSupport)
{
    ScriptedMessages messages;
    QList<ShellRequest> shell;
    SetShellHandler([&](const ShellRequest& r) {
        shell << r;
        return true;
    });
    TfrmMain form;
    // Help file missing: nothing happens.
    form.ActionByTag(8001)->trigger();
    EXPECT_TRUE(shell.isEmpty());
    ForceDirectories(CfgStatus->HelpDir);
    QFile help(TfrmMain::HelpFileName());
    ASSERT_TRUE(help.open(QIODevice::WriteOnly));
    help.close();
    form.ActionByTag(8001)->trigger();
    ASSERT_EQ(shell.size(), 1);
    EXPECT_EQ(shell[0].file, TfrmMain::HelpFileName());
    // With a window active, F1 does nothing.
    auto* child = new QWidget;
    form.MDIClient()->addSubWindow(child)->show();
    form.MDIClient()->setActiveSubWindow(form.MDIClient()->subWindowList().first());
    form.ActionByTag(8001)->trigger();
    EXPECT_EQ(shell.size(), 1);
    QFile::remove(TfrmMain::HelpFileName());

    messages.Answer(mrOk).Answer(mrOk);
    form.ShowManual();
    form.StartRemoteSupport();
    EXPECT_EQ(messages.Texts(),
              QStringList({"Das Handbuch konnte nicht gefunden werden. Bitte wenden Sie sich an das Tolvex Hotel Support-Team.",
                           "Die Fernwartungssoftware konnte nicht gestartet werden. Bitte wenden Sie sich an das Tolvex Hotel "
                           "Support-Team."}));
}

TEST_F(MainFormTest, ChangeUserStopsAtAWindowThatRefusesToClose)
{
    struct Stubborn : QWidget {
        void closeEvent(QCloseEvent* e) override { e->ignore(); }
    };
    ScriptedMessages messages;
    TfrmMain form;
    form.MDIClient()->addSubWindow(new Stubborn)->show();
    messages.Answer(mrOk);
    form.ChangeUser();
    EXPECT_EQ(messages.Texts(), QStringList({"Bitte schließen Sie zuerst alle Fenster!"}));
}

namespace {

// The letters after "&" in the entries of one menu; records entries without one.
void collectAccessKeys(const QList<QAction*>& entries, const QString& where, QStringList& faults)
{
    QSet<QChar> keys;
    for (QAction* entry : entries) {
        if (entry->isSeparator())
            continue;
        const QString text = entry->text();
        const qsizetype amp = text.indexOf('&');
        if (amp < 0 || amp + 1 >= text.size() || !text.at(amp + 1).isLetter()) {
            faults << where + ": " + text + " has no access key";
        } else {
            const QChar key = text.at(amp + 1).toLower();
            if (keys.contains(key))
                faults << where + ": " + text + " repeats " + key;
            keys.insert(key);
        }
        if (QMenu* sub = entry->menu())
            collectAccessKeys(sub->actions(), where + "/" + text, faults);
    }
}

} // namespace

TEST_F(MainFormTest, EveryMenuAndEntryHasItsOwnAccessKey)
{
    ScriptedMessages messages;
    TfrmMain form;
    QStringList faults;
    collectAccessKeys(form.menuBar()->actions(), "Menü", faults);
    EXPECT_TRUE(faults.isEmpty()) << faults.join('\n').toStdString();

    // The menu bar binds Alt with the marked letter.
    EXPECT_EQ(QKeySequence::mnemonic(form.findChild<QMenu*>("mnuBuchungen")->title()), QKeySequence(Qt::ALT | Qt::Key_B));
}

TEST_F(MainFormTest, ToolBarAndOutlookBarShowOnePictureForEachThing)
{
    ScriptedMessages messages;
    TfrmMain form;
    QStringList names;
    auto* toolbar = form.findChild<QToolBar*>("ToolBar1");
    ASSERT_NE(toolbar, nullptr);
    for (QAction* action : toolbar->actions()) {
        if (action->isSeparator())
            continue;
        EXPECT_FALSE(action->icon().pixmap(20, 20).isNull()) << action->objectName().toStdString();
        names << action->icon().name();
    }
    for (int i = 0; i < form.JvOutlookBar1()->ButtonCount(0); ++i) {
        QToolButton* button = form.JvOutlookBar1()->Button(0, i);
        EXPECT_EQ(button->iconSize(), QSize(32, 32));
        EXPECT_FALSE(button->icon().pixmap(32, 32).isNull()) << button->text().toStdString();
        names << button->icon().name();
    }
    EXPECT_EQ(names.size(), 13 + 7);
    EXPECT_EQ(QSet<QString>(names.begin(), names.end()).size(), names.size()) << names.join(' ').toStdString();
}

TEST_F(MainFormTest, WindowTitlesGetNoProgramNameAppendedAndTheVersionIsKnown)
{
    ScriptedMessages messages;
    messages.Answer(mrOk);
    TfrmMain form;
    // Qt appends a display name only when one was set; unset it falls back to the application name.
    EXPECT_EQ(QGuiApplication::applicationDisplayName(), QCoreApplication::applicationName());
    EXPECT_EQ(ApplicationTitle(), TConfigStatus::GetProductName());
    EXPECT_EQ(QCoreApplication::applicationVersion(), TConfigStatus::GetProductVersion());
    EXPECT_FALSE(QCoreApplication::applicationVersion().isEmpty());
}

// "Maximized" without a window manager keeps the designed size: on a small screen or at a large
// font the window must still fit, or the status bar lies off-screen.
TEST_F(MainFormTest, FitsTheScreenItStartsOn)
{
    ScriptedMessages messages;
    TfrmMain form;
    const QSize avail = form.screen()->availableGeometry().size();
    EXPECT_LE(form.width(), avail.width());
    EXPECT_LE(form.height(), avail.height());
}

namespace {

// A window whose controls need 560×380 and that would like to be larger than any screen.
class DemandingWindow : public QWidget {
public:
    DemandingWindow() { setMinimumSize(560, 380); }
    QSize sizeHint() const override { return {2400, 1600}; }
};

} // namespace

// "Nebeneinander" and "Übereinander" arrange the windows in the window area as it is: four
// windows whose grid cells are smaller than their controls need leave the main window's size
// alone, and each lies inside the area.
TEST_F(MainFormTest, ArrangingWindowsKeepsTheMainWindowsSize)
{
    struct Case {
        int tag;
        const char* name;
    } cases[] = {{70001, "Nebeneinander"}, {70002, "Übereinander"}};
    for (const Case& c : cases) {
        ScriptedMessages messages;
        TfrmMain form;
        form.show();
        const QSize before = form.size();
        for (int i = 0; i < 4; ++i)
            form.MDIClient()->addSubWindow(new DemandingWindow)->show();
        const QRect view = form.MDIClient()->viewport()->rect();
        form.ActionList1Execute(form.ActionByTag(c.tag));
        EXPECT_EQ(form.width(), before.width()) << c.name;
        EXPECT_EQ(form.height(), before.height()) << c.name;
        for (QMdiSubWindow* sub : form.MDIClient()->subWindowList()) {
            const QRect r = sub->geometry();
            EXPECT_TRUE(view.contains(r)) << c.name << ": " << r.x() << "," << r.y() << " " << r.width() << "x" << r.height();
            EXPECT_GE(r.width(), sub->minimumSizeHint().width()) << c.name;
            EXPECT_GE(r.height(), sub->minimumSizeHint().height()) << c.name;
        }
    }
}

namespace {

// The placement a window stored, as a QWidget of that geometry on this screen stores it.
void StorePlacement(const QString& path, const QRect& geometry)
{
    QWidget stand;
    stand.setGeometry(geometry);
    TRegistry reg;
    ASSERT_TRUE(reg.OpenKey(RegistryFormsKey + path, true));
    reg.WriteString("Geometry", QString::fromLatin1(stand.saveGeometry().toBase64()));
    reg.WriteInteger("State", 0);
}

// Lets the layouts and the posted geometry work run to their end, as the message loop does
// between two things a user does.
void settle()
{
    for (int i = 0; i < 10; ++i) {
        QCoreApplication::sendPostedEvents();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QCoreApplication::processEvents();
    }
}

// The program on a fresh data directory, started and logged in as a user starts it; the placements
// of the windows these tests open are forgotten before and after each.
class StartedMainFormTest : public ::testing::Test {
    testing_support::ExpectModalWindows m_modalWindows; // the login dialog
protected:
    void SetUp() override
    {
        InitConfigStatusModule();
        SetQuarnelLibraryPath(testing_support::NewTempDir("nolib") + "/libquarnel.so");
        TfrmMain::SplashWaitMs = 0;
        forgetPlacements();
        CfgStatus->DatabaseDir = testing_support::NewDataDir();
        ASSERT_FALSE(CfgStatus->DatabaseDir.isEmpty());
    }
    void TearDown() override
    {
        forgetPlacements();
        DoneConfigStatusModule();
        SetQuarnelLibraryPath(QString());
    }
    static void forgetPlacements()
    {
        TRegistry reg;
        for (const char* path : {"frmMain\\", "frmGaesteListe\\"})
            if (reg.OpenKey(RegistryFormsKey + QString::fromLatin1(path), false)) {
                reg.DeleteValue("Geometry");
                reg.DeleteValue("State");
            }
    }
    // Shows the main window and logs in as ADMIN; true when the program is ready.
    bool start(TfrmMain& form)
    {
        messages.Answer(mrOk); // the rights of the new menu entries
        DialogScript script;
        script.Add("TUserVerwLoginDlg", [](QWidget* d) {
            d->findChild<QLineEdit*>("edUser")->setText("ADMIN");
            d->findChild<QLineEdit*>("edPassword")->setText(testing_support::kAdminPassword);
            QTest::mouseClick(d->findChild<QPushButton*>("pbOk"), Qt::LeftButton);
        });
        form.show();
        QElapsedTimer t;
        t.start();
        while (!form.SysTimer->isActive() && t.elapsed() < 10000)
            QTest::qWait(10);
        settle();
        return form.SysTimer->isActive() && script.Pending() == 0;
    }
    ScriptedMessages messages;
};

} // namespace

// The hint panel takes the room the others leave and asks for none of its own: a main window
// as wide as a larger screen let it become is made narrower in one step.
TEST_F(StartedMainFormTest, MainWindowShrinksToAnyWidthInOneStep)
{
    TfrmMain form;
    ASSERT_TRUE(start(form));
    form.resize(1728, 700);
    settle();
    ASSERT_EQ(form.width(), 1728);
    form.resize(1024, 700);
    settle();
    EXPECT_EQ(form.width(), 1024);
    EXPECT_LE(form.StatusLine()->geometry().right(), form.width() - 1);
    EXPECT_LE(form.minimumWidth(), 1024);
}

// A placement stored on a larger screen, wider than this one, opens inside this screen.
TEST_F(StartedMainFormTest, MainWindowStoredOnALargerScreenOpensInsideThisOne)
{
    StorePlacement("frmMain\\", QRect(0, 0, 1682, 1000));
    TfrmMain form;
    ASSERT_TRUE(start(form));
    const QRect avail = form.screen()->availableGeometry();
    const QRect frame = form.frameGeometry();
    EXPECT_TRUE(avail.contains(frame)) << frame.x() << "," << frame.y() << " " << frame.width() << "x" << frame.height();
    EXPECT_LE(form.minimumWidth(), avail.width());
}

// A window stored smaller than its controls need (an older layout, another font) opens at the
// size they need, also where the window area is narrower than that: the guest list's "bis:"
// stays beside its date field, not over it.
TEST_F(StartedMainFormTest, WindowStoredTooSmallOpensAtWhatItsLayoutNeeds)
{
    TfrmMain form;
    ASSERT_TRUE(start(form));
    QAction* guestList = form.ActionByTag(40003);
    form.ActionList1Execute(guestList);
    settle();
    QMdiSubWindow* frame = form.MDIClient()->activeSubWindow();
    ASSERT_NE(frame, nullptr);
    ASSERT_STREQ(frame->widget()->metaObject()->className(), "TfrmGaesteListe");
    const QSize least = frame->minimumSizeHint();
    // stored at half what it needs
    frame->setGeometry(QRect(frame->pos(), least / 2));
    frame->close();
    settle();
    ASSERT_TRUE(form.MDIClient()->subWindowList().isEmpty());
    // the window area 100 pixels narrower than the list needs
    form.resize(form.width() - form.MDIClient()->viewport()->width() + least.width() - 100, form.height());
    settle();
    ASSERT_EQ(form.MDIClient()->viewport()->width(), least.width() - 100);

    form.ActionList1Execute(guestList);
    settle();
    frame = form.MDIClient()->activeSubWindow();
    ASSERT_NE(frame, nullptr);
    EXPECT_GE(frame->width(), least.width());
    EXPECT_GE(frame->height(), least.height());
    const QWidget* list = frame->widget();
    const QRect bis = list->findChild<QLabel*>("lblBis")->geometry();
    EXPECT_FALSE(bis.intersects(list->findChild<QLineEdit*>("edDatumVon")->geometry()));
    EXPECT_FALSE(bis.intersects(list->findChild<QLineEdit*>("edDatumBis")->geometry()));
}
