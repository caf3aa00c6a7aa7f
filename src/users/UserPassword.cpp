/*
 * Turns passwords into the 20-character stored form and checks typed passwords against it.
 * HashPassword draws a random salt, HashPasswordWithSalt runs Pbkdf2HmacSha256 and encodes the
 * leading key bits, and VerifyPassword either derives again with the stored salt or, for a
 * clear-text stored form, runs a derivation it discards, so both paths cost one derivation. An
 * atomic counter records every derivation for DerivationCount.
 */
#include "UserPassword.h"

#include <QMessageAuthenticationCode>
#include <QRandomGenerator>

#include <algorithm>
#include <atomic>

namespace userpassword {

namespace {

// 64 characters, one for each 6-bit value 0 to 63; inAlphabet accepts the same set.
const char kAlphabet[] = "./0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz";
const QLatin1String kPrefix("$1");
constexpr int kSaltChars = 4;
// 20 - 2 - 4 = 14 characters, so 14 * 6 = 84 bits of the 256-bit key are kept.
constexpr int kDigestChars = kHashLength - 2 - kSaltChars;

bool inAlphabet(QChar c)
{
    const char16_t u = c.unicode();
    return u == '.' || u == '/' || (u >= '0' && u <= '9') || (u >= 'A' && u <= 'Z') || (u >= 'a' && u <= 'z');
}

// The leading bits of the key, six at a time, big-endian.
QString encodeBits(const QByteArray& key, int chars)
{
    QString out;
    int bit = 0;
    for (int i = 0; i < chars; ++i) {
        int v = 0;
        for (int k = 0; k < 6; ++k, ++bit) {
            // bit / 8 picks the byte and 7 - bit % 8 the bit counted from its top; for 14
            // characters this reads bits 0 to 83, bytes 0 to 10 of the 32.
            const auto byte = static_cast<unsigned char>(key[bit / 8]);
            v = (v << 1) | ((byte >> (7 - bit % 8)) & 1);
        }
        out.append(QLatin1Char(kAlphabet[v]));
    }
    return out;
}

// Looks at every character of the longer text, whatever differs first.
bool equalConstantTime(const QString& a, const QString& b)
{
    const qsizetype n = std::max(a.size(), b.size());
    // A length difference alone makes the texts unequal; the shorter text is padded with zeros so
    // the loop still runs over the longer one.
    unsigned diff = a.size() == b.size() ? 0u : 1u;
    for (qsizetype i = 0; i < n; ++i) {
        const char16_t x = i < a.size() ? a[i].unicode() : 0;
        const char16_t y = i < b.size() ? b[i].unicode() : 0;
        diff |= static_cast<unsigned>(x ^ y);
    }
    return diff == 0;
}

// Salt of the derivation that clear-text and empty stored forms do for the time it takes.
const QString kDummySalt = QStringLiteral("....");

std::atomic<quint64> g_derivations{0};

} // namespace

QByteArray Pbkdf2HmacSha256(const QByteArray& password, const QByteArray& salt, int iterations)
{
    // Atomic, so increments from several threads all count.
    ++g_derivations;
    QMessageAuthenticationCode mac(QCryptographicHash::Sha256, password);
    mac.addData(salt);
    mac.addData("\0\0\0\1", 4); // block index 1
    // The requested length equals the SHA-256 output, so block 1, T1 = U1 xor U2 xor ..., is the
    // whole key; an iteration count below 2 returns U1 alone.
    QByteArray u = mac.result();
    QByteArray t = u;
    for (int i = 1; i < iterations; ++i) {
        // reset discards the data but keeps the password as the key.
        mac.reset();
        mac.addData(u);
        u = mac.result();
        for (qsizetype j = 0; j < t.size(); ++j)
            t[j] = static_cast<char>(t[j] ^ u[j]);
    }
    return t;
}

QString HashPasswordWithSalt(const QString& clear, const QString& salt)
{
    const QByteArray key = Pbkdf2HmacSha256(clear.toUtf8(), salt.toLatin1(), kIterations);
    return kPrefix + salt + encodeBits(key, kDigestChars);
}

QString HashPassword(const QString& clear)
{
    QString salt;
    QRandomGenerator* rng = QRandomGenerator::system();
    for (int i = 0; i < kSaltChars; ++i)
        salt.append(QLatin1Char(kAlphabet[rng->bounded(64)]));
    return HashPasswordWithSalt(clear, salt);
}

bool IsPasswordHash(const QString& stored)
{
    if (stored.size() != kHashLength || !stored.startsWith(kPrefix))
        return false;
    for (qsizetype i = kPrefix.size(); i < stored.size(); ++i)
        if (!inAlphabet(stored[i]))
            return false;
    return true;
}

bool VerifyPassword(const QString& stored, const QString& typed)
{
    // Every path derives one key, so that no refusal is quicker than another.
    if (IsPasswordHash(stored))
        return equalConstantTime(HashPasswordWithSalt(typed, stored.mid(kPrefix.size(), kSaltChars)), stored);
    // The result is discarded; only the time of the derivation matters.
    HashPasswordWithSalt(typed, kDummySalt);
    const bool same = equalConstantTime(stored, typed);
    return same && !stored.isEmpty(); // no password lets nobody in
}

quint64 DerivationCount()
{
    return g_derivations.load();
}

} // namespace userpassword
