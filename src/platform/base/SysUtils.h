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
TDateTime StrToTime(const QString& text);
bool TryStrToTime(const QString& text, TDateTime& result);
TDateTime StrToDateTime(const QString& text);
bool TryStrToDateTime(const QString& text, TDateTime& result);

// printf-like formatting with the classic specifiers:
// %[index:][-][width][.prec]type, type one of d u e f g n m p s x, "%%" a percent sign.
// "n" groups thousands, "m" formats money with CurrencyString; decimal comma throughout.
// Raises EConvertError when an argument does not fit its specifier or is missing.
QString Format(const QString& format, const QVariantList& args);
inline QString Format(const QString& format, std::initializer_list<QVariant> args)
{
    return Format(format, QVariantList(args));
}

// Number formatting with sections "pos;neg;zero" and the characters 0 # . , E+ 'text' "text".
QString FormatFloat(const QString& format, double value);
QString FormatCurr(const QString& format, double value);
QString FloatToStr(double value);               // shortest form, up to 15 significant digits, decimal comma
QString CurrToStr(double value);
QString FloatToStrF2(double value);             // fixed, two decimals ("1234,50")
QString IntToStr(int64_t value);
int StrToInt(const QString& text);              // EConvertError: "'%s' ist kein gültiger Integerwert"
int StrToIntDef(const QString& text, int def);
bool TryStrToInt(const QString& text, int& value);
double StrToFloat(const QString& text);         // decimal comma (a point is accepted too); EConvertError
bool TryStrToFloat(const QString& text, double& value);
double StrToFloatDef(const QString& text, double def);

// Rounding of the classic Round: to the nearest integer, an exact half to the even neighbour.
// Raises EIntOverflow when the result does not fit 64 bits.
int64_t Round(double value);
// Rounds to 10^digits (digits = -2: to the cent), an exact half (as decimal text) to the even neighbour.
double RoundTo(double value, int digits);
int64_t Trunc(double value);
double Frac(double value);

// Strings
QString Trim(const QString& s);        // removes blanks and control characters at both ends
QString TrimLeft(const QString& s);
QString TrimRight(const QString& s);
QString AnsiUpperCase(const QString& s);
QString AnsiLowerCase(const QString& s);
int AnsiCompareText(const QString& a, const QString& b); // German, case-insensitive
bool SameText(const QString& a, const QString& b);
QString QuotedStr(const QString& s);   // 'O''Neil'
QString AnsiDequotedStr(const QString& s, QChar quote);
