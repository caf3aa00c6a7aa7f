/*
 * Tests a channel that carries one request from process to process. A request names a listening
 * server and sends it a code, a sender number and an area of AreaSize bytes, then gets back an
 * integer answer and the area as the handler left it. Server::listen binds a name and calls its
 * handler for each request. Peer processes run from IPC_PEER in the modes "serve", "silent" and
 * "ask" and take the other side. The tests cover timeouts, the user check, a socket left behind by
 * a killed peer, and the checks on the socket folder.
 */
#include "BlockIpc.h"
#include "SecondProcess.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QEventLoop>
#include <QFile>
#include <QFileInfo>
#include <functional>
#include <QProcess>
#include <QTimer>
#include <memory>

#include <sys/stat.h>
#include <unistd.h>

namespace {

// The bytes cycle with period 251 rather than 256, so an area shifted by a power-of-two offset
// does not match itself.
QByteArray pattern()
{
    QByteArray area(BlockIpc::AreaSize, '\0');
    for (int i = 0; i < area.size(); ++i)
        area[i] = char(i % 251);
    return area;
}

// Complements every byte. The "serve" peer is expected to hand the area back in this form.
QByteArray flipped(QByteArray area)
{
    for (char& c : area)
        c = char(~c);
    return area;
}

// A peer process that listens under name; empty when it did not come up.
std::unique_ptr<testing_support::SecondProcess> startPeer(const QString& mode, const QString& name)
{
    // Ready() is true only once the peer has printed "ready", so the socket exists before the test
    // sends a request.
    auto peer = std::make_unique<testing_support::SecondProcess>(QStringLiteral(IPC_PEER), QStringList{mode, name}, "ready");
    if (!peer->Ready())
        return nullptr;
    return peer;
}

struct AskResult {
    int exitCode = -1;
    QByteArray output;
};

// Runs an asking peer while this process's event loop serves its request (a second process
// of the test support waits without the event loop, so this one is run here); it ends by itself.
AskResult askFromPeer(const QString& name, qint32 code, qint32 sender)
{
    QProcess peer;
    QEventLoop loop;
    QObject::connect(&peer, &QProcess::finished, &loop, &QEventLoop::quit);
    QObject::connect(&peer, &QProcess::errorOccurred, &loop, &QEventLoop::quit);
    peer.start(QStringLiteral(IPC_PEER),
               {QStringLiteral("ask"), name, QString::number(code), QString::number(sender)});
    // The timer only ends a hung loop. A normal run ends on finished or errorOccurred.
    QTimer::singleShot(30000, &loop, &QEventLoop::quit); // only a guard against a hang
    loop.exec();
    // Still running means the timer ended the loop, so the peer is killed and the result keeps
    // exitCode -1.
    if (peer.state() != QProcess::NotRunning) {
        peer.kill();
        peer.waitForFinished();
        return {};
    }
    return {peer.exitCode(), peer.readAllStandardOutput().trimmed()};
}

} // namespace

TEST(BlockIpc, AnotherProcessAnswersAndHandsBackTheWholeArea)
{
    auto peer = startPeer(QStringLiteral("serve"), QStringLiteral("partner"));
    ASSERT_TRUE(peer);

    QByteArray area = pattern();
    const auto answer = BlockIpc::request(QStringLiteral("partner"), 9002, 40, area);
    ASSERT_TRUE(answer.has_value());
    // The serve peer answers code plus sender: 9002 + 40 = 9042.
    EXPECT_EQ(*answer, 9042);
    EXPECT_EQ(area, flipped(pattern()));

    // a short area travels padded with zeros
    QByteArray shortArea("\x01\x02", 2);
    ASSERT_TRUE(BlockIpc::request(QStringLiteral("partner"), 1, 0, shortArea).has_value());
    // Two bytes are padded with zeros to AreaSize and then complemented: 0x01 becomes 0xFE, 0x02
    // becomes 0xFD, and each padding zero becomes 0xFF. The area also comes back at full length.
    QByteArray expected(BlockIpc::AreaSize, char(0xFF));
    expected[0] = char(0xFE);
    expected[1] = char(0xFD);
    EXPECT_EQ(shortArea, expected);
    EXPECT_EQ(peer->Quit(), 0); // it ends when asked to
}

