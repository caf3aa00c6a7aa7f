// The report chooser, the report properties and the template picker, driven through
// their named controls on the offscreen platform; messages answered by script.
#include "ReportFixture.h"

#include "ConfigStatus.h"
#include "DruckManager.h"
#include "DruckModul_Main.h"
#include "DruckModul_ReportEdit.h"
#include "DruckModul_Resource.h"
#include "ReportJob.h"
#include "ReportPrinting.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QPointer>
#include <QPrinter>
#include <QPrinterInfo>
#include <QPushButton>
#include <QScreen>
#include <QTimer>
#include <QTreeWidget>
#include <deque>
#include <functional>

namespace {

// The chooser's windows are measured on a front desk's screen.
const testing_support::TestScreen screen(1280, 800);

using testing_support::ExpectModalWindows;
using testing_support::ScriptedMessages;

// Looks up a child control of type T by object name; when none is found it records a non-fatal
// failure naming the control and returns null.
template <typename T>
T* ctl(QWidget* w, const char* name)
{
    T* c = w->findChild<T*>(name);
    if (!c)
        ADD_FAILURE() << "no control " << name;
    return c;
}

// Acts on each modal dialog as it appears, one step per dialog, in order.
class ModalSteps {
public:
    using Step = std::function<void(QDialog*)>;
    // Polls every 5 ms with a timer owned by this object. The timer keeps firing inside the nested
    // event loop of a modal dialog, so steps run while the click that opened it has not yet
    // returned.
    explicit ModalSteps(std::initializer_list<Step> steps) : m_steps(steps)
    {
        m_timer.setInterval(5);
        QObject::connect(&m_timer, &QTimer::timeout, [this] { poll(); });
        m_timer.start();
    }
    // Steps left over mean an expected dialog never opened; reported when the watcher leaves
    // scope.
    ~ModalSteps() { EXPECT_TRUE(m_steps.empty()) << m_steps.size() << " dialog(s) never appeared"; }
    QStringList Titles() const { return m_titles; }

private:
    // Acts only on a modal QDialog not handled before, and only while steps remain. m_last is a
    // QPointer, so a dialog that was destroyed and replaced by a new one still counts as new.
    void poll()
    {
        auto* dialog = qobject_cast<QDialog*>(QApplication::activeModalWidget());
        if (!dialog || dialog == m_last || m_steps.empty())
            return;
        m_last = dialog;
        m_titles << dialog->windowTitle();
        // The step is popped before it runs, so a poll from a nested event loop inside the step
        // never hands out the same step twice.
        Step step = m_steps.front();
        m_steps.pop_front();
        step(dialog);
    }
    // Steps still to run, one per expected dialog, front first.
    std::deque<Step> m_steps;
    QPointer<QDialog> m_last;
    // Titles of the dialogs acted on, in order.
    QStringList m_titles;
    QTimer m_timer;
};

// Renders each top-level row as its name, its second column in brackets when set, and " (grau)"
// when drawn in gray, e.g. "Rechnung [Ja]" or "Verschwunden (grau)"; sorted so expectations do not
// depend on view order.
QStringList listed(QTreeWidget* view)
{
    QStringList out;
    for (int i = 0; i < view->topLevelItemCount(); ++i) {
        const QTreeWidgetItem* it = view->topLevelItem(i);
        out << it->text(0) + (it->text(1).isEmpty() ? "" : " [" + it->text(1) + "]") +
                   (it->foreground(0).color() == QColor(Qt::gray) ? " (grau)" : "");
    }
    out.sort();
    return out;
}

// Matches the name exactly in the first column; the ASSERT requires exactly one match and on
// failure returns from select only.
void select(QTreeWidget* view, const QString& name)
{
    const QList<QTreeWidgetItem*> found = view->findItems(name, Qt::MatchExactly, 0);
    ASSERT_EQ(found.size(), 1) << name.toStdString();
    view->setCurrentItem(found[0]);
}

// Each script struct installs its handler for its own lifetime and resets it to empty on
// destruction, so no later case inherits it.
struct DesignerScript {
    explicit DesignerScript(ReportDesignerFunction f) { SetReportDesigner(std::move(f)); }
    ~DesignerScript() { SetReportDesigner({}); }
};
struct PrintDialogScript {
    explicit PrintDialogScript(PrintDialogHandler h) { SetPrintDialogHandler(std::move(h)); }
    ~PrintDialogScript() { SetPrintDialogHandler({}); }
};
struct PrinterScript {
    // The list is captured by value, so the lambda stays valid after the constructor returns.
    explicit PrinterScript(QStringList p) { SetInstalledPrinters([p] { return p; }); }
    ~PrinterScript() { SetInstalledPrinters({}); }
};

// Chooser cases on the folders supplied by ReportFolders; m_job is the print job every chooser is
// given.
class ChooserTest : public ReportFolders {
protected:
    // Builds the chooser for type "Rechnung" over the fixture's folders and shows it, because
    // enabled states and visibility are checked on a shown dialog.
    std::unique_ptr<TDlgDruckReport> chooser()
    {
        auto dlg = std::make_unique<TDlgDruckReport>(nullptr, "Rechnung", m_user, m_printers, m_templates, m_job);
        dlg->show();
        return dlg;
    }
    ReportJob m_job;
};

TEST_F(ChooserTest, ListsTheOverlayMarksTheStandardAndTellsOfAMalformedFile)
{
    // Two templates, a user report whose file is absent, and a user description that does not
    // parse.
    addReport(m_templates, "Rechnung", "Rechnung", true, true);
    addReport(m_templates, "Kurz", "Kurzrechnung", true, false);
    addReport(m_user, "Weg", "Verschwunden", false, false, true, /*withFile=*/false);
    QFile bad(m_user + "Kaputt.xml");
    ASSERT_TRUE(bad.open(QIODevice::WriteOnly));
    bad.write("<VELMORA");
    bad.close();

    ScriptedMessages messages;
    messages.Answer(mrOk);
    // The folders are read while the chooser is built, so the warning is already counted before
    // any button is touched.
    auto dlg = chooser();
    EXPECT_EQ(dlg->windowTitle(), "Drucken (Rechnung)");
    ASSERT_EQ(messages.Texts().size(), 1);
    EXPECT_TRUE(messages.Texts()[0].contains("\"Kaputt.xml\" ist fehlerhaft")) << messages.Texts()[0].toStdString();
    EXPECT_EQ(messages.Shown()[0].type, mtWarning);

    auto* view = ctl<QTreeWidget>(dlg.get(), "lvReports");
    // The bracketed "Ja" marks the standard; the report without its file is drawn gray.
    EXPECT_EQ(listed(view), (QStringList{"Kurzrechnung", "Rechnung [Ja]", "Verschwunden (grau)"}));
    EXPECT_EQ(view->currentItem()->text(0), "Rechnung");  // the standard is selected on showing
    auto* preview = ctl<QPushButton>(dlg.get(), "btnPreview");
    auto* print = ctl<QPushButton>(dlg.get(), "btnPrint");
    auto* design = ctl<QPushButton>(dlg.get(), "btnDesign");
    // With the standard selected all three output buttons work and printing is the default button.
    EXPECT_TRUE(preview->isEnabled() && print->isEnabled() && design->isEnabled());
    EXPECT_TRUE(print->isDefault());
    // Selecting the report without a file disables preview, print and design but keeps properties
    // enabled.
    select(view, "Verschwunden");
    EXPECT_FALSE(preview->isEnabled() || print->isEnabled() || design->isEnabled());
    EXPECT_TRUE(ctl<QPushButton>(dlg.get(), "btnProperties")->isEnabled());

    // Closing writes back only what differs from its template.
    ctl<QPushButton>(dlg.get(), "btnClose")->click();
    // Only the files that were already there remain: the unparseable description and the user
    // report's own; nothing is written for the unchanged templates.
    EXPECT_EQ(userFiles(), (QStringList{"Kaputt.xml", "Weg.xml"}));
}

TEST_F(ChooserTest, EmptyFoldersLeaveOnlyAddAndClose)
{
    ScriptedMessages messages;
    messages.Answer(mrOk);  // no shipped template: said as the next test shows
    auto dlg = chooser();
    // The one message is the error about absent shipped templates.
    EXPECT_EQ(messages.Shown().size(), 1);
    EXPECT_EQ(ctl<QTreeWidget>(dlg.get(), "lvReports")->topLevelItemCount(), 0);
    // With nothing listed or selected, only adding and closing stay possible.
    for (const char* name : {"btnProperties", "btnRemove", "btnPreview", "btnPrint", "btnDesign"})
        EXPECT_FALSE(ctl<QPushButton>(dlg.get(), name)->isEnabled()) << name;
    EXPECT_TRUE(ctl<QPushButton>(dlg.get(), "btnAdd")->isEnabled());
    EXPECT_TRUE(ctl<QPushButton>(dlg.get(), "btnClose")->isEnabled());
}

// An installation without its shipped templates is said to be one, naming the folder looked in,
// by the chooser and the template picker alike; a user's own reports are listed all the same.
TEST_F(ChooserTest, MissingShippedTemplatesAreNamedWithTheFolderLookedIn)
{
    addReport(m_user, "Eigen", "Eigene Rechnung", false, true);
    // absent is a path never created; otherType holds only a template of another report type.
    const QString absent = testing_support::NewTempDir("installation") + "/Resources/Reports/DE/";
    const QString otherType = testing_support::NewTempDir("vorlagen") + "/";
    addReport(otherType, "Gaesteliste", "Gästeliste", true, true, true, true, "Gaesteliste");
    const struct {
        const char* what;
        bool picker;
        QString templates;
        bool missing;
        QStringList listed;
    } cases[] = {
        {"chooser, empty folder", false, m_templates, true, {"Eigene Rechnung [Ja]"}},
        {"chooser, no folder", false, absent, true, {"Eigene Rechnung [Ja]"}},
        {"chooser, templates of another type only", false, otherType, false, {"Eigene Rechnung [Ja]"}},
        {"picker, empty folder", true, m_templates, true, {}},
        {"picker, no folder", true, absent, true, {}},
        {"picker, templates of another type only", true, otherType, false, {}},
    };
    // Each case builds a fresh dialog with its own scripted messages, because message texts are
    // checked per case.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        ScriptedMessages messages;
        if (c.missing)
            messages.Answer(mrOk);
        TReportInfo chosen;
        chosen.ReportType = "Rechnung";
        std::unique_ptr<QDialog> dlg;
        if (c.picker)
            dlg = std::make_unique<TDlgDruckVorlagen>(nullptr, &chosen, c.templates);
        else
            dlg = std::make_unique<TDlgDruckReport>(nullptr, "Rechnung", m_user, m_printers, c.templates, m_job);
        dlg->show();
        if (c.missing) {
            // The folder is named without its trailing slash, and the text is the same for an
            // empty folder and one that does not exist.
            EXPECT_EQ(messages.Texts(), QStringList{"Es wurden keine mitgelieferten Reportvorlagen gefunden (gesucht in \"" +
                                                    c.templates.chopped(1) + "\"). Bitte installieren Sie das Programm neu."});
            EXPECT_EQ(messages.Shown().value(0).type, mtError);
        } else {
            // A folder holding only templates of another type counts as present: no message,
            // though the picker then lists nothing for this type.
            EXPECT_TRUE(messages.Texts().isEmpty()) << messages.Texts().join('\n').toStdString();
        }
        // The chooser lists the user's report in every case; the picker lists only templates of
        // this type.
        EXPECT_EQ(listed(ctl<QTreeWidget>(dlg.get(), c.picker ? "lvVorlagen" : "lvReports")), c.listed);
        dlg->reject();
    }
}

