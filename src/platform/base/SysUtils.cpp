/*
 * Converts numbers and dates to and from text under one process-wide TFormatSettings. Number
 * output first reduces a double to its 18 leading decimal digits (Decimal) and rounds those digits
 * once, an exact half away from zero. It then lays them out as general, fixed, scientific,
 * currency or pattern text, and Format, FormatFloat and the ToStr functions all share that path.
 * Dates are written by a recursive pattern walker over decoded fields and read by a small Scanner
 * in the field order of the short date format. Integer and float parsing, rounding helpers,
 * trimming and a German-aware comparison (base letters first, then accents and case) complete it.
 */
#include "SysUtils.h"
#include "Checked.h"
#include "Exceptions.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstring>
#include <limits>
#include <string>

// Shared by every formatter and parser here, so a changed field affects all later calls.
TFormatSettings& FormatSettings()
{
    static TFormatSettings settings;
    return settings;
}

namespace {

// ---------------------------------------------------------------------------
// Decimal digits of a double, independent of the C locale.

struct Decimal {
    bool negative = false;
    std::string digits; // significant digits without leading or trailing zeros; empty = zero
    int exponent = 0;   // value = 0.d1d2d3... * 10^exponent

    // For example, 123.45 is digits "12345" with exponent 3, and 0.005 is "5" with exponent -2.
    bool isZero() const { return digits.empty(); }
};

// The value's 18 leading significant digits, correctly rounded: what the
// classic routines read out of the 80-bit register.
Decimal leadingDigits(double v)
{
    Decimal d;
    d.negative = std::signbit(v);
    char buf[64];
    // Scientific form with 17 fraction digits yields 18 correctly rounded significant digits,
    // independent of the C locale: 2.5 prints as "2.50000000000000000e+00" and becomes digits "25"
    // with exponent 1.
    const auto r = std::to_chars(buf, buf + sizeof buf, std::fabs(v), std::chars_format::scientific, 17);
    const std::string s(buf, r.ptr);
    const auto e = s.find('e');
    int exp = 0;
    const char* ep = s.c_str() + e + 1;
    if (*ep == '+')
        ++ep;
    // The '+' is skipped before from_chars reads the exponent; the printed exponent is one less
    // than Decimal's, hence exp + 1.
    std::from_chars(ep, s.c_str() + s.size(), exp);
    for (size_t i = 0; i < e; ++i)
        if (s[i] != '.')
            d.digits += s[i];
    while (!d.digits.empty() && d.digits.back() == '0')
        d.digits.pop_back();
    d.exponent = exp + 1;
    // Zero, including -0.0, normalises to empty digits, a positive sign and exponent 0.
    if (d.digits.empty()) {
        d.negative = false;
        d.exponent = 0;
    }
    return d;
}

void normalise(Decimal& d)
{
    while (!d.digits.empty() && d.digits.back() == '0')
        d.digits.pop_back();
    if (d.digits.empty()) {
        d.negative = false;
        d.exponent = 0;
    }
}

// Rounds to `decimals` places after the decimal point, working on the digits,
// an exact half away from zero.
void roundDecimal(Decimal& d, int decimals)
{
    if (d.isZero())
        return;
    // keep is the count of significant digits that survive: for "12345" with exponent 3 and 1
    // decimal, keep = 4, and the '5' at index 4 decides.
    const int keep = d.exponent + decimals;
    const int len = static_cast<int>(d.digits.size());
    // Nothing is cut when the value already has no more places than asked.
    if (keep >= len)
        return;
    // When the rounding position lies above every digit, the value is too small to reach it: 0.06
    // (exponent -1) to 0 decimals gives keep = -1 and becomes zero.
    if (keep < 0) {
        d.digits.clear();
        normalise(d);
        return;
    }
    const char first = d.digits[keep];
    // Only the first dropped digit is tested; 5 or more rounds the magnitude up, which is half
    // away from zero because the sign is held apart.
    const bool up = first >= '5';
    d.digits.resize(keep);
    if (up) {
        int i = keep - 1;
        // Carries through trailing nines; when all digits were 9 a leading 1 is added and the
        // exponent grows: 9.96 to 1 place gives "1" with exponent 2, that is 10.
        while (i >= 0 && d.digits[i] == '9') {
            d.digits[i] = '0';
            --i;
        }
        if (i >= 0) {
            ++d.digits[i];
        } else {
            d.digits.insert(d.digits.begin(), '1');
            ++d.exponent;
        }
    }
    // Drops the zeros a carry leaves behind, so digits stays minimal.
    normalise(d);
}

// Integer digits ("" for zero) and exactly `decimals` fraction digits.
void splitDecimal(const Decimal& d, int decimals, std::string& intPart, std::string& fracPart)
{
    const int len = static_cast<int>(d.digits.size());
    intPart.clear();
    fracPart.clear();
    // Integer positions past the stored digits are zeros: "12" with exponent 4 gives "1200"; an
    // exponent of 0 or less gives an empty integer part.
    for (int i = 0; i < d.exponent; ++i)
        intPart += i < len ? d.digits[i] : '0';
    for (int i = 0; i < decimals; ++i) {
        const int idx = d.exponent + i;
        // Fraction positions before the first digit or after the last are zeros: "5" with exponent
        // -2 and 3 decimals gives "005".
        fracPart += (idx >= 0 && idx < len) ? d.digits[idx] : '0';
    }
}

QString grouped(const std::string& intPart, bool group)
{
    const std::string digits = intPart.empty() ? std::string("0") : intPart;
    QString out;
    const int n = static_cast<int>(digits.size());
    for (int i = 0; i < n; ++i) {
        out += QLatin1Char(digits[i]);
        const int rest = n - 1 - i;
        // A separator goes before each remaining group of three digits: "1234567" becomes
        // 1.234.567 when the separator is '.'.
        if (group && rest > 0 && rest % 3 == 0)
            out += FormatSettings().ThousandSeparator;
    }
    return out;
}

QString specialText(double v)
{
    if (std::isnan(v))
        return QStringLiteral("NAN");
    // NaN is printed without a sign; an infinity keeps its sign.
    return v < 0 ? QStringLiteral("-INF") : QStringLiteral("INF");
}

QString exponentText(int exp, int minDigits, bool plus)
{
    // A minus for negative exponents, a plus only when asked, and the digits left-padded to
    // minDigits.
    QString s = exp < 0 ? QStringLiteral("-") : (plus ? QStringLiteral("+") : QString());
    s += QString::number(std::abs(exp)).rightJustified(minDigits, QLatin1Char('0'));
    return s;
}

// The digits the classic routines work with: the value's 18 leading digits
// (what the 80-bit register yields), rounded once at `precision` significant
// digits or `decimals` places after the point, whichever comes first, an exact
// half away from zero.
Decimal classicDigits(double v, int precision, int decimals = 9999)
{
    Decimal d = leadingDigits(v);
    if (d.isZero())
        return d;
    // The cut falls at whichever comes first, precision significant digits (1..18) or decimals
    // places: 1234.5678 with precision 15 and 2 decimals keeps min(15, 4 + 2) = 6 digits, 1234.57.
    const int keep = std::min(std::clamp(precision, 1, 18), d.exponent + decimals);
    roundDecimal(d, keep - d.exponent);
    return d;
}

// General format: fixed unless the exponent is large or the value tiny.
QString generalText(double v, int precision)
{
    if (!std::isfinite(v))
        return specialText(v);
    const Decimal d = classicDigits(v, precision);
    if (d.isZero())
        return QStringLiteral("0");
    const QChar sep = FormatSettings().DecimalSeparator;
    QString out = d.negative ? QStringLiteral("-") : QString();
    // Scientific form is used when the integer part needs more than precision digits or the value
    // is below 0.0001: 0.00001 has exponent -4 and prints as 1E-5, while 0.0001 stays fixed.
    if (d.exponent > precision || d.exponent < -3) {
        out += QLatin1Char(d.digits[0]);
        if (d.digits.size() > 1)
            out += sep + QString::fromLatin1(d.digits.substr(1));
        return out + QLatin1Char('E') + exponentText(d.exponent - 1, 0, false);
    }
    std::string intPart, fracPart;
    // Exactly the fraction digits present are printed, so no trailing zeros appear.
    const int decimals = std::max(0, static_cast<int>(d.digits.size()) - d.exponent);
    splitDecimal(d, decimals, intPart, fracPart);
    out += intPart.empty() ? QStringLiteral("0") : QString::fromLatin1(intPart);
    if (!fracPart.empty())
        out += sep + QString::fromLatin1(fracPart);
    return out;
}

// Scientific: d,ddd...E+ddd with `precision` significant digits.
QString exponentFormText(double v, int precision, int expDigits)
{
    if (!std::isfinite(v))
        return specialText(v);
    const Decimal d = classicDigits(v, precision);
    std::string digits = d.digits;
    // Pads the mantissa with zeros to exactly precision digits: 1.5 with precision 4 and three
    // exponent digits gives 1.500E+000 when the decimal separator is '.'.
    digits.resize(precision, '0');
    QString out = d.negative ? QStringLiteral("-") : QString();
    out += QLatin1Char(digits[0]);
    if (precision > 1)
        out += FormatSettings().DecimalSeparator + QString::fromLatin1(digits.substr(1));
    // Zero gets exponent 0; otherwise the scientific exponent is one less than Decimal's.
    return out + QLatin1Char('E') + exponentText(d.isZero() ? 0 : d.exponent - 1, expDigits, true);
}

// Fixed with `decimals` places on up to 18 significant digits.
// Returns the text without sign and tells whether the rounded value is negative.
QString fixedText(double v, int decimals, bool group, bool& negative)
{
    const Decimal d = classicDigits(v, 18, decimals);
    // With more than 18 integer digits the stored digits cannot fill the fixed form, so the
    // general form with 15 digits is returned, its sign already inside the text.
    if (d.exponent > 18) { // beyond the fixed range: general form
        negative = false;
        return generalText(v, 15);
    }
    // The sign is taken after rounding, so -0.001 at 2 places comes out as 0.00 without a minus
    // when the separator is '.'.
    negative = d.negative;
    std::string intPart, fracPart;
    splitDecimal(d, decimals, intPart, fracPart);
    QString out = grouped(intPart, group);
    if (decimals > 0)
        out += FormatSettings().DecimalSeparator + QString::fromLatin1(fracPart);
    return out;
}

QString fixedSigned(double v, int decimals, bool group)
{
    if (!std::isfinite(v))
        return specialText(v);
    bool neg = false;
    const QString body = fixedText(v, decimals, group, neg);
    return neg ? QLatin1Char('-') + body : body;
}

QString currencyText(double v, int decimals)
{
    if (!std::isfinite(v))
        return specialText(v);
    const TFormatSettings& fs = FormatSettings();
    bool neg = false;
    const QString number = fixedText(v, decimals, true, neg);
    static const char* const posForms[] = {"$@", "@$", "$ @", "@ $"};
    static const char* const negForms[] = {"($@)", "-$@", "$-@", "$@-", "(@$)", "-@$", "@-$", "@$-",
                                           "-@ $", "-$ @", "@ $-", "$ @-", "$ -@", "@- $", "($ @)", "(@ $)"};
    // Format indices are clamped into the tables; '@' is replaced by the number, '$' by the
    // currency string, and every other character is copied.
    const char* form = neg ? negForms[std::clamp(fs.NegCurrFormat, 0, 15)] : posForms[std::clamp(fs.CurrencyFormat, 0, 3)];
    QString out;
    for (const char* p = form; *p; ++p) {
        if (*p == '@')
            out += number;
        else if (*p == '$')
            out += fs.CurrencyString;
        else
            out += QLatin1Char(*p);
    }
    return out;
}

// ---------------------------------------------------------------------------
// Date and time formatting

QString pad(int value, int digits)
{
    return QString::number(value).rightJustified(digits, QLatin1Char('0'));
}

bool startsWithCI(const QString& s, int pos, const char* what)
{
    const int n = static_cast<int>(std::strlen(what));
    return s.mid(pos, n).compare(QLatin1String(what), Qt::CaseInsensitive) == 0;
}

struct DateParts {
    int year, month, day, hour, minute, second, msec, dayOfWeek;
};

// Expands one pattern into out. "c", "ddddd", "dddddd" and "t"/"tt" recurse into the configured
// formats, and level stops the recursion after two nested expansions, so a format naming itself
// cannot loop.
void appendDateTime(QString& out, const QString& fmt, const DateParts& t, int level)
{
    const TFormatSettings& fs = FormatSettings();
    QChar lastToken = QLatin1Char(' ');
    const int len = fmt.size();
    int i = 0;
    while (i < len) {
        const QChar c = fmt[i];
        QChar token = c.toUpper();
        if (token >= QLatin1Char('A') && token <= QLatin1Char('Z')) {
            // An 'm' right after an hour token means minutes, so "hh:mm" reads its second run as
            // 'n'; lastToken changes only on letters, so the colon between does not break the
            // link.
            if (token == QLatin1Char('M') && lastToken == QLatin1Char('H'))
                token = QLatin1Char('N');
            lastToken = token;
        }
        // Consumes the whole run of the same letter, ignoring case, advances i past it and returns
        // its length.
        auto run = [&]() {
            int k = i + 1;
            while (k < len && fmt[k].toUpper() == c.toUpper())
                ++k;
            const int n = k - i;
            i = k;
            return n;
        };
        switch (token.unicode()) {
        case 'Y': {
            const int n = run();
            // One or two 'y' give the two-digit year; three or more give the four-digit year.
            out += n <= 2 ? pad(t.year % 100, 2) : pad(t.year, 4);
            break;
        }
        case 'M': {
            const int n = run();
            // "m" and "mm" print the number, "mmm" the short name and four or more the long name;
            // value() yields an empty string for an index out of range.
            if (n <= 2)
                out += pad(t.month, n);
            else
                out += (n == 3 ? fs.ShortMonthNames : fs.LongMonthNames).value(t.month - 1);
            break;
        }
        case 'D': {
            const int n = run();
            if (n <= 2)
                out += pad(t.day, n);
            else if (n == 3)
                out += fs.ShortDayNames.value(t.dayOfWeek - 1);
            else if (n == 4)
                out += fs.LongDayNames.value(t.dayOfWeek - 1);
            else if (level < 2)
                appendDateTime(out, n == 5 ? fs.ShortDateFormat : fs.LongDateFormat, t, level + 1);
            break;
        }
        case 'H': {
            const int n = run();
            // A 12-hour clock when an am/pm marker follows before the next hour.
            bool twelve = false;
            bool quoted = false;
            QChar quote;
            for (int k = i; k < len; ++k) {
                const QChar p = fmt[k];
                if (quoted) {
                    if (p == quote)
                        quoted = false;
                    continue;
                }
                if (p == QLatin1Char('\'') || p == QLatin1Char('"')) {
                    quoted = true;
                    quote = p;
                } else if (p == QLatin1Char('a') || p == QLatin1Char('A')) {
                    twelve = startsWithCI(fmt, k, "am/pm") || startsWithCI(fmt, k, "a/p") || startsWithCI(fmt, k, "ampm");
                    break;
                } else if (p == QLatin1Char('h') || p == QLatin1Char('H')) {
                    break;
                }
            }
            int h = t.hour;
            if (twelve)
                h = h == 0 ? 12 : (h > 12 ? h - 12 : h);
            out += pad(h, std::min(n, 2));
            break;
        }
        case 'N':
            out += pad(t.minute, std::min(run(), 2));
            break;
        case 'S':
            out += pad(t.second, std::min(run(), 2));
            break;
        case 'Z':
            out += pad(t.msec, std::min(run(), 3));
            break;
        case 'T': {
            const int n = run();
            if (level < 2)
                appendDateTime(out, n == 1 ? fs.ShortTimeFormat : fs.LongTimeFormat, t, level + 1);
            break;
        }
        case 'C':
            ++i;
            if (level < 2) {
                appendDateTime(out, fs.ShortDateFormat, t, level + 1);
                // The time is added only when hours, minutes or seconds are non-zero; milliseconds
                // alone do not count.
                if (t.hour != 0 || t.minute != 0 || t.second != 0) {
                    out += QLatin1Char(' ');
                    appendDateTime(out, fs.LongTimeFormat, t, level + 1);
                }
            }
            break;
        case 'A':
            if (startsWithCI(fmt, i, "am/pm")) {
                // The pattern's own two letters are copied: the first pair before noon, the pair
                // at offset 3 from noon on.
                out += fmt.mid(t.hour >= 12 ? i + 3 : i, 2); // the marker in the pattern's own case
                i += 5;
            } else if (startsWithCI(fmt, i, "a/p")) {
                // "a/p" copies the first character before noon and the third from noon on.
                out += fmt[t.hour >= 12 ? i + 2 : i];
                i += 3;
            } else if (startsWithCI(fmt, i, "ampm")) {
                out += t.hour >= 12 ? fs.TimePMString : fs.TimeAMString;
                i += 4;
            } else {
                out += c;
                ++i;
            }
            break;
        case '/':
            out += fs.DateSeparator;
            ++i;
            break;
        case ':':
            out += fs.TimeSeparator;
            ++i;
            break;
        case '\'':
        case '"': {
            // Quoted text is copied literally; an unterminated quote runs to the end of the
            // pattern.
            const int end = fmt.indexOf(c, i + 1);
            const int stop = end < 0 ? len : end;
            out += fmt.mid(i + 1, stop - i - 1);
            i = end < 0 ? len : end + 1;
            break;
        }
        default:
            out += c;
            ++i;
            break;
        }
    }
}

// ---------------------------------------------------------------------------
// Date and time parsing

struct Scanner {
    const QString& s;
    int pos = 0;

