/*
 * Computes the chart statistics: services by revenue or frequency, service categories, room and
 * yearly occupancy, customer stays and customer revenue. Each Stat method reads through
 * OpenStatQuery and adds amounts or day counts into run.Rows with overflow-checked arithmetic;
 * amounts are rounded once per group before being multiplied and summed. Where keys arrive in any
 * order, TRowIndex finds or creates each key's row. Finish then sorts by run.Sort, cuts to
 * run.TopN and fills run.Points. GroupInQuery chooses between grouping on a PostgreSQL server and
 * reading the rows to group them here.
 */
#include "Statistik.h"

#include "Checked.h"
#include "DBTables.h"
#include "PgEngine.h"
#include "SysUtils.h"

#include <QHash>
#include <algorithm>
#include <functional>
#include <limits>
#include <memory>
#include <vector>

namespace {

// Names and category codes are cut to this many characters before they reach a row.
constexpr int kNameLength = 50;

int DayNumber(TDateTime dt)
{
    // Values outside the int32 range, and NaN (for which both comparisons are false), are rejected
    // before truncation. Trunc then drops the time, so 45000.75 gives day 45000.
    if (!(dt > std::numeric_limits<int32_t>::min() - 1.0 && dt < std::numeric_limits<int32_t>::max() + 1.0))
        checked::ThrowRange();
    return static_cast<int>(Trunc(dt));
}

int RoundedAmount(double amount)
{
    // The amount is rounded to a whole number, and checked::ToInt32 raises an error if the result
    // does not fit an int.
    return checked::ToInt32(Round(amount));
}

QString Currency()
{
    return FormatSettings().CurrencyString;
}

QString Period(TDateTime from, TDateTime to)
{
    return DateToStr(from) + QStringLiteral(" bis ") + DateToStr(to);
}

// Sorts by the statistic's value, cuts to the top N and emits the shown rows.
void Finish(TStatRun& run, TSumList& rows, bool bySum, const std::function<TStatPoint(const TSumListElement&)>& point)
{
    // A TopN of -1 shows every row; otherwise at most TopN + 1 indices survive, capped by the row
    // count. For example, TopN 10 with 4 rows gives last 3 and four points, and an empty list
    // gives last -1 and no points.
    const int last = run.TopN == -1 ? int(rows.size()) - 1 : std::min(run.TopN, int(rows.size()) - 1);
    // A Sort of 1 is descending and 2 is ascending; any other value keeps the rows in creation
    // order. stable_sort keeps creation order among equal values too.
    if (run.Sort == 1 || run.Sort == 2) {
        const auto compare = run.Sort == 1 ? (bySum ? CompareSumDesc : CompareCountDesc)
                                           : (bySum ? CompareSumAsc : CompareCountAsc);
        std::stable_sort(rows.begin(), rows.end(),
                         [compare](const TSumListElement& a, const TSumListElement& b) { return compare(a, b) < 0; });
    }
    run.Points.clear();
    // When last is -1, this reserves nothing and the loop adds no point.
    run.Points.reserve(last + 1);
    for (int i = 0; i <= last; ++i)
        run.Points.append(point(rows.at(i)));
}

// The rows of a statistic by key: a customer statistic of a year has thousands of rows, too
// many for a linear search per occupancy or invoice. Rows stay in creation order; `expected`
// rows are made room for at once.
class TRowIndex {
public:
    // Holds a reference to the caller's rows and maps each key to a row position. Those positions
    // stay valid only while rows are added through RowFor and nothing else reorders or removes
    // them.
    TRowIndex(TSumList& rows, qsizetype expected) : m_rows(rows)
    {
        m_rows.reserve(expected);
        m_index.reserve(expected);
    }
    // The row of the key, or a new one named by name() at the end.
    template <class Name>
    TSumListElement& RowFor(int key, const Name& name)
    {
        const auto found = m_index.constFind(key);
        if (found != m_index.constEnd())
            return m_rows[*found];
        // The position is recorded before the append, while size() still equals the index the new
        // row will get.
        m_index.insert(key, int(m_rows.size()));
        TSumListElement& fresh = m_rows.emplace_back();
        fresh.Key = key;
        // name() is called only when a key is first seen, so each name is looked up once per key.
        fresh.Name = name().left(kNameLength);
        return fresh;
    }

private:
    TSumList& m_rows;
    QHash<int, int> m_index;
};

// A server groups in the query, by hashing, and only the groups cross the network; the embedded
// engine would sort every row of the period first, so there the rows are read and grouped here.
// Likewise a server finds the customers of a period by hashing them all once, while the embedded
// engine seeks each customer beside its row.
bool GroupInQuery(TDatabase* db)
{
    // A null database means "dbHotel", the same database that OpenStatQuery uses when given none.
    const TDatabase* database = db ? db : TDatabase::FindDatabase(QStringLiteral("dbHotel"));
    // Only a PgEngine counts as a server. A missing database or any other engine means the rows
    // are grouped here.
    return database && dynamic_cast<const PgEngine*>(database->Engine());
}

// The label of a customer in the revenue statistic.
QString CustomerLabel(int key, TField* name, TField* vorname)
{
    // For example, customer 17 gives "17: X, Y", using the name fields as they are, including an
    // empty first name.
    return QString::number(key) + QStringLiteral(": ") + name->AsString() + QStringLiteral(", ") + vorname->AsString();
}

// The names of the customers whose numbers the subquery `numbers` gives: on a server in one
// exchange, which reads the customers once by hashing instead of seeking each beside a row of the
// period. A missing customer has no entry. `numbered`: "Nummer: Name, Vorname"; otherwise the name.
QHash<int, QString> CustomerNames(TDatabase* db, const QString& numbers, const QList<std::pair<QString, TDateTime>>& dates,
                                  bool numbered)
{
    // The subquery text goes into the IN list, and its date parameters are bound from dates, so it
    // must use only names found there.
    auto q = OpenStatQuery(db,
                           QStringLiteral("SELECT K.\"Nummer\", K.\"Name\", K.\"Vorname\" FROM \"KUNDE.DB\" K\n"
                                          "WHERE K.\"Nummer\" IN (%1)")
                               .arg(numbers),
                           dates);
    QHash<int, QString> names;
    for (; !q->Eof(); q->Next()) {
        const int key = q->Fields(0)->AsInteger();
        names.insert(key, numbered ? CustomerLabel(key, q->Fields(1), q->Fields(2)) : q->Fields(1)->AsString());
    }
    return names;
}

int CompareInts(int a, int b)
{
    return a < b ? -1 : (a > b ? 1 : 0);
}

} // namespace

