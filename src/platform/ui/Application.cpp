#include "Application.h"
#include "Dialogs.h"
#include "Exceptions.h"

#include <QAbstractEventDispatcher>
#include <QThread>

TApplication::TApplication(int& argc, char** argv) : QApplication(argc, argv)
{
    connect(QAbstractEventDispatcher::instance(QThread::currentThread()), &QAbstractEventDispatcher::aboutToBlock, this,
            &TApplication::idle);
}

TApplication::~TApplication() = default;

TApplication* TApplication::Instance()
{
    return qobject_cast<TApplication*>(QCoreApplication::instance());
}

bool TApplication::notify(QObject* receiver, QEvent* event)
{
    try {
        return QApplication::notify(receiver, event);
    } catch (const EAbort&) {
        // the silent cancel
    } catch (const std::exception& e) {
        HandleException(e);
    } catch (...) {
        HandleException(Exception(QStringLiteral("Unbekannter Fehler")));
    }
    return false;
}

void TApplication::HandleException(const std::exception& e)
{
    if (dynamic_cast<const EAbort*>(&e))
        return;
    try {
        if (OnException)
            OnException(e);
        else
            ShowException(e);
    } catch (...) {
        // a failing handler must not take the message loop down
    }
}

void TApplication::ShowException(const std::exception& e)
{
    const auto* ex = dynamic_cast<const Exception*>(&e);
    QString text = ex ? ex->Message() : QString::fromLocal8Bit(e.what());
    if (!text.isEmpty() && !text.endsWith(QLatin1Char('.')))
        text += QLatin1Char('.');
    MessageDlg(text, mtError, mbOK);
}

void TApplication::idle()
{
    if (m_inIdle || !OnIdle)
        return;
    m_inIdle = true;
    try {
        OnIdle();
    } catch (const std::exception& e) {
        HandleException(e);
    }
    m_inIdle = false;
}

namespace {
QString g_applicationTitle;
}

void SetApplicationTitle(const QString& title)
{
    g_applicationTitle = title;
}

QString ApplicationTitle()
{
    return g_applicationTitle.isEmpty() ? QCoreApplication::applicationName() : g_applicationTitle;
}

void ProcessMessages()
{
    QCoreApplication::processEvents(QEventLoop::AllEvents);
}

void Terminate()
{
    QCoreApplication::exit(0);
}
