/*
 * Checks the splash and info wrappers around a library loaded from a set path, once with the
 * library absent and once with it present. With the library present, its calls are recorded line
 * by line into the file named by QUARNEL_RECORD and then compared. Each test clears the library
 * path at its end so that later tests start unset.
 */
#include "Paths.h"
#include "QuarnelWrapper.h"
#include "TestSupport.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QFile>

namespace {

// Returns the recorded lines without empty ones. A file that was never written gives an empty
// list, so the comparison fails instead of throwing.
QStringList recorded(const QString& file)
{
    QFile f(file);
    if (!f.open(QIODevice::ReadOnly))
        return {};
    return QString::fromUtf8(f.readAll()).split('\n', Qt::SkipEmptyParts);
}

} // namespace

TEST(Splash, MissingLibraryStillMarksTheSplashShown)
{
    // The path lies in a fresh, empty folder, so no library can load from it.
    SetQuarnelLibraryPath(testing_support::NewTempDir("nolib") + "/libquarnel.so");
    ShowSplash(30);
    EXPECT_TRUE(SplashShown());
    EXPECT_FALSE(SplashLibraryLoaded());
    CloseSplash();
    EXPECT_FALSE(SplashShown());
    CloseSplash(); // always safe
    ShowInfoDialog("", "", "", "201201"); // nothing happens
    SetQuarnelLibraryPath(QString());
}

TEST(Splash, PresentLibraryIsCalledWithItsArguments)
{
    const QString record = testing_support::NewTempDir("rec") + "/calls.txt";
    // The recording file must be named before the first call that reaches the library.
    qputenv("QUARNEL_RECORD", record.toLocal8Bit());
    SetQuarnelLibraryPath(ProgramDir() + "libquarnel.so");
    ASSERT_TRUE(FileExists(QuarnelLibraryPath()));

    ShowSplash(30);
    EXPECT_TRUE(SplashShown());
    EXPECT_TRUE(SplashLibraryLoaded());
    CloseSplash();
    EXPECT_FALSE(SplashShown());
    EXPECT_FALSE(SplashLibraryLoaded());
    // The About box names the running program's version beside the database version.
    QCoreApplication::setApplicationVersion("2012.1");
    ShowInfoDialog("", "", QString::fromUtf8("Grüße"), "201201");
    QCoreApplication::setApplicationVersion(QString());

    // The calls come in order: the splash shown with its argument 30, the close, and then the info
    // dialog followed by its text from the single `ShowInfoDialog` call.
    EXPECT_EQ(recorded(record),
              QStringList({"StartDialogShow 0 30", "StartDialogClose", QString::fromUtf8("InfoDialog ||Grüße|201201"),
                           QString::fromUtf8("InfoText Hotelsoftware für die Rezeption|Grüße|Programmversion: 2012.1|"
                                             "Datenbankversion: 201201")}));
    qunsetenv("QUARNEL_RECORD");
    SetQuarnelLibraryPath(QString());
}
