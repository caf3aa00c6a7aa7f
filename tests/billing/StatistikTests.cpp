// The statistics on a small hotel of 2011/2012 whose figures are counted by hand below.
#include "Statistik.h"

#include "DataDirFixture.h"
#include "DBTables.h"
#include "DateTime.h"
#include "Exceptions.h"
#include "SysUtils.h"

#include <gtest/gtest.h>

#include <QStringList>

namespace {

TDateTime D(int day, int month, int year = 2012, int hour = 0, int minute = 0)
{
    return EncodeDateTime(year, month, day, hour, minute, 0, 0);
}

QString Iso(TDateTime dt)
{
    return DateTimeToIso(dt);
}

// "label=value" per shown point, values with two decimals.
QStringList Shown(const TStatRun& run)
{
    QStringList out;
    for (const auto& p : run.Points)
        out << p.Label + QLatin1Char('=') + QString::number(p.Value, 'f', 2);
    return out;
}

QStringList L(std::initializer_list<const char*> items)
{
    QStringList out;
    for (const char* s : items)
        out << QString::fromUtf8(s);
    return out;
}

// Rooms 101 and 102 (DZ) and 103 (EZ); customers 1 Albers, Anna, 2 Brandt, Bernd, 3 Albers, Carl.
//
// Occupancies (nights):
//   101 cust 1: 30.01.2012 14:00 - 02.02.2012 10:00   30, 31 Jan, 1 Feb
//   102 cust 2: 10.02.2012 15:00 - 12.02.2012 11:00   10, 11 Feb
//   101 cust 2: 28.02.2012       - 02.03.2012          28, 29 Feb, 1 Mar
//   103 cust 3: 20.12.2011 14:00 - 05.01.2012 10:00   20..31 Dec 2011, 1..4 Jan 2012
//   102 cust 1: 20.11.2012       - 05.01.2013          20..30 Nov, 1..31 Dec, 1..4 Jan 2013
//   102 cust 3: 25.01.2012       - 01.02.2012 10:00    25..31 Jan
// Standard services (time, service, quantity, amount):
//   31.01.2012 23:59 Halbpension 1 20.00; 01.02.2012 00:00 Frühstück 2 12.50;
//   15.02.2012 08:00 Halbpension 3 60.00; 15.02.2012 09:00 Frühstück 1 13.50;
//   29.02.2012 23:59 Frühstück 1 10.00;   01.03.2012 00:00 Halbpension 5 100.00
// Additional services: 10.02.2012 20:00 Bier (GETR) 2 7.50; 11.02.2012 21:00 Wein (GETR) 1 24.50;
//   12.02.2012 Schokolade (MINI) 3 4.50; 01.03.2012 00:00 Schokolade 1 3.00
// Invoices (customer, date, balance): 2 31.01.2012 100.50; 1 01.02.2012 50.50;
//   2 29.02.2012 18:00 201.50; 1 01.03.2012 00:00 10.00
class StatistikTest : public testing_support::DataDirFixture {
protected:
    void SetUp() override
    {
        DataDirFixture::SetUp();
        for (auto [nr, typ] : {std::pair{101, "DZ"}, {102, "DZ"}, {103, "EZ"}})
            db->ExecSQL("insert into \"ZIMMER.DB\" (\"Nummer\", \"Typ\", \"Aktiv\") values (:n, :t, 1)",
                        {{"n", nr}, {"t", typ}});
        for (auto [nr, name, vorname] : {std::tuple{1, "Albers", "Anna"}, {2, "Brandt", "Bernd"}, {3, "Albers", "Carl"}})
            db->ExecSQL("insert into \"KUNDE.DB\" (\"Nummer\", \"Name\", \"Vorname\") values (:n, :a, :v)",
                        {{"n", nr}, {"a", name}, {"v", vorname}});
        db->ExecSQL("insert into \"Stdleist.DB\" (\"Nummer\", \"Bezeichnung\") values (1, 'Frühstück')");
        db->ExecSQL("insert into \"Stdleist.DB\" (\"Nummer\", \"Bezeichnung\") values (2, 'Halbpension')");
        for (auto [nr, typ, bez] : {std::tuple{1, "GETR", "Bier"}, {2, "MINI", "Schokolade"}, {3, "GETR", "Wein"}})
            db->ExecSQL("insert into \"Zusleist.DB\" (\"Nummer\", \"Typ\", \"Bezeichnung\") values (:n, :t, :b)",
                        {{"n", nr}, {"t", typ}, {"b", bez}});

        belegung(101, 1, D(30, 1, 2012, 14), D(2, 2, 2012, 10));
        belegung(102, 2, D(10, 2, 2012, 15), D(12, 2, 2012, 11));
        belegung(101, 2, D(28, 2), D(2, 3));
        belegung(103, 3, D(20, 12, 2011, 14), D(5, 1, 2012, 10));
        belegung(102, 1, D(20, 11), D(5, 1, 2013));
        belegung(102, 3, D(25, 1), D(1, 2, 2012, 10));

        leistung("LstStd", "Std-Leistung-Nr.", D(31, 1, 2012, 23, 59), 2, 1, 20.00);
        leistung("LstStd", "Std-Leistung-Nr.", D(1, 2), 1, 2, 12.50);
        leistung("LstStd", "Std-Leistung-Nr.", D(15, 2, 2012, 8), 2, 3, 60.00);
        leistung("LstStd", "Std-Leistung-Nr.", D(15, 2, 2012, 9), 1, 1, 13.50);
        leistung("LstStd", "Std-Leistung-Nr.", D(29, 2, 2012, 23, 59), 1, 1, 10.00);
        leistung("LstStd", "Std-Leistung-Nr.", D(1, 3), 2, 5, 100.00);

        leistung("LstZus", "Zus-Leistung-Nr.", D(10, 2, 2012, 20), 1, 2, 7.50);
        leistung("LstZus", "Zus-Leistung-Nr.", D(11, 2, 2012, 21), 3, 1, 24.50);
        leistung("LstZus", "Zus-Leistung-Nr.", D(12, 2), 2, 3, 4.50);
        leistung("LstZus", "Zus-Leistung-Nr.", D(1, 3), 2, 1, 3.00);

        rechnung(2, D(31, 1), 100.50);
        rechnung(1, D(1, 2), 50.50);
        rechnung(2, D(29, 2, 2012, 18), 201.50);
        rechnung(1, D(1, 3), 10.00);
    }

