/*
 * Tests German text helpers: trimming, case-insensitive comparison with rules for umlauts and
 * special letters, case mapping, and quoting. AnsiCompareText is checked against
 * CompareTextGermanUtf8, which compares raw UTF-8 bytes, so that an in-memory sort and the
 * dataset's collation give one order. The sign helper reduces comparison results to -1, 0 or 1,
 * because the tests fix only the sign of a result.
 */
#include "QStringPrint.h"
#include "SysUtils.h"

#include <QStringList>
#include <algorithm>
#include <gtest/gtest.h>

namespace {

int sign(int v)
{
    return v < 0 ? -1 : (v > 0 ? 1 : 0);
}

TEST(Strings, TrimRemovesBlanksAndControlCharacters)
{
    const QString s = QStringLiteral(" \t abc \r\n");
    EXPECT_EQ(Trim(s), QStringLiteral("abc"));
    EXPECT_EQ(TrimLeft(s), QStringLiteral("abc \r\n"));
    EXPECT_EQ(TrimRight(s), QStringLiteral(" \t abc"));
    // Control characters below the blank are trimmed as blanks: \x01 and \x1f go and the inner
    // blank stays.
    EXPECT_EQ(Trim(QString::fromLatin1("\x01" "a b\x1f")), QStringLiteral("a b"));
    // Both an all-blank string and a null string come back as a null QString.
    EXPECT_EQ(Trim(QStringLiteral("   ")), QString());
    EXPECT_EQ(Trim(QString()), QString());
    EXPECT_EQ(Trim(QStringLiteral("\u00A0x\u00A0")), QStringLiteral("\u00A0x\u00A0")); // only chars up to the blank
}

TEST(Strings, AnsiCompareTextIsGermanAndCaseInsensitive)
{
    // An umlaut compares as its base letter, and the mark counts only on a tie: "Äpfel" is after
    // "apfel" but before "Apfelz". ü is not spelled as ue, so "Müller" sorts after "Mueller". ß
    // ties with ss and loses the tie, yet sorts before "Strasse1".
    const struct {
        const char* a;
        const char* b;
        int expected;
    } cases[] = {
        {"abc", "ABC", 0},        {"ÄPFEL", "äpfel", 0},     {"a", "b", -1},
        {"Äpfel", "apfel", 1},    {"Äpfel", "Apfelz", -1},   {"Äb", "Ac", -1},
        {"Ärger", "Bäcker", -1},  {"Öl", "Ol", 1},           {"Öl", "Om", -1},
        {"Müller", "Mueller", 1}, {"Müller", "Mullerz", -1}, {"Straße", "STRASSE", 1},
        {"Straße", "Strasse1", -1}, {"zebra", "Äpfel", 1},   {"", "a", -1},
        {"Übel", "ubel", 1},      {"übel", "Uhr", -1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.a) + " / " + c.b);
        const QString a = QString::fromUtf8(c.a), b = QString::fromUtf8(c.b);
        EXPECT_EQ(sign(AnsiCompareText(a, b)), c.expected);
        // Swapping the arguments must flip the sign; std::sort needs that antisymmetry.
        EXPECT_EQ(sign(AnsiCompareText(b, a)), -c.expected);
    }

    QStringList names = {"Bach", "Ärger", "Arm", "Apfel", "Zorn", "ähnlich", "Ahorn"};
    std::sort(names.begin(), names.end(), [](const QString& a, const QString& b) { return AnsiCompareText(a, b) < 0; });
    // At the second letter h is before o, so "ähnlich" comes before "Ahorn"; "Ärger" falls between
    // "Apfel" and "Arm" because g is before m.
    EXPECT_EQ(names, QStringList({"ähnlich", "Ahorn", "Apfel", "Ärger", "Arm", "Bach", "Zorn"}));
}

int compareUtf8(const QString& a, const QString& b)
{
    const QByteArray ua = a.toUtf8(), ub = b.toUtf8();
    // Lengths are byte counts of the UTF-8 text, not character counts: "Łódź" is four characters
    // but seven bytes.
    return CompareTextGermanUtf8(reinterpret_cast<const unsigned char*>(ua.constData()), static_cast<int>(ua.size()),
                                 reinterpret_cast<const unsigned char*>(ub.constData()), static_cast<int>(ub.size()));
}