    void blanks()
    {
        while (pos < s.size() && s[pos] == QLatin1Char(' '))
            ++pos;
    }
    bool atEnd() const { return pos >= s.size(); }
    // Skips blanks and reads digits until the value reaches 10000, so at most five digits are
    // taken and any further digits stay for the next read; digits reports how many were taken.
    bool number(int& value, int& digits)
    {
        blanks();
        int k = pos;
        int v = 0;
        while (k < s.size() && s[k] >= QLatin1Char('0') && s[k] <= QLatin1Char('9') && v < 10000) {
            v = v * 10 + (s[k].unicode() - '0');
            ++k;
        }
        if (k == pos)
            return false;
        digits = k - pos;
        pos = k;
        value = v;
        return true;
    }
    bool ch(QChar c)
    {
        blanks();
        if (pos < s.size() && s[pos] == c) {
            ++pos;
            return true;
        }
        return false;
    }
    bool text(const QString& t)
    {
        blanks();
        // An empty t never matches, so an empty AM or PM string in the settings matches nothing.
        if (!t.isEmpty() && s.mid(pos, t.size()).compare(t, Qt::CaseInsensitive) == 0) {
            pos += t.size();
            return true;
        }
        return false;
    }
};

enum class DateOrder { DMY, MDY, YMD };

// The first D, M or Y in the short date format fixes the field order; with none of them,
// day-month-year is assumed.
DateOrder dateOrder(const QString& format)
{
    for (QChar c : format) {
        switch (c.toUpper().unicode()) {
        case 'D':
            return DateOrder::DMY;
        case 'M':
            return DateOrder::MDY;
        case 'Y':
            return DateOrder::YMD;
        default:
            break;
        }
    }
    return DateOrder::DMY;
}

// Reads two or three numbers joined by the date separator in the configured field order; with only
// two numbers the current year is used.
bool scanDate(Scanner& sc, TDateTime& result)
{
    const TFormatSettings& fs = FormatSettings();
    const DateOrder order = dateOrder(fs.ShortDateFormat);
    int n1, n2, n3, l1, l2, l3;
    if (!sc.number(n1, l1) || !sc.ch(fs.DateSeparator) || !sc.number(n2, l2))
        return false;
    int y = 0, m = 0, d = 0;
    bool haveYear = false;
    if (sc.ch(fs.DateSeparator)) {
        // "1.5." is a day in the current year; a number followed by the time
        // separator is the hour of a time after such a date.
        const int save = sc.pos;
        if (sc.number(n3, l3)) {
            Scanner probe = sc;
            if (probe.ch(fs.TimeSeparator))
                sc.pos = save;
            else
                haveYear = true;
        }
    }
    if (haveYear) {
        switch (order) {
        case DateOrder::DMY: d = n1; m = n2; y = n3; break;
        case DateOrder::MDY: m = n1; d = n2; y = n3; break;
        // In year-first order the year is the first number, so l1 is copied to l3, whose digit
        // count decides the two-digit rule.
        case DateOrder::YMD: y = n1; m = n2; d = n3; l3 = l1; break;
        }
        // Two-digit years use the fixed window 1950..2049, not one that moves
        // with the current year: a date typed today means the same next year.
        if (l3 <= 2)
            y += y < 50 ? 2000 : 1900;
        // A trailing date separator is accepted, as in "1.5.2024.".
        sc.ch(fs.DateSeparator);
    } else {
        int cy, cm, cd;
        // The year comes from Date(), so a provider set by SetNowProvider controls it.
        DecodeDate(Date(), cy, cm, cd);
        y = cy;
        if (order == DateOrder::MDY) {
            m = n1;
            d = n2;
        } else {
            d = n1;
            m = n2;
        }
    }
    sc.blanks();
    return TryEncodeDate(y, m, d, result);
}

// Reads hour[:minute[:second[<decimal separator>msec]]] with an optional AM or PM marker before or
// after the numbers.
bool scanTime(Scanner& sc, TDateTime& result)
{
    const TFormatSettings& fs = FormatSettings();
    int base = -1;
    // A marker matches the configured string or the literal AM or PM, without regard to case.
    if (sc.text(fs.TimeAMString) || sc.text(QStringLiteral("AM")))
        base = 0;
    else if (sc.text(fs.TimePMString) || sc.text(QStringLiteral("PM")))
        base = 12;
    int hour, minute = 0, second = 0, msec = 0, digits;
    if (!sc.number(hour, digits))
        return false;
    if (sc.ch(fs.TimeSeparator)) {
        if (!sc.number(minute, digits))
            return false;
        if (sc.ch(fs.TimeSeparator)) {
            if (!sc.number(second, digits))
                return false;
            // The digits after the decimal separator count milliseconds, not a
            // fraction: ",5" is 5 ms (as the classic StrToTime reads them).
            if (sc.ch(fs.DecimalSeparator) && !sc.number(msec, digits))
                return false;
        }
    }
    if (base < 0) {
        if (sc.text(fs.TimeAMString) || sc.text(QStringLiteral("AM")))
            base = 0;
        else if (sc.text(fs.TimePMString) || sc.text(QStringLiteral("PM")))
            base = 12;
    }
    if (base >= 0) {
        // With a marker the hour must be 1..12; 12 AM becomes 0, and 12 PM becomes 0 + 12 = 12.
        if (hour == 0 || hour > 12)
            return false;
        if (hour == 12)
            hour = 0;
        hour += base;
    }
    sc.blanks();
    return TryEncodeTime(hour, minute, second, msec, result);
}

[[noreturn]] void convertError(const char* text, const QString& arg)
{
    throw EConvertError(QString::fromUtf8(text).arg(arg));
}

// ---------------------------------------------------------------------------
// Format()

[[noreturn]] void invalidFormat(const QString& format)
{
    convertError("Format '%1' ungültig oder nicht kompatibel mit Argument", format);
}

// Returns sign and magnitude apart, so the most negative 64-bit value still has a magnitude (0 -
// 2^63 in unsigned arithmetic gives 2^63).
bool variantInteger(const QVariant& v, bool& negative, uint64_t& magnitude, int& bits)
{
    switch (v.typeId()) {
    case QMetaType::Int:
    case QMetaType::Short:
    case QMetaType::Long:
    case QMetaType::LongLong: {
        const long long x = v.toLongLong();
        negative = x < 0;
        magnitude = negative ? 0ULL - static_cast<uint64_t>(x) : static_cast<uint64_t>(x);
        // bits records the source width, so %u and %x can print a negative value as a 32- or
        // 64-bit pattern.
        bits = v.typeId() == QMetaType::LongLong || (v.typeId() == QMetaType::Long && sizeof(long) == 8) ? 64 : 32;
        return true;
    }
    case QMetaType::UInt:
    case QMetaType::UShort:
    case QMetaType::ULong:
    case QMetaType::ULongLong:
        negative = false;
        magnitude = v.toULongLong();
        bits = 64;
        return true;
    default:
        return false;
    }
}

bool variantFloat(const QVariant& v, double& value)
{
    if (v.typeId() != QMetaType::Double && v.typeId() != QMetaType::Float)
        return false;
    value = v.toDouble();
    return true;
}

bool variantString(const QVariant& v, QString& value)
{
    switch (v.typeId()) {
    case QMetaType::QString:
    case QMetaType::QChar:
    case QMetaType::QByteArray:
        value = v.toString();
        return true;
    default:
        return false;
    }
}

} // namespace

