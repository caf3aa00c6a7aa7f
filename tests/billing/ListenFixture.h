#pragma once
// Occupancies, guests and booked services around the period 10 to 12 May 2026, for the
// lists. Rows go in by SQL, so that no booking rule moves them.
#include "BuchungFixture.h"

#include "DBTables.h"
#include "SysUtils.h"

#include <QStringList>
#include <QVariant>

class ListenFixture : public BuchungFixture {
public:
    void SetUp() override
    {
        BuchungFixture::SetUp();
        if (HasFatalFailure())
            return;
        exec(dir, [](TDatabase& db) {
            db.ExecSQL("insert into \"Stdleist.DB\" (\"Nummer\", \"Bezeichnung\") values (2, 'Halbpension')");
            db.ExecSQL("insert into \"Zusleist.DB\" (\"Nummer\", \"Typ\", \"Bezeichnung\") values (2, 'GETR', 'Bier')");
        });
    }

    // An occupancy of a booking of its own with one guest; the booking's number.
    int belegung(int knd, int zimmer, TDateTime von, TDateTime bis, QVariant in = {}, QVariant out = {},
                 const QString& gast = QString(), const QString& vorname = QString())
    {
        const int buch = ++m_buch;
        exec(dir, [&](TDatabase& db) {
            db.ExecSQL("insert into \"BUCHUNG.DB\" (\"Nummer\", \"Knd-Nr.\") values (:b, :k)", {{"b", buch}, {"k", knd}});
            db.ExecSQL("insert into \"BELEGUNG.DB\" (\"Buch-Nr.\", \"Knd-Nr.\", \"Zimmer-Nr.\", \"Belegt von\", \"Belegt bis\", "
                       "\"Checked_In\", \"Checked_Out\", \"Personenzahl\") values (:b, :k, :z, :von, :bis, :i, :o, 1)",
                       {{"b", buch}, {"k", knd}, {"z", zimmer}, {"von", DateTimeToIso(von)}, {"bis", DateTimeToIso(bis)},
                        {"i", in}, {"o", out}});
            db.ExecSQL("insert into \"WOHNT.DB\" (\"Buch-Nr.\", \"Knd-Nr.\", \"Zimmer-Nr.\", \"Person-Nr.\", \"Name\", \"Vorname\") "
                       "values (:b, :k, :z, :p, :n, :v)",
                       {{"b", buch}, {"k", knd}, {"z", zimmer}, {"p", buch * 10},
                        {"n", gast.isEmpty() ? QString("Gast%1").arg(buch) : gast}, {"v", vorname}});
        });
        return buch;
    }

    // A booked service of booking 1, guest 10.
    void leistung(bool standard, int nr, TDateTime at, double summe, bool netto = false, QVariant stkz = 1)
    {
        const int nummer = ++m_lst;
        exec(dir, [&](TDatabase& db) {
            db.ExecSQL(QString("insert into \"%1\" (\"Nummer\", \"Buch-Nr.\", \"Knd-Nr.\", \"Zimmer-Nr.\", \"Person-Nr.\", "
                               "\"Datum/Zeit\", \"%2\", \"Anzahl\", \"Summe\", \"Bezeichnung\", \"%3\", \"Netto\") "
                               "values (:n, 1, 1, 101, 10, :at, :nr, 1, :s, :bez, :kz, :netto)")
                           .arg(standard ? "LstStd.DB" : "LstZus.DB", standard ? "Std-Leistung-Nr." : "Zus-Leistung-Nr.",
                                standard ? "StKZ" : "STKZ"),
                       {{"n", nummer}, {"at", DateTimeToIso(at)}, {"nr", nr}, {"s", summe},
                        {"bez", QString("L%1").arg(nummer)}, {"kz", stkz}, {"netto", netto ? 1 : 0}});
        });
    }

    // The occupancies of the period 10 to 12 May (buch: room, from - to, in/out):
    //   1: 101, 09.05. 14:00 - 10.05. 10:00, in, out      guest "Albers", "Anna"
    //   2: 102, 13.05. 11:00 - 14.05. 10:00               after the period
    //   3: 104, 12.05. 18:00 - 14.05. 10:00, in
    //   4: 102, 08.05. 14:00 - 10.05. 00:00, in, out      ends as the period begins
    //   5: 101, 13.05. 00:00 - 15.05. 10:00               begins as the next period begins
    //   6: 104, 10.05. 00:00 - 12.05. 10:00, reserved (Checked_In 0)
    //   7: 102, 11.05. 14:00 - 13.05. 00:00, in, out 0
    void periodRows()
    {
        belegung(1, 101, At(9, 5, 14), At(10, 5, 10), 1, 1, "Albers", "Anna");
        belegung(2, 102, At(13, 5, 11), At(14, 5, 10));
        belegung(2, 104, At(12, 5, 18), At(14, 5, 10), 1);
        belegung(1, 102, At(8, 5, 14), At(10, 5), 1, 1);
        belegung(1, 101, At(13, 5), At(15, 5, 10));
        belegung(2, 104, At(10, 5), At(12, 5, 10), 0);
        belegung(1, 102, At(11, 5, 14), At(13, 5), 1, 0);
    }

    // The values of one field over the rows of ds, from the first row on.
    static QStringList column(TDataSet* ds, const char* field)
    {
        QStringList out;
        for (ds->First(); !ds->Eof(); ds->Next())
            out << ds->FieldByName(QString::fromUtf8(field))->AsString();
        return out;
    }

private:
    int m_buch = 0;
    int m_lst = 0;
};
