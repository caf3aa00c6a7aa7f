// The print manager on a data directory made by the setup: the standard variables in
// their order, the report function "Lookup" with names from report files refused
// unless the catalogue has them, and the row loop of a list print.
#include "ConfigStatus.h"
#include "DruckManager.h"
#include "FirmaFixture.h"
#include "Paths.h"
#include "ReportJob.h"
#include "VersionInfo.h"

#include <gtest/gtest.h>

namespace {

// Fixture on the setup's data directory. It resets the row loop's global counters before each
// test, and afterwards deletes the print manager and clears any version info a test set on the
// program file.
class DruckManagerTest : public FirmaFixture {
protected:
    void SetUp() override
    {
        FirmaFixture::SetUp();
        PrintRecordCount = 0;
        PrintRecordIndex = 0;
    }
    void TearDown() override
    {
        delete m_druck;
        // Undoes SetFileVersionInfo, so the next test reads the program file without it.
        ClearFileVersionInfo(ProgramFilePath());
        FirmaFixture::TearDown();
    }
    // Lets work seed the database through openDM before the print manager exists. The instance is
    // kept so TearDown can delete it.
    TDMDruck* open(const std::function<void(TDatabase&)>& work = {})
    {
        openDM(work);
        m_druck = new TDMDruck(nullptr);
        return m_druck;
    }
    TDMDruck* m_druck = nullptr;
};

// Seeds one firm row. Its timestamps on 1899-12-30 carry only a time: midnight shows as an empty
// date and 15:00 as a check-in time.
void seedHotel(TDatabase& db)
{
    db.ExecSQL("insert into \"FIRMA\" (\"Name1\", \"Name2\", \"Strasse\", \"Hausnr.\", \"Plz.\", \"Ort\", \"Land\", "
               "\"Tel.1\", \"Fax\", \"EMail\", \"WWW\", \"Steuer-ID\", \"EU-Steuer-ID\", \"Register\", \"GFuehrung\", "
               "\"Bank1_Name\", \"Bank1_Blz.\", \"Bank1_Kto.-Nr.\", \"Bank1_IBAN\", \"Bank1_BIC\", \"Bank2_Name\", "
               "\"Druckname1\", \"Rabatt\", \"Skonto-Tage\", \"Skonto-Satz\", \"Netto-Tage\", \"Saison1 von\", "
               "\"Saison1 bis\", \"CheckInZeit\", \"CheckOutZeit\", \"Kurtaxe normal\", \"Kurtaxe saison\", "
               "\"Nettopreise\", \"Preisangleichung\", \"VorgabeStKZ\", \"VorgabeStKZLogis\", \"WaehrungKZ\", "
               "\"ZweitWKZ\", \"ZweitWKurs\") values "
               "('Hotel Linde', 'am See', 'Seestraße', '4a', '79098', 'Freiburg', 'DE', '0761 1', '0761 2', "
               "'info@linde.example', 'www.linde.example', '06/123', 'DE123', 'AG Freiburg', 'A. Linde', "
               "'Sparkasse', '680 501 01', '12345', 'DE02680501010012345', 'FRSPDE66', 'Volksbank', 'Linde Druck', "
               "3, 10, 2, 30, '1899-12-30T00:00:00.000', '1900-03-31T00:00:00.000', '1899-12-30T15:00:00.000', "
               "'1899-12-30T11:00:00.000', 1.5, 2.25, 1, 0, 1, 2, '€', 'CHF', 0.9)");
}

TEST_F(DruckManagerTest, StandardVariablesInTheirOrder)
{
    // The manufacturer, product name and version given here become the Lizenz variables, and
    // product and version are joined for ProgrammVersion.
    SetFileVersionInfo(ProgramFilePath(), {"Velmora GmbH", "", "", "", "", "", "Tolvex Hotel Basic", "2012.1"});
    TDMDruck* druck = open(seedHotel);
    ReportJob job;
    // Without this, designNames would come back sorted and the order check below would test
    // nothing.
    job.options().sortVariables = false;  // in the order of declaration
    job.setVariablesHandler([&](ReportJob& j) { druck->DefineStandardVariables(j); });
    // Runs the variables handler and returns each defined name with its kind and sample text.
    const QList<ReportJob::DesignName> names = job.designNames();

    using K = ReportValueKind;
    const struct {
        const char* name;
        K kind;
        QString shown;
    } expected[] = {
        {"Lizenz.Hersteller", K::Text, "Velmora GmbH"},
        {"Lizenz.Programm", K::Text, "Tolvex Hotel Basic"},
        {"Lizenz.Version", K::Text, "2012.1"},
        {"Lizenz.ProgrammVersion", K::Text, "Tolvex Hotel Basic 2012.1"},
        {"Lizenz.Copyright", K::Text, "Alle Rechte vorbehalten. Version 2012.1"},
        {"Mandant.Id", K::Integer, "1"},
        {"Mandant.Name1", K::Text, "Hotel Linde"},
        {"Mandant.Name2", K::Text, "am See"},
        {"Mandant.Name3", K::Text, ""},
        {"Mandant.Strasse", K::Text, "Seestraße"},
        {"Mandant.Hausnr", K::Text, "4a"},
        {"Mandant.Plz", K::Text, "79098"},
        {"Mandant.Ort", K::Text, "Freiburg"},
        {"Mandant.Land", K::Text, "DE"},
        {"Mandant.Telefon1", K::Text, "0761 1"},
        {"Mandant.Telefon2", K::Text, ""},
        {"Mandant.Telefax1", K::Text, "0761 2"},
        {"Mandant.EMail", K::Text, "info@linde.example"},
        {"Mandant.WebSite", K::Text, "www.linde.example"},
        {"Mandant.SteuerId", K::Text, "06/123"},
        {"Mandant.EUSteuerId", K::Text, "DE123"},
        {"Mandant.Registergericht", K::Text, "AG Freiburg"},
        {"Mandant.Geschaeftsfuehrung", K::Text, "A. Linde"},
        {"Mandant.Bank1_Name", K::Text, "Sparkasse"},
        {"Mandant.Bank1_Blz", K::Text, "680 501 01"},
        {"Mandant.Bank1_KtoNr", K::Text, "12345"},
        {"Mandant.Bank1_IBAN", K::Text, "DE02680501010012345"},
        {"Mandant.Bank1_BIC", K::Text, "FRSPDE66"},
        {"Mandant.Bank2_Name", K::Text, "Volksbank"},
        {"Mandant.Bank2_Blz", K::Text, ""},
        {"Mandant.Bank2_KtoNr", K::Text, ""},
        {"Mandant.Bank2_IBAN", K::Text, ""},
        {"Mandant.Bank2_BIC", K::Text, ""},
        {"Mandant.DruckName1", K::Text, "Linde Druck"},
        {"Mandant.DruckName2", K::Text, ""},
        {"Einstellungen.Id", K::Integer, "1"},
        {"Einstellungen.Rabatt", K::Numeric, "3"},
        {"Einstellungen.SkontoTage", K::Integer, "10"},
        {"Einstellungen.SkontoSatz", K::Numeric, "2"},
        {"Einstellungen.NettoTage", K::Integer, "30"},
        {"Einstellungen.Saison1von", K::Date, ""},
        {"Einstellungen.Saison1bis", K::Date, "31.03.1900"},
        {"Einstellungen.Saison2von", K::Date, ""},
        {"Einstellungen.Saison2bis", K::Date, ""},
        {"Einstellungen.CheckInZeit", K::Date, "15:00"},  // times as the short format shows them
        {"Einstellungen.CheckOutZeit", K::Date, "11:00"},
        {"Einstellungen.Nettopreise", K::Boolean, "Ja"},
        {"Einstellungen.StKz", K::Integer, "1"},
        {"Einstellungen.StKzLogis", K::Integer, "2"},
        {"Einstellungen.Preisangleichung", K::Boolean, "Nein"},
        {"Einstellungen.WaehrungsKz", K::Text, "€"},
        {"Einstellungen.ZweitWKz", K::Text, "CHF"},
        {"Einstellungen.ZweitWKurs", K::Numeric, "0,9"},
        {"Einstellungen.Kurtaxe1", K::Numeric, "1,5"},
        {"Einstellungen.Kurtaxe2", K::Numeric, "2,25"},
    };
    // Equal counts rule out extra or missing variables before the names are compared one by one.
    ASSERT_EQ(names.size(), std::size(expected));
    for (size_t i = 0; i < std::size(expected); ++i) {
        SCOPED_TRACE(expected[i].name);
        EXPECT_EQ(names[i].name, expected[i].name);
        EXPECT_EQ(names[i].kind, expected[i].kind);
        EXPECT_EQ(names[i].sample, expected[i].shown);
        // The standard set holds only variables, never fields.
        EXPECT_FALSE(names[i].isField);
    }
    // The "Lookup" handler came with them.
    EXPECT_TRUE(job.hasExtFctHandler());
}

// A function handler set on the job before DefineStandardVariables stays in place. Lookup then
// reaches the job's own handler, and the standard variables are still defined.
TEST_F(DruckManagerTest, OwnFunctionHandlerOfTheReportIsKept)
{
    TDMDruck* druck = open();
    ReportJob job;
    bool ownCalled = false;
    job.setExtFctHandler([&](const QString&, bool, QString& value, bool&, QString&) {
        ownCalled = true;
        value = "eigen";
    });
    druck->DefineStandardVariables(job);
    ReportValue v;
    // The call succeeds through the job's own handler, not the print manager's Lookup.
    ASSERT_TRUE(job.callFunction("Lookup", {ReportValue::text("KUNDE")}, v));
    EXPECT_TRUE(ownCalled);
    EXPECT_EQ(v.asText(), "eigen");
    EXPECT_TRUE(job.lookup("Mandant.Name1", v));
}

// The call text always splits into exactly five parts, and missing parts come back empty. Quotes
// keep semicolons inside a part, and doubled quotes stand for one. Line breaks are dropped, while
// spaces and tabs inside a part stay.
TEST(ReportFunctionCall, SplitIntoFiveParts)
{
    const std::pair<QString, QStringList> cases[] = {
        {"Lookup;KUNDE.DB;Name;Nummer;17", {"Lookup", "KUNDE.DB", "Name", "Nummer", "17"}},
        {"Lookup;KUNDE.DB;Name", {"Lookup", "KUNDE.DB", "Name", "", ""}},
        {"Lookup;KUNDE.DB;Name;Nummer;", {"Lookup", "KUNDE.DB", "Name", "Nummer", ""}},
        {"Lookup;KUNDE.DB;Name;Nummer;\"a;b\"", {"Lookup", "KUNDE.DB", "Name", "Nummer", "a;b"}},
        {"Lookup;K;N;S;\"sag \"\"hi\"\"\"", {"Lookup", "K", "N", "S", "sag \"hi\""}},
        {"\r\nLookup\n; KUNDE ;\tName", {"Lookup", " KUNDE ", "\tName", "", ""}},
        {"", {"", "", "", "", ""}},
        {"Suche", {"Suche", "", "", "", ""}},
    };
    for (const auto& [contents, parts] : cases)
        EXPECT_EQ(SplitReportFunctionCall(contents), parts) << contents.toStdString();
}

// Lookup accepts only tables in the catalogue; the function and table names match regardless of
// case, with or without ".DB". An unknown field or a missing key gives an empty value without
// error. The key is bound as a value, so quotes or SQL in it only fail to match. A key that is not
// an integer, an unlisted table or an unknown function sets the error text.
TEST_F(DruckManagerTest, LookupReadsOnlyCatalogueNamesWithTheKeyBound)
{
    TDMDruck* druck = open([](TDatabase& db) {
        const std::pair<int, QString> customers[] = {{17, "Müller"}, {18, "a;b"}, {19, "O'Neill"}};
        for (const auto& [n, name] : customers)
            db.ExecSQL("insert into \"KUNDE\" (\"Nummer\", \"Name\") values (:n, :name)", {{"n", n}, {"name", name}});
    });
    const struct {
        QString contents;
        QString value;
        bool isError;
        QString errorText;
    } cases[] = {
        {"Lookup;KUNDE.DB;Name;Nummer;17", "Müller", false, ""},
        {"lookup;kunde;Name;Nummer;17", "Müller", false, ""},
        {"Lookup;KUNDE.DB;Name;Nummer;99", "", false, ""},
        {"Lookup;KUNDE.DB;Name1;Nummer;17", "", false, ""},  // no such field: empty, no error
        {"Lookup;KUNDE.DB;Name1", "", false, ""},
        {"Lookup;KUNDE.DB;Nummer;Name;\"a;b\"", "18", false, ""},
        {"Lookup;KUNDE.DB;Nummer;Name;O'Neill", "19", false, ""},
        {"Lookup;KUNDE.DB;Nummer;Name;müller", "", false, ""},  // exact and case-sensitive
        {"Lookup;KUNDE.DB;Nummer;Name;x' or '1'='1", "", false, ""},
        {"Lookup;KUNDE.DB;Name;Nummer;abc", "", true, "'abc' ist kein gültiger Integerwert"},
        {"Lookup;Gibtsnicht.DB;Name;Nummer;17", "", true, "Die Tabelle \"Gibtsnicht.DB\" ist für Lookup nicht zugelassen."},
        {"Lookup;KUNDE\" where 1=1 --;Name;Nummer;17", "", true,
         "Die Tabelle \"KUNDE\" where 1=1 --\" ist für Lookup nicht zugelassen."},
        {"Lookup;sqlite_master;name;type;table", "", true, "Die Tabelle \"sqlite_master\" ist für Lookup nicht zugelassen."},
        {"Lookup;KUNDE.DB;\"Name\" from \"FIRMA\" --;Nummer;17", "", false, ""},
        {"Suche;KUNDE.DB;Name;Nummer;17", "", true, "Unbekannte Funktion: 'Suche'"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.contents.toStdString());
        // Prefilled outputs and the opposite error flag prove that the handler writes all three in
        // every case.
        QString value = "alt", errorText = "alt";
        bool isError = !c.isError;
        druck->ReportFunctionHandler(nullptr, c.contents, false, value, isError, errorText);
        EXPECT_EQ(value, c.value);
        EXPECT_EQ(isError, c.isError);
        EXPECT_EQ(errorText, c.errorText);
    }
}

TEST_F(DruckManagerTest, RowLoopReportsPercentagesAndStartsAgainAtTheTop)
{
    open([](TDatabase& db) {
        for (int n = 1; n <= 4; ++n)
            db.ExecSQL("insert into \"KUNDE\" (\"Nummer\", \"Name\") values (:n, :name)", {{"n", n}, {"name", QString("Gast %1").arg(n)}});
    });
    // The row loop walks this open table. Its cursor position after each run is checked below.
    TTable kunden;
    kunden.SetDatabaseName("dbHotel");
    kunden.SetTableName("KUNDE.DB");
    kunden.Open();

    // A minimal list: one table column 60 wide whose only cell prints KUNDE.Name.
    ReportLayout l;
    l.table.present = true;
    l.table.columns = {ReportColumn{"Name", 60}};
    ReportRow row;
    row.cells = {ReportCell{ReportExpression::parse("KUNDE.Name")}};
    l.table.rowLayouts = {row};
    ReportJob job;
    job.setLayout(l, "liste.lst");
    job.setFieldsHandler([&](ReportJob& j, bool design, int& percentage, bool& last) {
        PrintDataSetRow(j, "KUNDE", &kunden, design, percentage, last);
    });
    QList<int> seen;
    // Returning true lets the print go on after each report.
    job.setProgressHandler([&](int p) { seen.append(p); return true; });

    for (int run = 0; run < 2; ++run) {  // a print after a preview starts at the top again
        SCOPED_TRACE(run);
        // Set before each run from the table's four records; the steps of 25 % below match that
        // count.
        PrintRecordCount = kunden.RecordCount();
        seen.clear();
        const ReportDocument doc = job.run();
        EXPECT_EQ(seen, (QList<int>{0, 25, 50, 75}));
        QStringList texts;
        for (const ReportDrawItem& i : doc.pages.value(0).items)
            if (i.kind == ReportDrawItem::Kind::Text)
                texts << i.text;
        EXPECT_EQ(texts, (QStringList{"Gast 1", "Gast 2", "Gast 3", "Gast 4"}));
        // After the last row the loop goes back to the first record, so the second run prints the
        // same four names from the top.
        EXPECT_EQ(PrintRecordIndex, 0);
        EXPECT_EQ(kunden.FieldByName("Nummer")->AsInteger(), 1);
    }

    // Design mode publishes the current row and does not move.
    int percentage = -1;
    bool last = false;
    // Called directly in design mode: the first row is published with 0 %, nothing is flagged
    // last, and the cursor stays put.
    PrintDataSetRow(job, "KUNDE", &kunden, true, percentage, last);
    EXPECT_EQ(percentage, 0);
    EXPECT_FALSE(last);
    EXPECT_EQ(kunden.FieldByName("Nummer")->AsInteger(), 1);
}

TEST_F(DruckManagerTest, PrintReportOpensTheChooserWithTheConfiguredFolders)
{
    TDMDruck* druck = open();
    // Building the print manager registers it globally; deleting it below clears the global again.
    EXPECT_EQ(DMDruck, druck);
    QStringList got;
    ReportJob job;
    const ReportJob* passed = nullptr;
    auto saved = TDMDruck::ShowReportDialog();
    TDMDruck::ShowReportDialog() = [&](const QString& type, const QString& user, const QString& printers,
                                       const QString& templates, ReportJob& LL) {
        got = {type, user, printers, templates};
        passed = &LL;
    };
    druck->PrintReport("Rechnung", job);
    // Restored right after the call, before any assertion could end the test with the hook still
    // replaced.
    TDMDruck::ShowReportDialog() = saved;
    EXPECT_EQ(got, (QStringList{"Rechnung", CfgStatus->ReportsDir, CfgStatus->PrinterSettingsDir, CfgStatus->ReportTemplatesDir}));
    EXPECT_EQ(passed, &job);
    delete m_druck;
    // Cleared so TearDown does not delete the same instance a second time.
    m_druck = nullptr;
    EXPECT_EQ(DMDruck, nullptr);
}

} // namespace