// ---------------------------------------------------------------------------

QString FormatDateTime(const QString& format, TDateTime dt)
{
    // An empty format means "c", the short date plus the long time when the time is not midnight.
    DateParts t;
    DecodeDateTime(dt, t.year, t.month, t.day, t.hour, t.minute, t.second, t.msec);
    t.dayOfWeek = DayOfWeek(dt);
    QString out;
    appendDateTime(out, format.isEmpty() ? QStringLiteral("c") : format, t, 0);
    return out;
}

QString DateToStr(TDateTime dt)
{
    return FormatDateTime(QStringLiteral("ddddd"), dt);
}

QString TimeToStr(TDateTime dt)
{
    return FormatDateTime(QStringLiteral("tt"), dt);
}

QString DateTimeToStr(TDateTime dt)
{
    return FormatDateTime(QStringLiteral("c"), dt);
}

bool TryStrToDate(const QString& text, TDateTime& result)
{
    Scanner sc{text};
    TDateTime d;
    // Any text left after the date, such as a time, makes the date fail.
    if (!scanDate(sc, d) || !sc.atEnd())
        return false;
    result = d;
    return true;
}

TDateTime StrToDate(const QString& text)
{
    TDateTime r;
    if (!TryStrToDate(text, r))
        convertError("'%1' ist kein gültiges Datum", text);
    return r;
}

