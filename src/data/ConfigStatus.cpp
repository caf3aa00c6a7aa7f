/*
 * Holds the program's folder settings in one TConfigStatus, created by InitConfigStatusModule as
 * the global CfgStatus and destroyed by DoneConfigStatusModule. Construction computes defaults
 * from Windows special folders and the program folder. Registry values under the Directories key
 * then override eight of them, machine-wide first and per-user last. The destructor and each
 * folder setter write those eight back to the user's key. Flag and colour settings are read from
 * or written to the registry on each call, not cached. The module also adjusts the global date and
 * time formats and sets two switches from marker files.
 */
#include "ConfigStatus.h"
#include "AppStorage.h"
#include "Dialogs.h"
#include "Paths.h"
#include "Registry.h"
#include "ShellFolders.h"
#include "VersionInfo.h"
#include "SysUtils.h"

#include <QDir>

const QString RegistryBaseKey = QStringLiteral("\\Software\\Velmora\\Tolvex Hotel\\2012\\");
const QString RegistryDirectoriesKey = RegistryBaseKey + QStringLiteral("Directories\\");
const QString RegistrySettingsKey = RegistryBaseKey + QStringLiteral("Settings\\");
const QString RegistryFormsKey = RegistryBaseKey + QStringLiteral("Forms\\");

TConfigStatus* CfgStatus = nullptr;
bool TessmorinEdition = false;
bool VantrioMode = false;

namespace {

const QString kCompanyPath = QStringLiteral("Velmora/Tolvex Hotel/2012/");

// The eight directory values in their registry order.
struct DirValue {
    const char* name;
    // A pointer to member, so one table drives both reading and writing of the eight values
    // through this->*member.
    QString TConfigStatus::*member;
};
// TempDir, ExeDir, RootDir, HelpDir, ReportTemplatesDir and IniFileName are absent here, so the
// registry neither overrides nor stores them.
const DirValue kDirValues[] = {
    {"Printersettings", &TConfigStatus::PrinterSettingsDir},
    {"Settings", &TConfigStatus::SettingsDir},
    {"Database", &TConfigStatus::DatabaseDir},
    {"Backup", &TConfigStatus::BackupDir},
    {"Reports", &TConfigStatus::ReportsDir},
    {"Transfer", &TConfigStatus::TransferDir},
    {"Logfiles", &TConfigStatus::LogfilesDir},
    {"Documents", &TConfigStatus::DocumentsDir},
};

} // namespace

TConfigStatus::TConfigStatus(const QString& exeDir)
    : Registry(std::make_unique<TRegistry>(HKEY_CURRENT_USER)),
      FormStorage(std::make_unique<TAppStorage>(RegistryFormsKey)),
      m_exeDirOverride(exeDir)
{
    LoadDirectories();
}

TConfigStatus::~TConfigStatus()
{
    try {
        // Writes the current eight folders at each destruction. Values that came from the machine
        // key therefore end up stored under the user key.
        SaveDirectories();
    } catch (const std::exception& e) {
        // no exception may leave a destructor: the failure is shown instead
        HandleApplicationException(e);
    }
}

void TConfigStatus::readOverrides(TRegistry& reg)
{
    // A missing key leaves every default in place.
    if (!reg.OpenKeyReadOnly(RegistryDirectoriesKey))
        return;
    for (const DirValue& value : kDirValues) {
        const QString name = QString::fromLatin1(value.name);
        // Values of another registry type are ignored, not converted.
        if (reg.GetDataType(name) != TRegistry::DataType::String)
            continue;
        const QString dir = reg.ReadString(name);
        // An empty value keeps the default; a value without its separator gets one,
        // so that file names are never glued onto folder names.
        if (dir.isEmpty())
            continue;
        this->*value.member = IncludeTrailingPathDelimiter(dir);
    }
    reg.CloseKey();
}

