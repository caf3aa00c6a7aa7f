/*
 * Holds the tables that the statistics windows share, all made by one constructor and opened
 * together by Open. The global pointer starts out null, and whatever creates the module is
 * expected to set it.
 */
#include "DMStData.h"

#include "DBTables.h"
#include "Datenbank.h"

TDMStData* DMStData = nullptr;

// Each table is created with this object as its parent, under an object name and the file it
// reads.
TDMStData::TDMStData(QObject* owner)
    : QObject(owner),
      StdLeist(NewModuleTable(this, "StdLeist", "Stdleist.DB")),
      tbZusLeist(NewModuleTable(this, "tbZusLeist", "Zusleist.db")),
      tbZimmer(NewModuleTable(this, "tbZimmer", "ZIMMER.DB")),
      tbZimmTyp(NewModuleTable(this, "tbZimmTyp", "ZIMMTYP.DB")),
      tbBelegung(NewModuleTable(this, "tbBelegung", "BELEGUNG.DB")),
      tbLeistTyp(NewModuleTable(this, "tbLeistTyp", "LEISTTYP.DB")),
      tbKunde(NewModuleTable(this, "tbKunde", "KUNDE.DB")),
      tbRechnung(NewModuleTable(this, "tbRechnung", "Rechnung.DB"))
{
    setObjectName(QStringLiteral("DMStData"));
}

void TDMStData::Open()
{
    // Tables open in this list's order. If one Open throws, the loop stops: the tables before it
    // are already open and the ones after it are not.
    for (TTable* table : {StdLeist, tbZusLeist, tbZimmer, tbZimmTyp, tbBelegung, tbLeistTyp, tbKunde, tbRechnung})
        table->Open();
}
