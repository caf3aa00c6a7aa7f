/*
 * Converts between calendar fields, millisecond counts and TDateTime day numbers, whose integral
 * part counts days from 1899-12-30 and whose fraction is the time of day. Encoding builds a day
 * stamp counted from 0001-01-01 in daysFromDate and subtracts DateDelta1899. Decoding, comparison
 * and the increments all go through DateTimeToMSecs, so results are exact to the millisecond. A
 * negative value keeps its day in the integral part and its time as a fraction after the sign, so
 * every place that joins a date and a time chooses d + t or d - t by the date's sign. Now can be
 * redirected through SetNowProvider, and Date and Time follow it.
 */
#include "DateTime.h"
#include "Exceptions.h"

#include <QElapsedTimer>
#include <cmath>

namespace {

// The function-local static is constructed on first use; an empty function means the system clock.
NowProvider& nowProvider()
{
    static NowProvider provider;
    return provider;
}

// Indexed as [IsLeapYear(year)][month - 1]; the bool converts to row 0 or 1.
const int kMonthDays[2][12] = {{31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31},
                               {31, 29, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31}};

// Day count since 0001-01-01 (day 1), the classic day-stamp numbering.
bool daysFromDate(int year, int month, int day, int64_t& days)
{
    // Years outside 1..9999 are rejected, which keeps the day stamp in the range dateFromDays
    // reverses.
    if (year < 1 || year > 9999 || month < 1 || month > 12 || day < 1)
        return false;
    if (day > kMonthDays[IsLeapYear(year)][month - 1])
        return false;
    int64_t d = day;
    for (int m = 1; m < month; ++m)
        d += kMonthDays[IsLeapYear(year)][m - 1];
    const int64_t y = year - 1;
    // Adds the days and leap days of all whole years before `year`. For 2000-01-01: y = 1999 gives
    // 729635 + 499 - 19 + 4 = 730119, plus d = 1 gives 730120, and minus DateDelta1899 that is
    // 36526.
    d += y * 365 + y / 4 - y / 100 + y / 400;
    days = d;
    return true;
}

void dateFromDays(int64_t days, int& year, int& month, int& day)
{
    // days: 1 = 0001-01-01
    if (days <= 0) {
        // A zero or negative stamp yields 0/0/0, which is no calendar date.
        year = month = day = 0;
        return;
    }
    // Splits the zero-based day count into 400-, 100-, 4- and 1-year cycles of 146097, 36524, 1461
    // and 365 days.
    int64_t t = days - 1;
    int64_t y = 1;
    const int64_t D1 = 365, D4 = D1 * 4 + 1, D100 = D4 * 25 - 1, D400 = D100 * 4 + 1;
    while (t >= D400) { t -= D400; y += 400; }
    int64_t i = t / D100, dd = t % D100;
    // i reaches 4 only on the last day of a 400-year cycle (December 31 of its final, leap year),
    // which is folded back into century 3.
    if (i == 4) { --i; dd += D100; }
    y += i * 100;
    i = dd / D4; dd = dd % D4;
    y += i * 4;
    i = dd / D1; dd = dd % D1;
    // The same fold for the last day of a 4-year cycle, December 31 of its leap year.
    if (i == 4) { --i; dd += D1; }
    y += i;
    year = static_cast<int>(y);
    const bool leap = IsLeapYear(year);
    int m = 1;
    // dd is the zero-based day of the year; whole months are subtracted until it falls inside one,
    // and the remainder plus one is the day of month.
    while (dd >= kMonthDays[leap][m - 1]) {
        dd -= kMonthDays[leap][m - 1];
        ++m;
    }
    month = m;
    day = static_cast<int>(dd) + 1;
}

} // namespace

bool IsLeapYear(int year)
{
    // Gregorian rule: 1900 is not a leap year (divisible by 100 but not by 400), 2000 is.
    return (year % 4 == 0) && ((year % 100 != 0) || (year % 400 == 0));
}

int DaysInAMonth(int year, int month)
{
    if (month < 1 || month > 12)
        throw EConvertError(QStringLiteral("Ungültiger Monat: %1").arg(month));
    return kMonthDays[IsLeapYear(year)][month - 1];
}

