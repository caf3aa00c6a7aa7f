/*
 * Parses and evaluates the small expression language used in report fields and conditions. The
 * Lexer turns the source into tokens, and the Parser builds an immutable tree of shared Node
 * values by recursive descent, from or down through and, not, comparison, additive, term and unary
 * to primary, limiting both its own recursion and the tree's size. The Evaluator walks that tree
 * against a ReportEvalContext, which supplies names, page numbers and host functions.
 * ReportExpression::parse keeps the tree so one parse can be evaluated many times; a blank source
 * has no tree. Every error, from lexing to evaluation, is raised as EReportError.
 */
#include "ReportExpression.h"

#include "ReportError.h"
#include "SysUtils.h"

#include <QVector>
#include <algorithm>
#include <cmath>

// Which fields a node uses depends on kind; args hold the operands or call arguments in order.
struct ReportExpression::Node {
    enum class Kind { Literal, Name, Unary, Binary, Call };
    Kind kind = Kind::Literal;
    ReportValue literal;
    QString name;      // name as written (Name, Call)
    QString key;       // lower-case name
    QString op;        // operator in lower case (Unary, Binary)
    QVector<std::shared_ptr<const Node>> args;
    int depth = 1;     // levels of the tree below and including this node
};

namespace {

using NodePtr = std::shared_ptr<const ReportExpression::Node>;
using Node = ReportExpression::Node;

// Every failure in this file leaves through here as EReportError.
[[noreturn]] void fail(const QString& message) { throw EReportError(message); }

// Type names used in the messages of type mismatches.
QString typeName(const ReportValue& v)
{
    switch (v.type()) {
    case ReportValue::Type::Text: return QStringLiteral("Text");
    case ReportValue::Type::Number: return QStringLiteral("Zahl");
    case ReportValue::Type::Date: return QStringLiteral("Datum");
    case ReportValue::Type::Boolean: return QStringLiteral("Wahrheitswert");
    }
    return {};
}

struct Token {
    enum class Type { End, Number, Text, Date, Name, Op, LParen, RParen, Comma };
    Type type = Type::End;
    QString text;
    double number = 0.0;
    int pos = 0;  // 1-based column in the expression
};

// Reads tokens on demand from a referenced string, which must outlive the lexer because only a
// reference is kept.
class Lexer {
public:
    explicit Lexer(const QString& s) : m_s(s) {}

    Token next()
    {
        while (m_i < m_s.size() && m_s[m_i].isSpace())
            ++m_i;
        Token t;
        // At the end of the input an End token is returned whose pos lies one past the last
        // column, for error messages.
        t.pos = m_i + 1;
        if (m_i >= m_s.size())
            return t;
        const QChar c = m_s[m_i];
        if (c.isDigit())
            return number(t);
        if (c == u'"' || c == u'\'')
            return text(t, c);
        if (c == u'#')
            return date(t);
        if (c.isLetter() || c == u'_')
            return name(t);
        ++m_i;
        switch (c.unicode()) {
        case '(': t.type = Token::Type::LParen; return t;
        case ')': t.type = Token::Type::RParen; return t;
        // A semicolon separates arguments just as a comma does.
        case ',': case ';': t.type = Token::Type::Comma; return t;
        case '+': case '-': case '*': case '/': case '&': case '=':
            t.type = Token::Type::Op;
            t.text = c;
            return t;
        case '<': case '>':
            t.type = Token::Type::Op;
            t.text = c;
            // Extends < and > into <=, >= and <>: "a<>b" gives the single token <>, while >
            // followed by < stays two tokens.
            if (m_i < m_s.size() && (m_s[m_i] == u'=' || (c == u'<' && m_s[m_i] == u'>')))
                t.text += m_s[m_i++];
            return t;
        default:
            fail(QStringLiteral("Unerwartetes Zeichen \"%1\" an Stelle %2").arg(c).arg(t.pos));
        }
    }

private:
    // Reads digits with an optional fraction; the dot is taken only when a digit follows it, so
    // "3." reads 3 and leaves the dot. There is no sign or exponent; a minus is the unary
    // operator.
    Token number(Token& t)
    {
        const int start = m_i;
        while (m_i < m_s.size() && m_s[m_i].isDigit())
            ++m_i;
        if (m_i + 1 < m_s.size() && m_s[m_i] == u'.' && m_s[m_i + 1].isDigit()) {
            ++m_i;
            while (m_i < m_s.size() && m_s[m_i].isDigit())
                ++m_i;
        }
        t.type = Token::Type::Number;
        t.number = m_s.mid(start, m_i - start).toDouble();
        return t;
    }

