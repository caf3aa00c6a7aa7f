#include "QStringPrint.h"
#include "SysUtils.h"
#include "Exceptions.h"

#include <cmath>
#include <gtest/gtest.h>
#include <limits>

namespace {

class Numbers : public ::testing::Test {
protected:
    void TearDown() override { FormatSettings() = TFormatSettings(); }
};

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
    QVariantList args;
    const char* expected;
};

TEST_F(Numbers, FormatSpecifiers)
{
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
        {"%.2f", {1.005}, "1,01"},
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
    EXPECT_EQ(errorText([] { Format(QStringLiteral("%d"), QVariantList()); }), QStringLiteral("Kein Argument für Format '%d'"));
}

TEST_F(Numbers, MoneyFollowsTheCurrencySettings)
{
    FormatSettings().CurrencyString = QStringLiteral("DM");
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
    const FloatCase cases[] = {
        {"#,##0.00", 1234.5, "1.234,50"},
        {"#,##0.00", 0, "0,00"},
        {"#,##0.00", -1234567.891, "-1.234.567,89"},
        {"#,##0.00", 0.125, "0,13"},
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
    EXPECT_EQ(FloatToStrF2(-0.125), QStringLiteral("-0,13"));
    EXPECT_EQ(IntToStr(-9876543210LL), QStringLiteral("-9876543210"));
}

TEST_F(Numbers, StrToFloat)
{
    const struct {
        const char* text;
        bool ok;
        double value;
    } cases[] = {
        {"1,5", true, 1.5},     {"1.5", true, 1.5},      {" -2,25 ", true, -2.25}, {"1e3", true, 1000},
        {"2,5E-2", true, 0.025}, {"+3", true, 3},        {",5", true, 0.5},        {"12", true, 12},
        {"1.234,5", false, 0},  {"1,2,3", false, 0},     {"", false, 0},           {"abc", false, 0},
        {"1 5", false, 0},      {"1e", false, 0},        {"-", false, 0},          {",", false, 0},
        {"1e999", false, 0},    {"inf", false, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        double v = -99;
        EXPECT_EQ(TryStrToFloat(QString::fromLatin1(c.text), v), c.ok);
        if (c.ok) {
            EXPECT_EQ(v, c.value);
            EXPECT_EQ(StrToFloat(QString::fromLatin1(c.text)), c.value);
        } else {
            EXPECT_EQ(StrToFloatDef(QString::fromLatin1(c.text), -1), -1);
        }
    }
    EXPECT_EQ(errorText([] { StrToFloat(QStringLiteral("abc")); }), QStringLiteral("'abc' ist kein gültiger Gleitkommawert"));
    for (const double v : {0.1, 1234.5678, -1.0 / 3, 1e-10})
        EXPECT_EQ(StrToFloat(FloatToStr(v)), std::stod(FloatToStr(v).replace(',', '.').toStdString()));
}

TEST_F(Numbers, StrToInt)
{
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
    for (const double v : {9223372036854775808.0, -1e19, 1e300, std::nan(""), std::numeric_limits<double>::infinity()}) {
        SCOPED_TRACE(v);
        EXPECT_THROW(Round(v), EIntOverflow);
        EXPECT_THROW(Trunc(v), EIntOverflow);
    }
    EXPECT_EQ(Trunc(2.7), 2);
    EXPECT_EQ(Trunc(-2.7), -2);
    EXPECT_EQ(Frac(2.75), 0.75);
    EXPECT_EQ(Frac(-2.75), -0.75);
}

TEST_F(Numbers, RoundToCentsOnTheDecimalValue)
{
    const struct {
        double value;
        int digits;
        double expected;
    } cases[] = {
        {1.005, -2, 1.00},   {1.015, -2, 1.02},    {2.675, -2, 2.68},    {0.125, -2, 0.12},
        {0.135, -2, 0.14},   {-2.675, -2, -2.68},  {-0.125, -2, -0.12},  {1.0049, -2, 1.00},
        {1.0051, -2, 1.01},  {19.999, -2, 20.00},  {0.0, -2, 0.0},       {123.455, -2, 123.46},
        {123.445, -2, 123.44}, {0.285, -2, 0.28},  {1e-5, -2, 0.0},      {0.1 + 0.2, -2, 0.3},
        {119.0 / 1.19, -2, 100.00}, {12.34, -2, 12.34}, {1250, 2, 1200}, {1350, 2, 1400},
        {2.5, 0, 2.0},       {3.5, 0, 4.0},        {0.0005, -3, 0.0},    {0.0015, -3, 0.002},
        {1e20, -2, 1e20},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.value);
        SCOPED_TRACE(c.digits);
        EXPECT_EQ(RoundTo(c.value, c.digits), c.expected);
    }
}

} // namespace
