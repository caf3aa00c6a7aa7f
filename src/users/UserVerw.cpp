#include "UserVerw.h"

#include "CapitalsValidator.h"
#include "Exceptions.h"
#include "CodePage1252.h"
#include "UserPassword.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>

#include <algorithm>
#include <cstring>

namespace {

// usr.usv: offsets of the fields of one record
constexpr int kUsrLogin = 0, kUsrName = 21, kUsrVorname = 62, kUsrPassword = 103, kUsrBemerkung = 124, kUsrLocked = 380;
// uri.usv
constexpr int kUriLogin = 0, kUriID = 21, kUriDescription = 62, kUriAllowed = 318;

const QString kAdmin = QStringLiteral("ADMIN");

QString withTrailingSlash(const QString& dir)
{
    QString d = QDir::fromNativeSeparators(dir);
    if (!d.endsWith(QLatin1Char('/')))
        d.append(QLatin1Char('/'));
    return d;
}

// A short string: length byte, then the characters; longer lengths are cut to the field.
QString readShort(const char* record, int offset, int maxLen)
{
    const int len = std::min(static_cast<int>(static_cast<unsigned char>(record[offset])), maxLen);
    return DecodeCp1252(QByteArray(record + offset + 1, len));
}

void writeShort(QByteArray& record, int offset, int maxLen, const QString& text)
{
    const QByteArray bytes = EncodeCp1252(text.left(maxLen));
    record[offset] = static_cast<char>(bytes.size());
    std::memcpy(record.data() + offset + 1, bytes.constData(), static_cast<size_t>(bytes.size()));
}

// The whole file; false when it cannot be opened or read.
bool readFile(const QString& path, QByteArray& data)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return false;
    data = file.readAll();
    return file.error() == QFileDevice::NoError;
}

[[noreturn]] void raiseWriteError(const QFileDevice& file)
{
    throw EInOutError(QStringLiteral("Die Benutzerdatei \"%1\" konnte nicht gespeichert werden.\n%2")
                          .arg(QDir::toNativeSeparators(file.fileName()), file.errorString()));
}

void writeWhole(QSaveFile& file, const QByteArray& data)
{
    if (!file.open(QIODevice::WriteOnly) || file.write(data) != data.size())
        raiseWriteError(file);
}

} // namespace

// ---- rights lists ----

TUserRight* TUserRights::Items(int index) const
{
    if (index < 0 || index >= Count())
        throw ERangeError(QStringLiteral("Listenindex überschreitet das Maximum (%1)").arg(index));
    return m_items[static_cast<size_t>(index)].get();
}

void TUserRights::Append(std::unique_ptr<TUserRight> right)
{
    m_items.push_back(std::move(right));
}

void TUserRights::Delete(int index)
{
    Items(index);
    m_items.erase(m_items.begin() + index);
}

void TUserRights::Clear()
{
    m_items.clear();
}

int TUserRights::IndexOf(const TUserRight* right) const
{
    for (size_t i = 0; i < m_items.size(); ++i)
        if (m_items[i].get() == right)
            return static_cast<int>(i);
    return -1;
}

void SortRightList(TUserRights& rights)
{
    std::stable_sort(rights.m_items.begin(), rights.m_items.end(),
                     [](const auto& a, const auto& b) { return CompareRightIDs(*a, *b) < 0; });
}

bool AddRight(TUserRights& rights, const QString& id, const QString& description, bool allowed)
{
    if (FindRight(rights, id))
        return false;
    auto right = std::make_unique<TUserRight>();
    right->ID = id.left(kMaxRightID);
    right->Description = description.left(kMaxRightDescription);
    right->Allowed = allowed;
    rights.Append(std::move(right));
    return true;
}

bool RemoveRight(TUserRights& rights, const QString& id)
{
    TUserRight* right = FindRight(rights, id);
    if (!right)
        return false;
    rights.Delete(rights.IndexOf(right));
    return true;
}

TUserRight* FindRight(const TUserRights& rights, const QString& id)
{
    for (const auto& right : rights)
        if (right->ID == id)
            return right.get();
    return nullptr;
}

