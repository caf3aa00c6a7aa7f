#pragma once
// Expressions of a report: dotted names of variables and fields (without regard to
// case), text, number and date literals, arithmetic, comparison, concatenation,
// a conditional, formatting functions and functions of the calling program.
//
//   "Seite " & Page() & " von " & Pages()
//   If(Empty(KUNDE.Firma), KUNDE.Name1, KUNDE.Firma)
//   Money(Position.Menge * Position.Preis)
//   FormatDate(Kopf.Datum, "dd.mm.yyyy")    #2012-05-01#   #01.05.2012#
//
// Functions: If(c, a, b), Trim(x), Empty(x), Str(x), FormatDate(d [, format]),
// FormatNumber(n, format), Money(n), Round(n [, digits]), Page(), Pages() (the
// number of pages is known in the page header and footer only); any other name
// goes to the calling program.
#include "ReportValue.h"

#include <QList>
#include <QSet>
#include <QString>
#include <memory>

// What an expression asks of its surroundings while it is evaluated.
class ReportEvalContext {
public:
    virtual ~ReportEvalContext() = default;
    // The value of a variable, field or sum; false when no such name is known.
    virtual bool lookupName(const QString& name, ReportValue& out) = 0;
    // A function of the calling program; false when there is none of that name.
    // Failures raise EReportError with the function's own message.
    virtual bool callHost(const QString& name, const QList<ReportValue>& args, ReportValue& out) = 0;
    virtual int pageNumber() const { return 1; }
    virtual int pageCount() const { return 1; }  // 0 while it is not known yet
};

class ReportExpression {
public:
    struct Node;

    ReportExpression() = default;
    // Raises EReportError with a German message when the text is no expression.
    static ReportExpression parse(const QString& source);

    bool isEmpty() const { return !m_root; }
    const QString& source() const { return m_source; }

    // Raises EReportError with a German message (unknown name, types that do not
    // fit, division by zero, a failing function). An empty expression gives "".
    ReportValue evaluate(ReportEvalContext& context) const;
    // Evaluates a condition: an empty expression is true; anything but a Boolean is an error.
    bool evaluateCondition(ReportEvalContext& context) const;

    // Adds the names of variables, fields and sums this expression refers to, as written.
    void collectNames(QSet<QString>& names) const;

private:
    QString m_source;
    std::shared_ptr<const Node> m_root;
};
