// The start on a data directory whose embedded database lies on a network drive: one
// warning before the login, none on a local disk or for a directory naming a server.
#include "ConfigStatus.h"
#include "DataDirFixture.h"
#include "DialogScript.h"
#include "Datenbank.h"
#include "MainForm.h"
#include "NetworkFileSystem.h"
#include "QuarnelWrapper.h"
#include "ServerConfig.h"
#include "TestSupport.h"
#include "UserVerw.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QElapsedTimer>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QTimer>

using testing_support::ScriptedMessages;

namespace {

class NetworkShareTest : public ::testing::Test {
    testing_support::ExpectModalWindows m_modalWindows;
protected:
    void SetUp() override
    {
        InitConfigStatusModule();
        SetQuarnelLibraryPath(testing_support::NewTempDir("nolib") + "/libquarnel.so");
        TfrmMain::SplashWaitMs = 0;
    }
    void TearDown() override
    {
        SetFileSystemTypeFunction({});
        DoneConfigStatusModule();
        SetQuarnelLibraryPath(QString());
    }
};

} // namespace

TEST_F(NetworkShareTest, WarnsOnceBeforeTheLoginOnNetworkDrivesOnly)
{
    // The network check applies only to the embedded database file, so a server test run skips the
    // whole table of cases.
    if (dbtest::OnServer()) GTEST_SKIP() << "warns about the embedded database file only";
    struct Case {
        const char* name;
        QString fileSystem;
        bool warned;
    };
    // Network types (nfs4, cifs, 9p, fuse.sshfs) expect a warning, while ext4, a local FUSE type
    // and the empty type of the "unknown" case expect none.
    const Case cases[] = {
        {"NFS", QStringLiteral("nfs4"), true},
        {"SMB", QStringLiteral("cifs"), true},
        {"9p share", QStringLiteral("9p"), true},
        {"sshfs", QStringLiteral("fuse.sshfs"), true},
        {"local disk", QStringLiteral("ext4"), false},
        {"local user-space file system", QStringLiteral("fuse.gvfsd-fuse"), false},
        {"unknown", QString(), false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QString dir = testing_support::NewDataDir();
        ASSERT_FALSE(dir.isEmpty());
        CfgStatus->DatabaseDir = dir;
        QStringList asked;
        // The hook records every path it is asked about and answers the current case's type. The
        // lambda captures `asked` and `c` by reference, so TearDown clears it before those locals
        // could be reached again.
        SetFileSystemTypeFunction([&](const QString& path) {
            asked << path;
            return c.fileSystem;
        });
        ScriptedMessages messages;
        // Answers are used in display order. The network warning, when expected, must come before
        // the new-menu-entries message that follows the login.
        if (c.warned)
            messages.Answer(mrOk);
        messages.Answer(mrOk); // new menu entries
        bool loginAfterWarning = false;
        DialogScript script;
        script.Add("TUserVerwLoginDlg", [&](QWidget* d) {
            // This runs when the login dialog appears. Exactly one shown message for a network
            // case, and none otherwise, proves the warning came before the login.
            loginAfterWarning = messages.Shown().size() == (c.warned ? 1 : 0);
            d->findChild<QLineEdit*>("edUser")->setText("ADMIN");
            d->findChild<QLineEdit*>("edPassword")->setText("GEHEIM");
            QTest::mouseClick(d->findChild<QPushButton*>("pbOk"), Qt::LeftButton);
        });

        TfrmMain form;
        form.show();
        QElapsedTimer t;
        t.start();
        // An active SysTimer is taken as the end of the start-up. The loop gives it up to 10 s
        // while events keep being processed.
        while (!form.SysTimer->isActive() && t.elapsed() < 10000)
            QTest::qWait(10);
        ASSERT_TRUE(form.SysTimer->isActive());
        EXPECT_TRUE(loginAfterWarning);
        // The data directory itself must have been checked. The failure message lists every path
        // that was asked about.
        EXPECT_TRUE(asked.contains(dir)) << asked.join(", ").toStdString();
        const QStringList texts = messages.Texts();
        // Filtering on "Netzlaufwerk" keeps the new-menu-entries message out of the warning count.
        const QStringList warnings = texts.filter("Netzlaufwerk");
        if (!c.warned) {
            EXPECT_TRUE(warnings.isEmpty()) << texts.join(" | ").toStdString();
            continue;
        }
        ASSERT_EQ(warnings.size(), 1) << texts.join(" | ").toStdString();
        EXPECT_EQ(messages.Shown().first().type, mtWarning);
        // The expected text shows the directory with native separators and the case's file-system
        // type in parentheses.
        EXPECT_EQ(warnings.first(),
                  QStringLiteral("Die Datenbank im Datenverzeichnis \"%1\" liegt auf einem Netzlaufwerk (%2). Sie darf "
                                 "nur von Arbeitsplätzen auf diesem einen Rechner benutzt werden.\n"
                                 "Für mehrere Rechner richten Sie bitte einen PostgreSQL-Server ein "
                                 "(hotel-mkdatadir --server).")
                      .arg(QDir::toNativeSeparators(dir), c.fileSystem));
    }
}

// The hook always answers "nfs" here. The result drops from "nfs" to empty only because
// WriteServerConfig put a server configuration into the directory.
TEST_F(NetworkShareTest, ServerDirectoryIsNeverWarnedAbout)
{
    SetFileSystemTypeFunction([](const QString&) { return QStringLiteral("nfs"); });
    const QString dir = testing_support::NewTempDir("srv");
    EXPECT_EQ(EmbeddedDatabaseNetworkFileSystem(dir), "nfs");
    TServerConfig config;
    config.Database = "hotel";
    QString error;
    ASSERT_TRUE(WriteServerConfig(dir, config, &error)) << error.toStdString();
    EXPECT_EQ(EmbeddedDatabaseNetworkFileSystem(dir), "");
}
