#pragma once
// Installation step: a new data directory with the database (every table,
// index and delivered row of the catalogue) and the user files with the one
// user "ADMIN".
#include "TableCatalogue.h"

#include <QString>

namespace hotel_catalogue {

// Creates dir (with its parents) and fills it. The directory must be new or
// empty; the ADMIN password (4 to 20 characters) is the caller's setting.
// version chooses the structure and the version row (see Catalogue()).
// On failure nothing that this call made is left behind, and *error holds a
// German text.
bool CreateDataDirectory(const QString& dir, const QString& adminPassword,
                         int version = CurrentDBVersion, QString* error = nullptr);

// True when dir does not exist or holds no entry at all.
bool IsNewOrEmptyDirectory(const QString& dir);

} // namespace hotel_catalogue
