#pragma once
// Windows code page 1252, the single-byte text of the program's files.
#include <QByteArray>
#include <QString>

QString DecodeCp1252(const QByteArray& bytes);
QString DecodeCp1252(const char* data, int size);
// Characters outside the code page become '?'.
QByteArray EncodeCp1252(const QString& text);
// True when every character of text has a code in the code page.
bool IsCp1252Encodable(const QString& text);
