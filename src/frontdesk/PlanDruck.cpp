/*
 * Draws the occupancy plan onto a QPrinter, either a real printer or a PDF file.
 * PrintOccupancyPlan picks the target. PrintOccupancyPlanOn loads the period, reads the printer's
 * facts and divides the page; it refuses margins that leave no room, then hands the painter to
 * PaintOccupancyPlan. That function draws, with a PlanPainter, the frame, scale, season band and
 * legend on each page and then the room lines, calling newPage when a page is full. Which printer
 * or PDF file is current, and the setup printer object, live in function-local statics that
 * persist across calls; ShowPrinterSetup and SetCurrentPrinterName change them between prints.
 */
#include "PlanDruck.h"
#include "BPData.h"
#include "ConfigStatus.h"
#include "DruckModul_ReportEdit.h"
#include "HotelSettings.h"
#include "ReportPrinting.h"

#include "Cursors.h"
#include "Dialogs.h"
#include "SysUtils.h"

#include <QFile>
#include <QFontMetrics>
#include <QPainter>
#include <QPrinter>
#include <QPrinterInfo>
#include <QTemporaryFile>
#include <memory>
#include <vector>

#include <cstdio>
#include <unistd.h>

namespace {

// Bars and legend swatches are filled with the first three, chosen by the booking's status; the
// season captions, the grid rules for today and tomorrow, and the red day names and rules use the
// last three.
const QColor kReserved(0xFF, 0xFF, 0x00);
const QColor kCheckedIn(0x00, 0xFF, 0x00);
const QColor kCheckedOut(0xC0, 0xC0, 0xC0);
const QColor kSeasonText(0x80, 0x80, 0x80);
const QColor kToday(0x00, 0x00, 0xFF);
const QColor kSunday(0xFF, 0x00, 0x00);

// Sizes are given in points, so the same call yields fitting pixel sizes on any device's
// resolution.
QFont PlanFont(const char* family, int points, bool bold = false)
{
    QFont f(QString::fromLatin1(family), points, bold ? QFont::Bold : QFont::Normal);
    return f;
}
QFont TitleFont() { return PlanFont("Arial", 16, true); }
QFont PeriodFont() { return PlanFont("Arial", 11); }
QFont HotelFont() { return PlanFont("Arial", 12, true); }
QFont FooterFont() { return PlanFont("Arial", 9); }
QFont BodyFont() { return PlanFont("Arial", 7); }
QFont ScaleFont() { return PlanFont("Tahoma", 7); }

// TPlanRect's right and bottom are exclusive, so Width() and Height() map directly onto QRect's
// width and height and cover the same pixels.
QRect Q(const TPlanRect& r) { return QRect(r.Left, r.Top, r.Width(), r.Height()); }

// Takes the half-open range [l, r) × [t, b) and does nothing when it is empty or inverted; HRule
// uses it for a one-pixel line from l up to, not including, r.
void Fill(QPainter& p, int l, int t, int r, int b, const QColor& c)
{
    if (r > l && b > t)
        p.fillRect(QRect(l, t, r - l, b - t), c);
}
void HRule(QPainter& p, int l, int r, int y) { Fill(p, l, y, r, y + 1, Qt::black); }

// The result can be empty or inverted: a 4-pixel-wide rect shrunk by 3 on each side has width −2,
// and CenteredText then draws nothing.
TPlanRect Shrink(TPlanRect r, int dx, int dy) { return {r.Left + dx, r.Top + dy, r.Right - dx, r.Bottom - dy}; }

int TextW(QPainter& p, const QString& s) { return p.fontMetrics().horizontalAdvance(s); }

void CenteredText(QPainter& p, const TPlanRect& r, const QString& s)
{
    if (!r.IsEmpty())
        p.drawText(Q(r), Qt::AlignCenter | Qt::TextSingleLine, s);
}

// Initialised on the first call with the system default printer name; SetCurrentPrinterName and
// ShowPrinterSetup assign through the returned reference.
QString& CurrentName()
{
    static QString name = QPrinterInfo::defaultPrinterName();
    return name;
}

// Holds a file name only while CurrentName() equals PdfPrinterName(); PdfFileName() reports it
// only then.
QString& PdfFile()
{
    static QString file;
    return file;
}

// Kept for the whole run (the setup dialog's choices stay); never destroyed, so that no
// printer plugin is torn down after the application object.
QPrinter& SetupPrinter()
{
    // The same object is shared by ShowPrinterSetup, by printing to a real printer, and by the PDF
    // path, which copies its page layout.
    static QPrinter* printer = new QPrinter(QPrinter::HighResolution);
    return *printer;
}

// The drawing of one print job: the model, the period and where things are on a page.
class PlanPainter {
public:
    // m_to is To + 1, so the last day is printed too: From 10 and To 12 give the half-open day
    // range [10, 13), three days. Only references are kept, so the painter must not outlive its
    // arguments.
    PlanPainter(QPainter& p, const TBPData& data, const TPlanPrintSettings& s, const TPrinterFacts& facts)
        : m_p(p), m_data(data), m_s(s), m_facts(facts), m_from(s.From), m_to(s.To + 1)
    {
    }

