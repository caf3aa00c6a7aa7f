/*
 * Turns the causes of failed system and file operations into German sentences.
 * SystemErrorText(int) maps errno values to fixed sentences and writes "Systemfehler N." for any
 * other value. The text overload trims the cause and tries, in order, Qt's known English texts and
 * their installed translations, the C library's strerror texts, and the QSaveFile "not writable"
 * pattern, and otherwise returns the caller's fallback. FileErrorText passes a device's
 * errorString through this chain and uses a German text for the device's error kind as the
 * fallback.
 */
#include "SystemErrors.h"

#include <QCoreApplication>
#include <QFileDevice>
#include <QHash>

#include <cerrno>
#include <cstring>

namespace {

// Qt's own words for causes, English or translated by an installed translator.
struct QtText {
    // Translation context under which Qt looks up the English text, so QCoreApplication::translate
    // finds the installed translation.
    const char* context;
    const char* english;
    int error;  // errno value whose German text fits, or 0
    // German sentence used when error is 0; when null, the entry's errno value is turned into a
    // sentence by SystemErrorText(int).
    const char* german;
};

// Entries are tried in order and the first match wins, so an entry ahead of another takes
// precedence for the same text.
const QtText kQtTexts[] = {
    {"QIODevice", "Permission denied", EACCES, nullptr},
    {"QIODevice", "Too many open files", EMFILE, nullptr},
    {"QIODevice", "No such file or directory", ENOENT, nullptr},
    {"QIODevice", "No space left on device", ENOSPC, nullptr},
    {"QIODevice", "file to open is a directory", EISDIR, nullptr},
    {"QIODevice", "Unknown error", 0, "Unbekannter Fehler."},
    {"QIODevice", "Device not open", 0, "Die Datei ist nicht geöffnet."},
    {"QSaveFile", "Filename refers to a directory", EISDIR, nullptr},
    {"QSaveFile", "Writing canceled by application", 0, "Das Schreiben wurde abgebrochen."},
    {"QFile", "Destination file exists", EEXIST, nullptr},
    {"QFile", "Destination file is the same file.", 0, "Quelle und Ziel sind dieselbe Datei."},
    {"QFile", "Source file does not exist.", ENOENT, nullptr},
    {"QFile", "Cannot remove source file", 0, "Die Quelldatei kann nicht entfernt werden."},
};

// The C library's words for every errno value, in the locale the process runs in.
const QHash<QString, int>& libraryTexts()
{
    // Filled on the first call and returned unchanged afterwards; the lambda runs only once.
    static const QHash<QString, int> texts = [] {
        QHash<QString, int> t;
        // Only the first errno value giving a wording is kept, so where several values share one
        // text the lowest value wins.
        for (int e = 1; e < 200; ++e) {
            // strerror words its text in the process locale, hence fromLocal8Bit; trimmed because
            // the looked-up text is trimmed too.
            const QString text = QString::fromLocal8Bit(std::strerror(e)).trimmed();
            if (!text.isEmpty() && !t.contains(text))
                t.insert(text, e);
        }
        return t;
    }();
    return texts;
}

// Fallback sentence for a device's error category, used when its errorString matches no known
// text; NoError and UnspecifiedError give the general sentence.
QString fileErrorKind(QFileDevice::FileError error)
{
    switch (error) {
    case QFileDevice::ReadError: return QStringLiteral("Lesefehler.");
    case QFileDevice::WriteError: return QStringLiteral("Schreibfehler.");
    case QFileDevice::FatalError: return QStringLiteral("Schwerer Fehler beim Zugriff auf die Datei.");
    case QFileDevice::ResourceError: return QStringLiteral("Nicht genügend Systemressourcen.");
    case QFileDevice::OpenError: return QStringLiteral("Die Datei kann nicht geöffnet werden.");
    case QFileDevice::AbortError: return QStringLiteral("Der Vorgang wurde abgebrochen.");
    case QFileDevice::TimeOutError: return QStringLiteral("Zeitüberschreitung.");
    case QFileDevice::RemoveError: return QStringLiteral("Die Datei kann nicht gelöscht werden.");
    case QFileDevice::RenameError: return QStringLiteral("Die Datei kann nicht umbenannt werden.");
    case QFileDevice::PositionError: return QStringLiteral("Positionierfehler in der Datei.");
    case QFileDevice::ResizeError: return QStringLiteral("Die Dateigröße kann nicht geändert werden.");
    case QFileDevice::PermissionsError: return QStringLiteral("Die Zugriffsrechte der Datei können nicht geändert werden.");
    case QFileDevice::CopyError: return QStringLiteral("Die Datei kann nicht kopiert werden.");
    case QFileDevice::NoError:
    case QFileDevice::UnspecifiedError: break;
    }
    return QStringLiteral("Unbekannter Fehler.");
}

} // namespace

