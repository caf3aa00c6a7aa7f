#include "WholeFile.h"

#include "SystemErrors.h"

#include <QSaveFile>

bool WriteWholeFile(const QString& fileName, const QByteArray& bytes, QString& error)
{
    QSaveFile file(fileName);
    // Unbuffered, so that a short write (disk full, size limit) shows in write()'s
    // count: a buffered QSaveFile commits a file cut short.
    if (file.open(QIODevice::WriteOnly | QIODevice::Unbuffered) && file.write(bytes) == bytes.size() && file.commit())
        return true;
    error = file.error() == QFileDevice::NoError ? QStringLiteral("Nicht alle Daten konnten geschrieben werden.")
                                                 : FileErrorText(file);
    return false;
}
