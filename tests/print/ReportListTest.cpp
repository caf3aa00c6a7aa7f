// The reports of one type from the template and user folders: the overlay of the
// user's descriptions, removed templates, the standard report, malformed files,
// what is written back, the design of a template and the numbered copies.
#include "ReportFixture.h"

#include "Exceptions.h"

#include <QFileInfo>
#include <algorithm>

namespace {

struct Listed {
    QString name;
    bool resource;
    bool fileOK;
    bool operator==(const Listed&) const = default;
};

class ReportListTest : public ReportFolders {
protected:
    // name -> (resource, file readable), sorted by name; the standard's name.
    std::pair<QList<Listed>, QString> load(TReportList& list)
    {
        list.LoadReportList();
        list.CheckFiles();
        QList<Listed> out;
        for (const TReportInfo* i : list.Reports)
            out.append({i->Name, i->Resource, i->FileOK});
        std::sort(out.begin(), out.end(), [](const Listed& a, const Listed& b) { return a.name < b.name; });
        return {out, list.StandardReport ? list.StandardReport->Name : QString()};
    }
};

TEST_F(ReportListTest, UserFolderOverlaysTheTemplates)
{
    addReport(m_templates, "Rechnung", "Rechnung", true, true);
    addReport(m_templates, "Kurz", "Kurzrechnung", true, false);
    addReport(m_templates, "Alt", "Alte Rechnung", true, false);
    addReport(m_templates, "Gaeste", "Gästeliste", true, true, true, true, "Gästeliste");
    // The user's own version of the template's file, a removed template, a report
    // without its file that says it is the standard.
    addReport(m_user, "Rechnung", "Meine Rechnung", false, false);
    addReport(m_user, "Alt", "Alte Rechnung", true, false, /*active=*/false, /*withFile=*/false);
    addReport(m_user, "Weg", "Verschwunden", false, true, true, /*withFile=*/false);
    // Not descriptions of this chooser: another root, other attributes, another type.
    writeDescription(m_user + "Fremd.xml", {{"File", "Fremd.lst"}, {"Type", "Rechnung"}, {"Name", "Fremd"}}, "velmora");
    writeDescription(m_user + "Andere.xml", {{"File", "A.lst"}, {"Type", "Rechnung"}, {"Name", "Andere"}}, "ANDERE");
    QFile notXml(m_user + "Notiz.txt");
    ASSERT_TRUE(notXml.open(QIODevice::WriteOnly));

    TReportList list("rechnung", m_user, m_templates);  // the type without regard to case
    const auto [listed, standard] = load(list);
    EXPECT_EQ(listed, (QList<Listed>{{"Kurzrechnung", true, true}, {"Meine Rechnung", false, true}, {"Verschwunden", false, false}}));
    EXPECT_EQ(standard, "Verschwunden");  // read last with "Standard" true
    EXPECT_TRUE(list.Skipped.isEmpty());
    for (const TReportInfo* i : list.Reports) {
        if (i->Name == "Meine Rechnung") {
            EXPECT_EQ(i->FileName, m_user + "Rechnung.lst");
        } else if (i->Name == "Kurzrechnung") {
            EXPECT_EQ(i->FileName, m_templates + "Kurz.lst");
        }
    }

    // Deleting the removal brings the template back.
    QFile::remove(m_user + "Alt.xml");
    EXPECT_EQ(load(list).first.size(), 4);
}

TEST_F(ReportListTest, MissingElementsTakeTheirDefaults)
{
    writeReport(m_templates + "Rechnung.lst", "R");
    writeDescription(m_templates + "Rechnung.xml", {{"File", "Rechnung.lst"}, {"Type", "Rechnung"}});
    TReportList list("Rechnung", m_user, m_templates);
    list.LoadReportList();
    ASSERT_EQ(list.Reports.size(), 1);
    const TReportInfo& i = *list.Reports[0];
    EXPECT_EQ(i.FileName, m_templates + "Rechnung.lst");  // "Resource" missing reads true
    EXPECT_TRUE(i.Resource && i.Standard && i.ShowPrintDlg && i.Active);
    EXPECT_EQ(i.Copies, -1);
    EXPECT_EQ(i.Name, "");

    // Written back (here: differing from the template by its name) with -1 copies.
    list.Reports[0]->Name = "Geändert";
    EXPECT_TRUE(list.WriteReportDescriptions().isEmpty());
    TReportInfo back;
    ASSERT_TRUE(ReadReportDescription(m_user + "Rechnung.xml", "Rechnung", m_templates, m_user, TDescriptionUse::Chooser, back));
    EXPECT_EQ(back.Copies, -1);
    EXPECT_EQ(back.Name, "Geändert");
    EXPECT_EQ(back.FileName, m_templates + "Rechnung.lst");
}

// Cut short, empty, or with 200,000 attributes on one element (2.3 MB, else a whole description:
// the XML reader's time grows with the square of an element's attributes).
TEST_F(ReportListTest, MalformedDescriptionIsSkippedAndNamed)
{
    addReport(m_templates, "Rechnung", "Rechnung", true, true);
    QByteArray attributes = "<VELMORA Type=\"XMLRep\" Version=\"1.0\"><File>Viele.lst</File><Type>Rechnung</Type><Name";
    for (int i = 0; i < 200000; ++i)
        attributes += " a" + QByteArray::number(i) + "=\"1\"";
    attributes += ">Viele</Name></VELMORA>";
    ASSERT_GT(attributes.size(), 2250000);
    const struct {
        QString file;
        QByteArray bytes;
    } malformed[] = {
        {m_user + "Kaputt.xml", "<VELMORA Type=\"XMLRep\" Version=\"1.0\"><File>Kaputt.lst</File><Type>Rechnung"},
        {m_templates + "Leer.xml", ""},
        {m_user + "Viele.xml", attributes},
    };
    for (const auto& m : malformed) {
        QFile f(m.file);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(m.bytes);
    }

    TReportList list("Rechnung", m_user, m_templates);
    list.LoadReportList();
    ASSERT_EQ(list.Reports.size(), 1);
    EXPECT_EQ(list.Reports[0]->Name, "Rechnung");
    ASSERT_EQ(list.Skipped.size(), 3);
    const QString all = list.Skipped.join('\n');
    for (const auto& m : malformed)
        EXPECT_TRUE(all.contains("\"" + QFileInfo(m.file).fileName() + "\" ist fehlerhaft")) << all.toStdString();
}

// A description nested 1,000 elements deep is refused like any malformed one, by the chooser's
// scan, the template picker's and the write-back's comparison alike.
TEST_F(ReportListTest, DeeplyNestedDescriptionIsRefusedAndTheScanGoesOn)
{
    QByteArray deep = "<VELMORA Type=\"XMLRep\" Version=\"1.0\"><File>Tief.lst</File><Type>Rechnung</Type><Name>";
    for (int i = 0; i < 1000; ++i)
        deep += "<a>";
    deep += "x";
    for (int i = 0; i < 1000; ++i)
        deep += "</a>";
    deep += "</Name></VELMORA>";
    addReport(m_templates, "Rechnung", "Rechnung", true, true);
    addReport(m_user, "Eigen", "Eigene", false, false);
    for (const QString& file : {m_user + "Tief.xml", m_templates + "Tief.xml", m_templates + "Eigen.xml"}) {
        QFile f(file);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(deep);
    }

    TReportList list("Rechnung", m_user, m_templates);
    const auto [listed, standard] = load(list);
    EXPECT_EQ(listed, (QList<Listed>{{"Eigene", false, true}, {"Rechnung", true, true}}));
    const QString expected = "ist fehlerhaft (Zeile 1, Spalte ";
    ASSERT_EQ(list.Skipped.size(), 3);
    for (const QString& skipped : list.Skipped) {
        EXPECT_TRUE(skipped.contains(expected)) << skipped.toStdString();
        EXPECT_TRUE(skipped.endsWith(": die Elemente sind zu tief verschachtelt).")) << skipped.toStdString();
    }
    // the deep template beside the user's own report counts as different: it is written
    EXPECT_TRUE(list.WriteReportDescriptions().isEmpty());
    TReportInfo back;
    EXPECT_TRUE(ReadReportDescription(m_user + "Eigen.xml", "Rechnung", m_templates, m_user, TDescriptionUse::Chooser, back));

    list.LoadTemplates();
    EXPECT_EQ(list.Reports.size(), 1);
    EXPECT_EQ(list.Skipped.size(), 2);
}

// A name or description too long for the reader to take back is not written: the entry stays
// as it was on the disk and the failure is told.
TEST_F(ReportListTest, DescriptionTooLargeToReadBackIsNotWritten)
{
    addReport(m_templates, "Rechnung", "Rechnung", true, true);
    TReportList list("Rechnung", m_user, m_templates);
    list.LoadReportList();
    ASSERT_EQ(list.Reports.size(), 1);
    list.Reports[0]->Description = QString(32767, QChar(u'ä'));
    const QStringList errors = list.WriteReportDescriptions();
    ASSERT_EQ(errors.size(), 1);
    EXPECT_TRUE(errors[0].startsWith("Die Reportbeschreibung")) << errors[0].toStdString();
    EXPECT_TRUE(userFiles().isEmpty());

    list.Reports[0]->Description = QString(10000, QChar(u'ä'));
    EXPECT_TRUE(list.WriteReportDescriptions().isEmpty());
    TReportList again("Rechnung", m_user, m_templates);
    again.LoadReportList();
    EXPECT_TRUE(again.Skipped.isEmpty()) << again.Skipped.join('\n').toStdString();
    ASSERT_EQ(again.Reports.size(), 1);
    EXPECT_EQ(again.Reports[0]->Description, QString(10000, QChar(u'ä')));
}

TEST_F(ReportListTest, UnchangedTemplatesAreNotWrittenAndStaleCopiesGo)
{
    addReport(m_templates, "Rechnung", "Rechnung", true, true);
    addReport(m_templates, "Kurz", "Kurzrechnung", true, false);
    addReport(m_user, "Kurz", "Kurzrechnung", true, false, true, /*withFile=*/false);  // equal to its template
    addReport(m_user, "Eigen", "Eigene", false, false);

    TReportList list("Rechnung", m_user, m_templates);
    list.LoadReportList();
    ASSERT_EQ(list.Reports.size(), 3);
    EXPECT_TRUE(list.WriteReportDescriptions().isEmpty());
    EXPECT_EQ(userFiles(), (QStringList{"Eigen.lst", "Eigen.xml"}));

    // The standard moving to a template makes both templates differ from their descriptions.
    for (TReportInfo* i : list.Reports)
        if (i->Name == "Kurzrechnung")
            list.StandardReport = i;
    EXPECT_TRUE(list.WriteReportDescriptions().isEmpty());
    EXPECT_EQ(userFiles(), (QStringList{"Eigen.lst", "Eigen.xml", "Kurz.xml", "Rechnung.xml"}));
    TReportList again("Rechnung", m_user, m_templates);
    again.LoadReportList();
    ASSERT_TRUE(again.StandardReport);
    EXPECT_EQ(again.StandardReport->Name, "Kurzrechnung");
}

TEST_F(ReportListTest, RemovingATemplateHidesItAndAUsersReportLosesItsDescription)
{
    addReport(m_templates, "Rechnung", "Rechnung", true, true);
    addReport(m_user, "Eigen", "Eigene", false, false);
    TReportList list("Rechnung", m_user, m_templates);
    list.LoadReportList();
    ASSERT_EQ(list.Reports.size(), 2);
    for (TReportInfo* i : QList<TReportInfo*>(list.Reports))
        EXPECT_TRUE(list.RemoveReport(i).isEmpty());
    EXPECT_TRUE(list.Reports.isEmpty());
    EXPECT_EQ(list.StandardReport, nullptr);
    EXPECT_EQ(userFiles(), (QStringList{"Eigen.lst", "Rechnung.xml"}));  // the report file stays
    list.LoadReportList();
    EXPECT_TRUE(list.Reports.isEmpty());
}

TEST_F(ReportListTest, DescriptionThatCannotBeWrittenIsReported)
{
    addReport(m_templates, "Rechnung", "Rechnung", true, true);
    TReportList list("Rechnung", m_templates + "gibt/es/nicht/", m_templates);
    list.LoadReportList();
    list.Reports[0]->Description = "neu";
    const QStringList errors = list.WriteReportDescriptions();
    ASSERT_EQ(errors.size(), 1);
    EXPECT_TRUE(errors[0].startsWith("Die Reportbeschreibung")) << errors[0].toStdString();
}

TEST_F(ReportListTest, DesigningATemplateKeepsOnlyAChangedCopy)
{
    addReport(m_templates, "Rechnung", "Rechnung", true, true);
    const QByteArray templateBytes = bytes(m_templates + "Rechnung.lst");
    struct Case {
        const char* what;
        bool ownFileThere;  // the user folder holds an own file of the template's name
        bool change;
        QStringList userFilesAfter;
        QString fileAfter;  // relative to the user folder; empty: still the template
        QString nameAfter;
    };
    const Case cases[] = {
        {"unchanged", false, false, {}, "", "Rechnung"},
        {"changed", false, true, {"Rechnung.lst"}, "Rechnung.lst", "Rechnung"},
        {"own file, unchanged", true, false, {"Rechnung.lst"}, "", "Rechnung"},
        {"own file, changed", true, true, {"Rechnung (1).lst", "Rechnung.lst"}, "Rechnung (1).lst", "Rechnung (1)"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        for (const QString& f : userFiles())
            QFile::remove(m_user + f);
        if (c.ownFileThere)
            writeReport(m_user + "Rechnung.lst", "Mein eigener Report");
        const QByteArray own = bytes(m_user + "Rechnung.lst");

        TReportList list("Rechnung", m_user, m_templates);
        list.LoadReportList();
        TReportInfo* info = list.Reports.value(0);
        ASSERT_TRUE(info && info->Resource);
        const TReportList::TemplateDesign design = list.PrepareDesign(info);
        EXPECT_TRUE(design.madeCopy);
        EXPECT_EQ(bytes(design.file), templateBytes);
        if (c.change) {
            QFile f(design.file);
            ASSERT_TRUE(f.open(QIODevice::Append));
            f.write(" ");
        }
        list.FinishDesign(info, design);
        EXPECT_EQ(userFiles(), c.userFilesAfter);
        EXPECT_EQ(info->Resource, c.fileAfter.isEmpty());
        EXPECT_EQ(info->FileName, c.fileAfter.isEmpty() ? m_templates + "Rechnung.lst" : m_user + c.fileAfter);
        EXPECT_EQ(info->Name, c.nameAfter);
        if (c.ownFileThere) {
            EXPECT_EQ(bytes(m_user + "Rechnung.lst"), own);  // never touched
        }
    }

    // A user's report is designed in place.
    TReportInfo own;
    own.FileName = m_user + "Rechnung.lst";
    TReportList list("Rechnung", m_user, m_templates);
    const TReportList::TemplateDesign design = list.PrepareDesign(&own);
    EXPECT_FALSE(design.madeCopy);
    EXPECT_EQ(design.file, own.FileName);
}

TEST_F(ReportListTest, DesigningATemplateIntoAFolderThatCannotBeWrittenFails)
{
    addReport(m_templates, "Rechnung", "Rechnung", true, true);
    TReportList list("Rechnung", m_templates + "fehlt/", m_templates);
    list.LoadReportList();
    EXPECT_THROW(list.PrepareDesign(list.Reports[0]), EInOutError);
}

TEST_F(ReportListTest, ReportFileOutsideTheUserFolderIsCopiedIntoIt)
{
    const QString outside = testing_support::NewTempDir("fremd") + "/Brief.lst";
    writeReport(outside, "Brief");
    writeReport(m_user + "Brief.lst", "Ein anderer Brief");
    TReportList list("Rechnung", m_user, m_templates);
    TReportInfo info;
    info.FileName = outside;
    list.AdoptReportFile(&info);
    EXPECT_EQ(info.FileName, m_user + "Brief (1).lst");  // the user's own Brief.lst stays
    EXPECT_EQ(bytes(info.FileName), bytes(outside));
    EXPECT_FALSE(info.Resource);

    // A file in the user folder, or a template in the template folder, stays where it is.
    TReportInfo mine;
    mine.FileName = m_user + "Brief.lst";
    list.AdoptReportFile(&mine);
    EXPECT_EQ(mine.FileName, m_user + "Brief.lst");
    TReportInfo templ;
    templ.Resource = true;
    templ.FileName = m_templates + "Brief.lst";
    list.AdoptReportFile(&templ);
    EXPECT_EQ(templ.FileName, m_templates + "Brief.lst");
    EXPECT_TRUE(templ.Resource);
}

TEST_F(ReportListTest, TemplatePickerTakesEveryTemplateAsTheUsers)
{
    addReport(m_templates, "Rechnung", "Rechnung", true, false);
    addReport(m_templates, "Alt", "Alte Rechnung", true, true, /*active=*/false);
    addReport(m_templates, "Gaeste", "Gästeliste", true, true, true, true, "Gästeliste");
    addReport(m_user, "Eigen", "Eigene", false, true);  // the user folder is not read
    TReportList list("Rechnung", QString(), m_templates);
    list.LoadTemplates();
    ASSERT_EQ(list.Reports.size(), 2);
    for (const TReportInfo* i : list.Reports) {
        EXPECT_FALSE(i->Resource);
        EXPECT_TRUE(i->FileName.startsWith(m_templates)) << i->FileName.toStdString();
    }
    ASSERT_TRUE(list.StandardReport);
    EXPECT_EQ(list.StandardReport->Name, "Alte Rechnung");  // inactive templates count here too
}

TEST(ReportCopies, NumberedNamesSplitAtTheFirstPoint)
{
    const std::tuple<QString, int, QString> cases[] = {
        {"Rechnung.lst", 1, "Rechnung (1).lst"},
        {"Rechnung.lst", 12, "Rechnung (12).lst"},
        {"Rechnung.alt.lst", 1, "Rechnung (1).alt.lst"},
        {"Rechnung", 2, "Rechnung (2)"},
    };
    for (const auto& [name, n, numbered] : cases)
        EXPECT_EQ(NumberedFileName(name, n), numbered);
}

TEST_F(ReportFolders, CopyLoopTakesTheNextFreeNumberAndStopsOnOtherFailures)
{
    writeReport(m_templates + "Rechnung.lst", "R");
    int n = 0;
    EXPECT_EQ(CopyToFreeName(m_templates + "Rechnung.lst", m_user, false, n), m_user + "Rechnung (1).lst");
    EXPECT_EQ(n, 1);
    EXPECT_EQ(CopyToFreeName(m_templates + "Rechnung.lst", m_user, false, n), m_user + "Rechnung (2).lst");
    EXPECT_EQ(n, 2);
    EXPECT_EQ(CopyToFreeName(m_templates + "Rechnung.lst", m_user, true, n), m_user + "Rechnung.lst");
    EXPECT_EQ(n, 0);

    // A template removed meanwhile, a folder that is not there: no endless loop, a message.
    try {
        CopyToFreeName(m_templates + "Fehlt.lst", m_user, false, n);
        FAIL() << "no error";
    } catch (const EInOutError& e) {
        EXPECT_TRUE(e.Message().contains("Fehlt.lst")) << e.Message().toStdString();
    }
    EXPECT_THROW(CopyToFreeName(m_templates + "Rechnung.lst", m_user + "fehlt/", false, n), EInOutError);
    EXPECT_EQ(QDir(m_user).entryList(QDir::Files).size(), 3);

    EXPECT_TRUE(CanWriteFolder(m_user));
    EXPECT_FALSE(QFile::exists(m_user + "check.tmp"));
    EXPECT_FALSE(CanWriteFolder(m_user + "fehlt/"));
}

TEST_F(ReportFolders, DigestOfTheFileBytes)
{
    QFile f(m_user + "a.lst");
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("abc");
    f.close();
    EXPECT_EQ(FileMD5(m_user + "a.lst").toHex(), "900150983cd24fb0d6963f7d28e17f72");
    EXPECT_THROW(FileMD5(m_user + "fehlt.lst"), EInOutError);
}

} // namespace
