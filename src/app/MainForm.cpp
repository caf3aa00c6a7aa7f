/*
 * Runs the program's main window. It builds the outlook bar, the tool-bar pictures and the list of
 * tagged actions, and opens the database through the data module. After the first show it waits
 * for the splash, reports open errors, warns about a database on a network drive, logs the user in
 * and registers menu rights. Every tagged action triggers ActionList1Execute, which looks its Tag
 * up in the table filled by registerDispatch. Database maintenance closes the database first, then
 * reopens it through reopenAfterMaintenance or a repeated start-up. Destruction deletes the
 * windows before the data module.
 */
#include "MainForm.h"
#include "ui_MainForm.h"

#include "Application.h"
#include "AusstattungDlg.h"
#include "Beherbergstat.h"
#include "BelegListe.h"
#include "BuchungForm.h"
#include "CheckInOutListe.h"
#include "ConfigStatus.h"
#include "DBActiveUsers.h"
#include "DBConfig.h"
#include "DSConfig.h"
#include "Datenbank.h"
#include "Cursors.h"
#include "DBTables.h"
#include "CheckListe.h"
#include "DMRechnung.h"
#include "EditBuchung.h"
#include "DMTelGeb.h"
#include "GastSuche.h"
#include "LeistErfassung.h"
#include "LeistungsListe.h"
#include "RechUebersicht.h"
#include "RechnungEditDlg.h"
#include "Dialogs.h"
#include "FirmenDlg.h"
#include "FormRoutines.h"
#include "FormStorage.h"
#include "GaesteListe.h"
#include "KundenExport.h"
#include "Icons.h"
#include "LookupDlg.h"
#include "Messages.h"
#include "Mwst.h"
#include "NetworkFileSystem.h"
#include "MwstDlg.h"
#include "NumKreisDlg.h"
#include "OutlookBar.h"
#include "Paths.h"
#include "QuarnelWrapper.h"
#include "Registry.h"
#include "Shell.h"
#include "StammFenster.h"
#include "TelConfigDlg.h"
#include "ShellFolders.h"
#include "StatistikDlg.h"
#include "StatusBar.h"
#include "SysUtils.h"
#include "UserVerw.h"

#include <QApplication>
#include <QCloseEvent>
#include <QDir>
#include <QEventLoop>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenu>
#include <QMenuBar>
#include <QPointer>
#include <QScreen>
#include <QStatusTipEvent>
#include <QStyle>
#include <QTimer>
#include <QToolButton>

#include <cmath>

// Set in the constructor; the destructor clears it only while it still points to that window.
TfrmMain* frmMain = nullptr;
// Upper bound in milliseconds for WMStartUp's splash wait; the wait ends sooner once the splash is
// gone.
int TfrmMain::SplashWaitMs = 4000;
// These hooks may stay empty; their dispatch entries then report notAvailable instead of calling
// them.
std::function<void(QWidget*, TDatabase*, const QString&)> TfrmMain::RebuildDialog;
std::function<bool(QWidget*, const QString&, const QString&, const QString&, bool&, QString&)> TfrmMain::ExecuteBackup;
std::function<bool(QWidget*, const QString&, const QString&, const QString&, QString&)> TfrmMain::ExecuteBackupAtEnd;

