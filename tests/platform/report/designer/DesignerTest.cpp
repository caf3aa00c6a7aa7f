// The report designer on the offscreen platform: objects moved and resized with the
// mouse and saved, closing with and without saving, new reports, a failing save,
// the names list with its samples, prohibited actions and the sample preview; the
// table's columns, headings (a wrapped one drawn as it prints) and sums and the page within
// the engine's checks; a row as high as its highest wrapped cell, and the mouse below a grown row.
#include "Dialogs.h"
#include "ReportDesign.h"
#include "ReportDesignCanvas.h"
#include "ReportDesigner.h"
#include "Controls.h"
#include "DialogScript.h"
#include "ReportError.h"
#include "ReportJob.h"
#include "ReportPreview.h"
#include "ShotWindow.h"
#include "SmallDisk.h"
#include "SysUtils.h"
#include "TestSupport.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QMenu>
#include <QDir>
#include <QFile>
#include <QDoubleSpinBox>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPainter>
#include <QPushButton>
#include <QRadioButton>
#include <QRegularExpression>
#include <QTabWidget>
#include <QTest>
#include <QTreeWidget>
#include <gtest/gtest.h>

using testing_support::ScriptedMessages;

namespace {

QByteArray readAll(const QString& file)
{
    QFile f(file);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// The list template of the engine's tests, copied where the test may change it.
QString copyTemplate(const QString& dir)
{
    const QString file = QDir(dir).filePath("liste.lst");
    QFile::copy(QStringLiteral(REPORT_FIXTURES "/liste.lst"), file);
    QFile::setPermissions(file, QFile::ReadOwner | QFile::WriteOwner);
    return file;
}

// A job declaring what the list template prints, three guests long; it records
// whether the fields handler was asked in design mode.
struct GuestJob {
    ReportJob job;
    int index = 0;
    QList<bool> designModes;
    static constexpr int rows = 3;

    GuestJob()
    {
        job.setVariablesHandler([](ReportJob& j) {
            j.defineVariable("Mandant.Name1", ReportValueKind::Text, "Hotel Seeblick");
            j.defineVariable("Parameter.Datum", ReportValueKind::Date, FloatToStr(41000));
            j.defineVariable("Parameter.DatumVon", ReportValueKind::Date, FloatToStr(41000));
            j.defineVariable("Parameter.DatumBis", ReportValueKind::Date, FloatToStr(41007));
        });
        job.setFieldsHandler([this](ReportJob& j, bool design, int& percentage, bool& last) {
            designModes.append(design);
            static const char* const names[] = {"Berger", "Albrecht", "Zander"};
            j.defineField("Gast.Nr", ReportValueKind::Integer, QString::number(index + 1));
            j.defineField("Gast.Name", ReportValueKind::Text, names[index]);
            j.defineField("gast.Ort", ReportValueKind::Text, "Berlin");
            j.defineField("Gast.Betrag", ReportValueKind::Numeric, FloatToStr(100 + index));
            j.defineField("Gast.Stammgast", ReportValueKind::Boolean, index == 1 ? "1" : "0");
            percentage = 100 * index / rows;
            if (!design && ++index == rows) {
                last = true;
                index = 0;
            }
        });
    }
};

ReportObjectRef findObject(const ReportLayout& layout, const QString& name)
{
    for (ReportBandKind b : kReportBands) {
        const QList<ReportObject>& objects = ReportBandOf(layout, b).objects;
        for (int i = 0; i < objects.size(); ++i)
            if (objects[i].name == name)
                return {b, i};
    }
    return {};
}

const ReportObject& object(const ReportLayout& layout, const QString& name)
{
    const ReportObjectRef ref = findObject(layout, name);
    EXPECT_TRUE(ref.isValid()) << name.toStdString();
    return ReportBandOf(layout, ref.band).objects.at(std::max(0, ref.index));
}

void sendMouse(QWidget* w, QEvent::Type type, const QPointF& pos)
{
    const Qt::MouseButtons held = type == QEvent::MouseButtonRelease ? Qt::NoButton : Qt::LeftButton;
    const Qt::MouseButton button = type == QEvent::MouseMove ? Qt::NoButton : Qt::LeftButton;
    QMouseEvent e(type, pos, w->mapToGlobal(pos), button, held, Qt::NoModifier);
    QApplication::sendEvent(w, &e);
}

// A drag from one point of the page to another, given in millimetres, in three moves.
void drag(ReportDesignCanvas* canvas, const QPointF& fromMm, const QPointF& deltaMm)
{
    const QPointF from = canvas->toPixels(fromMm);
    const QPointF to = canvas->toPixels(fromMm + deltaMm);
    sendMouse(canvas, QEvent::MouseButtonPress, from);
    for (int step = 1; step <= 3; ++step)
        sendMouse(canvas, QEvent::MouseMove, from + (to - from) * step / 3.0);
    sendMouse(canvas, QEvent::MouseButtonRelease, to);
}

// The page as the canvas draws it.
ReportDesignGeometry canvasGeometry(const ReportDesigner& designer)
{
    return designer.canvas()->pageGeometry();
}

QPointF objectCentre(const ReportDesigner& designer, const QString& name)
{
    return canvasGeometry(designer).objectRect(findObject(designer.layout(), name)).center();
}

QPointF objectCorner(const ReportDesigner& designer, const QString& name)
{
    return canvasGeometry(designer).objectRect(findObject(designer.layout(), name)).bottomRight();
}

// Answers the new-report question with one of its choices.
void chooseNewLayout(DialogScript& script, const char* button)
{
    script.Add("ReportDesignerNew", [button](QWidget* dlg) {
        ShotWindow(dlg, "neuer-report.png");
        if (auto* radio = dlg->findChild<QRadioButton*>(button))
            QTest::mouseClick(radio, Qt::LeftButton);
        QTest::mouseClick(ctl<QPushButton>(dlg, button == QByteArray("pbCancel") ? "pbCancel" : "pbOk"), Qt::LeftButton);
    });
}

// The list template opened in a shown designer.
struct OpenTemplate {
    QString file = copyTemplate(testing_support::NewTempDir());
    QByteArray original = readAll(file);
    GuestJob g;
    ReportDesigner designer{g.job, "Gästeliste", file};
    bool opened = designer.openReport();
    OpenTemplate()
    {
        designer.resize(1280, 900);
        designer.show();
    }
};

QStringList texts(const ReportDocument& doc)
{
    QStringList out;
    for (const ReportPage& p : doc.pages)
        for (const ReportDrawItem& i : p.items)
            if (i.kind == ReportDrawItem::Kind::Text)
                out << i.text;
    return out;
}

TEST(ReportDesigner, DragsMoveAndResizeInWholeMillimetresAndAreSaved)
{
    struct Case {
        const char* what;
        bool handle;       // drag the resize handle instead of the object
        QPointF delta;     // millimetres
        QRectF expected;   // x, y, width, height after the drag
    };
    // "Zeitraum" sits in the title at (2, 2), 170 x 6 mm.
    const Case cases[] = {
        {"move", false, {10.3, 3.4}, {12, 5, 170, 6}},
        {"move to the band's corner", false, {-20, -20}, {0, 0, 170, 6}},
        {"resize", true, {-50.2, 2.6}, {2, 2, 120, 9}},
        {"resize below the smallest size", true, {-200, -10}, {2, 2, 1, 1}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        OpenTemplate t;
        ASSERT_TRUE(t.opened);
        ReportDesigner& designer = t.designer;
        ReportDesignCanvas* canvas = designer.canvas();
        const QPointF start = c.handle ? objectCorner(designer, "Zeitraum") : objectCentre(designer, "Zeitraum");
        if (c.handle)
            designer.select(findObject(designer.layout(), "Zeitraum"));
        drag(canvas, start, c.delta);
        EXPECT_TRUE(designer.canvas()->selection() == findObject(designer.layout(), "Zeitraum"));
        EXPECT_TRUE(designer.isModified());
        QTest::mouseClick(ctl<QPushButton>(&designer, "pbSave"), Qt::LeftButton);
        EXPECT_FALSE(designer.isModified());

        const ReportLayout after = ReportLayout::load(t.file);
        const ReportObject& saved = object(after, "Zeitraum");
        EXPECT_EQ(QRectF(saved.x, saved.y, saved.width, saved.height), c.expected);
        // The rest of the report is as it was.
        const ReportLayout before = ReportLayout::load(QStringLiteral(REPORT_FIXTURES "/liste.lst"));
        EXPECT_EQ(after.pageHeader.objects.size(), before.pageHeader.objects.size());
        EXPECT_EQ(object(after, "Kopftext").x, object(before, "Kopftext").x);
    }
}

TEST(ReportDesigner, AnObjectDraggedIntoAnotherBandBelongsToIt)
{
    OpenTemplate t;
    ASSERT_TRUE(t.opened);
    ReportDesigner& designer = t.designer;
    // "Anzahl" starts 3 mm into the summary (page 62 mm); the title spans 27 to 37 mm.
    drag(designer.canvas(), objectCentre(designer, "Anzahl"), {0, -33});
    const ReportObjectRef ref = findObject(designer.layout(), "Anzahl");
    EXPECT_EQ(ref.band, ReportBandKind::Title);
    EXPECT_TRUE(designer.canvas()->selection() == ref);
    EXPECT_EQ(object(designer.layout(), "Anzahl").y, 2);
    EXPECT_TRUE(designer.layout().summary.objects.isEmpty());
    QTest::mouseClick(ctl<QPushButton>(&designer, "pbUndo"), Qt::LeftButton);
    EXPECT_EQ(findObject(designer.layout(), "Anzahl").band, ReportBandKind::Summary);
    EXPECT_FALSE(designer.isModified());
    // Dropped on the table, which is no band, it stays where it was.
    drag(designer.canvas(), objectCentre(designer, "Anzahl"), {0, -12});
    EXPECT_EQ(findObject(designer.layout(), "Anzahl").band, ReportBandKind::Summary);
}

TEST(ReportDesigner, TableMovesSidewaysAndItsColumnsWidenAtTheirEdgesWithinTheMargins)
{
    struct Case {
        const char* what;
        bool landscape;  // 262 mm between the margins instead of 175
        double grip;     // millimetres from the table's left edge, in its first row
        double delta;    // millimetres to the right
        double tableX;
        QList<double> widths;
    };
    // Columns of 20, 75, 45 and 35 mm; the table starts at the left margin and fills
    // the width of a portrait page.
    const Case cases[] = {
        {"first column's edge", true, 20.4, 4.6, 0, {25, 75, 45, 35}},
        {"first column's edge up to the margin", true, 20.4, 200, 0, {107, 75, 45, 35}},
        {"no room past the margin", false, 20.4, 4.6, 0, {20, 75, 45, 35}},
        {"second column narrowed to the least", false, 95, -120, 0, {20, 1, 45, 35}},
        {"the table", true, 50, 7.2, 7, {20, 75, 45, 35}},
        {"the table up to the margin", true, 50, 300, 87, {20, 75, 45, 35}},
        {"the table not beyond the left margin", true, 50, -30, 0, {20, 75, 45, 35}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        OpenTemplate t;
        ASSERT_TRUE(t.opened);
        ReportDesigner& designer = t.designer;
        if (c.landscape)
            ctl<QComboBox>(&designer, "cbOrientation")->setCurrentIndex(1);
        const QRectF table = canvasGeometry(designer).tableRect();
        drag(designer.canvas(), QPointF(table.left() + c.grip, table.top() + 2), {c.delta, 1});
        EXPECT_TRUE(designer.canvas()->tableSelected());
        EXPECT_FALSE(designer.canvas()->selection().isValid());
        QTest::mouseClick(ctl<QPushButton>(&designer, "pbSave"), Qt::LeftButton);
        const ReportLayout saved = ReportLayout::load(t.file);
        EXPECT_EQ(saved.page.landscape, c.landscape);
        EXPECT_EQ(saved.table.x, c.tableX);
        QList<double> widths;
        for (const ReportColumn& column : saved.table.columns)
            widths << column.width;
        EXPECT_EQ(widths, c.widths);
    }
}

TEST(ReportDesigner, UndoTakesBackTheLastMoves)
{
    OpenTemplate t;
    ASSERT_TRUE(t.opened);
    ReportDesigner& designer = t.designer;
    auto* undo = ctl<QPushButton>(&designer, "pbUndo");
    EXPECT_FALSE(undo->isEnabled());
    drag(designer.canvas(), objectCentre(designer, "Zeitraum"), {5, 0});
    drag(designer.canvas(), objectCentre(designer, "Zeitraum"), {5, 0});
    EXPECT_EQ(object(designer.layout(), "Zeitraum").x, 12);
    QTest::mouseClick(undo, Qt::LeftButton);
    EXPECT_EQ(object(designer.layout(), "Zeitraum").x, 7);
    QTest::mouseClick(undo, Qt::LeftButton);
    EXPECT_EQ(object(designer.layout(), "Zeitraum").x, 2);
    EXPECT_FALSE(undo->isEnabled());
    EXPECT_FALSE(designer.isModified());
}

TEST(ReportDesigner, ClosingAsksAboutUnsavedChanges)
{
    struct Case {
        const char* what;
        bool change;
        int answer;  // mrNone: no question expected
        bool closed;
        bool saved;
    };
    const Case cases[] = {
        {"unchanged", false, mrNone, true, false},
        {"changed, Nein", true, mrNo, true, false},
        {"changed, Abbrechen", true, mrCancel, false, false},
        {"changed, Ja", true, mrYes, true, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        OpenTemplate t;
        ASSERT_TRUE(t.opened);
        ReportDesigner& designer = t.designer;
        if (c.change)
            drag(designer.canvas(), objectCentre(designer, "Zeitraum"), {0, 4});
        ScriptedMessages messages;
        if (c.answer != mrNone)
            messages.Answer(c.answer);
        QTest::mouseClick(ctl<QPushButton>(&designer, "pbClose"), Qt::LeftButton);
        EXPECT_EQ(messages.Texts(), c.answer == mrNone ? QStringList()
                                                       : QStringList{"Der Report \"Gästeliste\" wurde geändert.\n"
                                                                     "Sollen die Änderungen gespeichert werden?"});
        EXPECT_EQ(designer.isVisible(), !c.closed);
        if (c.saved)
            EXPECT_EQ(object(ReportLayout::load(t.file), "Zeitraum").y, 6);
        else
            EXPECT_EQ(readAll(t.file), t.original);  // byte for byte
    }
}

TEST(ReportDesigner, FailingSaveKeepsTheOldFileAndSaysSo)
{
    SmallDisk disk;
    if (!disk.Mounted())
        GTEST_SKIP() << "no right to mount a file system of the test's own";
    const QString file = copyTemplate(disk.Dir());
    const QByteArray original = readAll(file);
    GuestJob g;
    ReportDesigner designer(g.job, "Gästeliste", file);
    ASSERT_TRUE(designer.openReport());
    designer.show();
    drag(designer.canvas(), objectCentre(designer, "Zeitraum"), {0, 4});
    ASSERT_TRUE(disk.SetReadOnly(true));
    {
        ScriptedMessages messages;
        messages.Answer(mrOk);
        QTest::mouseClick(ctl<QPushButton>(&designer, "pbSave"), Qt::LeftButton);
        ASSERT_EQ(messages.Shown().size(), 1);
        EXPECT_EQ(messages.Shown()[0].type, mtError);
        EXPECT_TRUE(messages.Texts()[0].startsWith(QStringLiteral("Die Reportdatei \"%1\" kann nicht gespeichert werden: ").arg(file)))
            << messages.Texts()[0].toStdString();
        EXPECT_TRUE(messages.Texts()[0].endsWith("\nDie bisherige Datei bleibt unverändert."));
    }
    EXPECT_EQ(readAll(file), original);
    EXPECT_TRUE(designer.isModified());
    EXPECT_TRUE(ctl<QPushButton>(&designer, "pbSave")->isEnabled());
    {
        // Ja on closing tries again; the failure keeps the designer open.
        ScriptedMessages messages;
        messages.Answer(mrYes).Answer(mrOk);
        designer.reject();
        EXPECT_EQ(messages.Pending(), 0);
        EXPECT_TRUE(designer.isVisible());
    }
    ASSERT_TRUE(disk.SetReadOnly(false));
    EXPECT_EQ(readAll(file), original);
}

TEST(ReportDesigner, NamesAreSortedWithSamplesAndInsertTheirField)
{
    OpenTemplate t;
    ASSERT_TRUE(t.opened);
    ReportDesigner& designer = t.designer;
    GuestJob& g = t.g;
    const QString& file = t.file;
    EXPECT_EQ(g.designModes, QList<bool>{true});  // asked once, in design mode, not moved on
    auto* names = ctl<QTreeWidget>(&designer, "twNames");
    QStringList listed, samples;
    for (int i = 0; i < names->topLevelItemCount(); ++i) {
        listed << names->topLevelItem(i)->text(0);
        samples << names->topLevelItem(i)->text(2);
    }
    EXPECT_EQ(listed, (QStringList{"Gast.Betrag", "Gast.Name", "Gast.Nr", "gast.Ort", "Gast.Stammgast", "Mandant.Name1",
                                   "Parameter.Datum", "Parameter.DatumBis", "Parameter.DatumVon"}));
    EXPECT_EQ(samples[1], "Berger");
    EXPECT_EQ(samples[6], "01.04.2012");
    EXPECT_EQ(names->topLevelItem(3)->text(1), "Feld");
    EXPECT_EQ(names->topLevelItem(5)->text(1), "Variable");

    // Into the band last clicked: the summary, below its only object.
    QTest::mouseClick(designer.canvas(), Qt::LeftButton, {}, designer.canvas()->toPixels(objectCentre(designer, "Anzahl")).toPoint());
    names->setCurrentItem(names->topLevelItem(3));
    QTest::mouseClick(ctl<QPushButton>(&designer, "pbInsertName"), Qt::LeftButton);
    const ReportObjectRef inserted = designer.canvas()->selection();
    ASSERT_TRUE(inserted.isValid());
    EXPECT_EQ(inserted.band, ReportBandKind::Summary);
    const ReportObject& o = ReportBandOf(designer.layout(), inserted.band).objects[inserted.index];
    EXPECT_EQ(o.value.source(), "gast.Ort");
    EXPECT_EQ(o.name, "Ort");
    EXPECT_EQ(o.y, 9);  // "Anzahl" ends at 9 mm
    EXPECT_GE(designer.layout().summary.height, 14);
    EXPECT_EQ(ctl<QLineEdit>(&designer, "edValue")->text(), "gast.Ort");
    ShotWindow(&designer, "designer-liste.png");
    // The drawn page shows the sample, and what has no sample as its expression.
    const QStringList drawn = texts(ReportDesignPage(designer.layout(), g.job, file));
    EXPECT_TRUE(drawn.contains("Berlin"));
    EXPECT_TRUE(drawn.contains("Gästeliste Hotel Seeblick"));
    EXPECT_TRUE(drawn.contains("100,00 €"));  // the sum after the sample row
    ReportLayout unknown = designer.layout();
    ReportBandOf(unknown, ReportBandKind::Summary).objects[0].value = ReportExpression::parse("Kopf.Unbekannt");
    EXPECT_TRUE(texts(ReportDesignPage(unknown, g.job, file)).contains("{Kopf.Unbekannt}"));
}

TEST(ReportDesigner, PropertiesEditTheSelectedObject)
{
    OpenTemplate t;
    ASSERT_TRUE(t.opened);
    ReportDesigner& designer = t.designer;
    designer.select(findObject(designer.layout(), "Stichtag"));
    auto* value = ctl<QLineEdit>(&designer, "edValue");
    EXPECT_EQ(value->text(), "\"Stand: \" & FormatDate(Parameter.Datum)");
    ctl<QDoubleSpinBox>(&designer, "sbWidth")->setValue(60);
    EXPECT_EQ(object(designer.layout(), "Stichtag").width, 60);
    value->setText("\"Stand \" &");
    {
        ScriptedMessages messages;
        messages.Answer(mrOk);
        emit value->editingFinished();
        ASSERT_EQ(messages.Shown().size(), 1);
        EXPECT_EQ(messages.Shown()[0].type, mtError);
    }
    EXPECT_EQ(object(designer.layout(), "Stichtag").value.source(), "\"Stand: \" & FormatDate(Parameter.Datum)");
    EXPECT_EQ(value->text(), "\"Stand: \" & FormatDate(Parameter.Datum)");
    value->setText("\"Stand\"");
    emit value->editingFinished();
    EXPECT_EQ(object(designer.layout(), "Stichtag").value.source(), "\"Stand\"");
}

TEST(ReportDesigner, NewReportStartsFromAListOfTheFieldsOrAnEmptyPage)
{
    const QString dir = testing_support::NewTempDir();
    const testing_support::ExpectModalWindows expectDialogs;
    DialogScript script;
    {
        const QString file = QDir(dir).filePath("neu.lst");
        GuestJob g;
        ReportDesigner designer(g.job, "Gäste", file);
        chooseNewLayout(script, "rbList");
        ASSERT_TRUE(designer.openReport());
        EXPECT_TRUE(designer.isModified());  // nothing written yet
        EXPECT_FALSE(QFile::exists(file));
        designer.show();
        QTest::mouseClick(ctl<QPushButton>(&designer, "pbSave"), Qt::LeftButton);

        designer.resize(1280, 900);
        ShotWindow(&designer, "designer-neue-liste.png");
        g.job.load(file);
        const ReportDocument doc = g.job.run();
        ASSERT_EQ(doc.pageCount(), 1);
        const QStringList drawn = texts(doc);
        for (const char* t : {"Gäste", "Betrag", "Name", "Nr", "Ort", "Stammgast", "Albrecht", "Zander", "101", "Seite 1 von 1"})
            EXPECT_TRUE(drawn.contains(t)) << t;
        EXPECT_FALSE(drawn.contains("Mandant.Name1"));  // variables only when there are no fields
        EXPECT_FALSE(doc.pageImage(0, 30).isNull());
    }
    {
        const QString file = QDir(dir).filePath("leer.lst");
        GuestJob g;
        ReportDesigner designer(g.job, "Leer", file);
        chooseNewLayout(script, "rbBlank");
        ASSERT_TRUE(designer.openReport());
        EXPECT_FALSE(designer.layout().table.present);
        EXPECT_EQ(designer.layout().title.height, 267);
        designer.show();
        // An inserted text lands on the page.
        QTest::mouseClick(ctl<QPushButton>(&designer, "pbAddText"), Qt::LeftButton);
        EXPECT_EQ(designer.layout().title.objects.size(), 1);
    }
    {
        // Cancelled: nothing opens, nothing is written.
        const QString file = QDir(dir).filePath("abgebrochen.lst");
        GuestJob g;
        ReportDesigner designer(g.job, "Abgebrochen", file);
        chooseNewLayout(script, "pbCancel");
        EXPECT_FALSE(designer.openReport());
        EXPECT_FALSE(QFile::exists(file));
    }
    EXPECT_EQ(script.Pending(), 0);
}

TEST(ReportDesigner, AFaultyFileDoesNotOpen)
{
    const QString file = QDir(testing_support::NewTempDir()).filePath("kaputt.lst");
    QFile f(file);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("{ kein Report");
    f.close();
    GuestJob g;
    ScriptedMessages messages;
    messages.Answer(mrOk);
    EXPECT_FALSE(ShowReportDesigner(nullptr, g.job, "Kaputt", file));
    ASSERT_EQ(messages.Shown().size(), 1);
    EXPECT_TRUE(messages.Texts()[0].contains(file));
    EXPECT_EQ(readAll(file), "{ kein Report");
}

TEST(ReportDesigner, ProhibitedActionsAreNotOffered)
{
    for (bool prohibited : {false, true}) {
        SCOPED_TRACE(prohibited);
        const QString file = copyTemplate(testing_support::NewTempDir());
        GuestJob g;
        if (prohibited)
            for (int id : {524, 519, 515, 990})
                g.job.prohibitDesignerAction(id);
        ReportDesigner designer(g.job, "Gästeliste", file);
        ASSERT_TRUE(designer.openReport());
        designer.show();
        EXPECT_EQ(ctl<QPushButton>(&designer, "pbNew")->isVisible(), !prohibited);
    }
}

TEST(ReportDesigner, PreviewShowsTheUnsavedLayoutWithTheSamples)
{
    OpenTemplate t;
    ASSERT_TRUE(t.opened);
    ReportDesigner& designer = t.designer;
    GuestJob& g = t.g;
    designer.select(findObject(designer.layout(), "Anzahl"));
    QTest::mouseClick(ctl<QPushButton>(&designer, "pbDelete"), Qt::LeftButton);
    g.designModes.clear();
    auto* pages = ctl<QTabWidget>(&designer, "twPages");
    pages->setCurrentWidget(ctl<QWidget>(&designer, "tabPreview"));
    auto* preview = designer.findChild<ReportPreview*>();
    ASSERT_NE(preview, nullptr);
    EXPECT_TRUE(preview->isVisible());
    EXPECT_FALSE(ctl<QLabel>(preview, "lbPage")->pixmap().isNull());
    EXPECT_FALSE(ctl<QLabel>(&designer, "lbPreviewError")->isVisible());
    ShotWindow(&designer, "designer-vorschau.png");
    EXPECT_FALSE(g.designModes.isEmpty());
    EXPECT_FALSE(g.designModes.contains(false));

    // What the preview laid out: one sample row, the deleted object gone.
    g.job.setLayout(designer.layout(), t.file);
    const QStringList drawn = texts(g.job.runDesignSample());
    EXPECT_EQ(drawn.count("Berger"), 1);
    EXPECT_FALSE(drawn.contains("Albrecht"));
    EXPECT_FALSE(drawn.join(' ').contains("Anzahl Gäste"));
    EXPECT_EQ(readAll(t.file), t.original);
}

} // namespace

namespace {

const ReportCell& cellAt(const ReportLayout& layout, ReportRowPart part, int row, int column)
{
    static const ReportCell none;
    const ReportRow& r = ReportRowsOf(layout.table, part).at(row);
    const int index = ReportCellIndex(r, column);
    return index >= 0 ? r.cells[index] : none;
}

QStringList cellSources(const ReportRow& row)
{
    QStringList out;
    for (const ReportCell& c : row.cells)
        out << c.value.source() + (c.span > 1 ? QStringLiteral(" [%1]").arg(c.span) : QString());
    return out;
}

void edit(QLineEdit* edit, const QString& text)
{
    edit->setFocus();
    edit->selectAll();
    QTest::keyClicks(edit, text);
    QTest::keyClick(edit, Qt::Key_Return);
}

void clickCell(ReportDesigner& designer, const ReportCellRef& ref)
{
    const QPointF at = designer.canvas()->toPixels(canvasGeometry(designer).cellRect(ref).center());
    sendMouse(designer.canvas(), QEvent::MouseButtonPress, at);
    sendMouse(designer.canvas(), QEvent::MouseButtonRelease, at);
}

void insertName(ReportDesigner& designer, const QString& name)
{
    auto* names = ctl<QTreeWidget>(&designer, "twNames");
    const QList<QTreeWidgetItem*> found = names->findItems(name, Qt::MatchExactly, 0);
    ASSERT_EQ(found.size(), 1) << name.toStdString();
    names->setCurrentItem(found[0]);
    QTest::mouseClick(ctl<QPushButton>(&designer, "pbInsertName"), Qt::LeftButton);
}

} // namespace

TEST(ReportDesigner, PageTakesPaperOrientationAndMarginsWithTheEnginesChecks)
{
    struct Case {
        const char* what;
        QString paper;
        bool landscape;
        double left, right;
        QString message;  // empty: taken
    };
    const Case cases[] = {
        {"landscape", "A4", true, 20, 15, {}},
        {"A5: the table narrows to the margins", "A5", false, 20, 15, {}},
        {"wider margins: the table too", "A4", false, 30, 40, {}},
        {"margins leaving no room", "A4", false, 120, 100,
         "Die Seite kann so nicht eingerichtet werden: die Ränder lassen keinen Platz auf dem Papier."},
        {"margins as wide as the paper", "A4", false, 110, 100,
         "Die Seite kann so nicht eingerichtet werden: die Ränder lassen keinen Platz auf dem Papier."},
    };
    // The objects keep their share of the width between the margins (175 mm on the
    // template's page): the page header's heading two thirds, its date the rest up to
    // the right margin, its rule, the title's frame and the page number all of it.
    const struct {
        const char* name;
        double x, width;  // as shares of the width
    } spread[] = {{"Kopftext", 0, 120.0 / 175}, {"Stichtag", 120.0 / 175, 55.0 / 175}, {"Kopflinie", 0, 1},
                  {"Rahmen", 0, 1}, {"Zeitraum", 2.0 / 175, 170.0 / 175}, {"Anzahl", 0, 1},
                  {"Seitenzahl", 0, 1}, {"Übertrag", 0, 1}};
    auto expectSpread = [&](const ReportLayout& layout) {
        const double width = layout.page.contentWidth();
        for (const auto& o : spread) {
            SCOPED_TRACE(o.name);
            const ReportObject& placed = object(layout, o.name);
            EXPECT_NEAR(placed.x, o.x * width, 0.001);
            EXPECT_NEAR(placed.width, o.width * width, 0.001);
            EXPECT_LE(placed.x + placed.width, width + 1e-9);  // never into the margin
        }
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        OpenTemplate t;
        ASSERT_TRUE(t.opened);
        ReportDesigner& designer = t.designer;
        auto* side = ctl<QTabWidget>(&designer, "twSide");
        side->setCurrentWidget(ctl<QWidget>(&designer, "tabPage"));
        auto* paper = ctl<QComboBox>(&designer, "cbPaper");
        paper->setCurrentIndex(paper->findText(c.paper));
        ctl<QComboBox>(&designer, "cbOrientation")->setCurrentIndex(c.landscape ? 1 : 0);
        ScriptedMessages messages;
        messages.Answer(mrOk);
        ctl<QDoubleSpinBox>(&designer, "sbMarginLeft")->setValue(c.left);
        ctl<QDoubleSpinBox>(&designer, "sbMarginRight")->setValue(c.right);
        EXPECT_EQ(messages.Texts(), c.message.isEmpty() ? QStringList() : QStringList{c.message});
        const ReportPageSetup& page = designer.layout().page;
        EXPECT_EQ(page.paper, c.paper);
        EXPECT_EQ(page.landscape, c.landscape);
        EXPECT_EQ(page.marginLeft, c.left);
        EXPECT_EQ(page.marginRight, c.message.isEmpty() ? c.right : 15);  // refused: as before
        EXPECT_EQ(ctl<QDoubleSpinBox>(&designer, "sbMarginRight")->value(), page.marginRight);
        const ReportTable& table = designer.layout().table;
        EXPECT_LE(table.x + table.width(), page.contentWidth() + 1e-9);
        expectSpread(designer.layout());

        QTest::mouseClick(ctl<QPushButton>(&designer, "pbSave"), Qt::LeftButton);
        const ReportLayout saved = ReportLayout::load(t.file);
        EXPECT_EQ(saved.page.landscape, c.landscape);
        EXPECT_EQ(saved.page.marginLeft, c.left);
        EXPECT_EQ(saved.table.width(), table.width());
        expectSpread(saved);
        // Each change is one step back.
        const int steps = (c.paper != "A4") + c.landscape + (c.left != 20) + (c.message.isEmpty() && c.right != 15);
        for (int i = 0; i < steps; ++i)
            QTest::mouseClick(ctl<QPushButton>(&designer, "pbUndo"), Qt::LeftButton);
        EXPECT_EQ(designer.layout().toBytes(), ReportLayout::fromBytes(t.original, t.file).toBytes());
    }
}

TEST(ReportDesigner, TableColumnsAreAddedMovedAndRemovedAndTheirCellsEdited)
{
    OpenTemplate t;
    ASSERT_TRUE(t.opened);
    ReportDesigner& designer = t.designer;
    // A click on the plain guest row's name selects that place of the table.
    clickCell(designer, {ReportRowPart::Data, 1, 1});
    EXPECT_EQ(designer.canvas()->cell(), (ReportCellRef{ReportRowPart::Data, 1, 1}));
    EXPECT_EQ(ctl<QTabWidget>(&designer, "twSide")->currentWidget(), ctl<QWidget>(&designer, "tabTable"));
    EXPECT_TRUE(ctl<QLineEdit>(&designer, "edCellValue")->isEnabled());
    EXPECT_EQ(ctl<QLineEdit>(&designer, "edCellValue")->text(), "Trim(Gast.Name)");
    EXPECT_EQ(ctl<QLineEdit>(&designer, "edHeaderText")->text(), "Name");
    EXPECT_EQ(ctl<QLabel>(&designer, "lbCellInfo")->text(), "Zeilenart „Gast“, Spalte 2 „Name“");

    // A column after it: the table fills the page, so the widest column makes room.
    QTest::mouseClick(ctl<QPushButton>(&designer, "pbColumnAdd"), Qt::LeftButton);
    const ReportTable* table = &designer.layout().table;
    ASSERT_EQ(table->columns.size(), 5);
    EXPECT_EQ(designer.canvas()->cell().column, 2);
    EXPECT_EQ(table->columns[1].width + table->columns[2].width, 75);
    EXPECT_EQ(table->width(), 175);
    EXPECT_EQ(cellSources(table->footerRows[0]), (QStringList{"\"Summe\" [4]", "Money(Summe.Betrag)"}));
    edit(ctl<QLineEdit>(&designer, "edHeaderText"), "Stadt");
    insertName(designer, "gast.Ort");
    EXPECT_EQ(cellAt(designer.layout(), ReportRowPart::Header, 0, 2).value.source(), "\"Stadt\"");
    EXPECT_EQ(cellAt(designer.layout(), ReportRowPart::Data, 1, 2).value.source(), "gast.Ort");
    EXPECT_EQ(designer.layout().table.columns[2].name, "Stadt");
    // Never wider than the room between the margins.
    auto* width = ctl<QDoubleSpinBox>(&designer, "sbColumnWidth");
    width->setValue(100);
    EXPECT_EQ(designer.layout().table.columns[2].width, 15);
    EXPECT_EQ(designer.layout().table.width(), 175);

    // The cell's format, alignment and font; the row's condition and height.
    ctl<QComboBox>(&designer, "cbColumn")->setCurrentIndex(4);
    edit(ctl<QLineEdit>(&designer, "edCellValue"), "Gast.Betrag");
    auto* format = ctl<QComboBox>(&designer, "cbCellFormat");
    format->setEditText("#,##0.00 \"EUR\"");
    emit format->lineEdit()->editingFinished();
    ctl<QComboBox>(&designer, "cbCellAlign")->setCurrentIndex(2);
    ctl<QCheckBox>(&designer, "cbCellBold")->setChecked(true);
    edit(ctl<QLineEdit>(&designer, "edRowCondition"), "Gast.Nr > 0");
    ctl<QDoubleSpinBox>(&designer, "sbRowHeight")->setValue(6);
    {
        const ReportCell& amount = cellAt(designer.layout(), ReportRowPart::Data, 1, 4);
        EXPECT_EQ(amount.format, "#,##0.00 \"EUR\"");
        EXPECT_EQ(amount.align, ReportAlign::Right);
        ASSERT_TRUE(amount.font.has_value());
        EXPECT_TRUE(amount.font->bold);
        EXPECT_EQ(designer.layout().table.rowLayouts[1].condition.source(), "Gast.Nr > 0");
        EXPECT_EQ(designer.layout().table.rowLayouts[1].height, 6);
    }
    {
        ScriptedMessages messages;
        messages.Answer(mrOk);
        edit(ctl<QLineEdit>(&designer, "edCellValue"), "Gast.Betrag +");
        EXPECT_EQ(messages.Shown().size(), 1);
        EXPECT_EQ(cellAt(designer.layout(), ReportRowPart::Data, 1, 4).value.source(), "Gast.Betrag");
    }

    // The new column moves left, past the name; the footer's wide cell spans both.
    ctl<QComboBox>(&designer, "cbColumn")->setCurrentIndex(2);
    QTest::mouseClick(ctl<QPushButton>(&designer, "pbColumnLeft"), Qt::LeftButton);
    table = &designer.layout().table;
    EXPECT_EQ(designer.canvas()->cell().column, 1);
    EXPECT_EQ(cellSources(table->headerRows[0]), (QStringList{"\"Nr.\"", "\"Stadt\"", "\"Name\"", "\"Ort\"", "\"Betrag\""}));
    EXPECT_EQ(cellSources(table->rowLayouts[0]),
              (QStringList{"Gast.Nr", "", "Trim(Gast.Name) & \" (Stammgast)\"", "Gast.Ort", "Money(Gast.Betrag)"}));
    EXPECT_EQ(cellSources(table->footerRows[0]), (QStringList{"\"Summe\" [4]", "Money(Summe.Betrag)"}));

    // Saved, read back and printed as designed.
    QTest::mouseClick(ctl<QPushButton>(&designer, "pbSave"), Qt::LeftButton);
    const ReportLayout saved = ReportLayout::load(t.file);
    EXPECT_EQ(saved.toBytes(), designer.layout().toBytes());
    t.g.job.setLayout(saved, t.file);
    const QStringList printed = texts(t.g.job.run());
    EXPECT_TRUE(printed.contains("Stadt"));
    EXPECT_EQ(printed.count("Berlin"), 3 + 2);  // the column "Ort", the new one in the plain rows
    EXPECT_TRUE(printed.contains("100,00 EUR"));

    // Removed again: the footer's wide cell gives the column back.
    QTest::mouseClick(ctl<QPushButton>(&designer, "pbColumnRemove"), Qt::LeftButton);
    table = &designer.layout().table;
    EXPECT_EQ(table->columns.size(), 4);
    EXPECT_EQ(cellSources(table->headerRows[0]), (QStringList{"\"Nr.\"", "\"Name\"", "\"Ort\"", "\"Betrag\""}));
    EXPECT_EQ(cellSources(table->footerRows[0]), (QStringList{"\"Summe\" [3]", "Money(Summe.Betrag)"}));
    QTest::mouseClick(ctl<QPushButton>(&designer, "pbUndo"), Qt::LeftButton);
    EXPECT_EQ(designer.layout().toBytes(), saved.toBytes());
}

TEST(ReportDesigner, FooterRowsTakeSumsCountsAndSharesChosenWithTheKeyboard)
{
    OpenTemplate t;
    ASSERT_TRUE(t.opened);
    ReportDesigner& designer = t.designer;
    const testing_support::ExpectModalWindows expectSumDialog;
    auto* side = ctl<QTabWidget>(&designer, "twSide");
    side->setCurrentWidget(ctl<QWidget>(&designer, "tabTable"));
    // The panel starts on the first data row's first cell; the keys move through rows and columns.
    EXPECT_EQ(designer.canvas()->cell(), (ReportCellRef{ReportRowPart::Data, 0, 0}));
    auto* rows = ctl<QComboBox>(&designer, "cbRow");
    rows->setFocus();
    QTest::keyClick(rows, Qt::Key_End);
    EXPECT_EQ(rows->currentText(), "Fußzeile 1");
    EXPECT_FALSE(ctl<QPushButton>(&designer, "pbRowRemove")->isHidden());
    ctl<QPushButton>(&designer, "pbRowAdd")->menu()->actions().at(2)->trigger();  // "Fußzeile"
    EXPECT_EQ(designer.canvas()->cell(), (ReportCellRef{ReportRowPart::Footer, 1, 0}));
    EXPECT_EQ(rows->currentText(), "Fußzeile 2");

    struct Sum {
        int column;
        int kind;  // Summe der Werte, Anzahl der Zeilen, Anteil in Prozent
        QString field, condition;
        QString printed;
    };
    // Three guests of 100, 101 and 102; the second is a regular.
    const Sum sums[] = {
        {0, 1, {}, "Gast.Stammgast", "1"},
        {1, 2, "Gast.Betrag", "Gast.Stammgast", "33,3"},
        {3, 0, "Gast.Betrag", {}, "303,00"},
    };
    auto* columns = ctl<QComboBox>(&designer, "cbColumn");
    for (const Sum& s : sums) {
        columns->setFocus();
        QTest::keyClick(columns, Qt::Key_Home);
        for (int i = 0; i < s.column; ++i)
            QTest::keyClick(columns, Qt::Key_Down);
        DialogScript script;
        script.Add("ReportDesignerSum", [&s](QWidget* dlg) {
            EXPECT_EQ(dlg->windowTitle(), "Summe in der Fußzeile");
            ctl<QComboBox>(dlg, "cbKind")->setCurrentIndex(s.kind);
            auto* field = ctl<QComboBox>(dlg, "cbField");
            EXPECT_EQ(field->isEnabled(), s.kind != 1);
            if (!s.field.isEmpty())
                field->setCurrentIndex(field->findText(s.field));
            ctl<QLineEdit>(dlg, "edCondition")->setText(s.condition);
            QTest::keyClick(dlg, Qt::Key_Return);  // OK is the default button
        });
        QTest::mouseClick(ctl<QPushButton>(&designer, "pbSum"), Qt::LeftButton);
        EXPECT_EQ(script.Pending(), 0);
    }
    // A condition that is no expression is refused; Esc leaves the cell as it was.
    {
        const QByteArray before = designer.layout().toBytes();
        ScriptedMessages messages;
        messages.Answer(mrOk);
        DialogScript script;
        script.Add("ReportDesignerSum", [](QWidget* dlg) {
            ctl<QLineEdit>(dlg, "edCondition")->setText("Gast.Nr >");
            QTest::mouseClick(ctl<QPushButton>(dlg, "pbOk"), Qt::LeftButton);
            EXPECT_TRUE(dlg->isVisible());
            QTest::keyClick(dlg, Qt::Key_Escape);
        });
        QTest::mouseClick(ctl<QPushButton>(&designer, "pbSum"), Qt::LeftButton);
        EXPECT_EQ(messages.Shown().size(), 1);
        EXPECT_EQ(designer.layout().toBytes(), before);
    }
    // A sum only in footer rows.
    QTest::keyClick(rows, Qt::Key_Home);
    EXPECT_FALSE(ctl<QPushButton>(&designer, "pbSum")->isEnabled());

    QTest::mouseClick(ctl<QPushButton>(&designer, "pbSave"), Qt::LeftButton);
    t.g.job.setLayout(ReportLayout::load(t.file), t.file);
    const ReportDocument doc = t.g.job.run();
    const ReportPage& page = doc.pages.last();
    QStringList footer;  // the texts of the new footer row, left to right
    double y = -1;
    for (const ReportDrawItem& i : page.items)
        if (i.kind == ReportDrawItem::Kind::Text && i.text == "303,00")
            y = i.rect.top();
    for (const ReportDrawItem& i : page.items)
        if (i.kind == ReportDrawItem::Kind::Text && std::abs(i.rect.top() - y) < 1e-6)
            footer << i.text;
    EXPECT_EQ(footer, (QStringList{"1", "33,3", "303,00"}));
}

namespace {

// Types into a box and commits with Enter, as a user does.
void type(QDoubleSpinBox* spin, const QString& text)
{
    spin->setFocus();
    spin->selectAll();
    QTest::keyClicks(spin, text);
    QTest::keyClick(spin, Qt::Key_Return);
}

QList<double> columnWidths(const ReportLayout& layout)
{
    QList<double> widths;
    for (const ReportColumn& c : layout.table.columns)
        widths << c.width;
    return widths;
}

// The names of the table's sums, for messages that read.
std::string sumNames(const ReportLayout& layout)
{
    QStringList names;
    for (const ReportSum& s : layout.table.sums)
        names << s.name;
    return names.join(", ").toStdString();
}

} // namespace

TEST(ReportDesigner, ATypedColumnWidthIsTakenUpToTheRightMargin)
{
    struct Case {
        const char* what;
        bool landscape;  // 262 mm between the margins instead of 175
        int column;
        QString typed;
        double width;
        QString hint;  // empty: none
    };
    // Columns of 20, 75, 45 and 35 mm filling the width of a portrait page.
    const QString limited = QStringLiteral("Die Spalte wurde auf %1 mm begrenzt: breiter lässt der rechte Rand sie nicht werden.");
    const Case cases[] = {
        {"within the room", true, 0, "45", 45, {}},
        {"narrower", false, 2, "30", 30, {}},
        {"past the room", false, 0, "45", 20, limited.arg("20,0")},
        {"far past the room", false, 1, "500", 75, limited.arg("75,0")},
        {"past the room on landscape paper", true, 0, "150", 107, limited.arg("107,0")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        OpenTemplate t;
        ASSERT_TRUE(t.opened);
        ReportDesigner& designer = t.designer;
        ctl<QComboBox>(&designer, "cbOrientation")->setCurrentIndex(c.landscape ? 1 : 0);
        ctl<QTabWidget>(&designer, "twSide")->setCurrentWidget(ctl<QWidget>(&designer, "tabTable"));
        ctl<QComboBox>(&designer, "cbColumn")->setCurrentIndex(c.column);
        auto* width = ctl<QDoubleSpinBox>(&designer, "sbColumnWidth");
        type(width, c.typed);
        EXPECT_EQ(designer.layout().table.columns[c.column].width, c.width);
        EXPECT_EQ(width->value(), c.width);  // the box shows what was taken
        const ReportTable& table = designer.layout().table;
        EXPECT_LE(table.x + table.width(), designer.layout().page.contentWidth() + 1e-9);
        QTest::mouseClick(ctl<QPushButton>(&designer, "pbSave"), Qt::LeftButton);
        EXPECT_EQ(ReportLayout::load(t.file).table.columns[c.column].width, c.width);

        auto* hint = ctl<QLabel>(&designer, "lbColumnWidthHint");
        if (!hint)
            continue;
        EXPECT_EQ(hint->isVisible(), !c.hint.isEmpty());
        EXPECT_EQ(hint->text(), c.hint);
        // Another place of the table: the hint has said what it had to.
        ctl<QComboBox>(&designer, "cbColumn")->setCurrentIndex(3 - c.column);
        EXPECT_FALSE(hint->isVisible());
    }
}

// A typed margin reaches the engine's check whole: beyond what it takes it is refused with the
// engine's message and the page stays, instead of the box keeping only its first digits.
TEST(ReportDesigner, ATypedMarginIsTakenWholeOrRefusedWithTheEnginesMessage)
{
    const struct {
        const char* box;
        QString typed;
        double ReportPageSetup::*member;
        double taken;     // < 0: refused, the page as before
    } cases[] = {
        {"sbMarginBottom", "25", &ReportPageSetup::marginBottom, 25},
        {"sbMarginBottom", "270", &ReportPageSetup::marginBottom, -1},
        {"sbMarginLeft", "450", &ReportPageSetup::marginLeft, -1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.box) + " " + c.typed.toStdString());
        OpenTemplate t;
        ASSERT_TRUE(t.opened);
        ReportDesigner& designer = t.designer;
        ctl<QTabWidget>(&designer, "twSide")->setCurrentWidget(ctl<QWidget>(&designer, "tabPage"));
        const double before = designer.layout().page.*c.member;
        ScriptedMessages messages;
        if (c.taken < 0)
            messages.Answer(mrOk);
        auto* spin = ctl<QDoubleSpinBox>(&designer, c.box);
        type(spin, c.typed);
        const double expected = c.taken < 0 ? before : c.taken;
        EXPECT_EQ(designer.layout().page.*c.member, expected);
        EXPECT_EQ(spin->value(), expected);
        EXPECT_EQ(messages.Texts(), c.taken < 0 ? QStringList{"Die Seite kann so nicht eingerichtet werden: die Ränder müssen "
                                                             "zwischen 0 und 200 mm liegen."}
                                                : QStringList());
    }
}

TEST(ReportDesigner, AColumnMoveAcrossACellSpanningItIsRefused)
{
    struct Case {
        const char* what;
        bool sumInTheMiddle;  // the footer: "", "Summe" over columns 2 and 3, the sum; else "Summe" over 1 to 3, the sum
        int column;
        int by;
        bool moved;
    };
    const Case cases[] = {
        {"into the wide cell", false, 3, -1, false},
        {"out of the wide cell", false, 2, 1, false},
        {"within the wide cell", false, 1, 1, true},
        {"against the start of the wide cell", true, 0, 1, false},
        {"out of the wide cell's end", true, 2, 1, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const QString file = copyTemplate(testing_support::NewTempDir());
        if (c.sumInTheMiddle) {
            ReportLayout layout = ReportLayout::load(file);
            ReportRow& footer = layout.table.footerRows[0];
            footer.cells[0].span = 2;
            footer.cells.prepend(ReportCell{});
            layout.save(file);
        }
        GuestJob g;
        ReportDesigner designer(g.job, "Gästeliste", file);
        ASSERT_TRUE(designer.openReport());
        designer.show();
        clickCell(designer, {ReportRowPart::Data, 1, c.column});
        const QByteArray before = designer.layout().toBytes();
        ScriptedMessages messages;
        messages.Answer(mrOk);
        QTest::mouseClick(ctl<QPushButton>(&designer, c.by < 0 ? "pbColumnLeft" : "pbColumnRight"), Qt::LeftButton);
        if (c.moved) {
            EXPECT_TRUE(messages.Texts().isEmpty());
            EXPECT_EQ(designer.canvas()->cell().column, c.column + c.by);
            EXPECT_NE(designer.layout().toBytes(), before);
        } else {
            EXPECT_EQ(messages.Texts(), (QStringList{"Die Spalte kann nicht verschoben werden, weil eine Zelle über sie und "
                                                     "ihre Nachbarspalte reicht."}));
            EXPECT_EQ(designer.layout().toBytes(), before);
            EXPECT_EQ(designer.canvas()->cell().column, c.column);
            EXPECT_FALSE(designer.isModified());
        }
    }
}

TEST(ReportDesigner, ColumnsAreAddedWhileAColumnGivesRoomThenRefused)
{
    OpenTemplate t;
    ASSERT_TRUE(t.opened);
    ReportDesigner& designer = t.designer;
    ctl<QTabWidget>(&designer, "twSide")->setCurrentWidget(ctl<QWidget>(&designer, "tabTable"));
    ctl<QComboBox>(&designer, "cbColumn")->setCurrentIndex(3);
    ScriptedMessages messages;
    messages.Answer(mrOk);
    // Each new column takes 15 mm from the widest until every column is at 15 mm or
    // gives less; the next one is refused and changes nothing.
    QByteArray before;
    int clicks = 0;
    for (; clicks < 12 && messages.Texts().isEmpty(); ++clicks) {
        before = designer.layout().toBytes();
        QTest::mouseClick(ctl<QPushButton>(&designer, "pbColumnAdd"), Qt::LeftButton);
    }
    EXPECT_EQ(clicks, 8);
    EXPECT_EQ(messages.Texts(), (QStringList{"Die Spalte kann nicht eingefügt werden, weil die Tabelle bis zum rechten Rand "
                                             "keinen Platz mehr hat. Schmalere Spalten oder Ränder schaffen Platz."}));
    EXPECT_EQ(messages.Shown().value(0).type, mtError);
    EXPECT_EQ(designer.layout().toBytes(), before);
    EXPECT_EQ(columnWidths(designer.layout()), (QList<double>{20, 15, 15, 20, 15, 15, 15, 15, 15, 15, 15}));
    EXPECT_EQ(designer.layout().table.width(), designer.layout().page.contentWidth());
}

TEST(ReportDesigner, AHeadingTypedForANarrowColumnWrapsInItsCell)
{
    OpenTemplate t;
    ASSERT_TRUE(t.opened);
    ReportDesigner& designer = t.designer;
    const QString heading = "Laufende Nummer des Gastes im Haus";
    clickCell(designer, {ReportRowPart::Data, 1, 0});  // "Nr", 20 mm
    edit(ctl<QLineEdit>(&designer, "edHeaderText"), heading);
    EXPECT_TRUE(cellAt(designer.layout(), ReportRowPart::Header, 0, 0).wrap);
    QTest::mouseClick(ctl<QPushButton>(&designer, "pbSave"), Qt::LeftButton);
    const ReportLayout saved = ReportLayout::load(t.file);
    EXPECT_TRUE(cellAt(saved, ReportRowPart::Header, 0, 0).wrap);

    // Printed in lines within the cell; the header row grows to hold them.
    t.g.job.setLayout(saved, t.file);
    const ReportDocument doc = t.g.job.run();
    const ReportDrawItem* printed = nullptr;
    const ReportDrawItem* name = nullptr;  // the next column's heading, on the row's first line
    const ReportDrawItem* first = nullptr;  // the first guest's number below
    for (const ReportDrawItem& i : doc.pages[0].items) {
        if (QString(i.text).remove(QRegularExpression("\\s")) == QString(heading).remove(' '))
            printed = &i;
        if (i.text == "Name")
            name = &i;
        if (i.text == "1" && !first)
            first = &i;
    }
    ASSERT_NE(printed, nullptr);
    ASSERT_NE(name, nullptr);
    ASSERT_NE(first, nullptr);
    EXPECT_GT(printed->text.count('\n'), 0);
    EXPECT_LE(printed->rect.width(), 20 - 2 * ReportTable::CellPadding + 1e-9);
    EXPECT_GE(first->rect.top(), printed->rect.bottom() - 1e-6);
    EXPECT_GT(first->rect.top(), name->rect.bottom());
}

// A heading with "Umbruch" in a narrow column shows on the canvas as it prints: its row as
// high as the printed one, the rows below it moved down, and every line of its text drawn.
TEST(ReportDesigner, AWrappedHeadingShowsOnTheCanvasAsItPrints)
{
    struct Case {
        const char* what;
        int column;
        const char* width;  // typed into "Breite"
        QString heading;    // typed into "Überschrift", which turns "Umbruch" on; empty: "Umbruch" ticked on the heading there is
        QString shows;      // the heading's text
        const char* shot;
    };
    const Case cases[] = {
        {"a heading typed", 0, "10", "Ankunft des Gastes", "Ankunft des Gastes", "designer-umbruch-getippt.png"},
        {"Umbruch ticked", 1, "6", {}, "Name", "designer-umbruch-angekreuzt.png"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        OpenTemplate t;
        ASSERT_TRUE(t.opened);
        ReportDesigner& designer = t.designer;
        ReportDesignCanvas* canvas = designer.canvas();
        clickCell(designer, {ReportRowPart::Header, 0, c.column});
        type(ctl<QDoubleSpinBox>(&designer, "sbColumnWidth"), c.width);
        auto* wrap = ctl<QCheckBox>(&designer, "cbCellWrap");
        if (c.heading.isEmpty())
            QTest::mouseClick(wrap, Qt::LeftButton);
        else
            edit(ctl<QLineEdit>(&designer, "edHeaderText"), c.heading);
        EXPECT_TRUE(wrap->isChecked());
        ASSERT_TRUE(cellAt(designer.layout(), ReportRowPart::Header, 0, c.column).wrap);

        t.g.job.setLayout(designer.layout(), t.file);
        const ReportDocument printed = t.g.job.run();
        const ReportDrawItem* heading = nullptr;
        const ReportDrawItem* below = nullptr;  // the first guest's number, at the top of the first row
        for (const ReportDrawItem& i : printed.pages[0].items) {
            if (QString(i.text).remove(QRegularExpression("\\s")) == QString(c.shows).remove(' '))
                heading = &i;
            if (i.text == "1" && !below)
                below = &i;
        }
        ASSERT_NE(heading, nullptr);
        ASSERT_NE(below, nullptr);
        const QStringList lines = heading->text.split('\n');
        ASSERT_GT(lines.size(), 1);

        // The rows as high as printed.
        const ReportDesignGeometry geometry = canvasGeometry(designer);
        EXPECT_NEAR(geometry.cellRect({ReportRowPart::Header, 0, -1}).bottom(), below->rect.top(), 1e-9);
        EXPECT_NEAR(geometry.cellRect({ReportRowPart::Data, 0, -1}).top(), below->rect.top(), 1e-9);

        // Where the heading prints, the screen shows what the printed heading alone draws,
        // each of its lines.
        designer.select(findObject(designer.layout(), "Zeitraum"));  // no cell marked
        ShotWindow(&designer, c.shot);
        const QImage shown = canvas->grab().toImage().convertToFormat(QImage::Format_RGB32);
        QImage alone(shown.size(), QImage::Format_RGB32);
        alone.setDotsPerMeterX(qRound(canvas->logicalDpiX() / 0.0254));
        alone.setDotsPerMeterY(qRound(canvas->logicalDpiY() / 0.0254));
        alone.fill(Qt::white);
        ReportDocument single;
        single.pages = {ReportPage{{*heading}}};
        {
            QPainter painter(&alone);
            painter.translate(canvas->toPixels(QPointF(0, 0)));
            single.paintPage(0, painter);
        }
        double lineHeight = 0;
        ReportBreakLines(c.shows, heading->font, heading->rect.width(), lineHeight);
        // Short of the row's line below.
        const QRect area = QRectF(canvas->toPixels(heading->rect.topLeft()), canvas->toPixels(heading->rect.bottomRight()))
                               .toAlignedRect().adjusted(0, 0, 0, -3) & shown.rect();
        int differing = 0;
        QList<int> ink(lines.size(), 0);
        for (int y = area.top(); y <= area.bottom(); ++y)
            for (int x = area.left(); x <= area.right(); ++x) {
                const int want = qGray(alone.pixel(x, y));
                differing += std::abs(qGray(shown.pixel(x, y)) - want) > 64;
                const int line = int((canvas->toMillimetres(QPointF(x, y + 0.5)).y() - heading->rect.top()) / lineHeight);
                if (want < 128 && line >= 0 && line < lines.size())
                    ++ink[line];
            }
        EXPECT_EQ(differing, 0) << lines.join('|').toStdString();
        for (int i = 0; i < lines.size(); ++i)
            EXPECT_GT(ink[i], 0) << "line " << i + 1 << ": " << lines[i].toStdString();
    }
}

TEST(ReportDesigner, SumsNoCellOrObjectShowsAnyMoreLeaveTheFile)
{
    enum class Edit { RemoveRow, RemoveColumn, OverwriteCell };
    struct Case {
        const char* what;
        bool carryOver;  // the page footer's "Übertrag" still shows the sum
        Edit edit;
        const char* sums;
    };
    // The footer row shows "Summe.Betrag" in its last column; so does "Übertrag".
    const Case cases[] = {
        {"footer row removed, the page footer shows the sum", true, Edit::RemoveRow, "Summe.Betrag"},
        {"footer row removed", false, Edit::RemoveRow, ""},
        {"the sum's column removed", false, Edit::RemoveColumn, ""},
        {"the sum's cell overwritten", false, Edit::OverwriteCell, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        OpenTemplate t;
        ASSERT_TRUE(t.opened);
        ReportDesigner& designer = t.designer;
        if (!c.carryOver) {
            designer.select(findObject(designer.layout(), "Übertrag"));
            QTest::mouseClick(ctl<QPushButton>(&designer, "pbDelete"), Qt::LeftButton);
        }
        clickCell(designer, {ReportRowPart::Footer, 0, 3});
        switch (c.edit) {
        case Edit::RemoveRow: QTest::mouseClick(ctl<QPushButton>(&designer, "pbRowRemove"), Qt::LeftButton); break;
        case Edit::RemoveColumn: QTest::mouseClick(ctl<QPushButton>(&designer, "pbColumnRemove"), Qt::LeftButton); break;
        case Edit::OverwriteCell: edit(ctl<QLineEdit>(&designer, "edCellValue"), "\"-\""); break;
        }
        EXPECT_EQ(sumNames(designer.layout()), c.sums);
        QTest::mouseClick(ctl<QPushButton>(&designer, "pbSave"), Qt::LeftButton);
        const ReportLayout saved = ReportLayout::load(t.file);
        EXPECT_EQ(sumNames(saved), c.sums);
        t.g.job.setLayout(saved, t.file);
        EXPECT_NO_THROW(t.g.job.run());  // the rest prints without the sum
        // Undone, the cell brings its sum back.
        QTest::mouseClick(ctl<QPushButton>(&designer, "pbUndo"), Qt::LeftButton);
        EXPECT_EQ(sumNames(designer.layout()), "Summe.Betrag");
    }
}

TEST(ReportDesigner, ASumAnotherSumAddsUpStaysWhileThatSumIsShown)
{
    enum class Edit { RemoveRow, OverwriteCell };
    struct Case {
        const char* what;
        QString value, condition;  // of "Summe.Anteil", shown by a second footer row
        Edit edit;                 // of the first footer row's cell showing "Summe.Betrag"
        QString printed;           // "Summe.Anteil" after the three guests of 100, 101 and 102
    };
    // Each guest's share in percent of the amount so far: 100 + 50,2 + 33,7.
    const QString share = "If(Summe.Betrag = 0, 0, 100 * Gast.Betrag / Summe.Betrag)";
    const Case cases[] = {
        {"the share's value reads it, its row removed", share, {}, Edit::RemoveRow, "183,9"},
        {"the share's value reads it, its cell overwritten", share, {}, Edit::OverwriteCell, "183,9"},
        {"read in other letters", QString(share).replace("Summe.Betrag", "summe.BETRAG"), {}, Edit::RemoveRow, "183,9"},
        {"the share's condition reads it", "Gast.Betrag", "Summe.Betrag > 150", Edit::RemoveRow, "203,0"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const QString file = copyTemplate(testing_support::NewTempDir());
        {
            ReportLayout layout = ReportLayout::load(file);
            ReportCell caption;
            caption.value = ReportExpression::parse("\"Anteil\"");
            caption.span = 3;
            ReportCell value;
            value.value = ReportExpression::parse("Summe.Anteil");
            value.format = "0.0";
            value.align = ReportAlign::Right;
            ReportRow row;
            row.height = 6;
            row.cells = {caption, value};
            layout.table.footerRows.append(row);
            layout.table.sums.append(ReportSum{"Summe.Anteil", ReportExpression::parse(c.value), ReportExpression::parse(c.condition)});
            layout.save(file);
        }
        GuestJob g;
        ReportDesigner designer(g.job, "Gästeliste", file);
        ASSERT_TRUE(designer.openReport());
        designer.resize(1280, 900);
        designer.show();
        // "Übertrag" in the page footer shows "Summe.Betrag" too.
        designer.select(findObject(designer.layout(), "Übertrag"));
        QTest::mouseClick(ctl<QPushButton>(&designer, "pbDelete"), Qt::LeftButton);
        clickCell(designer, {ReportRowPart::Footer, 0, 3});
        switch (c.edit) {
        case Edit::RemoveRow: QTest::mouseClick(ctl<QPushButton>(&designer, "pbRowRemove"), Qt::LeftButton); break;
        case Edit::OverwriteCell: edit(ctl<QLineEdit>(&designer, "edCellValue"), "\"-\""); break;
        }
        EXPECT_EQ(designer.layout().table.footerRows.size(), c.edit == Edit::RemoveRow ? 1 : 2);
        EXPECT_FALSE(designer.layout().toBytes().contains("Money(Summe.Betrag)"));
        EXPECT_EQ(sumNames(designer.layout()), "Summe.Betrag, Summe.Anteil");
        QTest::mouseClick(ctl<QPushButton>(&designer, "pbSave"), Qt::LeftButton);
        const ReportLayout saved = ReportLayout::load(file);
        EXPECT_EQ(sumNames(saved), "Summe.Betrag, Summe.Anteil");
        // The share still adds up what it did.
        g.job.setLayout(saved, file);
        ReportDocument doc;
        EXPECT_NO_THROW(doc = g.job.run());
        EXPECT_TRUE(texts(doc).contains(c.printed)) << texts(doc).join(" | ").toStdString();
    }
}

namespace {

// A place of the table as a message names it: "Zeilenart „Gast“, Spalte 3".
std::string place(const ReportLayout& layout, const ReportCellRef& ref)
{
    if (!ref.isValid())
        return "keine Zelle";
    return QStringLiteral("%1, Spalte %2")
        .arg(ReportRowCaption(layout.table, ref.part, ref.row))
        .arg(ref.column + 1)
        .toStdString();
}

// The first text printed on the page that reads the given one, however broken into lines.
const ReportDrawItem* printedText(const ReportPage& page, const QString& text)
{
    const QString wanted = QString(text).remove(' ');
    for (const ReportDrawItem& i : page.items)
        if (i.kind == ReportDrawItem::Kind::Text && QString(i.text).remove(QRegularExpression("\\s")) == wanted)
            return &i;
    return nullptr;
}

} // namespace

// A row with two wrapped cells is as high as the one with more lines, wherever in the row it
// stands: the next row prints below it, and the canvas gives the row that height too.
TEST(ReportDesigner, ARowOfWrappedCellsIsAsHighAsItsHighest)
{
    struct Case {
        const char* what;
        ReportRowPart part;
        int row;
        QString first, third;  // the wrapped texts of the first (20 mm) and third (45 mm) columns
        bool higherFirst;
        const char* top;    // printed in the row's last column, at the row's top
        const char* below;  // printed there in the row after it
    };
    const QString many = "Laufende Nummer des Gastes im Haus";
    const QString few = "Wohnort des Gastes laut Meldeschein";
    const Case cases[] = {
        {"heading, the higher first", ReportRowPart::Header, 0, many, few, true, "Betrag", "100,00 €"},
        {"heading, the higher last", ReportRowPart::Header, 0, "Laufende Nummer",
         "Wohnort des Gastes laut dem Meldeschein bei der Ankunft", false, "Betrag", "100,00 €"},
        // The first guest's row; the regular after him prints his amount at the top of his row.
        {"guest row, the higher first", ReportRowPart::Data, 1, many, few, true, "100,00 €", "101,00 €"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const QString file = copyTemplate(testing_support::NewTempDir());
        {
            ReportLayout layout = ReportLayout::load(file);
            ReportRow& row = ReportRowsOf(layout.table, c.part)[c.row];
            for (const auto& [column, text] : {std::pair{0, c.first}, std::pair{2, c.third}}) {
                row.cells[column].value = ReportExpression::parse(ReportTextLiteral(text));
                row.cells[column].wrap = true;
            }
            layout.save(file);
        }
        GuestJob g;
        ReportDesigner designer(g.job, "Gästeliste", file);
        ASSERT_TRUE(designer.openReport());
        designer.show();

        g.job.setLayout(designer.layout(), file);
        const ReportDocument doc = g.job.run();
        const ReportPage& page = doc.pages[0];
        const ReportDrawItem* higher = printedText(page, c.higherFirst ? c.first : c.third);
        const ReportDrawItem* lower = printedText(page, c.higherFirst ? c.third : c.first);
        const ReportDrawItem* top = printedText(page, c.top);
        const ReportDrawItem* below = printedText(page, c.below);
        ASSERT_NE(higher, nullptr);
        ASSERT_NE(lower, nullptr);
        ASSERT_NE(top, nullptr);
        ASSERT_NE(below, nullptr);
        // Both cells wrapped, the higher one by more lines.
        ASSERT_GT(lower->text.count('\n'), 0) << lower->text.toStdString();
        ASSERT_GT(higher->text.count('\n'), lower->text.count('\n')) << higher->text.toStdString();

        // In print the row after starts where the higher cell ends.
        const int lines = higher->text.count('\n') + 1;
        EXPECT_NEAR(below->rect.top(), higher->rect.bottom(), 1e-6)
            << "the next row starts " << higher->rect.bottom() - below->rect.top() << " mm inside the cell of " << lines
            << " lines";
        EXPECT_GT(below->rect.top(), lower->rect.bottom());

        // On the canvas the row holds the higher cell as printed.
        const double shown = canvasGeometry(designer).cellRect({c.part, c.row, -1}).height();
        EXPECT_NEAR(shown, higher->rect.bottom() - top->rect.top(), 1e-6)
            << "the canvas's row against the cell of " << lines << " lines";
    }
}

// Below a heading that wrapped and grew its row the mouse finds what the canvas shows there:
// a click selects the cell under it, a drag at an object's corner resizes the object.
TEST(ReportDesigner, BelowAGrownHeadingRowClicksAndCornerDragsFindWhatTheCanvasShows)
{
    OpenTemplate t;
    ASSERT_TRUE(t.opened);
    ReportDesigner& designer = t.designer;
    ReportDesignCanvas* canvas = designer.canvas();
    clickCell(designer, {ReportRowPart::Header, 0, 0});
    type(ctl<QDoubleSpinBox>(&designer, "sbColumnWidth"), "10");
    edit(ctl<QLineEdit>(&designer, "edHeaderText"), "Ankunft des Gastes");
    ASSERT_TRUE(cellAt(designer.layout(), ReportRowPart::Header, 0, 0).wrap);
    // The rows at their own heights, as if the heading had not grown its row.
    const auto unGrown = [&designer] { return ReportDesignGeometry(designer.layout()); };

    const ReportCellRef cells[] = {
        {ReportRowPart::Data, 0, 1},
        {ReportRowPart::Data, 1, 2},
        {ReportRowPart::Footer, 0, 3},
    };
    for (const ReportCellRef& ref : cells) {
        SCOPED_TRACE(place(designer.layout(), ref));
        // Without the grown row another place lies under the click.
        const QPointF at = canvasGeometry(designer).cellRect(ref).center();
        ASSERT_NE(place(designer.layout(), unGrown().cellAt(at)), place(designer.layout(), ref));
        clickCell(designer, ref);
        EXPECT_EQ(place(designer.layout(), canvas->cell()), place(designer.layout(), ref));
        EXPECT_EQ(ctl<QLineEdit>(&designer, "edCellValue")->text().toStdString(),
                  cellAt(designer.layout(), ref.part, ref.row, ref.column).value.source().toStdString());
    }

    // "Anzahl", 175 x 6 mm at (0, 3) in the summary: its corner lies lower than without the
    // grown row by more than the 7 pixels of the resize handle.
    const ReportObjectRef count = findObject(designer.layout(), "Anzahl");
    designer.select(count);
    const QPointF corner = objectCorner(designer, "Anzahl");
    ASSERT_GT(canvas->toPixels(corner).y() - canvas->toPixels(unGrown().objectRect(count).bottomRight()).y(), 7);
    drag(canvas, corner, {-50.2, 2.6});
    EXPECT_TRUE(canvas->selection() == findObject(designer.layout(), "Anzahl"));
    EXPECT_EQ(findObject(designer.layout(), "Anzahl").band, ReportBandKind::Summary);
    const ReportObject& o = object(designer.layout(), "Anzahl");
    const std::string placed =
        QStringLiteral("(%1, %2) %3 x %4 mm").arg(o.x).arg(o.y).arg(o.width).arg(o.height).toStdString();
    EXPECT_EQ(placed, "(0, 3) 125 x 9 mm");
}
