/*
 * Checks the date and time library, which counts days from 30.12.1899 as day 0 and stores the time
 * of day as the fraction. The tests cover encoding and decoding both ways, the refusal of
 * impossible values, and agreement with QDate over the whole range. They also cover the rule for
 * days before day 0, rounding to the millisecond, month, day, hour and minute arithmetic, ISO
 * texts and Qt conversions. A replaceable clock is covered too, and the last test resets it so
 * later tests see real time.
 */
#include "QStringPrint.h"
#include "DateTime.h"
#include "Exceptions.h"

#include <QDate>
#include <gtest/gtest.h>

namespace {

struct DateCase {
    int y, m, d;
    double serial;
};

TEST(DateTime, EncodeDateGivesTheDayNumber)
{
    // Day 0 is 30.12.1899, so 31.12.1899 is 1 and 1.1.1900 is 2; the first and last rows are the
    // ends of the range, 1.1.1 and 31.12.9999.
    const DateCase cases[] = {
        {1899, 12, 30, 0},       {1899, 12, 29, -1},       {1900, 1, 1, 2},
        {2000, 2, 29, 36585},    {2012, 1, 1, 40909},      {1, 1, 1, -693593},
        {9999, 12, 31, 2958465},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(QStringLiteral("%1-%2-%3").arg(c.y).arg(c.m).arg(c.d).toStdString());
        EXPECT_EQ(EncodeDate(c.y, c.m, c.d), c.serial);
        int y, m, d;
        DecodeDate(c.serial, y, m, d);
        EXPECT_EQ(y, c.y);
        EXPECT_EQ(m, c.m);
        EXPECT_EQ(d, c.d);
    }
}

TEST(DateTime, ImpossibleDatesAreRefused)
{
    // 1900 is not a leap year because it is divisible by 100 but not by 400; years 0 and 10000 lie
    // outside the range.
    const int cases[][3] = {{2013, 2, 29}, {1900, 2, 29}, {2012, 4, 31}, {2012, 13, 1},
                            {2012, 0, 1},  {2012, 1, 0},  {0, 1, 1},     {10000, 1, 1}};
    for (const auto& c : cases) {
        SCOPED_TRACE(QStringLiteral("%1-%2-%3").arg(c[0]).arg(c[1]).arg(c[2]).toStdString());
        TDateTime r = 123;
        EXPECT_FALSE(TryEncodeDate(c[0], c[1], c[2], r));
        // A refused date leaves the output variable at its old value.
        EXPECT_EQ(r, 123);
        EXPECT_THROW(EncodeDate(c[0], c[1], c[2]), EConvertError);
    }
}

TEST(DateTime, DayNumbersAgreeWithTheCalendarOverTheWholeRange)
{
    const QDate base(1899, 12, 30);
    // A stride of 211 days walks the whole range from year 1 to year 9999 in about 17,000 steps,
    // while still landing on every weekday and month.
    for (int n = -693593; n <= 2958465; n += 211) {
        const QDate q = base.addDays(n);
        ASSERT_EQ(ToQDate(n), q) << n;
        ASSERT_EQ(FromQDate(q), n) << n;
        // Qt numbers Monday 1 to Sunday 7, so Sunday maps to 7 % 7 + 1 = 1 and Monday to 2:
        // DayOfWeek counts from Sunday, while DayOfTheWeek keeps Qt's numbering.
        ASSERT_EQ(DayOfWeek(n), q.dayOfWeek() % 7 + 1) << n;
        ASSERT_EQ(DayOfTheWeek(n), q.dayOfWeek()) << n;
    }
}

TEST(DateTime, EncodeTimeAndItsLimits)
{
    EXPECT_EQ(EncodeTime(0, 0, 0, 0), 0.0);
    EXPECT_EQ(EncodeTime(12, 0, 0, 0), 0.5);
    EXPECT_EQ(EncodeTime(6, 0, 0, 0), 0.25);
    // Each field is refused once it reaches its upper bound, 24, 60, 60 or 1000, and a negative
    // field is refused too.
    const int bad[][4] = {{24, 0, 0, 0}, {0, 60, 0, 0}, {0, 0, 60, 0}, {0, 0, 0, 1000}, {-1, 0, 0, 0}};
    for (const auto& b : bad) {
        TDateTime r;
        EXPECT_FALSE(TryEncodeTime(b[0], b[1], b[2], b[3], r));
        EXPECT_THROW(EncodeTime(b[0], b[1], b[2], b[3]), EConvertError);
    }
}

TEST(DateTime, DecodeIsExactToTheMillisecond)
{
    struct Case {
        int y, mo, d, h, n, s, ms;
    } cases[] = {{2012, 3, 5, 14, 7, 9, 45},  {2012, 12, 31, 23, 59, 59, 999}, {1899, 12, 30, 0, 0, 0, 1},
                 {1899, 12, 29, 6, 0, 0, 0},  {1850, 7, 14, 18, 30, 0, 500},   {9999, 12, 31, 23, 59, 59, 999}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.y);
        const TDateTime dt = EncodeDateTime(c.y, c.mo, c.d, c.h, c.n, c.s, c.ms);
        int y, mo, d, h, n, s, ms;
        DecodeDateTime(dt, y, mo, d, h, n, s, ms);
        EXPECT_EQ(QList<int>({y, mo, d, h, n, s, ms}), QList<int>({c.y, c.mo, c.d, c.h, c.n, c.s, c.ms}));
        EXPECT_EQ(MSecsToDateTime(DateTimeToMSecs(dt)), dt);
        EXPECT_EQ(DateOf(dt), EncodeDate(c.y, c.mo, c.d));
        EXPECT_EQ(TimeOf(dt), EncodeTime(c.h, c.n, c.s, c.ms));
    }
}