TEST_F(ChooserTest, AddRefusesATakenNameAndAMissingFileAndCopiesAFileFromOutside)
{
    addReport(m_templates, "Rechnung", "Rechnung", true, true);
    const QString outside = testing_support::NewTempDir("fremd") + "/Brief.lst";
    writeReport(outside, "Brief");
    auto dlg = chooser();

    ExpectModalWindows expected;
    ScriptedMessages messages;
    // Two refusals follow, each answered with Ok.
    messages.Answer(mrOk).Answer(mrOk);
    auto fill = [](const QString& name, const QString& path) {
        return [name, path](QDialog* d) {
            ctl<QLineEdit>(d, "edName")->setText(name);
            ctl<QLineEdit>(d, "edPath")->setText(path);
            ctl<QPushButton>(d, "btnOk")->click();
        };
    };
    {
        // Checks the defaults of a new report, then tries the taken name in lower case, which is
        // refused like the exact one. Each refusal brings the edit dialog up again, which the
        // watcher takes as the next step.
        ModalSteps steps{[this](QDialog* d) {
                             EXPECT_EQ(ctl<QLineEdit>(d, "edName")->text(), "Neuer Report");
                             EXPECT_EQ(ctl<QLineEdit>(d, "edRType")->text(), "Rechnung");
                             EXPECT_EQ(ctl<QLineEdit>(d, "edCopies")->text(), "1");
                             EXPECT_TRUE(ctl<QCheckBox>(d, "cbShowDlg")->isChecked());
                             EXPECT_FALSE(ctl<QCheckBox>(d, "cbStandard")->isChecked());
                             ctl<QLineEdit>(d, "edName")->setText("rechnung");
                             ctl<QLineEdit>(d, "edPath")->setText(m_user + "x.lst");
                             ctl<QPushButton>(d, "btnOk")->click();
                         },
                         fill("Brief", ""), fill("Brief", outside)};
        ctl<QPushButton>(dlg.get(), "btnAdd")->click();
    }
    EXPECT_EQ(messages.Texts(), (QStringList{"Der Reportname ist bereits vergeben. Bitte ändern Sie ihre Eingaben.",
                                             "Bitte geben Sie eine Reportdatei an."}));
    auto* view = ctl<QTreeWidget>(dlg.get(), "lvReports");
    EXPECT_EQ(listed(view), (QStringList{"Brief", "Rechnung [Ja]"}));
    // The copy is named after the outside file, not after the report.
    EXPECT_EQ(userFiles(), (QStringList{"Brief.lst"}));

    // At the next opening the report is found in the user folder.
    ctl<QPushButton>(dlg.get(), "btnClose")->click();
    // A new chooser reads the folders again, so the added report must come from disk.
    auto again = chooser();
    EXPECT_EQ(listed(ctl<QTreeWidget>(again.get(), "lvReports")), (QStringList{"Brief", "Rechnung [Ja]"}));
    select(ctl<QTreeWidget>(again.get(), "lvReports"), "Brief");
    EXPECT_TRUE(ctl<QPushButton>(again.get(), "btnPrint")->isEnabled());
}

