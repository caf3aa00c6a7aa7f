// The report file: deterministic saving, loading what was saved, German messages
// for malformed files, and a failed save keeping the old file.
#include "ReportError.h"
#include "ReportJob.h"
#include "ReportLayout.h"
#include "TestSupport.h"

#include <QDir>
#include <QFile>
#include <csignal>
#include <gtest/gtest.h>
#include <sys/resource.h>

namespace {

// Lowers the soft file-size limit for its scope and restores the previous limit on destruction, so
// a test can make a write fail part-way.
class FileSizeLimit {
public:
    explicit FileSizeLimit(rlim_t bytes)
    {
        // The default action of SIGXFSZ ends the process. Ignoring it makes an oversized write
        // return an error that save can report instead.
        std::signal(SIGXFSZ, SIG_IGN);
        getrlimit(RLIMIT_FSIZE, &m_old);
        rlimit l = m_old;
        l.rlim_cur = bytes;
        setrlimit(RLIMIT_FSIZE, &l);
    }
    ~FileSizeLimit() { setrlimit(RLIMIT_FSIZE, &m_old); }

private:
    rlimit m_old{};
};

const QString kFixture = QStringLiteral(REPORT_FIXTURES "/liste.lst");

// Returns an empty string when loading succeeds, which then fails every contains check of a
// non-empty expected text.
QString loadError(const QByteArray& bytes)
{
    try {
        ReportLayout::fromBytes(bytes, "kaputt.lst");
    } catch (const EReportError& e) {
        return e.Message();
    }
    return {};
}

TEST(ReportLayout, LoadsTheFixtureWithAllParts)
{
    const ReportLayout l = ReportLayout::load(kFixture);
    EXPECT_EQ(l.page.paper, "A4");
    EXPECT_DOUBLE_EQ(l.page.paperWidth(), 210);
    EXPECT_DOUBLE_EQ(l.page.marginLeft, 20);
    EXPECT_EQ(l.pageHeader.objects.size(), 3);
    EXPECT_EQ(l.pageHeader.objects[2].type, ReportObject::Type::Line);
    EXPECT_EQ(l.title.objects[0].type, ReportObject::Type::Rect);
    EXPECT_EQ(l.title.objects[0].fill, "#eeeeee");
    ASSERT_TRUE(l.table.present);
    EXPECT_EQ(l.table.columns.size(), 4);
    EXPECT_EQ(l.table.rowLayouts.size(), 2);
    EXPECT_EQ(l.table.rowLayouts[0].condition.source(), "Gast.Stammgast");
    EXPECT_EQ(l.table.footerRows[0].cells[0].span, 3);
    EXPECT_EQ(l.table.sums[0].name, "Summe.Betrag");
    EXPECT_TRUE(l.usedNames().contains("Gast.Betrag"));
    EXPECT_TRUE(l.usedNames().contains("Mandant.Name1"));
}

TEST(ReportLayout, SavingIsDeterministicAndLoadsBackTheSame)
{
    const ReportLayout l = ReportLayout::load(kFixture);
    const QString dir = testing_support::NewTempDir("layout");
    const QString a = dir + "/a.lst", b = dir + "/b.lst";
    // Saving, reloading and saving again must give identical bytes equal to toBytes, so nothing is
    // lost or reordered on a round trip.
    l.save(a);
    ReportLayout::load(a).save(b);
    QFile fa(a), fb(b);
    ASSERT_TRUE(fa.open(QIODevice::ReadOnly));
    ASSERT_TRUE(fb.open(QIODevice::ReadOnly));
    const QByteArray bytes = fa.readAll();
    EXPECT_EQ(bytes, fb.readAll());
    EXPECT_EQ(bytes, l.toBytes());
    // Keys come sorted, one member a line: a readable, diff-friendly text.
    EXPECT_LT(bytes.indexOf("\"font\""), bytes.indexOf("\"format\""));
    // More than 100 line breaks shows the file is written one member a line, not compacted.
    EXPECT_GT(bytes.count('\n'), 100);
}

TEST(ReportLayout, MalformedFilesNameFileAndLineOrObject)
{
    // The head leaves the object open after a comma, so each case appends its own members and the
    // closing brace.
    const QByteArray head = "{\"format\": \"report-layout\", \"version\": 1,\n";
    struct Bad {
        QByteArray bytes;
        const char* expected;
    };
    const Bad cases[] = {
        {"{\n\"format\": \"report-layout\",\n\"version\": 1\n\"page\": {}}", "\"kaputt.lst\" ist fehlerhaft (Zeile 4)"},
        {"[1, 2]", "(Zeile 1): kein Report"},
        {"{\"format\": \"etwas\"}", "\"kaputt.lst\" ist keine Reportdatei"},
        {"{\"format\": \"report-layout\", \"version\": 2}", "Formatversion 2"},
        {head + "\"page\": {\"paper\": \"B9\"}}", "Seite: unbekanntes Papierformat \"B9\""},
        {head + "\"page\": {\"margins\": {\"left\": 150, \"right\": 100}}}", "die Ränder lassen keinen Platz"},
        {head + "\"pageHeader\": {\"objects\": [{\"type\": \"text\"}, {\"name\": \"Logo\", \"type\": \"kreis\"}]}}",
         "Seitenkopf, Objekt \"Logo\": unbekannte Objektart \"kreis\""},
        {head + "\"title\": {\"objects\": [{\"type\": \"text\", \"value\": \"1 +\"}]}}",
         "Titel, Objekt 1: Ausdruck \"1 +\" in \"value\": Unerwartetes Ende des Ausdrucks"},
        {head + "\"summary\": {\"objects\": [{\"type\": \"rect\", \"width\": -5}]}}", "Abschluss, Objekt 1: \"width\" muss zwischen"},
        {head + "\"pageFooter\": {\"objects\": [{\"type\": \"text\", \"x\": \"links\"}]}}", "Seitenfuß, Objekt 1: \"x\" ist keine Zahl"},
        {head + "\"pageFooter\": {\"objects\": [{\"type\": \"rect\", \"fill\": \"rot\"}]}}", "keine Farbe der Form #rrggbb"},
        {head + "\"table\": {\"columns\": [{\"width\": 10}], \"rowLayouts\": [{\"name\": \"Pos\", \"cells\": [{}, {}]}]}}",
         "Tabelle, Zeilenart \"Pos\": die Zellen belegen 2 Spalten, die Tabelle hat nur 1"},
        {head + "\"table\": {\"rowLayouts\": [{\"condition\": \"Satzart = \"}]}}", "Tabelle, Zeilenart 1: Ausdruck \"Satzart = \" in \"condition\""},
        {head + "\"table\": {\"sums\": [{\"value\": \"1\"}]}}", "Tabelle, Summe 1: die Summe hat keinen Namen"},
        {head + "\"table\": {\"headerRows\": [{\"cells\": [{\"align\": \"mitte\"}]}]}}", "unbekannte Ausrichtung \"mitte\""},
        {head + "\"table\": 5}", "Report: \"table\" ist kein Objekt"},
    };
    for (const Bad& c : cases) {
        const QString message = loadError(c.bytes);
        SCOPED_TRACE(c.bytes.toStdString());
        EXPECT_TRUE(message.contains(QString::fromUtf8(c.expected))) << message.toStdString();
        EXPECT_TRUE(message.contains("kaputt.lst")) << message.toStdString();
    }
}

// A file whose expression chains a great many operands is refused when it is loaded, with
// the file's German error, instead of exhausting the stack when it is printed or freed.
TEST(ReportLayout, ExpressionChainsTooLongForTheStackAreRefused)
{
    // 200000 operands, well above the bound the expression tests put between 400 and 5000.
    QByteArray chain = "\"x\"";
    for (int i = 1; i < 200000; ++i)
        chain += " & \"x\"";
    const QString file = testing_support::NewTempDir("kette") + "/kette.lst";
    QFile out(file);
    ASSERT_TRUE(out.open(QIODevice::WriteOnly));
    out.write("{\"format\": \"report-layout\", \"version\": 1, \"title\": {\"objects\": "
              "[{\"type\": \"text\", \"width\": 100, \"height\": 10, \"value\": \"" + QByteArray(chain).replace("\"", "\\\"") + "\"}]}}");
    out.close();
    ReportJob job;
    try {
        // Load and run share one try, so the refusal counts whichever step raises it.
        job.load(file);
        job.run();
        FAIL() << "no error";
    } catch (const EReportError& e) {
        const QString message = e.Message();
        EXPECT_TRUE(message.startsWith("Die Reportdatei \"" + file + "\" ist fehlerhaft: Titel, Objekt 1: Ausdruck \"\"x\" & "))
            << message.left(300).toStdString();
        EXPECT_TRUE(message.endsWith("in \"value\": Der Ausdruck ist zu tief verschachtelt")) << message.right(300).toStdString();
        // A message under 400 characters shows the 200000-operand expression is quoted only by its
        // beginning.
        EXPECT_LT(message.size(), 400) << "the expression is named by its beginning";
    }
}

TEST(ReportLayout, MissingFileIsAGermanError)
{
    try {
        ReportLayout::load("/nicht/da.lst");
        FAIL() << "no error";
    } catch (const EReportError& e) {
        EXPECT_TRUE(e.Message().startsWith("Die Reportdatei \"/nicht/da.lst\" kann nicht geöffnet werden")) << e.Message().toStdString();
    }
}

TEST(ReportLayout, FailedSaveKeepsTheOldFile)
{
    const QString dir = testing_support::NewTempDir("full");
    const QString file = dir + "/r.lst";
    ReportLayout old;
    // A default layout is saved first so there is an old, portrait file to keep.
    old.save(file);
    ReportLayout changed;
    changed.page.landscape = true;
    {
        // A file-size limit makes the write fail part-way, as a full disk would.
        FileSizeLimit limit(200);
        // A 200-byte limit makes writing the changed layout fail part-way.
        EXPECT_THROW(changed.save(file), EReportError);
    }
    // The file still loads as the old portrait layout.
    EXPECT_FALSE(ReportLayout::load(file).page.landscape);
    // No partial or temporary file may be left beside it.
    EXPECT_EQ(QDir(dir).entryList(QDir::Files), QStringList{"r.lst"});
    // A folder in the way is refused the same way.
    QDir(dir).mkdir("ordner.lst");
    // A folder at the target path must also make save throw rather than replace it.
    EXPECT_THROW(changed.save(dir + "/ordner.lst"), EReportError);
}

} // namespace