TEST(DateTime, NegativeDayNumbersKeepThePositiveTimeFraction)
{
    // 29.12.1899 06:00 is -1.25: the day before day zero, a quarter day after its midnight.
    const TDateTime dt = EncodeDateTime(1899, 12, 29, 6, 0, 0, 0);
    EXPECT_EQ(dt, -1.25);
    EXPECT_EQ(DateOf(dt), -1.0);
    EXPECT_EQ(TimeOf(dt), 0.25);
    // Adding 18 hours to 06:00 on day -1 reaches midnight of day 0, which is exactly 0.0, and one
    // day later lands on 06:00 of day 0, which is 0.25.
    EXPECT_EQ(IncHour(dt, 18), 0.0);
    EXPECT_EQ(IncDay(dt, 1), 0.25);
    // Going back 6 hours and 1 minute from 06:00 on day 0 crosses zero and lands at 23:59 on the
    // previous day.
    EXPECT_EQ(IncMinute(0.25, -6 * 60 - 1), EncodeDateTime(1899, 12, 29, 23, 59, 0, 0));
}

TEST(DateTime, AFractionJustBelowMidnightRoundsToTheNextDay)
{
    int y, m, d, h, n, s, ms;
    // 40909 is 1.1.2012; 0.9999999999 days is less than half a millisecond (about 1.16e-8 days)
    // short of midnight, so it rounds up to 00:00 on 2.1.2012.
    DecodeDateTime(40909.0 + 0.9999999999, y, m, d, h, n, s, ms);
    EXPECT_EQ(QList<int>({y, m, d, h, n, s, ms}), QList<int>({2012, 1, 2, 0, 0, 0, 0}));
    // Values closer than a millisecond count as equal, while a full millisecond apart they differ.
    EXPECT_TRUE(SameDateTime(40909.5, 40909.5 + 1e-10));
    EXPECT_FALSE(SameDateTime(40909.5, 40909.5 + 1.0 / MSecsPerDay));
}

TEST(DateTime, MonthArithmetic)
{
    struct Case {
        TDateTime from;
        int months;
        TDateTime expected;
    } cases[] = {
        {EncodeDate(2012, 1, 31), 1, EncodeDate(2012, 2, 29)},
        {EncodeDate(2012, 3, 31), -1, EncodeDate(2012, 2, 29)},
        {EncodeDate(2012, 12, 15), 1, EncodeDate(2013, 1, 15)},
        {EncodeDate(2013, 1, 15), -13, EncodeDate(2011, 12, 15)},
        {EncodeDateTime(2012, 1, 31, 14, 30, 0, 0), 13, EncodeDateTime(2013, 2, 28, 14, 30, 0, 0)},
    };
    // A day past the end of the target month is cut back to its last day, so 31 January plus 13
    // months gives 28.2.2013, and the time of day is kept.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.months);
        EXPECT_EQ(IncMonth(c.from, c.months), c.expected);
    }
    EXPECT_EQ(DaysInAMonth(2012, 2), 29);
    EXPECT_EQ(DaysInAMonth(2013, 2), 28);
    // 1900 is not a leap year and 2000 is, by the rule for centuries.
    EXPECT_EQ(DaysInAMonth(1900, 2), 28);
    EXPECT_EQ(DaysInAMonth(2000, 2), 29);
    EXPECT_EQ(DaysInAMonth(2012, 4), 30);
    EXPECT_THROW(DaysInAMonth(2012, 13), EConvertError);
}

