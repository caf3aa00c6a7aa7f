// The statistics dialog, the statistics window and the lodging statistics window, driven
// through their named controls on the offscreen platform.
#include "Beherbergstat.h"
#include "ConfigStatus.h"
#include "DataDirFixture.h"
#include "DruckManager.h"
#include "ExportDlg.h"
#include "GetZeitraumDlg.h"
#include "GrafDlg.h"
#include "ReportJob.h"
#include "ShotWindow.h"
#include "StatistikDlg.h"
#include "SysUtils.h"
#include "TestSupport.h"
#include "WhenShown.h"

#include <QChart>
#include <QChartView>
#include <QCheckBox>
#include <QElapsedTimer>
#include <QClipboard>
#include <QGraphicsRectItem>
#include <QGraphicsScene>
#include <QGraphicsSimpleTextItem>
#include <QGraphicsTextItem>
#include <QGroupBox>
#include <QHelpEvent>
#include <QGuiApplication>
#include <QImage>
#include <QLabel>
#include <QLegend>
#include <QLegendMarker>
#include <QLineEdit>
#include <QListWidget>
#include <QPieSeries>
#include <QProcess>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QStandardPaths>
#include <QTabWidget>
#include <QTableView>
#include <QTest>
#include <QToolTip>
#include <QTreeWidget>
#include <QValueAxis>

#include <algorithm>
#include <numeric>

#include <sys/resource.h>

using namespace testing_support;

namespace {

// the statistics window takes most of the main window, as large as the screen lets it
const TestScreen screen(1600, 1000);

TDateTime D(int day, int month, int year = 2012, int hour = 0)
{
    return EncodeDateTime(year, month, day, hour, 0, 0, 0);
}

template <class T>
T* Child(QWidget* w, const char* name)
{
    T* child = w->findChild<T*>(QString::fromLatin1(name));
    EXPECT_NE(child, nullptr) << name;
    return child;
}

void Click(QWidget* w, const char* name)
{
    QTest::mouseClick(Child<QAbstractButton>(w, name), Qt::LeftButton);
}

QString PdfText(const QString& pdf)
{
    const QString tool = QStandardPaths::findExecutable("pdftotext");
    if (tool.isEmpty()) {
        ADD_FAILURE() << "pdftotext missing: install poppler-utils (tools/deps.sh)";
        return QString();
    }
    QProcess p;
    p.start(tool, {"-layout", pdf, "-"});
    p.waitForFinished(30000);
    return QString::fromUtf8(p.readAllStandardOutput());
}

QStringList Line(QTreeWidgetItem* item)
{
    QStringList texts;
    for (int c = 0; c < item->columnCount(); ++c)
        texts << item->text(c);
    return texts;
}

// Rooms 101, 102 (DZ) and 103 (EZ); three standard services booked in February 2012;
// customer 1 Albers stays 4 nights, customer 2 Brandt 2; "now" is 15 February 2012.
class StatistikWindowTest : public DataDirFixture {
protected:
    void SetUp() override
    {
        DataDirFixture::SetUp();
        SetNowProvider([] { return D(15, 2, 2012, 10); });
        InitConfigStatusModule();
        CfgStatus->DocumentsDir = NewTempDir(QStringLiteral("docs")) + QStringLiteral("/");
        for (auto [nr, typ, betten] : {std::tuple{101, "DZ", 2}, {102, "DZ", 2}, {103, "EZ", 1}})
            db->ExecSQL("insert into \"ZIMMER.DB\" (\"Nummer\", \"Typ\", \"Personen\", \"Aktiv\") values (:n, :t, :p, 1)",
                        {{"n", nr}, {"t", typ}, {"p", betten}});
        for (auto [nr, name] : {std::pair{1, "Albers"}, {2, "Brandt"}})
            db->ExecSQL("insert into \"KUNDE.DB\" (\"Nummer\", \"Name\") values (:n, :a)", {{"n", nr}, {"a", name}});
        db->ExecSQL("insert into \"Stdleist.DB\" (\"Nummer\", \"Bezeichnung\") values (1, 'Frühstück')");
        db->ExecSQL("insert into \"Stdleist.DB\" (\"Nummer\", \"Bezeichnung\") values (2, 'Halbpension')");
        db->ExecSQL("insert into \"Stdleist.DB\" (\"Nummer\", \"Bezeichnung\") values (3, 'Parkplatz')");
        int n = 0;
        for (auto [at, nr, anzahl] : {std::tuple{D(2, 2), 1, 4}, {D(3, 2), 2, 2}, {D(3, 2), 1, 2}, {D(4, 2), 3, 1}})
            db->ExecSQL("insert into \"LstStd.DB\" (\"Nummer\", \"Datum/Zeit\", \"Std-Leistung-Nr.\", \"Anzahl\", \"Summe\") "
                        "values (:n, :at, :nr, :a, 10)",
                        {{"n", ++n}, {"at", DateTimeToIso(at)}, {"nr", nr}, {"a", anzahl}});
        belegung(1, 101, 1, D(1, 2, 2012, 14), D(5, 2, 2012, 10), "DE");
        belegung(2, 102, 2, D(10, 2, 2012, 14), D(12, 2, 2012, 10), "AT");
    }
    void TearDown() override
    {
        TDMDruck::ShowReportDialog() = nullptr;
        DoneConfigStatusModule();
        SetNowProvider({});
        DataDirFixture::TearDown();
    }