    // Either quote kind may open a text, and only the same kind closes it; 'it''s' gives it's.
    Token text(Token& t, QChar quote)
    {
        ++m_i;
        QString value;
        for (;;) {
            if (m_i >= m_s.size())
                fail(QStringLiteral("Text ohne schließendes Anführungszeichen an Stelle %1").arg(t.pos));
            if (m_s[m_i] == quote) {
                if (m_i + 1 < m_s.size() && m_s[m_i + 1] == quote) {  // doubled quote stands for one
                    value += quote;
                    m_i += 2;
                    continue;
                }
                ++m_i;
                break;
            }
            value += m_s[m_i++];
        }
        t.type = Token::Type::Text;
        t.text = value;
        return t;
    }

    // Everything up to the next # is trimmed and parsed, in ISO form first and then by
    // TryStrToDateTime; the date is kept as a TDateTime number.
    Token date(Token& t)
    {
        const int end = m_s.indexOf(u'#', m_i + 1);
        if (end < 0)
            fail(QStringLiteral("Datum ohne schließendes \"#\" an Stelle %1").arg(t.pos));
        const QString body = m_s.mid(m_i + 1, end - m_i - 1).trimmed();
        m_i = end + 1;
        TDateTime d = 0;
        if (!IsoToDateTime(body, d) && !TryStrToDateTime(body, d))
            fail(QStringLiteral("Ungültiges Datum \"%1\" an Stelle %2").arg(body).arg(t.pos));
        t.type = Token::Type::Date;
        t.number = d;
        return t;
    }

    // A dot joins parts only when a letter, digit or underscore follows it, so "a.b.c" is one
    // token and the trailing dot of "a." is left for the next token.
    Token name(Token& t)
    {
        const int start = m_i;
        auto part = [&] {
            while (m_i < m_s.size() && (m_s[m_i].isLetterOrNumber() || m_s[m_i] == u'_'))
                ++m_i;
        };
        part();
        // Later parts of a dotted name may start with a digit ("Kopf.1_Zeile").
        while (m_i + 1 < m_s.size() && m_s[m_i] == u'.'
               && (m_s[m_i + 1].isLetterOrNumber() || m_s[m_i + 1] == u'_')) {
            ++m_i;
            part();
        }
        t.type = Token::Type::Name;
        t.text = m_s.mid(start, m_i - start);
        return t;
    }

    const QString& m_s;
    int m_i = 0;
};

// Keeps one token of lookahead in m_tok; each parse function consumes what it recognises and stops
// on the first token it does not.
class Parser {
public:
    explicit Parser(const QString& s) : m_lex(s) { advance(); }

    NodePtr parseAll()
    {
        NodePtr n = parseOr();
        // Anything left over after a complete expression, such as the second 1 in "1 1", is
        // reported as unexpected.
        if (m_tok.type != Token::Type::End)
            unexpected();
        return n;
    }

private:
    void advance() { m_tok = m_lex.next(); }

    // Numbers and dates are named by a generic word, not by their value; names and operators by
    // their text.
    [[noreturn]] void unexpected()
    {
        if (m_tok.type == Token::Type::End)
            fail(QStringLiteral("Unerwartetes Ende des Ausdrucks"));
        QString what = m_tok.text;
        if (m_tok.type == Token::Type::LParen) what = QStringLiteral("(");
        if (m_tok.type == Token::Type::RParen) what = QStringLiteral(")");
        if (m_tok.type == Token::Type::Comma) what = QStringLiteral(",");
        if (m_tok.type == Token::Type::Number || m_tok.type == Token::Type::Date) what = QStringLiteral("Wert");
        fail(QStringLiteral("Unerwartetes \"%1\" an Stelle %2").arg(what).arg(m_tok.pos));
    }

    bool isKeyword(const char* word) const
    {
        // Keywords are plain names compared without case, so AND, And and and all act as the
        // operator.
        return m_tok.type == Token::Type::Name && m_tok.text.compare(QLatin1String(word), Qt::CaseInsensitive) == 0;
    }
    bool isOp(std::initializer_list<const char*> ops) const
    {
        if (m_tok.type != Token::Type::Op)
            return false;
        for (const char* o : ops)
            if (m_tok.text == QLatin1String(o))
                return true;
        return false;
    }

