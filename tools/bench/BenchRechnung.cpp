// Speed of invoicing, measured through the invoice data modules as the editor uses them,
// on a data directory that the setup routine made afresh: the final invoice of a group
// of 20 rooms staying 14 nights with 600 booked services (positions built, sources
// marked, totals), a recalculation of its totals, and the invoice rendered to PDF. Every
// result is checked; a wrong one prints "WRONG RESULT" and the program exits with 1.
// A figure beyond its target is reported, not failed.
//
//   hotel_bench_rechnung [--small] [--dir PARENT]
//
// --small   2 rooms and 60 services, fewer repetitions (the smoke run of the tests)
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

#include <QGuiApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QThread>

#include <cmath>
#include <cstdio>
#include <functional>

namespace {

using namespace bench;

struct GroupSizes {
    int rooms = 20;
    int nights = 14;
    int services = 600;
    int builds = 15;
    int recalcs = 200;
    int pdfs = 10;
};

// 20 rooms at 80 a night and 15 a person (2 persons), one booking holding all of them for
// the nights given, and the services spread over the rooms: half standard (12.50, key 1),
// half additional (3.80, key 1), all gross; the hotel prices gross.
double FillHotel(TDatabase& db, const GroupSizes& s)
{
    db.StartTransaction();
    db.ExecSQL("insert into \"KUNDE.DB\" (\"Nummer\", \"Name\", \"Vorname\", \"Strasse\", \"Plz.\", \"Ort\", \"Land\") "
               "values (1, 'Reisebüro Nord', '', 'Hafenweg 3', '20095', 'Hamburg', 'DE')");
    db.ExecSQL("insert into \"Stdleist.DB\" (\"Nummer\", \"Bezeichnung\", \"Rabattfähig\") values (1, 'Frühstück', 1)");
    db.ExecSQL("insert into \"Zusleist.DB\" (\"Nummer\", \"Typ\", \"Bezeichnung\", \"Rabattfähig\") values (1, 'SONST', 'Getränke', 0)");
    db.ExecSQL("insert into \"BUCHUNG.DB\" (\"Nummer\", \"Knd-Nr.\", \"Anzahlung\", \"Abgerechnet\") values (1, 1, 500, 0)");
    const TDateTime von = EncodeDateTime(2026, 5, 4, 14, 0, 0, 0);
    const TDateTime bis = EncodeDateTime(2026, 5, 4 + s.nights, 10, 0, 0, 0);
    double total = 0;
    for (int r = 1; r <= s.rooms; ++r) {
        db.ExecSQL("insert into \"ZIMMER.DB\" (\"Nummer\", \"Typ\", \"Personen\", \"Aktiv\", \"Normalpreis\", "
                   "\"Normalpreis p.P.\", \"Abrechnungsart\", \"StKz\", \"Netto\") values (:n, 'DZ', 2, 1, 80, 15, 1, 2, 0)",
                   {{"n", 100 + r}});
        db.ExecSQL("insert into \"BELEGUNG.DB\" (\"Buch-Nr.\", \"Knd-Nr.\", \"Zimmer-Nr.\", \"Belegt von\", \"Belegt bis\", "
                   "\"Personenzahl\", \"Abgerechnet\") values (1, 1, :z, :von, :bis, 2, 0)",
                   {{"z", 100 + r}, {"von", DateTimeToIso(von)}, {"bis", DateTimeToIso(bis)}});
        total += s.nights * (80 + 2 * 15);
    }
    for (int i = 1; i <= s.services; ++i) {
        const bool standard = i % 2 == 1;
        const double summe = standard ? 12.5 : 3.8;
        db.ExecSQL(QString("insert into \"%1\" (\"Nummer\", \"Buch-Nr.\", \"Knd-Nr.\", \"Zimmer-Nr.\", \"Datum/Zeit\", "
                           "\"%2\", \"Anzahl\", \"Summe\", \"Bezeichnung\", \"Abgerechnet\", \"%3\", \"Netto\") "
                           "values (:n, 1, 1, :z, :d, 1, 1, :s, :t, 0, 1, 0)")
                       .arg(standard ? "LstStd.DB" : "LstZus.DB", standard ? "Std-Leistung-Nr." : "Zus-Leistung-Nr.",
                            standard ? "StKZ" : "STKZ"),
                   {{"n", i}, {"z", 101 + i % s.rooms}, {"d", DateTimeToIso(von + 1 + (i % s.nights))}, {"s", summe},
                    {"t", standard ? QStringLiteral("Frühstück") : QStringLiteral("Getränke")}});
        total += summe;
    }
    // the running numbers continue after the rows made here
    db.ExecSQL("update \"Nummern.db\" set \"AktValue\" = 1 where \"Tablename\" = 'BUCHUNG.DB'");
    db.ExecSQL("update \"Nummern.db\" set \"AktValue\" = :n where \"Tablename\" in ('LSTSTD.DB', 'LSTZUS.DB')", {{"n", s.services}});
    db.Commit();
    return total;
}

double Elapsed(const std::function<void()>& work)
{
    QElapsedTimer timer;
    timer.start();
    work();
    return static_cast<double>(timer.nsecsElapsed());
}

void Report(const QString& what, const Summary& s, double targetMs)
{
    const bool within = s.median <= targetMs * 1e6;
    Say(QStringLiteral("%1: median %2, mean %3, min %4, max %5 over %6 runs; target < %7 ms: %8")
            .arg(what, FormatDuration(s.median), FormatDuration(s.mean), FormatDuration(s.min), FormatDuration(s.max))
            .arg(s.count)
            .arg(targetMs)
            .arg(within ? QStringLiteral("met") : QStringLiteral("MISSED")));
}

} // namespace

