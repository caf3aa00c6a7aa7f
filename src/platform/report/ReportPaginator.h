#pragma once
// Lays a report out on pages: asks for the rows, picks each row's layout, flows the
// table over pages with its header repeated, keeps the sums, and adds page header
// and footer once the number of pages is known.
#include "ReportDocument.h"
#include "ReportExpression.h"
#include "ReportJob.h"

#include <QHash>
#include <QImage>

#include <functional>

// A table row's cells as they print, placed from y = 0 in the row, from left on across the
// columns each covers; text gives a cell's text (in order, i its index), and an empty one is
// left out. A wrapped text is broken into its lines, the first where a single line sits, and
// the row grows to hold the last; a heading's unwrapped text is cut to its width with an
// ellipsis. Returns the row's height.
double ReportRowItems(const ReportLayout& layout, const ReportRow& row, double left, bool heading,
                      const std::function<QString(int i, const ReportCell& cell)>& text, QList<ReportDrawItem>& items);

class ReportPaginator : public ReportEvalContext {
public:
    ReportPaginator(ReportJob& job, ReportJob::FieldsHandler fields, ReportJob::ProgressHandler progress);
    ReportDocument run();

    bool lookupName(const QString& name, ReportValue& out) override;
    bool callHost(const QString& name, const QList<ReportValue>& args, ReportValue& out) override;
    int pageNumber() const override { return m_pageNumber; }
    int pageCount() const override { return m_pageCount; }

private:
    using Sums = QHash<QString, double>;

    bool fetchRow();
    void startPage();
    void endPage();
    bool fits(double height) const { return m_y + height <= m_bodyBottom + 1e-9; }
    void placeBand(const ReportBand& band, double top, const QString& where, QList<ReportDrawItem>& into);
    // The room the band's printed objects take from its top; a wrapped text only as
    // far down as its lines reach.
    double usedHeight(const ReportBand& band, const QString& where);
    // A table row evaluated, its cells placed from y = 0, grown for wrapped cells; a
    // heading's unwrapped cells cut to their width with an ellipsis.
    struct PreparedRow {
        const ReportRow* row = nullptr;
        QList<ReportDrawItem> items;
        double height = 0;
    };
    PreparedRow prepareRow(const ReportRow& row, const QString& where, bool heading = false);
    void emitRow(const PreparedRow& prepared);
    void placeHeaderRows();
    void placeTable();
    const ReportRow* chooseLayout(int& index);
    void addToSums();
    QImage image(const QString& file, const QString& where);

    ReportValue evaluate(const ReportExpression& e, const QString& where);
    bool condition(const ReportExpression& e, const QString& where);

    ReportJob& m_job;
    const ReportLayout& m_layout;
    ReportJob::FieldsHandler m_fields;
    ReportJob::ProgressHandler m_progress;
    ReportDocument m_doc;
    QList<Sums> m_pageSums;  // the sums as each page ended
    Sums m_sums;
    const Sums* m_readSums = &m_sums;
    QHash<QString, QImage> m_images;
    double m_left = 0, m_bodyTop = 0, m_bodyBottom = 0, m_y = 0;
    int m_rowsOnPage = 0;
    int m_pageNumber = 1;
    int m_pageCount = 0;  // known once the body is laid out
    bool m_lastRow = false;
    bool m_rowsFetched = false;
};
