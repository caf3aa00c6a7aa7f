#include "Cursors.h"

#include <QCursor>
#include <QGuiApplication>

namespace {
TCursor g_cursor = crDefault;

Qt::CursorShape shapeOf(TCursor cursor)
{
    switch (cursor) {
    case crHourGlass:
    case crSQLWait:
        return Qt::WaitCursor;
    case crAppStart:
        return Qt::BusyCursor;
    case crDefault:
        break;
    }
    return Qt::ArrowCursor;
}
} // namespace

namespace Screen {

TCursor Cursor()
{
    return g_cursor;
}

void SetCursor(TCursor cursor)
{
    if (cursor == g_cursor)
        return;
    const bool hadOverride = g_cursor != crDefault;
    g_cursor = cursor;
    if (!qobject_cast<QGuiApplication*>(QCoreApplication::instance()))
        return;
    if (cursor == crDefault) {
        if (hadOverride)
            QGuiApplication::restoreOverrideCursor();
    } else if (hadOverride) {
        QGuiApplication::changeOverrideCursor(QCursor(shapeOf(cursor)));
    } else {
        QGuiApplication::setOverrideCursor(QCursor(shapeOf(cursor)));
    }
}

} // namespace Screen

TCursorGuard::TCursorGuard(TCursor cursor) : m_saved(Screen::Cursor())
{
    Screen::SetCursor(cursor);
}

TCursorGuard::~TCursorGuard()
{
    Screen::SetCursor(m_saved);
}
