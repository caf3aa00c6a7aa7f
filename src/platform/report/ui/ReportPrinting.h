#pragma once
// Printing a laid-out report on a printer, with the print dialog behind a seam
// that tests replace, and the printer chosen for each report remembered.
#include "ReportDocument.h"
#include "ReportJob.h"

#include <QString>
#include <functional>

class QPrinter;
class QWidget;

// Shows the print dialog for a document of pageCount pages; true when the user
// chose to print. Tests answer it through SetPrintDialogHandler.
using PrintDialogHandler = std::function<bool(QPrinter& printer, int pageCount)>;
bool ExecPrintDialog(QWidget* parent, QPrinter& printer, int pageCount);
void SetPrintDialogHandler(PrintDialogHandler handler);  // empty restores the real dialog

// What the caller asks of one print: a printer and copies (empty / 0: the ones kept
// for the report) and whether the print dialog comes first.
struct ReportPrintRequest {
    QString printer;
    int copies = 0;
    bool showDialog = true;
};

// Prints the pages the printer's range selects (all when none is set). False when
// the printer cannot be painted on.
bool PrintDocument(const ReportDocument& document, QPrinter& printer);

// Lays the job's report out while a progress window (after a short wait) shows the
// rows' percentage and offers "Abbrechen"; a handler the job already has is still
// called. Raises EAbort when cancelled, EReportError when the report is faulty.
ReportDocument RunReportJob(QWidget* parent, ReportJob& job);

// Lays the job's report out (RunReportJob) and prints it (PrintJobDocument).
// False when cancelled or when printing failed.
bool PrintReportJob(QWidget* parent, ReportJob& job, const ReportPrintRequest& request);

// Prints a laid-out document of the job: printer and copies from the request or the
// job's kept defaults, the dialog when asked for, the choice kept for the report
// afterwards. False when the dialog was cancelled or printing failed.
bool PrintJobDocument(QWidget* parent, const ReportJob& job, const ReportDocument& document, const ReportPrintRequest& request);
