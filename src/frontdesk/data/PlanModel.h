#pragma once
// The planning board's rows and bars read from the rooms and occupancies: a full build
// loads the occupancies of the displayed period; when the period leaves what is loaded, the
// stretch up to half a period length beyond it is added at that side, so that the model grows
// with the shown period, not with the table, a step inside the loaded stretch reads nothing
// and a step that reads stays short.
// The bar colours and salutation icons come from "Hotel.ini".
#include "SammelCheckDaten.h"
#include "ZeitSkala.h"

#include <QHash>
#include <optional>
#include <QList>
#include <QString>
#include <QStringList>

class TDatabase;
class TQuery;

// "Belegungsplan-Farben" and "ZIMMERPLAN" of the INI file.
struct TPlanFarben {
    TColor Reserviert = clYellow;
    TColor CheckedIn = clLime;
    TColor CheckedOut = clSilver;
    TColor QuorvelOption = clAqua;
    std::optional<TColor> Font; // none given: black or white, whichever reads on the bar
    QString Frau;
    QString Herr;
};
TPlanFarben ReadPlanFarben(const QString& iniFileName);
// Black or white, whichever reads better on the colour (0x00BBGGRR).
TColor ContrastTextColor(TColor background);
// A colour as the INI writes it: decimal, or hexadecimal after "$"; def when missing,
// not an integer or negative.
TColor ParseIniColor(const QString& text, TColor def);

// The key of an occupancy, as the group commands take it.
using TBelegKey = TBelegungsKey;
inline TBelegKey KeyOf(const TZeitItem& bar)
{
    return {bar.BuchNr, bar.KndNr, bar.ZimmerNr};
}

class TPlanModel {
public:
    explicit TPlanModel(TDatabase* db = nullptr); // null: the database "dbHotel"
    ~TPlanModel();

    // Full: every row anew with the occupancies that overlap the period (one ending at its
    // start included). Otherwise each side of the period beyond what is loaded adds what lies
    // between the loaded edge and half a period length beyond the period.
    void BuildPlan(bool full, TDateTime periodFrom, TDateTime periodTo, const TPlanFarben& farben, bool quorvel);
    // Whether a build that is not full reads occupancies for the period (it lies beyond what is loaded).
    bool Widens(TDateTime periodFrom, TDateTime periodTo) const { return periodFrom < m_loadedFrom || periodTo > m_loadedTo; }
    void ClearPlan();

    TDateTime LoadedFrom() const { return m_loadedFrom; }
    TDateTime LoadedTo() const { return m_loadedTo; }
    int RowCount() const { return static_cast<int>(m_rows.size()); }
    TZeitRow* Row(int index) const { return m_rows.at(index).get(); }
    const QString& Caption(int index) const { return m_captions.at(index); }
    // Index of the row of a room, -1 none.
    int RowOfZimmer(int zimmerNr) const { return m_rowOfZimmer.value(zimmerNr, -1); }
    // The bar of an occupancy, or null.
    TZeitItem* FindBar(const TBelegKey& key) const;
    // The bar whose booking and room are these (the booking module's current row), or null.
    TZeitItem* FindBar(int buchNr, int zimmerNr) const;
    qsizetype BarCount() const;
    // Reads the customers' names of the bars of rows first..last (indexes) that have none yet,
    // in one query; names once read are kept until the next full build.
    void FetchCaptions(int first, int last);
    // Moves a bar to the end of another row's list; false when either is unknown.
    bool MoveBar(TZeitItem* bar, int toRow);

private:
    // Occupancies ending from `from` and starting before `to`; a widening only those ending
    // before loadedEdge (backward) or starting from it (forward).
    struct TLoadRange {
        TDateTime from, to, loadedEdge;
        bool forward = false;
    };
    void load(bool full, const TLoadRange& range, const TPlanFarben& farben, bool quorvel);
    int addRow(int zimmerNr, const QString& caption);
    void connect(TQuery& q) const;

    TDatabase* m_db;
    std::vector<std::unique_ptr<TZeitRow>> m_rows;
    QStringList m_captions;
    QHash<int, int> m_rowOfZimmer;
    QHash<int, QString> m_kundenNamen;
    TDateTime m_loadedFrom = 0;
    TDateTime m_loadedTo = 0;
};
