// Speed of invoicing on ten years of a busy hotel, measured through the invoice data modules as
// the invoice editor uses them: the hotel made afresh by the setup routine and filled (the same
// data as hotel_bench_db), then one long booking added: a group of 20 rooms staying 14 nights
// with 600 booked services, 620 positions in all. Timed are its final invoice as the editor makes
// it (the new row, the telephone charges, the unbilled sources read, then the invoice stored in
// one transaction with its positions, billed marks and totals), a recalculation of its totals, and
// the invoice, with two guests in each room, rendered to PDF. Every result is checked; a wrong one prints "WRONG RESULT" and the
// program exits with 1. A figure beyond its target is reported, not failed.
//
//   hotel_bench_rechnung [--small] [--dir PARENT] [--server CONNINFO]
//
// --small   a hundredth of the hotel, 2 rooms and 60 services, fewer repetitions (the smoke run)
// --server  the hotel moved onto a fresh database of that PostgreSQL server (README)
#include "BenchInvoiceModules.h"
#include "BenchSupport.h"
#include "RechnungLayout.h"

#include "ConfigStatus.h"
#include "DBTables.h"
#include "DMBuchungen.h"
#include "DMRechDruck.h"
#include "DMRechnung.h"
#include "Datenbank.h"
#include "Dialogs.h"
#include "DruckManager.h"
#include "HotelSettings.h"
#include "ReportDocument.h"
#include "ReportJob.h"
#include "SqlEngine.h"
#include "TelGebLink.h"

#include <QElapsedTimer>
#include <QFileInfo>
#include <QGuiApplication>
#include <QTemporaryDir>

#include <cmath>
#include <ctime>
#include <cstdio>
#include <functional>
#include <tuple>

