// The report binding: names made from field names, the kind each field class is
// declared with, skipped types, names the report does not use, empty rows.
#include "DBTables.h"
#include "ReportBinding.h"
#include "ReportJob.h"
#include "SysUtils.h"
#include "TestSupport.h"

#include <gtest/gtest.h>

namespace {

using schema::F;

TEST(ReportBinding, IdentifierReplacesEveryOtherCharacterKeepingTheLength)
{
    // Every character outside 0-9, a-z, A-Z and _ becomes one underscore, so the length stays the
    // same. For example, "Größe ß Ä" has nine characters and gives the nine of Gr__e____.
    const std::pair<QString, QString> cases[] = {
        {"Tel. geschäftl.", "Tel__gesch_ftl_"},
        {"Knd-Nr.", "Knd_Nr_"},
        {"Belegt von", "Belegt_von"},
        {"Abrech.-Datum", "Abrech__Datum"},
        {"Bank1_Kto.-Nr.", "Bank1_Kto__Nr_"},
        {"Größe ß Ä", "Gr__e____"},
        {"09azAZ_", "09azAZ_"},
        {"", ""},
    };
    for (const auto& [in, out] : cases) {
        EXPECT_EQ(LLIdentifier(in), out) << in.toStdString();
        // The length check holds because each of these characters is a single UTF-16 unit in
        // QString.
        EXPECT_EQ(LLIdentifier(in).size(), in.size());
    }
}

// One table holding a field of every type the data layer knows, with one row.
class BindingTable : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Each test gets its own temp folder and a freshly created Probe table.
        m_dir = testing_support::NewTempDir("binding");
        TableDef def;
        def.name = "Probe";
        def.paradoxName = "PROBE.DB";
        // The names include a dot, space, slash and non-ASCII letters, so the identifier rules
        // apply. There is one field of each type, Graphic and Bytes included.
        def.fields = {F("Nummer", TFieldType::ftAutoInc), F("Tel. geschäftl.", TFieldType::ftString, 30),
                      F("Anzahl", TFieldType::ftSmallint), F("Groß", TFieldType::ftLargeint),
                      F("Preis", TFieldType::ftCurrency), F("Satz", TFieldType::ftFloat),
                      F("Belegt von", TFieldType::ftDate), F("Uhrzeit", TFieldType::ftTime),
                      F("Datum/Zeit", TFieldType::ftDateTime), F("Netto", TFieldType::ftBoolean),
                      F("Bemerkung", TFieldType::ftMemo), F("Bild", TFieldType::ftGraphic),
                      F("Roh", TFieldType::ftBytes), F("Stempel", TFieldType::ftTimeStamp)};
        def.primaryKey = {"Nummer"};
        TDatabase::CreateDatabase(m_dir, {def});
        m_db.SetDatabaseName("Binding");
        m_db.SetDirectory(m_dir);
        m_db.Open();
        // Bild and Roh are left out of the insert. The Largeint 5000000000 is beyond 32 bits, so
        // it checks the wide integer path.
        m_db.ExecSQL("insert into \"Probe\" (\"Nummer\", \"Tel. geschäftl.\", \"Anzahl\", \"Groß\", \"Preis\", \"Satz\", "
                     "\"Belegt von\", \"Uhrzeit\", \"Datum/Zeit\", \"Netto\", \"Bemerkung\", \"Stempel\") values "
                     "(7, '0761 12345', 3, 5000000000, 89.5, 7.25, '2012-05-10', '14:30:00', '2012-05-10T14:30:00.000', 1, 'Zeile', "
                     "'2012-05-11T09:15:00.000')");
        m_table.SetDatabase(&m_db);
        m_table.SetTableName("Probe");
        // The table opens on the single inserted row, and the tests read that row.
        m_table.Open();
    }
    void TearDown() override
    {
        // The table is closed before the database it runs on.
        m_table.Close();
        m_db.Close();
    }

    QString m_dir;
    TDatabase m_db;
    TTable m_table;
};

// The kind and sample text of one declared name, as listed in design mode.
struct Declared {
    ReportValueKind kind;
    QString shown;
};

// What the binding declares, read back through design mode (where every name counts as used).
QMap<QString, Declared> declaredInDesignMode(TDataSet* ds, bool asFields, bool empty)
{
    // The handlers declare the data set either as variables or as fields, depending on asFields.
    // designNames then lists what was declared, and each name is checked to be of that kind.
    ReportJob job;
    job.setLayout(ReportLayout(), "probe.lst");
    job.setVariablesHandler([&](ReportJob& j) {
        if (!asFields)
            LLDefineDataSetVars(j, "Probe", ds, empty);
    });
    job.setFieldsHandler([&](ReportJob& j, bool, int&, bool&) {
        if (asFields)
            LLDefineDataSetFields(j, "Probe", ds, empty);
    });
    QMap<QString, Declared> out;
    for (const ReportJob::DesignName& n : job.designNames()) {
        EXPECT_EQ(n.isField, asFields) << n.name.toStdString();
        out.insert(n.name, {n.kind, n.sample});
    }
    return out;
}

