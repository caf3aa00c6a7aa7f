/*
 * Works out the design view of a report layout: where bands, objects and table rows sit on one
 * sample page, and which object, band, column edge or cell lies under a point in millimetres.
 * ReportDesignPage evaluates every expression through SampleContext, places the table rows with
 * ReportRowItems, and hands the measured row heights to ReportDesignGeometry, so that hit tests
 * match what is drawn. The column edits walk all header, data and footer rows and map a column to
 * the cell covering it through ReportCellIndex, so cell spans stay in step with the column list.
 * Further helpers size the table and objects to the page, add and drop sums, and build blank and
 * simple list layouts.
 */
#include "ReportDesign.h"

#include "ReportError.h"
#include "ReportPaginator.h"

#include <QDir>
#include <QFileInfo>
#include <QImage>
#include <algorithm>
#include <cmath>

namespace {

// The same tolerance decides how close a point must be to a column's right edge in columnEdgeAt.
constexpr double kLineGrip = 1.0;  // a line is hit within this many millimetres

// Values of the design-mode declarations; a sum as after the sample row; page
// numbers as on a first page of one.
class SampleContext : public ReportEvalContext {
public:
    SampleContext(const ReportJob& job, const ReportLayout& layout) : m_job(job), m_layout(layout) {}
    // The job's declarations win; otherwise a table sum whose name matches by nameKey is evaluated
    // once against this same context, i.e. as after the one sample row, giving its value or 0 when
    // its condition is false.
    bool lookupName(const QString& name, ReportValue& out) override
    {
        if (m_job.lookup(name, out))
            return true;
        // m_inSum stays set for the whole evaluation of a sum, so any sum named inside another sum
        // also yields no sample.
        if (m_inSum)  // a sum over itself has no sample
            return false;
        for (const ReportSum& sum : m_layout.table.sums) {
            if (m_job.nameKey(sum.name) != m_job.nameKey(name))
                continue;
            m_inSum = true;
            // The guard clears m_inSum even when evaluating throws, so a failed sample does not
            // block later sum lookups.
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

// An empty expression prints nothing; with a cell, the cell turns the value into its printed text,
// otherwise the value's own display form is used, and a failing evaluation shows the expression's
// source in braces.
QString sampleText(const ReportExpression& e, SampleContext& context, const ReportCell* cell = nullptr)
{
    if (e.isEmpty())
        return {};
    try {
        const ReportValue value = e.evaluate(context);
        return cell ? cell->display(value) : value.toDisplay();
    } catch (const std::exception&) {
        // Sums, names declared only while printing and failing host functions.
        return u'{' + e.source() + u'}';
    }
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
    // The rect is built from the two ends without normalizing, so its corners keep the line's
    // direction.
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
    // Shares the const overload's switch; the const_cast only removes the const added on the line
    // before.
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
    // Reached only for a kind outside the four enumerators.
    return layout.title;
}

// Bands are stacked from the top margin: page header, title, table, summary; the footer is pinned
// above the bottom margin. With marginTop 10, header 12 and title 30, the tops are 10 and 22, and
// the table starts at 52.
ReportDesignGeometry::ReportDesignGeometry(const ReportLayout& layout, const QList<double>& rowHeights) : m_layout(layout)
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
        const QList<ReportCellRef> rows = ReportTableRows(layout.table);
        // Heights start from the layout's rows and are replaced by the given list only when it has
        // one entry per row, e.g. the heights measured by ReportDesignPage.
        for (const ReportCellRef& row : rows)
            m_rowHeights.append(ReportRowsOf(layout.table, row.part)[row.row].height);
        if (rowHeights.size() == rows.size())
            m_rowHeights = rowHeights;
        for (double height : m_rowHeights)
            tableHeight += height;
        for (const ReportColumn& c : layout.table.columns)
            tableWidth += c.width;
    }
    // The table starts table.x to the right of the left margin and is as wide as its columns
    // together.
    m_table = QRectF(m_left + layout.table.x, y, tableWidth, tableHeight);
    y += tableHeight;
    m_tops[2] = y;
    // The footer's top is measured from the paper's bottom: paper height 297, bottom margin 10 and
    // footer 8 give 279.
    m_tops[3] = page.paperHeight() - page.marginBottom - layout.pageFooter.height;
}

double ReportDesignGeometry::bandTop(ReportBandKind kind) const
{
    // Indexes m_tops by the kind's numeric value, so the constructor's order header, title,
    // summary, footer must match the enumerators.
    return m_tops[static_cast<size_t>(kind)];
}

QRectF ReportDesignGeometry::bandRect(ReportBandKind kind) const
{
    const ReportPageSetup& page = m_layout.page;
    // Every band spans the paper between the left and right margins; only its height differs.
    const double width = page.paperWidth() - page.marginLeft - page.marginRight;
    return QRectF(m_left, bandTop(kind), width, ReportBandOf(m_layout, kind).height);
}

QRectF ReportDesignGeometry::objectRect(const ReportObjectRef& ref) const
{
    const ReportBand& band = ReportBandOf(m_layout, ref.band);
    // An index outside the band gives an empty rect, which contains no point.
    if (ref.index < 0 || ref.index >= band.objects.size())
        return {};
    const ReportObject& o = band.objects[ref.index];
    // Normalized so that a line drawn leftward or upward still gives a rect that can contain
    // points.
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
            // A line has zero width or height, so its rect is widened by the grip; a horizontal
            // line at y 50 is hit from y 49 to 51.
            if (band.objects[i].type == ReportObject::Type::Line)
                r.adjust(-kLineGrip, -kLineGrip, kLineGrip, kLineGrip);
            if (r.contains(mm))
                return ref;
        }
    }
    // A default ref means no object lies under the point.
    return {};
}