bool TryEncodeDate(int year, int month, int day, TDateTime& result)
{
    int64_t days;
    if (!daysFromDate(year, month, day, days))
        return false;
    // Moves the day stamp to the 1899-12-30 origin, so earlier dates become negative whole
    // numbers.
    result = static_cast<double>(days - DateDelta1899);
    return true;
}

TDateTime EncodeDate(int year, int month, int day)
{
    TDateTime r;
    if (!TryEncodeDate(year, month, day, r))
        throw EConvertError(QStringLiteral("Ungültiges Argument für Datumskodierung"));
    return r;
}

bool TryEncodeTime(int hour, int min, int sec, int msec, TDateTime& result)
{
    if (hour < 0 || hour > 23 || min < 0 || min > 59 || sec < 0 || sec > 59 || msec < 0 || msec > 999)
        return false;
    // 12:00:00.000 gives 43200000 / 86400000 = 0.5.
    result = (((hour * 60.0 + min) * 60.0 + sec) * 1000.0 + msec) / MSecsPerDay;
    return true;
}

TDateTime EncodeTime(int hour, int min, int sec, int msec)
{
    TDateTime r;
    if (!TryEncodeTime(hour, min, sec, msec, r))
        throw EConvertError(QStringLiteral("Ungültiges Argument für Zeitkodierung"));
    return r;
}

TDateTime EncodeDateTime(int year, int month, int day, int hour, int min, int sec, int msec)
{
    const TDateTime d = EncodeDate(year, month, day);
    const TDateTime t = EncodeTime(hour, min, sec, msec);
    // A negative date carries its time after the sign, so the time is subtracted: 1899-12-29 12:00
    // is -1 - 0.5 = -1.5.
    return d >= 0 ? d + t : d - t;
}

int64_t DateTimeToMSecs(TDateTime dt)
{
    // Negative values keep the day in the integral part and the time as a
    // positive fraction after the sign (the classic day-number convention).
    const double whole = std::trunc(dt);
    // The fraction is taken by magnitude and added after the day, which makes the result a linear
    // count: -1.5 gives -86400000 + 43200000 = -43200000, half a day before the origin.
    const double frac = std::fabs(dt - whole);
    // llround absorbs the binary error of the fraction, so times built by EncodeTime come back as
    // whole milliseconds.
    int64_t ms = static_cast<int64_t>(std::llround(frac * MSecsPerDay));
    return static_cast<int64_t>(whole) * 86400000LL + ms;
}

TDateTime MSecsToDateTime(int64_t msecs)
{
    // Integer division truncates toward zero, so a negative remainder is moved into the previous
    // day: -43200000 gives days -1 and rest 43200000, returned as -1 - 0.5 = -1.5.
    int64_t days = msecs / 86400000LL;
    int64_t rest = msecs % 86400000LL;
    if (rest < 0) { // keep the day part and a positive time fraction
        days -= 1;
        rest += 86400000LL;
    }
    const double frac = static_cast<double>(rest) / MSecsPerDay;
    return days >= 0 ? static_cast<double>(days) + frac : static_cast<double>(days) - frac;
}

void DecodeDate(TDateTime dt, int& year, int& month, int& day)
{
    const int64_t ms = DateTimeToMSecs(dt);
    // Floor division of the linear count: -43200000 truncates to day 0, the negative remainder
    // lowers it to -1, and the stamp 693593 decodes as 1899-12-29.
    int64_t days = ms / 86400000LL;
    if (ms % 86400000LL < 0)
        days -= 1;
    dateFromDays(days + DateDelta1899, year, month, day);
}

void DecodeTime(TDateTime dt, int& hour, int& min, int& sec, int& msec)
{
    // The remainder is made non-negative, so times before the origin still decode to hours 0..23.
    int64_t rest = DateTimeToMSecs(dt) % 86400000LL;
    if (rest < 0)
        rest += 86400000LL;
    msec = static_cast<int>(rest % 1000);
    rest /= 1000;
    sec = static_cast<int>(rest % 60);
    rest /= 60;
    min = static_cast<int>(rest % 60);
    hour = static_cast<int>(rest / 60);
}

