/*
 * Keeps the application cursor in one global and reports each real change to an optional handler.
 * TCursorGuard saves the current cursor and restores it when it leaves scope, so nested guards
 * unwind in reverse order.
 */
#include "Cursors.h"

namespace {
TCursor g_cursor = crDefault;

Screen::CursorHandler& cursorHandler()
{
    static Screen::CursorHandler handler;
    return handler;
}
} // namespace

namespace Screen {

TCursor Cursor()
{
    return g_cursor;
}

void SetCursor(TCursor cursor)
{
    // Setting the same cursor again does not call the handler.
    if (cursor == g_cursor)
        return;
    const TCursor previous = g_cursor;
    g_cursor = cursor;
    // Without a handler the value is only stored.
    if (cursorHandler())
        cursorHandler()(previous, cursor);
}

void SetCursorHandler(CursorHandler handler)
{
    cursorHandler() = std::move(handler);
}

} // namespace Screen

TCursorGuard::TCursorGuard(TCursor cursor) : m_saved(Screen::Cursor())
{
    Screen::SetCursor(cursor);
}

TCursorGuard::~TCursorGuard()
{
    // The restore goes through SetCursor, so the handler also sees the change back.
    Screen::SetCursor(m_saved);
}
