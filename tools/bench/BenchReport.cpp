// Speed of the report engine on the occupancy list of a period of about 1,000 rows (about
// 20 pages), laid out from the shipped "Belegungsliste" template as the program prints it,
// on a data directory made afresh by the setup routine and filled with ten years of stays:
// the rows read by a query over "BELEGUNG.DB" and "KUNDE.DB" and handed over one by one
// through the field handler with the standard variables declared, the document written as
// PDF, and the preview window showing its first page on the offscreen platform. Every
// result is checked against the generated data (rows read, the count and persons on the
// last page, the first row on the first page, pages of the document and of the PDF, the
// preview's first page drawn); a wrong one prints "WRONG RESULT" and the program exits
// with 1. A figure beyond its target is reported, not failed.
//
//   hotel_bench_report [--small] [--dir PARENT] [--rows N] [--reps M]
//
// --small   a tenth of the stays (the list keeps its length)
// --rows    occupancies the list is to hold at least (default 1,000)
#include "BenchSupport.h"

#include "DBTables.h"
#include "DruckManager.h"
#include "Datenbank.h"
#include "ReportBinding.h"
#include "ReportDocument.h"
#include "ReportJob.h"
#include "ReportPreview.h"
#include "SysUtils.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QRegularExpression>

#include <algorithm>
#include <functional>
#include <tuple>
#include <vector>

