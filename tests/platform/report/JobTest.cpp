// The binding a caller uses: typed declarations, used names, the row loop with its
// percentages, functions of the caller, design mode, designer actions, printer defaults.
#include "Exceptions.h"
#include "QStringPrint.h"
#include "NumberedList.h"
#include "ReportError.h"
#include "ReportJob.h"
#include "SysUtils.h"
#include "TestSupport.h"

#include <QFile>
#include <gtest/gtest.h>

namespace {

// A report whose only object shows one expression.
ReportJob jobShowing(const QString& expression)
{
    // The object named "Wert" sits in the title band. The file name "test.lst" reappears in error
    // messages and in the printer defaults file.
    ReportLayout l;
    ReportObject o;
    o.name = "Wert";
    o.width = 100;
    o.height = 10;
    o.value = ReportExpression::parse(expression);
    l.title.objects.append(o);
    ReportJob job;
    job.setLayout(l, "test.lst");
    return job;
}

QString firstText(const ReportDocument& doc)
{
    // pages.value(0) yields an empty page when there is none, so a run without pages gives an
    // empty string rather than a crash.
    for (const ReportDrawItem& i : doc.pages.value(0).items)
        if (i.kind == ReportDrawItem::Kind::Text)
            return i.text;
    return {};
}

TEST(ReportJob, DeclaredTextFormsAsTheCallerWritesThem)
{
    struct Case {
        ReportValueKind kind;
        QString text;
        bool accepted;
        QString printed;
    };
    const Case cases[] = {
        {ReportValueKind::Text, "Hotel am See", true, "Hotel am See"},
        {ReportValueKind::Text, "Zeile 1\r\nZeile 2", true, "Zeile 1\nZeile 2"},
        {ReportValueKind::Integer, "-42", true, "-42"},
        {ReportValueKind::Integer, "4,5", false, {}},
        {ReportValueKind::Numeric, FloatToStr(1234.5), true, "1234,5"},
        {ReportValueKind::Numeric, "zwölf", false, {}},
        {ReportValueKind::Date, FloatToStr(40909.5), true, "01.01.2012 12:00:00"},
        {ReportValueKind::Date, "0", true, ""},
        {ReportValueKind::Date, "gestern", false, {}},
        {ReportValueKind::Boolean, "1", true, "Ja"},
        {ReportValueKind::Boolean, "0", true, "Nein"},
        {ReportValueKind::Boolean, "ja", false, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text.toStdString());
        ReportJob job = jobShowing("Kopf.Wert");
        bool accepted = false;
        // The handler runs inside job.run, so accepted is only known after the run or its
        // exception.
        job.setVariablesHandler([&](ReportJob& j) { accepted = j.defineVariable("Kopf.Wert", c.kind, c.text); });
        if (c.accepted) {
            EXPECT_EQ(firstText(job.run()), c.printed);
        } else {
            EXPECT_THROW(job.run(), EReportError);  // refused, so the name stays unknown
        }
        // This is checked after either branch, since both of them have run the handler by then.
        EXPECT_EQ(accepted, c.accepted);
    }
}

TEST(ReportJob, UsedNamesWithoutRegardToCase)
{
    ReportJob job = jobShowing("KUNDE.Knd_Nr_ & Lookup(\"K\", Kopf.Datum)");
    // The lookup ignores case by default, and the function name Lookup is not counted as a used
    // variable.
    EXPECT_TRUE(job.isFieldUsed("kunde.KND_NR_"));
    EXPECT_TRUE(job.isVariableUsed("Kopf.Datum"));
    EXPECT_FALSE(job.isVariableUsed("KUNDE.Name1"));
    EXPECT_FALSE(job.isVariableUsed("Lookup"));

    // The option only takes effect once setLayout is called again and collects the used names
    // anew.
    job.options().varsCaseSensitive = true;
    job.setLayout(job.layout(), job.fileName());
    EXPECT_TRUE(job.isFieldUsed("KUNDE.Knd_Nr_"));
    EXPECT_FALSE(job.isFieldUsed("kunde.knd_nr_"));
}

// A caller publishing a data set under a prefix skips it when no used name lies under it.
TEST(ReportJob, UsedPrefixesOfNames)
{
    ReportJob job = jobShowing("Position.Gast_Liste & Zimmer.Typ.Kurz");
    const struct {
        const char* prefix;
        bool used, usedWithCase;
    } cases[] = {
        {"Position", true, true},   {"POSITION", true, false}, {"Positio", false, false},
        {"Gast_Liste", false, false}, {"Position.Gast_Liste", false, false}, {"Zimmer", true, true},
        {"zimmer.typ", true, false}, {"Zimmer.Typ", true, true}, {"Typ", false, false},
        {"Zimmer.Typ.Kurz", false, false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(job.isPrefixUsed(c.prefix), c.used) << c.prefix;
    job.options().varsCaseSensitive = true;
    job.setLayout(job.layout(), job.fileName());
    for (const auto& c : cases)
        EXPECT_EQ(job.isPrefixUsed(c.prefix), c.usedWithCase) << c.prefix << ", case counts";
}

TEST(ReportJob, RowLoopAsksForRowsAndReportsPercentages)
{
    ReportJob job;
    int index = 0;
    // Binds four rows whose Pos.Nr counts up through index, giving the texts 1 to 4.
    BindNumberedList(job, "Pos.Nr", 4, index);
    QList<int> seen;
    job.setProgressHandler([&](int p) { seen.append(p); return true; });
    const ReportDocument doc = job.run();
    // A percentage is reported before each row: row i of 4 gives i*100/4, so 100 never appears.
    EXPECT_EQ(seen, (QList<int>{0, 25, 50, 75}));
    QStringList texts;
    for (const ReportDrawItem& i : doc.pages[0].items)
        texts << i.text;
    EXPECT_EQ(texts, (QStringList{"1", "2", "3", "4"}));

    // A second run (print after preview) starts at the top again; a cancel stops it.
    seen.clear();
    // Returning false at 50 cancels. run throws EAbort after the third report, and the earlier 0
    // shows the second run started again from the top.
    job.setProgressHandler([&](int p) { seen.append(p); return p < 50; });
    EXPECT_THROW(job.run(), EAbort);
    EXPECT_EQ(seen, (QList<int>{0, 25, 50}));
}

TEST(ReportJob, FunctionsOfTheCaller)
{
    // The arguments cover a ";" inside text, doubled quotes, a single-quoted text holding double
    // quotes, and a variable given as an integer.
    ReportJob job = jobShowing("Lookup(\"KUNDE.DB\", \"Name1\", \"Nummer\", \"a;b\", \"sag \"\"hi\"\"\", '\"zitat\"', Kopf.Nr)");
    job.setVariablesHandler([](ReportJob& j) { j.defineVariable("Kopf.Nr", ReportValueKind::Integer, "17"); });
    QString contents;
    bool evaluation = false;
    job.setExtFctHandler([&](const QString& c, bool isEvaluation, QString& value, bool& isError, QString& errorText) {
        contents = c;
        evaluation = isEvaluation;
        value = "Müller";
    });
    EXPECT_EQ(firstText(job.run()), "Müller");
    // Quoted only where a reader splitting at ";" would take the part apart.
    EXPECT_EQ(contents, "Lookup;KUNDE.DB;Name1;Nummer;\"a;b\";sag \"hi\";\"\"\"zitat\"\"\";17");
    // isEvaluation is true because the call happens while printing rather than while designing.
    EXPECT_TRUE(evaluation);

    // An error of the function stops the run with its text, naming the object.
    job.setExtFctHandler([](const QString& c, bool, QString&, bool& isError, QString& errorText) {
        // isError with a text turns into an EReportError that names the report file, the band and
        // the object before that text.
        isError = true;
        errorText = "Unbekannte Funktion: 'Lookup'";
    });
    try {
        job.run();
        FAIL() << "no error";
    } catch (const EReportError& e) {
        EXPECT_EQ(e.Message(), "Fehler im Report \"test.lst\", Titel, Objekt \"Wert\": Unbekannte Funktion: 'Lookup'");
    }

    // A registered function comes before the callback.
    ReportJob own = jobShowing("Doppelt(21)");
    // Registered in lower case but called as "Doppelt", so function names match without regard to
    // case. The job named none has neither the function nor a callback and must fail.
    own.registerFunction("doppelt", [](const QList<ReportValue>& a) { return ReportValue::number(a[0].asNumber() * 2); });
    EXPECT_EQ(firstText(own.run()), "42");
    ReportJob none = jobShowing("Doppelt(21)");
    EXPECT_THROW(none.run(), EReportError);
}

TEST(ReportJob, DesignModeListsSampleValuesSorted)
{
    ReportJob job = jobShowing("1");
    QList<bool> modes;
    job.setVariablesHandler([&](ReportJob& j) {
        EXPECT_TRUE(j.isVariableUsed("Nirgends.Benutzt"));  // design mode declares everything
        j.defineVariable("Mandant.Name1", ReportValueKind::Text, "Hotel am See");
        j.defineVariable("Einstellungen.Nettopreise", ReportValueKind::Boolean, "1");
    });
    job.setFieldsHandler([&](ReportJob& j, bool design, int&, bool& last) {
        modes.append(design);
        j.defineField("Position.Betrag", ReportValueKind::Numeric, "12,5");
        last = true;
    });
    const QList<ReportJob::DesignName> names = job.designNames();
    ASSERT_EQ(names.size(), 3);
    EXPECT_EQ(names[0].name, "Einstellungen.Nettopreise");
    EXPECT_EQ(names[0].sample, "Ja");
    EXPECT_EQ(names[1].name, "Mandant.Name1");
    EXPECT_FALSE(names[1].isField);
    EXPECT_EQ(names[2].name, "Position.Betrag");
    EXPECT_EQ(names[2].kind, ReportValueKind::Numeric);
    EXPECT_TRUE(names[2].isField);
    EXPECT_EQ(modes, QList<bool>{true});
    EXPECT_FALSE(job.isDesignMode());
    EXPECT_FALSE(job.isVariableUsed("Nirgends.Benutzt"));

    // Without sorting, names keep their declaration order, so Mandant.Name1 comes first.
    job.options().sortVariables = false;
    EXPECT_EQ(job.designNames()[0].name, "Mandant.Name1");
}

TEST(ReportJob, DesignerActionsAndPrinterDefaults)
{
    ReportJob job = jobShowing("1");
    // Prohibited ids are only recorded and queried here; 516 was never added.
    for (int id : {524, 519, 515, 990})
        job.prohibitDesignerAction(id);
    EXPECT_TRUE(job.isDesignerActionProhibited(515));
    EXPECT_FALSE(job.isDesignerActionProhibited(516));

    ReportJob::PrinterDefaults d;
    EXPECT_FALSE(job.loadPrinterDefaults(d));  // no folder set
    const QString dir = testing_support::NewTempDir("printer") + "/drucker";
    job.setPrinterDefaultsDir(dir);
    // A folder is set but nothing has been saved for this report yet.
    EXPECT_FALSE(job.loadPrinterDefaults(d));
    job.savePrinterDefaults({"Büro-Drucker", 3});
    ASSERT_TRUE(job.loadPrinterDefaults(d));
    EXPECT_EQ(d.printer, "Büro-Drucker");
    EXPECT_EQ(d.copies, 3);
    // The defaults file is named after the report file with ".prn" appended and lies in the given
    // folder, which did not exist before saving.
    EXPECT_TRUE(QFile::exists(dir + "/test.lst.prn"));

    ReportJob other = jobShowing("1");
    other.setLayout(other.layout(), "/anderswo/rechnung.lst");
    other.setPrinterDefaultsDir(dir);
    // rechnung.lst gets its own defaults file, so it does not see the ones saved for test.lst.
    EXPECT_FALSE(other.loadPrinterDefaults(d));  // kept per report
}

} // namespace
