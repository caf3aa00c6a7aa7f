// The lodging statistics of February 2012 on a small hotel whose figures are counted by hand below.
#include "BeherbergstatData.h"

#include "DataDirFixture.h"
#include "DBTables.h"
#include "DateTime.h"
#include "DruckManager.h"
#include "ReportJob.h"
#include "Schema.h"
#include "Statistik.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

TDateTime D(int day, int month, int year = 2012, int hour = 0)
{
    return EncodeDateTime(year, month, day, hour, 0, 0, 0);
}

// Rooms: 101 DZ 2 beds, 102 DZ 2 beds, 103 EZ 1 bed, 104 EZ 1 bed (not active), 105 DZ 2 beds:
// 4 active rooms with 7 beds; February 2012 has 29 days: 116 room-days, 203 bed-days.
//
// Occupancies (booking = number below; checked in unless said), room-days in February:
//   1 room 101: 30.01. 14:00 - 02.02. 10:00         1 (1 Feb)
//   2 room 102: 10.02. 15:00 - 12.02. 11:00         2 (10, 11 Feb)
//   3 room 104: 05.02. - 08.02.                      0 (the room is not active)
//   4 room 103: 27.02. - 03.03., not checked in     3 (27, 28, 29 Feb)
//   5 room 101: 20.01. - 25.01.                      0
//   6 room 102: 11.02. - 13.02., no guests          1 (12 Feb; 11 Feb is counted by 2 already)
//   7 room 105: 15.01. - 10.03.                     29
//   8 room 103: 28.01. - 01.02.                      0
//   9 room 101: 05.03. - 10.03.                      0
// Zimmertage 36 (33 with checked-in occupancies only).
//
// Guests (occupancy, country, arrival, departure; empty dates come from the occupancy):
//   1 DE  30.01.-02.02.  departure, 1 night             room 101 on 1 Feb: 2 beds, 2 guests
//   1 at  30.01.-02.02.  departure, 1 night (code in small letters: AT)
//   2 DE  10.02.-12.02.  arrival, departure, 2 nights   room 102 on 10 and 11 Feb: 3 guests, 2 beds
//   2 ""  10.02.-12.02.  arrival, departure, 2 nights (no country)
//   2 XX  -              arrival, departure, 2 nights (code not in the country table; no dates)
//   3 CH  05.02.-08.02.  arrival, departure, 3 nights   room 104 is not active: no bed-days
//   4 DE  -              arrival, 3 nights (leaves 3 March)
//   7 FR  15.01.-10.03.  29 nights, no arrival or departure
//   8 AT  28.01.-01.02.  departure, no night
//   8 AT  28.01.-        departure, no night
//   9 IT  -     -10.03.  nothing: the occupancy begins after the period
// Bettentage 2 + 4 + 3 + 29 = 38; guest nights 43.
class BeherbergstatTest : public testing_support::DataDirFixture {
protected:
    void SetUp() override
    {
        DataDirFixture::SetUp();
        for (auto [nr, typ, betten, aktiv] : {std::tuple{101, "DZ", 2, 1}, {102, "DZ", 2, 1}, {103, "EZ", 1, 1},
                                              {104, "EZ", 1, 0}, {105, "DZ", 2, 1}})
            db->ExecSQL("insert into \"ZIMMER.DB\" (\"Nummer\", \"Typ\", \"Personen\", \"Aktiv\") values (:n, :t, :p, :a)",
                        {{"n", nr}, {"t", typ}, {"p", betten}, {"a", aktiv}});
        belegung(101, D(30, 1, 2012, 14), D(2, 2, 2012, 10));
        belegung(102, D(10, 2, 2012, 15), D(12, 2, 2012, 11));
        belegung(104, D(5, 2), D(8, 2));
        belegung(103, D(27, 2), D(3, 3), false);
        belegung(101, D(20, 1), D(25, 1));
        belegung(102, D(11, 2), D(13, 2));
        belegung(105, D(15, 1), D(10, 3));
        belegung(103, D(28, 1), D(1, 2));
        belegung(101, D(5, 3), D(10, 3));

        gast(1, "DE", D(30, 1, 2012, 14), D(2, 2, 2012, 10));
        gast(1, "at", D(30, 1, 2012, 14), D(2, 2, 2012, 10));
        gast(2, "DE", D(10, 2, 2012, 15), D(12, 2, 2012, 11));
        gast(2, "", D(10, 2, 2012, 15), D(12, 2, 2012, 11));
        gast(2, "XX", 0, 0);
        gast(3, "CH", D(5, 2), D(8, 2));
        gast(4, "DE", 0, 0);
        gast(7, "FR", D(15, 1), D(10, 3));
        gast(8, "AT", D(28, 1), D(1, 2));
        gast(8, "AT", D(28, 1), 0);
        gast(9, "IT", 0, D(10, 3));

        stat.DatumVon = D(1, 2);
        stat.DatumBis = D(29, 2);
    }

