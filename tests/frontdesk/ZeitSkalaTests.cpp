// The board's time axis, bar layout, scales and the drag and menu rules, as tables.
#include "PlanDrag.h"
#include "PlanModel.h"
#include "ZeitSkala.h"

#include <gtest/gtest.h>

#include <QTemporaryDir>
#include <QFile>

namespace {

// Records what is drawn; every character is 6 pixels wide.
struct RecordingCanvas : TZeitCanvas {
    struct Fill {
        TRect r;
        TColor c;
    };
    struct Text {
        TRect r;
        int centreX;
        QString text;
        TColor color;
    };
    std::vector<Fill> fills;
    std::vector<Text> texts;
    std::vector<Fill> rectangles;
    QStringList barTexts;
    std::vector<std::pair<int, int>> images;

    // A fixed 6 pixels per character makes every width in the tests predictable; for example "00"
    // is 12 pixels and, with the 2 extra, gives the label width of 14.
    int TextWidth(const QString& t) override { return 6 * static_cast<int>(t.size()); }
    void FillRect(const TRect& r, TColor c) override { fills.push_back({r, c}); }
    // The clip rectangle and centre are kept so tests can find a caption's band and position. The
    // background colour is ignored.
    void TextCentredAt(const TRect& clip, int centreX, int, const QString& t, TColor color, TColor) override
    {
        texts.push_back({clip, centreX, t, color});
    }
    void TextCentredIn(const TRect& r, const QString& t, TColor color, TColor) override
    {
        // Text centred in a rectangle is recorded with that rectangle's midpoint as its centre.
        texts.push_back({r, (r.Left + r.Right) / 2, t, color});
    }
    void Rectangle(const TRect& r, TColor, TColor brush) override { rectangles.push_back({r, brush}); }
    void BarText(const TRect&, int, int, const QString& t, TColor) override { barTexts << t; }
    void Image(int x, int, int index) override { images.push_back({x, index}); }

    // Returns the texts whose clip rectangle starts at bandTop, which picks out one header band
    // such as the month captions.
    QStringList captions(int bandTop) const
    {
        QStringList out;
        for (const Text& t : texts)
            if (t.r.Top == bandTop)
                out << t.text;
        return out;
    }
    // Returns the first recorded text equal to the given one, or nullptr when none was drawn.
    const Text* number(const QString& text) const
    {
        for (const Text& t : texts)
            if (t.text == text)
                return &t;
        return nullptr;
    }
};

// Hour and minute default to midnight; seconds and milliseconds are always 0.
TDateTime day(int y, int m, int d, int h = 0, int min = 0)
{
    return EncodeDateTime(y, m, d, h, min, 0, 0);
}

} // namespace

// A span of exactly two days still uses the hour scale; one minute more (1/1440 of a day) switches
// to days.
TEST(ZeitSkala, ScaleChoiceAtTwoDays)
{
    const TDateTime from = day(2026, 3, 1);
    struct {
        TDateTime to;
        TSkala expected;
    } cases[] = {
        {from + 1, TSkala::Stunden},
        {from + 2, TSkala::Stunden},
        {from + 2 + 1.0 / 1440, TSkala::Tage},
        {from + 32, TSkala::Tage},
    };
    for (const auto& c : cases)
        EXPECT_EQ(ChooseScale(from, c.to), c.expected) << c.to - from;
}

// The table marks the boundaries. At 7.5 pixels a day labels still come every 2 days, at 7.0 every
// 15. Between 0.47 and 0.46 the day interval jumps from 30 to 365. The hour interval runs 1, 2, 6,
// 12 and then 24.
TEST(ZeitSkala, LabelIntervalsPerPixelsADay)
{
    // label width 14 ("00" at 6 pixels + 2)
    struct {
        double ppd;
        int days;
        int hours;
    } cases[] = {{29.0, 1, 1}, {14.0, 2, 2}, {7.5, 2, 2}, {7.0, 15, 6}, {1.0, 15, 24}, {0.9, 30, 24}, {0.47, 30, 24}, {0.46, 365, 24}, {0.4, 365, 24}, {2.4, 15, 6}, {1.2, 15, 12}};
    for (const auto& c : cases) {
        EXPECT_EQ(DayLabelInterval(14, c.ppd), c.days) << c.ppd;
        EXPECT_EQ(HourLabelInterval(14, c.ppd), c.hours) << c.ppd;
    }
}

