/*
 * Builds a synthetic hotel in memory from a seed, writes it into the database in one transaction,
 * and checks the database against the model and the table catalogue. MakeHotel fills a HotelModel
 * with rooms, standard services, customers, stays, bookings, guest numbers and booked services;
 * every draw comes from one generator, so equal sizes and seed give the same hotel. The model's
 * indexes (firstOcc, occ, stdNr) point into its own vectors and are taken only after the sorts
 * that order them. WriteHotel turns each entity into rows through RowWriter. CheckHotel must be
 * given the same model that was written.
 */
#include "BenchData.h"

#include "DBTables.h"
#include "TableCatalogue.h"

#include <QVariantMap>

#include <algorithm>
#include <numeric>
#include <random>
#include <stdexcept>

namespace bench {

namespace {

const char* const kSurnames[] = {
    "Müller", "Schmidt", "Schneider", "Fischer", "Weber", "Meyer", "Wagner", "Becker", "Schulz", "Hoffmann",
    "Schäfer", "Koch", "Bauer", "Richter", "Klein", "Wolf", "Schröder", "Neumann", "Schwarz", "Zimmermann",
    "Braun", "Krüger", "Hofmann", "Hartmann", "Lange", "Schmitt", "Werner", "Krause", "Meier", "Lehmann",
    "Köhler", "Maier", "Jäger", "Günther", "Weiß", "Groß", "Böhm", "Vogel", "Förster", "Dietrich"};
const char* const kFirstNames[] = {
    "Anna", "Lena", "Jürgen", "Sören", "Maria", "Thomas", "Käthe", "Michael", "Sabine", "Andreas",
    "Petra", "Stefan", "Ute", "Klaus", "Jörg", "Monika", "Frank", "Gisela", "Uwe", "Björn"};
const char* const kTowns[] = {"München", "Köln", "Düsseldorf", "Nürnberg", "Lübeck", "Würzburg", "Berlin", "Hamburg"};
// DE appears four times out of eight, so half of the drawn countries are DE.
const char* const kCountries[] = {"DE", "DE", "DE", "DE", "AT", "CH", "NL", "DK"};

QString U(const char* utf8) { return QString::fromUtf8(utf8); }

template <size_t N>
QString Pick(std::mt19937& rnd, const char* const (&list)[N])
{
    // Each pick consumes one draw, so any change in the number or order of picks changes every
    // later value.
    return U(list[rnd() % N]);
}

int Between(std::mt19937& rnd, int lo, int hi) // inclusive
{
    // Both ends are inclusive: Between(rnd, 1, 6) gives 1 to 6, because it takes the draw modulo 6
    // and adds 1.
    return lo + static_cast<int>(rnd() % static_cast<uint32_t>(hi - lo + 1));
}

// Values are passed in their storage form: dates and stamps as ISO text, flags as 1 or 0.
QVariant Day(int day) { return DateToIso(day); }
QVariant Stamp(TDateTime t) { return DateTimeToIso(t); }
QVariant Flag(bool b) { return b ? 1 : 0; }

// Inserts rows into one table through the layer's local SQL, values given
// in storage form in the order of the field list.
class RowWriter {
public:
    // Parameters are named p0, p1, ... in field order. For example, fields {"A","B"} on table T
    // give: insert into "T" ("A","B") values (:p0,:p1).
    RowWriter(TDatabase& db, const char* table, std::initializer_list<const char*> fields) : m_db(db)
    {
        QStringList quoted, marks;
        for (const char* f : fields) {
            quoted << QLatin1Char('"') + U(f) + QLatin1Char('"');
            m_params << QStringLiteral("p%1").arg(m_params.size());
            marks << QLatin1Char(':') + m_params.last();
        }
        m_sql = QStringLiteral("insert into \"%1\" (%2) values (%3)")
                    .arg(U(table), quoted.join(QLatin1Char(',')), marks.join(QLatin1Char(',')));
    }
    void Write(const QVariantList& values)
    {
        // A count mismatch throws before anything is executed, so a row is never written with its
        // values shifted into the wrong columns.
        if (values.size() != m_params.size())
            throw std::logic_error("row does not match its field list");
        QVariantMap params;
        for (int i = 0; i < values.size(); ++i)
            params.insert(m_params.at(i), values.at(i));
        // Exactly one affected row is expected. Any other count throws, which makes WriteHotel
        // roll back the whole transaction.
        if (m_db.ExecSQL(m_sql, params) != 1)
            throw std::runtime_error("a row was not inserted");
    }

private:
    TDatabase& m_db;
    QString m_sql;
    QStringList m_params;
};

// Returns the first column of the first result row as a 64-bit number.
qint64 Scalar(TDatabase& db, const QString& sql)
{
    TQuery q;
    q.SetDatabase(&db);
    q.SQL().Add(sql);
    q.Open();
    return q.Fields(0)->AsLargeInt();
}

QString Quoted(const QString& name) { return QLatin1Char('"') + name + QLatin1Char('"'); }

} // namespace

// Uses integer division of the default sizes by 100. guests must still equal the person count that
// MakeHotel derives from the stays, or MakeHotel throws.
Sizes Sizes::Small()
{
    Sizes s;
    s.rooms /= 100;
    s.customers /= 100;
    s.guests /= 100;
    s.services /= 100;
    return s;
}

// A stay counts when it starts before to and ends after from. A stay that ends exactly at from, or
// starts exactly at to, is left out.
int HotelModel::CountOverlapping(TDateTime from, TDateTime to) const
{
    return static_cast<int>(std::count_if(occupancies.begin(), occupancies.end(),
                                          [&](const Occupancy& o) { return o.Von() < to && o.Bis() > from; }));
}

// Both ends are inclusive: arrivals falling exactly on from or on to are counted.
int HotelModel::CountArrivals(int zimmerNr, TDateTime from, TDateTime to) const
{
    return static_cast<int>(std::count_if(occupancies.begin(), occupancies.end(), [&](const Occupancy& o) {
        return o.zimmerNr == zimmerNr && o.Von() >= from && o.Von() <= to;
    }));
}

HotelModel MakeHotel(const Sizes& sizes, uint32_t seed)
{
    std::mt19937 rnd(seed);
    HotelModel m;
    m.sizes = sizes;
    m.firstDay = static_cast<int>(EncodeDate(2015, 1, 1));
    // today lies 3600 days after firstDay. Stays before it are written as arrived, departed or
    // billed.
    m.today = m.firstDay + 3600;

    static const char* const kTypes[] = {"EZ", "DZ", "DZ", "DZ", "DZE", "3BZ", "FZ", "SUITE"};
    for (int i = 0; i < sizes.rooms; ++i)
        m.rooms.push_back({100 * (1 + i / 20) + 1 + i % 20, U(kTypes[i % 8])});
    m.stdServices = {{1, U("Frühstück"), 12.5},  {2, U("Halbpension"), 24.0}, {3, U("Parkplatz"), 8.0},
                     {4, U("Kurtaxe"), 2.5},     {5, U("Sauna"), 10.0},       {6, U("Hund"), 15.0},
                     {7, U("Zustellbett"), 25.0}, {8, U("Spätabreise"), 30.0}};

    for (int k = 1; k <= sizes.customers; ++k)
        m.customers.push_back({Pick(rnd, kSurnames) + QLatin1Char(' ') + QString::number(k), Pick(rnd, kFirstNames)});

    // Every room: stays of one to six nights, up to two free days between them.
    for (const Room& room : m.rooms) {
        int day = m.firstDay + Between(rnd, 0, 3);
        for (int j = 0; j < sizes.occupanciesPerRoom; ++j) {
            Occupancy o;
            o.zimmerNr = room.nummer;
            o.arrivalDay = day;
            // Each stay lasts 1 to 6 nights, and the next one arrives 0 to 2 days after this
            // departure. Stays in one room therefore never overlap, though a new guest may arrive
            // on the day the last one leaves.
            o.departureDay = day + Between(rnd, 1, 6);
            m.occupancies.push_back(o);
            day = o.departureDay + Between(rnd, 0, 2);
        }
    }
    // Sorting by arrival day, then by room, keeps stays of the same day next to each other. The
    // grouping below relies on that, so the rooms of one booking are the consecutive indexes
    // firstOcc to firstOcc+rooms-1.
    std::sort(m.occupancies.begin(), m.occupancies.end(), [](const Occupancy& a, const Occupancy& b) {
        return a.arrivalDay != b.arrivalDay ? a.arrivalDay < b.arrivalDay : a.zimmerNr < b.zimmerNr;
    });

    // One booking per stay, a fifth of them joined by further rooms arriving the same day.
    std::vector<Booking> byArrival;
    for (int i = 0; i < static_cast<int>(m.occupancies.size()); ++i) {
        const Occupancy& o = m.occupancies[i];
        // A stay joins the previous booking only if it arrives the same day and that booking has
        // fewer than three rooms. The one-in-five draw is made only when both of those hold, so
        // how many draws are made depends on the data.
        if (!byArrival.empty() && m.occupancies[byArrival.back().firstOcc].arrivalDay == o.arrivalDay
            && byArrival.back().rooms < 3 && rnd() % 5 == 0) {
            ++byArrival.back().rooms;
            continue;
        }
        // A new booking gets a customer from 1 to customers and a reservation day 0 to 120 days
        // before arrival. It starts at stay i with one room.
        byArrival.push_back({Between(rnd, 1, sizes.customers), o.arrivalDay - Between(rnd, 0, 120), i, 1});
    }
    // Booking numbers are drawn when the booking is made.
    std::vector<int> order(byArrival.size());
    std::iota(order.begin(), order.end(), 0);
    // The stable sort keeps arrival order among bookings reserved on the same day. Booking number
    // n+1 is the position in this order, so numbers rise with the reservation day.
    std::stable_sort(order.begin(), order.end(),
                     [&](int a, int b) { return byArrival[a].reservDay < byArrival[b].reservDay; });
    for (int n = 0; n < static_cast<int>(order.size()); ++n) {
        const Booking& b = byArrival[order[n]];
        m.bookings.push_back(b);
        // Customer numbers start at 1. lastBookingDay keeps the latest reservation day, and
        // WriteHotel writes a value of 0 as null.
        Customer& c = m.customers[b.kndNr - 1];
        ++c.bookings;
        c.lastBookingDay = std::max(c.lastBookingDay, b.reservDay);
        for (int i = b.firstOcc; i < b.firstOcc + b.rooms; ++i) {
            m.occupancies[i].buchNr = n + 1;
            m.occupancies[i].kndNr = b.kndNr;
        }
    }

    // Persons cycle 1, 2, 3, 2, which is eight per four stays. Guest numbers run on from 1 across
    // all stays; with 100 stays, for example, they end at 200, and that total must equal
    // sizes.guests.
    static const int kPersons[] = {1, 2, 3, 2};
    int person = 1;
    for (size_t i = 0; i < m.occupancies.size(); ++i) {
        m.occupancies[i].persons = kPersons[i % 4];
        m.occupancies[i].firstPerson = person;
        person += m.occupancies[i].persons;
    }
    if (person - 1 != sizes.guests)
        throw std::logic_error("guest count does not come out as asked");

    // Services spread evenly over the stays: breakfast most, the others now and then.
    const int64_t occCount = static_cast<int64_t>(m.occupancies.size());
    m.services.reserve(sizes.services);
    for (int64_t i = 0; i < occCount; ++i) {
        const Occupancy& o = m.occupancies[i];
        // The difference of floors spreads exactly sizes.services over the stays. For example, 5
        // services over 2 stays gives stay 0 two services (2-0) and stay 1 three (5-2). The 64-bit
        // arithmetic keeps the product from overflowing.
        const int64_t count = (i + 1) * sizes.services / occCount - i * sizes.services / occCount;
        for (int64_t s = 0; s < count; ++s) {
            Service sv;
            sv.occ = static_cast<int>(i);
            const uint32_t kind = rnd() % 10;
            // kind 0 to 4 gives breakfast, and kind 5 to 9 gives services 2 to 6, so services 7
            // and 8 are never drawn.
            sv.stdNr = kind < 5 ? 1 : static_cast<int>(kind) - 3;
            const int day = Between(rnd, o.arrivalDay, o.departureDay);
            // On the arrival day the time is 15:00 to 22:00, on later days 07:00 to 10:00, plus 0
            // to 999 ms. The day may be the departure day itself.
            const int64_t offsetMs = day == o.arrivalDay ? Between(rnd, 15 * 3600, 22 * 3600) * 1000LL + rnd() % 1000
                                                         : Between(rnd, 7 * 3600, 10 * 3600) * 1000LL + rnd() % 1000;
            // The time is in milliseconds since day 0: day × 86400000 plus the offset within the
            // day.
            sv.atMs = static_cast<int64_t>(day) * 86400000LL + offsetMs;
            m.services.push_back(sv);
        }
    }
    // After the stable sort, each time is raised to at least its predecessor plus 1, so 5, 5, 5
    // becomes 5, 6, 7. WriteHotel numbers services in this order, so numbers follow time.
    std::stable_sort(m.services.begin(), m.services.end(), [](const Service& a, const Service& b) { return a.atMs < b.atMs; });
    // Distinct times, so that the date order and the number order are one.
    for (size_t j = 1; j < m.services.size(); ++j)
        m.services[j].atMs = std::max(m.services[j].atMs, m.services[j - 1].atMs + 1);
    return m;
}

void WriteHotel(TDatabase& db, const HotelModel& m)
{
    // All tables are written in one transaction. Any exception rolls it back and is rethrown to
    // the caller.
    db.StartTransaction();
    try {
        RowWriter rooms(db, "ZIMMER.DB",
                        {"Nummer", "Bezeichnung", "Typ", "Etage", "Personen", "Normalpreis", "Saisonpreis", "Abrechnungsart",
                         "Aktiv", "Rechnungstext", "StKz", "Netto"});
        for (const Room& r : m.rooms)
            rooms.Write({r.nummer, QStringLiteral("Zimmer %1").arg(r.nummer), r.typ, r.nummer / 100, r.typ == QLatin1String("EZ") ? 1 : 2,
                         79.0 + r.nummer % 7 * 10, 99.0 + r.nummer % 7 * 10, 1, Flag(true),
                         QStringLiteral("Übernachtung Zimmer %1").arg(r.nummer), 2, Flag(false)});

        RowWriter std(db, "Stdleist.DB",
                      {"Nummer", "Bezeichnung", "Zusammenfassen", "Rabattfähig", "Normalpreis", "Saisonpreis", "Abrechnungsart",
                       "StKZ", "Netto", "Automatisch buchen", "Pro Person"});
        for (const StdService& s : m.stdServices)
            std.Write({s.nummer, s.bezeichnung, Flag(true), Flag(true), s.preis, s.preis, s.nummer <= 2 ? 1 : 3, 1, Flag(false),
                       Flag(s.nummer == 1), Flag(s.nummer <= 2)});

        // This generator has a fixed seed, separate from MakeHotel's, and is used only for fields
        // the model does not hold (towns, countries, guest names).
        std::mt19937 rnd(7);
        RowWriter customers(db, "KUNDE.DB",
                            {"Nummer", "Name", "Vorname", "Suchbegriff", "Anrede", "Strasse", "Hausnr.", "Plz.", "Ort", "Land",
                             "Buchungsanzahl", "Letzte Buchung", "Serienbrief", "Versteuerung"});
        for (size_t k = 0; k < m.customers.size(); ++k) {
            const Customer& c = m.customers[k];
            // The form of address alternates with k, and the postal code is 10000 + k%89999. A
            // customer who was never booked (lastBookingDay 0) gets a null last booking.
            customers.Write({static_cast<int>(k + 1), c.name, c.vorname, c.name.toUpper(), QString::fromLatin1(k % 2 ? "FR" : "HR"),
                             U("Hauptstraße"), QString::number(1 + k % 120), QStringLiteral("%1").arg(10000 + k % 89999),
                             Pick(rnd, kTowns), Pick(rnd, kCountries), c.bookings,
                             c.lastBookingDay ? Day(c.lastBookingDay) : QVariant(), Flag(k % 3 == 0), 0});
        }

        RowWriter bookings(db, "BUCHUNG.DB",
                           {"Nummer", "Knd-Nr.", "Angetreten", "Abgereist", "Abgerechnet", "Abrech.-Datum", "Reserv.-Datum",
                            "Anzahlung"});
        for (size_t n = 0; n < m.bookings.size(); ++n) {
            const Booking& b = m.bookings[n];
            int departure = 0;
            // A booking departs with its latest room. It counts as left and billed once that day
            // is before today, and as started once its first room arrived before today.
            for (int i = b.firstOcc; i < b.firstOcc + b.rooms; ++i)
                departure = std::max(departure, m.occupancies[i].departureDay);
            const bool left = departure < m.today;
            bookings.Write({static_cast<int>(n + 1), b.kndNr, Flag(m.occupancies[b.firstOcc].arrivalDay < m.today), Flag(left),
                            Flag(left), left ? Day(departure) : QVariant(), Day(b.reservDay), 0.0});
        }

        RowWriter occupancies(db, "BELEGUNG.DB",
                              {"Buch-Nr.", "Knd-Nr.", "Zimmer-Nr.", "Belegt von", "Belegt bis", "Checked_In", "Checked_Out",
                               "Personenzahl", "Abgerechnet", "Abgerechnet am", "QVOption", "QVUpdate", "EqStatus"});
        RowWriter guests(db, "WOHNT.DB",
                         {"Buch-Nr.", "Knd-Nr.", "Zimmer-Nr.", "Person-Nr.", "Anreisedatum", "Abreisedatum", "Name", "Vorname",
                          "Anrede", "Ort", "Land"});
        for (const Occupancy& o : m.occupancies) {
            // A stay that arrived before today is checked in and gets a guest arrival stamp. One
            // that departed before today is checked out, billed and gets a departure stamp.
            const bool in = o.arrivalDay < m.today, out = o.departureDay < m.today;
            occupancies.Write({o.buchNr, o.kndNr, o.zimmerNr, Stamp(o.Von()), Stamp(o.Bis()), Flag(in), Flag(out), o.persons,
                               Flag(out), out ? Stamp(o.Bis()) : QVariant(), Flag(false), Flag(false), 0});
            for (int p = 0; p < o.persons; ++p)
                guests.Write({o.buchNr, o.kndNr, o.zimmerNr, o.firstPerson + p, in ? Stamp(o.Von()) : QVariant(),
                              out ? Stamp(o.Bis()) : QVariant(), Pick(rnd, kSurnames), Pick(rnd, kFirstNames),
                              QString::fromLatin1(p % 2 ? "FR" : "HR"), Pick(rnd, kTowns), Pick(rnd, kCountries)});
        }

        RowWriter services(db, "LstStd.DB",
                           {"Nummer", "Buch-Nr.", "Knd-Nr.", "Zimmer-Nr.", "Datum/Zeit", "Std-Leistung-Nr.", "Anzahl", "Summe",
                            "Bezeichnung", "Abgerechnet", "Abgerechnet am", "StKZ", "Netto"});
        for (size_t n = 0; n < m.services.size(); ++n) {
            const Service& s = m.services[n];
            const Occupancy& o = m.occupancies[s.occ];
            const StdService& kind = m.stdServices[s.stdNr - 1];
            // Services 1 and 2 are counted once per person of the stay, the others once. The sum
            // is price × count.
            const int count = s.stdNr <= 2 ? o.persons : 1;
            const bool billed = o.departureDay < m.today;
            services.Write({static_cast<int>(n + 1), o.buchNr, o.kndNr, o.zimmerNr, Stamp(s.At()), s.stdNr, count,
                            kind.preis * count, kind.bezeichnung, Flag(billed), billed ? Stamp(o.Bis()) : QVariant(), 1,
                            Flag(false)});
        }

        // The number ranges go on after the last numbers used.
        const std::pair<const char*, qint64> ranges[] = {
            {"BUCHUNG.DB", static_cast<qint64>(m.bookings.size())},
            {"KUNDE.DB", static_cast<qint64>(m.customers.size())},
            {"WOHNT.DB", m.sizes.guests},
            {"LSTSTD.DB", static_cast<qint64>(m.services.size())},
        };
        // Each number range is set to the last number used, which for WOHNT is the guest total
        // checked in MakeHotel. If not exactly one row matches, it throws and everything rolls
        // back.
        for (const auto& [table, last] : ranges) {
            if (db.ExecSQL(QStringLiteral("update \"Nummern.db\" set \"AktValue\"=:v where \"Tablename\"=:t"),
                           {{QStringLiteral("v"), last}, {QStringLiteral("t"), U(table)}})
                != 1)
                throw std::runtime_error("number range missing");
        }
        db.Commit();
    } catch (...) {
        db.Rollback();
        throw;
    }
}

QStringList CheckHotel(TDatabase& db, const HotelModel& m)
{
    QStringList faults;
    const auto expect = [&](const QString& what, qint64 got, qint64 want) {
        if (got != want)
            faults << QStringLiteral("%1: %2 instead of %3").arg(what).arg(got).arg(want);
    };
    const std::pair<const char*, qint64> counts[] = {
        {"ZIMMER", static_cast<qint64>(m.rooms.size())},      {"Stdleist", static_cast<qint64>(m.stdServices.size())},
        {"KUNDE", static_cast<qint64>(m.customers.size())},   {"BUCHUNG", static_cast<qint64>(m.bookings.size())},
        {"BELEGUNG", static_cast<qint64>(m.occupancies.size())}, {"WOHNT", m.sizes.guests},
        {"LstStd", static_cast<qint64>(m.services.size())},
    };
    for (const auto& [table, rows] : counts)
        expect(QStringLiteral("rows of %1").arg(U(table)), Scalar(db, QStringLiteral("select count(*) from \"%1\"").arg(U(table))), rows);

    // The catalogue drives the generic checks: required fields, text sizes, primary keys and
    // references, for every table it lists.
    for (const TableDef& t : hotel_catalogue::Catalogue()) {
        const QString table = Quoted(t.name);
        // Required fields given, texts within their size: one pass over the table.
        QStringList sums;
        QStringList labels;
        for (const FieldDef& f : t.fields) {
            if (f.required) {
                // Each sum counts the rows where its condition holds. sums and labels are appended
                // together, so result column i belongs to label i.
                sums << QStringLiteral("sum(%1 is null)").arg(Quoted(f.name));
                labels << QStringLiteral("%1.%2 empty but required").arg(t.name, f.name);
            }
            if (f.type == TFieldType::ftString && f.size > 0) {
                sums << QStringLiteral("sum(length(%1) > %2)").arg(Quoted(f.name)).arg(f.size);
                labels << QStringLiteral("%1.%2 longer than %3").arg(t.name, f.name).arg(f.size);
            }
        }
        if (!sums.isEmpty()) {
            TQuery q;
            q.SetDatabase(&db);
            // All conditions of one table go into a single query, so each table is read only once
            // for these checks.
            q.SQL().Add(QStringLiteral("select %1 from %2").arg(sums.join(QLatin1Char(',')), table));
            q.Open();
            for (int i = 0; i < sums.size(); ++i)
                expect(labels.at(i), q.Fields(i)->AsLargeInt(), 0);
        }
        if (!t.primaryKey.isEmpty()) {
            QStringList key;
            for (const QString& f : t.primaryKey)
                key << Quoted(f);
            // Counts groups of rows that share a key, not the rows themselves: three rows with one
            // key count as 1.
            expect(QStringLiteral("%1: rows sharing a primary key").arg(t.name),
                   Scalar(db, QStringLiteral("select count(*) from (select 1 from %1 group by %2 having count(*) > 1)")
                                  .arg(table, key.join(QLatin1Char(',')))),
                   0);
        }
        for (const ReferenceDef& r : t.references) {
            QStringList given, match;
            for (int i = 0; i < r.fields.size(); ++i) {
                // Only rows with every reference field filled are checked; a row with any null
                // field in the reference is skipped.
                given << QStringLiteral("a.%1 is not null").arg(Quoted(r.fields.at(i)));
                match << QStringLiteral("r.%1 = a.%2").arg(Quoted(r.masterFields.at(i)), Quoted(r.fields.at(i)));
            }
            expect(QStringLiteral("%1 (%2) without its row in %3").arg(t.name, r.fields.join(QLatin1Char(',')), r.masterTable),
                   Scalar(db, QStringLiteral("select count(*) from %1 a where %2 and not exists (select 1 from %3 r where %4)")
                                  .arg(table, given.join(QStringLiteral(" and ")), Quoted(r.masterTable),
                                       match.join(QStringLiteral(" and ")))),
                   0);
        }
    }
    // What no rule of the catalogue says but a hotel needs.
    expect(QStringLiteral("occupancies without their booking"),
           Scalar(db, QStringLiteral("select count(*) from \"BELEGUNG\" o where not exists (select 1 from \"BUCHUNG\" b "
                                     "where b.\"Nummer\" = o.\"Buch-Nr.\" and b.\"Knd-Nr.\" = o.\"Knd-Nr.\")")),
           0);
    expect(QStringLiteral("guests without their occupancy"),
           Scalar(db, QStringLiteral("select count(*) from \"WOHNT\" g where not exists (select 1 from \"BELEGUNG\" o where "
                                     "o.\"Buch-Nr.\" = g.\"Buch-Nr.\" and o.\"Knd-Nr.\" = g.\"Knd-Nr.\" and o.\"Zimmer-Nr.\" = g.\"Zimmer-Nr.\")")),
           0);
    expect(QStringLiteral("booked services without their occupancy"),
           Scalar(db, QStringLiteral("select count(*) from \"LstStd\" s where not exists (select 1 from \"BELEGUNG\" o where "
                                     "o.\"Buch-Nr.\" = s.\"Buch-Nr.\" and o.\"Knd-Nr.\" = s.\"Knd-Nr.\" and o.\"Zimmer-Nr.\" = s.\"Zimmer-Nr.\")")),
           0);
    // lag gives, for each stay, the end of the previous stay in the same room by start. Only that
    // neighbour is compared, and pb > v is strict, so a stay ending on the next arrival passes.
    // The first stay of a room has a null pb and is not counted.
    expect(QStringLiteral("overlapping stays in one room"),
           Scalar(db, QStringLiteral("select count(*) from (select \"Belegt von\" as v, lag(\"Belegt bis\") over "
                                     "(partition by \"Zimmer-Nr.\" order by \"Belegt von\") as pb from \"BELEGUNG\") where pb > v")),
           0);
    return faults;
}

} // namespace bench