void TConfigStatus::LoadDirectories()
{
    const QString appData = GetSpecialFolderPath(CSIDL_APPDATA);
    const QString commonData = GetSpecialFolderPath(CSIDL_COMMON_APPDATA);
    const QString documents = GetSpecialFolderPath(CSIDL_PERSONAL);

    PrinterSettingsDir = IncludeTrailingPathDelimiter(PathJoin(appData, kCompanyPath + QStringLiteral("Printers/")));
    SettingsDir = IncludeTrailingPathDelimiter(PathJoin(appData, kCompanyPath + QStringLiteral("Settings/")));
    TempDir = IncludeTrailingPathDelimiter(PathJoin(appData, kCompanyPath + QStringLiteral("Temp/")));

    ExeDir = IncludeTrailingPathDelimiter(m_exeDirOverride.isEmpty() ? ProgramDir() : m_exeDirOverride);

    DatabaseDir = DefaultDatabaseDir();
    BackupDir = IncludeTrailingPathDelimiter(PathJoin(commonData, kCompanyPath + QStringLiteral("Backup/")));
    ReportsDir = IncludeTrailingPathDelimiter(PathJoin(commonData, kCompanyPath + QStringLiteral("Reports/1/DE/")));
    TransferDir = IncludeTrailingPathDelimiter(PathJoin(commonData, kCompanyPath + QStringLiteral("Transfer/")));
    LogfilesDir = IncludeTrailingPathDelimiter(PathJoin(commonData, kCompanyPath + QStringLiteral("Logs/")));
    DocumentsDir = IncludeTrailingPathDelimiter(PathJoin(documents, QStringLiteral("Tolvex Hotel/")));

    // The parent of the program folder, resolved by ExpandFileName: e.g. ExeDir ".../App/bin/"
    // gives ".../App/". HelpDir and ReportTemplatesDir build on it.
    RootDir = IncludeTrailingPathDelimiter(ExpandFileName(PathJoin(ExeDir, QStringLiteral(".."))));
    HelpDir = RootDir + QStringLiteral("Help/");
    ReportTemplatesDir = RootDir + QStringLiteral("Resources/Reports/DE/");

    {
        // The machine key is read first and the user key second, so a user value wins over a
        // machine value of the same name.
        TRegistry machine(HKEY_LOCAL_MACHINE);
        readOverrides(machine);
        TRegistry user(HKEY_CURRENT_USER);
        readOverrides(user);
    }

    // Created after the overrides, so the folders actually in use are the ones made. DatabaseDir,
    // ExeDir and the folders under RootDir are not created here.
    for (const QString* dir : {&PrinterSettingsDir, &SettingsDir, &TempDir, &BackupDir, &ReportsDir, &TransferDir,
                               &LogfilesDir, &DocumentsDir})
        ForceDirectories(*dir);

    IniFileName = PathJoin(PathJoin(commonData, kCompanyPath), QStringLiteral("Hotel.ini"));
}

QString TConfigStatus::DefaultDatabaseDir()
{
    return IncludeTrailingPathDelimiter(
        PathJoin(GetSpecialFolderPath(CSIDL_COMMON_APPDATA), kCompanyPath + QStringLiteral("Data/")));
}

void TConfigStatus::SaveDirectories()
{
    TRegistry reg(HKEY_CURRENT_USER);
    // Opening with true creates the key. If even that fails, the method returns without writing
    // anything.
    if (!reg.OpenKey(RegistryDirectoriesKey, true))
        return;
    // A value that cannot be written raises the registry's German message; the
    // store keeps what it had for that value.
    for (const DirValue& value : kDirValues)
        reg.WriteString(QString::fromLatin1(value.name), this->*value.member);
    reg.CloseKey();
}

QString TConfigStatus::prepareDir(const QString& dir)
{
    // Quotes first, so that the separator lands inside the path and not after a quote.
    const QString result = IncludeTrailingPathDelimiter(RemoveQuotes(dir.trimmed()));
    ForceDirectories(result);
    return result;
}

void TConfigStatus::setDir(QString TConfigStatus::*member, const QString& dir)
{
    // The old value is kept so that a failed save can restore it. The folder prepareDir created is
    // left in place.
    const QString old = this->*member;
    this->*member = prepareDir(dir);
    try {
        SaveDirectories();
    } catch (...) {
        // not saved: the program goes on with the folder the registry still names
        this->*member = old;
        throw;
    }
}

void TConfigStatus::SetDatabaseDir(const QString& dir)
{
    setDir(&TConfigStatus::DatabaseDir, dir);
}

