/*
 * Reads, checks and writes the server file of a data directory, builds libpq's connection text
 * from it, and turns the client library's English connection errors into German text.
 * ReadServerConfig scans the file line by line as INI, keeps only keys of the server section,
 * stops at once on a password entry, and checks the port and the database name only after the
 * whole file is read. WriteServerConfig refuses any value the reader would not give back
 * unchanged, then writes the whole file in one step through WriteWholeFile. ServerConnectErrorText
 * tries a fixed, ordered table of patterns; the first match decides the text and whether an
 * address or password-file note is added.
 */
#include "ServerConfig.h"

#include "SystemErrors.h"
#include "WholeFile.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QStringList>

namespace {

// Section names are lowercased before they are compared, so the "[Server]" that WriteServerConfig
// writes matches this lowercase name.
const QString kSection = QStringLiteral("server");

// Stores text only when the caller passed somewhere to put it; returning false lets each failure
// path be one return statement.
bool Fail(QString* error, const QString& text)
{
    if (error)
        *error = text;
    return false;
}

QString Shown(const QString& dir)
{
    return QDir::toNativeSeparators(ServerConfigFile(dir));
}

// A value in libpq's keyword='value' form.
QString ConnValue(const QString& value)
{
    // The backslash must be doubled before the quote is escaped: in the other order the backslash
    // added for the quote would be doubled too. Example: a'b\c becomes 'a\'b\\c'.
    QString v = value;
    v.replace(QLatin1Char('\\'), QStringLiteral("\\\\")).replace(QLatin1Char('\''), QStringLiteral("\\'"));
    return QLatin1Char('\'') + v + QLatin1Char('\'');
}

QString PortError(const QString& dir, const QString& value)
{
    // The value is passed as text so that the port appears exactly as it was written in the file.
    return QStringLiteral("Ungültiger Port \"%1\" in der Serverdatei \"%2\" (erlaubt sind 1 bis 65535).")
        .arg(value, Shown(dir));
}

// A value the reader would not give back as it is.
bool Unwritable(const QString& value)
{
    // The reader splits on line breaks, trims each line and value, and strips enclosing double
    // quotes. A value with a line break, outer blanks or a leading quote would therefore be read
    // back as something else. An empty value passes.
    return value.contains(QLatin1Char('\n')) || value.contains(QLatin1Char('\r')) || value != value.trimmed()
           || value.startsWith(QLatin1Char('"'));
}

// What a cause of a failed connection adds to its text.
enum class Hint {
    None,
    Address,      // a wrong host or port in the server file may be the cause
    PasswordFile, // the password may be in a file the client library does not read
};

// Where the server file says the server is, so that a wrong entry is found.
QString AddressText(const TServerConfig& config, const QString& dir)
{
    // An empty host is shown as this computer, which is where libpq connects when no host is
    // given.
    return QStringLiteral("Eingetragen in \"%1\": Host=%2, Port=%3.")
        .arg(Shown(dir), config.Host.isEmpty() ? QStringLiteral("(leer: dieser Rechner)") : config.Host)
        .arg(config.Port);
}

// The client library ignores a password file that others may access, with only an English
// warning on the terminal; the login then fails as if no password were there.
QString UnreadPasswordFileText()
{
    // PGPASSFILE takes the place of ~/.pgpass when it is set, as libpq reads it.
    const QString own = QDir::home().filePath(QStringLiteral(".pgpass"));
    QString file = qEnvironmentVariable("PGPASSFILE");
    if (file.isEmpty())
        file = own;
    const QFileInfo info(file);
    const QFile::Permissions others = QFile::ReadGroup | QFile::WriteGroup | QFile::ExeGroup | QFile::ReadOther
                                      | QFile::WriteOther | QFile::ExeOther;
    // Empty when the file is missing or no group or other permission bit is set; the caller then
    // falls back to the plain cause text.
    if (!info.isFile() || !(info.permissions() & others))
        return QString();
    const QString shown = QDir::cleanPath(file) == own ? QStringLiteral("~/.pgpass") : QDir::toNativeSeparators(file);
    static const QRegularExpression plain(QStringLiteral("^[A-Za-z0-9_./~+-]+$"));
    QString command = shown;
    // Paths outside the plain character set are put in shell single quotes, each ' becoming '\''.
    // Example: /tmp/my file gives chmod 600 '/tmp/my file'. "~/.pgpass" is plain, so the shell
    // expands the tilde.
    if (!plain.match(command).hasMatch())
        command = QLatin1Char('\'') + QString(command).replace(QLatin1Char('\''), QStringLiteral("'\\''")) + QLatin1Char('\'');
    return QStringLiteral("Der Datenbankserver verlangt ein Passwort. Die Passwortdatei %1 wird nicht gelesen, weil "
                          "auch andere Benutzer auf sie zugreifen dürfen. Bitte schützen Sie sie mit \"chmod 600 %2\".")
        .arg(shown, command);
}

} // namespace