    // Converts with the X resolution for horizontal distances and the Y resolution for vertical
    // ones.
    int Mm(bool horizontal, double mm) const { return MmToPixels(mm, horizontal ? m_facts.ResX : m_facts.ResY); }

    void PageFrame(const TPlanPageLayout& l, int page);
    void TimeScaleBand(const TPlanPageLayout& l);
    void SeasonBand(const TPlanPageLayout& l);
    void Legend(const TPlanPageLayout& l);
    void RoomLine(const TPlanPageLayout& l, int i, const TPlanRect& line);

private:
    // The band without the room column on its left, where the days are drawn.
    TPlanRect Days(const TPlanRect& band, const TPlanPageLayout& l) const
    {
        return {band.Left + l.RoomColumn, band.Top, band.Right, band.Bottom};
    }
    void Bar(const ProZeitSkala::TZeitItem& bar, const TPlanRect& area, int h);

    QPainter& m_p;
    const TBPData& m_data;
    const TPlanPrintSettings& m_s;
    const TPrinterFacts& m_facts;
    const double m_from;
    const double m_to;
};

// Draws title and period top-left, the two hotel print names top-right, and the product title and
// date/time/page stamp at the bottom, then the frame around l.Frame.
void PlanPainter::PageFrame(const TPlanPageLayout& l, int page)
{
    const TPlanRect& r = PlanPageRect(m_s, m_facts);
    m_p.setBrush(Qt::white);
    m_p.setPen(Qt::black);
    m_p.setFont(TitleFont());
    const int titleH = m_p.fontMetrics().height();
    m_p.drawText(QRect(r.Left, r.Top, r.Width(), titleH), Qt::AlignLeft | Qt::AlignTop | Qt::TextSingleLine,
                 QStringLiteral("Belegungsplan"));
    m_p.setFont(PeriodFont());
    m_p.drawText(QRect(r.Left, r.Top + titleH, r.Width(), m_p.fontMetrics().height()), Qt::AlignLeft | Qt::AlignTop | Qt::TextSingleLine,
                 QStringLiteral("vom %1 bis %2").arg(DateToStr(m_s.From), DateToStr(m_s.To)));
    m_p.setFont(HotelFont());
    const int hotelH = m_p.fontMetrics().height();
    m_p.drawText(QRect(r.Left, r.Top, r.Width(), hotelH), Qt::AlignRight | Qt::AlignTop | Qt::TextSingleLine, HotelSettings.DruckName1);
    m_p.drawText(QRect(r.Left, r.Top + hotelH, r.Width(), hotelH), Qt::AlignRight | Qt::AlignTop | Qt::TextSingleLine,
                 HotelSettings.DruckName2);
    m_p.setFont(FooterFont());
    // Subtracting the descent makes the descenders of the footer end at the page rect's bottom
    // edge.
    const int baseline = r.Bottom - m_p.fontMetrics().descent();
    m_p.drawText(QPoint(r.Left, baseline), TConfigStatus::GetProductTitle());
    const QString stamp = FormatDateTime(QStringLiteral("ddddd t"), Now()) + QStringLiteral(" • Seite %1").arg(page);
    // The stamp is right-aligned by starting it its own width left of r.Right.
    m_p.drawText(QPoint(r.Right - TextW(m_p, stamp), baseline), stamp);

    QPen frame(Qt::black);
    frame.setWidth(2);
    frame.setJoinStyle(Qt::MiterJoin);
    m_p.setPen(frame);
    m_p.setBrush(Qt::NoBrush);
    // The rect is inset by one pixel on each side so that the two-pixel pen, centred on the path,
    // keeps its stroke inside l.Frame.
    m_p.drawRect(QRect(l.Frame.Left + 1, l.Frame.Top + 1, l.Frame.Width() - 2, l.Frame.Height() - 2));
    m_p.setPen(Qt::black);
}

// The labelled scale goes in the day area; the rule on the band's top edge meets the frame.
void PlanPainter::TimeScaleBand(const TPlanPageLayout& l)
{
    DrawPrintTimeScale(m_p, Days(l.Scale, l), m_from, m_to, true);
    HRule(m_p, l.Scale.Left, l.Scale.Right, l.Scale.Top);
}

// The left column gets the caption in its upper half. The day area gets the grid across the whole
// band and the season captions in the upper half.
void PlanPainter::SeasonBand(const TPlanPageLayout& l)
{
    const TPlanRect days = Days(l.Season, l);
    DrawPrintTimeScale(m_p, days, m_from, m_to, false);
    const int xw = TextW(m_p, QStringLiteral("X"));
    const int half = l.Season.Height() / 2;
    m_p.setPen(Qt::black);
    m_p.drawText(QRect(l.Season.Left + xw, l.Season.Top, l.RoomColumn - xw, half), Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine,
                 QStringLiteral("Saisonzeiten"));
    const TPlanRect upper{days.Left, days.Top, days.Right, days.Top + half};
    m_p.setPen(kSeasonText);
    for (const auto& bar : m_data.SeasonRow().Items) {
        if (!(bar.From < m_to && bar.To > m_from))
            continue;
        TPlanRect r = PlanBarGeometry(bar.From, bar.To, m_from, m_to, upper);
        // PlanBarGeometry does not clip, so a season reaching outside the period is cut back to
        // the band here.
        r.Left = std::max(r.Left, upper.Left);
        r.Right = std::min(r.Right, upper.Right);
        r.Top += 2;
        r.Bottom -= 2;
        const int w = TextW(m_p, bar.Caption);
        if (r.IsEmpty() || w <= 0)
            continue;
        // The caption is repeated as often as it fits whole: a 300-pixel bar and a 70-pixel
        // caption give 4 copies. A caption wider than the bar gives 0 copies, so an empty string
        // is drawn.
        const int copies = r.Width() / w;
        CenteredText(m_p, r, bar.Caption.repeated(copies));
    }
    m_p.setPen(Qt::black);
    HRule(m_p, l.Season.Left, l.Season.Right, l.Season.Bottom - 1);
    HRule(m_p, l.Season.Left, l.Season.Right, l.Season.Top);
}

void PlanPainter::Legend(const TPlanPageLayout& l)
{
    const TPlanRect& s = l.Legend;
    // The swatches keep a quarter of the strip height free above and below, and their corner
    // radius is an eighth of it.
    const int inset = s.Height() / 4;
    const int round = s.Height() / 4;
    int x = s.Left + TextW(m_p, QStringLiteral("X"));
    auto text = [&](const QString& t) {
        m_p.setPen(Qt::black);
        m_p.drawText(QRect(x, s.Top, TextW(m_p, t) + 1, s.Height()), Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, t);
    };
    text(QStringLiteral("Legende"));
    x += Mm(true, 10) + TextW(m_p, QStringLiteral("Legende"));
    const struct {
        const char* caption;
        double width;
        QColor colour;
    } entries[] = {{"Reserviert", 7, kReserved}, {"Checked-In", 7.5, kCheckedIn}, {"Checked-Out", 7.5, kCheckedOut}};
    for (const auto& e : entries) {
        const int w = Mm(true, e.width);
        m_p.setPen(Qt::black);
        m_p.setBrush(e.colour);
        m_p.drawRoundedRect(QRect(x, s.Top + inset, w, s.Height() - 2 * inset), round / 2.0, round / 2.0);
        x += w + Mm(true, 2);
        const QString caption = QString::fromUtf8(e.caption);
        text(caption);
        x += Mm(true, 5) + TextW(m_p, caption);
    }
    m_p.setBrush(Qt::white);
    HRule(m_p, s.Left, s.Right, s.Top);
}

// Indexes past the last row draw nothing, which lets PaintOccupancyPlan ask for row 0 of an empty
// plan. The room number goes at the left of a 35 mm box and the type at its right end.
void PlanPainter::RoomLine(const TPlanPageLayout& l, int i, const TPlanRect& line)
{
    if (i >= m_data.RowCount())
        return;
    const TObjektRow& row = m_data.Row(i);
    m_p.setBrush(Qt::white);
    m_p.setPen(Qt::black);
    const int xw = TextW(m_p, QStringLiteral("X"));
    const QRect box(line.Left + xw, line.Top, Mm(true, 35), line.Height());
    m_p.drawText(box, Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, QString::number(row.Nummer));
    // The type starts seven "X" widths before the end of the box, so it stays right-aligned
    // whatever the number's width.
    const int typX = box.left() + box.width() - TextW(m_p, QStringLiteral("XXXXXXX"));
    m_p.drawText(QRect(typX, line.Top, box.left() + box.width() - typX, line.Height()), Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine,
                 row.Typ);
    const TPlanRect days = Days(line, l);
    DrawPrintTimeScale(m_p, days, m_from, m_to, false);
    for (const auto& bar : row.Bars)
        if (bar.From < m_to && bar.To > m_from)
            Bar(bar, days, l.LineHeight);
    m_p.setBrush(Qt::white);
    HRule(m_p, line.Left, line.Right, line.Bottom - 1);
}

void PlanPainter::Bar(const ProZeitSkala::TZeitItem& bar, const TPlanRect& area, int h)
{
    const int status = bar.Beleg ? bar.Beleg->Status : 0;
    // Status 2 gets the checked-out colour and 1 the checked-in colour; anything else, including a
    // bar without a booking, is drawn as reserved.
    const QColor fill = status == 2 ? kCheckedOut : status == 1 ? kCheckedIn : kReserved;
    TPlanRect r = PlanBarGeometry(bar.From, bar.To, m_from, m_to, area);
    if (r.IsEmpty())
        return;
    r.Left = std::max(r.Left, area.Left);
    // The bar's right end stops one pixel before the clamped area edge.
    r.Right = std::min(r.Right, area.Right) - 1;
    m_p.setPen(Qt::black);
    m_p.setBrush(fill);
    const auto corners = PlanBarOctagon(r, h);
    m_p.drawPolygon(corners.data(), static_cast<int>(corners.size()));
    // cut equals the octagon's vertical bevel h / 3. When the stay starts before the period or
    // ends after it, the bevelled end is filled over, so that end looks square.
    const int cut = h / 3;
    if (bar.From < m_from)
        Fill(m_p, r.Left + 1, r.Top + 1, r.Left + cut + 1, r.Bottom, fill);
    if (bar.To > m_to)
        Fill(m_p, r.Right - cut, r.Top + 1, r.Right, r.Bottom, fill);

    // The caption area lies between the bevels. A caption wider than it is left-aligned and
    // clipped, so its beginning stays visible.
    const TPlanRect text{r.Left + cut, r.Top, r.Right - cut, r.Bottom};
    if (text.Width() <= 0)
        return;
    const QString caption = bar.Beleg ? bar.Beleg->Name : QString();
    const Qt::Alignment align = TextW(m_p, caption) > text.Width() ? Qt::AlignLeft : Qt::AlignHCenter;
    m_p.save();
    m_p.setClipRect(Q(text));
    m_p.drawText(Q(text), align | Qt::AlignVCenter | Qt::TextSingleLine, caption);
    m_p.restore();
}

// The label level of the months: long names, short names, numbers with year, numbers.
int MonthLabelLevel(QPainter& p, double monthWidth)
{
    // Each month name is measured with "XXX" added as padding, and the widest over all twelve
    // counts. A level is chosen only when its widest label is strictly narrower than the month: 1
    // for long names, 2 for short names, 3 when "XXXXX" fits, otherwise 4.
    int longW = 0, shortW = 0;
    for (int m = 0; m < 12; ++m) {
        longW = std::max(longW, TextW(p, FormatSettings().LongMonthNames.value(m) + QStringLiteral("XXX")));
        shortW = std::max(shortW, TextW(p, FormatSettings().ShortMonthNames.value(m) + QStringLiteral("XXX")));
    }
    if (longW < monthWidth)
        return 1;
    if (shortW < monthWidth)
        return 2;
    if (TextW(p, QStringLiteral("XXXXX")) < monthWidth)
        return 3;
    return 4;
}

QString MonthLabel(int level, TDateTime day)
{
    int y, m, d;
    DecodeDate(day, y, m, d);
    // The year is reduced to its last two digits and zero-padded to two characters.
    const QString yy = QStringLiteral("%1").arg(y % 100, 2, 10, QLatin1Char('0'));
    switch (level) {
    case 1: return FormatSettings().LongMonthNames.value(m - 1) + QLatin1Char(' ') + yy;
    case 2: return FormatSettings().ShortMonthNames.value(m - 1) + QLatin1Char(' ') + yy;
    case 3: return QStringLiteral("%1/%2").arg(m).arg(yy);
    // Level 4 and any unknown level give the bare month number.
    default: return QString::number(m);
    }
}

int DayOfMonth(TDateTime day)
{
    int y, m, d;
    DecodeDate(day, y, m, d);
    return d;
}

} // namespace