std::unique_ptr<TQuery> OpenStatQuery(TDatabase* db, const QString& sql, const QList<std::pair<QString, TDateTime>>& dates)
{
    // The query is returned open and is owned by the caller. Only date parameters can be bound
    // this way.
    auto q = std::make_unique<TQuery>();
    if (db)
        q->SetDatabase(db);
    else
        q->SetDatabaseName(QStringLiteral("dbHotel"));
    q->SQL().SetText(sql);
    for (const auto& [name, value] : dates)
        q->ParamByName(name).SetAsDateTime(value);
    q->Open();
    return q;
}

int CountDaysInRange(TDateTime From, TDateTime To, TDateTime Von, TDateTime Bis)
{
    const int from = DayNumber(From);
    const int to = DayNumber(To);
    const int von = DayNumber(Von);
    const int bis = DayNumber(Bis);
    // The count runs from the later of the two starts to the earlier of To and the day before
    // departure, so the departure day itself is never counted. For example, a stay from 3 March
    // 14:00 to 6 March 10:00 in a March period counts days 3 to 5, which gives 3.
    const int64_t first = std::max(from, von);
    // The 64-bit arithmetic keeps bis - 1 from overflowing when bis is the smallest int.
    const int64_t last = std::min<int64_t>(to, int64_t(bis) - 1);
    return last >= first ? static_cast<int>(last - first + 1) : 0;
}

// The Desc variants swap the arguments. CompareInts compares rather than subtracts, so even
// extreme sums cannot overflow.
int CompareSumDesc(const TSumListElement& a, const TSumListElement& b) { return CompareInts(b.Sum, a.Sum); }
int CompareCountDesc(const TSumListElement& a, const TSumListElement& b) { return CompareInts(b.Count, a.Count); }
int CompareSumAsc(const TSumListElement& a, const TSumListElement& b) { return CompareInts(a.Sum, b.Sum); }
int CompareCountAsc(const TSumListElement& a, const TSumListElement& b) { return CompareInts(a.Count, b.Count); }