namespace {

// Outlook-bar buttons of the page "Module", the action each one executes and its picture.
struct OutlookEntry {
    const char* caption;
    const char* action;
    const char* icon;
};
// The order is the button index that ButtonClick passes: JvOutlookBar1ButtonClick indexes this
// array, so it must match the AddButton order in the constructor.
const OutlookEntry kOutlookButtons[] = {
    {"Buchungen", "acBuchungen", "resource-calendar-insert"},
    {"Check-In", "acCheckIn", "list-add-user"},
    {"Check-Out", "acCheckOut", "list-remove-user"},
    {"Belegungsplan", "acBelegungsplan", "view-calendar-timeline"},
    {"Leistungen", "acLeistungen", "view-task-add"},
    {"Rechnungen", "acRechnungen", "view-financial-budget"},
    {"Statistik", "acStatistik", "view-statistics"},
};

// Pictures of the tool-bar actions (the tool bar shows pictures only, the hint as tool tip).
struct ToolIcon {
    const char* action;
    const char* icon;
};
// An entry whose action name is not found is skipped without a message.
const ToolIcon kToolIcons[] = {
    {"acKunden", "view-pim-contacts"},
    {"acRechnungsanschriften", "view-pim-mail"},
    {"acZimmer", "go-home"},
    {"acStandardleistungen", "tag"},
    {"acZusatzleistungen", "drink-martini"},
    {"acRechnungsuebersicht", "view-financial-list"},
    {"acBelegungsliste", "view-calendar-list"},
    {"acGaesteliste", "view-process-users"},
    {"acCheckInListe", "document-import"},
    {"acCheckOutListe", "document-export"},
    {"acGebuchteLeistungen", "view-task"},
    {"acHilfeInfo", "help-about"},
    {"acExit", "application-exit"},
};

const QString kHomepage = QStringLiteral("https://www.tolvex-hotel.example/");

// The windows an arrangement moves: those shown and not minimised, maximised ones back to normal.
QList<QMdiSubWindow*> arrangedWindows(QMdiArea* area)
{
    QList<QMdiSubWindow*> windows;
    for (QMdiSubWindow* sub : area->subWindowList()) {
        if (sub->isHidden() || sub->isMinimized())
            continue;
        if (sub->isMaximized())
            sub->showNormal();
        windows << sub;
    }
    return windows;
}

// "Nebeneinander": a grid over the window area as it is, the last row's windows sharing its
// width. A window whose controls need more than its cell keeps what they need and overlaps
// its neighbour; the main window never grows for it.
void tileInside(QMdiArea* area)
{
    const QList<QMdiSubWindow*> windows = arrangedWindows(area);
    const int n = static_cast<int>(windows.size());
    if (n == 0)
        return;
    const QRect view = area->viewport()->rect();
    // For n = 5: columns = ceil(sqrt 5) = 3, rows = (5 + 2) / 3 = 2; row 0 holds three windows and
    // the last row holds the remaining two.
    const int columns = static_cast<int>(std::ceil(std::sqrt(static_cast<double>(n))));
    const int rows = (n + columns - 1) / columns;
    for (int i = 0; i < n; ++i) {
        const int row = i / columns;
        const int column = i % columns;
        // Only the last row can be short. For n = 5, window 3 sits in row 1, column 0, with inRow
        // = 5 - 3 = 2, so its cell spans the left half of the area.
        const int inRow = row == rows - 1 ? n - row * columns : columns;
        const QRect cell(QPoint(view.left() + view.width() * column / inRow, view.top() + view.height() * row / rows),
                         QPoint(view.left() + view.width() * (column + 1) / inRow - 1,
                                view.top() + view.height() * (row + 1) / rows - 1));
        windows[i]->setGeometry(PlaceInside(cell, view, LeastSize(windows[i])));
    }
}

// "Übereinander": each window one title bar lower and further right than the one before, at the
// size its contents ask for as far as the window area has room, and inside the area; the steps
// start again at the top left where the next would leave too little room.
void cascadeInside(QMdiArea* area)
{
    const QList<QMdiSubWindow*> windows = arrangedWindows(area);
    if (windows.isEmpty())
        return;
    const QRect view = area->viewport()->rect();
    // At least one pixel, so each window steps further even when the style reports no title-bar
    // height.
    const int step = std::max(1, windows.first()->style()->pixelMetric(QStyle::PM_TitleBarHeight, nullptr, windows.first()));
    int offset = 0;
    for (QMdiSubWindow* sub : windows) {
        const QSize least = LeastSize(sub);
        QRect room = view.adjusted(offset, offset, 0, 0);
        // When the shifted room is smaller than the window's least size, the steps restart at the
        // area's top left.
        if (room.width() < least.width() || room.height() < least.height()) {
            offset = 0;
            room = view;
        }
        // The window starts at the room's top left with its size hint, and PlaceInside fits it
        // into the room without going below its least size.
        sub->setGeometry(PlaceInside(QRect(room.topLeft(), sub->sizeHint()), room, least));
        offset += step;
    }
}

// Waits a short while with the message loop running, without burning the processor.
void pumpMessages(int ms)
{
    QEventLoop loop;
    // The timer belongs to the loop, so it ends exec after ms milliseconds and is gone with the
    // loop.
    QTimer::singleShot(ms, &loop, &QEventLoop::quit);
    loop.exec();
}

} // namespace

TfrmMain::TfrmMain(QWidget* parent) : QMainWindow(parent), ui(new Ui::TfrmMain)
{
    ui->setupUi(this);
    setObjectName(QStringLiteral("frmMain"));
    frmMain = this;
    QApplication::setWindowIcon(ProgramIcon()); // every window's, in place of the toolkit's

    // Panel 0 takes hints (ShowHint), panel 1 the user name and panel 2 the date
    // (UpdateStatusBar).
    StatusLine()->SetPanelCount(3, 100);
    SysTimer = new QTimer(this);
    SysTimer->setObjectName(QStringLiteral("SysTimer"));
    // Ticks every second; WMStartUp starts it only after a successful login, and each tick
    // refreshes the user and date panels.
    SysTimer->setInterval(1000);
    connect(SysTimer, &QTimer::timeout, this, &TfrmMain::SysTimerTimer);
    // The placement key of the main window.
    JvFormStorage1 = new TFormStorage(this, QStringLiteral("frmMain\\"));
    JvFormStorage1->setObjectName(QStringLiteral("JvFormStorage1"));

    const int page = JvOutlookBar1()->AddPage(QStringLiteral("Module"));
    for (const OutlookEntry& entry : kOutlookButtons)
        JvOutlookBar1()->AddButton(page, QString::fromUtf8(entry.caption), ThemeIcon(QString::fromLatin1(entry.icon)));
    for (const ToolIcon& entry : kToolIcons)
        if (QAction* action = findChild<QAction*>(QString::fromLatin1(entry.action)))
            action->setIcon(ThemeIcon(QString::fromLatin1(entry.icon)));
    // The page argument is dropped: the bar has the single page "Module", so the button index
    // alone picks the action.
    connect(JvOutlookBar1(), &TOutlookBar::ButtonClick, this, [this](int, int index) { JvOutlookBar1ButtonClick(index); });
    ui->pnlLeft->setMinimumWidth(110);
    // The second pane of the splitter takes any extra width.
    ui->Splitter1->setStretchFactor(1, 1);
    // "Maximized" is only a wish; without a window manager, or on a small screen at a large font,
    // the designed size must still fit the screen.
    if (const QScreen* s = screen())
        resize(size().boundedTo(s->availableGeometry().size()));

    // The action list: every action that carries a Tag (collected once; the update runs in idle time).
    for (QAction* action : findChildren<QAction*>())
        if (action->objectName().startsWith(QLatin1String("ac")) && action->property("Tag").isValid())
            m_actions << action;
    // Each collected action is connected once; its trigger goes through the Tag dispatch, not its
    // own slot.
    for (QAction* action : m_actions)
        connect(action, &QAction::triggered, this, [this, action] { ActionList1Execute(action); });
    // The menu entry forwards to its action, so it goes through the same Tag dispatch and the same
    // enabling.
    connect(ui->mnuInterfaceKarvell, &QAction::triggered, ui->acInterfaceKarvell, &QAction::trigger);
    // Filled before FormCreate, so every action can dispatch by the time the window is shown.
    registerDispatch();

    // FormCreate only opens the database; errors are reported after the first show, in WMStartUp.
    FormCreate();
}