bool TryStrToTime(const QString& text, TDateTime& result)
{
    Scanner sc{text};
    TDateTime t;
    if (!scanTime(sc, t) || !sc.atEnd())
        return false;
    result = t;
    return true;
}

TDateTime StrToTime(const QString& text)
{
    TDateTime r;
    if (!TryStrToTime(text, r))
        convertError("'%1' ist keine gültige Zeit", text);
    return r;
}

bool TryStrToDateTime(const QString& text, TDateTime& result)
{
    Scanner sc{text};
    TDateTime date, time = 0;
    // A date alone or a date followed by a time is accepted; anything else is tried as a bare
    // time, so "10:30" alone gives just the fraction, on day 0.
    if (scanDate(sc, date) && (sc.atEnd() || (scanTime(sc, time) && sc.atEnd()))) {
        result = date >= 0 ? date + time : date - time;
        return true;
    }
    return TryStrToTime(text, result);
}

TDateTime StrToDateTime(const QString& text)
{
    TDateTime r;
    if (!TryStrToDateTime(text, r))
        convertError("''%1'' ist kein gültiges Datum und Zeit", text);
    return r;
}

// Copies the format and expands each "%[index:][-][width][.prec]type" against args, taking them in
// order from the current index.
QString Format(const QString& format, const QVariantList& args)
{
    const TFormatSettings& fs = FormatSettings();
    QString out;
    int next = 0;
    const int len = format.size();
    int i = 0;
    while (i < len) {
        const QChar c = format[i];
        if (c != QLatin1Char('%')) {
            out += c;
            ++i;
            continue;
        }
        ++i;
        // "%%" gives a literal percent and uses no argument.
        if (i < len && format[i] == QLatin1Char('%')) {
            out += QLatin1Char('%');
            ++i;
            continue;
        }
        auto readNumber = [&](int& value) {
            const int start = i;
            value = 0;
            // At most nine digits are read per number, so width and precision cannot overflow an
            // int.
            while (i < len && format[i].isDigit() && i - start < 9)
                value = value * 10 + format[i++].digitValue();
            return i > start;
        };
        int number = 0;
        bool hasNumber = readNumber(number);
        // "n:" sets the argument index, and later specifiers continue from it.
        if (hasNumber && i < len && format[i] == QLatin1Char(':')) {
            next = number;
            ++i;
            hasNumber = false;
        }
        bool left = false;
        // '-' left-justifies, and it is read only when no width number came before it.
        if (!hasNumber && i < len && format[i] == QLatin1Char('-')) {
            left = true;
            ++i;
        }
        int width = -1;
        if (hasNumber)
            width = number;
        else if (readNumber(number))
            width = number;
        int prec = -1;
        if (i < len && format[i] == QLatin1Char('.')) {
            ++i;
            // A lone '.' means precision 0.
            if (!readNumber(prec))
                prec = 0;
        }
        if (i >= len)
            invalidFormat(format);
        const char type = static_cast<char>(format[i].toLower().unicode());
        ++i;
        if (next >= args.size())
            convertError("Kein Argument für Format '%1'", format);
        const QVariant& arg = args[next++];

        QString text;
        bool neg = false;
        uint64_t mag = 0;
        int bits = 64;
        double f = 0;
        switch (type) {
        case 'd':
        case 'u':
            if (!variantInteger(arg, neg, mag, bits))
                invalidFormat(format);
            if (type == 'u' && neg) {
                // %u prints a negative value as its two's complement pattern in the source width:
                // an int -1 gives 4294967295.
                mag = bits == 32 ? static_cast<uint32_t>(arg.toLongLong()) : static_cast<uint64_t>(arg.toLongLong());
                neg = false;
            }
            text = QString::number(mag);
            // For %d the precision is a minimum digit count, zero-padded before the sign is added:
            // %.4d of -7 gives -0007.
            if (prec >= 0)
                text = text.rightJustified(prec, QLatin1Char('0'));
            if (neg)
                text.prepend(QLatin1Char('-'));
            break;
        case 'x':
        case 'p':
            if (!variantInteger(arg, neg, mag, bits))
                invalidFormat(format);
            if (neg)
                mag = bits == 32 ? static_cast<uint32_t>(arg.toLongLong()) : static_cast<uint64_t>(arg.toLongLong());
            text = QString::number(mag, 16).toUpper();
            // %p always shows 16 hex digits, while %x pads only to the precision.
            text = text.rightJustified(type == 'p' ? 16 : std::max(prec, 0), QLatin1Char('0'));
            break;
        case 'e':
            if (!variantFloat(arg, f))
                invalidFormat(format);
            // %e uses 15 digits unless a precision is given, which is clamped to 2..18, and always
            // a three-digit exponent.
            text = exponentFormText(f, prec < 0 ? 15 : std::clamp(prec, 2, 18), 3);
            break;
        case 'f':
            if (!variantFloat(arg, f))
                invalidFormat(format);
            // %f and %n default to 2 places and are capped at 18; only %n groups thousands.
            text = fixedSigned(f, prec < 0 ? 2 : std::min(prec, 18), false);
            break;
        case 'n':
            if (!variantFloat(arg, f))
                invalidFormat(format);
            text = fixedSigned(f, prec < 0 ? 2 : std::min(prec, 18), true);
            break;
        case 'g':
            if (!variantFloat(arg, f))
                invalidFormat(format);
            text = generalText(f, prec < 0 ? 15 : std::clamp(prec, 2, 18));
            break;
        case 'm':
            if (!variantFloat(arg, f))
                invalidFormat(format);
            // %m defaults to the configured CurrencyDecimals.
            text = currencyText(f, prec < 0 ? fs.CurrencyDecimals : std::min(prec, 18));
            break;
        case 's':
            if (!variantString(arg, text))
                invalidFormat(format);
            // For %s the precision is the maximum length.
            if (prec >= 0)
                text.truncate(prec);
            break;
        default:
            invalidFormat(format);
        }
        // Width pads with spaces and never cuts the text.
        if (width > text.size())
            text = left ? text.leftJustified(width) : text.rightJustified(width);
        out += text;
    }
    return out;
}

