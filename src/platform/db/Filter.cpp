/*
 * Turns a filter text into a tree of FilterNode, checks that tree against one row at a time, and
 * turns the parts it can into SQL terms with bound values. ParseFilter runs the Parser: Advance
 * reads one token ahead, and ParseOr, ParseAnd, ParseNot and ParsePrimary build the tree with "or"
 * binding loosest. EvalFilter walks the tree and asks a callback for each field's value.
 * FilterToSql splits the top-level AND chain into terms that TermToSql and NodeToSql build. It
 * sets exact to false when some part of the tree had no SQL form.
 */
#include "Filter.h"

#include "Exceptions.h"
#include "SqlEngine.h"
#include "SysUtils.h"

#include <QList>

#include <cmath>

// Or and And use both a and b, Not uses only a, FieldTrue uses only leftName, and Compare uses op
// with the two operands.
struct FilterNode {
    enum Kind { Or, And, Not, Compare, FieldTrue } kind = FieldTrue;
    QString op;                  // for Compare
    std::shared_ptr<FilterNode> a, b;
    // operands of Compare: isField selects name or literal
    bool leftField = false, rightField = false;
    QString leftName, rightName;
    QVariant leftValue, rightValue;
};

namespace {

// For String the text is already unescaped; a quoted identifier carries a leading 0x1 marker in
// its text.
struct Token {
    enum Type { End, Ident, String, Number, Op, LParen, RParen } type = End;
    QString text;
};

// Recursive descent with one token of lookahead in m_tok; the constructor reads the first token,
// so ParseAll can start at once.
class Parser {
public:
    explicit Parser(const QString& s) : m_s(s) { Advance(); }

    std::shared_ptr<FilterNode> ParseAll()
    {
        auto n = ParseOr();
        // Text left over after a whole expression is an error, for example "a = 1 b".
        if (m_tok.type != Token::End) Fail();
        return n;
    }

private:
    [[noreturn]] void Fail() const
    {
        throw EDatabaseError(QStringLiteral("Ungültiger Filterausdruck: %1").arg(m_s));
    }

    static bool IdentChar(QChar c)
    {
        // Dots and hyphens are name characters. "x-1" therefore reads as one identifier, because
        // the sign rule for numbers applies only where a token starts.
        return c.isLetterOrNumber() || c == QLatin1Char('_') || c == QLatin1Char('.') || c == QLatin1Char('-');
    }

    void Advance()
    {
        while (m_pos < m_s.size() && m_s.at(m_pos).isSpace()) ++m_pos;
        // Resetting first means that running out of input yields an End token.
        m_tok = Token();
        if (m_pos >= m_s.size()) return;
        const QChar c = m_s.at(m_pos);
        if (c == QLatin1Char('(')) { m_tok = {Token::LParen, QStringLiteral("(")}; ++m_pos; return; }
        if (c == QLatin1Char(')')) { m_tok = {Token::RParen, QStringLiteral(")")}; ++m_pos; return; }
        // A doubled quote inside single quotes is a literal quote: 'O''Brien' gives O'Brien. An
        // unterminated string fails.
        if (c == QLatin1Char('\'')) {
            QString text;
            ++m_pos;
            for (;;) {
                if (m_pos >= m_s.size()) Fail();
                if (m_s.at(m_pos) == QLatin1Char('\'')) {
                    if (m_pos + 1 < m_s.size() && m_s.at(m_pos + 1) == QLatin1Char('\'')) { text += QLatin1Char('\''); m_pos += 2; continue; }
                    ++m_pos;
                    break;
                }
                text += m_s.at(m_pos++);
            }
            m_tok = {Token::String, text};
            return;
        }
        // The name ends at the first closing bracket or quote, and nothing can escape it. The 0x1
        // marker keeps IsKeyword from matching, so [and] is a field.
        if (c == QLatin1Char('[') || c == QLatin1Char('"')) {
            const QChar close = c == QLatin1Char('[') ? QLatin1Char(']') : QLatin1Char('"');
            const int end = m_s.indexOf(close, m_pos + 1);
            if (end < 0) Fail();
            m_tok = {Token::Ident, m_s.mid(m_pos + 1, end - m_pos - 1)};
            m_tok.text.prepend(QChar(0x1)); // marks a quoted name: never a keyword
            m_pos = end + 1;
            return;
        }
        // The second character is taken only when it is '=', or when it is '>' after '<'. That
        // yields <, >, =, <=, >=, <> and ==.
        if (c == QLatin1Char('<') || c == QLatin1Char('>') || c == QLatin1Char('=')) {
            QString op(c);
            ++m_pos;
            if (m_pos < m_s.size() && (m_s.at(m_pos) == QLatin1Char('=') || (c == QLatin1Char('<') && m_s.at(m_pos) == QLatin1Char('>')))) op += m_s.at(m_pos++);
            m_tok = {Token::Op, op};
            return;
        }
        // A sign belongs to the number only when a digit follows it. Dots are collected freely, so
        // "1.2.3" lexes here and then fails in ParseOperand.
        if (c.isDigit() || ((c == QLatin1Char('-') || c == QLatin1Char('+')) && m_pos + 1 < m_s.size() && m_s.at(m_pos + 1).isDigit())) {
            int start = m_pos++;
            while (m_pos < m_s.size() && (m_s.at(m_pos).isDigit() || m_s.at(m_pos) == QLatin1Char('.'))) ++m_pos;
            m_tok = {Token::Number, m_s.mid(start, m_pos - start)};
            return;
        }
        if (IdentChar(c)) {
            int start = m_pos;
            while (m_pos < m_s.size() && IdentChar(m_s.at(m_pos))) ++m_pos;
            m_tok = {Token::Ident, m_s.mid(start, m_pos - start)};
            return;
        }
        Fail();
    }

