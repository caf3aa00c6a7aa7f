/*
 * Shows the layout's page in a widget and edits it with the mouse. Millimetres map to pixels
 * through a fixed border and the screen's logical DPI, and the band and table positions come from
 * a ReportDesignGeometry built from the layout plus the row heights of the last page that
 * pageBuilder built. A press decides the kind of drag and records the press point, the object as
 * it was, and the column width or table position. Each move recomputes from those values plus the
 * whole distance, so snapping never adds up over moves. aboutToChange fires once before a drag's
 * first real change, and a release after a move gives the object to the band under it.
 */
#include "ReportDesignCanvas.h"

#include <QMouseEvent>
#include <QPainter>
#include <cmath>

namespace {

// The border is added before the page in toPixels and again after it in sizeHint, so the page has
// this margin on all four sides.
constexpr int kBorder = 16;     // pixels around the page
constexpr double kHandle = 7;   // pixels of the resize handle
constexpr double kMinSize = 1;  // millimetres of a text, rectangle or picture

} // namespace

ReportDesignCanvas::ReportDesignCanvas(ReportLayout& layout, std::function<ReportDesignDocument()> pageBuilder, QWidget* parent)
    : QWidget(parent), m_layout(layout), m_pageBuilder(std::move(pageBuilder))
{
    setObjectName(QStringLiteral("ReportDesignCanvas"));
    setMouseTracking(false);
    setFocusPolicy(Qt::ClickFocus);
    refresh();
}

double ReportDesignCanvas::pixelsPerMm() const
{
    // There are 25.4 mm to an inch, so at 96 dpi a millimetre is about 3.78 px and a 210 mm wide
    // sheet about 794 px.
    return logicalDpiX() / 25.4;
}

QPointF ReportDesignCanvas::toPixels(const QPointF& mm) const
{
    return QPointF(kBorder + mm.x() * pixelsPerMm(), kBorder + mm.y() * pixelsPerMm());
}

QPointF ReportDesignCanvas::toMillimetres(const QPointF& px) const
{
    return QPointF((px.x() - kBorder) / pixelsPerMm(), (px.y() - kBorder) / pixelsPerMm());
}

QSize ReportDesignCanvas::sizeHint() const
{
    const QPointF corner = toPixels(QPointF(m_layout.page.paperWidth(), m_layout.page.paperHeight()));
    // The corner already includes the left and top border; adding kBorder again gives the right
    // and bottom one, and qCeil keeps a fractional pixel from being cut off.
    return QSize(qCeil(corner.x()) + kBorder, qCeil(corner.y()) + kBorder);
}

void ReportDesignCanvas::refresh()
{
    // The page is rebuilt first so that the row heights and geometry match the changed layout.
    m_page = m_pageBuilder();
    const ReportBand& band = ReportBandOf(m_layout, m_selection.band);
    // A selection left behind by an edit, such as an object removed from its band, is dropped; an
    // invalid reference (index -1) passes unchanged.
    if (m_selection.index >= band.objects.size())
        m_selection = {};
    // The minimum size follows the paper, so a page-size change also resizes the enclosing scroll
    // area.
    setMinimumSize(sizeHint());
    updateGeometry();
    update();
}

void ReportDesignCanvas::setCell(const ReportCellRef& ref)
{
    m_selection = {};
    // Without a table this clears every selection, but it still emits selectionChanged.
    m_tableSelected = m_layout.table.present;
    m_cell = m_tableSelected ? ref : ReportCellRef{};
    update();
    emit selectionChanged();
}

void ReportDesignCanvas::setSelection(const ReportObjectRef& ref)
{
    m_selection = ref;
    m_tableSelected = false;
    m_cell = {};
    // Clearing the selection keeps the last band, so a later insertion still has a band to go
    // into.
    if (ref.isValid())
        m_currentBand = ref.band;
    update();
    emit selectionChanged();
}

ReportObject* ReportDesignCanvas::selectedObject()
{
    if (!m_selection.isValid())
        return nullptr;
    ReportBand& band = ReportBandOf(m_layout, m_selection.band);
    // The bounds check covers a layout edited elsewhere before refresh ran.
    return m_selection.index < band.objects.size() ? &band.objects[m_selection.index] : nullptr;
}

QRectF ReportDesignCanvas::handleRect() const
{
    // objectRect is normalised, so the handle sits at the lower right of the bounding box, even
    // for a line drawn up or left.
    const QRectF r = pageGeometry().objectRect(m_selection);
    const QPointF corner = toPixels(r.bottomRight());
    return QRectF(corner.x() - kHandle / 2, corner.y() - kHandle / 2, kHandle, kHandle);
}

