#pragma once
// A one-column list report of `rows` numbered rows ("Pos.Nr"), whose field handler
// keeps the print manager's contract: percentage before the step, back to the top
// after the last row.
#include "ReportJob.h"

inline void BindNumberedList(ReportJob& job, const QString& cellExpression, int rows, int& index)
{
    ReportLayout l;
    l.table.present = true;
    l.table.columns = {ReportColumn{"Nr", 30}};
    ReportRow row;
    row.cells = {ReportCell{ReportExpression::parse(cellExpression)}};
    l.table.rowLayouts = {row};
    job.setLayout(l, "liste.lst");
    job.setFieldsHandler([&index, rows](ReportJob& j, bool design, int& percentage, bool& last) {
        j.defineField("Pos.Nr", ReportValueKind::Integer, QString::number(index + 1));
        percentage = 100 * index / rows;
        if (!design && ++index == rows) {
            last = true;
            index = 0;
        }
    });
}
