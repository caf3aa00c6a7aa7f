/*
 * Turns a ReportLayout and the rows delivered by the job's field handler into a ReportDocument of
 * pages holding positioned draw items. run fills each page's body from top to bottom: the title,
 * then the table rows, then the summary. It tracks the running position in m_y and starts a new
 * page when the next piece does not fit. Only after every page exists does it go back and place
 * the page header and footer on each page, so that their expressions can read the total page count
 * and the sums as each page ended. The paginator is also the expression host: lookupName and
 * callHost answer the names and functions that expressions use. Every evaluation error is rethrown
 * with the report's file name and the band, object, row or cell it came from.
 */
#include "ReportPaginator.h"

#include "Exceptions.h"
#include "ReportError.h"

#include <QDir>
#include <QFileInfo>

namespace {

QString objectWhere(const QString& band, const ReportObject& o, int index)
{
    return o.name.isEmpty() ? QStringLiteral("%1, Objekt %2").arg(band).arg(index + 1)
                            : QStringLiteral("%1, Objekt \"%2\"").arg(band, o.name);
}

QString rowWhere(const QString& kind, const ReportRow& r, int index)
{
    return r.name.isEmpty() ? QStringLiteral("Tabelle, %1 %2").arg(kind).arg(index + 1)
                            : QStringLiteral("Tabelle, %1 \"%2\"").arg(kind, r.name);
}

constexpr double kCellPadding = ReportTable::CellPadding;

} // namespace

// The body of each page runs from below the page header to above the page footer. For example, A4
// portrait with a top margin of 15, a header of 20, a bottom margin of 15 and a footer of 10 gives
// a body from 35 to 297 − 15 − 10 = 272 mm. Without a job title, the document is named by the
// file's complete base name, so "Rechnung.v2.json" becomes "Rechnung.v2".
ReportPaginator::ReportPaginator(ReportJob& job, ReportJob::FieldsHandler fields, ReportJob::ProgressHandler progress)
    : m_job(job), m_layout(job.layout()), m_fields(std::move(fields)), m_progress(std::move(progress))
{
    const ReportPageSetup& page = m_layout.page;
    m_doc.pageWidth = page.paperWidth();
    m_doc.pageHeight = page.paperHeight();
    m_doc.title = job.title().isEmpty() ? QFileInfo(job.fileName()).completeBaseName() : job.title();
    m_left = page.marginLeft;
    m_bodyTop = page.marginTop + m_layout.pageHeader.height;
    m_bodyBottom = m_doc.pageHeight - page.marginBottom - m_layout.pageFooter.height;
}

// Sums shadow the job's own names. A sum is found under its nameKey and is always returned as a
// number; any other name is passed on to the job.
bool ReportPaginator::lookupName(const QString& name, ReportValue& out)
{
    auto s = m_readSums->constFind(m_job.nameKey(name));
    if (s != m_readSums->constEnd()) {
        out = ReportValue::number(*s);
        return true;
    }
    return m_job.lookup(name, out);
}

bool ReportPaginator::callHost(const QString& name, const QList<ReportValue>& args, ReportValue& out)
{
    return m_job.callFunction(name, args, out);
}

// Wraps an evaluation error so that the message leads with the report file and the place, followed
// by the evaluator's own text.
ReportValue ReportPaginator::evaluate(const ReportExpression& e, const QString& where)
{
    try {
        return e.evaluate(*this);
    } catch (const EReportError& error) {
        throw EReportError(QStringLiteral("Fehler im Report \"%1\", %2: %3").arg(m_job.fileName(), where, error.Message()));
    }
}

bool ReportPaginator::condition(const ReportExpression& e, const QString& where)
{
    try {
        return e.evaluateCondition(*this);
    } catch (const EReportError& error) {
        throw EReportError(QStringLiteral("Fehler im Report \"%1\", %2: %3").arg(m_job.fileName(), where, error.Message()));
    }
}

// Returns true when a new row is current. It returns false without calling the handler when there
// is no handler or when the handler already reported the last row through m_lastRow. If the
// progress handler returns false, the job is aborted.
bool ReportPaginator::fetchRow()
{
    if (!m_fields || m_lastRow)
        return false;
    int percentage = 0;
    m_fields(m_job, m_job.isDesignMode(), percentage, m_lastRow);
    // Design mode shows one sample row; the handler does not move on.
    if (m_job.isDesignMode())
        m_lastRow = true;
    if (m_progress && !m_progress(percentage))
        Abort();
    return true;
}

