#pragma once
// Reaches a window's controls by their object names, as a user finds them by their labels.
#include <gtest/gtest.h>

#include <QObject>
#include <QString>

template <class T>
T* ctl(const QObject* window, const char* name)
{
    T* control = window->findChild<T*>(QString::fromLatin1(name));
    if (!control)
        ADD_FAILURE() << "no control " << name;
    return control;
}

// A caption as shown: without the "&" that marks the access key.
inline QString visibleText(QString text)
{
    return text.remove(QLatin1Char('&'));
}