void ReportDesignCanvas::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.fillRect(rect(), palette().color(QPalette::Dark));
    const ReportPageSetup& setup = m_layout.page;
    const QRectF paper(toPixels(QPointF(0, 0)), toPixels(QPointF(setup.paperWidth(), setup.paperHeight())));
    p.fillRect(paper.translated(3, 3), QColor(0, 0, 0, 60));
    p.fillRect(paper, Qt::white);

    p.save();
    p.translate(paper.topLeft());
    // The design document has one page, painted with the painter moved to the paper's corner.
    m_page.paintPage(0, p);
    p.restore();

    const ReportDesignGeometry geometry = pageGeometry();
    QFont captionFont = font();
    captionFont.setPointSizeF(std::max(6.0, captionFont.pointSizeF() * 0.8));
    p.setFont(captionFont);
    // This is the left margin in pixels less 6 px: 3 px of inset and 3 px of gap. For example, a
    // 20 mm margin at 96 dpi gives about 69.6 px.
    const double captionWidth = setup.marginLeft * pixelsPerMm() - 6;
    for (ReportBandKind b : kReportBands) {
        const QRectF band(toPixels(geometry.bandRect(b).topLeft()), toPixels(geometry.bandRect(b).bottomRight()));
        p.setPen(QPen(QColor(120, 150, 200), 0, Qt::DashLine));
        // Both edges are drawn even for a band of no height, which then shows as one dashed line
        // with no caption.
        p.drawLine(band.topLeft(), band.topRight());
        p.drawLine(band.bottomLeft(), band.bottomRight());
        if (band.height() <= 0)
            continue;
        // The band's name in the left margin.
        p.setPen(QColor(90, 110, 150));
        const QRectF caption(paper.left() + 3, band.top(), captionWidth, band.height());
        p.drawText(caption, Qt::AlignRight | Qt::AlignTop,
                   p.fontMetrics().elidedText(ReportBandCaption(b), Qt::ElideRight, qFloor(captionWidth)));
    }
    if (m_layout.table.present) {
        if (m_tableSelected && m_cell.isValid()) {
            // The cell is filled before the table frame is drawn, so the frame lies on top of it.
            const QRectF cell = geometry.cellRect(m_cell);
            p.fillRect(QRectF(toPixels(cell.topLeft()), toPixels(cell.bottomRight())), QColor(30, 90, 220, 40));
        }
        const QRectF table(toPixels(geometry.tableRect().topLeft()), toPixels(geometry.tableRect().bottomRight()));
        p.setPen(m_tableSelected ? QPen(QColor(30, 90, 220), 0, Qt::DashLine) : QPen(QColor(120, 180, 120), 0, Qt::DotLine));
        p.drawRect(table);
        const QRectF caption(paper.left() + 3, table.top(), captionWidth, table.height());
        p.drawText(caption, Qt::AlignRight | Qt::AlignTop,
                   p.fontMetrics().elidedText(QStringLiteral("Tabelle"), Qt::ElideRight, qFloor(captionWidth)));
    }

    if (m_selection.isValid()) {
        const QRectF r = geometry.objectRect(m_selection);
        p.setPen(QPen(QColor(30, 90, 220), 0, Qt::DashLine));
        p.setBrush(Qt::NoBrush);
        // The frame is grown by one pixel on each side so it does not hide the object's own
        // border.
        p.drawRect(QRectF(toPixels(r.topLeft()), toPixels(r.bottomRight())).adjusted(-1, -1, 1, 1));
        p.fillRect(handleRect(), QColor(30, 90, 220));
    }
}

void ReportDesignCanvas::mousePressEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton)
        return QWidget::mousePressEvent(event);
    const QPointF mm = toMillimetres(event->position());
    m_pressMm = mm;
    m_dragChanged = false;
    m_drag = Drag::None;
    // The handle is tested before any hit test, so it resizes the selected object even where
    // another object overlaps it.
    if (m_selection.isValid() && handleRect().contains(event->position())) {
        m_drag = Drag::Resize;
    } else {
        const ReportDesignGeometry geometry = pageGeometry();
        if (const auto band = geometry.bandAt(mm))
            m_currentBand = *band;
        const ReportObjectRef hit = geometry.objectAt(mm);
        // Objects take precedence: a table column edge is looked for only when no object is under
        // the point.
        m_column = hit.isValid() ? -1 : geometry.columnEdgeAt(mm);
        // A hit on a column edge counts as the table whether or not the point lies within
        // tableRect.
        const bool table = !hit.isValid() && (m_column >= 0 || geometry.tableRect().contains(mm));
        const ReportCellRef cell = table ? geometry.cellAt(mm) : ReportCellRef{};
        // The selection is set again only when it differs, so clicking what is already selected
        // emits no selectionChanged.
        if (!(hit == m_selection) || m_tableSelected != table || !(cell == m_cell)) {
            if (table)
                setCell(cell);
            else
                setSelection(hit);
        }
        if (hit.isValid()) {
            m_drag = Drag::Move;
        } else if (m_column >= 0) {
            m_drag = Drag::Column;
            m_pressLength = m_layout.table.columns[m_column].width;
        } else if (table) {
            m_drag = Drag::Table;
            m_pressLength = m_layout.table.x;
        }
    }
    // The object is copied as it was at the press, for Move and Resize. A click on empty page with
    // nothing selected cancels the drag.
    if (const ReportObject* o = selectedObject())
        m_pressObject = *o;
    else if (!m_tableSelected)
        m_drag = Drag::None;
}