TfrmMain::~TfrmMain()
{
    // The placement is saved only while the storage is active and the window is visible.
    if (JvFormStorage1->Active && isVisible())
        JvFormStorage1->SaveFormPlacement();
    if (auto* app = TApplication::Instance()) {
        // Both hooks capture this window; without clearing them, an exception or idle pass after
        // destruction would reach a deleted object.
        app->OnException = nullptr;
        app->OnIdle = nullptr;
    }
    // Every window goes first, so that one that still reads its tables while it is
    // destroyed finds them open; then the data module closes the database.
    for (QMdiSubWindow* sub : MDIClient()->subWindowList())
        delete sub;
    // Direct children that are windows of their own, such as dialogs parented to the main window.
    destroyWindows(findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly));
    delete DM;
    DM = nullptr;
    delete ui;
    if (frmMain == this)
        frmMain = nullptr;
}

void TfrmMain::destroyWindows(const QList<QWidget*>& widgets)
{
    // Guarded pointers are collected first, because deleting one window can delete another that is
    // also in the list.
    QList<QPointer<QWidget>> windows;
    for (QWidget* widget : widgets)
        if (widget->isWindow())
            windows << widget;
    for (const QPointer<QWidget>& window : windows)
        delete window.data(); // a window freed with an earlier one is null here
}

void ShutDown(TfrmMain* mainForm)
{
    // Parentless top-level windows other than the main window are destroyed before the backup and
    // before the main window.
    QList<QWidget*> others;
    for (QWidget* widget : QApplication::topLevelWidgets())
        if (widget != mainForm && !widget->parentWidget())
            others << widget;
    TfrmMain::destroyWindows(others);
    // Runs while the main window and the data module still exist; when it backs up, it closes the
    // database itself.
    mainForm->BackupAtProgramEnd();
    delete mainForm; // its windows, then the data module, which closes the database
    // Called last, after the main window and its data module are gone.
    DoneConfigStatusModule();
}

QMdiArea* TfrmMain::MDIClient() const
{
    return ui->MDIClient;
}

TStatusBar* TfrmMain::StatusLine() const
{
    return ui->StatusLine;
}

TOutlookBar* TfrmMain::JvOutlookBar1() const
{
    return ui->JvOutlookBar1;
}

QList<QAction*> TfrmMain::Actions() const
{
    return m_actions;
}

// Returns the first action in list order that has the tag, or null when none has it.
QAction* TfrmMain::ActionByTag(int tag) const
{
    for (QAction* action : Actions())
        if (action->property("Tag").toInt() == tag)
            return action;
    return nullptr;
}

void TfrmMain::FormCreate()
{
    if (auto* app = TApplication::Instance()) {
        // Both hooks capture this window; the destructor sets them back to null.
        app->OnException = [this](const std::exception& e) { AppException(e); };
        app->OnIdle = [this] { AppIdle(); };
    }
    // The title only: Qt would append a display name to every window title.
    SetApplicationTitle(TConfigStatus::GetProductName());
    QApplication::setApplicationVersion(TConfigStatus::GetProductVersion());
    DM = new TDM(this);
    DM->OpenDatabase();
    // The caption with the hotel name and the form storage are attached only after a successful
    // open.
    if (DM->OpenError == 0) {
        SetMainFormCaption();
        if (CfgStatus)
            CfgStatus->AttachFormStorage(this, JvFormStorage1);
    }
}

void TfrmMain::SetMainFormCaption()
{
    QString caption = TConfigStatus::GetProductTitle();
    // Without a data module, or with a blank hotel name, the title is the product title alone;
    // otherwise the name follows after " - ".
    const QString name = DM ? DM->HotelName().trimmed() : QString();
    if (!name.isEmpty())
        caption += QStringLiteral(" - ") + name;
    setWindowTitle(caption);
}

bool TfrmMain::event(QEvent* event)
{
    // Posted from showEvent with wParam 0 and from SetDBDirectory with wParam 1.
    if (event->type() == static_cast<QEvent::Type>(WM_STARTUP)) {
        WMStartUp(static_cast<int>(static_cast<TMessageEvent*>(event)->WParam));
        return true;
    }
    // Status tips of menus and actions go to panel 0 of the status line instead of the default
    // handling.
    if (event->type() == QEvent::StatusTip) {
        ShowHint(static_cast<QStatusTipEvent*>(event)->tip());
        return true;
    }
    return QMainWindow::event(event);
}