    // Matches only identifier tokens, ignoring case. Quoted names never match because of their
    // marker.
    bool IsKeyword(const char* kw) const
    {
        return m_tok.type == Token::Ident && m_tok.text.compare(QLatin1String(kw), Qt::CaseInsensitive) == 0;
    }

    // The loop makes the operators left-associative: "a or b or c" becomes Or(Or(a, b), c).
    // ParseAnd does the same for "and".
    std::shared_ptr<FilterNode> ParseOr()
    {
        auto left = ParseAnd();
        while (IsKeyword("or")) {
            Advance();
            auto n = std::make_shared<FilterNode>();
            n->kind = FilterNode::Or;
            n->a = left;
            n->b = ParseAnd();
            left = n;
        }
        return left;
    }

    std::shared_ptr<FilterNode> ParseAnd()
    {
        auto left = ParseNot();
        while (IsKeyword("and")) {
            Advance();
            auto n = std::make_shared<FilterNode>();
            n->kind = FilterNode::And;
            n->a = left;
            n->b = ParseNot();
            left = n;
        }
        return left;
    }

    // Recursing lets "not not x" nest.
    std::shared_ptr<FilterNode> ParseNot()
    {
        if (IsKeyword("not")) {
            Advance();
            auto n = std::make_shared<FilterNode>();
            n->kind = FilterNode::Not;
            n->a = ParseNot();
            return n;
        }
        return ParsePrimary();
    }

    // Reads an operand: true when it is a field name.
    bool ParseOperand(QString& name, QVariant& value)
    {
        // The token is copied because Advance overwrites m_tok.
        const Token t = m_tok;
        switch (t.type) {
        case Token::String: value = t.text; Advance(); return false;
        case Token::Number: {
            bool ok = false;
            const double d = t.text.toDouble(&ok);
            if (!ok) Fail();
            value = d;
            Advance();
            return false;
        }
        case Token::Ident: {
            Advance();
            // A quoted name stays a field even when it reads like a literal, as in [true] or
            // [null].
            if (t.text.startsWith(QChar(0x1))) { name = t.text.mid(1); return true; }
            const QString low = t.text.toLower();
            // Unquoted true, false and null words in German or English become literals, ignoring
            // case.
            if (low == QLatin1String("wahr") || low == QLatin1String("true")) { value = true; return false; }
            if (low == QLatin1String("falsch") || low == QLatin1String("false")) { value = false; return false; }
            if (low == QLatin1String("null")) { value = QVariant(); return false; }
            name = t.text;
            return true;
        }
        // Fail never returns, so no value is needed on this path.
        default: Fail();
        }
    }

