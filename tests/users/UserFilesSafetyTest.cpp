// The user files lose nothing: full disks, failing steps, crashes at any point
// of a save and several workstations saving at once.
#include "UserFileStore.h"
#include "SystemErrors.h"
#include "UserFixtures.h"
#include "UserPassword.h"
#include "UserVerw.h"

#include "Exceptions.h"
#include "SmallDisk.h"
#include "TestSupport.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>

#include <cerrno>
#include <string>
#include <vector>
#include <sys/stat.h>

using namespace userfixtures;

namespace {

// The folder after a clean save or load holds just the pair and the lock file usr.lck. QDir sorts
// entries by name by default, so this list must stay in that order for the comparisons to match.
const QStringList kCleanFolder = {"uri.usv", "usr.lck", "usr.usv"};

// Both users get the same hash of GEHEIM under the fixed salt. OldPairKept compares files against
// a fresh call, so it relies on the same salt giving the same bytes on every call.
QByteArray OldUsr()
{
    const QByteArray hash = userpassword::HashPasswordWithSalt(QStringLiteral("GEHEIM"), QStringLiteral("ab/.")).toLatin1();
    return UsrRecord("ADMIN", "Administrator", "", hash, "", 0) + UsrRecord("MAIER", "Maier", "Eva", hash, "", 0);
}

// The records with an empty first field form the master list (204 and 303, the last field 1).
// MAIER's record for 303 has 0, and the registration test later expects him still not to have 303.
QByteArray OldUri()
{
    return UriRecord("", "204", "Telefon", 1) + UriRecord("", "303", "Buchungen", 1) + UriRecord("MAIER", "303", "", 0);
}

// Returns the folder so a call can wrap NewTempDir and seed a new folder in one expression.
QString WriteOldPair(const QString& dir)
{
    WriteBytes(dir + QStringLiteral("/usr.usv"), OldUsr());
    WriteBytes(dir + QStringLiteral("/uri.usv"), OldUri());
    return dir;
}

QStringList FolderFiles(const QString& dir)
{
    // Hidden and system files are listed too, so a leftover temporary or note file with an unusual
    // name still shows up in the comparison with kCleanFolder.
    return QDir(dir).entryList(QDir::Files | QDir::Hidden | QDir::System);
}

// Compares bytes, not parsed users, so even a rewrite with equal content but different layout
// counts as a change.
bool OldPairKept(const QString& dir)
{
    return ReadBytes(dir + QStringLiteral("/usr.usv")) == OldUsr() && ReadBytes(dir + QStringLiteral("/uri.usv")) == OldUri();
}

// Installs a step hook for one scope and clears it with an empty hook on destruction. A failed
// assertion or exception therefore cannot leave the hook failing later saves or loads. The hook
// gets the step name and path and returns an errno to inject, or 0.
class HookGuard {
public:
    explicit HookGuard(userfiles::TStepHook hook) { userfiles::SetStepHook(std::move(hook)); }
    ~HookGuard() { userfiles::SetStepHook({}); }
};

} // namespace

TEST(UserFilesSafety, FullDiskKeepsTheOldFilesAndSaysSo)
{
    // The small file system lets Fill take every free block, so the save meets a real ENOSPC
    // rather than an injected one.
    SmallDisk disk(QStringLiteral("600k"));
    if (!disk.Mounted())
        GTEST_SKIP() << "no right to mount a small file system; the failing steps are tested through the seam";
    const QString dir = disk.Dir() + QStringLiteral("/daten");
    ASSERT_TRUE(QDir().mkpath(dir));
    WriteOldPair(dir);

    TUserVerw verw;
    ASSERT_TRUE(verw.Load(dir));
    AddRight(verw.Users.Rights, QStringLiteral("101"), QStringLiteral("Neue Buchung"), true); // as the rights registration does
    // The new right gives Save something to write, and filling only after Load lets the load
    // itself succeed.
    ASSERT_TRUE(disk.Fill());
    try {
        verw.Save(dir);
        ADD_FAILURE() << "a save on a full disk reported success";
    } catch (const EInOutError& e) {
        EXPECT_TRUE(e.Message().contains(QStringLiteral("nicht genügend Speicherplatz"))) << qPrintable(e.Message());
        EXPECT_TRUE(e.Message().contains(QStringLiteral("bisherigen Dateien bleiben unverändert"))) << qPrintable(e.Message());
    }
    // The failed save must leave the old bytes and no temporary files behind, only the pair and
    // the lock.
    EXPECT_TRUE(OldPairKept(dir));
    EXPECT_EQ(FolderFiles(dir), kCleanFolder);

    TUserVerw again;
    ASSERT_TRUE(again.Load(dir));
    EXPECT_TRUE(again.Users.FindUser(QStringLiteral("ADMIN"))->CheckPassword(QStringLiteral("GEHEIM"))) << "one can still log in";

    // Removing the filler frees the space again. The same verw then saves, so a failed save must
    // leave its in-memory state usable.
    QFile::remove(disk.Dir() + QStringLiteral("/filler"));
    EXPECT_TRUE(verw.Save(dir)) << "with room again the same save goes through";
    ASSERT_TRUE(again.Load(dir));
    EXPECT_NE(FindRight(again.Users.Rights, QStringLiteral("101")), nullptr);
}