void TfrmMain::showEvent(QShowEvent* event)
{
    QMainWindow::showEvent(event);
    // Only the first show starts up; later shows, such as a restore, do not repeat it.
    if (!m_shownOnce) {
        m_shownOnce = true;
        // Posted rather than called, so the window is shown first and the start-up runs from the
        // event loop.
        PostMessage(this, WM_STARTUP, 0);
    }
}

void TfrmMain::closeEvent(QCloseEvent* event)
{
    // Closing is always allowed.
    FormClose();
    event->accept();
}

void TfrmMain::FormClose()
{
    bool callHelp = false;
    // With HELP_QUIT, AppHelp only clears callHelp; no help viewer has to be closed here.
    AppHelp(HELP_QUIT, 0, callHelp);
    CloseSplash();
}

void TfrmMain::resizeEvent(QResizeEvent* event)
{
    QMainWindow::resizeEvent(event);
    // Forced, because the width of the rest panel depends on the bar's width.
    UpdateStatusBar(true);
}

void TfrmMain::WMStartUp(int wParam)
{
    // wParam 1 skips the splash wait; SetDBDirectory posts it, and ChangeUser and
    // reopenAfterMaintenance call it directly.
    if (wParam != 1) {
        const int64_t start = GetTickCount64();
        // Disabled while waiting, so no input reaches the main window; the catch enables it and
        // closes the splash before rethrowing.
        setEnabled(false);
        try {
            // With SplashWaitMs = 4000 and 20 ms pauses, the loop runs at most about 200 rounds,
            // fewer once the splash is closed.
            while (GetTickCount64() - start <= SplashWaitMs && SplashShown())
                pumpMessages(20);
        } catch (...) {
            setEnabled(true);
            CloseSplash();
            throw;
        }
        setEnabled(true);
        CloseSplash();
    }

    // Code 99 gets neither the message nor the directory dialog, but it still closes the window
    // below. Other codes get up to three rounds of the dialog, and cancelling the dialog stops
    // them.
    if (DM->OpenError != 0 && DM->OpenError != 99) {
        MessageDlg(Format(QStringLiteral("Fehler beim Öffnen der Datenbank! Dateien sind fehlerhaft oder das "
                                         "Datenverzeichnis ist falsch gesetzt.\r\rCode(%d)\r%s"),
                          {DM->OpenError, DM->OpenErrorText}),
                   mtError, mbOK);
        for (int attempt = 0; attempt < 3; ++attempt) {
            if (!ShowDBConfig(this, true)) // without the report page
                break;
            // The directory chosen in the dialog is the one the next OpenDatabase uses.
            DM->ActiveDatabaseDir = CfgStatus->DatabaseDir;
            DM->OpenDatabase();
            if (DM->OpenError == 0)
                break;
        }
    }
    if (DM->OpenError != 0) {
        // Queued, so the close runs after WMStartUp and the current event have returned.
        QMetaObject::invokeMethod(this, &QWidget::close, Qt::QueuedConnection);
        return;
    }
    // Checked only once the database is open.
    warnIfDatabaseOnNetwork();

    if (loginUser()) {
        UpdateStatusBar(false);
        try {
            RegisterMenuRights();
        } catch (const EAbort&) {
            throw;
        } catch (const std::exception& e) {
            // The new rights stay registered for this run; the start-up goes on.
            MessageDlg(Format(QStringLiteral("Die neuen Menüpunkte konnten nicht in den Benutzerrechten gespeichert "
                                             "werden.\r%s"),
                              {ExceptionText(e)}),
                       mtError, mbOK);
        }
        // The timer runs only for a logged-in user; a failed login closes the window instead.
        SysTimer->start();
    } else {
        QMetaObject::invokeMethod(this, &QWidget::close, Qt::QueuedConnection);
    }
}

void TfrmMain::warnIfDatabaseOnNetwork()
{
    // The configured directory is preferred; without CfgStatus the data module's active directory
    // is checked.
    const QString dir = CfgStatus ? CfgStatus->DatabaseDir : DM->ActiveDatabaseDir;
    const QString fileSystem = EmbeddedDatabaseNetworkFileSystem(dir);
    // An empty name means the directory is not on a network file system, so there is no warning.
    if (fileSystem.isEmpty())
        return;
    MessageDlg(Format(QStringLiteral("Die Datenbank im Datenverzeichnis \"%s\" liegt auf einem Netzlaufwerk (%s). "
                                     "Sie darf nur von Arbeitsplätzen auf diesem einen Rechner benutzt werden.\r"
                                     "Für mehrere Rechner richten Sie bitte einen PostgreSQL-Server ein "
                                     "(hotel-mkdatadir --server)."),
                      {QDir::toNativeSeparators(dir), fileSystem}),
               mtWarning, mbOK);
}

bool TfrmMain::loginUser()
{
    // Without a data module or user management, the login counts as failed and the start-up closes
    // the window.
    if (!DM || !DM->UserVerwaltung)
        return false;
    DM->UserVerwaltung->Login(this);
    // Success is judged only by whether Login left a current user.
    return DM->UserVerwaltung->CurrentUser != nullptr;
}

TUser* TfrmMain::currentUser() const
{
    return DM && DM->UserVerwaltung ? DM->UserVerwaltung->CurrentUser : nullptr;
}

QString TfrmMain::loggedInUserName() const
{
    const TUser* user = currentUser();
    return user ? user->Name : QString();
}

QString TfrmMain::loggedInLoginName() const
{
    const TUser* user = currentUser();
    return user ? user->User : QString();
}

