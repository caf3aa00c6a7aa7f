/*
 * Pure functions for the planning board's mouse handling and pop-up menu, computed from pixels,
 * dates, occupancy state and user rights without touching windows or data.
 */
#include "PlanDrag.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

TDragMode HoverDragMode(const TRect& clipped, int x)
{
    // With Left 100, x 101 is the left edge and x 102 already a move; on a bar narrower than 5
    // pixels the left zone is tested first.
    if (x < clipped.Left + 2)
        return dmLeft;
    if (x > clipped.Right - 2)
        return dmRight;
    return dmMove;
}

bool DragStarted(int downX, int downY, int x, int y)
{
    // Either axis alone is enough; a pointer exactly 2 pixels away still counts as a click.
    return std::abs(x - downX) > 2 || std::abs(y - downY) > 2;
}

int WholeDays(TDateTime from, TDateTime to)
{
    // E.g. from 1.75 to 3.5 is 1.75 days, so 1; the reverse, -1.75, gives -1.
    return static_cast<int>(std::trunc(to - from));
}

TDateTime DraggedStart(TDateTime mouseDate, TDateTime savedVon, TDateTime ghostEnd)
{
    // Clamped to the ghost's end so the start can never pass it.
    return std::min(DateOf(mouseDate) + TimeOf(savedVon), ghostEnd);
}

TDateTime DraggedEnd(TDateTime mouseDate, TDateTime savedBis, TDateTime ghostStart)
{
    return std::max(DateOf(mouseDate) + TimeOf(savedBis), ghostStart);
}

TDropAction DropAction(TDragMode mode, int dropRow, int originRow, bool periodChanged)
{
    if (mode == dmMove && dropRow != originRow)
        return TDropAction::Umbuchen;
    // A move that stays in its row but changes the dates counts as a period change.
    if (mode != dmNone && periodChanged)
        return TDropAction::ZeitAendern;
    return TDropAction::Nichts;
}

double ScrollStep(TDateTime from, TDateTime to)
{
    const double step = (to - from) / 12;
    // E.g. 30 days give 2.5, truncated to 2; 14 days give about 1.17, kept as a fraction.
    return step > 2 ? std::trunc(step) : step;
}

TPopupEnabled PopupEnabling(const TBelegState& s, const TPlanRechte& r)
{
    TPopupEnabled e;
    e.CheckIn = !s.CheckedIn && r.CheckIn;
    e.CheckOut = !s.CheckedOut && r.CheckOut;
    e.OptionBestaetigen = s.QVOption && !s.CheckedIn && !s.CheckedOut && r.Buchen;
    e.Vantrio = s.CheckedIn && !s.CheckedOut && r.CheckIn;
    e.SammelCheckIn = r.CheckIn;
    e.SammelCheckOut = r.CheckOut;
    return e;
}
