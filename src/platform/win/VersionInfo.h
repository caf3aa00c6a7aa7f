#pragma once
// Version information of program files: eight texts per file, looked up by key.
#include <QString>
#include <QStringList>

// Keys in index order: CompanyName, FileDescription, FileVersion, InternalName,
// LegalCopyright, OriginalFilename, ProductName, ProductVersion.
const QStringList& VersionInfoKeys();

// Records the version block of a file (the program records its own at start).
void SetFileVersionInfo(const QString& fileName, const QStringList& values);
void ClearFileVersionInfo(const QString& fileName);
// The value of key in the block of the language "040704E4"; "" when the file has
// no block or the block has no such value.
QString QueryFileVersionValue(const QString& fileName, const QString& language, const QString& key);

// Version texts of a program file by index 0..7; "" when missing.
QString GetVersionInfoString(const QString& fileName, int index);
// Records the version block of the running program (done once at start).
void RegisterProgramVersionInfo();
