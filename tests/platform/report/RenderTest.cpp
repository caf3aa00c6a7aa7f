// Laying a list report out on pages and drawing it: rows flow over pages with the
// header repeated, page numbers, sums, row layouts by condition, PDF and images.
#include "NumberedList.h"
#include "ReportError.h"
#include "ReportJob.h"
#include "SysUtils.h"
#include "TestSupport.h"

#include <QFile>
#include <QFontMetricsF>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>
#include <gtest/gtest.h>

namespace {

// The list template under REPORT_FIXTURES; the error messages below quote this path as it stands.
const QString kFixture = QStringLiteral(REPORT_FIXTURES "/liste.lst");

// The guest list of the fixture over `count` guests; every third is a regular.
struct GuestList {
    // Number of guests the fields handler yields before it sets last.
    int count = 0;
    // Position of the next guest from 0; set back to 0 after the last one, so the list can be run
    // again.
    int index = 0;

    void bind(ReportJob& job)
    {
        // Declares what the fixture's title and page header print; each date is passed as the text
        // of EncodeDate's floating-point value.
        job.setVariablesHandler([](ReportJob& j) {
            j.defineVariable("Mandant.Name1", ReportValueKind::Text, "Hotel am See");
            j.defineVariable("Parameter.Datum", ReportValueKind::Date, FloatToStr(EncodeDate(2012, 5, 1)));
            j.defineVariable("Parameter.DatumVon", ReportValueKind::Date, FloatToStr(EncodeDate(2012, 4, 1)));
            j.defineVariable("Parameter.DatumBis", ReportValueKind::Date, FloatToStr(EncodeDate(2012, 4, 30)));
        });
        // Each call defines guest index + 1: guest n has amount n * 10.5, a place only when n is
        // odd and is a regular when n is divisible by 3.
        job.setFieldsHandler([this](ReportJob& j, bool design, int& percentage, bool& last) {
            const int n = index + 1;
            j.defineField("Gast.Nr", ReportValueKind::Integer, IntToStr(n));
            // The name has a space at each end; the tests expect the printed name without them.
            j.defineField("Gast.Name", ReportValueKind::Text, QStringLiteral(" Gast Nummer %1 ").arg(n));
            j.defineField("Gast.Ort", ReportValueKind::Text, n % 2 ? "Köln" : "");
            j.defineField("Gast.Betrag", ReportValueKind::Numeric, FloatToStr(n * 10.5));
            j.defineField("Gast.Stammgast", ReportValueKind::Boolean, n % 3 == 0 ? "1" : "0");
            // 0 for an empty list, else 100 * index / count, e.g. 3 guests report 0, 33 and 66.
            percentage = count ? 100 * index / count : 0;
            // In design mode the index does not advance; with >= a count of 0 still ends after the
            // first call.
            if (!design && ++index >= count) {
                last = true;
                index = 0;
            }
        });
    }
};

// Loads the fixture, binds a list of the given number of guests and runs it into laid-out pages.
ReportDocument render(int guests)
{
    ReportJob job;
    job.load(kFixture);
    // Aggregate initialization sets count only; index starts at 0.
    GuestList list{guests};
    list.bind(job);
    return job.run();
}

// Collects the page's text items in drawing order and drops every other kind.
QStringList texts(const ReportPage& page)
{
    QStringList t;
    for (const ReportDrawItem& i : page.items)
        if (i.kind == ReportDrawItem::Kind::Text)
            t << i.text;
    return t;
}

TEST(ReportRender, SmallListOnOnePage)
{
    const ReportDocument doc = render(3);
    ASSERT_EQ(doc.pageCount(), 1);
    // The page width is in millimetres; 210 is A4 portrait.
    EXPECT_DOUBLE_EQ(doc.pageWidth, 210);
    const QStringList t = texts(doc.pages[0]);
    EXPECT_TRUE(t.contains("Gästeliste Hotel am See"));
    EXPECT_TRUE(t.contains("Stand: 01.05.2012"));
    EXPECT_TRUE(t.contains("Gäste vom 01.04.2012 bis 30.04.2012"));
    EXPECT_TRUE(t.contains("Gast Nummer 1"));
    EXPECT_TRUE(t.contains("-"));                              // empty place shown by the condition
    EXPECT_TRUE(t.contains("Gast Nummer 3 (Stammgast)"));      // second row layout
    // Guest 3 gets only the regular's row layout, so the plain text never appears.
    EXPECT_FALSE(t.contains("Gast Nummer 3"));
    EXPECT_TRUE(t.contains("63,00 €"));                        // 10,50 + 21,00 + 31,50
    EXPECT_TRUE(t.contains("Anzahl Gäste: 3"));
    // Pages() is known in the page footer, giving "Seite 1 von 1".
    EXPECT_TRUE(t.contains("Seite 1 von 1"));
    // A single page carries no sum forward, so no "Übertrag" line appears.
    EXPECT_FALSE(t.join('|').contains("Übertrag"));
    // The regular's row is set in italics by its own layout.
    for (const ReportDrawItem& i : doc.pages[0].items)
        if (i.text.startsWith("Gast Nummer")) {
            // Italic exactly on the regular's row, upright on all others.
            EXPECT_EQ(i.font.italic, i.text.endsWith("(Stammgast)"));
        }
}

TEST(ReportRender, RowsFlowOverPagesWithHeaderRepeated)
{
    const int guests = 1000;
    const ReportDocument doc = render(guests);
    // 1000 rows need more than 15 pages.
    ASSERT_GT(doc.pageCount(), 15);
    int rows = 0;
    double carried = 0;
    for (int p = 0; p < doc.pageCount(); ++p) {
        const QStringList t = texts(doc.pages[p]);
        SCOPED_TRACE(p);
        EXPECT_EQ(t.count("Name"), 1);  // table header on every page
        EXPECT_TRUE(t.contains(QStringLiteral("Seite %1 von %2").arg(p + 1).arg(doc.pageCount())));
        EXPECT_TRUE(t.contains("Gästeliste Hotel am See"));
        EXPECT_EQ(t.contains("Gäste vom 01.04.2012 bis 30.04.2012"), p == 0);  // title once
        for (const QString& s : t)
            if (s.startsWith("Gast Nummer"))
                ++rows;
        // Rows stay inside the body: below the page header, above the page footer.
        for (const ReportDrawItem& i : doc.pages[p].items)
            if (i.text.startsWith("Gast Nummer")) {
                // The body starts after the 15 mm top margin and the 12 mm page header; 1e-6
                // allows for floating-point rounding.
                EXPECT_GE(i.rect.top(), 15 + 12 - 1e-6);
                // The body ends 15 mm of bottom margin and 8 mm of page footer above the 297 mm
                // page edge, at 274 mm.
                EXPECT_LE(i.rect.bottom(), 297 - 15 - 8 + 1e-6);
            }
        // The carry-over of each page equals the sum of the rows so far.
        for (const QString& s : t)
            if (s.startsWith("Übertrag: ")) {
                // rows counts all rows up to and including this page; after 30 rows the expected
                // sum is 10.5 * 465 = 4882.5, formatted as money with "%m".
                double expected = 0;
                for (int n = 1; n <= rows; ++n)
                    expected += n * 10.5;
                EXPECT_EQ(s, "Übertrag: " + Format("%m", {expected}));
                carried = expected;
            }
    }
    EXPECT_EQ(rows, guests);
    // At least one page carried a sum forward.
    EXPECT_GT(carried, 0);
    const QStringList last = texts(doc.pages.last());
    // The closing total is 10.5 * n(n+1)/2: for 1000 guests, 10.5 * 500500 = 5255250.
    EXPECT_TRUE(last.contains(Format("%m", {10.5 * guests * (guests + 1) / 2})));
    EXPECT_TRUE(last.contains("Anzahl Gäste: 1000"));
}

TEST(ReportRender, BadExpressionAtRunNamesTheObject)
{
    ReportJob job;
    job.load(kFixture);
    GuestList list{2};
    list.bind(job);
    job.setVariablesHandler({});  // Mandant.Name1 and the dates stay undeclared
    try {
        job.run();
        FAIL() << "no error";
    } catch (const EReportError& e) {
        // The message names the file, the band "Titel", the object "Zeitraum" and the unknown
        // name; only this start of it is checked.
        EXPECT_TRUE(e.Message().startsWith("Fehler im Report \"" + kFixture + "\", Titel, Objekt \"Zeitraum\": Unbekannter Name \"Parameter.DatumVon\""))
            << e.Message().toStdString();
    }
}

TEST(ReportRender, WrappedCellsGrowTheirRow)
{
    ReportJob job;
    int index = 0;
    // Starts from the one-column numbered list and rebuilds it as a 40 mm wrapping text column
    // beside a 15 mm number column.
    BindNumberedList(job, "Pos.Text", 3, index);
    ReportLayout l = job.layout();
    l.table.columns = {ReportColumn{"Text", 40}, ReportColumn{"Nr", 15}};
    l.table.rowLayouts[0].cells[0].wrap = true;
    l.table.rowLayouts[0].cells.append(ReportCell{ReportExpression::parse("Pos.Nr")});
    job.setLayout(l, "liste.lst");
    const QStringList values = {"kurz", "Übernachtung mit Frühstück im Doppelzimmer zur Einzelnutzung, Seeseite",
                                "Zimmernummer-Einhundertdreiundzwanzig-Nordflügel-Obergeschoss"};
    // The numbered list's handler is kept and called last: Pos.Text is read at the current index
    // before that handler advances it, so each value meets its own row.
    auto fields = job.fieldsHandler();
    job.setFieldsHandler([&](ReportJob& j, bool design, int& percentage, bool& last) {
        j.defineField("Pos.Text", ReportValueKind::Text, values[index]);
        fields(j, design, percentage, last);
    });
    const ReportDocument doc = job.run();
    QList<ReportDrawItem> textItems, numbers;
    for (const ReportDrawItem& i : doc.pages[0].items)
        (i.text.size() == 1 ? numbers : textItems).append(i);
    ASSERT_EQ(textItems.size(), 3);
    ASSERT_EQ(numbers.size(), 3);
    EXPECT_EQ(textItems[0].text, "kurz");
    EXPECT_GT(textItems[1].text.count('\n'), 0);
    EXPECT_EQ(QString(textItems[1].text).replace('\n', ' '), values[1]);  // broken between words
    EXPECT_EQ(QString(textItems[2].text).remove('\n'), values[2]);       // a long word between characters
    // Each row starts below the last line of the one before.
    EXPECT_DOUBLE_EQ(numbers[1].rect.top() - numbers[0].rect.top(), 5);
    // Row 2 starts no higher than the bottom of row 1's wrapped text.
    EXPECT_GE(numbers[2].rect.top(), textItems[1].rect.bottom() - 1e-6);
    // The lines fit their cell at a screen's resolution too.
    QImage screen(1, 1, QImage::Format_RGB32);
    screen.setDotsPerMeterX(qRound(96 / 0.0254));
    screen.setDotsPerMeterY(qRound(96 / 0.0254));
    for (const ReportDrawItem& i : textItems) {
        // Cell width in mm times 96 / 25.4 is its width in screen pixels: a 40 mm cell is about
        // 151 px.
        const QFontMetricsF metrics(ReportQFont(i.font), &screen);
        for (const QString& line : i.text.split('\n'))
            EXPECT_LE(metrics.horizontalAdvance(line), i.rect.width() * 96 / 25.4) << line.toStdString();
    }
}

// Headings in a column of 12 mm: one that fits prints whole, a longer one ends in an
// ellipsis or, set to wrap, takes lines; a row's value is printed as it comes.
TEST(ReportRender, AHeadingWiderThanItsCellWrapsOrShowsThatItIsCut)
{
    enum class Shown { Whole, Cut, Lines };
    struct Case {
        const char* what;
        bool heading;
        bool wrap;
        QString text;
        Shown shown;
    };
    // Far wider than the 12 mm column.
    const QString longText = "Übernachtungen im Berichtszeitraum";
    const Case cases[] = {
        {"a short heading", true, false, "Nr", Shown::Whole},
        {"a long heading", true, false, longText, Shown::Cut},
        {"a long heading set to wrap", true, true, longText, Shown::Lines},
        {"a long value in a row", false, false, longText, Shown::Whole},
    };
    QImage screen(1, 1, QImage::Format_RGB32);
    screen.setDotsPerMeterX(qRound(96 / 0.0254));
    screen.setDotsPerMeterY(qRound(96 / 0.0254));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ReportJob job;
        int index = 0;
        // The text as a quoted literal expression.
        const QString literal = "\"" + c.text + "\"";
        // Heading cases print Pos.Nr, "1", in the row, so the heading is the only other text; the
        // row case prints the literal itself.
        BindNumberedList(job, c.heading ? QStringLiteral("Pos.Nr") : literal, 1, index);
        ReportLayout l = job.layout();
        // The only column is narrowed to 12 mm.
        l.table.columns[0].width = 12;
        ReportCell cell{ReportExpression::parse(literal)};
        cell.wrap = c.wrap;
        if (c.heading) {
            ReportRow header;
            header.cells = {cell};
            l.table.headerRows = {header};
        } else {
            l.table.rowLayouts[0].cells[0].wrap = c.wrap;
        }
        job.setLayout(l, "liste.lst");
        const ReportDocument doc = job.run();
        const ReportDrawItem* printed = nullptr;
        // The last text item other than the row number "1" is the one checked.
        for (const ReportDrawItem& i : doc.pages[0].items)
            if (i.kind == ReportDrawItem::Kind::Text && i.text != "1")
                printed = &i;
        ASSERT_NE(printed, nullptr);
        switch (c.shown) {
        case Shown::Whole:
            EXPECT_EQ(printed->text, c.text);
            break;
        case Shown::Cut:
            // A cut text ends in the ellipsis character and keeps a non-empty start of the
            // original.
            EXPECT_TRUE(printed->text.endsWith(QChar(0x2026))) << printed->text.toStdString();
            EXPECT_GT(printed->text.size(), 1);
            EXPECT_TRUE(c.text.startsWith(printed->text.chopped(1))) << printed->text.toStdString();
            break;
        case Shown::Lines:
            EXPECT_GT(printed->text.count('\n'), 0);
            // With all whitespace removed, the lines hold every character of the text.
            EXPECT_EQ(QString(printed->text).remove(QRegularExpression("\\s")), QString(c.text).remove(' '));
            break;
        }
        if (c.shown != Shown::Whole) {
            // What is printed fits its cell at a screen's resolution too.
            const QFontMetricsF metrics(ReportQFont(printed->font), &screen);
            for (const QString& line : printed->text.split('\n'))
                EXPECT_LE(metrics.horizontalAdvance(line), printed->rect.width() * 96 / 25.4) << line.toStdString();
        }
    }
}