    void belegung(int buchung, int zimmer, int kunde, TDateTime von, TDateTime bis, const char* land)
    {
        db->ExecSQL("insert into \"BELEGUNG.DB\" (\"Buch-Nr.\", \"Knd-Nr.\", \"Zimmer-Nr.\", \"Belegt von\", \"Belegt bis\", "
                    "\"Checked_In\") values (:b, :k, :z, :von, :bis, 1)",
                    {{"b", buchung}, {"k", kunde}, {"z", zimmer}, {"von", DateTimeToIso(von)}, {"bis", DateTimeToIso(bis)}});
        db->ExecSQL("insert into \"WOHNT.DB\" (\"Buch-Nr.\", \"Knd-Nr.\", \"Zimmer-Nr.\", \"Person-Nr.\", \"Land\", "
                    "\"Anreisedatum\", \"Abreisedatum\") values (:b, :k, :z, :b, :l, :a, :d)",
                    {{"b", buchung}, {"k", kunde}, {"z", zimmer}, {"l", QString::fromLatin1(land)},
                     {"a", DateTimeToIso(von)}, {"d", DateTimeToIso(bis)}});
    }

    ExpectModalWindows modals;
};

// The parameter dialog as the action opens it, with its defaults.
TEST_F(StatistikWindowTest, ParameterDialogDefaultsAndWhichControlsApply)
{
    ScriptedMessages messages;
    WhenShown<TdlgStatistik>([](TdlgStatistik* dlg) {
        EXPECT_EQ(dlg->windowTitle(), "Statistik");
        EXPECT_EQ(Child<QLineEdit>(dlg, "edVon")->text(), "01.02.2012");
        EXPECT_EQ(Child<QLineEdit>(dlg, "edBis")->text(), "29.02.2012");
        auto* jahr = Child<QSpinBox>(dlg, "edJahr");
        EXPECT_EQ(jahr->value(), 2012);
        EXPECT_EQ(jahr->minimum(), 1990);
        EXPECT_EQ(jahr->maximum(), 2100);
        EXPECT_EQ(jahr->text(), "2012");
        auto* list = Child<QListWidget>(dlg, "lbStat");
        ASSERT_EQ(list->count(), 7);
        EXPECT_EQ(list->item(6)->text(), "Kundenauswertung ");
        EXPECT_EQ(list->currentRow(), 0);
        EXPECT_TRUE(Child<QRadioButton>(dlg, "rbUnsortiert")->isChecked());
        EXPECT_TRUE(Child<QRadioButton>(dlg, "rbAnzahl")->isChecked());
        EXPECT_TRUE(Child<QCheckBox>(dlg, "cb_alle")->isChecked());
        EXPECT_EQ(Child<QLineEdit>(dlg, "EditTopX")->text(), "10");
        ShotWindow(dlg, "statistik-dialog.png");

        struct Case {
            int row;
            bool dates, year, sort, sums, alle;
        } cases[] = {{0, true, false, true, true, true},   {1, true, false, true, true, true},
                     {2, true, false, true, true, true},   {3, true, false, true, false, true},
                     {4, true, false, true, false, true},  {5, false, true, false, false, false},
                     {6, true, false, true, true, true}};
        for (const Case& c : cases) {
            list->setCurrentRow(c.row);
            EXPECT_EQ(Child<QLineEdit>(dlg, "edVon")->isEnabled(), c.dates) << c.row;
            EXPECT_EQ(Child<QWidget>(dlg, "btnDatumbis")->isEnabled(), c.dates) << c.row;
            EXPECT_EQ(Child<QSpinBox>(dlg, "edJahr")->isEnabled(), c.year) << c.row;
            EXPECT_EQ(Child<QGroupBox>(dlg, "RG_Sort")->isEnabled(), c.sort) << c.row;
            EXPECT_EQ(Child<QGroupBox>(dlg, "RG_SumAnz")->isEnabled(), c.sums) << c.row;
            EXPECT_EQ(Child<QCheckBox>(dlg, "cb_alle")->isEnabled(), c.alle) << c.row;
            EXPECT_FALSE(Child<QLineEdit>(dlg, "EditTopX")->isEnabled()) << c.row;
        }

        // "alle" off: top N instead of the sort order
        list->setCurrentRow(0);
        Click(dlg, "cb_alle");
        EXPECT_FALSE(Child<QGroupBox>(dlg, "RG_Sort")->isEnabled());
        EXPECT_TRUE(Child<QLineEdit>(dlg, "EditTopX")->isEnabled());
        Child<QLineEdit>(dlg, "EditTopX")->setText("1x");
        EXPECT_EQ(Child<QLineEdit>(dlg, "EditTopX")->text(), "");
        Click(dlg, "cb_alle");
        EXPECT_TRUE(Child<QGroupBox>(dlg, "RG_Sort")->isEnabled());
        EXPECT_FALSE(Child<QLineEdit>(dlg, "EditTopX")->isEnabled());

        // an end before the start becomes the last day of the start's month when "vom" is left
        auto* von = Child<QLineEdit>(dlg, "edVon");
        ASSERT_TRUE(QTest::qWaitForWindowActive(dlg));
        von->setFocus();
        von->setText("10.3.2012");
        Child<QLineEdit>(dlg, "edBis")->setFocus();
        EXPECT_EQ(von->text(), "10.03.2012");
        EXPECT_EQ(Child<QLineEdit>(dlg, "edBis")->text(), "31.03.2012");
        Click(dlg, "pbClose");
    });
    ShowStatistics(nullptr);
    EXPECT_EQ(messages.Texts(), QStringList{});
}

// What a statistics window draws, read from its chart's scene: the bars left to right, the labels
// under them and the values over them, with every fault of the drawing (a label outside the
// chart or over another; a value over another, under a bar or among taller bars; a bar, label or
// value not where its row puts it).
struct DrawnChart {
    QStringList labels;   // the bar labels drawn, left to right
    QList<QRectF> boxes;  // their places
    int bars = 0;
    QList<QRect> barBoxes;  // the bars' pixels in the viewport, left to right
    QList<int> barRows;     // and their rows
    int barItems = 0;     // the items of the scene that draw them
    int items = 0;        // every item of the chart's scene
    QStringList faults;
};

// The bars an item of the chart draws, in scene coordinates: the chart's bars item draws all of
// them; a rectangle item would be one.
QList<QRectF> BarsOf(QGraphicsItem* item, const QRectF& plot)
{
    QList<QRectF> bars;
    if (!item->isVisible())
        return bars;
    if (auto* all = dynamic_cast<TStatBars*>(item)) {
        for (int i = 0; i < all->Count(); ++i)
            if (const QRect bar = all->BarRect(i); !bar.isEmpty())
                bars << all->parentItem()->mapRectToScene(QRectF(bar));
    } else if (auto* rect = dynamic_cast<QGraphicsRectItem*>(item)) {
        if ((rect->pen().style() != Qt::NoPen || rect->brush().style() != Qt::NoBrush) &&
            rect->sceneBoundingRect().width() < plot.width() / 2 && plot.adjusted(-1, -1, 1, 1).contains(rect->sceneBoundingRect()))
            bars << rect->sceneBoundingRect();
    }
    return bars;
}

DrawnChart Drawn(TGraf_DLG* w)
{
    DrawnChart drawn;
    QChart* chart = Child<QChartView>(w, "Chart")->chart();
    const QRectF plot = chart->plotArea();
    const auto* axisY = qobject_cast<QValueAxis*>(chart->axes(Qt::Vertical).first());
    const QAbstractAxis* axisX = chart->axes(Qt::Horizontal).value(0);
    const QList<QGraphicsItem*> items = chart->scene()->items(Qt::AscendingOrder);
    drawn.items = int(items.size());
    QList<QRectF> bars;
    for (QGraphicsItem* item : items) {
        const QList<QRectF> drawnBy = BarsOf(item, plot);
        bars << drawnBy;
        drawn.barItems += !drawnBy.isEmpty();
    }
    // left to right; bars on one pixel in the order they are drawn
    std::stable_sort(bars.begin(), bars.end(), [](const QRectF& a, const QRectF& b) { return a.center().x() < b.center().x(); });
    drawn.bars = int(bars.size());
    // a row of 0 draws no bar
    const QList<TStatPoint>& points = w->Run.Points;
    QList<int> rowOf;
    for (int i = 0; i < points.size(); ++i)
        if (points.at(i).Value != 0)
            rowOf << i;
    if (bars.size() != rowOf.size() || !axisX || !axisY) {
        drawn.faults << QStringLiteral("%1 bars for %2 rows with values").arg(bars.size()).arg(rowOf.size());
        return drawn;
    }
    const qreal pitch = plot.width() / points.size();
    auto* view = Child<QChartView>(w, "Chart");
    const QImage picture = view->viewport()->grab().toImage();
    for (int b = 0; b < bars.size(); ++b) {
        const qreal height = points.at(rowOf.at(b)).Value / axisY->max() * plot.height();
        if (std::abs(bars.at(b).height() - height) > 1.5 || std::abs(bars.at(b).bottom() - plot.bottom()) > 1.5)
            drawn.faults << QStringLiteral("bar %1 %2 px high, its row %3").arg(rowOf.at(b)).arg(bars.at(b).height()).arg(height);
        const QRect box(view->mapFromScene(bars.at(b).topLeft()), bars.at(b).size().toSize());
        drawn.barBoxes << box;
        drawn.barRows << rowOf.at(b);
        // painted in colour where it is wide enough to be seen alone
        const QColor middle = picture.pixelColor(box.center());
        if (box.width() >= 3 && box.height() >= 3 && (middle == Qt::white || middle.saturation() < 20))
            drawn.faults << QStringLiteral("bar %1 not painted").arg(rowOf.at(b));
    }
    const QString lead = axisX->titleText().isEmpty() ? QString() : axisX->titleText() + QLatin1Char(' ');
    QList<QRectF> marks;
    for (QGraphicsItem* item : items) {
        // the values over the bars: none over another, each over a bar of its value
        if (auto* mark = dynamic_cast<QGraphicsSimpleTextItem*>(item); mark && mark->isVisible()) {
            const QRectF box = mark->sceneBoundingRect();
            for (const QRectF& other : std::as_const(marks))
                if (box.adjusted(1, 1, -1, -1).intersects(other))
                    drawn.faults << mark->text() + QStringLiteral(" over another value");
            marks << box;
            bool over = false;
            for (int b = 0; b < bars.size(); ++b)
                over = over || (std::abs(bars.at(b).center().x() - box.center().x()) <= std::max(1.0, pitch / 2) &&
                                std::abs(bars.at(b).top() - box.bottom()) <= 4 &&
                                FormatFloat(QStringLiteral("0.##"), points.at(rowOf.at(b)).Value) == mark->text());
            if (!over)
                drawn.faults << mark->text() + QStringLiteral(" over no bar of that value");
            // above every bar it spans: among taller bars it would name none of them
            for (const QRectF& bar : std::as_const(bars))
                if (bar.right() > box.left() + 1 && bar.left() < box.right() - 1 && bar.top() < box.bottom() - 1.5) {
                    drawn.faults << mark->text() + QStringLiteral(" among taller bars");
                    break;
                }
            // and over the bars next to it
            const QList<QGraphicsItem*> top =
                chart->scene()->items(box.center(), Qt::IntersectsItemBoundingRect, Qt::DescendingOrder);
            if (top.isEmpty() || top.first() != mark)
                drawn.faults << mark->text() + QStringLiteral(" under a bar");
        }
        // the labels under the bars: the labels item's, and any other text drawn there
        QList<std::pair<QString, QRectF>> labels;
        if (auto* under = dynamic_cast<TStatLabels*>(item); under && under->isVisible()) {
            for (const TStatLabels::Shown& shown : under->ShownLabels())
                labels.append({shown.text, under->parentItem()->mapRectToScene(shown.box)});
        } else if (auto* text = dynamic_cast<QGraphicsTextItem*>(item);
                   text && text->isVisible() && text->defaultTextColor().alpha() > 0 &&
                   text->sceneBoundingRect().top() >= plot.bottom() && text->toPlainText() != axisX->titleText()) {
            labels.append({text->toPlainText(), text->sceneBoundingRect()});
        }
        for (const auto& [text, box] : std::as_const(labels)) {
            drawn.labels << text;
            drawn.boxes << box;
            if (!chart->rect().contains(box))
                drawn.faults << text + QStringLiteral(" outside the chart");
            // under the bar of its row, where that row has one
            bool under = false;
            for (int b = 0; b < bars.size(); ++b)
                under = under || (points.at(rowOf.at(b)).Label == lead + text &&
                                  std::abs(bars.at(b).center().x() - box.center().x()) <= std::max(2.0, pitch / 2));
            for (const TStatPoint& point : points)
                under = under || (point.Label == lead + text && point.Value == 0);
            if (!under)
                drawn.faults << text + QStringLiteral(" under no bar of its row");
        }
    }
    // left to right; none over another
    QList<int> order(drawn.boxes.size());
    std::iota(order.begin(), order.end(), 0);
    std::sort(order.begin(), order.end(), [&](int a, int b) { return drawn.boxes.at(a).left() < drawn.boxes.at(b).left(); });
    QStringList labels;
    QList<QRectF> boxes;
    for (int i : order) {
        for (const QRectF& other : std::as_const(boxes))
            if (drawn.boxes.at(i).adjusted(1, 1, -1, -1).intersects(other))
                drawn.faults << drawn.labels.at(i) + QStringLiteral(" over another label");
        labels << drawn.labels.at(i);
        boxes << drawn.boxes.at(i);
    }
    drawn.labels = labels;
    drawn.boxes = boxes;
    return drawn;
}

// Top 0 means all rows, sorted descending; the table copies to the clipboard exactly.
TEST_F(StatistikWindowTest, ChartTableAndClipboard)
{
    ScriptedMessages messages;
    TdlgStatistik dlg(nullptr);
    dlg.FormShow();
    dlg.show();
    Click(&dlg, "cb_alle");
    Child<QLineEdit>(&dlg, "EditTopX")->setText("0");
    QString clip;
    WhenShown<TGraf_DLG>([&clip](TGraf_DLG* w) {
        EXPECT_EQ(Child<QTabWidget>(w, "PageControl1")->currentIndex(), 0);
        QChart* chart = Child<QChartView>(w, "Chart")->chart();
        EXPECT_EQ(chart->title(), "Häufigkeit der Standardleistungen vom 01.02.2012 bis 29.02.2012");
        ASSERT_EQ(chart->axes(Qt::Horizontal).size(), 1);
        const DrawnChart drawn = Drawn(w);
        EXPECT_TRUE(drawn.faults.isEmpty()) << drawn.faults.join(", ").toStdString();
        EXPECT_EQ(drawn.labels, (QStringList{"Frühstück", "Halbpension", "Parkplatz"}));
        EXPECT_EQ(chart->axes(Qt::Vertical).first()->titleText(), "Anzahl");
        w->resize(640, 420);
        ShotWindow(w, "statistik-balken.png");
        if (const QString dir = qEnvironmentVariable("HOTEL_SHOTS"); !dir.isEmpty()) {
            // the chart alone, as the offscreen platform draws it
            Child<QChartView>(w, "Chart")->grab().save(dir + "/statistik-chart.png");
        }
        Child<QTabWidget>(w, "PageControl1")->setCurrentIndex(1);
        auto* grid = Child<QTableView>(w, "DataGrid");
        EXPECT_EQ(grid->model()->rowCount(), 3);
        EXPECT_EQ(grid->columnWidth(0), 179);
        EXPECT_EQ(grid->columnWidth(1), 112);
        ShotWindow(w, "statistik-tabelle.png");
        QGuiApplication::clipboard()->clear();
        Click(w, "pbZwischenablage");
        clip = QGuiApplication::clipboard()->text();
        Click(w, "pbSchliessen");
    });
    Click(&dlg, "pbStatistik");
    EXPECT_EQ(clip, "Eigenschaft\tWert\nFrühstück\t6\nHalbpension\t2\nParkplatz\t1");
    EXPECT_EQ(messages.Texts(), QStringList{});
}

// "Statistik anzeigen" is the default button: Return in a date field shows the statistics, as a
// click does; Esc leaves through "Schließen".
TEST_F(StatistikWindowTest, ReturnInTheDateFieldShowsTheStatistics)
{
    ScriptedMessages messages;
    TdlgStatistik dlg(nullptr);
    dlg.FormShow();
    dlg.show();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&dlg));
    int shown = 0;
    WhenShown<TGraf_DLG>([&shown](TGraf_DLG* w) {
        ++shown;
        Click(w, "pbSchliessen");
    });
    auto* bis = Child<QLineEdit>(&dlg, "edBis");
    bis->setFocus(Qt::TabFocusReason);
    QTest::keyClick(bis, Qt::Key_Return);
    EXPECT_EQ(shown, 1);
    EXPECT_TRUE(dlg.isVisible());
    EXPECT_EQ(messages.Texts(), QStringList{});
    QTest::keyClick(bis, Qt::Key_Escape);
    EXPECT_FALSE(dlg.isVisible());
}

