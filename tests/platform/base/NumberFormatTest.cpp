/*
 * Tests number formatting and reading under the German FormatSettings: Format's printf-like
 * specifiers, FormatFloat patterns, FloatToStr, StrToFloat and StrToInt with their Try and Def
 * variants, and the rounding functions. The Numbers fixture resets FormatSettings after each test,
 * because several tests change the currency or separator fields. errorText turns an EConvertError
 * into its message, and expectFormatted sends each table row to Format or to FormatFloat. The
 * rounding tests pin down which rule each function follows: printing rounds the 18-digit decimal
 * value half away from zero, while Round, RoundToDecimals and RoundToCent round the binary value,
 * taking an exact half to the even neighbour.
 */
#include "QStringPrint.h"
#include "SysUtils.h"
#include "Exceptions.h"

#include <cmath>
#include <gtest/gtest.h>
#include <limits>

namespace {

class Numbers : public ::testing::Test {
protected:
    // FormatSettings() is process-wide, so a currency or separator change must not reach the next
    // test.
    void TearDown() override { FormatSettings() = TFormatSettings(); }
};

// Only EConvertError is caught; any other exception passes through fn's caller unchanged.
template <typename Fn>
QString errorText(Fn fn)
{
    try {
        fn();
    } catch (const EConvertError& e) {
        return e.Message();
    }
    return QStringLiteral("<no error>");
}

struct FormatCase {
    const char* format;
    // The QVariant type of each argument decides which specifiers accept it, as the mismatch test
    // shows.
    QVariantList args;
    const char* expected;
};

TEST_F(Numbers, FormatSpecifiers)
{
    // %d takes int, long long and unsigned, and its precision pads zeros after the sign. %u and %x
    // print a negative int as its 32-bit pattern, -1 giving 4294967295 or FFFFFFFF. %.2s cuts the
    // text. %f defaults to two decimals and prints no sign when the value rounds to zero. %n
    // groups with ".", and %m appends " €". "N:" picks an argument by index, and a plain specifier
    // after it takes the next one. Upper-case letters work too.
    const FormatCase cases[] = {
        {"%d", {42}, "42"},
        {"%d", {-7}, "-7"},
        {"%d", {qlonglong(1234567890123)}, "1234567890123"},
        {"%d", {4000000000u}, "4000000000"},
        {"%5d|", {42}, "   42|"},
        {"%-5d|", {42}, "42   |"},
        {"%.3d", {7}, "007"},
        {"%.3d", {-7}, "-007"},
        {"%u", {-1}, "4294967295"},
        {"%x", {255}, "FF"},
        {"%.4x", {255}, "00FF"},
        {"%x", {-1}, "FFFFFFFF"},
        {"%s", {QStringLiteral("abc")}, "abc"},
        {"%-10s|", {QStringLiteral("abc")}, "abc       |"},
        {"%10s|", {QStringLiteral("abc")}, "       abc|"},
        {"%.2s", {QStringLiteral("abc")}, "ab"},
        {"%s", {QChar('x')}, "x"},
        {"%.2f", {1234.5}, "1234,50"},
        {"%f", {2.0}, "2,00"},
        {"%5.2f", {3.14159}, " 3,14"},
        {"%.0f", {2.5}, "3"},
        {"%.2f", {-0.001}, "0,00"},
        {"%.2f", {-1.499}, "-1,50"},
        {"%.0n", {1234.0}, "1.234"},
        {"%n", {1234567.891}, "1.234.567,89"},
        {"%.2n", {-1234.5}, "-1.234,50"},
        {"%.0n", {999.5}, "1.000"},
        {"%m", {1234.5}, "1.234,50 €"},
        {"%m", {-1234.5}, "-1.234,50 €"},
        {"%m", {0.0}, "0,00 €"},
        {"%.0m", {5.0}, "5 €"},
        {"%e", {1234.5}, "1,23450000000000E+003"},
        {"%.3e", {-0.000123}, "-1,23E-004"},
        {"%g", {0.5}, "0,5"},
        {"%g", {1e20}, "1E20"},
        {"%.3g", {1234.0}, "1,23E3"},
        {"%1:s %0:s", {QStringLiteral("a"), QStringLiteral("b")}, "b a"},
        {"%0:s %s", {QStringLiteral("a"), QStringLiteral("b")}, "a b"},
        {"%0:s-%0:s", {QStringLiteral("x")}, "x-x"},
        {"%0:-4s|", {QStringLiteral("x")}, "x   |"},
        {"%d (%.2f %%)", {1, 19.0}, "1 (19,00 %)"},
        {"100%%", {}, "100%"},
        {"Tolvex Hotel Basic %s.pdf", {QStringLiteral("2012")}, "Tolvex Hotel Basic 2012.pdf"},
        {"%S %D", {QStringLiteral("x"), 3}, "x 3"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.format);
        EXPECT_EQ(Format(QString::fromUtf8(c.format), c.args), QString::fromUtf8(c.expected));
    }
    EXPECT_EQ(Format(QStringLiteral("%d/%s"), {5, QStringLiteral("b")}), QStringLiteral("5/b"));
}

// Each row raises EConvertError: a value of the wrong type (a float for %d, an int for %f or %s, a
// bool for %m), too few arguments, an index beyond the list, a lone "%", an unknown letter, or a
// width with no type.
TEST_F(Numbers, FormatMismatchesRaise)
{
    const FormatCase bad[] = {
        {"%d", {1.5}, nullptr},          {"%f", {1}, nullptr},       {"%s", {1}, nullptr},
        {"%d", {QStringLiteral("x")}, nullptr}, {"%d", {}, nullptr}, {"%1:s", {QStringLiteral("a")}, nullptr},
        {"%", {}, nullptr},              {"%y", {1}, nullptr},       {"%5", {1}, nullptr},
        {"%d %d", {1}, nullptr},         {"%m", {true}, nullptr},
    };
    for (const auto& c : bad) {
        SCOPED_TRACE(c.format);
        EXPECT_THROW(Format(QString::fromUtf8(c.format), c.args), EConvertError);
    }
    EXPECT_EQ(errorText([] { Format(QStringLiteral("%d"), {QStringLiteral("x")}); }),
              QStringLiteral("Format '%d' ungültig oder nicht kompatibel mit Argument"));
    // The two messages tell a type mismatch apart from a missing argument.
    EXPECT_EQ(errorText([] { Format(QStringLiteral("%d"), QVariantList()); }), QStringLiteral("Kein Argument für Format '%d'"));
}

TEST_F(Numbers, MoneyFollowsTheCurrencySettings)
{
    FormatSettings().CurrencyString = QStringLiteral("DM");
    // With these settings the symbol comes before the amount with no blank, and negatives go in
    // parentheses: -2 gives "(DM2,00)". CurrencyDecimals 0 then turns 2.4 into "DM2".
    FormatSettings().CurrencyFormat = 0;
    FormatSettings().NegCurrFormat = 0;
    EXPECT_EQ(Format(QStringLiteral("%m"), {1234.5}), QStringLiteral("DM1.234,50"));
    EXPECT_EQ(Format(QStringLiteral("%m"), {-2.0}), QStringLiteral("(DM2,00)"));
    FormatSettings().CurrencyDecimals = 0;
    EXPECT_EQ(Format(QStringLiteral("%m"), {2.4}), QStringLiteral("DM2"));
}

struct FloatCase {
    const char* format;
    double value;
    const char* expected;
};

TEST_F(Numbers, FormatFloatPatterns)
{
    // A "," anywhere in the integer part turns on grouping. 0 forces a digit, while # prints only
    // a needed one, so "#.##" gives ",5" for 0.5. ";" splits positive;negative;zero sections, and
    // the zero section also takes values that round to zero, such as 0.001 giving "null". An empty
    // negative section reuses the first one with a minus sign. Quoted text keeps its ";". An empty
    // pattern prints as FloatToStr does, and 1e20 falls back to "1E20".
    const FloatCase cases[] = {
        {"#,##0.00", 1234.5, "1.234,50"},
        {"#,##0.00", 0, "0,00"},
        {"#,##0.00", -1234567.891, "-1.234.567,89"},
        {"0.00", 1234.5, "1234,50"},
        {"0.00", 0.005, "0,01"},
        {"0.00", -0.004, "0,00"},
        {"#,##0", 1234567, "1.234.567"},
        {"#,##0", 999.5, "1.000"},
        {"#,##0", 0.4, "0"},
        {"#,##0", -1000, "-1.000"},
        {"0", 2.5, "3"},
        {"0", -2.5, "-3"},
        {"0", 123456789, "123456789"},
        {"000", 7, "007"},
        {"0.##", 5, "5"},
        {"0.##", 5.1, "5,1"},
        {"0.##", 5.126, "5,13"},
        {"#.##", 0.5, ",5"},
        {"0.0#", 2, "2,0"},
        {"0.00;(0.00);'null'", 1.5, "1,50"},
        {"0.00;(0.00);'null'", -1.5, "(1,50)"},
        {"0.00;(0.00);'null'", 0, "null"},
        {"0.00;(0.00);'null'", 0.001, "null"},
        {"0.00;;'null'", -1.5, "-1,50"},
        {"0.00;-0.00 'Soll'", -3, "-3,00 Soll"},
        {"0.00 'EUR'", 3, "3,00 EUR"},
        {"\"Summe: \"#,##0.00", -2, "Summe: -2,00"},
        {"'a;b' 0", 4, "a;b 4"},
        {"0.00E+00", 1234.5, "1,23E+03"},
        {"0.0E-00", 0.00012, "1,2E-04"},
        {"", 1.5, "1,5"},
        {"#,##0.00", 1e20, "1E20"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.format);
        SCOPED_TRACE(c.value);
        EXPECT_EQ(FormatFloat(QString::fromUtf8(c.format), c.value), QString::fromUtf8(c.expected));
    }
    EXPECT_EQ(FormatCurr(QStringLiteral("#,##0.00"), 1234.5), QStringLiteral("1.234,50"));
}

// FloatToStr keeps 15 significant digits and drops trailing zeros, so the error in 0.1 + 0.2 lies
// beyond what it prints. It switches to an exponent from 1e15 upward and below 1e-4, writing no
// plus sign and no leading zeros; -0.0 prints "0" and infinity "INF".
TEST_F(Numbers, FloatToStrShortestGermanForm)
{
    const struct {
        double value;
        const char* expected;
    } cases[] = {
        {0, "0"},
        {1.5, "1,5"},
        {-2.25, "-2,25"},
        {0.1 + 0.2, "0,3"},
        {1.0 / 3, "0,333333333333333"},
        {2.0 / 3, "0,666666666666667"},
        {123456789012345.0, "123456789012345"},
        {1e15, "1E15"},
        {1e-4, "0,0001"},
        {1e-5, "1E-5"},
        {1.5e-7, "1,5E-7"},
        {41000.5, "41000,5"},
        {1234.5678, "1234,5678"},
        {-0.0, "0"},
        {std::numeric_limits<double>::infinity(), "INF"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.expected);
        EXPECT_EQ(FloatToStr(c.value), QString::fromLatin1(c.expected));
    }
    EXPECT_EQ(CurrToStr(12.5), QStringLiteral("12,5"));
    EXPECT_EQ(FloatToStrF2(1234.5), QStringLiteral("1234,50"));
    // FloatToStrF2 always shows two decimals; -0.125 is an exact binary half and goes away from
    // zero to -0,13.
    EXPECT_EQ(FloatToStrF2(-0.125), QStringLiteral("-0,13"));
    EXPECT_EQ(IntToStr(-9876543210LL), QStringLiteral("-9876543210"));
}

TEST_F(Numbers, StrToFloatReadsOnlyTheGermanDecimalComma)
{
    // Only the settings' decimal separator is read. The point is refused outright rather than
    // taken as grouping, so "1.000" fails instead of giving 1. Exponents are allowed; overflow and
    // special values are refused.
    const struct {
        const char* text;
        bool ok;
        double value;
        const char* why;
    } cases[] = {
        {"1,5", true, 1.5, "the decimal comma"},
        {" -2,25 ", true, -2.25, "blanks around and a sign"},
        {"+3", true, 3, "a plus sign"},
        {",5", true, 0.5, "no digit before the comma"},
        {"12", true, 12, "no comma at all"},
        {"1e3", true, 1000, "an exponent"},
        {"2,5E-2", true, 0.025, "an exponent with sign after the comma"},
        {"2,675", true, 2.675, "a half-cent amount reads as the same double as the literal"},
        {"0,015", true, 0.015, "a half-cent amount below one cent"},
        {"1234,565", true, 1234.565, "a half-cent amount without grouping"},
        {"1.5", false, 0, "the point is no decimal separator in German"},
        {"1.000", false, 0, "a thousand separator is refused, not read as 1"},
        {"1.234,56", false, 0, "grouped amounts are refused"},
        {"1.234.567", false, 0, "several thousand separators"},
        {"1,2,3", false, 0, "two decimal commas"},
        {"", false, 0, "empty"},
        {"abc", false, 0, "no digits"},
        {"1 5", false, 0, "a blank inside"},
        {"1e", false, 0, "an exponent without digits"},
        {"-", false, 0, "only a sign"},
        {",", false, 0, "only the comma"},
        {"1e999", false, 0, "overflow"},
        {"inf", false, 0, "no special values"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.why);
        const QString text = QString::fromLatin1(c.text);
        // The -99 sentinel shows that a failed Try call leaves v untouched. The Def variant must
        // then return its default, and StrToFloat must throw with the input quoted.
        double v = -99;
        EXPECT_EQ(TryStrToFloat(text, v), c.ok);
        if (c.ok) {
            EXPECT_EQ(v, c.value);
            EXPECT_EQ(StrToFloat(text), c.value);
        } else {
            EXPECT_EQ(v, -99);
            EXPECT_EQ(StrToFloatDef(text, -1), -1);
            EXPECT_EQ(errorText([&] { StrToFloat(text); }), QStringLiteral("'%1' ist kein gültiger Gleitkommawert").arg(text));
        }
    }
    // Reading FloatToStr's text must give the same double as std::stod on those digits with a
    // point, so the comma reader rounds like the C++ library.
    for (const double v : {0.1, 1234.5678, -1.0 / 3, 1e-10, 2.675})
        EXPECT_EQ(StrToFloat(FloatToStr(v)), std::stod(FloatToStr(v).replace(',', '.').toStdString()));
}

TEST_F(Numbers, StrToFloatWithOtherSettingsTakesTheirSeparator)
{
    // A copy passed as the third argument changes the separator for that call only; the
    // process-wide settings still refuse "1.5".
    TFormatSettings point = FormatSettings();
    point.DecimalSeparator = QLatin1Char('.');
    double v = 0;
    EXPECT_TRUE(TryStrToFloat(QStringLiteral("1.5"), v, point));
    EXPECT_EQ(v, 1.5);
    EXPECT_FALSE(TryStrToFloat(QStringLiteral("1,5"), v, point));
    EXPECT_FALSE(TryStrToFloat(QStringLiteral("1.5"), v)); // the process-wide settings stay German
}

TEST_F(Numbers, StrToInt)
{
    // Leading blanks are accepted but trailing ones are not, and the sign must touch the digits.
    // The full 32-bit range is accepted at both ends and one beyond it is refused. "$" and "0x"
    // introduce hex.
    const struct {
        const char* text;
        bool ok;
        int value;
    } cases[] = {
        {"42", true, 42},          {"-42", true, -42},       {"+7", true, 7},
        {" 12", true, 12},         {"007", true, 7},         {"2147483647", true, 2147483647},
        {"-2147483648", true, std::numeric_limits<int>::min()},
        {"$FF", true, 255},        {"0x10", true, 16},
        {"", false, 0},            {"12 ", false, 0},        {"1.5", false, 0},
        {"abc", false, 0},         {"2147483648", false, 0}, {"-2147483649", false, 0},
        {"1,5", false, 0},         {"- 1", false, 0},        {"99999999999999999999", false, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        int v = -99;
        EXPECT_EQ(TryStrToInt(QString::fromLatin1(c.text), v), c.ok);
        if (c.ok) {
            EXPECT_EQ(v, c.value);
            EXPECT_EQ(StrToInt(QString::fromLatin1(c.text)), c.value);
        } else {
            EXPECT_EQ(v, -99);
            EXPECT_EQ(StrToIntDef(QString::fromLatin1(c.text), 5), 5);
            EXPECT_THROW(StrToInt(QString::fromLatin1(c.text)), EConvertError);
        }
    }
    EXPECT_EQ(errorText([] { StrToInt(QStringLiteral("12a")); }), QStringLiteral("'12a' ist kein gültiger Integerwert"));
}

TEST_F(Numbers, RoundTakesAnExactHalfToTheEvenNeighbour)
{
    // Only an exact half goes to the even neighbour: 2.5 gives 2 and 3.5 gives 4, while 2.5000001
    // gives 3. -2^63 fits in int64_t, so it comes back as the minimum.
    const struct {
        double value;
        int64_t expected;
    } cases[] = {
        {2.5, 2},   {3.5, 4},   {-2.5, -2}, {-3.5, -4},  {0.5, 0},          {1.5, 2},
        {2.4999, 2}, {2.5000001, 3}, {-0.4, 0}, {1e15 + 0.5, 1000000000000000},
        {-9223372036854775808.0, std::numeric_limits<int64_t>::min()},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.value);
        EXPECT_EQ(Round(c.value), c.expected);
    }
    // 9223372036854775808.0 is 2^63, one past the int64_t maximum; it, -1e19, 1e300, NaN and
    // infinity make both Round and Trunc raise EIntOverflow.
    for (const double v : {9223372036854775808.0, -1e19, 1e300, std::nan(""), std::numeric_limits<double>::infinity()}) {
        SCOPED_TRACE(v);
        EXPECT_THROW(Round(v), EIntOverflow);
        EXPECT_THROW(Trunc(v), EIntOverflow);
    }
    EXPECT_EQ(Trunc(2.7), 2);
    EXPECT_EQ(Trunc(-2.7), -2);
    // Trunc cuts toward zero, and Frac keeps its argument's sign: -2.75 gives -0.75.
    EXPECT_EQ(Frac(2.75), 0.75);
    EXPECT_EQ(Frac(-2.75), -0.75);
}

TEST_F(Numbers, StrToIntReadsHexAsA32BitPattern)
{
    // Hex text of up to 32 bits is read as a bit pattern, so $80000000 gives the int minimum where
    // decimal 2147483648 is refused. $FF00000F is 4278190095, and minus 2^32 that is -16777201.
    // Leading zeros do not count toward the 32 bits, but a ninth significant digit fails.
    const struct {
        const char* text;
        bool ok;
        int value;
        const char* why;
    } cases[] = {
        {"$7FFFFFFF", true, 2147483647, "the largest positive pattern"},
        {"$80000000", true, std::numeric_limits<int>::min(), "the sign bit set"},
        {"$FFFFFFFF", true, -1, "all bits set"},
        {"$FF00000F", true, -16777201, "high bits set"},
        {"0xFFFFFFFF", true, -1, "the 0x prefix reads the same"},
        {"$000000001", true, 1, "leading zeros do not count"},
        {"-$1", true, -1, "a sign before the hex text"},
        {"$100000000", false, 0, "more than 32 bits"},
        {"$", false, 0, "no digits"},
        {"$FG", false, 0, "no hex digit"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.why);
        int v = -99;
        EXPECT_EQ(TryStrToInt(QString::fromLatin1(c.text), v), c.ok);
        EXPECT_EQ(v, c.ok ? c.value : -99);
    }
    EXPECT_EQ(StrToInt(QStringLiteral("$FFFFFFFF")), -1);
    EXPECT_EQ(errorText([] { StrToInt(QStringLiteral("$100000000")); }), QStringLiteral("'$100000000' ist kein gültiger Integerwert"));
}

struct MoneyCase {
    const char* format; // "%..." for Format, else a FormatFloat pattern
    double value;
    const char* expected;
    const char* why;
};

template <size_t N>
void expectFormatted(const MoneyCase (&cases)[N])
{
    for (const MoneyCase& c : cases) {
        SCOPED_TRACE(c.why);
        SCOPED_TRACE(c.format);
        const QString format = QString::fromUtf8(c.format);
        // A leading percent sign selects Format with the value as its single argument; anything
        // else is a FormatFloat pattern.
        const QString text = format.startsWith(QLatin1Char('%')) ? Format(format, {c.value}) : FormatFloat(format, c.value);
        EXPECT_EQ(text, QString::fromUtf8(c.expected));
    }
}

TEST_F(Numbers, MoneyFormatsRoundTheEighteenDigitValueHalfUp)
{
    // Printing first takes 18 significant decimal digits of the double and then rounds half away
    // from zero. 2.675 is held as 2.67499999999999982, below the half, so it prints "2,67", while
    // the binary-exact 0.125 is a true half and prints "0,13". FormatFloat, %f, %n and %m must all
    // agree.
    const MoneyCase cases[] = {
        {"#,##0.00", 2.675, "2,67", "held as 2.67499999999999982, below the half"},
        {"#,##0.00", 1.005, "1,00", "held as 1.00499999999999989"},
        {"#,##0.00", 0.015, "0,01", "held as 0.0149999999999999999"},
        {"#,##0.00", 0.045, "0,04", "held as 0.0449999999999999983"},
        {"#,##0.0", 0.35, "0,3", "held as 0.349999999999999978"},
        {"#,##0.00", 0.545, "0,55", "held as 0.545000000000000040, above the half"},
        {"#,##0.00", 1.995, "2,00", "held above the half, carries into the units"},
        {"#,##0.00", 0.125, "0,13", "an exact half goes away from zero"},
        {"#,##0.00", -0.125, "-0,13", "an exact negative half goes away from zero"},
        {"#,##0.00", 1234567.125, "1.234.567,13", "an exact half with German grouping"},
        {"#,##0.00", 1234567.891, "1.234.567,89", "German thousand separators"},
        {"#,##0.00", 123456789012345.67, "123.456.789.012.345,67", "18 digits keep the cents of a large amount"},
        {"0.00", -0.004, "0,00", "a negative amount that rounds to zero has no sign"},
        {"%.2f", 2.675, "2,67", "Format rounds as FormatFloat"},
        {"%.2f", 1.005, "1,00", "Format rounds as FormatFloat"},
        {"%.2f", 0.125, "0,13", "an exact half goes away from zero"},
        {"%n", 1234.565, "1.234,57", "held as 1234.56500000000005, grouped"},
        {"%n", 1234567.045, "1.234.567,04", "held as 1234567.04499999993, grouped"},
        {"%m", 2.675, "2,67 €", "money rounds the same"},
        {"%m", 0.015, "0,01 €", "a half-cent amount below one cent"},
        {"%m", -0.125, "-0,13 €", "an exact negative half"},
        {"%m", 123456789012345.67, "123.456.789.012.345,67 €", "18 digits keep the cents"},
    };
    expectFormatted(cases);
}

// Every half-cent amount from 0,005 to 199,995 as a double lies a little above
// or below its half (or exactly on it): the printed cent is the one nearer to
// the binary value, an exact half going away from zero.
TEST_F(Numbers, HalfCentAmountsPrintTheCentNearerToTheirBinaryValue)
{
    // k counts cents, and each text adds a half cent: k = 123 gives "1,235", which lies between
    // 123 and 124 cents.
    for (int k = 0; k < 20000; ++k) {
        // The cents are zero-padded to two digits before the 5 is appended, so k = 7 gives
        // "0,075".
        const QString text = QStringLiteral("%1,%2").arg(k / 100).arg(k % 100, 2, 10, QLatin1Char('0')) + QLatin1Char('5');
        const double x = StrToFloat(text);
        // x * 200 is exact in the 64-bit mantissa of long double
        const long double offset = static_cast<long double>(x) * 200.0L - (2 * k + 1);
        const int cents = offset < 0 ? k : k + 1;
        const QString expected = QStringLiteral("%1,%2").arg(cents / 100).arg(cents % 100, 2, 10, QLatin1Char('0'));
        // ASSERT stops at the first mismatch rather than reporting thousands, and all three
        // printers must give the same cents.
        ASSERT_EQ(FormatFloat(QStringLiteral("0.00"), x), expected) << text.toStdString();
        ASSERT_EQ(Format(QStringLiteral("%.2f"), {x}), expected) << text.toStdString();
        ASSERT_EQ(Format(QStringLiteral("%m"), {x}), expected + QStringLiteral(" €")) << text.toStdString();
    }
}

TEST_F(Numbers, ScientificAndGeneralTiesRoundTheDigitHalfUp)
{
    // An exact decimal half goes away from zero. %e and %g raise a precision below 2 to 2, and
    // without a precision they keep 15 digits, which hides 2.675's binary error. %.18e shows at
    // most 18 digits, enough to reveal 0.1's stored value.
    const MoneyCase cases[] = {
        {"0.000E+00", 1234.5, "1,235E+03", "an exact decimal half goes up"},
        {"0.0E+00", 2.25, "2,3E+00", "an exact decimal half goes up"},
        {"0.0E+00", -2.25, "-2,3E+00", "away from zero when negative"},
        {"0.00E+00", 1234.4, "1,23E+03", "below the half"},
        {"%.2g", 0.125, "0,13", "an exact decimal half goes up"},
        {"%.3g", 2.675, "2,67", "held below the half"},
        {"%.0g", 0.125, "0,13", "precision 0 is raised to 2"},
        {"%.1g", 0.125, "0,13", "precision 1 is raised to 2"},
        {"%g", 0.125, "0,125", "15 digits without a precision"},
        {"%g", 2.675, "2,675", "15 digits hide the representation error"},
        {"%.2e", 0.125, "1,3E-001", "an exact decimal half goes up"},
        {"%.1e", 0.125, "1,3E-001", "precision 1 is raised to 2"},
        {"%.0e", 2.0, "2,0E+000", "precision 0 is raised to 2"},
        {"%e", 2.675, "2,67500000000000E+000", "15 digits without a precision"},
        {"%.18e", 0.1, "1,00000000000000006E-001", "18 digits at most: 0.1 is held as 0.1000000000000000055"},
    };
    expectFormatted(cases);
    // FloatToStr keeps its 15 digits
    EXPECT_EQ(FloatToStr(2.675), QStringLiteral("2,675"));
    EXPECT_EQ(FloatToStr(0.1 + 0.2), QStringLiteral("0,3"));
}

struct RoundCase {
    double value;
    int digits;
    double expected;
    const char* why;
};

TEST_F(Numbers, RoundToCentTakesTheBinaryValueTimesHundred)
{
    // RoundToDecimals multiplies the binary value by 10^digits and takes an exact half of that
    // product to the even neighbour. 2.675 * 100 is exactly 267.5 in double and goes to 268,
    // giving 2.68, where FormatFloat prints 2,67. 1.015 * 100 falls just short of the half and
    // stays at 1.01.
    const RoundCase cases[] = {
        {1.015, 2, 1.01, "x 100 = 101.49999999999999"},
        {0.545, 2, 0.55, "x 100 = 54.500000000000007"},
        {2.675, 2, 2.68, "x 100 is exactly 267.5 in double: even neighbour 268"},
        {1.005, 2, 1.00, "x 100 = 100.49999999999999"},
        {1.995, 2, 2.00, "x 100 is exactly 199.5: even neighbour 200"},
        {1234.565, 2, 1234.56, "x 100 is exactly 123456.5: even neighbour 123456"},
        {0.125, 2, 0.12, "an exact half: even neighbour 12"},
        {0.375, 2, 0.38, "an exact half: even neighbour 38"},
        {0.015, 2, 0.02, "x 100 is exactly 1.5: even neighbour 2"},
        {-0.125, 2, -0.12, "negative halves go to the even neighbour too"},
        {-2.675, 2, -2.68, "x 100 is exactly -267.5"},
        {19.999, 2, 20.00, "up to the next unit"},
        {0.1 + 0.2, 2, 0.3, "a sum's representation error vanishes"},
        {0.0, 2, 0.0, "zero"},
        {12.5, 0, 12.0, "whole units: an exact half to the even neighbour"},
        {13.5, 0, 14.0, "whole units: an exact half to the even neighbour"},
        {0.0015, 3, 0.002, "three decimals: x 1000 = 1.5"},
        {0.0025, 3, 0.002, "three decimals: x 1000 = 2.5"},
    };
    for (const RoundCase& c : cases) {
        SCOPED_TRACE(c.why);
        SCOPED_TRACE(c.value);
        EXPECT_EQ(RoundToDecimals(c.value, c.digits), c.expected);
        if (c.digits == 2) {
            // For two digits RoundToCent must match RoundToDecimals row by row.
            EXPECT_EQ(RoundToCent(c.value), c.expected);
        }
    }
}

TEST_F(Numbers, RoundToIsTheClassicQuotientTimesFactor)
{
    // Negative digits mean decimals and positive digits powers of ten. The value is divided by a
    // factor, so the factor's own error counts: 0.375 over 0.01 lies below 37.5 and gives 0.37,
    // where RoundToCent gives 0.38. Values beyond the 64-bit range come back unchanged.
    const RoundCase cases[] = {
        {1.015, -2, 1.01, "the binary value lies below the half"},
        {0.545, -2, 0.55, "the binary value lies above the half"},
        {2.675, -2, 2.67, "below the half (RoundToCent gives 2.68)"},
        {-2.675, -2, -2.67, "below the half in magnitude"},
        {0.375, -2, 0.37, "the factor 0.01 lies above a hundredth: 37.4999... (RoundToCent gives 0.38)"},
        {0.125, -2, 0.12, "the quotient lies below 12.5"},
        {1.235, -2, 1.24, "the binary value lies above the half"},
        {0.1 + 0.2, -2, 0.3, "a sum's representation error vanishes"},
        {19.999, -2, 20.0, "up to the next unit"},
        {2.5, 0, 2.0, "a whole half to the even neighbour"},
        {3.5, 0, 4.0, "a whole half to the even neighbour"},
        {1250, 2, 1200, "hundreds: 12.5 to the even neighbour"},
        {1350, 2, 1400, "hundreds: 13.5 to the even neighbour"},
        {1234567, 3, 1235000, "thousands"},
        {1e20, -2, 1e20, "beyond the 64-bit range the value stays"},
    };
    for (const RoundCase& c : cases) {
        SCOPED_TRACE(c.why);
        SCOPED_TRACE(c.value);
        EXPECT_EQ(RoundTo(c.value, c.digits), c.expected);
    }
}

} // namespace
