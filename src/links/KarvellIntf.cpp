/*
 * Reads and writes the companion program's 122-byte call records at fixed little-endian offsets,
 * and drives the companion through one 1024-byte block. Each command writes its arguments into the
 * block and calls send, which passes bytes 4 onward to BlockIpc::request with the command code and
 * this process's id. When the companion answers, its returned area replaces those bytes.
 * GetPartnerWnd keeps the companion's id in the first four bytes, which send does not pass on.
 */
#include "KarvellIntf.h"

#include "BlockIpc.h"

#include <QCoreApplication>
#include <QStringDecoder>
#include <QStringEncoder>
#include <QtEndian>
#include <cmath>
#include <cstring>

namespace {

qint32 int32At(const char* at) { return qFromLittleEndian<qint32>(at); }

double doubleAt(const char* at)
{
    // The eight bytes are read as a raw bit pattern and copied into the double, so the field needs
    // no alignment inside the record.
    const quint64 bits = qFromLittleEndian<quint64>(at);
    double value;
    std::memcpy(&value, &bits, sizeof value);
    return value;
}

void putDoubleAt(char* at, double value)
{
    quint64 bits;
    std::memcpy(&bits, &value, sizeof bits);
    qToLittleEndian<quint64>(bits, at);
}

} // namespace

double TGebuehrSatz::Beginn() const { return doubleAt(Bytes.data() + 4); }
double TGebuehrSatz::Dauer() const { return doubleAt(Bytes.data() + 12); }
qint32 TGebuehrSatz::Status() const { return int32At(Bytes.data() + 24); }
qint32 TGebuehrSatz::Nebenstelle() const { return int32At(Bytes.data() + 28); }
qint32 TGebuehrSatz::Einheiten() const { return int32At(Bytes.data() + 63); }
double TGebuehrSatz::Betrag() const { return doubleAt(Bytes.data() + 67); }

QString TGebuehrSatz::Rufnummer() const
{
    // the length byte comes from outside: never read past the 30 characters of the field
    const int length = std::min<int>(quint8(Bytes[32]), 30);
    QStringDecoder decode("windows-1252");
    return decode(QByteArrayView(Bytes.data() + 33, length));
}

bool TGebuehrSatz::IsSound() const
{
    // A NaN or infinite start, duration or amount makes the record unsound; the integer fields
    // cannot be non-finite and are not checked here.
    return std::isfinite(Beginn()) && std::isfinite(Dauer()) && std::isfinite(Betrag());
}

QString TGebuehrSatz::Hex() const
{
    return QString::fromLatin1(QByteArray(Bytes.data(), Size).toHex());
}

TGebuehrSatz TGebuehrSatz::Make(double beginn, double dauer, qint32 status, qint32 nebenstelle,
                                const QString& rufnummer, qint32 einheiten, double betrag)
{
    TGebuehrSatz r;
    char* b = r.Bytes.data();
    putDoubleAt(b + 4, beginn);
    putDoubleAt(b + 12, dauer);
    qToLittleEndian<qint32>(status, b + 24);
    qToLittleEndian<qint32>(nebenstelle, b + 28);
    QStringEncoder encode("windows-1252");
    // The number is encoded first and cut to 30 bytes afterwards, so the length byte at 32 is at
    // most 30 and the copy ends before the units at offset 63.
    const QByteArray number = QByteArray(encode(rufnummer)).left(30);
    b[32] = char(number.size());
    std::memcpy(b + 33, number.constData(), number.size());
    qToLittleEndian<qint32>(einheiten, b + 63);
    putDoubleAt(b + 67, betrag);
    return r;
}

TKarvellIntf::TKarvellIntf(QObject* owner, const QString& partnerName)
    : QObject(owner), m_partnerName(partnerName), m_block(BlockSize, '\0'),
      m_timeoutMs(BlockIpc::DefaultTimeoutMs)
{
}

void TKarvellIntf::putInt32(int offset, qint32 value)
{
    qToLittleEndian<qint32>(value, m_block.data() + offset);
}

bool TKarvellIntf::send(qint32 code)
{
    // Bytes 4 to 1023, 1020 in all, go to the companion; the partner id in bytes 0 to 3 stays
    // local.
    QByteArray area = m_block.mid(4);
    const auto answer = BlockIpc::request(m_partnerName, code, qint32(QCoreApplication::applicationPid()),
                                          area, m_timeoutMs);
    // This is set before the result is checked, so Answered tells a missing reply apart from a
    // refusal, which is any answer other than 1.
    m_answered = answer.has_value();
    if (!answer)
        return false;
    // The companion's bytes replace the block from offset 4, so the next command starts from what
    // the companion left.
    m_block.replace(4, area.size(), area);
    return *answer == 1;
}

bool TKarvellIntf::CheckIn(qint32 extension, const QString& name, qint32 flags)
{
    putInt32(4, extension);
    QStringEncoder encode("windows-1252");
    // The length byte is at 8 and the name takes bytes 9 to 38, so the flags start at 39, directly
    // after the 30-byte name field.
    const QByteArray text = QByteArray(encode(name.left(NameLength))).left(NameLength);
    m_block[8] = char(text.size());
    // the bytes after the name stay as they were
    m_block.replace(9, text.size(), text);
    putInt32(39, flags);
    return send(cmdCheckIn);
}

bool TKarvellIntf::CheckOut(qint32 extension)
{
    putInt32(4, extension);
    return send(cmdCheckOut);
}

bool TKarvellIntf::SetEqStatus(qint32 extension, qint32 flags)
{
    putInt32(4, extension);
    putInt32(8, flags);
    return send(cmdSetEqStatus);
}

bool TKarvellIntf::GetGebuehr(TGebuehrSatz& record)
{
    const bool ok = send(cmdGetGebuehr);
    // The record is copied even without an answer; the block is then unchanged, and the record
    // holds the bytes left by the previous command.
    std::memcpy(record.Bytes.data(), m_block.constData() + 4, TGebuehrSatz::Size);
    return ok; // whether the record's values can be trusted is the booking's question
}

qint32 TKarvellIntf::GetPartnerWnd()
{
    const qint32 partner = BlockIpc::partnerId(m_partnerName, m_timeoutMs);
    putInt32(0, partner);
    return partner;
}
