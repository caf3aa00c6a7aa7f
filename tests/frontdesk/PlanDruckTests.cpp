// The printed plan: pixels from millimetres, bar geometry, the division of a page, and
// whole prints to PDF counted by their pages.
#include "BPData.h"
#include "BuchungFixture.h"
#include "PlanDruck.h"
#include "HotelSettings.h"
#include "SysUtils.h"
#include "TestSupport.h"

#include <QDir>
#include <QFile>
#include <QFontMetrics>
#include <QImage>
#include <QPaintEngine>
#include <QPainter>
#include <QPrinter>
#include <vector>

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

// Records the texts a painter writes and the pen they are written with; draws nothing.
class TextRecorder : public QPaintDevice {
public:
    struct Written {
        QString text;
        QColor colour;
    };
    TextRecorder(int width, int height, int dpi) : m_width(width), m_height(height), m_dpi(dpi) {}
    ~TextRecorder() override = default;
    QPaintEngine* paintEngine() const override { return &m_engine; }
    const std::vector<Written>& Texts() const { return m_engine.texts; }
    QColor ColourOf(const QString& text) const
    {
        for (const Written& w : m_engine.texts)
            if (w.text == text)
                return w.colour;
        return {};
    }

protected:
    int metric(PaintDeviceMetric m) const override
    {
        switch (m) {
        case PdmWidth: return m_width;
        case PdmHeight: return m_height;
        case PdmWidthMM: return m_width * 254 / (10 * m_dpi);
        case PdmHeightMM: return m_height * 254 / (10 * m_dpi);
        case PdmDpiX: case PdmDpiY: case PdmPhysicalDpiX: case PdmPhysicalDpiY: return m_dpi;
        case PdmDepth: return 32;
        case PdmNumColors: return INT_MAX;
        case PdmDevicePixelRatio: return 1;
        case PdmDevicePixelRatioScaled: return static_cast<int>(QPaintDevice::devicePixelRatioFScale());
        default: return 0;
        }
    }

private:
    struct Engine : QPaintEngine {
        Engine() : QPaintEngine(QPaintEngine::AllFeatures) {}
        bool begin(QPaintDevice*) override { return true; }
        bool end() override { return true; }
        void updateState(const QPaintEngineState& state) override
        {
            if (state.state() & QPaintEngine::DirtyPen)
                pen = state.pen();
        }
        void drawPixmap(const QRectF&, const QPixmap&, const QRectF&) override {}
        void drawPath(const QPainterPath&) override {}
        void drawPolygon(const QPointF*, int, PolygonDrawMode) override {}
        void drawPolygon(const QPoint*, int, PolygonDrawMode) override {}
        void drawRects(const QRectF*, int) override {}
        void drawRects(const QRect*, int) override {}
        void drawLines(const QLineF*, int) override {}
        void drawLines(const QLine*, int) override {}
        void drawEllipse(const QRectF&) override {}
        void drawTextItem(const QPointF&, const QTextItem& item) override { texts.push_back({item.text(), pen.color()}); }
        Type type() const override { return QPaintEngine::User; }
        QPen pen;
        std::vector<Written> texts;
    };
    mutable Engine m_engine;
    int m_width, m_height, m_dpi;
};

// One page of the plan drawn as the print draws it, at 150 pixels per inch on A4 landscape:
// the picture, the texts written, and where the page put its parts.
class PlanPictureTest : public BuchungFixture {
public:
    void TearDown() override
    {
        SetNowProvider(nullptr);
        BuchungFixture::TearDown();
    }
    void paint(const TPlanPrintSettings& s)
    {
        from = s.From;
        to = s.To + 1;
        TBPData data;
        data.LoadPeriod({from, to});
        const int dpi = 150, w = 1754, h = 1240;
        facts = {dpi, dpi, 0, 0, w, h, w, h};
        image = QImage(w, h, QImage::Format_RGB32);
        image.setDotsPerMeterX(static_cast<int>(dpi / 0.0254));
        image.setDotsPerMeterY(static_cast<int>(dpi / 0.0254));
        image.fill(Qt::white);
        layout = PlanPageLayout(PlanPageRect(s, facts), facts,
                                {QFontMetrics(QFont("Arial", 7), &image).height(), QFontMetrics(QFont("Arial", 9), &image).height()});
        ASSERT_TRUE(layout.Fits());
        QPainter p(&image);
        p.setBackgroundMode(Qt::TransparentMode);
        EXPECT_EQ(PaintOccupancyPlan(p, data, s, facts, layout, [] { ADD_FAILURE() << "one page holds the hotel"; }), 1);
        p.end();
        recorder = std::make_unique<TextRecorder>(w, h, dpi);
        QPainter q(recorder.get());
        PaintOccupancyPlan(q, data, s, facts, layout, [] {});
        q.end();
        for (int i = 0; i < data.RowCount(); ++i)
            rowOf[data.Row(i).Nummer] = i;
    }
    // The days of a room's line.
    TPlanRect days(int zimmerNr) const
    {
        const int top = layout.Rooms.Top + layout.LineHeight * rowOf.value(zimmerNr, -1);
        return {layout.Rooms.Left + layout.RoomColumn, top, layout.Rooms.Right, top + layout.LineHeight - 1};
    }
    int dayX(int zimmerNr, int k) const
    {
        const TPlanRect d = days(zimmerNr);
        return d.Left + static_cast<int>(Trunc(k * static_cast<double>(d.Width()) / Trunc(to - from)));
    }
    // The bar of a stay as drawn: clipped to the days, its right edge one pixel in.
    TPlanRect bar(int zimmerNr, TDateTime von, TDateTime bis) const
    {
        const TPlanRect d = days(zimmerNr);
        TPlanRect r = PlanBarGeometry(DateOf(von), DateOf(bis), from, to, d);
        r.Left = std::max(r.Left, d.Left);
        r.Right = std::min(r.Right, d.Right) - 1;
        return r;
    }
    QColor at(int x, int y) const { return image.pixelColor(x, y); }
    bool anyPixel(const TPlanRect& r, const QColor& c) const
    {
        for (int y = r.Top + 1; y < r.Bottom; ++y)
            for (int x = r.Left + 1; x < r.Right; ++x)
                if (at(x, y) == c)
                    return true;
        return false;
    }