// Rows and values per statistic as the window shows them.
TEST_F(StatistikWindowTest, WindowRowsOfSeveralStatistics)
{
    struct Case {
        quint8 kind;
        bool kategorie;
        QString title;
        QString text;
        QString foot;
        QStringList bars;   // the first labels under the bars
        QString barsTitle;  // what they share, under them
    } cases[] = {
        {skZimmerAuslastung, false, "Zimmerauslastung vom 01.02.2012 bis 29.02.2012",
         "Eigenschaft\tWert\nZimmer 101\t13,79\nZimmer 102\t6,9\nZimmer 103\t0", "Gesamtauslastung: 6 %",
         {"101", "102", "103"}, "Zimmer"},
        {skZimmerAuslastung, true, "Zimmerkategorienauslastung vom 01.02.2012 bis 29.02.2012",
         "Eigenschaft\tWert\nDreibettzimmer\t0\nAppartement\t0\nDoppelzimmer\t10,34\nDoppelzimmer zur Einzelnutzung\t0",
         "", {"Dreibettzimmer", "Appartement", "Doppelzimmer"}, ""},
        {skKundenHaeufigkeit, false, "Belegungshäufigkeit der Kunden vom 01.02.2012 bis 29.02.2012",
         "Eigenschaft\tWert\nAlbers\t4\nBrandt\t2", "", {"Albers", "Brandt"}, ""},
    };
    // the main window the chart opens over
    QWidget mainWindow;
    mainWindow.setGeometry(20, 20, 700, 520);
    for (const Case& c : cases) {
        TStatRun params;
        params.From = D(1, 2);
        params.To = c.kind == skKundenHaeufigkeit ? D(1, 3) : D(29, 2);
        params.Kategorie = c.kategorie;
        params.Summen = true;
        QString text, title, foot, barsTitle;
        QStringList bars;
        QRect placed;
        WhenShown<TGraf_DLG>([&](TGraf_DLG* w) {
            title = Child<QChartView>(w, "Chart")->chart()->title();
            QApplication::processEvents();
            bars = Drawn(w).labels.mid(0, c.bars.size());
            barsTitle = Child<QChartView>(w, "Chart")->chart()->axes(Qt::Horizontal).first()->titleText();
            placed = w->geometry();
            text = w->TableText();
            foot = Child<QLabel>(w, "ChartFoot")->isVisibleTo(w) ? Child<QLabel>(w, "ChartFoot")->text() : QString();
            w->resize(640, 420);
            QApplication::processEvents();
            ShotWindow(w, QStringLiteral("statistik-%1%2.png").arg(c.kind).arg(c.kategorie).toLatin1().constData());
            w->reject();
        });
        ShowStatWindow(&mainWindow, c.kind, params);
        EXPECT_EQ(title, c.title);
        EXPECT_EQ(bars, c.bars) << c.title.toStdString();
        EXPECT_EQ(barsTitle, c.barsTitle) << c.title.toStdString();
        // over the main window, taking most of it
        EXPECT_TRUE(mainWindow.geometry().contains(placed)) << c.title.toStdString();
        EXPECT_GE(placed.width(), mainWindow.width() * 8 / 10) << c.title.toStdString();
        EXPECT_GE(placed.height(), mainWindow.height() * 8 / 10) << c.title.toStdString();
        EXPECT_EQ(text.left(c.text.size()), c.text) << c.title.toStdString();
        EXPECT_EQ(foot, c.foot) << c.title.toStdString();
    }
}