TPrinterFacts ReadPrinterFacts(const QPrinter& printer)
{
    TPrinterFacts f;
    // A single resolution serves both axes. The offsets are the printable area's position on the
    // sheet, in device pixels.
    f.ResX = f.ResY = printer.resolution();
    const QRect paper = printer.paperRect(QPrinter::DevicePixel).toRect();
    const QRect page = printer.pageRect(QPrinter::DevicePixel).toRect();
    f.OffsetX = page.left() - paper.left();
    f.OffsetY = page.top() - paper.top();
    f.PhysWidth = paper.width();
    f.PhysHeight = paper.height();
    f.PageWidth = page.width();
    f.PageHeight = page.height();
    return f;
}

int MmToPixels(double mm, int resolution)
{
    // For example, 10 mm at 600 dpi gives 236.2, so 236 pixels, and 35 mm gives 826.8, so 827.
    return static_cast<int>(Round(mm / 25.4 * resolution));
}

TPlanRect PlanPageRect(const TPlanPrintSettings& s, const TPrinterFacts& f)
{
    TPlanRect r;
    // Margins count from the sheet's edges and are shifted by the printable offset into the
    // printable area's coordinates. With a 10 mm left margin at 600 dpi (236 px) and an offset of
    // 100, Left is 136; a margin inside the unprintable edge clamps to 0 or to the printable size.
    r.Left = std::max(0, MmToPixels(s.Links, f.ResX) - f.OffsetX);
    r.Top = std::max(0, MmToPixels(s.Oben, f.ResY) - f.OffsetY);
    r.Right = std::min(f.PageWidth, f.PhysWidth - MmToPixels(s.Rechts, f.ResX) - f.OffsetX);
    r.Bottom = std::min(f.PageHeight, f.PhysHeight - MmToPixels(s.Unten, f.ResY) - f.OffsetY);
    return r;
}

