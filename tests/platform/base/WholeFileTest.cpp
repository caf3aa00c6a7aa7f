// Whole-file writes: the permissions of the replaced file or the umask's, never wider, and
// the cause of a failure in German, as the messages that name it show it.
#include "SystemErrors.h"
#include "TestSupport.h"
#include "WholeFile.h"

#include <QDir>
#include <QFile>
#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <sys/stat.h>

namespace {

TEST(WholeFile, KeepsThePermissionsOfTheReplacedFileOrTheUmasks)
{
    testing_support::UmaskGuard umask(027);
    const QString file = testing_support::NewTempDir("ganz") + "/datei.txt";
    QString error;
    ASSERT_TRUE(WriteWholeFile(file, "eins", error)) << error.toStdString();
    EXPECT_EQ(testing_support::FileMode(file), 0640u);
    for (unsigned old : {0600u, 0664u}) {
        ::chmod(QFile::encodeName(file).constData(), old);
        ASSERT_TRUE(WriteWholeFile(file, "zwei", error)) << error.toStdString();
        EXPECT_EQ(testing_support::FileMode(file), old);
    }
}

TEST(WholeFile, FailuresNameTheirCauseInGerman)
{
    const QString dir = testing_support::NewTempDir("fehler");
    QDir(dir).mkdir("ordner");
    const struct {
        QString file;
        int cause;
    } cases[] = {
        {dir + "/fehlt/datei.txt", ENOENT},
        {dir + "/ordner", EISDIR},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.file.toStdString());
        QString error;
        EXPECT_FALSE(WriteWholeFile(c.file, "x", error));
        EXPECT_EQ(error, SystemErrorText(c.cause));
    }
    QFile missing(dir + "/nicht-da.txt");
    EXPECT_FALSE(missing.open(QIODevice::ReadOnly));
    EXPECT_EQ(FileErrorText(missing), "Die Datei oder das Verzeichnis existiert nicht.");
    // the C library's words for any errno value, and a text nobody knows
    for (int e : {EROFS, ENOSPC, EACCES, EIO})
        EXPECT_EQ(SystemErrorText(QString::fromLocal8Bit(std::strerror(e))), SystemErrorText(e)) << e;
    EXPECT_EQ(SystemErrorText(QStringLiteral("Something odd"), QStringLiteral("Schreibfehler.")), "Schreibfehler.");
}

} // namespace
