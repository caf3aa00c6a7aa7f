// Loading and saving "usr.usv" and "uri.usv".
#include "UserFixtures.h"
#include "UserPassword.h"
#include "UserVerw.h"

#include "Exceptions.h"
#include "TestSupport.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFileInfo>

using namespace userfixtures;

namespace {

// Both names are appended after a slash, so dir is passed without a trailing one; Load stores it
// with the slash added (see the Dir check below).
QString UsrPath(const QString& dir) { return dir + QStringLiteral("/usr.usv"); }
QString UriPath(const QString& dir) { return dir + QStringLiteral("/uri.usv"); }

struct Fixture {
    QByteArray usr;
    QByteArray uri;
};

// Two users with umlauts and code-page characters of 0x80..0x9F, a master list
// and per-user rights; every password already in its hashed form.
Fixture ExactFixture()
{
    // A fixed salt makes the hash, and so the record bytes, the same on every run, which the
    // byte-for-byte comparison after saving needs.
    const QByteArray adminHash = userpassword::HashPasswordWithSalt(QStringLiteral("GEHEIM"), QStringLiteral("ab/.")).toLatin1();
    const QByteArray maierHash = userpassword::HashPasswordWithSalt(QStringLiteral("MÜLLER1"), QStringLiteral("Zz09")).toLatin1();
    Fixture f;
    // Each usr record is 21+41+41+21+256+1 = 381 bytes (login, name, first name, password, remark,
    // locked byte); the third user has no password at all.
    f.usr = UsrRecord("ADMIN", "Administrator", "", adminHash, "", 0)
        + UsrRecord("M\xDC" "LLER", "M\xFCller", "J\xF6rg", maierHash, "Kasse \x80 5, \x84" "Fr\xFChst\xFC" "ck\x93 \xDF", 1)
        + UsrRecord("EMPTY", "", "", "", "", 0);
    // Records with an empty login form the master list; the others belong to the named user, here
    // stored as 303 refused, then 204 allowed.
    f.uri = UriRecord("", "204", "Telefonanlagen (Karvell)...", 1)
        + UriRecord("", "303", "Buchungen \x96 \xC4nderung", 1)
        + UriRecord("M\xDC" "LLER", "303", "", 0)
        + UriRecord("M\xDC" "LLER", "204", "x", 1);
    return f;
}

QString WriteFixture(const Fixture& f)
{
    // Each call makes a new temporary folder, so tests never see each other's files.
    const QString dir = testing_support::NewTempDir(QStringLiteral("users"));
    WriteBytes(UsrPath(dir), f.usr);
    WriteBytes(UriPath(dir), f.uri);
    return dir;
}

} // namespace