namespace {

using namespace bench;

struct GroupSizes {
    int rooms = 20;
    int nights = 14;
    int services = 600; // half standard, half additional
    int builds = 15;
    int recalcs = 200;
    int pdfs = 10;
};

// The long booking as written: its numbers and what its final invoice must come to.
struct Group {
    int buchNr = 0;
    int kndNr = 0;
    int positions = 0;
    double total = 0; // gross, all prices gross
};

// A travel agency's group in a wing of its own (rooms 2001 on, so that no stay of the ten years
// meets it): 80 a night and 15 a person (2 persons) in and out of season, the services spread
// over the rooms, standard ones (breakfast, 12.50) and additional ones (drinks, 3.80), nothing
// billed yet; the running numbers go on after the rows made here. One transaction.
Group AddLongBooking(TDatabase& db, const HotelModel& m, const GroupSizes& s)
{
    Group g;
    g.kndNr = int(m.customers.size()) + 1;
    g.buchNr = int(m.bookings.size()) + 1;
    g.positions = s.rooms + s.services;
    const int firstStd = int(m.services.size()) + 1;
    int stdCount = 0, zusCount = 0;
    const TDateTime von = EncodeDateTime(2026, 5, 4, 14, 0, 0, 0);
    const TDateTime bis = EncodeDateTime(2026, 5, 4 + s.nights, 10, 0, 0, 0);
    db.StartTransaction();
    try {
        db.ExecSQL("insert into \"KUNDE.DB\" (\"Nummer\", \"Name\", \"Vorname\", \"Strasse\", \"Plz.\", \"Ort\", \"Land\") "
                   "values (:n, 'Reisebüro Nord', '', 'Hafenweg 3', '20095', 'Hamburg', 'DE')",
                   {{"n", g.kndNr}});
        db.ExecSQL("insert into \"Zusleist.DB\" (\"Nummer\", \"Typ\", \"Bezeichnung\", \"Rabattfähig\") values (1, 'SONST', 'Getränke', 0)");
        db.ExecSQL("insert into \"BUCHUNG.DB\" (\"Nummer\", \"Knd-Nr.\", \"Anzahlung\", \"Abgerechnet\", \"Angetreten\") "
                   "values (:b, :k, 500, 0, 1)",
                   {{"b", g.buchNr}, {"k", g.kndNr}});
        for (int r = 1; r <= s.rooms; ++r) {
            db.ExecSQL("insert into \"ZIMMER.DB\" (\"Nummer\", \"Bezeichnung\", \"Typ\", \"Etage\", \"Personen\", \"Aktiv\", "
                       "\"Normalpreis\", \"Saisonpreis\", \"Normalpreis p.P.\", \"Saisonpreis p.P.\", \"Abrechnungsart\", "
                       "\"StKz\", \"Netto\") values (:n, :t, 'DZ', 20, 2, 1, 80, 80, 15, 15, 1, 2, 0)",
                       {{"n", 2000 + r}, {"t", QStringLiteral("Gruppenhaus %1").arg(r)}});
            db.ExecSQL("insert into \"BELEGUNG.DB\" (\"Buch-Nr.\", \"Knd-Nr.\", \"Zimmer-Nr.\", \"Belegt von\", \"Belegt bis\", "
                       "\"Personenzahl\", \"Abgerechnet\", \"Checked_In\") values (:b, :k, :z, :von, :bis, 2, 0, 1)",
                       {{"b", g.buchNr}, {"k", g.kndNr}, {"z", 2000 + r}, {"von", DateTimeToIso(von)}, {"bis", DateTimeToIso(bis)}});
            g.total += s.nights * (80 + 2 * 15);
        }
        for (int i = 1; i <= s.services; ++i) {
            const bool standard = i % 2 == 1;
            const double summe = standard ? 12.5 : 3.8;
            const int nummer = standard ? firstStd + stdCount++ : 1 + zusCount++;
            db.ExecSQL(QString("insert into \"%1\" (\"Nummer\", \"Buch-Nr.\", \"Knd-Nr.\", \"Zimmer-Nr.\", \"Datum/Zeit\", "
                               "\"%2\", \"Anzahl\", \"Summe\", \"Bezeichnung\", \"Abgerechnet\", \"%3\", \"Netto\") "
                               "values (:n, :b, :k, :z, :d, 1, 1, :s, :t, 0, 1, 0)")
                           .arg(standard ? "LstStd.DB" : "LstZus.DB", standard ? "Std-Leistung-Nr." : "Zus-Leistung-Nr.",
                                standard ? "StKZ" : "STKZ"),
                       {{"n", nummer}, {"b", g.buchNr}, {"k", g.kndNr}, {"z", 2001 + i % s.rooms},
                        {"d", DateTimeToIso(von + 1 + (i % s.nights))}, {"s", summe},
                        {"t", standard ? QStringLiteral("Frühstück") : QStringLiteral("Getränke")}});
            g.total += summe;
        }
        const std::pair<const char*, int> ranges[] = {
            {"KUNDE.DB", g.kndNr}, {"BUCHUNG.DB", g.buchNr}, {"LSTSTD.DB", firstStd + stdCount - 1}, {"LSTZUS.DB", zusCount}};
        for (const auto& [table, last] : ranges)
            db.ExecSQL("update \"Nummern.db\" set \"AktValue\" = :n where \"Tablename\" = :t", {{"n", last}, {"t", QString::fromLatin1(table)}});
        db.Commit();
    } catch (...) {
        db.Rollback();
        throw;
    }
    return g;
}

// CPU time of this thread in nanoseconds: on a loaded machine the wall time waits for a processor too.
double ThreadCpuNs()
{
    timespec t {};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return double(t.tv_sec) * 1e9 + double(t.tv_nsec);
}

// The wall time of work; its CPU time is added to *cpu when given.
double Elapsed(const std::function<void()>& work, std::vector<double>* cpu = nullptr)
{
    const double cpu0 = ThreadCpuNs();
    QElapsedTimer timer;
    timer.start();
    work();
    const double ns = static_cast<double>(timer.nsecsElapsed());
    if (cpu)
        cpu->push_back(ThreadCpuNs() - cpu0);
    return ns;
}

qint64 Scalar(const QString& sql, const QVariantMap& params)
{
    TQuery q;
    q.SetDatabaseName(QStringLiteral("dbHotel"));
    q.SQL().SetText(sql);
    for (auto it = params.cbegin(); it != params.cend(); ++it)
        q.ParamByName(it.key()).Value = it.value();
    q.Open();
    return q.Fields(0)->AsLargeInt();
}

class Bench {
public:
    Bench(const Group& group, const GroupSizes& sizes, const QString& folder) : g(group), s(sizes), m_folder(folder) {}

