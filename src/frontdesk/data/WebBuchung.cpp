/*
 * Percent-encodes text for a mail link. The text is converted to UTF-8 and the bytes are walked
 * one by one: letters and five punctuation marks pass through, and every other byte is escaped.
 */
#include "WebBuchung.h"

namespace {

bool copied(unsigned char c)
{
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '*' || c == '-' || c == '.' || c == '@' ||
           c == '_';
}

} // namespace

QString UrlEncode(const QString& text)
{
    static const char kHex[] = "0123456789ABCDEF";
    // mail programs read the encoded bytes as UTF-8, as mailto links are written
    const QByteArray bytes = text.toUtf8();
    QString result;
    result.reserve(bytes.size() * 3);
    for (const char ch : bytes) {
        const auto c = static_cast<unsigned char>(ch);
        if (copied(c)) {
            result += QLatin1Char(ch);
        } else {
            result += QLatin1Char('%');
            // High nibble first, then low nibble: a blank (0x20) becomes %20, and the byte 0xC3
            // becomes %C3.
            result += QLatin1Char(kHex[c >> 4]);
            result += QLatin1Char(kHex[c & 0xF]);
        }
    }
    return result;
}
