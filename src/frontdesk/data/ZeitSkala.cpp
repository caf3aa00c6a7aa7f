/*
 * Maps date-times to pixels of the planning board's time column and back, and draws its scale and
 * bars as calls on TZeitCanvas. TZeitAchse spreads the period linearly over [L, R). LayoutBar
 * stores a bar's unclipped rectangle, GetBarRect clips it to the column, and DrawBar paints it.
 * DrawTimeScale picks the day or hour scale. Each scale walks the period one step at a time. It
 * closes a caption segment at each month start or midnight and at the last step. It draws ticks,
 * numbers or grid lines by a label interval chosen from the pixels per step.
 */
#include "ZeitSkala.h"

#include "SysUtils.h"

#include <algorithm>
#include <cmath>

namespace {

const char* const kLongMonths[12] = {"Januar", "Februar", "März", "April", "Mai", "Juni",
                                     "Juli", "August", "September", "Oktober", "November", "Dezember"};
const char* const kShortMonths[12] = {"Jan", "Feb", "Mrz", "Apr", "Mai", "Jun",
                                      "Jul", "Aug", "Sep", "Okt", "Nov", "Dez"};

constexpr qint64 kMSecsPerHour = 3600000;
constexpr qint64 kMSecsPerDay = 24 * kMSecsPerHour;

// Truncates toward zero, so a negative offset moves right: -2.7 becomes -2.
int itrunc(double v)
{
    return static_cast<int>(std::trunc(v));
}

int dayOfMonth(TDateTime d)
{
    int y = 0, m = 0, day = 0;
    DecodeDate(d, y, m, day);
    return day;
}

// The header's pieces every scale shares: the caption band, the separator at a segment
// start, the tick, the number below the captions.
struct ScaleGeometry {
    // Held by reference: a ScaleGeometry must not outlive the rectangle handed to the draw call.
    const TRect& rect;
    int labelWidth;

    // A one-pixel column from 35 to 18 pixels above the bottom, at the left edge of a caption
    // segment.
    void separator(TZeitCanvas& c, int start) const
    {
        c.FillRect({rect.Left + start, rect.Bottom - 35, rect.Left + start + 1, rect.Bottom - 18}, clBtnFace);
    }
    // The band lies 33 to 20 pixels above the bottom. The text is centred on the segment's
    // midpoint and clipped to the band, so a narrow segment cuts its caption.
    void caption(TZeitCanvas& c, int start, int end, const QString& text) const
    {
        const TRect band{rect.Left + start, rect.Bottom - 33, rect.Left + end, rect.Bottom - 20};
        c.TextCentredAt(band, rect.Left + start + (end - start) / 2, rect.Bottom - 33, text, clBlack, clInfoBk);
    }
    // In the header this draws a 5-pixel tick on the bottom edge; in a room row, a full-height
    // line in lineColor.
    void mark(TZeitCanvas& c, int x, bool header, TColor lineColor) const
    {
        if (header)
            c.FillRect({x, rect.Bottom - 5, x + 1, rect.Bottom}, clWindowFrame);
        else
            c.FillRect({x, rect.Top, x + 1, rect.Bottom}, lineColor);
    }
    // Centres the number in a box labelWidth + 1 wide around x. For labelWidth 16 the box runs
    // from x - 8 to x + 9, 17 to 8 pixels above the bottom.
    void number(TZeitCanvas& c, int x, int value, TColor color) const
    {
        const int half = labelWidth / 2;
        c.TextCentredIn({x - half, rect.Bottom - 17, x + 1 + half, rect.Bottom - 8}, QString::number(value), color, clInfoBk);
    }
};

// Segment bookkeeping of the walk: start and end pixel of the caption segment.
struct Segment {
    int start = 0;
    // The defaults open the first segment at pixel 0; end -1 means the segment is still open.
    int end = -1;
};

} // namespace