// Services are grouped by service and amount, so that each amount is rounded before it is
// summed; the groups come in the order of each service's first booking in the period. On the
// embedded engine the rows are read along the date index and grouped here (GroupInQuery). The
// names come from the catalogue apart: joined per booked row, it would be read 100,000 times a
// year.
void TStatistik::Leistungen(TStatRun& run, bool standard, bool Summen, TDateTime From, TDateTime To)
{
    const QString nr = standard ? QStringLiteral("\"Std-Leistung-Nr.\"") : QStringLiteral("\"Zus-Leistung-Nr.\"");
    const QString table = standard ? QStringLiteral("\"LstStd.DB\"") : QStringLiteral("\"LstZus.DB\"");
    QHash<int, QString> names;
    {
        // The catalogue is read first. A service number it lacks still gets a row, with an empty
        // name.
        auto catalogue = OpenStatQuery(m_db,
                                   QStringLiteral("SELECT \"Nummer\", \"Bezeichnung\" FROM %1")
                                       .arg(standard ? QStringLiteral("\"Stdleist.DB\"") : QStringLiteral("\"Zusleist.DB\"")),
                                   {});
        for (; !catalogue->Eof(); catalogue->Next())
            names.insert(catalogue->Fields(0)->AsInteger(), catalogue->Fields(1)->AsString());
    }
    // rows is the number of booked rows and anzahl the sum of their "Anzahl". Both are held as
    // double, as the fields deliver them.
    struct Group {
        int key = 0;
        double amount = 0;
        double rows = 0;
        double anzahl = 0;
    };
    std::vector<Group> groups; // in the order of their first booking
    const QList<std::pair<QString, TDateTime>> period{{QStringLiteral("von"), From}, {QStringLiteral("bis"), To}};
    if (GroupInQuery(m_db)) {
        auto q = OpenStatQuery(m_db,
                               QStringLiteral("SELECT L.%1 AS nr, L.\"Summe\" AS summe, sum(L.\"Anzahl\") AS anzahl, count(*) AS n FROM %2 L\n"
                                              "WHERE L.\"Datum/Zeit\" >= :von AND L.\"Datum/Zeit\" < :bis\n"
                                              "GROUP BY L.%1, L.\"Summe\" ORDER BY min(L.\"Datum/Zeit\"), L.%1")
                                   .arg(nr, table),
                               period);
        // Column 3 (count(*)) fills rows and column 2 (sum of "Anzahl") fills anzahl, matching the
        // order of Group's members.
        for (; !q->Eof(); q->Next())
            groups.push_back({q->Fields(0)->AsInteger(), q->Fields(1)->AsFloat(), q->Fields(3)->AsFloat(), q->Fields(2)->AsFloat()});
    } else {
        // This maps a pair of service number and amount to its position in groups, so a service
        // booked at two prices forms two groups.
        QHash<std::pair<int, double>, size_t> groupOf;
        auto q = OpenStatQuery(m_db,
                               QStringLiteral("SELECT L.%1, L.\"Summe\", L.\"Anzahl\" FROM %2 L\n"
                                              "WHERE L.\"Datum/Zeit\" >= :von AND L.\"Datum/Zeit\" < :bis\n"
                                              "ORDER BY L.\"Datum/Zeit\", L.%1")
                                   .arg(nr, table),
                               period);
        TField* keyField = q->Fields(0);
        TField* amountField = q->Fields(1);
        TField* anzahlField = q->Fields(2);
        for (; !q->Eof(); q->Next()) {
            // an empty amount groups with zero: both round to nothing
            const std::pair<int, double> id{keyField->AsInteger(), amountField->AsFloat() + 0.0};
            auto found = groupOf.constFind(id);
            if (found == groupOf.constEnd()) {
                // The position is taken before the push, so groups keep the order in which they
                // were first seen; by the ORDER BY, that is date order.
                found = groupOf.insert(id, groups.size());
                groups.push_back({id.first, id.second, 0, 0});
            }
            Group& g = groups[*found];
            g.rows += 1;
            g.anzahl += anzahlField->AsFloat();
        }
    }
    run.Rows.clear();
    // The catalogue size is reserved for up to one row per catalogue service.
    TRowIndex index(run.Rows, qsizetype(names.size()));
    for (const Group& g : groups) {
        // The amount is rounded once per group and then multiplied by the row count. For example,
        // 12.4 booked 3 times gives 12 × 3 = 36, not the 37 that rounding the sum of 37.2 would
        // give.
        const int sum = checked::Mul(RoundedAmount(g.amount), checked::ToInt32(g.rows));
        const int count = checked::ToInt32(g.anzahl);
        // Groups of the same service at different amounts add into that service's single row.
        TSumListElement& row = index.RowFor(g.key, [&names, &g] { return names.value(g.key); });
        row.Sum = checked::Add(row.Sum, sum);
        row.Count = checked::Add(row.Count, count);
    }
    Finish(run, run.Rows, Summen, [Summen](const TSumListElement& r) {
        return TStatPoint{r.Name, double(Summen ? r.Sum : r.Count)};
    });
    run.LeftAxisCaption = Summen ? QStringLiteral("in ") + Currency() : QStringLiteral("Anzahl");
}