TEST(ZeitSkala, AxisAndBarLayout)
{
    // Ten days over x 100 to 600 gives 50 pixels a day. The 3rd is two days in, at 100 + 2 × 50 =
    // 200, and noon adds 25.
    TZeitAchse axis{day(2026, 3, 1), day(2026, 3, 11), 100, 600}; // 50 pixels a day
    EXPECT_EQ(axis.DateToX(day(2026, 3, 3)), 200);
    EXPECT_EQ(axis.DateToX(day(2026, 3, 3, 12)), 225);
    EXPECT_DOUBLE_EQ(axis.XToDate(125), day(2026, 3, 1, 12));
    // Dates before the period are not clamped: half a day before the start gives 75.
    EXPECT_EQ(axis.DateToX(day(2026, 2, 28, 12)), 75); // before the period: left of the column
    // Covers one board row, from y 40 to 58 across the whole time column.
    const TRect cell{100, 40, 600, 58};
    struct {
        const char* what;
        TDateTime von, bis;
        TRect rect, clipped;
    } cases[] = {
        {"inside", day(2026, 3, 2), day(2026, 3, 4), {150, 40, 250, 58}, {150, 40, 250, 58}},
        {"zero length", day(2026, 3, 2), day(2026, 3, 2), {150, 40, 152, 58}, {150, 40, 152, 58}},
        {"before the period", day(2026, 2, 27), day(2026, 3, 2), {0, 40, 150, 58}, {100, 40, 150, 58}},
        {"after the period", day(2026, 3, 10), day(2026, 3, 14), {550, 40, 750, 58}, {550, 40, 600, 58}},
        {"truncated toward zero left of the start", day(2026, 2, 28, 23), day(2026, 3, 1, 1), {98, 40, 102, 58}, {100, 40, 102, 58}},
        {"empty", 0, 0, {0, 0, 0, 0}, {100, 0, 0, 0}},
    };
    // Zero length still gets 2 pixels (150 to 152). A start of 27 Feb maps to 0 and is clipped to
    // 100, and an end of 14 Mar maps to 750 and is clipped to 600. 23:00 on 28 Feb is about 97.9
    // and truncates to 98. An empty item lays out as all zeros.
    for (const auto& c : cases) {
        TZeitItem bar;
        bar.BelegtVon = c.von;
        bar.BelegtBis = c.bis;
        axis.LayoutBar(&bar, cell);
        EXPECT_EQ(bar.Rect, c.rect) << c.what;
        EXPECT_EQ(axis.GetBarRect(&bar), c.clipped) << c.what;
    }
    // A null item gives an empty rectangle, and laying out a null item does nothing.
    EXPECT_EQ(axis.GetBarRect(nullptr), TRect{});
    axis.LayoutBar(nullptr, cell); // ignored
}

// A bar counts as drawn when at least one rectangle was recorded.
TEST(ZeitSkala, BarDrawingClipsAndSkips)
{
    TZeitAchse axis{day(2026, 3, 1), day(2026, 3, 11), 100, 600};
    const TRect cell{100, 40, 600, 58};
    struct {
        const char* what;
        TDateTime von, bis;
        bool drawn;
    } cases[] = {
        {"inside", day(2026, 3, 2), day(2026, 3, 4), true},
        {"starts in the last pixel", day(2026, 3, 10, 23, 59), day(2026, 3, 12), false},
        {"wholly before", day(2026, 2, 20), day(2026, 2, 22), false},
        {"reaching in", day(2026, 2, 20), day(2026, 3, 2), true},
        {"empty", 0, 0, false},
    };
    // A start at 23:59 on the last day maps to about 599.97, which truncates to 599, the last
    // pixel; the test expects no rectangle for that bar. A bar wholly before the period is skipped
    // too, while one reaching into it is drawn.
    for (const auto& c : cases) {
        TZeitItem bar;
        bar.BelegtVon = c.von;
        bar.BelegtBis = c.bis;
        bar.Caption = QStringLiteral("Albers");
        bar.ImageIndex = 0;
        axis.LayoutBar(&bar, cell);
        RecordingCanvas canvas;
        DrawBar(canvas, bar, cell, axis);
        EXPECT_EQ(!canvas.rectangles.empty(), c.drawn) << c.what;
    }
    // A bar reaching in from 20 Feb is clipped at the column's left edge, 100. It ends at 4 Mar, x
    // 250, and is inset 2 pixels from the row's top and bottom. Its image is placed 16 pixels left
    // of the last pixel inside the bar, at 233.
    TZeitItem bar;
    bar.BelegtVon = day(2026, 2, 20);
    bar.BelegtBis = day(2026, 3, 4);
    bar.ImageIndex = 2;
    axis.LayoutBar(&bar, cell);
    RecordingCanvas canvas;
    DrawBar(canvas, bar, cell, axis);
    ASSERT_EQ(canvas.rectangles.size(), 1u);
    EXPECT_EQ(canvas.rectangles[0].r, (TRect{100, 42, 250, 56}));
    ASSERT_EQ(canvas.images.size(), 1u);
    EXPECT_EQ(canvas.images[0], std::make_pair(249 - 16, 2));
}

