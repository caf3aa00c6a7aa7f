// Expressions of report files: what they compute, and that bad ones give German
// messages instead of crashing.
#include "QStringPrint.h"
#include "ReportError.h"
#include "ReportExpression.h"
#include "SysUtils.h"

#include <QHash>
#include <gtest/gtest.h>

namespace {

// A ReportEvalContext with a fixed set of values, so every table case sees the same data. Names
// are matched after lower-casing, only the host function Lookup is known, and the page is always 2
// of 5.
class FixedContext : public ReportEvalContext {
public:
    FixedContext()
    {
        // Keys are stored in lower case because lookupName lower-cases the asked name before
        // searching; a key with a capital letter could never be found.
        m_values.insert("kunde.knd_nr_", ReportValue::number(17));
        m_values.insert("kunde.name1", ReportValue::text("  Müller  "));
        m_values.insert("kunde.firma", ReportValue::text(""));
        m_values.insert("kopf.datum", ReportValue::date(EncodeDate(2012, 5, 1)));
        // A date of 0 is the empty date: the table expects Kopf.Leer to display as "" and
        // Empty(Kopf.Leer) to be Ja.
        m_values.insert("kopf.leer", ReportValue::date(0));
        m_values.insert("position.betrag", ReportValue::number(1234.5));
        m_values.insert("position.menge", ReportValue::number(3));
        m_values.insert("einstellungen.nettopreise", ReportValue::boolean(true));
        // A date value of 0.5 is half a day with no calendar part, so the table expects it to
        // display as the time "12:00:00" alone.
        m_values.insert("einstellungen.checkinzeit", ReportValue::date(0.5));
    }
    bool lookupName(const QString& name, ReportValue& out) override
    {
        // Lower-casing here is what lets "KUNDE.Knd_Nr_" and "kunde.KND_NR_" both reach the key
        // "kunde.knd_nr_".
        auto it = m_values.constFind(name.toLower());
        // Returning false leaves the name unknown to the evaluator, which the table expects to
        // surface as "Unbekannter Name".
        if (it == m_values.constEnd())
            return false;
        out = *it;
        return true;
    }
    // Only Lookup is answered, in any case, so "lookup(\"x\")" gives "[x]". Any other name returns
    // false, which the table expects as "Unbekannte Funktion". The arguments are joined by their
    // display text, so KUNDE.Knd_Nr_ arrives as "17".
    bool callHost(const QString& name, const QList<ReportValue>& args, ReportValue& out) override
    {
        if (name.compare("Lookup", Qt::CaseInsensitive) != 0)
            return false;
        QStringList parts;
        for (const ReportValue& a : args)
            parts << a.toDisplay();
        // Throwing from the host lets the table check that an error raised by the calling program
        // reaches the caller with its own text.
        if (parts.value(0) == "FEHLT")
            throw EReportError("Tabelle FEHLT nicht gefunden");
        out = ReportValue::text("[" + parts.join('|') + "]");
        return true;
    }
    // Fixed numbers, so "Page() & \"/\" & Pages()" gives "2/5".
    int pageNumber() const override { return 2; }
    int pageCount() const override { return 5; }

private:
    QHash<QString, ReportValue> m_values;
};

struct Case {
    const char* source;
    // isError decides how expected is compared: exactly for results, as a substring for messages.
    const char* expected;  // display text of the result, or a part of the error message
    bool isError;
};

// Each call parses and evaluates in a fresh context. On EReportError it returns the message with
// failed set; any other exception escapes and fails the test.
QString run(const QString& source, bool& failed)
{
    failed = false;
    try {
        FixedContext ctx;
        return ReportExpression::parse(source).evaluate(ctx).toDisplay();
    } catch (const EReportError& e) {
        failed = true;
        return e.Message();
    }
}

// Some rows show evaluation order. "not (1 > 2) or 1 / 0 = 1" gives Ja with no division error, so
// the right side of or is not evaluated once the left is true. If evaluates only the chosen
// branch. Date minus date gives days (30), while date minus number gives a date, so 1.5 reaches
// noon of 29.04.
const Case kCases[] = {
    // names, without regard to case
    {"KUNDE.Knd_Nr_", "17", false},
    {"kunde.KND_NR_", "17", false},
    {"Kopf.Datum", "01.05.2012", false},
    {"Kopf.Leer", "", false},
    {"Einstellungen.CheckInZeit", "12:00:00", false},
    {"Einstellungen.Nettopreise", "Ja", false},
    // literals
    {"\"Text mit \"\"Anführung\"\"\"", "Text mit \"Anführung\"", false},
    {"'einfach'", "einfach", false},
    {"12.5", "12,5", false},
    {"#2012-01-01#", "01.01.2012", false},
    {"#24.12.2012#", "24.12.2012", false},
    {"true", "Ja", false},
    {"FALSE", "Nein", false},
    // arithmetic and precedence
    {"1 + 2 * 3", "7", false},
    {"(1 + 2) * 3", "9", false},
    {"-Position.Menge + 1", "-2", false},
    {"Position.Betrag / 2", "617,25", false},
    {"Kopf.Datum + 1", "02.05.2012", false},
    {"Kopf.Datum - #2012-04-01#", "30", false},
    {"Kopf.Datum - 1", "30.04.2012", false},
    {"Kopf.Datum - 1.5", "29.04.2012 12:00:00", false},
    // concatenation
    {"\"Nr. \" & KUNDE.Knd_Nr_", "Nr. 17", false},
    {"\"Nr. \" + KUNDE.Knd_Nr_", "Nr. 17", false},
    {"\"am \" & Kopf.Datum", "am 01.05.2012", false},
    // comparison and logic
    {"KUNDE.Knd_Nr_ = 17", "Ja", false},
    {"KUNDE.Knd_Nr_ <> 17", "Nein", false},
    {"\"a\" < \"b\" and 2 >= 2", "Ja", false},
    {"not (1 > 2) or 1 / 0 = 1", "Ja", false},
    {"Kopf.Datum > #2012-04-30#", "Ja", false},
    {"2 <= 2", "Ja", false},
    {"2 >= 2", "Ja", false},
    {"3 <= 2", "Nein", false},
    {"2 >= 3", "Nein", false},
    {"\"b\" <= \"b\" and \"b\" >= \"b\"", "Ja", false},
    {"Kopf.Datum <= #01.05.2012# and Kopf.Datum >= #2012-05-01#", "Ja", false},
    // conditional, trim, empty
    {"If(Empty(KUNDE.Firma), Trim(KUNDE.Name1), KUNDE.Firma)", "Müller", false},
    {"If(KUNDE.Knd_Nr_ > 10, \"groß\", 1 / 0)", "groß", false},
    {"Empty(Kopf.Leer)", "Ja", false},
    {"Empty(\"  \")", "Ja", false},
    {"Str(Position.Betrag)", "1234,5", false},
    // formatting
    {"FormatDate(Kopf.Datum, \"dddd, d. mmmm yyyy\")", "Dienstag, 1. Mai 2012", false},
    {"FormatDate(Kopf.Datum)", "01.05.2012", false},
    {"FormatDate(Kopf.Leer)", "", false},
    {"FormatNumber(Position.Betrag, \"#,##0.00\")", "1.234,50", false},
    {"Money(Position.Betrag)", "1.234,50 €", false},
    {"Round(2.5)", "2", false},
    {"Round(2.7)", "3", false},
    {"Round(1.236, 2)", "1,24", false},
    {"Round(-2.7)", "-3", false},
    {"Round(1.005, 2)", "1", false},
    {"Page() & \"/\" & Pages()", "2/5", false},
    // functions of the calling program
    {"Lookup(\"KUNDE.DB\", \"Name1\", \"Nummer\", KUNDE.Knd_Nr_)", "[KUNDE.DB|Name1|Nummer|17]", false},
    {"lookup(\"x\")", "[x]", false},
    // bad expressions
    {"KUNDE.Unbekannt", "Unbekannter Name \"KUNDE.Unbekannt\"", true},
    {"Suche(1)", "Unbekannte Funktion \"Suche\"", true},
    {"Lookup(\"FEHLT\")", "Tabelle FEHLT nicht gefunden", true},
    {"1 +", "Unerwartetes Ende des Ausdrucks", true},
    {"(1 + 2", "Fehlende schließende Klammer", true},
    {"\"offen", "Text ohne schließendes Anführungszeichen", true},
    {"1 2", "Unerwartetes \"Wert\" an Stelle 3", true},
    {"1 ? 2", "Unerwartetes Zeichen \"?\" an Stelle 3", true},
    {"#31.02.2012#", "Ungültiges Datum \"31.02.2012\"", true},
    {"1 / 0", "Division durch Null", true},
    {"\"a\" * 2", "Der Operator \"*\" passt nicht zu Text und Zahl", true},
    {"Kopf.Datum = \"x\"", "Der Operator \"=\" passt nicht zu Datum und Text", true},
    {"If(1, 2, 3)", "keinen Wahrheitswert", true},
    {"not 1", "keinen Wahrheitswert", true},
    {"-\"x\"", "Der Operator \"-\" passt nicht zu Text", true},
    {"Trim()", "Die Funktion \"Trim\" erwartet 1 Argumente, nicht 0", true},
    {"FormatDate(\"x\")", "erwartet als Argument 1 eine Zahl, nicht Text", true},
    {"Round(1, 1.5)", "0 bis 10 Nachkommastellen", true},
    {"If(true, 1", "Fehlende schließende Klammer", true},
};

// A failure must match isError before the text is judged. Error messages only need to contain the
// expected part, so wording around it may change; results must match exactly.
TEST(ReportExpression, TableOfCases)
{
    for (const Case& c : kCases) {
        bool failed = false;
        const QString result = run(QString::fromUtf8(c.source), failed);
        // The trace is set after run so that it labels the expectations below with the source; a
        // crash inside run would not be labelled.
        SCOPED_TRACE(c.source);
        EXPECT_EQ(failed, c.isError) << result.toStdString();
        if (c.isError)
            EXPECT_TRUE(result.contains(QString::fromUtf8(c.expected))) << result.toStdString();
        else
            EXPECT_EQ(result, QString::fromUtf8(c.expected));
    }
}

TEST(ReportExpression, DeepNestingIsRefusedNotCrashed)
{
    bool failed = false;
    // 100000 nested parentheses must end in an EReportError naming the depth, not in a stack
    // overflow.
    const QString message = run(QString(100000, '(') + "1" + QString(100000, ')'), failed);
    EXPECT_TRUE(failed);
    EXPECT_TRUE(message.contains("zu tief verschachtelt")) << message.toStdString();
    // 100000 unary minus signs nest just as deeply. Only the failure is checked here, not its
    // wording.
    run(QString(100000, '-') + "1", failed);
    EXPECT_TRUE(failed);
}

// The loops of the parser build a chain as deep as it has operands; evaluating and freeing
// it would recurse as deep. A long chain is refused, one of sensible length computes.
TEST(ReportExpression, LongChainsAreBoundedNotCrashed)
{
    // chain(3, " & ") gives "x" & "x" & "x", each operand a text literal.
    const auto chain = [](int operands, const char* op) {
        QStringList parts;
        for (int i = 0; i < operands; ++i)
            parts << "\"x\"";
        return parts.join(QString::fromLatin1(op));
    };
    bool failed = false;
    // 400 operands still evaluate, concatenating to 400 x's.
    EXPECT_EQ(run(chain(400, " & "), failed), QString(400, 'x'));
    EXPECT_FALSE(failed);
    // The same limit must hold for concatenation, addition and comparison chains alike.
    for (const char* op : {" & ", " + ", " = "}) {
        SCOPED_TRACE(op);
        const QString message = run(chain(200000, op), failed);
        EXPECT_TRUE(failed);
        EXPECT_TRUE(message.contains("zu tief verschachtelt")) << message.toStdString();
    }
    // 5000 operands are already refused, so the bound lies between 400 and 5000.
    run(chain(5000, " & "), failed);
    EXPECT_TRUE(failed);
    // 100000 nested not operators form a deep unary chain rather than a binary one.
    QString notChain = "1";
    for (int i = 0; i < 100000; ++i)
        notChain = "not " + notChain;
    run(notChain, failed);
    EXPECT_TRUE(failed);
    // Wide instead of deep: too many parts in all.
    const QString message = run("Lookup(" + chain(20000, ", ") + ")", failed);
    EXPECT_TRUE(failed);
    EXPECT_TRUE(message.contains("zu lang")) << message.toStdString();
}

TEST(ReportExpression, CollectsTheNamesItUses)
{
    QSet<QString> names;
    // Only data names are collected, in the spelling written: the function names If, Empty, Lookup
    // and Page and the text literal "K" are left out.
    ReportExpression::parse("If(Empty(KUNDE.Firma), Lookup(\"K\", Kopf.Nr), Summe.Betrag) & Page()").collectNames(names);
    EXPECT_EQ(names, (QSet<QString>{"KUNDE.Firma", "Kopf.Nr", "Summe.Betrag"}));
}

TEST(ReportExpression, EmptyExpressionIsEmptyTextAndTrueCondition)
{
    FixedContext ctx;
    // An expression of spaces counts as empty. Its text is empty and its condition is true, so an
    // empty condition excludes nothing.
    const ReportExpression e = ReportExpression::parse("   ");
    EXPECT_TRUE(e.isEmpty());
    EXPECT_EQ(e.evaluate(ctx).toDisplay(), QString());
    EXPECT_TRUE(e.evaluateCondition(ctx));
}

} // namespace