void TStatistik::StatStdLeistungen(TStatRun& run, bool Summen, TDateTime From, TDateTime To)
{
    Leistungen(run, true, Summen, From, To);
    // To is exclusive here, so the title ends one day earlier; a period from 1 March to 1 April
    // reads as ending on 31 March.
    run.Title = (Summen ? QStringLiteral("Umsatzstatistik Standardleistungen vom ")
                        : QStringLiteral("Häufigkeit der Standardleistungen vom ")) +
                Period(From, IncDay(To, -1));
}

void TStatistik::StatZusLeistungen(TStatRun& run, bool Summen, TDateTime From, TDateTime To)
{
    Leistungen(run, false, Summen, From, To);
    run.Title = (Summen ? QStringLiteral("Umsatzstatistik Zusatzleistungen vom ")
                        : QStringLiteral("Häufigkeiten der Zusatzleistungen vom ")) +
                Period(From, IncDay(To, -1));
}

void TStatistik::StatLeistKategorien(TStatRun& run, TDateTime From, TDateTime To, bool Summen)
{
    run.Rows.clear();
    {
        auto types = OpenStatQuery(m_db,
                               QStringLiteral("SELECT \"Kuerzel\", \"Bezeichnung\" FROM \"LEISTTYP.DB\" ORDER BY \"Kuerzel\""),
                               {});
        // Keys are numbered from 1 in "Kuerzel" order, and the code is kept so that each booked
        // service's "Typ" can find its category.
        for (int key = 1; !types->Eof(); types->Next(), ++key) {
            TSumListElement row;
            row.Key = key;
            row.Code = types->Fields(0)->AsString().left(kNameLength);
            row.Name = types->Fields(1)->AsString().left(kNameLength);
            run.Rows.append(row);
        }
    }
    // Unlike the service statistics, To is inclusive here: the query's bound is the day after To.
    auto q = OpenStatQuery(m_db,
                       QStringLiteral("SELECT Z.\"Typ\" AS typ, L.\"Summe\" AS summe, sum(L.\"Anzahl\") AS anzahl, count(*) AS n\n"
                                      "FROM \"LstZus.DB\" L LEFT JOIN \"Zusleist.DB\" Z ON Z.\"Nummer\" = L.\"Zus-Leistung-Nr.\"\n"
                                      "WHERE L.\"Datum/Zeit\" >= :von AND L.\"Datum/Zeit\" < :bis\n"
                                      "GROUP BY Z.\"Typ\", L.\"Summe\""),
                       {{QStringLiteral("von"), From}, {QStringLiteral("bis"), IncDay(DateOf(To), 1)}});
    // With no booked service in the period there are no rows at all. Otherwise every category
    // stays, even one at zero.
    if (q->Eof())
        run.Rows.clear();
    for (; !q->Eof(); q->Next()) {
        if (q->Fields(0)->IsNull())
            continue; // the service is missing from the catalogue
        const QString typ = q->Fields(0)->AsString();
        auto row = std::find_if(run.Rows.begin(), run.Rows.end(), [&typ](const TSumListElement& r) { return r.Code == typ; });
        if (row == run.Rows.end())
            continue;
        // Only the figure being charted is filled: Sum for revenue, Count (summed "Anzahl") for
        // frequency.
        if (Summen)
            row->Sum = checked::Add(row->Sum, checked::Mul(RoundedAmount(q->Fields(1)->AsFloat()),
                                                           checked::ToInt32(q->Fields(3)->AsFloat())));
        else
            row->Count = checked::Add(row->Count, checked::ToInt32(q->Fields(2)->AsFloat()));
    }
    Finish(run, run.Rows, Summen, [Summen](const TSumListElement& r) {
        return TStatPoint{r.Name, double(Summen ? r.Sum : r.Count)};
    });
    run.Title = (Summen ? QStringLiteral("Umsatz der Zusatzleistungskategorien vom ")
                        : QStringLiteral("Häufigkeiten der Zusatzleistungskategorien vom ")) +
                Period(From, To);
    run.LeftAxisCaption = Summen ? QStringLiteral("Brutto-Betrag in ") + Currency() : QStringLiteral("Anzahl");
}

