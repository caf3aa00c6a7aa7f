/*
 * Wraps Qt event delivery: posting queues a heap event that Qt then owns, and sending dispatches
 * at once and returns the receiver's Result.
 */
#include "MessageEvent.h"

#include <QCoreApplication>

void PostMessage(QObject* receiver, int msg, qintptr wParam, qintptr lParam)
{
    if (receiver)
        QCoreApplication::postEvent(receiver, new TMessageEvent(msg, wParam, lParam));
}

qintptr SendMessage(QObject* receiver, int msg, qintptr wParam, qintptr lParam)
{
    if (!receiver)
        return 0;
    TMessageEvent event(msg, wParam, lParam);
    QCoreApplication::sendEvent(receiver, &event);
    return event.Result;
}