TPlanPageLayout PlanPageLayout(const TPlanRect& page, const TPrinterFacts& facts, const TPlanTextHeights& heights)
{
    TPlanPageLayout l;
    l.Frame = page;
    // 15 mm above the frame are left for the title block, and 1 mm plus the footer height below it
    // for the footer.
    l.Frame.Top += MmToPixels(15, facts.ResY);
    l.Frame.Bottom -= MmToPixels(1, facts.ResY) + heights.FooterFg;
    l.Inner = Shrink(l.Frame, 2, 2);
    const TPlanRect& in = l.Inner;
    l.Scale = {in.Left, in.Top, in.Right, in.Top + static_cast<int>(6 * heights.BodyX)};
    l.Season = {in.Left, l.Scale.Bottom, in.Right, l.Scale.Bottom + static_cast<int>(3 * heights.BodyX)};
    const int s = static_cast<int>(Trunc(1.5 * heights.BodyX));
    l.Legend = {in.Left, in.Bottom - s, in.Right, in.Bottom};
    // The rooms area lies between the season band and the legend, with one pixel kept free at each
    // end.
    l.Rooms = {in.Left, l.Season.Bottom + 1, in.Right, l.Legend.Top - 1};
    l.RoomColumn = MmToPixels(35, facts.ResX);
    l.LineHeight = s;
    // For example, a rooms area 3000 pixels high with lines of 75 holds 40 lines. When either
    // height is not positive the result is 0, and Fits() turns false.
    l.LinesPerPage = l.LineHeight > 0 && l.Rooms.Height() > 0 ? l.Rooms.Height() / l.LineHeight : 0;
    return l;
}

