#include "Application.h"
#include "Dialogs.h"
#include "Exceptions.h"

#include <QAbstractEventDispatcher>
#include <QKeyEvent>
#include <QMenu>
#include <QMenuBar>
#include <QThread>

namespace {

// Alt with a letter is an access key, never text. AltGr, which types @, €, { and the like on
// German keyboards, reaches the program as Ctrl+Alt or as a group switch and still types.
bool IsAltLetter(const QKeyEvent& key)
{
    const Qt::KeyboardModifiers modifiers = key.modifiers();
    if (!(modifiers & Qt::AltModifier) || (modifiers & (Qt::ControlModifier | Qt::GroupSwitchModifier)))
        return false;
    const QList<uint> text = key.text().toUcs4();
    return !text.isEmpty() && QChar::isLetter(char32_t(text.first()));
}

} // namespace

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
        // An Alt+letter that no access key took reaches the control without its text, so that
        // no field types the letter; a menu still picks its entry by it.
        if (event->type() == QEvent::KeyPress && receiver->isWidgetType() && !qobject_cast<QMenu*>(receiver)
            && !qobject_cast<QMenuBar*>(receiver)) {
            auto* key = static_cast<QKeyEvent*>(event);
            if (IsAltLetter(*key)) {
                QKeyEvent bare(key->type(), key->key(), key->modifiers(), key->nativeScanCode(), key->nativeVirtualKey(),
                               key->nativeModifiers(), QString(), key->isAutoRepeat(), quint16(key->count()),
                               key->device());
                bare.setTimestamp(key->timestamp());
                bare.setAccepted(key->isAccepted());
                const bool done = QApplication::notify(receiver, &bare);
                key->setAccepted(bare.isAccepted());
                return done;
            }
        }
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
