#pragma once
// The main window: MDI parent of every list and master-data window, with the
// menu, tool bar, outlook bar and status bar, the deferred start-up and the
// dispatcher of all actions.
#include <QMainWindow>
#include <QHash>
#include <exception>
#include <functional>

namespace Ui {
class TfrmMain;
}
class QAction;
class QMdiArea;
class QTimer;
class TFormStorage;
class TOutlookBar;
class TStatusBar;
class TUser;
class TDatabase;

constexpr int HELP_CONTEXT = 1;
constexpr int HELP_QUIT = 2;
constexpr int HELP_CONTENTS = 3;
constexpr int HELP_FINDER = 11;
constexpr int HH_DISPLAY_TOC = 1;
constexpr int HH_CLOSE_ALL = 18;

class TfrmMain : public QMainWindow {
    Q_OBJECT
public:
    explicit TfrmMain(QWidget* parent = nullptr);
    ~TfrmMain() override;

    // Components as the form declares them.
    QMdiArea* MDIClient() const;
    TStatusBar* StatusLine() const;
    TOutlookBar* JvOutlookBar1() const;
    QTimer* SysTimer = nullptr;
    TFormStorage* JvFormStorage1 = nullptr;
    QList<QAction*> Actions() const;
    QAction* ActionByTag(int tag) const;

    void FormCreate();
    void SetMainFormCaption();
    void UpdateStatusBar(bool force);
    void WMStartUp(int wParam);
    void AppException(const std::exception& e);
    void AppIdle();
    bool AppHelp(int command, qintptr data, bool& callHelp);
    void DoHelpCommand(int command);
    void ShowHint(const QString& hint);
    void RegisterMenuRights();
    void RegisterMenuItemRight(QAction* item, bool& changed);

    void ActionList1Execute(QAction* action);
    void ActionList1Update();
    void JvOutlookBar1ButtonClick(int index);

    // Entry routines of the actions.
    void ChangeUser();
    void EditUsers();
    void EditVatRates();
    void SetDBDirectory();
    void ReorganizeDatabase();
    void BackupDatabase();
    // The backup at the program's end, when the user switched it on and this is the last
    // workstation logged on: straight into the backup folder, without the wizard's pages.
    void BackupAtProgramEnd();
    void ShowManual();
    void StartRemoteSupport();
    void ShowAbout();

    // The table rebuild dialog (owner, database, work folder) and the backup wizard
    // (owner, folder, file prefix, target folder, show hint, zip name); set by their parts.
    static std::function<void(QWidget*, TDatabase*, const QString&)> RebuildDialog;
    static std::function<bool(QWidget*, const QString&, const QString&, const QString&, bool&, QString&)> ExecuteBackup;
    // The backup of the program's end (owner, folder, file prefix, target folder, zip name).
    static std::function<bool(QWidget*, const QString&, const QString&, const QString&, QString&)> ExecuteBackupAtEnd;

    // How long the start-up waits for the splash screen (ms).
    static int SplashWaitMs;
    // The help file: the program's name with ".chm" in the help folder.
    static QString HelpFileName();

protected:
    bool event(QEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    friend void ShutDown(TfrmMain* mainForm);
    static void destroyWindows(const QList<QWidget*>& widgets);
    void SysTimerTimer();
    void FormClose();
    void registerDispatch();
    // The embedded database on a network drive serves one machine only: says so at start.
    void warnIfDatabaseOnNetwork();
    bool loginUser();
    void notAvailable(int tag);
    bool userHasRight(const QString& id) const;
    bool refuseWhileWindowsOpen();
    void reopenAfterMaintenance(const QString& loginName);
    TUser* currentUser() const;
    QString loggedInUserName() const;
    QString loggedInLoginName() const;

    Ui::TfrmMain* ui;
    QHash<int, std::function<void()>> m_dispatch;
    QList<QAction*> m_actions;
    bool m_shownOnce = false;
};

extern TfrmMain* frmMain;

// The end of the program after its message loop: every other window, then the main
// window (its windows, then the data module and the database), then the configuration.
void ShutDown(TfrmMain* mainForm);