TEST(ZeitSkala, MonthCaptionsAsTable)
{
    struct {
        int style, month, year;
        const char* text;
    } cases[] = {{1, 1, 2013, "Januar 13"}, {1, 3, 2026, "März 26"}, {2, 3, 2026, "Mrz 26"},
                 {3, 1, 2013, "1/13"},      {3, 12, 2009, "12/09"},  {4, 10, 2026, "10"}};
    for (const auto& c : cases)
        EXPECT_EQ(MonthCaption(c.style, c.month, c.year), QString::fromUtf8(c.text));

    // The style is chosen by the widest caption that is strictly narrower than the width. 72
    // pixels are enough for style 2 but not style 1, which needs 73; the same holds at 36 and 30.
    RecordingCanvas canvas; // "September" + "XXX" = 72 pixels; "Sep" + "XXX" = 36; "XXXXX" = 30
    struct {
        double width;
        int style;
    } widths[] = {{73, 1}, {72, 2}, {37, 2}, {36, 3}, {31, 3}, {30, 4}};
    for (const auto& w : widths)
        EXPECT_EQ(MonthCaptionStyle(canvas, w.width), w.style) << w.width;
}

TEST(ZeitSkala, DayScaleHeaderOfAMonthChange)
{
    // 20 Feb .. 10 Mar 2026 (18 days) over 900 pixels: 50 pixels a day, every day numbered.
    RecordingCanvas canvas;
    // Eighteen days over 900 pixels gives 50 a day, so every day gets its number.
    const TRect rect{180, 0, 1080, 35};
    DrawTimeScale(canvas, rect, day(2026, 2, 20), day(2026, 3, 10), true, day(2026, 3, 1));
    // February closes on 1 March, March at the right end.
    EXPECT_EQ(canvas.captions(rect.Bottom - 33), (QStringList{"Februar 26", "März 26"}));
    // 22 February and 1 March 2026 are Sundays.
    for (const char* d : {"22", "1", "8"}) {
        const auto* t = canvas.number(QString::fromLatin1(d));
        ASSERT_NE(t, nullptr) << d;
        EXPECT_EQ(t->color, clRed) << d;
    }
    for (const char* d : {"21", "23", "28", "2"})
        EXPECT_EQ(canvas.number(QString::fromLatin1(d))->color, clBlack) << d;
    // The 2nd of March is ten days after the start, at 180 + 10 × 50 = 680.
    EXPECT_EQ(canvas.number("2")->centreX, 180 + 10 * 50);
}

// With the fourth argument false, nothing is written. The 19 fills are the boundaries of the 18
// days, all spanning the row's height. The two navy lines at 630 and 680 enclose the day passed as
// today, 1 March.
TEST(ZeitSkala, RowLinesBoundToday)
{
    RecordingCanvas canvas;
    const TRect rect{180, 40, 1080, 58};
    DrawTimeScale(canvas, rect, day(2026, 2, 20), day(2026, 3, 10), false, day(2026, 3, 1));
    std::vector<int> navy;
    for (const auto& f : canvas.fills) {
        EXPECT_EQ(f.r.Top, 40);
        EXPECT_EQ(f.r.Bottom, 58);
        if (f.c == clNavy)
            navy.push_back(f.r.Left);
    }
    EXPECT_EQ(navy, (std::vector<int>{180 + 9 * 50, 180 + 10 * 50}));
    EXPECT_EQ(canvas.fills.size(), 19u);
    EXPECT_TRUE(canvas.texts.empty());
}