std::optional<ReportBandKind> ReportDesignGeometry::bandAt(const QPointF& mm) const
{
    for (ReportBandKind b : kReportBands) {
        const QRectF r = bandRect(b);
        // Bands are half open, so a point on a band's bottom edge belongs to the next one; the
        // table area between title and summary lies in no band.
        if (mm.y() >= r.top() && mm.y() < r.bottom())
            return b;
    }
    return std::nullopt;
}

int ReportDesignGeometry::columnEdgeAt(const QPointF& mm) const
{
    // The vertical test is inclusive, so the grip also works on the table's top and bottom edges.
    if (!m_layout.table.present || mm.y() < m_table.top() || mm.y() > m_table.bottom())
        return -1;
    double edge = m_table.left();
    for (int i = 0; i < m_layout.table.columns.size(); ++i) {
        edge += m_layout.table.columns[i].width;
        // Returns the column whose right edge is near: with columns 30 and 40 and table left 20,
        // the edges are 50 and 90, and x 90.8 gives column 1.
        if (std::abs(mm.x() - edge) <= kLineGrip)
            return i;
    }
    return -1;
}

ReportCellRef ReportDesignGeometry::cellAt(const QPointF& mm) const
{
    if (!m_layout.table.present || !m_table.contains(mm))
        return {};
    ReportCellRef ref;
    // The row is found by adding up row heights from the table top, the column by adding up widths
    // from its left; the first match wins.
    double y = m_table.top();
    const QList<ReportCellRef> rows = ReportTableRows(m_layout.table);
    for (int i = 0; i < rows.size(); ++i) {
        const ReportCellRef& row = rows[i];
        const double height = m_rowHeights[i];
        if (mm.y() >= y && mm.y() < y + height) {
            ref = row;
            break;
        }
        y += height;
    }
    double x = m_table.left();
    for (int c = 0; c < m_layout.table.columns.size(); ++c) {
        x += m_layout.table.columns[c].width;
        if (mm.x() < x) {
            ref.column = c;
            break;
        }
    }
    return ref.isValid() ? ref : ReportCellRef{};
}