void TfrmMain::RegisterMenuRights()
{
    bool changed = false;
    // Starts from the menu bar's top-level actions; RegisterMenuItemRight descends into each
    // submenu.
    for (QAction* item : menuBar()->actions())
        RegisterMenuItemRight(item, changed);
    // The rights the planning board and the overviews test on their buttons, so that an
    // administrator can withdraw them.
    static const char* const kControlRights[][2] = {
        {"303", "Buchungen bearbeiten"},
        {"304", "Check-In und Telefon/Internet"},
        {"305", "Check-Out"},
        {"306", "Gebuchte Leistungen"},
        {"307", "Rechnungen"},
    };
    for (const auto& right : kControlRights)
        if (AddRight(DM->UserVerwaltung->Users.Rights, QString::fromLatin1(right[0]), QString::fromUtf8(right[1]), true))
            changed = true;
    if (changed) {
        MessageDlg(QStringLiteral("Es wurden neue Menüpunkte hinzugefügt.Bitte überprüfen Sie die Benutzerrechte"),
                   mtInformation, mbOK);
        // Rights are sorted and saved only when something was added, into the configured database
        // directory.
        DM->UserVerwaltung->SortRights();
        DM->UserVerwaltung->Save(CfgStatus->DatabaseDir);
    }
}

void TfrmMain::RegisterMenuItemRight(QAction* item, bool& changed)
{
    // Skips separators, and entries whose text is a single "-".
    if (item->isSeparator() || item->text() == QLatin1String("-"))
        return;
    if (QMenu* menu = item->menu()) {
        for (QAction* sub : menu->actions())
            RegisterMenuItemRight(sub, changed);
        return;
    }
    // The entry's own tag, not its action's.
    const int tag = item->property("MenuTag").toInt();
    // These tags never become rights. An entry without a MenuTag reads as 0 and is skipped as
    // well.
    static const int kIgnored[] = {0, 910, 911, 912, 920, 921, 922, 990, 991, 999};
    if (std::find(std::begin(kIgnored), std::end(kIgnored), tag) != std::end(kIgnored))
        return;
    // Ampersands are stripped, so an entry shown as "&Datei" is stored as "Datei".
    const QString description = QString(item->text()).remove(QLatin1Char('&'));
    if (AddRight(DM->UserVerwaltung->Users.Rights, QString::number(tag), description, true))
        changed = true;
}

void TfrmMain::UpdateStatusBar(bool force)
{
    TStatusBar* bar = StatusLine();
    const QString user = loggedInUserName();
    // A null name means no user is logged in; the panel is then emptied without forcing a new
    // layout.
    if (!user.isNull()) {
        if (bar->PanelText(1) != user) {
            bar->SetPanelText(1, user);
            // A changed user name forces the panel widths to be recomputed.
            force = true;
        }
    } else {
        bar->SetPanelText(1, QString());
    }
    bar->SetPanelText(2, FormatDateTime(QStringLiteral("ddddd"), Date()));
    if (force) {
        int sum = 0;
        // Each panel from the last down to 1 gets its text width plus 30. For a bar 800 wide with
        // texts 90 and 70 wide: panel 2 gets 120, panel 1 gets 100, and the sum is 220.
        for (int i = bar->PanelCount() - 1; i >= 1; --i) {
            const int width = bar->TextWidth(bar->PanelText(i)) + 30;
            bar->SetPanelWidth(i, width);
            sum += width;
        }
        // Panel 0 takes what remains: 800 - 220 - 30 = 550 in the example above.
        bar->SetRestPanelWidth(0, bar->width() - sum - 30);
    }
}

void TfrmMain::SysTimerTimer()
{
    UpdateStatusBar(false);
}

void TfrmMain::ShowHint(const QString& hint)
{
    StatusLine()->SetPanelText(0, hint);
}

void TfrmMain::AppException(const std::exception& e)
{
    HandleDBEngineError(e);
}

void TfrmMain::AppIdle()
{
    // Each idle pass flushes the tables before it updates the actions' enabled state.
    if (DM)
        DM->FlushTables();
    ActionList1Update();
}

QString TfrmMain::HelpFileName()
{
    const QString helpDir = CfgStatus ? CfgStatus->HelpDir : QString();
    // The program file's name with the extension ".chm", placed in HelpDir; a program file "hotel"
    // gives HelpDir + "hotel.chm".
    return helpDir + ChangeFileExt(ExtractFileName(ProgramFilePath()), QStringLiteral(".chm"));
}

bool TfrmMain::AppHelp(int command, qintptr, bool& callHelp)
{
    const QString file = HelpFileName();
    if (FileExists(file)) {
        if (command == HELP_FINDER)
            ShellExecute(this, QStringLiteral("open"), file, QString(), QString(), SW_SHOWNORMAL);
        // HELP_QUIT: the help viewer is a program of its own; nothing stays open here.
    }
    // Always reports the command as handled, with callHelp cleared.
    callHelp = false;
    return true;
}

void TfrmMain::DoHelpCommand(int command)
{
    // Only HELP_CONTENTS opens anything, through the HELP_FINDER branch of AppHelp.
    if (command == HELP_CONTENTS) {
        bool callHelp = false;
        AppHelp(HELP_FINDER, 0, callHelp);
    }
}

