/*
 * Maps a registry-style key and value API onto QSettings in the native format. The root key picks
 * user or system scope, a key path under RegistryApplicationKey() becomes a settings group, and
 * each value is stored under "<group>/<name>". OpenKey or OpenKeyReadOnly must succeed before
 * reads and writes, which then reach the store through settings(); that method builds the store
 * lazily and rebuilds it after an error. Every write ends in commit(), which syncs at once and, on
 * failure, puts the old value back and raises ERegistryException. Integers are stored as tagged
 * hex text, and a string that could be mistaken for a tag gets a tag of its own.
 */
#include "Registry.h"
#include "Exceptions.h"

#include <QDir>
#include <QSettings>

namespace {

// Function-local static, so the name is set on first use; SetRegistryApplication overwrites it,
// and settings() reads it each time it builds a store.
QString& orgName()
{
    static QString name = QStringLiteral("Velmora");
    return name;
}

QString& appName()
{
    static QString name = QStringLiteral("Tolvex Hotel");
    return name;
}

// Tags that keep the value type in a text store: kDwordPrefix marks an integer, and kStringPrefix
// protects a string that itself begins with a tag.
const QString kDwordPrefix = QStringLiteral("dword:");
const QString kStringPrefix = QStringLiteral("sz:");

// Turns a registry path into a settings group: backslashes become '/', and leading and trailing
// separators are removed, so "\A\B\" becomes "A/B". Doubled separators inside the path stay.
QString normaliseKey(const QString& key)
{
    QString k = key;
    k.replace(QLatin1Char('\\'), QLatin1Char('/'));
    while (k.startsWith(QLatin1Char('/')))
        k.remove(0, 1);
    while (k.endsWith(QLatin1Char('/')))
        k.chop(1);
    return k;
}

// Takes a value back to what it was before a failed write.
std::function<void(QSettings&)> restoring(const QString& key, const QVariant& before)
{
    // Captures the key and the old value by copy, so the undo still works after the caller's
    // locals are gone; an invalid old value means the name did not exist, so the undo removes it.
    return [key, before](QSettings& s) {
        if (before.isValid())
            s.setValue(key, before);
        else
            s.remove(key);
    };
}

} // namespace

// Takes effect for stores built afterwards; a store that settings() already holds keeps the names
// it was built with.
void SetRegistryApplication(const QString& organisation, const QString& application)
{
    orgName() = organisation;
    appName() = application;
}

QString RegistryApplicationKey()
{
    // Joined with backslashes, in the way registry paths are written:
    // "Software\<organisation>\<application>".
    return QStringLiteral("Software\\") + orgName() + QLatin1Char('\\') + appName();
}

// Strips the application prefix case-insensitively:
// "\Software\<organisation>\<application>\2012\Directories" gives "2012/Directories", the prefix
// alone gives "" (the settings root), and a path outside the prefix comes back whole, normalised.
QString TRegistry::GroupOfKey(const QString& keyPath)
{
    const QString key = normaliseKey(keyPath);
    const QString prefix = normaliseKey(RegistryApplicationKey());
    if (key.compare(prefix, Qt::CaseInsensitive) == 0)
        return QString();
    if (key.startsWith(prefix + QLatin1Char('/'), Qt::CaseInsensitive))
        return key.mid(prefix.size() + 1);
    return key;
}

TRegistry::TRegistry(TRootKey root) : m_root(root) {}

TRegistry::~TRegistry() = default;

// Closing first syncs the old store; dropping the store makes the next settings() build one for
// the new scope.
void TRegistry::SetRootKey(TRootKey root)
{
    CloseKey();
    m_root = root;
    m_settings.reset();
}

// Builds the store lazily and syncs it on every call, so reads also see what other processes have
// written. The mutable member lets const readers create or replace the store.
QSettings& TRegistry::settings() const
{
    if (m_settings) {
        m_settings->sync();
        // A store's error status stays with it: a fresh one, so that the next write tells its own result.
        if (m_settings->status() != QSettings::NoError)
            m_settings.reset();
    }
    if (!m_settings) {
        // Only HKEY_CURRENT_USER maps to the user scope; every other root uses the system scope.
        const auto scope = m_root == HKEY_CURRENT_USER ? QSettings::UserScope : QSettings::SystemScope;
        m_settings = std::make_unique<QSettings>(QSettings::NativeFormat, scope, orgName(), appName());
        // The user's store never falls back to the machine-wide one: each root is its own.
        m_settings->setFallbacksEnabled(false);
    }
    return *m_settings;
}