namespace {

using namespace bench;

int g_wrong = 0;

void Wrong(const QString& figure, const QString& what)
{
    ++g_wrong;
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

// The list's period: from a day amid the stays, as many days as make at least `rows` occupancies.
struct Period {
    int von = 0, bis = 0;  // day numbers, both printed as the period
    std::vector<const Occupancy*> rows; // in the list's order
    int persons = 0;
};

Period ListPeriod(const HotelModel& m, int rows)
{
    Period p;
    p.von = m.occupancies[m.occupancies.size() / 2].arrivalDay;
    const int last = m.occupancies.back().departureDay;
    for (p.bis = p.von; p.bis < last && m.CountOverlapping(p.von, p.bis + 1) < rows; ++p.bis) {
    }
    for (const Occupancy& o : m.occupancies) {
        if (o.Von() < p.bis + 1 && o.Bis() > p.von) {
            p.rows.push_back(&o);
            p.persons += o.persons;
        }
    }
    std::sort(p.rows.begin(), p.rows.end(), [](const Occupancy* a, const Occupancy* b) {
        return std::tie(a->arrivalDay, a->zimmerNr) < std::tie(b->arrivalDay, b->zimmerNr);
    });
    return p;
}

// The occupancy list's job, its rows read from the data directory, declared as its window declares them.
class ListJob {
public:
    ListJob(const QString& templateFile, TDatabase& db, const Period& period) : m_period(period)
    {
        m_query.SetDatabase(&db);
        m_query.SQL().Add(QStringLiteral(
            "select B.\"Buch-Nr.\", B.\"Zimmer-Nr.\", K.\"Name\" as \"Gebucht auf\", B.\"Personenzahl\", B.\"Belegt von\", "
            "B.\"Belegt bis\", B.\"Checked_In\", B.\"Checked_Out\" from \"BELEGUNG.DB\" B join \"KUNDE.DB\" K on K.\"Nummer\" = B.\"Knd-Nr.\""));
        m_query.SQL().Add(QStringLiteral("where B.\"Belegt von\" < :bis and B.\"Belegt bis\" > :von"));
        m_query.SQL().Add(QStringLiteral("and B.\"Belegt von\" >= EARLIEST_START('BELEGUNG', 'Belegt von', 'Belegt bis', :von)"));
        m_query.SQL().Add(QStringLiteral("order by B.\"Belegt von\", B.\"Zimmer-Nr.\""));
        m_job.load(templateFile);
        m_job.setVariablesHandler([this](ReportJob& job) {
            DMDruck->DefineStandardVariables(job);
            LLDefineVarDate(job, QStringLiteral("Parameter.DatumVon"), m_period.von);
            LLDefineVarDate(job, QStringLiteral("Parameter.DatumBis"), m_period.bis);
        });
        m_job.setFieldsHandler([this](ReportJob& job, bool design, int& percentage, bool& last) {
            PrintDataSetRow(job, QStringLiteral("BELEGUNG"), &m_query, design, percentage, last);
        });
    }

    // Reads the rows afresh and lays the list out; `read` gets the rows the query found.
    ReportDocument run(int& read)
    {
        m_query.Close();
        m_query.ParamByName(QStringLiteral("von")).SetAsDateTime(m_period.von);
        m_query.ParamByName(QStringLiteral("bis")).SetAsDateTime(m_period.bis + 1);
        m_query.Open();
        read = m_query.RecordCount();
        PrintRecordCount = read;
        PrintRecordIndex = 0;
        return m_job.run();
    }

    ReportJob& job() { return m_job; }

private:
    const Period& m_period;
    TQuery m_query;
    ReportJob m_job;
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

void CheckDocument(const ReportDocument& document, const QString& pdf, const HotelModel& model, const Period& period)
{
    const QString figure = QStringLiteral("list to PDF");
    const int pages = document.pageCount();
    const int rows = static_cast<int>(period.rows.size());
    Say(QStringLiteral("document: %1 pages, PDF %2 bytes").arg(pages).arg(QFileInfo(pdf).size()));
    if (pages < rows / 60)
        Wrong(figure, QStringLiteral("%1 pages for %2 rows").arg(pages).arg(rows));
    if (PdfPages(pdf) != pages)
        Wrong(figure, QStringLiteral("the PDF holds %1 pages, the document %2").arg(PdfPages(pdf)).arg(pages));
    const QString total = QStringLiteral("Belegungen: %1    Personen: %2").arg(rows).arg(period.persons);
    if (!PageText(document, pages - 1).contains(total))
        Wrong(figure, QStringLiteral("the last page does not say \"%1\"").arg(total));
    if (!PageText(document, 0).contains(QStringLiteral("Seite 1 von %1").arg(pages)))
        Wrong(figure, QStringLiteral("the first page does not say \"Seite 1 von %1\"").arg(pages));
    const Occupancy& first = *period.rows.front();
    const QString page1 = PageText(document, 0);
    const QString name = model.customers.at(first.kndNr - 1).name;
    if (!page1.contains(name) || !page1.contains(FormatDateTime(QStringLiteral("dd.mm.yyyy hh:nn"), first.Von())))
        Wrong(figure, QStringLiteral("the first page does not show the first row (%1, %2)").arg(name, DateTimeToStr(first.Von())));
}

} // namespace

int main(int argc, char** argv)
{
    Options options;
    int rows = 1000, reps = 10;
    const std::unique_ptr<QTemporaryDir> root = StartRun(argc, argv, options, "[--rows N] [--reps M]",
                                                         CountOptions({{"--rows", &rows}, {"--reps", &reps}}));
    if (!root)
        return 2;
    QApplication app(argc, argv);
    const QString templateFile =
        QDir(QCoreApplication::applicationDirPath()).filePath(QStringLiteral("../Resources/Reports/DE/Belegungsliste.lst"));

    TDMDruck druck(nullptr);
    try {
        Sizes sizes;
        sizes.occupanciesPerRoom = options.small ? 75 : 750;
        sizes.customers = options.small ? 6000 : 60000;
        sizes.guests = sizes.Occupancies() * 2; // persons 1, 2, 3, 2 in turn
        sizes.services = 1000;
        HotelDir data;
        if (!MakeHotelDir(root->path(), sizes, 2012, data))
            return 1;
        const HotelModel& model = data.model;
        const Period period = ListPeriod(model, rows);
        const int expected = static_cast<int>(period.rows.size());
        Say(QStringLiteral("report engine: the shipped \"Belegungsliste\" of %1 to %2, %3 occupancies read by a query over "
                           "\"BELEGUNG.DB\" and \"KUNDE.DB\"; %4")
                .arg(DateToStr(period.von), DateToStr(period.bis), Count(expected), MachineLoad()));

        TDatabase db;
        db.SetDatabaseName(QStringLiteral("dbHotel"));
        db.SetDirectory(data.path);
        db.Open();
        ListJob list(templateFile, db, period);
        const QString pdf = QDir(root->path()).filePath(QStringLiteral("liste.pdf"));

        // Read, laid out and written as PDF.
        std::vector<double> toPdf, layout;
        ReportDocument document;
        for (int i = -1; i < reps; ++i) {
            int read = 0;
            QElapsedTimer t;
            t.start();
            document = list.run(read);
            const qint64 laidOut = t.nsecsElapsed();
            document.writePdf(pdf);
            const qint64 written = t.nsecsElapsed();
            if (read != expected) {
                Wrong(QStringLiteral("list to PDF"), QStringLiteral("%1 rows read, %2 occupancies in the period").arg(read).arg(expected));
                break;
            }
            if (i >= 0) {
                toPdf.push_back(static_cast<double>(written));
                layout.push_back(static_cast<double>(laidOut));
            }
        }
        CheckDocument(document, pdf, model, period);
        Report(QStringLiteral("list read and laid out (%1 rows)").arg(expected), layout, 0, {});
        Report(QStringLiteral("list read, laid out and written as PDF"), toPdf, 1e9, QStringLiteral("< 1 s"));

        // The preview window of the laid-out document until its first page is drawn,
        // and the whole way from the rows to that page.
        std::vector<double> window, whole;
        for (int i = -1; i < reps; ++i) {
            int read = 0;
            QElapsedTimer t;
            t.start();
            const ReportDocument laidOut = list.run(read);
            const qint64 start = t.nsecsElapsed();
            auto preview = std::make_unique<ReportPreview>(laidOut, &list.job());
            preview->resize(900, 1000);
            preview->show();
            QCoreApplication::processEvents();
            const qint64 shown = t.nsecsElapsed();
            auto* page = preview->findChild<QLabel*>(QStringLiteral("lbPage"));
            if (read != expected || !page || page->pixmap().isNull() || preview->currentPage() != 0) {
                Wrong(QStringLiteral("preview"), QStringLiteral("the first page is not drawn, or %1 rows read").arg(read));
                break;
            }
            if (i >= 0) {
                window.push_back(static_cast<double>(shown - start));
                whole.push_back(static_cast<double>(shown));
            }
        }
        Report(QStringLiteral("preview window shows page 1 of the laid-out list"), window, 200e6, QStringLiteral("< 200 ms"));
        Report(QStringLiteral("preview from the rows: read, laid out, window shows page 1"), whole, 200e6, QStringLiteral("< 200 ms"));
    } catch (const std::exception& e) {
        Wrong(QStringLiteral("report"), QStringLiteral("raised: %1").arg(ExceptionText(e)));
    }
    return Verdict(g_wrong);
}
