/*
 * Answers special-folder requests from QStandardPaths. Per-user and common application data share
 * the generic data location, documents map to the documents location, the common program files to
 * a fixed "/opt", and any other id gives "". A path that is found gets a trailing delimiter.
 */
#include "ShellFolders.h"
#include "Paths.h"

#include <QDir>
#include <QStandardPaths>

QString GetSpecialFolderPath(int csidl)
{
    QString path;
    switch (csidl) {
    case CSIDL_APPDATA:
    case CSIDL_COMMON_APPDATA:
        path = QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation);
        break;
    case CSIDL_PERSONAL:
        path = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
        break;
    case CSIDL_PROGRAM_FILES_COMMON:
        path = QStringLiteral("/opt");
        break;
    default:
        break;
    }
    // An empty location stays empty instead of becoming a bare delimiter.
    return path.isEmpty() ? QString() : IncludeTrailingPathDelimiter(path);
}

QString GetTempDirectory()
{
    return IncludeTrailingPathDelimiter(QDir::tempPath());
}
