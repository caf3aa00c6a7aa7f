// Speed of the report engine on a list of 1,000 rows (about 20 pages) laid out from
// the shipped occupancy-list template, as the program prints it: the rows handed over
// one by one through the field handler with the standard variables declared, the
// document written as PDF, and the preview window showing its first page on the
// offscreen platform. Every result is checked (pages of the document and of the PDF,
// the count of rows on the last page, the preview's first page drawn); a wrong one
// prints "WRONG RESULT" and the program exits with 1. A figure beyond its target is
// reported, not failed.
//
//   hotel_bench_report [--rows N] [--reps M]
#include "BenchSupport.h"

#include "DruckManager.h"
#include "Datenbank.h"
#include "FieldClasses.h"
#include "ReportBinding.h"
#include "ReportDocument.h"
#include "ReportJob.h"
#include "ReportPreview.h"
#include "SysUtils.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QLabel>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <functional>
#include <vector>

namespace {

using namespace bench;

bool g_wrong = false;

void Wrong(const QString& figure, const QString& what)
{
    g_wrong = true;
    Say(QStringLiteral("WRONG RESULT %1: %2").arg(figure, what));
}

void Report(const QString& figure, std::vector<double> times, double targetNs, const QString& target)
{
    const Summary s = Summarise(std::move(times));
    const QString verdict = targetNs <= 0 ? QStringLiteral("no target of its own")
        : QStringLiteral("target %1: %2").arg(target, s.median < targetNs ? QStringLiteral("met") : QStringLiteral("OVER TARGET"));
    Say(QStringLiteral("%1 | warm: median of %2 reps after one unrecorded (mean %3, min %4, max %5) | %6 | %7")
            .arg(figure)
            .arg(s.count)
            .arg(FormatDuration(s.mean), FormatDuration(s.min), FormatDuration(s.max), FormatDuration(s.median), verdict));
}

int ArgValue(const QStringList& args, const QString& name, int fallback)
{
    const int i = args.indexOf(name);
    return i >= 0 && i + 1 < args.size() ? args[i + 1].toInt() : fallback;
}

// The occupancy list's job over generated rows, declared as its window declares them.
class ListJob {
public:
    ListJob(const QString& templateFile, int rows) : m_rows(rows)
    {
        m_job.load(templateFile);
        m_job.setVariablesHandler([](ReportJob& job) {
            DMDruck->DefineStandardVariables(job);
            LLDefineVarDate(job, QStringLiteral("Parameter.DatumVon"), EncodeDate(2026, 5, 1));
            LLDefineVarDate(job, QStringLiteral("Parameter.DatumBis"), EncodeDate(2026, 5, 31));
        });
        m_job.setFieldsHandler([this](ReportJob& job, bool, int& percentage, bool& last) { row(job, percentage, last); });
    }

    ReportJob& job() { return m_job; }

private:
    void row(ReportJob& job, int& percentage, bool& last)
    {
        const int i = PrintRecordIndex;
        const TDateTime von = EncodeDate(2026, 5, 1 + i % 28) + 14.0 / 24;
        LLDefineFieldInteger(job, QStringLiteral("BELEGUNG.Buch_Nr_"), 1000 + i);
        LLDefineFieldInteger(job, QStringLiteral("BELEGUNG.Zimmer_Nr_"), 101 + i % 120);
        LLDefineFieldText(job, QStringLiteral("BELEGUNG.Gebucht_auf"), QStringLiteral("Gast Nummer %1").arg(i + 1));
        LLDefineFieldInteger(job, QStringLiteral("BELEGUNG.Personenzahl"), 1 + i % 3);
        LLDefineFieldDate(job, QStringLiteral("BELEGUNG.Belegt_von"), von);
        LLDefineFieldDate(job, QStringLiteral("BELEGUNG.Belegt_bis"), von + 2 + i % 4 - 4.0 / 24);
        LLDefineFieldBoolean(job, QStringLiteral("BELEGUNG.Checked_In"), i % 2 == 0);
        LLDefineFieldBoolean(job, QStringLiteral("BELEGUNG.Checked_Out"), i % 4 == 0);
        percentage = static_cast<int>(Round(Percent(PrintRecordCount, PrintRecordIndex)));
        if (++PrintRecordIndex >= m_rows) {
            last = true;
            PrintRecordIndex = 0;
        }
    }

