// The printed plan: pixels from millimetres, bar geometry, the division of a page, and
// whole prints to PDF counted by their pages.
#include "BuchungFixture.h"
#include "PlanDruck.h"
#include "HotelSettings.h"
#include "TestSupport.h"

#include <QDir>
#include <QFile>
#include <QFontMetrics>
#include <QPrinter>

namespace {

TEST(PlanPrintGeometry, MmToPixelsRoundsHalvesToEven)
{
    const struct {
        double mm;
        int resolution, pixels;
    } cases[] = {{2.54, 25, 2}, {2.54, 35, 4}, {63.5, 1, 2}, {25.4, 300, 300}, {6.35, 300, 75}, {0, 600, 0}};
    for (const auto& c : cases)
        EXPECT_EQ(MmToPixels(c.mm, c.resolution), c.pixels) << c.mm << " mm at " << c.resolution;
}

TEST(PlanPrintGeometry, BarsRunFromMiddleToMiddleOfTheirDays)
{
    const TPlanRect area{100, 10, 800, 30}; // 7 days of 100 pixels
    const double from = 1000, to = 1007;
    const struct {
        double barFrom, barTo;
        TPlanRect rect;
    } cases[] = {
        {1001, 1003, {250, 10, 450, 30}},  // inside
        {998, 1002, {-50, 10, 350, 30}},  // began before: reaches out to the left
        {1005, 1010, {650, 10, 1150, 30}}, // ends after the period
        {1002, 1002, {350, 10, 352, 30}},  // no length: two pixels
        {0, 1002, {}},                     // no date: nothing
    };
    for (const auto& c : cases)
        EXPECT_EQ(PlanBarGeometry(c.barFrom, c.barTo, from, to, area), c.rect) << c.barFrom << ".." << c.barTo;
}

TEST(PlanPrintGeometry, OctagonCutsItsCorners)
{
    const auto p = PlanBarOctagon({10, 0, 110, 21}, 21);
    EXPECT_EQ(p[0], QPoint(13, 0));
    EXPECT_EQ(p[1], QPoint(10, 7));
    EXPECT_EQ(p[2], QPoint(10, 14));
    EXPECT_EQ(p[4], QPoint(107, 21));
    EXPECT_EQ(p[7], QPoint(107, 0));
}

TEST(PlanPrintGeometry, PageDivisionAndCount)
{
    const TPrinterFacts facts{600, 600, 100, 100, 7016, 4961, 6816, 4761}; // A4 landscape at 600 dpi
    const TPlanPrintSettings s{0, 0, 15, 15, 25, 15};
    const TPlanRect page = PlanPageRect(s, facts);
    EXPECT_EQ(page, (TPlanRect{591 - 100, 354 - 100, 7016 - 354 - 100, 4961 - 354 - 100}));
    const TPlanPageLayout l = PlanPageLayout(page, facts, {60, 50});
    EXPECT_EQ(l.LineHeight, 90);
    EXPECT_EQ(l.Rooms.Top, l.Season.Bottom + 1);
    EXPECT_EQ(l.Rooms.Bottom + 1, l.Legend.Top);
    EXPECT_EQ(l.LinesPerPage, l.Rooms.Height() / 90);
    EXPECT_TRUE(l.Fits());

    const struct {
        int rooms, lines, pages;
    } counts[] = {{0, 30, 1}, {1, 30, 1}, {30, 30, 1}, {31, 30, 2}, {300, 30, 10}};
    for (const auto& c : counts)
        EXPECT_EQ(PlanPageCount(c.rooms, c.lines), c.pages) << c.rooms << " rooms";

    // Margins that leave no line
    const TPlanPageLayout none = PlanPageLayout(PlanPageRect({0, 0, 90, 90, 25, 15}, facts), facts, {60, 50});
    EXPECT_EQ(none.LinesPerPage, 0);
    EXPECT_FALSE(none.Fits());
}

// Prints of the fixture's hotel to a PDF file.
class PlanPrintTest : public BuchungFixture {
public:
    int print(const TPlanPrintSettings& s)
    {
        QPrinter printer(QPrinter::HighResolution);
        printer.setOutputFormat(QPrinter::PdfFormat);
        printer.setPageSize(QPageSize(QPageSize::A4));
        printer.setPageOrientation(QPageLayout::Landscape);
        pdf = testing_support::NewTempDir("pdf") + "/plan.pdf";
        printer.setOutputFileName(pdf);
        printed = PrintOccupancyPlanOn(printer, s);
        linesPerPage = PlanPageLayout(PlanPageRect(s, ReadPrinterFacts(printer)), ReadPrinterFacts(printer),
                                      {QFontMetrics(QFont("Arial", 7), &printer).height(), QFontMetrics(QFont("Arial", 9), &printer).height()})
                           .LinesPerPage;
        return pages();
    }
    // Pages of the written file ("/Type /Page" objects, not the "/Pages" tree).
    int pages() const
    {
        QFile f(pdf);
        if (!f.open(QIODevice::ReadOnly))
            return 0;
        const QByteArray data = f.readAll();
        return static_cast<int>(data.count("/Type /Page\n") + data.count("/Type /Page\r") + data.count("/Type /Page/") +
                                data.count("/Type /Page>") + data.count("/Type /Page "));
    }
    void setRooms(int count)
    {
        exec(dir, [&](TDatabase& db) {
            db.ExecSQL("delete from \"ZIMMER.DB\"");
            for (int n = 1; n <= count; ++n)
                db.ExecSQL("insert into \"ZIMMER.DB\" (\"Nummer\", \"Typ\", \"Aktiv\") values (:n, 'DZ', 1)", {{"n", n}});
        });
    }
    static TPlanPrintSettings week() { return {At(4, 5), At(10, 5), 15, 15, 25, 15}; }

