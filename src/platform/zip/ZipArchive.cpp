/*
 * Builds a zip archive with libzip under a hidden temporary name in the target's folder, then
 * syncs it and renames it over the target. Every failure goes through Fail, which raises EZipError
 * naming the target. Once the libzip handle is open, failOpen discards it first, and the
 * QTemporaryFile removes the partial file when the function is left. The temporary name carries
 * HostMark and the process id, which RemoveAbandonedArchives, run before each write, uses to
 * delete partial archives of ended runs on this machine.
 */
#include "ZipArchive.h"
#include "SystemErrors.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QRegularExpression>
#include <QSysInfo>
#include <QTemporaryFile>

#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <unistd.h>
#include <zip.h>

namespace {

// German texts for the libzip error codes; any other code is shown by its number.
QString ZipErrorText(int code)
{
    switch (code) {
    case ZIP_ER_NOENT: return QStringLiteral("Datei nicht gefunden");
    case ZIP_ER_OPEN: return QStringLiteral("Datei kann nicht geöffnet werden");
    case ZIP_ER_READ: return QStringLiteral("Lesefehler");
    case ZIP_ER_WRITE: return QStringLiteral("Schreibfehler");
    case ZIP_ER_SEEK: return QStringLiteral("Positionierfehler");
    case ZIP_ER_CLOSE: return QStringLiteral("Fehler beim Schließen der Datei");
    case ZIP_ER_RENAME: return QStringLiteral("Datei kann nicht umbenannt werden");
    case ZIP_ER_TMPOPEN: return QStringLiteral("Temporäre Datei kann nicht angelegt werden");
    case ZIP_ER_MEMORY: return QStringLiteral("Nicht genügend Arbeitsspeicher");
    case ZIP_ER_CHANGED: return QStringLiteral("Datei wurde während des Lesens geändert");
    case ZIP_ER_CANCELLED: return QStringLiteral("Vorgang abgebrochen");
    case ZIP_ER_INVAL: return QStringLiteral("Ungültiger Wert");
    default: return QStringLiteral("Fehler %1 der Zip-Bibliothek").arg(code);
    }
}

QString ZipFailure(zip_error_t* error)
{
    QString text = ZipErrorText(zip_error_code_zip(error));
    // The system error text is added only when libzip reports an error of the system type with a
    // non-zero code.
    if (zip_error_system_type(error) == ZIP_ET_SYS && zip_error_code_system(error) != 0)
        text += QStringLiteral(" (%1)").arg(SystemErrorText(zip_error_code_system(error)));
    return text;
}

[[noreturn]] void Fail(const QString& zipPath, const QString& reason)
{
    throw EZipError(QStringLiteral("Die Archivdatei \"%1\" konnte nicht geschrieben werden: %2.")
                        .arg(QDir::toNativeSeparators(zipPath), reason));
}

// fsync of a file or a directory; false with errno set on failure.
bool SyncPath(const QString& path, int flags)
{
    // O_CLOEXEC keeps the descriptor from leaking into programs started in the meantime.
    const int fd = ::open(QFile::encodeName(path).constData(), flags | O_CLOEXEC);
    if (fd < 0)
        return false;
    const bool ok = ::fsync(fd) == 0;
    // The errno of fsync is saved before close can overwrite it; a close failure after a good
    // fsync returns false with close's errno instead.
    const int saved = errno;
    if (::close(fd) != 0 && ok)
        return false;
    errno = saved;
    return ok;
}

void ProgressCallback(zip_t*, double done, void* state)
{
    // state is the ZipCallbacks registered in WriteZipArchive; these callbacks run only while
    // zip_close writes, when that object is still alive.
    static_cast<const ZipCallbacks*>(state)->Progress(done);
}

int CancelCallback(zip_t*, void* state)
{
    return static_cast<const ZipCallbacks*>(state)->Cancelled() ? 1 : 0;
}

// The mark of a partial archive of this process: the machine and the process id, so that a
// later run tells an abandoned one from one still being written (also on a shared folder).
QString HostMark()
{
    QString host = QSysInfo::machineHostName();
    // Characters other than letters, digits, '.' and '-' become '_', so "my host" gives
    // "hotel-my_host" and the mark fits in a file name and a regular expression.
    host.replace(QRegularExpression(QStringLiteral("[^A-Za-z0-9.-]")), QStringLiteral("_"));
    return QStringLiteral("hotel-") + (host.isEmpty() ? QStringLiteral("localhost") : host);
}

} // namespace

