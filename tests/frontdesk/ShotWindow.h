#pragma once
// Saves a picture of a window when HOTEL_SHOTS names a folder (runs under a real display).
#include <QDir>
#include <QPixmap>
#include <QWidget>

inline void ShotWindow(QWidget* window, const char* name)
{
    const QString dir = qEnvironmentVariable("HOTEL_SHOTS");
    if (!dir.isEmpty())
        window->grab().save(QDir(dir).filePath(QString::fromLatin1(name)));
}
