#pragma once
// The percent-encoding of the subject and body of the mail that answers a reservation
// made online: byte by byte in code page 1252.
#include <QString>

// Copies "*", "-", ".", "@", "_", A-Z and a-z; every other code page 1252 byte (digits,
// blanks and umlauts too) becomes "%" and two upper-case hexadecimal digits.
QString UrlEncode(const QString& text);
