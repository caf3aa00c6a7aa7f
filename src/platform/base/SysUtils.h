#pragma once
// Formatting and conversion routines in the manner the program's texts need
// them: German, with decimal comma, independent of the host's locale.
#include "DateTime.h"

#include <QString>
#include <QStringList>
#include <QVariant>
#include <cstdint>
#include <initializer_list>

// Process-wide format settings (German defaults). Module initialisation adjusts
// ShortDateFormat and LongTimeFormat once at start.
struct TFormatSettings {
    QString ShortDateFormat = QStringLiteral("dd.MM.yyyy");
    QString LongDateFormat = QStringLiteral("dddd, d. MMMM yyyy");
    QString ShortTimeFormat = QStringLiteral("hh:nn");
    QString LongTimeFormat = QStringLiteral("hh:nn:ss");
    QChar DateSeparator = QLatin1Char('.');
    QChar TimeSeparator = QLatin1Char(':');
    QChar DecimalSeparator = QLatin1Char(',');
    QChar ThousandSeparator = QLatin1Char('.');
    QString CurrencyString = QStringLiteral("€");
    int CurrencyFormat = 3;    // positive: "1,00 €"
    int NegCurrFormat = 8;     // negative: "-1,00 €"
    int CurrencyDecimals = 2;
    QString TimeAMString = QStringLiteral("vorm.");
    QString TimePMString = QStringLiteral("nachm.");
    QStringList ShortMonthNames = {"Jan", "Feb", "Mrz", "Apr", "Mai", "Jun", "Jul", "Aug", "Sep", "Okt", "Nov", "Dez"};
    QStringList LongMonthNames = {"Januar", "Februar", "März", "April", "Mai", "Juni",
                                  "Juli", "August", "September", "Oktober", "November", "Dezember"};
    QStringList ShortDayNames = {"So", "Mo", "Di", "Mi", "Do", "Fr", "Sa"};  // index 0 = Sunday
    QStringList LongDayNames = {"Sonntag", "Montag", "Dienstag", "Mittwoch", "Donnerstag", "Freitag", "Samstag"};
};

TFormatSettings& FormatSettings();

// Date-time formatting with the classic patterns: c d dd ddd dddd ddddd dddddd
// m mm mmm mmmm yy yyyy h hh n nn s ss z zzz t tt am/pm a/p ampm / : 'text' "text".
// "m" directly after "h"/"hh" means minutes. Case of letters does not matter.
QString FormatDateTime(const QString& format, TDateTime dt);
QString DateToStr(TDateTime dt);      // ShortDateFormat
QString TimeToStr(TDateTime dt);      // LongTimeFormat
QString DateTimeToStr(TDateTime dt);  // date, and time when it is not midnight
// Parses a date in the ShortDateFormat order (day, month, year; two-digit years
// mapped into the window 1950..2049). Raises EConvertError when it is no date.
TDateTime StrToDate(const QString& text);
bool TryStrToDate(const QString& text, TDateTime& result);
// Hours, minutes, seconds and milliseconds: "14:30:15,5" is 5 ms past the second.
TDateTime StrToTime(const QString& text);
bool TryStrToTime(const QString& text, TDateTime& result);
TDateTime StrToDateTime(const QString& text);
bool TryStrToDateTime(const QString& text, TDateTime& result);

// printf-like formatting with the classic specifiers:
// %[index:][-][width][.prec]type, type one of d u e f g n m p s x, "%%" a percent sign.
// "n" groups thousands, "m" formats money with CurrencyString; decimal comma throughout.
// Numbers are taken at 18 significant digits and rounded once, an exact half away from
// zero: %.2f of 2.675 (held as 2.67499999...) is "2,67". %e and %g default to 15
// digits and take at least 2.
// Raises EConvertError when an argument does not fit its specifier or is missing.
QString Format(const QString& format, const QVariantList& args);
inline QString Format(const QString& format, std::initializer_list<QVariant> args)
{
    return Format(format, QVariantList(args));
}

// Number formatting with sections "pos;neg;zero" and the characters 0 # . , E+ 'text' "text",
// rounded as Format rounds (18 digits, an exact half away from zero).
QString FormatFloat(const QString& format, double value);
QString FormatCurr(const QString& format, double value);
QString FloatToStr(double value);               // general form, 15 significant digits, decimal comma
QString CurrToStr(double value);
QString FloatToStrF2(double value);             // fixed, two decimals ("1234,50")
QString IntToStr(int64_t value);
// Decimal or hex ("$FF", "0xFF"; hex is a 32-bit pattern, "$FFFFFFFF" = -1).
int StrToInt(const QString& text);              // EConvertError: "'%s' ist kein gültiger Integerwert"
int StrToIntDef(const QString& text, int def);
bool TryStrToInt(const QString& text, int& value);
// Text as the classic TextToFloat reads it: blanks around, sign, digits with at most one
// DecimalSeparator, exponent; no thousand separators. With the German settings "1.000"
// and "1.5" are no numbers. EConvertError: "'%s' ist kein gültiger Gleitkommawert".
double StrToFloat(const QString& text);
bool TryStrToFloat(const QString& text, double& value);
bool TryStrToFloat(const QString& text, double& value, const TFormatSettings& settings);
double StrToFloatDef(const QString& text, double def);

// Rounding of the classic Round: to the nearest integer, an exact half to the even neighbour.
// Raises EIntOverflow when the result does not fit 64 bits.
int64_t Round(double value);
// The classic RoundTo: to a multiple of 10^digits, computed on the binary value
// (see the definition); it is not the rounding of amounts.
double RoundTo(double value, int digits);
// Amounts: value x 10^decimals to the nearest integer in double arithmetic, an
// exact half to the even neighbour, divided back. decimals >= 0.
double RoundToDecimals(double value, int decimals);
double RoundToCent(double value); // RoundToDecimals(value, 2)
int64_t Trunc(double value);
double Frac(double value);

// Strings
QString Trim(const QString& s);        // removes blanks and control characters at both ends
QString TrimLeft(const QString& s);
QString TrimRight(const QString& s);
QString AnsiUpperCase(const QString& s);
QString AnsiLowerCase(const QString& s);
// The one German sort rule of AnsiCompareText, the dataset's collation and Locate.
// Primary: letters without case and accents, ß as ss, Æ as ae, Œ as oe, Ø as o, Þ as t,
// Ð and Đ as d, Ł as l; other letters by their decomposition's base letter. Only when
// the primary forms are equal do the lower-case code points decide (a before ä).
// GermanFoldPrimary writes the primary letter(s) of one code point to out, returns 1 or 2.
int GermanFoldPrimary(char32_t c, char32_t out[2]);
char32_t GermanFoldSecondary(char32_t c);
int CompareTextGermanUtf8(const unsigned char* a, int na, const unsigned char* b, int nb); // <0, 0, >0
int AnsiCompareText(const QString& a, const QString& b); // -1, 0 or 1
bool SameText(const QString& a, const QString& b);
QString QuotedStr(const QString& s);   // 'O''Neil'
QString AnsiDequotedStr(const QString& s, QChar quote);
