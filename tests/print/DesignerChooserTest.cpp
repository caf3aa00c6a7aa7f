// The report designer as the program installs it, opened from the report chooser:
// the chooser's job with its prohibited actions and design-mode names, a template
// designed on its copy, a user's report designed in place.
#include "PdfText.h"
#include "ReportFixture.h"

#include "Controls.h"
#include "DialogScript.h"
#include "DruckModul_Main.h"
#include "ReportDesign.h"
#include "ReportDesigner.h"
#include "ReportError.h"
#include "ReportJob.h"
#include "SysUtils.h"

#include <QComboBox>
#include <QDoubleSpinBox>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QRegularExpression>
#include <QTabWidget>
#include <QTest>
#include <QTreeWidget>

namespace {

using testing_support::ScriptedMessages;

class DesignerChooserTest : public ReportFolders {
protected:
    void SetUp() override
    {
        ReportFolders::SetUp();
        // Installs the designer that the chooser's design button opens. TearDown puts back an
        // empty one, so tests after this fixture run without it.
        SetReportDesigner(ShowReportDesigner);
        // Gives the designer exactly one known name, the integer "Kopf.Nummer" with the sample
        // 4711. The first test finds it as the only top-level entry of the name tree.
        m_job.setVariablesHandler([](ReportJob& job) { job.defineVariable("Kopf.Nummer", ReportValueKind::Integer, "4711"); });
    }
    void TearDown() override { SetReportDesigner({}); }

    // Opens the designer from the chooser on the one report and runs step in it.
    void design(const std::function<void(ReportDesigner*)>& step, const QString& reportType = "Rechnung")
    {
        // Built fresh on each call, so each design() sees the report folders as the previous call
        // left them; the first test relies on this when it reopens the user's saved copy.
        TDlgDruckReport chooser(nullptr, reportType, m_user, m_printers, m_templates, m_job);
        chooser.show();
        // Covers the designer's modal window, which the click on btnDesign opens and which stays
        // open until the step closes it.
        const testing_support::ExpectModalWindows expectDesigner;
        DialogScript script;
        // Runs step on the designer once it appears. Each step below ends by clicking pbClose, and
        // only then does the click on btnDesign return.
        script.Add("ReportDesigner", [step](QWidget* w) { step(static_cast<ReportDesigner*>(w)); });
        ctl<QPushButton>(&chooser, "btnDesign")->click();
        // Proves the designer was really opened and the step ran; a chooser that refused to open
        // it would leave the script entry pending.
        EXPECT_EQ(script.Pending(), 0);
        // Closes the chooser so the next call starts from a new one.
        ctl<QPushButton>(&chooser, "btnClose")->click();
    }