void TStatistik::StatZimmerAuslastung(TStatRun& run, TDateTime From, TDateTime To, bool Kategorie)
{
    // Both ends of the period count as days. For example, 1 to 31 March gives 30 nights and 31
    // days.
    const int nights = DayNumber(To - From);
    const int days = checked::Add(nights, 1);
    QHash<int, int> occupied;
    {
        // The query also takes stays that end on From's day. CountDaysInRange gives those 0.
        auto q = OpenStatQuery(m_db,
                           QStringLiteral("SELECT \"Zimmer-Nr.\", \"Belegt von\", \"Belegt bis\" FROM \"BELEGUNG.DB\"\n"
                                          "WHERE \"Belegt bis\" >= :von AND \"Belegt von\" < :bis\n"
                                          "AND \"Belegt von\" >= EARLIEST_START('BELEGUNG', 'Belegt von', 'Belegt bis', :von)"),
                           {{QStringLiteral("von"), From}, {QStringLiteral("bis"), IncDay(DateOf(To), 1)}});
        for (; !q->Eof(); q->Next()) {
            const int n = CountDaysInRange(From, To, q->Fields(1)->AsDateTime(), q->Fields(2)->AsDateTime());
            // A room's first stay creates its counter at 0, and later stays of the same room add
            // to it.
            int& count = occupied[q->Fields(0)->AsInteger()];
            count = checked::Add(count, n);
        }
    }
    run.Rows.clear();
    run.CategoryRows.clear();
    int total = 0;
    {
        // Every room gets a row, even one without stays. Name holds the room's type code, which
        // the category branch matches on.
        auto rooms = OpenStatQuery(m_db, QStringLiteral("SELECT \"Nummer\", \"Typ\" FROM \"ZIMMER.DB\" ORDER BY \"Nummer\""), {});
        for (; !rooms->Eof(); rooms->Next()) {
            TSumListElement row;
            row.Key = rooms->Fields(0)->AsInteger();
            row.Name = rooms->Fields(1)->AsString();
            row.Count = occupied.value(row.Key);
            total = checked::Add(total, row.Count);
            run.Rows.append(row);
        }
    }
    const int roomTotal = int(run.Rows.size());
    const auto percent = [days](int count, int rooms) {
        // The percentage is count × 100 / (rooms × days), with at least one room assumed. For
        // example, 15 occupied days of 31 give about 48.4. It is 0 when To lies before From.
        return days <= 0 ? 0.0 : double(checked::Mul(count, 100)) / double(checked::Mul(std::max(rooms, 1), days));
    };
    if (!Kategorie) {
        // Without any occupied day there are no points, but the title and footer are still set.
        if (total == 0)
            run.Rows.clear();
        Finish(run, run.Rows, false, [&percent](const TSumListElement& r) {
            return TStatPoint{QStringLiteral("Zimmer ") + QString::number(r.Key), percent(r.Count, 1)};
        });
        run.Title = QStringLiteral("Zimmerauslastung vom ") + Period(From, To);
        // The overall figure is truncated, so 48.9 % shows as 48 %.
        const int64_t whole = days <= 0 || roomTotal == 0
                                  ? 0
                                  : Trunc(double(checked::Mul(total, 100)) / double(checked::Mul(days, roomTotal)));
        run.Foot = {QStringLiteral("Gesamtauslastung: ") + QString::number(whole) + QStringLiteral(" %")};
    } else {
        int categoryTotal = 0;
        auto types = OpenStatQuery(m_db,
                               QStringLiteral("SELECT \"Kuerzel\", \"Bezeichnung\" FROM \"ZIMMTYP.DB\" ORDER BY \"Kuerzel\""),
                               {});
        for (; !types->Eof(); types->Next()) {
            TSumListElement category;
            category.Name = types->Fields(1)->AsString().left(kNameLength);
            const QString code = types->Fields(0)->AsString();
            // A room belongs to a category when its type code equals the category's "Kuerzel". A
            // category without rooms keeps RoomCount 0, and percent treats that as one room.
            for (const auto& room : run.Rows)
                if (room.Name == code) {
                    category.Count = checked::Add(category.Count, room.Count);
                    category.RoomCount += 1;
                }
            categoryTotal = checked::Add(categoryTotal, category.Count);
            run.CategoryRows.append(category);
        }
        if (categoryTotal == 0)
            run.CategoryRows.clear();
        Finish(run, run.CategoryRows, false, [&percent](const TSumListElement& r) {
            return TStatPoint{r.Name, percent(r.Count, r.RoomCount)};
        });
        run.Title = QStringLiteral("Zimmerkategorienauslastung vom ") + Period(From, To);
        run.Foot.clear();
    }
    run.LeftAxisCaption = QStringLiteral("%");
    run.LeftAxisMax = 100;
    // The right axis shows the nights of the period, one less than the days used in the
    // percentages.
    run.RightAxisCaption = QString::number(nights) + QStringLiteral(" Übernachtung(en)");
}

