#pragma once
// Record filter expressions in the syntax the program writes them:
// "TableName='BUCHUNG.DB'", "Public=Wahr", "NOT Abgerechnet",
// comparisons (= <> < > <= >=) joined by AND / OR, parentheses,
// field names plain, in [brackets] or "quotes", 'text*' for a prefix.
#include <QString>
#include <QVariant>

#include <functional>
#include <memory>

struct FilterNode;

// Raises EDatabaseError on a malformed expression.
std::shared_ptr<FilterNode> ParseFilter(const QString& expr);
// fieldValue returns the value of a field by name; it raises for an unknown name.
bool EvalFilter(const FilterNode& node, const std::function<QVariant(const QString&)>& fieldValue);
