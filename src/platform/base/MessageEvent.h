#pragma once
// Window messages between windows of the program: a QEvent whose type is the
// message number (WM_USER based) carrying WParam and LParam.
#include <QEvent>
#include <QtGlobal>

class QObject;

constexpr int WM_USER = QEvent::User;

class TMessageEvent : public QEvent {
public:
    TMessageEvent(int msg, qintptr wParam = 0, qintptr lParam = 0)
        : QEvent(static_cast<QEvent::Type>(msg)), WParam(wParam), LParam(lParam) {}
    int Msg() const { return static_cast<int>(type()); }
    qintptr WParam;
    qintptr LParam;
    qintptr Result = 0;
};

// Queues the message for the receiver's event loop.
void PostMessage(QObject* receiver, int msg, qintptr wParam = 0, qintptr lParam = 0);
// Delivers the message at once and returns its result.
qintptr SendMessage(QObject* receiver, int msg, qintptr wParam = 0, qintptr lParam = 0);