QRectF ReportDesignGeometry::cellRect(const ReportCellRef& ref) const
{
    const ReportTable& table = m_layout.table;
    if (!table.present)
        return {};
    double y = m_table.top();
    const QList<ReportCellRef> rows = ReportTableRows(table);
    for (int i = 0; i < rows.size(); ++i) {
        const ReportCellRef& row = rows[i];
        const double height = m_rowHeights[i];
        if (row.part == ref.part && row.row == ref.row) {
            // A column outside the table gives the rect of the whole row.
            if (ref.column < 0 || ref.column >= table.columns.size())
                return QRectF(m_table.left(), y, m_table.width(), height);
            double x = m_table.left();
            for (int c = 0; c < ref.column; ++c)
                x += table.columns[c].width;
            return QRectF(x, y, table.columns[ref.column].width, height);
        }
        y += height;
    }
    // A ref naming no row of the table gives an empty rect.
    return {};
}

QList<ReportRow>& ReportRowsOf(ReportTable& table, ReportRowPart part)
{
    return const_cast<QList<ReportRow>&>(ReportRowsOf(static_cast<const ReportTable&>(table), part));
}

const QList<ReportRow>& ReportRowsOf(const ReportTable& table, ReportRowPart part)
{
    switch (part) {
    case ReportRowPart::Header: return table.headerRows;
    case ReportRowPart::Data: return table.rowLayouts;
    case ReportRowPart::Footer: return table.footerRows;
    }
    // Reached only for a part outside the three enumerators.
    return table.rowLayouts;
}

QString ReportRowCaption(const ReportTable& table, ReportRowPart part, int row)
{
    const QList<ReportRow>& rows = ReportRowsOf(table, part);
    const QString name = row >= 0 && row < rows.size() ? rows[row].name : QString();
    const QString kind = part == ReportRowPart::Header ? QStringLiteral("Kopfzeile")
                         : part == ReportRowPart::Data ? QStringLiteral("Zeilenart")
                                                       : QStringLiteral("Fußzeile");
    // An unnamed row is numbered from 1, e.g. "Kopfzeile 1"; a named one gets its name in quotes
    // after the kind.
    return name.isEmpty() ? QStringLiteral("%1 %2").arg(kind).arg(row + 1) : QStringLiteral("%1 „%2“").arg(kind, name);
}

QList<ReportCellRef> ReportTableRows(const ReportTable& table)
{
    QList<ReportCellRef> rows;
    // Header, data and footer rows in this order, which is the order the geometry stacks them in;
    // column -1 marks the whole row.
    for (ReportRowPart part : {ReportRowPart::Header, ReportRowPart::Data, ReportRowPart::Footer})
        for (int i = 0; i < ReportRowsOf(table, part).size(); ++i)
            rows.append(ReportCellRef{part, i, -1});
    return rows;
}

int ReportCellIndex(const ReportRow& row, int column)
{
    // Each cell covers its span, and at least one column: with spans 2 and 1, columns 0 and 1 give
    // cell 0, column 2 gives cell 1, and column 3 gives -1.
    int start = 0;
    for (int i = 0; i < row.cells.size(); ++i) {
        start += std::max(1, row.cells[i].span);
        if (column < start)
            return i;
    }
    return -1;
}

ReportCell& ReportCellForColumn(ReportRow& row, int column)
{
    // Each appended cell covers at least one more column, so the loop ends once the row reaches
    // the column.
    while (ReportCellIndex(row, column) < 0)
        row.cells.append(ReportCell{});
    return row.cells[ReportCellIndex(row, column)];
}

namespace {

// The column at which the row's cell of the given index starts.
int cellStart(const ReportRow& row, int index)
{
    int start = 0;
    // Counts spans below 1 as one column, as ReportCellIndex does.
    for (int i = 0; i < index; ++i)
        start += std::max(1, row.cells[i].span);
    return start;
}

template <typename F>
void forEachRow(ReportTable& table, F f)
{
    for (ReportRowPart part : {ReportRowPart::Header, ReportRowPart::Data, ReportRowPart::Footer})
        for (ReportRow& row : ReportRowsOf(table, part))
            f(row);
}

} // namespace

