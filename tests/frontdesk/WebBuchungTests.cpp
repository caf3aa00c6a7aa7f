// The percent-encoding of the answer mail to an online reservation.
#include "WebBuchung.h"

#include <gtest/gtest.h>

namespace {

// Letters and the five marks * - . @ _ are copied; everything else is encoded. Digits become %31
// and so on, and non-ASCII text is encoded as its UTF-8 bytes, so "ä" becomes %C3%A4. An empty
// text stays empty.
TEST(WebBuchung, UrlEncodeCopiesOnlyLettersAndFiveMarksAndEncodesUtf8)
{
    const struct {
        const char* text;
        const char* encoded;
    } cases[] = {
        {"Zimmer 12", "Zimmer%20%31%32"},
        {"Reservierungsbestätigung", "Reservierungsbest%C3%A4tigung"},
        {"*-.@_AZaz", "*-.@_AZaz"},
        {"a+b/c?d&e=f%", "a%2Bb%2Fc%3Fd%26e%3Df%25"},
        {"Öl €", "%C3%96l%20%E2%82%AC"},
        {"0189", "%30%31%38%39"},
        {"\r\n", "%0D%0A"},
        {"", ""},
    };
    // The literals are read as UTF-8, so "€" reaches UrlEncode as one character and comes back as
    // three encoded bytes.
    for (const auto& c : cases)
        EXPECT_EQ(UrlEncode(QString::fromUtf8(c.text)), QString::fromLatin1(c.encoded)) << c.text;
}

} // namespace
