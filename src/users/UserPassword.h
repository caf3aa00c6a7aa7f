#pragma once
// Stored form of a user's password: a salted PBKDF2-HMAC-SHA256 hash that
// fits the 20 characters of the password field of "usr.usv".
//
//   "$1" + 4 salt characters + 14 digest characters  (20 characters)
//
// Salt and digest use the alphabet "./0-9A-Za-z" (6 bits per character):
// 24 bits of random salt, the first 84 bits of the derived key. The salt
// characters themselves (as ASCII bytes) are the PBKDF2 salt, the password
// is taken as UTF-8, and "$1" fixes the iteration count below. A stored text
// that does not have this form is a clear-text password of an older file.
#include <QByteArray>
#include <QString>

namespace userpassword {

constexpr int kIterations = 15000;
constexpr int kHashLength = 20;

// PBKDF2 with HMAC-SHA256, first 32-byte block of the derived key.
QByteArray Pbkdf2HmacSha256(const QByteArray& password, const QByteArray& salt, int iterations);

// A new stored form with a fresh random salt.
QString HashPassword(const QString& clear);
// The stored form for a given 4-character salt (deterministic; used by HashPassword).
QString HashPasswordWithSalt(const QString& clear, const QString& salt);
// True when the stored text is a hash of this form.
bool IsPasswordHash(const QString& stored);
// Compares a typed password with the stored form: hash, or clear text of an
// older file. An empty stored form matches nothing. Every call derives exactly
// one key, whatever the stored form, so that all refusals take as long.
bool VerifyPassword(const QString& stored, const QString& typed);
// Keys derived in this process so far (tests count them).
quint64 DerivationCount();

} // namespace userpassword
