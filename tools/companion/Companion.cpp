// Stand-in for the telephone system's companion program.
//
//   hotel-companion [--name NAME] [--log FILE] [--calls FILE] [--answer N] [--silent]
//
// Listens for the front office's commands (default name "Karvell-SharedMem"), answers the room
// commands with N (default 1) and appends one line per command to the log file. Each call-record
// request takes the first line of the calls file, hands it out and removes it from the file;
// with no line left the answer is 0. --silent accepts connections and never answers.
//
// A line of the calls file: start;duration;status;extension;number;units;amount
//   e.g. 2026-12-13 10:15:00;00:03:20;0;21;0891234567;3;0
// or "raw:" followed by the 122 record bytes in hexadecimal.
#include "BlockIpc.h"
#include "DateTime.h"
#include "KarvellIntf.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QDateTime>
#include <QFile>
#include <QLocalServer>
#include <QLocalSocket>
#include <QSaveFile>
#include <QSocketNotifier>
#include <QStringDecoder>
#include <QTextStream>
#include <QtEndian>
#include <cstdio>
#include <optional>
#include <unistd.h>

namespace {

// Offsets count from the start of the command block, whose first four bytes are not in area:
// offset 4 reads area bytes 0 to 3 as a little-endian 32-bit integer.
qint32 int32At(const QByteArray& area, int blockOffset)
{
    return qFromLittleEndian<qint32>(area.constData() + blockOffset - 4);
}

// An empty path means no log and counts as success. Otherwise false when the file cannot be
// opened, or the line is not fully written and flushed; the callers ignore the result.
bool appendLog(const QString& path, const QString& line)
{
    if (path.isEmpty())
        return true;
    QFile f(path);
    if (!f.open(QIODevice::Append | QIODevice::Text))
        return false;
    const QByteArray bytes = (line + QLatin1Char('\n')).toUtf8();
    return f.write(bytes) == bytes.size() && f.flush();
}

// Only "yyyy-MM-dd HH:mm:ss" after trimming is accepted, encoded with zero milliseconds.
std::optional<TDateTime> parseStart(const QString& text)
{
    const QDateTime dt = QDateTime::fromString(text.trimmed(), QStringLiteral("yyyy-MM-dd HH:mm:ss"));
    if (!dt.isValid())
        return std::nullopt;
    const QDate d = dt.date();
    const QTime t = dt.time();
    return EncodeDateTime(d.year(), d.month(), d.day(), t.hour(), t.minute(), t.second(), 0);
}

// Needs exactly three non-negative integers, folded as seconds * 60 + v. For example 00:03:20
// gives (0 * 60 + 3) * 60 + 20 = 200 seconds, returned as 200 / 86400 of a day. The parts are not
// range-checked, so 00:90:00 is read as 5400 seconds.
std::optional<double> parseDuration(const QString& text)
{
    const QStringList parts = text.trimmed().split(QLatin1Char(':'));
    if (parts.size() != 3)
        return std::nullopt;
    double seconds = 0;
    for (const QString& p : parts) {
        bool ok = false;
        const int v = p.toInt(&ok);
        if (!ok || v < 0)
            return std::nullopt;
        seconds = seconds * 60 + v;
    }
    return seconds / 86400.0;
}

// One line of the calls file as a record; nothing when the line does not describe one.
std::optional<TGebuehrSatz> parseCall(const QString& line)
{
    // The hexadecimal must decode to exactly TGebuehrSatz::Size bytes, which are copied into the
    // record unchanged.
    if (line.startsWith(QLatin1String("raw:"))) {
        const QByteArray bytes = QByteArray::fromHex(line.mid(4).trimmed().toLatin1());
        if (bytes.size() != TGebuehrSatz::Size)
            return std::nullopt;
        TGebuehrSatz r;
        std::copy(bytes.cbegin(), bytes.cend(), r.Bytes.begin());
        return r;
    }
    // Needs exactly seven ';'-separated fields. The number (field 4) stays text; every other field
    // must parse, or the line is refused.
    const QStringList f = line.split(QLatin1Char(';'));
    if (f.size() != 7)
        return std::nullopt;
    const auto start = parseStart(f[0]);
    const auto duration = parseDuration(f[1]);
    bool okStatus = false, okExt = false, okUnits = false, okAmount = false;
    const qint32 status = f[2].trimmed().toInt(&okStatus);
    const qint32 ext = f[3].trimmed().toInt(&okExt);
    const qint32 units = f[5].trimmed().toInt(&okUnits);
    const double amount = f[6].trimmed().toDouble(&okAmount);
    if (!start || !duration || !okStatus || !okExt || !okUnits || !okAmount)
        return std::nullopt;
    return TGebuehrSatz::Make(*start, *duration, status, ext, f[4].trimmed(), units, amount);
}

class Companion {
public:
    Companion(QString log, QString calls, qint32 answer)
        : m_log(std::move(log))
        , m_calls(std::move(calls))
        , m_answer(answer)
    {
    }