    double from = 0, to = 0;
    TPrinterFacts facts;
    TPlanPageLayout layout;
    QImage image;
    std::unique_ptr<TextRecorder> recorder;
    QHash<int, int> rowOf;
};

const QColor kYellow(255, 255, 0), kGreen(0, 255, 0), kRed(255, 0, 0), kBlue(0, 0, 255), kBlack(0, 0, 0);

} // namespace

// Saturday 2.5. to Friday 8.5.2026, today the Wednesday 6.5.: bars where their days put
// them, cut-off ends square, a stay leaving on the first day absent, the day rules in
// their colours, the weeks and weekdays named right.
TEST_F(PlanPictureTest, BarsRulesAndScaleAreDrawnWhereAndHowThePageSays)
{
    SetNowProvider([] { return EncodeDateTime(2026, 5, 6, 12, 0, 0, 0); });
    occupy(101, At(28, 4, 14), At(4, 5, 10)); // began before the period
    occupy(102, At(3, 5, 14), At(6, 5, 10));
    B->tbBelegung->Edit();
    B->tbBelegung->FieldByName("Checked_In")->SetAsBoolean(true);
    B->tbBelegung->Post();
    occupy(104, At(7, 5, 14), At(20, 5, 10)); // ends after it
    occupy(103, At(30, 4, 14), At(2, 5, 10)); // leaves on the first printed day
    paint({At(2, 5), At(8, 5), 15, 15, 25, 15});
    ASSERT_EQ(rowOf.size(), 4);
    if (const QString shots = qEnvironmentVariable("HOTEL_SHOTS"); !shots.isEmpty())
        image.save(QDir(shots).filePath("plan-picture.png"));

    struct Bar {
        int zimmer;
        TDateTime von, bis;
        QColor fill;
        bool squareLeft, squareRight;
    } bars[] = {{101, At(28, 4), At(4, 5), kYellow, true, false},
                {102, At(3, 5), At(6, 5), kGreen, false, false},
                {104, At(7, 5), At(20, 5), kYellow, false, true}};
    for (const Bar& b : bars) {
        SCOPED_TRACE(b.zimmer);
        const TPlanRect r = bar(b.zimmer, b.von, b.bis);
        const int mid = (r.Top + r.Bottom) / 2;
        EXPECT_EQ(at(r.Left + 2, mid), b.fill) << "inside, left of the caption";
        EXPECT_EQ(at(r.Left, mid), kBlack) << "left edge";
        EXPECT_EQ(at(r.Right, mid), kBlack) << "right edge";
        EXPECT_NE(at(r.Left - 1, mid), b.fill) << "left of it";
        EXPECT_NE(at(r.Right + 1, mid), b.fill) << "right of it";
        // an end inside the period has its corners cut; one cut off by the period is square
        EXPECT_EQ(at(r.Left + 1, r.Top + 1) == b.fill, b.squareLeft) << "top left corner";
        EXPECT_EQ(at(r.Right - 1, r.Top + 1) == b.fill, b.squareRight) << "top right corner";
    }
    // the stay that ended on the first printed day shows nowhere in its line
    EXPECT_FALSE(anyPixel(days(103), kYellow));

    // the day rules of a line: the period's first day black, Sunday and Monday red, today
    // and tomorrow blue, the other days black
    const QColor rules[] = {kBlack, kRed, kRed, kBlack, kBlue, kBlue, kBlack};
    const int y = (days(103).Top + days(103).Bottom) / 2;
    for (int k = 0; k < 7; ++k)
        EXPECT_EQ(at(dayX(103, k), y), rules[k]) << "rule of day " << k;

    // ISO weeks of each span's last day; Sunday's name in red
    QStringList weeks;
    for (const auto& w : recorder->Texts())
        if (w.text.endsWith(". Woche"))
            weeks << w.text;
    EXPECT_EQ(weeks, (QStringList{"18. Woche", "19. Woche"}));
    EXPECT_EQ(recorder->ColourOf("So"), kRed);
    EXPECT_EQ(recorder->ColourOf("Mo"), kBlack);
    EXPECT_EQ(recorder->ColourOf("Mai 26"), kBlack);
}

// A week span too narrow for its label gets the label's shorter form, never a cut-off one:
// 32 days from Sunday 1.3.2026, the first week being that one Sunday.
TEST_F(PlanPictureTest, NarrowWeekSpansGetTheShorterLabel)
{
    paint({At(1, 3), At(1, 4), 15, 15, 25, 15});
    QStringList weeks;
    for (const auto& w : recorder->Texts())
        if (w.text.contains(". W"))
            weeks << w.text;
    // the one day of week 9 holds no "9. Woche"; the whole weeks keep the long form
    EXPECT_FALSE(weeks.contains("9. Woche"));
    EXPECT_EQ(weeks.filter("Woche"), (QStringList{"10. Woche", "11. Woche", "12. Woche", "13. Woche", "14. Woche"}));
}
