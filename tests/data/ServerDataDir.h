#pragma once
// A hotel data directory whose tables lie on a fresh database of the test server
// (HOTEL_TEST_PG), made by the setup tool's routine; the database is dropped with it.
#include "DataDirFixture.h"
#include "PgTestServer.h"
#include "ServerConfig.h"

#include <algorithm>
#include <memory>

namespace testing_support {

class ServerDataDir {
public:
    ServerDataDir()
    {
        const TServerConfig config = dbtest::NewServerDatabase(&m_database);
        QString error;
        const QString dir = NewTempDir(QStringLiteral("server")) + QStringLiteral("/Daten/");
        if (!hotel_catalogue::CreateServerDataDirectory(dir, config, kAdminPassword, hotel_catalogue::CurrentDBVersion, &error)) {
            ADD_FAILURE() << "server data directory not made: " << error.toStdString();
            return;
        }
        m_dir = dir;
    }
    ~ServerDataDir() { dbtest::DropServerDatabase(m_database); }
    ServerDataDir(const ServerDataDir&) = delete;
    ServerDataDir& operator=(const ServerDataDir&) = delete;
    // The directory with its separator, "" when it could not be made.
    const QString& Dir() const { return m_dir; }

private:
    QString m_database;
    QString m_dir;
};

// A new data directory on either engine; a server's lives as long as holder.
inline QString NewDataDirOn(bool onServer, std::unique_ptr<ServerDataDir>& holder)
{
    if (!onServer)
        return NewDataDir();
    holder = std::make_unique<ServerDataDir>();
    return holder->Dir();
}

} // namespace testing_support