void ReportDesignCanvas::dragTable(double dx)
{
    // This refers into the layout itself, so assigning to it edits the column width or the table
    // position.
    double& length = m_drag == Drag::Column ? m_layout.table.columns[m_column].width : m_layout.table.x;
    // Neither a column nor the table reaches past the right margin.
    const double limit = m_drag == Drag::Column ? ReportColumnMaxWidth(m_layout, m_column)
                                                : m_layout.page.contentWidth() - m_layout.table.width();
    // Take a press length of 40 and a limit of 45.7: dragging far right gives 45, and dragging far
    // left gives 1 for a column or 0 for the table position. When the limit is already below the
    // press length, the press length stays reachable, so the first move cannot jump.
    const double changed = std::max(m_drag == Drag::Column ? kMinSize : 0.0,
                                    std::min(SnapToMillimetre(m_pressLength + dx), std::max(m_pressLength, std::floor(limit))));
    // A drag that changes nothing emits no signal and so records no state before it.
    if (changed == length)
        return;
    if (!m_dragChanged) {
        emit aboutToChange();
        m_dragChanged = true;
    }
    length = changed;
    // Refresh runs so the redrawn page and geometry follow the new width or position.
    refresh();
    emit objectChanged();
}

void ReportDesignCanvas::mouseMoveEvent(QMouseEvent* event)
{
    // The delta is measured from the press, not from the last move. Mouse tracking is off, so
    // moves arrive only while a button is held.
    const QPointF delta = toMillimetres(event->position()) - m_pressMm;
    if (m_drag == Drag::Column || m_drag == Drag::Table)
        return dragTable(delta.x());
    ReportObject* o = selectedObject();
    if (m_drag == Drag::None || !o)
        return;
    ReportObject moved = *o;
    if (m_drag == Drag::Move) {
        // x never goes left of the band's origin. y may go negative here, so the object can be
        // dragged above its band.
        moved.x = std::max(0.0, SnapToMillimetre(m_pressObject.x + delta.x()));
        // Above its band for now: the drop decides the band (moveToBandUnder).
        moved.y = SnapToMillimetre(m_pressObject.y + delta.y());
    } else {
        const bool line = o->type == ReportObject::Type::Line;
        // A line may reach zero in either size, as a horizontal line has height 0. Other objects
        // keep at least kMinSize.
        const double minimum = line ? 0.0 : kMinSize;
        moved.width = std::max(minimum, SnapToMillimetre(m_pressObject.width + delta.x()));
        moved.height = std::max(minimum, SnapToMillimetre(m_pressObject.height + delta.y()));
    }
    if (moved.x == o->x && moved.y == o->y && moved.width == o->width && moved.height == o->height)
        return;
    if (!m_dragChanged) {
        emit aboutToChange();
        m_dragChanged = true;
        o = selectedObject();  // the layout is the same; the reference stays valid
    }
    o->x = moved.x;
    o->y = moved.y;
    o->width = moved.width;
    o->height = moved.height;
    refresh();
    emit objectChanged();
}

void ReportDesignCanvas::mouseReleaseEvent(QMouseEvent* event)
{
    if (event->button() == Qt::LeftButton) {
        // Only a move that changed something can change the band; a resize keeps the object in its
        // band.
        if (m_drag == Drag::Move && m_dragChanged)
            moveToBandUnder();
        m_drag = Drag::None;
    }
    QWidget::mouseReleaseEvent(event);
}

void ReportDesignCanvas::moveToBandUnder()
{
    // An object dragged into another band belongs to that band from now on.
    const ReportDesignGeometry geometry = pageGeometry();
    ReportBand& from = ReportBandOf(m_layout, m_selection.band);
    const ReportObject& o = from.objects[m_selection.index];
    // This is the object's top in page millimetres. For example, band top 30 and y −8 give 22,
    // which may lie in the band above.
    const double top = geometry.bandTop(m_selection.band) + o.y;
    const auto band = geometry.bandAt(QPointF(geometry.left() + o.x, top));
    if (!band || *band == m_selection.band) {
        // Where no band takes the object, or its own band does, a negative y is reset to 0 so the
        // object stays within its band.
        if (o.y < 0) {
            from.objects[m_selection.index].y = 0;
            refresh();
            emit objectChanged();
        }
        return;
    }
    ReportObject moved = from.objects.takeAt(m_selection.index);
    // y becomes relative to the new band's top: 22 in a band starting at 15 gives 7.
    moved.y = std::max(0.0, SnapToMillimetre(top - geometry.bandTop(*band)));
    ReportBand& into = ReportBandOf(m_layout, *band);
    into.objects.append(moved);
    // The object is appended to the new band, so the selection moves to its last index.
    setSelection({*band, static_cast<int>(into.objects.size()) - 1});
    refresh();
    emit objectChanged();
}
