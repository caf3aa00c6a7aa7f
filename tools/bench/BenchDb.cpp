// Speed of the dataset layer on a busy hotel's data: 200 rooms over ten years
// (about 150,000 occupancies, 300,000 guests, 1,000,000 booked services).
// The generated data directory is kept (HOTEL_BENCH_DIR, default in /tmp)
// so that later runs start at once.
#include "DBTables.h"

#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QDir>
#include <QRandomGenerator>

#include <cstdio>

namespace {

constexpr int kRooms = 200;
constexpr int kPerRoom = 750;          // occupancies per room in ten years
constexpr int kCustomers = 60000;
constexpr int kGuests = 300000;
constexpr int kServices = 1000000;

using schema::F;

QList<TableDef> Tables()
{
    using enum TFieldType;
    QList<TableDef> out;
    TableDef zimmer{"ZIMMER", "ZIMMER.DB", {F("Nummer", ftInteger), F("Bezeichnung", ftString, 30), F("Typ", ftString, 5), F("Normalpreis", ftCurrency)}, {"Nummer"}, {}, {}, {}, {}};
    TableDef kunde{"KUNDE", "KUNDE.DB", {F("Nummer", ftInteger), F("Name", ftString, 50), F("Vorname", ftString, 50), F("Ort", ftString, 40), F("Letzte Buchung", ftDate)},
                   {"Nummer"}, {IndexDef{"Namen", {"Name", "Vorname"}, false, false, true}}, {}, {}, {}};
    TableDef buchung{"BUCHUNG", "BUCHUNG.DB", {F("Nummer", ftInteger), F("Knd-Nr.", ftInteger), F("Abgerechnet", ftBoolean), F("Reserv.-Datum", ftDate), F("Bemerkung", ftString, 255)},
                     {"Nummer"}, {IndexDef{"Knd-Nr.", {"Knd-Nr."}, false, false, true}}, {}, {}, {}};
    TableDef belegung{"BELEGUNG", "BELEGUNG.DB", {F("Buch-Nr.", ftInteger), F("Knd-Nr.", ftInteger), F("Zimmer-Nr.", ftInteger), F("Belegt von", ftDateTime), F("Belegt bis", ftDateTime), F("Personenzahl", ftInteger)},
                      {"Buch-Nr.", "Knd-Nr.", "Zimmer-Nr."},
                      {IndexDef{"Zimmer-Nr/Belegt_bis", {"Zimmer-Nr.", "Belegt bis"}, false, false, true}, IndexDef{"Belegt_bis", {"Belegt bis"}, false, false, true}}, {}, {}, {}};
    TableDef wohnt{"WOHNT", "WOHNT.DB", {F("Buch-Nr.", ftInteger), F("Knd-Nr.", ftInteger), F("Zimmer-Nr.", ftInteger), F("Person-Nr.", ftInteger), F("Name", ftString, 50), F("Vorname", ftString, 50)},
                   {"Buch-Nr.", "Knd-Nr.", "Zimmer-Nr.", "Person-Nr."}, {IndexDef{"Namen", {"Name", "Vorname"}, false, false, true}}, {}, {}, {}};
    TableDef lststd{"LstStd", "LSTSTD.DB", {F("Nummer", ftInteger), F("Buch-Nr.", ftInteger), F("Knd-Nr.", ftInteger), F("Zimmer-Nr.", ftInteger), F("Datum/Zeit", ftDateTime), F("StdLeist-Nr.", ftInteger), F("Anzahl", ftFloat), F("Preis", ftCurrency), F("Abgerechnet", ftBoolean)},
                    {"Nummer"},
                    {IndexDef{"DatumZeitStdLeistNr", {"Datum/Zeit", "StdLeist-Nr."}, false, false, true}, IndexDef{"Belegung", {"Buch-Nr.", "Knd-Nr.", "Zimmer-Nr."}, false, false, true}}, {}, {}, {}};
    out << zimmer << kunde << buchung << belegung << wohnt << lststd;
    for (int i = 1; i <= 16; ++i) {
        TableDef small{QStringLiteral("Liste%1").arg(i, 2, 10, QLatin1Char('0')), QString(), {F("Kuerzel", ftString, 5), F("Bezeichnung", ftString, 50)}, {"Kuerzel"}, {}, {}, {}, {}};
        for (int r = 0; r < 20; ++r) small.rows << QVariantMap{{"Kuerzel", QStringLiteral("K%1").arg(r)}, {"Bezeichnung", QStringLiteral("Eintrag %1").arg(r)}};
        out << small;
    }
    return out;
}

const char* kNames = "'Müller','Meier','Schmidt','Schneider','Fischer','Weber','Wagner','Becker','Schulz','Hoffmann','Schäfer','Koch','Bauer','Richter','Klein','Wolf','Schröder','Neumann','Schwarz','Zimmermann','Braun','Krüger','Hofmann','Hartmann','Lange','Schmitt','Werner','Krause','Meyer','Lehmann','Köhler','Maier'";

QString Prepare()
{
    QString dir = qEnvironmentVariable("HOTEL_BENCH_DIR");
    if (dir.isEmpty()) dir = QDir::tempPath() + QStringLiteral("/hotel-bench-data");
    if (TDatabase::DatabaseExists(dir)) return dir;
    std::fprintf(stderr, "generating %s ...\n", qPrintable(dir));
    QDir().mkpath(dir);
    TDatabase::CreateDatabase(dir, Tables());
    TDatabase db;
    db.SetDatabaseName(QStringLiteral("gen"));
    db.SetDirectory(dir);
    db.Open();
    const QString names = QString::fromUtf8(kNames);
    auto seq = [](int n) { return QStringLiteral("WITH RECURSIVE c(x) AS (SELECT 0 UNION ALL SELECT x+1 FROM c WHERE x < %1) ").arg(n - 1); };
    auto iso = [](const QString& jd) { return QStringLiteral("strftime('%Y-%m-%dT%H:%M:%f', %1)").arg(jd); };
    db.StartTransaction();
    db.ExecSQL(seq(kRooms) + QStringLiteral("INSERT INTO ZIMMER SELECT x+1, 'Zimmer ' || (x+1), 'DZ', 80.0 + x % 40 FROM c"));
    db.ExecSQL(seq(kCustomers) + QStringLiteral("INSERT INTO KUNDE SELECT x+1, json_extract('[%1]', '$[' || (x %% 32) || ']') || ' ' || (x / 32), 'Vorname ' || (x %% 97), 'Ort', NULL FROM c")
                                     .arg(QString(names).replace('\'', '"')).replace(QLatin1String("%%"), QLatin1String("%")));
    // one booking per occupancy; occupancies follow each other in every room
    const int occ = kRooms * kPerRoom;
    db.ExecSQL(seq(occ) + QStringLiteral("INSERT INTO BUCHUNG SELECT x+1, (x * 7919) % 60000 + 1, 1, date(julianday('2003-01-01') + (x / 200) * 4.86 - 20), NULL FROM c"));
    db.ExecSQL(seq(occ) + QStringLiteral("INSERT INTO BELEGUNG SELECT x+1, (x * 7919) % 60000 + 1, x % 200 + 1, %1, %2, 2 FROM c")
                              .arg(iso(QStringLiteral("julianday('2003-01-01 14:00') + (x / 200) * 4.86")),
                                   iso(QStringLiteral("julianday('2003-01-01 10:00') + (x / 200) * 4.86 + 4"))));
    db.ExecSQL(seq(kGuests) + QStringLiteral("INSERT INTO WOHNT SELECT x/2+1, ((x/2) * 7919) % 60000 + 1, (x/2) % 200 + 1, x+1, json_extract('[%1]', '$[' || ((x * 13) % 32) || ']'), 'Gast ' || x FROM c")
                                  .arg(QString(names).replace('\'', '"')));
    db.ExecSQL(seq(kServices) + QStringLiteral("INSERT INTO LstStd SELECT x+1, (x/7) %% 150000 + 1, 0, 0, %1, x %% 12 + 1, 1, 12.5, 0 FROM c")
                                    .arg(iso(QStringLiteral("julianday('2003-01-01 07:00') + (x / 7) * 0.0243")))
                                    .replace(QLatin1String("%%"), QLatin1String("%")));
    db.Commit();
    db.Close();
    return dir;
}

QString g_dir;

struct Env {
    TDatabase db;
    Env()
    {
        db.SetDatabaseName(QStringLiteral("dbHotel"));
        db.SetDirectory(g_dir);
        db.Open();
    }
    std::unique_ptr<TTable> Table(const QString& name, const QString& index = {})
    {
        auto t = std::make_unique<TTable>();
        t->SetDatabase(&db);
        t->SetTableName(name);
        if (!index.isEmpty()) t->SetIndexName(index);
        t->Open();
        return t;
    }
};

void BM_FindKeyPrimary(benchmark::State& state)
{
    Env env;
    auto t = env.Table(QStringLiteral("KUNDE.DB"));
    QRandomGenerator rnd(1);
    for (auto _ : state) benchmark::DoNotOptimize(t->FindKey({static_cast<int>(rnd.bounded(kCustomers)) + 1}));
}
BENCHMARK(BM_FindKeyPrimary)->Unit(benchmark::kMicrosecond);

void BM_FindNearestGermanNames(benchmark::State& state)
{
    Env env;
    auto t = env.Table(QStringLiteral("WOHNT.DB"), QStringLiteral("Namen"));
    const QStringList keys = {QString::fromUtf8("mü"), QStringLiteral("schm"), QString::fromUtf8("kö"), QStringLiteral("Wag"), QString::fromUtf8("SCHRÖ")};
    int i = 0;
    for (auto _ : state) t->FindNearest({keys.at(i++ % keys.size())});
}
BENCHMARK(BM_FindNearestGermanNames)->Unit(benchmark::kMicrosecond);

void BM_FindNearestServicesByTime(benchmark::State& state)
{
    Env env;
    auto t = env.Table(QStringLiteral("LstStd.DB"), QStringLiteral("DatumZeitStdLeistNr"));
    QRandomGenerator rnd(2);
    for (auto _ : state) t->FindNearest({EncodeDate(2003, 1, 1) + rnd.bounded(3650)});
}
BENCHMARK(BM_FindNearestServicesByTime)->Unit(benchmark::kMicrosecond);

void BM_RangeOneRoomOneMonth(benchmark::State& state)
{
    Env env;
    auto t = env.Table(QStringLiteral("BELEGUNG.DB"), QStringLiteral("Zimmer-Nr/Belegt_bis"));
    QRandomGenerator rnd(3);
    int rows = 0;
    for (auto _ : state) {
        const int room = static_cast<int>(rnd.bounded(kRooms)) + 1;
        const TDateTime from = EncodeDate(2004 + static_cast<int>(rnd.bounded(8)), 1 + static_cast<int>(rnd.bounded(12)), 1);
        t->SetRange({room, from}, {room, IncMonth(from, 1)});
        for (t->First(); !t->Eof(); t->Next()) {
            benchmark::DoNotOptimize(t->FieldByName(QStringLiteral("Belegt von"))->AsDateTime());
            ++rows;
        }
    }
    state.counters["rows/range"] = benchmark::Counter(rows, benchmark::Counter::kAvgIterations);
}
BENCHMARK(BM_RangeOneRoomOneMonth)->Unit(benchmark::kMicrosecond);

void BM_PostNewRecord(benchmark::State& state)
{
    Env env;
    auto t = env.Table(QStringLiteral("LstStd.DB"));
    TQuery q;
    q.SetDatabase(&env.db);
    q.SQL().Add(QStringLiteral("select max(Nummer) as N from LstStd"));
    q.Open();
    int n = q.FieldByName(QStringLiteral("N"))->AsInteger();
    for (auto _ : state) {
        t->Insert();
        t->FieldByName(QStringLiteral("Nummer"))->SetAsInteger(++n);
        t->FieldByName(QStringLiteral("Buch-Nr."))->SetAsInteger(17);
        t->FieldByName(QStringLiteral("Datum/Zeit"))->SetAsDateTime(Now());
        t->FieldByName(QStringLiteral("Preis"))->SetAsFloat(9.5);
        t->Post();
    }
}
BENCHMARK(BM_PostNewRecord)->Unit(benchmark::kMicrosecond);

void BM_EditPostWithLock(benchmark::State& state)
{
    Env env;
    auto t = env.Table(QStringLiteral("BELEGUNG.DB"));
    QRandomGenerator rnd(4);
    for (auto _ : state) {
        t->SetRecNo(1 + static_cast<int>(rnd.bounded(1000)));
        t->Edit();
        t->FieldByName(QStringLiteral("Personenzahl"))->SetAsInteger(static_cast<int>(rnd.bounded(4)) + 1);
        t->Post();
    }
}
BENCHMARK(BM_EditPostWithLock)->Unit(benchmark::kMicrosecond);

void BM_Open22Tables(benchmark::State& state)
{
    Env env;
    QStringList names = {QStringLiteral("ZIMMER.DB"), QStringLiteral("KUNDE.DB"), QStringLiteral("BUCHUNG.DB"), QStringLiteral("BELEGUNG.DB"), QStringLiteral("WOHNT.DB"), QStringLiteral("LstStd.DB")};
    for (int i = 1; i <= 16; ++i) names << QStringLiteral("Liste%1.DB").arg(i, 2, 10, QLatin1Char('0'));
    for (auto _ : state) {
        std::vector<std::unique_ptr<TTable>> tables;
        for (const QString& n : names) tables.push_back(env.Table(n));
        benchmark::DoNotOptimize(tables.size());
    }
}
BENCHMARK(BM_Open22Tables)->Unit(benchmark::kMillisecond);

void BM_RecordCountBigTable(benchmark::State& state)
{
    Env env;
    auto t = env.Table(QStringLiteral("LstStd.DB"), QStringLiteral("DatumZeitStdLeistNr"));
    for (auto _ : state) {
        t->Refresh(); // forgets the cached count
        benchmark::DoNotOptimize(t->RecordCount());
    }
}
BENCHMARK(BM_RecordCountBigTable)->Unit(benchmark::kMillisecond);

void BM_RecNoJumpIn100000Rows(benchmark::State& state)
{
    Env env;
    auto t = env.Table(QStringLiteral("LstStd.DB"), QStringLiteral("DatumZeitStdLeistNr"));
    t->SetRange({EncodeDate(2003, 1, 1)}, {EncodeDate(2003, 1, 1) + 411}); // about 100,000 rows
    QRandomGenerator rnd(5);
    for (auto _ : state) {
        t->SetRecNo(1 + static_cast<int>(rnd.bounded(100000)));
        benchmark::DoNotOptimize(t->RecNo());
    }
    state.counters["rows"] = t->RecordCount();
}
BENCHMARK(BM_RecNoJumpIn100000Rows)->Unit(benchmark::kMillisecond);

void BM_Next1000Rows(benchmark::State& state)
{
    Env env;
    auto t = env.Table(QStringLiteral("LstStd.DB"), QStringLiteral("DatumZeitStdLeistNr"));
    for (auto _ : state) {
        t->FindNearest({EncodeDate(2008, 1, 1)});
        for (int i = 0; i < 1000; ++i) t->Next();
    }
}
BENCHMARK(BM_Next1000Rows)->Unit(benchmark::kMicrosecond);

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    g_dir = Prepare();
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
