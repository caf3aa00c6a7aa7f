// The other process of the block request tests.
//   serve <name>             answers code + sender and hands back the area with every bit flipped
//   silent <name>            accepts connections and never answers
// (both say "ready" once they listen and end on "quit" or when their input closes)
//   ask <name> <code> <sender>  sends a patterned area, prints the answer; exit 1 when it failed
#include "BlockIpc.h"
#include "SecondProcess.h"

#include <QCoreApplication>
#include <QLocalServer>
#include <QLocalSocket>
#include <cstdio>

static QByteArray pattern()
{
    QByteArray area(BlockIpc::AreaSize, '\0');
    for (int i = 0; i < area.size(); ++i)
        area[i] = char(i % 251);
    return area;
}

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    if (args.size() < 3)
        return 2;
    const QString mode = args[1];
    const QString name = args[2];

    if (mode == QLatin1String("serve")) {
        BlockIpc::Server server([](qint32 code, qint32 sender, QByteArray& area) {
            for (char& c : area)
                c = char(~c);
            return code + sender;
        });
        if (!server.listen(name))
            return 3;
        testing_support::Reply(QStringLiteral("ready"));
        testing_support::QuitOnRequest(app);
        return app.exec();
    }
    if (mode == QLatin1String("silent")) {
        const QString path = BlockIpc::socketPath(name);
        QLocalServer server;
        QList<QLocalSocket*> held;
        QObject::connect(&server, &QLocalServer::newConnection, [&] {
            while (QLocalSocket* s = server.nextPendingConnection())
                held.append(s);
        });
        if (path.isEmpty() || !server.listen(path))
            return 3;
        testing_support::Reply(QStringLiteral("ready"));
        testing_support::QuitOnRequest(app);
        return app.exec();
    }
    if (mode == QLatin1String("ask") && args.size() == 5) {
        QByteArray area = pattern();
        const auto answer = BlockIpc::request(name, args[3].toInt(), args[4].toInt(), area);
        if (!answer)
            return 1;
        std::printf("%d %s\n", *answer, area == pattern() ? "same" : "changed");
        return 0;
    }
    return 2;
}