int PlanPageCount(int rooms, int linesPerPage)
{
    // This is a ceiling division, so linesPerPage must be positive: 41 rooms at 40 lines give 2
    // pages, and 0 rooms still give 1.
    if (rooms <= 0)
        return 1;
    return (rooms + linesPerPage - 1) / linesPerPage;
}

TPlanRect PlanBarGeometry(double barFrom, double barTo, double from, double to, const TPlanRect& area)
{
    if (barFrom == 0 || barTo == 0 || !(to > from))
        return {};
    // p is pixels per day, and half moves both ends to mid-day. In a 700-pixel area over 7 days, p
    // is 100 and half is 50, so a bar from from + 1 to from + 3 spans 150 to 350 from area.Left.
    // Ends that land on the same pixel are widened to 2 pixels so the bar still shows.
    const double p = (area.Right - area.Left) / (to - from);
    const int half = static_cast<int>(Round(p / 2));
    TPlanRect r{area.Left + static_cast<int>(Trunc((barFrom - from) * p)) + half, area.Top,
                area.Left + static_cast<int>(Trunc((barTo - from) * p)) + half, area.Bottom};
    if (r.Left == r.Right)
        r.Right += 2;
    return r;
}

std::array<QPoint, 8> PlanBarOctagon(const TPlanRect& r, int h)
{
    // The top and bottom corners are bevelled by h / 7 horizontally and the sides by h / 3
    // vertically: for h = 70 that is 10 and 23 pixels.
    const int c = h / 7;
    const int v = h / 3;
    return {QPoint(r.Left + c, r.Top),    QPoint(r.Left, r.Top + v),      QPoint(r.Left, r.Bottom - v),   QPoint(r.Left + c, r.Bottom),
            QPoint(r.Right - c, r.Bottom), QPoint(r.Right, r.Bottom - v), QPoint(r.Right, r.Top + v),     QPoint(r.Right - c, r.Top)};
}