TEST(UserFiles, LoadsEveryFieldAndSavesByteForByte)
{
    const Fixture f = ExactFixture();
    // 3 × 381 and 4 × 319 confirm the fixture builders, a uri record being 21+41+256+1 = 319
    // bytes.
    ASSERT_EQ(f.usr.size(), 3 * 381);
    ASSERT_EQ(f.uri.size(), 4 * 319);
    const QString dir = WriteFixture(f);

    TUserVerw verw;
    ASSERT_TRUE(verw.Load(dir));
    EXPECT_TRUE(verw.Loaded);
    // Load stores the folder with a trailing slash, and no user is logged in after a load.
    EXPECT_EQ(verw.Dir, dir + QLatin1Char('/'));
    EXPECT_EQ(verw.CurrentUser, nullptr);
    ASSERT_EQ(verw.Users.Count(), 3);

    const TUser* m = verw.Users[1];
    EXPECT_EQ(m->User, QStringLiteral("MÜLLER"));
    EXPECT_EQ(m->Name, QStringLiteral("Müller"));
    EXPECT_EQ(m->Vorname, QStringLiteral("Jörg"));
    // The remark's bytes in 0x80..0x9F must come back as the characters named here, which a plain
    // Latin-1 reading would turn into control characters.
    EXPECT_EQ(m->Bemerkung, QStringLiteral("Kasse € 5, „Frühstück“ ß"));
    EXPECT_TRUE(m->Locked);
    EXPECT_FALSE(verw.Users[0]->Locked);
    EXPECT_TRUE(m->CheckPassword(QStringLiteral("MÜLLER1")));

    ASSERT_EQ(verw.Users.Rights.Count(), 2);
    EXPECT_EQ(verw.Users.Rights[1]->Description, QStringLiteral("Buchungen – Änderung"));
    ASSERT_EQ(m->Rights.Count(), 2);
    // Per-user rights keep the file order, not a sorted one: 303 was stored before 204.
    EXPECT_EQ(m->Rights[0]->ID, QStringLiteral("303"));
    EXPECT_FALSE(m->Rights[0]->Allowed);
    EXPECT_TRUE(m->Rights[1]->Allowed);

    // Into a second folder and back into the first: the same bytes.
    const QString other = testing_support::NewTempDir(QStringLiteral("saved"));
    // Saving to another folder first shows the output depends only on the loaded data; saving over
    // the source then checks that existing files are replaced.
    EXPECT_TRUE(verw.Save(other));
    EXPECT_EQ(ReadBytes(UsrPath(other)), f.usr);
    EXPECT_EQ(ReadBytes(UriPath(other)), f.uri);
    EXPECT_TRUE(verw.Save(dir));
    EXPECT_EQ(ReadBytes(UsrPath(dir)), f.usr);
    EXPECT_EQ(ReadBytes(UriPath(dir)), f.uri);
    // usr.lck stays as the lock file; any other extra name, such as a temporary file of the save,
    // fails the test.
    EXPECT_EQ(QDir(dir).entryList(QDir::Files | QDir::Hidden), QStringList({"uri.usv", "usr.lck", "usr.usv"}))
        << "no temporary file is left behind";
}

TEST(UserFiles, LengthsAreCutToTheFieldAndTrailingBytesIgnored)
{
    // Length bytes beyond the field's maximum, garbage after the characters,
    // a locked byte of 7 and an allowed byte of 9.
    QByteArray login = Field(21, "ABCDEFGHIJKLMNOPQRSTUVWXYZ", 30);
    QByteArray name = Field(41, "Kurz");
    // Byte 10 lies past the 4 characters of "Kurz", inside the zero fill, so the loader must
    // ignore it.
    name[10] = 'X';
    // The login field keeps only 20 of its 26 letters while its length byte claims 30; the locked
    // byte of 7 loads as locked.
    const QByteArray usr = login + name + Field(41, "") + Field(21, "") + Field(256, "") + QByteArray(1, 7);
    const QByteArray uri = UriRecord("ABCDEFGHIJKLMNOPQRST", "303", "", 9);
    const QString dir = WriteFixture({usr, uri});

    TUserVerw verw;
    ASSERT_TRUE(verw.Load(dir));
    ASSERT_EQ(verw.Users.Count(), 1);
    const TUser* u = verw.Users[0];
    EXPECT_EQ(u->User, QStringLiteral("ABCDEFGHIJKLMNOPQRST"));
    EXPECT_EQ(u->Name, QStringLiteral("Kurz"));
    EXPECT_TRUE(u->Locked);
    ASSERT_EQ(u->Rights.Count(), 1);
    EXPECT_TRUE(u->Rights[0]->Allowed);

    ASSERT_TRUE(verw.Save(dir));
    const QByteArray saved = ReadBytes(UsrPath(dir));
    // Saving writes the cut login with length 20, zeros after every field's characters and the
    // locked byte as 1.
    EXPECT_EQ(saved, UsrRecord("ABCDEFGHIJKLMNOPQRST", "Kurz", "", "", "", 1)) << "a writer fills with zeros";
    EXPECT_EQ(ReadBytes(UriPath(dir)), UriRecord("ABCDEFGHIJKLMNOPQRST", "303", "", 1));
}

