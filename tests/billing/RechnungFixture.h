#pragma once
// A small hotel for invoices: rooms 101 (DZ, 80 + 20 per person a night) and 102 (EZ, 50),
// breakfast (discountable) and minibar (not), and a booking of customer 1 in both rooms
// with one guest each and three booked services; opened by the central data module with
// the booking and invoice modules. Helpers make invoices and read back what is stored.
#include "DMBuchungen.h"
#include "DMRechDruck.h"
#include "DMRechnung.h"
#include "DruckManager.h"
#include "DmFixture.h"
#include "HotelSettings.h"

#include "DBTables.h"
#include "DateTime.h"

#include <QStringList>
#include <ostream>

inline void PrintTo(const QString& s, std::ostream* os) { *os << '"' << s.toStdString() << '"'; }

class RechnungFixture : public DmFixture {
public:
    void SetUp() override
    {
        DmFixture::SetUp();
        m_savedFactories = TDM::DataModuleFactories();
        TDM::DataModuleFactories() = {
            {QStringLiteral("DMBuchung"), CreateDMBuchung, true},
            {QStringLiteral("DMRechnungDruck"), CreateDMRechnungDruck, true},
            {QStringLiteral("DMRech"), CreateDMRech, true},
            {QStringLiteral("DMDruck"), [](QObject* owner) -> QObject* { return new TDMDruck(owner); }, false}};
        openHotel();
        HotelSettings.NettoPreise = false;
        HotelSettings.ZweitWKZ.clear();
        HotelSettings.ZweitWKurs = 0;
    }

    // A hotel (the small one unless fill says another) in a new data directory, below
    // parent when given, opened with the hotel settings it holds.
    void openHotel(const QString& parent = QString(), const std::function<void(TDatabase&)>& fill = fillHotel)
    {
        R = nullptr;
        dir = testing_support::NewDataDir(TDM::CurrentDBVersion, parent);
        ASSERT_FALSE(dir.isEmpty());
        CfgStatus->DatabaseDir = dir;
        exec(dir, fill);
        ASSERT_TRUE(newDM()->OpenDatabase()) << DM->OpenErrorText.toStdString();
        ASSERT_NE(DMRech, nullptr);
        R = DMRech;
    }

    void TearDown() override
    {
        R = nullptr;
        HotelSettings = THotelSettings();
        DmFixture::TearDown();
        TDM::DataModuleFactories() = m_savedFactories;
    }

    static TDateTime At(int day, int month, int hour = 0, int minute = 0)
    {
        return EncodeDateTime(2026, month, day, hour, minute, 0, 0);
    }

