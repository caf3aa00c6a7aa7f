/*
 * Converts between code page 1252 bytes and QString through the 32-entry table for bytes
 * 0x80..0x9F. All other bytes are Unicode code points of the same value. encodeChar reverses the
 * table by a linear search, and -1 marks an unencodable character.
 */
#include "CodePage1252.h"

namespace {

// 0x80..0x9F; 0 marks the five codes the code page leaves undefined (kept as C1 controls).
const char16_t kHigh[32] = {
    0x20AC, 0, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0, 0x017D, 0,
    0, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0, 0x017E, 0x0178,
};

int encodeChar(char16_t c)
{
    // ASCII and 0xA0..0xFF keep their value in both directions.
    if (c < 0x80 || (c >= 0xA0 && c <= 0xFF))
        return c;
    for (int i = 0; i < 32; ++i) {
        if (kHigh[i] == c)
            return 0x80 + i;
        // A code whose table slot is 0 maps to itself both ways, so decoding and encoding
        // round-trip it.
        if (kHigh[i] == 0 && c == 0x80 + i)
            return c;
    }
    return -1;
}

} // namespace

QString DecodeCp1252(const char* data, int size)
{
    QString out;
    out.reserve(size);
    for (int i = 0; i < size; ++i) {
        const unsigned char b = static_cast<unsigned char>(data[i]);
        if (b >= 0x80 && b <= 0x9F && kHigh[b - 0x80] != 0)
            out.append(QChar(kHigh[b - 0x80]));
        else
            out.append(QChar(static_cast<char16_t>(b)));
    }
    return out;
}

QString DecodeCp1252(const QByteArray& bytes)
{
    return DecodeCp1252(bytes.constData(), static_cast<int>(bytes.size()));
}

QByteArray EncodeCp1252(const QString& text)
{
    QByteArray out;
    out.reserve(text.size());
    for (QChar ch : text) {
        const int code = encodeChar(ch.unicode());
        // An unencodable character becomes '?', so the output always has one byte per UTF-16 unit.
        out.append(static_cast<char>(code < 0 ? '?' : code));
    }
    return out;
}

bool IsCp1252Encodable(const QString& text)
{
    for (QChar ch : text)
        if (encodeChar(ch.unicode()) < 0)
            return false;
    return true;
}