bool ReportInsertColumn(ReportLayout& layout, int at, const QString& name)
{
    ReportTable& table = layout.table;
    // The place is clamped to 0 through the column count, so an out-of-range place inserts at the
    // start or the end.
    at = std::clamp(at, 0, static_cast<int>(table.columns.size()));
    const double content = layout.page.contentWidth();
    // The free width right of the table; negative when the table already runs past the content
    // area.
    double room = content - table.x - table.width();
    // The table moves left first, then the widest column gives what is missing.
    const double shift = room < MinNewColumn ? std::min(table.x, MinNewColumn - room) : 0.0;
    room += shift;
    auto widest = std::max_element(table.columns.begin(), table.columns.end(),
                                   [](const ReportColumn& a, const ReportColumn& b) { return a.width < b.width; });
    const double taken = room < MinNewColumn && widest != table.columns.end()
                             ? std::min(MinNewColumn - room, std::max(0.0, widest->width - MinNewColumn)) : 0.0;
    room += taken;
    // Room is rounded down to a tenth of a millimetre; the 1e-6 keeps a value like 9.9999999 from
    // rounding down to 9.9.
    if (std::floor(room * 10 + 1e-6) / 10 < MinNewColumn)
        return false;  // no column gives enough any more
    // Nothing is changed before the check above, so a refused insert leaves the layout as it was.
    table.x -= shift;
    if (taken > 0)
        widest->width -= taken;
    // The new column gets the room, rounded down to a tenth, but at most 20 mm.
    const double width = std::min(20.0, std::floor(room * 10 + 1e-6) / 10);
    forEachRow(table, [at](ReportRow& row) {
        const int index = ReportCellIndex(row, at);
        if (index < 0)
            return;  // the row's cells end before the place
        if (cellStart(row, index) < at)
            ++row.cells[index].span;  // a cell across the place takes the new column in
        else
            row.cells.insert(index, ReportCell{});
    });
    table.columns.insert(at, ReportColumn{name, width});
    return true;
}

bool ReportRemoveColumn(ReportLayout& layout, int column)
{
    ReportTable& table = layout.table;
    if (table.columns.size() <= 1 || column < 0 || column >= table.columns.size())
        return false;
    forEachRow(table, [column](ReportRow& row) {
        const int index = ReportCellIndex(row, column);
        if (index < 0)
            return;
        // A spanning cell loses one column of its span instead of being removed, so the other
        // cells keep their columns.
        if (row.cells[index].span > 1)
            --row.cells[index].span;
        else
            row.cells.removeAt(index);
    });
    table.columns.removeAt(column);
    return true;
}

bool ReportSwapColumns(ReportLayout& layout, int column)
{
    ReportTable& table = layout.table;
    if (column < 0 || column + 1 >= table.columns.size())
        return false;
    // All rows are checked in a first pass, so the swap happens in every row or in none.
    bool possible = true;
    forEachRow(table, [&](ReportRow& row) {
        const int a = ReportCellIndex(row, column);
        const int b = ReportCellIndex(row, column + 1);
        // Swapping is refused when either cell spans more than one column, except when one cell
        // covers both columns, which the second pass leaves alone.
        if (a >= 0 && a != b && (row.cells[a].span > 1 || (b >= 0 && row.cells[b].span > 1)))
            possible = false;
    });
    if (!possible)
        return false;
    forEachRow(table, [&](ReportRow& row) {
        const int a = ReportCellIndex(row, column);
        const int b = ReportCellIndex(row, column + 1);
        if (a < 0 || a == b)
            return;
        if (b < 0)
            row.cells.insert(a, ReportCell{});  // the row ended with the column: it moves out one place
        else
            row.cells.swapItemsAt(a, b);
    });
    table.columns.swapItemsAt(column, column + 1);
    return true;
}

