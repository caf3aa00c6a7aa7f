// The registry store on a full disk: the write is refused and the old value stays.
#include "Exceptions.h"
#include "Registry.h"
#include "SmallDisk.h"

#include <gtest/gtest.h>

#include <functional>

#include <QFile>
#include <QSettings>
#include <QStandardPaths>

namespace {

// Points the user scope of the store at a folder for the life of the object.
class StoreFolder {
public:
    // Redirects where QSettings keeps native-format user-scope data to dir, and the test relies on
    // the store writing there so that it lands on the small disk.
    explicit StoreFolder(const QString& dir) { QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, dir); }
    ~StoreFolder()
    {
        // Restores the standard generic config location so that later tests in the same process do
        // not keep writing into the small disk's folder.
        QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope,
                           QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation));
    }
};

const QString kKey = QStringLiteral("\\Software\\Velmora\\Tolvex Hotel\\2012\\Directories\\");

} // namespace

TEST(RegistryFullDisk, AWriteThatCannotReachTheDiskIsRefused)
{
    SmallDisk disk(QStringLiteral("600k"));
    // Mounting needs rights the runner may lack, so the test is skipped rather than failed when no
    // 600k file system could be mounted.
    if (!disk.Mounted())
        GTEST_SKIP() << "no right to mount a small file system";
    StoreFolder folder(disk.Dir());
    {
        // This object is scoped so its writes are finished before the disk is filled; the two
        // values written here are the old state checked further down.
        TRegistry reg;
        ASSERT_TRUE(reg.OpenKey(kKey, true));
        reg.WriteString(QStringLiteral("Database"), QStringLiteral("/daten/alt/"));
        reg.WriteInteger(QStringLiteral("Count"), 7);
    }
    // From here the disk has no room, so every write in the cases below must fail.
    ASSERT_TRUE(disk.Fill());

    TRegistry reg;
    ASSERT_TRUE(reg.OpenKey(kKey, true));
    struct Case {
        const char* what;
        std::function<void()> write;
    };
    // Each case takes a different path: overwriting a string with 3000 characters, overwriting an
    // integer, adding a new value and deleting one. Each must throw ERegistryException whose
    // message names the missing space.
    const Case cases[] = {
        {"string", [&] { reg.WriteString(QStringLiteral("Database"), QString(3000, QLatin1Char('x'))); }},
        {"integer", [&] { reg.WriteInteger(QStringLiteral("Count"), 8); }},
        {"new value", [&] { reg.WriteString(QStringLiteral("Backup"), QString(3000, QLatin1Char('y'))); }},
        {"deletion", [&] { reg.DeleteValue(QStringLiteral("Count")); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        try {
            c.write();
            // This is reached only when the write returned without throwing, and that counts as a
            // failure.
            ADD_FAILURE() << "a write to a full disk reported success";
        } catch (const ERegistryException& e) {
            EXPECT_TRUE(e.Message().contains(QStringLiteral("kein freier Speicherplatz"))) << qPrintable(e.Message());
        }
    }
    // What the store shows now, and what another reader finds in the file, is the old state.
    TRegistry reader;
    // Both the object that saw the failed writes and a fresh reader are checked, so neither a copy
    // held in memory nor the file itself may show the new state.
    for (TRegistry* r : {&reg, &reader}) {
        ASSERT_TRUE(r->OpenKeyReadOnly(kKey));
        EXPECT_EQ(r->ReadString(QStringLiteral("Database")), QStringLiteral("/daten/alt/"));
        EXPECT_EQ(r->ReadInteger(QStringLiteral("Count")), 7);
        EXPECT_FALSE(r->ValueExists(QStringLiteral("Backup")));
    }

    // Removing the file named filler in the disk folder gives room back. The write and the fresh
    // read that follow show the store still works after the failures.
    QFile::remove(disk.Dir() + QStringLiteral("/filler"));
    ASSERT_TRUE(reg.OpenKey(kKey, true));
    reg.WriteInteger(QStringLiteral("Count"), 8);
    TRegistry after;
    ASSERT_TRUE(after.OpenKeyReadOnly(kKey));
    EXPECT_EQ(after.ReadInteger(QStringLiteral("Count")), 8) << "with room again writes go through";
}