// Labels thinned no more than they must be: no room for another label between two neighbours.
void ExpectThinnedNoMore(const DrawnChart& drawn)
{
    for (int i = 1; i < drawn.boxes.size(); ++i)
        EXPECT_LT(drawn.boxes.at(i).left() - drawn.boxes.at(i - 1).right(), drawn.boxes.at(i - 1).width())
            << drawn.labels.join(' ').toStdString();
}

// What pointing at a place of the chart's viewport shows: the tooltip's text, empty for none.
QString TipAt(TGraf_DLG* w, QPoint at)
{
    QWidget* viewport = Child<QChartView>(w, "Chart")->viewport();
    // the tip shown before gone at once, not after its usual moment
    for (QWidget* window : QApplication::topLevelWidgets())
        if (window->inherits("QTipLabel"))
            window->hide();
    QHelpEvent help(QEvent::ToolTip, at, viewport->mapToGlobal(at));
    QApplication::sendEvent(viewport, &help);
    return QToolTip::isVisible() ? QToolTip::text() : QString();
}

// Pointing at each bar drawn names its row and value; pointing above a bar or between two bars
// names none.
QStringList WrongTips(TGraf_DLG* w, const DrawnChart& drawn)
{
    QStringList wrong;
    const QRectF plot = Child<QChartView>(w, "Chart")->mapFromScene(Child<QChartView>(w, "Chart")->chart()->plotArea()).boundingRect();
    for (int b = 0; b < drawn.barBoxes.size(); ++b) {
        const QRect box = drawn.barBoxes.at(b);
        const TStatPoint& point = w->Run.Points.at(drawn.barRows.at(b));
        const struct {
            QPoint at;
            QString tip;
        } cases[] = {{box.center(), point.Label + QStringLiteral(": ") + FormatFloat(QStringLiteral("0.##"), point.Value)},
                     {QPoint(box.center().x(), box.top() - 10), QString()},
                     {QPoint(box.right() + 2, int(plot.bottom()) - 2), QString()}};
        for (const auto& c : cases) {
            // where the bars are apart: at most one a pixel and a gap beside each
            if (c.tip.isEmpty() && (c.at.y() < plot.top() || (b + 1 < drawn.barBoxes.size() && drawn.barBoxes.at(b + 1).left() <= box.right() + 3)))
                continue;
            if (const QString tip = TipAt(w, c.at); tip != c.tip)
                wrong << QStringLiteral("at (%1, %2) \"%3\" instead of \"%4\"").arg(c.at.x()).arg(c.at.y()).arg(tip, c.tip);
        }
    }
    return wrong;
}