// ---------------------------------------------------------------------------
// Number formats with sections

namespace {

struct NumberPattern {
    int intPlaceholders = 0;
    int minInt = 0;
    int minDec = 0;
    int maxDec = 0;
    bool thousands = false;
    bool scientific = false;
};

// Reads one FormatFloat section. '0' and '#' before the point count integer placeholders; after
// the point every placeholder raises the maximum and each '0' sets the minimum decimals. A ','
// before the point turns on grouping, and "E+" or "E-" marks scientific form and ends the scan.
NumberPattern analyse(const QString& section)
{
    NumberPattern p;
    bool afterPoint = false;
    int firstZero = -1;
    for (int i = 0; i < section.size(); ++i) {
        const QChar c = section[i];
        if (c == QLatin1Char('\'') || c == QLatin1Char('"')) {
            const int end = section.indexOf(c, i + 1);
            i = end < 0 ? section.size() : end;
        } else if ((c == QLatin1Char('E') || c == QLatin1Char('e')) && i + 1 < section.size()
                   && (section[i + 1] == QLatin1Char('+') || section[i + 1] == QLatin1Char('-'))) {
            p.scientific = true;
            break; // the exponent's digits follow
        } else if (c == QLatin1Char('0') || c == QLatin1Char('#')) {
            if (afterPoint) {
                ++p.maxDec;
                if (c == QLatin1Char('0'))
                    p.minDec = p.maxDec;
            } else {
                if (c == QLatin1Char('0') && firstZero < 0)
                    firstZero = p.intPlaceholders;
                ++p.intPlaceholders;
            }
        } else if (c == QLatin1Char('.')) {
            afterPoint = true;
        } else if (c == QLatin1Char(',') && !afterPoint) {
            p.thousands = true;
        }
    }
    // Integer zeros count from the first '0' onward: "#,##0" gives minInt 1 and "00.##" gives 2.
    p.minInt = firstZero < 0 ? 0 : p.intPlaceholders - firstZero;
    return p;
}

// Splits on ';' outside quotes; the quote characters stay in the section text for the output pass.
QStringList splitSections(const QString& format)
{
    QStringList sections;
    QString current;
    QChar quote;
    for (QChar c : format) {
        if (!quote.isNull()) {
            if (c == quote)
                quote = QChar();
        } else if (c == QLatin1Char('\'') || c == QLatin1Char('"')) {
            quote = c;
        } else if (c == QLatin1Char(';')) {
            sections << current;
            current.clear();
            continue;
        }
        current += c;
    }
    sections << current;
    return sections;
}

} // namespace

