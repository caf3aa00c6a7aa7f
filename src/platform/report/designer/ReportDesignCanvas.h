#pragma once
// The designed page as a widget: the page drawn as it will print, the bands marked,
// objects selected with the mouse, moved by dragging (into another band, too) and
// resized by their handle,
// the table moved sideways and its columns widened at their edges, snapping to
// whole millimetres and keeping within the margins; a click into the table selects
// the place of a cell.
#include "ReportDesign.h"

#include <QWidget>
#include <functional>

class ReportDesignCanvas : public QWidget {
    Q_OBJECT
public:
    // pageBuilder draws the layout's page with its samples.
    ReportDesignCanvas(ReportLayout& layout, std::function<ReportDesignDocument()> pageBuilder, QWidget* parent = nullptr);

    // Redraws after the layout changed.
    void refresh();
    void setSelection(const ReportObjectRef& ref);
    const ReportObjectRef& selection() const { return m_selection; }
    bool tableSelected() const { return m_tableSelected; }
    // The table's place last clicked into, valid while the table is selected.
    const ReportCellRef& cell() const { return m_cell; }
    // Selects the table at that place (invalid: the table as a whole).
    void setCell(const ReportCellRef& ref);
    // The band last clicked into.
    ReportBandKind currentBand() const { return m_currentBand; }

    // Pixels of the widget for a point of the page in millimetres, and back.
    QPointF toPixels(const QPointF& mm) const;
    QPointF toMillimetres(const QPointF& px) const;
    // The page as drawn: the table's rows as high as their cells made them.
    ReportDesignGeometry pageGeometry() const { return ReportDesignGeometry(m_layout, m_page.rowHeights); }

    QSize sizeHint() const override;

signals:
    void selectionChanged();
    // Before the first change of a drag, so that the state before can be kept.
    void aboutToChange();
    // While dragging and once the drag is done.
    void objectChanged();

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    enum class Drag { None, Move, Resize, Column, Table };
    double pixelsPerMm() const;
    QRectF handleRect() const;  // of the selected object, in pixels
    ReportObject* selectedObject();
    void dragTable(double dx);
    void moveToBandUnder();

    ReportLayout& m_layout;
    std::function<ReportDesignDocument()> m_pageBuilder;
    ReportDesignDocument m_page;
    ReportObjectRef m_selection;
    ReportBandKind m_currentBand = ReportBandKind::Title;
    Drag m_drag = Drag::None;
    bool m_dragChanged = false;
    QPointF m_pressMm;
    ReportObject m_pressObject;
    double m_pressLength = 0;  // column width or table position when the drag began
    int m_column = -1;
    bool m_tableSelected = false;
    ReportCellRef m_cell;
};
