#pragma once
// A booking of customer 1 with room 101 (guests Albers and Bode) and room 102 (Claus), and
// what the check-in and check-out tests read back: the rooms' flags, the guests' dates and
// the booking's "Angetreten" / "Abgereist".
#include "BuchungFixture.h"
#include "ConfigStatus.h"

class ZweiZimmerFixture : public BuchungFixture {
public:
    void SetUp() override
    {
        BuchungFixture::SetUp();
        if (HasFatalFailure())
            return;
        buchNr = newBuchung(1);
        addBelegung(101, At(10, 5, 14), At(12, 5, 10));
        addGast("Albers");
        addGast("Bode");
        addBelegung(102, At(10, 5, 15), At(13, 5, 11));
        addGast("Claus");
        B->tbBelegung->First();
    }
    void TearDown() override
    {
        VantrioMode = false;
        BuchungFixture::TearDown();
    }

    // Zimmer|Checked_In|Checked_Out|EqStatus of the booking's rooms.
    QStringList zimmer()
    {
        return rows("select \"Zimmer-Nr.\", \"Checked_In\", \"Checked_Out\", \"EqStatus\" from \"BELEGUNG.DB\" "
                    "where \"Buch-Nr.\" = :b order by 1",
                    {{"b", buchNr}});
    }
    QStringList gaeste(const char* field)
    {
        return rows(QString("select \"Name\", \"%1\" from \"WOHNT.DB\" order by \"Name\"").arg(field));
    }
    QString buchung()
    {
        return rows("select \"Angetreten\", \"Abgereist\" from \"BUCHUNG.DB\" where \"Nummer\" = :n", {{"n", buchNr}})
            .value(0);
    }

    int buchNr = 0;
};