    ReportJob m_job;
    int m_rows;
};

int PdfPages(const QString& file)
{
    QFile f(file);
    if (!f.open(QIODevice::ReadOnly))
        return -1;
    static const QRegularExpression page(QStringLiteral("/Type\\s*/Page[^s]"));
    return static_cast<int>(QString::fromLatin1(f.readAll()).count(page));
}

// The text items of a page, joined.
QString PageText(const ReportDocument& doc, int index)
{
    QStringList texts;
    for (const ReportDrawItem& item : doc.pages.value(index).items)
        if (item.kind == ReportDrawItem::Kind::Text)
            texts << item.text;
    return texts.join(u'\n');
}

} // namespace

int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QTemporaryDir home;
    UsePrivateFolders(home.path());
    QApplication app(argc, argv);
    const QStringList args = app.arguments();
    const int rows = ArgValue(args, QStringLiteral("--rows"), 1000);
    const int reps = ArgValue(args, QStringLiteral("--reps"), 10);
    const QString templateFile =
        QDir(QCoreApplication::applicationDirPath()).filePath(QStringLiteral("../Resources/Reports/DE/Belegungsliste.lst"));

    Say(QStringLiteral("report engine: %1 rows of the shipped \"Belegungsliste\"; %2").arg(rows).arg(MachineLoad()));

    TDMDruck druck(nullptr);
    try {
        ListJob list(templateFile, rows);
        ReportJob& job = list.job();
        const QString pdf = QDir(home.path()).filePath(QStringLiteral("liste.pdf"));

        // Laid out and written as PDF.
        std::vector<double> toPdf, layout;
        ReportDocument document;
        for (int i = -1; i < reps; ++i) {
            PrintRecordCount = rows;
            PrintRecordIndex = 0;
            QElapsedTimer t;
            t.start();
            document = job.run();
            const qint64 laidOut = t.nsecsElapsed();
            document.writePdf(pdf);
            const qint64 written = t.nsecsElapsed();
            if (i >= 0) {
                toPdf.push_back(static_cast<double>(written));
                layout.push_back(static_cast<double>(laidOut));
            }
        }
        const int pages = document.pageCount();
        Say(QStringLiteral("document: %1 pages, PDF %2 bytes").arg(pages).arg(QFileInfo(pdf).size()));
        if (pages < 20)
            Wrong(QStringLiteral("list to PDF"), QStringLiteral("%1 pages, expected at least 20").arg(pages));
        if (PdfPages(pdf) != pages)
            Wrong(QStringLiteral("list to PDF"), QStringLiteral("the PDF holds %1 pages, the document %2").arg(PdfPages(pdf)).arg(pages));
        if (!PageText(document, pages - 1).contains(QStringLiteral("Belegungen: %1").arg(rows)))
            Wrong(QStringLiteral("list to PDF"), QStringLiteral("the last page does not count %1 rows").arg(rows));
        if (!PageText(document, 0).contains(QStringLiteral("Seite 1 von %1").arg(pages)))
            Wrong(QStringLiteral("list to PDF"), QStringLiteral("the first page does not say \"Seite 1 von %1\"").arg(pages));
        Report(QStringLiteral("list laid out (%1 rows)").arg(rows), layout, 0, {});
        Report(QStringLiteral("list laid out and written as PDF"), toPdf, 1e9, QStringLiteral("< 1 s"));

        // The preview window of the laid-out document until its first page is drawn,
        // and the whole way from the report to that page.
        std::vector<double> window, whole;
        for (int i = -1; i < reps; ++i) {
            QElapsedTimer t;
            t.start();
            PrintRecordCount = rows;
            PrintRecordIndex = 0;
            const ReportDocument laidOut = job.run();
            const qint64 start = t.nsecsElapsed();
            auto preview = std::make_unique<ReportPreview>(laidOut, &job);
            preview->resize(900, 1000);
            preview->show();
            QCoreApplication::processEvents();
            const qint64 shown = t.nsecsElapsed();
            auto* page = preview->findChild<QLabel*>(QStringLiteral("lbPage"));
            if (!page || page->pixmap().isNull() || preview->currentPage() != 0) {
                Wrong(QStringLiteral("preview"), QStringLiteral("the first page is not drawn"));
                break;
            }
            if (i >= 0) {
                window.push_back(static_cast<double>(shown - start));
                whole.push_back(static_cast<double>(shown));
            }
        }
        Report(QStringLiteral("preview window shows page 1 of the laid-out list"), window, 200e6, QStringLiteral("< 200 ms"));
        Report(QStringLiteral("preview from the report: laid out, window shows page 1"), whole, 200e6, QStringLiteral("< 200 ms"));
    } catch (const std::exception& e) {
        Wrong(QStringLiteral("report"), QStringLiteral("raised: %1").arg(ExceptionText(e)));
    }
    return g_wrong ? 1 : 0;
}
