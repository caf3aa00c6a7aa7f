/*
 * Tests TConfigStatus: its default folders under the generic data location and which of them it
 * creates, the root taken from the program folder, folders read from the native settings store for
 * user and machine, setters that normalise and store, the backup flags, and reporting of writes
 * that fail on a full disk. It also tests the product texts, the fix of short date formats and the
 * module start and end. SetUp clears both settings scopes and removes the data folder, so every
 * test starts from the defaults.
 */
#include "ConfigStatus.h"
#include "Exceptions.h"
#include "Paths.h"
#include "Registry.h"
#include "SmallDisk.h"
#include "SysUtils.h"
#include "TestSupport.h"
#include "VersionInfo.h"

#include <gtest/gtest.h>

#include <functional>

#include <QDir>
#include <QFile>
#include <QSettings>
#include <QStandardPaths>

namespace {

// The trailing delimiter lets the tests append folder names directly.
QString dataHome()
{
    return IncludeTrailingPathDelimiter(QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation));
}

QString docs()
{
    return IncludeTrailingPathDelimiter(QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation));
}

// Clears the user and the machine scope of the same organisation and application key that
// TRegistry reads.
void clearRegistry()
{
    for (auto scope : {QSettings::UserScope, QSettings::SystemScope}) {
        QSettings s(QSettings::NativeFormat, scope, "Velmora", "Tolvex Hotel");
        s.clear();
        s.sync();
    }
}

// Writes one folder value under "2012/Directories/" in the given scope.
void setDir(QSettings::Scope scope, const QString& name, const QVariant& value)
{
    QSettings s(QSettings::NativeFormat, scope, "Velmora", "Tolvex Hotel");
    s.setValue("2012/Directories/" + name, value);
    s.sync();
}

class ConfigStatusTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        clearRegistry();
        QDir(dataHome() + "Velmora").removeRecursively();
        // The version info is registered again for each test after the store has been cleared.
        RegisterProgramVersionInfo();
    }
};

} // namespace

TEST_F(ConfigStatusTest, DefaultsFoldersAndStoredValues)
{
    const QString exeDir = testing_support::NewTempDir("Hotel") + "/Install/Bin/";
    const QString base = dataHome() + "Velmora/Tolvex Hotel/2012/";
    {
        // The object lives only inside this block, so its destructor has stored the values before
        // the registry is read below.
        TConfigStatus cfg(exeDir);
        struct Case {
            // These are references to cfg's members and are valid only inside the block.
            const QString& actual;
            QString expected;
            bool created;
        } cases[] = {
            {cfg.PrinterSettingsDir, base + "Printers/", true},
            {cfg.SettingsDir, base + "Settings/", true},
            {cfg.TempDir, base + "Temp/", true},
            {cfg.DatabaseDir, base + "Data/", false},
            {cfg.BackupDir, base + "Backup/", true},
            {cfg.ReportsDir, base + "Reports/1/DE/", true},
            {cfg.TransferDir, base + "Transfer/", true},
            {cfg.LogfilesDir, base + "Logs/", true},
            {cfg.DocumentsDir, docs() + "Tolvex Hotel/", true},
            {cfg.ExeDir, exeDir, false},
            {cfg.RootDir, ExtractFilePath(ExcludeTrailingPathDelimiter(exeDir)), false},
            {cfg.HelpDir, ExtractFilePath(ExcludeTrailingPathDelimiter(exeDir)) + "Help/", false},
            {cfg.ReportTemplatesDir, ExtractFilePath(ExcludeTrailingPathDelimiter(exeDir)) + "Resources/Reports/DE/", false},
        };
        for (const Case& c : cases) {
            EXPECT_EQ(c.actual, c.expected);
            EXPECT_EQ(DirectoryExists(c.actual), c.created) << c.actual.toStdString();
        }
        // The ini file lies directly in the versioned base folder.
        EXPECT_EQ(cfg.IniFileName, base + "Hotel.ini");
    }
    // Destroying the object stores all eight values for the user.
    TRegistry reg(HKEY_CURRENT_USER);
    ASSERT_TRUE(reg.OpenKeyReadOnly(RegistryDirectoriesKey));
    // Only eight values are stored, although thirteen folders are checked above.
    EXPECT_EQ(reg.GetValueNames().size(), 8);
    EXPECT_EQ(reg.ReadString("Database"), base + "Data/");
    EXPECT_EQ(reg.ReadString("Documents"), docs() + "Tolvex Hotel/");
}

TEST_F(ConfigStatusTest, RootOfAProgramFolder)
{
    // The root is the parent of the program folder, with a separator, and Help and the report
    // templates lie below it.
    TConfigStatus cfg("/opt/Programme/Hotel/Bin/");
    EXPECT_EQ(cfg.RootDir, "/opt/Programme/Hotel/");
    EXPECT_EQ(cfg.HelpDir, "/opt/Programme/Hotel/Help/");
    EXPECT_EQ(cfg.ReportTemplatesDir, "/opt/Programme/Hotel/Resources/Reports/DE/");
}

