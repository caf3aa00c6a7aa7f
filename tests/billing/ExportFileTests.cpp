// Export files byte for byte: code page 1252, CR LF after every line, quoting.
#include "DBExport.h"
#include "DataDirFixture.h"
#include "KundenExportFilter.h"

#include <QFile>

using namespace testing_support;

namespace {

// Same helper as in the dialog tests: an absent file reads as "<missing>".
QByteArray ReadAll(const QString& fileName)
{
    QFile f(fileName);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<missing>");
}

// A failed open ends only this helper with a fatal failure. The calling test then continues.
void WriteAll(const QString& fileName, const QByteArray& bytes)
{
    QFile f(fileName);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(bytes);
}

// One value for each column after Nr. An empty QVariant leaves the field empty, and an empty field
// is written with nothing between its delimiters.
struct Row {
    QVariant text, number, day, flag, memo, hidden;
};

// Creates a seven-column table with Nr as primary key. Intern is hidden and the memo column Notiz
// is left out as well, so every expected line holds five fields: Nr, Text, Betrag, Tag and Frei.
class ExportFileTest : public DataDirFixture {
protected:
    void SetUp() override
    {
        DataDirFixture::SetUp();
        TableDef def;
        def.name = QStringLiteral("EXPTEST");
        def.paradoxName = QStringLiteral("EXPTEST.DB");
        def.fields = {{QStringLiteral("Nr"), TFieldType::ftInteger},
                      {QStringLiteral("Text"), TFieldType::ftString, 50},
                      {QStringLiteral("Betrag"), TFieldType::ftFloat},
                      {QStringLiteral("Tag"), TFieldType::ftDate},
                      {QStringLiteral("Frei"), TFieldType::ftBoolean},
                      {QStringLiteral("Notiz"), TFieldType::ftMemo},
                      {QStringLiteral("Intern"), TFieldType::ftString, 10}};
        def.primaryKey = {QStringLiteral("Nr")};
        db->CreateTable(def);
        table = std::make_unique<TTable>();
        table->SetDatabaseName(QStringLiteral("dbHotel"));
        table->SetTableName(QStringLiteral("EXPTEST.DB"));
        table->Open();
        // Booleans are written as these display texts, true as Ja and false as Nein.
        table->FieldByName(QStringLiteral("Frei"))->SetDisplayValues(QStringLiteral("Ja;Nein"));
        table->FieldByName(QStringLiteral("Intern"))->SetVisible(false);
        source.SetDataSet(table.get());
        exporter.SetDataSource(&source);
        exporter.Options = eoAutoOpen; // no progress window without a screen
        // A new temporary folder for each test, so no export file is left over from another test.
        exporter.FileName = NewTempDir(QStringLiteral("export")) + QStringLiteral("/out.txt");
    }
    void Add(int nr, const Row& row)
    {
        table->Append();
        table->FieldByName(QStringLiteral("Nr"))->SetAsInteger(nr);
        table->FieldByName(QStringLiteral("Text"))->SetValue(row.text);
        table->FieldByName(QStringLiteral("Betrag"))->SetValue(row.number);
        table->FieldByName(QStringLiteral("Tag"))->SetValue(row.day);
        table->FieldByName(QStringLiteral("Frei"))->SetValue(row.flag);
        table->FieldByName(QStringLiteral("Notiz"))->SetValue(row.memo);
        table->FieldByName(QStringLiteral("Intern"))->SetValue(row.hidden);
        table->Post();
    }

