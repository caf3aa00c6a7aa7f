/*
 * Paints the planning board as a two-column grid on a scroll area's viewport and translates
 * between pixels and cells. TPlanGrid owns the geometry (header, row height, room-column width,
 * top row) and the vertical scroll bar. The owner supplies the content through OnBeforePaint and
 * OnDrawCell, and gets the mouse through the OnMouse callbacks, except for drags of the column
 * border. TPainterCanvas carries out the scale and bar drawing calls on a QPainter, resolving
 * VCL-style colours against the palette. m_topRow and the scroll bar are kept in step both ways:
 * the bar's signal sets m_topRow, and updateScrollBar writes it back with signals blocked.
 */
#include "PlanGrid.h"

#include <QMouseEvent>
#include <QPainter>
#include <QPaintEvent>
#include <QScrollBar>
#include <QWheelEvent>

#include <algorithm>
#include <array>

namespace {

// Width and height are Right - Left and Bottom - Top; Left 10, Right 30 gives a QRect 20 pixels
// wide starting at 10.
QRect toQRect(const TRect& r)
{
    return QRect(r.Left, r.Top, r.Right - r.Left, r.Bottom - r.Top);
}

// The three bar icons, drawn once: a green tick (billed), a red and a blue figure.
std::array<QPixmap, 3> makeIcons()
{
    // Icons 1 and 2 share the round head and differ in body: a triangle for 1, a rectangle for 2.
    std::array<QPixmap, 3> icons;
    for (int i = 0; i < 3; ++i) {
        QPixmap pm(16, 16);
        pm.fill(Qt::transparent);
        QPainter p(&pm);
        p.setRenderHint(QPainter::Antialiasing);
        if (i == 0) {
            p.setPen(QPen(QColor(0, 128, 0), 2.5));
            p.drawPolyline(QPolygonF({QPointF(3, 8), QPointF(7, 12), QPointF(13, 3)}));
        } else {
            const QColor c = i == 1 ? QColor(200, 30, 60) : QColor(30, 60, 200);
            p.setPen(Qt::NoPen);
            p.setBrush(c);
            p.drawEllipse(QRectF(5.5, 1, 5, 5));
            if (i == 1)
                p.drawPolygon(QPolygonF({QPointF(8, 6), QPointF(3, 15), QPointF(13, 15)}));
            else
                p.drawRect(QRectF(4.5, 7, 7, 8));
        }
        icons[i] = pm;
    }
    return icons;
}

} // namespace

// A value with every high-byte bit set picks a palette role from its low byte, and unknown indexes
// fall back to WindowText. Any other value holds red in its low byte, then green, then blue, and
// the high byte is ignored; 0x00FF8040 gives red 0x40, green 0x80 and blue 0xFF.
QColor VclColor(TColor color, const QPalette& palette)
{
    const quint32 v = static_cast<quint32>(color);
    if ((v & 0xFF000000u) == 0xFF000000u) {
        switch (v & 0xFF) {
        case 0x05:
            return palette.color(QPalette::Base);
        case 0x06:
            return palette.color(QPalette::WindowText);
        case 0x0F:
            return palette.color(QPalette::Button);
        case 0x10:
            return palette.color(QPalette::Dark);
        case 0x18:
            return palette.color(QPalette::ToolTipBase);
        default:
            return palette.color(QPalette::WindowText);
        }
    }
    return QColor(v & 0xFF, (v >> 8) & 0xFF, (v >> 16) & 0xFF);
}

TPainterCanvas::TPainterCanvas(QPainter& painter, const QPalette& palette, const QFont& barFont)
    : m_p(painter), m_palette(palette), m_scaleFont(ScaleFont()), m_barFont(barFont)
{
}

QFont TPainterCanvas::ScaleFont()
{
    QFont f(QStringLiteral("Tahoma"));
    f.setPointSize(7);
    return f;
}

const QPixmap& TPainterCanvas::Icon(int index)
{
    // The icons are built once on first use and shared by every canvas. Out-of-range indexes are
    // clamped, so -1 gives the tick and 5 the blue figure.
    static const std::array<QPixmap, 3> icons = makeIcons();
    return icons[std::clamp(index, 0, 2)];
}

