#include "Icons.h"

#include <QStandardPaths>
#include <QStringList>

// Outside any namespace: the resource's initialiser is declared where this is.
static void useBreeze()
{
    Q_INIT_RESOURCE(icons);
    // The desktop's icon folders first, then the bundled copies; every picture
    // comes from the one theme, whatever the desktop itself uses.
    QStringList paths = QStandardPaths::locateAll(QStandardPaths::GenericDataLocation, QStringLiteral("icons"),
                                                  QStandardPaths::LocateDirectory);
    for (const QString& path : QIcon::themeSearchPaths())
        if (!paths.contains(path))
            paths << path;
    if (!paths.contains(QStringLiteral(":/icons")))
        paths << QStringLiteral(":/icons");
    QIcon::setThemeSearchPaths(paths);
    QIcon::setThemeName(QStringLiteral("breeze"));
}

QIcon ThemeIcon(const QString& name)
{
    static const bool ready = (useBreeze(), true);
    Q_UNUSED(ready);
    return QIcon::fromTheme(name);
}

QIcon ProgramIcon()
{
    static const bool ready = (useBreeze(), true);
    Q_UNUSED(ready);
    return QIcon(QStringLiteral(":/icons/hotel.svg"));
}