    void belegung(int zimmer, int kunde, TDateTime von, TDateTime bis)
    {
        ++m_buchung;
        db->ExecSQL("insert into \"BELEGUNG.DB\" (\"Buch-Nr.\", \"Knd-Nr.\", \"Zimmer-Nr.\", \"Belegt von\", \"Belegt bis\") "
                    "values (:b, :k, :z, :von, :bis)",
                    {{"b", m_buchung}, {"k", kunde}, {"z", zimmer}, {"von", Iso(von)}, {"bis", Iso(bis)}});
    }

    void leistung(const char* table, const char* nrField, TDateTime at, int nr, int anzahl, double summe)
    {
        ++m_leistung;
        db->ExecSQL(QStringLiteral("insert into \"%1.DB\" (\"Nummer\", \"Datum/Zeit\", \"%2\", \"Anzahl\", \"Summe\") "
                                   "values (:n, :at, :nr, :a, :s)")
                        .arg(QString::fromLatin1(table), QString::fromLatin1(nrField)),
                    {{"n", m_leistung}, {"at", Iso(at)}, {"nr", nr}, {"a", anzahl}, {"s", summe}});
    }

    void rechnung(int kunde, TDateTime datum, double saldo)
    {
        ++m_rechnung;
        db->ExecSQL("insert into \"Rechnung.DB\" (\"Nummer\", \"Knd-Nr.\", \"Datum\", \"Saldo\") values (:n, :k, :d, :s)",
                    {{"n", m_rechnung}, {"k", kunde}, {"d", Iso(datum)}, {"s", saldo}});
    }

    TStatRun run(int sort = 0, int topN = -1)
    {
        TStatRun r;
        r.Sort = sort;
        r.TopN = topN;
        return r;
    }

