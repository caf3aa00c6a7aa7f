#pragma once
// The lodging statistics of a period: room and bed utilisation of the active rooms, the
// occupied rooms per day and room category, and the guests' arrivals, departures and
// nights per country. Reads only; knows no window.
#include "DateTime.h"

#include <QHash>
#include <QList>
#include <QString>
#include <QStringList>

class ReportJob;
class TDatabase;
class TDataSet;

// Occupied rooms of one category on one day.
struct TLBEntry {
    TDateTime Datum = 0;
    QString Typ;     // the room category code, at most 5 characters
    int Anzahl = 0;
};

// The guests of one country; the last entry (empty code) collects those without one.
struct TLNEntry {
    QString Kuerzel; // at most 3 characters
    QString Name;
    int Anreisen = 0;
    int Abreisen = 0;
    int Uebernachtungen = 0;
    int Zimmertage = 0; // room-days of the rooms whose first guest comes from the country
};

struct TKatEntry {
    QString Kuerzel;
    QString Bezeichnung;
};

class TBeherbergStat {
public:
    explicit TBeherbergStat(TDatabase* db = nullptr) : m_db(db) {}

    // The period, days at 00:00, both included.
    TDateTime DatumVon = 0;
    TDateTime DatumBis = 0;
    // Only occupancies checked in and guests with an arrival date count.
    bool NurAngereist = false;

    int AnzahlZimmer = 0; // active rooms
    int AnzahlBetten = 0; // beds of the active rooms
    // Occupied room-days of the active rooms: each room counts once per day.
    int Zimmertage = 0;
    // Occupied bed-days of the active rooms: a room's guest nights of one day count up to its beds.
    int Bettentage = 0;
    QList<TKatEntry> KatListe;   // by code, without regard to case
    QList<TLBEntry> TageListe;   // by day, then category code
    QList<TLNEntry> LaenderListe; // the country table by code, then "ohne Angabe"

    void ClearData();
    // Counts the period anew. Raises the engine's error when a table cannot be read and
    // EIntOverflow for counts beyond 32 bits.
    void Recompute();

    int Days() const;        // days of the period
    int MaxZimmertage() const;
    int MaxBettentage() const;
    // Utilisation in percent, 0 without capacity.
    double ZimmerAuslastung() const;
    double BettenAuslastung() const;

    // The report's fields "Beherbergung.*" of one country.
    static void DefineReportFields(ReportJob& job, const TLNEntry& entry);

private:
    struct Room {
        int index = -1; // among the active rooms
        int typ = -1;   // into m_typen
        int beds = 0;
        bool active = false;
    };
    struct Occupancies;
    void ReadOccupancies(Occupancies& occ);
    void CountRoomDays(const QHash<int, Room>& rooms, const Occupancies& occ);
    void CountNationalities(const QHash<int, Room>& rooms, Occupancies& occ);
    int CountryIndex(const QString& land) const;
    TDatabase* m_db;
    int m_activeRooms = 0;
    QStringList m_typen;             // the active rooms' category codes, trimmed
    QHash<QString, int> m_countries; // case-folded code -> entry
};

// Declares the variables and, row by row, one country's fields of the report
// "Beherbergungsstatistik" on LL.
void BindBeherbergReport(ReportJob& LL, const TBeherbergStat& stat);
// Prints the countries through the print manager's report chooser.
void PrintBeherbergstat(const TBeherbergStat& stat);

// The export data set "Landkuerzel", "Landname", "Anreisen", "Abreisen", "Uebernachtungen":
// one row per country of the statistics, read when opened.
TDataSet* NewBeherbergExportDataSet(const TBeherbergStat* stat, QObject* owner);
