// Speed of the invoice overview over 100,000 invoices: the window opened as the main window
// opens it (table opened, placement attached, sort combo filled, "Datum (absteigend)" set,
// the filter dialog shown and answered "Abbrechen", the grid's first screen read and
// painted), on a data directory that the setup routine made afresh. Each opening is checked:
// the number of rows, the first and the last row. A wrong one prints "WRONG RESULT" and the
// program exits with 1. A figure beyond its target is reported, not failed.
//
//   hotel_bench_rechuebersicht [--small] [--dir PARENT]
//
// --small   1,000 invoices, fewer repetitions (the smoke run of the tests)
#include "BenchInvoiceModules.h"
#include "BenchSupport.h"

#include "DBGrid.h"
#include "Dialogs.h"
#include "RechUebersicht.h"
#include "UserVerw.h"

#include <QApplication>
#include <QDialog>
#include <QElapsedTimer>
#include <QTimer>

#include <vector>

namespace {

using namespace bench;

constexpr int kKunden = 5000;

// Invoice i (1-based) is made on day i / 40 after 1.1.2016 at a time from its number, so
// that the newest has the highest number and no two share a moment.
TDateTime InvoiceDate(int i)
{
    return EncodeDateTime(2016, 1, 1, 0, 0, 0, 0) + i / 40 + (i % 40) * 0.02 + 0.001;
}

void FillInvoices(TDatabase& db, int invoices)
{
    db.StartTransaction();
    try {
        for (int k = 1; k <= kKunden; ++k)
            db.ExecSQL(QStringLiteral("insert into \"KUNDE.DB\" (\"Nummer\", \"Name\", \"Vorname\") values (:n, :name, 'Anna')"),
                       {{QStringLiteral("n"), k}, {QStringLiteral("name"), QStringLiteral("Kunde %1").arg(k)}});
        for (int i = 1; i <= invoices; ++i) {
            const double brutto = 100 + i % 900 + 0.5;
            db.ExecSQL(QStringLiteral("insert into \"Rechnung.DB\" (\"Nummer\", \"Buch-Nr.\", \"Knd-Nr.\", \"Datum\", "
                                      "\"Bezahlt\", \"Zahlungsart\", \"Name1\", \"Summe-Netto\", \"Summe-Brutto\", "
                                      "\"Summe-MwSt\", \"Summe-Rabatt\", \"Saldo\") "
                                      "values (:n, :n, :k, :d, :b, :z, :name, :netto, :brutto, :mwst, 0, :brutto)"),
                       {{QStringLiteral("n"), i}, {QStringLiteral("k"), 1 + i % kKunden},
                        {QStringLiteral("d"), DateTimeToIso(InvoiceDate(i))}, {QStringLiteral("b"), i % 3 == 0 ? 1 : 0},
                        {QStringLiteral("z"), i % 4}, {QStringLiteral("name"), QStringLiteral("Kunde %1").arg(1 + i % kKunden)},
                        {QStringLiteral("netto"), brutto / 1.19}, {QStringLiteral("brutto"), brutto},
                        {QStringLiteral("mwst"), brutto - brutto / 1.19}});
        }
        db.Commit();
    } catch (...) {
        db.Rollback();
        throw;
    }
}

} // namespace

int main(int argc, char** argv)
{
    Options options;
    const std::unique_ptr<QTemporaryDir> run = StartRun(argc, argv, options);
    if (!run)
        return 2;
    QApplication app(argc, argv);
    SetMessageHandler([](const MessageRequest& r) {
        Say(QStringLiteral("message: ") + r.text);
        return static_cast<int>(mrOk);
    });
    const int invoices = options.small ? 1000 : 100000;
    const int opens = options.small ? 3 : 15;
    Say(QStringLiteral("Invoice overview benchmark: %1 invoices, %2 customers; %3").arg(Count(invoices), Count(kKunden), MachineLoad()));

    const QString dir = MakeDataDir(run->path());
    if (dir.isEmpty())
        return 1;
    FillDataDir(dir, [&](TDatabase& db) { FillInvoices(db, invoices); });
    int rc = 0;
    try {
        OpenInvoiceModules(dir);
        DM->UserVerwaltung->CurrentUser = DM->UserVerwaltung->Users.FindUser(QStringLiteral("ADMIN"));
        Say(QStringLiteral("method: wall time from creating the window to its first paint with the list read (table opened, "
                           "placement, sort combo, \"Datum (absteigend)\", filter dialog shown and answered \"Abbrechen\", "
                           "grid's first screen), warm, %1 runs, window freed between runs (not timed); target < 150 ms")
                .arg(opens));
        std::vector<double> times;
        for (int n = 0; n < opens; ++n) {
            QElapsedTimer timer;
            bool answered = false;
            // the dialog is answered as soon as its own event loop runs
            QTimer answer;
            QObject::connect(&answer, &QTimer::timeout, [&] {
                if (auto* dlg = qobject_cast<QDialog*>(QApplication::activeModalWidget())) {
                    answered = true;
                    dlg->reject();
                }
            });
            answer.start(0);
            timer.start();
            auto window = std::make_unique<TfrmRechUebersicht>(nullptr);
            window->resize(1000, 600);
            window->show();
            while (!answered)
                QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
            window->repaint();
            const double ns = double(timer.nsecsElapsed());
            answer.stop();
            times.push_back(ns);

            // the result, not timed: every invoice listed, newest first
            auto* grid = window->findChild<TDBGrid*>(QStringLiteral("grdRechnung"));
            QAbstractItemModel* model = grid->model();
            const int rows = window->tbRechnung->RecordCount();
            const int first = model->index(0, 0).data().toInt();
            const int last = model->index(model->rowCount() - 1, 0).data().toInt();
            if (rows != invoices || model->rowCount() != invoices || first != invoices || last != 1) {
                Say(QStringLiteral("WRONG RESULT: %1 rows (grid %2), first %3, last %4; expected %5 rows from %5 down to 1")
                        .arg(rows).arg(model->rowCount()).arg(first).arg(last).arg(invoices));
                rc = 1;
            }
        }
        const Summary s = Summarise(times);
        Say(QStringLiteral("overview of %1 invoices opened: median %2, mean %3, min %4, max %5 over %6 runs; target < 150 ms: %7")
                .arg(Count(invoices))
                .arg(FormatDuration(s.median), FormatDuration(s.mean), FormatDuration(s.min), FormatDuration(s.max))
                .arg(s.count)
                .arg(s.median <= 150e6 ? QStringLiteral("met") : QStringLiteral("MISSED")));
    } catch (const std::exception& e) {
        Say(QStringLiteral("FAILED: ") + ExceptionText(e));
        rc = 1;
    }
    CloseInvoiceModules();
    return rc;
}