    int Run()
    {
        Say(QStringLiteral("the long booking: number %1, %2 rooms for %3 nights, %4 services; %5 positions, %6 gross")
                .arg(g.buchNr).arg(s.rooms).arg(s.nights).arg(s.services).arg(g.positions).arg(g.total, 0, 'f', 2));
        HotelSettings.NettoPreise = false;
        if (!DMBuchung->tbBuchung->Locate(QStringLiteral("Nummer"), g.buchNr)) // as the new-invoice dialog leaves it
            return Wrong(QStringLiteral("the long booking is not found"));
        const int rnr = FinalInvoice();
        if (rnr == 0)
            return m_wrong;
        RecalcFigure();
        DMRech->SaveRechnung(DMBuchung->tbBuchung, false); // as the editor's OK: the booking is billed already
        PdfFigure(rnr);
        return m_wrong;
    }

private:
    int Wrong(const QString& what)
    {
        ++m_wrong;
        Say(QStringLiteral("WRONG RESULT: %1").arg(what));
        return m_wrong;
    }

    // Unbilled occupancies and services of the long booking.
    qint64 Unbilled() const
    {
        const QVariantMap b{{QStringLiteral("b"), g.buchNr}};
        qint64 n = 0;
        for (const char* table : {"BELEGUNG.DB", "LstStd.DB", "LstZus.DB"})
            n += Scalar(QStringLiteral("select count(*) from \"%1\" where \"Buch-Nr.\" = :b and "
                                       "(\"Abgerechnet\" is null or \"Abgerechnet\" = 0)")
                            .arg(QString::fromLatin1(table)),
                        b);
        return n;
    }
    bool BookingBilled() const
    {
        return Scalar(QStringLiteral("select count(*) from \"BUCHUNG.DB\" where \"Nummer\" = :b and \"Abgerechnet\" = 1"),
                      {{QStringLiteral("b"), g.buchNr}})
               == 1;
    }

    // The final invoice as TdlgEditRechnung::CreateNewRechnung makes it; its number.
    int MakeFinalInvoice()
    {
        TTable* rechnung = DMRech->tbRechnung;
        const auto field = [rechnung](const char* name) { return rechnung->FieldByName(QString::fromUtf8(name)); };
        rechnung->Insert();
        field("Buch-Nr.")->SetAsInteger(g.buchNr);
        field("Knd-Nr.")->SetAsInteger(g.kndNr);
        field("Zahlungsart")->SetAsInteger(0);
        field("Bezahlt")->SetAsBoolean(true);
        field("Bezahlt am")->SetAsDateTime(Date());
        field("Gedruckt")->SetAsBoolean(false);
        TelGeb()->ImportGebuehren();
        field("Anzahlung")->SetValue(DMBuchung->tbBuchung->FieldByName(QStringLiteral("Anzahlung"))->Value());
        const TRechnungsQuellen sources = DMRech->UnbilledSources(0, 0, 0);
        m_billed = false;
        if (!DMRech->CreateRechnung(0, sources, [&] {
                TTable* kunde = DMRech->tbKunde;
                for (const auto& [from, to] : {std::pair{"Name", "Name1"}, {"Strasse", "Strasse"}, {"Plz.", "Plz."}, {"Ort", "Ort"}})
                    field(to)->SetValue(kunde->FieldByName(QString::fromUtf8(from))->Value());
            }, &m_billed))
            return 0;
        return field("Nummer")->AsInteger();
    }

