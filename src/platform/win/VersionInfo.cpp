/*
 * Keeps version blocks in an in-process table instead of reading them from files.
 * SetFileVersionInfo stores eight texts under a file's canonical path, and QueryFileVersionValue
 * and GetVersionInfoString look them up by key name or by index, through the fixed order of
 * VersionInfoKeys. RegisterProgramVersionInfo fills the running program's block from compile-time
 * constants, so queries for the program find something only after it has run.
 */
#include "VersionInfo.h"
#include "Paths.h"
#include "VersionConstants.h"

#include <QFileInfo>
#include <QHash>

namespace {

QHash<QString, QStringList>& blocks()
{
    static QHash<QString, QStringList> map;
    return map;
}

// A file that does not exist has no canonical path, so its absolute path is used instead; set,
// clear and query then still agree on one key. Two names of one existing file, such as a symlink
// and its target, share a block.
QString canonical(const QString& fileName)
{
    const QString path = QFileInfo(fileName).canonicalFilePath();
    return path.isEmpty() ? QFileInfo(fileName).absoluteFilePath() : path;
}

} // namespace

const QStringList& VersionInfoKeys()
{
    static const QStringList keys = {"CompanyName", "FileDescription", "FileVersion", "InternalName",
                                     "LegalCopyright", "OriginalFilename", "ProductName", "ProductVersion"};
    return keys;
}

void SetFileVersionInfo(const QString& fileName, const QStringList& values)
{
    // Replaces any earlier block of the same file.
    blocks().insert(canonical(fileName), values);
}

void ClearFileVersionInfo(const QString& fileName)
{
    blocks().remove(canonical(fileName));
}

QString QueryFileVersionValue(const QString& fileName, const QString& language, const QString& key)
{
    // Blocks are German, code page 1252; a query for another language finds nothing.
    if (language.compare(QLatin1String("040704E4"), Qt::CaseInsensitive) != 0)
        return QString();
    const auto it = blocks().constFind(canonical(fileName));
    if (it == blocks().constEnd())
        return QString();
    // The position of key in VersionInfoKeys is the index into the stored texts; an unknown key,
    // or a block shorter than that position, gives "".
    const int index = VersionInfoKeys().indexOf(key);
    if (index < 0 || index >= it->size())
        return QString();
    return it->at(index);
}

void RegisterProgramVersionInfo()
{
    SetFileVersionInfo(ProgramFilePath(), {QStringLiteral(HOTEL_COMPANY_NAME), QStringLiteral(HOTEL_FILE_DESCRIPTION),
                                           QStringLiteral(HOTEL_FILE_VERSION), QStringLiteral(HOTEL_INTERNAL_NAME),
                                           QStringLiteral(HOTEL_LEGAL_COPYRIGHT), QStringLiteral(HOTEL_ORIGINAL_FILENAME),
                                           QStringLiteral(HOTEL_PRODUCT_NAME), QStringLiteral(HOTEL_PRODUCT_VERSION)});
}

QString GetVersionInfoString(const QString& fileName, int index)
{
    // Checks the index against the eight keys before using it; the language passed is the only one
    // QueryFileVersionValue answers.
    if (index < 0 || index >= VersionInfoKeys().size())
        return QString();
    return QueryFileVersionValue(fileName, QStringLiteral("040704E4"), VersionInfoKeys().at(index));
}
