/*
 * Sends shell requests either to a handler installed with SetShellHandler, which then decides
 * alone, or to realShell. realShell starts executable files as detached processes and passes
 * everything else, as a URL, to the opener installed with SetUrlOpener. Both seams are
 * function-local statics that start out empty.
 */
#include "Shell.h"

#include <QFileInfo>
#include <QProcess>
#include <QUrl>

namespace {

ShellHandler& shellHandler()
{
    static ShellHandler handler;
    return handler;
}

std::function<bool(const QUrl&)>& urlOpener()
{
    static std::function<bool(const QUrl&)> opener;
    return opener;
}

bool realShell(const ShellRequest& request)
{
    const QFileInfo info(request.file);
    // PDF files go to the opener even when they carry the executable bit, so they open in a viewer
    // instead of being run.
    if (info.exists() && info.isFile() && info.isExecutable() && info.suffix().compare(QLatin1String("pdf"), Qt::CaseInsensitive) != 0) {
        // A program: started on its own, with the given parameters as one argument list.
        QStringList args;
        // splitCommand honours quotes, so -a "b c" gives the two arguments -a and b c.
        if (!request.parameters.isEmpty())
            args = QProcess::splitCommand(request.parameters);
        return QProcess::startDetached(request.file, args, request.directory);
    }
    // An existing path becomes a file URL of its absolute path; anything else, such as a mailto or
    // web address, is parsed as a URL. With no opener installed the result is false.
    const QUrl url = info.exists() ? QUrl::fromLocalFile(info.absoluteFilePath()) : QUrl(request.file);
    return urlOpener() && urlOpener()(url);
}

} // namespace

bool ShellExecute(QWidget*, const QString& verb, const QString& file, const QString& parameters, const QString& directory, int show)
{
    const ShellRequest request{verb, file, parameters, directory, show};
    if (shellHandler())
        return shellHandler()(request);
    return realShell(request);
}

void SetShellHandler(ShellHandler handler)
{
    shellHandler() = std::move(handler);
}

void SetUrlOpener(std::function<bool(const QUrl&)> opener)
{
    urlOpener() = std::move(opener);
}
