/*
 * String routines for '/'-separated paths. The Extract and Change functions only split at the last
 * '/' and the last '.' after it. Only the existence checks, ForceDirectories, DeleteFile,
 * ExpandFileName's current folder and ProgramFilePath touch the file system.
 */
#include "Paths.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>

QString IncludeTrailingPathDelimiter(const QString& path)
{
    if (path.endsWith(QLatin1Char('/')))
        return path;
    return path + QLatin1Char('/');
}

QString ExcludeTrailingPathDelimiter(const QString& path)
{
    QString p = path;
    // Stops at one character, so "/" stays the root.
    while (p.size() > 1 && p.endsWith(QLatin1Char('/')))
        p.chop(1);
    return p;
}

QString PathJoin(const QString& first, const QString& second)
{
    if (first.isEmpty())
        return second;
    QString a = first;
    QString b = second;
    // One slash is removed from each side. Example: "a/" and "/b" give "a/b".
    if (a.endsWith(QLatin1Char('/')))
        a.chop(1);
    if (b.startsWith(QLatin1Char('/')))
        b.remove(0, 1);
    return a + QLatin1Char('/') + b;
}

QString ExpandFileName(const QString& path)
{
    if (path.isEmpty())
        return path;
    // A relative path is resolved against the current working folder.
    QString cleaned = QDir::cleanPath(QDir::isAbsolutePath(path) ? path : QDir::current().absoluteFilePath(path));
    return cleaned;
}

QString ExtractFilePath(const QString& fileName)
{
    const int pos = fileName.lastIndexOf(QLatin1Char('/'));
    return pos < 0 ? QString() : fileName.left(pos + 1);
}

QString ExtractFileName(const QString& fileName)
{
    const int pos = fileName.lastIndexOf(QLatin1Char('/'));
    // With no '/', pos is -1 and the whole string is the name.
    return fileName.mid(pos + 1);
}

QString ExtractFileExt(const QString& fileName)
{
    const QString name = ExtractFileName(fileName);
    const int pos = name.lastIndexOf(QLatin1Char('.'));
    // Only the last dot of the name counts. Example: "d.x/archive.tar.gz" gives ".gz"; a dot in a
    // folder name is never taken.
    return pos < 0 ? QString() : name.mid(pos);
}

QString ChangeFileExt(const QString& fileName, const QString& ext)
{
    const QString name = ExtractFileName(fileName);
    const int pos = name.lastIndexOf(QLatin1Char('.'));
    // Example: "a/b.txt" with ".ini": the name "b.txt" has its dot at 1, so 4 characters are cut,
    // giving "a/b.ini". A name without a dot gets ext appended.
    const QString base = pos < 0 ? fileName : fileName.left(fileName.size() - (name.size() - pos));
    return base + ext;
}

bool FileExists(const QString& fileName)
{
    const QFileInfo info(fileName);
    return info.exists() && info.isFile();
}

bool DirectoryExists(const QString& dir)
{
    // An empty string is never a folder, even though it could be read as the current one.
    return !dir.isEmpty() && QFileInfo(dir).isDir();
}

bool ForceDirectories(const QString& dir)
{
    if (dir.isEmpty())
        return false;
    return QDir().mkpath(dir);
}

bool DeleteFile(const QString& fileName)
{
    return QFile::remove(fileName);
}

QString RemoveQuotes(const QString& text)
{
    if (text.size() >= 2 && text.startsWith(QLatin1Char('"')) && text.endsWith(QLatin1Char('"')))
        return text.mid(1, text.size() - 2);
    return text;
}

QString ProgramFilePath()
{
    if (QCoreApplication::instance())
        return QCoreApplication::applicationFilePath();
    // Without an application object, the running program is found through the /proc/self/exe link.
    return QFileInfo(QStringLiteral("/proc/self/exe")).canonicalFilePath();
}

QString ProgramDir()
{
    return IncludeTrailingPathDelimiter(ExtractFilePath(ProgramFilePath()));
}