// A hotel of 120 rooms: the bars of the room occupancy are labelled with their room numbers as
// drawn, turned or thinned, each label whole, none over another, all inside the chart; the
// values over the bars are thinned likewise and drawn over the neighbouring bars.
TEST_F(StatistikWindowTest, ManyRoomsGetReadableBarLabels)
{
    QStringList rooms{"101", "102", "103"};
    for (int floor = 1; floor <= 4; ++floor)
        for (int i = floor == 1 ? 4 : 1; i <= 30; ++i) {
            const int nr = floor * 100 + i;
            db->ExecSQL("insert into \"ZIMMER.DB\" (\"Nummer\", \"Typ\", \"Personen\", \"Aktiv\") values (:n, 'DZ', 2, 1)",
                        {{"n", nr}});
            // each room its own share of February
            belegung(nr, nr, 1, D(1, 2, 2012, 14), D(2 + nr % 27, 2, 2012, 10), "DE");
            rooms << QString::number(nr);
        }
    QWidget mainWindow;
    mainWindow.setGeometry(0, 0, 1280, 800);
    TStatRun params;
    params.From = D(1, 2);
    params.To = D(29, 2);
    DrawnChart drawn;
    QStringList wrongTips;
    WhenShown<TGraf_DLG>([&](TGraf_DLG* w) {
        QApplication::processEvents();
        drawn = Drawn(w);
        wrongTips = WrongTips(w, drawn);
        ShotWindow(w, "statistik-120-zimmer.png");
        w->reject();
    });
    ShowStatWindow(&mainWindow, skZimmerAuslastung, params);
    EXPECT_TRUE(drawn.faults.isEmpty()) << drawn.faults.join(", ").toStdString();
    EXPECT_TRUE(wrongTips.isEmpty()) << wrongTips.join(", ").toStdString();
    EXPECT_EQ(drawn.bars, 119); // room 103 empty
    // every label a whole room number
    for (const QString& text : std::as_const(drawn.labels))
        EXPECT_TRUE(rooms.contains(text)) << text.toStdString();
    EXPECT_GE(drawn.labels.size(), 10) << drawn.labels.join(' ').toStdString();
    ExpectThinnedNoMore(drawn);
}