TEST(UserFilesSafety, EveryFailingStepKeepsOneWholePair)
{
    struct Case {
        const char* step;
        // Failures marked committed must leave the new pair readable. The others must leave the
        // old pair byte for byte and a clean folder.
        int occurrence; // the how-many-th time the step comes
        int error;
        bool committed; // the failure comes after the commit note is on the disk
    };
    const Case cases[] = {
        {"open", 1, EACCES, false},      {"write", 1, ENOSPC, false}, {"write", 2, ENOSPC, false},
        {"sync", 1, EIO, false},         {"close", 1, ENOSPC, false}, {"close", 2, EDQUOT, false},
        {"write", 3, ENOSPC, false},     {"rename", 1, EIO, false},   {"syncdir", 1, EIO, false},
        {"rename", 2, EIO, true},        {"rename", 3, EIO, true},    {"syncdir", 2, EIO, true},
        {"remove", 1, EIO, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.step) + " #" + std::to_string(c.occurrence));
        const QString dir = WriteOldPair(testing_support::NewTempDir(QStringLiteral("steps")));
        TUserVerw verw;
        ASSERT_TRUE(verw.Load(dir));
        verw.Users.FindUser(QStringLiteral("MAIER"))->Name = QStringLiteral("Geändert");
        AddRight(verw.Users.Rights, QStringLiteral("101"), QStringLiteral("Neue Buchung"), true);
        QString message;
        {
            int seen = 0;
            // The && stops ++seen unless the step name matches, so only matching steps are
            // counted. For {"write", 2}, the first write returns 0 with seen at 1, the second
            // returns ENOSPC, and any later write returns 0 again.
            HookGuard hook([&](const char* step, const QString&) { return qstrcmp(step, c.step) == 0 && ++seen == c.occurrence ? c.error : 0; });
            try {
                verw.Save(dir);
                ADD_FAILURE() << "no exception";
            } catch (const EInOutError& e) {
                message = e.Message();
            }
        }
        // Every message carries the system text of the injected errno, whichever side of the
        // commit it came from.
        EXPECT_TRUE(message.contains(SystemErrorText(c.error))) << qPrintable(message);
        if (!c.committed) {
            EXPECT_TRUE(message.contains(QStringLiteral("bisherigen Dateien bleiben unverändert"))) << qPrintable(message);
            EXPECT_TRUE(OldPairKept(dir));
            EXPECT_EQ(FolderFiles(dir), kCleanFolder);
        } else {
            // After the commit the save is reported as finishing on the next access rather than as
            // keeping the old files.
            EXPECT_TRUE(message.contains(QStringLiteral("beim nächsten Zugriff"))) << qPrintable(message);
        }
        // The next reader finds one whole pair: the old one, or the new one when it was committed.
        TUserVerw reader;
        ASSERT_TRUE(reader.Load(dir));
        EXPECT_EQ(reader.Users.FindUser(QStringLiteral("MAIER"))->Name, c.committed ? QStringLiteral("Geändert") : QStringLiteral("Maier"));
        EXPECT_EQ(FindRight(reader.Users.Rights, QStringLiteral("101")) != nullptr, c.committed);
        // Even after a committed failure, the reader's Load leaves only the pair and the lock. The
        // load completes or clears what the failed save left.
        EXPECT_EQ(FolderFiles(dir), kCleanFolder);
    }
}

