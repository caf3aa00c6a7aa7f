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
#include <numeric>
#include <vector>
#include <algorithm>
#include <map>
#include <tuple>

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

} // namespace

namespace {

struct OccKey {
    int buch = 0, knd = 0, zimmer = 0;
    bool operator==(const OccKey& o) const { return buch == o.buch && knd == o.knd && zimmer == o.zimmer; }
};

// Booking numbers run on and rooms are few: combined unmixed, the keys of a year crowd into
// runs of neighbouring buckets. One 64-bit value is mixed whole.
size_t qHash(const OccKey& k, size_t seed = 0)
{
    const quint64 packed = (quint64(quint32(k.buch)) << 32 | quint32(k.zimmer)) ^ (quint64(quint32(k.knd)) * 0x9E3779B97F4A7C15ull);
    return ::qHash(packed, seed);
}

// The guests whose own dates let them count in [:von, :bis): arrival empty or before :bis, and
// departure empty or from :von on. Where the guests' dates are indexed, this is read as three
// ranges that together hold those guests: arrivals from the earliest start the longest guest stay
// allows (a guest who arrived before it left before :von, or has not left; of the later ones,
// those who left before :von are passed over when counted); guests not departed who arrived
// before that start or not at all; guests who departed from :von on without an arrival date.
// Each condition on EARLIEST_START stands alone beside the index's range, so that a server works
// it out once for the range, not for every row. Directories made before those indexes read
// every guest.
QStringList GuestConditions(TDatabase* db)
{
    const QString all = QStringLiteral("(\"Anreisedatum\" IS NULL OR \"Anreisedatum\" < :bis)\n"
                                       " AND (\"Abreisedatum\" IS NULL OR \"Abreisedatum\" >= :von)");
    TDatabase* database = db ? db : TDatabase::FindDatabase(QStringLiteral("dbHotel"));
    if (!database || !database->Connected())
        return {all};
    const auto is = [](const QStringList& fields, int i, const char* name) {
        return fields.size() > i && fields.at(i).compare(QLatin1String(name), Qt::CaseInsensitive) == 0;
    };
    bool byArrival = false, byDeparture = false;
    for (const IndexDef& index : database->GetTableDef(QStringLiteral("WOHNT")).indexes) {
        byArrival = byArrival || (is(index.fields, 0, "Anreisedatum") && is(index.fields, 1, "Abreisedatum"));
        byDeparture = byDeparture || is(index.fields, 0, "Abreisedatum");
    }
    if (!byArrival || !byDeparture)
        return {all};
    const QString earliest = QStringLiteral("EARLIEST_START('WOHNT', 'Anreisedatum', 'Abreisedatum', :von)");
    return {QStringLiteral("\"Anreisedatum\" >= %1 AND \"Anreisedatum\" < :bis").arg(earliest),
            QStringLiteral("\"Abreisedatum\" IS NULL AND (\"Anreisedatum\" IS NULL OR \"Anreisedatum\" < %1)").arg(earliest),
            QStringLiteral("\"Anreisedatum\" IS NULL AND \"Abreisedatum\" >= :von")};
}

struct Occupancy {
    TDateTime start = 0, end = 0; // as stored, for the order of the room-days
    OccKey key;
    int von = 0, bis = 0; // days
    bool checkedIn = false;
    int firstPerson = -1; // the first counted guest, whose country the room-days go to
    int country = -1;
};

} // namespace