    TStatistik stat{nullptr};

private:
    int m_buchung = 0;
    int m_leistung = 0;
    int m_rechnung = 0;
};

TEST(CountDaysInRange, CountsTheNightsOfTheStayWithinThePeriod)
{
    const struct {
        TDateTime from, to, von, bis;
        int nights;
    } cases[] = {
        {D(1, 1), D(31, 1), D(30, 1, 2012, 14), D(2, 2, 2012, 10), 2}, // the departure month's night is not January's
        {D(1, 2), D(29, 2), D(30, 1), D(2, 2), 1},
        {D(1, 2), D(29, 2), D(20, 1), D(1, 2, 2012, 10), 0},            // ends on From
        {D(1, 1), D(31, 1), D(10, 1), D(10, 1, 2012, 23), 0},           // no night at all
        {D(31, 1), D(1, 1), D(1, 1), D(1, 3), 0},                       // To before From
        {D(31, 1), D(31, 1), D(1, 1), D(1, 3), 1},                      // the Bis day is a night of the period
        {D(25, 12, 2011), D(5, 1), D(20, 12, 2011, 14), D(5, 1, 2012, 10), 11},
    };
    for (const auto& c : cases)
        EXPECT_EQ(CountDaysInRange(c.from, c.to, c.von, c.bis), c.nights) << DateToStr(c.from).toStdString();
    EXPECT_THROW(CountDaysInRange(3e9, 3e9 + 1, 0, 1), ERangeError);
}

TEST(StatCompare, OrdersByTheChosenValue)
{
    TSumListElement small, large;
    small.Sum = 5;
    small.Count = 50;
    large.Sum = 7;
    large.Count = 10;
    EXPECT_LT(CompareSumDesc(large, small), 0);
    EXPECT_GT(CompareSumAsc(large, small), 0);
    EXPECT_LT(CompareCountDesc(small, large), 0);
    EXPECT_GT(CompareCountAsc(small, large), 0);
    EXPECT_EQ(CompareSumDesc(small, small), 0);
    EXPECT_EQ(CompareCountAsc(large, large), 0);
}

TEST_F(StatistikTest, ServicesOfAPeriodExcludeTheMidnightAfterIt)
{
    // From and To as the dialog passes them: To is the day after Bis.
    const struct {
        bool standard, summen;
        TDateTime from, to;
        int sort, topN;
        QStringList shown;
    } cases[] = {
        // 12.50 and 13.50 round to 12 and 14; the booking at 00:00 on 1 March is not February's
        {true, true, D(1, 2), D(1, 3), 0, -1, L({"Frühstück=36.00", "Halbpension=60.00"})},
        {true, false, D(1, 2), D(1, 3), 0, -1, L({"Frühstück=4.00", "Halbpension=3.00"})},
        {true, true, D(1, 2), D(1, 3), 1, -1, L({"Halbpension=60.00", "Frühstück=36.00"})},
        {true, false, D(1, 2), D(1, 3), 2, -1, L({"Halbpension=3.00", "Frühstück=4.00"})},
        {true, true, D(1, 2), D(1, 3), 1, 0, L({"Halbpension=60.00"})},
        {true, false, D(1, 3), D(2, 3), 0, -1, L({"Halbpension=5.00"})},
        {true, true, D(31, 12, 2011), D(1, 2), 0, -1, L({"Halbpension=20.00"})}, // across the turn of the year
        {true, true, D(1, 6), D(1, 7), 0, -1, {}},
        {false, false, D(1, 2), D(1, 3), 0, -1, L({"Bier=2.00", "Wein=1.00", "Schokolade=3.00"})},
        {false, true, D(1, 2), D(1, 3), 1, 1, L({"Wein=24.00", "Bier=8.00"})},
    };
    for (const auto& c : cases) {
        TStatRun r = run(c.sort, c.topN);
        if (c.standard)
            stat.StatStdLeistungen(r, c.summen, c.from, c.to);
        else
            stat.StatZusLeistungen(r, c.summen, c.from, c.to);
        EXPECT_EQ(Shown(r), c.shown) << DateToStr(c.from).toStdString() << " sort " << c.sort;
    }
}

TEST_F(StatistikTest, ServiceTitlesNameTheLastDayOfThePeriod)
{
    TStatRun r = run();
    stat.StatStdLeistungen(r, true, D(1, 2), D(1, 3));
    EXPECT_EQ(r.Title, QString::fromUtf8("Umsatzstatistik Standardleistungen vom 01.02.2012 bis 29.02.2012"));
    EXPECT_EQ(r.LeftAxisCaption, QString::fromUtf8("in €"));
    stat.StatZusLeistungen(r, false, D(1, 2), D(1, 3));
    EXPECT_EQ(r.Title, QString::fromUtf8("Häufigkeiten der Zusatzleistungen vom 01.02.2012 bis 29.02.2012"));
    EXPECT_EQ(r.LeftAxisCaption, QStringLiteral("Anzahl"));
}

TEST_F(StatistikTest, ServiceSumsBeyond32BitsRaise)
{
    leistung("LstStd", "Std-Leistung-Nr.", D(1, 8), 1, 1, 2.0e9);
    leistung("LstStd", "Std-Leistung-Nr.", D(2, 8), 1, 1, 2.0e9);
    TStatRun r = run();
    EXPECT_THROW(stat.StatStdLeistungen(r, true, D(1, 8), D(1, 9)), EIntOverflow);
}

TEST_F(StatistikTest, CategoriesKeepEveryCategoryOfTheCatalogue)
{
    // To is Bis itself here.
    const struct {
        bool summen;
        TDateTime from, to;
        int sort, topN;
        QStringList shown;
    } cases[] = {
        {true, D(1, 2), D(29, 2), 0, -1,
         L({"Getränke=32.00", "Kassenumsätze=0.00", "Minibar=4.00", "Sonstiges=0.00", "Speisen=0.00", "Telefon=0.00",
            "Wellness=0.00"})},
        {false, D(1, 2), D(29, 2), 1, 1, L({"Getränke=3.00", "Minibar=3.00"})},
        {true, D(1, 2), D(29, 2), 1, 1, L({"Getränke=32.00", "Minibar=4.00"})},
        {true, D(1, 3), D(1, 3), 1, 0, L({"Minibar=3.00"})},
        {true, D(1, 6), D(30, 6), 0, -1, {}},
    };
    for (const auto& c : cases) {
        TStatRun r = run(c.sort, c.topN);
        stat.StatLeistKategorien(r, c.from, c.to, c.summen);
        EXPECT_EQ(Shown(r), c.shown) << DateToStr(c.from).toStdString();
    }
    TStatRun r = run();
    stat.StatLeistKategorien(r, D(1, 2), D(29, 2), true);
    EXPECT_EQ(r.Title, QString::fromUtf8("Umsatz der Zusatzleistungskategorien vom 01.02.2012 bis 29.02.2012"));
    EXPECT_EQ(r.LeftAxisCaption, QString::fromUtf8("Brutto-Betrag in €"));
}

TEST_F(StatistikTest, RoomOccupancyCountsTheNightsOfThePeriod)
{
    const struct {
        bool kategorie;
        TDateTime from, to;
        int sort;
        QStringList shown;
        QString foot, right;
    } cases[] = {
        // January: 101 two nights, 102 seven, 103 four of 31 days; 13 * 100 / (31 * 3) = 13.98
        {false, D(1, 1), D(31, 1), 0, L({"Zimmer 101=6.45", "Zimmer 102=22.58", "Zimmer 103=12.90"}),
         "Gesamtauslastung: 13 %", "30 Übernachtung(en)"},
        {false, D(1, 1), D(31, 1), 2, L({"Zimmer 101=6.45", "Zimmer 103=12.90", "Zimmer 102=22.58"}),
         "Gesamtauslastung: 13 %", "30 Übernachtung(en)"},
        // February of a leap year: an occupancy ending on 1 February counts no night
        {false, D(1, 2), D(29, 2), 1, L({"Zimmer 101=10.34", "Zimmer 102=6.90", "Zimmer 103=0.00"}),
         "Gesamtauslastung: 5 %", "28 Übernachtung(en)"},
        // across the turn of the year
        {false, D(31, 12, 2011), D(1, 1), 0, L({"Zimmer 101=0.00", "Zimmer 102=0.00", "Zimmer 103=100.00"}),
         "Gesamtauslastung: 33 %", "1 Übernachtung(en)"},
        {false, D(1, 6), D(30, 6), 0, {}, "Gesamtauslastung: 0 %", "29 Übernachtung(en)"},
        // categories in their catalogue order; DZ has two rooms: 5 * 100 / (2 * 29)
        {true, D(1, 2), D(29, 2), 0,
         L({"Dreibettzimmer=0.00", "Appartement=0.00", "Doppelzimmer=8.62", "Doppelzimmer zur Einzelnutzung=0.00",
            "Einzelzimmer=0.00", "Ferienwohnung=0.00", "Familienzimmer=0.00", "Suite=0.00"}),
         "", "28 Übernachtung(en)"},
        {true, D(1, 6), D(30, 6), 0, {}, "", "29 Übernachtung(en)"},
    };
    for (const auto& c : cases) {
        TStatRun r = run(c.sort);
        stat.StatZimmerAuslastung(r, c.from, c.to, c.kategorie);
        EXPECT_EQ(Shown(r), c.shown) << DateToStr(c.from).toStdString();
        EXPECT_EQ(r.Foot.join(QLatin1Char('|')), c.foot) << DateToStr(c.from).toStdString();
        EXPECT_EQ(r.RightAxisCaption, c.right);
        EXPECT_EQ(r.LeftAxisMax, 100);
    }
}

TEST_F(StatistikTest, YearCountsEachNightInItsMonth)
{
    const QStringList months = L({"Januar", "Februar", "März", "April", "Mai", "Juni", "Juli", "August", "September",
                                  "Oktober", "November", "Dezember"});
    const struct {
        const char* year;
        QList<double> values;
        QString foot, right;
    } cases[] = {
        // 13, 5, 1 nights in January to March, 11 in November, 31 in December: 61 of 366 * 3 room days
        {"2012", {1300.0 / 93, 500.0 / 87, 100.0 / 93, 0, 0, 0, 0, 0, 0, 0, 1100.0 / 90, 3100.0 / 93},
         "Gesamtauslastung: 5 %", "365 Übernachtung(en)"},
        // the twelve nights from 20 December 14:00 to the turn of the year
        {"2011", {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1200.0 / 93}, "Gesamtauslastung: 1 %", "364 Übernachtung(en)"},
        {"2010", {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}, "Gesamtauslastung: 0 %", "364 Übernachtung(en)"},
    };
    for (const auto& c : cases) {
        TStatRun r = run();
        r.YearText = QString::fromLatin1(c.year);
        stat.StatJahresAuslastung(r);
        EXPECT_FALSE(r.NoValues);
        ASSERT_EQ(r.Points.size(), 12) << c.year;
        for (int m = 0; m < 12; ++m) {
            EXPECT_EQ(r.Points[m].Label, months[m]);
            EXPECT_NEAR(r.Points[m].Value, c.values[m], 1e-9) << c.year << " month " << m + 1;
        }
        EXPECT_EQ(r.Foot.join(QLatin1Char('|')), c.foot) << c.year;
        EXPECT_EQ(r.RightAxisCaption, c.right) << c.year;
        EXPECT_EQ(r.Title, QString::fromUtf8("Auslastungsstatistik der Zimmer für das Jahr ") + QString::fromLatin1(c.year));
    }
    TStatRun after = run();
    after.YearText = QStringLiteral("2014");
    stat.StatJahresAuslastung(after);
    EXPECT_TRUE(after.NoValues);
    EXPECT_TRUE(after.Points.isEmpty());
}

TEST_F(StatistikTest, CustomerNightsWithinThePeriod)
{
    // To is the day after Bis; the rows come in the order of the occupancies' ends.
    const struct {
        TDateTime from, to;
        int sort;
        QStringList shown;
    } cases[] = {
        // customer 3: four nights of January from the stay begun in December, seven from the other
        {D(1, 1), D(1, 2), 0, L({"Albers=11.00", "Albers=2.00"})},
        {D(1, 1), D(1, 2), 2, L({"Albers=2.00", "Albers=11.00"})},
        {D(1, 2), D(1, 3), 0, L({"Albers=1.00", "Brandt=4.00"})},
        {D(1, 2), D(1, 3), 1, L({"Brandt=4.00", "Albers=1.00"})},
        {D(31, 12, 2012), D(1, 1, 2013), 0, L({"Albers=1.00"})},
        {D(1, 6), D(1, 7), 0, {}},
    };
    for (const auto& c : cases) {
        TStatRun r = run(c.sort);
        stat.StatKundenHaeufigkeit(r, c.from, c.to);
        EXPECT_EQ(Shown(r), c.shown) << DateToStr(c.from).toStdString();
    }
    TStatRun r = run();
    stat.StatKundenHaeufigkeit(r, D(1, 2), D(1, 3));
    EXPECT_EQ(r.Title, QString::fromUtf8("Belegungshäufigkeit der Kunden vom 01.02.2012 bis 29.02.2012"));
}

// The customers' rows come in the order of the occupancies' ends, of equal ends the earlier arrival
// first; an occupancy whose customer is missing counts for nobody.
TEST_F(StatistikTest, CustomerNightsInTheOrderOfDepartures)
{
    belegung(103, 3, D(10, 4), D(15, 4, 2012, 12));
    belegung(102, 2, D(5, 4), D(15, 4, 2012, 12));
    belegung(101, 9, D(1, 4), D(20, 4));
    belegung(101, 1, D(12, 4), D(14, 4));
    const struct {
        TDateTime from, to;
        int sort;
        QStringList shown;
    } cases[] = {
        {D(1, 4), D(1, 5), 0, L({"Albers=2.00", "Brandt=10.00", "Albers=5.00"})},
        {D(1, 4), D(1, 5), 1, L({"Brandt=10.00", "Albers=5.00", "Albers=2.00"})},
        {D(14, 4), D(1, 5), 0, L({"Brandt=1.00", "Albers=1.00"})},
        {D(1, 4), D(12, 4), 0, L({"Brandt=7.00", "Albers=2.00"})},
    };
    for (const auto& c : cases) {
        TStatRun r = run(c.sort);
        stat.StatKundenHaeufigkeit(r, c.from, c.to);
        EXPECT_EQ(Shown(r), c.shown) << DateToStr(c.from).toStdString() << " sort " << c.sort;
    }
}

TEST_F(StatistikTest, CustomerRevenueOfThePeriod)
{
    // To is Bis itself; 50.50 rounds to 50, 201.50 to 202.
    const struct {
        TDateTime from, to;
        int sort, topN;
        QStringList shown;
    } cases[] = {
        {D(1, 2), D(29, 2), 0, -1, L({"1: Albers, Anna=50.00", "2: Brandt, Bernd=202.00"})},
        {D(1, 2), D(29, 2), 1, 0, L({"2: Brandt, Bernd=202.00"})},
        {D(1, 1), D(29, 2), 2, -1, L({"1: Albers, Anna=50.00", "2: Brandt, Bernd=302.00"})},
        {D(1, 3), D(31, 3), 0, -1, L({"1: Albers, Anna=10.00"})},
        {D(1, 6), D(30, 6), 0, -1, {}},
    };
    for (const auto& c : cases) {
        TStatRun r = run(c.sort, c.topN);
        stat.StatKundenUmsatz(r, c.from, c.to);
        EXPECT_EQ(Shown(r), c.shown) << DateToStr(c.from).toStdString();
    }
    TStatRun r = run();
    stat.StatKundenUmsatz(r, D(1, 2), D(29, 2));
    EXPECT_EQ(r.Title, QStringLiteral("Kunden-Umsatzstatistik vom 01.02.2012 bis 29.02.2012"));
    // first invoices of one moment: by customer number; each balance rounded before it is summed;
    // the invoice of a customer who is missing counts for nobody
    rechnung(9, D(1, 4, 2012, 9), 99.00);
    rechnung(3, D(2, 4, 2012, 9), 12.50);
    rechnung(2, D(2, 4, 2012, 9), 7.25);
    rechnung(3, D(3, 4), 12.50);
    rechnung(3, D(4, 4), 13.50);
    TStatRun april = run();
    stat.StatKundenUmsatz(april, D(1, 4), D(30, 4));
    EXPECT_EQ(Shown(april), L({"2: Brandt, Bernd=7.00", "3: Albers, Carl=38.00"}));
}

// Both customer statistics over 2013 beside customers of one name, a customer without a name and a
// deleted one, stays reaching over the year's ends and equal values: the rows, their customers and
// their order, also of rows made at one moment.
TEST_F(StatistikTest, CustomerRowsWhateverTheirNamesAndTies)
{
    db->ExecSQL("insert into \"KUNDE.DB\" (\"Nummer\") values (4)");
    db->ExecSQL("insert into \"KUNDE.DB\" (\"Nummer\", \"Name\", \"Vorname\") values (5, 'Albers', 'Anna')");
    db->ExecSQL("insert into \"KUNDE.DB\" (\"Nummer\", \"Name\", \"Vorname\") values (6, 'Cordes', 'Doris')");
    // customers 4 and 5 stay in the same hours; customer 1 also stays from 20.11.2012 (set up above)
    belegung(101, 4, D(28, 12, 2012, 14), D(3, 1, 2013, 10));
    belegung(102, 5, D(28, 12, 2012, 14), D(3, 1, 2013, 10));
    belegung(103, 6, D(5, 1, 2013), D(8, 1, 2013));
    belegung(101, 3, D(10, 1, 2013), D(12, 1, 2013));
    belegung(103, 1, D(30, 12, 2013), D(4, 1, 2014));
    rechnung(6, D(1, 1, 2013), 30.00);
    rechnung(3, D(1, 1, 2013), 12.50);
    rechnung(5, D(2, 1, 2013, 9), 20.50);
    rechnung(4, D(2, 1, 2013, 9), 20.50);
    rechnung(5, D(3, 1, 2013), 20.50);
    rechnung(1, D(31, 12, 2013, 18), 19.50);
    rechnung(3, D(1, 1, 2014), 99.00);
    db->ExecSQL("delete from \"KUNDE.DB\" where \"Nummer\" = 6");

    // "key label=value" of each shown row
    const auto rows = [](const TStatRun& r) {
        QStringList out;
        for (int i = 0; i < r.Points.size(); ++i)
            out << QString::number(r.Rows.at(i).Key) + QLatin1Char(' ') + r.Points.at(i).Label + QLatin1Char('=') +
                       QString::number(r.Points.at(i).Value);
        return out;
    };
    const struct {
        bool revenue;
        int sort, topN;
        QStringList shown;
    } cases[] = {
        // nights: in the order of the stays' ends; of equal ends and arrivals, as they were booked
        {false, 0, -1, L({"4 =2", "5 Albers=2", "1 Albers=6", "3 Albers=2"})},
        {false, 1, -1, L({"1 Albers=6", "4 =2", "5 Albers=2", "3 Albers=2"})},
        {false, 2, -1, L({"4 =2", "5 Albers=2", "3 Albers=2", "1 Albers=6"})},
        {false, 1, 1, L({"1 Albers=6", "4 =2"})},
        // revenue: in the order of the first invoices, of one moment by customer; each balance rounded
        {true, 0, -1, L({"3 3: Albers, Carl=12", "4 4: , =20", "5 5: Albers, Anna=40", "1 1: Albers, Anna=20"})},
        {true, 1, -1, L({"5 5: Albers, Anna=40", "4 4: , =20", "1 1: Albers, Anna=20", "3 3: Albers, Carl=12"})},
        {true, 2, -1, L({"3 3: Albers, Carl=12", "4 4: , =20", "1 1: Albers, Anna=20", "5 5: Albers, Anna=40"})},
    };
    for (const auto& c : cases) {
        TStatRun r = run(c.sort, c.topN);
        if (c.revenue)
            stat.StatKundenUmsatz(r, D(1, 1, 2013), D(31, 12, 2013));
        else
            stat.StatKundenHaeufigkeit(r, D(1, 1, 2013), D(1, 1, 2014));
        EXPECT_EQ(rows(r), c.shown) << (c.revenue ? "revenue" : "nights") << " sort " << c.sort << " top " << c.topN;
    }
}

} // namespace
