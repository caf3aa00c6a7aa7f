// The rows, orders and amounts of the lists, read through their queries on a small fixture.
#include "ListenData.h"
#include "ListenFixture.h"

#include "Datenbank.h"
#include "Mwst.h"
#include "QStringPrint.h"

#include <memory>
#include <tuple>

namespace {

class ListenTest : public ListenFixture {
public:
    // q serves the tests that read one query more than once; it is bound to dbHotel after the
    // fixture's set-up, and not at all if that failed.
    void SetUp() override
    {
        ListenFixture::SetUp();
        if (HasFatalFailure())
            return;
        q.SetDatabaseName("dbHotel");
    }

    // A fresh query per call: fields are defined before opening, and the booking numbers come back
    // in the query's order, which the index decides.
    QStringList belegungen(const TBelegAuswahl& a, const QString& index = QString())
    {
        TQuery list;
        list.SetDatabaseName("dbHotel");
        DefineBelegungsFelder(&list);
        OeffneBelegungsliste(&list, a, index);
        return column(&list, "Buch-Nr.");
    }

    // period(10, 12) selects 10 to 12 May; status and room filter keep the defaults of
    // TBelegAuswahl.
    static TBelegAuswahl period(int von, int bis)
    {
        TBelegAuswahl a;
        a.DatumVon = At(von, 5);
        a.DatumBis = At(bis, 5);
        return a;
    }