bool IsRightAllowed(const TUserRights& rights, const QString& id)
{
    const TUserRight* right = FindRight(rights, id);
    return right ? right->Allowed : true;
}

int CompareRightIDs(const TUserRight& a, const TUserRight& b)
{
    // The code-page bytes, as the IDs are stored.
    const QByteArray x = EncodeCp1252(a.ID);
    const QByteArray y = EncodeCp1252(b.ID);
    const int n = static_cast<int>(std::min(x.size(), y.size()));
    for (int i = 0; i < n; ++i) {
        const int d = static_cast<unsigned char>(x[i]) - static_cast<unsigned char>(y[i]);
        if (d != 0)
            return d;
    }
    return static_cast<int>(x.size() - y.size());
}

// ---- users ----

bool TUser::HasRight(const QString& id) const
{
    return User == kAdmin || IsRightAllowed(Rights, id);
}

void TUser::SetPassword(const QString& clear)
{
    Password = userpassword::HashPassword(clear.left(kMaxUserPassword));
}

bool TUser::CheckPassword(const QString& typed) const
{
    return userpassword::VerifyPassword(Password, typed);
}

TUser* TUsers::Items(int index) const
{
    if (index < 0 || index >= Count())
        throw ERangeError(QStringLiteral("Listenindex überschreitet das Maximum (%1)").arg(index));
    return m_items[static_cast<size_t>(index)].get();
}

TUser* TUsers::FindUser(const QString& name) const
{
    for (const auto& user : m_items)
        if (user->User == name)
            return user.get();
    return nullptr;
}

bool TUsers::AddUser(std::unique_ptr<TUser>& user)
{
    if (!user || Exists(user->User))
        return false;
    m_items.push_back(std::move(user));
    return true;
}

bool TUsers::DeleteUser(const QString& name)
{
    const auto it = std::find_if(m_items.begin(), m_items.end(), [&](const auto& u) { return u->User == name; });
    if (it == m_items.end())
        return false;
    m_items.erase(it);
    return true;
}

bool TUsers::SetLocked(const QString& name, bool value)
{
    TUser* user = FindUser(name);
    if (!user)
        return false;
    user->Locked = value;
    return true;
}

bool TUsers::GetLocked(const QString& name) const
{
    const TUser* user = FindUser(name);
    return user && user->Locked;
}

void TUsers::Clear()
{
    m_items.clear();
    Rights.Clear();
}

// ---- user administration ----

bool TUserVerw::Load(const QString& dir)
{
    CurrentUser = nullptr;
    Users.Clear();
    Dir = withTrailingSlash(dir);
    Loaded = false;

    QByteArray data;
    if (!readFile(Dir + kUserFileName, data))
        return false;
    const qsizetype userRecords = data.size() / kUserRecordSize;
    for (qsizetype i = 0; i < userRecords; ++i) {
        const char* rec = data.constData() + i * kUserRecordSize;
        auto user = std::make_unique<TUser>();
        user->User = readShort(rec, kUsrLogin, kMaxUserLogin);
        user->Name = readShort(rec, kUsrName, kMaxUserName);
        user->Vorname = readShort(rec, kUsrVorname, kMaxUserVorname);
        user->Password = readShort(rec, kUsrPassword, kMaxUserPassword);
        user->Bemerkung = readShort(rec, kUsrBemerkung, kMaxUserBemerkung);
        user->Locked = rec[kUsrLocked] != 0;
        Users.AddUser(user); // a second record of the same login name is dropped
    }
    if (data.size() % kUserRecordSize != 0)
        return false;

    if (!readFile(Dir + kRightsFileName, data))
        return false;
    const qsizetype rightRecords = data.size() / kRightRecordSize;
    QString lastName;
    TUser* lastUser = nullptr;
    bool haveLast = false;
    for (qsizetype i = 0; i < rightRecords; ++i) {
        const char* rec = data.constData() + i * kRightRecordSize;
        const QString name = readShort(rec, kUriLogin, kMaxUserLogin);
        const QString id = readShort(rec, kUriID, kMaxRightID);
        const QString description = readShort(rec, kUriDescription, kMaxRightDescription);
        if (name.isEmpty()) {
            AddRight(Users.Rights, id, description, true); // master entries are always allowed
            continue;
        }
        if (!haveLast || name != lastName) {
            lastName = name;
            lastUser = Users.FindUser(name);
            haveLast = true;
        }
        if (lastUser)
            AddRight(lastUser->Rights, id, description, rec[kUriAllowed] != 0);
    }
    if (data.size() % kRightRecordSize != 0)
        return false;

    Loaded = true;
    return true;
}

