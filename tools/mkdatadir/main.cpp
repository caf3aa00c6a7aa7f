// hotel-mkdatadir: creates a new data directory of the hotel program with
// every table, its delivered rows and the user files with the user ADMIN.
//
//   hotel-mkdatadir <dir> [--version N] [--admin-password P]
//   hotel-mkdatadir <dir> --server [host=H] [port=N] dbname=D [user=U] [--admin-password P]
//   hotel-mkdatadir --configured --server [host=H] [port=N] dbname=D [user=U] [--admin-password P]
//   hotel-mkdatadir <sqlite-dir> --copy-to-server <server-dir>
//   hotel-mkdatadir --configured [--admin-password P]
//   hotel-mkdatadir (<dir> | --configured) --exists
//
// --server makes a data directory whose tables lie on a database server: the directory
// holds "hotel-server.ini" and the user files, the (existing, empty) database the tables.
// No password goes into the file: the server's comes from ~/.pgpass or PGPASSWORD.
// --copy-to-server moves an existing data directory to such a server directory: every
// row of its database and its files (user files, INI files, reports).
//
// --configured takes the data directory the program is configured to use
// (defaults and registry). --exists only tells whether the directory, named or
// configured, holds a database already (exit code 0), none (2), or one that cannot
// be opened now (3, the cause on stderr: e.g. its server does not answer or refuses
// the login); it makes nothing. A configured folder other than the default one was
// chosen: holding no database there means that it is out of reach now (a drive not
// mounted), not that it is new; that answers 4, the folder and the likely cause on stderr.
// The ADMIN password comes from --admin-password or, when that is missing,
// from the environment variable HOTEL_ADMIN_PASSWORD. Exit code 0 on success,
// 1 on any failure (with a German message on stderr).
#include "ConfigStatus.h"
#include "DataDirSetup.h"
#include "Datenbank.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QTextStream>

namespace {

int Fail(const QString& text, int exitCode = 1)
{
    QTextStream(stderr) << "hotel-mkdatadir: " << text << Qt::endl;
    return exitCode;
}

// The answer of --exists for dir. A chosen folder (configured, not the default) without a
// database is not taken for a new one: a drive that is not mounted leaves its folder missing
// or empty, and a new database there would hide the real one once it is mounted again.
int CheckDatabase(const QString& dir, bool configured)
{
    const QString shown = QDir::toNativeSeparators(dir);
    QString cause;
    if (DataDirectoryHasDatabase(dir, &cause))
        return 0;
    if (!cause.isEmpty())
        return Fail(QStringLiteral("Die Datenbank im Datenverzeichnis \"%1\" kann nicht geöffnet werden. %2").arg(shown, cause),
                    3);
    if (!configured || QDir(dir) == QDir(TConfigStatus::DefaultDatabaseDir()))
        return 2;
    const QString mounted = QStringLiteral("Ist das Laufwerk, auf dem es liegt (z. B. ein Netzlaufwerk), eingebunden?");
    const QString onPurpose = QStringLiteral("Soll dort ein neues Datenverzeichnis entstehen, legt es "
                                             "\"hotel-mkdatadir --configured\" an.");
    if (!QFileInfo::exists(dir))
        return Fail(QStringLiteral("Das gewählte Datenverzeichnis \"%1\" gibt es nicht. %2 %3").arg(shown, mounted, onPurpose), 4);
    if (hotel_catalogue::IsNewOrEmptyDirectory(dir))
        return Fail(QStringLiteral("Das gewählte Datenverzeichnis \"%1\" ist leer. %2 %3").arg(shown, mounted, onPurpose), 4);
    return Fail(QStringLiteral("Im gewählten Datenverzeichnis \"%1\" liegt keine Datenbank. %2").arg(shown, mounted), 4);
}

// key=value words of --server into the server's settings.
bool ParseServerWords(const QStringList& words, TServerConfig& config, QString& error)
{
    for (const QString& word : words) {
        const qsizetype eq = word.indexOf(QLatin1Char('='));
        const QString key = word.left(eq).toLower();
        const QString value = word.mid(eq + 1);
        if (eq <= 0) {
            error = QStringLiteral("Ungültige Angabe \"%1\" (erwartet: host=, port=, dbname=, user=).").arg(word);
            return false;
        }
        if (key == QLatin1String("host"))
            config.Host = value;
        else if (key == QLatin1String("dbname"))
            config.Database = value;
        else if (key == QLatin1String("user"))
            config.User = value;
        else if (key == QLatin1String("port")) {
            if (!ParseServerPort(value, config.Port)) {
                error = QStringLiteral("Ungültiger Port \"%1\" (erlaubt sind 1 bis 65535).").arg(value);
                return false;
            }
        } else {
            error = QStringLiteral("Unbekannte Angabe \"%1\" (erwartet: host=, port=, dbname=, user=). "
                                   "Ein Passwort gehört in die Datei ~/.pgpass oder in PGPASSWORD.")
                        .arg(word);
            return false;
        }
    }
    if (config.Database.isEmpty()) {
        error = QStringLiteral("Bitte den Namen der Datenbank angeben (dbname=...).");
        return false;
    }
    return true;
}

int CopyToServer(const QString& source, const QString& target)
{
    QMap<QString, qint64> rows;
    QString error;
    if (!hotel_catalogue::CopyDataDirectoryToServer(source, target, rows, &error))
        return Fail(error);
    QTextStream out(stdout);
    qint64 total = 0;
    for (auto it = rows.cbegin(); it != rows.cend(); ++it) {
        out << it.key() << ": " << it.value() << Qt::endl;
        total += it.value();
    }
    out << QStringLiteral("%1 Zeilen aus \"%2\" wurden nach \"%3\" kopiert.")
               .arg(total)
               .arg(QDir::toNativeSeparators(source), QDir::toNativeSeparators(target))
        << Qt::endl;
    return 0;
}

} // namespace