// Counts each stay's nights in the month they fall in, and the year's total against all
// its days.
void TStatistik::StatJahresAuslastung(TStatRun& run)
{
    const int year = run.YearText.trimmed().toInt();
    const TDateTime from = EncodeDate(year, 1, 1);
    const TDateTime to = EncodeDate(year, 12, 31);
    const TDateTime next = EncodeDate(year + 1, 1, 1);
    run.From = from;
    run.To = to;
    // This is one less than the year's days: 364, or 365 in a leap year.
    const int dayTotal = DayNumber(to - from);
    run.Rows.clear();
    run.Points.clear();
    run.Foot.clear();
    run.NoValues = false;

    int rooms = 0;
    {
        auto q = OpenStatQuery(m_db, QStringLiteral("SELECT count(*) FROM \"ZIMMER.DB\""), {});
        rooms = q->Fields(0)->AsInteger();
    }
    int counter[12] = {};
    TDateTime monthFirst[12], monthLast[12];
    for (int m = 1; m <= 12; ++m) {
        monthFirst[m - 1] = EncodeDate(year, m, 1);
        // Each month ends on its last day at 00:00, which CountDaysInRange includes, so every
        // night of the year falls into exactly one month.
        monthLast[m - 1] = EncodeDate(year, m, DaysInAMonth(year, m));
    }
    bool any = false;
    {
        auto q = OpenStatQuery(m_db,
                           QStringLiteral("SELECT \"Belegt von\", \"Belegt bis\" FROM \"BELEGUNG.DB\"\n"
                                          "WHERE \"Belegt bis\" >= :von AND \"Belegt von\" < :bis\n"
                                          "AND \"Belegt von\" >= EARLIEST_START('BELEGUNG', 'Belegt von', 'Belegt bis', :von)"),
                           {{QStringLiteral("von"), from}, {QStringLiteral("bis"), next}});
        for (; !q->Eof(); q->Next()) {
            any = true;
            const TDateTime von = q->Fields(0)->AsDateTime();
            const TDateTime bis = q->Fields(1)->AsDateTime();
            // Each stay is split over all twelve months, so a stay across a month end counts in
            // both months.
            for (int m = 1; m <= 12; ++m)
                counter[m - 1] =
                    checked::Add(counter[m - 1], CountDaysInRange(monthFirst[m - 1], monthLast[m - 1], von, bis));
        }
    }
    // When no stay touches the year, the query looks for any stay that ends later. Only if there
    // is none at all does the run report NoValues, with no points; otherwise the year is charted
    // at zero.
    if (!any) {
        auto q = OpenStatQuery(m_db,
                           QStringLiteral("SELECT \"Belegt bis\" FROM \"BELEGUNG.DB\" WHERE \"Belegt bis\" >= :von "
                                          "ORDER BY \"Belegt bis\" LIMIT 1"),
                           {{QStringLiteral("von"), from}});
        if (q->Eof()) {
            run.NoValues = true;
            return;
        }
    }
    run.Title = QStringLiteral("Auslastungsstatistik der Zimmer für das Jahr ") + run.YearText;
    run.LeftAxisCaption = QStringLiteral("%");
    run.LeftAxisMax = 100;
    run.RightAxisCaption = QString::number(dayTotal) + QStringLiteral(" Übernachtung(en)");
    int sum = 0;
    for (int m = 1; m <= 12; ++m) {
        sum = checked::Add(sum, counter[m - 1]);
        // For example, 10 rooms with 155 occupied days in March's 31 days give 155 × 100 / 310 =
        // 50 %.
        const double value = rooms == 0 ? 0.0
                                        : double(checked::Mul(counter[m - 1], 100)) /
                                              double(checked::Mul(DaysInAMonth(year, m), rooms));
        run.Points.append({FormatSettings().LongMonthNames.at(m - 1), value});
    }
    // 365, or 366 in a leap year; the total of all months is measured against this.
    const int yearDays = dayTotal + 1;
    const int64_t whole = rooms == 0 || sum == 0 ? 0
                                                 : Trunc(double(checked::Mul(sum, 100)) / double(checked::Mul(yearDays, rooms)));
    run.Foot = {QStringLiteral("Gesamtauslastung: ") + QString::number(whole) + QStringLiteral(" %")};
}