TEST_F(ConfigStatusTest, RegistryOverrides)
{
    const QString machineDb = testing_support::NewTempDir("machine") + "/";
    const QString userDb = testing_support::NewTempDir("user") + "/";
    const QString backup = testing_support::NewTempDir("backup");
    setDir(QSettings::SystemScope, "Database", machineDb);
    setDir(QSettings::SystemScope, "Reports", machineDb + "rep/");
    setDir(QSettings::UserScope, "Database", userDb);
    setDir(QSettings::UserScope, "Backup", backup);          // without separator: one is added
    setDir(QSettings::UserScope, "Transfer", QString());     // empty: the default stays
    {
        TRegistry reg(HKEY_CURRENT_USER);
        ASSERT_TRUE(reg.OpenKey(RegistryDirectoriesKey, true));
        reg.WriteInteger("Logfiles", 5);                     // not a string: ignored
    }
    // The user value wins for Database, while Reports comes from the machine alone. An empty value
    // or a value that is not a string leaves the default in place.
    TConfigStatus cfg;
    EXPECT_EQ(cfg.DatabaseDir, userDb);
    EXPECT_EQ(cfg.ReportsDir, machineDb + "rep/");
    EXPECT_EQ(cfg.BackupDir, backup + "/");
    EXPECT_TRUE(cfg.TransferDir.endsWith("Velmora/Tolvex Hotel/2012/Transfer/"));
    EXPECT_TRUE(cfg.LogfilesDir.endsWith("Velmora/Tolvex Hotel/2012/Logs/"));
    // A folder read from the registry is created as well.
    EXPECT_TRUE(DirectoryExists(cfg.ReportsDir));
}

TEST_F(ConfigStatusTest, SettersStripQuotesAddSeparatorAndSave)
{
    TConfigStatus cfg;
    const QString target = testing_support::NewTempDir("set") + "/Neue Daten";
    // The quotes are removed, a separator is added, and the folder is created.
    cfg.SetDatabaseDir("\"" + target + "\"");
    EXPECT_EQ(cfg.DatabaseDir, target + "/");
    EXPECT_TRUE(DirectoryExists(target));
    cfg.SetBackupDir(target + "/bak/");
    EXPECT_EQ(cfg.BackupDir, target + "/bak/");
    cfg.SetReportsDir(target + "/rep");
    EXPECT_EQ(cfg.ReportsDir, target + "/rep/");

    // Each setter stores at once, so the values are readable while `cfg` still lives.
    TRegistry reg(HKEY_CURRENT_USER);
    ASSERT_TRUE(reg.OpenKeyReadOnly(RegistryDirectoriesKey));
    EXPECT_EQ(reg.ReadString("Database"), target + "/");
    EXPECT_EQ(reg.ReadString("Reports"), target + "/rep/");
}

TEST_F(ConfigStatusTest, BackupFlagsAndGridColour)
{
    TConfigStatus cfg;
    // Both flags are on by default, and the grid value has its default of 15198183.
    EXPECT_TRUE(cfg.GetBackupBeforeClose());
    EXPECT_TRUE(cfg.GetBackupShowHint());
    EXPECT_EQ(cfg.GetGridRowColor2(), 15198183);

    cfg.SetBackupBeforeClose(false);
    cfg.SetBackupShowHint(true);
    EXPECT_FALSE(cfg.GetBackupBeforeClose());
    EXPECT_TRUE(cfg.GetBackupShowHint());

    TRegistry reg(HKEY_CURRENT_USER);
    ASSERT_TRUE(reg.OpenKey(RegistrySettingsKey, true));
    // The flag is stored as the integer 1.
    EXPECT_EQ(reg.ReadInteger("BackupShowHint"), 1);
    // These writes bypass `cfg`, and the getters below see them, so every get reads the store
    // anew.
    reg.WriteInteger("BackupBeforeClose", 2);
    reg.WriteString("BackupShowHint", "1");
    reg.WriteString("GridRowColor2", "hell");
    EXPECT_FALSE(cfg.GetBackupBeforeClose());              // only 1 means on
    // A string stored where an integer is read throws.
    EXPECT_THROW(cfg.GetBackupShowHint(), ERegistryException);
    // A value that is not numeric gives the default.
    EXPECT_EQ(cfg.GetGridRowColor2(), 15198183);
    reg.WriteInteger("GridRowColor2", 0xFFEEDD);
    EXPECT_EQ(cfg.GetGridRowColor2(), 0xFFEEDD);
}

