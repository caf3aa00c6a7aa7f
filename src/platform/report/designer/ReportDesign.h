#pragma once
// The designer's view of a layout, without widgets: where each band lies on the
// designed page, which object lies under a point, the page drawn with the
// design-mode samples, and the layouts a new report starts from.
#include "ReportDocument.h"
#include "ReportJob.h"
#include "ReportLayout.h"

#include <QPointF>
#include <QRectF>
#include <array>
#include <optional>

enum class ReportBandKind { PageHeader, Title, Summary, PageFooter };
constexpr std::array<ReportBandKind, 4> kReportBands{ReportBandKind::PageHeader, ReportBandKind::Title,
                                                      ReportBandKind::Summary, ReportBandKind::PageFooter};

// The band's name as the engine's messages use it.
QString ReportBandCaption(ReportBandKind kind);
ReportBand& ReportBandOf(ReportLayout& layout, ReportBandKind kind);
const ReportBand& ReportBandOf(const ReportLayout& layout, ReportBandKind kind);

// One placed object: its band and its index there.
struct ReportObjectRef {
    ReportBandKind band = ReportBandKind::Title;
    int index = -1;
    bool isValid() const { return index >= 0; }
    bool operator==(const ReportObjectRef&) const = default;
};

// One place of the table: a row of the header rows, the row layouts or the footer
// rows, and a column.
enum class ReportRowPart { Header, Data, Footer };
struct ReportCellRef {
    ReportRowPart part = ReportRowPart::Data;
    int row = -1;
    int column = -1;
    bool isValid() const { return row >= 0 && column >= 0; }
    bool operator==(const ReportCellRef&) const = default;
};
QList<ReportRow>& ReportRowsOf(ReportTable& table, ReportRowPart part);
const QList<ReportRow>& ReportRowsOf(const ReportTable& table, ReportRowPart part);
// "Kopfzeile 1", "Zeilenart „Zimmer“", "Fußzeile 2".
QString ReportRowCaption(const ReportTable& table, ReportRowPart part, int row);
// Every row of the table in printed order, as places with column -1.
QList<ReportCellRef> ReportTableRows(const ReportTable& table);
// The index of the row's cell covering the column, or -1 where the row's cells end before it.
int ReportCellIndex(const ReportRow& row, int column);
// The cell covering the column; empty cells are added to reach it.
ReportCell& ReportCellForColumn(ReportRow& row, int column);

// Table edits. Every row's cells stay in step with the columns, and the table within
// the margins: a new column takes the room left (at the least MinNewColumn, taken
// from the widest column when the table fills the width). False (and nothing
// changed) when not even that makes MinNewColumn of room.
constexpr double MinNewColumn = 15;
bool ReportInsertColumn(ReportLayout& layout, int at, const QString& name);
// False (and nothing changed) for the last column.
bool ReportRemoveColumn(ReportLayout& layout, int column);
// Swaps the column with its neighbour to the right; false (and nothing changed) when
// a cell spanning several columns lies across them.
bool ReportSwapColumns(ReportLayout& layout, int column);
// The widest the column may be with the others as they are.
double ReportColumnMaxWidth(const ReportLayout& layout, int column);
// After the page changed: the table moved left, then narrowed, until it fits.
void ReportFitTable(ReportLayout& layout);
// After the page changed: the objects of every band keep their share of the width
// between the margins, which was oldContentWidth before, as the page header's rule
// stays a rule from margin to margin.
void ReportFitObjects(ReportLayout& layout, double oldContentWidth);
// After an edit: the sums that the cells and objects of before referred to and those of
// after no longer do leave the table.
void ReportDropUnusedSums(const ReportLayout& before, ReportLayout& after);

// Sums a footer cell shows: of a field's values, of the rows, or the share in percent
// of the rows (or values) where a condition holds. Adds the sums to the table and
// returns the cell's expression and the format it prints in.
enum class ReportSumKind { Sum, Count, Percent };
struct ReportSumCell {
    QString expression;
    QString format;
};
ReportSumCell ReportAddSum(ReportTable& table, ReportSumKind kind, const QString& field, const QString& condition);

// The designed page in millimetres from the page's top left corner: each band once,
// the table between title and summary with each of its rows once.
class ReportDesignGeometry {
public:
    // rowHeights: each row of the table as drawn (ReportTableRows order), grown where a
    // wrapped cell needs more room; when they do not match the rows, the rows' own heights.
    explicit ReportDesignGeometry(const ReportLayout& layout, const QList<double>& rowHeights = {});

    double left() const { return m_left; }
    double bandTop(ReportBandKind kind) const;
    QRectF bandRect(ReportBandKind kind) const;
    QRectF tableRect() const { return m_table; }
    // The area of an object on the page (normalised for lines going up or left).
    QRectF objectRect(const ReportObjectRef& ref) const;
    // The topmost object under a point, or an invalid reference.
    ReportObjectRef objectAt(const QPointF& mm) const;
    std::optional<ReportBandKind> bandAt(const QPointF& mm) const;
    // The column whose right edge lies at a point of the table, or -1.
    int columnEdgeAt(const QPointF& mm) const;
    // The table's place under a point, or an invalid one.
    ReportCellRef cellAt(const QPointF& mm) const;
    // The area of one cell place (one column wide), or of the row for column -1.
    QRectF cellRect(const ReportCellRef& ref) const;

private:
    const ReportLayout& m_layout;
    QList<double> m_rowHeights;  // ReportTableRows order
    double m_left = 0;
    std::array<double, 4> m_tops{};
    QRectF m_table;
};

// Lengths snap to whole millimetres.
double SnapToMillimetre(double value);

// The designed page as one document page: texts show their values with the job's
// design-mode samples (the expression in braces where that fails), the table each
// of its rows once, its cells placed as they print, so that a wrapped cell grows its
// row. designNames() must have run on the job.
struct ReportDesignDocument : ReportDocument {
    QList<double> rowHeights;  // the table's rows as drawn, for ReportDesignGeometry
};
ReportDesignDocument ReportDesignPage(const ReportLayout& layout, const ReportJob& job, const QString& fileName);

// New reports: an empty page, or a list of the declared fields (the variables when
// there are none) with a heading, one table row per record and page numbers.
ReportLayout BlankReportLayout();
ReportLayout SimpleListLayout(const QList<ReportJob::DesignName>& names, const QString& title);

// A text object showing the expression, placed in the band at the given position.
ReportObject NewReportObject(ReportObject::Type type, const QString& name, double x, double y);
// A text literal for an expression.
QString ReportTextLiteral(const QString& text);