bool TUserVerw::Save(const QString& dir)
{
    if (!Loaded)
        return false;
    const QString d = withTrailingSlash(dir);

    // Clear-text passwords of an older file are written as hashes from now on.
    for (const auto& user : Users)
        if (user->HasPassword() && !userpassword::IsPasswordHash(user->Password))
            user->SetPassword(user->Password);

    QByteArray usrData;
    QByteArray uriData;
    const auto appendRight = [&uriData](const QString& login, const TUserRight& right) {
        QByteArray rec(kRightRecordSize, '\0');
        writeShort(rec, kUriLogin, kMaxUserLogin, login);
        writeShort(rec, kUriID, kMaxRightID, right.ID);
        writeShort(rec, kUriDescription, kMaxRightDescription, right.Description);
        rec[kUriAllowed] = right.Allowed ? 1 : 0;
        uriData.append(rec);
    };
    for (const auto& right : Users.Rights)
        appendRight(QString(), *right);
    for (const auto& user : Users) {
        QByteArray rec(kUserRecordSize, '\0');
        writeShort(rec, kUsrLogin, kMaxUserLogin, user->User);
        writeShort(rec, kUsrName, kMaxUserName, user->Name);
        writeShort(rec, kUsrVorname, kMaxUserVorname, user->Vorname);
        writeShort(rec, kUsrPassword, kMaxUserPassword, user->Password);
        writeShort(rec, kUsrBemerkung, kMaxUserBemerkung, user->Bemerkung);
        rec[kUsrLocked] = user->Locked ? 1 : 0;
        usrData.append(rec);
        for (const auto& right : user->Rights)
            appendRight(user->User, *right);
    }

    // Both files go to temporary files first; only when both are written are
    // they renamed into place, so a failure leaves the old files whole.
    QSaveFile usrFile(d + kUserFileName);
    QSaveFile uriFile(d + kRightsFileName);
    writeWhole(usrFile, usrData);
    writeWhole(uriFile, uriData);
    if (!usrFile.commit())
        raiseWriteError(usrFile);
    if (!uriFile.commit())
        raiseWriteError(uriFile);
    return true;
}

void TUserVerw::Login(QWidget* owner)
{
    CurrentUser = ShowLoginDialog(owner, Users);
    if (CurrentUser)
        LoginTime = Now();
}

void TUserVerw::SortRights()
{
    SortRightList(Users.Rights);
}

bool TUserVerw::CreateInitialFiles(const QString& dir, const QString& adminPassword, QString* error)
{
    const auto fail = [error](const QString& text) {
        if (error)
            *error = text;
        return false;
    };
    const QString password = ToCapitals(adminPassword);
    if (password.size() < 4 || password.size() > kMaxUserPassword)
        return fail(QStringLiteral("Das Passwort muß mindestens 4 und darf höchstens %1 Zeichen lang sein.").arg(kMaxUserPassword));
    const QString d = withTrailingSlash(dir);
    if (!QFileInfo(d).isDir())
        return fail(QStringLiteral("Das Verzeichnis \"%1\" existiert nicht.").arg(QDir::toNativeSeparators(dir)));
    if (QFileInfo::exists(d + kUserFileName) || QFileInfo::exists(d + kRightsFileName))
        return fail(QStringLiteral("Im Verzeichnis \"%1\" gibt es bereits Benutzerdateien.").arg(QDir::toNativeSeparators(dir)));

    TUserVerw verw;
    verw.Loaded = true;
    verw.Dir = d;
    auto admin = std::make_unique<TUser>();
    admin->User = kAdmin;
    admin->Name = QStringLiteral("Administrator");
    admin->SetPassword(password);
    verw.Users.AddUser(admin);
    try {
        verw.Save(d);
    } catch (const Exception& e) {
        return fail(e.Message());
    }
    return true;
}
