#pragma once
// Where things live: the program's directories from defaults and the registry,
// the per-user settings, window placement storage and the version texts.
#include <QString>
#include <memory>

class QWidget;
class TAppStorage;
class TFormStorage;
class TRegistry;

extern const QString RegistryBaseKey;        // the program's key below Software
extern const QString RegistryDirectoriesKey; // the "Directories" subkey
extern const QString RegistrySettingsKey;    // the "Settings" subkey
extern const QString RegistryFormsKey;       // the "Forms" subkey

class TConfigStatus {
public:
    // exeDir replaces the program file's folder (tests); empty takes the real one.
    explicit TConfigStatus(const QString& exeDir = QString());
    ~TConfigStatus();
    TConfigStatus(const TConfigStatus&) = delete;
    TConfigStatus& operator=(const TConfigStatus&) = delete;

    std::unique_ptr<TRegistry> Registry;
    QString PrinterSettingsDir;
    QString SettingsDir;
    QString TempDir;
    QString ExeDir;
    QString DatabaseDir;
    QString BackupDir;
    QString ReportsDir;
    QString TransferDir;
    QString LogfilesDir;
    QString RootDir;
    QString HelpDir;
    QString ReportTemplatesDir;
    QString DocumentsDir;
    QString IniFileName;
    std::unique_ptr<TAppStorage> FormStorage;

    void LoadDirectories();
    // The data directory of a workstation whose folder was never chosen.
    static QString DefaultDatabaseDir();
    // Raises ERegistryException when a value cannot be written.
    void SaveDirectories();
    // Each raises ERegistryException and keeps the folder it had when the value cannot be saved.
    void SetDatabaseDir(const QString& dir);
    void SetBackupDir(const QString& dir);
    void SetReportsDir(const QString& dir);

    // For windows: inline, so that the widget-free data library does not link the form routines.
    QWidget* AttachFormStorage(QWidget* form, TFormStorage* storage);

    bool GetBackupBeforeClose();
    bool GetBackupShowHint();
    // Raise ERegistryException when the value cannot be written.
    void SetBackupBeforeClose(bool value);
    void SetBackupShowHint(bool value);
    int GetGridRowColor2();

    static QString GetProductName();
    static QString GetProductVersion();
    static QString GetProductTitle();

private:
    QString prepareDir(const QString& dir);
    void setDir(QString TConfigStatus::*member, const QString& dir);
    void readOverrides(TRegistry& reg);
    bool getSettingsFlag(const QString& name);
    void setSettingsFlag(const QString& name, bool value);
    QString m_exeDirOverride;
};

QWidget* AssignFormStorage(QWidget* form, TFormStorage* formStorage, TAppStorage* appStorage);

inline QWidget* TConfigStatus::AttachFormStorage(QWidget* form, TFormStorage* storage)
{
    return AssignFormStorage(form, storage, FormStorage.get());
}

extern TConfigStatus* CfgStatus;
extern bool TessmorinEdition;
extern bool VantrioMode;

// A short date format with "yy" but without "yyyy" gets a four-digit year.
QString FixShortDateFormat(const QString& format);
// Module initialisation before any window: CfgStatus, date and time formats, marker switches.
void InitConfigStatusModule(const QString& exeDir = QString());
// Destroys CfgStatus, which writes the directory values one last time.
void DoneConfigStatusModule();