// A year's customers are thousands of bars: all drawn by one item of the chart, so that the
// items do not grow with the customers (an item per bar took seconds to make, paint and delete
// at 12,000), nor labels and values for bars that cannot show them; under readable labels and
// values, at the front desk's window sizes; pointing at a bar names the one drawn there.
TEST_F(StatistikWindowTest, ThousandsOfCustomersAreDrawnByOneItem)
{
    constexpr int kCustomers = 3000;
    db->StartTransaction();
    for (int i = 0; i < kCustomers; ++i) {
        const int nr = 10 + i;
        db->ExecSQL("insert into \"KUNDE.DB\" (\"Nummer\", \"Name\") values (:n, :a)",
                    {{"n", nr}, {"a", QStringLiteral("Gast %1").arg(nr, 4, 10, QLatin1Char('0'))}});
        belegung(nr, 101, nr, D(1 + i % 10, 2, 2012, 14), D(2 + i % 10 + i % 9, 2, 2012, 10), "DE");
    }
    db->Commit();
    for (const QSize size : {QSize(1600, 1000), QSize(1280, 800)}) {
        QWidget mainWindow;
        mainWindow.setGeometry(QRect(QPoint(0, 0), size));
        TStatRun params;
        params.From = D(1, 2);
        params.To = D(1, 3);
        DrawnChart drawn;
        int rows = 0;
        WhenShown<TGraf_DLG>([&](TGraf_DLG* w) {
            QApplication::processEvents();
            drawn = Drawn(w);
            rows = Child<QTableView>(w, "DataGrid")->model()->rowCount();
            // bars narrower than a pixel share it: the tip names the one drawn over the others
            for (int b = 0; b < drawn.barBoxes.size(); b += 97) {
                const QPoint at = drawn.barBoxes.at(b).center();
                int top = b;
                for (int o = 0; o < drawn.barBoxes.size(); ++o)
                    if (drawn.barBoxes.at(o).contains(at))
                        top = o;
                const TStatPoint& point = w->Run.Points.at(drawn.barRows.at(top));
                EXPECT_EQ(TipAt(w, at), point.Label + QStringLiteral(": ") + FormatFloat(QStringLiteral("0.##"), point.Value)) << b;
            }
            ShotWindow(w, QStringLiteral("statistik-kunden-%1.png").arg(size.width()).toLatin1().constData());
            w->reject();
        });
        ShowStatWindow(&mainWindow, skKundenHaeufigkeit, params);
        const std::string at = QStringLiteral("%1 x %2").arg(size.width()).arg(size.height()).toStdString();
        EXPECT_TRUE(drawn.faults.isEmpty()) << at << ": " << drawn.faults.mid(0, 20).join(", ").toStdString();
        EXPECT_EQ(rows, kCustomers + 2) << at; // Albers and Brandt of every test besides
        EXPECT_EQ(drawn.bars, kCustomers + 2) << at;
        EXPECT_EQ(drawn.barItems, 1) << at;
        // the labels, values and axes the width has room for
        EXPECT_LT(drawn.items, kCustomers / 4) << at;
        EXPECT_GE(drawn.labels.size(), 20) << at;
        ExpectThinnedNoMore(drawn);
    }
}

