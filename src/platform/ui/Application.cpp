#include "Application.h"
#include "Dialogs.h"
#include "Exceptions.h"

#include <QAbstractEventDispatcher>
#include <QThread>

TApplication::TApplication(int& argc, char** argv) : QApplication(argc, argv)
{
    connect(QAbstractEventDispatcher::instance(QThread::currentThread()), &QAbstractEventDispatcher::aboutToBlock, this,
            &TApplication::idle);
    // code that catches on the application's behalf reaches OnException through the seam
    SetApplicationExceptionHandler([this](const std::exception& e) { HandleException(e); });
}

TApplication::~TApplication()
{
    SetApplicationExceptionHandler({});
}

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
    ShowExceptionMessage(e);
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

void ProcessMessages()
{
    QCoreApplication::processEvents(QEventLoop::AllEvents);
}

void Terminate()
{
    QCoreApplication::exit(0);
}
