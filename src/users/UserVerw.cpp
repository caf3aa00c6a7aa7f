/*
 * Keeps the program's users and rights in memory, converts them to and from the fixed-length
 * records of the two user files, and merges them with changes another workstation wrote in the
 * meantime. Load reads the pair under the lock into Users and keeps a deep copy and the raw bytes
 * as the base. Save and Refresh read the pair again; when its bytes differ from the base they run
 * a three-way merge of base, Users and the disk's users in which this side's changes win. After a
 * write or merge the base follows the files, and CurrentUser is looked up again by login name
 * because merged users are new objects.
 */
#include "UserVerw.h"

#include "Exceptions.h"
#include "CodePage1252.h"
#include "UserFileStore.h"
#include "UserPassword.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <algorithm>
#include <cstring>

namespace {

// usr.usv: offsets of the fields of one record
constexpr int kUsrLogin = 0, kUsrName = 21, kUsrVorname = 62, kUsrPassword = 103, kUsrBemerkung = 124, kUsrLocked = 380;
// uri.usv
constexpr int kUriLogin = 0, kUriID = 21, kUriDescription = 62, kUriAllowed = 318;

// Compared exactly, letter case included, by HasRight; CreateInitialFiles uses it as the login of
// the first user.
const QString kAdmin = QStringLiteral("ADMIN");

QString withTrailingSlash(const QString& dir)
{
    // Separators become '/', so Dir followed by a file name such as kUserFileName forms a path.
    QString d = QDir::fromNativeSeparators(dir);
    if (!d.endsWith(QLatin1Char('/')))
        d.append(QLatin1Char('/'));
    return d;
}

// A short string: length byte, then the characters; longer lengths are cut to the field.
QString readShort(const char* record, int offset, int maxLen)
{
    // The length byte is capped at maxLen, so a damaged byte of 200 in the login field reads just
    // 20 characters and never runs into the next field.
    const int len = std::min(static_cast<int>(static_cast<unsigned char>(record[offset])), maxLen);
    return DecodeCp1252(QByteArray(record + offset + 1, len));
}

void writeShort(QByteArray& record, int offset, int maxLen, const QString& text)
{
    // The record must be zero-filled beforehand (formatFiles creates it so), which leaves the
    // bytes after the text at zero.
    const QByteArray bytes = EncodeCp1252(text.left(maxLen));
    record[offset] = static_cast<char>(bytes.size());
    std::memcpy(record.data() + offset + 1, bytes.constData(), static_cast<size_t>(bytes.size()));
}

} // namespace

QString ToCapitals(const QString& text)
{
    QString result = text;
    for (QChar& c : result) {
        const QChar upper = c.toUpper();
        // QChar::toUpper of the micro sign gives the Greek capital mu, which Windows-1252 lacks,
        // so the micro sign is kept; a capital that the code page cannot hold is never stored.
        if (IsCp1252Encodable(QString(upper)))
            c = upper;
    }
    return result;
}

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
    // Range check: raises ERangeError before anything is erased.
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
    // Stable, so rights with equal IDs keep their relative order; friend access to m_items allows
    // sorting in place.
    std::stable_sort(rights.m_items.begin(), rights.m_items.end(),
                     [](const auto& a, const auto& b) { return CompareRightIDs(*a, *b) < 0; });
}

bool AddRight(TUserRights& rights, const QString& id, const QString& description, bool allowed)
{
    // An existing ID leaves the list unchanged; parseFiles, copyUser and the merges rely on this
    // to drop repeated entries.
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
    // IndexOf cannot return -1 here, since FindRight has just returned a member of this list.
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
    // An unrecorded right counts as allowed, so only a record with Allowed false denies.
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
    // When one ID is a prefix of the other, the shorter sorts first: "1" against "10" gives 1 - 2
    // = -1.
    return static_cast<int>(x.size() - y.size());
}

// ---- users ----

bool TUser::HasRight(const QString& id) const
{
    // ADMIN passes before any lookup, even when one of its own records denies the right.
    return User == kAdmin || IsRightAllowed(Rights, id);
}

void TUser::SetPassword(const QString& clear)
{
    // The password is cut before hashing, so only its first 20 characters count.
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
    // A null pointer or an existing login is rejected; the move happens only on success, so the
    // caller still owns a rejected user.
    if (!user || Exists(user->User))
        return false;
    m_items.push_back(std::move(user));
    return true;
}