// Customers' names are drawn as they are written: two of one name are two bars of that name,
// and characters that mean markup elsewhere are drawn as characters.
TEST_F(StatistikWindowTest, CustomerNamesAreDrawnAsWritten)
{
    for (auto [nr, name] : {std::pair{3, "Albers"}, {4, "Kühn & <Söhne>"}}) {
        db->ExecSQL("insert into \"KUNDE.DB\" (\"Nummer\", \"Name\") values (:n, :a)", {{"n", nr}, {"a", name}});
        belegung(nr, 103, nr, D(20, 2, 2012, 14), D(21, 2, 2012, 10), "DE");
    }
    QWidget mainWindow;
    mainWindow.setGeometry(0, 0, 1280, 800);
    TStatRun params;
    params.From = D(1, 2);
    params.To = D(1, 3);
    DrawnChart drawn;
    WhenShown<TGraf_DLG>([&](TGraf_DLG* w) {
        QApplication::processEvents();
        drawn = Drawn(w);
        w->reject();
    });
    ShowStatWindow(&mainWindow, skKundenHaeufigkeit, params);
    EXPECT_TRUE(drawn.faults.isEmpty()) << drawn.faults.join(", ").toStdString();
    QStringList sorted = drawn.labels;
    sorted.sort();
    EXPECT_EQ(sorted, (QStringList{"Albers", "Albers", "Brandt", "Kühn & <Söhne>"}));
}

// The window's picture is nearly as large as the screen. Opened again, the window takes the
// memory the last one gave back, on either engine: memory the system maps afresh and clears for
// each window made every opening on the server slower than the statistic itself.
TEST_F(StatistikWindowTest, AWindowOpenedAgainReusesTheMemoryOfItsPicture)
{
    const auto minorFaults = [] {
        rusage usage{};
        getrusage(RUSAGE_SELF, &usage);
        return long(usage.ru_minflt);
    };
    struct Paints : QObject {
        int count = 0;
        bool eventFilter(QObject*, QEvent* event) override
        {
            count += event->type() == QEvent::Paint;
            return false;
        }
    };
    QWidget mainWindow;
    mainWindow.setGeometry(0, 0, 1600, 1000);
    TStatRun params;
    params.From = D(1, 2);
    params.To = D(1, 3);
    long faults = 0;
    long picturePages = 0;
    for (int opening = 1; opening <= 3; ++opening) {
        int painted = 0;
        WhenShown<TGraf_DLG>([&](TGraf_DLG* w) {
            Paints paints;
            Child<QChartView>(w, "Chart")->viewport()->installEventFilter(&paints);
            QElapsedTimer waited;
            waited.start();
            while (paints.count == 0 && waited.elapsed() < 10000)
                QApplication::processEvents(QEventLoop::AllEvents, 50);
            painted = paints.count;
            picturePages = long(w->width()) * w->height() * 4 / 4096;
            w->reject();
        });
        const long before = minorFaults();
        ShowStatWindow(&mainWindow, skKundenHaeufigkeit, params);
        faults = minorFaults() - before;
        ASSERT_GT(painted, 0) << opening;
    }
    EXPECT_GT(picturePages, 1000); // a picture the system would map apart from the heap
    EXPECT_LT(faults, picturePages / 4) << "pages faulted in at the third opening, the picture " << picturePages << " pages";
}

TEST_F(StatistikWindowTest, EmptyPeriodShowsTheMessageAndNoWindow)
{
    ScriptedMessages messages;
    messages.Answer(mrOk);
    TStatRun params;
    params.From = D(1, 6);
    params.To = D(1, 7);
    ShowStatWindow(nullptr, skStdLeistungen, params);
    EXPECT_EQ(messages.Texts(), QStringList{"Keine Werte in diesem Zeitraum vorhanden!"});
    EXPECT_EQ(messages.Shown().value(0).type, mtInformation);
}

