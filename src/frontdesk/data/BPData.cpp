/*
 * Builds the model of the printed occupancy plan from the hotel database. ResetCache rebuilds the
 * two season bars from the hotel settings and one row per room of Zimmer.DB. LoadPeriod reads the
 * occupancies of a period into owned items and puts a bar for each one on its room's row. The
 * items sit in m_cache behind unique pointers, so the bars' Beleg pointers stay valid while the
 * vector grows. A reload discards items and bars together.
 */
#include "BPData.h"
#include "HotelSettings.h"

#include "DBTables.h"

namespace {

// Only the occupancies that reach into the period: a range of the index on "Belegt von",
// its start bounded by the longest stay the table holds. A superset of what shows; the
// drawing decides by whole days.
const QString kBelegungSql = QStringLiteral(
    "SELECT B.\"Buch-Nr.\", B.\"Knd-Nr.\", B.\"Zimmer-Nr.\", B.\"Belegt von\", B.\"Belegt bis\",\n"
    "  B.\"Checked_In\", B.\"Checked_Out\", K.\"Name\", K.\"Vorname\"\n"
    "FROM \"BELEGUNG.DB\" B LEFT JOIN \"KUNDE.DB\" K ON K.\"Nummer\" = B.\"Knd-Nr.\"\n"
    "WHERE B.\"Belegt von\" < :bis AND B.\"Belegt bis\" > :von\n"
    "AND B.\"Belegt von\" >= EARLIEST_START('BELEGUNG', 'Belegt von', 'Belegt bis', :von)\n"
    "ORDER BY B.\"Belegt von\", B.\"Buch-Nr.\", B.\"Zimmer-Nr.\"");

// The season's end day is drawn in full: To is one day past bis, so a season ending on the 30th
// reaches the start of the 31st.
ProZeitSkala::TZeitItem SeasonBar(TDateTime von, TDateTime bis, const QString& caption)
{
    ProZeitSkala::TZeitItem bar;
    bar.From = von;
    bar.To = bis + 1;
    bar.Caption = caption;
    return bar;
}

} // namespace

TBPData::TBPData()
{
    ResetCache();
}

TBPData::~TBPData() = default;

// Items and bars are emptied together, so no bar is left pointing at a dropped item. The rooms are
// then read again in table order. A room number that appears twice keeps both rows, but the lookup
// map points at the later one.
void TBPData::ResetCache()
{
    m_cache.clear();
    m_cached.clear();
    m_season.Items = {SeasonBar(HotelSettings.Saison1Von, HotelSettings.Saison1Bis, QStringLiteral("1")),
                      SeasonBar(HotelSettings.Saison2Von, HotelSettings.Saison2Bis, QStringLiteral("2"))};
    m_rows.clear();
    m_rowOfRoom.clear();

    TTable tbZimmer;
    tbZimmer.setObjectName(QStringLiteral("tbZimmer"));
    tbZimmer.SetDatabaseName(QStringLiteral("dbHotel"));
    tbZimmer.SetTableName(QStringLiteral("Zimmer.DB"));
    tbZimmer.SetReadOnly(true);
    tbZimmer.Open();
    for (tbZimmer.First(); !tbZimmer.Eof(); tbZimmer.Next()) {
        TObjektRow row;
        row.Nummer = tbZimmer.FieldByName(QStringLiteral("Nummer"))->AsInteger();
        row.Typ = tbZimmer.FieldByName(QStringLiteral("Typ"))->AsString();
        m_rowOfRoom.insert(row.Nummer, static_cast<int>(m_rows.size()));
        m_rows.push_back(std::move(row));
    }
    tbZimmer.Close();
}

void TBPData::LoadPeriod(const TPrintPeriod& period)
{
    // The query is opened before ResetCache runs, so a failing open leaves the model of the last
    // period as it was.
    TQuery tbBelegung;
    tbBelegung.setObjectName(QStringLiteral("tbBelegung"));
    tbBelegung.SetDatabaseName(QStringLiteral("dbHotel"));
    tbBelegung.SQL().SetText(kBelegungSql);
    tbBelegung.ParamByName(QStringLiteral("von")).SetAsDateTime(period.From);
    tbBelegung.ParamByName(QStringLiteral("bis")).SetAsDateTime(period.To);
    tbBelegung.Open();

    ResetCache();
    TField* buchNr = tbBelegung.FieldByName(QStringLiteral("Buch-Nr."));
    TField* kndNr = tbBelegung.FieldByName(QStringLiteral("Knd-Nr."));
    TField* zimmerNr = tbBelegung.FieldByName(QStringLiteral("Zimmer-Nr."));
    TField* von = tbBelegung.FieldByName(QStringLiteral("Belegt von"));
    TField* bis = tbBelegung.FieldByName(QStringLiteral("Belegt bis"));
    TField* checkedIn = tbBelegung.FieldByName(QStringLiteral("Checked_In"));
    TField* checkedOut = tbBelegung.FieldByName(QStringLiteral("Checked_Out"));
    TField* name = tbBelegung.FieldByName(QStringLiteral("Name"));
    TField* vorname = tbBelegung.FieldByName(QStringLiteral("Vorname"));
    for (tbBelegung.First(); !tbBelegung.Eof(); tbBelegung.Next()) {
        const Key key{buchNr->AsInteger(), kndNr->AsInteger(), zimmerNr->AsInteger()};
        // A key met twice yields one item and one bar, both from the first row read.
        if (IsOccupancyCached(key))
            continue;
        auto item = std::make_unique<TBelegItem>();
        item->BuchNr = key.buchNr;
        item->KndNr = key.kndNr;
        item->Name = name->AsString();
        item->Vorname = vorname->AsString();
        item->FirstDay = DateOf(von->AsDateTime());
        item->LastDay = DateOf(bis->AsDateTime());
        item->ZimmerNr = key.zimmerNr;
        if (checkedIn->AsBoolean())
            item->Status = 1;
        // Checked out wins over checked in when both flags are set: Status ends as 2.
        if (checkedOut->AsBoolean())
            item->Status = 2;
        m_cached.insert(key, static_cast<int>(m_cache.size()));
        // The raw pointer taken before the move into m_cache stays valid, because only the unique
        // pointer moves and the item itself does not.
        const TBelegItem* beleg = item.get();
        m_cache.push_back(std::move(item));

        const auto row = m_rowOfRoom.constFind(key.zimmerNr);
        // An occupancy on room 0, or on a room missing from Zimmer.DB, is still counted among the
        // occupancies but gets no bar.
        if (key.zimmerNr == 0 || row == m_rowOfRoom.constEnd())
            continue;
        ProZeitSkala::TZeitItem bar;
        bar.From = beleg->FirstDay;
        // Unlike a season bar, an occupancy bar ends at its last day itself, not one day later.
        bar.To = beleg->LastDay;
        bar.Beleg = beleg;
        m_rows[static_cast<size_t>(*row)].Bars.push_back(bar);
    }
    tbBelegung.Close();
}