    void belegung(int zimmer, TDateTime von, TDateTime bis, bool checkedIn = true)
    {
        ++m_buchung;
        m_zimmer[m_buchung] = zimmer;
        db->ExecSQL("insert into \"BELEGUNG.DB\" (\"Buch-Nr.\", \"Knd-Nr.\", \"Zimmer-Nr.\", \"Belegt von\", \"Belegt bis\", "
                    "\"Checked_In\") values (:b, 1, :z, :von, :bis, :ci)",
                    {{"b", m_buchung}, {"z", zimmer}, {"von", DateTimeToIso(von)}, {"bis", DateTimeToIso(bis)},
                     {"ci", checkedIn ? 1 : 0}});
    }

    // Dates of 0 stay empty; a room of 0 is the occupancy's.
    void gast(int buchung, const char* land, TDateTime anreise, TDateTime abreise, int zimmer = 0)
    {
        ++m_person;
        db->ExecSQL("insert into \"WOHNT.DB\" (\"Buch-Nr.\", \"Knd-Nr.\", \"Zimmer-Nr.\", \"Person-Nr.\", \"Land\", "
                    "\"Anreisedatum\", \"Abreisedatum\") values (:b, 1, :z, :p, :l, :a, :d)",
                    {{"b", buchung}, {"z", zimmer ? zimmer : m_zimmer[buchung]}, {"p", m_person}, {"l", QString::fromUtf8(land)},
                     {"a", anreise == 0 ? QVariant() : QVariant(DateTimeToIso(anreise))},
                     {"d", abreise == 0 ? QVariant() : QVariant(DateTimeToIso(abreise))}});
    }

    // A guest in an occupancy of its own in room 103, or without an occupancy (belegtVon 0: the
    // booking `ohne`), and what it counts in the period.
    struct GuestCase {
        const char* land;
        TDateTime belegtVon, belegtBis; // 0: no occupancy
        TDateTime anreise, abreise;     // 0: empty
        int anreisen, abreisen, naechte;
    };

    void enter(const std::vector<GuestCase>& cases, int ohne)
    {
        for (const GuestCase& c : cases) {
            if (c.belegtVon != 0) {
                belegung(103, c.belegtVon, c.belegtBis);
                gast(m_buchung, c.land, c.anreise, c.abreise);
            } else {
                gast(ohne, c.land, c.anreise, c.abreise, 103);
            }
        }
    }

    void expectCounts(const std::vector<GuestCase>& cases)
    {
        for (const GuestCase& c : cases) {
            const TLNEntry& e = land(QString::fromLatin1(c.land));
            EXPECT_EQ(e.Anreisen, c.anreisen) << c.land;
            EXPECT_EQ(e.Abreisen, c.abreisen) << c.land;
            EXPECT_EQ(e.Uebernachtungen, c.naechte) << c.land;
        }
    }

