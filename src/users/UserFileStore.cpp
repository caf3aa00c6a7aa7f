#include "UserFileStore.h"

#include "Exceptions.h"
#include "SystemErrors.h"

#include <QCryptographicHash>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QThread>

#include <cerrno>
#include <optional>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace userfiles {

namespace {

const QString kUsr = QStringLiteral("usr.usv");
const QString kUri = QStringLiteral("uri.usv");
const QString kNewSuffix = QStringLiteral(".neu");
const QByteArray kNoteTag = "USV1";

TStepHook& stepHook()
{
    static TStepHook hook;
    return hook;
}

// A failed system call: the step's file and the German text of errno.
class StepFailed {
public:
    StepFailed(QString path, int error) : path(std::move(path)), error(error) {}
    QString path;
    int error;
};

// Runs the test hook for a step; a non-zero answer fails it.
void enterStep(const char* step, const QString& path)
{
    if (const TStepHook& hook = stepHook()) {
        if (const int error = hook(step, path))
            throw StepFailed(path, error);
    }
}

void check(bool ok, const QString& path)
{
    if (!ok)
        throw StepFailed(path, errno);
}

QByteArray nativePath(const QString& path)
{
    return QFile::encodeName(path);
}

void syncDir(const QString& dir)
{
    enterStep("syncdir", dir);
    const int fd = ::open(nativePath(dir).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    check(fd >= 0, dir);
    // Some file systems cannot sync a directory; their renames are durable as they are.
    const bool synced = ::fsync(fd) == 0 || errno == EINVAL;
    const int error = errno;
    ::close(fd);
    errno = error;
    check(synced, dir);
}

// Writes the file and waits until it is on the disk; every error is caught,
// also those of the final flush and close. The file gets the owner's and group's
// bits of mode when one is given (the permissions of the file it replaces), else
// what the umask leaves of 0660: others never read the hashes nor write rights.
void writeDurably(const QString& path, const QByteArray& data, std::optional<mode_t> mode)
{
    enterStep("open", path);
    // A leftover of this name would keep its own permissions: start afresh.
    check(::unlink(nativePath(path).constData()) == 0 || errno == ENOENT, path);
    const int fd = ::open(nativePath(path).constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC,
                          (mode ? *mode : 0666) & 0660);
    check(fd >= 0, path);
    try {
        // never wider than the old file, whatever the umask; a failure leaves it narrower
        if (mode)
            ::fchmod(fd, *mode & 0770);
        qsizetype done = 0;
        while (done < data.size()) {
            enterStep("write", path);
            const ssize_t n = ::write(fd, data.constData() + done, static_cast<size_t>(data.size() - done));
            if (n < 0 && errno == EINTR)
                continue;
            check(n > 0, path);
            done += n;
        }
        enterStep("sync", path);
        check(::fsync(fd) == 0, path);
    } catch (...) {
        ::close(fd);
        throw;
    }
    enterStep("close", path);
    check(::close(fd) == 0, path);
}

void renameFile(const QString& from, const QString& to)
{
    enterStep("rename", to);
    check(::rename(nativePath(from).constData(), nativePath(to).constData()) == 0, to);
}

void removeFile(const QString& path)
{
    enterStep("remove", path);
    check(::unlink(nativePath(path).constData()) == 0 || errno == ENOENT, path);
}

bool readWhole(const QString& path, QByteArray& data)
{
    QFile file(path);
    if (!file.exists())
        return false;
    if (!file.open(QIODevice::ReadOnly))
        throw EInOutError(QStringLiteral("Die Benutzerdatei \"%1\" kann nicht gelesen werden.")
                              .arg(QDir::toNativeSeparators(path)));
    data = file.readAll();
    if (file.error() != QFileDevice::NoError)
        throw EInOutError(QStringLiteral("Die Benutzerdatei \"%1\" kann nicht gelesen werden.")
                              .arg(QDir::toNativeSeparators(path)));
    return true;
}

QByteArray digest(const QByteArray& data)
{
    return QCryptographicHash::hash(data, QCryptographicHash::Sha256).toHex();
}

QByteArray noteFor(const TFilePair& pair)
{
    return kNoteTag + ' ' + QByteArray::number(pair.usr.size()) + ' ' + digest(pair.usr) + ' '
        + QByteArray::number(pair.uri.size()) + ' ' + digest(pair.uri) + '\n';
}

// The size and digest the note gives for the file at index 0 (usr) or 1 (uri).
bool matchesNote(const QList<QByteArray>& note, int index, const QByteArray& data)
{
    return note.value(1 + 2 * index) == QByteArray::number(data.size()) && note.value(2 + 2 * index) == digest(data);
}

// The permissions of an existing file; none for a new one.
std::optional<mode_t> modeOf(const QString& path)
{
    struct stat st {};
    if (::stat(nativePath(path).constData(), &st) == 0)
        return st.st_mode & 0777;
    return std::nullopt;
}

// The file is missing or a plain file, so that a rename can replace it.
bool replaceable(const QString& path)
{
    struct stat st {};
    return ::lstat(nativePath(path).constData(), &st) != 0 || S_ISREG(st.st_mode);
}

// Temporary files of an interrupted save, also of older program versions.
void removeStrays(const QString& dir)
{
    const QStringList strays = QDir(dir).entryList({kUsr + QStringLiteral(".*"), kUri + QStringLiteral(".*"),
                                                    kCommitFileName + QStringLiteral(".*")},
                                                   QDir::Files | QDir::Hidden | QDir::System);
    for (const QString& name : strays)
        QFile::remove(dir + name);
}

[[noreturn]] void raiseStep(const StepFailed& failed, const QString& what)
{
    throw EInOutError(QStringLiteral("%1\n%2: %3")
                          .arg(what, QDir::toNativeSeparators(failed.path), SystemErrorText(failed.error)));
}

} // namespace

void SetStepHook(TStepHook hook)
{
    stepHook() = std::move(hook);
}

TUserFileLock::TUserFileLock(const QString& dir, int timeoutMs)
{
    const QString path = QDir(dir).filePath(kLockFileName);
    m_fd = ::open(nativePath(path).constData(), O_RDWR | O_CREAT | O_CLOEXEC, 0666);
    if (m_fd < 0) {
        // A folder nobody may write to needs no lock: no save can happen in it.
        if (errno == EROFS || errno == EACCES || errno == EPERM)
            return;
        throw EInOutError(QStringLiteral("Die Sperrdatei \"%1\" kann nicht geöffnet werden.\n%2")
                              .arg(QDir::toNativeSeparators(path), SystemErrorText(errno)));
    }
    QElapsedTimer waited;
    waited.start();
    while (::flock(m_fd, LOCK_EX | LOCK_NB) != 0) {
        if (errno != EWOULDBLOCK && errno != EINTR) {
            const int error = errno;
            ::close(m_fd);
            throw EInOutError(QStringLiteral("Die Sperrdatei \"%1\" kann nicht gesperrt werden.\n%2")
                                  .arg(QDir::toNativeSeparators(path), SystemErrorText(error)));
        }
        if (waited.elapsed() >= timeoutMs) {
            ::close(m_fd);
            throw EInOutError(QStringLiteral("Die Benutzerdateien werden gerade von einem anderen Arbeitsplatz "
                                             "gespeichert. Bitte versuchen Sie es noch einmal."));
        }
        QThread::msleep(20);
    }
}

TUserFileLock::~TUserFileLock()
{
    if (m_fd >= 0)
        ::close(m_fd); // drops the lock
}

void Recover(const QString& dir)
{
    const QString d = QDir(dir).absolutePath() + QLatin1Char('/');
    QByteArray noteText;
    if (readWhole(d + kCommitFileName, noteText)) {
        const QList<QByteArray> note = noteText.trimmed().split(' ');
        if (note.size() != 5 || note[0] != kNoteTag)
            throw EInOutError(QStringLiteral("Die Datei \"%1\" ist beschädigt; die Benutzerdateien können nicht "
                                             "wiederhergestellt werden.")
                                  .arg(QDir::toNativeSeparators(d + kCommitFileName)));
        try {
            const QString names[] = {kUsr, kUri};
            for (int i = 0; i < 2; ++i) {
                QByteArray data;
                if (!readWhole(d + names[i] + kNewSuffix, data))
                    continue; // already in place
                if (!matchesNote(note, i, data))
                    throw EInOutError(QStringLiteral("Die Datei \"%1\" ist beschädigt; die Benutzerdateien können "
                                                     "nicht wiederhergestellt werden.")
                                          .arg(QDir::toNativeSeparators(d + names[i] + kNewSuffix)));
                renameFile(d + names[i] + kNewSuffix, d + names[i]);
            }
            syncDir(d);
            removeFile(d + kCommitFileName);
            syncDir(d);
        } catch (const StepFailed& failed) {
            raiseStep(failed, QStringLiteral("Ein unterbrochenes Speichern der Benutzerdateien kann nicht "
                                             "abgeschlossen werden."));
        }
    }
    removeStrays(d);
}

TFilePair ReadPair(const QString& dir)
{
    const QString d = QDir(dir).absolutePath() + QLatin1Char('/');
    TFilePair pair;
    pair.haveUsr = readWhole(d + kUsr, pair.usr);
    pair.haveUri = readWhole(d + kUri, pair.uri);
    return pair;
}

void WritePair(const QString& dir, const TFilePair& pair)
{
    const QString d = QDir(dir).absolutePath() + QLatin1Char('/');
    const QString usrNew = d + kUsr + kNewSuffix;
    const QString uriNew = d + kUri + kNewSuffix;
    const QString noteNew = d + kCommitFileName + kNewSuffix;
    const QString note = d + kCommitFileName;
    for (const QString& target : {d + kUsr, d + kUri})
        if (!replaceable(target))
            raiseStep(StepFailed(target, EISDIR), QStringLiteral("Die Benutzerdateien konnten nicht gespeichert werden."));

    try {
        writeDurably(usrNew, pair.usr, modeOf(d + kUsr));
        writeDurably(uriNew, pair.uri, modeOf(d + kUri));
        writeDurably(noteNew, noteFor(pair), std::nullopt);
        renameFile(noteNew, note);
        syncDir(d);
    } catch (const StepFailed& failed) {
        // Nothing is committed: the old files stay, the new ones go. A note that
        // reached its name but not the disk is taken back as well.
        for (const QString& path : {note, noteNew, usrNew, uriNew})
            QFile::remove(path);
        raiseStep(failed, QStringLiteral("Die Benutzerdateien konnten nicht gespeichert werden; die bisherigen "
                                         "Dateien bleiben unverändert."));
    }
    try {
        renameFile(usrNew, d + kUsr);
        renameFile(uriNew, d + kUri);
        syncDir(d);
        removeFile(note);
        syncDir(d);
    } catch (const StepFailed& failed) {
        raiseStep(failed, QStringLiteral("Die Benutzerdateien konnten nicht vollständig ersetzt werden; das "
                                         "Speichern wird beim nächsten Zugriff auf die Benutzerdateien abgeschlossen."));
    }
}

} // namespace userfiles