void TfrmMain::registerDispatch()
{
    // Tags 1001 and 1002 both change the user.
    m_dispatch.insert(1001, [this] { ChangeUser(); });
    m_dispatch.insert(1002, [this] { ChangeUser(); });
    m_dispatch.insert(1003, [] { Terminate(); });
    m_dispatch.insert(70001, [this] { tileInside(MDIClient()); });
    m_dispatch.insert(70002, [this] { cascadeInside(MDIClient()); });
    m_dispatch.insert(70003, [this] {
        int x = 0;
        // Minimised windows are lined up along the bottom from the left; each starts where the
        // previous one's width ends.
        for (QMdiSubWindow* sub : MDIClient()->subWindowList())
            if (sub->isMinimized()) {
                sub->move(x, MDIClient()->viewport()->height() - sub->height());
                x += sub->width();
            }
    });
    m_dispatch.insert(8001, [this] {
        // Help opens only when no child window is active.
        if (!MDIClient()->activeSubWindow())
            DoHelpCommand(HELP_CONTENTS);
    });
    m_dispatch.insert(8002, [this] { ShowManual(); });
    m_dispatch.insert(8003, [this] { StartRemoteSupport(); });
    m_dispatch.insert(8004, [this] { ShellOpen(this, kHomepage); });
    m_dispatch.insert(8005, [this] { ShowAbout(); });
    m_dispatch.insert(20001, [this] { ShowMDIChild<TfrmBuchung>(MDIClient(), false, true); }); // also the outlook button
    m_dispatch.insert(20002, [this] { NewBuchungen(this); }); // also the outlook button "Buchungen"
    m_dispatch.insert(20003, [this] { ShowMDIChild<TfrmCheckIn>(MDIClient(), false, true); });
    m_dispatch.insert(20004, [this] { ShowMDIChild<TfrmCheckOut>(MDIClient(), false, true); });
    m_dispatch.insert(20005, [this] { ShowMDIChild<TdlgLeistErfassung>(MDIClient(), true, true); });
    m_dispatch.insert(50001, [this] {
        int buchNr = 0, kndNr = 0, zimmerNr = 0;
        ShowGuestSearch(this, buchNr, kndNr, zimmerNr, false);
    });
    m_dispatch.insert(20006, [this] { // also the outlook button "Rechnungen"
        // Without the invoice module the entry reports notAvailable; the right "307" is checked
        // before any invoice is created.
        if (!DMRech)
            return notAvailable(20006);
        if (!userHasRight(QStringLiteral("307"))) {
            MessageDlg(QStringLiteral("Sie haben keine Berechtigung für diese Funktion."), mtError, mbOK);
            return;
        }
        CreateRechnung(this);
    });
    m_dispatch.insert(20007, [this] {
        if (!DMRech)
            return notAvailable(20007);
        ShowMDIChild<TfrmRechUebersicht>(MDIClient(), false, true);
    });
    m_dispatch.insert(60001, [this] {
        // The caption is refreshed afterwards, so a changed hotel name shows in the title.
        ShowModalForm<TDlgFirma>(this);
        SetMainFormCaption();
    });
    m_dispatch.insert(60003, [this] { EditVatRates(); });
    m_dispatch.insert(60004, [this] { EditNumberRanges(this, DM->DB->DatabaseName(), QStringLiteral("Nummern.db")); });
    m_dispatch.insert(60007, [this] { EditUsers(); });
    m_dispatch.insert(30001, [this] { ShowMDIChild<TfrmKunden>(MDIClient(), false, true); });
    m_dispatch.insert(30002, [this] { ShowMDIChild<TfrmRAnschr>(MDIClient(), false, true); });
    m_dispatch.insert(30003, [this] { ShowMDIChild<TfrmZimmer>(MDIClient(), false, true); });
    m_dispatch.insert(30004, [this] { ShowMDIChild<TfrmStdLeist>(MDIClient(), false, true); });
    m_dispatch.insert(30005, [this] { ShowMDIChild<TfrmZusLeist>(MDIClient(), false, true); });
    m_dispatch.insert(50002, [this] { ShowModalForm<TdlgKundenExport>(this); });
    m_dispatch.insert(40001, [this] { ShowStatistics(this); }); // also the outlook button "Statistik"
    m_dispatch.insert(40004, [this] { ShowMDIChild<TfrmBeherbergstat>(MDIClient(), false, true); });
    m_dispatch.insert(40002, [this] { ShowMDIChild<TfrmBelegListe>(MDIClient(), false, true); });
    m_dispatch.insert(40003, [this] { ShowMDIChild<TfrmGaesteListe>(MDIClient(), false, true); });
    m_dispatch.insert(40005, [this] { ShowMDIChild<TfrmCheckInListe>(MDIClient(), false, true); });
    m_dispatch.insert(40006, [this] { ShowMDIChild<TfrmCheckOutListe>(MDIClient(), false, true); });
    m_dispatch.insert(40007, [this] { ShowMDIChild<TfrmLeistungsListe>(MDIClient(), false, true); });
    m_dispatch.insert(60061, [this] { ShowModalForm<TDlgLand>(this); });
    m_dispatch.insert(60062, [this] { ShowModalForm<TDlgAnreden>(this); });
    m_dispatch.insert(60063, [this] { ShowModalForm<TdlgZimmTyp>(this); });
    m_dispatch.insert(60064, [this] { ShowModalForm<TDlgLeistTyp>(this); });
    m_dispatch.insert(60065, [this] { ShowModalForm<TDlgKredBank>(this); });
    m_dispatch.insert(60066, [this] { ShowModalForm<TdlgAusstattung>(this); });
    m_dispatch.insert(60051, [this] { SetDBDirectory(); });
    m_dispatch.insert(60052, [this] {
        // Without a rebuild hook the entry reports notAvailable instead of closing the database.
        if (!RebuildDialog)
            return notAvailable(60052);
        ReorganizeDatabase();
    });
    m_dispatch.insert(10001, [this] { ShowModalForm<TDlgDBActiveUsers>(this); });
    m_dispatch.insert(60053, [this] { ShowModalForm<TDlgDSConfig>(this); });
    m_dispatch.insert(10002, [this] {
        if (!ExecuteBackup)
            return notAvailable(10002);
        BackupDatabase();
    });
    m_dispatch.insert(60081, [this] {
        // The telephone settings are guarded by the right of their menu entry.
        if (!userHasRight(QStringLiteral("204"))) {
            MessageDlg(QStringLiteral("Sie haben keine Berechtigung für diese Funktion."), mtError, mbOK);
            return;
        }
        if (!DMTelGeb)
            return notAvailable(60081);
        ShowModalForm<TdlgTelConfig>(this);
    });
}