TEST(UserFilesSafety, CrashAtAnyStepLeavesAConsistentPair)
{
    bool completed = false;
    // Each run starts from a fresh old pair and lets a second process crash at one step more than
    // the last run. The loop ends with the first run that gets through, so the final check fails
    // if a save takes 100 steps or more.
    for (int step = 1; step < 100 && !completed; ++step) {
        SCOPED_TRACE("crash at step " + std::to_string(step));
        const QString dir = WriteOldPair(testing_support::NewTempDir(QStringLiteral("crash")));
        QByteArray output;
        const int code = RunSecond({QStringLiteral("crash"), dir, QString::number(step)}, &output);
        completed = output.contains("SAVED");
        // The second process exits 0 after printing SAVED and 3 when it crashed at the given step.
        // Any other code stops the test.
        ASSERT_EQ(code, completed ? 0 : 3);

        TUserVerw reader;
        ASSERT_TRUE(reader.Load(dir));
        const TUser* neu = reader.Users.FindUser(QStringLiteral("NEU"));
        const bool newMaster = FindRight(reader.Users.Rights, QStringLiteral("999")) != nullptr;
        // The user NEU and the master right 999 come from the same save, so finding one without
        // the other means the two files came from different saves.
        EXPECT_EQ(neu != nullptr, newMaster) << "both files from the same save";
        if (neu) {
            // NEU's rights list holds exactly one entry, and 999 is not granted in it.
            ASSERT_EQ(neu->Rights.Count(), 1) << "the new user's rights came with him";
            EXPECT_FALSE(neu->HasRight(QStringLiteral("999")));
        } else {
            EXPECT_TRUE(OldPairKept(dir));
        }
        EXPECT_EQ(FolderFiles(dir), kCleanFolder) << "no stray temporary file";
        if (completed) {
            EXPECT_NE(neu, nullptr);
        }
    }
    EXPECT_TRUE(completed);
}

TEST(UserFilesSafety, StrayFilesOfOlderSavesAreRemoved)
{
    const QString dir = WriteOldPair(testing_support::NewTempDir(QStringLiteral("stray")));
    // Leftovers of the kinds a save produces, with no usv.commit among them, so none of them was
    // committed.
    for (const char* name : {"usr.usv.neu", "uri.usv.neu", "usr.usv.Ab12Cd", "uri.usv.x9YzQw", "usv.commit.neu"})
        WriteBytes(dir + QLatin1Char('/') + QLatin1String(name), "halb");
    WriteBytes(dir + QStringLiteral("/notiz.txt"), "bleibt");
    TUserVerw verw;
    ASSERT_TRUE(verw.Load(dir));
    EXPECT_TRUE(OldPairKept(dir)) << "an uncommitted save is discarded";
    // Load removes every leftover but leaves notiz.txt, which is not one of its files.
    EXPECT_EQ(FolderFiles(dir), QStringList({"notiz.txt", "uri.usv", "usr.lck", "usr.usv"}));
}

TEST(UserFilesSafety, ADamagedCommitNoteIsReportedNotGuessed)
{
    const QString dir = WriteOldPair(testing_support::NewTempDir(QStringLiteral("note")));
    WriteBytes(dir + QStringLiteral("/usr.usv.neu"), OldUsr().left(381));
    WriteBytes(dir + QStringLiteral("/usv.commit"), "USV1 381 0000");
    TUserVerw verw;
    // With a note that does not check out, Load returns false instead of choosing between the old
    // pair and the half-written file.
    EXPECT_FALSE(verw.Load(dir));
    EXPECT_TRUE(OldPairKept(dir));
    EXPECT_TRUE(QFile::exists(dir + QStringLiteral("/usr.usv.neu"))) << "nothing is thrown away that might be needed";
}