// Page numbers are 1-based and taken from the count of pages, so the number is correct while the
// body of this page is being placed.
void ReportPaginator::startPage()
{
    m_doc.pages.append(ReportPage{});
    m_pageNumber = m_doc.pages.size();
    m_y = m_bodyTop;
    m_rowsOnPage = 0;
}

// Saves a copy of the running sums. These are totals from the start of the report up to this
// page's end, not totals for this page alone; the page's header and footer read them later.
void ReportPaginator::endPage()
{
    m_pageSums.append(m_sums);
}

// Relative picture paths are resolved against the folder of the report file. Each resolved path is
// loaded only once and then served from m_images, so a logo repeated on every page is read a
// single time.
QImage ReportPaginator::image(const QString& file, const QString& where)
{
    QString path = file;
    if (QFileInfo(path).isRelative() && !m_job.fileName().isEmpty())
        path = QFileInfo(m_job.fileName()).dir().filePath(path);
    auto it = m_images.constFind(path);
    if (it != m_images.constEnd())
        return *it;
    QImage img(path);
    if (img.isNull())
        throw EReportError(QStringLiteral("Fehler im Report \"%1\", %2: Das Bild \"%3\" kann nicht geladen werden.")
                               .arg(m_job.fileName(), where, path));
    m_images.insert(path, img);
    return img;
}

// Object positions are offsets from the left margin and from the band's top. The condition is
// evaluated before the value, so the value expression of a hidden object is never evaluated.
void ReportPaginator::placeBand(const ReportBand& band, double top, const QString& bandName, QList<ReportDrawItem>& into)
{
    for (int i = 0; i < band.objects.size(); ++i) {
        const ReportObject& o = band.objects[i];
        const QString where = objectWhere(bandName, o, i);
        if (!condition(o.condition, where))
            continue;
        ReportDrawItem item;
        item.rect = QRectF(m_left + o.x, top + o.y, o.width, o.height);
        item.color = QColor(o.color);
        item.pen = o.pen;
        switch (o.type) {
        case ReportObject::Type::Text:
            item.kind = ReportDrawItem::Kind::Text;
            item.text = evaluate(o.value, where).toDisplay();
            item.font = o.font.value_or(m_layout.font);
            item.align = o.align;
            item.wrap = o.wrap;
            break;
        case ReportObject::Type::Line:
            item.kind = ReportDrawItem::Kind::Line;
            break;
        case ReportObject::Type::Rect:
            item.kind = ReportDrawItem::Kind::Rect;
            if (!o.fill.isEmpty())
                item.fill = QColor(o.fill);
            break;
        case ReportObject::Type::Image: {
            const QString file = evaluate(o.value, where).toDisplay().trimmed();
            if (file.isEmpty())
                continue;  // no picture given: the place stays empty
            item.kind = ReportDrawItem::Kind::Image;
            item.image = image(file, where);
            item.keepAspect = o.keepAspect;
            break;
        }
        }
        into.append(item);
    }
}

// Returns the lowest bottom among the objects that will print, measured from the band's top.
// Taking max(y, y + height) covers lines drawn upward. A wrapped text counts only as tall as its
// lines need, capped at its box: 3 lines of 4 mm at y 10 in a 30 mm box end at 10 + min(30, 12 +
// 1) = 23.
double ReportPaginator::usedHeight(const ReportBand& band, const QString& bandName)
{
    double used = 0;
    for (int i = 0; i < band.objects.size(); ++i) {
        const ReportObject& o = band.objects[i];
        const QString where = objectWhere(bandName, o, i);
        if (!condition(o.condition, where))
            continue;
        double bottom = std::max(o.y, o.y + o.height);
        if (o.type == ReportObject::Type::Text && o.wrap) {
            double lineHeight = 0;
            const QString text = evaluate(o.value, where).toDisplay();
            const QStringList lines = ReportBreakLines(text, o.font.value_or(m_layout.font), o.width, lineHeight);
            // A little room below the last line, as for wrapped cells.
            bottom = o.y + std::min(o.height, lines.size() * lineHeight + lineHeight / 4);
        }
        used = std::max(used, bottom);
    }
    return used;
}