    // The forms are a parenthesised expression, operand op operand, operand IS [NOT] NULL, and a
    // bare field name.
    std::shared_ptr<FilterNode> ParsePrimary()
    {
        if (m_tok.type == Token::LParen) {
            Advance();
            auto n = ParseOr();
            if (m_tok.type != Token::RParen) Fail();
            Advance();
            return n;
        }
        auto n = std::make_shared<FilterNode>();
        // For IS NULL the right side stays a literal with an invalid QVariant. So "x is not null"
        // becomes Compare with "<>" against a null literal.
        n->leftField = ParseOperand(n->leftName, n->leftValue);
        if (m_tok.type == Token::Op) {
            n->kind = FilterNode::Compare;
            n->op = m_tok.text;
            Advance();
            n->rightField = ParseOperand(n->rightName, n->rightValue);
        } else if (IsKeyword("is")) {
            Advance();
            n->kind = FilterNode::Compare;
            n->op = QStringLiteral("=");
            if (IsKeyword("not")) { n->op = QStringLiteral("<>"); Advance(); }
            if (!IsKeyword("null")) Fail();
            Advance();
            n->rightValue = QVariant();
        } else {
            // A literal alone, such as 'abc' or 5, is not a condition.
            if (!n->leftField) Fail();
            n->kind = FilterNode::FieldTrue;
        }
        return n;
    }

    QString m_s;
    int m_pos = 0;
    Token m_tok;
};

bool IsNull(const QVariant& v) { return !v.isValid() || v.isNull(); }

// Returns negative, zero or positive. comparable is set to false only when neither side is a
// string and a side does not convert to a number.
int CompareValues(const QVariant& a, const QVariant& b, bool& comparable)
{
    comparable = true;
    const bool aStr = a.typeId() == QMetaType::QString, bStr = b.typeId() == QMetaType::QString;
    // Two strings compare case-sensitively, character by character.
    if (aStr && bStr) return QString::compare(a.toString(), b.toString(), Qt::CaseSensitive);
    // A logical value on either side reduces both sides to 0 or 1.
    if (a.typeId() == QMetaType::Bool || b.typeId() == QMetaType::Bool) {
        const int x = a.toBool() ? 1 : 0, y = b.toBool() ? 1 : 0;
        return x - y;
    }
    // A string is tried first as a date and time, then as a number in the current format settings,
    // then with a decimal point. With a comma locale, '1.5' reaches that last step and gives 1.5.
    auto number = [&](const QVariant& v, bool isStr, double& out) {
        if (!isStr) { bool ok; out = v.toDouble(&ok); return ok; }
        TDateTime d;
        if (TryStrToDateTime(v.toString(), d)) { out = d; return true; }
        if (TryStrToFloat(v.toString(), out)) return true;
        // Numbers in filter texts are written with a decimal point as well.
        TFormatSettings point = FormatSettings();
        point.DecimalSeparator = QLatin1Char('.');
        return TryStrToFloat(v.toString(), out, point);
    };
    double x, y;
    if (!number(a, aStr, x) || !number(b, bStr, y)) {
        // When a string side is not a number, both sides compare as texts instead.
        if (aStr || bStr) return QString::compare(a.toString(), b.toString());
        comparable = false;
        return 0;
    }
    return x < y ? -1 : (x > y ? 1 : 0);
}

} // namespace

std::shared_ptr<FilterNode> ParseFilter(const QString& expr)
{
    // An empty or blank text gives nullptr, meaning no filter.
    if (expr.trimmed().isEmpty()) return nullptr;
    return Parser(expr).ParseAll();
}

// fieldValue supplies the current row's value for a name. Or and And stop as soon as the left side
// decides.
bool EvalFilter(const FilterNode& n, const std::function<QVariant(const QString&)>& fieldValue)
{
    switch (n.kind) {
    case FilterNode::Or: return EvalFilter(*n.a, fieldValue) || EvalFilter(*n.b, fieldValue);
    case FilterNode::And: return EvalFilter(*n.a, fieldValue) && EvalFilter(*n.b, fieldValue);
    case FilterNode::Not: return !EvalFilter(*n.a, fieldValue);
    case FilterNode::FieldTrue: {
        const QVariant v = fieldValue(n.leftName);
        // An empty field counts as false.
        return !IsNull(v) && v.toBool();
    }
    case FilterNode::Compare: break;
    }
    const QVariant a = n.leftField ? fieldValue(n.leftName) : n.leftValue;
    QVariant b = n.rightField ? fieldValue(n.rightName) : n.rightValue;
    // Empty values do not order. "=" holds only when both sides are empty, "<>" holds when exactly
    // one side is, and every other operator is false.
    if (IsNull(a) || IsNull(b)) {
        const bool bothNull = IsNull(a) && IsNull(b);
        if (n.op == QLatin1String("=")) return bothNull;
        if (n.op == QLatin1String("<>")) return !bothNull;
        return false;
    }
    // 'abc*' compares the beginning only
    if (!n.rightField && b.typeId() == QMetaType::QString && a.typeId() == QMetaType::QString &&
        (n.op == QLatin1String("=") || n.op == QLatin1String("<>"))) {
        QString pattern = b.toString();
        if (pattern.endsWith(QLatin1Char('*'))) {
            pattern.chop(1);
            const bool match = a.toString().startsWith(pattern);
            return n.op == QLatin1String("=") ? match : !match;
        }
    }
    bool comparable;
    const int c = CompareValues(a, b, comparable);
    // Values that cannot be compared fail every operator, "<>" included.
    if (!comparable) return false;
    if (n.op == QLatin1String("=")) return c == 0;
    if (n.op == QLatin1String("<>")) return c != 0;
    if (n.op == QLatin1String("<")) return c < 0;
    if (n.op == QLatin1String(">")) return c > 0;
    if (n.op == QLatin1String("<=")) return c <= 0;
    if (n.op == QLatin1String(">=")) return c >= 0;
    // Any other operator text, such as "==", is false.
    return false;
}

