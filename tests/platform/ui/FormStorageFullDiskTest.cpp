// Window placement on a full disk: the old placement stays and a German warning says why.
#include "FormStorage.h"
#include "SmallDisk.h"
#include "TestSupport.h"

#include <gtest/gtest.h>

#include <QSettings>
#include <QStandardPaths>
#include <QWidget>

TEST(FormStorageFullDisk, APlacementThatCannotBeSavedIsReported)
{
    // Mounting needs rights the test process may lack. Without them the test is skipped instead of
    // failed.
    SmallDisk disk(QStringLiteral("600k"));
    if (!disk.Mounted())
        GTEST_SKIP() << "no right to mount a small file system";
    // Settings written in the native format for the user now land on the small file system.
    QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, disk.Dir());
    TAppStorage app(QStringLiteral("\\Software\\Velmora\\Tolvex Hotel\\2012\\Forms\\"));
    QWidget form;
    TFormStorage storage(&form, QStringLiteral("FullDisk\\"));
    storage.AppStorage = &app;
    storage.Active = true;
    form.setGeometry(40, 50, 300, 200);
    // The first save fits, so a stored placement of 300×200 exists before the disk is filled.
    storage.SaveFormPlacement();
    ASSERT_TRUE(disk.Fill());

    testing_support::ScriptedMessages messages;
    messages.Answer(mrOk);
    form.setGeometry(60, 70, 500, 400);
    storage.SaveFormPlacement();
    // A second failing save adds no second warning.
    storage.SaveFormPlacement();
    ASSERT_EQ(messages.Shown().size(), 1) << "said once, not at every window";
    EXPECT_EQ(messages.Shown()[0].type, mtWarning);
    EXPECT_TRUE(messages.Shown()[0].text.startsWith(QStringLiteral("Die Fensterposition konnte nicht gespeichert werden.")));

    QWidget again;
    TFormStorage restore(&again, QStringLiteral("FullDisk\\"));
    restore.AppStorage = &app;
    restore.Active = true;
    restore.RestoreFormPlacement();
    // The new placement could not be written, so restoring gives the size saved before the disk
    // was full.
    EXPECT_EQ(again.size(), QSize(300, 200)) << "the old placement is kept";
    // Points user settings back at the standard location, so later tests do not write to the small
    // file system.
    QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation));
}