QString FormatFloat(const QString& format, double value)
{
    // An empty format, NaN or an infinity falls back to general text.
    if (format.isEmpty() || !std::isfinite(value))
        return FloatToStr(value);
    const TFormatSettings& fs = FormatSettings();
    const QStringList sections = splitSections(format);
    // Negatives use the second section when it is present and not empty; its own text carries any
    // sign, because showMinus needs index 0.
    int index = (value < 0 && sections.size() > 1 && !sections[1].isEmpty()) ? 1 : 0;

    NumberPattern p;
    Decimal d;
    int exponent = 0;
    auto compute = [&](double v) {
        p = analyse(sections[index]);
        if (p.scientific) {
            const int intDigits = std::max(1, p.intPlaceholders);
            // Rounds to integer placeholders plus decimals significant digits and places the point
            // after intDigits: 1234.5 with "0.00E+00" keeps "123" and exponent 4 - 1 = 3, printed
            // as 1.23E+03 when the separator is '.'.
            d = classicDigits(v, intDigits + p.maxDec);
            exponent = d.isZero() ? 0 : d.exponent - intDigits;
            if (!d.isZero())
                d.exponent = intDigits;
        } else {
            d = classicDigits(v, 18, p.maxDec);
            // Values with more than 18 integer digits fall back to FloatToStr.
            if (d.exponent > 18)
                return false;
        }
        return true;
    };
    if (!compute(value))
        return FloatToStr(value);
    // A value that rounds to zero uses the third section when present, recomputed for 0 so that
    // section's own pattern applies.
    if (d.isZero() && sections.size() > 2 && !sections[2].isEmpty()) {
        index = 2;
        compute(0.0);
    }
    const bool showMinus = index == 0 && d.negative;
    const QString section = sections[index];

    std::string intPart, fracPart;
    splitDecimal(d, p.maxDec, intPart, fracPart);
    // The integer part is padded to minInt zeros and the fraction trimmed of trailing zeros down
    // to minDec: 5 with "0.0#" gives 5.0 when the separator is '.'.
    if (static_cast<int>(intPart.size()) < p.minInt)
        intPart.insert(0, p.minInt - intPart.size(), '0');
    while (static_cast<int>(fracPart.size()) > p.minDec && fracPart.back() == '0')
        fracPart.pop_back();

    QString out;
    const int n = static_cast<int>(intPart.size());
    // All integer digits beyond the placeholders are printed at the first placeholder; with a
    // negative offset the leading placeholders that have no digit print nothing.
    const int offset = n - p.intPlaceholders; // digits that have no placeholder of their own
    bool signDone = false;
    // The minus goes just before the first placeholder or point, so leading literal text stays in
    // front of it.
    auto sign = [&]() {
        if (!signDone && showMinus)
            out += QLatin1Char('-');
        signDone = true;
    };
    auto digit = [&](int k) {
        out += QLatin1Char(intPart[k]);
        const int rest = n - 1 - k;
        if (p.thousands && rest > 0 && rest % 3 == 0)
            out += fs.ThousandSeparator;
    };
    int intPos = 0, decPos = 0;
    bool afterPoint = false;
    for (int i = 0; i < section.size(); ++i) {
        const QChar c = section[i];
        if (c == QLatin1Char('\'') || c == QLatin1Char('"')) {
            const int end = section.indexOf(c, i + 1);
            const int stop = end < 0 ? section.size() : end;
            out += section.mid(i + 1, stop - i - 1);
            i = stop;
        } else if (p.scientific && (c == QLatin1Char('E') || c == QLatin1Char('e')) && i + 1 < section.size()
                   && (section[i + 1] == QLatin1Char('+') || section[i + 1] == QLatin1Char('-'))) {
            const bool plus = section[i + 1] == QLatin1Char('+');
            int k = i + 2, digits = 0;
            while (k < section.size() && (section[k] == QLatin1Char('0') || section[k] == QLatin1Char('#'))) {
                if (section[k] == QLatin1Char('0'))
                    ++digits;
                ++k;
            }
            // The exponent gets as many digits as there are '0's after E+ or E-, since '#' adds
            // none; E- prints a sign only for negative exponents.
            out += c + exponentText(exponent, digits, plus);
            i = k - 1;
        } else if (c == QLatin1Char('0') || c == QLatin1Char('#')) {
            sign();
            if (!afterPoint) {
                if (intPos == 0)
                    for (int k = 0; k < offset; ++k)
                        digit(k);
                const int k = offset + intPos;
                if (k >= 0)
                    digit(k);
                ++intPos;
            } else {
                if (decPos < static_cast<int>(fracPart.size()))
                    out += QLatin1Char(fracPart[decPos]);
                ++decPos;
            }
        } else if (c == QLatin1Char('.')) {
            if (!afterPoint) {
                sign();
                afterPoint = true;
                // The separator appears only when fraction digits survived the trimming.
                if (!fracPart.empty())
                    out += fs.DecimalSeparator;
            }
        } else if (c == QLatin1Char(',')) {
            // grouping marker, not printed
        } else {
            out += c;
        }
    }
    return out;
}

QString FormatCurr(const QString& format, double value)
{
    return FormatFloat(format, value);
}

QString FloatToStr(double value)
{
    return generalText(value, 15);
}

QString CurrToStr(double value)
{
    return generalText(value, 15);
}

QString FloatToStrF2(double value)
{
    return fixedSigned(value, 2, false);
}

QString IntToStr(int64_t value)
{
    return QString::number(value);
}

// Accepts leading blanks, an optional sign, and '$' or "0x" for hex.
bool TryStrToInt(const QString& text, int& value)
{
    int i = 0;
    const int len = text.size();
    while (i < len && text[i] == QLatin1Char(' '))
        ++i;
    bool neg = false;
    if (i < len && (text[i] == QLatin1Char('-') || text[i] == QLatin1Char('+')))
        neg = text[i++] == QLatin1Char('-');
    int base = 10;
    if (i < len && text[i] == QLatin1Char('$')) {
        base = 16;
        ++i;
    } else if (i + 1 < len && text[i] == QLatin1Char('0') && (text[i + 1] == QLatin1Char('x') || text[i + 1] == QLatin1Char('X'))) {
        base = 16;
        i += 2;
    }
    if (i >= len)
        return false;
    // Decimal text must fit a 32-bit integer; hex text is a 32-bit pattern
    // ("$FFFFFFFF" is -1) and fails only beyond eight significant digits.
    const uint64_t limit = base == 16 ? std::numeric_limits<uint32_t>::max()
                                      : static_cast<uint64_t>(std::numeric_limits<int32_t>::max()) + (neg ? 1 : 0);
    uint64_t magnitude = 0;
    for (; i < len; ++i) {
        const char16_t ch = text[i].toLower().unicode();
        int digitValue = -1;
        if (ch >= '0' && ch <= '9')
            digitValue = ch - '0';
        else if (ch >= 'a' && ch <= 'f')
            digitValue = ch - 'a' + 10;
        if (digitValue < 0 || digitValue >= base)
            return false;
        magnitude = magnitude * base + digitValue;
        // Checked after every digit, so magnitude stops well before it could wrap; for decimal
        // text the limit is 2147483647, or 2147483648 after a minus.
        if (magnitude > limit)
            return false;
    }
    uint32_t bits = static_cast<uint32_t>(magnitude);
    if (neg)
        bits = 0u - bits;
    const int32_t v = static_cast<int32_t>(bits);
    value = static_cast<int>(v);
    return true;
}

