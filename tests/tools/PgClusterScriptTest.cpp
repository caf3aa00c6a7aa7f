// The throwaway database cluster of the test run: the command finds a running server through
// the environment, and the cluster (its processes and its folder) is gone afterwards, however
// the command ends.
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QThread>

#include <csignal>
#include <cerrno>

namespace {

const QString kScript = QStringLiteral(HOTEL_SOURCE_DIR "/tools/pgcluster.sh");

// A process that ended but waits to be reaped by its parent counts as ended.
bool Alive(qint64 pid)
{
    if (pid <= 0 || (::kill(static_cast<pid_t>(pid), 0) != 0 && errno != EPERM))
        return false;
    QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
    if (!stat.open(QIODevice::ReadOnly))
        return false;
    const QByteArray line = stat.readAll();
    const qsizetype close = line.lastIndexOf(')');
    return close < 0 || line.mid(close + 2, 1) != "Z";
}

} // namespace

TEST(PgClusterScriptTest, ClusterServesTheCommandAndVanishesAfterIt)
{
    if (QProcess::execute(QStringLiteral("bash"), {kScript, QStringLiteral("--check")}) != 0)
        GTEST_SKIP() << "PostgreSQL server programs not installed";

    struct Case {
        const char* name;
        QString tail;      // what the command does after recording the cluster
        bool terminate;    // the run is ended from outside while the command waits
        int exitCode;
    };
    const Case cases[] = {
        {"command fails", QStringLiteral("exit 7"), false, 7},
        {"run terminated", QStringLiteral("exec sleep 120"), true, 143},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // below /tmp itself: run as root the server's user must pass through the folder
        QTemporaryDir tmp(QStringLiteral("/tmp/hotel-pgtest-XXXXXX"));
        ASSERT_TRUE(tmp.isValid());
        QFile::setPermissions(tmp.path(), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner | QFile::ExeGroup
                                              | QFile::ExeOther);
        const QString info = tmp.path() + QStringLiteral("/info");
        // folder, server process, the server's answer, the command's own process
        const QString command = QStringLiteral(
            "{ echo \"$HOTEL_TEST_PG_DIR\"; head -n 1 \"$HOTEL_TEST_PG_DIR/data/postmaster.pid\";"
            "  psql \"$HOTEL_TEST_PG\" -XAtc 'select 40 + 2'; echo $$; } > '%1.part' && mv '%1.part' '%1'; %2")
                                    .arg(info, c.tail);
        QProcess run;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("TMPDIR"), tmp.path());
        run.setProcessEnvironment(env);
        run.setProcessChannelMode(QProcess::ForwardedChannels);
        run.start(QStringLiteral("bash"), {kScript, QStringLiteral("sh"), QStringLiteral("-c"), command});
        ASSERT_TRUE(run.waitForStarted());
        for (int i = 0; i < 600 && !QFile::exists(info) && run.state() == QProcess::Running; ++i)
            QThread::msleep(100);
        ASSERT_TRUE(QFile::exists(info)) << "the command never ran";
        if (c.terminate)
            run.terminate();
        ASSERT_TRUE(run.waitForFinished(60000));
        EXPECT_EQ(run.exitStatus(), QProcess::NormalExit);
        EXPECT_EQ(run.exitCode(), c.exitCode);

        QFile f(info);
        ASSERT_TRUE(f.open(QIODevice::ReadOnly));
        const QStringList lines = QString::fromUtf8(f.readAll()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
        ASSERT_EQ(lines.size(), 4) << lines.join(QLatin1Char('|')).toStdString();
        EXPECT_TRUE(lines[0].startsWith(tmp.path() + QStringLiteral("/hotel-pg."))) << lines[0].toStdString();
        EXPECT_EQ(lines[2], QStringLiteral("42"));
        EXPECT_FALSE(QFileInfo::exists(lines[0])) << "cluster folder left behind";
        EXPECT_FALSE(Alive(lines[1].toLongLong())) << "server still running";
        EXPECT_FALSE(Alive(lines[3].toLongLong())) << "command still running";
        EXPECT_EQ(QDir(tmp.path()).entryList(QDir::NoDotAndDotDot | QDir::AllEntries | QDir::Hidden),
                  QStringList{QStringLiteral("info")});
    }
}