bool TUsers::DeleteUser(const QString& name)
{
    // AddUser keeps login names unique, so the first match is the only one.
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
    // The master rights list is emptied too.
    Rights.Clear();
}

// ---- reading, writing and merging the files ----

namespace {

// The Load algorithm: every record into users; false on a missing file or one
// ending inside a record, keeping what was read so far.
bool parseFiles(const userfiles::TFilePair& files, TUsers& users)
{
    // Emptied first, so the parsed records replace the list instead of adding to it; on failure
    // the users read so far remain.
    users.Clear();
    if (!files.haveUsr)
        return false;
    const QByteArray& usr = files.usr;
    // Integer division skips a trailing partial record; the remainder check below then reports the
    // failure.
    const qsizetype userRecords = usr.size() / kUserRecordSize;
    for (qsizetype i = 0; i < userRecords; ++i) {
        const char* rec = usr.constData() + i * kUserRecordSize;
        auto user = std::make_unique<TUser>();
        user->User = readShort(rec, kUsrLogin, kMaxUserLogin);
        user->Name = readShort(rec, kUsrName, kMaxUserName);
        user->Vorname = readShort(rec, kUsrVorname, kMaxUserVorname);
        user->Password = readShort(rec, kUsrPassword, kMaxUserPassword);
        user->Bemerkung = readShort(rec, kUsrBemerkung, kMaxUserBemerkung);
        user->Locked = rec[kUsrLocked] != 0;
        users.AddUser(user); // a second record of the same login name is dropped
    }
    // The rights file is not parsed at all when the user file is damaged or the rights file is
    // missing.
    if (usr.size() % kUserRecordSize != 0 || !files.haveUri)
        return false;

    const QByteArray& uri = files.uri;
    const qsizetype rightRecords = uri.size() / kRightRecordSize;
    QString lastName;
    TUser* lastUser = nullptr;
    bool haveLast = false;
    for (qsizetype i = 0; i < rightRecords; ++i) {
        const char* rec = uri.constData() + i * kRightRecordSize;
        const QString name = readShort(rec, kUriLogin, kMaxUserLogin);
        const QString id = readShort(rec, kUriID, kMaxRightID);
        const QString description = readShort(rec, kUriDescription, kMaxRightDescription);
        // An empty login marks an entry of the master list; its stored allowed byte is ignored.
        if (name.isEmpty()) {
            AddRight(users.Rights, id, description, true); // master entries are always allowed
            continue;
        }
        // The lookup runs once for each run of records with the same login, which formatFiles
        // writes together.
        if (!haveLast || name != lastName) {
            lastName = name;
            lastUser = users.FindUser(name);
            haveLast = true;
        }
        // Rights of a login that has no user record are dropped; a repeated ID for one user is
        // dropped by AddRight.
        if (lastUser)
            AddRight(lastUser->Rights, id, description, rec[kUriAllowed] != 0);
    }
    // Rights from whole records stay in users even when this returns false.
    return uri.size() % kRightRecordSize == 0;
}

userfiles::TFilePair formatFiles(const TUsers& users)
{
    userfiles::TFilePair files;
    // Both files are marked present, so even an empty list is written as two files.
    files.haveUsr = files.haveUri = true;
    const auto appendRight = [&files](const QString& login, const TUserRight& right) {
        QByteArray rec(kRightRecordSize, '\0');
        writeShort(rec, kUriLogin, kMaxUserLogin, login);
        writeShort(rec, kUriID, kMaxRightID, right.ID);
        writeShort(rec, kUriDescription, kMaxRightDescription, right.Description);
        rec[kUriAllowed] = right.Allowed ? 1 : 0;
        files.uri.append(rec);
    };
    // Master rights come first, then each user's record, followed in uri.usv by that user's
    // rights; that grouping keeps the name lookup in parseFiles to one per user.
    for (const auto& right : users.Rights)
        appendRight(QString(), *right);
    for (const auto& user : users) {
        QByteArray rec(kUserRecordSize, '\0');
        writeShort(rec, kUsrLogin, kMaxUserLogin, user->User);
        writeShort(rec, kUsrName, kMaxUserName, user->Name);
        writeShort(rec, kUsrVorname, kMaxUserVorname, user->Vorname);
        writeShort(rec, kUsrPassword, kMaxUserPassword, user->Password);
        writeShort(rec, kUsrBemerkung, kMaxUserBemerkung, user->Bemerkung);
        rec[kUsrLocked] = user->Locked ? 1 : 0;
        files.usr.append(rec);
        for (const auto& right : user->Rights)
            appendRight(user->User, *right);
    }
    return files;
}

bool sameRight(const TUserRight& a, const TUserRight& b)
{
    return a.ID == b.ID && a.Description == b.Description && a.Allowed == b.Allowed;
}

// Order matters: the same rights in another order count as different.
bool sameRights(const TUserRights& a, const TUserRights& b)
{
    if (a.Count() != b.Count())
        return false;
    for (int i = 0; i < a.Count(); ++i)
        if (!sameRight(*a[i], *b[i]))
            return false;
    return true;
}

bool sameUser(const TUser& a, const TUser& b)
{
    return a.User == b.User && a.Name == b.Name && a.Vorname == b.Vorname && a.Password == b.Password
        && a.Bemerkung == b.Bemerkung && a.Locked == b.Locked && sameRights(a.Rights, b.Rights);
}

QString rightKey(const TUserRight& right) { return right.ID; }
QString userKey(const TUser& user) { return user.User; }

template <typename List, typename KeyFn>
auto findKeyed(const List& list, const QString& key, KeyFn keyOf) -> decltype(list.Items(0))
{
    for (const auto& item : list)
        if (keyOf(*item) == key)
            return item.get();
    return nullptr;
}

// Three-way merge of two keyed lists against their common base: ours in our
// order, then what only theirs has. An item removed on one side stays removed
// unless the other side changed it; an item on both sides goes to both(base,
// ours, theirs); add takes each item of the result.
template <typename List, typename KeyFn, typename SameFn, typename BothFn, typename AddFn>
void mergeKeyed(const List& base, const List& ours, const List& theirs, KeyFn keyOf, SameFn same, BothFn both, AddFn add)
{
    for (const auto& o : ours) {
        const auto* b = findKeyed(base, keyOf(*o), keyOf);
        const auto* t = findKeyed(theirs, keyOf(*o), keyOf);
        // Example: an item that is in base and ours but deleted in theirs is dropped when ours
        // left it as in base, and kept when ours changed it.
        if (!t) {
            if (!b || !same(*o, *b))
                add(*o); // new here, or changed here while removed there
        } else if (!b) {
            add(*o); // added on both sides: this side's
        } else {
            both(*b, *o, *t);
        }
    }
    for (const auto& t : theirs) {
        // Items that ours has were handled above; a theirs-only item that is also in base is kept
        // just when theirs changed it.
        if (findKeyed(ours, keyOf(*t), keyOf))
            continue;
        const auto* b = findKeyed(base, keyOf(*t), keyOf);
        if (!b || !same(*t, *b))
            add(*t); // added there, or changed there while removed here
    }
}

void mergeRights(const TUserRights& base, const TUserRights& ours, const TUserRights& theirs, TUserRights& out)
{
    const auto add = [&out](const TUserRight& r) { AddRight(out, r.ID, r.Description, r.Allowed); };
    // A right present on all three sides is merged whole, not field by field: ours when it differs
    // from base, otherwise theirs; additions go through AddRight, so repeats are dropped.
    mergeKeyed(base, ours, theirs, rightKey, sameRight,
               [&](const TUserRight& b, const TUserRight& o, const TUserRight& t) { add(sameRight(o, b) ? t : o); },
               add);
}

std::unique_ptr<TUser> copyUser(const TUser& from)
{
    // TUser cannot be copied, so a new one is built field by field, with every right re-added.
    auto user = std::make_unique<TUser>();
    user->User = from.User;
    user->Name = from.Name;
    user->Vorname = from.Vorname;
    user->Password = from.Password;
    user->Bemerkung = from.Bemerkung;
    user->Locked = from.Locked;
    for (const auto& right : from.Rights)
        AddRight(user->Rights, right->ID, right->Description, right->Allowed);
    return user;
}

void copyUsers(const TUsers& from, TUsers& to)
{
    // The target is cleared first, master list included, so it ends up a deep copy instead of a
    // union.
    to.Clear();
    for (const auto& right : from.Rights)
        AddRight(to.Rights, right->ID, right->Description, right->Allowed);
    for (const auto& user : from) {
        auto copy = copyUser(*user);
        to.AddUser(copy);
    }
}

// Field by field: what ours changed against the base, otherwise theirs.
std::unique_ptr<TUser> mergeUser(const TUser& b, const TUser& o, const TUser& t)
{
    // Example: base Name "A", ours "A", theirs "B" gives "B"; ours "C" gives "C" whatever theirs
    // holds.
    const auto pick = [](const auto& base, const auto& ours, const auto& theirs) { return ours != base ? ours : theirs; };
    auto user = std::make_unique<TUser>();
    // All three sides have the same login, since mergeKeyed matched them by it.
    user->User = o.User;
    user->Name = pick(b.Name, o.Name, t.Name);
    user->Vorname = pick(b.Vorname, o.Vorname, t.Vorname);
    user->Password = pick(b.Password, o.Password, t.Password);
    user->Bemerkung = pick(b.Bemerkung, o.Bemerkung, t.Bemerkung);
    user->Locked = pick(b.Locked, o.Locked, t.Locked);
    mergeRights(b.Rights, o.Rights, t.Rights, user->Rights);
    return user;
}

bool sortedRights(const TUserRights& rights)
{
    // Non-decreasing by CompareRightIDs; equal neighbours count as sorted.
    for (int i = 1; i < rights.Count(); ++i)
        if (CompareRightIDs(*rights[i - 1], *rights[i]) > 0)
            return false;
    return true;
}

void mergeUsers(const TUsers& base, const TUsers& ours, const TUsers& theirs, TUsers& out)
{
    mergeRights(base.Rights, ours.Rights, theirs.Rights, out.Rights);
    // A master list both sides keep sorted stays sorted.
    if (sortedRights(ours.Rights) && sortedRights(theirs.Rights))
        SortRightList(out.Rights);
    // Users kept from one side are deep-copied; users on all three sides go through mergeUser
    // instead.
    const auto add = [&out](const TUser& u) {
        auto copy = copyUser(u);
        out.AddUser(copy);
    };
    mergeKeyed(base, ours, theirs, userKey, sameUser,
               [&out](const TUser& b, const TUser& o, const TUser& t) {
                   auto merged = mergeUser(b, o, t);
                   out.AddUser(merged);
               },
               add);
}

bool sameFolder(const QString& a, const QString& b)
{
    // Compared as absolute paths, so a relative spelling of Dir counts as the same folder.
    return QDir(a).absolutePath() == QDir(b).absolutePath();
}

} // namespace

