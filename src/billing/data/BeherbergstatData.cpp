#include "BeherbergstatData.h"

#include "Checked.h"
#include "DBTables.h"
#include "DruckManager.h"
#include "Exceptions.h"
#include "FieldClasses.h"
#include "ReportJob.h"
#include "ReportBinding.h"
#include "Schema.h"
#include "Statistik.h"
#include "SysUtils.h"

#include <QSet>
#include <algorithm>
#include <map>

namespace {

int Day(TDateTime dt)
{
    return checked::ToInt32(Trunc(dt));
}

// Day number of a date field, 0 when it is empty.
int DayOrZero(TField* field)
{
    return field->IsNull() ? 0 : Day(field->AsDateTime());
}

qint64 RoomDayKey(int room, int day)
{
    return (qint64(room) << 32) | quint32(day);
}

} // namespace

void TBeherbergStat::ClearData()
{
    AnzahlZimmer = AnzahlBetten = Zimmertage = Bettentage = 0;
    KatListe.clear();
    TageListe.clear();
    LaenderListe.clear();
}

void TBeherbergStat::Recompute()
{
    ClearData();
    QHash<int, Room> rooms;
    {
        auto q = OpenStatQuery(m_db, QStringLiteral("SELECT \"Nummer\", \"Typ\", \"Personen\", \"Aktiv\" FROM \"Zimmer.DB\""), {});
        for (; !q->Eof(); q->Next()) {
            Room room{q->Fields(1)->AsString().trimmed(), q->Fields(2)->AsInteger(), q->Fields(3)->AsBoolean()};
            if (room.active) {
                AnzahlZimmer = checked::Add(AnzahlZimmer, 1);
                AnzahlBetten = checked::Add(AnzahlBetten, room.beds);
            }
            rooms.insert(q->Fields(0)->AsInteger(), room);
        }
    }
    {
        auto q = OpenStatQuery(m_db, QStringLiteral("SELECT \"Kuerzel\", \"Bezeichnung\" FROM \"Zimmtyp.DB\""), {});
        for (; !q->Eof(); q->Next())
            KatListe.append({q->Fields(0)->AsString(), q->Fields(1)->AsString()});
        std::sort(KatListe.begin(), KatListe.end(), [](const TKatEntry& a, const TKatEntry& b) {
            return a.Kuerzel.compare(b.Kuerzel, Qt::CaseInsensitive) < 0;
        });
    }
    {
        auto q = OpenStatQuery(m_db, QStringLiteral("SELECT \"Kuerzel\", \"Name\" FROM \"LAND.DB\" ORDER BY \"Kuerzel\""), {});
        for (; !q->Eof(); q->Next())
            LaenderListe.append({q->Fields(0)->AsString(), q->Fields(1)->AsString()});
        TLNEntry ohne;
        ohne.Name = QStringLiteral("ohne Angabe");
        LaenderListe.append(ohne);
    }
    CountRoomDays(rooms);
    CountNationalities(rooms);
}

int TBeherbergStat::CountryIndex(const QString& land) const
{
    const int ohne = int(LaenderListe.size()) - 1;
    if (land.trimmed().isEmpty())
        return ohne;
    for (int i = 0; i < ohne; ++i)
        if (LaenderListe.at(i).Kuerzel.compare(land, Qt::CaseInsensitive) == 0)
            return i;
    return ohne;
}