    std::unique_ptr<TTable> table;
    TDataSource source;
    TDBExport exporter;
};

struct FileCase {
    const char* name;
    QChar delimiter;
    QChar quote;
    TDBExportHeader header;
    QList<Row> rows;
    QByteArray expected;
};

// Amounts are written with a decimal comma and no trailing zeros, for example 1234.5 as "1234,5"
// and -3.0 as "-3". Dates are written day.month.year. The quote character inside a value is
// doubled, and the value is then enclosed.
TEST_F(ExportFileTest, WritesEachCaseByteForByte)
{
    const TDateTime march1 = EncodeDate(2026, 3, 1);
    const QList<FileCase> cases = {
        {"delimiter in a text value is quoted, umlauts in cp1252", QLatin1Char(';'), QLatin1Char('"'), TDBExportHeader::ehNone,
         {{QStringLiteral("Müller; Söhne"), 1234.5, march1, true, QStringLiteral("Notiz"), QStringLiteral("x")}},
         QByteArray("1;\"M\xFCller; S\xF6hne\";1234,5;01.03.2026;Ja\r\n")},
        {"quote character without delimiter is quoted and doubled", QLatin1Char(';'), QLatin1Char('"'), TDBExportHeader::ehNone,
         {{QStringLiteral("Sagt \"Hallo\""), 0.25, march1, false, {}, {}}},
         QByteArray("1;\"Sagt \"\"Hallo\"\"\";0,25;01.03.2026;Nein\r\n")},
        {"line breaks inside a value are quoted", QLatin1Char('\t'), QLatin1Char('"'), TDBExportHeader::ehNone,
         {{QStringLiteral("Zeile 1\r\nZeile 2"), {}, {}, {}, {}, {}}, {QStringLiteral("nur\nLF"), {}, {}, {}, {}, {}}},
         QByteArray("1\t\"Zeile 1\r\nZeile 2\"\t\t\t\r\n2\t\"nur\nLF\"\t\t\t\r\n")},
        {"other quote character, euro sign", QLatin1Char(':'), QLatin1Char('\''), TDBExportHeader::ehNone,
         {{QStringLiteral("5 € für O'Neil"), -3.0, {}, {}, {}, {}}},
         QByteArray("1:'5 \x80 f\xFCr O''Neil':-3::\r\n")},
        {"header with field names", QLatin1Char(';'), QLatin1Char('"'), TDBExportHeader::ehFieldName,
         {{QStringLiteral("a"), 1, march1, true, {}, {}}},
         QByteArray("Nr;Text;Betrag;Tag;Frei\r\n1;a;1;01.03.2026;Ja\r\n")},
        {"empty data set with header gives the header alone", QLatin1Char(';'), QLatin1Char('"'), TDBExportHeader::ehDisplayName,
         {}, QByteArray("Nr;Text;Betrag;Tag;Frei\r\n")},
        {"empty data set without header gives an empty file", QLatin1Char(';'), QLatin1Char('"'), TDBExportHeader::ehNone, {},
         QByteArray()},
    };
    for (const FileCase& c : cases) {
        SCOPED_TRACE(c.name);
        // The table is emptied for each case, and Add numbers the rows from 1. The same exporter
        // is reused with only the delimiter, the quote character and the header changed.
        table->EmptyTable();
        int nr = 0;
        for (const Row& row : c.rows) Add(++nr, row);
        exporter.FieldDelimiter = c.delimiter;
        exporter.QuoteChar = c.quote;
        exporter.Header = c.header;
        // Execute replaces the file each time, so each case reads back only its own output.
        ASSERT_TRUE(exporter.Execute()) << exporter.LastError().toStdString();
        EXPECT_EQ(ReadAll(exporter.FileName), c.expected);
    }
}

// The table is empty here, so only the header is written. A display label that holds the delimiter
// is quoted like a data value.
TEST_F(ExportFileTest, DisplayNameHeaderQuotesALabelWithTheDelimiter)
{
    table->FieldByName(QStringLiteral("Betrag"))->SetDisplayLabel(QStringLiteral("Betrag; netto"));
    exporter.Header = TDBExportHeader::ehDisplayName;
    ASSERT_TRUE(exporter.Execute());
    EXPECT_EQ(ReadAll(exporter.FileName), QByteArray("Nr;Text;\"Betrag; netto\";Tag;Frei\r\n"));
}

// The data set is closed before the export. Execute opens it for the export and leaves it closed
// afterwards, and the row is still written.
TEST_F(ExportFileTest, ClosedDataSetIsOpenedForTheExportAndClosedAgain)
{
    Add(1, {QStringLiteral("a"), {}, {}, {}, {}, {}});
    table->Close();
    ASSERT_TRUE(exporter.Execute());
    EXPECT_FALSE(table->Active());
    EXPECT_EQ(ReadAll(exporter.FileName), QByteArray("1;a;;;;\r\n"));
}

// The text contains a character outside code page 1252, so the export fails with an error text and
// the earlier file keeps its bytes. The table's controls are enabled again afterwards.
TEST_F(ExportFileTest, FailureKeepsTheOldFile)
{
    WriteAll(exporter.FileName, "alt\r\n");
    Add(1, {QStringLiteral("Łódź"), {}, {}, {}, {}, {}});
    EXPECT_FALSE(exporter.Execute()) << "a character outside code page 1252 must not be written as '?'";
    EXPECT_FALSE(exporter.LastError().isEmpty());
    EXPECT_EQ(ReadAll(exporter.FileName), QByteArray("alt\r\n"));
    EXPECT_FALSE(table->ControlsDisabled());

    // Unlike the export dialog, the exporter does not create a missing folder. The export fails
    // and no file appears.
    exporter.FileName = NewTempDir(QStringLiteral("gone")) + QStringLiteral("/fehlt/out.txt");
    table->EmptyTable();
    EXPECT_FALSE(exporter.Execute());
    EXPECT_FALSE(QFile::exists(exporter.FileName));
}

// An exporter without a data source fails and creates no file.
TEST_F(ExportFileTest, NoDataSourceWritesNothing)
{
    TDBExport lone;
    lone.FileName = exporter.FileName;
    EXPECT_FALSE(lone.Execute());
    EXPECT_FALSE(QFile::exists(exporter.FileName));
}

struct BirthdayCase {
    const char* name;
    TDateTime geb, von, bis;
    bool expected;
};

// The birth date's day and month are tested against the range. The cases cover: 29 February in a
// common year counts as 1 March, a range running over the turn of the year, both ends of the
// range, and a zero birth date, which never matches.
TEST(KundenExportFilterTest, BirthdayRanges)
{
    const QList<BirthdayCase> cases = {
        {"29 February in a common year counts as 1 March", EncodeDate(1980, 2, 29), EncodeDate(2027, 3, 1), EncodeDate(2027, 3, 2), true},
        {"29 February in a leap year", EncodeDate(1980, 2, 29), EncodeDate(2028, 2, 29), EncodeDate(2028, 2, 29), true},
        {"day before the range", EncodeDate(1970, 4, 30), EncodeDate(2026, 5, 1), EncodeDate(2026, 5, 31), false},
        {"last day of the range", EncodeDate(1970, 5, 31), EncodeDate(2026, 5, 1), EncodeDate(2026, 5, 31), true},
        {"range over the turn of the year", EncodeDate(1970, 1, 2), EncodeDate(2026, 12, 20), EncodeDate(2027, 1, 5), true},
        {"no birth date", 0, EncodeDate(2026, 1, 1), EncodeDate(2026, 12, 31), false},
    };
    for (const BirthdayCase& c : cases)
        EXPECT_EQ(IsGeburtstagImBereich(c.geb, c.von, c.bis), c.expected) << c.name;
}

} // namespace
