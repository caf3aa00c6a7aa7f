#pragma once
// A data directory with four rooms, two customers and one service of each kind, opened
// by the central data module with the booking module; helpers that make bookings,
// occupancies, guests and booked services and count what the database holds.
#include "DMBuchungen.h"
#include "DmFixture.h"
#include "ZimmerFrei.h"

#include "DBTables.h"
#include "DateTime.h"

class BuchungFixture : public DmFixture {
public:
    // Room 101 (3 persons), 102 and 104 active, 103 not; categories DZ, DZ, DZ, EZ.
    void SetUp() override
    {
        DmFixture::SetUp();
        m_savedFactories = TDM::DataModuleFactories();
        TDM::DataModuleFactories() = {{QStringLiteral("DMBuchung"), CreateDMBuchung, true}};
        dir = makeDataDir();
        exec(dir, [](TDatabase& db) {
            const struct {
                int nummer;
                const char* typ;
                int personen;
                bool aktiv;
            } rooms[] = {{101, "DZ", 3, true}, {102, "DZ", 2, true}, {103, "DZ", 2, false}, {104, "EZ", 1, true}};
            for (const auto& r : rooms)
                db.ExecSQL("insert into \"ZIMMER.DB\" (\"Nummer\", \"Typ\", \"Personen\", \"Aktiv\", \"Bezeichnung\") "
                           "values (:n, :t, :p, :a, :b)",
                           {{"n", r.nummer}, {"t", r.typ}, {"p", r.personen}, {"a", r.aktiv ? 1 : 0},
                            {"b", QString("Zimmer %1").arg(r.nummer)}});
            for (const char* name : {"Albers", "Brandt"})
                db.ExecSQL("insert into \"KUNDE.DB\" (\"Nummer\", \"Name\") values ((select count(*) + 1 from "
                           "\"KUNDE.DB\"), :name)",
                           {{"name", name}});
            db.ExecSQL("insert into \"Stdleist.DB\" (\"Nummer\", \"Bezeichnung\") values (1, 'Frühstück')");
            db.ExecSQL("insert into \"Zusleist.DB\" (\"Nummer\", \"Typ\", \"Bezeichnung\") values (1, 'SONST', 'Minibar')");
        });
        ASSERT_TRUE(newDM()->OpenDatabase()) << DM->OpenErrorText.toStdString();
        ASSERT_NE(DMBuchung, nullptr);
        B = DMBuchung;
    }

    void TearDown() override
    {
        B = nullptr;
        DmFixture::TearDown();
        TDM::DataModuleFactories() = m_savedFactories;
    }

    static TDateTime At(int day, int month, int hour = 0, int minute = 0)
    {
        return EncodeDateTime(2026, month, day, hour, minute, 0, 0);
    }

    // A new booking of the customer, left current; its number.
    int newBuchung(int kndNr = 1)
    {
        B->tbBuchung->Insert();
        B->tbBuchung->FieldByName("Knd-Nr.")->SetAsInteger(kndNr);
        B->tbBuchung->Post();
        return B->tbBuchung->FieldByName("Nummer")->AsInteger();
    }

    // An occupancy of the current booking, left current.
    void addBelegung(int zimmerNr, TDateTime von, TDateTime bis)
    {
        B->tbBelegung->Insert();
        B->tbBelegung->FieldByName("Buch-Nr.")->SetAsInteger(B->tbBuchung->FieldByName("Nummer")->AsInteger());
        B->tbBelegung->FieldByName("Knd-Nr.")->SetAsInteger(B->tbBuchung->FieldByName("Knd-Nr.")->AsInteger());
        B->tbBelegung->FieldByName("Zimmer-Nr.")->SetAsInteger(zimmerNr);
        B->tbBelegung->FieldByName("Belegt von")->SetAsDateTime(von);
        B->tbBelegung->FieldByName("Belegt bis")->SetAsDateTime(bis);
        B->tbBelegung->Post();
    }

    // An occupancy of its own booking (another booking of customer 2).
    void occupy(int zimmerNr, TDateTime von, TDateTime bis)
    {
        newBuchung(2);
        addBelegung(zimmerNr, von, bis);
    }

    void fillOccupancyKey(TDataSet* ds)
    {
        for (const char* key : {"Buch-Nr.", "Knd-Nr.", "Zimmer-Nr."})
            ds->FieldByName(key)->SetValue(B->tbBelegung->FieldByName(key)->Value());
    }

    // A guest of the current occupancy; its "Person-Nr.".
    int addGast(const QString& name)
    {
        B->tbWohnt->Insert();
        fillOccupancyKey(B->tbWohnt);
        B->tbWohnt->FieldByName("Name")->SetAsString(name);
        B->tbWohnt->Post();
        return B->tbWohnt->FieldByName("Person-Nr.")->AsInteger();
    }

    // A booked service of the current occupancy (standard or additional), for a guest or
    // the room (personNr 0); its "Nummer".
    int addLeistung(bool standard, int personNr, int anzahl = 1)
    {
        TTable* lst = standard ? B->tbLstStd : B->tbLstZus;
        lst->Insert();
        fillOccupancyKey(lst);
        if (personNr)
            lst->FieldByName("Person-Nr.")->SetAsInteger(personNr);
        lst->FieldByName("Datum/Zeit")->SetAsDateTime(At(10, 5, 8));
        lst->FieldByName(standard ? "Std-Leistung-Nr." : "Zus-Leistung-Nr.")->SetAsInteger(1);
        lst->FieldByName("Anzahl")->SetAsInteger(anzahl);
        lst->Post();
        return lst->FieldByName("Nummer")->AsInteger();
    }

    // The rows of a query, each as its fields joined by "|".
    QStringList rows(const QString& sql, const QVariantMap& params = {}) { return testing_support::QueryRows(sql, params); }

    int count(const char* table)
    {
        return rows(QString("select count(*) from \"%1\"").arg(table)).value(0).toInt();
    }

    // Every row of the booking tables, for comparing the whole state before and after.
    QStringList everything()
    {
        QStringList all;
        for (const char* t : {"BUCHUNG.DB", "BELEGUNG.DB", "WOHNT.DB", "LstStd.DB", "LstZus.DB", "Nummern.DB"})
            all << QString(t) << rows(QString("select * from \"%1\" order by 1, 2, 3").arg(t));
        return all;
    }

    QString dir;
    TDMBuchung* B = nullptr;

private:
    QList<TDataModuleFactory> m_savedFactories;
};