// Inverse of DateToX: the offset from L divided by pixels per day. With a 10-day period, L 0 and R
// 500, x 250 gives PeriodFrom + 5.
TDateTime TZeitAchse::XToDate(int x) const
{
    const double p = PeriodTo - PeriodFrom;
    return PeriodFrom + (x - L) / ((R - L) / p);
}

int TZeitAchse::DateToX(TDateTime d) const
{
    // Multiplies before dividing so the fraction survives until the final truncation; a moment
    // inside a pixel maps to that pixel.
    return L + itrunc((d - PeriodFrom) * (R - L) / (PeriodTo - PeriodFrom));
}

void TZeitAchse::LayoutBar(TZeitItem* bar, const TRect& cell) const
{
    if (!bar)
        return;
    // A bar whose BelegtVon + BelegtBis is 0 has no period; its rectangle is emptied so that
    // nothing is drawn for it.
    if (bar->IsEmpty()) {
        bar->Rect = {};
        return;
    }
    // Uses the cell's own width over the axis period, so the layout follows whichever cell is
    // being painted.
    const double ppd = (cell.Right - cell.Left) / (PeriodTo - PeriodFrom);
    const int left = cell.Left + itrunc((bar->BelegtVon - PeriodFrom) * ppd);
    int right = cell.Left + itrunc((bar->BelegtBis - PeriodFrom) * ppd);
    // A bar too short to span a pixel is widened to 2 pixels so it stays visible.
    if (left == right)
        right += 2;
    bar->Rect = {left, cell.Top, right, cell.Bottom};
}

TRect TZeitAchse::GetBarRect(const TZeitItem* bar) const
{
    if (!bar)
        return {};
    TRect r = bar->Rect;
    // Clipped only horizontally; Top and Bottom stay as laid out from the cell.
    r.Left = std::max(r.Left, L);
    r.Right = std::min(r.Right, R);
    return r;
}

TSkala ChooseScale(TDateTime from, TDateTime to)
{
    // Strictly more than two days: a period of exactly 2.0 days still gets the hour scale.
    return to - from > 2 ? TSkala::Tage : TSkala::Stunden;
}

int DayLabelInterval(int labelWidth, double ppd)
{
    // Returns the first interval whose pixel span exceeds the label width. With width 16 at 10
    // pixels per day, 1 spans 10 pixels (too few) and 2 spans 20, so every second day is labelled.
    for (int interval : {1, 2, 15, 30})
        if (labelWidth < interval * ppd)
            return interval;
    // Even 30 days are too narrow; DrawDayScale matches 365 to no day, so no day number is drawn.
    return 365;
}

int HourLabelInterval(int labelWidth, double pph)
{
    for (int interval : {1, 2, 6, 12})
        if (labelWidth < interval * pph)
            return interval;
    // 24 means no hour is labelled, because DrawHourScale excludes that interval explicitly.
    return 24;
}

QString LongMonthName(int month)
{
    // Months 1..12 index entries 0..11, and the modulo folds 13 back to the first entry.
    return QString::fromUtf8(kLongMonths[(month - 1) % 12]);
}

QString ShortMonthName(int month)
{
    return QString::fromUtf8(kShortMonths[(month - 1) % 12]);
}

// Measures the widest of the twelve names plus three X's of margin. It returns the most detailed
// style that still fits monthWidth; style 3 is judged by a five-character width.
int MonthCaptionStyle(TZeitCanvas& canvas, double monthWidth)
{
    int longW = 0, shortW = 0;
    for (int m = 1; m <= 12; ++m) {
        longW = std::max(longW, canvas.TextWidth(LongMonthName(m) + QStringLiteral("XXX")));
        shortW = std::max(shortW, canvas.TextWidth(ShortMonthName(m) + QStringLiteral("XXX")));
    }
    if (longW < monthWidth)
        return 1;
    if (shortW < monthWidth)
        return 2;
    if (canvas.TextWidth(QStringLiteral("XXXXX")) < monthWidth)
        return 3;
    return 4;
}