int StrToInt(const QString& text)
{
    int v;
    if (!TryStrToInt(text, v))
        convertError("'%1' ist kein gültiger Integerwert", text);
    return v;
}

int StrToIntDef(const QString& text, int def)
{
    int v;
    return TryStrToInt(text, v) ? v : def;
}

bool TryStrToFloat(const QString& text, double& value)
{
    return TryStrToFloat(text, value, FormatSettings());
}

// Rebuilds the text in C syntax with '.' as the point and converts it with from_chars, so the C
// locale plays no part; only the given decimal separator is accepted, and thousands separators are
// not.
bool TryStrToFloat(const QString& text, double& value, const TFormatSettings& settings)
{
    const QString t = Trim(text);
    const QChar dec = settings.DecimalSeparator;
    std::string s;
    int i = 0;
    const int len = t.size();
    if (i < len && (t[i] == QLatin1Char('-') || t[i] == QLatin1Char('+'))) {
        if (t[i] == QLatin1Char('-'))
            s += '-';
        ++i;
    }
    int mantissaDigits = 0;
    bool point = false;
    for (; i < len; ++i) {
        const QChar c = t[i];
        if (c >= QLatin1Char('0') && c <= QLatin1Char('9')) {
            s += static_cast<char>(c.unicode());
            ++mantissaDigits;
        } else if (c == dec && !point) {
            point = true;
            s += '.';
        } else {
            break;
        }
    }
    // At least one mantissa digit is required, so a lone separator or "e5" fails.
    if (mantissaDigits == 0)
        return false;
    if (i < len && (t[i] == QLatin1Char('e') || t[i] == QLatin1Char('E'))) {
        s += 'e';
        ++i;
        if (i < len && (t[i] == QLatin1Char('-') || t[i] == QLatin1Char('+')))
            s += static_cast<char>(t[i++].unicode());
        int expDigits = 0;
        for (; i < len && t[i] >= QLatin1Char('0') && t[i] <= QLatin1Char('9'); ++i, ++expDigits)
            s += static_cast<char>(t[i].unicode());
        if (expDigits == 0)
            return false;
    }
    if (i != len)
        return false;
    double v = 0;
    const auto r = std::from_chars(s.data(), s.data() + s.size(), v);
    // Out-of-range values reported through ec, and any result that is not finite, are rejected.
    if (r.ec != std::errc() || r.ptr != s.data() + s.size() || !std::isfinite(v))
        return false;
    value = v;
    return true;
}

double StrToFloat(const QString& text)
{
    double v;
    if (!TryStrToFloat(text, v))
        convertError("'%1' ist kein gültiger Gleitkommawert", text);
    return v;
}

double StrToFloatDef(const QString& text, double def)
{
    double v;
    return TryStrToFloat(text, v) ? v : def;
}

int64_t Round(double value)
{
    // nearbyint in the default rounding mode takes an exact half to the even neighbour.
    const double r = std::nearbyint(value);
    // NaN fails both comparisons, so it goes to ThrowOverflow along with values outside int64.
    if (!(r >= -9223372036854775808.0 && r < 9223372036854775808.0))
        checked::ThrowOverflow();
    return static_cast<int64_t>(r);
}

namespace {

// The classic integer power: square and multiply in 80-bit precision, a
// negative exponent as the reciprocal of the positive power.
long double IntPower10(int exponent)
{
    long double result = 1.0L, x = 10.0L;
    // Square and multiply over the exponent's bits: 10^5 multiplies the result by 10 and by 10^4
    // (bits 101).
    for (unsigned n = static_cast<unsigned>(std::abs(exponent)); n != 0; n >>= 1) {
        if (n & 1U)
            result *= x;
        if (n > 1)
            x *= x;
    }
    return exponent < 0 ? 1.0L / result : result;
}

} // namespace

// The classic RoundTo: Round(value / factor) * factor with the factor 10^digits
// held as a double, quotient and product in 80-bit precision as the x87 computes
// them. The binary value decides, and the factor 0.01 lies a little above a
// hundredth, so RoundTo(0.375, -2) is 0.37; amounts are rounded by RoundToCent.
double RoundTo(double value, int digits)
{
    // Compilation stops where long double lacks a 64-bit mantissa, since the results depend on
    // that width.
    static_assert(std::numeric_limits<long double>::digits == 64, "RoundTo needs the 80-bit extended type");
    // digits is the power of ten: -2 means hundredths, with the factor 0.01 rounded to double.
    const double factor = static_cast<double>(IntPower10(digits));
    const long double quotient = std::nearbyintl(static_cast<long double>(value) / factor);
    // Beyond the 64-bit range (or not finite) there is nothing left to round.
    if (!(quotient >= -9223372036854775808.0L && quotient < 9223372036854775808.0L))
        return value;
    // The product is rounded to double only once, at the end.
    return static_cast<double>(quotient * factor);
}

double RoundToDecimals(double value, int decimals)
{
    double scale = 1.0;
    // For decimals of 0 or less the scale stays 1, so the value is rounded to a whole number.
    for (int i = 0; i < decimals; ++i)
        scale *= 10.0;
    // nearbyint in the default rounding mode takes an exact half to the even neighbour.
    return std::nearbyint(value * scale) / scale;
}

double RoundToCent(double value)
{
    return RoundToDecimals(value, 2);
}

int64_t Trunc(double value)
{
    const double r = std::trunc(value);
    if (!(r >= -9223372036854775808.0 && r < 9223372036854775808.0))
        checked::ThrowOverflow();
    return static_cast<int64_t>(r);
}

double Frac(double value)
{
    // Keeps the sign: Frac(-1.25) is -0.25.
    return value - std::trunc(value);
}

QString TrimLeft(const QString& s)
{
    int i = 0;
    // Every character up to U+0020, control characters included, counts as blank.
    while (i < s.size() && s[i].unicode() <= ' ')
        ++i;
    return s.mid(i);
}

QString TrimRight(const QString& s)
{
    int n = s.size();
    while (n > 0 && s[n - 1].unicode() <= ' ')
        --n;
    return s.left(n);
}

QString Trim(const QString& s)
{
    return TrimRight(TrimLeft(s));
}

QString AnsiUpperCase(const QString& s)
{
    return s.toUpper();
}

QString AnsiLowerCase(const QString& s)
{
    return s.toLower();
}

