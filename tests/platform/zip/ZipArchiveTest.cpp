/*
 * Tests WriteZipArchive by writing archives from temp files and reading them back through ReadZip,
 * checking names, contents, the archive comment and progress. Each entry pairs a source path with
 * the name stored in the archive. The failure cases are a missing source, a cancel, an overlong
 * comment and a full disk. Each one checks that the archive written before is byte for byte
 * unchanged and that only that archive file is left in its folder.
 */
#include "SmallDisk.h"
#include "TestSupport.h"
#include "ZipArchive.h"
#include "ZipReader.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>

using testing_support::NewTempDir;

namespace {

// Returns the path so it can go straight into a ZipEntry. A failed open is recorded as a test
// failure, but the path is still returned.
QString WriteFile(const QString& dir, const QString& name, const QByteArray& data)
{
    const QString path = dir + QLatin1Char('/') + name;
    QFile file(path);
    EXPECT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(data);
    return path;
}

QByteArray ReadAll(const QString& path)
{
    QFile file(path);
    // A missing file reads as an empty array, so comparing with the old bytes would also catch an
    // archive that was deleted.
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

QStringList Names(const QString& dir)
{
    // Hidden files are listed too, so a leftover temporary file whose name starts with a dot is
    // also counted.
    return QDir(dir).entryList(QDir::Files | QDir::Hidden);
}

} // namespace

TEST(ZipArchive, StoresFilesWithNamesContentsAndCommentAndReportsProgress)
{
    const QString src = NewTempDir();
    const QString out = NewTempDir();
    QByteArray big;
    // The numbers 0 to 19999, each followed by a space, make 108890 bytes.
    for (int i = 0; i < 20000; ++i)
        big += QByteArray::number(i) + ' ';
    // The three entries are a non-ASCII name, the large file and an empty file.
    const QList<ZipEntry> entries = {{WriteFile(src, QStringLiteral("Gäste.txt"), "Müller\n"), QStringLiteral("Gäste.txt")},
                                     {WriteFile(src, QStringLiteral("gross.bin"), big), QStringLiteral("gross.bin")},
                                     {WriteFile(src, QStringLiteral("leer"), QByteArray()), QStringLiteral("leer")}};
    double last = -1;
    bool rising = true;
    // The progress callback keeps rising true only while each fraction is at least the one before.
    // The cancel callback is left empty.
    const ZipCallbacks callbacks{[&](double done) { rising = rising && done >= last; last = done; }, {}};

    const QString zipPath = out + QStringLiteral("/Sicherung.zip");
    // The returned count is the number of files stored.
    EXPECT_EQ(WriteZipArchive(zipPath, entries, QStringLiteral("Bemerkung: Übergabe an Frau Jäger"), callbacks), 3);

    const ReadArchive archive = ReadZip(zipPath);
    ASSERT_TRUE(archive.Ok);
    EXPECT_EQ(archive.Comment, QStringLiteral("Bemerkung: Übergabe an Frau Jäger"));
    // QMap keys come back sorted, and upper-case G sorts before g and l, so this is also the
    // stored set.
    EXPECT_EQ(archive.Files.keys(), (QStringList{QStringLiteral("Gäste.txt"), QStringLiteral("gross.bin"), QStringLiteral("leer")}));
    EXPECT_EQ(archive.Files.value(QStringLiteral("Gäste.txt")), QByteArray("Müller\n"));
    EXPECT_EQ(archive.Files.value(QStringLiteral("gross.bin")), big);
    EXPECT_TRUE(archive.Files.value(QStringLiteral("leer")).isEmpty());
    EXPECT_TRUE(rising);
    // The last progress report must be exactly 1.0.
    EXPECT_DOUBLE_EQ(last, 1.0);
    EXPECT_EQ(Names(out), QStringList{QStringLiteral("Sicherung.zip")}) << "no temporary file left";
}

TEST(ZipArchive, ArchiveWithoutFilesStillHoldsItsComment)
{
    const QString zipPath = NewTempDir() + QStringLiteral("/leer.zip");
    // An empty entry list still gives a readable archive holding the comment, and the count is
    // zero.
    EXPECT_EQ(WriteZipArchive(zipPath, {}, QStringLiteral("nichts")), 0);
    const ReadArchive archive = ReadZip(zipPath);
    ASSERT_TRUE(archive.Ok);
    EXPECT_TRUE(archive.Files.isEmpty());
    EXPECT_EQ(archive.Comment, QStringLiteral("nichts"));
}

// Every failure raises a German message and leaves the archive written before untouched.
TEST(ZipArchive, FailureKeepsTheOldArchiveAndLeavesNoTemporaryFile)
{
    struct Case {
        const char* name;
        bool missingSource;
        bool cancel;
        QString comment;
        const char* messagePart;
    };
    // The third case's 70000 characters go past the 65535 the message must name.
    const Case cases[] = {
        {"missing source", true, false, QString(), "nicht gefunden"},
        {"cancelled", false, true, QString(), "abgebrochen"},
        {"comment too long", false, false, QString(70000, QLatin1Char('x')), "65535"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QString src = NewTempDir();
        const QString out = NewTempDir();
        const QString zipPath = out + QStringLiteral("/Sicherung.zip");
        const QString old = WriteFile(src, QStringLiteral("alt.txt"), "alt");
        // A good archive is written first, and its bytes are kept to compare with after the failed
        // write.
        WriteZipArchive(zipPath, {{old, QStringLiteral("alt.txt")}}, QStringLiteral("alt"));
        const QByteArray before = ReadAll(zipPath);

        QList<ZipEntry> entries = {{WriteFile(src, QStringLiteral("neu.txt"), QByteArray(100000, 'n')), QStringLiteral("neu.txt")}};
        // Only the missing-source case adds an entry whose source file was never created.
        if (c.missingSource)
            entries.append({src + QStringLiteral("/fehlt.txt"), QStringLiteral("fehlt.txt")});
        // No progress callback is given; the cancel callback returns true only in the cancelled
        // case.
        const ZipCallbacks callbacks{{}, [&] { return c.cancel; }};
        try {
            WriteZipArchive(zipPath, entries, c.comment, callbacks);
            ADD_FAILURE() << "no exception";
        } catch (const EZipError& e) {
            // Every failure message starts with the same prefix and then names its cause.
            EXPECT_TRUE(e.Message().startsWith(QStringLiteral("Die Archivdatei"))) << e.what();
            EXPECT_TRUE(e.Message().contains(QLatin1String(c.messagePart))) << e.what();
        }
        EXPECT_EQ(ReadAll(zipPath), before);
        EXPECT_EQ(Names(out), QStringList{QStringLiteral("Sicherung.zip")});
    }
}

TEST(ZipArchive, FullDiskRaisesAndKeepsTheOldArchive)
{
    SmallDisk disk(QStringLiteral("600k"));
    if (!disk.Mounted())
        GTEST_SKIP() << "no right to mount a small file system";
    const QString src = NewTempDir();
    const QString zipPath = disk.Dir() + QStringLiteral("/Sicherung.zip");
    WriteZipArchive(zipPath, {{WriteFile(src, QStringLiteral("alt.txt"), "alt"), QStringLiteral("alt.txt")}}, QString());
    const QByteArray before = ReadAll(zipPath);
    // Random bytes do not compress, so the archive cannot fit.
    QByteArray noise(2 * 1024 * 1024, '\0');
    // A fixed-seed linear congruential step fills 2 MiB from the top eight bits of each state, the
    // same on every run and far more than the 600k disk holds.
    quint32 x = 12345;
    for (char& ch : noise) {
        x = x * 1103515245u + 12345u;
        ch = static_cast<char>(x >> 24);
    }
    EXPECT_THROW(WriteZipArchive(zipPath, {{WriteFile(src, QStringLiteral("gross.bin"), noise), QStringLiteral("gross.bin")}}, QString()),
                 EZipError);
    EXPECT_EQ(ReadAll(zipPath), before);
    // Only the old archive remains, so the failed write left neither a partial nor a temporary
    // file on the disk.
    EXPECT_EQ(Names(disk.Dir()), QStringList{QStringLiteral("Sicherung.zip")});
}