QString MonthCaption(int style, int month, int year)
{
    // The year always has two digits: a year ending in 7 gives "07".
    const QString yy = QStringLiteral("%1").arg(year % 100, 2, 10, QLatin1Char('0'));
    switch (style) {
    case 1:
        return LongMonthName(month) + QLatin1Char(' ') + yy;
    case 2:
        return ShortMonthName(month) + QLatin1Char(' ') + yy;
    case 3:
        return QString::number(month) + QLatin1Char('/') + yy;
    default:
        // Style 4 and any other value, including the 0 passed for room rows, give the bare month
        // number.
        return QString::number(month);
    }
}

void DrawTimeScale(TZeitCanvas& canvas, const TRect& rect, TDateTime from, TDateTime to, bool header, TDateTime today)
{
    if (ChooseScale(from, to) == TSkala::Tage)
        DrawDayScale(canvas, rect, from, to, header, today);
    else
        DrawHourScale(canvas, rect, from, to, header);
}

void DrawDayScale(TZeitCanvas& canvas, const TRect& rect, TDateTime from, TDateTime to, bool header, TDateTime today)
{
    // Counts whole days: 6.5 days give 6 columns, and zero or negative periods draw nothing.
    const int days = itrunc(to - from);
    if (days <= 0)
        return;
    const double ppd = double(rect.Right - rect.Left) / days;
    // A month is judged at 31 days' width. Room rows show no captions, so style 0 skips the
    // measuring.
    const int style = header ? MonthCaptionStyle(canvas, ppd * 31) : 0;
    const int lw = canvas.TextWidth(QStringLiteral("00")) + 2;
    const int interval = DayLabelInterval(lw, ppd);
    // Above 4 pixels per day every day gets a line or tick even when unlabelled; otherwise only
    // labelled days do.
    const bool dense = ppd > 4;
    const ScaleGeometry g{rect, lw};
    // Compared as whole days: the lines of today and of the following day, which bound today's
    // column, are drawn in navy.
    const int todayDay = itrunc(today);

    Segment seg;
    // Runs days + 1 steps, to included, so the right edge gets its mark too.
    for (int i = 0; from + i <= to; ++i) {
        const TDateTime d = from + i;
        const int dom = dayOfMonth(d);
        const int xi = itrunc(i * ppd);
        if (header) {
            // The final step closes the open segment, so a trailing partial month still gets its
            // caption.
            const bool last = d + 1 > to;
            if (last && seg.end == -1)
                seg.end = xi;
            // A month's first day closes the segment begun at x 0 or at the previous first day.
            if (dom == 1) {
                if (seg.start == -1)
                    seg.start = xi;
                else
                    seg.end = xi;
            }
            if (seg.start != -1 && seg.end != -1) {
                int y = 0, m = 0, day = 0;
                // The caption names the month the segment covers. At a first of the month that is
                // the day before, which belongs to the ending month; on a last step that is not a
                // first, it is d itself.
                DecodeDate(last && dom != 1 ? d : d - 1, y, m, day);
                g.caption(canvas, seg.start, seg.end, MonthCaption(style, m, y));
                g.separator(canvas, seg.start);
                // The closing edge becomes the start of the next segment.
                seg.start = seg.end;
                seg.end = -1;
            }
        }
        // Interval 2 labels odd steps, the second and fourth day from 'from' and so on. Intervals
        // 15 and 30 follow the calendar's 1st and 15th, not the step count.
        const bool labelled = interval == 1 || (interval == 2 && i % 2 == 1) ||
                              (interval == 15 && (dom == 1 || dom == 15)) || (interval == 30 && dom == 1);
        if (!labelled && !dense)
            continue;
        const int x = rect.Left + xi;
        const int day = itrunc(d);
        g.mark(canvas, x, header, day == todayDay || day == todayDay + 1 ? clNavy : clBtnFace);
        if (labelled && header)
            g.number(canvas, x, dom, DayOfWeek(d) == 1 ? clRed : clBlack);
    }
}