namespace {

// Builds a cell's item at y 0; emitRow later moves it down to the row's final position. The font
// falls back in order from cell to row to table to layout. rowHeight can only grow here, and only
// when a wrapped cell needs more than one line.
ReportDrawItem cellItem(const ReportLayout& layout, const ReportRow& row, const ReportCell& cell, const QString& text,
                        double x, double width, bool heading, double& rowHeight)
{
    const ReportTable& table = layout.table;
    ReportDrawItem item;
    item.kind = ReportDrawItem::Kind::Text;
    item.rect = QRectF(x + kCellPadding, 0, std::max(0.0, width - 2 * kCellPadding), row.height);
    item.text = text;
    item.font = cell.font.value_or(row.font.value_or(table.font.value_or(layout.font)));
    item.align = cell.align;
    item.centerVertically = true;
    if (cell.wrap) {
        double lineHeight = 0;
        const QStringList lines = ReportBreakLines(text, item.font, item.rect.width(), lineHeight);
        if (lines.size() > 1) {
            // The first line sits where a single line would; the row grows below it.
            // Below the last line as much room as above the first, and at least a
            // little, for devices whose lines come out a trifle higher.
            const double top = std::max(0.0, (row.height - lineHeight) / 2);
            // For example, a row height of 5 and a line height of 4 give top = 0.5 and bottom =
            // max(0.5, 1) = 1. Three lines then take 12 + 1 = 13, so the row grows to 13.5.
            const double bottom = std::max(top, lineHeight / 4);
            item.text = lines.join(u'\n');
            item.centerVertically = false;
            item.rect.setTop(top);
            item.rect.setHeight(lines.size() * lineHeight + bottom);
            rowHeight = std::max(rowHeight, item.rect.bottom());
        }
    } else if (heading) {
        // A heading cut by its column shows that it is.
        item.text = ReportFitText(text, item.font, item.rect.width());
    }
    return item;
}

} // namespace

// A cell's width is the sum of the columns it spans; spans that run past the last column add
// nothing more. x advances even for a cell with no text, so the cells after it stay in their own
// columns. Cells with empty text produce no item.
double ReportRowItems(const ReportLayout& layout, const ReportRow& row, double left, bool heading,
                      const std::function<QString(int i, const ReportCell& cell)>& text, QList<ReportDrawItem>& items)
{
    const ReportTable& table = layout.table;
    double height = row.height;
    double x = left;
    int column = 0;
    for (int i = 0; i < row.cells.size(); ++i) {
        const ReportCell& cell = row.cells[i];
        double width = 0;
        for (int c = column; c < column + cell.span && c < table.columns.size(); ++c)
            width += table.columns[c].width;
        column += cell.span;
        const QString shown = text(i, cell);
        if (!shown.isEmpty())
            items.append(cellItem(layout, row, cell, shown, x, width, heading, height));
        x += width;
    }
    return height;
}

// The items are built relative to the row's top, and the height is measured before the caller
// decides which page the row goes on. Each cell's location reads as the row's place plus ", Zelle
// n".
ReportPaginator::PreparedRow ReportPaginator::prepareRow(const ReportRow& row, const QString& where, bool heading)
{
    PreparedRow prepared;
    prepared.row = &row;
    prepared.height = ReportRowItems(m_layout, row, m_left + m_layout.table.x, heading,
                                     [&](int i, const ReportCell& cell) {
                                         return cell.display(evaluate(cell.value, QStringLiteral("%1, Zelle %2").arg(where).arg(i + 1)));
                                     },
                                     prepared.items);
    return prepared;
}

// Ruling lines span the full width of the table, at the row's top and at its possibly grown
// bottom.
void ReportPaginator::emitRow(const PreparedRow& prepared)
{
    const ReportTable& table = m_layout.table;
    QList<ReportDrawItem>& items = m_doc.pages.last().items;
    for (ReportDrawItem item : prepared.items) {
        item.rect.translate(0, m_y);
        items.append(item);
    }
    double tableWidth = 0;
    for (const ReportColumn& c : table.columns)
        tableWidth += c.width;
    auto line = [&](double y, double pen) {
        ReportDrawItem item;
        item.kind = ReportDrawItem::Kind::Line;
        item.rect = QRectF(m_left + table.x, y, tableWidth, 0);
        item.pen = pen;
        items.append(item);
    };
    if (prepared.row->lineAbove > 0)
        line(m_y, prepared.row->lineAbove);
    if (prepared.row->lineBelow > 0)
        line(m_y + prepared.height, prepared.row->lineBelow);
    m_y += prepared.height;
    ++m_rowsOnPage;
}

// Setting the count back to zero means header rows do not count as rows for the page. As a result,
// a data row taller than an empty body is still placed on the fresh page instead of moving to new
// pages without end.
void ReportPaginator::placeHeaderRows()
{
    const QList<ReportRow>& rows = m_layout.table.headerRows;
    for (int i = 0; i < rows.size(); ++i)
        emitRow(prepareRow(rows[i], rowWhere(QStringLiteral("Kopfzeile"), rows[i], i), true));
    m_rowsOnPage = 0;
}