// 365 days over 300 pixels is below one pixel a day, so lines are drawn only on the 1st. That
// gives 12 months plus 1 January 2027, 13 fills.
TEST(ZeitSkala, SparseYearShowsOnlyFirstDays)
{
    RecordingCanvas canvas; // a year over 300 pixels: ppd < 1 → labels on the 1st (interval 30), no dense lines
    const TRect rect{0, 0, 300, 35};
    DrawTimeScale(canvas, rect, day(2026, 1, 1), day(2027, 1, 1), false, day(2026, 6, 1));
    EXPECT_EQ(canvas.fills.size(), 13u); // the 1st of each month and of January 2027
}

// 48 hours over 960 pixels gives 20 pixels an hour. The 49 window-frame ticks are the hour
// boundaries including both ends.
TEST(ZeitSkala, HourScaleOfOneDay)
{
    RecordingCanvas canvas;
    const TRect rect{0, 0, 960, 35};
    DrawTimeScale(canvas, rect, day(2026, 3, 1), day(2026, 3, 3), true, day(2026, 3, 1));
    // 48 hours over 960 pixels: 20 pixels an hour, every hour numbered.
    ASSERT_NE(canvas.number("23"), nullptr);
    EXPECT_EQ(canvas.number("23")->color, clBlack);
    int ticks = 0;
    for (const auto& f : canvas.fills)
        ticks += f.c == clWindowFrame;
    EXPECT_EQ(ticks, 49);
}

// A "$" prefix reads hex and plain digits read decimal. A negative, non-numeric or empty text
// falls back to the default passed in.
TEST(PlanModel, IniColoursAsTable)
{
    struct {
        const char* text;
        TColor expected;
    } cases[] = {{"$FFFF", 0xFFFF}, {"65535", 65535}, {"-5", clYellow}, {"abc", clYellow}, {"", clYellow}, {"$ff00", 0xFF00}};
    for (const auto& c : cases)
        EXPECT_EQ(ParseIniColor(QString::fromLatin1(c.text), clYellow), c.expected) << c.text;

    QTemporaryDir dir;
    const QString ini = dir.filePath("Hotel.ini");
    QFile f(ini);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    // Reserviert and CheckedIn are read as given. The bad CheckedOut and QuorvelOption values fall
    // back to their own defaults (silver, aqua), not to yellow.
    f.write("[Belegungsplan-Farben]\nReserviert=$FF\nCheckedIn=255\nCheckedOut=-5\nQuorvelOption=abc\n"
            "[ZIMMERPLAN]\nFRAU=Frau\n");
    f.close();
    const TPlanFarben farben = ReadPlanFarben(ini);
    EXPECT_EQ(farben.Reserviert, 0xFF);
    EXPECT_EQ(farben.CheckedIn, 255);
    EXPECT_EQ(farben.CheckedOut, clSilver);
    EXPECT_EQ(farben.QuorvelOption, clAqua);
    EXPECT_FALSE(farben.Font.has_value()); // missing
    EXPECT_EQ(farben.Frau, "Frau");
    EXPECT_TRUE(farben.Herr.isEmpty());
    // A missing file gives every colour its default, for example yellow for reserved and lime for
    // checked in.
    const TPlanFarben missing = ReadPlanFarben(dir.filePath("none.ini"));
    EXPECT_EQ(missing.Reserviert, clYellow);
    EXPECT_EQ(missing.CheckedIn, clLime);
}

// Only the outer two pixels at each end resize the bar (100, 101 and 199, 200); everything between
// moves it.
TEST(PlanDrag, HoverZones)
{
    const TRect r{100, 40, 200, 58};
    struct {
        int x;
        TDragMode mode;
    } cases[] = {{100, dmLeft}, {101, dmLeft}, {102, dmMove}, {198, dmMove}, {199, dmRight}, {200, dmRight}};
    for (const auto& c : cases)
        EXPECT_EQ(HoverDragMode(r, c.x), c.mode) << c.x;
}