// Opened in February 2012: January is offered; cancelled, the window keeps 31 day lines of zeros.
TEST_F(StatistikWindowTest, LodgingStatisticsCancelledPeriodThenFebruary)
{
    ScriptedMessages messages;
    TfrmBeherbergstat form(nullptr);
    bool offered = false;
    WhenShown<TdlgGetZeitraum>([&offered](TdlgGetZeitraum* z) {
        offered = true;
        EXPECT_EQ(z->DateFrom, D(1, 1));
        EXPECT_EQ(z->DateTo, D(31, 1));
        z->reject();
    });
    form.show();
    QTRY_VERIFY(offered);
    QApplication::processEvents();
    auto* lvB = Child<QTreeWidget>(&form, "lvB");
    EXPECT_EQ(lvB->topLevelItemCount(), 31 + 2);
    EXPECT_EQ(Line(lvB->topLevelItem(0)), (QStringList{"01.01.2012", "0"})); // no categories before the first count
    EXPECT_EQ(Child<QLineEdit>(&form, "vonEdit")->text(), "");
    EXPECT_FALSE(Child<QPushButton>(&form, "btnDrucken")->isEnabled());
    EXPECT_FALSE(Child<QPushButton>(&form, "btnExport")->isEnabled());

    WhenShown<TdlgGetZeitraum>([](TdlgGetZeitraum* z) {
        z->DateFrom = D(1, 2);
        z->DateTo = D(29, 2);
        z->accept();
    });
    Click(&form, "btnZeitraum");
    EXPECT_EQ(Child<QLineEdit>(&form, "vonEdit")->text(), "01.02.2012");
    EXPECT_EQ(Child<QLineEdit>(&form, "bisEdit")->text(), "29.02.2012");
    // 101 on 1-4 Feb, 102 on 10-11 Feb: 6 of 3 × 29 room-days; 2 guests of 5 beds
    EXPECT_EQ(Child<QLabel>(&form, "lblAnzahlZimmer")->text(), "3");
    EXPECT_EQ(Child<QLabel>(&form, "lblZimmertage")->text(), "6");
    EXPECT_EQ(Child<QLabel>(&form, "lblMaxZimmertage")->text(), "87");
    EXPECT_EQ(Child<QLabel>(&form, "lblZimmerProzent")->text(), "6,9 %");
    EXPECT_EQ(Child<QLabel>(&form, "lblBettentage")->text(), "6");
    EXPECT_EQ(Child<QLabel>(&form, "lblMaxBettentage")->text(), "145");
    EXPECT_EQ(Child<QLabel>(&form, "lblBettenProzent")->text(), "4,1 %");
    EXPECT_EQ(Child<QLabel>(&form, "lblZimmertageGesamt")->text(), "6");
    const auto slices = static_cast<QPieSeries*>(Child<QChartView>(&form, "ChartZimmer")->chart()->series().first())->slices();
    ASSERT_EQ(slices.size(), 2);
    EXPECT_EQ(slices[0]->label(), "Belegt");
    EXPECT_EQ(slices[0]->value(), 6);
    EXPECT_EQ(slices[1]->label(), "Frei");
    EXPECT_EQ(slices[1]->value(), 81);
    EXPECT_EQ(Child<QChartView>(&form, "ChartZimmer")->chart()->legend()->markers().size(), 2);
    form.resize(640, 560);
    QApplication::processEvents();
    ShotWindow(&form, "beherbergung-uebersicht.png");

    // the categories by code: 3BZ, APP, DZ, DZE, EZ, ...
    EXPECT_EQ(lvB->headerItem()->text(4), "Doppelzimmer");
    ASSERT_EQ(lvB->topLevelItemCount(), 29 + 2);
    EXPECT_EQ(Line(lvB->topLevelItem(0)).mid(0, 7), (QStringList{"01.02.2012", "1", "0", "0", "1", "0", "0"}));
    EXPECT_EQ(Line(lvB->topLevelItem(29)).mid(1, 1), QStringList{"-------------"});
    EXPECT_EQ(Line(lvB->topLevelItem(30)).mid(0, 7), (QStringList{"Gesamt", "6", "0", "0", "6", "0", "0"}));
    Child<QTabWidget>(&form, "PageControl1")->setCurrentIndex(1);
    ShotWindow(&form, "beherbergung-zimmer.png");

    auto* lvN = Child<QTreeWidget>(&form, "lvN");
    const int n = lvN->topLevelItemCount();
    ASSERT_GT(n, 3);
    EXPECT_EQ(Line(lvN->topLevelItem(n - 3)), (QStringList{"", "ohne Angabe", "0", "0", "0"}));
    EXPECT_EQ(Line(lvN->topLevelItem(n - 1)), (QStringList{"", "Gesamt", "2", "2", "6"}));
    EXPECT_EQ(Line(lvN->topLevelItem(0)), (QStringList{"AT", "Österreich", "1", "1", "2"}));
    Child<QTabWidget>(&form, "PageControl1")->setCurrentIndex(2);
    ShotWindow(&form, "beherbergung-laender.png");
    EXPECT_TRUE(Child<QPushButton>(&form, "btnDrucken")->isEnabled());
    EXPECT_EQ(messages.Texts(), QStringList{});

    // the shipped report: one row per country and the period
    TDMDruck druck(nullptr);
    const QString out = NewTempDir(QStringLiteral("pdf"));
    TDMDruck::ShowReportDialog() = [&](const QString& type, const QString&, const QString&, const QString&, ReportJob& LL) {
        EXPECT_EQ(type, "Beherbergungsstatistik");
        LL.load(QStringLiteral(HOTEL_REPORTS_DIR "/Beherbergungsstatistik.lst"));
        LL.run().writePdf(out + "/beherbergung.pdf");
    };
    Click(&form, "btnDrucken");
    const QString pdfText = PdfText(out + "/beherbergung.pdf");
    for (const char* expected : {"Beherbergungsstatistik", "Zeitraum: 01.02.2012 bis 29.02.2012", "Österreich", "Deutschland",
                                 "ohne Angabe", "Übernachtungen"})
        EXPECT_TRUE(pdfText.contains(QString::fromUtf8(expected))) << expected << "\n" << pdfText.toStdString();
    if (const QString dir = qEnvironmentVariable("HOTEL_SHOTS"); !dir.isEmpty())
        QProcess::execute(QStandardPaths::findExecutable("pdftoppm"),
                          {"-png", "-r", "80", out + "/beherbergung.pdf", dir + "/beherbergung-druck"});

    // the export offers the five columns under its own caption and file name
    WhenShown<TDlgDDExport>([](TDlgDDExport* e) {
        EXPECT_EQ(e->windowTitle(), "Statistik exportieren");
        e->reject();
    });
    Click(&form, "btnExport");
}

} // namespace
