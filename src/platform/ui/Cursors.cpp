/*
 * Translates the application's cursor values into Qt cursor shapes and installs a handler that
 * reflects each change of the screen cursor on the application's override cursor.
 */
#include "Cursors.h"
#include "WidgetSeams.h"

#include <QCursor>
#include <QGuiApplication>

namespace {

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

// The application's override cursor follows the screen cursor.
void showCursor(TCursor previous, TCursor cursor)
{
    if (!qobject_cast<QGuiApplication*>(QCoreApplication::instance()))
        return;
    // Pushes an override only when leaving crDefault, swaps it in place between two busy cursors
    // and pops it on the return to crDefault, so each push is matched by one pop.
    const bool hadOverride = previous != crDefault;
    if (cursor == crDefault) {
        if (hadOverride)
            QGuiApplication::restoreOverrideCursor();
    } else if (hadOverride) {
        QGuiApplication::changeOverrideCursor(QCursor(shapeOf(cursor)));
    } else {
        QGuiApplication::setOverrideCursor(QCursor(shapeOf(cursor)));
    }
}

} // namespace

void InstallWidgetCursor()
{
    Screen::SetCursorHandler(showCursor);
}