    const TLNEntry& land(const QString& code) const
    {
        for (const TLNEntry& e : stat.LaenderListe)
            if (e.Kuerzel == code)
                return e;
        static const TLNEntry none;
        ADD_FAILURE() << "no country " << code.toStdString();
        return none;
    }

    TBeherbergStat stat{nullptr};
    int m_buchung = 0;

private:
    int m_person = 0;
    QMap<int, int> m_zimmer;
};

TEST_F(BeherbergstatTest, RoomDaysCountEachActiveRoomOncePerDay)
{
    stat.Recompute();
    EXPECT_EQ(stat.AnzahlZimmer, 4);
    EXPECT_EQ(stat.AnzahlBetten, 7);
    EXPECT_EQ(stat.Days(), 29);
    EXPECT_EQ(stat.Zimmertage, 36);
    EXPECT_EQ(stat.MaxZimmertage(), 116);
    EXPECT_NEAR(stat.ZimmerAuslastung(), 36.0 * 100 / 116, 1e-9);
    int sum = 0;
    for (const TLBEntry& e : stat.TageListe)
        sum += e.Anzahl;
    EXPECT_EQ(sum, 36);
}

TEST_F(BeherbergstatTest, DaysPerCategory)
{
    stat.Recompute();
    QMap<QString, int> perDay;
    for (const TLBEntry& e : stat.TageListe)
        perDay[DateToIso(e.Datum) + QLatin1Char(' ') + e.Typ] = e.Anzahl;
    // room 105 every day; 101 on 1 Feb; 102 on 10-12 Feb; 103 (EZ) on 27-29 Feb
    EXPECT_EQ(perDay.value("2012-02-01 DZ"), 2);
    EXPECT_EQ(perDay.value("2012-02-02 DZ"), 1);
    EXPECT_EQ(perDay.value("2012-02-10 DZ"), 2);
    EXPECT_EQ(perDay.value("2012-02-11 DZ"), 2);
    EXPECT_EQ(perDay.value("2012-02-12 DZ"), 2);
    EXPECT_EQ(perDay.value("2012-02-13 DZ"), 1);
    EXPECT_EQ(perDay.value("2012-02-27 EZ"), 1);
    EXPECT_EQ(perDay.value("2012-02-29 EZ"), 1);
    EXPECT_FALSE(perDay.contains("2012-02-06 EZ")); // room 104 is not active
    EXPECT_EQ(stat.TageListe.first().Datum, D(1, 2));
    EXPECT_EQ(stat.TageListe.last().Datum, D(29, 2));
}

TEST_F(BeherbergstatTest, BedDaysCountNoExtraBedsAndNoInactiveRooms)
{
    stat.Recompute();
    EXPECT_EQ(stat.Bettentage, 38);
    EXPECT_EQ(stat.MaxBettentage(), 203);
    EXPECT_NEAR(stat.BettenAuslastung(), 38.0 * 100 / 203, 1e-9);
}

TEST_F(BeherbergstatTest, Nationalities)
{
    stat.Recompute();
    // the country table in the order of its code, closed by "ohne Angabe"
    ASSERT_GE(stat.LaenderListe.size(), 2);
    EXPECT_EQ(stat.LaenderListe.first().Kuerzel, "AT");
    EXPECT_EQ(stat.LaenderListe.last().Kuerzel, "");
    EXPECT_EQ(stat.LaenderListe.last().Name, "ohne Angabe");
    struct Case {
        const char* code;
        int anreisen, abreisen, naechte, zimmertage;
    } cases[] = {
        {"DE", 2, 2, 6, 6}, {"AT", 0, 3, 1, 0}, {"CH", 1, 1, 3, 0}, {"FR", 0, 0, 29, 29}, {"", 2, 2, 4, 1}, {"IT", 0, 0, 0, 0},
    };
    for (const Case& c : cases) {
        const TLNEntry& e = land(QString::fromLatin1(c.code));
        EXPECT_EQ(e.Anreisen, c.anreisen) << c.code;
        EXPECT_EQ(e.Abreisen, c.abreisen) << c.code;
        EXPECT_EQ(e.Uebernachtungen, c.naechte) << c.code;
        EXPECT_EQ(e.Zimmertage, c.zimmertage) << c.code;
    }
    int nights = 0, roomDays = 0;
    for (const TLNEntry& e : stat.LaenderListe) {
        nights += e.Uebernachtungen;
        roomDays += e.Zimmertage;
    }
    EXPECT_EQ(nights, 43);
    EXPECT_EQ(roomDays, stat.Zimmertage); // every room-day belongs to one country
}