void TfrmMain::notAvailable(int tag)
{
    // The message names the tag that has no entry.
    MessageDlg(Format(QStringLiteral("Funktion in dieser Version nicht verfügbar. (Aktion %d)."), {tag}), mtError, mbOK);
}

bool TfrmMain::userHasRight(const QString& id) const
{
    const TUser* user = currentUser();
    // False when no user is logged in.
    return user && user->HasRight(id);
}

bool TfrmMain::refuseWhileWindowsOpen()
{
    // Maintenance may go on only while the window area holds no child windows.
    if (MDIClient()->subWindowList().isEmpty())
        return false;
    MessageDlg(QStringLiteral("Bitte schließen Sie zuerst alle Fenster!"), mtInformation, mbOK);
    return true;
}

void TfrmMain::EditVatRates()
{
    ShowMwstDialog(this, DM->DB->DatabaseName());
    // Reloaded after the dialog, so the data module's rates match what was saved.
    DM->MwstSaetze->Reload();
}

void TfrmMain::EditUsers()
{
    // Only the administrator may change users, passwords and rights.
    if (loggedInLoginName() != QLatin1String("ADMIN")) {
        MessageDlg(QStringLiteral("Sie haben keine Berechtigung für diese Funktion."), mtError, mbOK);
        return;
    }
    DM->UserVerwaltung->EditUsers(this, true);
    // The user's name may have changed in the dialog, so the status line is refreshed.
    UpdateStatusBar(false);
}

void TfrmMain::SetDBDirectory()
{
    if (refuseWhileWindowsOpen())
        return;
    if (!ShowDBConfig(this, false))
        return;
    // The paths are compared ignoring case; the same directory leaves everything as it is.
    if (CfgStatus->DatabaseDir.compare(DM->ActiveDatabaseDir, Qt::CaseInsensitive) == 0)
        return;
    // The user is logged out before the close. The posted start-up with wParam 1 then reports
    // errors, warns about a network drive and asks for a login again.
    if (DM->UserVerwaltung)
        DM->UserVerwaltung->Logout();
    DM->CloseDatabase();
    DM->ActiveDatabaseDir = CfgStatus->DatabaseDir;
    DM->OpenDatabase();
    PostMessage(this, WM_STARTUP, 1);
}

void TfrmMain::reopenAfterMaintenance(const QString& loginName)
{
    {
        // The guard restores the cursor at the end of this block, so only the open shows the wait
        // cursor.
        TCursorGuard cursor(crSQLWait);
        DM->OpenDatabase();
    }
    if (DM->OpenError != 0) {
        // Nobody can be looked up on a closed module: report it and offer the directory dialog.
        WMStartUp(1);
        return;
    }
    // The user who started the maintenance is set again by login name, so no second login is asked
    // for.
    DM->UserVerwaltung->CurrentUser = DM->UserVerwaltung->Users.FindUser(loginName);
    UpdateStatusBar(false);
}

void TfrmMain::ReorganizeDatabase()
{
    if (refuseWhileWindowsOpen())
        return;
    const int n = DM->GetActiveUserCount();
    // Only a count of exactly one, the current workstation, lets the rebuild go on.
    if (n != 1) {
        // A failed count (-1) refuses as well: nobody can tell who else is working.
        const QString count = n < 0 ? QStringLiteral("Die Anzahl der aktiven Benutzer konnte nicht ermittelt werden.")
                                    : Format(QStringLiteral("Momentan aktive Benutzer : %d"), {n});
        MessageDlg(QStringLiteral("Bitte sorgen Sie zuerst dafür, daß außer Ihnen kein weiterer Benutzer das "
                                  "Programm aufgerufen hat.\r\r") +
                       count,
                   mtInformation, mbOK);
        return;
    }
    const QString loginName = loggedInLoginName();
    DM->CloseDatabase();
    // The rebuild works on the closed database, with the temporary directory for its work files.
    RebuildDialog(this, DM->DB.get(), GetTempDirectory());
    reopenAfterMaintenance(loginName);
}

void TfrmMain::BackupDatabase()
{
    if (refuseWhileWindowsOpen())
        return;
    // Read before the backup and stored afterwards, because ExecuteBackup can change it through
    // the reference.
    bool showHint = CfgStatus->GetBackupShowHint();
    const QString loginName = loggedInLoginName();
    DM->CloseDatabase();
    QString zipName;
    ExecuteBackup(this, CfgStatus->DatabaseDir, QStringLiteral("VlxBasic_"), CfgStatus->BackupDir, showHint, zipName);
    reopenAfterMaintenance(loginName);
    CfgStatus->SetBackupShowHint(showHint);
}