void DecodeDateTime(TDateTime dt, int& year, int& month, int& day, int& hour, int& min, int& sec, int& msec)
{
    DecodeDate(dt, year, month, day);
    DecodeTime(dt, hour, min, sec, msec);
}

TDateTime DateOf(TDateTime dt)
{
    int y, m, d;
    DecodeDate(dt, y, m, d);
    // If the decoded date cannot be encoded, r keeps its starting value of 0.
    TDateTime r = 0;
    TryEncodeDate(y, m, d, r);
    return r;
}

TDateTime TimeOf(TDateTime dt)
{
    int h, n, s, ms;
    DecodeTime(dt, h, n, s, ms);
    return EncodeTime(h, n, s, ms);
}

int DayOfWeek(TDateTime dt)
{
    const int64_t ms = DateTimeToMSecs(dt);
    int64_t days = ms / 86400000LL;
    if (ms % 86400000LL < 0)
        days -= 1;
    // 1899-12-30 was a Saturday (7)
    int64_t r = (days + 6) % 7;
    // C++ % keeps the dividend's sign, so a negative remainder is lifted into 0..6.
    if (r < 0)
        r += 7;
    return static_cast<int>(r) + 1;
}

int DayOfTheWeek(TDateTime dt)
{
    const int d = DayOfWeek(dt); // 1 = Sunday
    return d == 1 ? 7 : d - 1;
}

TDateTime IncDay(TDateTime dt, int days)
{
    // The step is made on the linear millisecond count, so crossing the origin needs no sign
    // handling: -0.5 plus one day gives 0.5.
    return MSecsToDateTime(DateTimeToMSecs(dt) + static_cast<int64_t>(days) * 86400000LL);
}

TDateTime IncHour(TDateTime dt, int64_t hours)
{
    return MSecsToDateTime(DateTimeToMSecs(dt) + hours * 3600000LL);
}

TDateTime IncMinute(TDateTime dt, int64_t minutes)
{
    return MSecsToDateTime(DateTimeToMSecs(dt) + minutes * 60000LL);
}

TDateTime IncMonth(TDateTime dt, int months)
{
    int y, m, d;
    DecodeDate(dt, y, m, d);
    // Months are counted from year 0: 2024-11 plus 3 is 2024*12 + 10 + 3 = 24301, which gives year
    // 2025, month 2.
    int total = y * 12 + (m - 1) + months;
    y = total / 12;
    m = total % 12 + 1;
    // The day is clamped to the target month's length, so 31 January plus one month is 28 or 29
    // February.
    d = std::min(d, DaysInAMonth(y, m));
    const TDateTime date = EncodeDate(y, m, d);
    const TDateTime time = TimeOf(dt);
    return date >= 0 ? date + time : date - time;
}

bool SameDateTime(TDateTime a, TDateTime b)
{
    // Compares the rounded millisecond counts, so doubles that differ only by binary error count
    // as equal.
    return DateTimeToMSecs(a) == DateTimeToMSecs(b);
}

QDateTime ToQDateTime(TDateTime dt)
{
    int y, m, d, h, n, s, ms;
    DecodeDateTime(dt, y, m, d, h, n, s, ms);
    return QDateTime(QDate(y, m, d), QTime(h, n, s, ms), Qt::LocalTime);
}

TDateTime FromQDateTime(const QDateTime& dt)
{
    const QDate d = dt.date();
    const QTime t = dt.time();
    // Raises EConvertError through EncodeDateTime when the date lies outside the years 1..9999.
    return EncodeDateTime(d.year(), d.month(), d.day(), t.hour(), t.minute(), t.second(), t.msec());
}

QDate ToQDate(TDateTime dt)
{
    int y, m, d;
    DecodeDate(dt, y, m, d);
    return QDate(y, m, d);
}

TDateTime FromQDate(const QDate& d)
{
    return EncodeDate(d.year(), d.month(), d.day());
}

TDateTime FromQTime(const QTime& t)
{
    return EncodeTime(t.hour(), t.minute(), t.second(), t.msec());
}

QString DateTimeToIso(TDateTime dt)
{
    return DateToIso(dt) + QLatin1Char('T') + TimeToIso(dt);
}