TEST_F(BeherbergstatTest, OnlyArrivedGuests)
{
    stat.NurAngereist = true;
    stat.Recompute();
    EXPECT_EQ(stat.Zimmertage, 33);
    EXPECT_EQ(stat.Bettentage, 35);
    const TLNEntry& de = land("DE");
    EXPECT_EQ(de.Anreisen, 1);
    EXPECT_EQ(de.Abreisen, 2);
    EXPECT_EQ(de.Uebernachtungen, 3);
    const TLNEntry& ohne = land("");
    EXPECT_EQ(ohne.Anreisen, 1);
    EXPECT_EQ(ohne.Uebernachtungen, 2);
}

// A guest without a date takes it from the occupancy, also when that occupancy lies outside the
// period; a guest whose occupancy is missing keeps the date empty.
TEST_F(BeherbergstatTest, MissingDatesFromOccupanciesOutsideThePeriod)
{
    const std::vector<GuestCase> cases = {
        {"BE", D(10, 3), D(15, 3), 0, D(20, 2), 0, 1, 0},  // arrives after the period by the occupancy
        {"NL", D(10, 1), D(20, 1), D(27, 2), 0, 1, 0, 0},  // leaves before it by the occupancy
        {"PL", D(5, 3), D(10, 3), 0, 0, 0, 0, 0},          // both from an occupancy after the period
        {"DK", 0, 0, 0, D(5, 2), 0, 1, 4},                 // no occupancy: nights from the first day on
    };
    enter(cases, 99);
    stat.Recompute();
    expectCounts(cases);
    EXPECT_EQ(stat.Bettentage, 38 + 4); // room 103 has no other guest from 1 to 4 February
    EXPECT_EQ(stat.Zimmertage, 36);
}