void DrawPrintTimeScale(QPainter& p, const TPlanRect& r, double from, double to, bool scaleMode)
{
    // Only whole days count: n is the truncated length, px the pixels per day, and q a quarter of
    // the height. In scale mode the quarters hold months, weeks, day names and day numbers.
    const int n = static_cast<int>(Trunc(to - from));
    if (n <= 0 || r.Width() <= 0)
        return;
    p.save();
    p.setFont(ScaleFont());
    const double px = static_cast<double>(r.Width()) / n;
    auto x = [&](int k) { return r.Left + static_cast<int>(Trunc(k * px)); };
    auto day = [&](int k) { return DateOf(from) + k; };
    const int q = r.Height() / 4;
    const int t = TextW(p, QStringLiteral("00")) + 2;
    // The label interval grows with the density of the days. t is the width of "00" plus 2. With t
    // = 30, 40 px per day labels every day, 20 px every other day, 3 px the 1st and 15th, 1.5 px
    // only the 1st, and less than 1 px no day.
    const int step = t < px ? 1 : t < 2 * px ? 2 : t < 15 * px ? 15 : t < 30 * px ? 30 : 0;
    auto labelled = [&](int k) {
        switch (step) {
        case 1: return true;
        // k counts from the first printed day, so with step 2 the first day itself is not
        // labelled.
        case 2: return k % 2 == 1;
        case 15: return DayOfMonth(day(k)) == 1 || DayOfMonth(day(k)) == 15;
        case 30: return DayOfMonth(day(k)) == 1;
        default: return false;
        }
    };

    if (scaleMode) {
        // The month level is chosen once for a 31-day month and used for every month on the scale.
        const int level = MonthLabelLevel(p, 31 * px);
        // Spans between the days that start a month (first quarter) or a week (second).
        // Each span's label in the longest of its forms that fits: no label is cut off.
        auto spans = [&](int top, auto starts, auto labels) {
            // A span closes at k when day(k) starts a new month or week, or when k reaches n. Its
            // labels come from day(k − 1), the span's last day, and the first label that fits is
            // drawn. The vertical rule goes at the span's start x(a), so the first one is on the
            // left edge.
            const TPlanRect band = Shrink({r.Left, top, r.Right, top + q}, 0, 3);
            int a = 0;
            for (int k = 1; k <= n; ++k) {
                if (k < n && !starts(day(k)))
                    continue;
                const TPlanRect box = Shrink({x(a), top, x(k), top + q}, 3, 3);
                for (const QString& label : labels(day(k - 1)))
                    if (TextW(p, label) <= box.Width()) {
                        CenteredText(p, box, label);
                        break;
                    }
                Fill(p, x(a), band.Top, x(a) + 1, band.Bottom, Qt::black);
                a = k;
            }
        };
        p.setPen(Qt::black);
        spans(r.Top, [](TDateTime d) { return DayOfMonth(d) == 1; }, [&](TDateTime d) {
            QStringList labels;
            for (int l = level; l <= 4; ++l)
                labels << MonthLabel(l, d);
            return labels;
        });
        spans(r.Top + q, [](TDateTime d) { return DayOfTheWeek(d) == 1; }, [&](TDateTime d) {
            // QDate::weekNumber gives the ISO 8601 week number.
            const int week = ToQDate(d).weekNumber();
            QStringList labels{QStringLiteral("%1. W.").arg(week), QString::number(week)};
            // The longest week label is offered only when the full month names fit.
            if (level == 1)
                labels.prepend(QStringLiteral("%1. Woche").arg(week));
            return labels;
        });
    }
    const TDateTime today = Date();
    for (int k = 0; k < n; ++k) {
        const TDateTime d = day(k);
        const bool label = labelled(k);
        if (label && scaleMode) {
            p.setPen(DayOfWeek(d) == 1 ? kSunday : QColor(Qt::black));
            CenteredText(p, Shrink({x(k), r.Top + 2 * q, x(k + 1), r.Top + 3 * q}, 1, 1), FormatSettings().ShortDayNames.value(DayOfWeek(d) - 1));
            p.setPen(Qt::black);
            CenteredText(p, {x(k), r.Top + 3 * q, x(k + 1), r.Bottom}, QString::number(DayOfMonth(d)));
        }
        // Days that carry a label always get a rule. At 4 pixels or fewer per day the unlabelled
        // days get none.
        if (!(label || px > 4))
            continue;
        if (scaleMode) {
            Fill(p, x(k), r.Top + 2 * q, x(k) + 1, r.Bottom, Qt::black);
        } else {
            const int dow = DayOfWeek(d);
            // In the grid, the first day's rule is black and the rules for today and tomorrow are
            // blue. Days whose DayOfWeek is 1 or 2 are red, and the rest black. The rules start
            // one pixel above r.Top.
            const QColor c = k == 0 ? QColor(Qt::black) : d == today || d == today + 1 ? kToday : dow == 1 || dow == 2 ? kSunday : QColor(Qt::black);
            Fill(p, x(k), r.Top - 1, x(k) + 1, r.Bottom, c);
        }
    }
    if (scaleMode)
        for (int y : {r.Top + q - 1, r.Top + 2 * q - 1, r.Bottom - 1})
            HRule(p, r.Left, r.Right, y);
    p.restore();
}