TEST(UserFiles, DuplicateLoginNamesKeepTheFirst)
{
    // The second MAIER is dropped even though its name and locked byte differ from the first.
    const QByteArray usr = UsrRecord("MAIER", "Erster", "", "", "", 0) + UsrRecord("MAIER", "Zweiter", "", "", "", 1)
        + UsrRecord("HUBER", "", "", "", "", 0);
    const QByteArray uri = UriRecord("MAIER", "303", "", 0) + UriRecord("HUBER", "303", "", 0)
        + UriRecord("MAIER", "304", "", 0);
    const QString dir = WriteFixture({usr, uri});

    TUserVerw verw;
    ASSERT_TRUE(verw.Load(dir));
    ASSERT_EQ(verw.Users.Count(), 2);
    EXPECT_EQ(verw.Users[0]->Name, QStringLiteral("Erster"));
    EXPECT_FALSE(verw.Users[0]->Locked);
    // MAIER's 304 comes after HUBER's record in the file, yet still joins the first MAIER.
    EXPECT_EQ(verw.Users[0]->Rights.Count(), 2) << "rights after another user's still find their user";

    ASSERT_TRUE(verw.Save(dir));
    EXPECT_EQ(ReadBytes(UsrPath(dir)), UsrRecord("MAIER", "Erster", "", "", "", 0) + UsrRecord("HUBER", "", "", "", "", 0));
    // The saved rights are grouped by user in user order, so MAIER's 304 moves ahead of HUBER's
    // 303.
    EXPECT_EQ(ReadBytes(UriPath(dir)),
              UriRecord("MAIER", "303", "", 0) + UriRecord("MAIER", "304", "", 0) + UriRecord("HUBER", "303", "", 0));
}

TEST(UserFiles, RightsRecordsAsLoaded)
{
    const QByteArray usr = UsrRecord("MAIER", "", "", "", "", 0);
    const QByteArray uri = UriRecord("", "204", "Telefon", 0)   // master stored as not allowed
        + UriRecord("", "204", "zweimal", 1)                    // same ID again: dropped
        + UriRecord("NIEMAND", "303", "", 0)                    // unknown user: skipped
        + UriRecord("MAIER", "303", "erste", 0)
        + UriRecord("MAIER", "303", "zweite", 1);               // same ID again: dropped
    const QString dir = WriteFixture({usr, uri});

    TUserVerw verw;
    ASSERT_TRUE(verw.Load(dir));
    ASSERT_EQ(verw.Users.Rights.Count(), 1);
    EXPECT_TRUE(verw.Users.Rights[0]->Allowed);
    EXPECT_EQ(verw.Users.Rights[0]->Description, QStringLiteral("Telefon"));
    const TUser* m = verw.Users.FindUser(QStringLiteral("MAIER"));
    ASSERT_EQ(m->Rights.Count(), 1);
    EXPECT_EQ(m->Rights[0]->Description, QStringLiteral("erste"));
    // A refused per-user record outweighs the master list, so HasRight is false.
    EXPECT_FALSE(m->HasRight(QStringLiteral("303")));
}

