// The report designer as the program installs it, opened from the report chooser:
// the chooser's job with its prohibited actions and design-mode names, a template
// designed on its copy, a user's report designed in place.
#include "ReportFixture.h"

#include "Controls.h"
#include "DialogScript.h"
#include "DruckModul_Main.h"
#include "ReportDesign.h"
#include "ReportDesigner.h"
#include "ReportJob.h"

#include <QDoubleSpinBox>
#include <QPushButton>
#include <QTreeWidget>

namespace {

class DesignerChooserTest : public ReportFolders {
protected:
    void SetUp() override
    {
        ReportFolders::SetUp();
        SetReportDesigner(ShowReportDesigner);
        m_job.setVariablesHandler([](ReportJob& job) { job.defineVariable("Kopf.Nummer", ReportValueKind::Integer, "4711"); });
    }
    void TearDown() override { SetReportDesigner({}); }

    // Opens the designer from the chooser on the one report and runs step in it.
    void design(const std::function<void(ReportDesigner*)>& step)
    {
        TDlgDruckReport chooser(nullptr, "Rechnung", m_user, m_printers, m_templates, m_job);
        chooser.show();
        const testing_support::ExpectModalWindows expectDesigner;
        DialogScript script;
        script.Add("ReportDesigner", [step](QWidget* w) { step(static_cast<ReportDesigner*>(w)); });
        ctl<QPushButton>(&chooser, "btnDesign")->click();
        EXPECT_EQ(script.Pending(), 0);
        ctl<QPushButton>(&chooser, "btnClose")->click();
    }

    ReportJob m_job;
};

TEST_F(DesignerChooserTest, TemplateChangedAndSavedBecomesTheUsersReport)
{
    addReport(m_templates, "Rechnung", "Rechnung", true, true);
    const QByteArray templateBytes = bytes(m_templates + "Rechnung.lst");

    // Opened and closed: the template and the user folder stay as they were.
    design([](ReportDesigner* d) {
        EXPECT_EQ(d->windowTitle(), "Report-Designer: Rechnung");
        EXPECT_FALSE(ctl<QPushButton>(d, "pbNew")->isVisible());  // prohibited by the chooser's job
        auto* names = ctl<QTreeWidget>(d, "twNames");
        ASSERT_EQ(names->topLevelItemCount(), 1);
        EXPECT_EQ(names->topLevelItem(0)->text(0), "Kopf.Nummer");
        EXPECT_EQ(names->topLevelItem(0)->text(2), "4711");
        ctl<QPushButton>(d, "pbClose")->click();
    });
    EXPECT_TRUE(userFiles().filter(".lst").isEmpty());
    EXPECT_EQ(bytes(m_templates + "Rechnung.lst"), templateBytes);

    // Moved and saved: the copy in the user folder is the user's report now.
    design([](ReportDesigner* d) {
        d->select({ReportBandKind::Title, 0});
        ctl<QDoubleSpinBox>(d, "sbX")->setValue(25);
        ctl<QPushButton>(d, "pbSave")->click();
        ctl<QPushButton>(d, "pbClose")->click();
    });
    EXPECT_EQ(bytes(m_templates + "Rechnung.lst"), templateBytes);
    ASSERT_TRUE(QFile::exists(m_user + "Rechnung.lst"));
    EXPECT_EQ(ReportLayout::load(m_user + "Rechnung.lst").title.objects[0].x, 25);

    // The user's report opened and closed again: unchanged byte for byte.
    const QByteArray userBytes = bytes(m_user + "Rechnung.lst");
    design([](ReportDesigner* d) { ctl<QPushButton>(d, "pbClose")->click(); });
    EXPECT_EQ(bytes(m_user + "Rechnung.lst"), userBytes);
}

} // namespace