// Several values share one sentence (EACCES and EPERM, EMFILE and ENFILE); an unlisted value such
// as 9999 gives "Systemfehler 9999.".
QString SystemErrorText(int error)
{
    switch (error) {
    case ENOSPC: return QStringLiteral("Auf dem Datenträger ist nicht genügend Speicherplatz frei.");
    case EDQUOT: return QStringLiteral("Das Speicherkontingent auf dem Datenträger ist erschöpft.");
    case EROFS: return QStringLiteral("Der Datenträger ist schreibgeschützt.");
    case EACCES:
    case EPERM: return QStringLiteral("Zugriff verweigert.");
    case ENOENT: return QStringLiteral("Die Datei oder das Verzeichnis existiert nicht.");
    case EISDIR: return QStringLiteral("Ein Verzeichnis steht an Stelle der Datei.");
    case ENOTDIR: return QStringLiteral("Ein Teil des Pfades ist kein Verzeichnis.");
    case EEXIST: return QStringLiteral("Die Datei existiert bereits.");
    case ENOTEMPTY: return QStringLiteral("Das Verzeichnis ist nicht leer.");
    case EIO: return QStringLiteral("Ein-/Ausgabefehler des Datenträgers.");
    case EMFILE:
    case ENFILE: return QStringLiteral("Zu viele Dateien sind geöffnet.");
    case ENAMETOOLONG: return QStringLiteral("Der Dateiname ist zu lang.");
    case EFBIG: return QStringLiteral("Die Datei ist zu groß.");
    case EBUSY:
    case ETXTBSY: return QStringLiteral("Die Datei oder das Gerät wird gerade benutzt.");
    case EXDEV: return QStringLiteral("Die Datei kann nicht auf einen anderen Datenträger umbenannt werden.");
    case ELOOP: return QStringLiteral("Zu viele symbolische Verknüpfungen im Pfad.");
    case ENOMEM: return QStringLiteral("Nicht genügend Arbeitsspeicher.");
    case ESTALE: return QStringLiteral("Die Datei auf dem Netzlaufwerk ist nicht mehr gültig.");
    case EAGAIN: return QStringLiteral("Die Ressource ist vorübergehend nicht verfügbar.");
    case EINVAL: return QStringLiteral("Ungültiger Wert.");
    case ECONNREFUSED: return QStringLiteral("Die Verbindung wurde abgelehnt.");
    case ECONNRESET:
    case EPIPE: return QStringLiteral("Die Verbindung wurde von der Gegenseite getrennt.");
    case ETIMEDOUT: return QStringLiteral("Zeitüberschreitung der Verbindung.");
    case EHOSTUNREACH:
    case ENETUNREACH: return QStringLiteral("Der Rechner ist nicht erreichbar.");
    default: return QStringLiteral("Systemfehler %1.").arg(error);
    }
}

QString SystemErrorText(const QString& systemText, const QString& fallback)
{
    // Trimmed so that surrounding blanks or a line break in the system text do not prevent a
    // match.
    const QString text = systemText.trimmed();
    // Each entry is compared with both the English text and its translation, because errorString
    // gives either, depending on the installed translator.
    for (const QtText& qt : kQtTexts) {
        if (text == QLatin1String(qt.english)
            || text == QCoreApplication::translate(qt.context, qt.english).trimmed())
            return qt.german ? QString::fromUtf8(qt.german) : SystemErrorText(qt.error);
    }
    // A C library text maps to its errno value and from there to the German sentence.
    if (const auto lib = libraryTexts().constFind(text); lib != libraryTexts().constEnd())
        return SystemErrorText(*lib);
    // QSaveFile names the file: "Existing file <name> is not writable"
    if (text.startsWith(QLatin1String("Existing file ")) && text.endsWith(QLatin1String(" is not writable")))
        return QStringLiteral("Die vorhandene Datei ist schreibgeschützt.");
    // Used when the text matched nothing; an empty fallback gives the general sentence.
    return fallback.isEmpty() ? QStringLiteral("Unbekannter Fehler.") : fallback;
}

// The fallback derives from the device's error kind, so an unrecognised cause still states what
// failed, for example "Schreibfehler.".
QString FileErrorText(const QFileDevice& file)
{
    return SystemErrorText(file.errorString(), fileErrorKind(file.error()));
}