// The fixture's page header takes 12 mm and its footer 8 mm.
TEST(ReportRender, APageWithoutRoomBetweenHeaderAndFooterIsRefused)
{
    struct Case {
        const char* what;
        bool landscape;
        double top, bottom;
        bool refused;
    };
    // A4 portrait is 297 mm high and header plus footer take 20 mm: 140 + 137 leaves exactly 20,
    // refused; 140 + 136 leaves 21, one to spare; landscape is 210 high, and 60 + 140 leaves only
    // 10.
    const Case cases[] = {
        {"the fixture's margins", false, 15, 15, false},
        {"top 60 and bottom 140 mm on landscape paper", true, 60, 140, true},
        {"header and footer meeting", false, 140, 137, true},
        {"a millimetre between them", false, 140, 136, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ReportJob job;
        job.load(kFixture);
        GuestList list{3};
        list.bind(job);
        ReportLayout l = job.layout();
        l.page.landscape = c.landscape;
        l.page.marginTop = c.top;
        l.page.marginBottom = c.bottom;
        // Set with the fixture's path, which the message quotes.
        job.setLayout(l, kFixture);
        try {
            const ReportDocument doc = job.run();
            // The page count is streamed when a case meant to be refused runs.
            EXPECT_FALSE(c.refused) << doc.pageCount() << " pages";
        } catch (const EReportError& e) {
            EXPECT_TRUE(c.refused);
            EXPECT_EQ(e.Message(), "Fehler im Report \"" + kFixture + "\", Seite: zwischen Seitenkopf und Seitenfuß bleibt kein Platz.");
        }
    }
}

// A closing band of 60 mm whose wrapped text takes far less: it stays below the table
// when its text fits the rest of the page, else it starts the next page; its text
// never runs past the body either way.
TEST(ReportRender, ClosingBandKeepsToTheTableWhenItsTextFits)
{
    const QString shortText = "Zahlbar sofort ohne Abzug.\n\nMit freundlichen Grüßen";
    // Fourteen lines plus "Ende", fifteen in all.
    const QString longText = QString("Eine Zeile\n").repeated(14) + "Ende";
    // Rows of 5 mm: 43 rows take 215 of the 267 mm body and leave 52 mm; 53 rows take 265 and
    // leave 2 mm.
    const struct {
        const char* what;
        int rows;  // of 5 mm; the body is 267 mm high
        QString text;
        int closingPage;
    } cases[] = {
        {"about 50 mm left, a short text", 43, shortText, 0},
        {"about 50 mm left, a long text", 43, longText, 1},
        {"2 mm left", 53, shortText, 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        ReportJob job;
        int index = 0;
        BindNumberedList(job, "Pos.Nr", c.rows, index);
        ReportLayout l = job.layout();
        l.table.rowLayouts[0].height = 5;
        ReportObject closing;
        closing.name = "Schluss";
        // The object sits 8 mm down the 60 mm band and is 50 mm high.
        closing.y = 8;
        closing.width = 170;
        closing.height = 50;
        closing.wrap = true;
        closing.value = ReportExpression::parse("Text");
        l.summary.height = 60;
        l.summary.objects = {closing};
        job.setLayout(l, "liste.lst");
        // Declares the variable Text that the closing object's expression prints.
        job.setVariablesHandler([&c](ReportJob& j) { j.defineVariable("Text", ReportValueKind::Text, c.text); });
        const ReportDocument doc = job.run();
        ASSERT_EQ(doc.pageCount(), c.closingPage + 1);
        // BindNumberedList sets no page header or footer, so the body runs between the 15 mm
        // margins, from 15 to 282 mm.
        const double bodyTop = 15, bodyBottom = 297 - 15;
        for (int p = 0; p < doc.pageCount(); ++p)
            for (const ReportDrawItem& i : doc.pages[p].items) {
                if (i.text != c.text)
                    continue;
                EXPECT_EQ(p, c.closingPage);
                // At 72 dpi one pixel is a point; line spacing times the number of lines, scaled
                // by 25.4 / 72, gives the text's height in mm.
                QImage points(1, 1, QImage::Format_RGB32);  // one pixel a point
                points.setDotsPerMeterX(qRound(72 / 0.0254));
                points.setDotsPerMeterY(qRound(72 / 0.0254));
                const QFontMetricsF metrics(ReportQFont(i.font), &points);
                const double lines = (i.text.count('\n') + 1) * metrics.lineSpacing() * 25.4 / 72;
                EXPECT_LE(i.rect.top() + lines, bodyBottom);
                // Below the table the text starts after the rows and its 8 mm offset, e.g. 15 + 5
                // * 43 + 8 = 238; on a new page it starts at 15 + 8 = 23.
                EXPECT_DOUBLE_EQ(i.rect.top(), c.closingPage == 0 ? bodyTop + 5 * c.rows + 8 : bodyTop + 8);
            }
        EXPECT_TRUE(texts(doc.pages[c.closingPage]).contains(c.text));
    }
}

TEST(ReportRender, NumberOfPagesOnlyWhereItIsKnown)
{
    ReportLayout l;
    ReportObject o;
    o.name = "Seiten";
    // The current page and the page count, joined by "/".
    o.value = ReportExpression::parse("Page() & \"/\" & Pages()");
    l.pageFooter.objects = {o};
    ReportJob job;
    job.setLayout(l, "seiten.lst");
    // In the page footer the count is known: one page prints "1/1".
    EXPECT_EQ(texts(job.run().pages[0]), QStringList{"1/1"});
    // The same object is added to the title band, where the page count is not yet known.
    l.title.objects = {o};
    job.setLayout(l, "seiten.lst");
    try {
        job.run();
        FAIL() << "no error";
    } catch (const EReportError& e) {
        EXPECT_EQ(e.Message(), "Fehler im Report \"seiten.lst\", Titel, Objekt \"Seiten\": "
                               "Die Zahl der Seiten ist erst im Seitenkopf und Seitenfuß bekannt");
    }
}

TEST(ReportRender, MissingImageIsAnErrorAndEmptyImageLeavesItsPlace)
{
    ReportLayout l;
    ReportObject logo;
    logo.type = ReportObject::Type::Image;
    logo.name = "Logo";
    logo.width = logo.height = 20;
    logo.value = ReportExpression::parse("Mandant.Logo");
    l.title.objects = {logo};
    const QString dir = testing_support::NewTempDir("bild");
    // A 40 x 20 pixel picture for a 20 x 20 mm object; the drawn item keeps the picture's own 40 x
    // 20 size.
    QImage png(40, 20, QImage::Format_RGB32);
    png.fill(Qt::red);
    ASSERT_TRUE(png.save(dir + "/logo.png"));

    // Each case gives the file name, the expected number of items and whether the run throws: an
    // existing file draws one image, an empty name leaves the place empty, a missing file is an
    // error.
    for (const auto& [file, items, error] : {std::tuple<QString, int, bool>{"logo.png", 1, false}, {"", 0, false}, {"fehlt.png", 0, true}}) {
        ReportJob job;
        // The layout sits in the same folder as logo.png, where the relative name is looked up.
        job.setLayout(l, dir + "/brief.lst");
        // The structured binding is copied into the capture, as a lambda cannot capture a
        // structured binding in C++17.
        job.setVariablesHandler([f = file](ReportJob& j) { j.defineVariable("Mandant.Logo", ReportValueKind::Text, f); });
        if (error) {
            EXPECT_THROW(job.run(), EReportError);
            continue;
        }
        const ReportDocument doc = job.run();
        ASSERT_EQ(doc.pages[0].items.size(), items);
        if (items) {
            EXPECT_EQ(doc.pages[0].items[0].image.size(), QSize(40, 20));
        }
    }
}

// Looks a tool up on the search path; if it is absent, records a non-fatal failure and returns an
// empty path, so starting it fails.
QString tool(const char* name)
{
    const QString path = QStandardPaths::findExecutable(name);
    if (path.isEmpty())
        ADD_FAILURE() << name << " missing: install poppler-utils (tools/deps.sh)";
    return path;
}

TEST(ReportRender, PdfHoldsTheValues)
{
    const ReportDocument doc = render(120);
    // 120 guests fill exactly 3 pages.
    ASSERT_EQ(doc.pageCount(), 3);
    const QString dir = testing_support::NewTempDir("pdf");
    const QString pdf = dir + "/liste.pdf";
    doc.writePdf(pdf);

    QProcess p;
    p.start(tool("pdftotext"), {"-layout", pdf, "-"});
    ASSERT_TRUE(p.waitForFinished(30000));
    ASSERT_EQ(p.exitCode(), 0);
    const QString text = QString::fromUtf8(p.readAllStandardOutput());
    for (const QString& expected : {QString("Gästeliste Hotel am See"), QString("Stand: 01.05.2012"), QString("Gast Nummer 1"),
                                    QString("Gast Nummer 120"), QString("Gast Nummer 3 (Stammgast)"), QString("Seite 2 von 3"),
                                    QString("Seite 3 von 3"), Format("%m", {10.5 * 120 * 121 / 2}), QString("Anzahl Gäste: 120")})
        EXPECT_TRUE(text.contains(expected)) << expected.toStdString();
    // pdftotext ends each page with a form feed, so 3 of them mean 3 pages.
    EXPECT_EQ(text.count(QChar('\f')), 3);

    // Page 1 as a picture, for a look; it must at least not be blank.
    const QString prefix = dir + "/seite";
    QProcess ppm;
    // Renders only page 1, at 50 dpi, into prefix-1.png.
    ppm.start(tool("pdftoppm"), {"-png", "-r", "50", "-f", "1", "-l", "1", pdf, prefix});
    ASSERT_TRUE(ppm.waitForFinished(30000));
    ASSERT_EQ(ppm.exitCode(), 0);
    QImage page1(prefix + "-1.png");
    ASSERT_FALSE(page1.isNull());
    // Setting REPORT_KEEP_PNG to a path keeps the picture.
    if (!qEnvironmentVariableIsEmpty("REPORT_KEEP_PNG"))
        page1.save(qEnvironmentVariable("REPORT_KEEP_PNG"));
    const QSize own = doc.pageImage(0, 50).size();  // the tools round the size differently
    // The two sizes may differ by at most one pixel each way.
    EXPECT_LE(std::abs(page1.width() - own.width()), 1);
    EXPECT_LE(std::abs(page1.height() - own.height()), 1);
}

TEST(ReportRender, PdfIntoAMissingFolderFails)
{
    const ReportDocument doc = render(1);
    try {
        // Writing into a folder that does not exist throws EReportError naming the file.
        doc.writePdf("/nicht/da/liste.pdf");
        FAIL() << "no error";
    } catch (const EReportError& e) {
        EXPECT_TRUE(e.Message().startsWith("Die PDF-Datei \"/nicht/da/liste.pdf\" kann nicht geschrieben werden")) << e.Message().toStdString();
    }
}

TEST(ReportRender, PageImageDrawsSomething)
{
    const QImage image = render(5).pageImage(0, 72);
    // At 72 dpi an A4 page is 595 x 842 pixels.
    ASSERT_EQ(image.size(), QSize(595, 842));
    // the grey title box lies 1 mm below the page header's 15 + 12 mm, 20 mm from the left
    EXPECT_EQ(image.pixelColor(qRound(185 / 25.4 * 72), qRound(29 / 25.4 * 72)), QColor("#eeeeee"));
    // The pixel at 5, 5 lies in the margin and stays white.
    EXPECT_EQ(image.pixelColor(5, 5), QColor(Qt::white));
}

} // namespace
