/*
 * Turns a laid-out ReportDocument into drawings on PDF, printers and images, and measures text for
 * the layout step. Text is measured once on a fixed 1200 dpi image with unhinted fonts, so the
 * lines chosen by ReportBreakLines and ReportFitText keep fitting on whichever device later draws
 * them. Painting converts each item's millimetre rectangle into the device's own dots through its
 * logical dpi. paint sets the page size and calls paintPage for each page and copy; writePdf and
 * pageImage only choose the device.
 */
#include "ReportDocument.h"

#include "ReportError.h"
#include "ReportFiles.h"

#include <QFont>
#include <QFontMetricsF>
#include <QPageLayout>
#include <QPageSize>
#include <QPagedPaintDevice>
#include <QPainter>
#include <QPdfWriter>
#include <QBuffer>
#include <algorithm>

QFont ReportQFont(const ReportFont& f)
{
    QFont font(f.family);
    font.setPointSizeF(f.size);
    font.setBold(f.bold);
    font.setItalic(f.italic);
    // Without hinting, glyph widths grow in proportion to the point size, so a width measured at
    // one resolution scales linearly to another.
    font.setHintingPreference(QFont::PreferNoHinting);
    return font;
}

namespace {

// Measured at a fine resolution; a little room is left for devices whose unhinted
// widths come out a trifle wider.
constexpr double kMeasureDpmm = 1200 / 25.4;
// Lines are filled to 97% of the cell only: a 50 mm cell offers 50 × 47.24 × 0.97 ≈ 2291 measuring
// dots instead of 2362.
constexpr double kMeasureRoom = 0.97;

const QImage& measureDevice()
{
    // Made once on first use and shared by every measurement; the 1×1 pixel size does not matter,
    // only the resolution that QFontMetricsF scales fonts by.
    static const QImage device = [] {
        QImage image(1, 1, QImage::Format_RGB32);
        image.setDotsPerMeterX(qRound(kMeasureDpmm * 1000));
        image.setDotsPerMeterY(qRound(kMeasureDpmm * 1000));
        return image;
    }();
    return device;
}

Qt::Alignment toQtAlign(ReportAlign a)
{
    switch (a) {
    case ReportAlign::Left: return Qt::AlignLeft;
    case ReportAlign::Center: return Qt::AlignHCenter;
    case ReportAlign::Right: return Qt::AlignRight;
    }
    return Qt::AlignLeft;
}

} // namespace

// Splits paragraphs at newlines and words at single spaces, then fills each line greedily while
// its measured width stays within room. lineHeight comes back in millimetres: line spacing in
// measuring dots divided by dots per millimetre.
QStringList ReportBreakLines(const QString& text, const ReportFont& font, double width, double& lineHeight)
{
    const QFontMetricsF metrics(ReportQFont(font), &measureDevice());
    lineHeight = metrics.lineSpacing() / kMeasureDpmm;
    const double room = width * kMeasureDpmm * kMeasureRoom;
    QStringList lines;
    for (const QString& paragraph : text.split(u'\n')) {
        QString line;
        for (QString word : paragraph.split(u' ')) {
            const QString joined = line.isEmpty() ? word : line + u' ' + word;
            if (metrics.horizontalAdvance(joined) <= room) {
                line = joined;
                continue;
            }
            if (!line.isEmpty())
                lines.append(line);
            // A word wider than the cell is broken between characters.
            while (word.size() > 1 && metrics.horizontalAdvance(word) > room) {
                // Searches down from all but the last character for the longest prefix that fits,
                // but never below one character, so each pass shortens the word even when a single
                // glyph is wider than room.
                int n = word.size() - 1;
                while (n > 1 && metrics.horizontalAdvance(word.left(n)) > room)
                    --n;
                lines.append(word.left(n));
                word = word.mid(n);
            }
            // The rest of the word opens the next line so that following words can join it.
            line = word;
        }
        // Each paragraph adds at least one line, so an empty paragraph keeps its blank line.
        lines.append(line);
    }
    return lines;
}

// Only lines wider than the full width are cut, and a cut line is elided to 97% of it, the same
// margin ReportBreakLines leaves.
QString ReportFitText(const QString& text, const ReportFont& font, double width)
{
    const QFontMetricsF metrics(ReportQFont(font), &measureDevice());
    QStringList lines = text.split(u'\n');
    for (QString& line : lines)
        if (metrics.horizontalAdvance(line) > width * kMeasureDpmm)
            line = metrics.elidedText(line, Qt::ElideRight, width * kMeasureDpmm * kMeasureRoom);
    return lines.join(u'\n');
}

