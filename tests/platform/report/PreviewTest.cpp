// The preview window and printing, on the offscreen platform: navigation, zoom,
// print through the scripted print dialog into a PDF, saving as PDF.
#include "Dialogs.h"
#include "NumberedList.h"
#include "ReportError.h"
#include "ReportJob.h"
#include "ReportPreview.h"
#include "ReportPrinting.h"
#include "TestSupport.h"

#include <QComboBox>
#include <QFile>
#include <QLabel>
#include <QProcess>
#include <QPrinter>
#include <QPushButton>
#include <QScrollArea>
#include <QSpinBox>
#include <QStandardPaths>
#include <QTest>
#include <gtest/gtest.h>

namespace {

// A document of `pages` pages, each showing "Seite n".
ReportDocument pagesDocument(int pages)
{
    // Every page holds one text item at the same place, so pages differ only in their number; the
    // PDF checks below count these texts.
    ReportDocument doc;
    doc.title = "Probe";
    for (int i = 0; i < pages; ++i) {
        ReportDrawItem text;
        text.rect = QRectF(20, 20, 100, 10);
        text.text = QStringLiteral("Seite %1").arg(i + 1);
        // i + 1 makes the text count from 1, so pagesDocument(3) prints "Seite 1" to "Seite 3".
        doc.pages.append(ReportPage{{text}});
    }
    return doc;
}

// Runs pdftotext with "-" as output so the text comes back on standard output, waiting up to 30 s;
// if the tool is not found the result is empty and the callers' contains and count checks fail.
QString pdfText(const QString& file)
{
    QProcess p;
    p.start(QStandardPaths::findExecutable("pdftotext"), {file, "-"});
    p.waitForFinished(30000);
    return QString::fromUtf8(p.readAllStandardOutput());
}

// Looks a control up by object name anywhere below w; if none is found it records a non-fatal
// failure naming the control, returns null and the test goes on.
template <typename T>
T* child(QWidget& w, const char* name)
{
    T* c = w.findChild<T*>(name);
    if (!c)
        ADD_FAILURE() << "no control " << name;
    return c;
}

// Installs the global print-dialog handler for one scope and resets it to an empty handler on
// destruction, so a scripted answer ends with its test even when an assertion returns early.
struct PrintDialogScript {
    explicit PrintDialogScript(PrintDialogHandler h) { SetPrintDialogHandler(std::move(h)); }
    ~PrintDialogScript() { SetPrintDialogHandler({}); }
};

TEST(ReportPreview, NavigatesAndZooms)
{
    ReportPreview preview(pagesDocument(3), nullptr);
    preview.resize(700, 800);
    preview.show();
    // The window title is "Vorschau: " followed by the document's title.
    EXPECT_EQ(preview.windowTitle(), "Vorschau: Probe");
    auto* first = child<QPushButton>(preview, "pbFirst");
    auto* next = child<QPushButton>(preview, "pbNext");
    auto* last = child<QPushButton>(preview, "pbLast");
    auto* page = child<QSpinBox>(preview, "sbPage");
    auto* image = child<QLabel>(preview, "lbPage");
    EXPECT_EQ(child<QLabel>(preview, "lbPageCount")->text(), "von 3");
    // On the first page the button to the first page is disabled.
    EXPECT_FALSE(first->isEnabled());
    ASSERT_FALSE(image->pixmap().isNull());

    QTest::mouseClick(next, Qt::LeftButton);
    // currentPage counts from 0 while the spin box shows page numbers from 1, so one step forward
    // gives 1 and 2.
    EXPECT_EQ(preview.currentPage(), 1);
    EXPECT_EQ(page->value(), 2);
    QTest::mouseClick(last, Qt::LeftButton);
    EXPECT_EQ(preview.currentPage(), 2);
    EXPECT_FALSE(next->isEnabled());
    // Setting the spin box by itself moves the preview: value 1 is page index 0.
    page->setValue(1);
    EXPECT_EQ(preview.currentPage(), 0);

    auto* zoom = child<QComboBox>(preview, "cbZoom");
    zoom->setCurrentIndex(zoom->findText("50 %"));
    // Width of the page picture at 50 %, streamed with the failure below.
    const int small = image->pixmap().width();
    zoom->setCurrentIndex(zoom->findText("100 %"));
    // Switching from 50 % to 100 % renders the page at twice the width.
    EXPECT_EQ(image->pixmap().width(), qRound(small * 2.0)) << small;
}

TEST(ReportPreview, PageWidthFollowsTheWindow)
{
    ReportPreview preview(pagesDocument(1), nullptr);
    preview.resize(600, 500);
    preview.show();
    auto* area = child<QScrollArea>(preview, "saPage");
    auto* image = child<QLabel>(preview, "lbPage");
    // The preview opens with "Seitenbreite" as its zoom.
    EXPECT_EQ(child<QComboBox>(preview, "cbZoom")->currentText(), "Seitenbreite");
    // The short wait lets pending layout and resize events run before the picture is measured.
    QTest::qWait(20);
    // At page width the picture is 8 pixels narrower than the scroll area's viewport, within 2
    // pixels for rounding.
    EXPECT_NEAR(image->pixmap().width(), area->viewport()->width() - 8, 2);
    // Widening the window must render the page again at the new viewport width.
    preview.resize(900, 500);
    QTest::qWait(20);
    EXPECT_NEAR(image->pixmap().width(), area->viewport()->width() - 8, 2);
}

TEST(ReportPreview, PrintsThroughTheDialogAndKeepsThePrinterChoice)
{
    const QString dir = testing_support::NewTempDir("druck");
    const QString out = dir + "/gedruckt.pdf";
    int offered = 0;
    // The handler answers the dialog: PDF output into the temp folder, pages 1 and 3, two copies;
    // returning true accepts it.
    PrintDialogScript script([&](QPrinter& printer, int pageCount) {
        offered = pageCount;
        printer.setOutputFormat(QPrinter::PdfFormat);
        printer.setOutputFileName(out);
        printer.setPageRanges(QPageRanges::fromString("1,3"));
        printer.setCopyCount(2);
        return true;
    });
    ReportJob job;
    // setPrinterDefaultsDir gives the job a folder for the accepted printer settings, which
    // loadPrinterDefaults reads back at the end.
    job.setLayout(ReportLayout{}, dir + "/probe.lst");
    job.setPrinterDefaultsDir(dir + "/drucker");
    ReportPreview preview(pagesDocument(3), &job);
    preview.show();
    QTest::mouseClick(child<QPushButton>(preview, "pbPrint"), Qt::LeftButton);
    // The dialog is told the document's page count, 3.
    EXPECT_EQ(offered, 3);
    const QString text = pdfText(out);
    EXPECT_EQ(text.count("Seite 1"), 2);  // pages 1 and 3, twice
    EXPECT_EQ(text.count("Seite 3"), 2);
    EXPECT_FALSE(text.contains("Seite 2"));
    // The copy count chosen in the dialog, 2, is kept as the job's printer default.
    ReportJob::PrinterDefaults kept;
    ASSERT_TRUE(job.loadPrinterDefaults(kept));
    EXPECT_EQ(kept.copies, 2);
}

TEST(ReportPreview, PrintJobRunsWithProgressAndCanBeCancelled)
{
    const QString out = testing_support::NewTempDir("liste") + "/liste.pdf";
    int offered = 0;
    PrintDialogScript script([&](QPrinter& printer, int pageCount) {
        ++offered;
        printer.setOutputFormat(QPrinter::PdfFormat);
        printer.setOutputFileName(out);
        return true;
    });
    ReportJob job;
    int index = 0;
    // Four rows; the field handler reports 100 * index / 4 before each step, giving the 0, 25, 50,
    // 75 expected below.
    BindNumberedList(job, "\"Zeile \" & Pos.Nr", 4, index);
    QList<int> seen;
    job.setProgressHandler([&](int p) { seen.append(p); return true; });
    // Prints with no parent widget and a default request; the run goes through the scripted
    // dialog, which counts one call.
    EXPECT_TRUE(PrintReportJob(nullptr, job, ReportPrintRequest{}));
    EXPECT_EQ(seen, (QList<int>{0, 25, 50, 75}));  // the job's own handler still hears the rows
    EXPECT_TRUE(pdfText(out).contains("Zeile 4"));
    // After printing, the job still has a progress handler set.
    ASSERT_TRUE(job.progressHandler());

    // Cancelled during the rows: no dialog, nothing printed.
    job.setProgressHandler([](int p) { return p < 50; });
    // The handler returns false once p reaches 50, on the third row, and PrintReportJob returns
    // false.
    EXPECT_FALSE(PrintReportJob(nullptr, job, ReportPrintRequest{}));
    // offered counts calls across both prints, so it stays at the single call of the first print.
    EXPECT_EQ(offered, 1);
}

TEST(ReportPreview, CancelledPrintDialogPrintsNothing)
{
    // Returning false cancels the dialog, and PrintJobDocument returns false.
    PrintDialogScript script([](QPrinter&, int) { return false; });
    ReportJob job;
    EXPECT_FALSE(PrintJobDocument(nullptr, job, pagesDocument(1), ReportPrintRequest{}));
}

TEST(ReportPreview, SavesAsPdfAndReportsAFailure)
{
    const QString dir = testing_support::NewTempDir("pdf");
    // The answer has no extension; the file is expected at vorschau.pdf, with ".pdf" appended.
    QString answer = dir + "/vorschau";
    QString startsIn;
    SetFileDialogHandler([&](const FileDialogRequest& request) {
        startsIn = request.directory;
        return answer;
    });
    // Scripted message boxes answer OK and record their texts, which hold the error of the second
    // save.
    testing_support::ScriptedMessages messages;
    messages.Answer(mrOk);
    ReportPreview preview(pagesDocument(2), nullptr);
    preview.show();
    QTest::mouseClick(child<QPushButton>(preview, "pbPdf"), Qt::LeftButton);
    EXPECT_TRUE(pdfText(dir + "/vorschau.pdf").contains("Seite 2"));
    // the picker opens in the user's documents
    EXPECT_EQ(startsIn, QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation));
    // An empty documents location would make the equality above hold trivially.
    EXPECT_FALSE(startsIn.isEmpty());

    // A path in a folder that does not exist makes writing fail; the preview shows the error in a
    // message box and the click returns.
    answer = "/nicht/da/x.pdf";
    QTest::mouseClick(child<QPushButton>(preview, "pbPdf"), Qt::LeftButton);
    // The global file-dialog handler is reset before the assertions, so a failed ASSERT leaves no
    // handler behind.
    SetFileDialogHandler({});
    ASSERT_EQ(messages.Texts().size(), 1);
    EXPECT_TRUE(messages.Texts()[0].startsWith("Die PDF-Datei \"/nicht/da/x.pdf\" kann nicht geschrieben werden"));
}

} // namespace