    // Shared by every chooser this fixture builds; tests replace its handlers before calling
    // design().
    ReportJob m_job;
};

// Three rounds on one template show when a copy goes to the user folder. Closing without changes
// copies nothing. Moving and saving writes the user's copy with x = 25 and leaves the template
// untouched. The user's copy, reopened and closed, keeps its bytes.
TEST_F(DesignerChooserTest, TemplateChangedAndSavedBecomesTheUsersReport)
{
    addReport(m_templates, "Rechnung", "Rechnung", true, true);
    const QByteArray templateBytes = bytes(m_templates + "Rechnung.lst");

    // Opened and closed: the template and the user folder stay as they were.
    design([](ReportDesigner* d) {
        EXPECT_EQ(d->windowTitle(), "Report-Designer: Rechnung");
        // The chooser's job prohibits the action behind this button, so the designer hides it.
        EXPECT_FALSE(ctl<QPushButton>(d, "pbNew")->isVisible());  // prohibited by the chooser's job
        auto* names = ctl<QTreeWidget>(d, "twNames");
        ASSERT_EQ(names->topLevelItemCount(), 1);
        EXPECT_EQ(names->topLevelItem(0)->text(0), "Kopf.Nummer");
        // Column 2 of the name tree shows the sample value that the variables handler defined in
        // SetUp.
        EXPECT_EQ(names->topLevelItem(0)->text(2), "4711");
        ctl<QPushButton>(d, "pbClose")->click();
    });
    EXPECT_TRUE(userFiles().filter(".lst").isEmpty());
    EXPECT_EQ(bytes(m_templates + "Rechnung.lst"), templateBytes);

    // Moved and saved: the copy in the user folder is the user's report now.
    design([](ReportDesigner* d) {
        // Selects object 0 of the title band, so sbX moves that object and no other.
        d->select({ReportBandKind::Title, 0});
        ctl<QDoubleSpinBox>(d, "sbX")->setValue(25);
        ctl<QPushButton>(d, "pbSave")->click();
        ctl<QPushButton>(d, "pbClose")->click();
    });
    EXPECT_EQ(bytes(m_templates + "Rechnung.lst"), templateBytes);
    ASSERT_TRUE(QFile::exists(m_user + "Rechnung.lst"));
    // Reading the saved file back shows that the spin box value reached the layout in millimetres.
    EXPECT_EQ(ReportLayout::load(m_user + "Rechnung.lst").title.objects[0].x, 25);

    // The user's report opened and closed again: unchanged byte for byte.
    const QByteArray userBytes = bytes(m_user + "Rechnung.lst");
    // This time the chooser finds the user's copy and the designer opens it in place instead of
    // the template.
    design([](ReportDesigner* d) { ctl<QPushButton>(d, "pbClose")->click(); });
    EXPECT_EQ(bytes(m_user + "Rechnung.lst"), userBytes);
}

// The shipped occupancy list designed from the chooser: a column with a field and a
// header text, its sum in a new footer row, the paper turned to landscape; saved,
// read back and printed.
TEST_F(DesignerChooserTest, OccupancyListTakesAColumnWithAFooterSumOnLandscapePaper)
{
    // Each shipped list comes with its .lst layout and the .xml beside it, and both are copied
    // into the template folder the chooser reads.
    for (const QString f : {"Belegungsliste.lst", "Belegungsliste.xml"})
        ASSERT_TRUE(QFile::copy(QStringLiteral(HOTEL_REPORT_TEMPLATES "/") + f, m_templates + f)) << f.toStdString();
    m_job.setVariablesHandler([](ReportJob& job) {
        job.defineVariable("Mandant.Name1", ReportValueKind::Text, "Hotel Linde");
        job.defineVariable("Mandant.Ort", ReportValueKind::Text, "Schluchsee");
        job.defineVariable("Lizenz.ProgrammVersion", ReportValueKind::Text, "Hotel 1.0");
        job.defineVariable("Parameter.DatumVon", ReportValueKind::Date, "46152");  // 10.05.2026
        job.defineVariable("Parameter.DatumBis", ReportValueKind::Date, "46154");
    });
    // The handler below captures this counter by reference and sets it back to 0 on the last row,
    // so a second run starts again at the first row.
    int row = 0;
    // Defines one row per call from the counter. Design calls never advance, so the designer
    // always sees row 0. Trace of a print: the first call, with row 0, reports 0 % and sets row to
    // 1. The second call, with row 1, reports 50 %, sets row to 2, flags last and resets row to 0.
    m_job.setFieldsHandler([&row](ReportJob& job, bool design, int& percentage, bool& last) {
        const struct {
            const char* zimmer;
            const char* name;
            const char* personen;
        } rows[] = {{"101", "Albers", "2"}, {"104", "Brandt", "3"}};
        job.defineField("BELEGUNG.Buch_Nr_", ReportValueKind::Integer, QString::number(17 + row));
        job.defineField("BELEGUNG.Zimmer_Nr_", ReportValueKind::Integer, rows[row].zimmer);
        job.defineField("BELEGUNG.Gebucht_auf", ReportValueKind::Text, rows[row].name);
        job.defineField("BELEGUNG.Personenzahl", ReportValueKind::Integer, rows[row].personen);
        // Date fields take day numbers as text; the fractional part also gives a time of day.
        job.defineField("BELEGUNG.Belegt_von", ReportValueKind::Date, FloatToStr(46152.5));
        job.defineField("BELEGUNG.Belegt_bis", ReportValueKind::Date, FloatToStr(46154.375));
        job.defineField("BELEGUNG.Checked_In", ReportValueKind::Boolean, "1");
        job.defineField("BELEGUNG.Checked_Out", ReportValueKind::Boolean, "0");
        percentage = 50 * row;
        if (!design && ++row == 2) {
            last = true;
            row = 0;
        }
    });

    design(
        [](ReportDesigner* d) {
            // The sum dialog that pbSum opens below is modal; this guard covers it for the whole
            // step.
            const testing_support::ExpectModalWindows expectSumDialog;
            auto* side = ctl<QTabWidget>(d, "twSide");
            side->setCurrentWidget(ctl<QWidget>(d, "tabPage"));
            // Landscape paper; the printed document is checked below for a width of 297 mm.
            ctl<QComboBox>(d, "cbOrientation")->setCurrentIndex(1);  // Querformat

            side->setCurrentWidget(ctl<QWidget>(d, "tabTable"));
            // The added column ends up as the ninth and last in the saved layout, named by the
            // header text set next.
            ctl<QComboBox>(d, "cbColumn")->setCurrentIndex(7);  // Check-Out
            ctl<QPushButton>(d, "pbColumnAdd")->click();
            auto* header = ctl<QLineEdit>(d, "edHeaderText");
            header->setText("Gäste");
            // QLineEdit::setText clears the modified flag, so it is set again by hand before
            // editingFinished, as typing would leave it.
            header->setModified(true);
            emit header->editingFinished();
            auto* names = ctl<QTreeWidget>(d, "twNames");
            // Puts the number of persons into the new column's cell; the printed rows end in 2 and
            // 3.
            names->setCurrentItem(names->findItems("BELEGUNG.Personenzahl", Qt::MatchExactly, 0).value(0));
            ctl<QPushButton>(d, "pbInsertName")->click();

            // Action 2 of the row menu adds the footer row that the saved layout holds once.
            ctl<QPushButton>(d, "pbRowAdd")->menu()->actions().at(2)->trigger();  // Fußzeile
            DialogScript script;
            script.Add("ReportDesignerSum", [](QWidget* dlg) {
                auto* field = ctl<QComboBox>(dlg, "cbField");
                field->setCurrentIndex(field->findText("BELEGUNG.Personenzahl"));
                ctl<QPushButton>(dlg, "pbOk")->click();
            });
            // In the dialog the sum is bound to the number of persons, so the footer prints 2 + 3
            // = 5.
            ctl<QPushButton>(d, "pbSum")->click();
            EXPECT_EQ(script.Pending(), 0);
            auto* format = ctl<QComboBox>(d, "cbCellFormat");
            // Format "0" prints the sum as a whole number, which the pattern "Summe +5" expects.
            format->setEditText("0");
            emit format->lineEdit()->editingFinished();
            // Back in column 0 of the footer row, the quoted "Summe" becomes a text literal rather
            // than a name.
            ctl<QComboBox>(d, "cbColumn")->setCurrentIndex(0);
            auto* value = ctl<QLineEdit>(d, "edCellValue");
            value->setText("\"Summe\"");
            emit value->editingFinished();

            ctl<QPushButton>(d, "pbSave")->click();
            ctl<QPushButton>(d, "pbClose")->click();
        },
        "Belegungsliste");

    const QString file = m_user + "Belegungsliste.lst";
    ASSERT_TRUE(QFile::exists(file));
    const ReportLayout saved = ReportLayout::load(file);
    EXPECT_TRUE(saved.page.landscape);
    ASSERT_EQ(saved.table.columns.size(), 9);
    EXPECT_EQ(saved.table.columns[8].name, "Gäste");
    // The new column must still fit between the margins of the landscape page.
    EXPECT_LE(saved.table.x + saved.table.width(), saved.page.contentWidth());
    ASSERT_EQ(saved.table.footerRows.size(), 1);

    m_job.load(file);
    const ReportDocument printed = m_job.run();
    EXPECT_EQ(printed.pageWidth, 297);
    const QString text = PdfText(printed, "belegungsliste");
    const QRegularExpression headerLine("Zimmer +Buchung +Gebucht auf .* Check-Out +Gäste\n");
    EXPECT_TRUE(headerLine.match(text).hasMatch()) << text.toStdString();
    // Checked_Out is "0" in every row, so it prints as "Nein", followed by the person count of the
    // new column.
    EXPECT_TRUE(QRegularExpression("Albers .* Nein +2\n").match(text).hasMatch()) << text.toStdString();
    EXPECT_TRUE(QRegularExpression("Brandt .* Nein +3\n").match(text).hasMatch()) << text.toStdString();
    EXPECT_TRUE(QRegularExpression("Summe +5\n").match(text).hasMatch()) << text.toStdString();
}

// The shipped guest list, on landscape paper, designed from the chooser: margins or a
// page footer that leave no room between page header and page footer are refused as
// the engine refuses to print them; turned to portrait paper, every object keeps its
// share of the width between the margins and the page prints within them.
TEST_F(DesignerChooserTest, GuestListKeepsItsPageBetweenTheMargins)
{
    for (const QString f : {"Gaesteliste.lst", "Gaesteliste.xml"})
        ASSERT_TRUE(QFile::copy(QStringLiteral(HOTEL_REPORT_TEMPLATES "/") + f, m_templates + f)) << f.toStdString();
    m_job.setVariablesHandler([](ReportJob& job) {
        job.defineVariable("Mandant.Name1", ReportValueKind::Text, "Hotel Linde");
        job.defineVariable("Mandant.Ort", ReportValueKind::Text, "Schluchsee");
        job.defineVariable("Lizenz.ProgrammVersion", ReportValueKind::Text, "Hotel 1.0");
        job.defineVariable("Parameter.DatumVon", ReportValueKind::Date, "46152");
        job.defineVariable("Parameter.DatumBis", ReportValueKind::Date, "46154");
    });
    int row = 0;
    // Eighty rows spill over more than one page; the portrait print below checks for this.
    const int rows = 80;
    m_job.setFieldsHandler([&row](ReportJob& job, bool design, int& percentage, bool& last) {
        for (const char* text : {"WOHNT.Name", "WOHNT.Vorname", "WOHNT.Strasse", "WOHNT.Hausnr_", "WOHNT.Plz_", "WOHNT.Ort",
                                 "WOHNT.Land", "WOHNT.Pass_Nr_"})
            job.defineField(text, ReportValueKind::Text, QStringLiteral("%1 %2").arg(QString(text).section('.', 1)).arg(row + 1));
        job.defineField("WOHNT.Buch_Nr_", ReportValueKind::Integer, QString::number(100 + row));
        job.defineField("WOHNT.Zimmer_Nr_", ReportValueKind::Integer, QString::number(200 + row));
        for (const char* date : {"WOHNT.Belegt_von", "WOHNT.Belegt_bis", "WOHNT.Geb__Datum"})
            job.defineField(date, ReportValueKind::Date, "46152");
        // Progress runs from 0 up to 98 %, as 100 * 79 / 80 in integer division.
        percentage = 100 * row / rows;
        if (!design && ++row == rows) {
            last = true;
            row = 0;
        }
    });
    // The only message the designer may show in the refused cases below.
    const QString noRoom = "Die Seite kann so nicht eingerichtet werden: zwischen Seitenkopf und Seitenfuß bleibt kein Platz.";

    // One after the other on the landscape page of 210 mm height: page header 17 mm,
    // page footer 7 mm, margins 12 and 10 mm.
    struct Case {
        const char* what;
        const char* box;
        double value;
        bool refused;
    };
    // The cases run in order on one page, so each builds on the ones it accepted before. With top
    // 60 and bottom 10, 210 - 60 - 10 leaves 140 mm, more than 17 + 7, so the change is accepted.
    // Bottom 140 leaves 10 mm, footer 140 leaves 140 - 17 - 140, and both are refused. Bottom 100
    // leaves 50 mm, more than 24, so it is accepted. Bottom 126 leaves exactly 24 mm, which leaves
    // zero room, so it is refused.
    const Case cases[] = {
        {"top margin 60 mm", "sbMarginTop", 60, false},
        {"bottom margin 140 mm as well", "sbMarginBottom", 140, true},
        {"a page footer of 140 mm", "sbFooterHeight", 140, true},
        {"bottom margin 100 mm", "sbMarginBottom", 100, false},
        {"bottom margin 126 mm: page header and footer meet", "sbMarginBottom", 126, true},
    };
    design(
        [&](ReportDesigner* d) {
            ctl<QTabWidget>(d, "twSide")->setCurrentWidget(ctl<QWidget>(d, "tabPage"));
            for (const Case& c : cases) {
                SCOPED_TRACE(c.what);
                const ReportLayout before = d->layout();
                ScriptedMessages messages;
                // Answers the refusal box; no answer is needed in the accepted cases.
                messages.Answer(mrOk);
                auto* box = ctl<QDoubleSpinBox>(d, c.box);
                box->setValue(c.value);
                EXPECT_EQ(messages.Texts(), c.refused ? QStringList{noRoom} : QStringList());
                if (c.refused) {
                    // A refused value must leave the layout unchanged byte for byte.
                    EXPECT_EQ(d->layout().toBytes(), before.toBytes());
                    EXPECT_NE(box->value(), c.value);  // the box shows the page as it is
                }
            }
            ScriptedMessages messages;
            // The accepted margins left the report changed, so closing asks about saving.
            // Declining keeps the user folder free of .lst files.
            messages.Answer(mrNo);  // not saved
            ctl<QPushButton>(d, "pbClose")->click();
        },
        "Gästeliste");
    EXPECT_TRUE(userFiles().filter(".lst").isEmpty());

    // The engine does not print such a page either.
    {
        // The same top and bottom margins as the second case, put straight into the layout and
        // past the designer.
        ReportLayout layout = ReportLayout::load(m_templates + "Gaesteliste.lst");
        layout.page.marginTop = 60;
        layout.page.marginBottom = 140;
        m_job.setLayout(layout, m_templates + "Gaesteliste.lst");
        try {
            m_job.run();
            // Reached only if the run printed instead of throwing.
            ADD_FAILURE() << "printed";
        } catch (const EReportError& e) {
            EXPECT_EQ(e.Message(), "Fehler im Report \"" + m_templates + "Gaesteliste.lst\", Seite: "
                                   "zwischen Seitenkopf und Seitenfuß bleibt kein Platz.");
        }
    }

    design(
        [](ReportDesigner* d) {
            ctl<QTabWidget>(d, "twSide")->setCurrentWidget(ctl<QWidget>(d, "tabPage"));
            // Index 0 turns the paper back to portrait, and the designer rescales every object to
            // the new width.
            ctl<QComboBox>(d, "cbOrientation")->setCurrentIndex(0);  // Hochformat
            ctl<QPushButton>(d, "pbSave")->click();
            ctl<QPushButton>(d, "pbClose")->click();
        },
        "Gästeliste");
    const QString file = m_user + "Gaesteliste.lst";
    ASSERT_TRUE(QFile::exists(file));
    const ReportLayout saved = ReportLayout::load(file);
    EXPECT_FALSE(saved.page.landscape);
    // As the portrait lists ship: 105 and 70 mm across the top, halves at the foot.
    QStringList placed;
    // Lists each object of every band, in the order of kReportBands, as name, x and width.
    for (ReportBandKind b : kReportBands)
        for (const ReportObject& o : ReportBandOf(saved, b).objects)
            placed << QStringLiteral("%1 %2 %3").arg(o.name).arg(o.x).arg(o.width);
    // The widths show 175 mm between the portrait margins. The 105 and 70 mm across the top keep
    // their 60:40 share, and the two footer objects split the width at 87.5 mm.
    EXPECT_EQ(placed.join(", ").toStdString(), "Titel 0 105, Hotel 105 70, Untertitel 0 175, Kopflinie 0 175, Anzahl 0 175, "
                                               "Fusslinie 0 175, Programm 0 87.5, Seite 87.5 87.5");

    m_job.load(file);
    const ReportDocument printed = m_job.run();
    EXPECT_EQ(printed.pageWidth, 210);
    EXPECT_GT(printed.pageCount(), 1);
    // Every drawn item on every page must lie within the left and right margins, with a tolerance
    // for floating-point rounding.
    for (int p = 0; p < printed.pageCount(); ++p)
        for (const ReportDrawItem& i : printed.pages[p].items) {
            const QRectF r = i.rect.normalized();
            EXPECT_GE(r.left(), saved.page.marginLeft - 1e-6) << p << " " << i.text.toStdString();
            EXPECT_LE(r.right(), 210 - saved.page.marginRight + 1e-6) << p << " " << i.text.toStdString();
        }
    const QString text = PdfText(printed, "gaesteliste-hochformat");
    // The count of printed guests covers all 80 rows across the pages.
    EXPECT_TRUE(text.contains("Gäste: 80")) << text.toStdString();
}

} // namespace