double ReportColumnMaxWidth(const ReportLayout& layout, int column)
{
    const ReportTable& table = layout.table;
    if (column < 0 || column >= table.columns.size())
        return 0;
    // Content width minus the table's offset and the other columns: content 180, x 10, table width
    // 120 and a column of 30 give 180 - 10 - 90 = 80.
    return layout.page.contentWidth() - table.x - (table.width() - table.columns[column].width);
}

void ReportFitTable(ReportLayout& layout)
{
    ReportTable& table = layout.table;
    const double content = layout.page.contentWidth();
    if (!table.present || content <= 0)
        return;
    // How far the table's right edge lies past the content area.
    const double excess = table.x + table.width() - content;
    if (excess <= 1e-9)
        return;
    // The table first moves left, at most to x 0.
    table.x = std::max(0.0, table.x - excess);
    const double width = table.width();
    if (width <= content)
        return;
    for (ReportColumn& c : table.columns)
        c.width = std::max(ReportTable::MinColumnWidth, std::floor(c.width * content / width * 10) / 10);
}

void ReportFitObjects(ReportLayout& layout, double oldContentWidth)
{
    const double content = layout.page.contentWidth();
    // Nothing changes when either width is not positive or the width stays the same.
    if (oldContentWidth <= 0 || content <= 0 || content == oldContentWidth)
        return;
    const double factor = content / oldContentWidth;
    // A thousandth of a millimetre, so that turning the page back and forth gives the old lengths.
    auto scaled = [&](double mm) {
        if (std::abs(mm - oldContentWidth) < 1e-6)
            return content;  // the right margin stays the right margin
        // Going from content 180 to 200, an x of 90 becomes 100.
        return std::round(mm * factor * 1000) / 1000;
    };
    for (ReportBandKind band : kReportBands)
        for (ReportObject& o : ReportBandOf(layout, band).objects) {
            // Lines may run left: both ends keep their place in the width.
            const double x1 = scaled(o.x), x2 = scaled(o.x + o.width);
            o.x = x1;
            o.width = std::round((x2 - x1) * 1000) / 1000;
        }
}

namespace {

// The names the printed parts refer to, in lower case: sums count names without regard to case.
QSet<QString> printedNames(const ReportLayout& layout)
{
    // A copy without sums, so names that only sums use do not count as printed.
    ReportLayout without = layout;
    without.table.sums.clear();
    QSet<QString> names;
    for (const QString& n : without.usedNames())
        names.insert(n.toLower());
    return names;
}

} // namespace

void ReportDropUnusedSums(const ReportLayout& before, ReportLayout& after)
{
    if (after.table.sums.isEmpty())
        return;
    // A sum is dropped only when the printed parts used it before the edit and no longer do, and
    // no other sum refers to it; sums never printed, such as one just added, stay.
    const QSet<QString> used = printedNames(before);
    const QSet<QString> still = printedNames(after);
    // A sum another sum adds up stays with it.
    QSet<QString> bySums;
    for (const ReportSum& s : after.table.sums) {
        QSet<QString> names;
        s.value.collectNames(names);
        s.condition.collectNames(names);
        for (const QString& n : names)
            if (n.compare(s.name, Qt::CaseInsensitive) != 0)
                bySums.insert(n.toLower());
    }
    after.table.sums.removeIf([&](const ReportSum& s) {
        const QString key = s.name.toLower();
        return used.contains(key) && !still.contains(key) && !bySums.contains(key);
    });
}