    int FinalInvoice()
    {
        const QString figure = QStringLiteral("final invoice of %1 positions").arg(g.positions);
        std::vector<double> times, cpu, exchanges;
        double first = -1;
        int rnr = 0;
        const SqlEngine* engine = DMRech->tbRechnung->Database()->Engine();
        for (int run = 0; run < s.builds; ++run) {
            const qint64 exchanges0 = engine->ExchangesTaken();
            if (qEnvironmentVariableIsSet("HOTEL_PG_TRACE"))
                std::fprintf(stderr, "--- final invoice, run %d\n", run + 1);
            const double ns = Elapsed([&] { rnr = MakeFinalInvoice(); }, &cpu);
            if (qEnvironmentVariableIsSet("HOTEL_PG_TRACE"))
                std::fprintf(stderr, "--- end of run %d\n", run + 1);
            exchanges.push_back(double(engine->ExchangesTaken() - exchanges0));
            times.push_back(ns);
            if (run == 0)
                first = ns;
            // the result, not timed
            TTable* rechnung = DMRech->tbRechnung;
            const double brutto = rechnung->FieldByName(QStringLiteral("Summe-Brutto"))->AsFloat();
            const qint64 positions = Scalar(QStringLiteral("select count(*) from \"RechDet.db\" where \"RNr\" = :r"), {{QStringLiteral("r"), rnr}});
            const double summe = double(Scalar(QStringLiteral("select round(sum(\"Summe\") * 100) from \"RechDet.db\" where \"RNr\" = :r"),
                                               {{QStringLiteral("r"), rnr}})) / 100;
            if (rnr == 0 || positions != g.positions || std::fabs(brutto - g.total) > 0.005 || std::fabs(summe - g.total) > 0.005
                || !m_billed || !BookingBilled() || Unbilled() != 0) {
                Wrong(QStringLiteral("%1: invoice %2 with %3 positions summing to %4, total %5, booking billed %6, %7 sources "
                                     "unbilled; expected %8 positions and %9, everything billed")
                          .arg(figure).arg(rnr).arg(positions).arg(summe).arg(brutto).arg(m_billed).arg(Unbilled())
                          .arg(g.positions).arg(g.total));
                return 0;
            }
            if (run + 1 == s.builds)
                break;
            // withdrawn as the editor's "Abbrechen" does (not timed): everything open again
            DMRech->WithdrawRechnung(m_billed);
            if (BookingBilled() || Unbilled() != g.positions || Scalar(QStringLiteral("select count(*) from \"RechDet.db\" where \"RNr\" = :r"),
                                                                           {{QStringLiteral("r"), rnr}}) != 0) {
                Wrong(QStringLiteral("%1: the withdrawn invoice %2 left positions or billed marks").arg(figure).arg(rnr));
                return 0;
            }
        }
        FigureLine(figure,
                   QStringLiteral("as the invoice editor makes a new final invoice: the row inserted, telephone charges, "
                                  "TDMRech::UnbilledSources, TDMRech::CreateRechnung (number, address, positions, billed marks, "
                                  "booking billed, totals, one transaction); withdrawn again after each run (not timed); "
                                  "the first call of the process beside the median of all; CPU time of the thread: median %1; "
                                  "exchanges with the database server per invoice (round trips): median %2")
                       .arg(FormatDuration(Summarise(cpu).median))
                       .arg(Summarise(exchanges).median, 0, 'f', 0),
                   first, Summarise(times), 50e6, QStringLiteral("< 50 ms"));
        return rnr;
    }

    void RecalcFigure()
    {
        TTable* rechnung = DMRech->tbRechnung;
        const double saldo = rechnung->FieldByName(QStringLiteral("Saldo"))->AsFloat();
        std::vector<double> times;
        double first = -1;
        for (int run = 0; run < s.recalcs; ++run) {
            const double ns = Elapsed([] { DMRech->Recalc(); });
            times.push_back(ns);
            if (run == 0)
                first = ns;
        }
        if (rechnung->FieldByName(QStringLiteral("Saldo"))->AsFloat() != saldo)
            Wrong(QStringLiteral("the totals changed on recalculation"));
        FigureLine(QStringLiteral("Recalc of %1 positions").arg(g.positions),
                   QStringLiteral("warm, the totals of the invoice just made computed again (TDMRech::Recalc); first call "
                                  "beside the median"),
                   first, Summarise(times), 5e6, QStringLiteral("< 5 ms"));
    }

    // Two guests in each room of the long booking, registered as the front desk does for a group
    // (one transaction, the running number goes on after them); the guest list each room prints.
    QStringList AddGuests() const
    {
        TDatabase* db = DMRechnungDruck->quRechnung->Database();
        const qint64 last = Scalar(QStringLiteral("select coalesce(max(\"Person-Nr.\"), 0) from \"WOHNT.DB\""), {});
        QStringList lists;
        db->StartTransaction();
        try {
            for (int r = 1; r <= s.rooms; ++r) {
                const QString name = QStringLiteral("G%1").arg(2000 + r);
                for (const auto& [person, vorname, anrede] : {std::tuple{2 * r - 1, "Bert", "HR"}, {2 * r, "Anna", "FR"}})
                    db->ExecSQL("insert into \"WOHNT.DB\" (\"Buch-Nr.\", \"Knd-Nr.\", \"Zimmer-Nr.\", \"Person-Nr.\", \"Name\", "
                                "\"Vorname\", \"Anrede\") values (:b, :k, :z, :p, :n, :v, :a)",
                                {{"b", g.buchNr}, {"k", g.kndNr}, {"z", 2000 + r}, {"p", last + person}, {"n", name},
                                 {"v", QString::fromLatin1(vorname)}, {"a", QString::fromLatin1(anrede)}});
                lists << QStringLiteral("Herr Bert %1; Frau Anna %1").arg(name);
            }
            db->ExecSQL("update \"Nummern.db\" set \"AktValue\" = :n where \"Tablename\" = 'WOHNT.DB'",
                        {{"n", last + 2 * s.rooms}});
            db->Commit();
        } catch (...) {
            db->Rollback();
            throw;
        }
        return lists;
    }