// Room-days of the active rooms only, so that they are measured against the same rooms'
// capacity; a room occupied twice on one day counts once. Each room-day goes to the
// country of the occupancy's first guest.
void TBeherbergStat::CountRoomDays(const QHash<int, Room>& rooms)
{
    const int von = Day(DatumVon);
    const int bisExcl = checked::Add(Day(DatumBis), 1);
    auto q = OpenStatQuery(
        m_db,
        QStringLiteral("SELECT B.\"Zimmer-Nr.\", B.\"Belegt von\", B.\"Belegt bis\", B.\"Checked_In\",\n"
                       " (SELECT W.\"Land\" FROM \"WOHNT.DB\" W WHERE W.\"Buch-Nr.\" = B.\"Buch-Nr.\" AND W.\"Knd-Nr.\" = B.\"Knd-Nr.\"\n"
                       "  AND W.\"Zimmer-Nr.\" = B.\"Zimmer-Nr.\" ORDER BY W.\"Person-Nr.\" LIMIT 1)\n"
                       "FROM \"BELEGUNG.DB\" B WHERE B.\"Belegt von\" < :bis AND B.\"Belegt bis\" >= :von"),
        {{QStringLiteral("von"), DatumVon + 1}, {QStringLiteral("bis"), DatumBis + 1}});
    QSet<qint64> counted;
    std::map<std::pair<int, QString>, int> perDay;
    for (; !q->Eof(); q->Next()) {
        if (NurAngereist && !q->Fields(3)->AsBoolean())
            continue;
        const int room = q->Fields(0)->AsInteger();
        const auto found = rooms.constFind(room);
        if (found == rooms.constEnd() || !found->active)
            continue;
        const int v = std::max(Day(q->Fields(1)->AsDateTime()), von);
        const int b = std::min(Day(q->Fields(2)->AsDateTime()), bisExcl);
        TLNEntry& country = LaenderListe[CountryIndex(q->Fields(4)->AsString())];
        for (int t = v; t < b; ++t) {
            if (counted.contains(RoomDayKey(room, t)))
                continue;
            counted.insert(RoomDayKey(room, t));
            int& n = perDay[{t, found->typ}];
            n = checked::Add(n, 1);
            Zimmertage = checked::Add(Zimmertage, 1);
            country.Zimmertage = checked::Add(country.Zimmertage, 1);
        }
    }
    for (const auto& [key, n] : perDay)
        TageListe.append({TDateTime(key.first), key.second, n});
}

void TBeherbergStat::CountNationalities(const QHash<int, Room>& rooms)
{
    const int von = Day(DatumVon);
    const int bis = Day(DatumBis);
    auto q = OpenStatQuery(
        m_db,
        QStringLiteral("SELECT W.\"Land\", W.\"Anreisedatum\", W.\"Abreisedatum\", B.\"Belegt von\", B.\"Belegt bis\", W.\"Zimmer-Nr.\"\n"
                       "FROM \"WOHNT.DB\" W LEFT JOIN \"BELEGUNG.DB\" B ON B.\"Buch-Nr.\" = W.\"Buch-Nr.\"\n"
                       " AND B.\"Knd-Nr.\" = W.\"Knd-Nr.\" AND B.\"Zimmer-Nr.\" = W.\"Zimmer-Nr.\"\n"
                       "WHERE (W.\"Anreisedatum\" IS NULL OR W.\"Anreisedatum\" < :bis)\n"
                       " AND (W.\"Abreisedatum\" IS NULL OR W.\"Abreisedatum\" >= :von)"),
        {{QStringLiteral("von"), DatumVon}, {QStringLiteral("bis"), DatumBis + 1}});
    QHash<qint64, int> guestsPerRoomDay;
    for (; !q->Eof(); q->Next()) {
        if (NurAngereist && q->Fields(1)->IsNull())
            continue;
        int a = DayOrZero(q->Fields(1));
        int d = DayOrZero(q->Fields(2));
        if (a < 0 || a > bis || (d != 0 && d < von))
            continue;
        if (a == 0 && !q->Fields(3)->IsNull())
            a = Day(q->Fields(3)->AsDateTime());
        if (d == 0 && !q->Fields(4)->IsNull())
            d = Day(q->Fields(4)->AsDateTime());
        TLNEntry& entry = LaenderListe[CountryIndex(q->Fields(0)->AsString())];
        if (von <= a && a <= bis)
            entry.Anreisen = checked::Add(entry.Anreisen, 1);
        if (von <= d && d <= bis)
            entry.Abreisen = checked::Add(entry.Abreisen, 1);
        if (d > von && a <= bis) {
            const int first = std::max(a, von);
            const int end = std::min(d, checked::Add(bis, 1));
            entry.Uebernachtungen = checked::Add(entry.Uebernachtungen, end - first);
            const int room = q->Fields(5)->AsInteger();
            const auto found = rooms.constFind(room);
            if (found == rooms.constEnd() || !found->active)
                continue;
            for (int t = first; t < end; ++t) {
                int& n = guestsPerRoomDay[RoomDayKey(room, t)];
                // Guests beyond the room's beds sleep on extra beds, which are no capacity.
                if (n < found->beds)
                    Bettentage = checked::Add(Bettentage, 1);
                ++n;
            }
        }
    }
}

int TBeherbergStat::Days() const
{
    return checked::ToInt32(Round(DatumBis - DatumVon + 1));
}

int TBeherbergStat::MaxZimmertage() const
{
    return checked::Mul(Days(), AnzahlZimmer);
}

int TBeherbergStat::MaxBettentage() const
{
    return checked::Mul(Days(), AnzahlBetten);
}