    // Evaluating, collecting and freeing a tree recurse as deep as the tree is: the loops
    // below build trees deeper than the parser's own recursion, so the tree is bounded too.
    static constexpr int kMaxTreeDepth = 500;
    // Counts every node this parser builds, so a call with thousands of arguments, whose depth is
    // only 2, still stops at 10000 nodes.
    static constexpr int kMaxNodes = 10000;

    // Depth is one more than the deepest child: a chain of 600 additions reaches depth 600 and
    // fails here, though parseAdditive builds it only by looping.
    NodePtr checked(std::shared_ptr<Node> n)
    {
        for (const auto& a : n->args)
            n->depth = std::max(n->depth, a->depth + 1);
        if (n->depth > kMaxTreeDepth)
            fail(QStringLiteral("Der Ausdruck ist zu tief verschachtelt"));
        if (++m_nodes > kMaxNodes)
            fail(QStringLiteral("Der Ausdruck ist zu lang"));
        return n;
    }

    NodePtr binary(const QString& op, NodePtr a, NodePtr b)
    {
        auto n = std::make_shared<Node>();
        n->kind = Node::Kind::Binary;
        n->op = op;
        n->args = {std::move(a), std::move(b)};
        return checked(std::move(n));
    }

    // Keeps a hostile file's nesting from exhausting the stack.
    struct Depth {
        explicit Depth(int& d) : m_d(d)
        {
            // Guards sit only in parseOr, parseNot and parseUnary, so each pair of parentheses
            // passes three of them and about 66 nested pairs already exceed 200.
            if (++m_d > 200)
                fail(QStringLiteral("Der Ausdruck ist zu tief verschachtelt"));
        }
        ~Depth() { --m_d; }
        int& m_d;
    };

    NodePtr parseOr()
    {
        Depth guard(m_depth);
        NodePtr left = parseAnd();
        while (isKeyword("or")) {
            advance();
            // Left-associative: a or b or c becomes (a or b) or c.
            left = binary(QStringLiteral("or"), left, parseAnd());
        }
        return left;
    }

    NodePtr parseAnd()
    {
        NodePtr left = parseNot();
        while (isKeyword("and")) {
            advance();
            left = binary(QStringLiteral("and"), left, parseNot());
        }
        return left;
    }

    NodePtr parseNot()
    {
        Depth guard(m_depth);
        if (isKeyword("not")) {
            advance();
            auto n = std::make_shared<Node>();
            n->kind = Node::Kind::Unary;
            n->op = QStringLiteral("not");
            // not binds looser than comparisons, so not a = b reads as not (a = b).
            n->args = {parseNot()};
            return checked(std::move(n));
        }
        return parseComparison();
    }

    NodePtr parseComparison()
    {
        NodePtr left = parseAdditive();
        // Comparisons chain from the left, so 1 < 2 < 3 compares a Boolean with 3 and fails during
        // evaluation.
        while (isOp({"=", "<>", "<", ">", "<=", ">="})) {
            const QString op = m_tok.text;
            advance();
            left = binary(op, left, parseAdditive());
        }
        return left;
    }

    NodePtr parseAdditive()
    {
        NodePtr left = parseTerm();
        // & has the same precedence as + and -, so "a" & 1 + 2 groups as ("a" & 1) + 2.
        while (isOp({"+", "-", "&"})) {
            const QString op = m_tok.text;
            advance();
            left = binary(op, left, parseTerm());
        }
        return left;
    }

    NodePtr parseTerm()
    {
        NodePtr left = parseUnary();
        while (isOp({"*", "/"})) {
            const QString op = m_tok.text;
            advance();
            left = binary(op, left, parseUnary());
        }
        return left;
    }

    NodePtr parseUnary()
    {
        Depth guard(m_depth);
        // A leading minus binds tighter than * and /, so -2 * 3 is (-2) * 3.
        if (isOp({"-"})) {
            advance();
            auto n = std::make_shared<Node>();
            n->kind = Node::Kind::Unary;
            n->op = QStringLiteral("-");
            n->args = {parseUnary()};
            return checked(std::move(n));
        }
        return parsePrimary();
    }