// Maps one code point to one or two primary sort letters, lower case and without accents, and
// returns how many it wrote into out. ASCII is only lower-cased. Latin-1 letters go through the
// table, where 0xDF expands to "ss" and entries marked \1 to "ae". Other BMP characters take the
// first character of Qt's decomposition, lowered.
int GermanFoldPrimary(char32_t c, char32_t out[2])
{
    if (c < 0x80) {
        out[0] = (c >= 'A' && c <= 'Z') ? c + 32 : c;
        return 1;
    }
    if (c >= 0xC0 && c <= 0xFF) {
        static const char* const map =
            // C0..DF: ÀÁÂÃÄÅÆÇÈÉÊËÌÍÎÏÐÑÒÓÔÕÖ×ØÙÚÛÜÝÞß
            "aaaaaa\1ceeeeiiiidnooooo\2ouuuuyts"
            // E0..FF: àáâãäåæçèéêëìíîïðñòóôõö÷øùúûüýþÿ
            "aaaaaa\1ceeeeiiiidnooooo\2ouuuuyty";
        const char m = map[c - 0xC0];
        if (c == 0xDF) { out[0] = 's'; out[1] = 's'; return 2; }
        if (m == '\1') { out[0] = 'a'; out[1] = 'e'; return 2; }
        // Entries marked \2 are the two symbols inside the Latin-1 letter range, and they are kept
        // unchanged.
        if (m == '\2') { out[0] = c; return 1; } // × ÷
        out[0] = static_cast<unsigned char>(m);
        return 1;
    }
    // Letters with a stroke and the ligature have no decomposition of their own.
    switch (c) {
    case 0x0110: case 0x0111: out[0] = 'd'; return 1;                // Đ đ
    case 0x0141: case 0x0142: out[0] = 'l'; return 1;                // Ł ł
    case 0x0152: case 0x0153: out[0] = 'o'; out[1] = 'e'; return 2;  // Œ œ
    default: break;
    }
    if (c <= 0xFFFF) {
        const QString dec = QChar(static_cast<char16_t>(c)).decomposition();
        // A character without a decomposition is its own base.
        const char32_t base = dec.isEmpty() ? c : dec.at(0).unicode();
        out[0] = QChar::toLower(base);
        return 1;
    }
    // Code points above the BMP are compared unchanged.
    out[0] = c;
    return 1;
}

// Secondary key: only case is folded and accents remain, so 'a' and 'ä' differ here.
char32_t GermanFoldSecondary(char32_t c)
{
    if (c < 0x80)
        return (c >= 'A' && c <= 'Z') ? c + 32 : c;
    return QChar::toLower(c);
}

namespace {

struct Utf8Text {
    const unsigned char* s;
    int n;
    int pos = 0;

    bool atEnd() const { return pos >= n; }
    char32_t next()
    {
        const unsigned char c = s[pos];
        if (c < 0x80) {
            ++pos;
            return c;
        }
        // The sequence length is taken from the lead byte alone, and pos then moves past the whole
        // sequence.
        const int len = (c >= 0xF0) ? 4 : (c >= 0xE0) ? 3 : 2;
        char32_t cp = (len == 4) ? (c & 0x07) : (len == 3) ? (c & 0x0F) : (c & 0x1F);
        for (int i = 1; i < len && pos + i < n; ++i)
            cp = (cp << 6) | (s[pos + i] & 0x3F);
        pos += len;
        return cp;
    }
};

struct Utf16Text {
    const QChar* s;
    int n;
    int pos = 0;

    bool atEnd() const { return pos >= n; }
    char32_t next()
    {
        const QChar c = s[pos++];
        // A surrogate pair becomes one code point; an unpaired surrogate is returned as it is.
        if (c.isHighSurrogate() && pos < n && s[pos].isLowSurrogate())
            return QChar::surrogateToUcs4(c, s[pos++]);
        return c.unicode();
    }
};

// Primary forms first; only when they are equal do accents decide.
template <typename Text>
int compareGerman(Text a, Text b)
{
    // pa and pb walk the texts for the primary pass, while a and b stay at the start for the
    // secondary pass.
    Text pa = a, pb = b;
    char32_t qa[2], qb[2];
    int ia = 0, la = 0, ib = 0, lb = 0;
    for (;;) {
        // A folded character can yield two letters, so each side refills its buffer only when both
        // are used: "Straße" and "Strasse" agree here, and the secondary pass then orders Straße
        // after Strasse because ß (U+00DF) follows s.
        if (ia == la) {
            la = pa.atEnd() ? 0 : GermanFoldPrimary(pa.next(), qa);
            ia = 0;
        }
        if (ib == lb) {
            lb = pb.atEnd() ? 0 : GermanFoldPrimary(pb.next(), qb);
            ib = 0;
        }
        if (la == 0 || lb == 0) {
            if (la == 0 && lb == 0)
                break;
            // In the primary pass a text whose folded form ends first sorts first.
            return la == 0 ? -1 : 1;
        }
        if (qa[ia] != qb[ib])
            return qa[ia] < qb[ib] ? -1 : 1;
        ++ia;
        ++ib;
    }
    // Secondary pass over the original characters: accents and other remaining differences decide,
    // compared by code point.
    while (!a.atEnd() && !b.atEnd()) {
        const char32_t ca = GermanFoldSecondary(a.next());
        const char32_t cb = GermanFoldSecondary(b.next());
        if (ca != cb)
            return ca < cb ? -1 : 1;
    }
    // With equal characters up to the shorter end, the longer text sorts later.
    if (!a.atEnd())
        return 1;
    if (!b.atEnd())
        return -1;
    return 0;
}

} // namespace

int CompareTextGermanUtf8(const unsigned char* a, int na, const unsigned char* b, int nb)
{
    return compareGerman(Utf8Text{a, na}, Utf8Text{b, nb});
}

int AnsiCompareText(const QString& a, const QString& b)
{
    return compareGerman(Utf16Text{a.constData(), static_cast<int>(a.size())}, Utf16Text{b.constData(), static_cast<int>(b.size())});
}

bool SameText(const QString& a, const QString& b)
{
    return a.compare(b, Qt::CaseInsensitive) == 0;
}

QString QuotedStr(const QString& s)
{
    QString r = s;
    // Embedded quotes are doubled, so it's becomes 'it''s'.
    r.replace(QLatin1Char('\''), QLatin1String("''"));
    return QLatin1Char('\'') + r + QLatin1Char('\'');
}

QString AnsiDequotedStr(const QString& s, QChar quote)
{
    // The text is returned unchanged unless it starts with the quote.
    if (s.isEmpty() || s[0] != quote)
        return s;
    QString r;
    int i = 1;
    bool closed = false;
    while (i < s.size()) {
        if (s[i] == quote) {
            // Doubled quotes inside become one, and text after the closing quote is dropped:
            // 'it''s' x gives it's.
            if (i + 1 < s.size() && s[i + 1] == quote) {
                r += quote;
                i += 2;
                continue;
            }
            closed = true;
            break;
        }
        r += s[i++];
    }
    // An unterminated text stays as it is.
    if (!closed && s[s.size() - 1] != quote)
        return s;
    return r;
}