// The occupancies are read along "Belegt_von" and put in the order of "Belegt bis" here (of equal
// departures the earlier arrival first, as the index gives them). The embedded engine reads each
// customer's name beside the occupancy, a server in a second query (CustomerNames).
void TStatistik::StatKundenHaeufigkeit(TStatRun& run, TDateTime From, TDateTime To)
{
    const int from = DayNumber(From);
    const int to = DayNumber(To);
    struct Stay {
        TDateTime von, bis;
        int key;
    };
    std::vector<Stay> stays;
    QHash<int, QString> names; // an occupancy whose customer is missing counts for nobody
    const QString period = QStringLiteral("B.\"Belegt bis\" >= :von AND B.\"Belegt von\" < :bis\n"
                                          "AND B.\"Belegt von\" >= EARLIEST_START('BELEGUNG', 'Belegt von', 'Belegt bis', :von)");
    // The dates are cut to whole days, and To works as an exclusive bound here.
    const QList<std::pair<QString, TDateTime>> dates{{QStringLiteral("von"), DateOf(From)}, {QStringLiteral("bis"), DateOf(To)}};
    const bool server = GroupInQuery(m_db);
    if (server)
        names = CustomerNames(m_db, QStringLiteral("SELECT B.\"Knd-Nr.\" FROM \"BELEGUNG.DB\" B WHERE ") + period, dates, false);
    {
        auto q = OpenStatQuery(m_db,
                               server ? QStringLiteral("SELECT B.\"Knd-Nr.\", B.\"Belegt von\", B.\"Belegt bis\" FROM \"BELEGUNG.DB\" B WHERE ") + period
                                      : QStringLiteral("SELECT B.\"Knd-Nr.\", B.\"Belegt von\", B.\"Belegt bis\", K.\"Name\"\n"
                                                       "FROM \"BELEGUNG.DB\" B JOIN \"KUNDE.DB\" K ON K.\"Nummer\" = B.\"Knd-Nr.\"\nWHERE ") +
                                            period,
                               dates);
        TField* key = q->Fields(0);
        TField* von = q->Fields(1);
        TField* bis = q->Fields(2);
        TField* name = server ? nullptr : q->Fields(3);
        for (; !q->Eof(); q->Next()) {
            const Stay stay{von->AsDateTime(), bis->AsDateTime(), key->AsInteger()};
            // Without a server, the join has already dropped missing customers, and the first name
            // read for a key is kept. With a server, stays whose customer has no name are skipped.
            if (name) {
                if (!names.contains(stay.key))
                    names.insert(stay.key, name->AsString());
            } else if (!names.contains(stay.key)) {
                continue;
            }
            stays.push_back(stay);
        }
    }
    // The chosen order decides which customer's row comes first among equal counts, since later
    // sorting is stable.
    std::stable_sort(stays.begin(), stays.end(),
                     [](const Stay& x, const Stay& y) { return x.bis < y.bis || (x.bis == y.bis && x.von < y.von); });
    run.Rows.clear();
    TRowIndex index(run.Rows, qsizetype(names.size()));
    for (const Stay& stay : stays) {
        // The stay is clipped to the period, and b - v counts its nights inside it. For example, a
        // stay from 28 Feb to 3 Mar in a period from 1 Mar to 1 Apr counts 3 Mar minus 1 Mar,
        // which gives 2.
        const int v = std::max(DayNumber(stay.von), from);
        const int b = std::min(DayNumber(stay.bis), to);
        // A stay with no night inside the period is dropped before it can create a row.
        if (v > to || b < from || b <= v)
            continue;
        TSumListElement& row = index.RowFor(stay.key, [&names, &stay] { return names.value(stay.key); });
        row.Count = checked::Add(row.Count, b - v);
    }
    run.Rows.removeIf([](const TSumListElement& r) { return r.Count == 0; });
    Finish(run, run.Rows, false, [](const TSumListElement& r) { return TStatPoint{r.Name, double(r.Count)}; });
    run.Title = QStringLiteral("Belegungshäufigkeit der Kunden vom ") + Period(From, IncDay(To, -1));
    run.LeftAxisCaption = QStringLiteral("Übernachtungen in Tagen");
}

