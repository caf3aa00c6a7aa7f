#pragma once
// Hand-built records of the user files, byte by byte.
#include "SecondProcess.h"

#include <QByteArray>
#include <QFile>
#include <QString>
#include <QStringList>

namespace userfixtures {

// A short-string field: length byte, the code-page bytes, zeros up to size.
inline QByteArray Field(int size, const QByteArray& chars, int lengthByte = -1)
{
    QByteArray f(size, '\0');
    f[0] = static_cast<char>(lengthByte >= 0 ? lengthByte : chars.size());
    f.replace(1, chars.size(), chars);
    return f.left(size);
}

inline QByteArray UsrRecord(const QByteArray& login, const QByteArray& name, const QByteArray& vorname,
                            const QByteArray& password, const QByteArray& bemerkung, char locked)
{
    return Field(21, login) + Field(41, name) + Field(41, vorname) + Field(21, password) + Field(256, bemerkung) + QByteArray(1, locked);
}

inline QByteArray UriRecord(const QByteArray& login, const QByteArray& id, const QByteArray& description, char allowed)
{
    return Field(21, login) + Field(41, id) + Field(256, description) + QByteArray(1, allowed);
}

inline void WriteBytes(const QString& path, const QByteArray& bytes)
{
    QFile f(path);
    if (f.open(QIODevice::WriteOnly))
        f.write(bytes);
}

inline QByteArray ReadBytes(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

#ifdef USERS_SECOND_PROCESS
// Runs the other workstation (UserFilesSecondProcess.cpp) and waits for it: its
// exit code, or a negative value when it hung or crashed.
inline int RunSecond(const QStringList& args, QByteArray* output = nullptr)
{
    testing_support::SecondProcess p(QStringLiteral(USERS_SECOND_PROCESS), args, {});
    const int code = p.Finish();
    if (output)
        *output = p.Output();
    return code;
}
#endif

} // namespace userfixtures