ReportSumCell ReportAddSum(ReportTable& table, ReportSumKind kind, const QString& field, const QString& condition)
{
    QSet<QString> taken;
    for (const ReportSum& s : table.sums)
        taken.insert(s.name.toLower());
    auto newSum = [&](const QString& base, const QString& value, const QString& when) {
        QString name = base;
        // Names are unique without regard to case: a second "Summe.Betrag" becomes
        // "Summe.Betrag2", then "Summe.Betrag3".
        for (int n = 2; taken.contains(name.toLower()); ++n)
            name = base + QString::number(n);
        taken.insert(name.toLower());
        table.sums.append(ReportSum{name, ReportExpression::parse(value), ReportExpression::parse(when)});
        return name;
    };
    // The last part of a dotted field name, so "Kunde.Betrag" gives "Betrag".
    const QString part = field.section(u'.', -1);
    switch (kind) {
    case ReportSumKind::Sum:
        // The cell shows the sum by its name, formatted with two decimals.
        return {newSum(QStringLiteral("Summe.") + part, field, condition), QStringLiteral("#,##0.00")};
    case ReportSumKind::Count:
        return {newSum(QStringLiteral("Summe.Anzahl"), QStringLiteral("1"), condition), QStringLiteral("0")};
    case ReportSumKind::Percent: {
        const QString value = field.isEmpty() ? QStringLiteral("1") : field;
        const QString base = QStringLiteral("Summe.") + (field.isEmpty() ? QStringLiteral("Anzahl") : part);
        // A share needs two sums: one under the condition and a total without it.
        const QString share = newSum(base + QStringLiteral("Anteil"), value, condition);
        const QString all = newSum(base + QStringLiteral("Gesamt"), value, {});
        // The expression guards against a total of 0; a share of 5 in a total of 20 prints 25.0.
        return {QStringLiteral("If(%1 = 0, 0, 100 * %2 / %1)").arg(all, share), QStringLiteral("0.0")};
    }
    }
    return {};
}

double SnapToMillimetre(double value)
{
    // Rounds to whole millimetres, halves away from zero.
    return std::round(value);
}