int PaintOccupancyPlan(QPainter& p, const TBPData& data, const TPlanPrintSettings& settings, const TPrinterFacts& facts,
                       const TPlanPageLayout& layout, const std::function<void()>& newPage)
{
    PlanPainter plan(p, data, settings, facts);
    int page = 0;
    // i starts at −1 so that the loop runs at least once: with no rooms, the first page is still
    // drawn and RoomLine(0) draws nothing. LinesPerPage must be positive, or newPage would be
    // called without end. With 85 rooms at 40 lines, newPage is called twice and 3 is returned.
    int i = -1;
    int j = 1;
    bool pending = true;
    while (i < data.RowCount()) {
        if (pending) {
            plan.PageFrame(layout, ++page);
            p.setFont(BodyFont());
            p.setPen(Qt::black);
            plan.TimeScaleBand(layout);
            plan.SeasonBand(layout);
            plan.Legend(layout);
            pending = false;
            j = 1;
        }
        i = std::max(i, 0);
        // A full page starts a new sheet, and the frame and bands are drawn again before the next
        // room line.
        if (j > layout.LinesPerPage) {
            newPage();
            pending = true;
            continue;
        }
        const int top = layout.Rooms.Top + layout.LineHeight * (j - 1);
        plan.RoomLine(layout, i, {layout.Rooms.Left, top, layout.Rooms.Right, top + layout.LineHeight - 1});
        ++j;
        ++i;
    }
    return page;
}

bool PrintOccupancyPlanOn(QPrinter& printer, const TPlanPrintSettings& settings)
{
    TCursorGuard cursor(crHourGlass);
    // The loaded period ends one day after To, matching the painter's half-open day range.
    const TPrintPeriod period{settings.From, settings.To + 1};
    TBPData data;
    data.LoadPeriod(period);

    // The division of a page is known before the job starts: margins that leave no
    // room are refused instead of starting a job that never ends.
    const TPrinterFacts facts = ReadPrinterFacts(printer);
    // Passing the printer makes the font heights come out in its device pixels, the same units as
    // the layout.
    const TPlanTextHeights heights{QFontMetrics(BodyFont(), &printer).height(), QFontMetrics(FooterFont(), &printer).height()};
    const TPlanPageLayout layout = PlanPageLayout(PlanPageRect(settings, facts), facts, heights);
    // An empty day range is refused with the same message as margins that leave no room.
    if (!layout.Fits() || Trunc(period.To - period.From) <= 0) {
        MessageDlg(QStringLiteral("Die Ränder lassen auf der Seite keinen Platz für den Belegungsplan. "
                                  "Bitte wählen Sie kleinere Ränder."),
                   mtError, mbOK);
        return false;
    }

    printer.setDocName(QStringLiteral("Belegungsplan"));
    QPainter p;
    if (!p.begin(&printer)) {
        MessageDlg(QStringLiteral("Der Drucker „%1“ kann nicht drucken.").arg(printer.printerName()), mtError, mbOK);
        return false;
    }
    p.setBackgroundMode(Qt::TransparentMode);
    // If PaintOccupancyPlan leaves by an exception, the guard aborts the job and ends the painter;
    // after a normal run done is set and the guard does nothing.
    struct Abort {
        QPrinter& printer;
        QPainter& painter;
        bool done = false;
        ~Abort()
        {
            if (!done && painter.isActive()) {
                printer.abort();
                painter.end();
            }
        }
    } abort{printer, p};

    PaintOccupancyPlan(p, data, settings, facts, layout, [&printer] { printer.newPage(); });
    abort.done = true;
    const bool ok = p.end();
    // The document name is reset for later jobs on the shared setup printer.
    printer.setDocName(QString());
    if (!ok)
        MessageDlg(QStringLiteral("Der Belegungsplan konnte nicht gedruckt werden."), mtError, mbOK);
    return ok;
}

