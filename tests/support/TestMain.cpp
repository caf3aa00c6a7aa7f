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
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSaveFile>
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
    // the screen a test program asked for, through the offscreen platform's configuration file
    const QSize screen = testing_support::TestScreen::Requested();
    if (screen.isValid() && qgetenv("QT_QPA_PLATFORM") == "offscreen") {
        const QJsonObject one{{"name", "Test"}, {"x", 0}, {"y", 0}, {"width", screen.width()},
                              {"height", screen.height()}, {"logicalDpi", 96}, {"logicalBaseDpi", 96}, {"dpr", 1}};
        const QString config = base + QStringLiteral("/screen.json");
        QSaveFile file(config);
        if (!file.open(QIODevice::WriteOnly)
            || file.write(QJsonDocument(QJsonObject{{"screens", QJsonArray{one}}}).toJson()) < 0 || !file.commit())
            return 2;
        qputenv("QT_QPA_PLATFORM", ("offscreen:configfile=" + config).toLocal8Bit());
    }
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