    QString pdf;
    bool printed = false;
    int linesPerPage = 0;
};

TEST_F(PlanPrintTest, PagesFollowTheRooms)
{
    const TPlanPrintSettings s = week();
    setRooms(0);
    EXPECT_EQ(print(s), 1);
    EXPECT_TRUE(printed);
    ASSERT_GT(linesPerPage, 1);
    for (int rooms : {linesPerPage, linesPerPage + 1}) {
        setRooms(rooms);
        EXPECT_EQ(print(s), PlanPageCount(rooms, linesPerPage)) << rooms << " rooms";
    }
}

TEST_F(PlanPrintTest, MarginsWithoutRoomAreRefusedBeforeTheJob)
{
    testing_support::ScriptedMessages messages;
    messages.Answer(mrOk);
    TPlanPrintSettings s = week();
    s.Oben = 100;
    s.Unten = 100;
    EXPECT_EQ(print(s), 0);
    EXPECT_FALSE(printed);
    EXPECT_FALSE(QFile::exists(pdf));
    ASSERT_EQ(messages.Texts().size(), 1);
    EXPECT_TRUE(messages.Texts()[0].startsWith("Die Ränder lassen"));
}

// A week of the fixture's rooms with every kind of bar; kept as a file when pictures are asked for.
TEST_F(PlanPrintTest, AWeekWithEveryKindOfBar)
{
    const THotelSettings saved = HotelSettings;
    HotelSettings.Saison1Von = At(1, 5);
    HotelSettings.Saison1Bis = At(6, 5);
    HotelSettings.Saison2Von = At(8, 5);
    HotelSettings.Saison2Bis = At(30, 9);
    HotelSettings.DruckName1 = "Hotel am See";
    HotelSettings.DruckName2 = "Seestraße 1, 12345 Seedorf";
    occupy(101, At(1, 5, 14), At(6, 5, 10));   // began before the week
    occupy(102, At(5, 5, 14), At(8, 5, 10));
    B->tbBelegung->Edit();
    B->tbBelegung->FieldByName("Checked_In")->SetAsBoolean(true);
    B->tbBelegung->Post();
    occupy(104, At(9, 5, 14), At(20, 5, 10));  // ends after it
    occupy(103, At(2, 5, 14), At(4, 5, 10));   // leaves on the first printed day: not shown
    EXPECT_EQ(print(week()), 1);
    EXPECT_TRUE(printed);
    HotelSettings = saved;
    const QString shots = qEnvironmentVariable("HOTEL_SHOTS");
    if (!shots.isEmpty()) {
        QFile::remove(QDir(shots).filePath("plan-week.pdf"));
        EXPECT_TRUE(QFile::copy(pdf, QDir(shots).filePath("plan-week.pdf")));
    }
}

} // namespace
