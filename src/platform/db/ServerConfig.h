#pragma once
// The file "hotel-server.ini" that turns a data directory into one whose tables lie on a
// database server. It names the server, never a password: that comes from libpq's password
// file or the environment, so that the shared data directory holds no secret.
//
//   [Server]
//   Host=/var/run/postgresql
//   Port=5432
//   Database=hotel
//   User=hotel
#include <QString>

struct TServerConfig {
    QString Host;      // host name, address or socket folder; empty: libpq's default
    int Port = 5432;
    QString Database;
    QString User;      // empty: libpq's default (the login name)
    // libpq connection string with every value quoted
    QString ConnectionString() const;
};

// Digits only, 1..65535: "54 32" or "+5432" is refused rather than read as something else.
bool ParseServerPort(const QString& text, int& port);

QString ServerConfigFile(const QString& dir);
bool HasServerConfig(const QString& dir);
// false with a German message when the file cannot be read, Database is missing, Port is not
// 1..65535 or the file holds a password
bool ReadServerConfig(const QString& dir, TServerConfig& out, QString* error);
// checked through to the disk and replacing the old file at once; false with a German message
bool WriteServerConfig(const QString& dir, const TServerConfig& config, QString* error);
// The cause of a failed connection in German, from the client library's English message. Given
// the data directory, a cause that may come from a wrong address names the host and port of its
// server file, and the file; a password wanted names a password file that is not read.
QString ServerConnectErrorText(const QString& libraryMessage, const TServerConfig& config = {},
                               const QString& dir = QString());
