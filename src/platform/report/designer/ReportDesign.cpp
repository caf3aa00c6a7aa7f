#include "ReportDesign.h"

#include "ReportError.h"

#include <QDir>
#include <QFileInfo>
#include <QImage>
#include <cmath>

namespace {

constexpr double kLineGrip = 1.0;  // a line is hit within this many millimetres

// Values of the design-mode declarations; a sum as after the sample row; page
// numbers as on a first page of one.
class SampleContext : public ReportEvalContext {
public:
    SampleContext(const ReportJob& job, const ReportLayout& layout) : m_job(job), m_layout(layout) {}
    bool lookupName(const QString& name, ReportValue& out) override
    {
        if (m_job.lookup(name, out))
            return true;
        if (m_inSum)  // a sum over itself has no sample
            return false;
        for (const ReportSum& sum : m_layout.table.sums) {
            if (m_job.nameKey(sum.name) != m_job.nameKey(name))
                continue;
            m_inSum = true;
            const struct Leave {
                bool& flag;
                ~Leave() { flag = false; }
            } leave{m_inSum};
            out = ReportValue::number(sum.condition.evaluateCondition(*this) ? sum.value.evaluate(*this).asNumber() : 0.0);
            return true;
        }
        return false;
    }
    bool callHost(const QString& name, const QList<ReportValue>& args, ReportValue& out) override
    {
        return m_job.callFunction(name, args, out);
    }

private:
    const ReportJob& m_job;
    const ReportLayout& m_layout;
    bool m_inSum = false;
};

QString sampleText(const ReportExpression& e, SampleContext& context)
{
    if (e.isEmpty())
        return {};
    try {
        return e.evaluate(context).toDisplay();
    } catch (const std::exception&) {
        // Sums, names declared only while printing and failing host functions.
        return u'{' + e.source() + u'}';
    }
}

ReportFont fontOf(std::initializer_list<const std::optional<ReportFont>*> chain, const ReportFont& fallback)
{
    for (const auto* f : chain)
        if (*f)
            return **f;
    return fallback;
}

ReportDrawItem textItem(const QRectF& rect, const QString& text, const ReportFont& font, ReportAlign align, bool wrap)
{
    ReportDrawItem item;
    item.kind = ReportDrawItem::Kind::Text;
    item.rect = rect;
    item.text = text;
    item.font = font;
    item.align = align;
    item.wrap = wrap;
    return item;
}

ReportDrawItem lineItem(const QPointF& from, const QPointF& to, double pen)
{
    ReportDrawItem item;
    item.kind = ReportDrawItem::Kind::Line;
    item.rect = QRectF(from, to);
    item.pen = pen;
    return item;
}

ReportExpression parsed(const QString& source)
{
    return ReportExpression::parse(source);
}

} // namespace

QString ReportBandCaption(ReportBandKind kind)
{
    switch (kind) {
    case ReportBandKind::PageHeader: return QStringLiteral("Seitenkopf");
    case ReportBandKind::Title: return QStringLiteral("Titel");
    case ReportBandKind::Summary: return QStringLiteral("Abschluss");
    case ReportBandKind::PageFooter: return QStringLiteral("Seitenfuß");
    }
    return {};
}

ReportBand& ReportBandOf(ReportLayout& layout, ReportBandKind kind)
{
    return const_cast<ReportBand&>(ReportBandOf(static_cast<const ReportLayout&>(layout), kind));
}

const ReportBand& ReportBandOf(const ReportLayout& layout, ReportBandKind kind)
{
    switch (kind) {
    case ReportBandKind::PageHeader: return layout.pageHeader;
    case ReportBandKind::Title: return layout.title;
    case ReportBandKind::Summary: return layout.summary;
    case ReportBandKind::PageFooter: return layout.pageFooter;
    }
    return layout.title;
}

ReportDesignGeometry::ReportDesignGeometry(const ReportLayout& layout) : m_layout(layout)
{
    const ReportPageSetup& page = layout.page;
    m_left = page.marginLeft;
    double y = page.marginTop;
    m_tops[0] = y;
    y += layout.pageHeader.height;
    m_tops[1] = y;
    y += layout.title.height;
    double tableHeight = 0, tableWidth = 0;
    if (layout.table.present) {
        for (const auto* rows : {&layout.table.headerRows, &layout.table.rowLayouts, &layout.table.footerRows})
            for (const ReportRow& r : *rows)
                tableHeight += r.height;
        for (const ReportColumn& c : layout.table.columns)
            tableWidth += c.width;
    }
    m_table = QRectF(m_left + layout.table.x, y, tableWidth, tableHeight);
    y += tableHeight;
    m_tops[2] = y;
    m_tops[3] = page.paperHeight() - page.marginBottom - layout.pageFooter.height;
}

double ReportDesignGeometry::bandTop(ReportBandKind kind) const
{
    return m_tops[static_cast<size_t>(kind)];
}

