/*
 * Builds the invoice layout in three bands, each item a parsed report expression. The title band
 * holds six address lines, the number-and-date line and the payment-type line. A five-column
 * "Positionen" table has one header row and one row layout per position. The summary band holds
 * gross total, VAT and amount due. text() and cell() wrap ReportExpression::parse into a
 * positioned object or a table cell, so every shown value is an expression over the Kopf and
 * Position data.
 */
#pragma once
// A plain invoice layout for the tests and the benchmark: the address and the number,
// one row per position with its record type, unit price and amount, and the totals.
#include "ReportExpression.h"
#include "ReportLayout.h"

namespace rechnung_layout {

// Every text object is 5 high; only position, width, alignment and expression vary.
inline ReportObject text(const QString& name, double x, double y, double w, const QString& expr,
                  ReportAlign align = ReportAlign::Left)
{
    ReportObject o;
    o.name = name;
    o.x = x;
    o.y = y;
    o.width = w;
    o.height = 5;
    o.align = align;
    o.value = ReportExpression::parse(expr);
    return o;
}

inline ReportCell cell(const QString& expr, ReportAlign align = ReportAlign::Left)
{
    ReportCell c;
    c.value = ReportExpression::parse(expr);
    c.align = align;
    return c;
}

inline ReportLayout invoiceLayout()
{
    ReportLayout l;
    l.title.height = 60;
    for (int i = 1; i <= 6; ++i)
        l.title.objects << text(QString("Adresse%1").arg(i), 0, (i - 1) * 5, 90, QString("Kopf.AdressZeile%1").arg(i));
    l.title.objects << text("Nummer", 0, 40, 120, "\"Rechnung Nr. \" & Str(Kopf.Nummer) & \" vom \" & FormatDate(Kopf.Datum)");
    l.title.objects << text("Zahlart", 0, 48, 120, "\"Zahlungsart: \" & Kopf.ZahlArtText");
    l.table.present = true;
    l.table.name = "Positionen";
    // The widths add up to 165 (8 + 82 + 15 + 30 + 30); header and row layouts give one cell per
    // column in this order.
    l.table.columns = {{"Satzart", 8}, {"Text", 82}, {"Anzahl", 15}, {"Einzel", 30}, {"Brutto", 30}};
    ReportRow header;
    header.cells = {cell("\"\""), cell("\"Bezeichnung\""), cell("\"Anzahl\"", ReportAlign::Right),
                    cell("\"Einzelpreis\"", ReportAlign::Right), cell("\"Betrag\"", ReportAlign::Right)};
    header.lineBelow = 0.3;
    l.table.headerRows << header;
    ReportRow row;
    row.cells = {cell("Satzart"), cell("Position.Text"), cell("Str(Position.Anzahl)", ReportAlign::Right),
                 cell("Money(Position.Brutto_Einzel)", ReportAlign::Right),
                 cell("Money(Position.BruttoBetrag)", ReportAlign::Right)};
    l.table.rowLayouts << row;
    l.summary.height = 30;
    // The three summary lines lie 6 apart (y 2, 8, 14) and are right-aligned in a width of 160.
    l.summary.objects << text("Brutto", 0, 2, 160, "\"Summe brutto: \" & Money(Kopf.Summe_Brutto)", ReportAlign::Right);
    l.summary.objects << text("MwSt", 0, 8, 160, "\"darin MwSt 7 %: \" & Money(Kopf.StSumme2) & \"  19 %: \" & Money(Kopf.StSumme1)", ReportAlign::Right);
    l.summary.objects << text("Saldo", 0, 14, 160, "\"Zahlbetrag: \" & Money(Kopf.Saldo)", ReportAlign::Right);
    return l;
}

} // namespace rechnung_layout