void ReportDocument::paintPage(int index, QPainter& painter) const
{
    // An index out of range draws nothing; save and restore keep the pens, fonts and hints set for
    // items from reaching the caller's painter.
    if (index < 0 || index >= pages.size())
        return;
    // Dots per millimetre of the target: the PDF writer's 600 dpi gives about 23.6, so a 10 mm
    // rectangle becomes 236 dots wide.
    const double sx = painter.device()->logicalDpiX() / 25.4;
    const double sy = painter.device()->logicalDpiY() / 25.4;
    auto px = [&](const QRectF& r) { return QRectF(r.x() * sx, r.y() * sy, r.width() * sx, r.height() * sy); };
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    for (const ReportDrawItem& item : pages[index].items) {
        const QRectF r = px(item.rect);
        switch (item.kind) {
        case ReportDrawItem::Kind::Text: {
            painter.setFont(ReportQFont(item.font));
            painter.setPen(item.color);
            int flags = toQtAlign(item.align) | (item.centerVertically ? Qt::AlignVCenter : Qt::AlignTop);
            if (item.wrap)
                flags |= Qt::TextWordWrap;
            painter.drawText(r, flags, item.text);
            break;
        }
        case ReportDrawItem::Kind::Line:
            // Pen widths are millimetres too and are scaled by the horizontal factor only.
            painter.setPen(QPen(item.color, item.pen * sx, Qt::SolidLine, Qt::FlatCap));
            painter.drawLine(r.topLeft(), r.bottomRight());
            break;
        case ReportDrawItem::Kind::Rect:
            painter.setPen(item.pen > 0 ? QPen(item.color, item.pen * sx) : QPen(Qt::NoPen));
            painter.setBrush(item.fill.isValid() ? QBrush(item.fill) : QBrush(Qt::NoBrush));
            painter.drawRect(r);
            // Reset so that no later item inherits this rectangle's fill.
            painter.setBrush(Qt::NoBrush);
            break;
        case ReportDrawItem::Kind::Image: {
            QRectF target = r;
            if (item.keepAspect && !item.image.isNull()) {
                // Fits the image inside the rectangle with its shape kept, anchored at the top
                // left; space left over stays to the right or below.
                const QSizeF s = QSizeF(item.image.size()).scaled(r.size(), Qt::KeepAspectRatio);
                target = QRectF(r.topLeft(), s);
            }
            painter.drawImage(target, item.image);
            break;
        }
        }
    }
    painter.restore();
}

bool ReportDocument::paint(QPagedPaintDevice& device, const QList<int>& pageIndexes, int copies) const
{
    // Margins are zero because item positions are measured from the paper's own corner.
    device.setPageLayout(QPageLayout(QPageSize(QSizeF(pageWidth, pageHeight), QPageSize::Millimeter, QString(), QPageSize::FuzzyMatch),
                                     QPageLayout::Portrait, QMarginsF(0, 0, 0, 0)));
    QPainter painter;
    if (!painter.begin(&device))
        return false;
    QList<int> indexes = pageIndexes;
    if (indexes.isEmpty())
        for (int i = 0; i < pageCount(); ++i)
            indexes.append(i);
    bool first = true;
    // An empty index list means every page, and copies below 1 still print once.
    for (int copy = 0; copy < std::max(copies, 1); ++copy)
        for (int i : indexes) {
            // newPage is called only between pages, because the first page is already open after
            // begin.
            if (!first && !device.newPage())
                return false;
            first = false;
            paintPage(i, painter);
        }
    return painter.end();
}

void ReportDocument::writePdf(const QString& fileName) const
{
    // Drawn in memory first, since the PDF writer does not report failed writes.
    QBuffer buffer;
    buffer.open(QIODevice::WriteOnly);
    bool painted = false;
    {
        // Scoped so the writer is destroyed before the buffer's bytes are taken.
        QPdfWriter writer(&buffer);
        writer.setResolution(600);
        writer.setTitle(title);
        painted = paint(writer);
    }
    // Reason used when painting fails; the same variable is handed to WriteWholeFile for its own
    // reason.
    QString error = QStringLiteral("die Seiten konnten nicht gezeichnet werden");
    if (!painted || !WriteWholeFile(fileName, buffer.data(), error))
        throw EReportError(QStringLiteral("Die PDF-Datei \"%1\" kann nicht geschrieben werden: %2").arg(fileName, error));
}

QImage ReportDocument::pageImage(int index, double dpi) const
{
    const double dpmm = dpi / 25.4;
    // Pixel size from millimetres at dpi: A4 at 96 dpi gives 794 × 1123 pixels. The dots per metre
    // set below let paintPage's logical dpi match dpi.
    QImage image(QSize(qRound(pageWidth * dpmm), qRound(pageHeight * dpmm)), QImage::Format_RGB32);
    image.setDotsPerMeterX(qRound(dpmm * 1000));
    image.setDotsPerMeterY(qRound(dpmm * 1000));
    image.fill(Qt::white);
    QPainter painter(&image);
    paintPage(index, painter);
    painter.end();
    return image;
}