    // The room commands only log and answer m_answer. Unknown codes are logged and answered 0.
    // Only a call-record request writes into area.
    qint32 handle(qint32 code, QByteArray& area)
    {
        switch (code) {
        case TKarvellIntf::cmdGetGebuehr: return handOut(area);
        case TKarvellIntf::cmdCheckIn: {
            // The name's length byte is at block offset 8 (area[4]), capped at NameLength. The
            // name bytes follow from block offset 9 and are decoded as windows-1252. The extension
            // is read at offset 4 and the devices at 39.
            const int length = std::min<int>(quint8(area[8 - 4]), TKarvellIntf::NameLength);
            QStringDecoder decode("windows-1252");
            const QString name = decode(QByteArrayView(area.constData() + 9 - 4, length));
            appendLog(m_log,
                QStringLiteral("CheckIn Nebenstelle=%1 Name=%2 Geraete=%3")
                    .arg(int32At(area, 4))
                    .arg(name)
                    .arg(int32At(area, 39)));
            return m_answer;
        }
        case TKarvellIntf::cmdCheckOut:
            appendLog(m_log, QStringLiteral("CheckOut Nebenstelle=%1").arg(int32At(area, 4)));
            return m_answer;
        case TKarvellIntf::cmdSetEqStatus:
            appendLog(m_log,
                QStringLiteral("SetEqStatus Nebenstelle=%1 Geraete=%2").arg(int32At(area, 4)).arg(int32At(area, 8)));
            return m_answer;
        default: appendLog(m_log, QStringLiteral("Unbekannt %1").arg(code)); return 0;
        }
    }

private:
    // Hands out the first describable line of the calls file and keeps the rest there.
    qint32 handOut(QByteArray& area)
    {
        // A missing path or an unreadable file gives 0 without touching the file.
        QFile in(m_calls);
        if (m_calls.isEmpty() || !in.open(QIODevice::ReadOnly | QIODevice::Text)) {
            appendLog(m_log, QStringLiteral("GetGebuehr keine"));
            return 0;
        }
        QStringList lines = QString::fromUtf8(in.readAll()).split(QLatin1Char('\n'));
        in.close();
        std::optional<TGebuehrSatz> record;
        QString taken;
        // Blank lines, '#' lines and lines that do not parse are taken out as well. They are
        // therefore gone from the file once it is rewritten, and only the ones that do not parse
        // are logged.
        while (!lines.isEmpty() && !record) {
            taken = lines.takeFirst().trimmed();
            if (taken.isEmpty() || taken.startsWith(QLatin1Char('#')))
                continue;
            record = parseCall(taken);
            if (!record)
                appendLog(m_log, QStringLiteral("Zeile übergangen: %1").arg(taken));
        }
        // The file is rewritten even when no record was found. QSaveFile replaces it only on
        // commit, so a failed write leaves the old contents in place.
        QSaveFile out(m_calls);
        const QByteArray rest = lines.join(QLatin1Char('\n')).toUtf8();
        if (!out.open(QIODevice::WriteOnly) || out.write(rest) != rest.size() || !out.commit()) {
            // a record handed out twice would be charged twice: keep it here instead
            appendLog(m_log, QStringLiteral("GetGebuehr Datei nicht schreibbar"));
            return 0;
        }
        if (!record) {
            appendLog(m_log, QStringLiteral("GetGebuehr keine"));
            return 0;
        }
        // The record's bytes overwrite the first TGebuehrSatz::Size bytes of area; the answer 1
        // tells the caller a record is there.
        area.replace(0, TGebuehrSatz::Size, QByteArray(record->Bytes.data(), TGebuehrSatz::Size));
        appendLog(m_log, QStringLiteral("GetGebuehr %1").arg(taken));
        return 1;
    }

