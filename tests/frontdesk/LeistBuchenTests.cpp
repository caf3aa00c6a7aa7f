// Booking a service onto a room: the four ways of writing rows and the season prices,
// as a table of cases on one 3-night occupancy; the database is read afterwards.
#include "BuchungFixture.h"
#include "HotelSettings.h"
#include "LeistBuchen.h"
#include "QStringPrint.h"

namespace {

struct Fall {
    const char* name;
    bool standard;
    int anzahl;
    double summe;
    bool einzeln, aufteilen, zusammenfassen, preisangleichung, preisGeaendert;
    int jaZumDarueberHinaus; // -1: the question must not come; 0 No, 1 Yes
    QStringList vorher;      // rows before: Person-Nr.|Anzahl|Summe|Abgerechnet
    QStringList erwartet;    // Datum|Anzahl|Summe|Person-Nr. of every row, in number order
};

class LeistBuchenTest : public BuchungFixture, public testing::WithParamInterface<Fall> {
public:
    void SetUp() override
    {
        BuchungFixture::SetUp();
        if (HasFatalFailure())
            return;
        m_saved = HotelSettings;
        HotelSettings.Saison1Von = At(1, 6);
        HotelSettings.Saison1Bis = At(31, 8);
        newBuchung(1);
        addBelegung(101, At(30, 5, 14), At(2, 6, 10)); // 3 nights; the season starts on the 1st
    }
    void TearDown() override
    {
        HotelSettings = m_saved;
        BuchungFixture::TearDown();
    }
    THotelSettings m_saved;
};

// Season price 80, normal price 60, daily interval; the date is the first evening.
TEST_P(LeistBuchenTest, WritesTheRows)
{
    const Fall& f = GetParam();
    HotelSettings.Preisangleichung = f.preisangleichung;
    const int buchNr = B->tbBuchung->FieldByName("Nummer")->AsInteger();
    for (const QString& row : f.vorher) {
        const QStringList v = row.split('|');
        const int nr = addLeistung(f.standard, v[0].toInt(), v[1].toInt());
        exec(dir, [&](TDatabase& db) {
            db.ExecSQL(QString("update \"%1\" set \"Summe\" = :s, \"Abgerechnet\" = :a, \"Bezeichnung\" = 'Frühstück', "
                               "\"StKZ\" = 1, \"Netto\" = 0 where \"Nummer\" = :n")
                           .arg(LeistTabelle(f.standard)),
                       {{"s", v[2].toDouble()}, {"a", v[3].toInt()}, {"n", nr}});
        });
    }
    TLeistBuchung b;
    b.Standard = f.standard;
    b.BuchNr = buchNr;
    b.KndNr = 1;
    b.ZimmerNr = 101;
    b.PersonNr = 0;
    b.Datum = At(30, 5, 18);
    b.LeistNr = 1;
    b.Anzahl = f.anzahl;
    b.Summe = f.summe;
    b.Bezeichnung = "Frühstück";
    b.StKZ = 1;
    b.Einzeln = f.einzeln;
    b.Aufteilen = f.aufteilen;
    b.Intervall = 1;
    b.Zusammenfassen = f.zusammenfassen;
    b.Saisonpreis = 80;
    b.Normalpreis = 60;
    b.PreisGeaendert = f.preisGeaendert;
    b.BelegtBis = At(2, 6, 10);
    int gefragt = 0;
    BucheLeistung(b, [&] {
        ++gefragt;
        return f.jaZumDarueberHinaus == 1;
    });
    EXPECT_EQ(gefragt, f.jaZumDarueberHinaus < 0 ? 0 : 1);
    const QStringList written = rows(QString("select \"Datum/Zeit\", \"Anzahl\", \"Summe\", \"Person-Nr.\" from \"%1\" "
                                             "order by \"Nummer\"")
                                         .arg(LeistTabelle(f.standard)));
    QStringList got;
    for (const QString& r : written) {
        QStringList v = r.split('|');
        v[0] = v[0].mid(0, 6) + v[0].mid(10); // without the year
        if (v[3].isEmpty())
            v[3] = "0"; // an empty guest reads as none
        v[2] = QString::number(QString(v[2]).replace(",", ".").toDouble());
        got << v.join('|');
    }
    EXPECT_EQ(got, f.erwartet);
}

INSTANTIATE_TEST_SUITE_P(
    Arten, LeistBuchenTest,
    testing::Values(
        Fall{"EineZeile", true, 3, 180, false, false, false, false, false, -1, {}, {"30.05. 18:00|3|180|0"}},
        Fall{"ProEinheitAmSelbenTag", true, 3, 180, true, false, false, false, false, -1, {},
             {"30.05. 18:00|1|60|0", "30.05. 18:00|1|60|0", "30.05. 18:00|1|60|0"}},
        // each day at its own price: two normal days, then the season
        Fall{"AufgeteiltMitSaison", true, 3, 200, true, true, false, true, false, -1, {},
             {"30.05. 18:00|1|60|0", "31.05. 18:00|1|60|0", "01.06. 18:00|1|80|0"}},
        // without "Preisangleichung" every row carries the scratch row's unit price
        Fall{"AufgeteiltOhnePreisangleichung", true, 3, 180, true, true, false, false, false, -1, {},
             {"30.05. 18:00|1|60|0", "31.05. 18:00|1|60|0", "01.06. 18:00|1|60|0"}},
        Fall{"AufgeteiltGetippterPreis", true, 3, 150, true, true, false, true, true, -1, {},
             {"30.05. 18:00|1|50|0", "31.05. 18:00|1|50|0", "01.06. 18:00|1|50|0"}},
        // the 4th row would start after the stay: asked once; No keeps the first three
        Fall{"UeberDasEndeNein", true, 5, 300, true, true, false, false, false, 0, {},
             {"30.05. 18:00|1|60|0", "31.05. 18:00|1|60|0", "01.06. 18:00|1|60|0"}},
        Fall{"UeberDasEndeJa", true, 5, 300, true, true, false, false, false, 1, {},
             {"30.05. 18:00|1|60|0", "31.05. 18:00|1|60|0", "01.06. 18:00|1|60|0", "02.06. 18:00|1|60|0",
              "03.06. 18:00|1|60|0"}},
        Fall{"Zusammengefasst", true, 2, 120, false, false, true, false, false, -1, {"0|1|60|0"},
             {"10.05. 08:00|3|180|0"}},
        Fall{"NichtMitAbgerechneter", true, 2, 120, false, false, true, false, false, -1, {"0|1|60|1"},
             {"10.05. 08:00|1|60|0", "30.05. 18:00|2|120|0"}},
        Fall{"NichtBeiAnderemPreis", true, 2, 120, false, false, true, false, false, -1, {"0|1|55|0"},
             {"10.05. 08:00|1|55|0", "30.05. 18:00|2|120|0"}},
        Fall{"NichtFuerEinenGast", true, 2, 120, false, false, true, false, false, -1, {"7|1|60|0"},
             {"10.05. 08:00|1|60|7", "30.05. 18:00|2|120|0"}},
        // additional services compare and multiply the rounded unit price
        Fall{"ZusatzGerundet", false, 3, 10, false, false, true, false, false, -1, {"0|3|10|0"},
             {"10.05. 08:00|6|19.98|0"}}),
    [](const testing::TestParamInfo<Fall>& info) { return std::string(info.param.name); });

TEST(LeistBuchenRegeln, RundetHalbAufGerade)
{
    EXPECT_DOUBLE_EQ(RundeBetrag(0.125), 0.12);
    EXPECT_DOUBLE_EQ(RundeBetrag(0.375), 0.38);
    EXPECT_DOUBLE_EQ(TeileOderNull(10, 0), 0);
}

} // namespace
