#pragma once
// The planning board's drawn grid: a fixed header row of 35 pixels, room rows of 18,
// the room column resizable by its border, the time column filling the rest; scrolling
// by whole rows. The window draws every cell and handles the mouse; the grid paints
// through a canvas on QPainter.
#include "ZeitSkala.h"

#include <QAbstractScrollArea>
#include <QFont>
#include <QPixmap>
#include <functional>

class QPainter;

// A colour value as VCL writes it: blue in the high byte, system colours negative.
QColor VclColor(TColor color, const QPalette& palette);

// The canvas of the scale and bars on a painter: the scale in "Tahoma" 7 pt, bar texts in
// the grid's font, the three 16 x 16 icons (billed, woman, man).
class TPainterCanvas : public TZeitCanvas {
public:
    TPainterCanvas(QPainter& painter, const QPalette& palette, const QFont& barFont);
    int TextWidth(const QString& text) override;
    void FillRect(const TRect& r, TColor color) override;
    void TextCentredAt(const TRect& clip, int centreX, int top, const QString& text, TColor color, TColor bg) override;
    void TextCentredIn(const TRect& r, const QString& text, TColor color, TColor bg) override;
    void Rectangle(const TRect& r, TColor pen, TColor brush) override;
    void BarText(const TRect& clip, int x, int y, const QString& text, TColor color) override;
    void Image(int x, int y, int index) override;
    // A dotted rectangle round r (focus and drag shadow).
    void FocusRect(const TRect& r, TColor color);

    static QFont ScaleFont();
    static const QPixmap& Icon(int index);

private:
    QColor colour(TColor c) const { return VclColor(c, m_palette); }
    QPainter& m_p;
    const QPalette& m_palette;
    QFont m_scaleFont;
    QFont m_barFont;
};

class TPlanGrid : public QAbstractScrollArea {
    Q_OBJECT
public:
    explicit TPlanGrid(QWidget* parent = nullptr);

    static constexpr int HeaderHeight = 35;
    static constexpr int DefaultRowHeight = 18;
    static constexpr int GridLineWidth = 1;

    int RowCount() const { return m_rowCount; }
    void SetRowCount(int count); // header row included
    int TopRow() const { return m_topRow; }
    void SetTopRow(int row);
    int ColWidth0() const { return m_colWidth0; }
    void SetColWidth0(int width);
    // Rows that fit wholly below the header.
    int VisibleRowCount() const;
    // The rectangle of a cell in viewport coordinates (empty when the row is not shown).
    TRect CellRect(int col, int row) const;
    // The cell under a point; -1 outside the columns or rows.
    void MouseToCell(int x, int y, int& col, int& row) const;
    int Row() const { return m_row; }
    void SetRow(int row) { m_row = row; }
    void InvalidateRect(const TRect& r);

    // Before the cells of a paint: the rows first..last may be drawn.
    std::function<void(int first, int last)> OnBeforePaint;
    std::function<void(QPainter&, int col, int row, const TRect& cell)> OnDrawCell;
    std::function<void(QMouseEvent*)> OnMouseDown, OnMouseMove, OnMouseUp;

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;

private:
    void updateScrollBar();
    bool onColumnBorder(int x) const;

    int m_rowCount = 2;
    int m_topRow = 1;
    int m_colWidth0 = 180;
    int m_row = 1;
    bool m_sizing = false;
};