QRectF ReportDesignGeometry::bandRect(ReportBandKind kind) const
{
    const ReportPageSetup& page = m_layout.page;
    const double width = page.paperWidth() - page.marginLeft - page.marginRight;
    return QRectF(m_left, bandTop(kind), width, ReportBandOf(m_layout, kind).height);
}

QRectF ReportDesignGeometry::objectRect(const ReportObjectRef& ref) const
{
    const ReportBand& band = ReportBandOf(m_layout, ref.band);
    if (ref.index < 0 || ref.index >= band.objects.size())
        return {};
    const ReportObject& o = band.objects[ref.index];
    return QRectF(m_left + o.x, bandTop(ref.band) + o.y, o.width, o.height).normalized();
}

ReportObjectRef ReportDesignGeometry::objectAt(const QPointF& mm) const
{
    // Later bands and later objects are drawn over earlier ones.
    for (auto b = kReportBands.rbegin(); b != kReportBands.rend(); ++b) {
        const ReportBand& band = ReportBandOf(m_layout, *b);
        for (int i = band.objects.size() - 1; i >= 0; --i) {
            const ReportObjectRef ref{*b, i};
            QRectF r = objectRect(ref);
            if (band.objects[i].type == ReportObject::Type::Line)
                r.adjust(-kLineGrip, -kLineGrip, kLineGrip, kLineGrip);
            if (r.contains(mm))
                return ref;
        }
    }
    return {};
}

std::optional<ReportBandKind> ReportDesignGeometry::bandAt(const QPointF& mm) const
{
    for (ReportBandKind b : kReportBands) {
        const QRectF r = bandRect(b);
        if (mm.y() >= r.top() && mm.y() < r.bottom())
            return b;
    }
    return std::nullopt;
}

int ReportDesignGeometry::columnEdgeAt(const QPointF& mm) const
{
    if (!m_layout.table.present || mm.y() < m_table.top() || mm.y() > m_table.bottom())
        return -1;
    double edge = m_table.left();
    for (int i = 0; i < m_layout.table.columns.size(); ++i) {
        edge += m_layout.table.columns[i].width;
        if (std::abs(mm.x() - edge) <= kLineGrip)
            return i;
    }
    return -1;
}

double SnapToMillimetre(double value)
{
    return std::round(value);
}

ReportDocument ReportDesignPage(const ReportLayout& layout, const ReportJob& job, const QString& fileName)
{
    ReportDocument doc;
    doc.pageWidth = layout.page.paperWidth();
    doc.pageHeight = layout.page.paperHeight();
    ReportPage page;
    SampleContext context(job, layout);
    const ReportDesignGeometry geometry(layout);
    const QDir reportDir = QFileInfo(fileName).dir();

    for (ReportBandKind b : kReportBands) {
        const ReportBand& band = ReportBandOf(layout, b);
        for (int i = 0; i < band.objects.size(); ++i) {
            const ReportObject& o = band.objects[i];
            const QRectF r(geometry.left() + o.x, geometry.bandTop(b) + o.y, o.width, o.height);
            ReportDrawItem item;
            switch (o.type) {
            case ReportObject::Type::Text:
                item = textItem(r, sampleText(o.value, context), o.font.value_or(layout.font), o.align, o.wrap);
                break;
            case ReportObject::Type::Line:
                item = lineItem(r.topLeft(), r.bottomRight(), o.pen);
                break;
            case ReportObject::Type::Rect:
                item.kind = ReportDrawItem::Kind::Rect;
                item.rect = r;
                item.pen = o.pen;
                item.fill = o.fill.isEmpty() ? QColor() : QColor(o.fill);
                break;
            case ReportObject::Type::Image: {
                const QString file = sampleText(o.value, context);
                item.image = QImage(QFileInfo(file).isRelative() ? reportDir.filePath(file) : file);
                item.keepAspect = o.keepAspect;
                item.rect = r;
                if (item.image.isNull()) {
                    // A missing picture shows where it goes.
                    item = textItem(r, QStringLiteral("Bild: ") + file, layout.font, ReportAlign::Center, true);
                    item.centerVertically = true;
                    page.items.append(item);
                    item.kind = ReportDrawItem::Kind::Rect;
                    item.text.clear();
                } else {
                    item.kind = ReportDrawItem::Kind::Image;
                }
                break;
            }
            }
            if (o.type != ReportObject::Type::Image)
                item.color = QColor(o.color);
            page.items.append(item);
        }
    }

    const ReportTable& table = layout.table;
    if (table.present) {
        const QRectF area = geometry.tableRect();
        double y = area.top();
        for (const auto* rows : {&table.headerRows, &table.rowLayouts, &table.footerRows})
            for (const ReportRow& row : *rows) {
                if (row.lineAbove > 0)
                    page.items.append(lineItem(QPointF(area.left(), y), QPointF(area.right(), y), row.lineAbove));
                double x = area.left();
                int column = 0;
                for (const ReportCell& cell : row.cells) {
                    double width = 0;
                    for (int c = column; c < column + std::max(1, cell.span) && c < table.columns.size(); ++c)
                        width += table.columns[c].width;
                    column += std::max(1, cell.span);
                    const ReportFont font = fontOf({&cell.font, &row.font, &table.font}, layout.font);
                    const QRectF cellRect(x + ReportTable::CellPadding, y, std::max(0.0, width - 2 * ReportTable::CellPadding),
                                          row.height);
                    ReportDrawItem item = textItem(cellRect, sampleText(cell.value, context), font, cell.align, cell.wrap);
                    item.centerVertically = true;
                    page.items.append(item);
                    x += width;
                }
                y += row.height;
                if (row.lineBelow > 0)
                    page.items.append(lineItem(QPointF(area.left(), y), QPointF(area.right(), y), row.lineBelow));
            }
    }
    doc.pages.append(page);
    return doc;
}

