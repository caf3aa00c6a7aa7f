// The report designer on a front desk's 1280 x 800 screen: the window with its frame
// within the screen's available area, and every button of the preview's tool row whole
// and in sight on the "Vorschau" tab.
#include "Controls.h"
#include "ReportDesigner.h"
#include "ReportJob.h"
#include "ReportPreview.h"
#include "ShotWindow.h"
#include "SysUtils.h"
#include "TestSupport.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QPushButton>
#include <QScreen>
#include <QTabWidget>
#include <QTest>
#include <gtest/gtest.h>

namespace {

const testing_support::TestScreen screen(1280, 800);

// The list template of the engine's tests, copied where the test may change it.
QString copyTemplate(const QString& dir)
{
    const QString file = QDir(dir).filePath("liste.lst");
    QFile::copy(QStringLiteral(REPORT_FIXTURES "/liste.lst"), file);
    QFile::setPermissions(file, QFile::ReadOwner | QFile::WriteOwner);
    return file;
}

// A job declaring what the list template prints, one sample guest.
void declareGuests(ReportJob& job)
{
    job.setVariablesHandler([](ReportJob& j) {
        j.defineVariable("Mandant.Name1", ReportValueKind::Text, "Hotel Seeblick");
        j.defineVariable("Parameter.Datum", ReportValueKind::Date, FloatToStr(41000));
        j.defineVariable("Parameter.DatumVon", ReportValueKind::Date, FloatToStr(41000));
        j.defineVariable("Parameter.DatumBis", ReportValueKind::Date, FloatToStr(41007));
    });
    job.setFieldsHandler([](ReportJob& j, bool, int& percentage, bool& last) {
        j.defineField("Gast.Nr", ReportValueKind::Integer, "1");
        j.defineField("Gast.Name", ReportValueKind::Text, "Berger");
        j.defineField("gast.Ort", ReportValueKind::Text, "Berlin");
        j.defineField("Gast.Betrag", ReportValueKind::Numeric, FloatToStr(100));
        j.defineField("Gast.Stammgast", ReportValueKind::Boolean, "0");
        percentage = 100;
        last = true;
    });
}

std::string spans(const QRect& r)
{
    return QStringLiteral("x %1...%2, y %3...%4").arg(r.left()).arg(r.right()).arg(r.top()).arg(r.bottom()).toStdString();
}

// Whether the widget shows whole in the window: inside the window and clipped by none of the
// widgets it stands in (a scroll area's viewport, a splitter's pane).
::testing::AssertionResult wholeInSight(const QWidget* w)
{
    const QWidget* window = w->window();
    const QRect inWindow(w->mapTo(window, QPoint(0, 0)), w->size());
    if (!window->rect().contains(inWindow))
        return ::testing::AssertionFailure() << "outside the window at " << spans(inWindow);
    for (const QWidget* p = w->parentWidget(); p && p != window; p = p->parentWidget()) {
        const QRect shown(p->mapTo(window, QPoint(0, 0)), p->size());
        if (!shown.contains(inWindow))
            return ::testing::AssertionFailure() << "at " << spans(inWindow) << " cut by " << p->metaObject()->className()
                                                 << " " << p->objectName().toStdString() << " at " << spans(shown);
    }
    return ::testing::AssertionSuccess();
}

struct ShownDesigner {
    QString file = copyTemplate(testing_support::NewTempDir());
    ReportJob job;
    std::unique_ptr<ReportDesigner> designer;
    bool opened = false;

    ShownDesigner()
    {
        declareGuests(job);
        designer = std::make_unique<ReportDesigner>(job, "Gästeliste", file);
        opened = designer->openReport();
        designer->show();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(designer.get()));
        QApplication::processEvents();
    }
};

} // namespace

TEST(ReportDesignerScreen, OpensWithItsFrameWithinTheScreen)
{
    ShownDesigner d;
    ASSERT_TRUE(d.opened);
    const QRect avail = d.designer->screen()->availableGeometry();
    ASSERT_EQ(avail.size(), QSize(1280, 800));
    const QRect frame = d.designer->frameGeometry();
    EXPECT_TRUE(avail.contains(frame)) << "frame " << frame.x() << "," << frame.y() << " " << frame.width() << " x "
                                       << frame.height();
    // The bottom row stays in sight: the names' insert button and the page's scroll area.
    for (const char* name : {"pbInsertName", "saDesign"}) {
        SCOPED_TRACE(name);
        EXPECT_TRUE(wholeInSight(ctl<QWidget>(d.designer.get(), name)));
    }
}

TEST(ReportDesignerScreen, PreviewToolRowShowsEveryButtonWhole)
{
    const struct {
        const char* shown;
        bool maximized;
    } cases[] = {{"as it opens", false}, {"maximized", true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.shown);
        ShownDesigner d;
        ASSERT_TRUE(d.opened);
        const QRect avail = d.designer->screen()->availableGeometry();
        if (c.maximized) {
            d.designer->showMaximized();
            EXPECT_TRUE(QTest::qWaitFor([&] { return d.designer->frameGeometry().width() == avail.width(); }));
        }
        EXPECT_TRUE(avail.contains(d.designer->frameGeometry()));
        auto* pages = ctl<QTabWidget>(d.designer.get(), "twPages");
        pages->setCurrentWidget(ctl<QWidget>(d.designer.get(), "tabPreview"));
        QApplication::processEvents();
        auto* preview = d.designer->findChild<ReportPreview*>();
        ASSERT_NE(preview, nullptr);
        ShotWindow(d.designer.get(), c.maximized ? "designer-vorschau-1280-maximiert.png" : "designer-vorschau-1280.png");
        int buttons = 0;
        for (QPushButton* button : preview->findChildren<QPushButton*>()) {
            if (!button->isVisibleTo(d.designer.get()))
                continue;
            SCOPED_TRACE(visibleText(button->text()).toStdString());
            ++buttons;
            EXPECT_TRUE(wholeInSight(button));
            EXPECT_GE(button->width(), button->sizeHint().width());
        }
        EXPECT_EQ(buttons, 6);  // first, prior, next, last, print, PDF; the designer's own button closes it
    }
}
