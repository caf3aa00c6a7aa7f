#pragma once
// A small file system of the test's own (tmpfs), which the test can fill or
// make read-only. Mounting needs the right to mount (root in CI); Mounted()
// says whether it worked.
#include "TestSupport.h"

#include <QFile>
#include <QProcess>
#include <QString>

class SmallDisk {
public:
    explicit SmallDisk(const QString& size = QStringLiteral("2m"))
    {
        m_dir = testing_support::NewTempDir(QStringLiteral("disk"));
        m_mounted = run({QStringLiteral("-t"), QStringLiteral("tmpfs"), QStringLiteral("-o"), QStringLiteral("size=") + size,
                         QStringLiteral("tmpfs"), m_dir});
    }
    ~SmallDisk()
    {
        if (m_mounted)
            QProcess::execute(QStringLiteral("umount"), {QStringLiteral("-l"), m_dir});
    }
    SmallDisk(const SmallDisk&) = delete;
    SmallDisk& operator=(const SmallDisk&) = delete;

    bool Mounted() const { return m_mounted; }
    QString Dir() const { return m_dir; }

    bool SetReadOnly(bool readOnly)
    {
        return run({QStringLiteral("-o"), readOnly ? QStringLiteral("remount,ro") : QStringLiteral("remount,rw"), m_dir});
    }

    // Writes a filler file until the file system refuses more; true when it is full.
    bool Fill()
    {
        QFile filler(m_dir + QStringLiteral("/filler"));
        if (!filler.open(QIODevice::WriteOnly | QIODevice::Unbuffered))
            return false;
        const QByteArray block(4096, '\0');
        while (filler.write(block) == block.size()) {
        }
        return filler.error() != QFileDevice::NoError;
    }

private:
    static bool run(const QStringList& args)
    {
        QProcess p;
        p.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        p.start(QStringLiteral("mount"), args);
        return p.waitForFinished(10000) && p.exitStatus() == QProcess::NormalExit && p.exitCode() == 0;
    }

    QString m_dir;
    bool m_mounted = false;
};