    // Booking 1 of customer 1: room 101 from 10.5. 14:00 to 13.5. 10:00 with 2 persons
    // (guest Albers, person 1), room 102 from 10.5. to 12.5. with 1 person (guest Bode,
    // person 2); breakfast 2 x 12.50 for Albers on 101, breakfast 1 x 12.50 for Bode on
    // 102, minibar 7.35 on 102 for Bode. Services gross, key 1; rooms key 2.
    static void fillHotel(TDatabase& db)
    {
        db.ExecSQL("insert into \"KUNDE.DB\" (\"Nummer\", \"Name\", \"Vorname\", \"Strasse\", \"Hausnr.\", "
                   "\"Plz.\", \"Ort\", \"Land\", \"Anrede\") values (1, 'Albers', 'Anna', 'Hafenweg', '3', '20095', "
                   "'Hamburg', 'DE', 'FR')");
        db.ExecSQL("insert into \"KUNDE.DB\" (\"Nummer\", \"Name\") values (2, 'Brandt')");
        db.ExecSQL("insert into \"ZIMMER.DB\" (\"Nummer\", \"Typ\", \"Personen\", \"Aktiv\", \"Normalpreis\", "
                   "\"Normalpreis p.P.\", \"Abrechnungsart\", \"StKz\", \"Netto\") values (101, 'DZ', 2, 1, 80, 20, 1, 2, 0)");
        db.ExecSQL("insert into \"ZIMMER.DB\" (\"Nummer\", \"Typ\", \"Personen\", \"Aktiv\", \"Normalpreis\", "
                   "\"Abrechnungsart\", \"StKz\", \"Netto\", \"Rechnungstext\") values (102, 'EZ', 1, 1, 50, 1, 2, 0, 'Einzelzimmer Garten')");
        db.ExecSQL("insert into \"Stdleist.DB\" (\"Nummer\", \"Bezeichnung\", \"Rabattfähig\") values (1, 'Frühstück', 1)");
        db.ExecSQL("insert into \"Zusleist.DB\" (\"Nummer\", \"Typ\", \"Bezeichnung\", \"Rabattfähig\") values (1, 'SONST', 'Minibar', 0)");
        db.ExecSQL("insert into \"BUCHUNG.DB\" (\"Nummer\", \"Knd-Nr.\", \"Anzahlung\", \"Abgerechnet\") values (1, 1, 100, 0)");
        db.ExecSQL("update \"Nummern.db\" set \"AktValue\" = 1 where \"Tablename\" = 'BUCHUNG.DB'");
        const struct {
            int zimmer;
            TDateTime von, bis;
            int personen;
        } belegt[] = {{101, At(10, 5, 14), At(13, 5, 10), 2}, {102, At(10, 5, 14), At(12, 5, 10), 1}};
        for (const auto& b : belegt)
            db.ExecSQL("insert into \"BELEGUNG.DB\" (\"Buch-Nr.\", \"Knd-Nr.\", \"Zimmer-Nr.\", \"Belegt von\", "
                       "\"Belegt bis\", \"Personenzahl\", \"Abgerechnet\") values (1, 1, :z, :von, :bis, :p, 0)",
                       {{"z", b.zimmer}, {"von", DateTimeToIso(b.von)}, {"bis", DateTimeToIso(b.bis)},
                        {"p", b.personen}});
        db.ExecSQL("insert into \"WOHNT.DB\" (\"Buch-Nr.\", \"Knd-Nr.\", \"Zimmer-Nr.\", \"Person-Nr.\", \"Name\", "
                   "\"Vorname\", \"Anrede\") values (1, 1, 101, 1, 'Albers', 'Anna', 'FR')");
        db.ExecSQL("insert into \"WOHNT.DB\" (\"Buch-Nr.\", \"Knd-Nr.\", \"Zimmer-Nr.\", \"Person-Nr.\", \"Name\", "
                   "\"Vorname\", \"Anrede\") values (1, 1, 102, 2, 'Bode', 'Bernd', 'HR')");
        const struct {
            bool standard;
            int nummer, zimmer, person, anzahl;
            double summe;
            const char* text;
        } lst[] = {{true, 1, 101, 1, 2, 25.0, "Frühstück"},
                   {true, 2, 102, 2, 1, 12.5, "Frühstück"},
                   {false, 1, 102, 2, 1, 7.35, "Minibar"}};
        for (const auto& l : lst)
            db.ExecSQL(QString("insert into \"%1\" (\"Nummer\", \"Buch-Nr.\", \"Knd-Nr.\", \"Zimmer-Nr.\", "
                               "\"Person-Nr.\", \"Datum/Zeit\", \"%2\", \"Anzahl\", \"Summe\", \"Bezeichnung\", "
                               "\"%3\", \"Netto\", \"Abgerechnet\") values (:n, 1, 1, :z, :p, :d, 1, :a, :s, :t, 1, 0, 0)")
                           .arg(l.standard ? "LstStd.DB" : "LstZus.DB", l.standard ? "Std-Leistung-Nr." : "Zus-Leistung-Nr.",
                                l.standard ? "StKZ" : "STKZ"),
                       {{"n", l.nummer}, {"z", l.zimmer}, {"p", l.person}, {"d", DateTimeToIso(At(11, 5, 8))},
                        {"a", l.anzahl}, {"s", l.summe}, {"t", QString::fromUtf8(l.text)}});
        db.ExecSQL("update \"Nummern.db\" set \"AktValue\" = 2 where \"Tablename\" = 'WOHNT.DB'");
        db.ExecSQL("update \"Nummern.db\" set \"AktValue\" = 2 where \"Tablename\" = 'LSTSTD.DB'");
        db.ExecSQL("update \"Nummern.db\" set \"AktValue\" = 1 where \"Tablename\" = 'LSTZUS.DB'");
    }

    // A new invoice of booking 1 and customer 1, posted once for its number and left in
    // edit, as the editor makes it; its number.
    int newRechnung()
    {
        R->tbRechnung->Insert();
        R->tbRechnung->FieldByName("Buch-Nr.")->SetAsInteger(1);
        R->tbRechnung->FieldByName("Knd-Nr.")->SetAsInteger(1);
        R->tbRechnung->Post();
        R->tbRechnung->Edit();
        return R->tbRechnung->FieldByName("Nummer")->AsInteger();
    }

