#pragma once
// The program's own users and their rights, kept in two files of fixed-length
// records in the data directory ("usr.usv", "uri.usv"), the login and the
// logged-in user. A right is a short text, in practice the decimal Tag of a
// menu entry or control; the user "ADMIN" has every right, and a right that
// is not recorded for a user counts as allowed.
#include "DateTime.h"

#include <QString>

#include <memory>
#include <vector>

class QWidget;

class TUserRight {
public:
    QString ID;          // at most 40 characters
    QString Description; // at most 255 characters
    bool Allowed = true;
};

// Ordered list of rights; owns them.
class TUserRights {
public:
    int Count() const { return static_cast<int>(m_items.size()); }
    TUserRight* Items(int index) const; // raises ERangeError out of range
    TUserRight* operator[](int index) const { return Items(index); }
    void Append(std::unique_ptr<TUserRight> right);
    void Delete(int index); // removes and frees
    void Clear();
    int IndexOf(const TUserRight* right) const; // -1 when not in the list

    auto begin() const { return m_items.begin(); }
    auto end() const { return m_items.end(); }

private:
    friend void SortRightList(TUserRights& rights);
    std::vector<std::unique_ptr<TUserRight>> m_items;
};

// Maximum lengths of the fields of the user files.
constexpr int kMaxUserLogin = 20;
constexpr int kMaxUserName = 40;
constexpr int kMaxUserVorname = 40;
constexpr int kMaxUserPassword = 20;
constexpr int kMaxUserBemerkung = 255;
constexpr int kMaxRightID = 40;
constexpr int kMaxRightDescription = 255;

class TUser {
public:
    TUser() = default;
    TUser(const TUser&) = delete;
    TUser& operator=(const TUser&) = delete;

    QString User;      // login name, at most 20 characters
    QString Name;      // at most 40 characters
    QString Vorname;   // at most 40 characters
    // Stored form of the password: a salted hash (see UserPassword.h) or, read
    // from an older file, the clear text until the next save hashes it. Never
    // shown; set it with SetPassword and compare with CheckPassword.
    QString Password;
    QString Bemerkung; // at most 255 characters
    bool Locked = false;
    TUserRights Rights; // this user's own rights

    // True for "ADMIN"; otherwise IsRightAllowed on the own rights.
    bool HasRight(const QString& id) const;
    // Stores a new password (cut to 20 characters) as a hash.
    void SetPassword(const QString& clear);
    bool CheckPassword(const QString& typed) const;
    bool HasPassword() const { return !Password.isEmpty(); }
};

// Ordered list of users (owned) with the master list of every known right.
class TUsers {
public:
    int Count() const { return static_cast<int>(m_items.size()); }
    TUser* Items(int index) const; // raises ERangeError out of range
    TUser* operator[](int index) const { return Items(index); }
    auto begin() const { return m_items.begin(); }
    auto end() const { return m_items.end(); }

    // First user whose login name equals name exactly; null when none.
    TUser* FindUser(const QString& name) const;
    bool Exists(const QString& name) const { return FindUser(name) != nullptr; }
    // Appends and takes the user; false when the login name exists (the caller keeps it).
    bool AddUser(std::unique_ptr<TUser>& user);
    // Removes and frees the user; false when there is none.
    bool DeleteUser(const QString& name);
    bool SetLocked(const QString& name, bool value);
    bool GetLocked(const QString& name) const; // false for a name not in the list
    void Clear();

    TUserRights Rights; // master list of all rights known to the program

private:
    std::vector<std::unique_ptr<TUser>> m_items;
};

// Rights lists.
// Appends a right (ID cut to 40, Description to 255); false, changing nothing, when the ID is there.
bool AddRight(TUserRights& rights, const QString& id, const QString& description, bool allowed);
bool RemoveRight(TUserRights& rights, const QString& id);
TUserRight* FindRight(const TUserRights& rights, const QString& id); // letter case counts
bool IsRightAllowed(const TUserRights& rights, const QString& id);   // true when not recorded
// Orders by ID, character codes compared one by one: <0, 0, >0.
int CompareRightIDs(const TUserRight& a, const TUserRight& b);

class TUserVerw {
public:
    TUserVerw() = default;
    TUserVerw(const TUserVerw&) = delete;
    TUserVerw& operator=(const TUserVerw&) = delete;

    TUsers Users;
    TUser* CurrentUser = nullptr; // the logged-in user, one of Users; not owned
    TDateTime LoginTime = 0;      // of the last successful login
    bool Loaded = false;
    QString Dir;                  // folder of the loaded user files, with a trailing '/'
    // How long a load or save waits while another workstation holds the user files' lock.
    int LockTimeoutMs = 10000;

    // Reads both files of dir under the lock, after finishing or discarding an
    // interrupted save; false on a missing file, one ending inside a record or
    // a lock that stays taken, keeping what was read so far. Nobody is logged
    // in afterwards.
    bool Load(const QString& dir);
    // Writes both files of dir under the lock: false without touching them when
    // nothing was loaded. When another workstation changed the files of Dir
    // since they were read here, both sides' changes are merged first (what
    // this side changed wins) and SaveMerged() tells so. Clear-text passwords
    // of an older file are hashed. A failure raises EInOutError with a German
    // message and leaves the old pair of files whole.
    bool Save(const QString& dir);
    bool SaveMerged() const { return m_saveMerged; }
    // Reads the files of Dir again when another workstation changed them since
    // they were read or written here, keeping what this side changed and has
    // not saved yet; true when they had changed. Raises EInOutError when the
    // files cannot be read.
    bool Refresh();
    // After a successful login: replaces a clear-text password of an older
    // file by its hash and saves at once.
    void HashClearTextPassword(TUser& user);

    // Login and EditUsers run dialogs: they are defined with the dialogs
    // (library hotel_users_ui), so that this library links no widgets.

    // Runs the login dialog; the user who logged in (or null) becomes CurrentUser.
    void Login(QWidget* owner);
    void Logout() { CurrentUser = nullptr; }
    // The user administration dialog, after reading the files again when
    // another workstation changed them (which it says); saves to Dir
    // afterwards when saveAfter. A logged-in user whom the dialog deleted is
    // logged out.
    void EditUsers(QWidget* owner, bool saveAfter);
    // Sorts the master list by CompareRightIDs.
    void SortRights();

    // Writes the user files of a new data directory: the one user "ADMIN"
    // with the given password (at least 4 and at most 20 characters, stored in
    // capitals as the login edit types them) and no rights records; ADMIN has
    // every right by its name. Refuses when either file exists already.
    // False with a German text in *error on failure.
    static bool CreateInitialFiles(const QString& dir, const QString& adminPassword, QString* error);

private:
    // Takes theirs (the files as they are now) into Users, keeping what this
    // side changed against the base; theirs becomes the base.
    void mergeFromDisk(const QByteArray& usr, const QByteArray& uri, TUsers& theirs);

    TUsers m_base;        // the files of Dir as last read or written here
    QByteArray m_baseUsr; // their bytes
    QByteArray m_baseUri;
    bool m_saveMerged = false;
};

// Capitals, one character for one, where the code page has them; a sharp s
// or a micro sign stays as it is. Login names and passwords are typed so.
QString ToCapitals(const QString& text);

// File names and record sizes.
inline const QString kUserFileName = QStringLiteral("usr.usv");
inline const QString kRightsFileName = QStringLiteral("uri.usv");
constexpr int kUserRecordSize = 381;
constexpr int kRightRecordSize = 319;
