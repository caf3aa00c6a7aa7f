#pragma once
// Installation step: a new data directory with the database (every table,
// index and delivered row of the catalogue) and the user files with the one
// user "ADMIN".
#include "ServerConfig.h"
#include "TableCatalogue.h"

#include <QMap>
#include <QString>

namespace hotel_catalogue {

// Creates dir (with its parents) and fills it. The directory must be new or
// empty; the ADMIN password (4 to 20 characters) is the caller's setting.
// version chooses the structure and the version row (see Catalogue()).
// On failure nothing that this call made is left behind, and *error holds a
// German text.
bool CreateDataDirectory(const QString& dir, const QString& adminPassword,
                         int version = CurrentDBVersion, QString* error = nullptr);

// The same for a data directory whose tables lie on a database server: dir gets the
// file naming the server and the user files, the server's database (which must exist
// and be empty) the tables.
bool CreateServerDataDirectory(const QString& dir, const TServerConfig& server, const QString& adminPassword,
                               int version = CurrentDBVersion, QString* error = nullptr);

// Moves a data directory to a server: copies every row of source's embedded database into
// the server data directory target (made by CreateServerDataDirectory; its rows are replaced,
// all in one transaction), then the files of source (user files, INI files, reports) into
// target. Refused while other workstations work on either. rowsPerTable: rows copied per table.
bool CopyDataDirectoryToServer(const QString& source, const QString& target, QMap<QString, qint64>& rowsPerTable,
                               QString* error = nullptr);

// True when dir does not exist or holds no entry at all.
bool IsNewOrEmptyDirectory(const QString& dir);

} // namespace hotel_catalogue