int TPainterCanvas::TextWidth(const QString& text)
{
    return QFontMetrics(m_scaleFont).horizontalAdvance(text);
}

void TPainterCanvas::FillRect(const TRect& r, TColor color)
{
    m_p.fillRect(toQRect(r), colour(color));
}

// The text box is centred on centreX and filled with bg first, so the label covers any lines
// beneath it. save/restore keeps the clip and font off the caller's painter.
void TPainterCanvas::TextCentredAt(const TRect& clip, int centreX, int top, const QString& text, TColor color, TColor bg)
{
    if (clip.IsEmpty())
        return;
    const QFontMetrics fm(m_scaleFont);
    const int w = fm.horizontalAdvance(text);
    const QRect textRect(centreX - w / 2, top, w, fm.height());
    m_p.save();
    m_p.setClipRect(toQRect(clip));
    m_p.setFont(m_scaleFont);
    m_p.fillRect(textRect, colour(bg));
    m_p.setPen(colour(color));
    m_p.drawText(textRect, Qt::AlignLeft | Qt::AlignTop | Qt::TextSingleLine, text);
    m_p.restore();
}

// Unlike TextCentredAt, this neither clips nor restores the painter, so a text longer than r
// spills over its sides.
void TPainterCanvas::TextCentredIn(const TRect& r, const QString& text, TColor color, TColor bg)
{
    const QRect rect = toQRect(r);
    m_p.fillRect(rect, colour(bg));
    m_p.setFont(m_scaleFont);
    m_p.setPen(colour(color));
    m_p.drawText(rect, Qt::AlignCenter | Qt::TextSingleLine | Qt::TextDontClip, text);
}

// Draws a one-pixel frame by filling the whole rect with pen and then the inset interior with
// brush; a 10 x 5 rect gets an 8 x 3 interior. At 2 pixels or less either way, the whole rect
// stays pen colour.
void TPainterCanvas::Rectangle(const TRect& r, TColor pen, TColor brush)
{
    if (r.IsEmpty())
        return;
    m_p.fillRect(toQRect(r), colour(pen));
    if (r.Width() > 2 && r.Height() > 2)
        m_p.fillRect(QRect(r.Left + 1, r.Top + 1, r.Width() - 2, r.Height() - 2), colour(brush));
}

void TPainterCanvas::BarText(const TRect& clip, int x, int y, const QString& text, TColor color)
{
    if (clip.IsEmpty() || text.isEmpty())
        return;
    m_p.save();
    m_p.setClipRect(toQRect(clip));
    m_p.setFont(m_barFont);
    m_p.setPen(colour(color));
    // y is the top of the text; adding the ascent turns it into the baseline that QPainter
    // expects.
    m_p.drawText(QPoint(x, y + QFontMetrics(m_barFont).ascent()), text);
    m_p.restore();
}

void TPainterCanvas::Image(int x, int y, int index)
{
    m_p.drawPixmap(x, y, Icon(index));
}

void TPainterCanvas::FocusRect(const TRect& r, TColor color)
{
    if (r.IsEmpty())
        return;
    m_p.save();
    QPen pen(colour(color));
    pen.setStyle(Qt::DotLine);
    m_p.setPen(pen);
    m_p.setBrush(Qt::NoBrush);
    // The size is reduced by one because an outline covers its right and bottom edge pixels, so
    // the dots stay inside r.
    m_p.drawRect(QRect(r.Left, r.Top, r.Width() - 1, r.Height() - 1));
    m_p.restore();
}

// Mouse tracking delivers moves without a button for the border cursor and OnMouseMove. The opaque
// attribute relies on paintEvent filling the whole dirty area.
TPlanGrid::TPlanGrid(QWidget* parent) : QAbstractScrollArea(parent)
{
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    viewport()->setMouseTracking(true);
    viewport()->setAttribute(Qt::WA_OpaquePaintEvent);
    setFocusPolicy(Qt::StrongFocus);
    verticalScrollBar()->setSingleStep(1);
    // Only user scrolling arrives here, because updateScrollBar blocks this signal.
    connect(verticalScrollBar(), &QScrollBar::valueChanged, this, [this](int v) {
        if (v != m_topRow) {
            m_topRow = v;
            viewport()->update();
        }
    });
    updateScrollBar();
}

