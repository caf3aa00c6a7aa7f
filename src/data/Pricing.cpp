#include "Pricing.h"

#include "Checked.h"
#include "DBTables.h"
#include "HotelSettings.h"
#include "SysUtils.h"

#include <cmath>

namespace {

// Day and month of a date as one comparable number (the year does not count,
// 29 February stays a day of its own).
int DayOfYearKey(TDateTime date)
{
    int y = 0, m = 0, d = 0;
    DecodeDate(date, y, m, d);
    return m * 100 + d;
}

bool InSeason(TDateTime from, TDateTime to, int day)
{
    // Stored equal (also both empty): the season does not count.
    if (DateTimeToMSecs(from) == DateTimeToMSecs(to))
        return false;
    const int start = DayOfYearKey(from);
    const int end = DayOfYearKey(to);
    if (start <= end)
        return day >= start && day <= end;
    // over New Year
    return day >= start || day <= end;
}

// Date-times within this many days of the epoch are reckoned in milliseconds,
// so that spans are exact; beyond it the plain difference is used.
constexpr double kExactRange = 1.0e11;

bool Exact(TDateTime a, TDateTime b)
{
    return std::fabs(a) < kExactRange && std::fabs(b) < kExactRange;
}

double SpanDays(TDateTime start, TDateTime end)
{
    if (!Exact(start, end))
        return end - start;
    const int64_t ms = DateTimeToMSecs(end) - DateTimeToMSecs(start);
    // whole days and the rest apart, so that long spans stay exact too
    return static_cast<double>(ms / 86400000LL) + static_cast<double>(ms % 86400000LL) / MSecsPerDay;
}

double WholeDays(TDateTime dt)
{
    if (std::fabs(dt) >= kExactRange)
        return std::trunc(dt);
    const int64_t ms = DateTimeToMSecs(dt);
    int64_t days = ms / 86400000LL;
    if (ms % 86400000LL < 0)
        --days;  // the day of a negative day number keeps its place
    return static_cast<double>(days);
}

} // namespace

bool FindBelegung(int room, int& buchNr, int& kndNr, TDateTime moment)
{
    // The occupancy of that room with the earliest end at or after the moment:
    // occupancies of a room never overlap, so only it can contain the moment.
    TQuery query;
    query.setObjectName(QStringLiteral("qyFindBelegung"));
    query.SetDatabaseName(QStringLiteral("dbHotel"));
    query.SQL().Add(QStringLiteral("select \"Buch-Nr.\", \"Knd-Nr.\", \"Belegt von\", \"Belegt bis\" from \"BELEGUNG.DB\""));
    query.SQL().Add(QStringLiteral("where \"Zimmer-Nr.\" = :room and \"Belegt bis\" >= :moment"));
    query.SQL().Add(QStringLiteral("order by \"Belegt bis\" limit 1"));
    query.ParamByName(QStringLiteral("room")).SetAsInteger(room);
    query.ParamByName(QStringLiteral("moment")).SetAsDateTime(moment);
    query.Open();
    bool found = false;
    if (!query.IsEmpty()) {
        const int64_t from = DateTimeToMSecs(query.FieldByName(QStringLiteral("Belegt von"))->AsDateTime());
        const int64_t to = DateTimeToMSecs(query.FieldByName(QStringLiteral("Belegt bis"))->AsDateTime());
        const int64_t at = DateTimeToMSecs(moment);
        if (from <= at && at <= to) {
            buchNr = query.FieldByName(QStringLiteral("Buch-Nr."))->AsInteger();
            kndNr = query.FieldByName(QStringLiteral("Knd-Nr."))->AsInteger();
            found = true;
        }
    }
    query.Close();
    return found;
}

bool IsSaison(TDateTime date)
{
    const int day = DayOfYearKey(date);
    return InSeason(HotelSettings.Saison1Von, HotelSettings.Saison1Bis, day) ||
           InSeason(HotelSettings.Saison2Von, HotelSettings.Saison2Bis, day);
}

int CalcAnzahl(TDateTime start, TDateTime end, double interval)
{
    if (!(interval > 0))
        return 1;
    if (interval != std::trunc(interval))
        return checked::ToInt32(Round(SpanDays(start, end) / interval));
    return checked::ToInt32(std::trunc((WholeDays(end) - WholeDays(start)) / interval));
}

double CalcPreis(int count, double seasonPrice, double normalPrice, TDateTime date)
{
    return count * (IsSaison(date) ? seasonPrice : normalPrice);
}

double CalcSumme(int count, double seasonPrice, double normalPrice, TDateTime start, double interval)
{
    if (!HotelSettings.Preisangleichung)
        return CalcPreis(count, seasonPrice, normalPrice, start);
    double sum = 0;
    TDateTime d = start;
    for (int i = 0; i < count; ++i) {
        sum += CalcPreis(1, seasonPrice, normalPrice, d);
        d += interval;
    }
    return sum;
}

void GetZahlArtText(int zahlungsart, QString& text)
{
    switch (zahlungsart) {
    case 0: text = QStringLiteral("Bar"); break;
    case 1: text = QStringLiteral("Scheck"); break;
    case 2: text = QStringLiteral("Kreditkarte"); break;
    case 3: text = QStringLiteral("Rechnung"); break;
    default: text.clear(); break;
    }
}

double ToZweitWaehrung(double amount)
{
    if (HotelSettings.ZweitWKurs == 0)
        return 0;
    return amount / HotelSettings.ZweitWKurs;
}