int main(int argc, char** argv)
{
    Options options;
    const std::unique_ptr<QTemporaryDir> run = StartRun(argc, argv, options);
    if (!run)
        return 2;
    const bool small = options.small;
    const QTemporaryDir& temp = *run;
    QGuiApplication app(argc, argv); // the PDF lays out text with fonts
    SetMessageHandler([](const MessageRequest& r) {
        Say(QStringLiteral("message: ") + r.text);
        return static_cast<int>(mrOk);
    });
    GroupSizes s;
    if (small) {
        s.rooms = 2;
        s.services = 60;
        s.builds = 3;
        s.recalcs = 10;
        s.pdfs = 2;
    }
    Say(QStringLiteral("Invoice benchmark: %1 rooms, %2 nights, %3 services; %4").arg(s.rooms).arg(s.nights).arg(s.services).arg(MachineLoad()));

    const QString dir = MakeDataDir(temp.path());
    if (dir.isEmpty())
        return 1;
    double expected = 0;
    FillDataDir(dir, [&](TDatabase& db) { expected = FillHotel(db, s); });
    int rc = 0;
    try {
        OpenInvoiceModules(dir);
        HotelSettings.NettoPreise = false;
        TTable* rechnung = DMRech->tbRechnung;
        const int positionen = s.rooms + s.services;

        // the final invoice, withdrawn again after each run (not timed)
        std::vector<double> builds;
        int rnr = 0;
        for (int run = 0; run < s.builds; ++run) {
            builds.push_back(Elapsed([&] {
                rechnung->Insert();
                rechnung->FieldByName(QStringLiteral("Buch-Nr."))->SetAsInteger(1);
                rechnung->FieldByName(QStringLiteral("Knd-Nr."))->SetAsInteger(1);
                rechnung->Post();
                rechnung->Edit();
                DMRech->AddPositions(0, 0, 0);
                DMRech->Recalc();
            }));
            rnr = rechnung->FieldByName(QStringLiteral("Nummer"))->AsInteger();
            const int made = DMRech->PositionCount();
            const double brutto = rechnung->FieldByName(QStringLiteral("Summe-Brutto"))->AsFloat();
            if (made != positionen || std::fabs(brutto - expected) > 0.005) {
                Say(QStringLiteral("WRONG RESULT: %1 positions, total %2; expected %3 and %4").arg(made).arg(brutto).arg(positionen).arg(expected));
                rc = 1;
            }
            if (run + 1 < s.builds)
                DMRech->WithdrawRechnung();
        }
        Report(QStringLiteral("final invoice of %1 positions built").arg(positionen), Summarise(builds), 50);

        std::vector<double> recalcs;
        const double saldo = rechnung->FieldByName(QStringLiteral("Saldo"))->AsFloat();
        for (int run = 0; run < s.recalcs; ++run)
            recalcs.push_back(Elapsed([] { DMRech->Recalc(); }));
        if (rechnung->FieldByName(QStringLiteral("Saldo"))->AsFloat() != saldo) {
            Say(QStringLiteral("WRONG RESULT: the totals changed on recalculation"));
            rc = 1;
        }
        Report(QStringLiteral("Recalc of %1 positions").arg(positionen), Summarise(recalcs), 5);
        DMRech->SaveRechnung(DMBuchung->tbBuchung, true);

        // the invoice as PDF through the print data module (the shipped template when present)
        const QString shipped = QStringLiteral(HOTEL_REPORTS_DIR) + QStringLiteral("/Rechnung.lst");
        const bool useShipped = QFileInfo::exists(shipped);
        const QString pdf = temp.path() + QStringLiteral("/rechnung.pdf");
        int pages = 0;
        TDMDruck::ShowReportDialog() = [&](const QString&, const QString&, const QString&, const QString&, ReportJob& LL) {
            if (useShipped)
                LL.load(shipped);
            else
                LL.setLayout(rechnung_layout::invoiceLayout(), temp.path() + QStringLiteral("/Rechnung.lst"));
            const ReportDocument doc = LL.run();
            pages = doc.pageCount();
            doc.writePdf(pdf);
        };
        std::vector<double> pdfs;
        for (int run = 0; run < s.pdfs; ++run)
            pdfs.push_back(Elapsed([&] { DMRechnungDruck->PrintRechnung(rnr); }));
        if (pages < 1 || QFileInfo(pdf).size() == 0) {
            Say(QStringLiteral("WRONG RESULT: no PDF written"));
            rc = 1;
        }
        Report(QStringLiteral("invoice PDF (%1, %2 pages)")
                   .arg(useShipped ? QStringLiteral("shipped template") : QStringLiteral("plain layout"))
                   .arg(pages),
               Summarise(pdfs), 300);
    } catch (const std::exception& e) {
        Say(QStringLiteral("FAILED: ") + ExceptionText(e));
        rc = 1;
    }
    CloseInvoiceModules();
    return rc;
}
