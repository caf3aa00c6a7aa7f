#pragma once
// The planning board's rows and bars, the mapping between date-times and pixels of
// its time column, and the time scale and bar drawing as calls on an abstract canvas.
// No painting library here: the window hands in a canvas that paints, tests one that
// records. Rectangles have exclusive right and bottom edges.
#include "DateTime.h"

#include <QString>
#include <QtGlobal>

#include <memory>
#include <vector>

using TColor = qint32;

constexpr TColor clBlack = 0;
constexpr TColor clRed = 0x0000FF;
constexpr TColor clNavy = 0x800000;
constexpr TColor clWhite = 0xFFFFFF;
constexpr TColor clYellow = 0x00FFFF;
constexpr TColor clLime = 0x00FF00;
constexpr TColor clSilver = 0xC0C0C0;
constexpr TColor clAqua = 0xFFFF00;
constexpr TColor clWindowFrame = static_cast<TColor>(0xFF000006u);
constexpr TColor clWindow = static_cast<TColor>(0xFF000005u);
constexpr TColor clBtnFace = static_cast<TColor>(0xFF00000Fu);
constexpr TColor clBtnShadow = static_cast<TColor>(0xFF000010u);
constexpr TColor clInfoBk = static_cast<TColor>(0xFF000018u);

struct TRect {
    int Left = 0, Top = 0, Right = 0, Bottom = 0;
    int Width() const { return Right - Left; }
    int Height() const { return Bottom - Top; }
    bool IsEmpty() const { return Right <= Left || Bottom <= Top; }
    bool Contains(int x, int y) const { return x >= Left && x < Right && y >= Top && y < Bottom; }
    bool operator==(const TRect&) const = default;
};

// One bar: an occupancy of a room.
struct TZeitItem {
    TDateTime BelegtVon = 0;
    TDateTime BelegtBis = 0;
    TColor PenColor = clBlack;
    TColor Color = clWhite;
    TColor FontColor = clBtnShadow;
    int ImageIndex = -1; // -1 none, 0 billed, 1 woman, 2 man
    int BuchNr = 0;
    int KndNr = 0;
    int ZimmerNr = 0;
    QString Caption;
    TRect Rect;
    bool Visible = true;
    bool HasCaption = true; // false until the customer's name is read (the board reads names when shown)

    bool IsEmpty() const { return BelegtVon + BelegtBis == 0; }
};

// One row: a room with its bars in the order they were added.
class TZeitRow {
public:
    explicit TZeitRow(int zimmerNr) : ZimmerNr(zimmerNr) {}
    int ZimmerNr;
    std::vector<std::unique_ptr<TZeitItem>> Items;
};

// The time axis of the board: the displayed period over the time column [L, R).
struct TZeitAchse {
    TDateTime PeriodFrom = 0;
    TDateTime PeriodTo = 1;
    int L = 0;
    int R = 0;

    TDateTime XToDate(int x) const;
    int DateToX(TDateTime d) const;
    // The bar's rectangle in the given cell of the time column, not clipped.
    void LayoutBar(TZeitItem* bar, const TRect& cell) const;
    // The bar's rectangle clipped to the time column; empty for null.
    TRect GetBarRect(const TZeitItem* bar) const;
};

// A period longer than two days gets the day scale, else the hour scale.
enum class TSkala { Tage, Stunden };
TSkala ChooseScale(TDateTime from, TDateTime to);

// Labelled days (1, 2, 15, 30, 365) for a label width and pixels per day.
int DayLabelInterval(int labelWidth, double pixelsPerDay);
// Labelled hours (1, 2, 6, 12, 24) for a label width and pixels per hour.
int HourLabelInterval(int labelWidth, double pixelsPerHour);

// The fixed German month names, 1..12.
QString LongMonthName(int month);
QString ShortMonthName(int month);

// What the scale and bars are drawn on. Texts are single lines.
class TZeitCanvas {
public:
    virtual ~TZeitCanvas() = default;
    virtual int TextWidth(const QString& text) = 0; // with the scale's font
    virtual void FillRect(const TRect& r, TColor color) = 0;
    // Opaque text on bg, top at top, centred on centreX, clipped to clip.
    virtual void TextCentredAt(const TRect& clip, int centreX, int top, const QString& text, TColor color, TColor bg) = 0;
    // Opaque text on bg, centred in r.
    virtual void TextCentredIn(const TRect& r, const QString& text, TColor color, TColor bg) = 0;
    // A bordered, filled rectangle; the border lies inside r.
    virtual void Rectangle(const TRect& r, TColor pen, TColor brush) = 0;
    // Transparent bar text at (x, y), clipped to clip, with the bar font.
    virtual void BarText(const TRect& clip, int x, int y, const QString& text, TColor color) = 0;
    virtual void Image(int x, int y, int index) = 0;
};

// 1..4: long name and year, short name and year, number and year, number alone.
int MonthCaptionStyle(TZeitCanvas& canvas, double monthWidth);
QString MonthCaption(int style, int month, int year);

// The scale of one cell of the time column: captions, ticks and numbers in the header,
// vertical lines in a room row. today is the day whose column is bounded in navy.
void DrawTimeScale(TZeitCanvas& canvas, const TRect& rect, TDateTime from, TDateTime to, bool header, TDateTime today);
void DrawDayScale(TZeitCanvas& canvas, const TRect& rect, TDateTime from, TDateTime to, bool header, TDateTime today);
void DrawHourScale(TZeitCanvas& canvas, const TRect& rect, TDateTime from, TDateTime to, bool header);

// One laid-out bar in the cell being painted.
void DrawBar(TZeitCanvas& canvas, const TZeitItem& bar, const TRect& cell, const TZeitAchse& axis);
