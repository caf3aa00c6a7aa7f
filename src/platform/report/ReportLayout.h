#pragma once
// The layout of one report as kept in its file: page setup, bands of placed
// objects and one table. All lengths are millimetres; positions inside a band
// count from the band's top left corner inside the page margins.
//
// The file is JSON with sorted keys (same layout, same bytes), versioned by the
// "version" member; see ReportLayout.cpp for the members.
#include "ReportExpression.h"

#include <QByteArray>
#include <QList>
#include <QSet>
#include <QString>
#include <optional>

struct ReportFont {
    QString family = QStringLiteral("Sans Serif");
    double size = 10.0;  // points
    bool bold = false;
    bool italic = false;
    bool operator==(const ReportFont&) const = default;
};

enum class ReportAlign { Left, Center, Right };

struct ReportObject {
    enum class Type { Text, Line, Rect, Image };
    Type type = Type::Text;
    QString name;
    double x = 0, y = 0, width = 0, height = 0;  // a line runs from (x, y) to (x + width, y + height)
    ReportExpression condition;                 // printed only when true (empty: always)
    ReportExpression value;                     // text: the text; image: the picture's file
    std::optional<ReportFont> font;
    ReportAlign align = ReportAlign::Left;
    bool wrap = false;
    QString color = QStringLiteral("#000000");  // text or pen colour
    QString fill;                               // rectangle filling, empty for none
    double pen = 0.2;                           // line width
    bool keepAspect = true;                     // image
};

struct ReportBand {
    double height = 0;
    QList<ReportObject> objects;
};

struct ReportCell {
    ReportExpression value;
    int span = 1;  // columns covered
    ReportAlign align = ReportAlign::Left;
    std::optional<ReportFont> font{};
    bool wrap = false;  // long text breaks into lines and the row grows to hold them
    QString format{};   // a number or date value printed in this form ("#,##0.00", "dd.mm.yyyy"); empty: as it is

    QString display(const ReportValue& value) const;
};

struct ReportRow {
    QString name;
    ReportExpression condition;  // row layouts: the first whose condition holds prints the row
    double height = 5;
    double lineAbove = 0;        // line widths, 0 for none
    double lineBelow = 0;
    std::optional<ReportFont> font;
    QList<ReportCell> cells;
};

struct ReportColumn {
    QString name;
    double width = 20;
};

// A sum over the printed rows: its value is added after each row for which the
// condition holds; expressions read it by its name.
struct ReportSum {
    QString name;
    ReportExpression value;
    ReportExpression condition;
};

struct ReportTable {
    static constexpr double CellPadding = 1.0;  // millimetres left and right of a cell's text
    static constexpr double MinColumnWidth = 0.1;

    bool present = false;
    QString name;
    double x = 0;
    std::optional<ReportFont> font;
    QList<ReportColumn> columns;
    QList<ReportRow> headerRows;  // repeated on every page
    QList<ReportRow> rowLayouts;
    QList<ReportRow> footerRows;  // after the last row
    QList<ReportSum> sums;

    double width() const;
};

struct ReportPageSetup {
    QString paper = QStringLiteral("A4");  // A3, A4, A5, Letter, Legal
    bool landscape = false;
    double marginLeft = 20, marginTop = 15, marginRight = 15, marginBottom = 15;
    static constexpr double MaxMargin = 200;
    // Paper size in millimetres, turned for landscape; (0, 0) for an unknown paper.
    double paperWidth() const;
    double paperHeight() const;
    // The width between the side margins.
    double contentWidth() const { return paperWidth() - marginLeft - marginRight; }
    // Why the page cannot be set up so (a German text), or empty.
    QString problem() const;
    static QStringList papers();
};

struct ReportLayout {
    static constexpr int FormatVersion = 1;

    ReportPageSetup page;
    ReportFont font;  // the default of every object, row and cell
    ReportBand pageHeader;  // on every page
    ReportBand title;       // once, at the start of the first page's body
    ReportTable table;
    ReportBand summary;     // once, after the table
    ReportBand pageFooter;  // on every page

    // Both raise EReportError with a German message naming the file and the line or object.
    static ReportLayout load(const QString& fileName);
    static ReportLayout fromBytes(const QByteArray& bytes, const QString& fileName);
    // Replaces the file atomically; raises EReportError when it cannot be written.
    void save(const QString& fileName) const;
    QByteArray toBytes() const;

    // The names of variables, fields and sums the expressions refer to, as written.
    QSet<QString> usedNames() const;
    // Why the page cannot be printed so (a German text), or empty: the paper's problem,
    // or no room left between page header and page footer.
    QString pageProblem() const;
};