void TPlanGrid::SetRowCount(int count)
{
    // The grid keeps at least the header and one room row. The top row is clamped so the last page
    // stays full: 50 rows with 20 visible allow a top row of at most 30.
    m_rowCount = std::max(count, 2);
    m_topRow = std::clamp(m_topRow, 1, std::max(1, m_rowCount - VisibleRowCount()));
    updateScrollBar();
    viewport()->update();
}

void TPlanGrid::SetTopRow(int row)
{
    const int top = std::clamp(row, 1, std::max(1, m_rowCount - 1));
    if (top == m_topRow)
        return;
    m_topRow = top;
    updateScrollBar();
    viewport()->update();
}

void TPlanGrid::SetColWidth0(int width)
{
    // The room column gets at least 20 pixels and leaves 40 for the time column, so a 300-pixel
    // viewport allows 20 .. 260; below 60 pixels, 20 wins.
    m_colWidth0 = std::clamp(width, 20, std::max(20, viewport()->width() - 40));
    viewport()->update();
}

int TPlanGrid::VisibleRowCount() const
{
    // A partly shown bottom row is not counted: 400 pixels leave 364 below the header and its
    // line, and 364 / 19 gives 19.
    const int avail = viewport()->height() - HeaderHeight - GridLineWidth;
    return std::max(0, avail / (DefaultRowHeight + GridLineWidth));
}

TRect TPlanGrid::CellRect(int col, int row) const
{
    TRect r;
    if (col == 0) {
        r.Left = 0;
        r.Right = m_colWidth0;
    } else {
        r.Left = m_colWidth0 + GridLineWidth;
        // the time column always fills the grid
        r.Right = r.Left + std::max(0, viewport()->width() - m_colWidth0 - 2 * GridLineWidth);
    }
    if (row == 0) {
        r.Top = 0;
        r.Bottom = HeaderHeight;
        return r;
    }
    // Rows above the top row, past the count, or starting below the viewport give an empty rect,
    // which callers skip. A row cut off at the bottom keeps its full height. With top row 5, row 7
    // spans 35 + 1 + 2 * 19 = 74 to 92.
    if (row < m_topRow || row >= m_rowCount)
        return {};
    r.Top = HeaderHeight + GridLineWidth + (row - m_topRow) * (DefaultRowHeight + GridLineWidth);
    r.Bottom = r.Top + DefaultRowHeight;
    if (r.Top >= viewport()->height())
        return {};
    return r;
}

void TPlanGrid::MouseToCell(int x, int y, int& col, int& row) const
{
    // The pixel of the line right of the room column counts to column 0.
    col = x < 0 ? -1 : x < m_colWidth0 + GridLineWidth ? 0 : x < viewport()->width() ? 1 : -1;
    if (y < 0)
        row = -1;
    else if (y < HeaderHeight + GridLineWidth)
        row = 0;
    else {
        // This inverts CellRect: y = 74 with top row 5 gives 5 + (74 - 36) / 19 = 7. It checks the
        // row count but not the viewport height.
        row = m_topRow + (y - HeaderHeight - GridLineWidth) / (DefaultRowHeight + GridLineWidth);
        if (row >= m_rowCount)
            row = -1;
    }
}

void TPlanGrid::InvalidateRect(const TRect& r)
{
    if (!r.IsEmpty())
        viewport()->update(toQRect(r));
}

void TPlanGrid::updateScrollBar()
{
    QScrollBar* bar = verticalScrollBar();
    const QSignalBlocker block(bar);
    bar->setRange(1, std::max(1, m_rowCount - VisibleRowCount()));
    bar->setPageStep(std::max(1, VisibleRowCount()));
    bar->setValue(m_topRow);
}

