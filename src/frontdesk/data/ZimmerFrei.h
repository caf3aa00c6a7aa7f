#pragma once
// The free-room test, the rooms a reservation may choose from, and the write
// transaction that makes a test and the change it allows one step for every
// workstation.
#include "DateTime.h"

#include <QHash>
#include <QString>
#include <initializer_list>
#include <memory>

class TDatabase;
class TDataSet;
class TQuery;
class TTable;

// True when no occupancy of room zimmerNr overlaps von..bis. Touching periods are free:
// an occupancy may end at the moment another starts. A period without length (bis not
// after von) is never free. Every occupancy counts, whatever its booking or state.
bool IsZimmerFrei(int zimmerNr, TDateTime von, TDateTime bis);

// The test on a database of one's own (tools, other workstations); its query is kept.
class TZimmerFreiTest {
public:
    explicit TZimmerFreiTest(TDatabase* db = nullptr); // null: the database "dbHotel"
    ~TZimmerFreiTest();
    bool IsFrei(int zimmerNr, TDateTime von, TDateTime bis);

private:
    std::unique_ptr<TQuery> m_query;
};

// The reservation list's record filter over a room table or query: category "Alle " or
// equal to "Typ", "Aktiv" set, and free for the period. Each room is tested once per
// listing, however often the cursor passes it.
extern const QString SAlleKategorien;
class TFreieZimmerFilter {
public:
    void Start(const QString& kategorie, TDateTime von, TDateTime bis);
    bool Accept(TDataSet* zimmer);

private:
    QString m_kategorie = SAlleKategorien;
    TDateTime m_von = 0, m_bis = 0;
    QHash<int, bool> m_frei;
};

// An end not later than the start becomes the day after the start's day at the end's own
// time of day; true when bis was changed.
bool KorrigiereZeitraumEnde(TDateTime von, TDateTime& bis);

// One write transaction over every table of a database: starts one unless one is
// running (then it joins it, and the outer one decides). Not committed when it goes out
// of scope: rolled back, and the given data sets re-read so that no cursor shows rows
// that are gone again.
class TWriteTransaction {
public:
    TWriteTransaction(TDatabase* db, std::initializer_list<TDataSet*> dataSets);
    ~TWriteTransaction();
    TWriteTransaction(const TWriteTransaction&) = delete;
    TWriteTransaction& operator=(const TWriteTransaction&) = delete;
    void Commit();
    bool Owned() const { return m_owned; }

private:
    TDatabase* m_db;
    QList<TDataSet*> m_dataSets;
    bool m_owned = false;
    bool m_done = false;
};

// Cancels a pending change of each active data set and reads its rows again.
void ReReadDataSets(const QList<TDataSet*>& dataSets);

// What ReserveBelegung did.
enum class TReservierung { Reserviert, Vergeben };

// Posts the occupancy row that belegung holds in insert state for room zimmerNr and
// von..bis, after testing the room free, both in one write transaction: of two
// workstations reserving overlapping periods one is refused (Vergeben, nothing posted).
// An engine error (the booking holds the room already) travels on, the row still in insert.
TReservierung ReserveBelegung(TTable* belegung, int zimmerNr, TDateTime von, TDateTime bis);