// The dataset's collation (on UTF-8) and AnsiCompareText follow one rule, so a
// sorted list and the index order agree, also for letters without a decomposition.
TEST(Strings, CollationAndAnsiCompareTextAgreeOnEveryLetter)
{
    // Letters without a decomposition map to plain spellings (Æ to ae, Ø to o, Þ to t, Ł to l, Đ
    // to d, Œ to oe, ß to ss), and on a tie the plain spelling comes first. Case never counts.
    const struct {
        const char* a;
        const char* b;
        int expected;
        const char* why;
    } cases[] = {
        {"Æble", "Aeble", 1, "Æ is ae; the plain letters first"},
        {"Æble", "Afrika", -1, "Æ is ae, before af"},
        {"Ærø", "Zebra", -1, "Æ no longer sorts after Z"},
        {"Øresund", "Oslo", -1, "Ø is o"},
        {"Øresund", "Zürich", -1, "Ø no longer sorts after Z"},
        {"Þór", "Tor", 1, "Þ is t; the plain letter first"},
        {"Þór", "Tosa", -1, "Þ is t"},
        {"Łódź", "Lodz", 1, "Ł is l; the plain letters first"},
        {"Łódź", "Lübeck", -1, "Ł is l"},
        {"Łódź", "Zagreb", -1, "Ł no longer sorts after Z"},
        {"Đakovo", "Dakar", 1, "Đ is d"},
        {"đakovo", "Zagreb", -1, "đ no longer sorts after Z"},
        {"Œuvre", "Oeuvre", 1, "Œ is oe; the plain letters first"},
        {"œuvre", "Ofen", -1, "Œ is oe, before of"},
        {"Straße", "Strasse", 1, "ß is ss; the plain letters first"},
        {"Šimon", "Simon", 1, "a decomposed accent counts only on a tie"},
        {"Müller", "MÜLLER", 0, "case never counts"},
        {"ÆBLE", "æble", 0, "case never counts"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.why);
        const QString a = QString::fromUtf8(c.a), b = QString::fromUtf8(c.b);
        EXPECT_EQ(AnsiCompareText(a, b), c.expected);
        EXPECT_EQ(AnsiCompareText(b, a), -c.expected);
        EXPECT_EQ(sign(compareUtf8(a, b)), c.expected);
        EXPECT_EQ(sign(compareUtf8(b, a)), -c.expected);
    }

    const QStringList expected = {"Aeble", "Æble", "Dakar", "Đakovo", "Łódź", "Lübeck", "Øresund", "Oslo", "Þór", "Tosa", "Zagreb"};
    QStringList names = expected;
    std::reverse(names.begin(), names.end());
    std::sort(names.begin(), names.end(), [](const QString& a, const QString& b) { return AnsiCompareText(a, b) < 0; });
    EXPECT_EQ(names, expected);
    // compareUtf8(b, a) < 0 sorts descending; reversing then gives ascending order, which must
    // match the AnsiCompareText sort.
    std::sort(names.begin(), names.end(), [](const QString& a, const QString& b) { return compareUtf8(b, a) < 0; });
    std::reverse(names.begin(), names.end());
    EXPECT_EQ(names, expected);
}

TEST(Strings, SameTextAndCase)
{
    EXPECT_TRUE(SameText(QStringLiteral("abc"), QStringLiteral("ABC")));
    EXPECT_TRUE(SameText(QStringLiteral("Ä"), QStringLiteral("ä")));
    // SameText ignores case only: a and ä, or ss and ß, differ even though they tie in comparison.
    // AnsiUpperCase expands ß to SS.
    EXPECT_FALSE(SameText(QStringLiteral("a"), QStringLiteral("ä")));
    EXPECT_FALSE(SameText(QStringLiteral("ss"), QStringLiteral("ß")));
    EXPECT_EQ(AnsiUpperCase(QStringLiteral("grüße")), QStringLiteral("GRÜSSE"));
    EXPECT_EQ(AnsiLowerCase(QStringLiteral("ÄÖÜ")), QStringLiteral("äöü"));
}

TEST(Strings, QuotingAndDequoting)
{
    // Embedded quotes are doubled and the text is framed by one quote on each side.
    EXPECT_EQ(QuotedStr(QStringLiteral("O'Neil")), QStringLiteral("'O''Neil'"));
    EXPECT_EQ(QuotedStr(QString()), QStringLiteral("''"));
    // Text that does not start with the quote comes back unchanged, and so does an unclosed one.
    // Text after the closing quote is dropped, so "\"a\"b" gives "a", and a doubled quote becomes
    // a single one.
    const struct {
        const char* text;
        char quote;
        const char* expected;
    } cases[] = {
        {"'O''Neil'", '\'', "O'Neil"},
        {"\"C:/Daten/\"", '"', "C:/Daten/"},
        {"abc", '"', "abc"},
        {"\"abc", '"', "\"abc"},
        {"\"\"", '"', ""},
        {"\"a\"b", '"', "a"},
        {"'abc'", '"', "'abc'"},
        {"", '"', ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(AnsiDequotedStr(QString::fromUtf8(c.text), QLatin1Char(c.quote)), QString::fromUtf8(c.expected));
    }
    // Dequoting undoes QuotedStr, including the doubled apostrophe.
    EXPECT_EQ(AnsiDequotedStr(QuotedStr(QStringLiteral("it's")), QLatin1Char('\'')), QStringLiteral("it's"));
}

} // namespace