    // the invoice as PDF through the print data module (the shipped template when present)
    void PdfFigure(int rnr)
    {
        const QString shipped = QStringLiteral(HOTEL_REPORTS_DIR) + QStringLiteral("/Rechnung.lst");
        const bool useShipped = QFileInfo::exists(shipped);
        const QString pdf = m_folder + QStringLiteral("/rechnung.pdf");
        const QStringList guestLists = AddGuests();
        int pages = 0;
        ReportDocument printed;
        TDMDruck::ShowReportDialog() = [&](const QString&, const QString&, const QString&, const QString&, ReportJob& LL) {
            if (useShipped)
                LL.load(shipped);
            else
                LL.setLayout(rechnung_layout::invoiceLayout(), m_folder + QStringLiteral("/Rechnung.lst"));
            const ReportDocument doc = LL.run();
            pages = doc.pageCount();
            doc.writePdf(pdf);
            printed = doc;
        };
        std::vector<double> times, exchanges;
        double first = -1;
        const SqlEngine* engine = DMRechnungDruck->quRechnung->Database()->Engine();
        for (int run = 0; run < s.pdfs; ++run) {
            const qint64 exchanges0 = engine->ExchangesTaken();
            const double ns = Elapsed([&] { DMRechnungDruck->PrintRechnung(rnr); });
            exchanges.push_back(double(engine->ExchangesTaken() - exchanges0));
            times.push_back(ns);
            if (run == 0)
                first = ns;
        }
        if (pages < 1 || QFileInfo(pdf).size() == 0)
            Wrong(QStringLiteral("no PDF written"));
        QString texts;
        for (const ReportPage& page : printed.pages)
            for (const ReportDrawItem& item : page.items)
                texts += item.text + QLatin1Char('\n');
        for (const QString& list : guestLists)
            if (useShipped && !texts.contains(QStringLiteral("Gäste: ") + list))
                Wrong(QStringLiteral("the invoice PDF does not print the guests \"%1\"").arg(list));
        FigureLine(QStringLiteral("invoice PDF (%1, %2 pages)")
                       .arg(useShipped ? QStringLiteral("shipped template") : QStringLiteral("plain layout"))
                       .arg(pages),
                   QStringLiteral("warm, TDMRechnungDruck::PrintRechnung: rows read, laid out with the guests of each room, "
                                  "written as PDF; first call beside the median; exchanges with the database server per print (round trips): median %1")
                       .arg(Summarise(exchanges).median, 0, 'f', 0),
                   first, Summarise(times), 300e6, QStringLiteral("< 300 ms"));
    }

    const Group g;
    const GroupSizes s;
    QString m_folder;
    int m_wrong = 0;
    bool m_billed = false;
};

} // namespace

int main(int argc, char** argv)
{
    Options options;
    const std::unique_ptr<QTemporaryDir> run = StartRun(argc, argv, options);
    if (!run)
        return 2;
    QGuiApplication app(argc, argv); // the PDF lays out text with fonts
    QStringList messages;
    SetMessageHandler(RecordingMessages(&messages));
    GroupSizes s;
    if (options.small) {
        s.rooms = 2;
        s.services = 60;
        s.builds = 3;
        s.recalcs = 10;
        s.pdfs = 2;
    }
    return RunOnHotel(run->path(), options.small, 2012, {}, [&](const HotelModel& model, TDatabase& db) {
        const Group group = AddLongBooking(db, model, s);
        db.Close(); // the data modules open "dbHotel" themselves
        int wrong = 0;
        try {
            OpenInvoiceModules(db.Directory());
            Say(QStringLiteral("invoice benchmark; %1").arg(MachineLoad()));
            wrong = Bench(group, s, run->path()).Run();
        } catch (...) {
            CloseInvoiceModules();
            throw;
        }
        CloseInvoiceModules();
        if (!messages.isEmpty()) {
            ++wrong;
            Say(QStringLiteral("WRONG RESULT: %1 message boxes came up").arg(messages.size()));
        }
        return wrong;
    });
}