// A leading backslash, or no current path, makes key absolute, and GroupOfKey maps it; otherwise
// key is taken below the current path. A key exists when its group holds any value or subgroup,
// and the root group (empty) always exists.
bool TRegistry::KeyExists(const QString& key)
{
    const QString group = key.startsWith(QLatin1Char('\\')) || m_currentPath.isEmpty()
        ? GroupOfKey(key) : m_currentPath + QLatin1Char('/') + normaliseKey(key);
    if (group.isEmpty())
        return true;
    QSettings& s = settings();
    s.beginGroup(group);
    const bool exists = !s.childKeys().isEmpty() || !s.childGroups().isEmpty();
    s.endGroup();
    return exists;
}

// The new group is worked out first, relative to the open key unless key starts with a backslash
// or no key is open. The state is then cleared, so that KeyExists below resolves the absolute path
// instead of nesting it a second time; on failure the previous key stays open.
bool TRegistry::OpenKey(const QString& key, bool canCreate)
{
    const QString group = (key.startsWith(QLatin1Char('\\')) || !m_open) ? GroupOfKey(key)
                                                                          : m_currentPath + QLatin1Char('/') + normaliseKey(key);
    const QString previous = m_currentPath;
    const bool wasOpen = m_open;
    m_currentPath = QString();
    m_open = false;
    // A missing key can be opened only for creation, only in the user scope and only with a
    // writable store. Nothing is written here: the group appears once a value is written below it.
    if (!KeyExists(QLatin1Char('\\') + RegistryApplicationKey() + QLatin1Char('\\') + group)) {
        if (!canCreate || m_root != HKEY_CURRENT_USER || !settings().isWritable()) {
            m_currentPath = previous;
            m_open = wasOpen;
            return false;
        }
    }
    m_currentPath = group;
    m_open = true;
    // Keys of the machine root always open read-only, whatever canCreate says.
    m_readOnly = m_root != HKEY_CURRENT_USER;
    return true;
}

bool TRegistry::OpenKeyReadOnly(const QString& key)
{
    if (!OpenKey(key, false))
        return false;
    // Set after OpenKey succeeds, so a user-scope key also refuses writes; on failure the key open
    // before and its read-only flag are kept.
    m_readOnly = true;
    return true;
}

// Syncs pending changes but keeps the store, so reopening a key needs no new store.
void TRegistry::CloseKey()
{
    if (m_settings)
        m_settings->sync();
    m_open = false;
    m_currentPath.clear();
}

// The empty group is the settings root, where a name stands alone with no leading '/'.
QString TRegistry::fullName(const QString& name) const
{
    return m_currentPath.isEmpty() ? name : m_currentPath + QLatin1Char('/') + name;
}

void TRegistry::requireOpen() const
{
    if (!m_open)
        throw ERegistryException(QStringLiteral("Kein Registrierungsschlüssel geöffnet"));
}

// Unlike the read methods, this never throws: a closed key simply has no values.
bool TRegistry::ValueExists(const QString& name) const
{
    if (!m_open)
        return false;
    return settings().contains(fullName(name));
}

// Returns false instead of throwing when the key is closed or read-only, or when the value is
// missing. The old value is kept so that commit can put it back if the removal cannot be written.
bool TRegistry::DeleteValue(const QString& name)
{
    if (!m_open || m_readOnly || !ValueExists(name))
        return false;
    QSettings& s = settings();
    const QVariant before = s.value(fullName(name));
    s.remove(fullName(name));
    commit(name, restoring(fullName(name), before));
    return true;
}

// Lists only the direct children of the open group: childKeys here gives values, and childGroups
// in GetKeyNames gives subkeys. beginGroup and endGroup must pair so that the store's group stack
// is left as it was found.
QStringList TRegistry::GetValueNames() const
{
    if (!m_open)
        return {};
    QSettings& s = settings();
    s.beginGroup(m_currentPath);
    const QStringList names = s.childKeys();
    s.endGroup();
    return names;
}

QStringList TRegistry::GetKeyNames() const
{
    if (!m_open)
        return {};
    QSettings& s = settings();
    s.beginGroup(m_currentPath);
    const QStringList names = s.childGroups();
    s.endGroup();
    return names;
}

