#include "DMStData.h"

#include "DBTables.h"

TDMStData* DMStData = nullptr;

namespace {

TTable* NewTable(QObject* owner, const char* component, const char* tableName)
{
    auto* table = new TTable(owner);
    table->setObjectName(QString::fromLatin1(component));
    table->SetDatabaseName(QStringLiteral("dbHotel"));
    table->SetTableName(QString::fromLatin1(tableName));
    return table;
}

} // namespace

TDMStData::TDMStData(QObject* owner)
    : QObject(owner),
      StdLeist(NewTable(this, "StdLeist", "Stdleist.DB")),
      tbZusLeist(NewTable(this, "tbZusLeist", "Zusleist.db")),
      tbZimmer(NewTable(this, "tbZimmer", "ZIMMER.DB")),
      tbZimmTyp(NewTable(this, "tbZimmTyp", "ZIMMTYP.DB")),
      tbBelegung(NewTable(this, "tbBelegung", "BELEGUNG.DB")),
      tbLeistTyp(NewTable(this, "tbLeistTyp", "LEISTTYP.DB")),
      tbKunde(NewTable(this, "tbKunde", "KUNDE.DB")),
      tbRechnung(NewTable(this, "tbRechnung", "Rechnung.DB"))
{
    setObjectName(QStringLiteral("DMStData"));
}

void TDMStData::Open()
{
    for (TTable* table : {StdLeist, tbZusLeist, tbZimmer, tbZimmTyp, tbBelegung, tbLeistTyp, tbKunde, tbRechnung})
        table->Open();
}
