// The shipped invoice as the report designer changes it: a new column of the
// position table prints, and an invoice of seven lines keeps its closing text on
// its one page.
#include "Controls.h"
#include "DialogScript.h"
#include "PdfText.h"
#include "RechnungFixture.h"
#include "ReportDesign.h"
#include "ReportDesignCanvas.h"
#include "ReportDesigner.h"
#include "ReportLayout.h"
#include "TestSupport.h"

#include <QComboBox>
#include <QFile>
#include <QLineEdit>
#include <QPushButton>
#include <QRegularExpression>
#include <QTabWidget>
#include <QTreeWidget>

namespace {

// Has no members of its own; it runs the design test on the invoice fixture under its own name.
class RechnungDesignTest : public RechnungFixture {};

// Inserts name into the current cell the way a user would: select the single exact match in the
// names tree, then press the insert button. A failed ASSERT returns from this helper only.
void insertName(ReportDesigner& designer, const QString& name)
{
    auto* names = ctl<QTreeWidget>(&designer, "twNames");
    const QList<QTreeWidgetItem*> found = names->findItems(name, Qt::MatchExactly, 0);
    ASSERT_EQ(found.size(), 1) << name.toStdString();
    names->setCurrentItem(found[0]);
    ctl<QPushButton>(&designer, "pbInsertName")->click();
}

TEST_F(RechnungDesignTest, PositionTableTakesANewColumnAndSevenLinesKeepTheClosingTextOnTheirPage)
{
    const int rnr = newRechnung();
    R->AddPositions(0, 0, 0);
    // AddPositions yields five positions. Gross key-1 positions of 10 are added until there are
    // seven.
    while (positions(rnr).size() < 7)
        addPosition(10, 1, false, true);
    R->Recalc();
    R->SaveRechnung(DM->tbBuchung, false);
    ASSERT_EQ(positions(rnr).size(), 7);

    const QString file = testing_support::NewTempDir("reports") + "/Rechnung.lst";
    ASSERT_TRUE(QFile::copy(QStringLiteral(HOTEL_REPORT_TEMPLATES "/Rechnung.lst"), file));
    // The copy may be read-only like its source, so it is made writable for the designer to save
    // over.
    QFile::setPermissions(file, QFile::ReadOwner | QFile::WriteOwner);
    ReportDocument printed;
    // The print path calls this hook instead of showing a dialog. It edits the layout in the
    // designer, saves it, reloads it into the job and runs it.
    TDMDruck::ShowReportDialog() = [&](const QString&, const QString&, const QString&, const QString&, ReportJob& LL) {
        ReportDesigner designer(LL, "Rechnung", file);
        ASSERT_TRUE(designer.openReport());
        designer.show();
        // After the service's text, in both row layouts: the net amount.
        ctl<QTabWidget>(&designer, "twSide")->setCurrentWidget(ctl<QWidget>(&designer, "tabTable"));
        // Column 1 holds the service's text, so the added column becomes column 2, as the loop
        // asserts for both row layouts.
        ctl<QComboBox>(&designer, "cbColumn")->setCurrentIndex(1);
        ctl<QPushButton>(&designer, "pbColumnAdd")->click();
        auto* header = ctl<QLineEdit>(&designer, "edHeaderText");
        header->setText("Netto");
        // Marking the field modified and emitting editingFinished commits the header text as a
        // user's edit would.
        header->setModified(true);
        emit header->editingFinished();
        auto* rows = ctl<QComboBox>(&designer, "cbRow");
        for (const QString row : {"Zeilenart „Zimmer“", "Zeilenart „Leistung“"}) {
            rows->setCurrentIndex(rows->findText(row));
            ASSERT_EQ(designer.canvas()->cell().column, 2) << row.toStdString();
            insertName(designer, "Position.NettoBetrag");
            auto* format = ctl<QComboBox>(&designer, "cbCellFormat");
            format->setEditText("#,##0.00");
            emit format->lineEdit()->editingFinished();
        }
        ctl<QPushButton>(&designer, "pbSave")->click();
        // After saving, the designer must have no unsaved change.
        EXPECT_FALSE(designer.isModified());
        LL.load(file);
        printed = LL.run();
    };
    ASSERT_NE(DMRechnungDruck, nullptr);
    DMRechnungDruck->PrintRechnung(rnr);
    TDMDruck::ShowReportDialog() = nullptr;

    const ReportLayout saved = ReportLayout::load(file);
    EXPECT_EQ(saved.table.columns.size(), 7);
    EXPECT_LE(saved.table.x + saved.table.width(), saved.page.contentWidth());
    EXPECT_EQ(printed.pageCount(), 1);  // the closing text below the table
    const QString text = PdfText(printed, "rechnung-netto");
    EXPECT_TRUE(QRegularExpression("Pos\\. +Leistung +Netto +Menge").match(text).hasMatch()) << text.toStdString();
    // The minibar's gross 7.35 at 19 % prints as a net 6,18, since 7.35 / 1.19 = 6.176.
    EXPECT_TRUE(QRegularExpression("Minibar +6,18 +1 ").match(text).hasMatch()) << text.toStdString();  // 7,35 with 19 %
    EXPECT_TRUE(text.contains("Mit freundlichen Grüßen")) << text.toStdString();
}

} // namespace
