#pragma once
// The statistics of the dialog "Statistik": each reduces the database to a short list of
// labelled rows over a period or a year and describes the chart that shows them. They only
// read, each with one query along the index of its period, and know no window.
#include "DateTime.h"

#include <QList>
#include <QString>
#include <QStringList>
#include <memory>

class TDatabase;
class TQuery;

// One row of a statistic; a new row has every field zero or empty.
class TSumListElement {
public:
    int Sum = 0;        // summed amount in whole currency units
    int Key = 0;        // service, room or customer number; 1, 2, ... for service categories
    int RoomCount = 0;  // rooms of a room category
    int Count = 0;      // summed quantity, nights or room-nights
    QString Name;       // the label, at most 50 characters
    QString Code;       // the category code a service category is matched by
};

using TSumList = QList<TSumListElement>;

// One bar of the chart and line of the table.
struct TStatPoint {
    QString Label;
    double Value = 0;
};

// The parameters of one run, its rows and what the chart shows of them.
struct TStatRun {
    TDateTime From = 0;
    TDateTime To = 0;
    QString YearText;
    int TopN = -1;          // index of the last row shown, -1 for all
    bool Summen = false;    // sums instead of counts
    bool Kategorie = false; // room categories instead of rooms
    int Sort = 0;           // 0 unsorted, 1 descending, 2 ascending

    TSumList Rows;
    TSumList CategoryRows;

    QString Title;
    QString LeftAxisCaption;
    double LeftAxisMax = 0; // 0: automatic
    QString RightAxisCaption;
    QStringList Foot;
    QList<TStatPoint> Points;
    // The year statistic found no occupancy reaching into the year: the window reports
    // "Keine Werte in diesem Zeitraum vorhanden!" and closes.
    bool NoValues = false;
};

// An opened query on db ("dbHotel" when null) with the given date parameters.
std::unique_ptr<TQuery> OpenStatQuery(TDatabase* db, const QString& sql, const QList<std::pair<QString, TDateTime>>& dates);

// Whole day numbers d with Trunc(From) <= d <= Trunc(To) and Trunc(Von) <= d < Trunc(Bis).
// Raises ERangeError for a date outside the 32-bit day range.
int CountDaysInRange(TDateTime From, TDateTime To, TDateTime Von, TDateTime Bis);

// Orders for the row lists: negative when a comes first, 0 for equal values.
int CompareSumDesc(const TSumListElement& a, const TSumListElement& b);
int CompareCountDesc(const TSumListElement& a, const TSumListElement& b);
int CompareSumAsc(const TSumListElement& a, const TSumListElement& b);
int CompareCountAsc(const TSumListElement& a, const TSumListElement& b);

// The seven computations on the database "dbHotel" (or the one given). Each fills the run's
// rows, title, axes and points. A period is [From, Bis + 1 day): From is the "vom" day at 00:00;
// To is Bis + 1 day or Bis as each routine's comment says, as the parameter dialog passes them.
// Sums, counts and products beyond 32 bits raise EIntOverflow.
class TStatistik {
public:
    explicit TStatistik(TDatabase* db = nullptr) : m_db(db) {}

    // To = Bis + 1 day.
    void StatStdLeistungen(TStatRun& run, bool Summen, TDateTime From, TDateTime To);
    // To = Bis + 1 day.
    void StatZusLeistungen(TStatRun& run, bool Summen, TDateTime From, TDateTime To);
    // To = Bis.
    void StatLeistKategorien(TStatRun& run, TDateTime From, TDateTime To, bool Summen);
    // To = Bis.
    void StatZimmerAuslastung(TStatRun& run, TDateTime From, TDateTime To, bool Kategorie);
    // The year of run.YearText.
    void StatJahresAuslastung(TStatRun& run);
    // To = Bis + 1 day.
    void StatKundenHaeufigkeit(TStatRun& run, TDateTime From, TDateTime To);
    // To = Bis.
    void StatKundenUmsatz(TStatRun& run, TDateTime From, TDateTime To);

private:
    void Leistungen(TStatRun& run, bool standard, bool Summen, TDateTime From, TDateTime To);
    TDatabase* m_db;
};