ReportDesignDocument ReportDesignPage(const ReportLayout& layout, const ReportJob& job, const QString& fileName)
{
    ReportDesignDocument doc;
    doc.pageWidth = layout.page.paperWidth();
    doc.pageHeight = layout.page.paperHeight();
    ReportPage page;
    SampleContext context(job, layout);
    // Relative image paths are resolved against the directory of the report's file.
    const QDir reportDir = QFileInfo(fileName).dir();

    // The table's cells placed as they print, each row from its top; a wrapped cell grows
    // its row, which moves what lies below.
    const ReportTable& table = layout.table;
    struct PlacedRow {
        const ReportRow* row;
        QList<ReportDrawItem> items;
        double height;
    };
    QList<PlacedRow> placed;
    if (table.present) {
        for (const ReportCellRef& ref : ReportTableRows(table)) {
            const ReportRow& row = ReportRowsOf(table, ref.part)[ref.row];
            PlacedRow p{&row, {}, row.height};
            // Rows are placed before the geometry is built so their measured heights move what
            // lies below; header rows cut unwrapped text with an ellipsis.
            p.height = ReportRowItems(layout, row, layout.page.marginLeft + table.x, ref.part == ReportRowPart::Header,
                                      [&](int, const ReportCell& cell) { return sampleText(cell.value, context, &cell); },
                                      p.items);
            placed.append(p);
            doc.rowHeights.append(p.height);
        }
    }
    // Built with the measured heights, so the table rect and the summary band follow grown rows.
    const ReportDesignGeometry geometry(layout, doc.rowHeights);

    for (ReportBandKind b : kReportBands) {
        const ReportBand& band = ReportBandOf(layout, b);
        for (int i = 0; i < band.objects.size(); ++i) {
            const ReportObject& o = band.objects[i];
            const QRectF r(geometry.left() + o.x, geometry.bandTop(b) + o.y, o.width, o.height);
            ReportDrawItem item;
            switch (o.type) {
            case ReportObject::Type::Text:
                // An object without its own font uses the layout's font.
                item = textItem(r, sampleText(o.value, context), o.font.value_or(layout.font), o.align, o.wrap);
                break;
            case ReportObject::Type::Line:
                // Top-left to bottom-right of the unnormalized rect, so a line running left or up
                // keeps its direction.
                item = lineItem(r.topLeft(), r.bottomRight(), o.pen);
                break;
            case ReportObject::Type::Rect:
                item.kind = ReportDrawItem::Kind::Rect;
                item.rect = r;
                item.pen = o.pen;
                // An empty fill gives an invalid QColor.
                item.fill = o.fill.isEmpty() ? QColor() : QColor(o.fill);
                break;
            case ReportObject::Type::Image: {
                const QString file = sampleText(o.value, context);
                item.image = QImage(QFileInfo(file).isRelative() ? reportDir.filePath(file) : file);
                item.keepAspect = o.keepAspect;
                item.rect = r;
                // A missing picture adds its label as a text item first, then the same item turned
                // into a rect with its text cleared, so a frame is drawn around the label.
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
            // Images and the frame of a missing picture get no color.
            if (o.type != ReportObject::Type::Image)
                item.color = QColor(o.color);
            page.items.append(item);
        }
    }

    if (table.present) {
        const QRectF area = geometry.tableRect();
        double y = area.top();
        for (const PlacedRow& p : placed) {
            // Lines above and below a row span the whole table width at the running y.
            if (p.row->lineAbove > 0)
                page.items.append(lineItem(QPointF(area.left(), y), QPointF(area.right(), y), p.row->lineAbove));
            for (ReportDrawItem item : p.items) {
                // Row items were placed from y 0, so each is moved down to its row's top.
                item.rect.translate(0, y);
                page.items.append(item);
            }
            y += p.height;
            if (p.row->lineBelow > 0)
                page.items.append(lineItem(QPointF(area.left(), y), QPointF(area.right(), y), p.row->lineBelow));
        }
    }
    doc.pages.append(page);
    return doc;
}

ReportLayout BlankReportLayout()
{
    ReportLayout layout;
    const ReportPageSetup& page = layout.page;
    // A blank layout's title fills the whole height between the top and bottom margins.
    layout.title.height = page.paperHeight() - page.marginTop - page.marginBottom;
    return layout;
}

QString ReportTextLiteral(const QString& text)
{
    QString quoted = text;
    // Quotes are doubled inside the literal: a text a"b becomes "a""b".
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
    // Default sizes in millimetres; a new line is horizontal, with height 0.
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
    // Names that fail to parse are skipped, and at most kMaxColumns columns are taken.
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
    // Field names are preferred; only when none of them parse are all names tried.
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
    // Columns share the width equally, rounded down: 190 mm over 3 columns gives 63 each, leaving
    // 1 mm unused.
    const double columnWidth = columns.isEmpty() ? width : std::floor(width / columns.size());
    for (const auto& [n, expression] : columns) {
        // Integer and numeric columns are right-aligned, both in the header and in the data row.
        const ReportAlign align = n.kind == ReportValueKind::Integer || n.kind == ReportValueKind::Numeric
                                      ? ReportAlign::Right : ReportAlign::Left;
        table.columns.append(ReportColumn{n.name, columnWidth});
        ReportCell caption;
        caption.value = parsed(ReportTextLiteral(n.name.section(u'.', -1)));
        caption.align = align;
        caption.wrap = true;  // a long name takes a second line rather than being cut
        header.cells.append(caption);
        ReportCell value;
        value.value = expression;
        value.align = align;
        row.cells.append(value);
    }
    // Without any usable name the table still gets one full-width column.
    if (columns.isEmpty())
        table.columns.append(ReportColumn{QStringLiteral("Spalte"), width});
    table.headerRows = {header};
    table.rowLayouts = {row};

    layout.pageFooter.height = 8;
    ReportObject pages = NewReportObject(ReportObject::Type::Text, QStringLiteral("Seitenzahl"), 0, 2);
    pages.width = width;
    pages.align = ReportAlign::Center;
    // The footer prints the current page and the page count through Page() and Pages().
    pages.value = parsed(QStringLiteral("\"Seite \" & Page() & \" von \" & Pages()"));
    layout.pageFooter.objects = {pages};
    return layout;
}