// ---- user administration ----

bool TUserVerw::Load(const QString& dir)
{
    // Everything is reset first, so any failure below leaves Loaded false, nobody logged in and no
    // base.
    CurrentUser = nullptr;
    Users.Clear();
    m_base.Clear();
    m_baseUsr.clear();
    m_baseUri.clear();
    Dir = withTrailingSlash(dir);
    Loaded = false;

    userfiles::TFilePair files;
    try {
        // The lock lives inside the try block and is released before parsing; a lock timeout or
        // read error raises EInOutError, which ends in false.
        userfiles::TUserFileLock lock(Dir, LockTimeoutMs);
        userfiles::Recover(Dir);
        files = userfiles::ReadPair(Dir);
    } catch (const EInOutError&) {
        return false;
    }
    // A failed parse keeps the partial Users but sets no base, and Save refuses while Loaded is
    // false.
    if (!parseFiles(files, Users))
        return false;
    // The raw bytes detect a change with one comparison; the deep copy is the base of a merge.
    copyUsers(Users, m_base);
    m_baseUsr = files.usr;
    m_baseUri = files.uri;
    Loaded = true;
    return true;
}

void TUserVerw::mergeFromDisk(const QByteArray& usr, const QByteArray& uri, TUsers& theirs)
{
    // copyUsers below replaces every TUser, so CurrentUser would point at a freed object; the
    // login name is kept to find its replacement.
    const QString current = CurrentUser ? CurrentUser->User : QString();
    TUsers merged;
    mergeUsers(m_base, Users, theirs, merged);
    copyUsers(merged, Users);
    // The disk's state becomes the base, so afterwards Users differs from the base only by this
    // side's unsaved changes.
    copyUsers(theirs, m_base);
    m_baseUsr = usr;
    m_baseUri = uri;
    // Null when the merge removed the logged-in user.
    CurrentUser = current.isEmpty() ? nullptr : Users.FindUser(current);
}

