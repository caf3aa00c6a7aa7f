// Speed of the printed occupancy plan: 31 days of 300 rooms from ten years of stays,
// read, laid out and written as a PDF file, checked by its page count and by the
// occupancies read against the generated data.
#include "BPData.h"
#include "BenchData.h"
#include "BenchSupport.h"
#include "PlanDruck.h"

#include "ConfigStatus.h"
#include "DBTables.h"
#include "Datenbank.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QFontMetrics>
#include <QPrinter>

#include <cstdio>
#include <memory>

using namespace bench;

namespace {

int PdfPages(const QString& file)
{
    QFile f(file);
    // An unreadable file gives -1, which never equals a page count, so the caller reports it as
    // wrong.
    if (!f.open(QIODevice::ReadOnly))
        return -1;
    const QByteArray data = f.readAll();
    int pages = 0;
    // "/Type /Page" followed by a delimiter matches page objects only. "/Type /Pages", the page
    // tree node, is followed by "s" and so is skipped.
    for (const char* end : {"\n", "\r", "/", ">", " "})
        pages += static_cast<int>(data.count(QByteArray("/Type /Page") + end));
    return pages;
}

} // namespace

int main(int argc, char** argv)
{
    Options options;
    QString keepPdf; // --pdf FILE: a copy of the last plan, to look at
    // The extra option parser returns how many arguments it consumed: 2 for --pdf FILE, and 0 for
    // anything else, which is left to StartRun.
    const std::unique_ptr<QTemporaryDir> root = StartRun(argc, argv, options, " [--pdf FILE]", [&](int argc, char** argv, int i) {
        if (qstrcmp(argv[i], "--pdf") != 0 || i + 1 >= argc)
            return 0;
        keepPdf = QString::fromLocal8Bit(argv[i + 1]);
        return 2;
    });
    if (!root)
        return 2;
    // The application is built only after StartRun has taken its options from argv.
    QApplication app(argc, argv);
    InitConfigStatusModule();

    Sizes sizes;
    sizes.rooms = 300;
    sizes.occupanciesPerRoom = options.small ? 75 : 750;
    sizes.customers = options.small ? 6000 : 60000;
    sizes.guests = sizes.Occupancies() * 2; // persons 1, 2, 3, 2 in turn
    sizes.services = 1000;
    int wrong = 0;
    try {
        HotelDir data;
        if (!MakeHotelDir(root->path(), sizes, 2012, data))
            return 1;
        const HotelModel& model = data.model;
        Say(QStringLiteral("%1; offscreen platform").arg(MachineLoad()));

        if (QString error; !OpenDataModule(data.path, &error)) {
            std::fprintf(stderr, "the data module cannot open the directory: %s\n", qPrintable(error));
            return 1;
        }

        // 31 days amid the stays, with stays reaching in from both sides.
        const int middle = model.occupancies[model.occupancies.size() / 2].arrivalDay;
        // From middle − 15 to middle + 15 is 31 days, counting both ends.
        const TPlanPrintSettings settings{static_cast<double>(middle - 15), static_cast<double>(middle + 15), 15, 15, 25, 15};
        {
            TBPData data;
            // To + 1 makes the end exclusive so that stays on the last day are included; the model
            // counts over the same half-open span.
            data.LoadPeriod({settings.From, settings.To + 1});
            const int expected = model.CountOverlapping(settings.From, settings.To + 1);
            if (data.OccupancyCount() != expected) {
                Say(QStringLiteral("WRONG RESULT: %1 occupancies read, %2 overlap the period").arg(data.OccupancyCount()).arg(expected));
                ++wrong;
            }
            Say(QStringLiteral("%1 occupancies overlap the 31 days").arg(expected));
        }

        const QString pdf = root->path() + QStringLiteral("/plan.pdf");
        std::vector<double> times;
        int pages = 0, expectedPages = 0;
        const int reps = options.small ? 3 : 10;
        for (int rep = 0; rep < reps; ++rep) {
            // Removed first, so a failed print cannot leave the previous run's file behind to be
            // counted.
            QFile::remove(pdf);
            QElapsedTimer timer;
            timer.start();
            // The printer is set up inside the timed part, so each run's figure includes it.
            QPrinter printer(QPrinter::HighResolution);
            printer.setOutputFormat(QPrinter::PdfFormat);
            printer.setPageSize(QPageSize(QPageSize::A4));
            printer.setPageOrientation(QPageLayout::Landscape);
            printer.setOutputFileName(pdf);
            const bool ok = PrintOccupancyPlanOn(printer, settings);
            // The time is taken before any check, so the layout and page count below stay out of
            // the figure.
            times.push_back(static_cast<double>(timer.nsecsElapsed()));
            if (!ok) {
                Say(QStringLiteral("WRONG RESULT: the print failed"));
                ++wrong;
                break;
            }
            const TPrinterFacts facts = ReadPrinterFacts(printer);
            // The expected page count comes from the same layout functions that the print uses,
            // with both font heights measured at this printer's resolution.
            const TPlanPageLayout layout = PlanPageLayout(PlanPageRect(settings, facts), facts,
                                                          {QFontMetrics(QFont(QStringLiteral("Arial"), 7), &printer).height(),
                                                           QFontMetrics(QFont(QStringLiteral("Arial"), 9), &printer).height()});
            expectedPages = PlanPageCount(static_cast<int>(model.rooms.size()), layout.LinesPerPage);
            pages = PdfPages(pdf);
            if (pages != expectedPages) {
                Say(QStringLiteral("WRONG RESULT: %1 pages written, %2 expected").arg(pages).arg(expectedPages));
                ++wrong;
                break;
            }
        }
        // The copy is made only when no result was wrong, from the file of the last repetition.
        if (!keepPdf.isEmpty() && !wrong) {
            QFile::remove(keepPdf);
            if (!QFile::copy(pdf, keepPdf)) {
                Say(QStringLiteral("the plan could not be copied to %1").arg(keepPdf));
                ++wrong;
            }
        }
        const Summary s = Summarise(times);
        Say(QStringLiteral("31-day plan of %1 rooms to PDF (A4 landscape, 1200 dpi, %2 pages, %3 KiB), read + draw + write, %4 runs: "
                           "median %5, min %6, max %7")
                .arg(model.rooms.size())
                .arg(pages)
                .arg(QFileInfo(pdf).size() / 1024)
                .arg(s.count)
                .arg(FormatDuration(s.median), FormatDuration(s.min), FormatDuration(s.max)));
        // The data module is freed before the configuration module is shut down below.
        delete DM;
        DM = nullptr;
    } catch (const std::exception& e) {
        std::fprintf(stderr, "benchmark failed: %s\n", e.what());
        return 1;
    }
    DoneConfigStatusModule();
    // Verdict turns the count of wrong results into the exit code.
    return Verdict(wrong);
}