bool ParseServerPort(const QString& text, int& port)
{
    // At most five digits are allowed before toInt, so the conversion cannot overflow. Signs and
    // inner blanks are refused; "08080" gives 8080 and "0" is refused by the range test. On
    // refusal port keeps its value.
    static const QRegularExpression digits(QStringLiteral("^[0-9]{1,5}$"));
    if (!digits.match(text).hasMatch())
        return false;
    const int value = text.toInt();
    if (value < 1 || value > 65535)
        return false;
    port = value;
    return true;
}

QString TServerConfig::ConnectionString() const
{
    QStringList parts;
    // Host and user are left out when empty so that libpq picks its defaults. Port and dbname are
    // always written, an empty database name included.
    if (!Host.isEmpty())
        parts << QStringLiteral("host=") + ConnValue(Host);
    parts << QStringLiteral("port=%1").arg(Port);
    parts << QStringLiteral("dbname=") + ConnValue(Database);
    if (!User.isEmpty())
        parts << QStringLiteral("user=") + ConnValue(User);
    parts << QStringLiteral("application_name='hotel'");
    return parts.join(QLatin1Char(' '));
}

QString ServerConfigFile(const QString& dir)
{
    // cleanPath drops a trailing separator, so "/data/" and "/data" both give
    // "/data/hotel-server.ini".
    return QDir::cleanPath(dir) + QStringLiteral("/hotel-server.ini");
}

bool HasServerConfig(const QString& dir)
{
    // Only a regular file counts; a directory of that name does not make the directory a server
    // one.
    return QFileInfo(ServerConfigFile(dir)).isFile();
}

bool ReadServerConfig(const QString& dir, TServerConfig& out, QString* error)
{
    QFile file(ServerConfigFile(dir));
    if (!file.open(QIODevice::ReadOnly | QIODevice::Text))
        return Fail(error, QStringLiteral("Die Serverdatei \"%1\" kann nicht gelesen werden: %2")
                               .arg(Shown(dir), FileErrorText(file)));
    const QString text = QString::fromUtf8(file.readAll());
    // A successful open does not mean the read worked, so the device error is checked again after
    // readAll.
    if (file.error() != QFileDevice::NoError)
        return Fail(error, QStringLiteral("Die Serverdatei \"%1\" kann nicht gelesen werden: %2")
                               .arg(Shown(dir), FileErrorText(file)));

    // INI as usual: sections and keys in any case, ';' and '#' lines are comments,
    // values taken as written (surrounding quotes removed).
    TServerConfig config;
    // Empty until the first header, so key lines before any section are ignored.
    QString section;
    // Without a Port line the default 5432 stays. The text is checked only after the loop, so when
    // Port appears twice the last one decides.
    bool hasPort = false;
    QString portText;
    for (QString line : text.split(QLatin1Char('\n'))) {
        line = line.trimmed();
        if (line.isEmpty() || line.startsWith(QLatin1Char(';')) || line.startsWith(QLatin1Char('#')))
            continue;
        if (line.startsWith(QLatin1Char('[')) && line.endsWith(QLatin1Char(']'))) {
            // "[ Server ]" matches as well, since the name is trimmed and lowercased.
            section = line.mid(1, line.size() - 2).trimmed().toLower();
            continue;
        }
        const qsizetype eq = line.indexOf(QLatin1Char('='));
        // Lines of other sections and lines without '=' are skipped without complaint, as are
        // unknown keys further down.
        if (section != kSection || eq < 0)
            continue;
        const QString key = line.left(eq).trimmed().toLower();
        QString value = line.mid(eq + 1).trimmed();
        // Quotes are removed only when they enclose the value: Database="hotel" gives hotel, while
        // a lone leading quote stays.
        if (value.size() >= 2 && value.startsWith(QLatin1Char('"')) && value.endsWith(QLatin1Char('"')))
            value = value.mid(1, value.size() - 2);
        if (key == QLatin1String("host"))
            config.Host = value;
        else if (key == QLatin1String("port")) {
            hasPort = true;
            portText = value;
        } else if (key == QLatin1String("database"))
            config.Database = value;
        else if (key == QLatin1String("user"))
            config.User = value;
        else if (key == QLatin1String("password"))
            return Fail(error, QStringLiteral("Die Serverdatei \"%1\" enthält ein Passwort. Bitte entfernen Sie es "
                                              "und hinterlegen Sie es in der Passwortdatei (~/.pgpass) des Benutzers.")
                                   .arg(Shown(dir)));
    }
    // A missing Port line is not an error; only a written value must parse.
    if (hasPort && !ParseServerPort(portText, config.Port))
        return Fail(error, PortError(dir, portText));
    if (config.Database.isEmpty())
        return Fail(error, QStringLiteral("In der Serverdatei \"%1\" fehlt der Name der Datenbank (Database=...).")
                               .arg(Shown(dir)));
    // out is assigned only on success, so on failure the caller's config is left as it was.
    out = config;
    return true;
}