    NodePtr parsePrimary()
    {
        auto n = std::make_shared<Node>();
        switch (m_tok.type) {
        case Token::Type::Number:
            n->literal = ReportValue::number(m_tok.number);
            advance();
            return checked(std::move(n));
        case Token::Type::Date:
            n->literal = ReportValue::date(m_tok.number);
            advance();
            return checked(std::move(n));
        case Token::Type::Text:
            n->literal = ReportValue::text(m_tok.text);
            advance();
            return checked(std::move(n));
        case Token::Type::LParen: {
            advance();
            NodePtr inner = parseOr();
            if (m_tok.type != Token::Type::RParen)
                fail(QStringLiteral("Fehlende schließende Klammer an Stelle %1").arg(m_tok.pos));
            advance();
            // Parentheses build no node of their own; the inner tree is returned as it is.
            return inner;
        }
        case Token::Type::Name:
            break;
        default:
            unexpected();
        }
        const Token nameTok = m_tok;
        advance();
        // A name directly followed by ( is a call; its arguments are full expressions separated by
        // commas or semicolons, and f() has none.
        if (m_tok.type == Token::Type::LParen) {
            n->kind = Node::Kind::Call;
            n->name = nameTok.text;
            n->key = nameTok.text.toLower();
            advance();
            if (m_tok.type != Token::Type::RParen) {
                for (;;) {
                    n->args.append(parseOr());
                    if (m_tok.type == Token::Type::Comma) {
                        advance();
                        continue;
                    }
                    if (m_tok.type != Token::Type::RParen)
                        fail(QStringLiteral("Fehlende schließende Klammer an Stelle %1").arg(m_tok.pos));
                    break;
                }
            }
            // Consumes the closing parenthesis, which the loop above has made sure of.
            advance();
            return checked(std::move(n));
        }
        // true and false in any case become Boolean literals unless a ( follows; the length tells
        // them apart, 4 for true.
        if (nameTok.text.compare(QLatin1String("true"), Qt::CaseInsensitive) == 0
            || nameTok.text.compare(QLatin1String("false"), Qt::CaseInsensitive) == 0) {
            n->literal = ReportValue::boolean(nameTok.text.size() == 4);
            return checked(std::move(n));
        }
        // Any other name stays unresolved until evaluation asks the context for it.
        n->kind = Node::Kind::Name;
        n->name = nameTok.text;
        n->key = nameTok.text.toLower();
        return checked(std::move(n));
    }

    Lexer m_lex;
    Token m_tok;
    int m_depth = 0;
    int m_nodes = 0;
};

// Evaluates the tree recursively with no caching, so names and host functions are looked up again
// on every evaluation.
class Evaluator {
public:
    explicit Evaluator(ReportEvalContext& ctx) : m_ctx(ctx) {}

    ReportValue eval(const Node& n)
    {
        switch (n.kind) {
        case Node::Kind::Literal:
            return n.literal;
        case Node::Kind::Name: {
            ReportValue v;
            if (!m_ctx.lookupName(n.name, v))
                fail(QStringLiteral("Unbekannter Name \"%1\"").arg(n.name));
            return v;
        }
        case Node::Kind::Unary:
            return unary(n);
        case Node::Kind::Binary:
            return binaryOp(n);
        case Node::Kind::Call:
            return call(n);
        }
        return {};
    }

    bool condition(const Node& n)
    {
        const ReportValue v = eval(n);
        // No other type is converted to a Boolean, so a condition that yields the number 1 fails.
        if (v.type() != ReportValue::Type::Boolean)
            fail(QStringLiteral("Die Bedingung ergibt keinen Wahrheitswert, sondern: %1").arg(typeName(v)));
        return v.asBool();
    }

private:
    [[noreturn]] static void mismatch(const QString& op, const ReportValue& a, const ReportValue& b)
    {
        fail(QStringLiteral("Der Operator \"%1\" passt nicht zu %2 und %3").arg(op, typeName(a), typeName(b)));
    }

    static bool isNumeric(const ReportValue& v)
    {
        return v.type() == ReportValue::Type::Number || v.type() == ReportValue::Type::Date;
    }

    ReportValue unary(const Node& n)
    {
        // not requires a Boolean; minus requires a Number, so a date cannot be negated.
        if (n.op == QLatin1String("not"))
            return ReportValue::boolean(!condition(*n.args[0]));
        const ReportValue v = eval(*n.args[0]);
        if (v.type() != ReportValue::Type::Number)
            fail(QStringLiteral("Der Operator \"-\" passt nicht zu %1").arg(typeName(v)));
        return ReportValue::number(-v.asNumber());
    }