double TBeherbergStat::ZimmerAuslastung() const
{
    const int max = MaxZimmertage();
    return max == 0 ? 0.0 : double(Zimmertage) / double(max) * 100.0;
}

double TBeherbergStat::BettenAuslastung() const
{
    const int max = MaxBettentage();
    return max == 0 ? 0.0 : double(Bettentage) / double(max) * 100.0;
}

void TBeherbergStat::DefineReportFields(ReportJob& job, const TLNEntry& entry)
{
    LLDefineFieldText(job, QStringLiteral("Beherbergung.Land"), entry.Kuerzel);
    LLDefineFieldText(job, QStringLiteral("Beherbergung.Bezeichnung"), entry.Name);
    LLDefineFieldInteger(job, QStringLiteral("Beherbergung.Code"), 0);
    LLDefineFieldInteger(job, QStringLiteral("Beherbergung.Personentage"), entry.Uebernachtungen);
    LLDefineFieldInteger(job, QStringLiteral("Beherbergung.Zimmertage"), entry.Zimmertage);
    LLDefineFieldInteger(job, QStringLiteral("Beherbergung.Anreisen"), entry.Anreisen);
    LLDefineFieldInteger(job, QStringLiteral("Beherbergung.Abreisen"), entry.Abreisen);
}

void BindBeherbergReport(ReportJob& LL, const TBeherbergStat& stat)
{
    LL.setVariablesHandler([&stat](ReportJob& job) {
        if (DMDruck)
            DMDruck->DefineStandardVariables(job);
        LLDefineVarDate(job, QStringLiteral("Parameter.DatumVon"), stat.DatumVon);
        LLDefineVarDate(job, QStringLiteral("Parameter.DatumBis"), stat.DatumBis);
    });
    LL.setFieldsHandler([&stat](ReportJob& job, bool isDesignMode, int& percentage, bool& isLastRecord) {
        const int count = int(stat.LaenderListe.size());
        if (PrintRecordIndex < count)
            TBeherbergStat::DefineReportFields(job, stat.LaenderListe.at(PrintRecordIndex));
        percentage = static_cast<int>(Round(Percent(PrintRecordCount, PrintRecordIndex)));
        if (isDesignMode)
            return;
        ++PrintRecordIndex;
        if (PrintRecordIndex >= count) {
            isLastRecord = true;
            PrintRecordIndex = 0;
        }
    });
}

void PrintBeherbergstat(const TBeherbergStat& stat)
{
    if (!DMDruck)
        throw Exception(QStringLiteral("Der Druck ist nicht verfügbar."));
    ReportJob LL;
    BindBeherbergReport(LL, stat);
    PrintRecordCount = int(stat.LaenderListe.size());
    PrintRecordIndex = 0;
    DMDruck->PrintReport(QStringLiteral("Beherbergungsstatistik"), LL);
}

namespace {

class TBeherbergExport : public TMemDataSet {
public:
    TBeherbergExport(const TBeherbergStat* stat, QObject* owner) : TMemDataSet(owner), m_stat(stat) {}

protected:
    void OpenCursor() override
    {
        using T = TFieldType;
        m_memDefs = {FieldDef{QStringLiteral("Landkuerzel"), T::ftString, 3, false, {}},
                     FieldDef{QStringLiteral("Landname"), T::ftString, 40, false, {}},
                     FieldDef{QStringLiteral("Anreisen"), T::ftInteger, 0, false, {}},
                     FieldDef{QStringLiteral("Abreisen"), T::ftInteger, 0, false, {}},
                     FieldDef{QStringLiteral("Uebernachtungen"), T::ftInteger, 0, false, {}}};
        m_memNames.clear();
        for (const FieldDef& d : std::as_const(m_memDefs))
            m_memNames << d.name;
        m_rows.clear();
        for (const TLNEntry& e : m_stat->LaenderListe) {
            TRowData row;
            row.id = m_rows.size() + 1;
            row.values = {e.Kuerzel, e.Name, e.Anreisen, e.Abreisen, e.Uebernachtungen};
            m_rows << row;
        }
    }
    QString DisplayName() const override { return QStringLiteral("ExportDaten"); }

private:
    const TBeherbergStat* m_stat;
};

} // namespace

TDataSet* NewBeherbergExportDataSet(const TBeherbergStat* stat, QObject* owner)
{
    auto* set = new TBeherbergExport(stat, owner);
    set->setObjectName(QStringLiteral("ExportDaten"));
    set->SetDatabaseName(QStringLiteral("dbHotel"));
    return set;
}