bool ProcessRunning(qint64 pid)
{
    // A pid of zero or less counts as running. kill with signal 0 only probes: success, or any
    // error other than ESRCH (such as EPERM for another user's process), means the process exists.
    return pid <= 0 || ::kill(static_cast<pid_t>(pid), 0) == 0 || errno != ESRCH;
}

void RemoveAbandonedArchives(const QString& folder)
{
    // ".<archive>.<mark>-<pid>.XXXXXX", and the zip library's own ".XXXXXX" behind it
    const QRegularExpression partial(QStringLiteral(R"(^\..+\.%1-(\d+)\.[A-Za-z0-9]{6}(\.[A-Za-z0-9]{6})?$)")
                                         .arg(QRegularExpression::escape(HostMark())));
    const QDir dir(folder);
    // Looks only at the folder's own files, hidden ones included; subfolders are not searched.
    for (const QString& name : dir.entryList(QDir::Files | QDir::Hidden | QDir::System)) {
        const QRegularExpressionMatch m = partial.match(name);
        if (!m.hasMatch())
            continue;
        // For ".report.zip.hotel-pc1-4242.a1B2c3" the captured pid is 4242.
        const qint64 pid = m.captured(1).toLongLong();
        // Files of a process that is still alive are kept, this process's own included; a failed
        // removal is ignored.
        if (pid != QCoreApplication::applicationPid() && !ProcessRunning(pid))
            QFile::remove(dir.filePath(name));
    }
}