// Over a year, each guest counts by the own dates wherever the stay lies, and by the stay's dates
// where the own are missing; guests across the year's ends count the nights inside. The year's
// guests are read along the indexes of the guests' dates (bounded by the longest guest stay,
// which a changed guest widens), or all of them in a directory made before those indexes.
TEST_F(BeherbergstatTest, GuestsOfAYearByTheirOwnDatesOrTheirStays)
{
    stat.DatumVon = D(1, 1);
    stat.DatumBis = D(31, 12);
    const std::vector<GuestCase> cases = {
        {"LI", D(10, 3), D(14, 3), D(10, 3), D(14, 3), 1, 1, 4},                       // stay and dates inside
        {"LU", D(1, 5, 2010), D(5, 5, 2010), D(1, 5), D(3, 5), 1, 1, 2},               // stay two years earlier
        {"CZ", D(1, 6), D(5, 6), D(1, 6, 2014), D(5, 6, 2014), 0, 0, 0},               // own dates two years later
        {"ES", D(28, 12, 2011), D(3, 1), D(28, 12, 2011), D(3, 1), 0, 1, 2},           // across New Year's Day
        {"LV", D(30, 12, 2011), D(1, 1), D(30, 12, 2011), D(1, 1, 2012, 8), 0, 1, 0},  // leaves on the first morning
        {"PT", D(30, 12), D(2, 1, 2013), D(30, 12), D(2, 1, 2013), 1, 0, 2},           // across New Year's Eve
        {"EE", D(31, 12), D(1, 1, 2013), D(31, 12, 2012, 22), D(1, 1, 2013, 10), 1, 0, 1}, // arrives late on the last day
        {"GB", D(15, 12, 2011), D(10, 1, 2013), D(15, 12, 2011), D(10, 1, 2013), 0, 0, 366}, // the whole leap year
        {"IE", D(1, 1, 2009), D(10, 1), D(1, 1, 2009), 0, 0, 1, 9},                    // arrived long before, not left
        {"SI", D(20, 12), D(5, 1, 2013), D(20, 12), 0, 1, 0, 12},                      // arrived, leaves next year
        {"HR", D(2, 1, 2013), D(5, 1, 2013), D(2, 1, 2013), 0, 0, 0, 0},               // arrives after the year
        {"FI", D(1, 8), D(4, 8), 0, 0, 1, 1, 3},                                       // no dates: the stay's
        {"BG", D(28, 12, 2011), D(3, 1), 0, 0, 0, 1, 2},                               // no dates, stay across
        {"GR", D(1, 3, 2013), D(5, 3, 2013), 0, D(20, 12), 0, 1, 0},                   // no arrival, stay later
        {"HU", D(1, 3, 2011), D(5, 3, 2011), 0, D(5, 1, 2013), 0, 0, 366},             // no arrival, stay earlier
        {"SK", 0, 0, 0, D(3, 1, 2013), 0, 0, 366},                                     // no arrival, no occupancy
        {"IS", 0, 0, 0, 0, 0, 0, 0},                                                   // nothing known
        {"TR", D(1, 2, 2011), D(3, 2, 2011), D(1, 2, 2011), D(3, 2, 2011), 0, 0, 0},   // a year before
        {"UA", D(28, 12, 2011), D(31, 12, 2011), D(28, 12, 2011), D(31, 12, 2011, 23), 0, 0, 0}, // left the evening before
    };
    for (const bool indexed : {true, false}) {
        SCOPED_TRACE(indexed ? "guests' dates indexed" : "a directory made before those indexes");
        if (!indexed) {
            TableDef wohnt = db->GetTableDef("WOHNT");
            wohnt.indexes.clear();
            db->DropTable("WOHNT");
            db->CreateTable(wohnt);
        }
        enter(cases, 999);
        // a guest whose dates are corrected afterwards to a stay of seven years
        belegung(101, D(1, 1, 2005), D(2, 1));
        gast(m_buchung, "RO", D(1, 12, 2011), D(2, 12, 2011));
        const int ro = m_buchung;
        for (const bool stretched : {false, true}) {
            SCOPED_TRACE(stretched ? "one guest's stay stretched to seven years" : "guest stays of at most 392 days");
            if (stretched) {
                db->ExecSQL("update \"WOHNT.DB\" set \"Anreisedatum\" = :a, \"Abreisedatum\" = :d where \"Buch-Nr.\" = :b",
                            {{"a", DateTimeToIso(D(1, 1, 2005))}, {"d", DateTimeToIso(D(2, 1))}, {"b", ro}});
                if (indexed) {
                    auto bound = OpenStatQuery(db.get(), "select EARLIEST_START('WOHNT', 'Anreisedatum', 'Abreisedatum', :von)",
                                               {{"von", stat.DatumVon}});
                    EXPECT_EQ(bound->Fields(0)->AsString(), DateToIso(D(1, 1, 2005) - 2)); // a day more for rounding
                }
            }
            stat.Recompute();
            expectCounts(cases);
            EXPECT_EQ(land("RO").Abreisen, stretched ? 1 : 0);
            EXPECT_EQ(land("RO").Uebernachtungen, stretched ? 1 : 0);
        }
    }
}

// Two occupancies of one room from the same moment: the one first by its key takes the
// room-days, and with them its guest's country.
TEST_F(BeherbergstatTest, EqualPeriodsOfOneRoomGoByKey)
{
    stat.DatumVon = D(1, 6);
    stat.DatumBis = D(30, 6);
    for (const char* land : {"SE", "NO"}) {
        belegung(101, D(3, 6, 2012, 14), D(6, 6, 2012, 10));
        gast(m_buchung, land, D(3, 6, 2012, 14), D(6, 6, 2012, 10));
    }
    stat.Recompute();
    EXPECT_EQ(stat.Zimmertage, 3);
    EXPECT_EQ(land("SE").Zimmertage, 3);
    EXPECT_EQ(land("NO").Zimmertage, 0);
    EXPECT_EQ(land("NO").Uebernachtungen, 3);
}