// The period's occupancies as read, and their positions by key.
struct TBeherbergStat::Occupancies {
    std::vector<Occupancy> rows;
    QHash<OccKey, int> byKey;
    Occupancy* Find(const OccKey& key)
    {
        const auto found = byKey.constFind(key);
        return found == byKey.constEnd() ? nullptr : &rows[size_t(*found)];
    }
};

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
    m_activeRooms = 0;
    m_typen.clear();
    {
        auto q = OpenStatQuery(m_db, QStringLiteral("SELECT \"Nummer\", \"Typ\", \"Personen\", \"Aktiv\" FROM \"Zimmer.DB\""), {});
        for (; !q->Eof(); q->Next()) {
            Room room;
            room.beds = q->Fields(2)->AsInteger();
            room.active = q->Fields(3)->AsBoolean();
            if (room.active) {
                AnzahlZimmer = checked::Add(AnzahlZimmer, 1);
                AnzahlBetten = checked::Add(AnzahlBetten, room.beds);
                const QString typ = q->Fields(1)->AsString().trimmed();
                room.index = m_activeRooms++;
                room.typ = int(m_typen.indexOf(typ));
                if (room.typ < 0) {
                    room.typ = int(m_typen.size());
                    m_typen.append(typ);
                }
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
        m_countries.clear();
        for (int i = int(LaenderListe.size()) - 2; i >= 0; --i) // the first of equal codes wins
            m_countries.insert(LaenderListe.at(i).Kuerzel.toCaseFolded(), i);
    }
    Occupancies occ;
    ReadOccupancies(occ);
    CountNationalities(rooms, occ);
    CountRoomDays(rooms, occ);
}

int TBeherbergStat::CountryIndex(const QString& land) const
{
    const int ohne = int(LaenderListe.size()) - 1;
    if (land.trimmed().isEmpty())
        return ohne;
    return m_countries.value(land.toCaseFolded(), ohne);
}

// The occupancies reaching into the period (from its first day on, so that a departure on
// that day is found as well), read along "Belegt_von" and put in order here (by arrival,
// departure and key: of two occupancies of one room and day, the earlier counts): sorting them
// in the query would cost more than reading them.
void TBeherbergStat::ReadOccupancies(Occupancies& occ)
{
    auto q = OpenStatQuery(
        m_db,
        QStringLiteral("SELECT \"Buch-Nr.\", \"Knd-Nr.\", \"Zimmer-Nr.\", \"Belegt von\", \"Belegt bis\", \"Checked_In\"\n"
                       "FROM \"BELEGUNG.DB\" WHERE \"Belegt von\" < :bis AND \"Belegt bis\" >= :von\n"
                       " AND \"Belegt von\" >= EARLIEST_START('BELEGUNG', 'Belegt von', 'Belegt bis', :von)"),
        {{QStringLiteral("von"), DatumVon}, {QStringLiteral("bis"), DatumBis + 1}});
    TField* buch = q->Fields(0);
    TField* knd = q->Fields(1);
    TField* zimmer = q->Fields(2);
    TField* start = q->Fields(3);
    TField* end = q->Fields(4);
    TField* checkedIn = q->Fields(5);
    for (; !q->Eof(); q->Next()) {
        Occupancy& o = occ.rows.emplace_back();
        o.start = start->AsDateTime();
        o.end = end->AsDateTime();
        o.key = {buch->AsInteger(), knd->AsInteger(), zimmer->AsInteger()};
        o.von = Day(o.start);
        o.bis = Day(o.end);
        o.checkedIn = checkedIn->AsBoolean();
    }
    std::sort(occ.rows.begin(), occ.rows.end(), [](const Occupancy& a, const Occupancy& b) {
        return std::tie(a.start, a.end, a.key.buch, a.key.knd, a.key.zimmer) <
               std::tie(b.start, b.end, b.key.buch, b.key.knd, b.key.zimmer);
    });
    occ.byKey.reserve(qsizetype(occ.rows.size()));
    for (size_t i = 0; i < occ.rows.size(); ++i)
        occ.byKey.insert(occ.rows[i].key, int(i));
}

// Room-days of the active rooms only, so that they are measured against the same rooms'
// capacity; a room occupied twice on one day counts once. Each room-day goes to the
// country of the occupancy's first counted guest.
void TBeherbergStat::CountRoomDays(const QHash<int, Room>& rooms, const Occupancies& occ)
{
    const int von = Day(DatumVon);
    const int bisExcl = checked::Add(Day(DatumBis), 1);
    const int days = std::max(0, bisExcl - von);
    const int ohne = int(LaenderListe.size()) - 1;
    // per active room and day: taken; per day and category: rooms
    std::vector<char> taken(size_t(m_activeRooms) * size_t(days), 0);
    std::vector<int> perDay(size_t(days) * size_t(m_typen.size()), 0);
    for (const Occupancy& o : occ.rows) {
        if (o.bis <= von || (NurAngereist && !o.checkedIn))
            continue;
        const auto found = rooms.constFind(o.key.zimmer);
        if (found == rooms.constEnd() || !found->active)
            continue;
        TLNEntry& country = LaenderListe[o.country < 0 ? ohne : o.country];
        for (int t = std::max(o.von, von), b = std::min(o.bis, bisExcl); t < b; ++t) {
            char& roomDay = taken[size_t(found->index) * days + size_t(t - von)];
            if (roomDay)
                continue;
            roomDay = 1;
            ++perDay[size_t(t - von) * m_typen.size() + size_t(found->typ)];
            Zimmertage = checked::Add(Zimmertage, 1);
            country.Zimmertage = checked::Add(country.Zimmertage, 1);
        }
    }
    // by day, then category code
    QList<int> order(m_typen.size());
    std::iota(order.begin(), order.end(), 0);
    std::sort(order.begin(), order.end(), [this](int a, int b) { return m_typen.at(a) < m_typen.at(b); });
    for (int d = 0; d < days; ++d)
        for (int k : std::as_const(order))
            if (const int n = perDay[size_t(d) * m_typen.size() + size_t(k)])
                TageListe.append({TDateTime(von + d), m_typen.at(k), n});
}

// One pass over the guests; a missing date comes from the guest's occupancy. The occupancies
// of the period are at hand; those outside it that a guest without a date needs are read
// afterwards in one query, not one query per guest.
void TBeherbergStat::CountNationalities(const QHash<int, Room>& rooms, Occupancies& occ)
{
    const int von = Day(DatumVon);
    const int bis = Day(DatumBis);
    const int days = std::max(0, bis + 1 - von);
    // guests per active room and day
    std::vector<int> guests(size_t(m_activeRooms) * size_t(days), 0);
    const auto count = [&](int countryIndex, int zimmer, int a, int d) {
        TLNEntry& entry = LaenderListe[countryIndex];
        if (von <= a && a <= bis)
            entry.Anreisen = checked::Add(entry.Anreisen, 1);
        if (von <= d && d <= bis)
            entry.Abreisen = checked::Add(entry.Abreisen, 1);
        if (d > von && a <= bis) {
            const int first = std::max(a, von);
            const int end = std::min(d, checked::Add(bis, 1));
            entry.Uebernachtungen = checked::Add(entry.Uebernachtungen, end - first);
            const auto found = rooms.constFind(zimmer);
            if (found == rooms.constEnd() || !found->active)
                return;
            for (int t = first; t < end; ++t) {
                int& n = guests[size_t(found->index) * days + size_t(t - von)];
                // Guests beyond the room's beds sleep on extra beds, which are no capacity.
                if (n < found->beds)
                    Bettentage = checked::Add(Bettentage, 1);
                ++n;
            }
        }
    };
    struct Pending {
        OccKey key;
        int country = 0, a = 0, d = 0;
    };
    std::vector<Pending> pending; // guests without a date whose occupancy lies outside the period
    QHash<QString, int> countryOf;
    const QStringList conditions = GuestConditions(m_db);
    for (const QString& where : conditions) {
        auto q = std::make_unique<TQuery>();
        if (m_db)
            q->SetDatabase(m_db);
        else
            q->SetDatabaseName(QStringLiteral("dbHotel"));
        q->SQL().SetText(
            QStringLiteral("SELECT \"Buch-Nr.\", \"Knd-Nr.\", \"Zimmer-Nr.\", \"Person-Nr.\", \"Land\", \"Anreisedatum\", \"Abreisedatum\"\n"
                           "FROM \"WOHNT.DB\" WHERE ") + where);
        if (where.contains(QLatin1String(":von")))
            q->ParamByName(QStringLiteral("von")).SetAsDateTime(DatumVon);
        if (where.contains(QLatin1String(":bis")))
            q->ParamByName(QStringLiteral("bis")).SetAsDateTime(DatumBis + 1);
        q->Open();
        TField* buch = q->Fields(0);
        TField* knd = q->Fields(1);
        TField* zimmer = q->Fields(2);
        TField* person = q->Fields(3);
        TField* land = q->Fields(4);
        TField* anreise = q->Fields(5);
        TField* abreise = q->Fields(6);
        for (; !q->Eof(); q->Next()) {
            if (NurAngereist && anreise->IsNull())
                continue;
            if (!abreise->IsNull() && abreise->AsDateTime() < DatumVon)
                continue; // departed before the period
            int a = DayOrZero(anreise);
            int d = DayOrZero(abreise);
            if (a < 0 || a > bis || (d != 0 && d < von))
                continue;
            const OccKey key{buch->AsInteger(), knd->AsInteger(), zimmer->AsInteger()};
            // the few codes the guests give, each looked up once
            const QString code = land->AsString();
            auto known = countryOf.constFind(code);
            if (known == countryOf.constEnd())
                known = countryOf.insert(code, CountryIndex(code));
            const int countryIndex = *known;
            Occupancy* o = occ.Find(key);
            if (!o) {
                if (a == 0 || d == 0)
                    pending.push_back({key, countryIndex, a, d});
                else
                    count(countryIndex, key.zimmer, a, d);
                continue;
            }
            if (a == 0)
                a = o->von;
            if (d == 0)
                d = o->bis;
            const int p = person->AsInteger();
            if (o->firstPerson < 0 || p < o->firstPerson) {
                o->firstPerson = p;
                o->country = countryIndex;
            }
            count(countryIndex, key.zimmer, a, d);
        }
    }
    if (pending.empty())
        return;
    // their occupancies, by the range of their booking numbers (the first field of the key)
    QHash<OccKey, std::pair<int, int>> dates;
    {
        const auto [lo, hi] = std::minmax_element(pending.begin(), pending.end(),
                                                  [](const Pending& x, const Pending& y) { return x.key.buch < y.key.buch; });
        TQuery q;
        if (m_db)
            q.SetDatabase(m_db);
        else
            q.SetDatabaseName(QStringLiteral("dbHotel"));
        q.SQL().SetText(QStringLiteral("SELECT \"Buch-Nr.\", \"Knd-Nr.\", \"Zimmer-Nr.\", \"Belegt von\", \"Belegt bis\" FROM \"BELEGUNG.DB\"\n"
                                       "WHERE \"Buch-Nr.\" >= :von AND \"Buch-Nr.\" <= :bis"));
        q.ParamByName(QStringLiteral("von")).SetAsInteger(lo->key.buch);
        q.ParamByName(QStringLiteral("bis")).SetAsInteger(hi->key.buch);
        q.Open();
        QSet<OccKey> wanted;
        for (const Pending& p : pending)
            wanted.insert(p.key);
        for (; !q.Eof(); q.Next()) {
            const OccKey key{q.Fields(0)->AsInteger(), q.Fields(1)->AsInteger(), q.Fields(2)->AsInteger()};
            if (wanted.contains(key))
                dates.insert(key, {DayOrZero(q.Fields(3)), DayOrZero(q.Fields(4))});
        }
    }
    for (Pending& p : pending) {
        const auto found = dates.constFind(p.key);
        if (found != dates.constEnd()) {
            if (p.a == 0)
                p.a = found->first;
            if (p.d == 0)
                p.d = found->second;
        }
        count(p.country, p.key.zimmer, p.a, p.d);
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
