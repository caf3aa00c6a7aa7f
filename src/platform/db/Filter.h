#pragma once
// Record filter expressions in the syntax the program writes them:
// "TableName='BUCHUNG.DB'", "Public=Wahr", "NOT Abgerechnet",
// comparisons (= <> < > <= >=) joined by AND / OR, parentheses,
// field names plain, in [brackets] or "quotes", 'text*' for a prefix.
#include "Schema.h"

#include <QList>
#include <QString>
#include <QVariant>

#include <functional>
#include <memory>

struct FilterNode;

// Raises EDatabaseError on a malformed expression.
std::shared_ptr<FilterNode> ParseFilter(const QString& expr);
// fieldValue returns the value of a field by name; it raises for an unknown name.
bool EvalFilter(const FilterNode& node, const std::function<QVariant(const QString&)>& fieldValue);

// A column as SQL names it: plain ("Name"), with the collation of the text indexes
// (empty for other types), and its field type.
struct FilterColumn {
    QString plain, collated;
    TFieldType type = TFieldType::ftUnknown;
};

// One SQL condition with its bound values.
struct FilterSqlTerm {
    QString sql;
    QVariantList binds;
};

// The parts of a filter's top-level AND chain that SQL decides exactly as EvalFilter does
// (a field compared with a literal, a logical field alone or negated), so that a cursor
// reads only rows the filter can accept. exact: nothing else remains for EvalFilter.
// column finds a stored field by name; false for any other name.
QList<FilterSqlTerm> FilterToSql(const FilterNode& node, const std::function<bool(const QString&, FilterColumn&)>& column,
                                 bool& exact);
