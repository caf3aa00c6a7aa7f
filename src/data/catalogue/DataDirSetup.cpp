#include "DataDirSetup.h"

#include "DBTables.h"
#include "Exceptions.h"
#include "UserVerw.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

namespace hotel_catalogue {

namespace {

bool Fail(QString* error, const QString& text)
{
    if (error)
        *error = text;
    return false;
}

QString Shown(const QString& dir)
{
    return QDir::toNativeSeparators(dir);
}

} // namespace

bool IsNewOrEmptyDirectory(const QString& dir)
{
    const QFileInfo info(dir);
    if (!info.exists())
        return true;
    if (!info.isDir())
        return false;
    return QDir(dir).isEmpty(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System);
}

bool CreateDataDirectory(const QString& dir, const QString& adminPassword, int version, QString* error)
{
    if (dir.trimmed().isEmpty())
        return Fail(error, QStringLiteral("Es wurde kein Datenverzeichnis angegeben."));
    if (QFileInfo(dir).exists() && !QFileInfo(dir).isDir())
        return Fail(error, QStringLiteral("\"%1\" ist kein Verzeichnis.").arg(Shown(dir)));
    if (!IsNewOrEmptyDirectory(dir))
        return Fail(error, QStringLiteral("Das Verzeichnis \"%1\" ist nicht leer. Ein neues Datenverzeichnis "
                                          "kann nur in einem leeren oder neuen Verzeichnis angelegt werden.")
                               .arg(Shown(dir)));

    const bool madeDir = !QFileInfo::exists(dir);
    if (madeDir && !QDir().mkpath(dir))
        return Fail(error, QStringLiteral("Das Verzeichnis \"%1\" kann nicht angelegt werden.").arg(Shown(dir)));

    // Undo everything of this call, so that a failed setup can simply be run again.
    const auto undo = [&]() {
        QDir d(dir);
        const auto entries = d.entryInfoList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System);
        for (const QFileInfo& entry : entries) {
            if (entry.isDir() && !entry.isSymLink())
                QDir(entry.filePath()).removeRecursively();
            else
                QFile::remove(entry.filePath());
        }
        if (madeDir)
            QDir().rmdir(dir);
    };

    QString usersError;
    if (!TUserVerw::CreateInitialFiles(dir, adminPassword, &usersError)) {
        undo();
        return Fail(error, usersError);
    }
    try {
        TDatabase::CreateDatabase(dir, Catalogue(version));
    } catch (const Exception& e) {
        undo();
        return Fail(error, QStringLiteral("Die Datenbank kann nicht angelegt werden: %1").arg(e.Message()));
    }
    return true;
}

} // namespace hotel_catalogue