    TQuery q;
};

TEST_F(ListenTest, PeriodEdgesOfEveryList)
{
    periodRows();
    // Example for Belegung 13 to 13: 2 starts at 11:00, 3 runs until the 14th and 5 begins at
    // 00:00 of the 13th, all inside; 7 ends at exactly 00:00 of the 13th and is out.
    const struct {
        const char* list;
        int von, bis;
        QStringList buchungen;
    } cases[] = {
        // overlap: ending at 00:00 of the first day is out, beginning at 00:00 after the last is out
        {"Belegung", 10, 12, {"1", "3", "6", "7"}},
        {"Belegung", 13, 13, {"2", "3", "5"}}, // 7 left at 00:00 of the 13th
        {"Gaeste", 10, 12, {"1", "3", "6", "7"}},
        // arrivals and departures from 00:00 of the first day up to and including 00:00 after the last
        {"Anreise", 10, 12, {"3", "5", "6", "7"}},
        {"Anreise", 13, 13, {"2", "5"}},
        {"Abreise", 10, 12, {"1", "4", "6", "7"}},
        {"Abreise", 13, 13, {"7"}},
        {"Abreise", 9, 9, {"4"}}, // leaves at 00:00 of the 10th
        {"Abreise", 8, 8, {}},
    };
    // Arrivals 10 to 12: 6 at 00:00 of the 10th and 5 at 00:00 of the 13th both count, as do 7 and
    // 3; 4 arrived on the 8th. Departures 9 to 9 keep only 4, which leaves at 00:00 of the 10th.
    for (const auto& c : cases) {
        TQuery list;
        list.SetDatabaseName("dbHotel");
        const QString name = c.list;
        if (name == "Belegung") {
            DefineBelegungsFelder(&list);
            OeffneBelegungsliste(&list, period(c.von, c.bis), QString());
        } else if (name == "Gaeste") {
            DefineGaesteFelder(&list);
            OeffneGaesteliste(&list, At(c.von, 5), At(c.bis, 5), QString());
        } else {
            DefineAnAbreiseFelder(&list);
            OeffneAnAbreiseliste(&list, name == "Anreise" ? TAnAbreise::Anreise : TAnAbreise::Abreise, At(c.von, 5),
                                 At(c.bis, 5), QString());
        }
        EXPECT_EQ(column(&list, "Buch-Nr."), c.buchungen) << c.list << " " << c.von << "-" << c.bis;
    }
}

TEST_F(ListenTest, OccupancyStatusAndRooms)
{
    periodRows();
    // Reserved is Checked_In 0 (booking 6); checked in takes 1, 3 and 7 whatever their check-out;
    // checked out takes only 1, since 7 has 0 and 3 none.
    const struct {
        TBelegStatus status;
        bool zimmer;
        int zimmerVon, zimmerBis;
        QStringList buchungen;
    } cases[] = {
        {TBelegStatus::Vollstaendig, false, 0, 0, {"1", "3", "6", "7"}},
        {TBelegStatus::Reserviert, false, 0, 0, {"6"}},
        {TBelegStatus::Eingecheckt, false, 0, 0, {"1", "3", "7"}}, // checked out or not
        {TBelegStatus::Ausgecheckt, false, 0, 0, {"1"}},
        {TBelegStatus::Vollstaendig, true, 0, 0, {}}, // empty edits count as 0
        {TBelegStatus::Vollstaendig, true, 101, 102, {"1", "7"}},
        {TBelegStatus::Vollstaendig, true, 104, 104, {"3", "6"}},
        {TBelegStatus::Eingecheckt, true, 104, 200, {"3"}},
    };
    // Each case starts from 10 to 12 May; rooms 101 to 102 keep 1 and 7, and checked in within 104
    // to 200 drops the reserved 6.
    for (const auto& c : cases) {
        TBelegAuswahl a = period(10, 12);
        a.Status = c.status;
        a.ZimmerFiltern = c.zimmer;
        a.ZimmerVon = c.zimmerVon;
        a.ZimmerBis = c.zimmerBis;
        EXPECT_EQ(belegungen(a), c.buchungen) << int(c.status) << " " << c.zimmerVon << "-" << c.zimmerBis;
    }
}

TEST_F(ListenTest, SortOrders)
{
    periodRows();
    // An empty index keeps booking order; by room and departure, room 104 holds 6 (12.05.) before
    // 3 (14.05.).
    EXPECT_EQ(belegungen(period(10, 12), ""), (QStringList{"1", "3", "6", "7"}));
    EXPECT_EQ(belegungen(period(10, 12), "Zimmer-Nr/Belegt_bis"), (QStringList{"1", "7", "6", "3"}));
    EXPECT_EQ(belegungen(period(10, 12), "Belegt_bis"), (QStringList{"1", "6", "7", "3"}));
    EXPECT_EQ(ListenIndexNamen("BELEGUNG"),
              (QStringList{"Zimmer-Nr/Belegt_von", "Zimmer-Nr/Belegt_bis", "Belegt_bis", "Belegt_von"}));
    // An index name the table lacks throws EDatabaseError.
    EXPECT_THROW(belegungen(period(10, 12), "gibt es nicht"), EDatabaseError);

    // the arrival list by booking, customer and room or by an index of the occupancies
    DefineAnAbreiseFelder(&q);
    // The same q is opened twice; the second call replaces the first result.
    OeffneAnAbreiseliste(&q, TAnAbreise::Anreise, At(10, 5), At(12, 5), "");
    EXPECT_EQ(column(&q, "Buch-Nr."), (QStringList{"3", "5", "6", "7"}));
    OeffneAnAbreiseliste(&q, TAnAbreise::Anreise, At(10, 5), At(12, 5), "Zimmer-Nr/Belegt_von");
    EXPECT_EQ(column(&q, "Zimmer-Nr."), (QStringList{"101", "102", "104", "104"}));
    // By room and arrival: 5 in 101, 7 in 102, then 6 (10.05.) before 3 (12.05.) in 104; customer
    // 1 is Albers, customer 2 Brandt.
    EXPECT_EQ(column(&q, "Buch-Nr."), (QStringList{"5", "7", "6", "3"}));
    EXPECT_EQ(column(&q, "Kundenname"), (QStringList{"Albers", "Albers", "Brandt", "Brandt"}));
}

TEST_F(ListenTest, BookedServicesByPeriodAndChoice)
{
    leistung(true, 1, At(9, 5, 23, 59), 1);
    leistung(true, 1, At(10, 5), 2);
    leistung(true, 2, At(12, 5, 23, 59), 3);
    leistung(true, 1, At(13, 5), 4); // 00:00 after the period: the next period's
    leistung(false, 1, At(10, 5, 8), 5);
    leistung(false, 2, At(11, 5, 8), 6);
    leistung(false, 2, At(13, 5), 7);

    // Standard services 2 and 3 fall in the period, additional 5 and 6; with Alle a standard
    // number other than -1 still narrows the list, while for additional services Alle takes both
    // numbers.
    const struct {
        bool standard;
        TZusAuswahl auswahl;
        const char* kategorie;
        int nr;
        QStringList nummern;
    } cases[] = {
        {true, TZusAuswahl::Alle, "", -1, {"2", "3"}},
        {true, TZusAuswahl::Alle, "", 1, {"2"}},
        {true, TZusAuswahl::Alle, "", 2, {"3"}},
        {false, TZusAuswahl::Alle, "", 1, {"5", "6"}},
        {false, TZusAuswahl::Kategorie, "SONST", 2, {"5"}},
        {false, TZusAuswahl::Kategorie, "GETR", 1, {"6"}},
        {false, TZusAuswahl::Kategorie, "getr", 1, {}}, // the type must match exactly
        {false, TZusAuswahl::Kategorie, "", 1, {}},
        {false, TZusAuswahl::Leistung, "SONST", 2, {"6"}},
    };
    // Category ignores the number: SONST gives 5 (service 1), GETR gives 6 (service 2); by single
    // service number 2 gives 6 and the category is ignored.
    std::unique_ptr<TMwst> mwst;
    for (const auto& c : cases) {
        TQuery list;
        list.SetDatabaseName("dbHotel");
        const TLeistArt art = c.standard ? TLeistArt::Standard : TLeistArt::Zusatz;
        DefineLeistungsFelder(&list, art, mwst);
        TLeistAuswahl a;
        a.DatumVon = At(10, 5);
        a.DatumBis = At(12, 5);
        a.Auswahl = c.auswahl;
        a.Kategorie = c.kategorie;
        a.LeistungNr = c.nr;
        OeffneLeistungsliste(&list, art, a, c.standard ? "DatumZeitStdLeistNr" : "DatumZeitZusLeistNr");
        EXPECT_EQ(column(&list, "Nummer"), c.nummern) << c.standard << " " << int(c.auswahl) << " " << c.kategorie;
    }

    // looked-up names and the category beside each row
    DefineLeistungsFelder(&q, TLeistArt::Zusatz, mwst);
    TLeistAuswahl a;
    a.DatumVon = At(10, 5);
    a.DatumBis = At(12, 5);
    OeffneLeistungsliste(&q, TLeistArt::Zusatz, a, "");
    // Each row shows its service's category and the customer of booking 1.
    EXPECT_EQ(column(&q, "Kategorie"), (QStringList{"SONST", "GETR"}));
    EXPECT_EQ(column(&q, "Kundenname"), (QStringList{"Albers", "Albers"}));
}

TEST_F(ListenTest, EmptySortFieldsComeFirstOnEitherEngine)
{
    belegung(1, 101, At(10, 5), At(12, 5), {}, {}, "Albers"); // booking 1, guest 10
    exec(dir, [](TDatabase& db) {
        // services of 11 May: (number, booking, customer, room, guest, minute after 8:00, service)
        const QVariant none;
        // A null QVariant leaves the field empty; minute counts from 8:00, added as the day
        // fraction minute/1440.
        const std::tuple<int, QVariant, QVariant, QVariant, QVariant, int, QVariant> rows[] = {
            {1, 1, 1, 101, 10, 1, 1}, {2, 1, 1, none, 10, 2, 1}, {3, none, 1, 101, none, 3, 1},
            {4, 1, none, 101, 99, 4, 1}, {5, 1, 1, 102, none, 4, none},
        };
        for (const auto& [n, b, k, z, p, minute, nr] : rows)
            db.ExecSQL("insert into \"LstStd.DB\" (\"Nummer\", \"Buch-Nr.\", \"Knd-Nr.\", \"Zimmer-Nr.\", \"Person-Nr.\", "
                       "\"Datum/Zeit\", \"Std-Leistung-Nr.\", \"Anzahl\", \"Summe\") values (:n, :b, :k, :z, :p, :at, :nr, 1, 1)",
                       {{"n", n}, {"b", b}, {"k", k}, {"z", z}, {"p", p}, {"nr", nr},
                        {"at", DateTimeToIso(At(11, 5, 8) + minute / 1440.0)}});
        // arrivals of 11 May, one without a departure
        db.ExecSQL("insert into \"BELEGUNG.DB\" (\"Buch-Nr.\", \"Knd-Nr.\", \"Zimmer-Nr.\", \"Belegt von\", \"Belegt bis\") "
                   "values (20, 2, 102, :von, :bis), (21, 2, 104, :von, null)",
                   {{"von", DateTimeToIso(At(11, 5, 14))}, {"bis", DateTimeToIso(At(12, 5, 10))}});
    });

    // By booking, customer and room, empty fields come first at each level: 3 (no booking), 4 (no
    // customer), 2 (no room), then rooms 101 (1) and 102 (5).
    const struct {
        const char* list;
        const char* index;
        const char* field;
        QStringList values;
    } cases[] = {
        {"LstStd", "Buch-Nr/Knd-Nr/Zimmer-Nr", "Nummer", {"3", "4", "2", "1", "5"}},
        {"LstStd", "DatumZeitStdLeistNr", "Nummer", {"1", "2", "3", "5", "4"}}, // read along the date index
        {"LstStd", "Buch-Nr/Knd-Nr/Zimmer-Nr", "Gastname", {"", "", "Albers", "Albers", ""}}, // looked up by booking and guest
        {"LstStd", "Buch-Nr/Knd-Nr/Zimmer-Nr", "Kundenname", {"Albers", "", "Albers", "Albers", "Albers"}},
        {"Anreise", "Belegt_bis", "Buch-Nr.", {"21", "20"}},
        {"Anreise", "Zimmer-Nr/Belegt_bis", "Buch-Nr.", {"20", "21"}},
    };
    std::unique_ptr<TMwst> mwst;
    // Rows 4 and 5 share 08:04, and on the date index 5, with no service number, precedes 4;
    // Gastname stays empty for 3 (no booking), 4 (guest 99 not in WOHNT) and 5 (no guest); arrival
    // 21, with no departure, comes before 20 by departure but after it by room.
    for (const auto& c : cases) {
        TQuery list;
        list.SetDatabaseName("dbHotel");
        if (QString(c.list) == "LstStd") {
            DefineLeistungsFelder(&list, TLeistArt::Standard, mwst);
            TLeistAuswahl a;
            a.DatumVon = a.DatumBis = At(11, 5);
            OeffneLeistungsliste(&list, TLeistArt::Standard, a, c.index);
        } else {
            DefineAnAbreiseFelder(&list);
            OeffneAnAbreiseliste(&list, TAnAbreise::Anreise, At(11, 5), At(11, 5), c.index);
        }
        EXPECT_EQ(column(&list, c.field), c.values) << c.list << " " << c.index << " " << c.field;
        // RecordCount must agree with the rows read, so the empty fields neither drop nor double a
        // row.
        EXPECT_EQ(list.RecordCount(), c.values.size()) << c.list << " " << c.index;
    }
}

TEST_F(ListenTest, VatOfEachRowAtItsOwnDate)
{
    // (date, key, net flag, booked amount) -> rate, net, VAT, gross; key 1 was 16 % until 2020
    const struct {
        TDateTime at;
        QVariant kz;
        bool netto;
        double summe;
        const char* expected;
    } rows[] = {
        {EncodeDateTime(2020, 12, 31, 23, 59, 0, 0), 1, false, 116.00, "16.00|100.00|16.00|116.00"},
        {EncodeDateTime(2021, 1, 1, 0, 0, 0, 0), 1, false, 119.00, "19.00|100.00|19.00|119.00"},
        {EncodeDateTime(2021, 1, 1, 9, 0, 0, 0), 2, true, 100.00, "7.00|100.00|7.00|107.00"},
        {EncodeDateTime(2021, 1, 1, 10, 0, 0, 0), QVariant(), true, 50.00, "0.00|50.00|0.00|50.00"},
        {EncodeDateTime(2021, 1, 1, 11, 0, 0, 0), 1, true, 33.33, "19.00|33.33|6.33|39.66"},
    };
    // Every row goes to booking 1 as standard service 1; the period 31.12.2020 to 01.01.2021
    // covers all five.
    for (const auto& r : rows)
        leistung(true, 1, r.at, r.summe, r.netto, r.kz);

    const TDateTime shared = DM->MwstSaetze->CachedDate();
    auto mwst = std::make_unique<TMwst>("dbHotel");
    DefineLeistungsFelder(&q, TLeistArt::Standard, mwst);
    TLeistAuswahl a;
    a.DatumVon = EncodeDate(2020, 12, 31);
    a.DatumBis = EncodeDate(2021, 1, 1);
    OeffneLeistungsliste(&q, TLeistArt::Standard, a, "DatumZeitStdLeistNr");
    QStringList got;
    for (q.First(); !q.Eof(); q.Next()) {
        auto f = [this](const char* name) { return q.FieldByName(name)->AsFloat(); };
        // Example for the last row: 33.33 net at 19 % gives 6.3327 VAT, shown as 6.33, and 39.66
        // gross.
        got << QString("%1|%2|%3|%4").arg(f("StSatz"), 0, 'f', 2).arg(f("NettoBetrag"), 0, 'f', 2).arg(f("StBetrag"), 0, 'f', 2).arg(f("BruttoBetrag"), 0, 'f', 2);
        EXPECT_NEAR(f("NettoBetrag") + f("StBetrag"), f("BruttoBetrag"), 1e-9);
        // The booked Summe is the net amount when Netto is set, else the gross one.
        EXPECT_EQ(f(q.FieldByName("Netto")->AsBoolean() ? "NettoBetrag" : "BruttoBetrag"), f("Summe"));
    }
    QStringList expected;
    for (const auto& r : rows)
        expected << r.expected;
    EXPECT_EQ(got, expected);
    // the rates of the list are its own: the shared object keeps its date
    EXPECT_EQ(DM->MwstSaetze->CachedDate(), shared);
    // The list's own rates end cached at the date of the last row read.
    EXPECT_EQ(mwst->CachedDate(), rows[4].at);
}

TEST_F(ListenTest, GuestTextOfAnOccupancy)
{
    // Name and first name carry spaces that the text must drop.
    const int buch = belegung(1, 101, At(10, 5), At(12, 5), {}, {}, "  Albers ", "Anna ");
    exec(dir, [&](TDatabase& db) {
        for (auto [p, name, vorname] : {std::tuple{1, "Brandt", ""}, {2, " Carl", "   "}, {3, "Dorn", "Eva"}})
            db.ExecSQL("insert into \"WOHNT.DB\" (\"Buch-Nr.\", \"Knd-Nr.\", \"Zimmer-Nr.\", \"Person-Nr.\", \"Name\", \"Vorname\") "
                       "values (:b, 1, 101, :p, :n, :v)",
                       {{"b", buch}, {"p", 100 + p}, {"n", name}, {"v", vorname}});
    });
    TTable wohnt;
    wohnt.SetDatabaseName("dbHotel");
    wohnt.SetTableName("WOHNT.DB");
    wohnt.Open();
    int anzahl = -1;
    // One line per guest, name and first name joined by "; " only when the first name is not
    // blank; the count is set to the number of guests read.
    EXPECT_EQ(GaesteText(&wohnt, anzahl), "Albers; Anna\nBrandt\nCarl\nDorn; Eva");
    EXPECT_EQ(anzahl, 4);
    // A range with no guests gives an empty text and a count of 0.
    wohnt.SetRange({buch + 1}, {buch + 1});
    EXPECT_EQ(GaesteText(&wohnt, anzahl), "");
    EXPECT_EQ(anzahl, 0);
}

} // namespace
