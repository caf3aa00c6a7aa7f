#pragma once
// The tables of a hotel data directory: fields, keys, named indexes,
// referential rules and the rows a new installation delivers. The program
// itself creates no table; the setup tool and the rebuild build from this.
#include "Schema.h"

#include <QList>
#include <QString>

namespace hotel_catalogue {

// Structure version of a database created by this program version.
constexpr int CurrentDBVersion = 201201;
// Oldest structure version the program can still upgrade.
constexpr int OldestDBVersion = 201000;
// From this version on "BELEGUNG" carries "EqStatus" (upgrade "2010.03").
constexpr int EqStatusVersion = 201003;

// The 27 tables as a data directory of the given structure version holds
// them. Versions below 201003 lack "EqStatus"; the row of "Version" holds
// the version given. Any version may be asked for, so that tests can build
// directories that are too old or too new.
QList<TableDef> Catalogue(int version = CurrentDBVersion);

// The table of the catalogue with that name: with or without extension,
// regardless of letter case ("Wohnt.db", "MWSTTAB", "StdLeist.DB").
// Null when there is none.
const TableDef* FindTable(const QList<TableDef>& catalogue, const QString& name);

// Index of the field in the table, regardless of letter case; -1 when missing.
int FieldIndex(const TableDef& table, const QString& fieldName);

} // namespace hotel_catalogue
