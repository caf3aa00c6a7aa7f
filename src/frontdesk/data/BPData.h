#pragma once
// The model of the printed occupancy plan: one line per room, one bar per occupancy of
// the printed period, and the band of the hotel's two seasons. Lives for one print.
#include "DateTime.h"

#include <QHash>
#include <QRect>
#include <QString>
#include <memory>
#include <vector>

// One occupancy as read for the print, keyed by its own key (booking, customer, room).
struct TBelegItem {
    int BuchNr = 0;
    int KndNr = 0;
    QString Name;
    QString Vorname;
    int ZimmerNr = 0;
    TDateTime FirstDay = 0;
    TDateTime LastDay = 0;
    int Status = 0; // 0 reserved, 1 checked in, 2 checked out
};

// The print's own row and bar classes, apart from the planning board's.
namespace ProZeitSkala {

struct TZeitItem {
    double From = 0;
    double To = 0;
    quint32 Color = 0xFFFFFF; // RGB fill, set when drawn
    const TBelegItem* Beleg = nullptr; // none for a season bar
    QString Caption;
    QRect Rect;
    bool Visible = false;
};

struct TZeitRow {
    std::vector<TZeitItem> Items;
};

} // namespace ProZeitSkala

struct TObjektRow {
    int Nummer = 0;
    QString Typ;
    std::vector<ProZeitSkala::TZeitItem> Bars;
};

struct TPrintPeriod {
    TDateTime From = 0; // first printed day
    TDateTime To = 0;   // the day after the last
};

class TBPData {
public:
    TBPData(); // the season row and the room rows, no occupancies
    ~TBPData();
    TBPData(const TBPData&) = delete;
    TBPData& operator=(const TBPData&) = delete;

    // Reloads rooms and seasons and reads the occupancies that overlap the period,
    // in "Belegt von" order. Engine errors travel on.
    void LoadPeriod(const TPrintPeriod& period);

    const ProZeitSkala::TZeitRow& SeasonRow() const { return m_season; }
    int RowCount() const { return static_cast<int>(m_rows.size()); }
    const TObjektRow& Row(int index) const { return m_rows[static_cast<size_t>(index)]; }
    int OccupancyCount() const { return static_cast<int>(m_cache.size()); }
    const TBelegItem& Occupancy(int index) const { return *m_cache[static_cast<size_t>(index)]; }

private:
    struct Key {
        int buchNr, kndNr, zimmerNr;
        bool operator==(const Key&) const = default;
    };
    friend size_t qHash(const Key& k, size_t seed) { return qHashMulti(seed, k.buchNr, k.kndNr, k.zimmerNr); }

    void ResetCache();
    bool IsOccupancyCached(const Key& key) const { return m_cached.contains(key); }

    ProZeitSkala::TZeitRow m_season;
    std::vector<TObjektRow> m_rows;
    QHash<int, int> m_rowOfRoom; // room number -> index into m_rows
    std::vector<std::unique_ptr<TBelegItem>> m_cache;
    QHash<Key, int> m_cached;
};