bool PrintOccupancyPlanToPdf(const TPlanPrintSettings& settings, const QString& fileName)
{
    const auto failed = [&] {
        MessageDlg(QStringLiteral("Die PDF-Datei „%1“ konnte nicht geschrieben werden.").arg(fileName), mtError, mbOK);
        return false;
    };
    // The part file sits beside the target, so the final rename stays within one directory. It is
    // opened only to reserve a unique name and closed so the printer can write to it; until
    // setAutoRemove(false) its destructor deletes it on every failure path.
    QTemporaryFile part(fileName + QStringLiteral(".XXXXXX.part"));
    if (!part.open())
        return failed();
    part.close();
    QPrinter printer(QPrinter::HighResolution);
    // The PDF takes the paper and orientation chosen in the setup dialog.
    printer.setPageLayout(SetupPrinter().pageLayout());
    printer.setOutputFormat(QPrinter::PdfFormat);
    printer.setOutputFileName(part.fileName());
    if (!PrintOccupancyPlanOn(printer, settings))
        return false; // said so itself
    // through to the disk, then in the old file's place
    QFile written(part.fileName());
    // An empty file counts as a failure. fsync pushes the content to disk before rename puts it in
    // the target's place.
    if (!written.open(QIODevice::ReadWrite) || written.size() == 0 || ::fsync(written.handle()) != 0)
        return failed();
    written.close();
    if (::rename(QFile::encodeName(part.fileName()).constData(), QFile::encodeName(fileName).constData()) != 0)
        return failed();
    part.setAutoRemove(false);
    return true;
}

void PrintOccupancyPlan(const TPlanPrintSettings& settings)
{
    // A chosen PDF file takes precedence over any printer.
    if (!PdfFileName().isEmpty()) {
        PrintOccupancyPlanToPdf(settings, PdfFileName());
        return;
    }
    if (InstalledPrinters().isEmpty())
        return;
    QPrinter& printer = SetupPrinter();
    printer.setOutputFormat(QPrinter::NativeFormat);
    // The shared setup printer is switched back from PDF output and pointed at the current printer
    // before printing.
    printer.setPrinterName(CurrentPrinterName());
    PrintOccupancyPlanOn(printer, settings);
}

QString CurrentPrinterName()
{
    return CurrentName();
}

void SetCurrentPrinterName(const QString& name)
{
    CurrentName() = name;
    // Choosing any name other than the PDF name forgets the PDF file; setting the PDF name keeps
    // the file chosen before.
    if (name != PdfPrinterName())
        PdfFile().clear();
}

QString PdfPrinterName()
{
    return QStringLiteral("In PDF-Datei drucken");
}

QString PdfFileName()
{
    // The file is reported only while the PDF pseudo-name is current.
    return CurrentName() == PdfPrinterName() ? PdfFile() : QString();
}

bool ShowPrinterSetup(QWidget* parent)
{
    QPrinter& printer = SetupPrinter();
    // The dialog is preset to the current printer only when that printer is a real one, not the
    // PDF pseudo-name.
    if (!CurrentName().isEmpty() && PdfFileName().isEmpty())
        printer.setPrinterName(CurrentName());
    if (!ExecPrintDialog(parent, printer, 1))
        return false;
    // A confirmed dialog without a PDF file or printer name changes nothing but still returns
    // true.
    if (printer.outputFormat() == QPrinter::PdfFormat && !printer.outputFileName().isEmpty()) {
        // the plan goes into that file, as the reports do
        CurrentName() = PdfPrinterName();
        PdfFile() = printer.outputFileName();
    } else if (!printer.printerName().isEmpty()) {
        SetCurrentPrinterName(printer.printerName());
    }
    return true;
}