TEST(BlockIpc, ServesARequestOfAnotherProcess)
{
    qint32 seenCode = 0, seenSender = 0;
    QByteArray seenArea;
    // The handler keeps what it received and zeroes the area. The asking peer prints the answer
    // and "changed" when the area came back different.
    BlockIpc::Server server([&](qint32 code, qint32 sender, QByteArray& area) {
        seenCode = code;
        seenSender = sender;
        seenArea = area;
        area.fill('\0');
        return 1;
    });
    ASSERT_TRUE(server.listen(QStringLiteral("front"))) << server.errorString().toStdString();

    const AskResult result = askFromPeer(QStringLiteral("front"), 9003, -7);
    EXPECT_EQ(result.exitCode, 0);
    EXPECT_EQ(result.output, QByteArray("1 changed"));
    EXPECT_EQ(seenCode, 9003);
    EXPECT_EQ(seenSender, -7);
    EXPECT_EQ(seenArea, pattern());
}

TEST(BlockIpc, FailsWithoutAnswerWhenNobodyOrASilentPartnerListens)
{
    QByteArray area = pattern();
    // No socket exists under "nobody", and the 500 ms limit keeps the failure quick. The silent
    // peer accepts the request but never answers.
    EXPECT_FALSE(BlockIpc::request(QStringLiteral("nobody"), 9001, 0, area, 500).has_value());

    auto silent = startPeer(QStringLiteral("silent"), QStringLiteral("mute"));
    ASSERT_TRUE(silent);
    EXPECT_FALSE(BlockIpc::request(QStringLiteral("mute"), 9001, 0, area, 500).has_value());
    EXPECT_EQ(area, pattern()) << "a failed request keeps the caller's area";
}

TEST(BlockIpc, RefusesAProcessOfAnotherUser)
{
    bool called = false;
    BlockIpc::Server server([&](qint32, qint32, QByteArray&) {
        called = true;
        return 1;
    });
    // Allowing only a uid other than our own makes the asking peer, which runs as us, be refused.
    // The handler is never called and the peer exits with 1.
    server.setAllowedUid(uint(::getuid()) + 1);
    ASSERT_TRUE(server.listen(QStringLiteral("front")));

    const AskResult result = askFromPeer(QStringLiteral("front"), 9003, 1);
    EXPECT_EQ(result.exitCode, 1);
    EXPECT_FALSE(called);
}

TEST(BlockIpc, ALivePartnerKeepsItsNameAndALeftoverSocketIsReplaced)
{
    BlockIpc::Server server([](qint32, qint32, QByteArray&) { return 1; });
    {
        auto peer = startPeer(QStringLiteral("serve"), QStringLiteral("partner"));
        ASSERT_TRUE(peer);
        // The name is still held by a live process, so it cannot be taken over.
        EXPECT_FALSE(server.listen(QStringLiteral("partner")));
        peer->Kill(); // SIGKILL leaves its socket file behind
    }
    // The socket file outlives the killed peer. Listening on the same name again must replace it,
    // not fail.
    ASSERT_TRUE(QFile::exists(BlockIpc::socketPath(QStringLiteral("partner"))));
    EXPECT_TRUE(server.listen(QStringLiteral("partner"))) << server.errorString().toStdString();
}

TEST(BlockIpc, AnUnsafeSocketFolderIsNotUsed)
{
    // The socket folder is hotel-ipc under XDG_RUNTIME_DIR, and "elsewhere" is a private target
    // for the symbolic-link case.
    const QString runtime = qEnvironmentVariable("XDG_RUNTIME_DIR");
    const QString dir = runtime + QStringLiteral("/hotel-ipc");
    const QString elsewhere = runtime + QStringLiteral("/elsewhere");
    ASSERT_TRUE(QDir().mkpath(elsewhere));
    ::chmod(QFile::encodeName(elsewhere).constData(), 0700);

    struct Case {
        const char* what;
        std::function<void()> prepare;
    };
    const Case cases[] = {
        {"open to the group and others", [&] { QDir().mkdir(dir); ::chmod(QFile::encodeName(dir).constData(), 0755); }},
        {"a symbolic link", [&] { QFile::link(elsewhere, dir); }},
        {"a plain file", [&] { QFile f(dir); ASSERT_TRUE(f.open(QIODevice::WriteOnly)); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        c.prepare();
        BlockIpc::Server server([](qint32, qint32, QByteArray&) { return 1; });
        EXPECT_FALSE(server.listen(QStringLiteral("front")));
        // With an unsound folder no socket path is given out either.
        EXPECT_TRUE(BlockIpc::socketPath(QStringLiteral("front")).isEmpty());
        // Each case removes what it made, so the next case starts without a folder.
        QFileInfo info(dir);
        if (info.isSymLink() || info.isFile())
            QFile::remove(dir);
        else
            QDir().rmdir(dir);
    }
    // once the folder is sound again it is made and used
    BlockIpc::Server server([](qint32, qint32, QByteArray&) { return 1; });
    EXPECT_TRUE(server.listen(QStringLiteral("front")));
}