TEST(UserFilesSafety, TwoWorkstationsAddingUsersAtOnceLoseNone)
{
    const QString dir = WriteOldPair(testing_support::NewTempDir(QStringLiteral("two")));
    // Both processes run at the same time on the same folder, each adding twelve users named by
    // its prefix and a number, with a two-minute limit to finish.
    testing_support::SecondProcess a(QStringLiteral(USERS_SECOND_PROCESS), {QStringLiteral("add"), dir, QStringLiteral("A"), QStringLiteral("12")}, {});
    testing_support::SecondProcess b(QStringLiteral(USERS_SECOND_PROCESS), {QStringLiteral("add"), dir, QStringLiteral("B"), QStringLiteral("12")}, {});
    EXPECT_EQ(a.Finish(120000), 0) << a.Errors().toStdString();
    EXPECT_EQ(b.Finish(120000), 0) << b.Errors().toStdString();

    TUserVerw verw;
    ASSERT_TRUE(verw.Load(dir));
    // The two original users plus twelve from each process. Any lost save would leave fewer.
    EXPECT_EQ(verw.Users.Count(), 2 + 24);
    for (int i = 1; i <= 12; ++i)
        for (const char* prefix : {"A", "B"}) {
            const QString name = QLatin1String(prefix) + QString::number(i);
            const TUser* user = verw.Users.FindUser(name);
            ASSERT_NE(user, nullptr) << qPrintable(name);
            EXPECT_TRUE(user->CheckPassword(QStringLiteral("GEHEIM")));
        }
    // MAIER's single right entry survives all the merges without being doubled.
    EXPECT_EQ(verw.Users.FindUser(QStringLiteral("MAIER"))->Rights.Count(), 1);
    EXPECT_EQ(FolderFiles(dir), kCleanFolder);
}

TEST(UserFilesSafety, RightsRegistrationMergesIntoTheCurrentFiles)
{
    const QString dir = WriteOldPair(testing_support::NewTempDir(QStringLiteral("register")));
    TUserVerw here;
    ASSERT_TRUE(here.Load(dir));
    // The test points CurrentUser into the list here, and the merge must leave it pointing at the
    // ADMIN in the merged list.
    here.CurrentUser = here.Users.FindUser(QStringLiteral("ADMIN"));

    // Meanwhile another workstation adds a user and registers a right of its own.
    ASSERT_EQ(RunSecond({QStringLiteral("add"), dir, QStringLiteral("ANNA"), QStringLiteral("1")}), 0);
    // After these runs the files hold the user ANNA1 and the master right 250, which this instance
    // has not loaded.
    ASSERT_EQ(RunSecond({QStringLiteral("right"), dir, QStringLiteral("250")}), 0);

    AddRight(here.Users.Rights, QStringLiteral("101"), QStringLiteral("Neue Buchung"), true);
    here.SortRights();
    ASSERT_TRUE(here.Save(dir));
    // SaveMerged reports that the save took in changes found on the disk since this instance
    // loaded.
    EXPECT_TRUE(here.SaveMerged());
    EXPECT_NE(here.Users.FindUser(QStringLiteral("ANNA1")), nullptr) << "the merged users are in memory too";
    ASSERT_NE(here.CurrentUser, nullptr);
    EXPECT_EQ(here.CurrentUser, here.Users.FindUser(QStringLiteral("ADMIN"))) << "found again after the merge";

    TUserVerw reader;
    ASSERT_TRUE(reader.Load(dir));
    EXPECT_NE(reader.Users.FindUser(QStringLiteral("ANNA1")), nullptr);
    QStringList master;
    for (const auto& right : reader.Users.Rights)
        master << right->ID;
    // The master list holds rights from both sides in sorted order: 101 from here, 250 from the
    // other workstation, 204 and 303 from before.
    EXPECT_EQ(master, QStringList({"101", "204", "250", "303"}));
    // Merging the master list does not grant MAIER the right he had been denied.
    EXPECT_FALSE(reader.Users.FindUser(QStringLiteral("MAIER"))->HasRight(QStringLiteral("303")));

    // Nothing changed elsewhere since: the next save merges nothing.
    ASSERT_TRUE(here.Save(dir));
    // Nothing has changed on disk since the last save, so this save has nothing to take in.
    EXPECT_FALSE(here.SaveMerged());
}