namespace {

// Whole-number field types only. ftBoolean is left out, and TermToSql handles it separately.
bool IsIntegral(TFieldType t)
{
    switch (t) {
    case TFieldType::ftSmallint:
    case TFieldType::ftInteger:
    case TFieldType::ftWord:
    case TFieldType::ftAutoInc:
    case TFieldType::ftLargeint:
        return true;
    default:
        return false;
    }
}

bool IsNumber(TFieldType t)
{
    return IsIntegral(t) || t == TFieldType::ftFloat || t == TFieldType::ftCurrency || t == TFieldType::ftBCD ||
           t == TFieldType::ftFMTBcd;
}

// Only the three short text types count here, so memo and GUID fields get no SQL term.
bool IsText(TFieldType t) { return t == TFieldType::ftString || t == TFieldType::ftFixedChar || t == TFieldType::ftWideString; }

bool IsDateTime(TFieldType t)
{
    return t == TFieldType::ftDate || t == TFieldType::ftTime || t == TFieldType::ftDateTime || t == TFieldType::ftTimeStamp;
}

// A date literal as its column stores it, when the stored text orders as EvalFilter compares:
// it reads as a date and time, and its column keeps that moment exactly (a date column keeps
// no time of day).
bool StoredDate(TFieldType type, const QString& literal, QVariant& out)
{
    // The check keeps a literal only when storing it and reading it back gives the same moment.
    // For example, '01.02.2020 12:00' on a date column loses its time of day, so the term is left
    // to EvalFilter.
    TDateTime d;
    if (!TryStrToDateTime(literal, d)) return false;
    out = SqlEngine::ToStorage(type, d);
    const QVariant back = SqlEngine::FromStorage(type, out);
    return back.isValid() && back.toDouble() == d;
}

// One node as SQL; false when only EvalFilter can decide it.
bool TermToSql(const FilterNode& n, const std::function<bool(const QString&, FilterColumn&)>& column, FilterSqlTerm& out)
{
    // The column callback fills c with the column's type and its plain and collated SQL forms. It
    // returns false for fields that have no column.
    FilterColumn c;
    // Only a logical or whole-number column can test true; on other types the term stays with
    // EvalFilter.
    if (n.kind == FilterNode::FieldTrue || (n.kind == FilterNode::Not && n.a->kind == FilterNode::FieldTrue)) {
        const FilterNode& f = n.kind == FilterNode::Not ? *n.a : n;
        if (!column(f.leftName, c) || (c.type != TFieldType::ftBoolean && !IsIntegral(c.type))) return false;
        // true: given and not 0; its negation: empty or 0
        out.sql = n.kind == FilterNode::Not ? QStringLiteral("(%1 IS NULL OR %1 = 0)").arg(c.plain) : QStringLiteral("%1 <> 0").arg(c.plain);
        return true;
    }
    // Only the field-op-literal shape is translated. Literal-op-field and field-op-field are not.
    if (n.kind != FilterNode::Compare || !n.leftField || n.rightField) return false;
    if (!column(n.leftName, c)) return false;
    const QVariant& literal = n.rightValue;
    if (IsNull(literal)) {
        // "= NULL" holds for an empty field only, "<> NULL" for any other; no order holds
        if (n.op != QLatin1String("=") && n.op != QLatin1String("<>")) return false;
        out.sql = c.plain + (n.op == QLatin1String("=") ? QStringLiteral(" IS NULL") : QStringLiteral(" IS NOT NULL"));
        return true;
    }
    QVariant bound;
    bool orderOps = false;
    if (IsDateTime(c.type) && literal.typeId() == QMetaType::QString) {
        // stored texts of dates order as their moments
        if (!StoredDate(c.type, literal.toString(), bound)) return false;
        orderOps = true;
    } else if (IsText(c.type) && literal.typeId() == QMetaType::QString) {
        const QString text = literal.toString();
        // blank texts are stored empty; a trailing * compares the beginning
        if (text.trimmed().isEmpty() || text.endsWith(QLatin1Char('*'))) return false;
        bound = text;
    } else if (c.type == TFieldType::ftBoolean && literal.typeId() == QMetaType::Bool) {
        bound = literal.toBool() ? 1 : 0;
    } else if (IsNumber(c.type) && literal.typeId() == QMetaType::Double) {
        const double v = literal.toDouble();
        // a whole number stays whole, so that an integer column's index serves it
        if (IsIntegral(c.type) && std::trunc(v) == v && std::abs(v) < 9.0e15) bound = static_cast<qlonglong>(v);
        else bound = v;
        orderOps = true;
    } else {
        return false;
    }
    const QString& op = n.op;
    if (op == QLatin1String("=")) {
        // the collated comparison lets a text index find the candidates
        out.sql = c.collated.isEmpty() ? QStringLiteral("%1 = ?").arg(c.plain) : QStringLiteral("%1 = ? AND %2 = ?").arg(c.collated, c.plain);
        out.binds = c.collated.isEmpty() ? QVariantList{bound} : QVariantList{bound, bound};
        return true;
    }
    if (op == QLatin1String("<>")) {
        // an empty field differs from any value
        out.sql = QStringLiteral("(%1 IS NULL OR %1 <> ?)").arg(c.plain);
        out.binds = {bound};
        return true;
    }
    // Order operators are translated only for date and number columns. Text order and logical
    // order are left to EvalFilter.
    if (!orderOps || !(op == QLatin1String("<") || op == QLatin1String(">") || op == QLatin1String("<=") || op == QLatin1String(">=")))
        return false;
    out.sql = QStringLiteral("%1 %2 ?").arg(c.plain, op);
    out.binds = {bound};
    return true;
}

// A whole subtree as SQL; false when any part of it is not. Each term is true in SQL exactly
// where EvalFilter accepts it (false or unknown elsewhere), and AND and OR keep that; NOT
// would not (an unknown stays unknown), so only the negated logical field is taken.
bool NodeToSql(const FilterNode& n, const std::function<bool(const QString&, FilterColumn&)>& column, FilterSqlTerm& out)
{
    // Anything other than And or Or goes to TermToSql. There a Not over anything but a logical
    // field fails.
    if (n.kind != FilterNode::And && n.kind != FilterNode::Or) return TermToSql(n, column, out);
    FilterSqlTerm a, b;
    if (!NodeToSql(*n.a, column, a) || !NodeToSql(*n.b, column, b)) return false;
    out.sql = QStringLiteral("(%1 %2 %3)").arg(a.sql, n.kind == FilterNode::And ? QStringLiteral("AND") : QStringLiteral("OR"), b.sql);
    out.binds = a.binds + b.binds;
    return true;
}

// Each conjunct of the top-level AND chain becomes its own term, so one conjunct with no SQL form
// does not block the others. Under an Or, both sides must convert.
void CollectSql(const FilterNode& n, const std::function<bool(const QString&, FilterColumn&)>& column, QList<FilterSqlTerm>& out,
                bool& exact)
{
    if (n.kind == FilterNode::And) {
        CollectSql(*n.a, column, out, exact);
        CollectSql(*n.b, column, out, exact);
        return;
    }
    FilterSqlTerm term;
    // A conjunct with no SQL form only clears exact. The terms that are kept, ANDed together, then
    // select every row the filter accepts, and possibly more.
    if (NodeToSql(n, column, term)) out << term;
    else exact = false;
}

} // namespace

// Returns an empty list when nothing converts. exact stays true only when the terms together
// decide the whole filter.
QList<FilterSqlTerm> FilterToSql(const FilterNode& node, const std::function<bool(const QString&, FilterColumn&)>& column,
                                 bool& exact)
{
    exact = true;
    QList<FilterSqlTerm> out;
    CollectSql(node, column, out, exact);
    return out;
}
