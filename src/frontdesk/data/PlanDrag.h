#pragma once
// The rules of the planning board's mouse and menu that need no window: which end of a
// bar the mouse is on, whole-day shifts, dragged edges, what a drop does, the scroll
// step and which pop-up entries the occupancy's state and the user's rights allow.
#include "ZeitSkala.h"

// 0 none, 1 move, 2 left edge, 3 right edge.
enum TDragMode { dmNone = 0, dmMove = 1, dmLeft = 2, dmRight = 3 };

// The zone of the clipped bar rectangle under x: 2 pixels inside each end resize.
TDragMode HoverDragMode(const TRect& clipped, int x);
// A drag starts more than 2 pixels away from the press.
bool DragStarted(int downX, int downY, int x, int y);
// Whole days from one date to another, truncated toward zero.
int WholeDays(TDateTime from, TDateTime to);
// The dragged start: the day under the mouse at the start's time, not after the end.
TDateTime DraggedStart(TDateTime mouseDate, TDateTime savedVon, TDateTime ghostEnd);
// The dragged end: the day under the mouse at the end's time, not before the start.
TDateTime DraggedEnd(TDateTime mouseDate, TDateTime savedBis, TDateTime ghostStart);

enum class TDropAction { Nichts, Umbuchen, ZeitAendern };
// A moved bar dropped on another row changes the room; everything else that changed the
// period changes the period.
TDropAction DropAction(TDragMode mode, int dropRow, int originRow, bool periodChanged);

// Days per step of the scroll buttons: a twelfth of the period, whole days when above 2.
double ScrollStep(TDateTime from, TDateTime to);

struct TBelegState {
    bool CheckedIn = false;
    bool CheckedOut = false;
    bool QVOption = false;
};
struct TPlanRechte {
    bool Buchen = false;   // 303
    bool CheckIn = false;  // 304
    bool CheckOut = false; // 305
};
struct TPopupEnabled {
    bool CheckIn = false;
    bool CheckOut = false;
    bool OptionBestaetigen = false;
    bool Vantrio = false;
    bool SammelCheckIn = false;
    bool SammelCheckOut = false;
};
// Each entry needs its state and the right of its single counterpart.
TPopupEnabled PopupEnabling(const TBelegState& state, const TPlanRechte& rechte);