TEST(UserFilesSafety, ConcurrentEditsMergeFieldByField)
{
    const QString dir = WriteOldPair(testing_support::NewTempDir(QStringLiteral("fields")));
    TUserVerw first;
    TUserVerw second;
    ASSERT_TRUE(first.Load(dir));
    ASSERT_TRUE(second.Load(dir));

    // The second workstation changes MAIER's first name and grants him 303; it saves first.
    second.Users.FindUser(QStringLiteral("MAIER"))->Vorname = QStringLiteral("Eva-Maria");
    FindRight(second.Users.FindUser(QStringLiteral("MAIER"))->Rights, QStringLiteral("303"))->Allowed = true;
    ASSERT_TRUE(second.Save(dir));

    // The first changes other fields of the same user.
    first.Users.FindUser(QStringLiteral("MAIER"))->Bemerkung = QStringLiteral("Rezeption");
    first.Users.FindUser(QStringLiteral("MAIER"))->Locked = true;
    // Refresh returns true when it took in changes from the disk. Fields changed only here,
    // Bemerkung and Locked, survive next to the other side's Vorname and right.
    ASSERT_TRUE(first.Refresh()) << "the change of the other workstation is seen";
    const TUser* maier = first.Users.FindUser(QStringLiteral("MAIER"));
    EXPECT_EQ(maier->Vorname, QStringLiteral("Eva-Maria"));
    EXPECT_EQ(maier->Bemerkung, QStringLiteral("Rezeption")) << "the unsaved change here is kept";
    EXPECT_TRUE(maier->Locked);
    EXPECT_TRUE(maier->HasRight(QStringLiteral("303")));
    EXPECT_FALSE(first.Refresh()) << "nothing new on the disk";
    ASSERT_TRUE(first.Save(dir));
    // Refresh already took in the other side's save, so this Save finds nothing new to merge.
    EXPECT_FALSE(first.SaveMerged()) << "already merged by the refresh";

    TUserVerw reader;
    ASSERT_TRUE(reader.Load(dir));
    const TUser* saved = reader.Users.FindUser(QStringLiteral("MAIER"));
    EXPECT_EQ(saved->Vorname, QStringLiteral("Eva-Maria"));
    EXPECT_EQ(saved->Bemerkung, QStringLiteral("Rezeption"));
    EXPECT_TRUE(saved->Locked);
    EXPECT_TRUE(saved->HasRight(QStringLiteral("303")));

    // A user deleted on one side and left alone on the other stays deleted;
    // one deleted there but changed here is kept.
    ASSERT_TRUE(second.Load(dir));
    ASSERT_TRUE(first.Load(dir));
    second.Users.DeleteUser(QStringLiteral("MAIER"));
    ASSERT_TRUE(second.Save(dir));
    first.Users.FindUser(QStringLiteral("ADMIN"))->Name = QStringLiteral("Chef");
    // This instance never touched MAIER, so the deletion saved by the other side wins over its
    // in-memory copy.
    ASSERT_TRUE(first.Save(dir));
    ASSERT_TRUE(reader.Load(dir));
    EXPECT_EQ(reader.Users.FindUser(QStringLiteral("MAIER")), nullptr);
    EXPECT_EQ(reader.Users.FindUser(QStringLiteral("ADMIN"))->Name, QStringLiteral("Chef"));
}

TEST(UserFilesSafety, AHeldLockMakesTheSaveWaitAndThenRefuse)
{
    const QString dir = WriteOldPair(testing_support::NewTempDir(QStringLiteral("held")));
    TUserVerw verw;
    ASSERT_TRUE(verw.Load(dir));
    verw.Users.FindUser(QStringLiteral("MAIER"))->Name = QStringLiteral("Geändert");

    // The holder process takes the lock and prints HELD. Ready waits for that line, so the save
    // below meets a lock that is already held.
    testing_support::SecondProcess holder(QStringLiteral(USERS_SECOND_PROCESS), {QStringLiteral("hold"), dir}, "HELD");
    ASSERT_TRUE(holder.Ready()) << holder.FirstLine().toStdString();

    // Shortens the wait for the lock so the refusal comes quickly.
    verw.LockTimeoutMs = 200;
    try {
        verw.Save(dir);
        ADD_FAILURE() << "saved past another workstation's lock";
    } catch (const EInOutError& e) {
        EXPECT_TRUE(e.Message().contains(QStringLiteral("anderen Arbeitsplatz"))) << qPrintable(e.Message());
    }
    EXPECT_TRUE(OldPairKept(dir));
    TUserVerw reader;
    reader.LockTimeoutMs = 200;
    // A reader is kept out by the same lock and fails to load rather than reading a half-replaced
    // pair.
    EXPECT_FALSE(reader.Load(dir)) << "nobody reads a pair that is being replaced";

    // Once the holder gets input and exits cleanly, the lock is free and the same unsaved change
    // goes through.
    holder.Write({});
    ASSERT_EQ(holder.Finish(30000), 0);
    EXPECT_TRUE(verw.Save(dir));
    ASSERT_TRUE(reader.Load(dir));
    EXPECT_EQ(reader.Users.FindUser(QStringLiteral("MAIER"))->Name, QStringLiteral("Geändert"));
}