TEST(UserFiles, DamagedOrMissingFilesFailAndSaveWritesNothing)
{
    const QByteArray oneUser = UsrRecord("MAIER", "Maier", "", "", "", 0);
    const QByteArray oneRight = UriRecord("MAIER", "303", "", 0);
    struct Case {
        const char* what;
        QByteArray usr; // null: file missing
        QByteArray uri;
        int usersRead;
        int rightsRead;
    };
    // 380 bytes is one byte short of a record, so no user is read; a partial trailing record
    // counts as damage rather than being skipped.
    const Case cases[] = {
        {"usr.usv missing", QByteArray(), oneRight, 0, 0},
        {"usr.usv of 380 bytes", oneUser.left(380), oneRight, 0, 0},
        {"usr.usv ends inside its second record", oneUser + oneUser.left(100), oneRight, 1, 0},
        {"uri.usv missing", oneUser, QByteArray(), 1, 0},
        {"uri.usv ends inside its second record", oneUser, oneRight + oneRight.left(318), 1, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const QString dir = testing_support::NewTempDir(QStringLiteral("damaged"));
        if (!c.usr.isNull())
            WriteBytes(UsrPath(dir), c.usr);
        if (!c.uri.isNull())
            WriteBytes(UriPath(dir), c.uri);

        TUserVerw verw;
        // Every case fails the load and leaves Loaded false, while keeping the users and rights
        // read before the damage.
        EXPECT_FALSE(verw.Load(dir));
        EXPECT_FALSE(verw.Loaded);
        EXPECT_EQ(verw.Users.Count(), c.usersRead) << "what was read so far is kept";
        if (c.usersRead > 0) {
            EXPECT_EQ(verw.Users[0]->Rights.Count(), c.rightsRead);
        }

        // Save refuses after a failed load and touches neither file, so a damaged set is never
        // overwritten with what was read of it.
        EXPECT_FALSE(verw.Save(dir));
        EXPECT_EQ(QFileInfo::exists(UsrPath(dir)), !c.usr.isNull());
        EXPECT_EQ(QFileInfo::exists(UriPath(dir)), !c.uri.isNull());
        if (!c.usr.isNull()) {
            EXPECT_EQ(ReadBytes(UsrPath(dir)), c.usr);
        }
        if (!c.uri.isNull()) {
            EXPECT_EQ(ReadBytes(UriPath(dir)), c.uri);
        }
    }
}

TEST(UserFiles, EmptyUserFileLoadsWithoutUsers)
{
    // Zero-byte files, unlike missing ones, are a valid empty set.
    const QString dir = WriteFixture({QByteArray(""), QByteArray("")});
    TUserVerw verw;
    EXPECT_TRUE(verw.Load(dir));
    EXPECT_EQ(verw.Users.Count(), 0);
}

TEST(UserFiles, ClearTextPasswordIsHashedAtTheNextSave)
{
    // An older file may hold the password in clear text in its 21-byte field.
    const QString dir = WriteFixture({UsrRecord("MAIER", "Maier", "", "GEHEIM", "", 0), QByteArray("")});
    TUserVerw verw;
    ASSERT_TRUE(verw.Load(dir));
    EXPECT_TRUE(verw.Users[0]->CheckPassword(QStringLiteral("GEHEIM")));
    EXPECT_FALSE(verw.Users[0]->CheckPassword(QStringLiteral("GEHEIMX")));

    ASSERT_TRUE(verw.Save(dir));
    const QByteArray record = ReadBytes(UsrPath(dir));
    ASSERT_EQ(record.size(), 381);
    // The password field starts at 21+41+41 = 103 and holds a length byte plus 20 characters,
    // which a hash fills exactly.
    const QByteArray field = record.mid(103, 21);
    EXPECT_EQ(field[0], 20);
    EXPECT_TRUE(field.mid(1).startsWith("$1"));
    EXPECT_FALSE(record.contains("GEHEIM"));
    EXPECT_TRUE(userpassword::IsPasswordHash(QString::fromLatin1(field.mid(1))));

    TUserVerw again;
    ASSERT_TRUE(again.Load(dir));
    EXPECT_TRUE(again.Users[0]->CheckPassword(QStringLiteral("GEHEIM")));
    EXPECT_FALSE(again.Users[0]->CheckPassword(QStringLiteral("GEHEIMX")));
    ASSERT_TRUE(again.Save(dir));
    // Each HashPassword draws its own salt, so rehashing a stored hash would change these bytes.
    EXPECT_EQ(ReadBytes(UsrPath(dir)), record) << "a stored hash is kept as it is";
}

TEST(UserFiles, FailedSaveRaisesAndKeepsTheOldFiles)
{
    const Fixture f = ExactFixture();
    const QString dir = WriteFixture(f);
    TUserVerw verw;
    ASSERT_TRUE(verw.Load(dir));
    verw.Users[0]->Name = QStringLiteral("geändert");

    // uri.usv cannot be replaced: neither file may change.
    const QString blocked = WriteFixture(f);
    // A folder in place of uri.usv makes its replacement fail; usr.usv must still hold its old
    // bytes afterwards.
    QFile::remove(UriPath(blocked));
    QDir().mkdir(UriPath(blocked));
    try {
        verw.Save(blocked);
        ADD_FAILURE() << "no exception";
    } catch (const EInOutError& e) {
        // The German message text is part of what is checked.
        EXPECT_TRUE(e.Message().contains(QStringLiteral("konnten nicht gespeichert werden"))) << e.what();
    }
    EXPECT_EQ(ReadBytes(UsrPath(blocked)), f.usr);
    EXPECT_TRUE(QFileInfo(UriPath(blocked)).isDir());

    // A missing target folder also raises, and Save must not create it.
    EXPECT_THROW(verw.Save(dir + QStringLiteral("/fehlt")), EInOutError);
    EXPECT_FALSE(QFileInfo::exists(dir + QStringLiteral("/fehlt")));
}

TEST(UserFiles, InitialFilesHoldOnlyAdmin)
{
    const QString dir = testing_support::NewTempDir(QStringLiteral("initial"));
    QString error;
    // The password is given in small letters; the usr file gets one 381-byte record and uri.usv
    // stays empty.
    ASSERT_TRUE(TUserVerw::CreateInitialFiles(dir, QStringLiteral("geheim"), &error)) << error.toStdString();
    EXPECT_EQ(ReadBytes(UsrPath(dir)).size(), 381);
    EXPECT_EQ(ReadBytes(UriPath(dir)).size(), 0);
    EXPECT_FALSE(ReadBytes(UsrPath(dir)).contains("GEHEIM"));

    TUserVerw verw;
    ASSERT_TRUE(verw.Load(dir));
    ASSERT_EQ(verw.Users.Count(), 1);
    const TUser* admin = verw.Users[0];
    EXPECT_EQ(admin->User, QStringLiteral("ADMIN"));
    EXPECT_FALSE(admin->Locked);
    // Passes with capitals though "geheim" was given, so the stored password is in capitals.
    EXPECT_TRUE(admin->CheckPassword(QStringLiteral("GEHEIM"))) << "stored as the login edit types it";
    // ADMIN passes every right check, so 204 holds without any uri record.
    EXPECT_TRUE(admin->HasRight(QStringLiteral("204")));

    struct Refusal {
        const char* what;
        QString dir;
        QString password;
    };
    // A 3-character and a 21-character password are refused; 21 is more than the password field's
    // 20 characters.
    const Refusal refusals[] = {
        {"files exist", dir, QStringLiteral("geheim")},
        {"no such folder", dir + QStringLiteral("/fehlt"), QStringLiteral("geheim")},
        {"password too short", testing_support::NewTempDir(), QStringLiteral("abc")},
        {"password too long", testing_support::NewTempDir(), QString(21, QLatin1Char('A'))},
    };
    for (const Refusal& r : refusals) {
        SCOPED_TRACE(r.what);
        QString message;
        EXPECT_FALSE(TUserVerw::CreateInitialFiles(r.dir, r.password, &message));
        EXPECT_FALSE(message.isEmpty());
    }
    // The first files still load with the first password, so the "files exist" refusal did not
    // overwrite them.
    EXPECT_EQ(verw.Users.Count(), 1);
    TUserVerw unchanged;
    ASSERT_TRUE(unchanged.Load(dir));
    EXPECT_TRUE(unchanged.Users[0]->CheckPassword(QStringLiteral("GEHEIM")));
}