    ReportValue binaryOp(const Node& n)
    {
        const QString& op = n.op;
        // and and or short-circuit: the right side is not evaluated when the left already decides,
        // so it may hold names or calls that would fail.
        if (op == QLatin1String("and"))
            return ReportValue::boolean(condition(*n.args[0]) && condition(*n.args[1]));
        if (op == QLatin1String("or"))
            return ReportValue::boolean(condition(*n.args[0]) || condition(*n.args[1]));
        const ReportValue a = eval(*n.args[0]);
        const ReportValue b = eval(*n.args[1]);
        using T = ReportValue::Type;
        // & always joins the display texts, whatever the types.
        if (op == QLatin1String("&"))
            return ReportValue::text(a.toDisplay() + b.toDisplay());
        // + joins texts when either side is text; a date plus a number stays a date moved by that
        // number, since dates are held as numbers.
        if (op == QLatin1String("+")) {
            if (a.type() == T::Text || b.type() == T::Text)
                return ReportValue::text(a.toDisplay() + b.toDisplay());
            if (a.type() == T::Number && b.type() == T::Number)
                return ReportValue::number(a.asNumber() + b.asNumber());
            if ((a.type() == T::Date && b.type() == T::Number) || (a.type() == T::Number && b.type() == T::Date))
                return ReportValue::date(a.asNumber() + b.asNumber());
            mismatch(op, a, b);
        }
        if (op == QLatin1String("-")) {
            if (a.type() == T::Number && b.type() == T::Number)
                return ReportValue::number(a.asNumber() - b.asNumber());
            if (a.type() == T::Date && b.type() == T::Number)
                return ReportValue::date(a.asNumber() - b.asNumber());
            // Date minus date gives their distance as a plain number.
            if (a.type() == T::Date && b.type() == T::Date)
                return ReportValue::number(a.asNumber() - b.asNumber());
            mismatch(op, a, b);
        }
        if (op == QLatin1String("*") || op == QLatin1String("/")) {
            if (a.type() != T::Number || b.type() != T::Number)
                mismatch(op, a, b);
            if (op == QLatin1String("*"))
                return ReportValue::number(a.asNumber() * b.asNumber());
            // Division by exactly zero fails instead of yielding infinity.
            if (b.asNumber() == 0.0)
                fail(QStringLiteral("Division durch Null"));
            return ReportValue::number(a.asNumber() / b.asNumber());
        }
        return compare(op, a, b);
    }

    // Numbers and dates compare with each other numerically, texts through QString::compare, and
    // Booleans only with = and <>, so true < false is a mismatch.
    ReportValue compare(const QString& op, const ReportValue& a, const ReportValue& b)
    {
        using T = ReportValue::Type;
        int c = 0;
        if (isNumeric(a) && isNumeric(b))
            c = a.asNumber() < b.asNumber() ? -1 : (a.asNumber() > b.asNumber() ? 1 : 0);
        else if (a.type() == T::Text && b.type() == T::Text)
            c = a.asText().compare(b.asText());
        else if (a.type() == T::Boolean && b.type() == T::Boolean && (op == QLatin1String("=") || op == QLatin1String("<>")))
            c = a.asBool() == b.asBool() ? 0 : 1;
        else
            mismatch(op, a, b);
        if (op == QLatin1String("=")) return ReportValue::boolean(c == 0);
        if (op == QLatin1String("<>")) return ReportValue::boolean(c != 0);
        if (op == QLatin1String("<")) return ReportValue::boolean(c < 0);
        if (op == QLatin1String(">")) return ReportValue::boolean(c > 0);
        if (op == QLatin1String("<=")) return ReportValue::boolean(c <= 0);
        // Only >= is left here, since the parser produces no other comparison operator.
        return ReportValue::boolean(c >= 0);
    }

    void arity(const Node& n, int min, int max)
    {
        const int count = n.args.size();
        if (count >= min && count <= max)
            return;
        if (min == max)
            fail(QStringLiteral("Die Funktion \"%1\" erwartet %2 Argumente, nicht %3").arg(n.name).arg(min).arg(count));
        fail(QStringLiteral("Die Funktion \"%1\" erwartet %2 bis %3 Argumente, nicht %4").arg(n.name).arg(min).arg(max).arg(count));
    }

    // Accepts a date as a number too, so date functions take either.
    double numberArg(const Node& n, int i)
    {
        const ReportValue v = eval(*n.args[i]);
        if (v.type() != ReportValue::Type::Number && v.type() != ReportValue::Type::Date)
            fail(QStringLiteral("Die Funktion \"%1\" erwartet als Argument %2 eine Zahl, nicht %3").arg(n.name).arg(i + 1).arg(typeName(v)));
        return v.asNumber();
    }

