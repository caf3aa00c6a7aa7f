/*
 * Sets the German default locale and installs Qt's own German qtbase translation. The translator's
 * object name marks it, so a repeat call finds it and returns.
 */
#include "GermanLanguage.h"

#include <QCoreApplication>
#include <QLibraryInfo>
#include <QLocale>
#include <QTranslator>

void SetGermanLanguage()
{
    QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
    auto* app = QCoreApplication::instance();
    if (!app || app->findChild<QTranslator*>(QStringLiteral("qtGerman")))
        return;
    auto* translator = new QTranslator(app);
    translator->setObjectName(QStringLiteral("qtGerman"));
    // Missing translations leave Qt's English texts; the program's own texts are German anyway.
    if (translator->load(QLocale(QLocale::German), QStringLiteral("qtbase"), QStringLiteral("_"),
                         QLibraryInfo::path(QLibraryInfo::TranslationsPath)))
        QCoreApplication::installTranslator(translator);
    else
        delete translator;
}