    QString m_log;
    QString m_calls;
    qint32 m_answer;
};

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    QCommandLineParser parser;
    parser.setApplicationDescription(QStringLiteral("Stand-in telephone companion"));
    parser.addHelpOption();
    const QCommandLineOption nameOpt(QStringLiteral("name"), QStringLiteral("listening name"), QStringLiteral("name"),
        QStringLiteral("Karvell-SharedMem"));
    const QCommandLineOption logOpt(
        QStringLiteral("log"), QStringLiteral("log of the commands"), QStringLiteral("file"));
    const QCommandLineOption callsOpt(
        QStringLiteral("calls"), QStringLiteral("call records to hand out"), QStringLiteral("file"));
    const QCommandLineOption answerOpt(
        QStringLiteral("answer"), QStringLiteral("answer to room commands"), QStringLiteral("n"), QStringLiteral("1"));
    const QCommandLineOption silentOpt(QStringLiteral("silent"), QStringLiteral("never answer"));
    parser.addOptions({nameOpt, logOpt, callsOpt, answerOpt, silentOpt});
    parser.process(app);

    const QString name = parser.value(nameOpt);
    QTextStream out(stdout);
    // The line "quit" on the input ends it (a test that started it ends it so); without input it runs on.
    QSocketNotifier input(STDIN_FILENO, QSocketNotifier::Read);
    QByteArray typed;
    // Input is read in chunks of up to 256 bytes and gathered in typed, so a "quit" split across
    // reads is still found as a whole line. A read of 0 or less (end of input or error) disables
    // the notifier, so it stops firing.
    QObject::connect(&input, &QSocketNotifier::activated, &app, [&] {
        char buffer[256];
        const ssize_t n = ::read(STDIN_FILENO, buffer, sizeof buffer);
        if (n <= 0) {
            input.setEnabled(false);
            return;
        }
        typed.append(buffer, n);
        if (typed.split('\n').contains("quit"))
            app.quit();
    });
    if (parser.isSet(silentOpt)) {
        QLocalServer server;
        // UserAccessOption limits the socket to the same user. removeServer drops a socket file
        // left by an earlier run, which would otherwise make listen fail.
        server.setSocketOptions(QLocalServer::UserAccessOption);
        QList<QLocalSocket*> held;
        // Accepted sockets are kept in held and never read, so a client's command stays unanswered
        // until it gives up.
        QObject::connect(&server, &QLocalServer::newConnection, [&] {
            while (QLocalSocket* s = server.nextPendingConnection())
                held.append(s); // read nothing, answer nothing
        });
        const QString path = BlockIpc::socketPath(name);
        QLocalServer::removeServer(path);
        // BlockIpc::socketPath may give an empty path for a name; that case, like a failed listen,
        // ends with exit code 3.
        if (path.isEmpty() || !server.listen(path)) {
            std::fprintf(stderr, "cannot listen as %s\n", qPrintable(name));
            return 3;
        }
        out << "ready (silent) " << name << Qt::endl;
        return app.exec();
    }

    bool answerOk = false;
    // The answer must parse as an integer; otherwise exit code 2 before anything listens.
    const qint32 answer = parser.value(answerOpt).toInt(&answerOk);
    if (!answerOk) {
        std::fprintf(stderr, "--answer needs a number\n");
        return 2;
    }
    Companion companion(parser.value(logOpt), parser.value(callsOpt), answer);
    // The server calls companion.handle for each command with the command code and the data area;
    // the second argument is not used.
    BlockIpc::Server server([&](qint32 code, qint32, QByteArray& area) { return companion.handle(code, area); });
    if (!server.listen(name)) {
        std::fprintf(stderr, "cannot listen as %s: %s\n", qPrintable(name), qPrintable(server.errorString()));
        return 3;
    }
    // "ready NAME" is written and flushed only once listening succeeds, so a starting process can
    // wait for that line before it connects.
    out << "ready " << name << Qt::endl;
    return app.exec();
}