// The first layout whose condition holds is used. index reports its position for messages; when no
// layout matches, it equals the number of layouts and the result is null.
const ReportRow* ReportPaginator::chooseLayout(int& index)
{
    const QList<ReportRow>& layouts = m_layout.table.rowLayouts;
    for (index = 0; index < layouts.size(); ++index)
        if (condition(layouts[index].condition, rowWhere(QStringLiteral("Zeilenart"), layouts[index], index) + QStringLiteral(", Bedingung")))
            return &layouts[index];
    return nullptr;
}

// Called after the row is emitted. The row's own cells were already evaluated in prepareRow, so
// they see the sums without the row's value. A value that is not a number stops the report.
void ReportPaginator::addToSums()
{
    for (const ReportSum& s : m_layout.table.sums) {
        const QString where = QStringLiteral("Tabelle, Summe \"%1\"").arg(s.name);
        if (!condition(s.condition, where))
            continue;
        const ReportValue v = evaluate(s.value, where);
        if (v.type() != ReportValue::Type::Number)
            throw EReportError(QStringLiteral("Fehler im Report \"%1\", %2: Der Wert ist keine Zahl").arg(m_job.fileName(), where));
        m_sums[m_job.nameKey(s.name)] += v.asNumber();
    }
}

void ReportPaginator::placeTable()
{
    placeHeaderRows();
    // The first row was fetched in run before the title. A row that matches no layout is skipped:
    // nothing is printed and nothing is added to the sums.
    bool haveRow = m_rowsFetched;
    while (haveRow) {
        int index = 0;
        if (const ReportRow* row = chooseLayout(index)) {
            // A row that does not fit moves to a new page, unless the page holds no row yet.
            const QString where = rowWhere(QStringLiteral("Zeilenart"), *row, index);
            PreparedRow prepared = prepareRow(*row, where);
            if (!fits(prepared.height) && m_rowsOnPage > 0) {
                endPage();
                startPage();
                placeHeaderRows();
                prepared = prepareRow(*row, where);  // again, for the new page's number
            }
            emitRow(prepared);
            addToSums();
        }
        haveRow = fetchRow();
    }
    const QList<ReportRow>& footer = m_layout.table.footerRows;
    for (int i = 0; i < footer.size(); ++i) {
        const QString where = rowWhere(QStringLiteral("Fußzeile"), footer[i], i);
        PreparedRow prepared = prepareRow(footer[i], where);
        // Footer rows move to a new page only when the body already holds something; checking m_y
        // against the body top stands in for the row count here.
        if (!fits(prepared.height) && m_y > m_bodyTop) {
            endPage();
            startPage();
            placeHeaderRows();
            prepared = prepareRow(footer[i], where);
        }
        emitRow(prepared);
    }
}

ReportDocument ReportPaginator::run()
{
    // Checked first so that the body has room. After this check, m_bodyBottom is greater than
    // m_bodyTop.
    if (const QString problem = m_layout.pageProblem(); !problem.isEmpty())
        throw EReportError(QStringLiteral("Fehler im Report \"%1\", Seite: %2.").arg(m_job.fileName(), problem));
    startPage();
    // The first row comes before the title, so that the title may show its fields.
    if (m_layout.table.present)
        m_rowsFetched = fetchRow();
    placeBand(m_layout.title, m_y, QStringLiteral("Titel"), m_doc.pages.last().items);
    m_y += m_layout.title.height;
    if (m_layout.table.present)
        placeTable();
    // The closing band stays with the table when what it prints fits; room it leaves
    // empty at its foot does not send it to a new page.
    if (!fits(usedHeight(m_layout.summary, QStringLiteral("Abschluss"))) && m_y > m_bodyTop) {
        endPage();
        startPage();
    }
    placeBand(m_layout.summary, m_y, QStringLiteral("Abschluss"), m_doc.pages.last().items);
    m_y += m_layout.summary.height;
    // Saves the sums of the last page, so that m_pageSums has one entry for each page.
    endPage();

    // Header and footer need the number of pages and the sums as each page ended.
    const ReportPageSetup& page = m_layout.page;
    m_pageCount = m_doc.pages.size();
    for (int i = 0; i < m_pageCount; ++i) {
        m_pageNumber = i + 1;
        m_readSums = &m_pageSums[i];
        QList<ReportDrawItem> frame;
        placeBand(m_layout.pageHeader, page.marginTop, QStringLiteral("Seitenkopf"), frame);
        placeBand(m_layout.pageFooter, m_bodyBottom, QStringLiteral("Seitenfuß"), frame);
        // The header and footer items come first, so the body's items are drawn over them.
        m_doc.pages[i].items = frame + m_doc.pages[i].items;
    }
    // After the frames are placed, names resolve against the running totals again.
    m_readSums = &m_sums;
    return std::move(m_doc);
}