bool TUserVerw::Save(const QString& dir)
{
    // Reset first, so a refused or failed save never reports an earlier merge.
    m_saveMerged = false;
    if (!Loaded)
        return false;
    const QString d = withTrailingSlash(dir);
    // The loaded folder alone has a base to merge against; a save to another folder overwrites its
    // files with Users and leaves the base as it was.
    const bool home = sameFolder(d, Dir);

    // Outside any try: a lock timeout, a failed recovery or a failed write raises EInOutError to
    // the caller. The lock is held through the read, merge and write, so no other workstation
    // writes in between.
    userfiles::TUserFileLock lock(d, LockTimeoutMs);
    userfiles::Recover(d);
    if (home) {
        const userfiles::TFilePair disk = userfiles::ReadPair(d);
        TUsers theirs;
        // Damaged or missing files carry no change to keep: this side's users replace them.
        if ((disk.usr != m_baseUsr || disk.uri != m_baseUri) && parseFiles(disk, theirs)) {
            // The disk's bytes become the base inside mergeFromDisk.
            mergeFromDisk(disk.usr, disk.uri, theirs);
            m_saveMerged = true;
        }
    }

    // Clear-text passwords of an older file are written as hashes from now on.
    for (const auto& user : Users)
        if (user->HasPassword() && !userpassword::IsPasswordHash(user->Password))
            user->SetPassword(user->Password);

    // Formatted after the hashing loop, so the files receive hashes instead of clear text.
    const userfiles::TFilePair files = formatFiles(Users);
    userfiles::WritePair(d, files);
    // The pair just written to Dir becomes the base, so the next Save or Refresh merges only later
    // changes by others.
    if (home) {
        copyUsers(Users, m_base);
        m_baseUsr = files.usr;
        m_baseUri = files.uri;
    }
    return true;
}