TEST(PlanDrag, WholeDaysAndEdges)
{
    const TDateTime start = day(2026, 3, 10);
    // Whole days are truncated toward zero, so -3.9 gives -3 and 0.99 gives 0.
    EXPECT_EQ(WholeDays(start, start + 3.9), 3);
    EXPECT_EQ(WholeDays(start, start - 3.9), -3);
    EXPECT_EQ(WholeDays(start, start + 0.99), 0);
    const TDateTime von = day(2026, 3, 10, 14), bis = day(2026, 3, 12, 10);
    // the start moves by whole days and keeps its time
    EXPECT_DOUBLE_EQ(DraggedStart(day(2026, 3, 8, 17, 30), von, bis), day(2026, 3, 8, 14));
    // dragged past the end it stops at the end
    EXPECT_DOUBLE_EQ(DraggedStart(day(2026, 3, 15, 2), von, bis), bis);
    // The end keeps its 10:00 on the dragged-to day and never goes before the start.
    EXPECT_DOUBLE_EQ(DraggedEnd(day(2026, 3, 20, 23), bis, von), day(2026, 3, 20, 10));
    EXPECT_DOUBLE_EQ(DraggedEnd(day(2026, 3, 1, 23), bis, von), von);
    // A drag starts once the pointer has moved 3 pixels on either axis; moving 2 pixels on both
    // does not start one.
    EXPECT_FALSE(DragStarted(10, 10, 12, 8));
    EXPECT_TRUE(DragStarted(10, 10, 13, 10));
    EXPECT_TRUE(DragStarted(10, 10, 10, 7));
}

// Moving to another row than the original (2) rebooks even with unchanged times. Moving within the
// row, or resizing from either end, only changes the time when the times changed. An unchanged
// drop, or dmNone, does nothing.
TEST(PlanDrag, DropDecisions)
{
    struct {
        TDragMode mode;
        int row;
        bool changed;
        TDropAction action;
    } cases[] = {
        {dmMove, 3, true, TDropAction::Umbuchen},    {dmMove, 3, false, TDropAction::Umbuchen},
        {dmMove, 2, true, TDropAction::ZeitAendern}, {dmMove, 2, false, TDropAction::Nichts},
        {dmLeft, 3, true, TDropAction::ZeitAendern}, {dmRight, 2, true, TDropAction::ZeitAendern},
        {dmRight, 5, false, TDropAction::Nichts},    {dmNone, 3, true, TDropAction::Nichts},
    };
    for (const auto& c : cases)
        EXPECT_EQ(DropAction(c.mode, c.row, 2, c.changed), c.action) << c.mode << " " << c.row << " " << c.changed;
}

// For spans of 12, 18, 24, 36 and 60 days the step is a twelfth of the span, while 32 days also
// gives 2.
TEST(PlanDrag, ScrollSteps)
{
    struct {
        double days, step;
    } cases[] = {{32, 2}, {24, 2}, {18, 1.5}, {60, 5}, {36, 3}, {12, 1}};
    for (const auto& c : cases)
        EXPECT_DOUBLE_EQ(ScrollStep(100, 100 + c.days), c.step) << c.days;
}

TEST(PlanDrag, PopupEnablingByStateAndRights)
{
    struct {
        bool in, out, qv;
        bool r303, r304, r305;
        TPopupEnabled e;
    } cases[] = {
        // reserved, every right
        {false, false, false, true, true, true, {true, true, false, false, true, true}},
        // checked in: check-out and the device switches
        {true, false, false, true, true, true, {false, true, false, true, true, true}},
        // checked out
        {true, true, false, true, true, true, {false, false, false, false, true, true}},
        // an option awaiting confirmation needs right 303
        {false, false, true, true, true, true, {true, true, true, false, true, true}},
        {false, false, true, false, true, true, {true, true, false, false, true, true}},
        // without 304 no check-in, no device switches, no group check-in
        {true, false, false, true, false, true, {false, true, false, false, false, true}},
        {false, false, false, true, false, true, {false, true, false, false, false, true}},
        // without 305 no check-out of either kind
        {true, false, false, true, true, false, {false, false, false, true, true, false}},
    };
    for (const auto& c : cases) {
        const TPopupEnabled e = PopupEnabling({c.in, c.out, c.qv}, {c.r303, c.r304, c.r305});
        // The case's index is printed with each failure so the failing row can be found.
        const int line = static_cast<int>(&c - cases);
        EXPECT_EQ(e.CheckIn, c.e.CheckIn) << line;
        EXPECT_EQ(e.CheckOut, c.e.CheckOut) << line;
        EXPECT_EQ(e.OptionBestaetigen, c.e.OptionBestaetigen) << line;
        EXPECT_EQ(e.Vantrio, c.e.Vantrio) << line;
        EXPECT_EQ(e.SammelCheckIn, c.e.SammelCheckIn) << line;
        EXPECT_EQ(e.SammelCheckOut, c.e.SammelCheckOut) << line;
    }
}