TEST_F(ChooserTest, AddSentBackForATakenNameLeavesNoTemplateCopyBehind)
{
    addReport(m_templates, "Rechnung", "Rechnung", true, true);
    addReport(m_templates, "Rechnung.alt", "Alte Rechnung", true, false);
    const struct {
        const char* what;
        bool loadAgain;  // the second round loads another template and keeps it
        QStringList files;
    } cases[] = {
        {"cancelled", false, {}},
        {"another template taken", true, {"Rechnung (1).alt.lst"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        auto dlg = chooser();
        ExpectModalWindows expected;
        ScriptedMessages messages;
        messages.Answer(mrOk);
        auto load = [](const QString& name) {
            return [name](QDialog* d) {
                select(ctl<QTreeWidget>(d, "lvVorlagen"), name);
                ctl<QPushButton>(d, "btnLaden")->click();
            };
        };
        {
            // The picker opens from inside a step: a watcher of its own answers it.
            ModalSteps steps{[&load](QDialog* d) {
                                 {
                                     // Loading the template proposes the numbered name "Rechnung
                                     // (1)"; the step then types the template's own name, which is
                                     // refused.
                                     ModalSteps picker{load("Rechnung")};
                                     ctl<QPushButton>(d, "btnVorlage")->click();
                                 }
                                 EXPECT_EQ(ctl<QLineEdit>(d, "edName")->text(), "Rechnung (1)");
                                 ctl<QLineEdit>(d, "edName")->setText("rechnung");  // the template's name
                                 ctl<QPushButton>(d, "btnOk")->click();
                             },
                             [&c, &load](QDialog* d) {
                                 // Cancelling the second round removes the copy made in the first.
                                 if (!c.loadAgain)
                                     return ctl<QPushButton>(d, "btnCancel")->click();
                                 {
                                     // The second round loads the other template and confirms,
                                     // keeping only that copy.
                                     ModalSteps picker{load("Alte Rechnung")};
                                     ctl<QPushButton>(d, "btnVorlage")->click();
                                 }
                                 ctl<QPushButton>(d, "btnOk")->click();
                             }};
            ctl<QPushButton>(dlg.get(), "btnAdd")->click();
        }
        EXPECT_EQ(messages.Texts(), QStringList{"Der Reportname ist bereits vergeben. Bitte ändern Sie ihre Eingaben."});
        // In both cases the copy from the refused round is gone; only a confirmed load leaves a
        // file.
        EXPECT_EQ(userFiles().filter(".lst"), c.files);
        for (const QString& f : c.files)
            QFile::remove(m_user + f);
        ctl<QPushButton>(dlg.get(), "btnClose")->click();
        // Closing may write descriptions; removing every user file makes the next case start
        // empty.
        for (const QString& f : userFiles())
            QFile::remove(m_user + f);
    }
}

TEST_F(ChooserTest, PropertiesMoveTheStandardOnlyToAnotherReport)
{
    addReport(m_templates, "Rechnung", "Rechnung", true, true);
    addReport(m_templates, "Kurz", "Kurzrechnung", true, false);
    auto dlg = chooser();
    auto* view = ctl<QTreeWidget>(dlg.get(), "lvReports");
    ExpectModalWindows expected;
    {
        // Unchecking the standard of the only standard report has no effect; an existing report's
        // name is read-only.
        ModalSteps steps{[](QDialog* d) {
            EXPECT_EQ(d->windowTitle(), "Eigenschaften von \"Rechnung\"");
            EXPECT_TRUE(ctl<QLineEdit>(d, "edName")->isReadOnly());
            ctl<QCheckBox>(d, "cbStandard")->setChecked(false);
            ctl<QPushButton>(d, "btnOk")->click();
        }};
        ctl<QPushButton>(dlg.get(), "btnProperties")->click();
    }
    EXPECT_EQ(listed(view), (QStringList{"Kurzrechnung", "Rechnung [Ja]"}));
    select(view, "Kurzrechnung");
    {
        // Checking standard on another report moves the mark: the former standard loses it.
        ModalSteps steps{[](QDialog* d) {
            ctl<QCheckBox>(d, "cbStandard")->setChecked(true);
            ctl<QLineEdit>(d, "edDescr")->setText("Kurz und knapp");
            ctl<QPushButton>(d, "btnOk")->click();
        }};
        ctl<QPushButton>(dlg.get(), "btnProperties")->click();
    }
    EXPECT_EQ(listed(view), (QStringList{"Kurzrechnung [Ja]", "Rechnung"}));
}

TEST_F(ChooserTest, RemoveAsksAndOnlyYesActs)
{
    addReport(m_templates, "Rechnung", "Rechnung", true, true);
    auto dlg = chooser();
    auto* view = ctl<QTreeWidget>(dlg.get(), "lvReports");
    ScriptedMessages messages;
    // The first removal is answered No and must keep the report; the second Yes removes it.
    messages.Answer(mrNo).Answer(mrYes);
    ctl<QPushButton>(dlg.get(), "btnRemove")->click();
    EXPECT_EQ(view->topLevelItemCount(), 1);
    ctl<QPushButton>(dlg.get(), "btnRemove")->click();
    EXPECT_EQ(view->topLevelItemCount(), 0);
    EXPECT_EQ(messages.Texts().value(0), "Möchten Sie den Report \"Rechnung\" wirklich entfernen ?");
    EXPECT_EQ(messages.Shown().value(0).buttons, mbYesNoCancel);
    // The report lives in the template folder, so its removal is kept as a description in the user
    // folder.
    EXPECT_EQ(userFiles(), (QStringList{"Rechnung.xml"}));  // the removal is remembered at once
}

TEST_F(ChooserTest, PrintUsesTheCopiesAndTheDialogChoiceOfTheReport)
{
    addReport(m_templates, "Rechnung", "Rechnung", true, true);
    // The user description overrides the template's copies, dialog choice and printer.
    writeDescription(m_user + "Rechnung.xml", {{"File", "Rechnung.lst"}, {"Type", "Rechnung"}, {"Name", "Rechnung"},
                                               {"Resource", "True"}, {"Standard", "True"}, {"Copies", "3"},
                                               {"ShowPrintDlg", "True"}, {"Printer", "Empfang"}});
    const QString pdf = testing_support::NewTempDir("pdf") + "/rechnung.pdf";
    int dialogs = 0;
    int copies = 0;
    // Counts dialogs, reads the copies the printer was prepared with, sends output to a PDF file
    // and accepts, so nothing reaches paper.
    PrintDialogScript script([&](QPrinter& printer, int) {
        ++dialogs;
        copies = printer.copyCount();
        printer.setOutputFormat(QPrinter::PdfFormat);
        printer.setOutputFileName(pdf);
        return true;
    });
    auto dlg = chooser();
    ctl<QPushButton>(dlg.get(), "btnPrint")->click();
    EXPECT_EQ(dialogs, 1);
    // The three copies from the description are set on the printer before the dialog shows.
    EXPECT_EQ(copies, 3);
    EXPECT_TRUE(QFile::exists(pdf));
    EXPECT_EQ(dlg->result(), QDialog::Accepted);  // a successful print closes the chooser
    EXPECT_FALSE(dlg->isVisible());

    // Without the print dialog the report goes straight to its printer: only where no
    // printer is installed, so that the test never prints on paper.
    if (!QPrinterInfo::availablePrinterNames().isEmpty())
        return;
    // Second description: two copies, no print dialog and no printer.
    writeDescription(m_user + "Rechnung.xml", {{"File", "Rechnung.lst"}, {"Type", "Rechnung"}, {"Name", "Rechnung"},
                                               {"Resource", "True"}, {"Standard", "True"}, {"Copies", "2"},
                                               {"ShowPrintDlg", "False"}});
    dialogs = 0;
    ScriptedMessages messages;
    messages.Answer(mrOk);
    auto second = chooser();
    ctl<QPushButton>(second.get(), "btnPrint")->click();
    EXPECT_EQ(dialogs, 0);
    // With no printer installed the direct print fails and names the report.
    EXPECT_EQ(messages.Texts(), (QStringList{"Der Report \"Rechnung\" konnte nicht gedruckt werden."}));
    EXPECT_TRUE(second->isVisible());  // a failed print leaves the chooser open
}

TEST_F(ChooserTest, DesignWorksOnACopyOfATemplate)
{
    addReport(m_templates, "Rechnung", "Rechnung", true, true);
    auto dlg = chooser();
    {
        ScriptedMessages messages;
        messages.Answer(mrOk);
        ctl<QPushButton>(dlg.get(), "btnDesign")->click();  // no designer in this program yet
        EXPECT_EQ(messages.Texts(), (QStringList{"Der Report-Designer ist nicht verfügbar."}));
        // The refusal leaves no copy in the user folder.
        EXPECT_TRUE(userFiles().isEmpty());
    }
    QString designed;
    bool change = false;
    bool fail = false;
    DesignerScript designer([&](QWidget*, ReportJob& job, const QString& title, const QString& file) {
        designed = file;
        if (fail)
            throw Exception("Der Designer ist ausgefallen.");
        EXPECT_EQ(title, "Rechnung");
        EXPECT_TRUE(job.isDesignerActionProhibited(524));
        if (change) {
            QFile f(file);
            f.open(QIODevice::Append);
            f.write(" ");
        }
        return true;
    });
    ctl<QPushButton>(dlg.get(), "btnDesign")->click();
    // The designer edits a copy in the user folder, never the template itself.
    EXPECT_EQ(designed, m_user + "Rechnung.lst");
    EXPECT_TRUE(userFiles().isEmpty());  // unchanged: the copy is gone
    // An unchanged copy leaves the report pointing at its template.
    EXPECT_TRUE(dlg->List().Reports[0]->Resource);
    {
        fail = true;
        ScriptedMessages messages;
        messages.Answer(mrOk);
        // The designer's exception text is shown as the message.
        ctl<QPushButton>(dlg.get(), "btnDesign")->click();
        EXPECT_EQ(messages.Texts(), (QStringList{"Der Designer ist ausgefallen."}));
        EXPECT_TRUE(userFiles().isEmpty());  // no copy left behind
        fail = false;
    }

    change = true;
    // A changed copy is kept; the report now uses it and no longer refers to a template.
    ctl<QPushButton>(dlg.get(), "btnDesign")->click();
    EXPECT_EQ(userFiles(), (QStringList{"Rechnung.lst"}));
    EXPECT_FALSE(dlg->List().Reports[0]->Resource);
    EXPECT_EQ(dlg->List().Reports[0]->FileName, m_user + "Rechnung.lst");
    ctl<QPushButton>(dlg.get(), "btnClose")->click();
    TReportInfo written;
    // The description written on close must say the same after being read back from disk.
    ASSERT_TRUE(ReadReportDescription(m_user + "Rechnung.xml", "Rechnung", m_templates, m_user, TDescriptionUse::Chooser, written));
    EXPECT_FALSE(written.Resource);
    EXPECT_EQ(written.FileName, m_user + "Rechnung.lst");
}

TEST_F(ChooserTest, PreviewShowsTheReportAndAFaultyFileIsNamed)
{
    addReport(m_templates, "Rechnung", "Rechnung mit Logo", true, true);
    addReport(m_templates, "Kaputt", "Kaputt", true, false);
    // Overwrites the second template's report file with text that is not a report.
    QFile faulty(m_templates + "Kaputt.lst");
    ASSERT_TRUE(faulty.open(QIODevice::WriteOnly | QIODevice::Truncate));
    faulty.write("{ kein Report");
    faulty.close();
    auto dlg = chooser();
    ExpectModalWindows expected;
    {
        ModalSteps steps{[](QDialog* d) {
            EXPECT_TRUE(d->inherits("ReportPreview"));
            EXPECT_EQ(d->windowTitle(), "Vorschau: Rechnung mit Logo");  // the report's name
            // Whole on the front desk's screen, with room left for a title bar.
            const QRect screen = d->screen()->availableGeometry();
            EXPECT_EQ(screen.size(), QSize(1280, 800));
            EXPECT_TRUE(screen.contains(d->frameGeometry())) << d->frameGeometry().height() << " px high";
            EXPECT_LE(d->frameGeometry().height(), screen.height() - 40);
            d->reject();
        }};
        ctl<QPushButton>(dlg.get(), "btnPreview")->click();
    }
    // The preview sets the job's printer defaults folder and the template file it printed.
    EXPECT_EQ(m_job.printerDefaultsDir(), m_printers);
    EXPECT_EQ(m_job.fileName(), m_templates + "Rechnung.lst");
    EXPECT_TRUE(dlg->isVisible());  // the chooser stays open after a preview

    select(ctl<QTreeWidget>(dlg.get(), "lvReports"), "Kaputt");
    ScriptedMessages messages;
    messages.Answer(mrOk);
    // The faulty file is named in an error, and no preview dialog opens.
    ctl<QPushButton>(dlg.get(), "btnPreview")->click();
    ASSERT_EQ(messages.Texts().size(), 1);
    EXPECT_TRUE(messages.Texts()[0].contains("Kaputt.lst")) << messages.Texts()[0].toStdString();
    EXPECT_EQ(messages.Shown()[0].type, mtError);
}

TEST_F(ChooserTest, PrintManagerOpensTheChooserWithTheConfiguredFolders)
{
    // The configuration module supplies the folders the print manager hands to the chooser; it is
    // torn down again at the end.
    InitConfigStatusModule();
    CfgStatus->ReportsDir = m_user;
    CfgStatus->ReportTemplatesDir = m_templates;
    addReport(m_templates, "Rechnung", "Rechnung", true, true);
    TDMDruck druck(nullptr);
    auto saved = TDMDruck::ShowReportDialog();
    TDMDruck::ShowReportDialog() = ShowReportDialog;  // as the program wires it
    ExpectModalWindows expected;
    {
        ModalSteps steps{[](QDialog* d) {
            EXPECT_EQ(d->windowTitle(), "Drucken (Rechnung)");
            EXPECT_EQ(ctl<QTreeWidget>(d, "lvReports")->topLevelItemCount(), 1);
            ctl<QPushButton>(d, "btnClose")->click();
        }};
        // PrintReport opens the chooser for type "Rechnung" over the configured folders; the step
        // closes it.
        druck.PrintReport("Rechnung", m_job);
    }
    // Restored before the configuration is shut down, so nothing outlives this case.
    TDMDruck::ShowReportDialog() = saved;
    DoneConfigStatusModule();
}

class PropertiesTest : public ReportFolders {
protected:
    // The values a new report starts with, the same the add dialog shows: one copy, print dialog
    // on, active.
    TReportInfo newReport()
    {
        TReportInfo info;
        info.ReportType = "Rechnung";
        info.Name = "Neuer Report";
        info.Copies = 1;
        info.ShowPrintDlg = true;
        info.Active = true;
        return info;
    }
};

TEST_F(PropertiesTest, TemplatesLoadAsNumberedCopiesAndCancelRemovesThem)
{
    addReport(m_templates, "Rechnung", "Rechnung", true, true);
    addReport(m_templates, "Rechnung.alt", "Alte Rechnung", true, false);
    ExpectModalWindows expected;
    auto load = [](const QString& name) {
        return [name](QDialog* d) {
            EXPECT_EQ(d->windowTitle(), "Reportvorlagen (Rechnung)");
            select(ctl<QTreeWidget>(d, "lvVorlagen"), name);
            ctl<QPushButton>(d, "btnLaden")->click();
        };
    };
    const struct {
        QString templ;
        bool ok;
        QString name;
        QString file;
    } cases[] = {
        {"Rechnung", true, "Rechnung (1)", "Rechnung (1).lst"},
        {"Rechnung", true, "Rechnung (2)", "Rechnung (2).lst"},
        {"Alte Rechnung", true, "Alte Rechnung (1)", "Rechnung (1).alt.lst"},
        {"Rechnung", false, "", "Rechnung (3).lst"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.file.toStdString());
        TReportInfo info = newReport();
        TDlgDruckReportEdit dlg(nullptr, &info, false, true, m_templates, m_user);
        dlg.show();
        {
            ModalSteps steps{load(c.templ)};
            ctl<QPushButton>(&dlg, "btnVorlage")->click();
        }
        // The copy is made when the template is loaded, before OK or Cancel.
        EXPECT_EQ(ctl<QLineEdit>(&dlg, "edPath")->text(), m_user + c.file);
        EXPECT_TRUE(QFile::exists(m_user + c.file));
        if (c.ok) {
            EXPECT_EQ(ctl<QLineEdit>(&dlg, "edName")->text(), c.name);
            ctl<QPushButton>(&dlg, "btnOk")->click();
            EXPECT_EQ(info.Name, c.name);
            EXPECT_EQ(info.FileName, m_user + c.file);
            EXPECT_FALSE(info.Resource);
            EXPECT_TRUE(QFile::exists(m_user + c.file));
        } else {
            // Cancel deletes the copy and leaves info as it was.
            ctl<QPushButton>(&dlg, "btnCancel")->click();
            EXPECT_EQ(info.Name, "Neuer Report");
            EXPECT_TRUE(info.FileName.isEmpty());
            EXPECT_FALSE(QFile::exists(m_user + c.file));
        }
    }
}

TEST_F(PropertiesTest, TemplateIntoAFolderWithoutWriteAccessIsRefused)
{
    addReport(m_templates, "Rechnung", "Rechnung", true, true);
    TReportInfo info = newReport();
    // A user folder that does not exist cannot take a copy, so the load is refused.
    TDlgDruckReportEdit dlg(nullptr, &info, false, true, m_templates, m_user + "fehlt/");
    dlg.show();
    ExpectModalWindows expected;
    ScriptedMessages messages;
    messages.Answer(mrOk);
    {
        ModalSteps steps{[](QDialog* d) { ctl<QPushButton>(d, "btnLaden")->click(); }};
        ctl<QPushButton>(&dlg, "btnVorlage")->click();
    }
    EXPECT_EQ(messages.Texts(), (QStringList{"Vorlage kann nicht geladen werden. Sie benötigen Schreibrechte im Reportverzeichnis."}));
    EXPECT_TRUE(ctl<QLineEdit>(&dlg, "edPath")->text().isEmpty());
}

TEST_F(PropertiesTest, ValuesShownAndTaken)
{
    // Two installed printers are reported to the dialog by script.
    PrinterScript printers({"Büro", "Empfang"});
    TReportInfo info = newReport();
    info.Name = "Rechnung";
    info.Printer = "Keller";  // not installed
    info.Copies = 2;
    info.ShowPrintDlg = false;
    {
        // A template folder of blanks counts as none, so the template button is hidden.
        TDlgDruckReportEdit dlg(nullptr, &info, true, false, "  ", m_user);
        dlg.show();
        EXPECT_FALSE(ctl<QPushButton>(&dlg, "btnVorlage")->isVisible());  // no template folder
        // A printer not in the list selects no entry.
        EXPECT_EQ(ctl<QComboBox>(&dlg, "cbPrinter")->currentIndex(), -1);
        EXPECT_EQ(ctl<QComboBox>(&dlg, "cbPrinter")->count(), 2);
        EXPECT_EQ(ctl<QLineEdit>(&dlg, "edCopies")->text(), "2");
        EXPECT_FALSE(ctl<QCheckBox>(&dlg, "cbShowDlg")->isChecked());
        EXPECT_TRUE(ctl<QCheckBox>(&dlg, "cbStandard")->isChecked());
        EXPECT_EQ(ctl<QLineEdit>(&dlg, "edName")->focusPolicy(), Qt::NoFocus);
        EXPECT_EQ(ctl<QLineEdit>(&dlg, "edRType")->focusPolicy(), Qt::NoFocus);
        // Copies that are not a whole number are stored as 1.
        ctl<QLineEdit>(&dlg, "edCopies")->setText("zwei");
        ctl<QPushButton>(&dlg, "btnOk")->click();
        EXPECT_TRUE(dlg.IsStandard());
    }
    EXPECT_EQ(info.Copies, 1);  // not a whole number
    EXPECT_EQ(info.Printer, "");  // not installed: stored empty

    // An installed printer is selected by its name.
    info.Printer = "Empfang";
    TDlgDruckReportEdit dlg(nullptr, &info, false, true, m_templates, m_user);
    dlg.show();
    EXPECT_TRUE(ctl<QPushButton>(&dlg, "btnVorlage")->isVisible());
    EXPECT_EQ(ctl<QComboBox>(&dlg, "cbPrinter")->currentText(), "Empfang");
    ctl<QCheckBox>(&dlg, "cbShowDlg")->setChecked(true);
    ctl<QLineEdit>(&dlg, "edCopies")->setText("4");
    // Cancel leaves copies and dialog choice as they were before the edits.
    ctl<QPushButton>(&dlg, "btnCancel")->click();
    EXPECT_EQ(info.Copies, 1);  // cancel takes nothing
    EXPECT_FALSE(info.ShowPrintDlg);
}

} // namespace