bool TUserVerw::Refresh()
{
    if (!Loaded)
        return false;
    userfiles::TFilePair disk;
    {
        // The lock covers just Recover and the read; the merge runs after it is released.
        userfiles::TUserFileLock lock(Dir, LockTimeoutMs);
        userfiles::Recover(Dir);
        disk = userfiles::ReadPair(Dir);
    }
    TUsers theirs;
    // Equal bytes mean nobody else wrote; damaged or missing files are ignored and Users is kept
    // as it is.
    if ((disk.usr == m_baseUsr && disk.uri == m_baseUri) || !parseFiles(disk, theirs))
        return false;
    mergeFromDisk(disk.usr, disk.uri, theirs);
    return true;
}

void TUserVerw::HashClearTextPassword(TUser& user)
{
    // An empty password or one that is already hashed needs no save.
    if (!user.HasPassword() || userpassword::IsPasswordHash(user.Password))
        return;
    user.SetPassword(user.Password);
    // Save may merge changes from the disk first, and an EInOutError it raises reaches the caller.
    Save(Dir);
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
    // Converted before the checks, so the length and code-page tests see the text as it will be
    // stored.
    const QString password = ToCapitals(adminPassword);
    if (password.size() < 4 || password.size() > kMaxUserPassword)
        return fail(QStringLiteral("Das Passwort muß mindestens 4 und darf höchstens %1 Zeichen lang sein.").arg(kMaxUserPassword));
    if (!IsCp1252Encodable(password))
        return fail(QStringLiteral("Das Passwort darf nur Zeichen des westeuropäischen Zeichensatzes (Windows-1252) enthalten."));
    const QString d = withTrailingSlash(dir);
    if (!QFileInfo(d).isDir())
        return fail(QStringLiteral("Das Verzeichnis \"%1\" existiert nicht.").arg(QDir::toNativeSeparators(dir)));
    if (QFileInfo::exists(d + kUserFileName) || QFileInfo::exists(d + kRightsFileName))
        return fail(QStringLiteral("Im Verzeichnis \"%1\" gibt es bereits Benutzerdateien.").arg(QDir::toNativeSeparators(dir)));

    TUserVerw verw;
    // A fresh object with Loaded set and Dir at the target, so Save treats the target as its home
    // folder; parseFiles refuses a missing user file, so no merge takes place.
    verw.Loaded = true;
    verw.Dir = d;
    auto admin = std::make_unique<TUser>();
    admin->User = kAdmin;
    admin->Name = QStringLiteral("Administrator");
    // SetPassword stores a hash here, so the clear-text loop in Save leaves the admin unchanged.
    admin->SetPassword(password);
    verw.Users.AddUser(admin);
    try {
        verw.Save(d);
    } catch (const Exception& e) {
        return fail(e.Message());
    }
    return true;
}
