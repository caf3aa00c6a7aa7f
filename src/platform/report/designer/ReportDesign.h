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

// The designed page in millimetres from the page's top left corner: each band once,
// the table between title and summary with each of its rows once.
class ReportDesignGeometry {
public:
    explicit ReportDesignGeometry(const ReportLayout& layout);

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

private:
    const ReportLayout& m_layout;
    double m_left = 0;
    std::array<double, 4> m_tops{};
    QRectF m_table;
};

// Lengths snap to whole millimetres.
double SnapToMillimetre(double value);

// The designed page as one document page: texts show their values with the job's
// design-mode samples (the expression in braces where that fails), the table each
// of its rows once. designNames() must have run on the job.
ReportDocument ReportDesignPage(const ReportLayout& layout, const ReportJob& job, const QString& fileName);

// New reports: an empty page, or a list of the declared fields (the variables when
// there are none) with a heading, one table row per record and page numbers.
ReportLayout BlankReportLayout();
ReportLayout SimpleListLayout(const QList<ReportJob::DesignName>& names, const QString& title);

// A text object showing the expression, placed in the band at the given position.
ReportObject NewReportObject(ReportObject::Type type, const QString& name, double x, double y);
// A text literal for an expression.
QString ReportTextLiteral(const QString& text);
