/*
 * Tests the German date and time texts: formatting by pattern, the short forms driven by the
 * process-wide FormatSettings, and reading dates, times and date-times back through the Try
 * variants and the throwing ones. The DateTexts fixture fixes "now" through SetNowProvider so that
 * year-less inputs land in 2013. Afterwards it resets the provider and FormatSettings, because
 * some tests change those shared settings. Each table is walked with SCOPED_TRACE so that a
 * failing row names its own input.
 */
#include "QStringPrint.h"
#include "SysUtils.h"
#include "Exceptions.h"

#include <gtest/gtest.h>

namespace {

class DateTexts : public ::testing::Test {
protected:
    // A fixed clock is needed because "1.5" reads as 1 May of the current year, which would
    // otherwise change with the machine's date.
    void SetUp() override
    {
        // "today" is 20.07.2013 for the year-less inputs
        SetNowProvider([] { return EncodeDateTime(2013, 7, 20, 9, 15, 0, 0); });
    }
    void TearDown() override
    {
        // An empty provider and a fresh TFormatSettings undo the clock and any separator or format
        // a test set, since FormatSettings() hands out state shared by every test.
        SetNowProvider({});
        FormatSettings() = TFormatSettings();
    }
};

struct FormatCase {
    const char* pattern;
    const char* expected;
};

// The rows pin down these rules: ddddd is the short date, t the short time, and c both; an empty
// pattern acts as c. After hh, mm means minutes. Text in single or double quotes is copied as it
// stands. "/" prints the date separator ".". am/pm switches to the 12-hour clock, while ampm
// prints the German "nachm.".
TEST_F(DateTexts, FormatDateTimePatterns)
{
    // Monday, 5 March 2012, 14:07:09.045
    const TDateTime dt = EncodeDateTime(2012, 3, 5, 14, 7, 9, 45);
    const FormatCase cases[] = {
        {"ddddd", "05.03.2012"},
        {"t", "14:07"},
        {"ddddd t", "05.03.2012 14:07"},
        {"ddddd  t", "05.03.2012  14:07"},
        {"dd/mm", "05.03"},
        {"mm/yy", "03.12"},
        {"mmmm yyyy", "März 2012"},
        {"dddd, d mmmm yyyy", "Montag, 5 März 2012"},
        {"dddddd", "Montag, 5. März 2012"},
        {"yyyymmdd_hhnn", "20120305_1407"},
        {"hh:nn:ss", "14:07:09"},
        {"tt", "14:07:09"},
        {"c", "05.03.2012 14:07:09"},
        {"", "05.03.2012 14:07:09"},
        {"hh:mm", "14:07"},
        {"h:m", "14:7"},
        {"HH:MM", "14:07"},
        {"DD.MM.YY", "05.03.12"},
        {"d.m.yy", "5.3.12"},
        {"yyyy-mm-dd hh:nn", "2012-03-05 14:07"},
        {"hh:nn dd.mm", "14:07 05.03"},
        {"ddd mmm", "Mo Mrz"},
        {"hh:nn:ss.zzz", "14:07:09.045"},
        {"'Datum:' dd.mm", "Datum: 05.03"},
        {"\"um\" hh \"Uhr\"", "um 14 Uhr"},
        {"'mm' mm", "mm 03"},
        {"hh:nn am/pm", "02:07 pm"},
        {"h:nn AM/PM", "2:07 PM"},
        {"h a/p", "2 p"},
        {"h ampm", "2 nachm."},
        {"'h' hh:nn am/pm", "h 02:07 pm"},
        {"dd-mm-yyyy x", "05-03-2012 x"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.pattern);
        EXPECT_EQ(FormatDateTime(QString::fromUtf8(c.pattern), dt), QString::fromUtf8(c.expected));
    }
}

// Hour 0 prints as 12 am and hour 12 as 12 pm: 0:30 gives "12:30 am", 12:00 gives "12:00 pm" and
// 23:01 gives "11:01 pm".
TEST_F(DateTexts, TwelveHourClockAroundMidnightAndNoon)
{
    const struct {
        int h, n;
        const char* expected;
    } cases[] = {{0, 30, "12:30 am"}, {11, 59, "11:59 am"}, {12, 0, "12:00 pm"}, {23, 1, "11:01 pm"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.expected);
        EXPECT_EQ(FormatDateTime(QStringLiteral("hh:nn am/pm"), EncodeDateTime(2012, 1, 1, c.h, c.n, 0, 0)),
                  QString::fromLatin1(c.expected));
    }
}

TEST_F(DateTexts, ShortFormsFollowTheSettings)
{
    // EncodeDate yields midnight, and c leaves the time out for it; 0.5 is noon on day zero,
    // printed as 30.12.1899.
    const TDateTime midnight = EncodeDate(2012, 1, 1);
    EXPECT_EQ(FormatDateTime(QStringLiteral("c"), midnight), QStringLiteral("01.01.2012"));
    EXPECT_EQ(DateTimeToStr(midnight), QStringLiteral("01.01.2012"));
    EXPECT_EQ(FormatDateTime(QStringLiteral("c"), 0.5), QStringLiteral("30.12.1899 12:00:00"));
    EXPECT_EQ(FormatDateTime(QStringLiteral("dddd, d mmmm yyyy"), midnight), QStringLiteral("Sonntag, 1 Januar 2012"));
    EXPECT_EQ(DateToStr(EncodeDateTime(2012, 5, 1, 8, 0, 0, 0)), QStringLiteral("01.05.2012"));
    EXPECT_EQ(TimeToStr(EncodeTime(8, 5, 3, 0)), QStringLiteral("08:05:03"));

    // The program's start-up makes the long time format the short one.
    FormatSettings().LongTimeFormat = FormatSettings().ShortTimeFormat;
    // Once the long format equals the short one, TimeToStr drops the seconds: 08:05:03 prints as
    // "08:05".
    EXPECT_EQ(TimeToStr(EncodeTime(8, 5, 3, 0)), QStringLiteral("08:05"));
    EXPECT_EQ(DateTimeToStr(EncodeDateTime(2012, 5, 1, 8, 5, 3, 0)), QStringLiteral("01.05.2012 08:05"));

    FormatSettings().DateSeparator = QLatin1Char('-');
    FormatSettings().ShortDateFormat = QStringLiteral("yyyy/mm/dd");
    // "/" in a pattern prints the current DateSeparator, and DateToStr follows ShortDateFormat, so
    // "yyyy/mm/dd" yields "2012-01-01".
    EXPECT_EQ(FormatDateTime(QStringLiteral("dd/mm"), midnight), QStringLiteral("01-01"));
    EXPECT_EQ(DateToStr(midnight), QStringLiteral("2012-01-01"));
}

struct ParseCase {
    const char* text;
    int y, m, d; // y == 0: no date
};

TEST_F(DateTexts, StrToDateReadsGermanInput)
{
    // Two-digit years 0 to 49 go to 20xx and 50 to 99 to 19xx: 49 gives 2049, 50 gives 1950, 0
    // gives 2000. A missing year takes 2013 from the fixed clock. Blanks around the parts and one
    // trailing point are accepted. Other separators, trailing text, a time part, impossible days
    // and year 0000 are refused, while 0001 is accepted.
    const ParseCase cases[] = {
        {"1.5.2012", 2012, 5, 1},  {"01.05.2012", 2012, 5, 1}, {"01.05.12", 2012, 5, 1},
        {"1.5.49", 2049, 5, 1},    {"1.5.50", 1950, 5, 1},     {"31.12.99", 1999, 12, 31},
        {"1.5.0", 2000, 5, 1},     {"1.5.", 2013, 5, 1},       {"1.5", 2013, 5, 1},
        {" 1 . 5 . 2012 ", 2012, 5, 1}, {"29.02.2012", 2012, 2, 29}, {"1.5.2012.", 2012, 5, 1},
        {"", 0, 0, 0},             {"abc", 0, 0, 0},           {"31.02.2012", 0, 0, 0},
        {"13.13.2012", 0, 0, 0},   {"1.5.2012x", 0, 0, 0},     {"1/5/2012", 0, 0, 0},
        {"1..2012", 0, 0, 0},      {"1.5.2012 14:00", 0, 0, 0}, {"29.02.2013", 0, 0, 0},
        {"12", 0, 0, 0},           {"01.01.0001", 1, 1, 1},    {"31.12.0000", 0, 0, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        const QString text = QString::fromLatin1(c.text);
        // -7 acts as a sentinel: on failure TryStrToDate must leave r untouched, which the else
        // branch checks.
        TDateTime r = -7;
        EXPECT_EQ(TryStrToDate(text, r), c.y != 0);
        if (c.y) {
            EXPECT_EQ(r, EncodeDate(c.y, c.m, c.d));
            EXPECT_EQ(StrToDate(text), r);
        } else {
            EXPECT_EQ(r, -7);
            EXPECT_THROW(StrToDate(text), EConvertError);
        }
    }
}

TEST_F(DateTexts, ConversionErrorsCarryTheGermanText)
{
    // Returns the EConvertError text, or "<no error>" when fn returns normally, so a missing throw
    // shows as a plain mismatch.
    const auto message = [](auto fn) {
        try {
            fn();
        } catch (const EConvertError& e) {
            return e.Message();
        }
        return QStringLiteral("<no error>");
    };
    EXPECT_EQ(message([] { StrToDate(QStringLiteral("32.1.2012")); }), QStringLiteral("'32.1.2012' ist kein gültiges Datum"));
    EXPECT_EQ(message([] { StrToTime(QStringLiteral("25:00")); }), QStringLiteral("'25:00' ist keine gültige Zeit"));
    // Unlike the date and time messages, the date-time message carries two quote characters on
    // each side of the input.
    EXPECT_EQ(message([] { StrToDateTime(QStringLiteral("1.5.2012 25:00")); }),
              QStringLiteral("''1.5.2012 25:00'' ist kein gültiges Datum und Zeit"));
}

TEST_F(DateTexts, StrToTimeAndStrToDateTime)
{
    // Hours run 0 to 23, and a lone "8" is an hour. PM and the German vorm./nachm. select the
    // 12-hour clock, so "12:10 vorm." is 00:10, and 13 with PM is refused. The digits after the
    // comma are read as a millisecond count: more than 999, or none at all, is refused.
    const struct {
        const char* text;
        bool ok;
        TDateTime expected;
    } times[] = {
        {"14:30", true, EncodeTime(14, 30, 0, 0)},      {"14:30:15", true, EncodeTime(14, 30, 15, 0)},
        {"8", true, EncodeTime(8, 0, 0, 0)},
        // the digits after the comma are milliseconds, not a fraction of the second
        {"14:30:15,5", true, EncodeTime(14, 30, 15, 5)},    {"14:30:15,05", true, EncodeTime(14, 30, 15, 5)},
        {"14:30:15,500", true, EncodeTime(14, 30, 15, 500)}, {"14:30:15,0005", true, EncodeTime(14, 30, 15, 5)},
        {"14:30:15,999", true, EncodeTime(14, 30, 15, 999)}, {"14:30:15,1000", false, 0},
        {"14:30:15,", false, 0},
        {"2:30 PM", true, EncodeTime(14, 30, 0, 0)},    {"12:10 vorm.", true, EncodeTime(0, 10, 0, 0)},
        {"2:30 nachm.", true, EncodeTime(14, 30, 0, 0)}, {"25:00", false, 0},
        {"14:", false, 0},                              {"14:30x", false, 0},
        {"13:00 PM", false, 0},                         {"", false, 0},
    };
    for (const auto& c : times) {
        SCOPED_TRACE(c.text);
        TDateTime r = -7;
        EXPECT_EQ(TryStrToTime(QString::fromLatin1(c.text), r), c.ok);
        if (c.ok) {
            EXPECT_EQ(r, c.expected);
        }
    }

    // A date alone and a time alone are both accepted, and a time alone gives a value on day zero.
    // "29.12.1899 06:00" gives -1.25: the date is -1 and its quarter day is counted in the same
    // direction as the sign.
    const struct {
        const char* text;
        bool ok;
        TDateTime expected;
    } dateTimes[] = {
        {"05.03.2012 14:07", true, EncodeDateTime(2012, 3, 5, 14, 7, 0, 0)},
        {"05.03.2012  14:07:09", true, EncodeDateTime(2012, 3, 5, 14, 7, 9, 0)},
        {"05.03.2012", true, EncodeDate(2012, 3, 5)},
        {"1.5. 14:30", true, EncodeDateTime(2013, 5, 1, 14, 30, 0, 0)},
        {"14:30", true, EncodeTime(14, 30, 0, 0)},
        {"29.12.1899 06:00", true, -1.25},
        {"05.03.2012 25:00", false, 0},
        {"05.03.2012 14:07 x", false, 0},
        {"gestern", false, 0},
    };
    for (const auto& c : dateTimes) {
        SCOPED_TRACE(c.text);
        TDateTime r = -7;
        EXPECT_EQ(TryStrToDateTime(QString::fromLatin1(c.text), r), c.ok);
        if (c.ok) {
            EXPECT_EQ(r, c.expected);
        }
    }
}

TEST_F(DateTexts, FormattedTextsReadBack)
{
    for (const TDateTime dt : {EncodeDateTime(2012, 3, 5, 14, 7, 0, 0), EncodeDateTime(1999, 12, 31, 0, 0, 0, 0),
                               EncodeDateTime(2049, 1, 1, 23, 59, 0, 0)}) {
        // DateToStr and StrToDate round-trip to the date part only. "ddddd t" holds minutes, which
        // is why every value here has zero seconds.
        EXPECT_EQ(StrToDate(DateToStr(dt)), DateOf(dt));
        EXPECT_EQ(StrToDateTime(FormatDateTime(QStringLiteral("ddddd t"), dt)), dt);
    }
}

} // namespace