// A registry store on a full disk: every value is written before the disk fills up.
TEST_F(ConfigStatusTest, SettingsThatCannotBeSavedAreReportedAndTheOldFolderKept)
{
    // A small file system of 600k, skipped where mounting is not allowed.
    SmallDisk disk(QStringLiteral("600k"));
    if (!disk.Mounted())
        GTEST_SKIP() << "no right to mount a small file system";
    // User-scope settings now go to the small disk, and `restorePath` puts the path back on every
    // exit from the test.
    QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, disk.Dir());
    struct RestorePath {
        ~RestorePath()
        {
            QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope,
                               QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation));
        }
    } restorePath;
    {
        // This first object writes the values while there is still room, so the keys exist before
        // the disk fills.
        TConfigStatus cfg;
        cfg.SetBackupBeforeClose(true);
        cfg.SetBackupShowHint(true);
    }
    ASSERT_TRUE(disk.Fill());

    testing_support::ScriptedMessages messages;
    // One Ok answer is prepared for the error message at the object's end.
    messages.Answer(mrOk);
    {
        TConfigStatus cfg;
        const QString before = cfg.DatabaseDir;
        const QString target = testing_support::NewTempDir("neu") + "/";
        struct Case {
            const char* what;
            std::function<void()> change;
            const QString* member;
        } cases[] = {
            {"database", [&] { cfg.SetDatabaseDir(target); }, &cfg.DatabaseDir},
            {"backup", [&] { cfg.SetBackupDir(target); }, &cfg.BackupDir},
            {"reports", [&] { cfg.SetReportsDir(target); }, &cfg.ReportsDir},
            {"backup flag", [&] { cfg.SetBackupBeforeClose(false); }, nullptr},
            {"hint flag", [&] { cfg.SetBackupShowHint(false); }, nullptr},
        };
        // Each change must throw ERegistryException and leave its folder unchanged. The flags have
        // no member to compare.
        for (const Case& c : cases) {
            SCOPED_TRACE(c.what);
            const QString old = c.member ? *c.member : QString();
            try {
                c.change();
                ADD_FAILURE() << "a value that could not be saved was taken as saved";
            } catch (const ERegistryException& e) {
                EXPECT_TRUE(e.Message().contains("kann nicht geschrieben werden")) << e.Message().toStdString();
            }
            if (c.member) {
                EXPECT_EQ(*c.member, old);
            }
        }
        EXPECT_EQ(cfg.DatabaseDir, before);
        // The setters throw without showing a message.
        EXPECT_TRUE(messages.Shown().isEmpty());
    }
    // The object's end saves once more; that failure is shown, not thrown.
    ASSERT_EQ(messages.Shown().size(), 1);
    EXPECT_EQ(messages.Shown()[0].type, mtError);
    EXPECT_TRUE(messages.Shown()[0].text.startsWith("Fehler beim Setzen der Daten für 'Printersettings'"))
        << messages.Texts().join("|").toStdString();
}

TEST_F(ConfigStatusTest, ProductTexts)
{
    EXPECT_EQ(TConfigStatus::GetProductName(), "Tolvex Hotel Basic");
    EXPECT_EQ(TConfigStatus::GetProductTitle(), "Tolvex Hotel Basic " + TConfigStatus::GetProductVersion());
}

TEST(ShortDateFormat, TwoDigitYearsBecomeFourDigits)
{
    struct Case {
        // Two-digit years in either case become four digits, and formats with four digits or no
        // year stay as they are.
        const char* in;
        const char* out;
    } cases[] = {{"dd.MM.yy", "dd.MM.yyyy"}, {"dd.MM.yyyy", "dd.MM.yyyy"}, {"d. MMMM", "d. MMMM"},
                 {"yy-MM-dd", "yyyy-MM-dd"}, {"M/d/YY", "M/d/YYYY"}};
    for (const Case& c : cases)
        EXPECT_EQ(FixShortDateFormat(c.in), c.out) << c.in;
}

TEST(ModuleInit, FormatsAndMarkerSwitches)
{
    const QString exeDir = testing_support::NewTempDir("exe") + "/";
    // An existing vantrio.ini in the program folder turns VantrioMode on, while tessmorin.dat is
    // absent at start.
    QFile(exeDir + "vantrio.ini").open(QIODevice::WriteOnly);
    // The formats are set before the module starts. After it, the date has four year digits and
    // the long time format takes the short one's value.
    FormatSettings().ShortDateFormat = "dd.MM.yy";
    FormatSettings().ShortTimeFormat = "hh:nn";
    FormatSettings().LongTimeFormat = "hh:nn:ss";
    InitConfigStatusModule(exeDir);
    EXPECT_EQ(FormatSettings().ShortDateFormat, "dd.MM.yyyy");
    EXPECT_EQ(FormatSettings().LongTimeFormat, "hh:nn");
    EXPECT_TRUE(VantrioMode);
    EXPECT_FALSE(TessmorinEdition);
    QFile(exeDir + "tessmorin.dat").open(QIODevice::WriteOnly); // read once at start: no effect now
    EXPECT_FALSE(TessmorinEdition);
    // Starting the module sets the global CfgStatus, and ending it resets it to null.
    ASSERT_NE(CfgStatus, nullptr);
    DoneConfigStatusModule();
    EXPECT_EQ(CfgStatus, nullptr);
}
