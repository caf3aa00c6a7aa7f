#pragma once
// German texts for the causes the system reports in English (errno values, Qt's
// file errors), so that a message never ends in the system's own words.
#include <QString>

class QFileDevice;

// A German sentence for an errno value.
QString SystemErrorText(int error);
// The cause of a failed operation of file, in German.
QString FileErrorText(const QFileDevice& file);
// A cause as Qt words it (QFileDevice::errorString(), QTemporaryDir::errorString()...), in German;
// a text it does not know gives fallback, or a general one when fallback is empty.
QString SystemErrorText(const QString& systemText, const QString& fallback = {});