ReportLayout BlankReportLayout()
{
    ReportLayout layout;
    const ReportPageSetup& page = layout.page;
    layout.title.height = page.paperHeight() - page.marginTop - page.marginBottom;
    return layout;
}

QString ReportTextLiteral(const QString& text)
{
    QString quoted = text;
    quoted.replace(QStringLiteral("\""), QStringLiteral("\"\""));
    return u'"' + quoted + u'"';
}

ReportObject NewReportObject(ReportObject::Type type, const QString& name, double x, double y)
{
    ReportObject o;
    o.type = type;
    o.name = name;
    o.x = x;
    o.y = y;
    switch (type) {
    case ReportObject::Type::Text:
        o.width = 50;
        o.height = 5;
        break;
    case ReportObject::Type::Line:
        o.width = 50;
        o.height = 0;
        break;
    case ReportObject::Type::Rect:
    case ReportObject::Type::Image:
        o.width = 30;
        o.height = 20;
        break;
    }
    return o;
}

ReportLayout SimpleListLayout(const QList<ReportJob::DesignName>& names, const QString& title)
{
    constexpr int kMaxColumns = 8;
    ReportLayout layout;
    const ReportPageSetup& page = layout.page;
    const double width = page.paperWidth() - page.marginLeft - page.marginRight;

    // Names an expression cannot refer to are left out.
    QList<std::pair<ReportJob::DesignName, ReportExpression>> columns;
    auto take = [&](bool fieldsOnly) {
        for (const ReportJob::DesignName& n : names) {
            if ((fieldsOnly && !n.isField) || columns.size() >= kMaxColumns)
                continue;
            try {
                columns.append({n, ReportExpression::parse(n.name)});
            } catch (const EReportError&) {
            }
        }
    };
    take(true);
    if (columns.isEmpty())
        take(false);

    layout.pageHeader.height = 12;
    ReportObject heading = NewReportObject(ReportObject::Type::Text, QStringLiteral("Überschrift"), 0, 0);
    heading.width = width;
    heading.height = 7;
    heading.value = parsed(ReportTextLiteral(title));
    ReportFont bold = layout.font;
    bold.size = 12;
    bold.bold = true;
    heading.font = bold;
    ReportObject rule = NewReportObject(ReportObject::Type::Line, QStringLiteral("Kopflinie"), 0, 9);
    rule.width = width;
    rule.pen = 0.3;
    layout.pageHeader.objects = {heading, rule};

    ReportTable& table = layout.table;
    table.present = true;
    table.name = title;
    ReportRow header;
    header.height = 6;
    header.lineBelow = 0.3;
    ReportFont headerFont = layout.font;
    headerFont.bold = true;
    header.font = headerFont;
    ReportRow row;
    row.name = QStringLiteral("Zeile");
    row.height = 5;
    const double columnWidth = columns.isEmpty() ? width : std::floor(width / columns.size());
    for (const auto& [n, expression] : columns) {
        const ReportAlign align = n.kind == ReportValueKind::Integer || n.kind == ReportValueKind::Numeric
                                      ? ReportAlign::Right : ReportAlign::Left;
        table.columns.append(ReportColumn{n.name, columnWidth});
        ReportCell caption;
        caption.value = parsed(ReportTextLiteral(n.name.section(u'.', -1)));
        caption.align = align;
        header.cells.append(caption);
        ReportCell value;
        value.value = expression;
        value.align = align;
        row.cells.append(value);
    }
    if (columns.isEmpty())
        table.columns.append(ReportColumn{QStringLiteral("Spalte"), width});
    table.headerRows = {header};
    table.rowLayouts = {row};

    layout.pageFooter.height = 8;
    ReportObject pages = NewReportObject(ReportObject::Type::Text, QStringLiteral("Seitenzahl"), 0, 2);
    pages.width = width;
    pages.align = ReportAlign::Center;
    pages.value = parsed(QStringLiteral("\"Seite \" & Page() & \" von \" & Pages()"));
    layout.pageFooter.objects = {pages};
    return layout;
}
