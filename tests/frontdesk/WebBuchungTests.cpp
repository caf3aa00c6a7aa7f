// The percent-encoding of the answer mail to an online reservation and the mailto text
// built from it.
#include "WebBuchung.h"

#include <gtest/gtest.h>

namespace {

TEST(WebBuchung, UrlEncodeCopiesOnlyLettersAndFiveMarks)
{
    const struct {
        const char* text;
        const char* encoded;
    } cases[] = {
        {"Zimmer 12", "Zimmer%20%31%32"},
        {"Reservierungsbestätigung", "Reservierungsbest%E4tigung"},
        {"*-.@_AZaz", "*-.@_AZaz"},
        {"a+b/c?d&e=f%", "a%2Bb%2Fc%3Fd%26e%3Df%25"},
        {"Öl €", "%D6l%20%80"},
        {"0189", "%30%31%38%39"},
        {"\r\n", "%0D%0A"},
        {"", ""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(UrlEncode(QString::fromUtf8(c.text)), QString::fromLatin1(c.encoded)) << c.text;
}

TEST(WebBuchung, MailAddressCannotAddFields)
{
    const struct {
        const char* address;
        const char* mail;
    } cases[] = {
        {" gast@hotel.de ", "mailto:gast@hotel.de?Subject=Ihre%20Reservierung&Body=%31"},
        {"gast@hotel.de?cc=chef@x.de", "mailto:gast@hotel.de%3Fcc%3Dchef@x.de?Subject=Ihre%20Reservierung&Body=%31"},
        {"a&Body=x@hotel.de", "mailto:a%26Body%3Dx@hotel.de?Subject=Ihre%20Reservierung&Body=%31"},
        {"", "mailto:?Subject=Ihre%20Reservierung&Body=%31"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(WebBuchungMail(QString::fromUtf8(c.address), "Ihre Reservierung", "1"), QString::fromLatin1(c.mail))
            << c.address;
}

} // namespace