// Nobody else may read the hashes, replace the administrator's or grant himself rights:
// new files get what the umask allows of the owner's and group's bits, a replaced file keeps
// its owner's and group's and loses any others had (an older version left them 0666).
TEST(UserFilesSafety, FilesKeepTheOwnersAndGroupsPermissionsOnly)
{
    struct Case {
        unsigned umask;
        unsigned created; // of both files and the commit note
        unsigned usrBefore, usrAfter;
        unsigned uriBefore, uriAfter;
    };
    // New files get 0660 minus the umask: 027 gives 0640 and 002 gives 0660. A replaced file keeps
    // only its owner's and group's bits, so 0664 gives 0660 and 0606 gives 0600, whatever the
    // umask.
    const Case cases[] = {
        {027, 0640, 0600, 0600, 0664, 0660}, // the old file's own group bits, not the umask's
        {022, 0640, 0666, 0660, 0644, 0640},
        {002, 0660, 0640, 0640, 0606, 0600},
    };
    // in octal, as chmod takes them
    auto octal = [](unsigned bits) { return QString::number(bits, 8).toStdString(); };
    auto mode = [&](const QString& path) { return octal(testing_support::FileMode(path)); };
    for (const Case& c : cases) {
        // Zero-padded octal, three digits for the umask and four for the modes, so the trace reads
        // like the literals in the cases.
        SCOPED_TRACE(QStringLiteral("umask %1, usr.usv %2, uri.usv %3").arg(c.umask, 3, 8, QLatin1Char('0'))
                         .arg(c.usrBefore, 4, 8, QLatin1Char('0')).arg(c.uriBefore, 4, 8, QLatin1Char('0')).toStdString());
        testing_support::UmaskGuard umask(c.umask);
        const QString dir = testing_support::NewTempDir(QStringLiteral("rechte"));
        std::vector<std::string> noteModes;
        // Just before the commit note is renamed into place, records the mode of its .neu file.
        // The hook gets the target path and returns 0, so no step fails.
        HookGuard hook([&](const char* step, const QString& path) {
            if (QByteArray(step) == "rename" && path.endsWith(userfiles::kCommitFileName))
                noteModes.push_back(mode(path + QStringLiteral(".neu")));
            return 0;
        });
        QString error;
        ASSERT_TRUE(TUserVerw::CreateInitialFiles(dir, QStringLiteral("geheim"), &error)) << error.toStdString();
        EXPECT_EQ(mode(dir + QStringLiteral("/usr.usv")), octal(c.created));
        EXPECT_EQ(mode(dir + QStringLiteral("/uri.usv")), octal(c.created));
        // The lock file is created with 0666 minus the umask, unlike the two data files.
        EXPECT_EQ(mode(dir + QStringLiteral("/usr.lck")), octal(0666 & ~c.umask)) << "the empty lock holds nothing";

        ::chmod(QFile::encodeName(dir + QStringLiteral("/usr.usv")).constData(), c.usrBefore);
        ::chmod(QFile::encodeName(dir + QStringLiteral("/uri.usv")).constData(), c.uriBefore);
        // The chmod calls above give the files their before-modes, so the save replaces files
        // whose modes did not come from the store itself.
        TUserVerw verw;
        ASSERT_TRUE(verw.Load(dir));
        verw.Users.FindUser(QStringLiteral("ADMIN"))->Name = QStringLiteral("Chef");
        ASSERT_TRUE(verw.Save(dir));
        EXPECT_EQ(mode(dir + QStringLiteral("/usr.usv")), octal(c.usrAfter));
        EXPECT_EQ(mode(dir + QStringLiteral("/uri.usv")), octal(c.uriAfter));
        // One note comes from CreateInitialFiles and one from Save, and both must have been
        // created with the same mode as new data files.
        EXPECT_EQ(noteModes, std::vector<std::string>({octal(c.created), octal(c.created)}));
        EXPECT_EQ(FolderFiles(dir), kCleanFolder);
    }
}