void DrawHourScale(TZeitCanvas& canvas, const TRect& rect, TDateTime from, TDateTime to, bool header)
{
    const int width = rect.Right - rect.Left;
    // Whole hours only: a 2.5-hour period gives 2 steps.
    const int hours = itrunc((to - from) * 24);
    if (hours <= 0)
        return;
    // With more hours than pixels, pph is held at 1 instead of falling below it.
    const double pph = hours > width ? 1.0 : double(width) / hours;
    const int lw = canvas.TextWidth(QStringLiteral("00")) + 2;
    const int interval = HourLabelInterval(lw, pph);
    const bool dense = pph > 4;
    const ScaleGeometry g{rect, lw};
    // Day captions appear only when a day's width exceeds the long date text of the current moment
    // by 2 pixels. Separators are drawn either way.
    const bool captions = header && 24 * pph > canvas.TextWidth(FormatDateTime(QStringLiteral("dddddd"), Now())) + 2;

    // Stepping over integer milliseconds keeps every step exact, which adding 1/24 of a day in
    // double would not.
    const qint64 start = DateTimeToMSecs(from);
    const qint64 stop = DateTimeToMSecs(to);
    Segment seg;
    for (int i = 0; start + i * kMSecsPerHour <= stop; ++i) {
        const qint64 ms = start + i * kMSecsPerHour;
        const TDateTime d = MSecsToDateTime(ms);
        // A step is a day boundary when its millisecond count is a whole multiple of a day.
        const bool midnight = ms % kMSecsPerDay == 0;
        const int xi = itrunc(i * pph);
        if (header) {
            const bool last = ms + kMSecsPerHour > stop;
            if (last && seg.end == -1)
                seg.end = xi;
            if (midnight) {
                if (seg.start == -1)
                    seg.start = xi;
                else
                    seg.end = xi;
            }
            if (seg.start != -1 && seg.end != -1) {
                if (captions) {
                    // As on the day scale: a midnight step captions the day that ends, and a last
                    // step that is not midnight captions its own day.
                    const TDateTime day = last && !midnight ? d : MSecsToDateTime(ms - kMSecsPerHour);
                    g.caption(canvas, seg.start, seg.end, FormatDateTime(QStringLiteral("dddddd"), day));
                }
                g.separator(canvas, seg.start);
                seg.start = seg.end;
                seg.end = -1;
            }
        }
        // Counts steps from 'from', not clock hours: with interval 6 and from at 03:00, the labels
        // read 3, 9, 15 and 21.
        const bool labelled = interval == 1 || (interval != 24 && i % interval == 0);
        if (!labelled && !dense)
            continue;
        const int x = rect.Left + xi;
        g.mark(canvas, x, header, clBtnFace);
        if (labelled && header) {
            int h = 0, mi = 0, s = 0, msec = 0;
            DecodeTime(d, h, mi, s, msec);
            g.number(canvas, x, h, clBlack);
        }
    }
}

void DrawBar(TZeitCanvas& canvas, const TZeitItem& bar, const TRect& cell, const TZeitAchse& axis)
{
    // Skips bars wholly outside the cell, and also a bar that starts in the cell's last two
    // pixels.
    if (bar.IsEmpty() || bar.Rect.Left > cell.Right - 2 || bar.Rect.Right < cell.Left)
        return;
    // Clipped to the axis, then inset 2 pixels at top and bottom, leaving a gap between
    // neighbouring rows.
    TRect r = axis.GetBarRect(&bar);
    r.Top += 2;
    r.Bottom -= 2;
    canvas.Rectangle(r, bar.PenColor, bar.Color);
    // The text area lies one pixel inside the border, so the text does not paint over it.
    r = {r.Left + 1, r.Top + 1, r.Right - 1, r.Bottom - 1};
    canvas.BarText(r, r.Left + 1, r.Top - 1, bar.Caption, bar.FontColor);
    // The image, if any, fills the rightmost 16 pixels of the text area.
    if (bar.ImageIndex != -1)
        canvas.Image(r.Right - 16, r.Top, bar.ImageIndex);
}