int main(int argc, char* argv[])
{
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("hotel-mkdatadir"));

    QCommandLineParser parser;
    parser.setApplicationDescription(
        QStringLiteral("Legt ein neues Datenverzeichnis mit allen Tabellen und dem Benutzer ADMIN an."));
    parser.addHelpOption();
    parser.addPositionalArgument(QStringLiteral("verzeichnis"),
                                 QStringLiteral("Das neue Datenverzeichnis (neu oder leer)."));
    const QCommandLineOption versionOption(
        QStringLiteral("version"),
        QStringLiteral("Strukturversion der Datenbank (Vorgabe %1).").arg(hotel_catalogue::CurrentDBVersion),
        QStringLiteral("N"));
    const QCommandLineOption passwordOption(
        QStringLiteral("admin-password"),
        QStringLiteral("Anfangspasswort des Benutzers ADMIN (sonst aus HOTEL_ADMIN_PASSWORD)."),
        QStringLiteral("P"));
    const QCommandLineOption configuredOption(
        QStringLiteral("configured"), QStringLiteral("Das Datenverzeichnis nehmen, das das Programm verwendet."));
    const QCommandLineOption existsOption(
        QStringLiteral("exists"), QStringLiteral("Nur prüfen, ob dort schon eine Datenbank liegt; es wird nichts angelegt (0: ja, 2: nein, "
                                             "3: ja, sie lässt sich aber jetzt nicht öffnen; 4: mit --configured ein "
                                             "gewähltes Verzeichnis, das fehlt, leer ist oder keine Datenbank enthält, "
                                             "etwa weil sein Laufwerk nicht eingebunden ist; der Grund steht in der "
                                             "Fehlerausgabe)."));
    const QCommandLineOption serverOption(
        QStringLiteral("server"),
        QStringLiteral("Die Tabellen auf einem Datenbankserver anlegen; nach dem Verzeichnis folgen "
                       "host=... port=... dbname=... user=... (die Datenbank muss bestehen und leer sein)."));
    const QCommandLineOption copyOption(
        QStringLiteral("copy-to-server"),
        QStringLiteral("Alle Zeilen und Dateien des Datenverzeichnisses in das Serververzeichnis kopieren."),
        QStringLiteral("serververzeichnis"));
    parser.addOption(versionOption);
    parser.addOption(serverOption);
    parser.addOption(copyOption);
    parser.addOption(passwordOption);
    parser.addOption(configuredOption);
    parser.addOption(existsOption);

    if (!parser.parse(QCoreApplication::arguments()))
        return Fail(parser.errorText());
    if (parser.isSet(QStringLiteral("help"))) {
        QTextStream(stdout) << parser.helpText();
        return 0;
    }

    const QStringList args = parser.positionalArguments();
    if (parser.isSet(copyOption)) {
        if (parser.isSet(existsOption))
            return Fail(QStringLiteral("Mit --exists wird nur geprüft; --copy-to-server gehört nicht dazu."));
        if (args.size() != 1 || parser.isSet(serverOption) || parser.isSet(configuredOption))
            return Fail(QStringLiteral("Mit --copy-to-server bitte genau ein Datenverzeichnis als Quelle angeben."));
        return CopyToServer(args.first(), parser.value(copyOption));
    }
    QString dir;
    TServerConfig server;
    if (parser.isSet(serverOption)) {
        // with --configured every word names the server
        const bool configured = parser.isSet(configuredOption);
        if ((!configured && args.isEmpty()) || parser.isSet(existsOption))
            return Fail(QStringLiteral("Mit --server bitte das neue Datenverzeichnis und die Angaben zum Server angeben."));
        QString error;
        if (!ParseServerWords(configured ? args : args.mid(1), server, error))
            return Fail(error);
        if (configured) {
            // A named object: its destructor saves the directories, so the folder is copied out of
            // it, never moved (a temporary's member would be, and the emptied value saved).
            TConfigStatus config;
            dir = config.DatabaseDir;
        } else {
            dir = args.first();
        }
    } else if (parser.isSet(configuredOption)) {
        if (!args.isEmpty())
            return Fail(QStringLiteral("Mit --configured wird kein Verzeichnis angegeben."));
        TConfigStatus config;
        dir = config.DatabaseDir;
    } else {
        if (args.size() != 1)
            return Fail(QStringLiteral("Bitte genau ein Datenverzeichnis angeben.\n%1").arg(parser.helpText()));
        dir = args.first();
    }
    if (parser.isSet(existsOption))
        return CheckDatabase(dir, parser.isSet(configuredOption));

    int version = hotel_catalogue::CurrentDBVersion;
    if (parser.isSet(versionOption)) {
        bool ok = false;
        version = parser.value(versionOption).toInt(&ok);
        if (!ok || version <= 0)
            return Fail(QStringLiteral("Ungültige Version \"%1\".").arg(parser.value(versionOption)));
    }

    QString password = parser.value(passwordOption);
    if (!parser.isSet(passwordOption))
        password = qEnvironmentVariable("HOTEL_ADMIN_PASSWORD");
    if (password.isEmpty())
        return Fail(QStringLiteral("Kein Passwort für den Benutzer ADMIN angegeben "
                                   "(--admin-password oder HOTEL_ADMIN_PASSWORD)."));

    if (!hotel_catalogue::IsNewOrEmptyDirectory(dir))
        return Fail(QStringLiteral("Das Verzeichnis \"%1\" existiert bereits und ist nicht leer. "
                                   "Es wird nichts verändert.")
                        .arg(QDir::toNativeSeparators(dir)));

    QString error;
    const bool made = parser.isSet(serverOption)
                          ? hotel_catalogue::CreateServerDataDirectory(dir, server, password, version, &error)
                          : hotel_catalogue::CreateDataDirectory(dir, password, version, &error);
    if (!made)
        return Fail(error);

    QTextStream(stdout) << QStringLiteral("Datenverzeichnis \"%1\" (Version %2) wurde angelegt.")
                               .arg(QDir::toNativeSeparators(QDir(dir).absolutePath()))
                               .arg(version)
                        << Qt::endl;
    return 0;
}
