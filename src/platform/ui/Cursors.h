#pragma once
// The screen cursor of the whole application (one override at a time).
enum TCursor { crDefault = 0, crHourGlass = -11, crSQLWait = -17, crAppStart = -19 };

namespace Screen {
TCursor Cursor();
void SetCursor(TCursor cursor);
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
