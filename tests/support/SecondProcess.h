#pragma once
// A helper program of the tests run as a second workstation in a process of its own, and
// that program's side of the talk: one line a reply on standard output. Header-only and
// free of the test framework, so that the helper programs include it as well.
#include <QByteArray>
#include <QCoreApplication>
#include <QProcess>
#include <QSocketNotifier>
#include <QString>
#include <QStringList>

#include <cstdio>
#include <unistd.h>

namespace testing_support {

// A reply of the helper program: one line, flushed at once (the test waits for it).
inline void Reply(const QString& line)
{
    std::printf("%s\n", qPrintable(line));
    std::fflush(stdout);
}

// Of a helper program with an event loop: it ends (exit code 0) when its standard input brings
// the line "quit" or closes, as SecondProcess asks it to at the end.
inline void QuitOnRequest(QCoreApplication& app)
{
    auto* input = new QSocketNotifier(STDIN_FILENO, QSocketNotifier::Read, &app);
    auto* pending = new QByteArray;
    QObject::connect(input, &QObject::destroyed, [pending] { delete pending; });
    QObject::connect(input, &QSocketNotifier::activated, &app, [input, pending, &app] {
        char buffer[256];
        const ssize_t n = ::read(STDIN_FILENO, buffer, sizeof buffer);
        if (n > 0)
            pending->append(buffer, n);
        if (n <= 0 || pending->split('\n').contains("quit")) {
            input->setEnabled(false);
            app.quit();
        }
    });
}

// Started with its arguments; ready once its first line begins with `ready` (with an empty
// `ready`, once it started). A process still running at the end is told "quit" and, when
// it does not end by itself, killed.
class SecondProcess {
public:
    SecondProcess(const QString& program, const QStringList& arguments, const QByteArray& ready = "READY",
                  int timeoutMs = 30000)
    {
        m_process.setProcessChannelMode(QProcess::SeparateChannels);
        m_process.start(program, arguments);
        if (!m_process.waitForStarted(timeoutMs))
            return;
        if (!ready.isEmpty())
            m_firstLine = ReadLine(timeoutMs);
        m_ready = m_firstLine.toUtf8().startsWith(ready);
    }
    ~SecondProcess() { Quit(); }
    SecondProcess(const SecondProcess&) = delete;
    SecondProcess& operator=(const SecondProcess&) = delete;

    bool Ready() const { return m_ready; }
    qint64 ProcessId() const { return m_process.processId(); }
    // The line it gave for ready, or what it said instead ("ERROR ...", "TIMEOUT").
    const QString& FirstLine() const { return m_firstLine; }

    // The next line of its output, trimmed; "TIMEOUT" when none came in time.
    QString ReadLine(int timeoutMs = 10000)
    {
        while (!m_process.canReadLine()) {
            if (!m_process.waitForReadyRead(timeoutMs))
                return QStringLiteral("TIMEOUT");
        }
        return QString::fromUtf8(m_process.readLine()).trimmed();
    }
    void Write(const QString& line)
    {
        m_process.write((line + QLatin1Char('\n')).toUtf8());
        m_process.waitForBytesWritten(5000);
    }
    // A command and its one-line answer.
    QString Command(const QString& line)
    {
        Write(line);
        return ReadLine();
    }

    // Of a helper that prints a growing number a line: the last number, once it is at least
    // atLeast; -1 when no line came in time.
    int NumberAtLeast(int atLeast, int timeoutMs = 30000)
    {
        while (m_number < atLeast) {
            if (!m_process.canReadLine() && !m_process.waitForReadyRead(timeoutMs))
                return -1;
            while (m_process.canReadLine())
                m_number = m_process.readLine().trimmed().toInt();
        }
        return m_number;
    }

    // Waits for its end: the exit code, -1 when it did not end in time, -2 when it crashed.
    int Finish(int timeoutMs = 60000)
    {
        if (!m_process.waitForFinished(timeoutMs) && m_process.state() != QProcess::NotRunning)
            return -1;
        return m_process.exitStatus() == QProcess::NormalExit ? m_process.exitCode() : -2;
    }
    // "quit", then its end as Finish() tells it; killed when it does not end within a few seconds.
    int Quit()
    {
        if (m_process.state() == QProcess::NotRunning)
            return Finish();
        m_process.write("quit\n");
        m_process.closeWriteChannel();
        const int code = Finish(5000);
        if (code == -1)
            Kill();
        return code;
    }
    void Kill()
    {
        m_process.kill();
        m_process.waitForFinished(5000);
    }

    // What it wrote and was not read yet: all of it, in lines, and its error output.
    QByteArray Output() { return m_process.readAllStandardOutput(); }
    QStringList Lines() { return QString::fromUtf8(Output()).split(QLatin1Char('\n'), Qt::SkipEmptyParts); }
    QString Errors() { return QString::fromUtf8(m_process.readAllStandardError()); }

private:
    QProcess m_process;
    QString m_firstLine;
    bool m_ready = false;
    int m_number = 0;
};

} // namespace testing_support
