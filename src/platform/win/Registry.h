#pragma once
// Registry store over QSettings. HKEY_CURRENT_USER is the user scope (read and
// write), HKEY_LOCAL_MACHINE the system scope (only read). Keys below
// "\Software\Velmora\Tolvex Hotel\" become groups of the application's settings.
// Values keep their type: strings as written, integers as "dword:xxxxxxxx".
#include <QString>
#include <QStringList>
#include <functional>
#include <memory>

class QSettings;

enum TRootKey { HKEY_CURRENT_USER, HKEY_LOCAL_MACHINE };

class TRegistry {
public:
    explicit TRegistry(TRootKey root = HKEY_CURRENT_USER);
    ~TRegistry();
    TRegistry(const TRegistry&) = delete;
    TRegistry& operator=(const TRegistry&) = delete;

    TRootKey RootKey() const { return m_root; }
    void SetRootKey(TRootKey root);

    // Opens a key; with CanCreate a missing key is created (user scope only).
    bool OpenKey(const QString& key, bool canCreate);
    bool OpenKeyReadOnly(const QString& key);
    void CloseKey();
    bool KeyExists(const QString& key);
    QString CurrentPath() const { return m_currentPath; }

    bool ValueExists(const QString& name) const;
    bool DeleteValue(const QString& name);
    QStringList GetValueNames() const;
    QStringList GetKeyNames() const;

    enum class DataType { None, String, Integer };
    DataType GetDataType(const QString& name) const;

    // Writes reach the store's file at once; a store that cannot be written
    // (full disk, no access) raises ERegistryException with a German message
    // and keeps the value it had.

    // A missing value reads as ""; a value of another type raises ERegistryException.
    QString ReadString(const QString& name) const;
    // A missing value or one of another type raises ERegistryException.
    int ReadInteger(const QString& name) const;
    bool ReadBool(const QString& name) const { return ReadInteger(name) != 0; }
    void WriteString(const QString& name, const QString& value);
    void WriteInteger(const QString& name, int value);
    void WriteBool(const QString& name, bool value) { WriteInteger(name, value ? 1 : 0); }

    // The settings group a registry key path maps to ("2012/Directories").
    static QString GroupOfKey(const QString& keyPath);

private:
    QSettings& settings() const;
    QString fullName(const QString& name) const;
    void requireOpen() const;
    // Writes the pending change to the file; on failure undo takes it back in
    // memory (so no later sync writes it) and ERegistryException is raised.
    void commit(const QString& name, const std::function<void(QSettings&)>& undo);

    TRootKey m_root;
    mutable std::unique_ptr<QSettings> m_settings;
    QString m_currentPath; // group of the open key
    bool m_open = false;
    bool m_readOnly = false;
};

// The organisation and application name the settings live under.
void SetRegistryApplication(const QString& organisation, const QString& application);
// The registry key path prefix that maps to the application's settings root.
QString RegistryApplicationKey(); // "Software\Velmora\Tolvex Hotel"
