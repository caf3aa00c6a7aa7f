// main() of every test program: private HOME and XDG folders, the offscreen
// platform, a QApplication, then GoogleTest.
#include <gtest/gtest.h>

#include "Application.h"
#include "GermanLanguage.h"
#include "PgTestServer.h"
#include "TestSupport.h"
#include "WidgetSeams.h"

#include <QApplication>
#include <QDir>
#include <QTemporaryDir>

#include <cstdlib>

namespace testing_support {
void SetTempRoot(const QString& root);
}

namespace {

// A run on the server engine without a server says so and skips every test.
class NoServerEnvironment : public testing::Environment {
public:
    void SetUp() override { GTEST_SKIP() << "HOTEL_TEST_PG is not set: no database server for this run"; }
};

} // namespace

int main(int argc, char** argv)
{
    QTemporaryDir root(QDir::tempPath() + QStringLiteral("/hoteltest-XXXXXX"));
    if (!root.isValid())
        return 2;
    const QString base = root.path();
    const auto setDir = [&](const char* var, const QString& sub) {
        const QString path = base + QLatin1Char('/') + sub;
        QDir().mkpath(path);
        QFile::setPermissions(path, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        qputenv(var, path.toLocal8Bit());
    };
    setDir("HOME", QStringLiteral("home"));
    setDir("XDG_CONFIG_HOME", QStringLiteral("home/.config"));
    setDir("XDG_DATA_HOME", QStringLiteral("home/.local/share"));
    setDir("XDG_CACHE_HOME", QStringLiteral("home/.cache"));
    setDir("XDG_CONFIG_DIRS", QStringLiteral("etc-xdg"));
    setDir("XDG_DATA_DIRS", QStringLiteral("usr-share"));
    setDir("XDG_RUNTIME_DIR", QStringLiteral("runtime"));
    setDir("TMPDIR", QStringLiteral("tmp"));
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    testing_support::SetTempRoot(base);

    // A test program may be started as a helper process of another test (second workstation).
    ::testing::InitGoogleTest(&argc, argv);
    if (dbtest::OnServer() && !dbtest::ServerAvailable())
        ::testing::AddGlobalTestEnvironment(new NoServerEnvironment);
    TApplication app(argc, argv);
    SetGermanLanguage();
    InstallWidgetSeams();
    testing_support::InstallModalWatchdog();
    return RUN_ALL_TESTS();
}