    // Any type is accepted and turned into its display text.
    QString textArg(const Node& n, int i) { return eval(*n.args[i]).toDisplay(); }

    ReportValue call(const Node& n)
    {
        // Built-in functions match on the lower-case key, so IF and If work; every other name goes
        // to the host.
        const QString& f = n.key;
        if (f == QLatin1String("if")) {
            arity(n, 3, 3);
            // Only the chosen branch is evaluated.
            return condition(*n.args[0]) ? eval(*n.args[1]) : eval(*n.args[2]);
        }
        if (f == QLatin1String("trim")) {
            arity(n, 1, 1);
            return ReportValue::text(Trim(textArg(n, 0)));
        }
        if (f == QLatin1String("empty")) {
            arity(n, 1, 1);
            return ReportValue::boolean(Trim(textArg(n, 0)).isEmpty());
        }
        if (f == QLatin1String("str")) {
            arity(n, 1, 1);
            return ReportValue::text(textArg(n, 0));
        }
        if (f == QLatin1String("formatdate")) {
            arity(n, 1, 2);
            const double d = numberArg(n, 0);
            // A zero date formats as empty text.
            if (d == 0.0)
                return ReportValue::text({});
            const QString format = n.args.size() > 1 ? textArg(n, 1) : QStringLiteral("dd.mm.yyyy");
            return ReportValue::text(FormatDateTime(format, d));
        }
        if (f == QLatin1String("formatnumber")) {
            arity(n, 2, 2);
            return ReportValue::text(FormatFloat(textArg(n, 1), numberArg(n, 0)));
        }
        if (f == QLatin1String("money")) {
            arity(n, 1, 1);
            return ReportValue::text(Format(QStringLiteral("%m"), {numberArg(n, 0)}));
        }
        if (f == QLatin1String("round")) {
            arity(n, 1, 2);
            const double v = numberArg(n, 0);
            const double digits = n.args.size() > 1 ? numberArg(n, 1) : 0.0;
            // Digits must be a whole number from 0 to 10; RoundTo gets the negated count, so
            // Round(x, 2) calls RoundTo(x, -2).
            if (digits != std::floor(digits) || digits < 0 || digits > 10)
                fail(QStringLiteral("Die Funktion \"Round\" erwartet 0 bis 10 Nachkommastellen"));
            return ReportValue::number(RoundTo(v, -static_cast<int>(digits)));
        }
        if (f == QLatin1String("page")) {
            arity(n, 0, 0);
            return ReportValue::number(m_ctx.pageNumber());
        }
        if (f == QLatin1String("pages")) {
            arity(n, 0, 0);
            // A page count of zero or less means it is not known in this context.
            if (m_ctx.pageCount() <= 0)
                fail(QStringLiteral("Die Zahl der Seiten ist erst im Seitenkopf und Seitenfuß bekannt"));
            return ReportValue::number(m_ctx.pageCount());
        }
        // Host function arguments are all evaluated first, left to right, before the host sees
        // them.
        QList<ReportValue> args;
        args.reserve(n.args.size());
        for (const auto& a : n.args)
            args.append(eval(*a));
        ReportValue out;
        if (!m_ctx.callHost(n.name, args, out))
            fail(QStringLiteral("Unbekannte Funktion \"%1\"").arg(n.name));
        return out;
    }

    ReportEvalContext& m_ctx;
};

// Collects names as written, case kept, from the whole tree, including those inside call
// arguments; function names themselves are not collected.
void collect(const Node& n, QSet<QString>& names)
{
    if (n.kind == Node::Kind::Name)
        names.insert(n.name);
    for (const auto& a : n.args)
        collect(*a, names);
}

} // namespace

ReportExpression ReportExpression::parse(const QString& source)
{
    ReportExpression e;
    e.m_source = source;
    // A source of only whitespace leaves m_root empty; syntax errors throw from here.
    if (!source.trimmed().isEmpty())
        e.m_root = Parser(source).parseAll();
    return e;
}

ReportValue ReportExpression::evaluate(ReportEvalContext& context) const
{
    if (!m_root)
        return ReportValue::text({});
    return Evaluator(context).eval(*m_root);
}

bool ReportExpression::evaluateCondition(ReportEvalContext& context) const
{
    if (!m_root)
        return true;
    return Evaluator(context).condition(*m_root);
}

void ReportExpression::collectNames(QSet<QString>& names) const
{
    if (m_root)
        collect(*m_root, names);
}