    // A new invoice of booking 1 and customer 1 made as the editor makes it: what the kind
    // bills read, then number, positions, marks and totals stored together. Its number,
    // 0 when it was refused.
    int createRechnung(int kind, int room = 0, int person = 0)
    {
        R->tbRechnung->Insert();
        R->tbRechnung->FieldByName("Buch-Nr.")->SetAsInteger(1);
        R->tbRechnung->FieldByName("Knd-Nr.")->SetAsInteger(1);
        if (!R->CreateRechnung(kind, R->UnbilledSources(kind, room, person), nullptr))
            return 0;
        return R->tbRechnung->FieldByName("Nummer")->AsInteger();
    }

    // "AktValue" of the number ranges of invoices and their positions, as "r|p".
    QString numbersDrawn()
    {
        return rows("select \"AktValue\" from \"Nummern.db\" where \"Tablename\" in ('RECHNUNG.DB', 'RECHDET.DB') "
                    "order by \"Tablename\" desc").join('|');
    }

    // Everything stored of invoices, positions and what they billed: one state to compare.
    QStringList invoiceState()
    {
        QStringList state = testing_support::TableRows(*DM->DB, "Rechnung.DB");
        state << testing_support::TableRows(*DM->DB, "RechDet.db") << billed() << numbersDrawn();
        return state;
    }

    // A free position of the current invoice.
    void addPosition(double summe, int stKz, bool netto, bool rabattierbar)
    {
        R->tbRechDet->Append();
        R->tbRechDet->FieldByName("RNr")->SetAsInteger(R->tbRechnung->FieldByName("Nummer")->AsInteger());
        R->tbRechDet->FieldByName("Pos-Art")->SetAsInteger(3);
        R->tbRechDet->FieldByName("Text")->SetAsString("Position");
        R->tbRechDet->FieldByName("Anzahl")->SetAsInteger(1);
        R->tbRechDet->FieldByName("Summe")->SetAsFloat(summe);
        R->tbRechDet->FieldByName("StKZ")->SetAsInteger(stKz);
        R->tbRechDet->FieldByName("Netto")->SetAsBoolean(netto);
        R->tbRechDet->FieldByName("rabattierbar")->SetAsBoolean(rabattierbar);
        R->tbRechDet->Post();
    }

    double field(const char* name) { return R->tbRechnung->FieldByName(name)->AsFloat(); }

    // The rows of a query, each as its fields joined by "|".
    QStringList rows(const QString& sql, const QVariantMap& params = {}) { return testing_support::QueryRows(sql, params); }

    // "Abgerechnet" of the booking, its rooms and its services, as "B:x R:101=x,102=x S:1=x,2=x Z:1=x".
    QString billed()
    {
        auto join = [&](const QString& sql) {
            QStringList parts;
            for (const QString& r : rows(sql))
                parts << QString(r).replace('|', '=');
            return parts.join(',');
        };
        return "B:" + rows("select \"Abgerechnet\" from \"BUCHUNG.DB\" where \"Nummer\" = 1").value(0) +
               " R:" + join("select \"Zimmer-Nr.\", \"Abgerechnet\" from \"BELEGUNG.DB\" order by 1") +
               " S:" + join("select \"Nummer\", \"Abgerechnet\" from \"LstStd.DB\" order by 1") +
               " Z:" + join("select \"Nummer\", \"Abgerechnet\" from \"LstZus.DB\" order by 1");
    }

    // Pos-Art|ID|Text|Anzahl|Summe|StKZ|rabattierbar of an invoice's positions, by number.
    QStringList positions(int rnr)
    {
        return rows("select \"Pos-Art\", \"ID\", \"Text\", \"Anzahl\", \"Summe\", \"StKZ\", \"rabattierbar\" "
                    "from \"RechDet.db\" where \"RNr\" = :r order by \"Pos-Nr.\"",
                    {{"r", rnr}});
    }

    int count(const char* table)
    {
        return rows(QString("select count(*) from \"%1\"").arg(table)).value(0).toInt();
    }

    QString dir;
    TDMRech* R = nullptr;

private:
    QList<TDataModuleFactory> m_savedFactories;
};