QString DateToIso(TDateTime dt)
{
    int y, m, d;
    DecodeDate(dt, y, m, d);
    return QStringLiteral("%1-%2-%3").arg(y, 4, 10, QLatin1Char('0')).arg(m, 2, 10, QLatin1Char('0')).arg(d, 2, 10, QLatin1Char('0'));
}

QString TimeToIso(TDateTime dt)
{
    int h, n, s, ms;
    DecodeTime(dt, h, n, s, ms);
    return QStringLiteral("%1:%2:%3.%4")
        .arg(h, 2, 10, QLatin1Char('0'))
        .arg(n, 2, 10, QLatin1Char('0'))
        .arg(s, 2, 10, QLatin1Char('0'))
        .arg(ms, 3, 10, QLatin1Char('0'));
}

bool IsoToDateTime(const QString& text, TDateTime& result)
{
    const QString t = text.trimmed();
    // Reads a fixed-width decimal field; it fails when the text is too short or the field does not
    // parse as a number.
    auto num = [&](int pos, int len, int& out) {
        if (pos + len > t.size())
            return false;
        bool ok = false;
        out = t.mid(pos, len).toInt(&ok);
        return ok;
    };
    auto parseTime = [&](int pos, TDateTime& out) {
        int h, n, s = 0, ms = 0;
        // Hours and minutes are required as "hh:nn"; seconds and a fraction are optional.
        if (!num(pos, 2, h) || t.size() < pos + 5 || t[pos + 2] != QLatin1Char(':') || !num(pos + 3, 2, n))
            return false;
        int p = pos + 5;
        if (p < t.size() && t[p] == QLatin1Char(':')) {
            if (!num(p + 1, 2, s))
                return false;
            p += 3;
            if (p < t.size() && t[p] == QLatin1Char('.')) {
                int end = p + 1;
                while (end < t.size() && t[end].isDigit())
                    ++end;
                // Any number of fraction digits is accepted, but only the first three count,
                // padded on the right: ".5" is 500 ms and ".12345" is 123 ms.
                QString frac = t.mid(p + 1, end - p - 1).left(3);
                while (frac.size() < 3)
                    frac += QLatin1Char('0');
                ms = frac.toInt();
                p = end;
            }
        }
        // Any text left after the time makes the whole string invalid.
        if (p != t.size())
            return false;
        return TryEncodeTime(h, n, s, ms, out);
    };
    // Dashes at positions 4 and 7 select the date forms; any other text is tried as a bare time.
    if (t.size() >= 10 && t[4] == QLatin1Char('-') && t[7] == QLatin1Char('-')) {
        int y, m, d;
        if (!num(0, 4, y) || !num(5, 2, m) || !num(8, 2, d))
            return false;
        TDateTime date;
        if (!TryEncodeDate(y, m, d, date))
            return false;
        if (t.size() == 10) {
            result = date;
            return true;
        }
        // Date and time may be separated by "T" or by a space.
        if (t[10] != QLatin1Char('T') && t[10] != QLatin1Char(' '))
            return false;
        TDateTime time;
        if (!parseTime(11, time))
            return false;
        result = date >= 0 ? date + time : date - time;
        return true;
    }
    TDateTime time;
    if (parseTime(0, time)) {
        result = time;
        return true;
    }
    return false;
}

TDateTime Now()
{
    // The installed provider is called when one is set; otherwise the local system clock is read.
    if (nowProvider())
        return nowProvider()();
    return FromQDateTime(QDateTime::currentDateTime());
}

TDateTime Date()
{
    return DateOf(Now());
}

TDateTime Time()
{
    return TimeOf(Now());
}

void SetNowProvider(NowProvider provider)
{
    // Moving in an empty function restores the system clock, because Now tests the provider before
    // calling it.
    nowProvider() = std::move(provider);
}

int64_t GetTickCount64()
{
    // The timer is started on the first call and kept for the process, so elapsed() counts from
    // that first call.
    static QElapsedTimer timer = [] {
        QElapsedTimer t;
        t.start();
        return t;
    }();
    return timer.elapsed();
}
