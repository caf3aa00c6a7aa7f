#include "ReportDocument.h"

#include "ReportError.h"
#include "ReportFiles.h"

#include <QFont>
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
    font.setHintingPreference(QFont::PreferNoHinting);
    return font;
}

namespace {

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

void ReportDocument::paintPage(int index, QPainter& painter) const
{
    if (index < 0 || index >= pages.size())
        return;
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
            painter.setPen(QPen(item.color, item.pen * sx, Qt::SolidLine, Qt::FlatCap));
            painter.drawLine(r.topLeft(), r.bottomRight());
            break;
        case ReportDrawItem::Kind::Rect:
            painter.setPen(item.pen > 0 ? QPen(item.color, item.pen * sx) : QPen(Qt::NoPen));
            painter.setBrush(item.fill.isValid() ? QBrush(item.fill) : QBrush(Qt::NoBrush));
            painter.drawRect(r);
            painter.setBrush(Qt::NoBrush);
            break;
        case ReportDrawItem::Kind::Image: {
            QRectF target = r;
            if (item.keepAspect && !item.image.isNull()) {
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
    for (int copy = 0; copy < std::max(copies, 1); ++copy)
        for (int i : indexes) {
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
        QPdfWriter writer(&buffer);
        writer.setResolution(600);
        writer.setTitle(title);
        painted = paint(writer);
    }
    QString error = QStringLiteral("die Seiten konnten nicht gezeichnet werden");
    if (!painted || !WriteWholeFile(fileName, buffer.data(), error))
        throw EReportError(QStringLiteral("Die PDF-Datei \"%1\" kann nicht geschrieben werden: %2").arg(fileName, error));
}

QImage ReportDocument::pageImage(int index, double dpi) const
{
    const double dpmm = dpi / 25.4;
    QImage image(QSize(qRound(pageWidth * dpmm), qRound(pageHeight * dpmm)), QImage::Format_RGB32);
    image.setDotsPerMeterX(qRound(dpmm * 1000));
    image.setDotsPerMeterY(qRound(dpmm * 1000));
    image.fill(Qt::white);
    QPainter painter(&image);
    paintPage(index, painter);
    painter.end();
    return image;
}
