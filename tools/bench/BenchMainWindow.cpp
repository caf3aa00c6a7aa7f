/*
 * Drives the program's main window for benchmarks and measures paints. MainWindowRun's constructor
 * wires the library path, the data module factories and a message handler that records and answers
 * each box. Open then builds the main form, fills in and confirms the login dialog from a polling
 * timer, and waits until a user is current. Close, or the destructor, shuts everything down again.
 * WaitUntil is the shared loop that runs the event loop until a condition holds or a timeout
 * passes. PaintCounter installs an application-wide event filter that delivers the chosen paint
 * events itself, counting them and stamping when each one ended.
 */
#include "BenchMainWindow.h"

#include "BenchSupport.h"

#include "ConfigStatus.h"
#include "DMBuchungen.h"
#include "DMRechDruck.h"
#include "DMRechnung.h"
#include "DMTelGeb.h"
#include "Datenbank.h"
#include "Dialogs.h"
#include "DruckManager.h"
#include "ProgramModules.h"
#include "MainForm.h"
#include "QuarnelWrapper.h"
#include "UserVerw.h"

#include <QAction>
#include <QApplication>
#include <QDialog>
#include <QEvent>
#include <QLineEdit>
#include <QPushButton>
#include <QThread>
#include <QTimer>
#include <QElapsedTimer>

namespace bench {

MainWindowRun::MainWindowRun(const QString& root) : m_root(root)
{
    SetQuarnelLibraryPath(root + QStringLiteral("/nolib/libquarnel.so"));
    TDM::DataModuleFactories() = ProgramDataModules();
    SetMessageHandler([this](const MessageRequest& r) {
        m_messages << r.text;
        Say(QStringLiteral("message box: %1").arg(QString(r.text).replace(QLatin1Char('\n'), QLatin1Char(' '))));
        // Answers OK when the box offers it, else Yes, else Cancel, so a box with Yes and No gets
        // Yes.
        for (const auto& [button, result] : {std::pair{mbOK, mrOk}, {mbYes, mrYes}})
            if (r.buttons & button)
                return static_cast<int>(result);
        return static_cast<int>(mrCancel);
    });
    TfrmMain::SplashWaitMs = 0;
}

MainWindowRun::~MainWindowRun()
{
    Close();
    SetMessageHandler(nullptr);
}

bool MainWindowRun::Open(const QString& dir, QString* error)
{
    CfgStatus->DatabaseDir = dir;
    m_form = new TfrmMain();
    if (DM->OpenError != 0) {
        *error = QStringLiteral("code %1, %2").arg(DM->OpenError).arg(DM->OpenErrorText);
        return false;
    }
    // the login dialog of the start, answered as the user does
    QTimer login;
    // Polls every 5 ms because the login dialog runs its own modal loop inside the form's start.
    // The timer lives until Open returns, so it keeps firing through the wait below and ignores
    // every other modal widget.
    QObject::connect(&login, &QTimer::timeout, [] {
        QWidget* dlg = QApplication::activeModalWidget();
        if (!dlg || QString::fromLatin1(dlg->metaObject()->className()) != QLatin1String("TUserVerwLoginDlg"))
            return;
        dlg->findChild<QLineEdit*>(QStringLiteral("edUser"))->setText(QStringLiteral("ADMIN"));
        dlg->findChild<QLineEdit*>(QStringLiteral("edPassword"))->setText(QStringLiteral("geheim"));
        dlg->findChild<QPushButton*>(QStringLiteral("pbOk"))->click();
    });
    login.start(5);
    m_form->resize(1600, 1000);
    m_form->show();
    // DM is checked first since it may not exist yet; the default timeout of 20 s applies.
    const bool in = WaitUntil([] { return DM && DM->UserVerwaltung->CurrentUser; });
    if (!in)
        *error = QStringLiteral("no user logged in after 20 s");
    return in;
}

void MainWindowRun::Close()
{
    if (!m_form)
        return;
    ShutDown(m_form); // frees the main window, the data module and the configuration
    // Cleared so that a second Close, as from the destructor, returns at once.
    m_form = nullptr;
    InitConfigStatusModule(); // the caller's run ends with it done once more
}

QAction* MainWindowRun::Action(int tag) const
{
    return m_form ? m_form->ActionByTag(tag) : nullptr;
}

bool WaitUntil(const std::function<bool()>& done, int timeoutMs)
{
    QElapsedTimer timer;
    timer.start();
    while (!done()) {
        if (timer.elapsed() > timeoutMs)
            return false;
        QApplication::processEvents(QEventLoop::AllEvents);
        // Checked again so the sleep is skipped once the events just processed have met the
        // condition.
        if (!done())
            QThread::usleep(100); // a timer's turn, without burning the processor
    }
    return true;
}

struct PaintCounter::Filter : QObject {
    std::function<bool(QObject*)> which;
    std::function<void()> onPaint;
    QElapsedTimer clock;
    qint64 lastEnd = 0;
    int paints = 0;
    bool inside = false;
    explicit Filter(std::function<bool(QObject*)> w) : which(std::move(w))
    {
        clock.start();
        qApp->installEventFilter(this);
    }
    // The paint is delivered here, so that its end is known.
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        // The inside flag lets the paint resent below pass through to the widget instead of
        // looping back into this filter.
        if (inside || event->type() != QEvent::Paint || !which(watched))
            return false;
        inside = true;
        QCoreApplication::sendEvent(watched, event);
        inside = false;
        lastEnd = clock.nsecsElapsed();
        ++paints;
        if (onPaint)
            onPaint();
        // Returning true stops the original delivery, so the widget paints once per event.
        return true;
    }
};

PaintCounter::PaintCounter(std::function<bool(QObject*)> which) : m_filter(std::make_unique<Filter>(std::move(which))) {}

PaintCounter::~PaintCounter() = default;

int PaintCounter::Count() const
{
    return m_filter->paints;
}

qint64 PaintCounter::Now() const
{
    return m_filter->clock.nsecsElapsed();
}

qint64 PaintCounter::LastPaintEnd() const
{
    return m_filter->lastEnd;
}

void PaintCounter::SetOnPaint(std::function<void()> onPaint)
{
    m_filter->onPaint = std::move(onPaint);
}

bool PaintCounter::WaitForPaint(int after) const
{
    return WaitUntil([this, after] { return m_filter->paints > after; });
}

} // namespace bench