TEST(DateTime, HourAndDayArithmeticCrossesDays)
{
    const TDateTime dt = EncodeDateTime(2012, 3, 5, 23, 0, 0, 0);
    EXPECT_EQ(IncHour(dt, 2), EncodeDateTime(2012, 3, 6, 1, 0, 0, 0));
    EXPECT_EQ(IncMinute(dt, -61), EncodeDateTime(2012, 3, 5, 21, 59, 0, 0));
    EXPECT_EQ(IncDay(dt, -5), EncodeDateTime(2012, 2, 29, 23, 0, 0, 0));
}

TEST(DateTime, IsoTexts)
{
    const TDateTime dt = EncodeDateTime(2012, 5, 1, 14, 30, 5, 7);
    EXPECT_EQ(DateTimeToIso(dt), QStringLiteral("2012-05-01T14:30:05.007"));
    EXPECT_EQ(DateToIso(dt), QStringLiteral("2012-05-01"));
    EXPECT_EQ(TimeToIso(dt), QStringLiteral("14:30:05.007"));

    struct Case {
        const char* text;
        bool ok;
        TDateTime expected;
    } cases[] = {
        {"2012-05-01T14:30:05.007", true, dt},
        {"2012-05-01", true, EncodeDate(2012, 5, 1)},
        {"2012-05-01 14:30", true, EncodeDateTime(2012, 5, 1, 14, 30, 0, 0)},
        {"2012-05-01T14:30:00.5", true, EncodeDateTime(2012, 5, 1, 14, 30, 0, 500)},
        {"14:30:00", true, EncodeTime(14, 30, 0, 0)},
        {"1899-12-29T06:00:00.000", true, -1.25},
        {"2012-02-30", false, 0},
        {"2012-05-01X14:30", false, 0},
        {"2012-05-01T25:00", false, 0},
        {"abc", false, 0},
        {"", false, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        // The result is compared only on success, so the initial value has no effect on the
        // refused cases.
        TDateTime r = -99;
        EXPECT_EQ(IsoToDateTime(QString::fromLatin1(c.text), r), c.ok);
        if (c.ok) {
            EXPECT_EQ(r, c.expected);
        }
    }
    EXPECT_EQ(DateTimeToIso(-1.25), QStringLiteral("1899-12-29T06:00:00.000"));
}

TEST(DateTime, QtConversionsRoundTrip)
{
    const TDateTime dt = EncodeDateTime(2012, 5, 1, 14, 30, 5, 7);
    const QDateTime q = ToQDateTime(dt);
    EXPECT_EQ(q.date(), QDate(2012, 5, 1));
    EXPECT_EQ(q.time(), QTime(14, 30, 5, 7));
    EXPECT_EQ(FromQDateTime(q), dt);
    // A time alone converts to a bare fraction, here 06:00 as 0.25.
    EXPECT_EQ(FromQTime(QTime(6, 0)), 0.25);
}

TEST(DateTime, TheClockCanBeFixed)
{
    const TDateTime fixed = EncodeDateTime(2013, 7, 20, 9, 15, 0, 0);
    SetNowProvider([fixed] { return fixed; });
    EXPECT_EQ(Now(), fixed);
    EXPECT_EQ(Date(), EncodeDate(2013, 7, 20));
    EXPECT_EQ(Time(), EncodeTime(9, 15, 0, 0));
    // An empty provider brings back the real clock; without this line the fixed time would leak
    // into later tests.
    SetNowProvider({});
    EXPECT_GT(Now(), EncodeDate(2020, 1, 1));
    // The tick count may not go backwards between two reads.
    const int64_t t1 = GetTickCount64();
    EXPECT_GE(GetTickCount64(), t1);
}

} // namespace