TEST_F(BindingTable, NamesAndKindsOfEveryFieldClass)
{
    // Each name is the table name plus the field identifier. Numbers show a decimal comma, dates
    // show day.month.year and booleans show Ja or Nein. With the empty flag, numbers give 0,
    // booleans Nein and the rest an empty string.
    const struct {
        const char* name;
        ReportValueKind kind;
        QString value;
        QString empty;
    } expected[] = {
        {"Probe.Nummer", ReportValueKind::Integer, "7", "0"},
        {"Probe.Tel__gesch_ftl_", ReportValueKind::Text, "0761 12345", ""},
        {"Probe.Anzahl", ReportValueKind::Integer, "3", "0"},
        {"Probe.Gro_", ReportValueKind::Integer, "5000000000", "0"},
        {"Probe.Preis", ReportValueKind::Numeric, "89,5", "0"},
        {"Probe.Satz", ReportValueKind::Numeric, "7,25", "0"},
        {"Probe.Belegt_von", ReportValueKind::Date, "10.05.2012", ""},
        {"Probe.Uhrzeit", ReportValueKind::Date, "14:30:00", ""},
        {"Probe.Datum_Zeit", ReportValueKind::Date, "10.05.2012 14:30:00", ""},
        {"Probe.Netto", ReportValueKind::Boolean, "Ja", "Nein"},
        {"Probe.Bemerkung", ReportValueKind::Text, "Zeile", ""},
        {"Probe.Stempel", ReportValueKind::Date, "11.05.2012 09:15:00", ""},
    };
    // All four combinations are run: fields or variables, each with and without the empty flag.
    for (bool asFields : {true, false}) {
        for (bool empty : {false, true}) {
            SCOPED_TRACE(testing::Message() << (asFields ? "fields" : "variables") << (empty ? ", empty" : ""));
            // Each combination builds a new job from the same open row.
            const QMap<QString, Declared> got = declaredInDesignMode(&m_table, asFields, empty);
            // Graphic and bytes belong to no class and are never declared.
            EXPECT_EQ(got.size(), std::size(expected));
            for (const auto& e : expected) {
                ASSERT_TRUE(got.contains(e.name)) << e.name;
                EXPECT_EQ(got[e.name].kind, e.kind) << e.name;
                EXPECT_EQ(got[e.name].shown, empty ? e.empty : e.value) << e.name;
            }
        }
    }
}

TEST_F(BindingTable, OnlyNamesTheReportUsesAtTheEndEmpty)
{
    ReportLayout layout;
    ReportObject o;
    o.name = "Wert";
    // The expression spells the name in a different case, and the lookup in canonical spelling
    // still finds it, so matching used names ignores case.
    o.value = ReportExpression::parse("PROBE.tel__gesch_ftl_ & Probe.Preis");
    layout.title.objects.append(o);
    ReportJob job;
    job.setLayout(layout, "probe.lst");

    // Outside design mode only names the layout uses are set. Anzahl exists in the table but is
    // not looked up by the layout, so it stays unset.
    LLDefineDataSetFields(job, "Probe", &m_table, false);
    ReportValue v;
    ASSERT_TRUE(job.lookup("Probe.Tel__gesch_ftl_", v));
    EXPECT_EQ(v.toDisplay(), "0761 12345");
    ASSERT_TRUE(job.lookup("Probe.Preis", v));
    EXPECT_EQ(v.asNumber(), 89.5);
    EXPECT_FALSE(job.lookup("Probe.Anzahl", v));  // not used by the report

    // Past the last row the used names get their empty values.
    m_table.Next();
    ASSERT_TRUE(m_table.Eof());
    // Defining again at Eof keeps the same used names but sets them to their empty values.
    LLDefineDataSetFields(job, "Probe", &m_table, false);
    ASSERT_TRUE(job.lookup("Probe.Preis", v));
    EXPECT_EQ(v.asNumber(), 0.0);
    ASSERT_TRUE(job.lookup("Probe.Tel__gesch_ftl_", v));
    EXPECT_EQ(v.toDisplay(), "");
}

TEST(ReportBinding, InitSetsTheOptionsAndThePrinterFolder)
{
    ReportJob job;
    // Each option is first set to the opposite of what LLInit must leave, so each check shows that
    // LLInit set it.
    job.options().varsCaseSensitive = true;
    job.options().sortVariables = false;
    job.options().convertCRLF = false;
    LLInit(job, "/tmp/drucker/");
    EXPECT_FALSE(job.options().varsCaseSensitive);
    EXPECT_TRUE(job.options().sortVariables);
    EXPECT_TRUE(job.options().convertCRLF);
    EXPECT_TRUE(job.options().wizFileNew);
    EXPECT_EQ(job.printerDefaultsDir(), "/tmp/drucker/");
    LLProhibitDesignerActions(job);
    // Each listed id must be blocked after the call, while 516 must stay allowed.
    for (int id : {524, 519, 515, 990})
        EXPECT_TRUE(job.isDesignerActionProhibited(id));
    EXPECT_FALSE(job.isDesignerActionProhibited(516));
}

} // namespace
