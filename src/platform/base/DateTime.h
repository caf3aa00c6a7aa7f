#pragma once
// The program's one date-time type: days since 30 December 1899 with the
// time of day as fraction, exact to the millisecond, without time zones.
#include <QDate>
#include <QDateTime>
#include <QString>
#include <QTime>
#include <cstdint>
#include <functional>

using TDateTime = double;

constexpr double MSecsPerDay = 86400000.0;
constexpr int64_t DateDelta1899 = 693594; // days from 0001-01-01 to 1899-12-30 (proleptic Gregorian)

// Builds a date; raises EConvertError for an impossible date.
TDateTime EncodeDate(int year, int month, int day);
bool TryEncodeDate(int year, int month, int day, TDateTime& result);
// Builds a time of day (fraction only); raises EConvertError when out of range.
TDateTime EncodeTime(int hour, int min, int sec, int msec);
bool TryEncodeTime(int hour, int min, int sec, int msec, TDateTime& result);
TDateTime EncodeDateTime(int year, int month, int day, int hour, int min, int sec, int msec);

void DecodeDate(TDateTime dt, int& year, int& month, int& day);
void DecodeTime(TDateTime dt, int& hour, int& min, int& sec, int& msec);
void DecodeDateTime(TDateTime dt, int& year, int& month, int& day, int& hour, int& min, int& sec, int& msec);

// Milliseconds since 1899-12-30 00:00, the exact form used for storage and comparison.
int64_t DateTimeToMSecs(TDateTime dt);
TDateTime MSecsToDateTime(int64_t msecs);

TDateTime DateOf(TDateTime dt);   // the day, time dropped
TDateTime TimeOf(TDateTime dt);   // the time of day
int DayOfWeek(TDateTime dt);      // 1 = Sunday ... 7 = Saturday
int DayOfTheWeek(TDateTime dt);   // 1 = Monday ... 7 = Sunday (ISO)
int DaysInAMonth(int year, int month);
bool IsLeapYear(int year);
TDateTime IncDay(TDateTime dt, int days = 1);
TDateTime IncMonth(TDateTime dt, int months = 1);
TDateTime IncHour(TDateTime dt, int64_t hours = 1);
TDateTime IncMinute(TDateTime dt, int64_t minutes = 1);
bool SameDateTime(TDateTime a, TDateTime b); // equal to the millisecond

QDateTime ToQDateTime(TDateTime dt);
TDateTime FromQDateTime(const QDateTime& dt);
QDate ToQDate(TDateTime dt);
TDateTime FromQDate(const QDate& d);
TDateTime FromQTime(const QTime& t);

// ISO-8601 text, as the database stores date-times ("2012-05-01T14:30:00.000").
QString DateTimeToIso(TDateTime dt);
QString DateToIso(TDateTime dt);         // "2012-05-01"
QString TimeToIso(TDateTime dt);         // "14:30:00.000"
// Parses any of the three ISO forms; false when the text is none of them.
bool IsoToDateTime(const QString& text, TDateTime& result);

// The clock. Tests replace it to make "now" fixed.
TDateTime Now();
TDateTime Date();
TDateTime Time();
using NowProvider = std::function<TDateTime()>;
void SetNowProvider(NowProvider provider); // empty restores the system clock

// Monotonic milliseconds (the tick counter).
int64_t GetTickCount64();