// Tagged text "dword:..." is an integer. Other text or bytes is a string, "sz:"-tagged text
// included, and a native int type is an integer. Anything else, and a missing value, is None.
TRegistry::DataType TRegistry::GetDataType(const QString& name) const
{
    if (!ValueExists(name))
        return DataType::None;
    const QVariant v = settings().value(fullName(name));
    if (v.typeId() == QMetaType::QString && v.toString().startsWith(kDwordPrefix))
        return DataType::Integer;
    if (v.typeId() == QMetaType::QString || v.typeId() == QMetaType::QByteArray)
        return DataType::String;
    if (v.typeId() == QMetaType::Int || v.typeId() == QMetaType::LongLong)
        return DataType::Integer;
    return DataType::None;
}

// An integer, and a value that exists but has type None, both fall through to the exception; only
// a missing value reads as "". One "sz:" tag is removed, which undoes the tag WriteString adds.
QString TRegistry::ReadString(const QString& name) const
{
    requireOpen();
    switch (GetDataType(name)) {
    case DataType::None:
        if (ValueExists(name))
            break;
        return QString();
    case DataType::String: {
        QString text = settings().value(fullName(name)).toString();
        if (text.startsWith(kStringPrefix))
            text.remove(0, kStringPrefix.size());
        return text;
    }
    case DataType::Integer:
        break;
    }
    throw ERegistryException(QStringLiteral("Ungültiger Datentyp für '%1'").arg(name));
}

// Tagged text holds eight hex digits: "dword:ffffffff" parses to 4294967295 and casts back to -1.
// Text that fails to parse throws, as a missing value does.
int TRegistry::ReadInteger(const QString& name) const
{
    requireOpen();
    if (GetDataType(name) == DataType::Integer) {
        const QVariant v = settings().value(fullName(name));
        if (v.typeId() != QMetaType::QString)
            return v.toInt();
        bool ok = false;
        const uint value = v.toString().mid(kDwordPrefix.size()).toUInt(&ok, 16);
        if (ok)
            return static_cast<int>(value);
    }
    throw ERegistryException(QStringLiteral("Ungültiger Datentyp für '%1'").arg(name));
}

// Expects m_settings to hold the store the change was just made in; every caller reaches that
// store through settings() first.
void TRegistry::commit(const QString& name, const std::function<void(QSettings&)>& undo)
{
    QSettings& s = *m_settings;
    s.sync();
    if (s.status() == QSettings::NoError)
        return;
    const QString file = QDir::toNativeSeparators(s.fileName());
    // The undo runs before the store is dropped, so the change is taken back in that same store.
    undo(s);
    m_settings.reset(); // a fresh store for the next call: the failure stays with this one
    throw ERegistryException(QStringLiteral("Fehler beim Setzen der Daten für '%1': die Datei \"%2\" kann nicht "
                                            "geschrieben werden (kein Zugriff oder kein freier Speicherplatz).")
                                 .arg(name, file));
}

void TRegistry::WriteString(const QString& name, const QString& value)
{
    requireOpen();
    if (m_readOnly)
        throw ERegistryException(QStringLiteral("Fehler beim Setzen der Daten für '%1'").arg(name));
    // Only values that start with a tag get the string tag: "dword:5" is stored as "sz:dword:5"
    // and reads back as "dword:5", while "abc" is stored unchanged.
    const bool needsTag = value.startsWith(kDwordPrefix) || value.startsWith(kStringPrefix);
    QSettings& s = settings();
    const QVariant before = s.value(fullName(name));
    s.setValue(fullName(name), needsTag ? kStringPrefix + value : value);
    commit(name, restoring(fullName(name), before));
}

void TRegistry::WriteInteger(const QString& name, int value)
{
    requireOpen();
    if (m_readOnly)
        throw ERegistryException(QStringLiteral("Fehler beim Setzen der Daten für '%1'").arg(name));
    QSettings& s = settings();
    const QVariant before = s.value(fullName(name));
    // Stored as eight lower-case hex digits of the unsigned bit pattern: 255 becomes
    // "dword:000000ff" and -1 becomes "dword:ffffffff".
    s.setValue(fullName(name), kDwordPrefix + QStringLiteral("%1").arg(static_cast<uint>(value), 8, 16, QLatin1Char('0')));
    commit(name, restoring(fullName(name), before));
}