bool WriteServerConfig(const QString& dir, const TServerConfig& config, QString* error)
{
    if (config.Port < 1 || config.Port > 65535)
        return Fail(error, PortError(dir, QString::number(config.Port)));
    // A database name of blanks only is refused here with its own message, before the general
    // writability test.
    if (config.Database.trimmed().isEmpty())
        return Fail(error, QStringLiteral("Für die Serverdatei \"%1\" fehlt der Name der Datenbank.").arg(Shown(dir)));
    // Host and User may be empty and are then written as "Host=" and "User=", which read back as
    // empty. No password line is ever written.
    for (const QString* value : {&config.Host, &config.Database, &config.User})
        if (Unwritable(*value))
            return Fail(error, QStringLiteral("Der Wert \"%1\" kann nicht in die Serverdatei \"%2\" geschrieben werden.")
                                   .arg(*value, Shown(dir)));

    const QByteArray bytes = (QStringLiteral("[Server]\nHost=") + config.Host + QStringLiteral("\nPort=")
                              + QString::number(config.Port) + QStringLiteral("\nDatabase=") + config.Database
                              + QStringLiteral("\nUser=") + config.User + QLatin1Char('\n'))
                                 .toUtf8();
    QString reason;
    // WriteWholeFile puts its own explanation into reason, which is passed on inside the German
    // message.
    if (WriteWholeFile(ServerConfigFile(dir), bytes, reason))
        return true;
    return Fail(error, QStringLiteral("Die Serverdatei \"%1\" kann nicht geschrieben werden: %2").arg(Shown(dir), reason));
}

QString ServerConnectErrorText(const QString& libraryMessage, const TServerConfig& config, const QString& dir)
{
    // the most telling cause first: a refused login says more than the host that was tried
    static const struct {
        const char* pattern;
        const char* text;
        Hint hint;
    } causes[] = {
        {"password authentication failed|authentication failed",
         "Die Anmeldung am Datenbankserver wurde abgelehnt: Benutzer oder Passwort stimmen nicht.", Hint::None},
        {"no password supplied",
         "Der Datenbankserver verlangt ein Passwort, es ist aber keines hinterlegt (Passwortdatei ~/.pgpass).", Hint::PasswordFile},
        {"no pg_hba\\.conf entry", "Der Datenbankserver lässt Verbindungen dieses Rechners oder Benutzers nicht zu.", Hint::None},
        {"database \".*\" does not exist", "Die Datenbank gibt es auf dem Server nicht.", Hint::None},
        {"role \".*\" does not exist", "Den Benutzer gibt es auf dem Server nicht.", Hint::None},
        {"too many clients|too many connections", "Der Datenbankserver nimmt keine weiteren Verbindungen an.", Hint::None},
        {"is starting up|in recovery mode", "Der Datenbankserver startet gerade. Bitte versuchen Sie es gleich noch einmal.", Hint::None},
        {"shutting down", "Der Datenbankserver wird gerade beendet.", Hint::None},
        {"timeout expired|timed out", "Der Datenbankserver antwortet nicht.", Hint::Address},
        {"could not translate host name", "Der Name des Servers ist unbekannt.", Hint::Address},
        {"Connection refused|No such file or directory",
         "Unter dieser Adresse nimmt kein Datenbankserver Verbindungen an. Läuft der Server?", Hint::Address},
        {"No route to host|Network is unreachable", "Der Rechner des Datenbankservers ist nicht erreichbar.", Hint::Address},
        {"Permission denied", "Der Zugriff auf den Datenbankserver wurde verweigert.", Hint::None},
        {"closed the connection unexpectedly", "Der Datenbankserver hat die Verbindung unerwartet beendet.", Hint::None},
    };
    // Patterns are tried in table order and the first match wins, so a refused login is reported
    // even when the message also mentions the host. Matching is case-sensitive, and each pattern
    // is compiled anew on every call.
    for (const auto& cause : causes) {
        const QRegularExpression pattern(QString::fromLatin1(cause.pattern));
        if (!pattern.match(libraryMessage).hasMatch())
            continue;
        // The address is added only when a data directory was given. Example: "Connection refused"
        // with a directory gives the "Läuft der Server?" text followed by the host and port
        // entered in that file.
        if (cause.hint == Hint::Address && !dir.isEmpty())
            return QString::fromUtf8(cause.text) + QLatin1Char(' ') + AddressText(config, dir);
        // The password-file note replaces the cause text only when such a file exists and others
        // may access it; otherwise the cause text follows.
        if (cause.hint == Hint::PasswordFile) {
            const QString unread = UnreadPasswordFileText();
            if (!unread.isEmpty())
                return unread;
        }
        return QString::fromUtf8(cause.text);
    }
    // A message that matches no pattern gets this general text.
    return QStringLiteral("Der Datenbankserver ist nicht erreichbar.");
}