int WriteZipArchive(const QString& zipPath, const QList<ZipEntry>& entries, const QString& comment,
                    const ZipCallbacks& callbacks)
{
    const QFileInfo target(zipPath);
    const QByteArray commentUtf8 = comment.toUtf8();
    // The comment's length is stored in two bytes, so 65535 bytes of UTF-8 is the most; this is
    // checked before anything is created.
    if (commentUtf8.size() > 0xFFFF)
        Fail(zipPath, QStringLiteral("Die Bemerkung ist länger als 65535 Bytes"));

    // Cleanup runs before the new temporary file exists, and files of this process are skipped
    // anyway.
    RemoveAbandonedArchives(target.absolutePath());
    // The temporary name lies in the target's folder so that the final rename stays on one file system.
    QTemporaryFile temp(QStringLiteral("%1/.%2.%3-%4.XXXXXX")
                            .arg(target.absolutePath(), target.fileName(), HostMark())
                            .arg(QCoreApplication::applicationPid()));
    // Opening creates the file with a unique six-character suffix. It is closed again at once so
    // that libzip can open it by name, while the object still owns the path and removes it on
    // failure.
    if (!temp.open())
        Fail(zipPath, QStringLiteral("Temporäre Datei kann nicht angelegt werden (%1)").arg(FileErrorText(temp)));
    const QString tempPath = temp.fileName();
    temp.close();

    int error = 0;
    // ZIP_TRUNCATE lets libzip take over the empty file that QTemporaryFile made instead of
    // refusing it.
    zip_t* za = zip_open(QFile::encodeName(tempPath).constData(), ZIP_CREATE | ZIP_TRUNCATE, &error);
    if (!za)
        Fail(zipPath, ZipErrorText(error));
    // Fail never returns, so code after a failOpen call runs only on success.
    auto failOpen = [&](const QString& reason) {
        zip_discard(za);
        Fail(zipPath, reason);
    };

    for (const ZipEntry& entry : entries) {
        if (!QFileInfo(entry.SourcePath).isFile())
            failOpen(QStringLiteral("Datei \"%1\" nicht gefunden").arg(QDir::toNativeSeparators(entry.SourcePath)));
        // The range 0, -1 takes the whole file, which is read when zip_close writes the archive.
        zip_source_t* source = zip_source_file(za, QFile::encodeName(entry.SourcePath).constData(), 0, -1);
        if (!source)
            failOpen(ZipFailure(zip_get_error(za)) + QStringLiteral(" (\"%1\")").arg(entry.SourcePath));
        // ZIP_FL_OVERWRITE makes a later entry with the same stored name replace the earlier one
        // instead of failing.
        if (zip_file_add(za, entry.NameInArchive.toUtf8().constData(), source, ZIP_FL_ENC_UTF_8 | ZIP_FL_OVERWRITE) < 0) {
            // A source that zip_file_add did not take over still belongs to the caller and must be
            // freed here.
            zip_source_free(source);
            failOpen(ZipFailure(zip_get_error(za)) + QStringLiteral(" (\"%1\")").arg(entry.NameInArchive));
        }
    }
    if (!commentUtf8.isEmpty()
        && zip_set_archive_comment(za, commentUtf8.constData(), static_cast<zip_uint16_t>(commentUtf8.size())) < 0)
        failOpen(ZipFailure(zip_get_error(za)));
    // libzip takes a non-const void pointer; the callbacks are only read through it.
    auto state = const_cast<ZipCallbacks*>(&callbacks);
    if (callbacks.Progress)
        zip_register_progress_callback_with_state(za, 0.01, ProgressCallback, nullptr, state);
    if (callbacks.Cancelled)
        zip_register_cancel_callback_with_state(za, CancelCallback, nullptr, state);

    // A cancel through CancelCallback also makes zip_close fail. The handle is still valid after a
    // failed close, and failOpen discards it.
    if (zip_close(za) < 0)
        failOpen(ZipFailure(zip_get_error(za)));
    // libzip removes an archive without entries instead of writing one: write its end record.
    if (!QFileInfo::exists(tempPath)) {
        QFile empty(tempPath);
        // 22 bytes plus the comment: the four-byte signature, sixteen zero bytes, and the comment
        // length low byte first (300 bytes give 0x2C, then 0x01), then the comment.
        QByteArray record("PK\x05\x06", 4);
        record.append(16, '\0');
        record.append(char(commentUtf8.size() & 0xFF)).append(char(commentUtf8.size() >> 8)).append(commentUtf8);
        if (!empty.open(QIODevice::WriteOnly) || empty.write(record) != record.size() || !empty.flush())
            Fail(zipPath, FileErrorText(empty));
        empty.close();
        // close() reports a write error only through error(), so error() is checked after it.
        if (empty.error() != QFileDevice::NoError)
            Fail(zipPath, FileErrorText(empty));
    }
    // The data reaches the disk before the rename, so the target never names a half-written file.
    if (!SyncPath(tempPath, O_RDONLY))
        Fail(zipPath, QStringLiteral("Die Datei konnte nicht auf die Platte geschrieben werden (%1)").arg(SystemErrorText(errno)));
    if (::rename(QFile::encodeName(tempPath).constData(), QFile::encodeName(target.absoluteFilePath()).constData()) != 0)
        Fail(zipPath, QStringLiteral("Datei kann nicht umbenannt werden (%1)").arg(SystemErrorText(errno)));
    // The temporary path now belongs to the target; auto-removal would otherwise act on a name
    // that is gone.
    temp.setAutoRemove(false);
    // Syncing the folder makes the rename itself durable.
    if (!SyncPath(target.absolutePath(), O_RDONLY | O_DIRECTORY))
        Fail(zipPath, QStringLiteral("Das Verzeichnis konnte nicht auf die Platte geschrieben werden (%1)").arg(SystemErrorText(errno)));
    // The count of entries passed in, not a count read back from the archive.
    return static_cast<int>(entries.size());
}