// However crowded, the utilisation stays at most 100 %.
TEST_F(BeherbergstatTest, UtilisationNeverAboveAHundred)
{
    stat.DatumVon = D(10, 2);
    stat.DatumBis = D(11, 2);
    // every active room full on both days, twice over, and the inactive one too
    for (int zimmer : {101, 102, 103, 105, 101, 103, 104}) {
        belegung(zimmer, D(9, 2), D(12, 2));
        for (int g = 0; g < 3; ++g)
            gast(m_buchung, "DE", D(9, 2), D(12, 2));
    }
    stat.Recompute();
    EXPECT_EQ(stat.Zimmertage, stat.MaxZimmertage());
    EXPECT_EQ(stat.Bettentage, stat.MaxBettentage());
    EXPECT_DOUBLE_EQ(stat.ZimmerAuslastung(), 100.0);
    EXPECT_DOUBLE_EQ(stat.BettenAuslastung(), 100.0);
}

TEST_F(BeherbergstatTest, EmptyPeriodAndTheExportRows)
{
    stat.DatumVon = D(1, 6);
    stat.DatumBis = D(30, 6);
    stat.Recompute();
    EXPECT_EQ(stat.Zimmertage, 0);
    EXPECT_EQ(stat.Bettentage, 0);
    EXPECT_TRUE(stat.TageListe.isEmpty());
    std::unique_ptr<TDataSet> exportDaten(NewBeherbergExportDataSet(&stat, nullptr));
    exportDaten->Open();
    EXPECT_EQ(exportDaten->RecordCount(), stat.LaenderListe.size());
    QStringList names;
    for (int i = 0; i < exportDaten->FieldCount(); ++i)
        names << exportDaten->Fields(i)->FieldName();
    EXPECT_EQ(names, (QStringList{"Landkuerzel", "Landname", "Anreisen", "Abreisen", "Uebernachtungen"}));
    exportDaten->Last();
    EXPECT_EQ(exportDaten->FieldByName("Landname")->AsString(), "ohne Angabe");
    EXPECT_EQ(exportDaten->FieldByName("Uebernachtungen")->AsInteger(), 0);
}

// One printed row per country, in the list's order; room-days are room-days.
TEST_F(BeherbergstatTest, ReportRows)
{
    stat.Recompute();
    ReportJob job;
    BindBeherbergReport(job, stat);
    PrintRecordCount = int(stat.LaenderListe.size());
    PrintRecordIndex = 0;
    QStringList rows;
    bool last = false;
    int percentage = 0;
    while (!last) {
        job.fieldsHandler()(job, false, percentage, last);
        ReportValue land, zimmer, personen, code;
        ASSERT_TRUE(job.lookup("Beherbergung.Land", land));
        ASSERT_TRUE(job.lookup("Beherbergung.Zimmertage", zimmer));
        ASSERT_TRUE(job.lookup("Beherbergung.Personentage", personen));
        ASSERT_TRUE(job.lookup("Beherbergung.Code", code));
        if (land.toDisplay() == "DE" || land.toDisplay() == "FR" || land.toDisplay().isEmpty())
            rows << QStringLiteral("%1 %2 %3 %4").arg(land.toDisplay(), zimmer.toDisplay(), personen.toDisplay(), code.toDisplay());
        ASSERT_LE(rows.size(), stat.LaenderListe.size());
    }
    EXPECT_EQ(rows, (QStringList{"DE 6 6 0", "FR 29 29 0", " 1 4 0"}));
    EXPECT_EQ(PrintRecordIndex, 0);
}

} // namespace
