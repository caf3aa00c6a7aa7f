#pragma once
// The mail that answers a reservation made online: subject and body percent-encoded
// byte by byte in code page 1252, the recipient encoded so that it cannot add fields.
#include <QString>

// Copies "*", "-", ".", "@", "_", A-Z and a-z; every other code page 1252 byte (digits,
// blanks and umlauts too) becomes "%" and two upper-case hexadecimal digits.
QString UrlEncode(const QString& text);

// "mailto:" + the encoded address + "?Subject=" + UrlEncode(subject) + "&Body=" + UrlEncode(body).
QString WebBuchungMail(const QString& address, const QString& subject, const QString& body);
