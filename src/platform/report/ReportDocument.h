#pragma once
// A report laid out on pages: what the renderer draws, in millimetres from each
// page's top left corner. Drawn to PDF, to any paged device (a printer) and to images.
#include "ReportLayout.h"

#include <QColor>
#include <QImage>
#include <QList>
#include <QRectF>
#include <QString>

class QFont;
class QPainter;
class QPagedPaintDevice;

// The Qt font of a report font, unhinted, so that widths scale with the resolution
// and lines measured once fit on every device.
QFont ReportQFont(const ReportFont& font);

// Texts measured once for every device: the lines a text breaks into within a width
// (millimetres) and their line height, and a text cut to the width with an ellipsis
// where it is wider, so that a cut shows.
QStringList ReportBreakLines(const QString& text, const ReportFont& font, double width, double& lineHeight);
QString ReportFitText(const QString& text, const ReportFont& font, double width);

struct ReportDrawItem {
    enum class Kind { Text, Line, Rect, Image };
    Kind kind = Kind::Text;
    QRectF rect;  // a line runs from rect.topLeft() to rect.bottomRight()
    QString text;
    ReportFont font;
    ReportAlign align = ReportAlign::Left;
    bool wrap = false;
    bool centerVertically = false;
    QColor color = Qt::black;
    QColor fill;  // invalid for none
    double pen = 0.2;
    QImage image;
    bool keepAspect = true;
};

struct ReportPage {
    QList<ReportDrawItem> items;
};

class ReportDocument {
public:
    double pageWidth = 210;   // millimetres
    double pageHeight = 297;
    QString title;
    QList<ReportPage> pages;

    int pageCount() const { return pages.size(); }

    // Draws one page on a painter whose device counts in its own dots per inch.
    void paintPage(int index, QPainter& painter) const;
    // Draws the given pages (0-based; all when the list is empty), copies times, onto a
    // paged device that is not yet painted on; its page size is set from the document.
    // False when the device cannot be painted on.
    bool paint(QPagedPaintDevice& device, const QList<int>& pageIndexes = {}, int copies = 1) const;
    // Writes the whole document as PDF, replacing the file atomically; raises
    // EReportError with a German message when the file cannot be written.
    void writePdf(const QString& fileName) const;
    // One page as a white image at the given resolution.
    QImage pageImage(int index, double dpi) const;
};
