// hotel-mkdatadir: creates a new data directory of the hotel program with
// every table, its delivered rows and the user files with the user ADMIN.
//
//   hotel-mkdatadir <dir> [--version N] [--admin-password P]
//   hotel-mkdatadir --configured [--exists] [--admin-password P]
//
// --configured takes the data directory the program is configured to use
// (defaults and registry); with --exists it only tells whether that directory
// holds a database already (exit code 0) or not (2).
// The ADMIN password comes from --admin-password or, when that is missing,
// from the environment variable HOTEL_ADMIN_PASSWORD. Exit code 0 on success,
// 1 on any failure (with a German message on stderr).
#include "ConfigStatus.h"
#include "DataDirSetup.h"
#include "Datenbank.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QDir>
#include <QTextStream>

namespace {

int Fail(const QString& text)
{
    QTextStream(stderr) << "hotel-mkdatadir: " << text << Qt::endl;
    return 1;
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
        QStringLiteral("exists"), QStringLiteral("Nur prüfen, ob dort schon eine Datenbank liegt (0: ja, 2: nein)."));
    parser.addOption(versionOption);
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
    QString dir;
    if (parser.isSet(configuredOption)) {
        if (!args.isEmpty())
            return Fail(QStringLiteral("Mit --configured wird kein Verzeichnis angegeben."));
        TConfigStatus config;
        dir = config.DatabaseDir;
        if (parser.isSet(existsOption))
            return DataDirectoryHasDatabase(dir) ? 0 : 2;
    } else {
        if (args.size() != 1)
            return Fail(QStringLiteral("Bitte genau ein Datenverzeichnis angeben.\n%1").arg(parser.helpText()));
        dir = args.first();
    }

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
    if (!hotel_catalogue::CreateDataDirectory(dir, password, version, &error))
        return Fail(error);

    QTextStream(stdout) << QStringLiteral("Datenverzeichnis \"%1\" (Version %2) wurde angelegt.")
                               .arg(QDir::toNativeSeparators(QDir(dir).absolutePath()))
                               .arg(version)
                        << Qt::endl;
    return 0;
}