void TConfigStatus::SetBackupDir(const QString& dir)
{
    setDir(&TConfigStatus::BackupDir, dir);
}

void TConfigStatus::SetReportsDir(const QString& dir)
{
    setDir(&TConfigStatus::ReportsDir, dir);
}

bool TConfigStatus::getSettingsFlag(const QString& name)
{
    TRegistry reg(HKEY_CURRENT_USER);
    if (!reg.OpenKeyReadOnly(RegistrySettingsKey))
        return true;
    if (!reg.ValueExists(name))
        return true;
    // A missing key or value reads as true, so both backup flags default to on. Any stored number
    // other than 1 reads as false.
    return reg.ReadInteger(name) == 1; // a value of another type raises the registry's error
}

void TConfigStatus::setSettingsFlag(const QString& name, bool value)
{
    TRegistry reg(HKEY_CURRENT_USER);
    if (!reg.OpenKey(RegistrySettingsKey, true))
        return;
    reg.WriteInteger(name, value ? 1 : 0); // a failed write raises the registry's German message
}

bool TConfigStatus::GetBackupBeforeClose()
{
    return getSettingsFlag(QStringLiteral("BackupBeforeClose"));
}

bool TConfigStatus::GetBackupShowHint()
{
    return getSettingsFlag(QStringLiteral("BackupShowHint"));
}

void TConfigStatus::SetBackupBeforeClose(bool value)
{
    setSettingsFlag(QStringLiteral("BackupBeforeClose"), value);
}

void TConfigStatus::SetBackupShowHint(bool value)
{
    setSettingsFlag(QStringLiteral("BackupShowHint"), value);
}

int TConfigStatus::GetGridRowColor2()
{
    constexpr int kDefault = 15198183; // light grey E7E7E7
    TRegistry reg(HKEY_CURRENT_USER);
    if (!reg.OpenKeyReadOnly(RegistrySettingsKey) || !reg.ValueExists(QStringLiteral("GridRowColor2")))
        return kDefault;
    // Unlike getSettingsFlag, a read failure here falls back to the default instead of raising.
    try {
        return reg.ReadInteger(QStringLiteral("GridRowColor2"));
    } catch (...) {
        return kDefault;
    }
}

QString TConfigStatus::GetProductName()
{
    return GetVersionInfoString(ProgramFilePath(), 6);
}

QString TConfigStatus::GetProductVersion()
{
    return GetVersionInfoString(ProgramFilePath(), 7);
}

QString TConfigStatus::GetProductTitle()
{
    // Name and version joined by one space.
    return Format(QStringLiteral("%s %s"), {GetProductName(), GetProductVersion()});
}

QString FixShortDateFormat(const QString& format)
{
    // A format that already has a four-digit year, in any case, is returned unchanged.
    if (format.contains(QLatin1String("yyyy"), Qt::CaseInsensitive))
        return format;
    const int pos = format.indexOf(QLatin1String("yy"), 0, Qt::CaseInsensitive);
    if (pos < 0)
        return format;
    QString result = format;
    // Doubles the first "yy" in place and keeps its case, e.g. "dd.MM.yy" becomes "dd.MM.yyyy".
    result.insert(pos, format.mid(pos, 2));
    return result;
}

void InitConfigStatusModule(const QString& exeDir)
{
    RegisterProgramVersionInfo();
    // CfgStatus must exist before the marker checks below, which read its ExeDir.
    CfgStatus = new TConfigStatus(exeDir);
    FormatSettings().ShortDateFormat = FixShortDateFormat(FormatSettings().ShortDateFormat);
    // The long time format is made equal to the short one.
    FormatSettings().LongTimeFormat = FormatSettings().ShortTimeFormat;
    // Only the presence of each marker file in the program folder counts, not its content.
    TessmorinEdition = FileExists(CfgStatus->ExeDir + QStringLiteral("tessmorin.dat"));
    VantrioMode = FileExists(CfgStatus->ExeDir + QStringLiteral("vantrio.ini"));
}

void DoneConfigStatusModule()
{
    // Deleting runs the destructor, which saves the folders. Clearing the pointer makes a second
    // call delete nothing.
    delete CfgStatus;
    CfgStatus = nullptr;
}
