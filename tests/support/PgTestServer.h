#pragma once
// The throwaway database server of a test run: HOTEL_TEST_PG names its maintenance
// database (a libpq connection string). A test binary runs on the server when
// HOTEL_TEST_ENGINE is "pg"; each data directory then gets a fresh database.
#include "ServerConfig.h"

#include <QString>
#include <QStringList>

class TDatabase;

namespace dbtest {

bool OnServer();                  // this run tests the server engine
bool ServerAvailable();           // HOTEL_TEST_PG is set
// Makes an empty database on the test server; its name goes to *name when given.
// Raises std::runtime_error when the server refuses.
TServerConfig NewServerDatabase(QString* name = nullptr);
// The words of the setup tool's --server for a fresh empty database on the test server.
QStringList ServerWords(QString* name = nullptr);
// Those words on a run against the server engine, else none: the setup tool then makes
// a data directory of the engine under test.
QStringList ServerWordsWhenOnServer();
// Makes an empty database on the test server and writes dir's "hotel-server.ini" naming it.
// Returns the database's name; raises std::runtime_error when the server refuses.
QString PrepareServerDirectory(const QString& dir);
// The role of the test server that must give its password (tools/pgcluster.sh asks for it),
// made when missing, with every right: its name, and its password in *password.
QString PasswordRole(QString* password);
// Drops the database (connections to it are ended).
void DropServerDatabase(const QString& name);

// The process id of the server process serving the database's connection.
qint64 ServerProcessOf(TDatabase& db);
// Ends that server process as an administrator would, and waits until it is gone.
void EndServerProcess(qint64 pid);

// The folder of the server programs (initdb, pg_dump, ...), as tools/pgcluster.sh finds it.
// Raises std::runtime_error when they are not installed.
QString ServerPrograms();

// A database server of one test's own, for what would disturb the shared one (a restart):
// a new cluster in a temporary folder, listening on a socket there only; as root it runs as
// the user nobody. While it lives, the functions above make their databases on it.
// Raises std::runtime_error when it cannot start.
class PrivateServer {
public:
    PrivateServer();
    ~PrivateServer();
    PrivateServer(const PrivateServer&) = delete;
    PrivateServer& operator=(const PrivateServer&) = delete;
    // Stops the server (ending every connection) and starts it again.
    void Restart();

private:
    void Ctl(const QStringList& args);
    QString m_bin;
    QString m_root;
    QByteArray m_before; // the shared server's connection string
};

} // namespace dbtest
