#include "ZimmerFrei.h"
#include "DMBuchungen.h"

#include "DBTables.h"

const QString SAlleKategorien = QStringLiteral("Alle ");

namespace {

// The occupancies of the room that overlap the period, counted from the last one that
// starts before it: the occupancies of a room never overlap, so only that one and those
// starting within the period can reach into it. Both are key seeks on room and start.
const QString kFreiSql = QStringLiteral(
    "SELECT count(*) AS \"Belegt\" FROM \"BELEGUNG.DB\" B\n"
    "WHERE B.\"Zimmer-Nr.\" = :zimmer AND B.\"Belegt von\" < :bis AND B.\"Belegt bis\" > :von\n"
    "AND B.\"Belegt von\" >= coalesce((SELECT V.\"Belegt von\" FROM \"BELEGUNG.DB\" V\n"
    "  WHERE V.\"Zimmer-Nr.\" = :zimmer AND V.\"Belegt von\" < :von ORDER BY V.\"Belegt von\" DESC LIMIT 1), :von)");

} // namespace

TZimmerFreiTest::TZimmerFreiTest(TDatabase* db) : m_query(std::make_unique<TQuery>())
{
    m_query->setObjectName(QStringLiteral("quZimmerFrei"));
    if (db)
        m_query->SetDatabase(db);
    else
        m_query->SetDatabaseName(QStringLiteral("dbHotel"));
    m_query->SQL().SetText(kFreiSql);
}

TZimmerFreiTest::~TZimmerFreiTest() = default;

bool TZimmerFreiTest::IsFrei(int zimmerNr, TDateTime von, TDateTime bis)
{
    if (!(DateTimeToMSecs(bis) > DateTimeToMSecs(von)))
        return false;
    m_query->Close();
    m_query->ParamByName(QStringLiteral("zimmer")).SetAsInteger(zimmerNr);
    m_query->ParamByName(QStringLiteral("von")).SetAsDateTime(von);
    m_query->ParamByName(QStringLiteral("bis")).SetAsDateTime(bis);
    m_query->Open();
    const bool frei = m_query->Fields(0)->AsInteger() == 0;
    m_query->Close();
    return frei;
}

bool IsZimmerFrei(int zimmerNr, TDateTime von, TDateTime bis)
{
    if (DMBuchung)
        return DMBuchung->ZimmerFreiTest().IsFrei(zimmerNr, von, bis);
    TZimmerFreiTest test;
    return test.IsFrei(zimmerNr, von, bis);
}

void TFreieZimmerFilter::Start(const QString& kategorie, TDateTime von, TDateTime bis)
{
    m_kategorie = kategorie;
    m_von = von;
    m_bis = bis;
    m_frei.clear();
}

bool TFreieZimmerFilter::Accept(TDataSet* zimmer)
{
    if (m_kategorie != SAlleKategorien && zimmer->FieldByName(QStringLiteral("Typ"))->AsString() != m_kategorie)
        return false;
    if (!zimmer->FieldByName(QStringLiteral("Aktiv"))->AsBoolean())
        return false;
    const int nummer = zimmer->FieldByName(QStringLiteral("Nummer"))->AsInteger();
    auto it = m_frei.constFind(nummer);
    if (it == m_frei.constEnd())
        it = m_frei.insert(nummer, IsZimmerFrei(nummer, m_von, m_bis));
    return it.value();
}

bool KorrigiereZeitraumEnde(TDateTime von, TDateTime& bis)
{
    if (DateTimeToMSecs(bis) > DateTimeToMSecs(von))
        return false;
    bis = DateOf(von) + 1 + TimeOf(bis);
    return true;
}

// ---------------------------------------------------------------- transaction

void ReReadDataSets(const QList<TDataSet*>& dataSets)
{
    for (TDataSet* ds : dataSets) {
        if (!ds || !ds->Active())
            continue;
        try {
            ds->Cancel();
            ds->Refresh();
        } catch (...) {
            // a cursor that cannot be read again shows its old rows until the next refresh
        }
    }
}

TWriteTransaction::TWriteTransaction(TDatabase* db, std::initializer_list<TDataSet*> dataSets)
    : m_db(db), m_dataSets(dataSets)
{
    if (!m_db)
        throw EDatabaseError(QStringLiteral("Die Datenbank \"dbHotel\" ist nicht geöffnet."));
    if (!m_db->InTransaction()) {
        m_db->StartTransaction();
        m_owned = true;
    }
}

TWriteTransaction::~TWriteTransaction()
{
    if (!m_owned || m_done)
        return;
    try {
        m_db->Rollback();
    } catch (...) {
    }
    ReReadDataSets(m_dataSets);
}

void TWriteTransaction::Commit()
{
    if (!m_owned || m_done)
        return;
    m_db->Commit();
    m_done = true;
}

// ---------------------------------------------------------------- reservation

TReservierung ReserveBelegung(TTable* belegung, int zimmerNr, TDateTime von, TDateTime bis)
{
    // The row in insert state must survive a rollback: only what it holds is re-read.
    TWriteTransaction transaction(belegung->Database(), {});
    if (!IsZimmerFrei(zimmerNr, von, bis))
        return TReservierung::Vergeben;
    belegung->FieldByName(QStringLiteral("Zimmer-Nr."))->SetAsInteger(zimmerNr);
    belegung->FieldByName(QStringLiteral("Belegt von"))->SetAsDateTime(von);
    belegung->FieldByName(QStringLiteral("Belegt bis"))->SetAsDateTime(bis);
    belegung->FieldByName(QStringLiteral("Personenzahl"))->SetAsInteger(0);
    belegung->Post();
    try {
        transaction.Commit();
    } catch (...) {
        ReReadDataSets({belegung}); // the posted row is gone again
        throw;
    }
    return TReservierung::Reserviert;
}
