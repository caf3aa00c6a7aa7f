#pragma once
// The one way the program writes a file: whole, checked through to the disk,
// replacing the old file only when every byte arrived.
#include <QByteArray>
#include <QString>

// False with the reason, in German, in error when the file could not be written;
// the old file is then left as it was.
bool WriteWholeFile(const QString& fileName, const QByteArray& bytes, QString& error);
