#pragma once
// One icon set for the whole program: the breeze theme of the desktop, with
// copies of the pictures the program uses bundled for machines without it.
#include <QIcon>
#include <QString>

// The picture of that theme name (the bundled copy when the desktop lacks the theme).
QIcon ThemeIcon(const QString& name);

// The program's own picture: every window's icon.
QIcon ProgramIcon();
