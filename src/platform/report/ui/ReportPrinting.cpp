/*
 * Drives printing of laid-out documents. ExecPrintDialog shows the Qt print dialog unless a
 * handler set through SetPrintDialogHandler answers instead. PrintDocument picks pages by the
 * printer's ranges and paints them. PrintJobDocument surrounds that with the printer and copies
 * from the request or the job's kept defaults, and stores the choice afterwards. RunReportJob lays
 * a job out under a progress dialog, and PrintReportJob chains the two, turning a cancel into
 * false.
 */
#include "ReportPrinting.h"

#include "Dialogs.h"
#include "Exceptions.h"
#include "ReportError.h"

#include <QPageRanges>
#include <QPrintDialog>
#include <QPrinter>
#include <QPrinterInfo>
#include <QProgressDialog>

namespace {

// One function-local static handler is shared by every caller and built on first use.
PrintDialogHandler& printDialogHandler()
{
    static PrintDialogHandler handler;
    return handler;
}

} // namespace

bool ExecPrintDialog(QWidget* parent, QPrinter& printer, int pageCount)
{
    // A non-empty handler replaces the dialog entirely and decides alone whether printing goes on.
    if (printDialogHandler())
        return printDialogHandler()(printer, pageCount);
    QPrintDialog dialog(&printer, parent);
    dialog.setMinMax(1, std::max(1, pageCount));
    dialog.setOption(QAbstractPrintDialog::PrintPageRange, true);
    return dialog.exec() == QDialog::Accepted;
}

void SetPrintDialogHandler(PrintDialogHandler handler)
{
    printDialogHandler() = std::move(handler);
}

bool PrintDocument(const ReportDocument& document, QPrinter& printer)
{
    printer.setFullPage(true);  // the layout's margins are measured from the paper's edge
    QList<int> pages;
    const QPageRanges ranges = printer.pageRanges();
    // Ranges are 1-based: a range of 2–3 on a five-page document selects the indices 1 and 2.
    for (int i = 0; i < document.pageCount(); ++i)
        if (ranges.isEmpty() || ranges.contains(i + 1))
            pages.append(i);
    // An empty document, or a range past its end such as 7–9 of 5 pages, prints nothing and gives
    // false.
    if (pages.isEmpty())
        return false;
    // Printers that cannot make copies themselves (PDF output among them) get them drawn.
    const int copies = printer.supportsMultipleCopies() ? 1 : printer.copyCount();
    return document.paint(printer, pages, copies);
}

bool PrintJobDocument(QWidget* parent, const ReportJob& job, const ReportDocument& document, const ReportPrintRequest& request)
{
    QPrinter printer(QPrinter::HighResolution);
    ReportJob::PrinterDefaults kept;
    job.loadPrinterDefaults(kept);
    const QString name = request.printer.isEmpty() ? kept.printer : request.printer;
    // A kept name whose printer is no longer installed is ignored, and the system default printer
    // stays.
    if (!name.isEmpty() && QPrinterInfo::availablePrinterNames().contains(name))
        printer.setPrinterName(name);
    printer.setCopyCount(request.copies > 0 ? request.copies : kept.copies);
    printer.setDocName(document.title);
    // With showDialog false, the request's or the kept settings print directly.
    if (request.showDialog && !ExecPrintDialog(parent, printer, document.pageCount()))
        return false;
    if (!PrintDocument(document, printer)) {
        MessageDlg(QStringLiteral("Der Report \"%1\" konnte nicht gedruckt werden.").arg(document.title), mtError, mbOK);
        return false;
    }
    try {
        // Stores what the printer finally used, including any change the user made in the dialog.
        job.savePrinterDefaults({printer.printerName(), printer.copyCount()});
    } catch (const EReportError& e) {
        // The pages are printed; only the choice of printer is not kept.
        MessageDlg(e.Message(), mtWarning, mbOK);
    }
    return true;
}

ReportDocument RunReportJob(QWidget* parent, ReportJob& job)
{
    QProgressDialog progress(QStringLiteral("Der Report wird erstellt ..."), QStringLiteral("Abbrechen"), 0, 100, parent);
    progress.setWindowTitle(QStringLiteral("Report"));
    progress.setWindowModality(Qt::WindowModal);
    progress.setMinimumDuration(500);
    ReportJob::ProgressHandler own = job.progressHandler();
    job.setProgressHandler([&](int percentage) {
        // Kept below the maximum, at which QProgressDialog by default resets and hides itself
        // while the job is still running.
        progress.setValue(std::clamp(percentage, 0, 99));
        // Returns false once the user cancelled, or once the job's earlier handler answers false.
        return !progress.wasCanceled() && (!own || own(percentage));
    });
    // Puts the earlier handler back when the function leaves, also when run throws, so the job
    // never keeps the lambda referring to this local progress dialog.
    struct Restore {
        ReportJob& job;
        ReportJob::ProgressHandler handler;
        ~Restore() { job.setProgressHandler(std::move(handler)); }
    } restore{job, own};
    return job.run();
}

bool PrintReportJob(QWidget* parent, ReportJob& job, const ReportPrintRequest& request)
{
    try {
        return PrintJobDocument(parent, job, RunReportJob(parent, job), request);
    } catch (const EAbort&) {
        return false;
    }
}
