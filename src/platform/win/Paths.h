#pragma once
// Path and file routines. Paths use '/'; a folder path ends with '/'.
#include <QString>

QString IncludeTrailingPathDelimiter(const QString& path);
QString ExcludeTrailingPathDelimiter(const QString& path);
// Joins two parts with exactly one separator between them.
QString PathJoin(const QString& first, const QString& second);
// Resolves "." and ".." without touching the file system.
QString ExpandFileName(const QString& path);
QString ExtractFilePath(const QString& fileName); // with trailing '/'
QString ExtractFileName(const QString& fileName);
QString ExtractFileExt(const QString& fileName);  // with the dot
QString ChangeFileExt(const QString& fileName, const QString& ext);
bool FileExists(const QString& fileName);
bool DirectoryExists(const QString& dir);
// Creates a folder with all missing parents; false when it could not be made.
bool ForceDirectories(const QString& dir);
bool DeleteFile(const QString& fileName);
// Removes one pair of enclosing double quotes.
QString RemoveQuotes(const QString& text);
// Path of the running program file and its folder (with trailing '/').
QString ProgramFilePath();
QString ProgramDir();
