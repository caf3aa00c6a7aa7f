#pragma once
// The stand-in companion program run as a real second process for one test, with its log and
// calls files in a folder of their own and a listening name no other test uses.
#include "SecondProcess.h"
#include "TestSupport.h"

#include <QCoreApplication>
#include <QFile>
#include <QStringList>

#include <memory>

class CompanionProcess {
public:
    // extra: further options such as "--silent" or "--answer", "0"
    explicit CompanionProcess(const QStringList& calls = {}, const QStringList& extra = {})
    {
        static int serial = 0;
        m_name = QStringLiteral("companion-%1-%2").arg(QCoreApplication::applicationPid()).arg(++serial);
        m_dir = testing_support::NewTempDir(QStringLiteral("companion"));
        writeCalls(calls);
        m_process = std::make_unique<testing_support::SecondProcess>(QStringLiteral(HOTEL_COMPANION),
            QStringList {QStringLiteral("--name"), m_name, QStringLiteral("--log"), logPath(),
                QStringLiteral("--calls"), callsPath()}
                + extra,
            "ready");
    }

    bool ready() const { return m_process->Ready(); }
    const QString& name() const { return m_name; }
    QString logPath() const { return m_dir + QStringLiteral("/companion.log"); }
    QString callsPath() const { return m_dir + QStringLiteral("/calls.txt"); }

    void writeCalls(const QStringList& calls) const
    {
        QFile f(callsPath());
        if (f.open(QIODevice::WriteOnly))
            f.write(calls.join(QLatin1Char('\n')).toUtf8());
    }
    // The lines the companion logged, in order.
    QStringList log() const { return lines(logPath()); }
    // The call lines not handed out yet.
    QStringList remainingCalls() const { return lines(callsPath()); }

private:
    static QStringList lines(const QString& path)
    {
        QFile f(path);
        if (!f.open(QIODevice::ReadOnly))
            return {};
        return QString::fromUtf8(f.readAll()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    }

    QString m_name;
    QString m_dir;
    std::unique_ptr<testing_support::SecondProcess> m_process;
};
