#pragma once
// The percent-encoding of the subject and body of the mail that answers a reservation
// made online: byte by byte in UTF-8.
#include <QString>

// Copies "*", "-", ".", "@", "_", A-Z and a-z; every other UTF-8 byte (digits,
// blanks and umlauts too) becomes "%" and two upper-case hexadecimal digits.
QString UrlEncode(const QString& text);
