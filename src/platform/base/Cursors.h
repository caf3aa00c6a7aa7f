#pragma once
// The screen cursor of the whole application (one override at a time). The
// window layer shows it (InstallWidgetSeams); without a screen it is only kept.
#include <functional>

enum TCursor { crDefault = 0, crHourGlass = -11, crSQLWait = -17, crAppStart = -19 };

namespace Screen {
TCursor Cursor();
void SetCursor(TCursor cursor);
// Shows a change of the cursor: (previous, new).
using CursorHandler = std::function<void(TCursor, TCursor)>;
void SetCursorHandler(CursorHandler handler);
}

// Sets a cursor and puts the previous one back when it goes out of scope.
class TCursorGuard {
public:
    explicit TCursorGuard(TCursor cursor);
    ~TCursorGuard();
    TCursorGuard(const TCursorGuard&) = delete;
    TCursorGuard& operator=(const TCursorGuard&) = delete;

private:
    TCursor m_saved;
};