void TPlanGrid::paintEvent(QPaintEvent* event)
{
    QPainter p(viewport());
    const QRect dirty = event->rect();
    // Because of the opaque attribute, Qt leaves the viewport uncleared, so the dirty area is
    // filled here before the cells and lines are drawn.
    p.fillRect(dirty, palette().color(QPalette::Window));
    const QColor lineColor = palette().color(QPalette::Mid);
    // last includes the partly shown row, so OnBeforePaint can prepare every row that may be
    // drawn.
    const int last = std::min(m_rowCount - 1, m_topRow + VisibleRowCount());
    if (OnBeforePaint)
        OnBeforePaint(m_topRow, last);
    for (int row = 0; row <= last; ++row) {
        // After the header the loop jumps to the top row, so scrolled-off rows are never visited.
        if (row > 0 && row < m_topRow)
            row = m_topRow;
        for (int col = 0; col < 2; ++col) {
            const TRect cell = CellRect(col, row);
            if (cell.IsEmpty() || !dirty.intersects(toQRect(cell)))
                continue;
            p.save();
            // The clip keeps OnDrawCell's drawing off neighbouring cells and the grid lines.
            p.setClipRect(toQRect(cell));
            if (OnDrawCell)
                OnDrawCell(p, col, row, cell);
            p.restore();
        }
        const TRect c0 = CellRect(0, row);
        if (!c0.IsEmpty()) {
            p.fillRect(QRect(0, c0.Bottom, viewport()->width(), GridLineWidth), lineColor);
            p.fillRect(QRect(c0.Right, c0.Top, GridLineWidth, c0.Height()), lineColor);
        }
    }
}

void TPlanGrid::resizeEvent(QResizeEvent* event)
{
    QAbstractScrollArea::resizeEvent(event);
    // A taller viewport shows more rows, so the top row is re-clamped to avoid empty space below
    // the last row.
    m_topRow = std::clamp(m_topRow, 1, std::max(1, m_rowCount - VisibleRowCount()));
    updateScrollBar();
    viewport()->update();
}

bool TPlanGrid::onColumnBorder(int x) const
{
    return std::abs(x - m_colWidth0) <= 2;
}

void TPlanGrid::mousePressEvent(QMouseEvent* event)
{
    const int x = event->position().toPoint().x();
    // A left press on the border starts sizing; it neither takes focus nor reaches OnMouseDown.
    if (event->button() == Qt::LeftButton && onColumnBorder(x)) {
        m_sizing = true;
        return;
    }
    setFocus(Qt::MouseFocusReason);
    int col = 0, row = 0;
    MouseToCell(x, event->position().toPoint().y(), col, row);
    // Header and outside clicks keep the current row.
    if (row > 0)
        m_row = row;
    if (OnMouseDown)
        OnMouseDown(event);
}

void TPlanGrid::mouseMoveEvent(QMouseEvent* event)
{
    const int x = event->position().toPoint().x();
    if (m_sizing) {
        SetColWidth0(x);
        return;
    }
    // The split cursor appears only while no button is held, so drags from a cell across the
    // border still reach OnMouseMove.
    if (!(event->buttons() & Qt::LeftButton) && onColumnBorder(x)) {
        viewport()->setCursor(Qt::SplitHCursor);
        return;
    }
    if (OnMouseMove)
        OnMouseMove(event);
}

void TPlanGrid::mouseReleaseEvent(QMouseEvent* event)
{
    if (m_sizing) {
        // Sizing ends without an OnMouseUp, matching the press that was not reported.
        m_sizing = false;
        return;
    }
    if (OnMouseUp)
        OnMouseUp(event);
}

void TPlanGrid::wheelEvent(QWheelEvent* event)
{
    // one row per wheel message
    if (event->angleDelta().y() > 0) {
        // Each event moves one row whatever its delta. Scrolling down stops once the last page is
        // full, the same limit as the scroll bar's range.
        if (m_topRow > 1)
            SetTopRow(m_topRow - 1);
    } else if (event->angleDelta().y() < 0) {
        if (m_rowCount - VisibleRowCount() > m_topRow)
            SetTopRow(m_topRow + 1);
    }
    // The event is accepted at the limits too, so the wheel never scrolls a parent.
    event->accept();
}
