// A minimal companion for the link tests: karvell_peer <name> <answer|silent> <log> [record]
// Appends the code and the 1020-byte area of every request to log; for 9001 it places the
// 122 bytes of the record file at the start of the area. Says "ready" once it listens and
// ends on "quit" or when its input closes.
#include "BlockIpc.h"
#include "SecondProcess.h"

#include <QCoreApplication>
#include <QFile>
#include <QLocalServer>
#include <QLocalSocket>
#include <QtEndian>
#include <cstdio>

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    if (args.size() < 4)
        return 2;
    const QString name = args[1];
    const QString logPath = args[3];
    const QByteArray record = args.size() > 4 ? [&] {
        QFile f(args[4]);
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }() : QByteArray();

    if (args[2] == QLatin1String("silent")) {
        QLocalServer server;
        QList<QLocalSocket*> held;
        QObject::connect(&server, &QLocalServer::newConnection, [&] {
            while (QLocalSocket* s = server.nextPendingConnection())
                held.append(s);
        });
        QLocalServer::removeServer(BlockIpc::socketPath(name));
        if (!server.listen(BlockIpc::socketPath(name)))
            return 3;
        testing_support::Reply(QStringLiteral("ready"));
        testing_support::QuitOnRequest(app);
        return app.exec();
    }
    const qint32 answer = args[2].toInt();
    BlockIpc::Server server([&](qint32 code, qint32, QByteArray& area) {
        QFile log(logPath);
        if (log.open(QIODevice::Append)) {
            char c[4];
            qToLittleEndian<qint32>(code, c);
            log.write(c, 4);
            log.write(area);
            log.close();
        }
        if (code == 9001)
            area.replace(0, record.size(), record);
        return answer;
    });
    if (!server.listen(name))
        return 3;
    testing_support::Reply(QStringLiteral("ready"));
    testing_support::QuitOnRequest(app);
    return app.exec();
}