// The invoices are grouped by customer and balance, so that each balance is rounded before it is
// summed; the groups come in the order of their first invoice, then by customer. They are read
// along "Daten" and grouped here: a year's invoices are nearly as many as their groups.
void TStatistik::StatKundenUmsatz(TStatRun& run, TDateTime From, TDateTime To)
{
    struct Group {
        TDateTime first = 0; // the date of its first invoice
        int key = 0;
        double saldo = 0;
        double count = 0;
    };
    std::vector<Group> groups;
    QHash<int, QString> names; // "Nummer: Name, Vorname"; the invoices of a missing customer are not read
    // To is inclusive here: the query's bound is the day after To.
    const QList<std::pair<QString, TDateTime>> period{{QStringLiteral("von"), From},
                                                      {QStringLiteral("bis"), IncDay(DateOf(To), 1)}};
    const QString inPeriod = QStringLiteral("R.\"Datum\" >= :von AND R.\"Datum\" < :bis");
    // a server reads the names apart: joined, it would read every customer to find the year's few
    const bool server = GroupInQuery(m_db);
    if (server)
        names = CustomerNames(m_db, QStringLiteral("SELECT R.\"Knd-Nr.\" FROM \"Rechnung.DB\" R WHERE ") + inPeriod, period, true);
    QHash<std::pair<int, double>, size_t> groupOf;
    auto q = OpenStatQuery(m_db,
                           (server ? QStringLiteral("SELECT R.\"Knd-Nr.\", R.\"Saldo\", R.\"Datum\" FROM \"Rechnung.DB\" R\n")
                                   : QStringLiteral("SELECT R.\"Knd-Nr.\", R.\"Saldo\", R.\"Datum\", K.\"Name\", K.\"Vorname\"\n"
                                                    "FROM \"Rechnung.DB\" R JOIN \"KUNDE.DB\" K ON K.\"Nummer\" = R.\"Knd-Nr.\"\n")) +
                               QStringLiteral("WHERE %1\nORDER BY R.\"Datum\"").arg(inPeriod),
                           period);
    TField* key = q->Fields(0);
    TField* saldo = q->Fields(1);
    TField* datum = q->Fields(2);
    for (; !q->Eof(); q->Next()) {
        // an empty balance groups with zero: both round to nothing
        const std::pair<int, double> id{key->AsInteger(), saldo->AsFloat() + 0.0};
        auto found = groupOf.constFind(id);
        if (found == groupOf.constEnd()) {
            // On a server, a customer with no name gets no group, so each of their later invoices
            // is skipped by the same check.
            if (server) {
                if (!names.contains(id.first))
                    continue; // the customer is missing
            } else if (!names.contains(id.first)) {
                names.insert(id.first, CustomerLabel(id.first, q->Fields(3), q->Fields(4)));
            }
            found = groupOf.insert(id, groups.size());
            // The first invoice read for a group fixes its date, which by the ORDER BY is its
            // earliest one.
            groups.push_back({datum->AsDateTime(), id.first, id.second, 0});
        }
        groups[*found].count += 1;
    }
    // The groups are already in date order, so the sort only puts groups of the same date into
    // customer order.
    std::stable_sort(groups.begin(), groups.end(), [](const Group& a, const Group& b) {
        return a.first < b.first || (a.first == b.first && a.key < b.key);
    });
    run.Rows.clear();
    TRowIndex index(run.Rows, qsizetype(names.size()));
    for (const Group& g : groups) {
        // Each distinct balance is rounded once and multiplied by its number of invoices before it
        // is added to the customer's row.
        const int sum = checked::Mul(RoundedAmount(g.saldo), checked::ToInt32(g.count));
        TSumListElement& row = index.RowFor(g.key, [&names, &g] { return names.value(g.key); });
        row.Sum = checked::Add(row.Sum, sum);
    }
    Finish(run, run.Rows, true, [](const TSumListElement& r) { return TStatPoint{r.Name, double(r.Sum)}; });
    run.Title = QStringLiteral("Kunden-Umsatzstatistik vom ") + Period(From, To);
    run.LeftAxisCaption = QStringLiteral("Brutto-Betrag in ") + Currency();
}