void TfrmMain::BackupAtProgramEnd()
{
    // Needs the hook, an open database, a logged-in user and the setting to back up before
    // closing.
    if (!ExecuteBackupAtEnd || !DM || !DM->IsOpen || !currentUser() || !CfgStatus->GetBackupBeforeClose())
        return;
    // Only the last workstation saves: the others still work on the data (a failed count too).
    if (DM->GetActiveUserCount() != 1)
        return;
    // The windows go first (without their close handlers, as at any end), then the database.
    for (QMdiSubWindow* sub : MDIClient()->subWindowList())
        delete sub;
    DM->CloseDatabase();
    QString zipName;
    ExecuteBackupAtEnd(this, CfgStatus->DatabaseDir, QStringLiteral("VlxBasic_"), CfgStatus->BackupDir, zipName);
}

void TfrmMain::ActionList1Execute(QAction* action)
{
    // A tag that has no dispatch entry is reported through notAvailable.
    const int tag = action->property("Tag").toInt();
    const auto it = m_dispatch.constFind(tag);
    if (it != m_dispatch.constEnd()) {
        (*it)();
        return;
    }
    notAvailable(tag);
}

void TfrmMain::ActionList1Update()
{
    const bool admin = loggedInLoginName() == QLatin1String("ADMIN");
    for (QAction* action : Actions()) {
        const int tag = action->property("Tag").toInt();
        // Tags 10001 and 60007 are enabled only for the login "ADMIN"; every other action is
        // always enabled.
        const bool enabled = (tag != 10001 && tag != 60007) || admin;
        // The state is set only when it differs, because this runs on every idle pass.
        if (action->isEnabled() != enabled)
            action->setEnabled(enabled);
    }
}

void TfrmMain::JvOutlookBar1ButtonClick(int index)
{
    // Indexes outside the button table are ignored.
    if (index < 0 || index >= static_cast<int>(std::size(kOutlookButtons)))
        return;
    if (QAction* action = findChild<QAction*>(QString::fromLatin1(kOutlookButtons[index].action)))
        action->trigger();
}

void TfrmMain::ChangeUser()
{
    // Closes the windows one at a time; a window that stays open stops the change with a message.
    while (!MDIClient()->subWindowList().isEmpty()) {
        const qsizetype before = MDIClient()->subWindowList().size();
        QMdiSubWindow* first = MDIClient()->subWindowList().first();
        MDIClient()->setActiveSubWindow(first);
        first->close();
        // Lets the close take effect before the count is compared with the one taken before it.
        ProcessMessages();
        if (MDIClient()->subWindowList().size() >= before) {
            MessageDlg(QStringLiteral("Bitte schließen Sie zuerst alle Fenster!"), mtInformation, mbOK);
            return;
        }
    }
    // Starts up again without the splash wait: error report, network warning and a new login.
    WMStartUp(1);
}

void TfrmMain::ShowManual()
{
    // The manual is looked for in ../Doc next to the program directory, named with the product
    // version.
    const QString dir = IncludeTrailingPathDelimiter(ExpandFileName(PathJoin(ProgramDir(), QStringLiteral("../Doc"))));
    const QString file = dir + Format(QStringLiteral("Tolvex Hotel Basic %s.pdf"), {TConfigStatus::GetProductVersion()});
    if (FileExists(file))
        ShellExecute(this, QStringLiteral("open"), file, QString(), QString(), SW_SHOWNORMAL);
    else
        MessageDlg(QStringLiteral("Das Handbuch konnte nicht gefunden werden. Bitte wenden Sie sich an das Tolvex Hotel "
                                  "Support-Team."),
                   mtError, mbOK);
}

void TfrmMain::StartRemoteSupport()
{
    QString commonFiles;
    // The common-files directory comes from the registry; a read error leaves it empty.
    TRegistry reg(HKEY_LOCAL_MACHINE);
    if (reg.OpenKeyReadOnly(QStringLiteral("SOFTWARE\\Microsoft\\Windows\\CurrentVersion"))) {
        try {
            commonFiles = reg.ReadString(QStringLiteral("CommonFilesDir"));
        } catch (...) {
        }
    }
    const QString dir = IncludeTrailingPathDelimiter(PathJoin(commonFiles, QStringLiteral("Velmora/TeamViewer")));
    QString program = dir + QStringLiteral("TeamViewerQS.exe");
    // When the first program name is missing, the second name in the same directory is tried.
    if (!FileExists(program))
        program = dir + QStringLiteral("TeamViewerQS_de.exe");
    // An empty common-files directory refuses the start even when a program exists under the
    // relative path.
    if (!commonFiles.isEmpty() && FileExists(program))
        ShellExecute(this, QStringLiteral("open"), program, QString(), QString(), SW_SHOWNORMAL);
    else
        MessageDlg(QStringLiteral("Die Fernwartungssoftware konnte nicht gestartet werden. Bitte wenden Sie sich an das "
                                  "Tolvex Hotel Support-Team."),
                   mtError, mbOK);
}

void TfrmMain::ShowAbout()
{
    // Without a data module the database version shown is 0.
    ShowInfoDialog(QString(), QString(), QString(), QString::number(DM ? DM->DBVersion : 0));
}
